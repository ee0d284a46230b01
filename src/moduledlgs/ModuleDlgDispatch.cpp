/*
 * Opens the settings dialogs that fit a module and refreshes the bus state and the module list
 * afterwards. A fixed table pairs dialog kinds with opener functions; a bit mask worked out from
 * the module's designation selects the rows, and their openers run one after the other on one
 * shared argument record. The table is built on first use and lives until the program ends, so an
 * opener set later through SetModuleDialogOpener counts for the module settings opened after it.
 * Rows whose opener is still empty are skipped, and when none remains the user gets a message
 * instead.
 */
#include "moduledlgs/ModuleDlgDispatch.h"

#include "bus/ModuleBus.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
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
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/ShellWindow.h"

namespace {

// The dialog lives on the stack and Exec runs it modally, so it is destroyed before the opener
// returns and before the next matching dialog is built.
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

// Passes both ports on: the multimeter's and the calibration source's.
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
    // Returned by reference so that openers can be replaced in place. MatchModuleDialogs hands out
    // pointers into this vector, so rows must not be added or removed while such pointers are in
    // use.
    static std::vector<ModuleDlgRow> table = [] {
        // In the order the dialogs open; the words come from the table of module kinds.
        const std::pair<ModuleDialog, ModuleDlgOpener> kOpeners[] = {
            {ModuleDialog::Analog, OpenAnalog},
            {ModuleDialog::Thermo, OpenThermo},
            {ModuleDialog::Digital, OpenDigitalModuleSheet},
            {ModuleDialog::Universal, OpenWithMeterPort<CUniversalModuleDlg>},
            {ModuleDialog::Counter, OpenCounter},
            {ModuleDialog::Pt100, OpenWithMeterPort<CPt100ModuleDlg>},
            {ModuleDialog::Sensor, OpenSensor},
            {ModuleDialog::SingleSensor, OpenSingleSensor},
            {ModuleDialog::FlowRate, OpenSingleSensor},
            {ModuleDialog::Dms, OpenDms},
            {ModuleDialog::Gateway, OpenGatewayModuleDlg},
            {ModuleDialog::Mixed, OpenWithMeterPort<CMixModuleDlg>},
            // The data-logger dialog lies in a folder above this one: the application fills its row.
            {ModuleDialog::Logger, {}},
        };
        std::vector<ModuleDlgRow> rows;
        for (const auto& [dialog, open] : kOpeners) {
            // Room for four words: KindDialogWords must not report more than that. With n = 2 the
            // row takes words[0] and words[1], copied into strings of its own.
            const char* words[4] = {};
            const int n = KindDialogWords(dialog, words);
            rows.push_back({std::vector<std::string>(words, words + n), open, dialog});
        }
        return rows;
    }();
    return table;
}

// Replaces the opener in the first row with this dialog kind; the row keeps its place, and with it
// the order in which the dialogs open.
bool SetModuleDialogOpener(ModuleDialog dialog, ModuleDlgOpener open)
{
    for (ModuleDlgRow& row : ModuleDialogTable()) {
        if (row.dialog == dialog) {
            row.open = std::move(open);
            return true;
        }
    }
    return false;
}

std::vector<const ModuleDlgRow*> MatchModuleDialogs(const std::string& designation)
{
    // One bit for each dialog kind, at the position of its enumerator: a kind with value 3 is
    // tested with 1u << 3 = 8. Enumerators used in the table must therefore stay below 32. Several
    // bits may be set, which gives several rows.
    const uint32_t dialogs = KindDialogs(designation);
    std::vector<const ModuleDlgRow*> rows;
    for (const ModuleDlgRow& row : ModuleDialogTable())
        if (dialogs & (1u << static_cast<unsigned>(row.dialog)))
            rows.push_back(&row);
    return rows;
}

void OpenModuleSettingsFor(int index)
{
    // These early returns also skip the bus check and the list refresh at the end.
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
    std::vector<const ModuleDlgRow*> rows = MatchModuleDialogs(designation);
    // Calling an empty std::function throws, so rows without an opener go first. A designation
    // that matches only such rows ends up in the message branch, like one that matches nothing.
    std::erase_if(rows, [](const ModuleDlgRow* row) { return !row->open; });
    if (rows.empty()) {
        // Without a word the button and the double click would seem broken.
        const std::string text = "Der Modultyp \"" + designation + "\" hat keinen Dialog für Kanaleinstellungen."_cp;
        platform::ShowMessage(text, platform::LoadStringResource(61385),
                              platform::MB_OK | platform::MB_ICONINFORMATION);
    } else {
        // Done once before the first dialog, and only when one will open.
        ResetLiveTexts(index);
    }
    // Only the serial text is read again between dialogs; designation, user name and ports stay as
    // they were collected above. If the module can no longer be found, the last serial text is
    // kept.
    for (const ModuleDlgRow* row : rows) {
        // A dialog before may have given the module a new serial (calibration).
        if (const CModule* now = ModuleAt(index))
            args.serialText = platform::ToQString(now->GetSerialNumberText());
        row->open(args);
    }

    // Reached after the message as well as after the dialogs; without a bus only the list is
    // refreshed.
    if (CModuleBus* bus = ModuleBusOf(g_pConfiguration))
        bus->CheckAllModules(0);
    ShellServices().SetRowCount(g_pConfiguration->GetModuleCount());
    ShellServices().RepaintModuleList();
}
