#pragma once
// Configuration dialog of the analog-input modules: the analog grid on the
// module dialog template, live display, apply, write and help.
#include <QString>

#include "moduledlgs/qt/ModuleDlg.h"

class CAnalogGrid;

class CAnalogModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    CAnalogModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                     int meterPort, QWidget* parent = nullptr);
    ~CAnalogModuleDlg() override;

    CAnalogGrid* Grid() const { return m_grid; }
    int MeterPort() const { return m_meterPort; }
    // Identifier mode 0 "benutzerdefiniert", 1 "automatisch" (numbers the rows).
    void OnIdentifierModeChanged(int position);

protected:
    bool TransferGrids(bool checkNames) override;
    void OnLiveTick() override;

private:
    QString m_designation;
    int m_moduleIndex;
    int m_meterPort;
    CAnalogGrid* m_grid = nullptr;
};
