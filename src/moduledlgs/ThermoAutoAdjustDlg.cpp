/*
 * Gives the automatic thermocouple module adjustment its window, while m_engine holds the state
 * and decides the steps. Texts and switches pass through m_engine.Controls(): ReadControls copies
 * the user's entries in before an action, and Show copies the whole state out to the widgets and
 * grids. The engine gets the dialog as its host, which supplies the timer and the report path, and
 * timer ticks go back to its OnTimer. DoModal sets the engine up before the window runs, the first
 * show opens it, and closing is refused while it is busy.
 */
#include "moduledlgs/ThermoAutoAdjustDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "instruments/DigistantCalibrator.h"
#include "model/Configuration.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "platform/Cp1252Literal.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/ComPortEntry.h"
#include "widgets/DialogControls.h"
#include "widgets/DialogFit.h"

namespace {

constexpr int16_t kVCentre = 0x20;

// Widths are the given ones unless a heading needs more room in the grid's font.
int Fitting(const QFont& font, const QString& text, int width)
{
    // The 10 extra pixels keep the heading off the column's edges. With a given width of 100, a
    // heading 95 pixels long makes the column 105 wide, while one of 60 leaves it at 100.
    return std::max(width, QFontMetrics(font).horizontalAdvance(text) + 10);
}

void ColumnDefaults(CCellGrid& grid, const QFont& font, int col, int width, const char* heading)
{
    // The column's default cell is read-only, so its values come from Fill and not from typing.
    // Row -1 addresses the column heading, just as column -1 addresses the row heading.
    CGridCell cell;
    cell.SetAlignment(kVCentre);
    cell.SetReadOnly(1);
    grid.SetColumnDefaults(col, &cell);
    grid.SetColumnWidth(col, Fitting(font, platform::ToQString(heading), width));
    grid.SetCellText(col, -1, platform::ToQString(heading));
}

QLabel* Field(QWidget* parent, int id)
{
    auto* label = NewControl<QLabel>(parent, id);
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(90);
    return label;
}

} // namespace

// ---------------------------------------------------------------- grids

void CAdjustGrid::InitLook(const char* corner)
{
    // Both OnInitGrid methods call this first, because ColumnDefaults measures its headings with
    // the font chosen here. A later change of font would leave the column widths fitted to the old
    // one.
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(16);
    m_font.setWeight(QFont::Medium);
    SetDefaultFont(&m_font);
    SetRowHeadingWidth(Fitting(m_font, platform::ToQString(corner), 30));
    SetColumnHeadingHeight(30);
    SetCellText(-1, -1, platform::ToQString(corner));
}

void CAdjustGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    // Row numbers are made when a cell is drawn and not stored, so they stay right when Fill
    // changes the row count. Row 0 shows "1"; the corner at row -1 keeps the text set by InitLook.
    if (col == -1 && row >= 0)
        cell->SetText(QString::number(row + 1));
}

QSize CAdjustGrid::sizeHint() const
{
    // The cell area's frame takes 2 pixels on each side.
    int width = GetRowHeadingWidth() + 4;
    // Column widths are summed as they stand after fitting. The point grid's columns of 40, 80,
    // 80, 80 and 180 give 460; with a row heading of 30 and the frame's 4 that makes 494, or more
    // if a heading needed extra room.
    for (int32_t col = 0; col < GetColumnCount(); ++col)
        width += GetColumnWidth(col);
    // The height of row 0 stands for every row, so the hint holds only while the rows are equally
    // high. ShownRows is a fixed maximum, not the current row count, which keeps the hint steady
    // when Fill shortens a grid.
    return {width, GetColumnHeadingHeight() + ShownRows() * GetRowHeight(0) + 4};
}

int CAdjustChannelGrid::ShownRows() const
{
    return CThermoAutoAdjust::kMaxChannels;
}

int CAdjustPointGrid::ShownRows() const
{
    // The thermocouple type, and with it the count, is known only once the
    // window is open: room for the most points a type has.
    return CThermoAutoAdjust::kMaxPoints;
}

