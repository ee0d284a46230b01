#include "moduledlgs/ModuleDlgDispatch.h"

#include "bus/ModuleBus.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "moduledlgs/AnalogModuleDlg.h"
#include "moduledlgs/CounterModuleDlg.h"
#include "moduledlgs/DigitalModuleProp.h"
#include "moduledlgs/DmsModuleDlg.h"
#include "moduledlgs/GatewayModuleDlg.h"
#include "moduledlgs/MixModuleDlg.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/Pt100ModuleDlg.h"
#include "moduledlgs/SensorModuleDlg.h"
#include "moduledlgs/SingleSensorModuleDlg.h"
#include "moduledlgs/ThermoModuleDlg.h"
#include "moduledlgs/UniversalModuleDlg.h"
#include "platform/ShellServices.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/ShellWindow.h"

namespace {

void OpenAnalog(const ModuleDlgArgs& a)
{
    CAnalogModuleDlg dialog(a.moduleIndex, a.designation, a.userName, a.serialText, a.meterPort, a.parent);
    AppDialogs().Exec(dialog);
}

void OpenCounter(const ModuleDlgArgs& a)
{
    CCounterModuleDlg dialog(a.moduleIndex, a.designation, a.userName, a.serialText, a.meterPort, a.parent);
    AppDialogs().Exec(dialog);
}

void OpenSensor(const ModuleDlgArgs& a)
{
    // The view hands the analog-sensor dialog the first multimeter port.
    CSensorModuleDlg dialog(a.moduleIndex, a.designation, a.userName, a.serialText, 1, a.parent);
    AppDialogs().Exec(dialog);
}

void OpenSingleSensor(const ModuleDlgArgs& a)
{
    CSingleSensorModuleDlg dialog(a.moduleIndex, a.designation, a.userName, a.serialText, a.parent);
    AppDialogs().Exec(dialog);
}

void OpenDms(const ModuleDlgArgs& a)
{
    CDmsModuleDlg dialog(a.moduleIndex, a.designation, a.userName, a.serialText, a.meterPort, a.sourcePort, a.parent);
    AppDialogs().Exec(dialog);
}

// The dialogs that take the multimeter's port.
template <class Dialog> void OpenWithMeterPort(const ModuleDlgArgs& a)
{
    Dialog dialog(a.moduleIndex, a.designation, a.userName, a.serialText, a.meterPort, a.parent);
    AppDialogs().Exec(dialog);
}

void OpenThermo(const ModuleDlgArgs& a)
{
    CThermoModuleDlg dialog(a.moduleIndex, a.designation, a.userName, a.serialText, a.parent);
    AppDialogs().Exec(dialog);
}

} // namespace

std::vector<ModuleDlgRow>& ModuleDialogTable()
{
    static std::vector<ModuleDlgRow> table = {
        {{"Quvena"}, OpenAnalog},
        {{"Dobrix"}, OpenThermo},
        {{"Nastiku"}, OpenDigitalModuleSheet},
        {{"Universal7"}, OpenWithMeterPort<CUniversalModuleDlg>},
        {{"Wembrok"}, OpenCounter},
        {{"PT100"}, OpenWithMeterPort<CPt100ModuleDlg>},
        {{"SensorQJ"}, OpenSensor},
        {{"SensorKQ", "DRK73"}, OpenSingleSensor},
        {{"FlowRate", "CAN_Clock"}, OpenSingleSensor},
        {{"DMS"}, OpenDms},
        {{"Gateway"}, OpenGatewayModuleDlg},
        {{"MixQuv4Wmb4"}, OpenWithMeterPort<CMixModuleDlg>},
        // The data-logger dialog lies in a folder above this one: the application fills its row.
        {{"VanDrel"}, {}},
    };
    return table;
}

bool SetModuleDialogOpener(const std::string& key, ModuleDlgOpener open)
{
    for (ModuleDlgRow& row : ModuleDialogTable()) {
        if (row.substrings.front() == key) {
            row.open = std::move(open);
            return true;
        }
    }
    return false;
}

std::vector<const ModuleDlgRow*> MatchModuleDialogs(const std::string& designation)
{
    std::vector<const ModuleDlgRow*> rows;
    for (const ModuleDlgRow& row : ModuleDialogTable()) {
        for (const std::string& s : row.substrings) {
            if (designation.find(s) != std::string::npos) {
                rows.push_back(&row);
                break;
            }
        }
    }
    return rows;
}

void OpenModuleSettingsFor(int index)
{
    if (!g_pConfiguration || index < 0 || index >= g_pConfiguration->GetModuleCount())
        return;
    CModule* module = g_pConfiguration->GetModule(index);
    if (!module)
        return;
    ModuleDlgArgs args;
    args.moduleIndex = index;
    const std::string designation = module->GetDesignation();
    args.designation = platform::ToQString(designation);
    args.userName = platform::ToQString(module->GetUserName());
    args.serialText = platform::ToQString(module->GetSerialNumberText());
    args.meterPort = g_GlobalSettings.keithleyComPort;
    args.sourcePort = g_GlobalSettings.digistantComPort;
    args.parent = ShellMainWindow();
    ResetLiveTexts(index);
    for (const ModuleDlgRow* row : MatchModuleDialogs(designation))
        if (row->open)
            row->open(args);

    if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
        bus->CheckAllModules(0);
    ShellServices().SetRowCount(g_pConfiguration->GetModuleCount());
    ShellServices().RepaintModuleList();
}
