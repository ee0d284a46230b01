#include "moduledlgs/AnalogModuleDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <string>

#include "bus/ReceiveThread.h"
#include "grid/GridCell.h"
#include "model/AnalogFamilyTransfer.h"
#include "model/Configuration.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "model/ModuleRules.h"
#include "moduledlgs/AnalogCalibrationRun.h"
#include "moduledlgs/IdStartValueDlg.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/ExtCounterGrid.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"

namespace {
constexpr uint32_t IDS_COUNTER_NOTE = 32818;
constexpr int kNumberedRows = 16;
// The compact single-sensor layout (pixels).
constexpr int kSensorShrinkRight = 150;
constexpr int kSensorShrinkBottom = 150 + 90;
constexpr int kSensorButtonGap = 30;
constexpr int kHelpNarrower = 30;
constexpr int kHelpRightInset = 35;
constexpr int kWriteNarrower = 50;
constexpr int kWriteRightInset = 105;
constexpr int kMargin = 10;
} // namespace

CompactSensorLayout ArrangeCompactSensor(const QRect& grid, const QSize& gridNeeded, const QRect& apply,
                                         const QRect& cancel, const QRect& write, const QRect& help)
{
    CompactSensorLayout out;
    // The grid keeps its place and loses 150 px at the right and 240 at the
    // bottom, but never below what its columns and rows need.
    out.grid = QRect(grid.topLeft(), QSize(std::max(grid.width() - kSensorShrinkRight, gridNeeded.width()),
                                           std::max(grid.height() - kSensorShrinkBottom, gridNeeded.height())));
    const int gridRight = out.grid.right() + 1;
    auto placed = [&](const QRect& r, int width, int right) {
        return QRect(right - width, out.grid.bottom() + 1 + kSensorButtonGap - r.height(), width, r.height());
    };
    out.help = placed(help, help.width() - kHelpNarrower, gridRight - kHelpRightInset);
    out.write = placed(write, write.width() - kWriteNarrower, gridRight - kWriteRightInset);
    out.apply = placed(apply, apply.width(), out.grid.left() + apply.width());
    // "Abbrechen" as wide as the write button, keeping its right edge, but
    // never over its neighbours.
    int cancelRight = std::max(cancel.right() + 1, out.apply.right() + 1 + kMargin + out.write.width());
    out.cancel = placed(cancel, out.write.width(), cancelRight);
    if (out.cancel.right() + kMargin >= out.write.left()) {
        const int shift = out.cancel.right() + 1 + kMargin - out.write.left();
        out.write.translate(shift, 0);
        out.help.translate(shift, 0);
    }
    int right = gridRight;
    int bottom = out.grid.bottom() + 1;
    for (const QRect& r : {out.apply, out.cancel, out.write, out.help}) {
        right = std::max(right, r.right() + 1);
        bottom = std::max(bottom, r.bottom() + 1);
    }
    out.client = QSize(right + kMargin, bottom + kMargin);
    return out;
}

