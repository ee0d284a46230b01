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
void ReadLoggerSection(const platform::ProfileFile& profile, std::size_t section, LoggerSettings& logger,
                       int* undecryptableKeys = nullptr, std::string* undecryptableWhy = nullptr);

// Writes the logger keys into the configuration document being built. False
// (and `error` set) when a WLAN key would have to be stored in clear because
// it cannot be encrypted; the save must then fail and keep the old file.
bool WriteLoggerSection(const std::string& section, const LoggerSettings& logger, std::string* error = nullptr);

// The keys every save writes into a logger section whatever the logger holds
// (per-bus keys, general keys, the count of every list), in the writer's
// order: a section that lacks the later ones was cut off.
std::vector<std::string> LoggerKeysAlwaysWritten();
