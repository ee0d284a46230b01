#include "moduledlgs/ModuleDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "bus/LiveValues.h"
#include "bus/ReceiveThread.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/GridColumns.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleName.h"
#include "modulegrids/ModuleGrid.h"
#include "platform/BusWork.h"
#include "platform/Cp1252Literal.h"
#include "platform/ShellServices.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpWindow.h"
#include "widgets/ShellWindow.h"

namespace {
constexpr int kButtonGap = 10;
constexpr uint32_t IDS_LIVE_HEADING = 61216;
constexpr uint32_t IDS_CALIBRATION = 61265;
} // namespace

QRect DluRect(int x, int y, int w, int h)
{
    return QRect(qRound(x * kDluX), qRound(y * kDluY), qRound(w * kDluX), qRound(h * kDluY));
}

int LiveDisplayPeriod(int64_t cycleTime)
{
    return static_cast<int>(std::clamp<int64_t>(cycleTime, 1, INT_MAX));
}

void ResetLiveTexts(int moduleIndex, int channels)
{
    if (CModule* module = ModuleAt(moduleIndex))
        ResetLiveTexts(*module, channels);
}

void ResetLiveTexts(CModule& module, int channels)
{
    CModuleChannelTable& table = module.ChannelTable();
    for (int n = 0; n < std::clamp(channels, 0, CModuleChannelTable::kChannels); ++n) {
        CLiveValue value = table.GetLiveValue(n);
        value.SetText("0");
        table.SetLiveValue(n, value);
    }
}

CModuleDlg::CModuleDlg(QWidget* parent) : CResizableDlg(parent)
{
    // Arranged to fit their grids, but a screen too small for them leaves the
    // user to enlarge what matters.
    SetSizingFrame(true);
}

CModuleDlg::~CModuleDlg()
{
    // The receive thread must not decode into a grid's working copy that the
    // derived dialog is about to delete; derived destructors stop it first,
    // this is the last guard.
    StopOnline();
}

QWidget* CModuleDlg::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CModuleDlg::AddControlRow(std::vector<int> row)
{
    m_controlRows.push_back(std::move(row));
}

void CModuleDlg::AddFileOnlyRowsNote(const CModuleGrid& grid)
{
    if (!grid.HasFileOnlyRows())
        return;
    AddControlRow({IDC_MODDLG_NOTE});
    qobject_cast<QLabel*>(Control(IDC_MODDLG_NOTE))->setText(platform::ToQString(kFileOnlyRowsNote));
}

std::vector<int> CModuleDlg::LeastWidths(const std::vector<int>& ids) const
{
    std::vector<int> least;
    for (int id : ids) {
        QWidget* w = Control(id);
        if (!w) {
            least.push_back(0);
        } else if (qobject_cast<QPushButton*>(w)) {
            least.push_back(std::min(w->width(), w->sizeHint().width()));
        } else if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
            // A wrapped text may take more lines as long as they fit its height.
            int width = w->width();
            for (int narrower = width - 20; narrower >= 100 && label->heightForWidth(narrower) <= w->height();
                 narrower -= 20)
                width = narrower;
            least.push_back(width);
        } else {
            least.push_back(w->width());
        }
    }
    return least;
}

QRect CModuleDlg::ArrangeControls()
{
    ModuleLayoutInput in;
    for (const auto& [id, grid] : m_gridMap) {
        if (grid)
            in.grids[id] = grid->GetNeededRect();
        else
            in.grids[id] = std::nullopt;
    }
    auto rects = [this](const std::vector<int>& ids) {
        std::vector<QRect> r;
        for (int id : ids)
            r.push_back(Control(id) ? Control(id)->geometry() : QRect());
        return r;
    };
    for (const auto& row : m_controlRows) {
        in.rows.push_back(rects(row));
        in.rowLeast.push_back(LeastWidths(row));
    }
    in.buttonRow = rects(m_buttonRow);
    in.buttonLeast = LeastWidths(m_buttonRow);
    // The first of the row is the write button: "Justierung" stands on its
    // left, in service mode added after this (AddCalibrationButton).
    in.slotButton = 0;
    in.slotShift = kCalibrationShift;
    in.reserveSlot = g_nStartMode == 1;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (isVisible())
        in.frame = QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                            frame.bottom() - client.bottom());
    const int scrollBar =
        m_gridMap.empty() || !m_gridMap.begin()->second
            ? 0
            : std::max(m_gridMap.begin()->second->GetHScrollHeight(), m_gridMap.begin()->second->GetVScrollWidth());
    const ModuleLayout out = ArrangeModuleControlsWithin(in, ScreenRoomFor(this), scrollBar);

    for (const auto& [id, rect] : out.gridRects)
        m_gridMap[id]->setGeometry(rect);
    for (int id : out.hidden)
        if (QWidget* w = Control(id))
            w->hide();
    auto place = [this](const std::vector<int>& ids, const std::vector<QRect>& placed) {
        for (size_t i = 0; i < ids.size(); ++i)
            if (QWidget* w = Control(ids[i]))
                w->setGeometry(placed[i]);
    };
    for (size_t i = 0; i < m_controlRows.size(); ++i)
        place(m_controlRows[i], out.rows[i]);
    place(m_buttonRow, out.buttonRow);
    resize(out.window.size().shrunkBy(in.frame));
    m_fitGrids = true;
    return out.window;
}

