#pragma once
// The application object: start-up in the order the program has always used
// (settings, recent files, language, single document, frame and view), the
// status-bar text on every idle pass, and the exit code.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/AppSettings.h"

struct CanBackendChoice;
class CBatchPrompts;
class QTranslator;
class CMainFrame;
class CTAV_KonfigDoc;
class IKonfigView;

struct AppStartOptions {
    // Command line as given (element 0 is the program).
    QStringList arguments;
    // The program's own folder: the only place language libraries and the
    // A2L converter are taken from.
    QString programDir;
    // Language ids of the user's and of the system's locale (0: none).
    uint16_t userLanguageId = 0;
    uint16_t systemLanguageId = 0;
    // Show the main window at the end of start-up (tests leave it hidden).
    bool showWindow = true;
    // Where a batch run ("-Q") writes its messages instead of showing them.
    std::FILE* batchOutput = stderr;
    // A fault of the simulated set-up (MORVALINK_CAN "sim=FILE") found before
    // start-up, UTF-8; shown once at start, empty when none.
    std::string startWarning;
    // Creates the main view (null: a placeholder fills the frame).
    std::function<IKonfigView*(class CTAV_KonfigApp&)> createView;

    // Options of the running process.
    static AppStartOptions FromProcess();
};

// Exit code of a batch run ("-Q") that had to report something: the run did
// not do all it was asked. A run that did ends with 2, as any run without a save.
inline constexpr int kBatchFailedExitCode = 1;

// The active CAN interfaces: the choices of the back-ends whose active flag
// is set, in table order, and the Softing choice when its flag is set.
struct ActiveCanFlags {
    std::vector<const CanBackendChoice*> active;
    bool Any() const { return !active.empty(); }
    // The one the status bar and the settings dialog show: the lowest
    // precedence (PEAK, Vector, Softing, Kvaser); null when none is active.
    const CanBackendChoice* First() const;
};
// "Hardware: PeakCAN" ... or 61248 when none is active.
std::string HardwareStatusText(const ActiveCanFlags& flags);
// The active flags of the CAN back-ends of the table and of the Softing choice.
ActiveCanFlags ReadActiveCanFlags();

class CTAV_KonfigApp : public QObject {
    Q_OBJECT
public:
    explicit CTAV_KonfigApp(AppStartOptions options);
    ~CTAV_KonfigApp() override;

    // Start-up; false ends the program at once.
    bool InitInstance();
    // Saves the settings; the result is the process exit code.
    int ExitInstance();
    // Status-bar text by the active CAN interface; runs whenever the event loop goes idle.
    void OnIdle();

    bool LoadLanguageResources(uint16_t langId);
    // Qt's own dialogs and buttons speak German unless a language library was loaded.
    void InstallQtTranslations();
    void LoadSettings();
    void SaveSettings();
    void OnAppAbout();

    // The framework's open of a file (save-changes question first); used by
    // the view for the start file and by the recent-file command.
    bool OpenDocumentFile(const QString& path);

    // Plugs the main view into frame and document (the frame owns the widget).
    void SetView(IKonfigView* view);

    CTAV_KonfigDoc* GetDocument() const { return m_doc.get(); }
    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    CRecentFileList& RecentFiles() { return m_recentFiles; }
    const AppStartOptions& Options() const { return m_options; }

    // A batch run ("-Q"): nobody answers a question, messages go to the error stream.
    bool IsBatchRun() const { return m_batchPrompts != nullptr; }

    // Ended-without-saving flag: 2 as exit code when set.
    int EndedWithoutSaving() const { return m_nEndedWithoutSaving; }
    void SetEndedWithoutSaving(int value) { m_nEndedWithoutSaving = value; }

    // Ends the event loop with `code` (the quit message of the original).
    void PostQuit(int code);
    bool QuitPosted() const { return m_quitPosted; }
    // The event loop's result, when it ran.
    void SetFrameworkExitCode(int code) { m_frameworkExitCode = code; }

    // One-shot start flag: true for the automatic New of start-up only.
    bool ConsumeStartFlag();

private:
    AppStartOptions m_options;
    int m_nEndedWithoutSaving = 0;
    int m_frameworkExitCode = 0;
    bool m_quitPosted = false;
    bool m_startFlag = true;
    CRecentFileList m_recentFiles{4};
    std::unique_ptr<CTAV_KonfigDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CBatchPrompts> m_batchPrompts;
    std::unique_ptr<QTranslator> m_qtTranslator;
    QMetaObject::Connection m_idleConnection;
};

// The application object in use (null outside InitInstance .. destruction).
extern CTAV_KonfigApp* theApp;

// Command handler with an empty body: accepts any call and does nothing.
void EmptyCommandHandler();
