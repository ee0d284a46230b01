/*
 * Window for testing and adjusting a thermocouple module by hand or automatically: it turns button
 * clicks and timer ticks into calls on a CThermoService and gives that service a view to work
 * through. The service reaches back through the view methods for text fields, grid cells, the
 * progress bar and timers. Text and check states pass through m_service->fields: ReadControls
 * copies the controls in, ShowFields copies the fields out. Construction builds the controls,
 * DoModal may still change the module, and the first show builds the grid and then calls the
 * service's Init.
 */
#include "moduledlgs/ThermoServiceDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "model/Configuration.h"
#include "moduledlgs/ModuleCommandDlg.h"
#include "moduledlgs/ModuleDataDlg.h"
#include "moduledlgs/ModuleInfoDlg.h"
#include "moduledlgs/ThermoAutoAdjustDlg.h"
#include "modulegrids/ThermoCalPointGrid.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/ShellServices.h"
#include "widgets/AppDialogs.h"
#include "widgets/ComPortEntry.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"
#include "widgets/ResizableDlg.h"

// The module selected in the shell is only a first choice, which DoModal can replace until the
// window has been shown. The service receives this dialog as its view before BuildControls has
// run, so at that moment there are no edits to read and no grid.
CThermoServiceDlg::CThermoServiceDlg(int meterPort, int sourcePort, QWidget* parent)
    : QDialog(parent), m_meterPort(meterPort), m_sourcePort(sourcePort)
{
    setWindowTitle(QStringLiteral("Thermo Service Dialog/Automatikjustierung Souriau"));
    m_moduleIndex = ShellServices().GetSelectedModule();
    m_service = std::make_unique<CThermoService>(static_cast<IThermoServiceView&>(*this), g_pConfiguration,
                                                 m_moduleIndex, meterPort, sourcePort);
    // InitDialog builds a grid only while this pointer is null.
    g_pThermoCalPointGrid = nullptr;
    BuildControls();
}

// The order matters: cancelling comes first, while the timers, controls and grid that the service
// may use through the view still exist.
CThermoServiceDlg::~CThermoServiceDlg()
{
    // Never leaves a run behind with the calibration module's switches on.
    if (m_service)
        m_service->CancelAdjustment();
    // The timers are children of the dialog, so Qt deletes them only in the base destructor, after
    // m_service is gone. Their timeout handler dereferences m_service.
    for (auto& [id, timer] : m_timers)
        timer->stop();
    // m_grid and the global point to the same grid, so it is deleted once, through the global, and
    // m_grid is merely cleared.
    if (g_pThermoCalPointGrid) {
        delete g_pThermoCalPointGrid;
        g_pThermoCalPointGrid = nullptr;
    }
    m_grid = nullptr;
}

// OK, Abbruch, Escape and the window's close button all end here, since QDialog's accept and
// reject call done. Returning before the base call leaves the window open and its modal loop
// running.
void CThermoServiceDlg::done(int result)
{
    // A close that reaches the dialog while a step of the run works (its
    // window answers meanwhile) waits for the user's next one.
    if (m_service && m_service->Busy())
        return;
    // The early end of the run, not an adjustment left running: the switches
    // it turned on go off and the module's own configuration comes back.
    if (m_service)
        m_service->CancelAdjustment();
    QDialog::done(result);
}

// Shows the dialog for the given module and returns the result of Exec. With module 2 selected at
// construction, DoModal(5) builds a new service for 5, while DoModal(2) keeps the existing one.
// After the first show another index is ignored, because grid and service already belong to one
// module.
int CThermoServiceDlg::DoModal(int moduleIndex)
{
    if (moduleIndex != m_moduleIndex && !m_initialised) {
        m_moduleIndex = moduleIndex;
        // Replacing the object is possible because the button and timer handlers look up m_service
        // through the dialog at each call instead of holding the old pointer.
        m_service = std::make_unique<CThermoService>(static_cast<IThermoServiceView&>(*this), g_pConfiguration,
                                                     moduleIndex, m_meterPort, m_sourcePort);
    }
    return AppDialogs().Exec(*this);
}

