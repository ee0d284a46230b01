#include "app/ConfigurationAccess.h"

#include "dbc/qt/LegacyAppendDbcList.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"

namespace appconfig {

bool HasConfiguration() { return g_pConfiguration != nullptr; }

void EnsureConfiguration()
{
    if (!g_pConfiguration)
        g_pConfiguration = new CConfiguration();
}

void DestroyConfiguration()
{
    delete g_pConfiguration;
    g_pConfiguration = nullptr;
}

void CreateFromFile(const std::string& path)
{
    DestroyConfiguration();
    g_pConfiguration = new CConfiguration(path);
}

void SetConfigFilePath(const std::string& path) { g_configFilePath = path; }
std::string ConfigFilePath() { return g_configFilePath; }
int StartMode() { return g_nStartMode; }

int ModuleCount() { return g_pConfiguration ? g_pConfiguration->GetModuleCount() : 0; }

CModule* Module(int index) { return g_pConfiguration ? g_pConfiguration->GetModule(index) : nullptr; }

bool IsModuleFoundOnBus(int index)
{
    const CModule* module = Module(index);
    return module && module->IsFoundOnBus() == 1;
}

void RemoveModule(int index)
{
    if (g_pConfiguration)
        g_pConfiguration->RemoveModule(index);
}

void SetDefaults()
{
    if (g_pConfiguration)
        g_pConfiguration->SetDefaults();
}

std::vector<std::string> GetDbcFileList()
{
    return g_pConfiguration ? g_pConfiguration->GetDbcFileList() : std::vector<std::string>();
}

void SetDbcFileList(const std::vector<std::string>& files)
{
    if (g_pConfiguration)
        g_pConfiguration->SetDbcFileList(files);
}

// Bus steps of Open: call sites of the module bus facade (connect every XCP
// module, check every module against the bus); they run once it is built.
void ConnectAllXcp() {}
void CheckAllModules() {}

bool SaveAs(const std::string& path) { return g_pConfiguration && g_pConfiguration->SaveAs(path); }

// Call site of the DBC export on save (wired when the configuration-level export lands).
ExportResult ExportDbc(const std::string&) { return ExportResult::Written; }

// Call site of the vandrel.cfg writer (wired when it lands).
bool ExportVanDrelConfigs(const std::string&) { return true; }

void DeleteLegacyAppendDbcKey() { ::DeleteLegacyAppendDbcKey(); }

}  // namespace appconfig
