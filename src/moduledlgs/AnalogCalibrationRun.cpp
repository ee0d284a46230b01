/*
 * Leads the operator from the calibrate button into a calibration run and back. Live reading stops
 * first, the start values are asked for, and then the run works on the dialog's grid through a
 * host object.
 */
#include "moduledlgs/AnalogCalibrationRun.h"

#include <cstdlib>

#include "bus/ModuleBus.h"
#include "calibration/AnalogCalibration.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "moduledlgs/AnalogModuleDlg.h"
#include "moduledlgs/CalibrationDialogHost.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "modulegrids/AnalogGrid.h"

void RunAnalogCalibration(CAnalogModuleDlg& dialog)
{
    CAnalogGrid* grid = dialog.Grid();
    const int index = grid ? grid->GetModuleIndex() : -1;
    // Without a grid the index is -1; a null module or bus ends the call before live reading is
    // touched.
    CModule* module = ModuleAt(index);
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (!module || !bus)
        return;
    dialog.StopOnline();
    const std::optional<CalibrationStartValues> start = AskCalibrationStart(
        &dialog, index, true, dialog.MeterPort(), -1, std::atoi(module->GetSerialNumberText().c_str()));
    if (!start) {
        // Cancelling restarts the live reading that was stopped above, under the calibration's
        // module kind.
        dialog.SetModuleKind(CAnalogCalibration::kKind);
        dialog.StartOnline();
        return;
    }
    // Declared before the run, so it outlives it; its destructor refreshes the dialog's caption
    // last.
    CDialogCalibrationHost host({&dialog, grid, true,
                                 [grid] {
                                     grid->LoadFromModule(nullptr);
                                     grid->StoreToWorkingCopy();
                                 },
                                 [grid] { return grid->MeasuredRecord(); }});
    CAnalogCalibration run(*bus, dialog.Master(), host, index, start->meterPort);
    run.Run(start->serial, start->valuesOnly,
            [&dialog](const std::string& name) { return AskReportPath(&dialog, name); });
}