// Creates the controls first and wires them last: Wire finds a button by its id and does nothing
// if it isn't there yet. The grid is left out, as its row count depends on the module that DoModal
// settles.
void CThermoServiceDlg::BuildControls()
{
    auto* top = new QHBoxLayout;
    auto* group = WithId(new QGroupBox(QStringLiteral("Justierung"), this), 0);
    auto* form = new QGridLayout(group);
    // Registers the edit in m_edits, where Edit finds it, and puts the label in col and the field
    // in col + 1. So col 2 fills columns 2 and 3, and a null label leaves its cell empty.
    const auto addEdit = [&](int id, const char* label, int row, int col) {
        auto* edit = NewControl<QLineEdit>(group, id);
        m_edits[id] = edit;
        if (label)
            form->addWidget(new QLabel(platform::ToQString(label), group), row, col);
        form->addWidget(edit, row, col + 1);
        return edit;
    };
    addEdit(IDC_TS_SERIAL, "Seriennr.", 0, 0);
    addEdit(IDC_TS_VERSION, "Version", 1, 0);
    addEdit(IDC_TS_REVISION, "Revision", 2, 0);
    addEdit(IDC_TS_ERROR, "Fehler (hex)", 3, 0);
    addEdit(IDC_TS_STATUS_ID, "Status ID", 4, 0);
    addEdit(IDC_TS_R0, "PT100 R0 in 100stel Ohm", 0, 2);
    addEdit(IDC_TS_ALPHA, "PT100 Alpha in 10000stel Ohm pro Grad", 1, 2);
    addEdit(IDC_TS_XCP_MASTER, "Master Xcp Identifier", 2, 2);
    addEdit(IDC_TS_XCP_SLAVE, "Slave Xcp Identifier", 3, 2);
    addEdit(IDC_TS_COM_PORT, "Serielle Schnittstellen- nummer (COM Port Nummer)", 4, 2);
    auto* pt100Row = new QHBoxLayout;
    for (int id : {IDC_TS_PT100_1, IDC_TS_PT100_2, IDC_TS_PT100_3, IDC_TS_PT100_4}) {
        auto* edit = NewControl<QLineEdit>(group, id);
        m_edits[id] = edit;
        pt100Row->addWidget(edit);
    }
    form->addLayout(pt100Row, 5, 0, 1, 4);
    auto* testCode = addEdit(IDC_TS_TEST_CODE, nullptr, 6, 0);
    testCode->setMaxLength(10);
    m_valuesOnly = NewControl<QCheckBox>(group, IDC_TS_VALUES_ONLY,
                                         platform::ToQString("Nur Modulwerte erfassen/ keine Justierung"));
    // Hidden and in no layout, yet its state still travels through ReadControls and ShowFields.
    m_valuesOnly->hide();
    m_compatibility =
        NewControl<QCheckBox>(group, IDC_TS_COMPATIBILITY,
                              platform::ToQString("Kompatibilitäts -modus für alte Firmware (intern 16 Kanäle)"_cp));
    m_twoYears = NewControl<QCheckBox>(group, IDC_TS_TWO_YEARS, platform::ToQString("2 Jahre Kalibrierfrist"));
    form->addWidget(m_compatibility, 6, 2, 1, 2);
    form->addWidget(m_twoYears, 7, 2, 1, 2);
    top->addWidget(group, 1);

    // Buttons in three columns beside the fields.
    auto* buttons = new QGridLayout;
    const struct {
        int id;
        const char* text;
        int row, col;
    } kButtons[] = {
        {IDC_TS_LOAD_CONTROL, "Control laden", 0, 0},
        {IDC_TS_WRITE_CONTROL, "Control + Kalibrierungsprotokoll schreiben", 1, 0},
        {IDC_TS_WRITE_REPORT, "Schreibe Kalibrierungsprotokoll", 2, 0},
        {IDC_TS_AUTO_HERE, "Automatikjustierung hier", 3, 0},
        {IDC_TS_AUTO_WINDOW, "Automatikjustierung neues Fenster", 4, 0},
        {IDC_TS_STOP_REPEAT, "Stop Rep.", 5, 0},
        {IDC_TS_ERASE, "E2prom löschen"_cp, 0, 1},
        {IDC_TS_INIT, "INIT EE+CTL", 1, 1},
        {IDC_TS_ON, "On", 2, 1},
        {IDC_TS_OFF, "Off", 3, 1},
        {IDC_TS_SET_ID, "Setze ID", 4, 1},
        {IDC_TS_TEST_INTERN, "Test Intern", 5, 1},
        {IDC_TS_ADDRESS_TEST, "Adress", 6, 1},
        {IDC_TS_PT100_TEST, "MinMax PT", 7, 1},
        {IDC_TS_INFO, "Zeige Info", 0, 2},
        {IDC_TS_COMMAND, "Kommando ausführen..."_cp, 1, 2},
        {IDC_TS_MODULE_DATA, "Daten auf Modul bearbeiten...", 2, 2},
        {IDC_TS_WRITE_BINARY, "Daten in Datei schreiben", 3, 2},
        {IDC_TS_WRITE_IDS, "Identifier übernehmen"_cp, 4, 2},
        {IDC_TS_BOOTLOADER, "Wechsel zu Bootloader", 5, 2},
        {kIdOk, "OK", 6, 2},
        {kIdCancel, "Abbruch", 7, 2},
        {IDC_TS_HELP, "Hilfe", 8, 2},
    };
    for (const auto& b : kButtons)
        buttons->addWidget(NewButton(this, b.id, b.text), b.row, b.col);
    // Points by hand: kept, hidden and disabled.
    for (const auto& [id, text] : {std::pair{IDC_TS_POINT3, "+62°C"_cp}, std::pair{IDC_TS_POINT4, "-44°C"_cp},
                                   std::pair{IDC_TS_POINT1, "1150°C"_cp}, std::pair{IDC_TS_POINT2, "245°C"_cp}}) {
        // These belong to no layout. They are wired to StartPoint below, but a disabled button
        // emits no clicked signal.
        QPushButton* button = NewButton(this, id, text);
        button->hide();
        button->setEnabled(false);
    }
    top->addLayout(buttons);

    auto* status = new QHBoxLayout;
    status->addWidget(new QLabel(QStringLiteral("Status der Justierung:"), this));
    m_progress = NewControl<QProgressBar>(this, IDC_TS_PROGRESS);
    // SetProgress caps its position at the same 110; change both together.
    m_progress->setRange(0, 110);
    m_progress->setTextVisible(false);
    status->addWidget(m_progress, 1);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(status);
    // Holds the place, and the spare height, for the grid that InitDialog attaches to this id.
    auto* placeholder = NewControl<QGroupBox>(this, IDC_TS_GRID, QStringLiteral("grid_calib"));
    placeholder->setMinimumHeight(260);
    main->addWidget(placeholder, 1);
    // The grid takes the room the window is given.
    setSizeGripEnabled(true);
    resize(1180, 720);

    // A failed StoreSerial keeps the dialog open so the entry can be corrected. Even after
    // success, done can still refuse while the service is busy.
    Wire(kIdOk, [this] {
        if (m_service->StoreSerial())
            accept();
    });
    Wire(kIdCancel, [this] { reject(); });
    Wire(IDC_TS_HELP, [this] { ShowHelp(HelpChapter::kThermoService, this); });
    SetHelpChapter(this, HelpChapter::kThermoService);
    Wire(IDC_TS_ERASE, [this] { m_service->EraseEeprom(); });
    Wire(IDC_TS_WRITE_CONTROL, [this] { m_service->WriteControlDataAndReport(); });
    Wire(IDC_TS_LOAD_CONTROL, [this] { m_service->LoadControlData(true); });
    Wire(IDC_TS_POINT1, [this] { m_service->StartPoint(1); });
    Wire(IDC_TS_POINT2, [this] { m_service->StartPoint(2); });
    Wire(IDC_TS_POINT3, [this] { m_service->StartPoint(3); });
    Wire(IDC_TS_POINT4, [this] { m_service->StartPoint(4); });
    Wire(IDC_TS_ON, [this] { m_service->SwitchModule(true); });
    Wire(IDC_TS_OFF, [this] { m_service->SwitchModule(false); });
    Wire(IDC_TS_SET_ID, [this] { m_service->SetIdentifiersFromSerial(); });
    Wire(IDC_TS_INIT, [this] { m_service->InitEeprom(); });
    Wire(IDC_TS_TEST_INTERN, [this] { m_service->TestIntern(); });
    Wire(IDC_TS_ADDRESS_TEST, [this] { m_service->StartAddressTest(); });
    Wire(IDC_TS_PT100_TEST, [this] { m_service->StartPt100Test(); });
    Wire(IDC_TS_STOP_REPEAT, [this] { m_service->StopRepeat(); });
    Wire(IDC_TS_AUTO_HERE, [this] { m_service->StartAutomaticAdjustment(); });
    Wire(IDC_TS_WRITE_IDS, [this] { m_service->WriteIdentifiers(); });
    Wire(IDC_TS_WRITE_REPORT, [this] { m_service->WriteTableAndReport(); });
    Wire(IDC_TS_BOOTLOADER, [this] { m_service->SwitchToBootloader(); });
    // The compatibility flag comes from the fields, not from the check box; the toggled connection
    // below keeps the two in step.
    Wire(IDC_TS_AUTO_WINDOW, [this] {
        CThermoAutoAdjustDlg adjust(m_service->SourcePort(), this);
        adjust.DoModal(m_service->ModuleIndex(), m_service->ChannelCount(), m_service->fields.compatibility);
    });
    // Passes the serial number as it stands in the edit, including typing that has not yet been
    // copied into the fields.
    Wire(IDC_TS_INFO, [this] {
        CModuleInfoDlg info(this);
        info.DoModal(Edit(IDC_TS_SERIAL)->text(), m_service->ModuleIndex());
    });
    // These work on the module selected in the list at each press.
    Wire(IDC_TS_COMMAND, [this] {
        CModuleCommandDlg dialog(this);
        AppDialogs().Exec(dialog);
    });
    Wire(IDC_TS_MODULE_DATA, [this] {
        CModuleDataDlg dialog(this);
        AppDialogs().Exec(dialog);
    });
    Wire(IDC_TS_WRITE_BINARY, [this] {
        CWriteBinaryDlg dialog(this);
        AppDialogs().Exec(dialog);
    });
    // Toggling either box copies all controls into the fields at once, typed texts included. The
    // two-year box has no such connection; its state arrives with the next ReadControls.
    connect(m_compatibility, &QCheckBox::toggled, this, [this] { ReadControls(); });
    connect(m_valuesOnly, &QCheckBox::toggled, this, [this] { ReadControls(); });
}

