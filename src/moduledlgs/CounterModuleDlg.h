#pragma once
// Configuration dialog of the counter modules (dialog 177): the counter grid,
// live display, apply, write, help, and in start mode 1 the calibration of
// the channels' sensor supplies.
#include <QString>

#include "moduledlgs/ModuleDlg.h"

class CCounterGrid;

enum : int {
    IDC_COUNTERDLG_GRID = 1066,
    IDC_COUNTERDLG_APPLY = 1067,
    IDC_COUNTERDLG_WRITE = 1068,
    IDC_COUNTERDLG_HELP = 1069,
    IDC_COUNTERDLG_ID_MODE = 1070,
};

class CCounterModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    CCounterModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                      int meterPort, QWidget* parent = nullptr);
    ~CCounterModuleDlg() override;

    CCounterGrid* Grid() const { return m_grid; }
    int MeterPort() const { return m_meterPort; }
    // "Justierung": start dialog, serial number, calibration mode, report and supplies.
    void OnCalibrate();

protected:
    bool TransferGrids(bool checkNames) override;

private:
    int m_moduleIndex;
    int m_meterPort;
    CCounterGrid* m_grid = nullptr;
};
