#pragma once
// The one configuration document. It holds no configuration data itself: all
// of it lives in g_pConfiguration. The document does the file road (New, Open,
// Save with the DBC, logger and A2L files beside the configuration file) and
// the save-changes question, whose outcome decides the exit code.
#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

#include "app/SetupFileStamp.h"
#include "platform/files/AtomicFile.h"

class CTAV_KonfigApp;
class IKonfigView;

class CTAV_KonfigDoc {
public:
    explicit CTAV_KonfigDoc(CTAV_KonfigApp& app);
    ~CTAV_KonfigDoc();
    CTAV_KonfigDoc(const CTAV_KonfigDoc&) = delete;
    CTAV_KonfigDoc& operator=(const CTAV_KonfigDoc&) = delete;

    void SetView(IKonfigView* view) { m_view = view; }
    IKonfigView* GetView() const { return m_view; }

    // Document overrides. Each returns true on success.
    bool OnNewDocument();
    bool OnOpenDocument(const QString& path);
    // Writes the configuration file (to the override path when one is set),
    // then the DBC file, the logger files and starts the A2L converter. False
    // when a file could not be written: the old files stay, the document stays
    // modified and the failure has been reported.
    bool OnSaveDocument(const QString& path);
    void OnCloseDocument();
    // The save-changes question; true = go on, false = cancel the action that asked.
    bool SaveModified();

    // Framework commands: each runs the save-changes question where the
    // framework did, then the document step, then the view's initial update.
    bool OnFileNew();
    // New without the question: the automatic New of start-up.
    bool NewDocument();
    bool OnFileOpen();
    bool OpenDocumentFile(const QString& path);
    bool OnFileSave();
    bool OnFileSaveAs();
    // Ends an open cell edit of the module list as Enter does; false when the
    // cell refused its text (said, nothing saved).
    bool TakeOpenEdit();

    void MarkDocumentModified() { m_modified = true; }
    // The data-logger dialog's form: also remembers that logger data changed.
    void MarkLoggerModified()
    {
        m_modified = true;
        m_loggerModified = true;
    }
    bool IsLoggerModified() const { return m_loggerModified; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified) { m_modified = modified; }

    QString GetPathName() const { return m_pathName; }
    void SetPathName(const QString& path, bool addToRecentList = true);
    // File name of the path, or "Unbenannt" for a new document.
    QString GetTitle() const;

    // Names of the files written beside a configuration file (exposed for tests).
    static QString FolderOf(const QString& path);
    static QString DbcNameFor(const QString& path);
    // The names a save of the set-up at `path` gives besides `path` itself:
    // its DBC file and its loggers' files, below its folder and below the
    // loggers' own folders the configuration there names.
    static platform::SaveSetNames SaveNamesOf(const QString& path);
    static QString A2lNameFor(const QString& dbcName);

private:
    // What a save does with a set-up file that changed on disk since this
    // window opened or last saved it.
    enum class Overwrite { Write, SaveElsewhere, Stop };
    // Compares the file with what this window holds and, when it changed,
    // asks (run by the save's commit under the set's lock).
    Overwrite ConfirmOverwrite(const QString& target);
    // OnSaveDocument; `askIfChanged` false for a name the user has just chosen.
    bool SaveTo(const QString& path, bool askIfChanged);
    bool SaveWithDialog();
    // Writes the set as one batch. With `answer`, its commit asks
    // ConfirmOverwrite under the lock and `answer` receives what was
    // decided: a save stopped by it has said what it had to.
    bool WriteConfigurationFiles(const QString& target, bool& keepModified, Overwrite* answer);
    void StartA2lConverter(const QString& dbcName);
    void ClearModuleList();

    CTAV_KonfigApp& m_app;
    IKonfigView* m_view = nullptr;
    QString m_pathName;
    bool m_modified = false;
    bool m_loggerModified = false;
    // The set-up file as this window last read or wrote it.
    CSetupFileStamp m_diskStamp;
    // Set-ups (their files, whole paths) whose save was found cut off, its
    // journal pending: no save of this window, under whatever name, writes
    // a file such a save names (AtomicFileBatch::KeepOffCutOffSaves).
    std::vector<std::string> m_cutOffSaves;
};

// True when the bytes can hold a configuration: text with at least one
// "[section]" line (an empty or binary file holds none).
bool LooksLikeConfiguration(const QByteArray& content);

// The document in use (null while none exists). The model and the bus mark
// it modified through the shell services (model/ShellServices.h).
extern CTAV_KonfigDoc* g_pDocument;
