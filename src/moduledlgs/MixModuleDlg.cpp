#include "moduledlgs/MixModuleDlg.h"

#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>

#include "bus/LiveValues.h"
#include "bus/ReceiveThread.h"
#include "grid/GridParts.h"
#include "model/GlobalSettings.h"
#include "model/GridTransfer.h"
#include "model/MixModuleTransfer.h"
#include "model/ModuleKinds.h"
#include "moduledlgs/AnalogModuleDlg.h"
#include "moduledlgs/ModuleTemplate.h"
#include "moduledlgs/UniversalCalibrationRun.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/CounterGrid.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppStrings.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/ResizableDlg.h"

namespace {

constexpr int kGridLeft = 12;
constexpr int kAnalogTop = 10;
constexpr int kCounterTop = 200;
constexpr int kGridHeight = 140;

// Every column sized to its contents; what the module takes no setting of
// stays hidden (the transfer does not read it).
void SizeColumnsToContents(CModuleGrid& grid)
{
    grid.AutoSizeColumns(0, grid.GetColumnCount() - 1, 12, 1);
    for (int32_t col : grid.HiddenColumns())
        grid.SetColumnWidth(col, 0);
    grid.UpdateColumnWidthArray();
}

// The grid's width at which its columns, sized to their contents, fill its
// cell area: the live values in the last column show without scrolling sideways.
int ContentWidth(CModuleGrid& grid)
{
    SizeColumnsToContents(grid);
    int columns = 0;
    for (int32_t col = 0; col < grid.GetColumnCount(); ++col)
        columns += grid.GetColumnWidth(col);
    // Headings, frame and scroll bar around the cell area, as laid out at attach.
    const int around = grid.GetCellArea() ? grid.width() - grid.GetCellArea()->width() : 0;
    return columns + around;
}

// What a grid of this dialog needs in the compact layout: its columns and
// rows, and the horizontal scroll bar.
QSize CompactNeed(CModuleGrid& grid)
{
    return QSize(ContentWidth(grid), grid.GetNeededRect().height() + grid.GetHScrollHeight());
}

} // namespace

CMixModuleDlg::CMixModuleDlg(int moduleIndex, const QString& designation, const QString& userName,
                             const QString& serialText, int meterPort, QWidget* parent)
    : CModuleDlg(parent), m_designation(designation), m_moduleIndex(moduleIndex), m_meterPort(meterPort)
{
    SetSizingFrame(true);
    BuildModuleTemplate(this, 596, 254,
                        {{TemplateControl::Button, kIdCancel, "Abbrechen", 115, 233, 74, 14},
                         {TemplateControl::Button, IDC_MIX_APPLY, "Einstellungen übernehmen"_cp, 7, 232, 92, 15},
                         {TemplateControl::GroupBox, IDC_MIX_ANALOG_GRID, "grid_mix_analog", 7, 8, 582, 109},
                         {TemplateControl::Button, IDC_MIX_HELP, "Hilfe", 539, 233, 50, 14},
                         {TemplateControl::Button, IDC_MIX_WRITE, "Einstellungen schreiben", 403, 233, 117, 14},
                         {TemplateControl::GroupBox, IDC_MIX_COUNTER_GRID, "grid_mix_counter", 7, 117, 582, 109}});
    m_analog = new CAnalogGrid(moduleIndex);
    g_pMixAnalogGrid = m_analog;
    m_analog->AttachToDialogItem(this, IDC_MIX_ANALOG_GRID);
    m_counter = new CCounterGrid(moduleIndex, kMixFirstCounterChannel);
    g_pMixCounterGrid = m_counter;
    m_counter->AttachToDialogItem(this, IDC_MIX_COUNTER_GRID);
    // Channels 0-3 from the analog grid, 4-7 from the counter grid: either grid goes back with the other.
    const TransferSources pair{m_analog, m_counter};
    m_analog->SetTransfer(TransferGrid::MixAnalog, pair);
    m_counter->SetTransfer(TransferGrid::MixAnalog, pair);
    m_gridMap = {{IDC_MIX_ANALOG_GRID, m_analog}, {IDC_MIX_COUNTER_GRID, m_counter}};
    SetModuleCaption(designation, serialText, userName);

    const bool sensor = BehavesLike(platform::FromQString(designation), ModuleKind::Sensor, KindAspect::Capabilities);
    m_moduleKind = sensor ? kLiveSensor : kLiveAnalog;
    // The receive thread decodes into the analog grid's working copy; each
    // tick copies the texts into the module record, where the counter grid reads them.
    m_ccpMaster.m_measuredModule = m_analog->MeasuredRecord();
    if (CModule* work = m_analog->MeasuredRecord())
        ResetLiveTexts(*work);
    // Online first: it sizes the live columns for every value their ranges
    // give, and the layout below then makes room for them.
    StartLiveDisplay(2000);
    WidenToColumns();
    FitGridColumns();
    if (sensor)
        ApplyCompactSensorLayout();
    if (!sensor && g_nStartMode == 1)
        connect(PlaceCalibrationButton(IDC_MIX_CALIBRATE, IDC_MIX_WRITE), &QPushButton::clicked, this,
                [this] { RunMixedCalibration(*this); });

    connect(qobject_cast<QPushButton*>(Control(kIdCancel)), &QPushButton::clicked, this, &QDialog::reject);
    connect(qobject_cast<QPushButton*>(Control(IDC_MIX_APPLY)), &QPushButton::clicked, this, [this] { OnApply(); });
    connect(qobject_cast<QPushButton*>(Control(IDC_MIX_WRITE)), &QPushButton::clicked, this, [this] { OnWrite(); });
    ConnectHelp(Control(IDC_MIX_HELP), HelpChapter::kMixedModule);
}

