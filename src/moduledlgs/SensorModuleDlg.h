#pragma once
// Configuration dialog of the single-channel analog sensor modules: the
// sensor grid on the module dialog template, live display, apply, write and
// help; in start mode 1 the calibration button.
#include <QString>

#include "moduledlgs/ModuleDlg.h"

class CSensorGrid;

class CSensorModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    CSensorModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                     int meterPort, QWidget* parent = nullptr);
    ~CSensorModuleDlg() override;

    CSensorGrid* Grid() const { return m_grid; }
    int MeterPort() const { return m_meterPort; }
    // The calibration keeps the port entered in its start dialog.
    void SetMeterPort(int port) { m_meterPort = port; }
    // "Justierung": the sensor calibration.
    void OnCalibrate();

protected:
    bool TransferGrids(bool checkNames) override;

private:
    QString m_designation;
    int m_moduleIndex;
    int m_meterPort;
    CSensorGrid* m_grid = nullptr;
};
