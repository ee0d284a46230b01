/*
 * Builds one LogCalcChannel from the controls and puts it into the caller's list on OK. Values go
 * from the public members into the controls once, at the first show or OK, and from there straight
 * into the record; the members are not updated. The channel and time group lists are held by
 * reference and must outlive the dialog. The formula's length is checked while typing and again on
 * OK, because inserted and preset texts bypass the first check.
 */
#include "logger/qt/CalcFormulaDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "logger/qt/AlarmLimitsDlg.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

// Counted in QString units (UTF-16), not in bytes of the stored text. The message in accept()
// spells the number out as "500", so change both together.
constexpr int kFormulaLimit = 500;

} // namespace

CCalcFormulaDlg::CCalcFormulaDlg(std::vector<LogCalcChannel>& calcChannels, std::vector<LogCalcTable>& calcTables,
                                 std::optional<std::size_t> record, std::vector<LogTimeGroup>& timeGroups,
                                 std::vector<std::string> signalNames, QWidget* parent)
    : QDialog(parent), m_calcChannels(calcChannels), m_calcTables(calcTables), m_record(record),
      m_timeGroups(timeGroups), m_signalNames(std::move(signalNames)), m_name(new QLineEdit), m_unit(new QLineEdit),
      m_timeGroup(new QComboBox), m_rate(new QLineEdit), m_display(new QCheckBox(QStringLiteral("Display"))),
      m_minOn(new QCheckBox(QStringLiteral("Alarm Min"))), m_min(new QLineEdit),
      m_maxOn(new QCheckBox(QStringLiteral("Alarm Max"))), m_max(new QLineEdit), m_formula(new QPlainTextEdit),
      m_signal(new QComboBox), m_insert(new QPushButton(QStringLiteral("Einf\u00fcgen")))
{
    setWindowTitle(QStringLiteral("Formel"));
    m_timeGroup->setEditable(true);
    m_signal->setEditable(true);
    m_signal->setMinimumWidth(200);
    m_timeGroup->setMinimumWidth(160);
    auto* fields = new QGridLayout;
    int row = 0;
    // Places a label and its widget in the current row, then moves on. The alarm rows below do the
    // same by hand, with the check box in the label's place.
    auto add = [&](const char* label, QWidget* w) {
        fields->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
        fields->addWidget(w, row++, 1);
    };
    add("Name", m_name);
    add("Einheit", m_unit);
    add("Zeitschrieb", m_timeGroup);
    add("Update rate [Hz]", m_rate);
    fields->addWidget(m_display, row++, 1);
    fields->addWidget(m_minOn, row, 0);
    fields->addWidget(m_min, row++, 1);
    fields->addWidget(m_maxOn, row, 0);
    fields->addWidget(m_max, row++, 1);

    auto* formulaBox = new QGroupBox(QStringLiteral("Formel"));
    auto* f = new QGridLayout(formulaBox);
    f->addWidget(m_formula, 0, 0, 1, 3);
    f->addWidget(new QLabel(QStringLiteral("Signal, berechnetes Signal")), 1, 0);
    f->addWidget(m_signal, 1, 1);
    f->addWidget(m_insert, 1, 2);
    m_formula->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* top = new QHBoxLayout;
    top->addLayout(fields);
    top->addWidget(formulaBox, 1);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCalcFormulaDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCalcFormulaDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // Push buttons in a QDialog are auto-default unless told otherwise; this keeps Enter from
    // triggering an insertion.
    m_insert->setAutoDefault(false);
    connect(m_insert, &QPushButton::clicked, this, &CCalcFormulaDlg::OnInsert);
    connect(m_minOn, &QCheckBox::toggled, m_min, &QWidget::setEnabled);
    connect(m_maxOn, &QCheckBox::toggled, m_max, &QWidget::setEnabled);
    // The edit accepts no more typed characters than the formula may have.
    connect(m_formula, &QPlainTextEdit::textChanged, this, [this] {
        // Focus and m_inserting limit the undo to the user's own edits. undo() changes the text
        // and so enters this handler again, which then does nothing once the length is within the
        // limit.
        if (m_formula->toPlainText().size() > kFormulaLimit && m_formula->hasFocus() && !m_inserting)
            m_formula->undo();
    });
}

