#include "app/KonfigViewForm.h"
#include "moduledlgs/ModuleDlgDispatch.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/ConfigurationAccess.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigApp.h"
#include "bus/ModuleBus.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "modulegrids/ProgramGridTransfer.h"
#include "platform/BusWork.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/LanguageLibrary.h"

CModuleListGrid* g_pModuleListGrid = nullptr;

namespace {

enum : uint32_t { IDS_NO_CONNECTION = 61244, IDS_ERROR = 61377, IDS_FIRST_NOT_DIGIT = 61334 };

// Messages of the batch switches (no string-table ids).
constexpr const char* kBadSerial = "Ungültige Seriennummer: "_cp;
constexpr const char* kBadChannel = "Ungültige Kanalnummer: "_cp;
constexpr int kMaxSerial = 65535;

// The refused number with what would have been taken ("-ch" counts from 0).
std::string BadNumber(const char* what, const std::string& given, int last)
{
    return what + given + " (erlaubt: 0 bis " + std::to_string(last) + ")";
}
constexpr const char* kNotSupported = "Dieses Modul unterstützt das Setzen des Kanals über \"-A\" nicht: "_cp;

constexpr uint32_t kRecordSize = 76;
constexpr uint32_t kOutOffset = 41;
constexpr uint32_t kSecondStepDelayMs = 35000;

bool s_commandLineParsed = false;
std::map<int, std::function<void()>>& ButtonHandlers()
{
    static std::map<int, std::function<void()>> handlers;
    return handlers;
}

void ShowError(const std::string& text)
{
    platform::ShowMessage(text, AppString(IDS_ERROR));
}

// The selected module of a command on it. One that has left the list since
// the user chose it (a search, a reload) is named; no other module stands in.
int SelectedModuleForCommand()
{
    const int sel = g_pModuleListGrid ? g_pModuleListGrid->GetSelectedModule() : -1;
    if (sel != CModuleListGrid::kSelectedModuleGone)
        return sel;
    platform::ShowMessage(g_pModuleListGrid->SelectedModuleGoneText(), AppString(57344),
                          platform::MB_OK | platform::MB_ICONWARNING);
    return -1;
}

bool BusReady()
{
    return ReadActiveCanFlags().Any();
}

CModuleBus* Bus()
{
    return ModuleBusOf(g_pConfiguration);
}

// A stored user name may not begin with a digit: cleaned once when a file is loaded.
void CleanLoadedUserNames()
{
    bool cleaned = false;
    for (int i = 0; i < appconfig::ModuleCount(); ++i) {
        CModule* module = appconfig::Module(i);
        std::string name = module->GetUserName();
        size_t digits = 0;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
            ++digits;
        if (digits == 0)
            continue;
        module->SetUserName(name.substr(digits));
        cleaned = true;
    }
    if (cleaned)
        platform::ShowMessage(AppString(IDS_FIRST_NOT_DIGIT), AppString(57344));
}

// One step of "-A" at the station, each transfer a session of its own: read
// the OUT byte, change it and write it back (which raises the write flag).
// kJobDone, kJobNoConnect or kJobFailed.
int32_t FlagStep(uint16_t station, uint32_t offset, uint8_t clearMask, uint8_t setBits)
{
    uint8_t value = 0;
    // No write after a failed read: the byte would come from an unfilled buffer.
    const int32_t read = CCcpModuleJobs().ReadChannelData(station, offset, &value, 1);
    if (read != kJobDone)
        return read;
    value = static_cast<uint8_t>((value & clearMask) | setBits);
    return CCcpModuleJobs().WriteChannelData(station, offset, value, 1);
}

std::string SwitchList(const QStringList& switches)
{
    return platform::FromQString(switches.join(QStringLiteral(", ")));
}

// Switches the run cannot act on are named, never passed over: a batch run
// that reports nothing claims to have done all it was asked.
void ReportUnusableSwitches(const BatchSwitches& batch)
{
    for (const QString& token : batch.unknown)
        ShowError("Unbekannter Schalter \"" + platform::FromQString(token) + "\": er wird nicht beachtet.");
    for (const QString& token : batch.withoutValue)
        ShowError("Der Schalter " + platform::FromQString(token) +
                  " braucht einen Dateinamen; er wird nicht beachtet.");
}

// "Lesen" and "Schreiben" of one module carry its channel settings over CCP
// or XCP. The data logger keeps its settings in its file vandrel.cfg (they
// never go over the bus), and a module of another protocol gets no exchange
// at all: say so instead of ending the click without a word. False when
// that was said.
bool SpeaksModuleProtocol(const CModule& module, bool write)
{
    const int32_t protocol = module.GetProtocolType();
    const bool logger = IsDataLoggerWord(module.GetDesignation());
    if (!logger && (protocol == kProtocolCcp || protocol == kProtocolXcp))
        return true;
    const std::string who = "\"" + module.GetDesignation() + "\" (Seriennummer " + module.GetSerialNumberText() + ")";
    std::string text = logger ? "Der Datenlogger " + who + " wird nicht über den CAN-Bus "_cp +
                                    (write ? "geschrieben" : "gelesen") +
                                    ". Seine Einstellungen stehen in der Konfiguration; beim Speichern wird daraus "
                                    "seine Datei vandrel.cfg geschrieben."
                              : "Das Modul " + who + " spricht weder CCP noch XCP und kann nicht " +
                                    (write ? "geschrieben" : "gelesen") + " werden.";
    platform::ShowMessage(text, AppString(61385), platform::MB_OK | platform::MB_ICONINFORMATION);
    return false;
}

// A batch run that checks a bench must learn which modules are missing, as
// the list's white rows tell a user: one line naming every module of CCP or
// XCP (a data logger is never asked on the bus) that did not answer. Without
// CAN hardware nothing was asked, and that has been said already.
void ReportAbsentModules()
{
    if (!BusReady())
        return;
    int asked = 0;
    std::string absent;
    int absentCount = 0;
    for (int i = 0; i < appconfig::ModuleCount(); ++i) {
        const CModule* module = appconfig::Module(i);
        if (!module || IsDataLoggerWord(module->GetDesignation()) ||
            (module->GetProtocolType() != kProtocolCcp && module->GetProtocolType() != kProtocolXcp))
            continue;
        ++asked;
        if (module->IsFoundOnBus() == 1)
            continue;
        absent += (absentCount++ == 0 ? "" : ", ") + ModuleNameOf(module);
    }
    if (absentCount == 0)
        return;
    ShowError(std::to_string(absentCount) + " von " + std::to_string(asked) + (asked == 1 ? " Modul" : " Modulen") +
              (absentCount == 1 ? " antwortet" : " antworten") + " nicht auf dem CAN-Bus: " + absent);
}

} // namespace

