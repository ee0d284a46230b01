#include "widgets/AppDialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QProcess>
#include <QUrl>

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

bool CQtAppDialogs::OpenDocument(const QString& path, const QString&)
{
    // The desktop opener takes no place inside the document, so the viewer
    // opens the manual at its start.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
    const char* problem = nullptr;
    if (!QFileInfo(path).isFile())
        problem = apptext::kManualMissing;
    else if (!AppDialogs().OpenDocument(path, QString()))
        problem = apptext::kManualNotOpened;
    if (!problem)
        return true;
    const QString text = platform::ToQString(problem).arg(QDir::toNativeSeparators(path));
    platform::ShowMessage(platform::FromQString(text), AppString(IDS_APP_TITLE),
                          platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

bool OpenManual(const QString& namedDest)
{
    return ShowHelp(namedDest) != nullptr;
}

void ShowManual()
{
    OpenManual(QString());
}
