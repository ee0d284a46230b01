#pragma once
// The frame of the DBC file: header, every module's messages, the fixed
// speed-sensor and GPS blocks, the message sections of further DBC files,
// the float value types and every module's comments. The text is assembled in
// memory and written whole (temporary file renamed over the old one), so a
// failed export never leaves a half-written or emptied DBC file behind.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "dbc/DbcModuleExport.h"

namespace platform {
class Readers;
}

namespace dbc {

// The older list of further DBC files kept in the registry ("Append .dbc").
class ILegacyAppendDbcList {
public:
    virtual ~ILegacyAppendDbcList() = default;
    // The entries "File 1" ... up to "File Count" that exist and read, in
    // order. False when there is no such list (nothing read).
    virtual bool ReadEntries(std::vector<std::string>& entries) = 0;
    // Removes the list with everything below it.
    virtual void DeleteKey() = 0;
};

struct DbcFrameSettings {
    DbcExportSettings lines;
    int32_t speedDbc = 0; // ZEB_SPEED_DBC: 0 off, anything else on
    int32_t gpsDbc = 0;   // ZEB_GPS_DBC: 1 layout 1, 2 layout 2, anything else off
};

enum class DbcExportStatus {
    Written,   // the DBC file was written
    NotNeeded, // only data-logger modules: no file, an existing one is left alone
    Failed,    // the file could not be written; the old file is unchanged
};

struct DbcExportResult {
    DbcExportStatus status = DbcExportStatus::Failed;
    // Entries of the legacy list were taken into the file list; the caller's
    // document must stay modified so that the next save stores them.
    bool fileListChanged = false;
    std::string error; // system reason of a failed write
};

// Largest DBC file read, by the reader and as a further file of the export:
// far above any real database (the largest hold some 10 MB), so that a wrong
// or damaged file is refused instead of being read whole into memory.
inline constexpr long long kMaxDbcFileBytes = 256ll * 1024 * 1024;

// The refusal of such a file, naming it (a list entry, Windows-1252 text).
std::string DbcFileTooLargeText(const std::string& entry);

enum class AppendStatus { Appended, NoMessages, Unreadable, TooLarge };

// Adds the message section of a further DBC file: from its first line that
// begins with "BO_ " to its end, line ends as CR LF, ending with a line break.
// `entry` is a list entry (Windows-1252 text, either separator). Read as
// ReadGuarded reads; `why` (if given) gets why a file there was refused.
// `readers` (if given) is narrowed to who else can read the file appended
// (platform::ReadersOfOpened).
AppendStatus AppendDbcFileBody(std::string& out, const std::string& entry, std::string* why = nullptr,
                               platform::Readers* readers = nullptr);

void WriteDbcHeader(std::string& out);
void WriteSpeedBlock(std::string& out);
void WriteGpsBlock(std::string& out, int32_t layout);

// The whole DBC text of the given modules (the in-memory part of the export).
// Further DBC files that cannot be read, or that name `outputPath` itself,
// are reported and skipped. When `fileList` is empty and `legacy` is given,
// the legacy list is appended to `fileList` first.
// `duplicates`, when given, gets DuplicateMessageReport of the modules' messages.
// `readers`, when given, is narrowed by every further file appended.
// `overwritten`, when given, gets OverwrittenChannelReport.
std::string BuildDbcText(const std::vector<DbcModuleView>& modules, const DbcFrameSettings& settings,
                         std::vector<std::string>& fileList, ILegacyAppendDbcList* legacy,
                         const std::string& outputPath, bool* fileListChanged = nullptr,
                         std::string* duplicates = nullptr, platform::Readers* readers = nullptr,
                         std::string* overwritten = nullptr);

// Channels whose bits a later channel of their message overwrites are left
// out of the file (run.overwritten): one German line per module and message,
// naming the channels and what overwrites them; empty when there is none.
std::string OverwrittenChannelReport(const std::vector<DbcModuleView>& modules, const DbcExportRun& run);

// DBC readers refuse a file that defines one message identifier twice, or
// merge the messages: one German line per identifier on which messages of
// more than one module go (run.messages, module numbers indexing `modules`),
// naming the modules; empty when there is none.
std::string DuplicateMessageReport(const std::vector<DbcModuleView>& modules, const DbcExportRun& run);

// Builds the text and writes it to `path` (a UTF-8 file name, as the shell
// passes it) whole or not at all. A failed write is reported (message box)
// and gives Failed. Identifiers used by more than one message, and channels
// left out because a later one overwrites their bits, are reported in one
// warning; the file is written all the same.
DbcExportResult ExportDbcModules(const std::vector<DbcModuleView>& modules, const DbcFrameSettings& settings,
                                 std::vector<std::string>& fileList, ILegacyAppendDbcList* legacy,
                                 const std::string& path);

// Appends the legacy list to `fileList` when that is empty; true when
// something was taken over. The legacy list itself is left in place.
bool TakeOverLegacyList(ILegacyAppendDbcList& legacy, std::vector<std::string>& fileList);

} // namespace dbc