bool RunChannelFlagSequence(int station, int channel)
{
    if (station < 0 || station > kMaxSerial) {
        ShowError(BadNumber(kBadSerial, std::to_string(station), kMaxSerial));
        return false;
    }
    if (channel < 0 || channel >= CModuleChannelTable::kChannels) {
        ShowError(BadNumber(kBadChannel, std::to_string(channel), CModuleChannelTable::kChannels - 1));
        return false;
    }
    // The station is spoken to directly, in the set-up or not; a module the
    // set-up knows under that serial number narrows what may be written.
    const int index = FindModuleBySerial(station);
    if (const CModule* module = index >= 0 ? appconfig::Module(index) : nullptr) {
        // Only first-family modules keep the channel table this switch writes.
        if (module->IsXcpModule() || IsDataLogger(module->GetDesignation())) {
            ShowError(kNotSupported + std::to_string(station));
            return false;
        }
        if (channel >= module->GetChannelCount()) {
            ShowError(kBadChannel + std::to_string(channel) + " (das Modul " + std::to_string(station) + " hat " +
                      std::to_string(module->GetChannelCount()) + " Kanäle, erlaubt: 0 bis "_cp +
                      std::to_string(module->GetChannelCount() - 1) + ")");
            return false;
        }
    }
    const uint32_t offset = static_cast<uint32_t>(channel) * kRecordSize + kOutOffset;
    const auto at = static_cast<uint16_t>(station);
    // The sequence goes on after a failed step; what failed is said once at its end.
    const int32_t first = FlagStep(at, offset, 0xF9, 0x04);
    platform::SleepMs(kSecondStepDelayMs);
    const int32_t second = FlagStep(at, offset, 0xFF, 0x02);
    // The module check ran before the switch: the record's row says what the module holds now.
    if (CModuleBus* bus = index >= 0 ? Bus() : nullptr)
        bus->CheckAfterWrite(index);
    if (first == kJobDone && second == kJobDone)
        return true;
    if (first == kJobNoConnect || second == kJobNoConnect)
        ShowError(AppString(IDS_NO_CONNECTION) + std::to_string(station));
    else
        ShowError("Kanal " + std::to_string(channel) + " des Moduls mit Seriennummer " + std::to_string(station) +
                  " wurde nicht gesetzt: die Übertragung ist fehlgeschlagen."_cp);
    return false;
}

