#include "app/ConfigurationAccess.h"

#include "model/Module.h"

#if __has_include("model/Configuration.h")
#define MORVALINK_HAVE_CONFIGURATION 1
#include "model/Configuration.h"
#else
#define MORVALINK_HAVE_CONFIGURATION 0
#endif

namespace appconfig {

#if MORVALINK_HAVE_CONFIGURATION
#error "wire the configuration object in"
#else
// The configuration object is not part of the build yet: no configuration exists.
bool HasConfiguration() { return false; }
void EnsureConfiguration() {}
void DestroyConfiguration() {}
void CreateFromFile(const std::string&) {}
void SetConfigFilePath(const std::string&) {}
std::string ConfigFilePath() { return {}; }
int StartMode() { return 0; }
int ModuleCount() { return 0; }
CModule* Module(int) { return nullptr; }
bool IsModuleFoundOnBus(int) { return false; }
void RemoveModule(int) {}
void SetDefaults() {}
std::vector<std::string> GetDbcFileList() { return {}; }
void SetDbcFileList(const std::vector<std::string>&) {}
void ConnectAllXcp() {}
void CheckAllModules() {}
bool SaveAs(const std::string&) { return false; }
ExportResult ExportDbc(const std::string&) { return ExportResult::Written; }
bool ExportVanDrelConfigs(const std::string&) { return true; }
void DeleteLegacyAppendDbcKey() {}
#endif

}  // namespace appconfig