void CAdjustChannelGrid::OnInitGrid()
{
    InitLook("Chn");
    SetColumnCount(4, 0);
    SetRowCount(CThermoAutoAdjust::kMaxChannels, 0);
    const auto& headings = m_engine.ChannelHeadings();
    for (int col = 0; col < 4; ++col)
        ColumnDefaults(*this, m_font, col, 100, headings[static_cast<size_t>(col)].c_str());
}

void CAdjustChannelGrid::Fill()
{
    const auto& headings = m_engine.ChannelHeadings();
    const auto& rows = m_engine.ChannelRows();
    for (int col = 0; col < 4; ++col) {
        // The engine can change its headings after the grid was set up, so they are written again
        // with the values. The widths are not measured again: a longer heading has to fit the
        // column as it was first sized.
        SetCellText(col, -1, platform::ToQString(headings[static_cast<size_t>(col)]));
        for (int row = 0; row < CThermoAutoAdjust::kMaxChannels; ++row)
            SetCellText(col, row, platform::ToQString(rows[static_cast<size_t>(row)][static_cast<size_t>(col)]));
    }
    Repaint();
}

void CAdjustPointGrid::OnInitGrid()
{
    InitLook("Point");
    SetColumnCount(5, 0);
    SetRowCount(m_engine.PointCount(), 0);
    ColumnDefaults(*this, m_font, 0, 40, "Loop");
    ColumnDefaults(*this, m_font, 1, 80, "Temp.°C"_cp);
    ColumnDefaults(*this, m_font, 2, 80, "ADC-Delta");
    ColumnDefaults(*this, m_font, 3, 80, "ADC-Noise");
    ColumnDefaults(*this, m_font, 4, 180, "PT100 °C"_cp);
}

void CAdjustPointGrid::Fill()
{
    const auto& rows = m_engine.PointRows();
    // The row count follows the engine's list before any cell is written, so each index below
    // exists and rows left from a longer list disappear.
    SetRowCount(static_cast<int32_t>(rows.size()), 0);
    for (size_t row = 0; row < rows.size(); ++row) {
        for (int col = 0; col < 5; ++col)
            SetCellText(col, static_cast<int32_t>(row), platform::ToQString(rows[row][static_cast<size_t>(col)]));
    }
    Repaint();
}

// ---------------------------------------------------------------- dialog

