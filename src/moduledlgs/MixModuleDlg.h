#pragma once
// Configuration dialog of the mixed analog/counter modules: an analog grid
// above a counter grid, both laid out anew on every resize.
#include <QString>

#include "moduledlgs/ModuleDlg.h"
#include "modulegrids/ProgramGridTransfer.h"

class CAnalogGrid;
class CCounterGrid;

enum : int {
    IDC_MIX_ANALOG_GRID = 1254,
    IDC_MIX_COUNTER_GRID = 1255,
    IDC_MIX_APPLY = 1256,
    IDC_MIX_WRITE = 1257,
    IDC_MIX_HELP = 1258,
    IDC_MIX_CALIBRATE = 2010,
};

class CMixModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    CMixModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                  int meterPort, QWidget* parent = nullptr);
    ~CMixModuleDlg() override;

    CAnalogGrid* AnalogGrid() const { return m_analog; }
    CCounterGrid* CounterGrid() const { return m_counter; }
    int MeterPort() const { return m_meterPort; }
    // A calibration keeps the port the operator chose.
    void SetMeterPort(int port) { m_meterPort = port; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool TransferGrids(bool checkNames) override;
    void OnLiveTick() override;

private:
    void FitGridColumns();
    // The window and both grids as wide as the wider grid's columns need.
    void WidenToColumns();
    // Designations with "Sensor": both grids and the buttons drawn together.
    void ApplyCompactSensorLayout();

    QString m_designation;
    int m_moduleIndex;
    int m_meterPort;
    int m_sizeCount = 0;
    bool m_compact = false;
    CAnalogGrid* m_analog = nullptr;
    CCounterGrid* m_counter = nullptr;
};
