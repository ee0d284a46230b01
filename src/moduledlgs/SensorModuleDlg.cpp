/*
 * Puts one sensor grid on the standard module template and leaves live display, help and the
 * buttons to the base class. The constructor builds the template first, because the grid, the
 * calibration button and the help connection then find their controls by id. The grid is also
 * reachable through the global g_pSensorGrid, and TransferGrids sends its contents to the module.
 */
#include "moduledlgs/SensorModuleDlg.h"

#include <QPushButton>

#include "bus/ReceiveThread.h"
#include "model/GridTransfer.h"
#include "model/ModuleKinds.h"
#include "moduledlgs/Pt100SensorCalibrationRun.h"
#include "modulegrids/SensorGrid.h"
#include "platform/qt/QtText.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"

namespace {
constexpr uint16_t kKindSensor = 6;
} // namespace

CSensorModuleDlg::CSensorModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                                   const QString& serialText, int meterPort, QWidget* parent)
    : CModuleDlg(parent), m_designation(designation), m_moduleIndex(moduleIndex), m_meterPort(meterPort)
{
    BuildStandardTemplate();
    m_grid = new CSensorGrid(moduleIndex);
    g_pSensorGrid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_MODDLG_GRID);

    SetModuleCaption(designation, serialText, userName);
    m_gridMap = {{IDC_MODDLG_GRID, m_grid}, {IDC_MODDLG_GRID2, nullptr}};
    m_buttonRow = {IDC_MODDLG_WRITE, IDC_MODDLG_APPLY, kIdCancel, IDC_MODDLG_HELP};
    ArrangeControls();
    if (QPushButton* calibrate = AddCalibrationButton())
        connect(calibrate, &QPushButton::clicked, this, [this] { OnCalibrate(); });

    ConnectHelp(Control(IDC_MODDLG_HELP), HelpChapter::kSensorModule);

    // Every designation this dialog opens is a single-channel sensor.
    const bool sensor = IsFixedAddressModule(platform::FromQString(designation));
    m_moduleKind = sensor ? kKindSensor : 0;
    StartLiveDisplay(5000);
}

CSensorModuleDlg::~CSensorModuleDlg()
{
    // Live display ends before the grid is deleted, so that no later tick can reach a grid that is
    // gone.
    EndLiveDisplay();
    DeleteOwnedGrid(m_grid, g_pSensorGrid);
}

void CSensorModuleDlg::OnCalibrate()
{
    RunSensorCalibration(*this);
}

bool CSensorModuleDlg::TransferGrids(bool checkNames)
{
    // The checks run only on request and in this order: a bad channel name returns false before
    // the cells are checked, and either failure returns before TransferToModule.
    if (checkNames && (!m_grid->CheckChannelNames(CSensorGrid::kColName) || !m_grid->CheckCellsBeforeApply()))
        return false;
    return m_grid->TransferToModule(m_grid->GetModuleIndex(), nullptr);
}