CThermoAutoAdjustDlg::CThermoAutoAdjustDlg(int sourcePort, QWidget* parent)
    : QDialog(parent), m_engine(*this, sourcePort)
{
    setWindowTitle(platform::ToQString("Automatikjustierung Thermomodule mit L- und R-Steckern"));
    // The port stays text in Controls().comPort, as typed. The engine gets the function that turns
    // it into a number here, before the user can start anything.
    m_engine.SetPortParser([](const std::string& text) { return ParseComPortNumber(text); });
    m_timer.setSingleShot(false);
    // The run's steps fall due on the program's clock: a coarse tick that
    // came early would put a step off by a whole tick.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CThermoAutoAdjustDlg::OnTimer1);

    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);

    // Module and instruments.
    auto* info = new QGridLayout;
    int r = 0;
    // Label and field share row r, and the increment in the second call moves on to the next row.
    // The order of the calls below is therefore the order on screen, and the progress bar takes
    // the row after the last field.
    const auto row = [&](const char* text, QWidget* w) {
        info->addWidget(new QLabel(platform::ToQString(text), this), r, 0);
        info->addWidget(w, r++, 1);
    };
    row("Ser.No.", m_serial = Field(this, IDC_AUTO_SERIAL));
    row("CAN-ID(K1)", m_canId = Field(this, IDC_AUTO_CANID));
    row("Interface", m_interface = Field(this, IDC_AUTO_INTERFACE));
    row("Multimeter", m_meter = Field(this, IDC_AUTO_METER));
    row("Temp Int.", m_temperature = Field(this, IDC_AUTO_TEMPERATURE));
    row("Justierung...", m_state = Field(this, IDC_AUTO_STATE));
    row("Justierung", m_result = Field(this, IDC_AUTO_RESULT));
    row("Güte"_cp, m_quality = Field(this, IDC_AUTO_QUALITY));
    row("Download", m_download = Field(this, IDC_AUTO_DOWNLOAD));
    row("Logfile", m_logfile = Field(this, IDC_AUTO_LOGFILE));
    m_logfile->setWordWrap(true);
    m_progress = NewControl<QProgressBar>(this, IDC_AUTO_PROGRESS);
    // Controls().progress is shown as a percentage. QProgressBar ignores a value outside its
    // range, so the bar would then keep its previous position.
    m_progress->setRange(0, 100);
    info->addWidget(m_progress, r++, 0, 1, 2);
    left->addLayout(info);

    // PT100 constants: as read from the module, and to be set.
    auto* pt100 = new QGridLayout;
    pt100->addWidget(new QLabel(platform::ToQString("Read"), this), 0, 1);
    pt100->addWidget(new QLabel(platform::ToQString("Setup"), this), 0, 2);
    pt100->addWidget(new QLabel(platform::ToQString("R0 (10000)"), this), 1, 0);
    pt100->addWidget(new QLabel(platform::ToQString("alpha (3850)"), this), 2, 0);
    m_r0Read = NewControl<QLineEdit>(this, IDC_AUTO_R0_READ);
    m_alphaRead = NewControl<QLineEdit>(this, IDC_AUTO_ALPHA_READ);
    // The "Read" column only displays what the engine reports. ReadControls collects the "Setup"
    // column alone.
    m_r0Read->setReadOnly(true);
    m_alphaRead->setReadOnly(true);
    m_r0Setup = NewControl<QLineEdit>(this, IDC_AUTO_R0_SETUP);
    m_alphaSetup = NewControl<QLineEdit>(this, IDC_AUTO_ALPHA_SETUP);
    pt100->addWidget(m_r0Read, 1, 1);
    pt100->addWidget(m_alphaRead, 2, 1);
    pt100->addWidget(m_r0Setup, 1, 2);
    pt100->addWidget(m_alphaSetup, 2, 2);
    m_setPt100 = NewButton(this, IDC_AUTO_SET_PT100, "Set PT100");
    pt100->addWidget(m_setPt100, 3, 2);
    left->addLayout(pt100);

    // Texts of the log file.
    auto* texts = new QGridLayout;
    texts->addWidget(new QLabel(platform::ToQString("Ser.Head"), this), 0, 0);
    texts->addWidget(new QLabel(platform::ToQString("Farbe"), this), 0, 1);
    texts->addWidget(new QLabel(platform::ToQString("Label"), this), 0, 2);
    m_serHead = NewControl<QLineEdit>(this, IDC_AUTO_SER_HEAD);
    m_colour = NewControl<QLineEdit>(this, IDC_AUTO_COLOUR);
    m_label = NewControl<QLineEdit>(this, IDC_AUTO_LABEL);
    texts->addWidget(m_serHead, 1, 0);
    texts->addWidget(m_colour, 1, 1);
    texts->addWidget(m_label, 1, 2);
    left->addLayout(texts);

    m_autoSwitch = NewControl<QCheckBox>(this, IDC_AUTO_SWITCH, platform::ToQString("Auto Switch"));
    m_lemo = NewControl<QCheckBox>(this, IDC_AUTO_LEMO, platform::ToQString("Sortierung LEMO"));
    m_compatibility =
        NewControl<QCheckBox>(this, IDC_AUTO_COMPATIBILITY,
                              platform::ToQString("Kompatibilitäts -modus für alte Firmware (intern 16 Kanäle)"_cp));
    // The box only shows the mode. The choice is made by the caller of DoModal and handed to
    // Setup, so ReadControls does not read it back.
    m_compatibility->setEnabled(false);
    m_oldLog = NewControl<QCheckBox>(this, IDC_AUTO_OLD_LOG, platform::ToQString("Ausgabe altes Kalibrierproto- koll"));
    m_twoYears = NewControl<QCheckBox>(this, IDC_AUTO_TWO_YEARS, platform::ToQString("2 Jahre Kalibrierfrist"));
    for (QCheckBox* box : {m_autoSwitch, m_lemo, m_compatibility, m_oldLog, m_twoYears})
        left->addWidget(box);

    auto* ports = new QGridLayout;
    auto* comLabel = new QLabel(platform::ToQString("Serielle Schnittstellennummer (COM Port Nummer)"), this);
    comLabel->setWordWrap(true);
    ports->addWidget(comLabel, 0, 0);
    m_com = NewControl<QLineEdit>(this, IDC_AUTO_COM);
    ports->addWidget(m_com, 0, 1);
    ports->addWidget(new QLabel(platform::ToQString("Anzahl PT100"), this), 1, 0);
    m_pt100Count = NewControl<QComboBox>(this, IDC_AUTO_PT100_COUNT);
    // The engine receives the index of the entry, not its number: 0 stands for "2" and 1 for "4".
    // Reordering the entries or adding one in front would change what the engine is told.
    m_pt100Count->addItems({QStringLiteral("2"), QStringLiteral("4")});
    ports->addWidget(m_pt100Count, 1, 1);
    left->addLayout(ports);
    left->addStretch();

    auto* buttons = new QHBoxLayout;
    m_start = NewButton(this, IDC_AUTO_START, "Start");
    m_close = NewButton(this, IDC_AUTO_CLOSE, "Schliessen");
    m_start->setEnabled(false);
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    left->addLayout(buttons);

    // Grids and messages: each grid takes the place (and id) of a placeholder in its group.
    const auto group = [&](const char* title, int id, int minWidth, int minHeight) {
        auto* box = new QGroupBox(platform::ToQString(title), this);
        auto* layout = new QVBoxLayout(box);
        auto* placeholder = NewControl<QWidget>(box, id);
        placeholder->setMinimumSize(minWidth, minHeight);
        layout->addWidget(placeholder);
        return box;
    };
    // The grids ask for all their rows (sizeHint); the channel grid may
    // scroll them, so that "Start" stays on a small screen.
    constexpr int kLeastPointHeight = 120;
    constexpr int kLeastChannelHeight = 160;
    right->addWidget(group("Grid", IDC_AUTO_POINT_GROUP, 600, kLeastPointHeight));
    // The stretch factor of 1 gives spare height to the channel group, the one that may be smaller
    // than its rows.
    right->addWidget(group("Kanal", IDC_AUTO_CHANNEL_GROUP, 460, kLeastChannelHeight), 1);
    m_pointGrid = new CAdjustPointGrid(m_engine);
    m_pointGrid->AttachToDialogItem(this, IDC_AUTO_POINT_GROUP);
    // Rows for the most points until the type is known (at the first show).
    m_pointGrid->SetRowCount(CThermoAutoAdjust::kMaxPoints, 0);
    // The minimum size comes from the row maximum and is set once. The Show at the end of this
    // constructor calls Fill, which may cut the row count, but the window keeps room for a type
    // with more points.
    m_pointGrid->setMinimumSize(std::max(600, m_pointGrid->sizeHint().width()), m_pointGrid->sizeHint().height());
    m_channelGrid = new CAdjustChannelGrid(m_engine);
    m_channelGrid->AttachToDialogItem(this, IDC_AUTO_CHANNEL_GROUP);
    m_channelGrid->setMinimumSize(std::max(460, m_channelGrid->sizeHint().width()), kLeastChannelHeight);
    right->addWidget(new QLabel(platform::ToQString("Fehlermeldungen.."), this));
    m_errors = NewControl<QListWidget>(this, IDC_AUTO_ERRORS);
    // A few lines at most: the room goes to the grids.
    m_errors->setMinimumHeight(60);
    m_errors->setMaximumHeight(100);
    right->addWidget(m_errors);

    connect(m_start, &QPushButton::clicked, this, &CThermoAutoAdjustDlg::OnStart);
    connect(m_close, &QPushButton::clicked, this, &CThermoAutoAdjustDlg::CloseDialog);
    connect(m_setPt100, &QPushButton::clicked, this, &CThermoAutoAdjustDlg::OnSetPt100);
    // The signal is activated and not currentIndexChanged, because it fires only for a choice by
    // the user. The setCurrentIndex in Show would otherwise be reported to the engine as a new
    // choice.
    connect(m_pt100Count, &QComboBox::activated, this, &CThermoAutoAdjustDlg::OnPt100CountChosen);
    Show();
    OpenWithinScreen(*this);
}

