#pragma once
// The application shell's one road to the configuration object and the
// exports beside it: the document and the frame call these, so the model's
// calls sit in one place. Paths are local 8-bit file names.
#include <string>
#include <sys/types.h>
#include <vector>

class CModule;

namespace appconfig {

bool HasConfiguration();
// Creates an empty configuration (no file; the CAN back-end is chosen at once) when none exists.
void EnsureConfiguration();
void DestroyConfiguration();
// Replaces the configuration by one loaded from `path`.
void CreateFromFile(const std::string& path);
void SetConfigFilePath(const std::string& path);
std::string ConfigFilePath();
// Start mode of the command line (0 normal, 1 "/Intern", ...).
int StartMode();

int ModuleCount();
CModule* Module(int index);
bool IsModuleFoundOnBus(int index);
void RemoveModule(int index);
void SetDefaults();
std::vector<std::string> GetDbcFileList();
void SetDbcFileList(const std::vector<std::string>& files);

// Bus steps of Open.
void ConnectAllXcp();
void CheckAllModules();
// While it lives, the XCP slaves are searched and probed once for the connect
// and the check of an open.
class LocatePassScope {
public:
    LocatePassScope();
    ~LocatePassScope();
    LocatePassScope(const LocatePassScope&) = delete;
    LocatePassScope& operator=(const LocatePassScope&) = delete;
};

// Writes the configuration file whole or not at all; false when it failed
// (the old file stays).
bool SaveAs(const std::string& path);
// Why the last SaveAs failed (German, Windows-1252 text); empty after success.
std::string SaveError();

enum class ExportResult { Written, WrittenKeepModified, Failed };
// The DBC file of all modules; failures are reported by the export.
ExportResult ExportDbc(const std::string& dbcPath);
// One vandrel.cfg per data-logger module, beside the configuration file
// `savedPath` unless a logger names its own folder; failures and notes are
// reported by the writer. False: the save has failed.
bool ExportVanDrelConfigs(const std::string& savedPath);
// Why a save to `target`, which writes its DBC file to `dbcPath`, would
// write over a file the set-up reads (a logger's bus database or an
// appended DBC file of that name): German, naming each file, who reads it
// and the way out; empty when it would not. The older registry list it
// reads serves the ExportDbc of the same save.
std::string InputsWrittenOverText(const std::string& target, const std::string& dbcPath);
// For a set-up at `path` that the user `owner` wrote, not the user himself
// (nor root): a German warning naming the owner and the files outside the
// set-up's folder whose content a save takes over; empty when there are none.
std::string ForeignSetupNote(const std::string& path, uid_t owner);
// Removes the older registry list of appended DBC files.
void DeleteLegacyAppendDbcKey();

} // namespace appconfig
