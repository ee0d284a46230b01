#include "widgets/AppDialogs.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QProcess>

#include "platform/Clock.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WindowTitle.h"
#include "widgets/AppStrings.h"
#include "widgets/HelpWindow.h"
#include "widgets/LanguageLibrary.h"
#include "widgets/ResizableDlg.h"
#include "widgets/ShellWindow.h"

namespace {
CQtAppDialogs g_qtDialogs;
IAppDialogs* g_dialogs = nullptr;
int g_runningOpeners = 0;
// How long after its start an opener's failure means that no program shows
// the document (xdg-open tries every way it knows within a second, several
// on a busy machine).
constexpr uint64_t kOpenerAnswerMs = 30000;
} // namespace

IAppDialogs& AppDialogs()
{
    return g_dialogs ? *g_dialogs : g_qtDialogs;
}
void SetAppDialogs(IAppDialogs* dialogs)
{
    g_dialogs = dialogs;
}

QString CQtAppDialogs::GetOpenFileName(QWidget* parent, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QStringList CQtAppDialogs::GetOpenFileNames(QWidget* parent, const QString& filter)
{
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (Exec(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString CQtAppDialogs::GetSaveFileName(QWidget* parent, const QString& suggested, const QString& filter,
                                       const QString& defaultSuffix)
{
    QFileDialog dialog(parent, QString(), suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (!suggested.isEmpty())
        dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

// Both dialogs belong to the shell, which installs them with itself.
void CQtAppDialogs::ShowAbout(QWidget* parent)
{
    if (IShellWindow* shell = ShellWindow())
        shell->ShowAbout(parent);
}

bool CQtAppDialogs::EditAppendDbcList(QWidget* parent, std::vector<std::string>& files)
{
    IShellWindow* shell = ShellWindow();
    return shell && shell->EditAppendDbcList(parent, files);
}

bool CQtAppDialogs::StartDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

CQtAppDialogs::CQtAppDialogs(QString opener) : m_opener(std::move(opener)) {}

int CQtAppDialogs::RunningOpeners()
{
    return g_runningOpeners;
}

bool CQtAppDialogs::OpenDocument(const QString& path, const QString&, std::function<void()> notShown)
{
    // The opener takes no place inside the document, so the viewer opens it at
    // its start. Its exit code tells whether it found a viewer (xdg-open: 3 or
    // 4 when none); starting it only would report success without one. The
    // answer comes through the event loop, so nothing waits here. A viewer
    // that xdg-open runs in the foreground keeps the opener running; an end
    // after the answer time is the viewer's. The process object is not
    // parented, so closing the program does not end the viewer.
    auto* opener = new QProcess;
    opener->setProgram(m_opener);
    opener->setArguments({path});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    const uint64_t started = platform::NowMs();
    auto ended = [opener, started, notShown = std::move(notShown)](bool failed) {
        --g_runningOpeners;
        opener->deleteLater();
        if (failed && notShown && platform::NowMs() - started <= kOpenerAnswerMs)
            notShown();
    };
    QObject::connect(opener, &QProcess::finished, opener, [ended](int code, QProcess::ExitStatus status) {
        ended(status != QProcess::NormalExit || code != 0);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended(true);
    });
    ++g_runningOpeners;
    opener->start();
    return true;
}

void FixSizeUnlessResizable(QDialog& dialog)
{
    if (qobject_cast<QFileDialog*>(&dialog) != nullptr)
        return;
    platform::KeepTitleWhole(dialog);
    if (dialog.isSizeGripEnabled())
        return;
    if (const auto* resizable = qobject_cast<CResizableDlg*>(&dialog); resizable && resizable->HasSizingFrame())
        return;
    if (QLayout* layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
    else
        dialog.setFixedSize(dialog.size());
}

int CQtAppDialogs::Exec(QDialog& dialog)
{
    FixSizeUnlessResizable(dialog);
    return dialog.exec();
}

QString ManualPath()
{
    const QString name = QStringLiteral("Morvalink.pdf");
    const QString programDir = ShellProgramDir();
    const QString beside = QDir(programDir).filePath(name);
    if (QFileInfo(beside).isFile())
        return beside;
    const QString working = QDir::current().filePath(name);
    return QFileInfo(working).isFile() ? working : beside;
}

bool OpenManualPdf()
{
    const QString path = ManualPath();
    const auto report = [path](const char* problem) {
        const QString text = platform::ToQString(problem).arg(QDir::toNativeSeparators(path));
        platform::ShowMessage(platform::FromQString(text), AppString(IDS_APP_TITLE),
                              platform::MB_OK | platform::MB_ICONWARNING);
    };
    if (!QFileInfo(path).isFile()) {
        report(apptext::kManualMissing);
        return false;
    }
    if (!AppDialogs().OpenDocument(path, QString(), [report] { report(apptext::kManualNotOpened); })) {
        report(apptext::kManualNotOpened);
        return false;
    }
    return true;
}

bool OpenManual(const QString& namedDest)
{
    return ShowHelp(namedDest) != nullptr;
}

void ShowManual()
{
    OpenManual(QString());
}
