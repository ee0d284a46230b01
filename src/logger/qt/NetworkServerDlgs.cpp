/*
 * Builds three small input dialogs from shared row builders and checks the IP address when OK is
 * pressed. Each constructor adds its rows in the order they appear and calls FinishLayout at the
 * end, which adds the buttons. OK runs CServerDlgBase::accept, which has the address control fill
 * m_bytes and closes the dialog only if that worked; AddressText then formats m_bytes. Each of the
 * dialogs must call AddAddress, since accept uses the address control without a null check.
 */
#include "logger/qt/NetworkServerDlgs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "logger/qt/AlarmLimitsDlg.h"
#include "platform/PromptHooks.h"

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // Digits only; the range is checked on OK, where a message can say what is wrong.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            row->addWidget(new QLabel(QStringLiteral(".")));
        auto* f = new QLineEdit;
        f->setValidator(digits);
        f->setMaxLength(3);
        f->setAlignment(Qt::AlignCenter);
        f->setFixedWidth(f->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        row->addWidget(f);
        m_fields[static_cast<std::size_t>(i)] = f;
    }
    row->addStretch();
}

// Octets are written as they are read, so `out` is complete only when true comes back. Fields 10,
// 0, 300, 1 set `bad` to 2 and leave 10 and 0 in `out`, with its last two bytes as they were.
bool CIpAddressCtrl::Address(std::array<uint8_t, 4>* out, int* bad) const
{
    for (int i = 0; i < 4; ++i) {
        const QString text = m_fields[static_cast<std::size_t>(i)]->text().trimmed();
        bool ok = true;
        // toInt reports an empty text as an error, so a blank field needs its own way to 0.
        const int value = text.isEmpty() ? 0 : text.toInt(&ok);
        if (!ok || value < 0 || value > 255) {
            if (bad != nullptr)
                *bad = i;
            return false;
        }
        (*out)[static_cast<std::size_t>(i)] = static_cast<uint8_t>(value);
    }
    return true;
}

CServerDlgBase::CServerDlgBase(const QString& caption, QWidget* parent) : QDialog(parent), m_grid(new QGridLayout)
{
    setWindowTitle(caption);
}

QLineEdit* CServerDlgBase::AddEdit(const QString& label, int maxLength)
{
    // rowCount() is the index just past the last row, so rows stack in the order of the calls.
    const int row = m_grid->rowCount();
    auto* edit = new QLineEdit;
    edit->setMaxLength(maxLength);
    edit->setMinimumWidth(220);
    m_grid->addWidget(new QLabel(label), row, 0);
    m_grid->addWidget(edit, row, 1);
    return edit;
}

void CServerDlgBase::AddEncryptionBox()
{
    const int row = m_grid->rowCount();
    m_encryption = new QComboBox;
    m_encryption->setEditable(true);
    m_encryption->setInsertPolicy(QComboBox::NoInsert);
    m_encryption->addItems({QStringLiteral("Aus"), QStringLiteral("RSA")}); // sorted
    // lineEdit() is null until the box has been made editable, so setEditable must come first.
    m_encryption->lineEdit()->setMaxLength(20);
    // Filling an empty combo box selects its first entry. This undoes that, so the field starts
    // blank and not with "Aus".
    m_encryption->setCurrentIndex(-1);
    m_encryption->setEditText(QString());
    m_grid->addWidget(new QLabel(QStringLiteral("Verschl\u00fcsselungs-\nverfahren:")), row, 0);
    m_grid->addWidget(m_encryption, row, 1);
}

void CServerDlgBase::AddAddress(const QString& label)
{
    const int row = m_grid->rowCount();
    m_address = new CIpAddressCtrl;
    m_grid->addWidget(new QLabel(label), row, 0);
    m_grid->addWidget(m_address, row, 1);
}

void CServerDlgBase::FinishLayout()
{
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // accept is virtual, so the pointer to QDialog::accept still reaches the override that checks
    // the address.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    // Until now the grid layout and its widgets had no parent; from here the dialog owns them and
    // deletes them.
    layout->addLayout(m_grid);
    layout->addWidget(buttons);
}

void CServerDlgBase::SetEncryption(const QString& text)
{
    // The time server dialog has no encryption box; for it the call does nothing.
    if (m_encryption != nullptr)
        m_encryption->setEditText(text);
}

QString CServerDlgBase::AddressText() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(m_bytes[0]).arg(m_bytes[1]).arg(m_bytes[2]).arg(m_bytes[3]);
}

void CServerDlgBase::accept()
{
    int bad = 0;
    if (!m_address->Address(&m_bytes, &bad)) {
        // The message takes its lower bound from FieldMessage and its upper one here, the limits
        // of a single octet.
        std::string text = FieldMessage(61714, "0");
        if (const std::size_t p = text.find("%2"); p != std::string::npos)
            text.replace(p, 2, "255");
        platform::ShowMessage(text, "", platform::MB_OK | platform::MB_ICONWARNING);
        m_address->Field(bad)->setFocus();
        m_address->Field(bad)->selectAll();
        return;
    }
    QDialog::accept();
}

CAccessPointDlg::CAccessPointDlg(QWidget* parent) : CServerDlgBase(QStringLiteral("Accesspoint"), parent)
{
    m_ssid = AddEdit(QStringLiteral("SSID:"), 30);
    m_key = AddEdit(QStringLiteral("Schl\u00fcssel:"), 50);
    // Password mode hides the characters on screen only; text() still returns them as typed.
    m_key->setEchoMode(QLineEdit::Password);
    AddEncryptionBox();
    AddAddress(QStringLiteral("Logger IP:"));
    FinishLayout();
}

CFileServerDlg::CFileServerDlg(QWidget* parent) : CServerDlgBase(QStringLiteral("Dateiserver"), parent)
{
    m_user = AddEdit(QStringLiteral("Benutzer:"), 200);
    m_password = AddEdit(QStringLiteral("Passwort:"), 100);
    m_password->setEchoMode(QLineEdit::Password);
    m_dataDir = AddEdit(QStringLiteral("Datenverzeichnis:"), 200);
    m_configDir = AddEdit(QStringLiteral("Konfigurationsverzeichnis:"), 200);
    AddEncryptionBox();
    AddAddress(QStringLiteral("Server IP:"));
    FinishLayout();
}

CTimeServerDlg::CTimeServerDlg(QWidget* parent) : CServerDlgBase(QStringLiteral("Zeitserver"), parent)
{
    AddAddress(QStringLiteral("Zeitserver IP:"));
    FinishLayout();
}
