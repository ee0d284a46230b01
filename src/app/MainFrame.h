#pragma once
// The program's frame window: menu with its German texts and accelerators,
// the status bar in which the application shows the active CAN interface,
// and the commands on the selected module or the whole configuration.
#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <string>

class QAction;
class QMenu;
class CTAV_KonfigApp;
class CTAV_KonfigDoc;
class IKonfigView;

// Command ids of menu 128.
enum : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_MRU_FILE1 = 57616,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_STATUS_BAR = 59393,
    ID_MODULE_DELETE = 32772,
    ID_MODULE_DUPLICATE = 32774,
    ID_MODULE_COPY_TO = 32778,
    ID_TOOLS_SERVICE = 32780,
    ID_HELP_ONLINE = 32782,
    ID_TOOLS_MULTICOPY = 32783,
    ID_TOOLS_ID_NUMBERING = 32785,
    ID_TOOLS_MODULE_INFO = 32786,
    ID_FILE_APPEND_DBC = 32787,
    ID_IMPORT_PLAN = 32788,
    ID_MODULE_NEW = 32789,
    ID_TOOLS_MODULE_STATUS = 32794,
    ID_TOOLS_MODULE_BAUDRATE = 32795,
    ID_TOOLS_MODULE_PROTOCOL = 32796,
    ID_TOOLS_ID_OVERLAP = 32797,
    ID_FILE_CONFIGURE_AND_EXIT = 32800,
    ID_EMPTY_COMMAND = 3, // the application's command map sends it to EmptyCommandHandler
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(CTAV_KonfigApp& app, CTAV_KonfigDoc& doc);
    ~CMainFrame() override;

    // Sizes the window so that its outer frame fills the screen's available area.
    void FitToAvailableArea();
    // Shows the window fitted to the screen (start-up).
    void ShowFitted();

    // Puts the main view into the client area (replaces the placeholder).
    void SetView(IKonfigView* view);
    IKonfigView* GetView() const { return m_view; }

    // Runs the handler of a module command (the ids of this frame and of the
    // module dialogs), then redraws the active view. Static: it uses no state
    // of a frame object, and the module list's popup menu and the view call it.
    static void ExecuteModuleCommand(int commandId);
    // Handlers of commands built elsewhere (duplicate, copy, numbering ...).
    static void RegisterCommandHandler(int commandId, std::function<void()> handler);

    // True when a configuration with at least one module exists; with `ask`
    // a configuration without modules is reported first.
    bool HasModules(bool ask);
    void RedrawActiveView();

    // Status-bar message pane (first pane).
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // The action of a command id (null when the menu has none).
    QAction* Action(int commandId) const;
    // True when the command may run now: the main menu's enabled state, which
    // the module list's popup menu follows too.
    static bool IsCommandAllowed(int id);
    // Runs the menus' update rules (also run whenever a popup opens).
    void UpdateMenus();
    // Runs a command as the menu or its accelerator does.
    void RunCommand(int commandId);

    // Commands of this frame.
    void OnDeleteModule();
    void OnModuleInfo();
    void OnModuleStatus();
    void OnWriteModuleProtocol();
    void OnAppendDbc();
    void OnConfigureAndExit();
    void OnOnlineHelp();
    void OnRecentFile();

    // Module protocol lines: "serial\tdesignation\tversion\r\n" per module.
    static std::string BuildModuleProtocol();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildShortcuts();
    QAction* AddCommand(QMenu* menu, int id, const char* german);

    CTAV_KonfigApp& m_app;
    CTAV_KonfigDoc& m_doc;
    IKonfigView* m_view = nullptr;
    QWidget* m_placeholder = nullptr;
    std::map<int, QAction*> m_actions;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
};
