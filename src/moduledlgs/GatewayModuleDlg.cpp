/*
 * Shows a gateway module's settings in one grid and carries them back into the module. The
 * constructor builds the template first, because the grid and the mode list attach to its
 * controls, and starts the live display last. The opener runs the dialog on its own stack, so grid
 * and display end when it returns.
 */
#include "moduledlgs/GatewayModuleDlg.h"

#include <QComboBox>
#include <QPushButton>

#include "bus/ReceiveThread.h"
#include "model/GridTransfer.h"
#include "moduledlgs/ModuleDlgDispatch.h"
#include "modulegrids/GatewayGrid.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"

namespace {
} // namespace

CGatewayModuleDlg::CGatewayModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                                     const QString& serialText, QWidget* parent)
    : CModuleDlg(parent), m_moduleIndex(moduleIndex)
{
    BuildStandardTemplate();
    m_grid = new CGatewayGrid(moduleIndex);
    // The program-wide pointer refers to the grid this dialog owns; the destructor hands both to
    // DeleteOwnedGrid.
    g_pGatewayGrid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_MODDLG_GRID);

    auto* combo = qobject_cast<QComboBox*>(Control(IDC_MODDLG_ID_MODE));
    combo->addItem(QStringLiteral("benutzerdefiniert"));
    combo->addItem(QStringLiteral("automatisch"));
    combo->setCurrentIndex(0);

    SetModuleCaption(designation, serialText, userName);
    m_gridMap = {{IDC_MODDLG_GRID, m_grid}, {IDC_MODDLG_GRID2, nullptr}};
    m_buttonRow = {IDC_MODDLG_WRITE, IDC_MODDLG_APPLY, kIdCancel, IDC_MODDLG_HELP};
    AddFileOnlyRowsNote(*m_grid);
    ArrangeControls();
    // The gateway has no calibration: its "Justierung" does nothing.
    AddCalibrationButton();

    ConnectHelp(Control(IDC_MODDLG_HELP), HelpChapter::kGatewayModule);

    m_moduleKind = kModuleKind;
    StartLiveDisplay(5000);
}

CGatewayModuleDlg::~CGatewayModuleDlg()
{
    // Live display ends before the grid is deleted, so no tick can meet a deleted grid.
    EndLiveDisplay();
    DeleteOwnedGrid(m_grid, g_pGatewayGrid);
}

bool CGatewayModuleDlg::TransferGrids(bool checkNames)
{
    m_moduleKind = kModuleKind;
    // With checkNames false the name check is skipped and the transfer runs at once; a failed
    // check leaves the module unchanged.
    if (checkNames && !m_grid->CheckChannelNames(CGatewayGrid::kColName))
        return false;
    return m_grid->TransferToModule(m_grid->GetModuleIndex(), nullptr);
}

void OpenGatewayModuleDlg(const ModuleDlgArgs& a)
{
    CGatewayModuleDlg dialog(a.moduleIndex, a.designation, a.userName, a.serialText, a.parent);
    AppDialogs().Exec(dialog);
}
