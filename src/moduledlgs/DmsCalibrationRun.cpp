/*
 * Runs a strain-gauge calibration or verification on an open module dialog. Both entry points look
 * up the grid's module and the bus and return silently if either is missing, then build a host
 * around the dialog and its grid and pass it to a CDmsCalibration with the dialog's master and
 * instrument ports. Calibration first asks for start values; verification takes the ports the
 * dialog holds.
 */
#include "moduledlgs/DmsCalibrationRun.h"

#include <cstdlib>

#include "bus/ModuleBus.h"
#include "calibration/DmsCalibration.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "moduledlgs/CalibrationDialogHost.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "moduledlgs/DmsModuleDlg.h"
#include "modulegrids/DmsGrid.h"
#include "platform/PromptHooks.h"

namespace {

// The callbacks keep the plain grid pointer, so the host must not outlive the dialog that owns the
// grid.
CDialogCalibrationHost MakeHost(CDmsModuleDlg& dialog)
{
    CDmsGrid* grid = dialog.Grid();
    return CDialogCalibrationHost({&dialog, grid, true,
                                   [grid] {
                                       // The grid is loaded before it is stored, so the working
                                       // copy receives the reloaded cells and not the old ones.
                                       grid->LoadFromModule(nullptr);
                                       grid->StoreToWorkingCopy();
                                   },
                                   [grid] { return grid->GetWorkingCopy(); }});
}

ReportPathQuestion SaveDialog(CDmsModuleDlg& dialog)
{
    return [&dialog](const std::string& name) { return AskReportPath(&dialog, name); };
}

} // namespace

void CalibrateDmsModule(CDmsModuleDlg& dialog)
{
    CDmsGrid* grid = dialog.Grid();
    const int index = grid ? grid->GetModuleIndex() : -1;
    CModule* module = ModuleAt(index);
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (!module || !bus)
        return;
    const int channels = DmsChannelCount(module->GetDesignation());
    // Checked before online reading stops: a designation giving 6 channels, say, ends here with
    // live display untouched.
    if (channels != 4 && channels != 8) {
        platform::ShowMessage("Wrong Channelcount", "", platform::MB_OK);
        return;
    }
    dialog.StopOnline();
    // atoi turns a serial text of "0123" into 123, and one without leading digits into 0.
    const std::optional<CalibrationStartValues> start =
        AskCalibrationStart(&dialog, index, true, dialog.MeterPort(), dialog.SourcePort(),
                            std::atoi(module->GetSerialNumberText().c_str()));
    // Cancelling leaves the dialog open, so the reading stopped above has to be started again.
    if (!start) {
        dialog.SetModuleKind(CDmsCalibration::kKind);
        dialog.StartOnline();
        return;
    }
    // Kept in the dialog, so a later verification uses the ports confirmed here.
    dialog.SetPorts(start->meterPort, start->sourcePort);
    CDialogCalibrationHost host = MakeHost(dialog);
    CDmsCalibration run(*bus, dialog.Master(), host, index, start->meterPort, start->sourcePort);
    run.Calibrate(start->serial, start->valuesOnly, SaveDialog(dialog));
}

void VerifyDmsModule(CDmsModuleDlg& dialog)
{
    CDmsGrid* grid = dialog.Grid();
    const int index = grid ? grid->GetModuleIndex() : -1;
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (!bus || !g_pConfiguration || !g_pConfiguration->GetModule(index))
        return;
    CDialogCalibrationHost host = MakeHost(dialog);
    CDmsCalibration run(*bus, dialog.Master(), host, index, dialog.MeterPort(), dialog.SourcePort());
    run.Verify(SaveDialog(dialog));
}
