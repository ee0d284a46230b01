/*
 * Takes a universal or mixed module dialog from the request for an adjustment to the calibration
 * run. Both entry points first check that grid, module and bus exist, then stop online reading
 * while the start values are asked, and finally build a host through which the calibration reloads
 * the dialog's grids. A missing prerequisite or a cancelled start dialog ends the function without
 * a message.
 */
#include "moduledlgs/UniversalCalibrationRun.h"

#include <cstdlib>

#include "bus/ModuleBus.h"
#include "calibration/MixedCalibration.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "moduledlgs/CalibrationDialogHost.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "moduledlgs/MixModuleDlg.h"
#include "moduledlgs/UniversalModuleDlg.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/CounterGrid.h"
#include "modulegrids/UniversalGrid.h"

namespace {

// Stops online reading and asks for the start values; a cancelled start
// dialog restarts online reading with the dialog's kind.
template <typename Dialog>
std::optional<CalibrationStartValues> AskUniversalStart(Dialog& dialog, CModule& module, int index)
{
    dialog.StopOnline();
    // The dialog's present multimeter port and the module's serial number go into the start
    // dialog; atoi turns a serial text without leading digits into 0.
    std::optional<CalibrationStartValues> start = AskCalibrationStart(&dialog, index, false, dialog.MeterPort(), -1,
                                                                      std::atoi(module.GetSerialNumberText().c_str()));
    if (!start)
        dialog.StartOnline();
    return start;
}

} // namespace

void RunUniversalCalibration(CUniversalModuleDlg& dialog)
{
    CUniversalGrid* grid = dialog.Grid();
    const int index = grid ? grid->GetModuleIndex() : -1;
    CModule* module = ModuleAt(index);
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (!module || !bus)
        return;
    const std::optional<CalibrationStartValues> start = AskUniversalStart(dialog, *module, index);
    if (!start)
        return;
    // Reached only with accepted start values, so a cancelled start leaves the dialog's port as it
    // was.
    dialog.SetMeterPort(start->meterPort);
    // The callbacks hold the bare grid pointer, so the dialog has to keep its grid until Run has
    // returned.
    CDialogCalibrationHost host(
        {&dialog, grid, false, [grid] { grid->LoadFromModule(); }, [grid] { return grid->GetLiveModule(); }});
    CUniversalCalibration run(*bus, dialog.Master(), host, index, start->meterPort);
    run.Run(start->serial, [&dialog](const std::string& name) { return AskReportPath(&dialog, name); });
}

void RunMixedCalibration(CMixModuleDlg& dialog)
{
    CAnalogGrid* analog = dialog.AnalogGrid();
    CCounterGrid* counter = dialog.CounterGrid();
    const int index = analog ? analog->GetModuleIndex() : -1;
    CModule* module = ModuleAt(index);
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    // The counter grid is checked too, because the reload callback below uses it without a test of
    // its own.
    if (!module || !bus || !counter)
        return;
    const std::optional<CalibrationStartValues> start = AskUniversalStart(dialog, *module, index);
    if (!start)
        return;
    dialog.SetMeterPort(start->meterPort);
    // A reload covers both grids: the analog part is stored to the working copy right after
    // loading, then the counter part is loaded and repainted. Measured values come from the analog
    // grid's measured record, where the universal run takes the live module.
    CDialogCalibrationHost host({&dialog, analog, true,
                                 [analog, counter] {
                                     analog->LoadFromModule(nullptr);
                                     analog->StoreToWorkingCopy();
                                     counter->LoadFromModule();
                                     counter->Repaint();
                                 },
                                 [analog] { return analog->MeasuredRecord(); }});
    CMixedCalibration run(*bus, dialog.Master(), host, index, start->meterPort);
    run.Run(start->serial, [&dialog](const std::string& name) { return AskReportPath(&dialog, name); });
}
