#pragma once
// The calibrations' view of a module dialog: cells of its grid, the grid
// handed to the transfer, the view's module write, the grids'
// reload, online reading on the dialog's master and the live values.
#include <functional>

#include "calibration/CalibrationHost.h"

class CModule;
class CModuleDlg;
class CModuleGrid;

class CDialogCalibrationHost : public ICalibrationHost {
public:
    struct Parts {
        CModuleDlg* dialog = nullptr;
        CModuleGrid* grid = nullptr;
        bool storeWorkingCopy = false;  // the grid keeps a working copy the transfer must follow
        std::function<void()> reload;   // the grids fill themselves from the record
        std::function<CModule*()> live; // where the receive thread writes the live values
    };
    explicit CDialogCalibrationHost(Parts parts) : m_parts(std::move(parts)) {}
    // The run is over: the dialog's caption shows the serial the record
    // has now (a run may have given the module a new one).
    ~CDialogCalibrationHost() override;

    void SetGridText(int column, int row, const std::string& text) override;
    void TransferGrid() override;
    void WriteModule() override;
    void ReloadGrids() override;
    void StartOnline(uint16_t kind, int32_t averagingCount) override;
    void StopOnline() override;
    std::string LiveValueText(int channel) override;
    double LiveValueNumber(int channel) override;
    double LiveValueUnscaled(int channel) override;

private:
    Parts m_parts;
};