CTAV_KonfigView::CTAV_KonfigView(CTAV_KonfigApp& app) : m_app(app)
{
    g_pModuleListGrid = nullptr;
    // The one road from the module grids into the module records.
    delete g_pGridTransfer;
    g_pGridTransfer = new CProgramGridTransfer;
    if (!s_commandLineParsed) {
        s_commandLineParsed = true;
        const StartSwitches switches = ParseStartSwitches(app.Options().arguments);
        g_nStartMode = switches.startMode;
        if (!switches.startFile.empty())
            g_strStartFile = switches.startFile;
        if (!switches.overridePath.empty())
            g_strOverrideConfigPath = switches.overridePath;
    }

    setMinimumSize(520, 430);
    m_listPlaceholder = new QGroupBox(QStringLiteral("Grid f\u00FCr Modulliste"), this);
    m_listPlaceholder->setProperty("controlId", IDC_MODULE_LIST);
    m_listPlaceholder->setGeometry(15, 15, 600, 400);
    m_moduleGroup = new QGroupBox(QStringLiteral("Modul"), this);
    m_moduleGroup->setGeometry(0, 10, 130, 200);
    m_rightMargins[IDC_MODULE_GROUP] = 20;

    struct Spec {
        int id;
        const char* text;
        int y, w, h, margin;
    };
    static constexpr Spec kButtons[] = {
        {IDC_SEARCH, "Suchen", 30, 100, 24, 35},
        {IDC_READ, "Lesen", 58, 100, 24, 35},
        {IDC_READ_ALL, "Alle Lesen", 86, 100, 24, 35},
        {IDC_WRITE, "Schreiben", 114, 100, 24, 35},
        {IDC_WRITE_ALL, "Alle Schreiben", 142, 100, 24, 35},
        {IDC_UPDATE_MODULES, "Update Module", 170, 100, 24, 35},
        {IDC_GLOBAL_SETTINGS, "Globale Einstellungen", 222, 130, 24, 20},
        {IDC_MODULE_SETTINGS, "Moduleinstellungen", 252, 130, 24, 20},
        {IDC_CHANNEL_SETTINGS, "Kanaleinstellungen", 282, 130, 24, 20},
        {IDC_HELP, "Hilfe", 312, 130, 24, 20},
        {IDC_CONFIGURE_AND_EXIT, "Konfigurieren und\nBeenden", 342, 130, 40, 20},
    };
    for (const Spec& s : kButtons) {
        AddButton(s.id, s.text, QRect(0, s.y, s.w, s.h));
        m_rightMargins[s.id] = s.margin;
    }
    // The settings buttons share one width, wide enough for the longest text.
    int settingsWidth = 0;
    for (int id : {IDC_GLOBAL_SETTINGS, IDC_MODULE_SETTINGS, IDC_CHANNEL_SETTINGS, IDC_HELP})
        settingsWidth = std::max(settingsWidth, Button(id)->sizeHint().width());
    for (int id : {IDC_GLOBAL_SETTINGS, IDC_MODULE_SETTINGS, IDC_CHANNEL_SETTINGS, IDC_HELP, IDC_CONFIGURE_AND_EXIT})
        Button(id)->resize(std::max(Button(id)->width(), settingsWidth), Button(id)->height());
    m_sideWidth = std::max(m_sideWidth, m_rightMargins[IDC_HELP] + settingsWidth + 5);
    m_bitmap = new QLabel(this);
    m_bitmap->setGeometry(0, 388, 130, 30);
    m_rightMargins[-1] = 20;

    connect(Button(IDC_SEARCH), &QPushButton::clicked, this, &CTAV_KonfigView::OnSearch);
    connect(Button(IDC_READ), &QPushButton::clicked, this, &CTAV_KonfigView::OnRead);
    connect(Button(IDC_READ_ALL), &QPushButton::clicked, this, &CTAV_KonfigView::OnReadAll);
    connect(Button(IDC_WRITE), &QPushButton::clicked, this, &CTAV_KonfigView::OnWrite);
    connect(Button(IDC_WRITE_ALL), &QPushButton::clicked, this, &CTAV_KonfigView::OnWriteAll);
    connect(Button(IDC_UPDATE_MODULES), &QPushButton::clicked, this, &CTAV_KonfigView::OnUpdateModules);
    connect(Button(IDC_CONFIGURE_AND_EXIT), &QPushButton::clicked, this, &CTAV_KonfigView::OnConfigureAndExit);
    connect(Button(IDC_CHANNEL_SETTINGS), &QPushButton::clicked, this, &CTAV_KonfigView::OpenModuleSettings);
    for (int id : {IDC_GLOBAL_SETTINGS, IDC_MODULE_SETTINGS, IDC_HELP})
        connect(Button(id), &QPushButton::clicked, this, [this, id] { RunButtonHandler(id); });
    resize(760, 430);
    LayoutForm();
}

