/*
 * Runs the program's commands, coming from the menus, the shortcuts and other code, against the
 * document, the view and the module array. A menu entry or key leads to RunCommand, which checks
 * IsCommandAllowed, has an open cell edit taken and then calls the document, a frame method or
 * ExecuteModuleCommand. That one finishes with the handlers other code has registered in a
 * process-wide map. IsCommandAllowed also sets the state of the menu entries, which is worked out
 * again each time a popup opens. The module commands for delete, info and status need a view, so
 * SetView has to come before them.
 */
#include "app/MainFrame.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QWindow>

#include "app/AppGlobals.h"
#include "app/ConfigurationAccess.h"
#include "app/KonfigView.h"
#include "app/TAV_KonfigApp.h"
#include "app/TAV_KonfigDoc.h"
#include "dbc/qt/AppendDbcDlg.h"
#include "model/Module.h"
#include "model/TextFields.h"
#include "platform/Cp1252Literal.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"
#include "widgets/AppStrings.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"
#include "widgets/LanguageLibrary.h"

namespace {

// The map is built on the first call, so a handler can be registered before a frame exists, even
// during static initialisation. It belongs to the process, not to one frame.
std::map<int, std::function<void()>>& CommandHandlers()
{
    static std::map<int, std::function<void()>> handlers;
    return handlers;
}

std::string Title()
{
    return AppString(IDS_APP_TITLE);
}

// Text of a module status error number.
std::string StatusErrorText(int32_t code)
{
    // The order matters: code n takes entry n - 1, so code 3 reads the third id. A new code needs
    // both an entry here and a higher bound in the test below.
    static const uint32_t kIds[] = {IDS_STATUS_CODE_1, IDS_STATUS_CODE_2, IDS_STATUS_CODE_3, IDS_STATUS_CODE_4,
                                    IDS_STATUS_CODE_5, IDS_STATUS_CODE_6, IDS_STATUS_CODE_7};
    if (code >= 1 && code <= 7)
        return AppString(kIds[code - 1]);
    // Codes outside 1 to 7 still show their number: 9 gives "Fehler 9", 0 gives "Fehler 0".
    return "Fehler " + std::to_string(code);
}

} // namespace

CMainFrame::CMainFrame(CTAV_KonfigApp& app, CTAV_KonfigDoc& doc) : m_app(app), m_doc(doc)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(platform::ToQString(Title()));
    setMinimumSize(600, 480);
    FitToAvailableArea();
    m_placeholder = new QWidget(this);
    setCentralWidget(m_placeholder);
    BuildMenus();
    BuildShortcuts();
    statusBar()->setObjectName(QStringLiteral("statusbar59393"));
    statusBar()->showMessage(QString());
    // Walks the actions that BuildMenus has created, so it has to come after it. It gives the
    // entries their state before a popup is opened for the first time.
    UpdateMenus();
}

CMainFrame::~CMainFrame() = default;

// Sizes the client area so that the window including its frame fills the screen's available area.
// With 1920 x 1040 available and margins of 30 at the top and 8 on the other sides, the client
// area becomes 1904 x 1002 at offset (8, 30). Before the platform window exists there is no window
// handle and the margins count as zero. Without a screen the geometry stays as it is.
void CMainFrame::FitToAvailableArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Title bar and borders count: sized by the client area alone, the status
    // bar would start below the screen's edge.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    setGeometry(screen->availableGeometry().marginsRemoved(frame));
}

// Repeats the constructor's fit, because the frame margins can only be asked for once the platform
// window exists. The order is fixed: create the window, fit it, fall back to maximised when the
// margins are still zero, then show it.
void CMainFrame::ShowFitted()
{
    winId(); // the platform window exists, so its frame margins are known where the platform knows them early
    FitToAvailableArea();
    // Under a window manager the frame is known only once it has framed the
    // window: maximised, the window manager makes the outer frame fit.
    if (windowHandle() && windowHandle()->frameMargins().isNull())
        setWindowState(windowState() | Qt::WindowMaximized);
    show();
}

// Keeps a plain pointer for the commands, while the widget itself passes to Qt as the central
// widget. A null view only clears the pointer: the central widget stays, and the module commands
// that need a view return early.
void CMainFrame::SetView(IKonfigView* view)
{
    m_view = view;
    if (view && view->Widget()) {
        setCentralWidget(view->Widget()); // deletes the placeholder or the previous view
        // The placeholder is given up by the call above, so the pointer must not be kept.
        m_placeholder = nullptr;
    }
}

