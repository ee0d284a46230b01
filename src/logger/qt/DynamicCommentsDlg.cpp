/*
 * Edits the comment lists, the odometer signal and the selection mode of one logger settings
 * record. The constructor fills the controls from the record, and accept() writes them back, so
 * cancelling changes nothing. The record is held by reference and must outlive the dialog, while
 * the signal names are copied. Two helpers convert line ends in each direction.
 */
#include "logger/qt/DynamicCommentsDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/QtText.h"

QString EditTextOfLines(const std::string& recordText)
{
    QString text = platform::ToQString(recordText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// CR LF is reduced to LF first so that no CR is doubled: "a\r\nb" becomes "a\nb" and then "a\r\nb"
// again, where the second step alone would give "a\r\r\nb".
std::string RecordTextOfLines(const QString& editText)
{
    QString text = editText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return platform::FromQString(text);
}

CDynamicCommentsDlg::CDynamicCommentsDlg(LogCanSettings& record, const DbcSignalList& signalList, QWidget* parent)
    : QDialog(parent), m_record(record), m_list1(new QPlainTextEdit), m_list2(new QPlainTextEdit),
      m_distance(new QComboBox), m_atDisplay(new QRadioButton(QStringLiteral("Auswahl am Display"))),
      m_atEvaluation(new QRadioButton(QStringLiteral("Auswahl bei Auswertung")))
{
    setWindowTitle(QStringLiteral("Dynamische Kommentare"));
    m_distance->setEditable(true);
    // Otherwise Enter would add the typed text to the list, and accept() would then take it for a
    // real signal.
    m_distance->setInsertPolicy(QComboBox::NoInsert);
    m_distance->setMinimumWidth(260);

    QStringList names;
    for (const DbcSignal& s : signalList)
        names.push_back(platform::ToQString(s.signalName));
    // Names that differ only in case compare equal and keep their order from the signal list.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_distance->addItems(names);
    // Only the stored signal itself is selected: a mere prefix would make OK
    // store another signal (or, for an empty name, the first one).
    const int index = record.distanceSignal.empty() ? -1
                                                    : m_distance->findText(platform::ToQString(record.distanceSignal),
                                                                           Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored signal that is not offered shows as blank; OK then keeps it, since blank text
    // matches no named entry.
    m_distance->setCurrentIndex(index);
    if (index < 0)
        m_distance->setEditText(QString());

    m_list1->setPlainText(EditTextOfLines(record.commentOptions1));
    m_list2->setPlainText(EditTextOfLines(record.commentOptions2));
    (record.shiftMode == 1 ? m_atDisplay : m_atEvaluation)->setChecked(true);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    // accept is virtual, so the override below runs although the base class is named here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Kommentar Liste1 (z.B.Schichten)")));
    layout->addWidget(m_list1);
    layout->addWidget(new QLabel(QStringLiteral("Kommentar Liste2 (z.B.Strecken)")));
    layout->addWidget(m_list2);
    layout->addWidget(new QLabel(QStringLiteral("Kilometerz\u00e4hler Fahrzeug")));
    layout->addWidget(m_distance);
    layout->addWidget(m_atDisplay);
    layout->addWidget(m_atEvaluation);
    layout->addWidget(buttons);
    resize(380, 420);
}

void CDynamicCommentsDlg::accept()
{
    // Only an entry of the list is taken; a typed text that names none keeps the stored signal.
    const int index = m_distance->findText(m_distance->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_record.distanceSignal = platform::FromQString(m_distance->itemText(index));
    // Both lists are written back in full, so an emptied edit clears the stored list.
    m_record.commentOptions1 = RecordTextOfLines(m_list1->toPlainText());
    m_record.commentOptions2 = RecordTextOfLines(m_list2->toPlainText());
    // The constructor shows any mode but 1 as evaluation, so a stored 2 becomes 0 on OK even if
    // the user touches neither button.
    if (m_atDisplay->isChecked())
        m_record.shiftMode = 1;
    else if (m_atEvaluation->isChecked())
        m_record.shiftMode = 0;
    QDialog::accept();
}