namespace {

// What the grid needs to show all its rows and columns when it may grow by
// `room`: where it cannot, the scroll bar that then shows is counted in.
QSize WantedGridSize(CModuleGrid& grid, const QSize& room)
{
    const QSize needed = grid.GetNeededRect().size();
    const QSize most = grid.size() + room.expandedTo(QSize(0, 0));
    QSize want = needed;
    if (want.width() > most.width())
        want = QSize(most.width(), want.height() + grid.GetHScrollHeight());
    if (want.height() > most.height())
        want = QSize(std::min(most.width(), want.width() + grid.GetVScrollWidth()), most.height());
    return want;
}

std::vector<CModuleGrid*> GridsTopDown(const std::map<int, CModuleGrid*>& map)
{
    std::vector<CModuleGrid*> grids;
    for (const auto& [id, grid] : map)
        if (grid && !grid->isHidden())
            grids.push_back(grid);
    std::sort(grids.begin(), grids.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    return grids;
}

} // namespace

void CModuleDlg::FitGridHeight(CModuleGrid& grid)
{
    const QSize room = ScreenRoomFor(this) - size();
    const int dy = WantedGridSize(grid, QSize(0, room.height())).height() - grid.height();
    const int below = grid.geometry().bottom();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != &grid && w->y() > below)
            w->move(w->x(), w->y() + dy);
    grid.resize(grid.width(), grid.height() + dy);
    resize(width(), height() + dy);
    m_fitGrids = true;
}

void CModuleDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    TakeInitialFocus();
    if (!m_fitGrids)
        return;
    const std::vector<CModuleGrid*> grids = GridsTopDown(m_gridMap);
    const double share = grids.empty() ? 0 : 100.0 / static_cast<double>(grids.size());
    for (size_t i = 0; i < grids.size(); ++i)
        AddAnchor(grids[i], 0, share * static_cast<double>(i), 100, share);
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == SizeGrip() || std::find(grids.begin(), grids.end(), w) != grids.end())
            continue;
        // Below k grids: moves down by k shares of the height change.
        const auto above = std::count_if(grids.begin(), grids.end(),
                                         [w](const QWidget* g) { return g->geometry().bottom() < w->y(); });
        if (above > 0)
            AddAnchor(w, 0, share * static_cast<double>(above), 0, 0);
    }
    GrowToFitGrids();
}

void CModuleDlg::TakeInitialFocus()
{
    // Every module dialog opens the same way: the keys go to the channels,
    // and Enter outside the grid applies ("Einstellungen übernehmen"),
    // never "Abbrechen" because it happens to come first.
    // (The dialogs give the button ids of their own.)
    const QString applyText = platform::ToQString("Einstellungen übernehmen"_cp);
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->text() == applyText && button->window() == this) {
            button->setDefault(true);
            break;
        }
    const std::vector<CModuleGrid*> grids = GridsTopDown(m_gridMap);
    if (!grids.empty())
        grids.front()->setFocus(Qt::OtherFocusReason);
}

void CModuleDlg::GrowToFitGrids()
{
    const std::vector<CModuleGrid*> grids = GridsTopDown(m_gridMap);
    if (grids.empty())
        return;
    // Each grid gets its share of a height change.
    const int shares = static_cast<int>(grids.size());
    const QSize room = ScreenRoomFor(this) - size();
    int dx = 0;
    int dy = 0;
    for (CModuleGrid* grid : grids) {
        const QSize want = WantedGridSize(*grid, QSize(room.width(), room.height() / shares));
        dx = std::max(dx, want.width() - grid->width());
        dy = std::max(dy, (want.height() - grid->height()) * shares);
    }
    dx = std::min(dx, room.width());
    dy = std::min(dy, room.height());
    if (dx > 0 || dy > 0)
        resize(width() + std::max(dx, 0), height() + std::max(dy, 0));
}

