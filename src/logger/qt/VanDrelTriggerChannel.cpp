/*
 * Two pages edit one shared vector of triggers and divide it by channel name: entries with
 * kMeasTriggerChannel belong to the measurement page, all others to the channel page. Each page
 * loads its part in OnSetActive and writes it back in OnKillActive, leaving the other part alone.
 * Between the two, new and edited values exist only in the controls, while deleting on the channel
 * page acts on the vector too. SetData only stores addresses and has to come before the first
 * activation.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "logger/qt/VanDrelTriggerShared.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

using namespace triggerpages;

namespace {

constexpr int kChannelGridPlaceholder = 1240;
// The last two columns hold numbers that link a row to other records: kTerm the id of its term,
// kId the id of the trigger itself.
enum Column : int32_t { kChannel, kTermName, kPre, kPost, kTerm, kId };

// Decides which of the two pages owns an entry; every loop and erase below relies on it to spare
// the other page's entries.
bool IsMeas(const LogChannelTrigger& t)
{
    return t.channel == kMeasTriggerChannel;
}

// Shows the stored signed value as unsigned, so -1 appears as 4294967295, which the input check on
// the way back accepts.
QString Unsigned(int32_t value)
{
    return QString::number(static_cast<uint32_t>(value));
}

} // namespace

// m_values starts as the preset and is replaced only by a successful accept.
CChannelTriggerDlg::CChannelTriggerDlg(const LoggerBusSignals* busSignals, const LoggerBusSettings* can,
                                       const std::vector<LogTriggerTerm>& terms, const Values& preset, QWidget* parent)
    : QDialog(parent), m_values(preset), m_channel(new QComboBox), m_term(new QComboBox), m_pre(new QLineEdit),
      m_post(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Kanaltrigger")); // not the template's placeholder "Dialog"
    m_channel->setEditable(true);
    m_channel->setMinimumWidth(240);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Kanal")), 0, 0);
    grid->addWidget(m_channel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Verkn\u00fcpfung")), 1, 0);
    grid->addWidget(m_term, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Pre Trigger [ms]")), 2, 0);
    grid->addWidget(m_pre, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Post Trigger [ms]")), 3, 0);
    grid->addWidget(m_post, 3, 1);
    LayOutDialog(this, grid);

    m_channel->addItems(TriggerChannels(busSignals, can));
    // The id travels as item data, so accept gets the id of the very item chosen, even if two
    // terms share a name.
    for (const LogTriggerTerm& t : terms)
        m_term->addItem(platform::ToQString(t.name), t.id);
    m_channel->setCurrentIndex(m_channel->findText(preset.channel));
    // A channel that is not among the choices is still shown as text, so OK keeps it.
    if (m_channel->currentIndex() < 0)
        m_channel->setEditText(preset.channel);
    // This box is not editable: if the preset term no longer exists, nothing is selected and
    // accept refuses until a term is picked.
    m_term->setCurrentIndex(m_term->findText(preset.termName));
    m_pre->setText(QString::number(preset.preTime));
    m_post->setText(QString::number(preset.postTime));
}

void CChannelTriggerDlg::accept()
{
    // The channel may be any non-empty text, but the term must be a list item because its id is
    // needed.
    if (m_channel->currentText().isEmpty() || m_term->currentIndex() < 0) {
        WarnFillAll();
        return;
    }
    uint32_t pre = 0;
    uint32_t post = 0;
    if (!ReadUnsignedField(m_pre, 0, 0xFFFFFFFFu, false, pre) ||
        !ReadUnsignedField(m_post, 0, 0xFFFFFFFFu, false, post))
        return;
    // Reached only when all input is valid, so a refused OK leaves the result untouched.
    m_values.channel = m_channel->currentText();
    m_values.termName = m_term->currentText();
    m_values.termId = m_term->currentData().toInt();
    m_values.preTime = pre;
    m_values.postTime = post;
    QDialog::accept();
}

CVandrelTriggerChannel::CVandrelTriggerChannel(QWidget* parent)
    : CLoggerPage(parent), m_grid(new CVanDrelGridTriggerChannel)
{
    auto* add = new QPushButton(QStringLiteral("Neu"));
    auto* edit = new QPushButton(QStringLiteral("Bearbeiten"));
    auto* remove = new QPushButton(QStringLiteral("L\u00f6schen"));
    // The buttons are not kept as members and stay as they are, so the handlers themselves must
    // cope with a missing row.
    LayOutTriggerPage(this, QStringLiteral("Kanal Trigger"), kChannelGridPlaceholder, m_grid, add, edit, remove);
    connect(add, &QPushButton::clicked, this, &CVandrelTriggerChannel::OnNew);
    connect(edit, &QPushButton::clicked, this, &CVandrelTriggerChannel::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CVandrelTriggerChannel::OnDelete);
}

// Does not touch the grid; the rows appear with the next OnSetActive. The four objects must
// outlive the page's use of them.
void CVandrelTriggerChannel::SetData(std::vector<LogChannelTrigger>& channelTriggers,
                                     const std::vector<LogTriggerTerm>& terms, const LoggerBusSignals& busSignals,
                                     const LoggerBusSettings& can)
{
    m_triggers = &channelTriggers;
    m_terms = &terms;
    m_busSignals = &busSignals;
    m_can = &can;
}

// Leaves kId alone: an edited row keeps its id, and a caller that adds a row has to write the id
// itself.
void CVandrelTriggerChannel::SetRow(int32_t row, const CChannelTriggerDlg::Values& v)
{
    m_grid->SetCellText(kChannel, row, v.channel);
    m_grid->SetCellText(kTermName, row, v.termName);
    m_grid->SetCellText(kPre, row, QString::number(v.preTime));
    m_grid->SetCellText(kPost, row, QString::number(v.postTime));
    m_grid->SetCellText(kTerm, row, Unsigned(v.termId));
}

// Rebuilds the rows from the vector, so grid changes not yet stored by OnKillActive are lost.
void CVandrelTriggerChannel::OnSetActive()
{
    m_grid->ClearSelection();
    m_grid->SetRowCount(0);
    if (m_triggers == nullptr)
        return;
    for (const LogChannelTrigger& t : *m_triggers) {
        if (IsMeas(t))
            continue;
        m_grid->AppendRow();
        const int32_t row = m_grid->GetRowCount() - 1;
        SetRow(row, {platform::ToQString(t.channel), platform::ToQString(t.termName), t.termIndex,
                     static_cast<uint32_t>(t.preTime), static_cast<uint32_t>(t.postTime)});
        // The precision pads the id to at least six digits: 7 becomes "000007".
        m_grid->SetCellText(kId, row, platform::ToQString(platform::FormatC("%.06u", static_cast<uint32_t>(t.id))));
    }
    m_grid->Repaint();
    m_activated = true;
}

// Replaces all channel triggers in the vector by the grid rows. The grid must have been filled by
// OnSetActive first, since an empty one would empty this part of the vector. Leaving this page is
// never refused.
bool CVandrelTriggerChannel::OnKillActive()
{
    if (m_triggers == nullptr)
        return true;
    // The measurement trigger stays where it is; the rows follow the list.
    std::erase_if(*m_triggers, [](const LogChannelTrigger& t) { return !IsMeas(t); });
    for (int32_t row = 0; row < m_grid->GetRowCount(); ++row) {
        // Each record is rebuilt from its six cells alone, so a further field would need a column
        // of its own to survive.
        LogChannelTrigger t;
        t.channel = platform::FromQString(LoggerGridText(*m_grid, kChannel, row));
        t.termName = platform::FromQString(LoggerGridText(*m_grid, kTermName, row));
        // The times wrap as the stored keys do: 4294967295 stays -1.
        t.preTime = CellInt(*m_grid, kPre, row);
        t.postTime = CellInt(*m_grid, kPost, row);
        t.termIndex = CellInt(*m_grid, kTerm, row);
        t.id = CellInt(*m_grid, kId, row);
        m_triggers->push_back(std::move(t));
    }
    return true;
}

void CVandrelTriggerChannel::OnNew()
{
    if (m_triggers == nullptr)
        return;
    CChannelTriggerDlg dialog(m_busSignals, m_can, *m_terms, {}, this);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    // The largest id + 1 (of the list and the rows not yet stored), so ids never repeat.
    int32_t id = -1;
    // Starting from -1, the first trigger gets id 0. With 3 as the largest id in the vector and 5
    // in the grid, the new one gets 6.
    for (const LogChannelTrigger& t : *m_triggers)
        if (!IsMeas(t))
            id = std::max(id, t.id);
    for (int32_t row = 0; row < m_grid->GetRowCount(); ++row)
        id = std::max(id, CellInt(*m_grid, kId, row));
    // The new trigger exists only as a row until OnKillActive stores it.
    m_grid->AppendRow();
    const int32_t row = m_grid->GetRowCount() - 1;
    SetRow(row, dialog.Result());
    m_grid->SetCellText(kId, row, QString::number(static_cast<uint32_t>(id + 1)));
    m_grid->ClearSelection();
    m_grid->Repaint();
}

void CVandrelTriggerChannel::OnEdit()
{
    const int32_t row = m_grid->GetCurrentRow();
    if (m_triggers == nullptr || row < 0 || row >= m_grid->GetRowCount())
        return;
    // The term id is left out of the preset because the dialog selects the term by name and
    // returns the id of the chosen item.
    CChannelTriggerDlg::Values preset;
    preset.channel = LoggerGridText(*m_grid, kChannel, row);
    preset.termName = LoggerGridText(*m_grid, kTermName, row);
    preset.preTime = static_cast<uint32_t>(CellInt(*m_grid, kPre, row));
    preset.postTime = static_cast<uint32_t>(CellInt(*m_grid, kPost, row));
    CChannelTriggerDlg dialog(m_busSignals, m_can, *m_terms, preset, this);
    // Cancel leaves the row as it was. The row number is still valid here, as no rows are added or
    // removed in between.
    if (AppDialogs().Exec(dialog) == QDialog::Accepted)
        SetRow(row, dialog.Result());
    m_grid->ClearSelection();
    m_grid->Repaint();
}

void CVandrelTriggerChannel::OnDelete()
{
    if (m_triggers == nullptr)
        return;
    // The id alone is not enough to match: the measurement trigger may carry the same number and
    // must not be deleted with a row.
    DeleteRowsAndEntries(*m_grid, kId, SelectedRows(*m_grid), *m_triggers,
                         [](const LogChannelTrigger& t, int32_t id) { return !IsMeas(t) && t.id == id; });
}

CVandrelTriggerMeas::CVandrelTriggerMeas(QWidget* parent)
    : CLoggerPage(parent), m_check(new QCheckBox(QStringLiteral("Messtrigger"))), m_term(new QComboBox),
      m_post(new QLineEdit), m_pre(new QLineEdit), m_termLabel(new QLabel(QStringLiteral("Verkn\u00fcpfung"))),
      m_postLabel(new QLabel(QStringLiteral("Post Trigger [ms]")))
{
    m_term->setMinimumWidth(240);
    auto* box = new QGroupBox(QStringLiteral("Mess Trigger"));
    auto* grid = new QGridLayout(box);
    grid->addWidget(m_check, 0, 0, 1, 2);
    grid->addWidget(m_termLabel, 1, 0);
    grid->addWidget(m_term, 1, 1);
    grid->addWidget(m_postLabel, 2, 0);
    grid->addWidget(m_post, 2, 1);
    grid->addWidget(m_pre, 3, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);
    m_pre->hide(); // the pre-trigger time of the measurement is not edited
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box, 1);
    EnableControls(false);
    // clicked fires on user action only, so setChecked in OnSetActive does not run OnMeasTrigger.
    connect(m_check, &QCheckBox::clicked, this, &CVandrelTriggerMeas::OnMeasTrigger);
}

void CVandrelTriggerMeas::SetData(std::vector<LogChannelTrigger>& channelTriggers,
                                  const std::vector<LogTriggerTerm>& terms)
{
    m_triggers = &channelTriggers;
    m_terms = &terms;
}

void CVandrelTriggerMeas::EnableControls(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_term, m_post, m_pre, m_termLabel, m_postLabel})
        w->setEnabled(on);
}

void CVandrelTriggerMeas::OnSetActive()
{
    m_term->clear();
    if (m_triggers == nullptr)
        return;
    // The item reads as id, space, name, for example "12 Start". OnKillActive takes the id from
    // the text before the first space, so this format must stay.
    for (const LogTriggerTerm& t : *m_terms)
        m_term->addItem(QStringLiteral("%1 %2").arg(static_cast<uint32_t>(t.id)).arg(platform::ToQString(t.name)));
    // Looked for in the whole list, so that one not at the head is shown too.
    const auto meas = std::find_if(m_triggers->begin(), m_triggers->end(), IsMeas);
    if (meas != m_triggers->end()) {
        EnableControls(true);
        m_check->setChecked(true);
        m_post->setText(Unsigned(meas->postTime));
        m_pre->setText(Unsigned(meas->preTime));
        // The space belongs to the prefix: id 1 gives "1 ", which does not match "12 Start".
        const QString prefix = Unsigned(meas->termIndex) + QLatin1Char(' ');
        int at = -1;
        for (int i = 0; i < m_term->count() && at < 0; ++i)
            if (m_term->itemText(i).startsWith(prefix))
                at = i;
        // If the term is gone, at is still -1. The box then shows no selection, and OnKillActive
        // asks for one before the page can be left.
        m_term->setCurrentIndex(at);
    } else {
        EnableControls(false);
        m_check->setChecked(false);
        m_post->setText(QStringLiteral("0"));
        m_pre->setText(QStringLiteral("0"));
        m_term->setCurrentIndex(-1);
    }
    m_activated = true;
}

// Unticking clears the inputs at once, but the stored trigger goes only in OnKillActive. After
// ticking, a term still has to be chosen.
void CVandrelTriggerMeas::OnMeasTrigger()
{
    const bool on = m_check->isChecked();
    EnableControls(on);
    if (!on) {
        m_post->setText(QStringLiteral("0"));
        m_pre->setText(QStringLiteral("0"));
        m_term->setCurrentIndex(-1);
    }
}

// Turns the controls into at most one measurement trigger. It returns false on incomplete or
// invalid input, before the vector is changed.
bool CVandrelTriggerMeas::OnKillActive()
{
    if (m_triggers == nullptr)
        return true;
    if (!m_check->isChecked()) {
        EnableControls(false);
        // Unticked means no measurement trigger; the channel triggers stay.
        std::erase_if(*m_triggers, IsMeas);
        return true;
    }
    if (m_term->currentIndex() < 0) {
        WarnFillAll();
        return false;
    }
    uint32_t post = 0;
    uint32_t pre = 0;
    // The hidden pre-trigger field is read as well, which carries the stored time through
    // unchanged.
    if (!ReadUnsignedField(m_post, 0, 0xFFFFFFFFu, false, post) ||
        !ReadUnsignedField(m_pre, 0, 0xFFFFFFFFu, false, pre))
        return false;
    LogChannelTrigger record;
    record.channel = kMeasTriggerChannel;
    const QString item = m_term->currentText();
    // "12 Start" has its first space at index 2, so the left part is "12" and the term id 12.
    record.termIndex = platform::ProfileLeadingInt(platform::FromQString(item.left(item.indexOf(QLatin1Char(' ')))));
    // Values above 2147483647 wrap to negative ones: 4294967295 is stored as -1, the reverse of
    // Unsigned.
    record.postTime = static_cast<int32_t>(post);
    record.preTime = static_cast<int32_t>(pre);
    // One measurement trigger, at the head; it keeps the id it had.
    const auto old = std::find_if(m_triggers->begin(), m_triggers->end(), IsMeas);
    // The id has to be copied before the erase below, which invalidates the iterator. Without an
    // earlier trigger the record keeps its default id.
    if (old != m_triggers->end())
        record.id = old->id;
    // Removes every measurement trigger, so several in the vector shrink to the one inserted next.
    std::erase_if(*m_triggers, IsMeas);
    m_triggers->insert(m_triggers->begin(), std::move(record));
    return true;
}
