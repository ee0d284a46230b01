/*
 * Builds the universal module's dialog around one grid and keeps its live display running with
 * either scaled values or raw words. The constructor places the controls, creates the grid, wires
 * the buttons and starts the display last; the destructor ends the display before it gives up the
 * grid. The value kind is a single field, so a change to it is paired with a restart of online
 * reading.
 */
#include "moduledlgs/UniversalModuleDlg.h"

#include <QCheckBox>
#include <QPushButton>

#include "bus/LiveValues.h"
#include "bus/ReceiveThread.h"
#include "model/GlobalSettings.h"
#include "model/GridTransfer.h"
#include "moduledlgs/ModuleTemplate.h"
#include "moduledlgs/UniversalCalibrationRun.h"
#include "modulegrids/UniversalGrid.h"
#include "platform/Cp1252Literal.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"

CUniversalModuleDlg::CUniversalModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                                         const QString& serialText, int meterPort, QWidget* parent)
    : CModuleDlg(parent), m_moduleIndex(moduleIndex), m_meterPort(meterPort)
{
    Q_UNUSED(designation);
    // The frame can be resized, but the controls keep the template's places.
    SetSizingFrame(true);
    // The template has to exist before the first call of Control(), since the grid's place, the
    // check box and the buttons are all looked up in it by id.
    BuildModuleTemplate(this, 521, 213,
                        {{TemplateControl::HiddenRadio, IDC_UNIVERSAL_VOLTAGE, "Spannung", 36, 158, 49, 10},
                         {TemplateControl::HiddenRadio, IDC_UNIVERSAL_CURRENT, "Strom", 89, 158, 34, 10},
                         {TemplateControl::HiddenRadio, IDC_UNIVERSAL_PT100, "PT100", 129, 158, 37, 10},
                         {TemplateControl::HiddenRadio, IDC_UNIVERSAL_THERMOCOUPLE, "Thermoelement", 174, 158, 65, 10},
                         {TemplateControl::HiddenRadio, IDC_UNIVERSAL_DMS, "DMS", 243, 158, 32, 10},
                         {TemplateControl::HiddenRadio, IDC_UNIVERSAL_FREQUENCY, "Frequenz", 281, 158, 45, 10},
                         {TemplateControl::GroupBox, IDC_UNIVERSAL_GRID, "grid_universal", 7, 7, 507, 167},
                         {TemplateControl::Button, kIdCancel, "Abbrechen", 115, 191, 74, 14},
                         {TemplateControl::Button, IDC_UNIVERSAL_APPLY, "Einstellungen übernehmen"_cp, 7, 190, 92, 15},
                         {TemplateControl::Button, IDC_UNIVERSAL_HELP, "Hilfe", 462, 191, 50, 14},
                         {TemplateControl::Button, IDC_UNIVERSAL_WRITE, "Einstellungen schreiben", 335, 191, 117, 14},
                         {TemplateControl::CheckBox, IDC_UNIVERSAL_HEX, "HEX-Werte Anzeigen", 347, 158, 83, 10}});
    m_grid = new CUniversalGrid(moduleIndex);
    // The global pointer names this dialog's grid while the dialog lives; the destructor passes
    // both to DeleteOwnedGrid, so they have to be set together.
    g_pUniversalGrid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_UNIVERSAL_GRID);
    // The check box lies on the grid's place, below its rows: keep it in front.
    Control(IDC_UNIVERSAL_HEX)->raise();
    m_gridMap = {{IDC_UNIVERSAL_GRID, m_grid}};
    SetModuleCaption(designation, serialText, userName);
    // The calibration button is created only in start mode 1; in the other modes there is nothing
    // to connect.
    if (g_nStartMode == 1)
        connect(PlaceCalibrationButton(IDC_UNIVERSAL_CALIBRATE, IDC_UNIVERSAL_WRITE), &QPushButton::clicked, this,
                [this] { RunUniversalCalibration(*this); });

    connect(qobject_cast<QPushButton*>(Control(kIdCancel)), &QPushButton::clicked, this, &QDialog::reject);
    connect(qobject_cast<QPushButton*>(Control(IDC_UNIVERSAL_APPLY)), &QPushButton::clicked, this,
            [this] { OnApply(); });
    connect(qobject_cast<QPushButton*>(Control(IDC_UNIVERSAL_WRITE)), &QPushButton::clicked, this, [this] {
        // A write always restarts with scaled values, whatever the check box shows.
        m_moduleKind = kLiveAnalogRange;
        OnWrite();
    });
    ConnectHelp(Control(IDC_UNIVERSAL_HELP), HelpChapter::kUniversalModule);
    // Qt emits clicked for a user's click but not for setChecked, so setting the box from code
    // would not restart reading.
    connect(qobject_cast<QCheckBox*>(Control(IDC_UNIVERSAL_HEX)), &QCheckBox::clicked, this,
            [this](bool checked) { OnHexDisplay(checked); });

    // The kind is set before the display starts, so the first values are scaled ones, in agreement
    // with the unticked check box.
    m_moduleKind = kLiveAnalogRange;
    StartLiveDisplay(2000);
}

CUniversalModuleDlg::~CUniversalModuleDlg()
{
    // The display ends while the grid still exists; the reverse order would leave it running
    // without one.
    EndLiveDisplay();
    DeleteOwnedGrid(m_grid, g_pUniversalGrid);
}

void CUniversalModuleDlg::OnHexDisplay(bool checked)
{
    // The kind changes only between stop and start, so no reading runs with one kind while the
    // field already names the other.
    StopOnline();
    m_moduleKind = checked ? kLiveRawWord : kLiveAnalogRange;
    StartOnline();
}

bool CUniversalModuleDlg::TransferGrids(bool checkNames)
{
    // With a single grid its result is the result of the whole transfer, and checkNames is passed
    // on unchanged.
    return TransferOneGrid(*m_grid, checkNames);
}