void CModuleDlg::BuildStandardTemplate()
{
    NewButton(this, kIdCancel, "Abbrechen")->setGeometry(DluRect(112, 328, 74, 15));
    NewButton(this, IDC_MODDLG_APPLY, "Einstellungen übernehmen"_cp)->setGeometry(DluRect(7, 328, 92, 15));
    NewControl<QGroupBox>(this, IDC_MODDLG_GRID, QStringLiteral("grid_analog"))->setGeometry(DluRect(7, 7, 562, 141));
    auto* combo = NewControl<QComboBox>(this, IDC_MODDLG_ID_MODE);
    combo->setGeometry(DluRect(239, 331, 68, 12));
    combo->hide();
    auto* label = new QLabel(QStringLiteral("Identifier"), this);
    label->setGeometry(DluRect(203, 335, 28, 8));
    label->hide();
    NewButton(this, IDC_MODDLG_HELP, "Hilfe")->setGeometry(DluRect(456, 329, 50, 14));
    NewButton(this, IDC_MODDLG_WRITE, "Einstellungen schreiben")->setGeometry(DluRect(327, 329, 117, 14));
    NewControl<QGroupBox>(this, IDC_MODDLG_GRID2, QStringLiteral("grid_ext_counter"))
        ->setGeometry(DluRect(7, 151, 562, 143));
    auto* note = NewControl<QLabel>(this, IDC_MODDLG_NOTE, QString());
    note->setGeometry(DluRect(7, 301, 421, 23));
    note->setWordWrap(true);
    resize(DluRect(0, 0, 576, 350).size());

    connect(qobject_cast<QPushButton*>(Control(kIdCancel)), &QPushButton::clicked, this, &QDialog::reject);
    connect(qobject_cast<QPushButton*>(Control(IDC_MODDLG_APPLY)), &QPushButton::clicked, this, [this] { OnApply(); });
    connect(qobject_cast<QPushButton*>(Control(IDC_MODDLG_WRITE)), &QPushButton::clicked, this, [this] { OnWrite(); });
}

QString CModuleDlg::ModuleCaption(const QString& designation, const QString& serial, const QString& userName)
{
    return designation + QStringLiteral(" - SerNr. ") + serial + QStringLiteral(" - ") + userName;
}

void CModuleDlg::ShowModuleCaption(const CModule& module)
{
    SetModuleCaption(platform::ToQString(module.GetDesignation()), platform::ToQString(module.GetSerialNumberText()),
                     platform::ToQString(module.GetUserName()));
}

void CModuleDlg::SetModuleCaption(const QString& designation, const QString& serial, const QString& userName)
{
    setWindowTitle(ModuleCaption(designation, serial, userName));
}

QPushButton* CModuleDlg::AddCalibrationButton(int writeButtonId)
{
    if (g_nStartMode != 1)
        return nullptr;
    return PlaceCalibrationButton(IDC_MODDLG_CALIBRATE, writeButtonId);
}

QPushButton* CModuleDlg::PlaceCalibrationButton(int id, int anchorId, int shift)
{
    QWidget* write = Control(anchorId);
    auto* button = WithId(new QPushButton(StringText(IDS_CALIBRATION), this), id);
    // `shift` px left of the write button, further when the write button is
    // wider than that at this program's dialog-unit factor (no overlap).
    button->setGeometry(write->geometry().translated(-std::max(shift, write->width() + kButtonGap), 0));
    button->show();
    return button;
}

void CModuleDlg::StartOnline(int32_t averagingCount)
{
    StartMeasurement(m_ccpMaster, &m_moduleKind, averagingCount, true, nullptr);
    m_online = true;
    FitLiveColumnsToRanges();
}

