/*
 * Gives the application one replaceable access point for its dialogs, file choosers and desktop
 * calls. Callers go through AppDialogs(), which picks an installed replacement or else the Qt
 * implementation below. The choice is made anew on each call, so a replacement takes effect at
 * once.
 */
#include "app/AppDialogs.h"

#include <QDir>

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AppStrings.h"
#include "dbc/qt/AppendDbcDlg.h"
#include "platform/qt/QtText.h"

namespace {
CQtAppDialogs g_qtDialogs;
IAppDialogs* g_dialogs = nullptr;
}  // namespace

IAppDialogs& AppDialogs() { return g_dialogs ? *g_dialogs : g_qtDialogs; }
// Only the pointer is kept, so the object must outlive its installation; nullptr brings the Qt
// dialogs back.
void SetAppDialogs(IAppDialogs* dialogs) { g_dialogs = dialogs; }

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
    // Completes a name typed without an extension: "plan" with suffix "abc" comes back as
    // "plan.abc".
    dialog.setDefaultSuffix(defaultSuffix);
    if (!suggested.isEmpty())
        dialog.selectFile(suggested);
    // Cancelling gives an empty string, which callers must take as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

void CQtAppDialogs::ShowAbout(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(platform::ToQString(apptext::kAboutCaption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* version = new QLabel(platform::ToQString(apptext::kAboutVersion), &dialog);
    version->setObjectName(QStringLiteral("about1253"));
    layout->addWidget(version);
    layout->addWidget(new QLabel(platform::ToQString(apptext::kAboutNotice), &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.exec();
}

bool CQtAppDialogs::EditAppendDbcList(QWidget* parent, std::vector<std::string>& files)
{
    CAppendDbcDlg dialog(files, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's list is replaced only after OK; cancelling leaves it as it was.
    files = dialog.GetFileList();
    return true;
}

bool CQtAppDialogs::StartDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The null devices keep the child off this program's standard streams. It outlives the local
    // QProcess, and true means only that it started, not that it succeeded.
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

int CQtAppDialogs::Exec(QDialog& dialog) { return dialog.exec(); }

// The manual is looked up in the current working directory, so the result depends on where the
// process stands at the call.
void ShowManual()
{
    AppDialogs().OpenDocument(QDir::current().filePath(QStringLiteral("Morvalink.pdf")), QString());
}