CThermoAutoAdjustDlg::~CThermoAutoAdjustDlg()
{
    m_timer.stop();
}

int CThermoAutoAdjustDlg::DoModal(int moduleIndex, int channelCount, bool compatibility)
{
    // Setup has to succeed before the window is shown, since the first show opens the engine. A
    // failure returns -1 without a window, which differs from the rejected (0) and accepted (1)
    // results of a dialog.
    if (!m_engine.Setup(g_pConfiguration, moduleIndex, channelCount, compatibility))
        return -1;
    const int result = AppDialogs().Exec(*this);
    // The calibrator is a global object that outlives the dialog, so its connection is closed here
    // once the window has ended, whichever way it was closed.
    g_DigistantCalibrator.Close();
    return result;
}

void CThermoAutoAdjustDlg::CloseDialog()
{
    // A close that reaches the dialog while a tick works (its progress
    // window answers meanwhile) waits for the user's next one.
    if (m_engine.Busy())
        return;
    // The timer stops first, so that no further tick is delivered once the engine has been told to
    // close.
    m_timer.stop();
    m_engine.OnClose();
    // The base class is named on purpose: a plain reject() would reach the override below, which
    // calls CloseDialog again without end.
    QDialog::reject();
}

void CThermoAutoAdjustDlg::reject()
{
    // Escape arrives here through QDialog and has to take the same path as the button; the base
    // version alone would hide the window with the timer still running.
    CloseDialog();
}