void CModuleDlg::FitLiveColumnsToRanges()
{
    LiveModulePlan plan;
    uint16_t kind = 0;
    if (!MeasuredPlan(plan, kind))
        return;
    // Each channel's live value shows whole, whatever its range lets it reach:
    // the column is sized for that now, not for the value it opens with.
    for (const auto& [id, grid] : m_gridMap) {
        if (!grid)
            continue;
        const int32_t col = LiveColumn(*grid);
        if (col < 0)
            continue;
        std::vector<QStringList> textsByRow(static_cast<size_t>(std::max(grid->GetRowCount(), 0)));
        for (int32_t row = 0; row < grid->GetRowCount(); ++row)
            for (const std::string& text : ChannelValueTextsOfRange(kind, plan, grid->RowChannel(row)))
                textsByRow[static_cast<size_t>(row)].push_back(platform::ToQString(text));
        grid->SetLiveColumn(col, textsByRow);
    }
}

void CModuleDlg::StopOnline()
{
    if (!m_online)
        return;
    m_online = false;
    StopMeasurement();
}

void CModuleDlg::EndLiveDisplay()
{
    g_RxDispatchEnabled = 0;
    StopOnline();
}

void CModuleDlg::StartLiveDisplay(int32_t periodWhenNoNumber)
{
    // The live values change at display time: their column keeps its width,
    // so that the window keeps its size and no scroll bar cuts the grid.
    for (const auto& [id, grid] : m_gridMap)
        if (grid)
            if (const int32_t col = LiveColumn(*grid); col >= 0)
                grid->SetLiveColumn(col);
    StartOnline();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { OnLiveTick(); });
    m_timer->start(LiveDisplayPeriod(periodWhenNoNumber == kCycleTimeAsLoaded ? g_GlobalSettings.cycleTime
                                                                              : LiveCyclePeriod(periodWhenNoNumber)));
    g_RxDispatchEnabled = 1;
}

int32_t CModuleDlg::LiveColumn(CModuleGrid& grid)
{
    // Grids with two heading rows (the analog-sensor grid) carry it in the upper one.
    const QString heading = StringText(IDS_LIVE_HEADING);
    for (int32_t col = 0; col < grid.GetColumnCount(); ++col) {
        for (int32_t row = -1; row >= -std::max(1, grid.GetColumnHeadingRows()); --row) {
            QString text;
            grid.GetCellText(col, row, &text);
            if (text == heading)
                return col;
        }
    }
    return -1;
}

void CModuleDlg::OnLiveTick()
{
    for (const auto& [id, grid] : m_gridMap) {
        if (!grid)
            continue;
        const int32_t col = LiveColumn(*grid);
        if (col >= 0)
            grid->RepaintColumn(col);
    }
}

void CModuleDlg::OnApply()
{
    if (!TransferGrids(true))
        return;
    accept();
    MarkDocumentModified();
}

void WriteModuleSettings(const std::function<void()>& stopOnline, const std::function<bool()>& transfer,
                         const std::function<void()>& startOnline, int resetChannels)
{
    if (!g_pGridTransfer)
        return;
    // Stopping online reading and the write take seconds on the bus: the
    // window says so and the program answers meanwhile; a module that keeps
    // its flag set is waited for under the window's "Abbrechen".
    const platform::ScopedBusWork work("Einstellungen schreiben",
                                       ModuleNameAt(ShellServices().GetSelectedModule()) + " wird geschrieben",
                                       platform::BusWorkPress::EndsWaits);
    // The receive thread never decodes a module while it is written.
    stopOnline();
    // A changed record is a changed document, even when the dialog is cancelled later.
    if (transfer())
        MarkDocumentModified();
    WriteSelectedModule();
    startOnline();
    // Starting online reading empties the measured record's live texts:
    // "0" until the thread stores new values.
    ResetLiveTexts(ShellServices().GetSelectedModule(), resetChannels);
}

void CModuleDlg::OnWrite()
{
    if (!WriteAllowed())
        return;
    WriteModuleSettings([this] { StopOnline(); }, [this] { return TransferGrids(false); }, [this] { StartOnline(); },
                        m_resetChannels);
}

bool CModuleDlg::TransferOneGrid(CModuleGrid& grid, bool checkNames)
{
    if (checkNames && (!grid.CheckChannelNames(ChannelGridColumns::kColName) || !grid.CheckCellsBeforeApply()))
        return false;
    return grid.TransferToModule(grid.GetModuleIndex(), nullptr);
}

void CModuleDlg::OnHelp(const QString& destination)
{
    ShowHelp(destination, this);
}

void CModuleDlg::ConnectHelp(QWidget* button, const QString& destination)
{
    if (auto* push = qobject_cast<QAbstractButton*>(button))
        connect(push, &QAbstractButton::clicked, this, [this, destination] { OnHelp(destination); });
    SetHelpChapter(this, destination);
}
