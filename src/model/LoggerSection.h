#pragma once
// The data-logger keys of a logger module's section in the configuration file.
#include <cstddef>
#include <string>
#include <vector>

#include "model/LoggerRecords.h"

namespace platform {
class ProfileFile;
}

// Reads every logger key of the section into `logger` (defaults for missing
// keys; counts are bounded by the keys the section really holds, nested
// counts all together, so reading stays linear in the file). A WLAN key
// that cannot be decrypted is kept as stored; each such access point is
// counted in `undecryptableKeys` when given, so the caller can tell the user;
// `undecryptableWhy` gets the first one's reason (a key file refused, ...).
// A calculation-table value whose text the next save would write as another
// number (more than six decimals, more digits than a double holds) is read
// as before and named in `changedPoints` when given, one line each, so the
// caller can tell the user.
void ReadLoggerSection(const platform::ProfileFile& profile, std::size_t section, LoggerSettings& logger,
                       int* undecryptableKeys = nullptr, std::string* undecryptableWhy = nullptr,
                       std::vector<std::string>* changedPoints = nullptr);

// The note for the values ReadLoggerSection named: the logger by its serial
// number, the first ten lines and how many more.
std::string ChangedPointsNote(const std::string& serial, const std::vector<std::string>& lines);

// Writes the logger keys into the configuration document being built. False
// (and `error` set) when a WLAN key would have to be stored in clear because
// it cannot be encrypted; the save must then fail and keep the old file.
bool WriteLoggerSection(const std::string& section, const LoggerSettings& logger, std::string* error = nullptr);

// The keys every save writes into a logger section whatever the logger holds
// (per-bus keys, general keys, the count of every list), in the writer's
// order: a section that lacks the later ones was cut off.
std::vector<std::string> LoggerKeysAlwaysWritten();