void CCalcFormulaDlg::InitDialog()
{
    m_initialised = true;
    m_name->setText(platform::ToQString(name));
    m_unit->setText(platform::ToQString(unit));
    m_rate->setText(NumberFieldText(updateRate));
    m_display->setChecked(display);
    m_minOn->setChecked(minimumOn);
    m_maxOn->setChecked(maximumOn);
    m_min->setText(NumberFieldText(alarmMinimum));
    m_max->setText(NumberFieldText(alarmMaximum));
    m_formula->setPlainText(platform::ToQString(formula));
    for (const std::string& s : m_signalNames)
        m_signal->addItem(platform::ToQString(s));
    for (const LogCalcChannel& c : m_calcChannels)
        m_signal->addItem(platform::ToQString(c.name));
    // Adding the first item to an empty combo box selects it, so the selection and the text are
    // cleared to start blank.
    m_signal->setCurrentIndex(-1);
    m_signal->setEditText(QString());
    for (const LogTimeGroup& g : m_timeGroups)
        m_timeGroup->addItem(platform::ToQString(g.name));
    // Must follow the addItem calls, which would put the first group's name in the edit. The text
    // need not match a listed group.
    m_timeGroup->setEditText(platform::ToQString(timeGroup));
    // Set directly because toggled stays silent when a box already had the wanted state.
    m_min->setEnabled(minimumOn);
    m_max->setEnabled(maximumOn);
}

void CCalcFormulaDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        InitDialog();
    QDialog::showEvent(event);
}

void CCalcFormulaDlg::OnInsert()
{
    // The text is appended at the end, wherever the cursor was. setPlainText raises textChanged at
    // once, so the flag has to be set around it; it also resets the cursor, hence the move to the
    // end afterwards.
    m_inserting = true;
    m_formula->setPlainText(m_formula->toPlainText() + m_signal->currentText());
    m_inserting = false;
    m_formula->moveCursor(QTextCursor::End);
    m_formula->ensureCursorVisible();
}

void CCalcFormulaDlg::accept()
{
    if (!m_initialised)
        InitDialog();
    double rate = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    // Checked in this order up to the first bad field; the list is still untouched on return.
    if (!ReadNumberField(m_rate, rate) || !ReadNumberField(m_min, lo) || !ReadNumberField(m_max, hi))
        return;
    if (m_formula->toPlainText().size() > kFormulaLimit) {
        platform::ShowMessage(FieldMessage(61716, "500"), "", platform::MB_OK | platform::MB_ICONWARNING);
        m_formula->setFocus();
        return;
    }
    LogCalcChannel c;
    c.operand1 = platform::FromQString(m_signal->currentText());
    c.name = platform::FromQString(m_name->text());
    c.display = m_display->isChecked() ? 1 : 0;
    c.unit = platform::FromQString(m_unit->text());
    c.timeGroup = platform::FromQString(m_timeGroup->currentText());
    c.updateRate = rate;
    c.minimum = lo;
    c.maximum = hi;
    // The minimum switch is bit 0x01 and the maximum switch bit 0x10, not 0x02: both on gives
    // 0x11, only the maximum gives 0x10.
    c.alarmOn = static_cast<uint8_t>((m_minOn->isChecked() ? 0x01 : 0) | (m_maxOn->isChecked() ? 0x10 : 0));
    c.formula = platform::FromQString(m_formula->toPlainText());
    // An edited record keeps its list position. A position past the end counts as new: 2 replaces
    // the last of three records, but with two records it appends.
    if (m_record && *m_record < m_calcChannels.size())
        m_calcChannels[*m_record] = c;
    else
        m_calcChannels.push_back(c);
    QDialog::accept();
}