// Ties the menu entry to RunCommand through its id, which the lambda holds by value. The id is
// also the key in m_actions, so an id added twice would leave only the later entry reachable for
// UpdateMenus and Action.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const char* german)
{
    QAction* action = menu->addAction(platform::ToQString(AppMenuText(static_cast<uint32_t>(id), german)));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_actions[id] = action;
    return action;
}

void CMainFrame::BuildMenus()
{
    auto popup = [this](uint32_t index, const char* german) {
        return menuBar()->addMenu(platform::ToQString(AppPopupText(index, german)));
    };
    m_fileMenu = popup(0, "&Konfiguration");
    // Qt shows the text behind the tab in the shortcut column but binds no key to it. A changed
    // key therefore has to be changed both here and in the table of BuildShortcuts.
    AddCommand(m_fileMenu, ID_FILE_NEW, "&Neu...\tStrg+N");
    AddCommand(m_fileMenu, ID_FILE_OPEN, "Ö&ffnen...\tStrg+O"_cp);
    AddCommand(m_fileMenu, ID_FILE_SAVE, "S&peichern\tStrg+S");
    AddCommand(m_fileMenu, ID_FILE_SAVE_AS, "Speichern &unter... \tStrg+U");
    AddCommand(m_fileMenu, ID_FILE_CONFIGURE_AND_EXIT, "Konfigurieren und Beenden");
    AddCommand(m_fileMenu, ID_FILE_APPEND_DBC, "Anhängen an .dbc"_cp);
    m_fileMenu->addSeparator();
    AddCommand(m_fileMenu, ID_FILE_MRU_FILE1, "Letzte Datei");
    m_fileMenu->addSeparator();
    AddCommand(m_fileMenu, ID_APP_EXIT, "&Beenden \tStrg+B");

    QMenu* module = popup(1, "&Modul");
    AddCommand(module, ID_MODULE_NEW, "Neu");
    AddCommand(module, ID_MODULE_DELETE, "&Löschen \tStrg+L"_cp);
    AddCommand(module, ID_MODULE_DUPLICATE, "&Duplizieren\tStrg+D");
    AddCommand(module, ID_MODULE_COPY_TO, "&Kopieren nach\tStrg+K");

    m_toolsMenu = popup(2, "&Tools");
    AddCommand(m_toolsMenu, ID_TOOLS_MULTICOPY, "&Mehrfachkopie");
    AddCommand(m_toolsMenu, ID_TOOLS_ID_NUMBERING, "&ID Nummerieren");
    AddCommand(m_toolsMenu, ID_TOOLS_ID_OVERLAP, "&ID Signalaufteilung überprüfen"_cp);
    AddCommand(m_toolsMenu, ID_TOOLS_MODULE_INFO, "Modul Info");
    AddCommand(m_toolsMenu, ID_TOOLS_MODULE_STATUS, "Modul Status");
    AddCommand(m_toolsMenu, ID_TOOLS_MODULE_BAUDRATE, "Modulbaudrate ändern"_cp);
    AddCommand(m_toolsMenu, ID_TOOLS_MODULE_PROTOCOL, "ASCII Modulprotokoll erstellen");
    AddCommand(m_toolsMenu, ID_TOOLS_SERVICE, "&Service");

    QMenu* import = popup(3, "Import");
    AddCommand(import, ID_IMPORT_PLAN, "Messstellenplan");

    QMenu* view = popup(4, "&Ansicht");
    AddCommand(view, ID_VIEW_STATUS_BAR, "S&tatusleiste");

    QMenu* help = popup(5, "&?");
    AddCommand(help, ID_HELP_ONLINE, "Online &Hilfe");
    AddCommand(help, ID_APP_ABOUT, "Inf&o über Morvalink..."_cp);

    // The update rules run whenever a popup opens, as the menu updates did.
    for (QMenu* menu : {m_fileMenu, module, m_toolsMenu, import, view, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenus);
}

void CMainFrame::BuildShortcuts()
{
    // The accelerators run the same command road as the menu, so the
    // configure-and-exit rules hold for them too. The menu texts carry the
    // German key names themselves.
    static const struct {
        QKeyCombination key;
        int id;
    } kKeys[] = {
        {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},         {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
        {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},        {Qt::CTRL | Qt::Key_U, ID_FILE_SAVE_AS},
        {Qt::CTRL | Qt::Key_B, ID_APP_EXIT},         {Qt::CTRL | Qt::Key_L, ID_MODULE_DELETE},
        {Qt::CTRL | Qt::Key_D, ID_MODULE_DUPLICATE}, {Qt::CTRL | Qt::Key_K, ID_MODULE_COPY_TO},
    };
    for (const auto& k : kKeys) {
        // The shortcut is an object of its own and does not follow the enabled state of the menu
        // entry. A key can thus arrive for a grayed or hidden command, and the check at the start
        // of RunCommand drops it.
        auto* shortcut = new QShortcut(QKeySequence(k.key), this);
        const int id = k.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { RunCommand(id); });
    }
    // F1 opens the chapter "Online Hilfe" opens.
    SetHelpChapter(this, QStringLiteral("Modultabelle"));
    // The DBC dialogs' layer cannot name chapters: their contexts map here.
    SetHelpContextChapter(CAppendDbcDlg::kHelpContext, HelpChapter::kConfigurationMenu);
}

// Gives null for an id without a menu entry. The lookup uses find because operator[] would insert
// a null action, which UpdateMenus would then dereference.
QAction* CMainFrame::Action(int commandId) const
{
    auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

// The one place for the rules, asked by UpdateMenus for display and by RunCommand before it acts.
// The answer is worked out from the current state on every call, so nothing has to be kept in
// step.
bool CMainFrame::IsCommandAllowed(int id)
{
    switch (id) {
    case ID_FILE_NEW:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
        return !InConfigureAndExitMode();
    case ID_FILE_MRU_FILE1:
        // An empty list has no file to open: the entry is grayed, not silent.
        return !InConfigureAndExitMode() && theApp && !theApp->RecentFiles().First().isEmpty();
    // The reverse of New and Save: this command exists only in the mode in which those are
    // withdrawn.
    case ID_FILE_CONFIGURE_AND_EXIT:
        return InConfigureAndExitMode();
    case ID_TOOLS_SERVICE:
        // Needs both conditions: start mode 1 and a registered handler.
        return appconfig::StartMode() == 1 && CommandHandlers().count(id) != 0;
    case ID_MODULE_DUPLICATE:
    case ID_MODULE_COPY_TO:
    case ID_TOOLS_MULTICOPY:
    case ID_TOOLS_ID_NUMBERING:
    case ID_TOOLS_ID_OVERLAP:
    case ID_TOOLS_MODULE_BAUDRATE:
    case ID_IMPORT_PLAN:
    case ID_MODULE_NEW:
        // Commands whose dialogs live elsewhere: enabled once their handler is registered.
        return CommandHandlers().count(id) != 0;
    // Commands that the frame or the document carries out itself. A new command that depends on a
    // registered handler belongs in the list above, or its entry would be enabled while nothing
    // answers it.
    default:
        return true;
    }
}

void CMainFrame::UpdateMenus()
{
    for (auto& [id, action] : m_actions) {
        const bool allowed = IsCommandAllowed(id);
        switch (id) {
        case ID_FILE_NEW:
        case ID_FILE_SAVE:
        case ID_FILE_SAVE_AS:
        case ID_FILE_CONFIGURE_AND_EXIT:
            // Removed from the menu rather than grayed.
            action->setVisible(allowed);
            action->setEnabled(allowed);
            break;
        // Two separate states: in configure-and-exit mode the entry disappears, while outside it
        // an empty recent list leaves it visible but grayed.
        case ID_FILE_MRU_FILE1:
            action->setVisible(!InConfigureAndExitMode());
            action->setEnabled(allowed);
            break;
        default:
            action->setEnabled(allowed);
            break;
        }
    }
}

namespace {

// Each command's anchor in the manual; others the main window's chapter explains.
constexpr struct {
    int id;
    const char* anchor;
} kCommandChapters[] = {
    {ID_FILE_NEW, HelpChapter::kConfigurationMenu},
    {ID_FILE_OPEN, HelpChapter::kConfigurationMenu},
    {ID_FILE_MRU_FILE1, HelpChapter::kConfigurationMenu},
    {ID_FILE_APPEND_DBC, HelpChapter::kConfigurationMenu},
    {ID_APP_EXIT, HelpChapter::kConfigurationMenu},
    {ID_FILE_SAVE, HelpChapter::kSaveConfiguration},
    {ID_FILE_SAVE_AS, HelpChapter::kSaveConfiguration},
    {ID_FILE_CONFIGURE_AND_EXIT, HelpChapter::kSaveConfiguration},
    {ID_MODULE_NEW, HelpChapter::kNewModule},
    {ID_MODULE_DELETE, HelpChapter::kDeleteModule},
    {ID_MODULE_DUPLICATE, HelpChapter::kDuplicateModule},
    {ID_MODULE_COPY_TO, HelpChapter::kCopyModule},
    {ID_TOOLS_MULTICOPY, HelpChapter::kMultiCopy},
    {ID_TOOLS_ID_NUMBERING, HelpChapter::kNumbering},
    {ID_TOOLS_ID_OVERLAP, HelpChapter::kIdOverlap},
    {ID_TOOLS_MODULE_INFO, HelpChapter::kModuleInfoStatus},
    {ID_TOOLS_MODULE_STATUS, HelpChapter::kModuleInfoStatus},
    {ID_TOOLS_MODULE_BAUDRATE, HelpChapter::kBaudRate},
    {ID_TOOLS_MODULE_PROTOCOL, HelpChapter::kModuleProtocol},
    {ID_IMPORT_PLAN, HelpChapter::kPlanImport},
    {ID_TOOLS_SERVICE, HelpChapter::kModuleService},
};

// The manual's chapter of a command: F1 in its questions, notices and file
// dialogs opens it ("" for commands the main window's chapter explains).
QString CommandChapter(int id)
{
    for (const auto& row : kCommandChapters)
        if (row.id == id)
            return QString::fromLatin1(row.anchor);
    return {};
}

} // namespace

void CMainFrame::RunCommand(int id)
{
    if (!IsCommandAllowed(id))
        return;
    // Lives until the function returns, so a refusal shown by TakeOpenEdit below already falls
    // under this command's chapter, as do the dialogs of the command itself.
    const ScopedCommandHelp help(CommandChapter(id));
    // Menu or key, a name still open in its cell is taken as Enter takes it
    // before any command; a name the cell refuses stops the command (said).
    if (!m_doc.TakeOpenEdit())
        return;
    switch (id) {
    case ID_FILE_NEW:
        m_doc.OnFileNew();
        break;
    case ID_FILE_OPEN:
        m_doc.OnFileOpen();
        break;
    case ID_FILE_SAVE:
        m_doc.OnFileSave();
        break;
    case ID_FILE_SAVE_AS:
        m_doc.OnFileSaveAs();
        break;
    case ID_FILE_MRU_FILE1:
        OnRecentFile();
        break;
    case ID_APP_EXIT:
        // Goes through closeEvent, so the document can still stop the exit.
        close();
        break;
    case ID_FILE_APPEND_DBC:
        OnAppendDbc();
        break;
    case ID_TOOLS_MODULE_PROTOCOL:
        OnWriteModuleProtocol();
        break;
    case ID_TOOLS_MODULE_STATUS:
        OnModuleStatus();
        // ExecuteModuleCommand redraws the view by itself; this branch calls the frame's method
        // directly and has to do it here.
        RedrawActiveView();
        break;
    case ID_HELP_ONLINE:
        OnOnlineHelp();
        break;
    case ID_APP_ABOUT:
        m_app.OnAppAbout();
        break;
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(!statusBar()->isVisible());
        break;
    case ID_EMPTY_COMMAND:
        EmptyCommandHandler();
        break;
    default:
        // Takes delete, module info, configure-and-exit and the commands with registered handlers.
        ExecuteModuleCommand(id);
        break;
    }
}

// A second registration for the same id replaces the first. Menu entries that depend on the
// handler change with the next UpdateMenus.
void CMainFrame::RegisterCommandHandler(int commandId, std::function<void()> handler)
{
    CommandHandlers()[commandId] = std::move(handler);
}

// Finds the frame through theApp, so callers need no frame pointer; without an application or a
// frame it does nothing. The rules of IsCommandAllowed are applied in RunCommand, not here.
void CMainFrame::ExecuteModuleCommand(int commandId)
{
    CMainFrame* frame = theApp ? theApp->GetMainFrame() : nullptr;
    if (!frame)
        return;
    const ScopedCommandHelp help(CommandChapter(commandId));
    // Meant for calls that do not come through RunCommand, where the edit has already been taken.
    if (!frame->m_doc.TakeOpenEdit())
        return;
    switch (commandId) {
    case ID_MODULE_DELETE:
        frame->OnDeleteModule();
        break;
    case ID_TOOLS_MODULE_INFO:
        frame->OnModuleInfo();
        break;
    case ID_TOOLS_MODULE_STATUS:
        frame->OnModuleStatus();
        break;
    case ID_FILE_CONFIGURE_AND_EXIT:
        frame->OnConfigureAndExit();
        break;
    default: {
        // Looked up with find: operator[] would leave an empty entry for an unknown id, and
        // IsCommandAllowed would then count that command as registered.
        auto it = CommandHandlers().find(commandId);
        if (it != CommandHandlers().end() && it->second)
            it->second();
        break;
    }
    }
    frame->RedrawActiveView();
}

// With `ask` set, an existing but empty configuration is reported to the user. A missing
// configuration gives false without a message in either case.
bool CMainFrame::HasModules(bool ask)
{
    if (!appconfig::HasConfiguration())
        return false;
    if (appconfig::ModuleCount() > 0)
        return true;
    if (ask)
        platform::ShowMessage(AppString(IDS_NO_MODULES), AppString(IDS_FEHLER), platform::MB_OK);
    return false;
}

void CMainFrame::RedrawActiveView()
{
    if (m_view && m_view->Widget())
        m_view->Widget()->repaint();
}

void CMainFrame::SetStatusText(const QString& text)
{
    statusBar()->showMessage(text);
}

QString CMainFrame::StatusText() const
{
    return statusBar()->currentMessage();
}

// Works in three steps: carry the view's selection over to the modules as deletion marks, ask,
// then remove the marked modules. The marks sit on the modules because rows follow the view's
// order and indexes change during removal.
void CMainFrame::OnDeleteModule()
{
    if (!HasModules(true) || !m_view)
        return;
    int marked = 0;
    const int rows = m_view->GetRowCount();
    for (int row = 0; row < rows; ++row) {
        CModule* module = appconfig::Module(m_view->RowToModule(row));
        if (!module)
            continue;
        const bool mark = m_view->IsRowMarked(row);
        // Written for unmarked rows too, so that marks left by an earlier question answered with
        // No do not delete anything now.
        module->SetDeletionMark(mark ? 1 : 0);
        marked += mark ? 1 : 0;
    }
    const std::string question =
        marked == 1 ? AppString(IDS_DELETE_ONE) : FillTextFields(AppString(IDS_DELETE_N), {marked});
    if (platform::ShowMessage(question, Title(), platform::MB_YESNO | platform::MB_ICONINFORMATION) != platform::IDYES)
        return;
    // The row order refers to module indexes, which no longer fit once a module is removed, so it
    // is dropped first and the row count is set again after the loop.
    m_view->ClearRowOrder();
    // Searches from the start after each removal, since the modules behind the removed one move
    // up. With 1 and 3 marked, the first pass removes 1, the second finds the former 3 at index 2,
    // and the third finds none and ends the loop.
    for (;;) {
        int index = -1;
        for (int i = 0; i < appconfig::ModuleCount(); ++i) {
            CModule* module = appconfig::Module(i);
            if (module && module->GetDeletionMark() == 1) {
                index = i;
                break;
            }
        }
        if (index < 0)
            break;
        appconfig::RemoveModule(index);
    }
    m_view->SetRowCount(appconfig::ModuleCount());
    m_view->Repaint();
    // With the last module gone, the view's buttons have to be set again for an empty
    // configuration.
    if (appconfig::ModuleCount() == 0) {
        if (m_view->Widget())
            m_view->Widget()->update();
        m_view->UpdateCommandButtons();
    }
    m_doc.MarkDocumentModified();
}

void CMainFrame::OnModuleInfo()
{
    if (!HasModules(true) || !m_view)
        return;
    CModule* module = appconfig::Module(m_view->ModuleForCommand());
    // Also covers a missing selection: ModuleForCommand then answers with a negative index, for
    // which no module is expected.
    if (!module)
        return;
    // Only a notice: the firmware version held by the module is still shown afterwards.
    if (module->IsFoundOnBus() == 0)
        platform::ShowMessage(AppString(IDS_MODULE_NOT_ON_BUS), Title(), platform::MB_OK);
    platform::ShowMessage(AppString(IDS_FIRMWARE_VERSION) + module->GetFirmwareVersionText(), Title(), platform::MB_OK);
}

void CMainFrame::OnModuleStatus()
{
    if (!HasModules(true) || !m_view)
        return;
    CModule* module = appconfig::Module(m_view->ModuleForCommand());
    if (!module)
        return;
    std::string text;
    switch (module->GetStatusState()) {
    case 0:
        text = AppString(IDS_STATUS_NO_ERRORS);
        break;
    case 1:
        text = AppString(IDS_STATUS_ERRORS);
        // Adds one line per error. Codes 2 and 9 give the text of code 2 and then "- Fehler 9".
        for (int i = 0; i < module->GetStatusErrorCount(); ++i)
            text += "\n- " + StatusErrorText(module->GetStatusError(i));
        break;
    case -2:
        text = AppString(IDS_STATUS_NOT_CONNECTED);
        break;
    case -1:
        text = AppString(IDS_STATUS_NOT_SUPPORTED);
        break;
    case kStatusForeignModule:
        text = "An der Adresse des Moduls antwortet ein Modul mit einer anderen Seriennummer.";
        break;
    default:
        text = AppString(IDS_STATUS_NO_EXPLANATION);
        break;
    }
    platform::ShowMessage(text, AppString(IDS_STATUS_CAPTION), platform::MB_OK);
}

// Builds one line per module: serial number, tab, designation, tab, firmware version, CR LF. The
// lines follow the module array, not the sorted rows of the view. Without modules the result is
// empty, and OnWriteModuleProtocol then writes an empty file.
std::string CMainFrame::BuildModuleProtocol()
{
    std::string out;
    for (int i = 0; i < appconfig::ModuleCount(); ++i) {
        const CModule* module = appconfig::Module(i);
        if (!module)
            continue;
        out += module->GetSerialNumberText();
        out += '\t';
        out += module->GetDesignation();
        out += '\t';
        out += module->GetFirmwareVersionText();
        out += "\r\n";
    }
    return out;
}

void CMainFrame::OnWriteModuleProtocol()
{
    const QString path = AppDialogs().GetSaveFileName(this, QString(), QString(), QString());
    if (path.isEmpty())
        return;
    // Bytes as stored, line ends written as given (no text-mode conversion).
    const std::string content = BuildModuleProtocol();
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed
    // open, a short write or a failed commit therefore leaves an existing file as it was, and all
    // three end in the same message.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()) ||
        !file.commit()) {
        const QString text = platform::ToQString(apptext::kProtocolFailed).arg(QDir::toNativeSeparators(path));
        platform::ShowMessage(platform::FromQString(text), Title(), platform::MB_OK | platform::MB_ICONERROR);
    }
}

void CMainFrame::OnAppendDbc()
{
    if (!appconfig::HasConfiguration())
        return;
    // The dialog edits this local list. When it is cancelled, the configuration and the modified
    // state stay untouched.
    std::vector<std::string> files = appconfig::GetDbcFileList();
    if (!AppDialogs().EditAppendDbcList(this, files))
        return;
    appconfig::SetDbcFileList(files);
    m_doc.MarkDocumentModified();
}

void CMainFrame::OnConfigureAndExit()
{
    if (!m_doc.TakeOpenEdit())
        return;
    // The document writes to the override path; a failed save has been
    // reported, keeps the document modified and does not end the program.
    if (!m_doc.OnSaveDocument(QFile::decodeName(QByteArray::fromStdString(appconfig::ConfigFilePath()))))
        return;
    // Reached only after a successful save. The flag is set before the quit is posted, so it is
    // already in place when the program ends.
    m_app.SetEndedWithoutSaving(0);
    m_app.PostQuit(0);
}

void CMainFrame::OnOnlineHelp()
{
    OpenManual(QStringLiteral("Modultabelle"));
}

void CMainFrame::OnRecentFile()
{
    // A copy of its own, so the path stays valid for the removal below even if opening changes the
    // recent list.
    const QString path = m_app.RecentFiles().First();
    if (path.isEmpty())
        return;
    // Both conditions count: a file that fails to open but still exists keeps its entry, so the
    // user can try it again.
    if (!m_app.OpenDocumentFile(path) && !QFile::exists(path)) {
        // A file that is gone leaves the list, as the recent-file list always did.
        m_app.RecentFiles().Remove(path);
        m_app.RecentFiles().Write();
    }
}

// Serves the window's close button as well as the exit command. When SaveModified gives false, the
// event is ignored and the window stays open with its document; the document is closed only after
// that check has passed.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!m_doc.SaveModified()) {
        event->ignore();
        return;
    }
    m_doc.OnCloseDocument();
    event->accept();
}