// An id that is missing or is not a push button is skipped silently, so a mistyped id shows up
// only as a button that does nothing.
void CThermoServiceDlg::Wire(int id, std::function<void()> handler)
{
    auto* button = qobject_cast<QPushButton*>(FindDialogItem(this, id));
    if (button)
        connect(button, &QPushButton::clicked, this, [handler = std::move(handler)] { handler(); });
}

// Null for an id that BuildControls did not register. ReadControls and ShowFields use the result
// unchecked, so every id they name needs an entry in m_edits.
QLineEdit* CThermoServiceDlg::Edit(int id) const
{
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

// Qt can send several show events in a dialog's life, for example after minimising; InitDialog
// guards itself against the repeats.
void CThermoServiceDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    InitDialog();
}

// First-show setup, delayed until here so that the grid gets the channel count of the service
// DoModal settled on.
void CThermoServiceDlg::InitDialog()
{
    if (m_initialised)
        return;
    // Set before the work starts, so a further show event during it returns at once and DoModal no
    // longer swaps the service.
    m_initialised = true;
    setWindowTitle(QStringLiteral("Test und Justierung"));
    if (g_pThermoCalPointGrid == nullptr) {
        m_grid = new CThermoCalPointGrid(m_service->ChannelCount());
        g_pThermoCalPointGrid = m_grid;
        m_grid->AttachToDialogItem(this, IDC_TS_GRID);
        // Wide enough for every column: the last one ("Kommentar") is not cut;
        // as high as the channels' rows, within the screen.
        const QRect needed = m_grid->GetNeededRect();
        const QSize room = ScreenRoomFor(this);
        // The window grows by what the grid lacks. If the columns need 1200 and the grid is 1160
        // wide, missing is 44 and a window of 1180 becomes 1224; a negative value leaves the width
        // alone.
        const int missing = needed.width() + 4 - m_grid->width();
        const int rows = needed.height() + 4;
        // Only ever lowers the minimum, so that a module with few channels can have a shorter
        // window.
        m_grid->setMinimumHeight(std::min(m_grid->minimumHeight(), rows));
        // Everything around the grid keeps its height. With a window of 720, a grid of 400 and
        // rows of 300, the result is 620. It is capped at the screen's room, but the layout's
        // minimum below wins over that cap.
        const int height = std::min(this->height() + rows - m_grid->height(), room.height());
        resize(width() + std::max(missing, 0), std::max(height, minimumSizeHint().height()));
    }
    // Last, because the view's cell methods do nothing useful until the grid exists.
    m_service->Init();
}

