/*
 * Sets up the PT100 dialog from a control table, puts a CPt100Grid in the place of the table's
 * group box and connects the buttons to the inherited apply, write and help functions. The order
 * in the constructor counts: the template comes first, because the grid and the connections look
 * controls up by id, and the live display starts last, when the grid is in place. The grid is
 * known both to the dialog and through the global g_pPt100Grid, and the destructor handles both
 * together.
 */
#include "moduledlgs/Pt100ModuleDlg.h"

#include <QComboBox>
#include <QPushButton>

#include "bus/LiveValues.h"
#include "bus/ReceiveThread.h"
#include "model/GlobalSettings.h"
#include "model/GridTransfer.h"
#include "moduledlgs/ModuleTemplate.h"
#include "moduledlgs/Pt100SensorCalibrationRun.h"
#include "modulegrids/Pt100Grid.h"
#include "platform/Cp1252Literal.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"

namespace {
// This dialog's "Justierung" lies closer to the write button than the others'.
constexpr int kCalibrationShift = 159;
} // namespace

CPt100ModuleDlg::CPt100ModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                                 const QString& serialText, int meterPort, QWidget* parent)
    : CModuleDlg(parent), m_moduleIndex(moduleIndex), m_meterPort(meterPort)
{
    BuildModuleTemplate(this, 463, 255,
                        {{TemplateControl::Button, kIdCancel, "Abbrechen", 113, 236, 74, 14},
                         {TemplateControl::Button, IDC_PT100_APPLY, "Einstellungen übernehmen"_cp, 7, 235, 96, 15},
                         {TemplateControl::GroupBox, IDC_PT100_GRID, "grid_PT100", 7, 7, 449, 220},
                         {TemplateControl::Combo, IDC_PT100_ID_MODE, "", 252, 238, 68, 54},
                         {TemplateControl::HiddenLabel, 0, "Identifier", 212, 246, 37, 8},
                         {TemplateControl::Button, IDC_PT100_HELP, "Hilfe", 406, 236, 50, 14},
                         {TemplateControl::Button, IDC_PT100_WRITE, "Einstellungen schreiben", 297, 236, 97, 14}});
    m_grid = new CPt100Grid(moduleIndex);
    g_pPt100Grid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_PT100_GRID);
    // The template's grid is far taller than eight or sixteen channels.
    FitGridHeight(*m_grid);
    m_gridMap = {{IDC_PT100_GRID, m_grid}};

    // The template created this box hidden and disabled, so the first entry, "benutzerdefiniert",
    // stays chosen as far as the operator is concerned.
    auto* combo = qobject_cast<QComboBox*>(Control(IDC_PT100_ID_MODE));
    combo->addItem(QStringLiteral("benutzerdefiniert"));
    combo->addItem(QStringLiteral("automatisch"));
    combo->setCurrentIndex(0);
    SetModuleCaption(designation, serialText, userName);
    // The calibration button exists only in start mode 1; in other modes its id has no control.
    // The lambda hands over this dialog, from which the run takes grid, meter port and master.
    if (g_nStartMode == 1)
        connect(PlaceCalibrationButton(IDC_PT100_CALIBRATE, IDC_PT100_WRITE, kCalibrationShift), &QPushButton::clicked,
                this, [this] { RunPt100Calibration(*this); });

    connect(qobject_cast<QPushButton*>(Control(kIdCancel)), &QPushButton::clicked, this, &QDialog::reject);
    connect(qobject_cast<QPushButton*>(Control(IDC_PT100_APPLY)), &QPushButton::clicked, this, [this] { OnApply(); });
    connect(qobject_cast<QPushButton*>(Control(IDC_PT100_WRITE)), &QPushButton::clicked, this, [this] {
        // Set anew at each press and before OnWrite, so that writing does not depend on the kind
        // left by an earlier action.
        m_moduleKind = kLiveTemperature;
        OnWrite();
    });
    ConnectHelp(Control(IDC_PT100_HELP), HelpChapter::kPt100Module);

    // The kind must be set before the live display starts, so that it starts with this dialog's
    // kind.
    m_moduleKind = kLiveTemperature;
    StartLiveDisplay(2000);
}

CPt100ModuleDlg::~CPt100ModuleDlg()
{
    // The live display ends before the grid is deleted; in the reverse order an update could still
    // reach a grid that is gone.
    EndLiveDisplay();
    DeleteOwnedGrid(m_grid, g_pPt100Grid);
}

bool CPt100ModuleDlg::TransferGrids(bool checkNames)
{
    // This dialog hosts a single grid, so its result is the result of the whole transfer.
    return TransferOneGrid(*m_grid, checkNames);
}