CAnalogModuleDlg::CAnalogModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                                   const QString& serialText, int meterPort, QWidget* parent)
    : CModuleDlg(parent), m_designation(designation), m_moduleIndex(moduleIndex), m_meterPort(meterPort)
{
    BuildStandardTemplate();
    const bool sensor = BehavesLike(platform::FromQString(designation), ModuleKind::Sensor, KindAspect::Capabilities);
    const CModule* module = ModuleAt(moduleIndex);
    m_grid = new CAnalogGrid(moduleIndex, &CAnalogModuleDlg::OnChannelSwitched, IDC_MODDLG_GRID);
    g_pAnalogGrid = m_grid;
    // A channel of a module spoken to over XCP can also count: the counter
    // grid is filled first, the analog grid's fill then settles which row of
    // each channel is open.
    g_pExtCounterGrid = nullptr;
    if (module && module->UsesXcp()) {
        m_counterGrid = new CExtCounterGrid(moduleIndex, &CAnalogModuleDlg::OnChannelSwitched, IDC_MODDLG_GRID2);
        g_pExtCounterGrid = m_counterGrid;
        m_counterGrid->AttachToDialogItem(this, IDC_MODDLG_GRID2);
    }
    m_grid->AttachToDialogItem(this, IDC_MODDLG_GRID);
    // The counter rows go back with the analog rows, whichever grid is handed over.
    const TransferSources pair{m_grid, m_counterGrid};
    m_grid->SetTransfer(TransferGrid::Analog, pair);
    if (m_counterGrid)
        m_counterGrid->SetTransfer(TransferGrid::Analog, pair);

    auto* combo = qobject_cast<QComboBox*>(Control(IDC_MODDLG_ID_MODE));
    combo->addItem(QStringLiteral("benutzerdefiniert"));
    combo->addItem(QStringLiteral("automatisch"));
    combo->setCurrentIndex(0);
    connect(combo, &QComboBox::activated, this, [this](int pos) { OnIdentifierModeChanged(pos); });

    SetModuleCaption(designation, serialText, userName);
    // The layout stacks each grid below the ones before it, counted from the
    // grid's own place: the counter grid starts where the analog grid starts,
    // so that it lands right below it and above the note and the buttons.
    if (m_counterGrid)
        m_counterGrid->move(m_grid->pos());
    m_gridMap = {{IDC_MODDLG_GRID, m_grid}, {IDC_MODDLG_GRID2, m_counterGrid}};
    m_buttonRow = {IDC_MODDLG_WRITE, IDC_MODDLG_APPLY, kIdCancel, IDC_MODDLG_HELP};
    if (module && module->IsXcpAnalogProduct()) {
        AddControlRow({IDC_MODDLG_NOTE});
        qobject_cast<QLabel*>(Control(IDC_MODDLG_NOTE))->setText(StringText(IDS_COUNTER_NOTE));
    }
    ArrangeControls();
    if (sensor)
        ApplyCompactSensorLayout();
    if (QPushButton* calibrate = sensor ? nullptr : AddCalibrationButton())
        connect(calibrate, &QPushButton::clicked, this, [this] { RunAnalogCalibration(*this); });

    ConnectHelp(Control(IDC_MODDLG_HELP), HelpChapter::kAnalogModule);

    m_moduleKind = sensor ? 6 : 0;
    // The receive thread decodes into the grid's working copy; the timer copies the texts over.
    m_ccpMaster.m_measuredModule = m_grid->MeasuredRecord();
    if (CModule* work = m_grid->MeasuredRecord())
        ResetLiveTexts(*work);
    StartLiveDisplay();
}

CAnalogModuleDlg::~CAnalogModuleDlg()
{
    EndLiveDisplay();
    DeleteOwnedGrid(m_grid, g_pAnalogGrid);
    DeleteOwnedGrid(m_counterGrid, g_pExtCounterGrid);
}

void CAnalogModuleDlg::OnChannelSwitched(intptr_t placeholder, int row, bool)
{
    CAnalogGrid* analog = g_pAnalogGrid;
    CExtCounterGrid* counter = g_pExtCounterGrid;
    if (!analog || !counter)
        return;
    const bool analogOn = analog->IsRowOn(row);
    const bool counterOn = counter->IsRowOn(row);
    if (placeholder == IDC_MODDLG_GRID) {
        counter->EnableChannelRow(row, analogOn || !counterOn);
        analog->EnableChannelRow(row, !analogOn);
    } else if (placeholder == IDC_MODDLG_GRID2) {
        analog->EnableChannelRow(row, counterOn || !analogOn);
        counter->EnableChannelRow(row, !counterOn);
    }
}