// ---------------------------------------------------------------- view

void CThermoServiceDlg::ReadControls()
{
    ThermoServiceFields& f = m_service->fields;
    const auto text = [this](int id) { return platform::FromQString(Edit(id)->text()); };
    f.serialText = text(IDC_TS_SERIAL);
    f.versionText = text(IDC_TS_VERSION);
    f.revisionText = text(IDC_TS_REVISION);
    f.errorText = text(IDC_TS_ERROR);
    f.statusIdText = text(IDC_TS_STATUS_ID);
    f.r0Text = text(IDC_TS_R0);
    f.alphaText = text(IDC_TS_ALPHA);
    f.pt100Texts = {text(IDC_TS_PT100_1), text(IDC_TS_PT100_2), text(IDC_TS_PT100_3), text(IDC_TS_PT100_4)};
    f.testCodeText = text(IDC_TS_TEST_CODE);
    // Base 16 has to match the %X in ShowFields: an identifier of 2016 is shown as 7E0 and must be
    // read back as such.
    f.xcpMaster = platform::ParseLeadingUInt32(text(IDC_TS_XCP_MASTER), 16);
    f.xcpSlave = platform::ParseLeadingUInt32(text(IDC_TS_XCP_SLAVE), 16);
    f.comPortText = text(IDC_TS_COM_PORT);
    f.valuesOnly = m_valuesOnly->isChecked();
    f.compatibility = m_compatibility->isChecked();
    f.twoYears = m_twoYears->isChecked();
}

