/*
 * Asks for a password once and hands the typed text to a replaceable check. A match closes the
 * dialog as accepted; anything else shows the failure message and closes it as cancelled, so
 * another try needs a new run.
 */
#include "app/PasswordDlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/ServicePassword.h"
#include "platform/PromptHooks.h"
#include "widgets/DialogControls.h"
#include "widgets/HelpChapters.h"
#include "widgets/HelpWindow.h"

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent), m_check(CheckServicePassword)
{
    setWindowTitle(platform::ToQString("Passwort eingeben"));
    SetHelpChapter(this, HelpChapter::kServicePassword);
    auto* layout = new QVBoxLayout(this);
    m_edit = NewControl<QLineEdit>(this, IDC_PASSWORD);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setMinimumWidth(220);
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = NewButton(this, kIdOk, "OK");
    ok->setDefault(true);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(NewButton(this, kIdCancel, "Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPasswordDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPasswordDlg::reject);
    layout->addWidget(buttons);
}

CPasswordDlg::~CPasswordDlg() = default;

// Read only when a check fails, so call it before the dialog runs; otherwise the default texts
// from the class are shown.
void CPasswordDlg::SetFailureMessage(const std::string& text, const std::string& caption)
{
    m_failureText = text;
    m_failureCaption = caption;
}

void CPasswordDlg::accept()
{
    const QString typed = m_edit->text();
    m_edit->clear(); // the typed text is not kept beyond the check
    // An empty m_check counts as a wrong password; calling an empty std::function would throw.
    if (m_check && m_check(typed)) {
        QDialog::accept();
        return;
    }
    platform::ShowMessage(m_failureText, m_failureCaption, platform::MB_OK);
    reject();
}
