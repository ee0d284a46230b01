#pragma once
// Configuration dialog of the strain-gauge modules: the strain-gauge grid on
// the module dialog template, live display, apply, write and help; in start
// mode 1 the calibration and verification buttons.
#include <QString>
#include <cstdint>
#include <string>

#include "moduledlgs/ModuleDlg.h"

class CDmsGrid;

enum : int { IDC_MODDLG_VERIFY = 2013 };

// Type code of a strain-gauge designation: 6 with "Sensor", else 8.
uint16_t DmsTypeCodeFor(const std::string& designation);

class CDmsModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    CDmsModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                  int meterPort, int sourcePort, QWidget* parent = nullptr);
    ~CDmsModuleDlg() override;

    CDmsGrid* Grid() const { return m_grid; }
    int MeterPort() const { return m_meterPort; }
    int SourcePort() const { return m_sourcePort; }
    // The instrument ports confirmed in the calibration start dialog.
    void SetPorts(int meterPort, int sourcePort)
    {
        m_meterPort = meterPort;
        m_sourcePort = sourcePort;
    }
    // "Justierung" and "Cal_Test".
    void OnCalibrate();
    void OnVerify();

protected:
    bool TransferGrids(bool checkNames) override;

private:
    void AddCalibrationButtons();

    QString m_designation;
    int m_moduleIndex;
    int m_meterPort;
    int m_sourcePort;
    CDmsGrid* m_grid = nullptr;
};
