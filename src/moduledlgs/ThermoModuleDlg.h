#pragma once
// Configuration dialog of the thermocouple modules: the thermocouple grid in
// a resizable window as high as most of the desktop's work area.
#include <QString>
#include <functional>

#include "moduledlgs/ModuleDlg.h"

class CThermoGrid;

enum : int {
    IDC_THERMO_WRITE = 1002,
    IDC_THERMO_GRID = 1023,
    IDC_THERMO_ID_MODE = 1025,
    IDC_THERMO_HELP = 1035,
    IDC_THERMO_APPLY = 1039,
    IDC_THERMO_SERVICE = 2011,
};

class CThermoModuleDlg : public CModuleDlg {
    Q_OBJECT
public:
    CThermoModuleDlg(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                     QWidget* parent = nullptr);
    ~CThermoModuleDlg() override;

    CThermoGrid* Grid() const { return m_grid; }
    // Height of the desktop's work area (less the window frame) the dialog
    // opens within (tests set their own; null restores the screen's).
    static void SetWorkAreaHeightSource(std::function<int()> source);
    // "Justierung" (start mode 1): the thermo service dialog for this module.
    void OnService();

protected:
    void OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    bool TransferGrids(bool checkNames) override;

private:
    int WorkAreaHeight() const;

    QString m_designation;
    int m_moduleIndex;
    CThermoGrid* m_grid = nullptr;
    bool m_initialised = false;
};
