#include "moduledlgs/DmsModuleDlg.h"

#include <QPushButton>
#include <algorithm>

#include "bus/ReceiveThread.h"
#include "model/GlobalSettings.h"
#include "model/GridTransfer.h"
#include "model/ModuleKinds.h"
#include "moduledlgs/DmsCalibrationRun.h"
#include "modulegrids/DmsGrid.h"
#include "platform/qt/QtText.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"

namespace {
constexpr uint32_t IDS_DMS_CALIBRATION = 61265;
constexpr int kDmsCalibrationShift = 200;
constexpr int kVerifyShift = 100;
constexpr int kNarrower = 100;
constexpr int kDmsGap = 10;
} // namespace

uint16_t DmsTypeCodeFor(const std::string& designation)
{
    return BehavesLike(designation, ModuleKind::Sensor, KindAspect::Capabilities) ? 6 : 8;
}

CDmsModuleDlg::CDmsModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                             const QString& serialText, int meterPort, int sourcePort, QWidget* parent)
    : CModuleDlg(parent), m_designation(designation), m_moduleIndex(moduleIndex), m_meterPort(meterPort),
      m_sourcePort(sourcePort)
{
    BuildStandardTemplate();
    // The grid's working copy becomes this dialog's measured record, so the
    // receive thread writes the live values where the grid reads them.
    m_grid = new CDmsGrid(moduleIndex, &m_ccpMaster);
    g_pDmsGrid = m_grid;
    m_grid->AttachToDialogItem(this, IDC_MODDLG_GRID);

    SetModuleCaption(designation, serialText, userName);
    m_gridMap = {{IDC_MODDLG_GRID, m_grid}, {IDC_MODDLG_GRID2, nullptr}};
    m_buttonRow = {IDC_MODDLG_WRITE, IDC_MODDLG_APPLY, kIdCancel, IDC_MODDLG_HELP};
    AddFileOnlyRowsNote(*m_grid);
    ArrangeControls();
    if (!BehavesLike(platform::FromQString(designation), ModuleKind::Sensor, KindAspect::Capabilities))
        AddCalibrationButtons();

    ConnectHelp(Control(IDC_MODDLG_HELP), HelpChapter::kDmsModule);

    m_moduleKind = DmsTypeCodeFor(platform::FromQString(designation));
    if (CModule* work = m_grid->GetWorkingCopy())
        ResetLiveTexts(*work);
    StartLiveDisplay();
}

CDmsModuleDlg::~CDmsModuleDlg()
{
    EndLiveDisplay();
    DeleteOwnedGrid(m_grid, g_pDmsGrid);
}

void CDmsModuleDlg::AddCalibrationButtons()
{
    if (g_nStartMode != 1)
        return;
    const QRect write = Control(IDC_MODDLG_WRITE)->geometry();
    // 200 px left of the write button and 100 px narrower; verification 100 px
    // further right. At this program's dialog-unit size the write button is
    // wider than the 100 px step, so the width is bounded to keep the three
    // buttons apart.
    const int width = std::min(write.width() - kNarrower, kVerifyShift - kDmsGap);
    const QRect calibrate(write.left() - kDmsCalibrationShift, write.top(), width, write.height());
    auto* justify = WithId(new QPushButton(StringText(IDS_DMS_CALIBRATION), this), IDC_MODDLG_CALIBRATE);
    justify->setGeometry(calibrate);
    auto* verify = WithId(new QPushButton(QStringLiteral("Cal_Test"), this), IDC_MODDLG_VERIFY);
    verify->setGeometry(calibrate.translated(kVerifyShift, 0));
    for (QPushButton* b : {justify, verify}) {
        b->setFont(font());
        b->show();
    }
    connect(justify, &QPushButton::clicked, this, [this] { OnCalibrate(); });
    connect(verify, &QPushButton::clicked, this, [this] { OnVerify(); });
}

void CDmsModuleDlg::OnCalibrate()
{
    CalibrateDmsModule(*this);
}

void CDmsModuleDlg::OnVerify()
{
    VerifyDmsModule(*this);
}

bool CDmsModuleDlg::TransferGrids(bool checkNames)
{
    if (checkNames && (!m_grid->CheckChannelNames(CDmsGrid::kColName) || !m_grid->CheckCellsBeforeApply()))
        return false;
    const bool done = m_grid->TransferToModule(m_grid->GetModuleIndex(), nullptr);
    if (!checkNames) {
        // Writing: the working copy follows the record, and its live texts
        // (where this dialog's live values come from) start again at "0".
        m_grid->StoreToWorkingCopy();
        if (CModule* work = m_grid->GetWorkingCopy())
            ResetLiveTexts(*work);
    }
    return done;
}
