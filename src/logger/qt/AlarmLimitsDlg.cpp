/*
 * Lets the user edit a lower and an upper alarm limit, each with its own switch. The caller's
 * values sit in public members, go into the controls once, and come back when OK finds a number in
 * both fields. Cancelling leaves the members as they were. The free functions serve other number
 * fields too, such as those of the formula dialog.
 */
#include "logger/qt/AlarmLimitsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

// Fills the first "%1" only; a text without it comes back unchanged and `arg` is dropped.
std::string FieldMessage(uint32_t id, const std::string& arg)
{
    std::string text = platform::LoadStringResource(id);
    if (const std::size_t p = text.find("%1"); p != std::string::npos)
        text.replace(p, 2, arg);
    return text;
}

bool ReadNumberField(QLineEdit* field, double& out)
{
    // Parsed into a local, so `out` keeps its old value when the text is refused.
    double v = 0.0;
    if (platform::ParseDoubleStrict(platform::FromQString(field->text()), v)) {
        out = v;
        return true;
    }
    platform::ShowMessage(platform::LoadStringResource(61713), "", platform::MB_OK | platform::MB_ICONWARNING);
    field->setFocus();
    field->selectAll();
    return false;
}

QString NumberFieldText(double value)
{
    return platform::ToQString(platform::FormatDouble15(value));
}

CAlarmLimitsDlg::CAlarmLimitsDlg(QWidget* parent)
    : QDialog(parent), m_minOn(new QCheckBox(QStringLiteral("Minimal:"))),
      m_maxOn(new QCheckBox(QStringLiteral("Maximal:"))), m_min(new QLineEdit), m_max(new QLineEdit),
      m_physMin(new QLineEdit), m_physMax(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Minimale und maximale Alarmgrenzen"));
    auto* limits = new QGroupBox(QStringLiteral("Alarmgrenzen"));
    auto* l = new QGridLayout(limits);
    l->addWidget(m_minOn, 0, 0);
    l->addWidget(m_min, 0, 1);
    l->addWidget(m_maxOn, 1, 0);
    l->addWidget(m_max, 1, 1);
    auto* range = new QGroupBox(QStringLiteral("Physikalischer Me\u00dfbereich"));
    auto* r = new QGridLayout(range);
    r->addWidget(new QLabel(QStringLiteral("Minimal:")), 0, 0);
    r->addWidget(m_physMin, 0, 1);
    r->addWidget(new QLabel(QStringLiteral("Maximal:")), 1, 0);
    r->addWidget(m_physMax, 1, 1);
    // Display only: accept() reads neither of these fields back.
    m_physMin->setEnabled(false);
    m_physMax->setEnabled(false);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(limits);
    boxes->addWidget(range);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAlarmLimitsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAlarmLimitsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(buttons);
    connect(m_minOn, &QCheckBox::toggled, m_min, &QWidget::setEnabled);
    connect(m_maxOn, &QCheckBox::toggled, m_max, &QWidget::setEnabled);
}

void CAlarmLimitsDlg::LoadControls()
{
    m_min->setText(NumberFieldText(minimum));
    m_max->setText(NumberFieldText(maximum));
    m_physMin->setText(physicalMinimum);
    m_physMax->setText(physicalMaximum);
    m_minOn->setChecked(minimumOn);
    m_maxOn->setChecked(maximumOn);
    // toggled fires only on a change: with minimumOn false the box was already clear, so without
    // this call the field would stay enabled.
    m_min->setEnabled(minimumOn);
    m_max->setEnabled(maximumOn);
}

void CAlarmLimitsDlg::showEvent(QShowEvent* event)
{
    // Loads once, since a second show would otherwise overwrite what the user has typed.
    if (!m_loaded) {
        m_loaded = true;
        LoadControls();
    }
    QDialog::showEvent(event);
}

void CAlarmLimitsDlg::accept()
{
    // Covers an OK without a show before it, when the fields would still be empty.
    if (!m_loaded) {
        m_loaded = true;
        LoadControls();
    }
    double lo = 0.0;
    double hi = 0.0;
    // A switched-off limit must hold a number as well. The first bad field ends the check, so one
    // message appears and no member has changed yet.
    if (!ReadNumberField(m_min, lo) || !ReadNumberField(m_max, hi))
        return;
    minimum = lo;
    maximum = hi;
    minimumOn = m_minOn->isChecked();
    maximumOn = m_maxOn->isChecked();
    QDialog::accept();
}