CTAV_KonfigView::~CTAV_KonfigView()
{
    if (g_pModuleListGrid == m_grid)
        g_pModuleListGrid = nullptr;
    delete m_grid;
    m_grid = nullptr;
    delete g_pGridTransfer;
    g_pGridTransfer = nullptr;
    appconfig::DestroyConfiguration();
}

void CTAV_KonfigView::ParseCommandLineAgain()
{
    s_commandLineParsed = false;
}

void CTAV_KonfigView::SetButtonHandler(int buttonId, std::function<void()> handler)
{
    ButtonHandlers()[buttonId] = std::move(handler);
}

void CTAV_KonfigView::RunButtonHandler(int id)
{
    auto it = ButtonHandlers().find(id);
    if (it != ButtonHandlers().end() && it->second)
        it->second();
    else if (id == IDC_HELP)
        ShowManual();
}

QPushButton* CTAV_KonfigView::AddButton(int id, const char* text, const QRect& rect)
{
    auto* button = new QPushButton(platform::ToQString(text), this);
    button->setProperty("controlId", id);
    button->setObjectName(QString::number(id));
    button->setGeometry(rect);
    m_buttons[id] = button;
    return button;
}

QPushButton* CTAV_KonfigView::Button(int id) const
{
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CTAV_KonfigView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt sends far fewer resize events than the old form got: lay out on every one.
    LayoutForm();
}

void CTAV_KonfigView::LayoutForm()
{
    const QRect r = rect();
    QWidget* list = m_grid ? static_cast<QWidget*>(m_grid) : m_listPlaceholder;
    if (list) {
        list->setGeometry(QRect(QPoint(r.left() + 15, r.top() + 15), QPoint(r.right() - m_sideWidth, r.bottom() - 10)));
        if (m_grid) {
            m_grid->AutoSizeColumns(0, 4, -1, 0);
            m_grid->FitColumnsToWidth(0, 4);
        }
    }
    const auto place = [&](QWidget* w, int margin) {
        if (w)
            w->move(r.right() + 1 - margin - w->width(), w->y());
    };
    for (auto& [id, button] : m_buttons)
        place(button, m_rightMargins[id]);
    place(m_moduleGroup, m_rightMargins[IDC_MODULE_GROUP]);
    place(m_bitmap, m_rightMargins[-1]);
}

void CTAV_KonfigView::OnInitialUpdate()
{
    if (QPushButton* b = Button(IDC_CONFIGURE_AND_EXIT))
        b->setVisible(InConfigureAndExitMode());

    if (!m_grid) {
        m_grid = new CModuleListGrid([this] { OpenModuleSettings(); });
        g_pModuleListGrid = m_grid;
        m_grid->AttachToDialogItem(this, IDC_MODULE_LIST);
        m_listPlaceholder = nullptr;

        const BatchSwitches batch = ParseBatchSwitches(m_app.Options().arguments);
        ReportUnusableSwitches(batch);
        const std::string& path = InConfigureAndExitMode() ? g_strOverrideConfigPath : g_strStartFile;
        // First start: no file to open, hence no file-error box.
        bool opened = false;
        if (!path.empty())
            opened = m_app.OpenDocumentFile(QFile::decodeName(QByteArray::fromStdString(path)));
        // The open has checked the modules on the bus already.
        if (opened && !g_strStartFile.empty()) {
            RunCommandLineActions(m_app.Options().arguments);
        } else {
            // The bus switches act only after a start file opened; left
            // undone, they are named, not passed over in silence.
            const QStringList busSwitches = batch.BusSwitches();
            if (!busSwitches.isEmpty())
                ShowError(std::string(busSwitches.size() == 1 ? "Der Schalter " : "Die Schalter ") +
                          SwitchList(busSwitches) + (busSwitches.size() == 1 ? " wurde" : " wurden") +
                          " nicht ausgeführt: es wurde keine Startdatei geöffnet (-i DATEI)."_cp);
            // A batch run ends also when its file could not be opened, and
            // ends as one that saved nothing (never as configured and saved).
            if (batch.quit) {
                m_app.SetEndedWithoutSaving(1);
                m_app.PostQuit(0);
            }
        }
        if (!opened)
            appconfig::EnsureConfiguration();
        LayoutForm();
    } else {
        CleanLoadedUserNames();
    }
    UpdateCommandButtons();
}