void CThermoAutoAdjustDlg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open, so the dialog is not closed underneath a tick that
    // is still working.
    if (m_engine.Busy()) {
        event->ignore();
        return;
    }
    m_timer.stop();
    m_engine.OnClose();
    // For a visible dialog the base handler calls reject(), which leads through CloseDialog. The
    // engine's OnClose is thus called a second time on this path, and changes to it must allow for
    // that.
    QDialog::closeEvent(event);
}

void CThermoAutoAdjustDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events can come more than once, for instance when a window is restored. The flag is set
    // before OnInitDialog, so that one arriving during Open does not open the engine again.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
}

void CThermoAutoAdjustDlg::OnInitDialog()
{
    // Open comes first because the number of points is known only afterwards; Show then brings the
    // opened state to the controls.
    m_engine.Open();
    m_pointGrid->SetRowCount(m_engine.PointCount(), 0);
    Show();
}

void CThermoAutoAdjustDlg::ReadControls()
{
    // Only what the user can edit is copied. The three handlers below call this before the engine
    // acts; an entry not yet collected is overwritten with the engine's value by the next Show. A
    // new input therefore needs a line here and one in Show.
    auto& c = m_engine.Controls();
    c.r0Setup = platform::FromQString(m_r0Setup->text());
    c.alphaSetup = platform::FromQString(m_alphaSetup->text());
    c.serHead = platform::FromQString(m_serHead->text());
    c.colour = platform::FromQString(m_colour->text());
    c.label = platform::FromQString(m_label->text());
    c.comPort = platform::FromQString(m_com->text());
    c.autoSwitch = m_autoSwitch->isChecked();
    c.lemoSort = m_lemo->isChecked();
    c.oldLog = m_oldLog->isChecked();
    c.twoYears = m_twoYears->isChecked();
    c.pt100Index = m_pt100Count->currentIndex();
}

