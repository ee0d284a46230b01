#pragma once
// Configuration dialog of the universal modules: the universal grid in the
// template's fixed layout, and a check box that shows the raw words of the
// channels in hexadecimal.
#include <QString>

#include "moduledlgs/ModuleDlg.h"

class CUniversalGrid;

enum : int {
    IDC_UNIVERSAL_GRID = 1062,
    IDC_UNIVERSAL_APPLY = 1063,
    IDC_UNIVERSAL_WRITE = 1064,
    IDC_UNIVERSAL_HELP = 1065,
    IDC_UNIVERSAL_HEX = 1079,
    IDC_UNIVERSAL_CALIBRATE = 2011,
    IDC_UNIVERSAL_VOLTAGE = 1053,
    IDC_UNIVERSAL_CURRENT = 1054,
    IDC_UNIVERSAL_PT100 = 1055,
    IDC_UNIVERSAL_THERMOCOUPLE = 1056,
    IDC_UNIVERSAL_DMS = 1057,
    IDC_UNIVERSAL_FREQUENCY = 1058,
};

class CUniversalModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    CUniversalModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                        int meterPort, QWidget* parent = nullptr);
    ~CUniversalModuleDlg() override;

    CUniversalGrid* Grid() const { return m_grid; }
    int MeterPort() const { return m_meterPort; }
    // A calibration keeps the port the operator chose.
    void SetMeterPort(int port) { m_meterPort = port; }
    // "HEX-Werte Anzeigen": restarts online reading with raw words (kind 7) or scaled values (3).
    void OnHexDisplay(bool checked);

protected:
    bool TransferGrids(bool checkNames) override;

private:
    int m_moduleIndex;
    int m_meterPort;
    CUniversalGrid* m_grid = nullptr;
};