void CTAV_KonfigView::RunCommandLineActions(const QStringList& arguments)
{
    const BatchSwitches batch = ParseBatchSwitches(arguments);
    if (!batch.setFlag && (batch.serial || batch.channel)) {
        const QStringList given = batch.BusSwitches();
        ShowError(std::string(given.size() == 1 ? "Der Schalter " : "Die Schalter ") + SwitchList(given) +
                  (given.size() == 1 ? " wirkt" : " wirken") + " nur zusammen mit -A; es wurde nichts geschrieben.");
    }
    if (batch.setFlag) {
        std::optional<int> station = 0, channel = 0;
        if (batch.serial)
            station = ParseBoundedNumber(*batch.serial, 0, kMaxSerial);
        if (batch.channel)
            channel = ParseBoundedNumber(*batch.channel, 0, CModuleChannelTable::kChannels - 1);
        if (!station)
            ShowError(BadNumber(kBadSerial, platform::FromQString(*batch.serial), kMaxSerial));
        else if (!channel)
            ShowError(
                BadNumber(kBadChannel, platform::FromQString(*batch.channel), CModuleChannelTable::kChannels - 1));
        else
            RunChannelFlagSequence(*station, *channel);
    }
    if (batch.quit) {
        ReportAbsentModules();
        m_app.PostQuit(0);
    }
}

void CTAV_KonfigView::UpdateCommandButtons()
{
    const auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            if (QPushButton* b = Button(id))
                b->setEnabled(on);
    };
    const std::initializer_list<int> busButtons = {IDC_READ, IDC_READ_ALL, IDC_WRITE, IDC_WRITE_ALL,
                                                   IDC_UPDATE_MODULES};
    if (!BusReady()) {
        enable({IDC_SEARCH}, false);
        enable(busButtons, false);
        return;
    }
    const bool config = g_pConfiguration != nullptr;
    const bool modules = config && g_pConfiguration->GetModuleCount() > 0;
    enable({IDC_CHANNEL_SETTINGS, IDC_MODULE_SETTINGS}, modules);
    enable({IDC_GLOBAL_SETTINGS, IDC_SEARCH}, config);
    enable(busButtons, modules);
}

void CTAV_KonfigView::CancelCellEdit()
{
    if (m_grid)
        m_grid->CancelCellEdit();
}

bool CTAV_KonfigView::EndCellEdit()
{
    // The typed name goes through the list's checks into its module; false
    // while it is refused (the message shown, the edit still open).
    return !m_grid || m_grid->TakeCellEdit() != 0;
}

void CTAV_KonfigView::ClearRowOrder()
{
    if (m_grid)
        m_grid->ClearRowOrder();
}

void CTAV_KonfigView::SyncRowCount()
{
    if (m_grid)
        m_grid->SyncRowCount();
}

void CTAV_KonfigView::SetRowCount(int rows)
{
    if (m_grid) {
        m_grid->SetModuleRowCount(rows);
        m_grid->PublishSelection();
    }
}

int CTAV_KonfigView::GetRowCount()
{
    return m_grid ? m_grid->GetRowCount() : 0;
}

void CTAV_KonfigView::ClearSelection()
{
    if (m_grid)
        m_grid->ClearSelection();
}

void CTAV_KonfigView::Repaint()
{
    if (m_grid)
        m_grid->Repaint();
}

void CTAV_KonfigView::Refresh()
{
    if (m_grid)
        m_grid->Refresh();
}