// Counterpart of ReadControls; a field added to one needs its line in the other.
void CThermoServiceDlg::ShowFields()
{
    const ThermoServiceFields& f = m_service->fields;
    const auto set = [this](int id, const std::string& text) { Edit(id)->setText(platform::ToQString(text)); };
    set(IDC_TS_SERIAL, f.serialText);
    set(IDC_TS_VERSION, f.versionText);
    set(IDC_TS_REVISION, f.revisionText);
    set(IDC_TS_ERROR, f.errorText);
    set(IDC_TS_STATUS_ID, f.statusIdText);
    set(IDC_TS_R0, f.r0Text);
    set(IDC_TS_ALPHA, f.alphaText);
    set(IDC_TS_PT100_1, f.pt100Texts[0]);
    set(IDC_TS_PT100_2, f.pt100Texts[1]);
    set(IDC_TS_PT100_3, f.pt100Texts[2]);
    set(IDC_TS_PT100_4, f.pt100Texts[3]);
    set(IDC_TS_TEST_CODE, f.testCodeText);
    set(IDC_TS_XCP_MASTER, platform::FormatC("%X", f.xcpMaster));
    set(IDC_TS_XCP_SLAVE, platform::FormatC("%X", f.xcpSlave));
    set(IDC_TS_COM_PORT, f.comPortText);
    // Unblocked, a change of m_valuesOnly would run ReadControls through toggled and overwrite
    // f.compatibility and f.twoYears with the old check states before they are shown.
    const QSignalBlocker blockCompat(m_compatibility), blockValues(m_valuesOnly);
    m_valuesOnly->setChecked(f.valuesOnly);
    m_compatibility->setChecked(f.compatibility);
    m_twoYears->setChecked(f.twoYears);
}