void CAnalogModuleDlg::ApplyCompactSensorLayout()
{
    QWidget* apply = Control(IDC_MODDLG_APPLY);
    QWidget* cancel = Control(kIdCancel);
    QWidget* write = Control(IDC_MODDLG_WRITE);
    QWidget* help = Control(IDC_MODDLG_HELP);
    const CompactSensorLayout l =
        ArrangeCompactSensor(m_grid->geometry(), m_grid->GetNeededRect().size(), apply->geometry(), cancel->geometry(),
                             write->geometry(), help->geometry());
    m_grid->setGeometry(l.grid);
    apply->setGeometry(l.apply);
    cancel->setGeometry(l.cancel);
    write->setGeometry(l.write);
    help->setGeometry(l.help);
    resize(l.client);
}

bool CAnalogModuleDlg::CounterRowsFit()
{
    const CModule* live = ModuleAt(m_grid->GetModuleIndex());
    if (m_counterGrid == nullptr || g_pGridTransfer == nullptr || live == nullptr)
        return true;
    // A clash the record already held when the dialog opened is the file's,
    // not a choice made here: an apply without an edit keeps what it holds.
    // Every other one is refused, also beside a clash of the file.
    const std::vector<ModuleRuleBreach> added = NewBreaches(
        ModuleRuleBreaches(*live),
        ModuleRuleBreaches(*live, AnalogRowFields(*g_pGridTransfer, TransferSources{m_grid, m_counterGrid}, *live)));
    if (added.empty())
        return true;
    platform::ShowMessage(added.front().text, AppString(57344), platform::MB_OK); // the program's title
    return false;
}

bool CAnalogModuleDlg::WriteAllowed()
{
    return CounterRowsFit();
}

bool CAnalogModuleDlg::TransferGrids(bool checkNames)
{
    // A counter row the module cannot send whole is never stored.
    if (!CounterRowsFit())
        return false;
    if (checkNames && (!m_grid->CheckChannelNames(CAnalogGrid::kColName) || !m_grid->CheckCellsBeforeApply()))
        return false;
    if (checkNames && m_counterGrid &&
        (!m_counterGrid->CheckChannelNames(CExtCounterGrid::kColName) || !m_counterGrid->CheckCellsBeforeApply()))
        return false;
    return m_grid->TransferToModule(m_grid->GetModuleIndex(), nullptr);
}

void CAnalogModuleDlg::OnLiveTick()
{
    m_grid->CopyChannelTextsToModule();
    CModuleDlg::OnLiveTick();
}

void CAnalogModuleDlg::OnIdentifierModeChanged(int position)
{
    CGridCell idDefaults;
    CGridCell bitDefaults;
    m_grid->GetColumnDefaults(CAnalogGrid::kColId, &idDefaults);
    m_grid->GetColumnDefaults(CAnalogGrid::kColBitOffset, &bitDefaults);
    if (position == 0) {
        idDefaults.SetReadOnly(0);
        bitDefaults.SetCellType(1);
    } else {
        const int index = m_grid->GetModuleIndex();
        int base = 0;
        CModule* previous = index > 0 ? ModuleAt(index - 1) : nullptr;
        CModule* module = ModuleAt(index);
        if (previous) {
            base = previous->ChannelTable().Channel(kNumberedRows).GetCanId();
        } else if (module) {
            CIdStartValueDlg ask(module->ChannelTable().Channel(0).GetCanId(), this);
            if (AppDialogs().Exec(ask) == QDialog::Accepted)
                base = ask.Value() - 1;
        }
        for (int r = 0; r < kNumberedRows && r < m_grid->GetRowCount(); ++r) {
            m_grid->SetCellText(CAnalogGrid::kColId, r, QString::number(base + 1 + r / 4));
            m_grid->SetCellText(CAnalogGrid::kColBitOffset, r, QString::number((r % 4) * 16));
        }
        idDefaults.SetReadOnly(1);
        bitDefaults.SetCellType(0);
    }
    m_grid->SetColumnDefaults(CAnalogGrid::kColId, &idDefaults);
    m_grid->SetColumnDefaults(CAnalogGrid::kColBitOffset, &bitDefaults);
    m_grid->update();
}
