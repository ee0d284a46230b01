#pragma once
// Configuration dialog of the PT100 (resistance-thermometer) modules: the
// PT100 grid in the template's fixed layout.
#include <QString>

#include "moduledlgs/ModuleDlg.h"

class CPt100Grid;

enum : int {
    IDC_PT100_APPLY = 1071,
    IDC_PT100_WRITE = 1072,
    IDC_PT100_HELP = 1073,
    IDC_PT100_GRID = 1074,
    IDC_PT100_ID_MODE = 1075,
    IDC_PT100_CALIBRATE = 2014,
};

class CPt100ModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    CPt100ModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                    int meterPort, QWidget* parent = nullptr);
    ~CPt100ModuleDlg() override;

    CPt100Grid* Grid() const { return m_grid; }
    int MeterPort() const { return m_meterPort; }
    // The calibration keeps the port entered in its start dialog.
    void SetMeterPort(int port) { m_meterPort = port; }

protected:
    bool TransferGrids(bool checkNames) override;

private:
    int m_moduleIndex;
    int m_meterPort;
    CPt100Grid* m_grid = nullptr;
};