// Zero until the first show has built the grid, so loops over the rows simply do not run.
int CThermoServiceDlg::GridRows()
{
    return m_grid ? m_grid->GetRowCount() : 0;
}

// An empty string stands for no grid, a failed read and an empty cell alike; callers cannot tell
// them apart.
std::string CThermoServiceDlg::Cell(int col, int row)
{
    QString text;
    if (!m_grid || m_grid->GetCellText(col, row, &text) != 0)
        return std::string();
    return platform::FromQString(text);
}

// Text written before the grid exists is dropped, not kept for later.
void CThermoServiceDlg::SetCell(int col, int row, const std::string& text)
{
    if (m_grid)
        m_grid->SetCellText(col, row, platform::ToQString(text));
}

void CThermoServiceDlg::RepaintGrid()
{
    if (m_grid)
        m_grid->Repaint();
}

void CThermoServiceDlg::SetProgress(int position, bool visible)
{
    // QProgressBar ignores values beyond its range and would stay at the old position; capped, 115
    // shows as a full bar.
    m_progress->setValue(std::min(position, 110));
    m_progress->setVisible(visible);
}

// Creates the timer for an id on first use. The reference into the map stores the new pointer, and
// connecting only at creation keeps a restarted timer from calling OnTimer twice per tick.
QTimer* CThermoServiceDlg::TimerFor(int id)
{
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { m_service->OnTimer(id); });
    }
    return timer;
}

// Starting a timer that already runs restarts it with the new period.
void CThermoServiceDlg::StartTimer(int id, int periodMs)
{
    TimerFor(id)->start(periodMs);
}

void CThermoServiceDlg::KillTimer(int id)
{
    TimerFor(id)->stop();
}

bool CThermoServiceDlg::TimerActive(int id) const
{
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

// The interval stays after KillTimer, so a nonzero period does not mean the timer is running;
// TimerActive tells that.
int CThermoServiceDlg::TimerPeriod(int id) const
{
    const auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : it->second->interval();
}

// Runs the same service step as a timeout, whether or not the timer is active.
void CThermoServiceDlg::Tick(int id)
{
    m_service->OnTimer(id);
}

int CThermoServiceDlg::ParseComPort(const std::string& text)
{
    return ParseComPortNumber(text);
}

// Cancelling the file dialog gives nullopt, so no empty path is ever returned as a choice.
std::optional<std::string> CThermoServiceDlg::AskTablePath(const std::string& proposedName)
{
    const QString path = AppDialogs().GetSaveFileName(
        this, platform::ToQString(proposedName),
        QStringLiteral("Kalibrierdateien (*.cal);;Excel-Dateien (*.xls);;Alle Dateien (*)"), QStringLiteral("cal"));
    if (path.isEmpty())
        return std::nullopt;
    // encodeName yields the 8-bit form that native file functions take, which may differ from the
    // text conversion used for the fields.
    return QFile::encodeName(path).toStdString();
}