int CTAV_KonfigView::RowToModule(int row)
{
    return m_grid ? m_grid->RowToModule(row) : row;
}

void CTAV_KonfigView::MoveToRow(int row)
{
    if (m_grid) {
        m_grid->SelectRow(row);
        m_grid->PublishSelection();
    }
}

bool CTAV_KonfigView::IsRowMarked(int row)
{
    return m_grid && m_grid->IsCellSelected(0, row);
}

int CTAV_KonfigView::GetSelectedModule()
{
    return m_grid ? m_grid->GetSelectedModule() : -1;
}

int CTAV_KonfigView::ModuleForCommand()
{
    return m_grid ? SelectedModuleForCommand() : -1;
}

void CTAV_KonfigView::WriteSelectedModule()
{
    const int sel = SelectedModuleForCommand();
    CModuleBus* bus = Bus();
    CModule* module = sel >= 0 ? appconfig::Module(sel) : nullptr;
    if (!bus || !module || !SpeaksModuleProtocol(*module, true))
        return;
    const int inSync = module->IsFirmwareVersionInSync();
    // Every caller has the write's window open ("Schreiben", "Einstellungen
    // schreiben", a calibration run's).
    if (inSync == 1) {
        bus->WriteModuleConfiguration(sel, kBusRetryAfterReconnect);
    } else if (inSync < 0) {
        // A module that does not answer is reported as such, not as a version mismatch.
        ShowError(AppString(IDS_NO_CONNECTION) + module->GetSerialNumberText());
    } else if (module->ShowFirmwareVersionInfo()) {
        module->UpdateFirmwareVersionFromModule();
    }
}

void CTAV_KonfigView::OnSearch()
{
    if (CModuleBus* bus = Bus()) {
        platform::WaitCursor wait;
        bus->SearchModules();
    }
    UpdateCommandButtons();
}

void CTAV_KonfigView::OnRead()
{
    const int sel = ModuleForCommand();
    CModuleBus* bus = Bus();
    const CModule* module = sel >= 0 ? appconfig::Module(sel) : nullptr;
    if (!module || !bus || !SpeaksModuleProtocol(*module, false))
        return;
    platform::WaitCursor wait;
    // A module that keeps its flag set holds the read for its time-out: the
    // window names that wait, and "Abbrechen" ends it, as in "Alle Schreiben".
    const platform::ScopedBusWork work("Lesen", ModuleNameAt(sel) + " wird gelesen", platform::BusWorkPress::EndsWaits);
    bus->ReadModuleConfiguration(sel, kBusRetryAfterReconnect);
}

void CTAV_KonfigView::OnWrite()
{
    const int sel = ModuleForCommand();
    if (sel < 0)
        return;
    const platform::ScopedBusWork work("Schreiben", ModuleNameAt(sel) + " wird geschrieben",
                                       platform::BusWorkPress::EndsWaits);
    WriteSelectedModule();
}

// "Alle Lesen" and "Alle Schreiben" act on every module: they need a current
// row of the list, not the selected module (which a delete may have taken).
bool CTAV_KonfigView::HasCurrentRow() const
{
    return m_grid && m_grid->GetCurrentRow() >= 0 && m_grid->GetCurrentRow() < m_grid->GetRowCount();
}

void CTAV_KonfigView::OnReadAll()
{
    CModuleBus* bus = Bus();
    if (!HasCurrentRow() || !bus)
        return;
    platform::WaitCursor wait;
    bus->ReadAllModuleConfigurations(kBusRetryAfterReconnect);
}

void CTAV_KonfigView::OnWriteAll()
{
    // The job's window stands before the first exchange and names each wait.
    CModuleBus* bus = Bus();
    if (HasCurrentRow() && bus)
        bus->WriteAllModuleConfigurations(kBusRetryAfterReconnect);
}

void CTAV_KonfigView::OnUpdateModules()
{
    platform::WaitCursor wait;
    if (CModuleBus* bus = Bus())
        bus->CheckAllModules(0);
}

void CTAV_KonfigView::OnConfigureAndExit()
{
    CMainFrame::ExecuteModuleCommand(ID_FILE_CONFIGURE_AND_EXIT);
}

void CTAV_KonfigView::OpenModuleSettings()
{
    OpenModuleSettingsFor(ModuleForCommand());
    update();
}
