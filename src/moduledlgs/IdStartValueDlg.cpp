/*
 * Lets the user enter one whole number and keeps it for Value(), which returns the initial number
 * until an entry passes the check, and so also after cancelling.
 */
#include "moduledlgs/IdStartValueDlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "moduledlgs/ModuleDlg.h"
#include "widgets/DialogChecks.h"
#include "widgets/DialogControls.h"

CIdStartValueDlg::CIdStartValueDlg(int initial, QWidget* parent) : QDialog(parent), m_value(initial)
{
    setWindowTitle(QStringLiteral("Startwert des Identifier"));
    m_edit = NewControl<QLineEdit>(this, IDC_START_VALUE, QString::number(initial));
    m_edit->setGeometry(DluRect(7, 7, 80, 12));
    QPushButton* ok = NewButton(this, kIdOk, "OK");
    ok->setGeometry(DluRect(95, 7, 50, 14));
    ok->setDefault(true);
    NewButton(this, kIdCancel, "Abbrechen")->setGeometry(DluRect(95, 24, 50, 14));
    setFixedSize(DluRect(0, 0, 152, 45).size());
    // accept is virtual, so this connection runs the range check below.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(findChild<QPushButton*>(QString::number(kIdCancel)), &QPushButton::clicked, this, &QDialog::reject);
}

void CIdStartValueDlg::accept()
{
    int32_t value = 0;
    // A refused entry keeps the dialog open with the range message shown.
    if (!CheckIntegerEntry(m_edit->text(), "Startwert des Identifier", 1, 65534, value)) {
        m_edit->setFocus();
        return;
    }
    m_value = value;
    QDialog::accept();
}