void CThermoAutoAdjustDlg::Show()
{
    // Showing the controls must not feed back into them.
    if (m_showing)
        return;
    m_showing = true;
    const auto& c = m_engine.Controls();
    m_serial->setText(platform::ToQString(c.serial));
    m_canId->setText(platform::ToQString(c.canId));
    m_interface->setText(platform::ToQString(c.interfaceText));
    m_meter->setText(platform::ToQString(c.multimeter));
    m_state->setText(platform::ToQString(c.state));
    m_result->setText(platform::ToQString(c.result));
    m_quality->setText(platform::ToQString(c.quality));
    m_download->setText(platform::ToQString(c.download));
    m_logfile->setText(platform::ToQString(c.logfile));
    m_temperature->setText(platform::ToQString(c.moduleTemperature));
    m_r0Read->setText(platform::ToQString(c.r0Read));
    m_alphaRead->setText(platform::ToQString(c.alphaRead));
    m_r0Setup->setText(platform::ToQString(c.r0Setup));
    m_alphaSetup->setText(platform::ToQString(c.alphaSetup));
    m_serHead->setText(platform::ToQString(c.serHead));
    m_colour->setText(platform::ToQString(c.colour));
    m_label->setText(platform::ToQString(c.label));
    m_com->setText(platform::ToQString(c.comPort));
    m_autoSwitch->setChecked(c.autoSwitch);
    m_lemo->setChecked(c.lemoSort);
    m_compatibility->setChecked(c.compatibility);
    m_oldLog->setChecked(c.oldLog);
    m_twoYears->setChecked(c.twoYears);
    m_pt100Count->setCurrentIndex(c.pt100Index);
    m_start->setEnabled(c.startEnabled);
    m_progress->setVisible(c.progressVisible);
    m_progress->setValue(c.progress);
    // The list is rebuilt only when the number of messages differs, so the user's scroll position
    // survives the other updates. With 3 lines shown and 4 in the engine it is cleared and filled
    // with 4. A text replaced at an unchanged count does not show.
    if (m_errors->count() != static_cast<int>(c.errors.size())) {
        m_errors->clear();
        for (const auto& line : c.errors)
            m_errors->addItem(platform::ToQString(line));
    }
    m_pointGrid->Fill();
    m_channelGrid->Fill();
    m_showing = false;
}

void CThermoAutoAdjustDlg::OnStart()
{
    ReadControls();
    m_engine.OnStart();
}

void CThermoAutoAdjustDlg::OnSetPt100()
{
    ReadControls();
    m_engine.OnSetPt100();
}

void CThermoAutoAdjustDlg::OnPt100CountChosen()
{
    ReadControls();
    m_engine.OnPt100CountChosen();
}

void CThermoAutoAdjustDlg::OnTimer1()
{
    m_engine.OnTimer();
}

void CThermoAutoAdjustDlg::SetTimer(uint32_t periodMs)
{
    // Each requested period is appended to m_requested, while m_period keeps just the latest one.
    m_requested.push_back(periodMs);
    m_period = periodMs;
    // The timer never ticks more slowly than kTickMs. A request of three times that value gives
    // about three OnTimer calls per period, so one call does not mean that the period has passed;
    // a shorter request keeps its own pace. Starting a running timer restarts it with the new
    // interval.
    m_timer.start(static_cast<int>(std::min(periodMs, CThermoAutoAdjust::kTickMs)));
}

void CThermoAutoAdjustDlg::KillTimer()
{
    // A period of 0 marks that no timer is requested; the list in m_requested is kept.
    m_period = 0;
    m_timer.stop();
}

std::string CThermoAutoAdjustDlg::AskReportPath(const std::string& suggestedName)
{
    // The leading :: selects the free function. Without it the lookup would stop at this method,
    // which has the same name but takes no parent window.
    return ::AskReportPath(this, suggestedName);
}