CMixModuleDlg::~CMixModuleDlg()
{
    EndLiveDisplay();
    DeleteOwnedGrid(m_analog, g_pMixAnalogGrid);
    DeleteOwnedGrid(m_counter, g_pMixCounterGrid);
}

void CMixModuleDlg::FitGridColumns()
{
    // All columns share the width, the live values ("Anzeige") included, as
    // the other module dialogs show every column.
    for (CModuleGrid* grid : {static_cast<CModuleGrid*>(m_analog), static_cast<CModuleGrid*>(m_counter)}) {
        SizeColumnsToContents(*grid);
        grid->FitColumnsByStoredWidths(0, grid->GetColumnCount() - 1);
    }
}

void CMixModuleDlg::WidenToColumns()
{
    int missing = 0;
    for (CModuleGrid* grid : {static_cast<CModuleGrid*>(m_analog), static_cast<CModuleGrid*>(m_counter)})
        missing = std::max(missing, ContentWidth(*grid) - grid->width());
    if (missing <= 0)
        return;
    for (CModuleGrid* grid : {static_cast<CModuleGrid*>(m_analog), static_cast<CModuleGrid*>(m_counter)})
        grid->resize(grid->width() + missing, grid->height());
    resize(width() + missing, height());
}

void CMixModuleDlg::showEvent(QShowEvent* event)
{
    CModuleDlg::showEvent(event);
    // The grids' parts take their size only now: share the widths out again.
    FitGridColumns();
}

void CMixModuleDlg::resizeEvent(QResizeEvent* event)
{
    CModuleDlg::resizeEvent(event);
    // The first size is the window's own at its creation: the template places
    // stand. The compact layout has a fixed size and keeps its places.
    if (m_sizeCount++ == 0 || m_compact || !m_analog || !m_counter)
        return;
    const int width = event->size().width() - 2 * kGridLeft;
    m_analog->setGeometry(kGridLeft, kAnalogTop, width, kGridHeight);
    m_counter->setGeometry(kGridLeft, kCounterTop, width, kGridHeight);
    FitGridColumns();
}

void CMixModuleDlg::ApplyCompactSensorLayout()
{
    QWidget* apply = Control(IDC_MIX_APPLY);
    QWidget* cancel = Control(kIdCancel);
    QWidget* write = Control(IDC_MIX_WRITE);
    QWidget* help = Control(IDC_MIX_HELP);
    const auto shrunk = [](CModuleGrid& grid) {
        return ArrangeCompactSensor(grid.geometry(), CompactNeed(grid), {}, {}, {}, {}).grid;
    };
    // Each grid shrinks as the analog dialog's grid does; the counter grid
    // stays right below the analog grid and the buttons go below both. Both
    // are as wide as the wider one needs, so that neither cuts its columns.
    QRect analog = shrunk(*m_analog);
    QRect counter = shrunk(*m_counter);
    const int gap = std::max(0, m_counter->y() - (m_analog->geometry().bottom() + 1));
    counter.moveTopLeft(QPoint(analog.left(), analog.bottom() + 1 + gap));
    const int width = std::max(analog.width(), counter.width());
    analog.setWidth(width);
    counter.setWidth(width);
    const auto arrange = [&] {
        const QRect both = analog.united(counter);
        return ArrangeCompactSensor(both, both.size(), apply->geometry(), cancel->geometry(), write->geometry(),
                                    help->geometry());
    };
    CompactSensorLayout l = arrange();
    // A screen narrower than that: the grids give up the excess and scroll
    // sideways (their height holds the scroll bar), the window stays on it.
    const QSize room = ScreenRoomFor(this);
    if (const int excess = l.client.width() - room.width(); !room.isEmpty() && excess > 0) {
        analog.setWidth(std::max(width - excess, 1));
        counter.setWidth(analog.width());
        l = arrange();
    }
    m_analog->setGeometry(analog);
    m_counter->setGeometry(counter);
    apply->setGeometry(l.apply);
    cancel->setGeometry(l.cancel);
    write->setGeometry(l.write);
    help->setGeometry(l.help);
    m_compact = true;
    setFixedSize(l.client);
    FitGridColumns();
}

bool CMixModuleDlg::TransferGrids(bool checkNames)
{
    if (!g_pMixAnalogGrid || !g_pMixCounterGrid) {
        platform::ShowMessage("Die Einstellungen wurden nicht übernommen: ein Raster des Moduls fehlt."_cp,
                              AppString(IDS_APP_TITLE), platform::MB_OK);
        return false;
    }
    if (checkNames && (!m_analog->CheckChannelNames(CAnalogGrid::kColName) || !m_analog->CheckCellsBeforeApply() ||
                       !m_counter->CheckChannelNames(CCounterGrid::kColName) || !m_counter->CheckCellsBeforeApply()))
        return false;
    return m_analog->TransferToModule(m_analog->GetModuleIndex(), nullptr);
}

void CMixModuleDlg::OnLiveTick()
{
    m_analog->CopyChannelTextsToModule();
    CModuleDlg::OnLiveTick();
}
