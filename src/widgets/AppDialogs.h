#pragma once
// Every modal dialog and every outside program the application shell starts
// goes through this interface, so that the shell runs headless in tests
// (message boxes go through platform::Prompts()).
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

class IAppDialogs {
public:
    virtual ~IAppDialogs() = default;

    // File dialogs; an empty result means cancelled.
    virtual QString GetOpenFileName(QWidget* parent, const QString& filter) = 0;
    // Several existing files chosen at once, in the order the dialog gives them.
    virtual QStringList GetOpenFileNames(QWidget* parent, const QString& filter) = 0;
    // `defaultSuffix` is appended to a name typed without one (empty: none);
    // the dialog asks before overwriting.
    virtual QString GetSaveFileName(QWidget* parent, const QString& suggested, const QString& filter,
                                    const QString& defaultSuffix) = 0;

    // About box (modal).
    virtual void ShowAbout(QWidget* parent) = 0;

    // The append-to-DBC dialog: edits the list of DBC file names (bytes as
    // stored in the configuration); true after OK.
    virtual bool EditAppendDbcList(QWidget* parent, std::vector<std::string>& files) = 0;

    // Starts a program with an argument list (never through a shell), hidden,
    // without waiting; false when it could not be started.
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;

    // Opens a document with the program registered for it. `namedDest` is the
    // place inside the document wanted (viewers that cannot take it open the start).
    // False when nothing could be started. The opener answers later whether a
    // program shows the document; `notShown` runs when none does.
    virtual bool OpenDocument(const QString& path, const QString& namedDest, std::function<void()> notShown) = 0;

    // Runs a dialog modally; returns its result code (QDialog::Accepted,
    // QDialog::Rejected or the code given to done()). Every modal dialog of
    // the shell and the module editors goes through here.
    virtual int Exec(QDialog& dialog) = 0;
};

// A dialog that is not made to be resized (no size grip, no resizable
// dialog with a sizing frame, no file dialog) keeps the size it opens with:
// window managers draw resize handles under every resizable window. Every
// dialog but the file dialog is made wide enough for its whole title first.
void FixSizeUnlessResizable(QDialog& dialog);

// The dialogs in use: the Qt ones unless a test installed others.
IAppDialogs& AppDialogs();
// Installs dialogs (nullptr restores the Qt ones). The caller keeps ownership.
void SetAppDialogs(IAppDialogs* dialogs);

// The manual "Morvalink.pdf" (for printing): beside the program, else in the
// working folder; the path beside the program when neither exists.
QString ManualPath();
// Opens "Morvalink.pdf" with the desktop's viewer; a missing manual, or one no
// viewer shows (once the opener says so), is reported, naming the file.
bool OpenManualPdf();
// Shows the manual in the program's help window at the chapter `namedDest`
// (empty: its start), so help works without a PDF viewer (widgets/HelpWindow.h).
bool OpenManual(const QString& namedDest);
// The view's and the dialogs' "Hilfe" buttons: the manual at its start.
void ShowManual();

// Qt implementation.
class CQtAppDialogs : public IAppDialogs {
public:
    // `opener` hands a document to the desktop's viewer (xdg-open).
    explicit CQtAppDialogs(QString opener = QStringLiteral("xdg-open"));
    QString GetOpenFileName(QWidget* parent, const QString& filter) override;
    QStringList GetOpenFileNames(QWidget* parent, const QString& filter) override;
    QString GetSaveFileName(QWidget* parent, const QString& suggested, const QString& filter,
                            const QString& defaultSuffix) override;
    void ShowAbout(QWidget* parent) override;
    bool EditAppendDbcList(QWidget* parent, std::vector<std::string>& files) override;
    bool StartDetached(const QString& program, const QStringList& arguments) override;
    bool OpenDocument(const QString& path, const QString& namedDest, std::function<void()> notShown) override;
    int Exec(QDialog& dialog) override;

    // Openers started that have not answered yet.
    static int RunningOpeners();

private:
    QString m_opener;
};
