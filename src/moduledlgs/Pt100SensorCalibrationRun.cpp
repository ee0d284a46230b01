/*
 * Starts the calibration of PT100 and sensor modules from their dialogs. Both entry points take
 * the same path: collect module and bus from the grid, ask for the start values with online
 * reading stopped, then build a host around dialog and grid and let the calibration object run on
 * it. They differ in the check of the channel count and in whether a run for values only is
 * offered.
 */
#include "moduledlgs/Pt100SensorCalibrationRun.h"

#include <cstdlib>

#include "bus/ModuleBus.h"
#include "calibration/Pt100Calibration.h"
#include "calibration/SensorCalibration.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "moduledlgs/CalibrationDialogHost.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "moduledlgs/Pt100ModuleDlg.h"
#include "moduledlgs/SensorModuleDlg.h"
#include "modulegrids/Pt100Grid.h"
#include "modulegrids/SensorGrid.h"
#include "platform/PromptHooks.h"

namespace {

// What a run needs of its dialog: module, bus and the operator's start values.
struct RunContext {
    int index = -1;
    CModule* module = nullptr;
    CModuleBus* bus = nullptr;
};

// A missing grid gives index -1. Module and bus may come back null, so both callers test them
// before going on.
RunContext ContextOf(CModuleGrid* grid)
{
    RunContext c;
    c.index = grid ? grid->GetModuleIndex() : -1;
    c.module = ModuleAt(c.index);
    c.bus = ModuleBusOf(g_pConfiguration);
    return c;
}

// Stops online reading and asks for the start values; after a cancel online
// reading runs again with the dialog's kind.
template <typename Dialog>
std::optional<CalibrationStartValues> AskStart(Dialog& dialog, const RunContext& c, bool valuesOnlyAllowed,
                                               uint16_t kind)
{
    dialog.StopOnline();
    // Needs a module, which the callers have checked. The serial number offered is the leading
    // number of its text cut to 16 bits: "1234" gives 1234, "65537" gives 1, and a text without
    // leading digits gives 0.
    const std::optional<CalibrationStartValues> start =
        AskCalibrationStart(&dialog, c.index, valuesOnlyAllowed, dialog.MeterPort(), -1,
                            std::atoi(c.module->GetSerialNumberText().c_str()) & 0xFFFF);
    if (!start) {
        dialog.SetModuleKind(kind);
        dialog.StartOnline();
        return std::nullopt;
    }
    // Kept in the dialog, so the next start offers the port entered last. A cancel leaves the
    // earlier port untouched.
    dialog.SetMeterPort(start->meterPort);
    return start;
}

// Captures the index instead of a pointer, so each call looks up the record that stands there at
// that time.
std::function<CModule*()> LiveRecord(int index)
{
    // The receive thread writes the live values of the selected module's record.
    return [index] { return ModuleAt(index); };
}

} // namespace

void RunPt100Calibration(CPt100ModuleDlg& dialog)
{
    CPt100Grid* grid = dialog.Grid();
    const RunContext c = ContextOf(grid);
    if (!c.module || !c.bus)
        return;
    // Checked before AskStart, so a module without a supported channel count is turned away while
    // online reading is still untouched.
    if (Pt100CalibrationChannelCount(c.module->GetDesignation()) == 0) {
        platform::ShowMessage("Too many channels", "Error", platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    const std::optional<CalibrationStartValues> start = AskStart(dialog, c, false, CPt100Calibration::kKind);
    if (!start)
        return;
    // Declared before the run, which uses it: locals are destroyed in reverse order, so the host
    // outlives the run. Its callback reloads the grid from the module.
    CDialogCalibrationHost host({&dialog, grid, false, [grid] { grid->LoadFromModule(); }, LiveRecord(c.index)});
    CPt100Calibration run(*c.bus, dialog.Master(), host, c.index, start->meterPort);
    run.Run(start->serial, [&dialog](const std::string& name) { return AskReportPath(&dialog, name); });
}

void RunSensorCalibration(CSensorModuleDlg& dialog)
{
    CSensorGrid* grid = dialog.Grid();
    const RunContext c = ContextOf(grid);
    if (!c.module || !c.bus)
        return;
    // Passing true offers a run for values only; the operator's choice comes back in `valuesOnly`
    // and is handed to Run. The PT100 run passes false and has no such argument.
    const std::optional<CalibrationStartValues> start = AskStart(dialog, c, true, CSensorCalibration::kKind);
    if (!start)
        return;
    CDialogCalibrationHost host({&dialog, grid, false, [grid] { grid->LoadFromModule(); }, LiveRecord(c.index)});
    CSensorCalibration run(*c.bus, dialog.Master(), host, c.index, start->meterPort);
    run.Run(start->serial, start->valuesOnly,
            [&dialog](const std::string& name) { return AskReportPath(&dialog, name); });
}
