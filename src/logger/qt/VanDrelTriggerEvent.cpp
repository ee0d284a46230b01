/*
 * Lets the user list, add, change and delete trigger events, with the grid's cell texts as the
 * working copy. OnSetActive turns the records into German texts, the dialog exchanges such texts
 * with the page, and OnKillActive turns the rows back into records by looking each text up in the
 * same lists. A code is therefore a text's position in its list. SetData has to come first, since
 * without an event list the page shows no rows and changes nothing. Terms refer to events by id,
 * so ids survive edits and are checked before deletions.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "logger/RangeHint.h"
#include "logger/qt/AlarmLimitsDlg.h"
#include "logger/qt/VanDrelTriggerShared.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

using namespace triggerpages;

namespace {

constexpr int kEventGridPlaceholder = 1252;
enum EventColumn : int32_t { kEventChannel, kEventType, kCondition, kValue, kRange, kEventId };

const QString kFlanke = QStringLiteral("Flanke");
const QString kWert = QStringLiteral("Wert");
const QString kUpdate = QStringLiteral("Update");
const QString kTimeout = QStringLiteral("Timeout");
const QString kErrorFrame = QStringLiteral("Error Frame");

// The position is the type code stored in the record, for example "Update" is 2. Reordering the
// list would change the meaning of existing records; a new type also needs a look at every
// comparison with 0, 1, 3 and 4 below.
const QStringList& TypeTexts()
{
    static const QStringList texts{kFlanke, kWert, kUpdate, kTimeout, kErrorFrame};
    return texts;
}

// Condition texts by code, per type (types without a condition: none).
QStringList ConditionTexts(int type)
{
    // A condition code only has meaning together with its type: code 1 is "steigend" for type 0
    // but "größer" for type 1.
    switch (type) {
    case 0:
        return {QStringLiteral("fallend"), QStringLiteral("steigend")};
    case 1:
        return {QStringLiteral("gleich"), QStringLiteral("gr\u00f6\u00dfer"), QStringLiteral("kleiner"),
                QStringLiteral("ungleich")};
    case 3:
        return {QStringLiteral("wahr"), QStringLiteral("falsch")};
    default:
        return {};
    }
}

int EventTypeCode(const QString& text)
{
    const int at = static_cast<int>(TypeTexts().indexOf(text));
    return at < 0 ? 4 : at; // an unknown type text counts as no condition at all
}

bool IsRawChannel(const QString& channel)
{
    // The whole name has to match, including case.
    static const QStringList raw{QStringLiteral("RAWCAN1"), QStringLiteral("RAWCAN2"), QStringLiteral("RAWCAN3"),
                                 QStringLiteral("RAWCAN4")};
    return raw.contains(channel);
}

// "min  max unit" of the channel's value range; empty for a channel none of
// the first four buses' signal lists holds.
QString RangeText(const LoggerBusSignals* busSignals, const QString& channel)
{
    if (busSignals == nullptr)
        return {};
    const std::string name = platform::FromQString(channel);
    // The first match wins, so a name present on two buses shows the range from the lower bus
    // index.
    for (std::size_t n = 0; n < 4; ++n)
        for (const DbcSignal& s : (*busSignals)[n])
            if (s.signalName == name) {
                const SignalValueRange r = ValueRangeOf(s.isSigned != 0, s.bitLength, s.factor, s.offset);
                // The unit follows the maximum only.
                return platform::ToQString(RangeHintText(r.minimum, "") + " " + RangeHintText(r.maximum, s.unit));
            }
    return {};
}

QString ValueText(double value)
{
    // Gives six decimals, so 2.5 becomes "2.500000". OnKillActive reads the value back from this
    // text, so digits beyond the sixth decimal do not reach the record.
    return platform::ToQString(platform::FormatC("%f", value));
}

// Fills a combo with texts, each carrying its code.
void FillCodes(QComboBox* box, const QStringList& texts)
{
    // Clearing first lets the handlers call this again on each new choice without piling up items.
    box->clear();
    for (int i = 0; i < texts.size(); ++i)
        box->addItem(texts[i], i);
}

// Sorted as a sorting list control shows them.
void FillSorted(QComboBox* box, QStringList texts)
{
    // The order before sorting is kept because it defines the codes. Each item carries its index
    // from here, not its place in the sorted list, which requires the texts to be distinct.
    const QStringList byCode = texts;
    std::sort(texts.begin(), texts.end(),
              [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    box->clear();
    for (const QString& t : texts)
        box->addItem(t, byCode.indexOf(t));
}

} // namespace

// The signal lists are kept by pointer for later range lookups, so they must outlive the dialog.
// The fields unlock in steps: a channel opens the type, a type the condition, and a condition the
// value where the type has one.
CTriggerEventDlg::CTriggerEventDlg(const LoggerBusSignals* busSignals, const LoggerBusSettings* can, bool edit,
                                   const Texts& texts, QWidget* parent)
    : QDialog(parent), m_busSignals(busSignals), m_texts(texts), m_channel(new QComboBox), m_type(new QComboBox),
      m_condition(new QComboBox), m_value(new QLineEdit), m_range(new QLabel), m_conditionLabel(new QLabel),
      m_valueLabel(new QLabel)
{
    setWindowTitle(QStringLiteral("Trigger Ereignis"));
    m_conditionLabel->setText(QStringLiteral("Bedingung"));
    m_valueLabel->setText(QStringLiteral("Wert"));
    m_channel->setMinimumWidth(240);
    m_range->setMinimumWidth(200);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Kanal")), 0, 0);
    grid->addWidget(m_channel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Typ")), 1, 0);
    grid->addWidget(m_type, 1, 1);
    grid->addWidget(m_conditionLabel, 2, 0);
    grid->addWidget(m_condition, 2, 1);
    grid->addWidget(m_valueLabel, 3, 0);
    grid->addWidget(m_value, 3, 1);
    grid->addWidget(m_range, 4, 1);
    LayOutDialog(this, grid);

    m_channel->addItems(TriggerChannels(busSignals, can));
    // Qt selects the first item when an empty combo is filled. Resetting to -1 makes the user
    // choose, and accept() refuses until that is done.
    m_channel->setCurrentIndex(-1);
    m_type->setEnabled(false);
    m_condition->setEnabled(false);
    m_conditionLabel->setEnabled(false);
    m_value->setEnabled(false);
    m_valueLabel->setEnabled(false);
    m_range->hide();
    // Replays the user's steps in order, because each handler fills the box that the next findText
    // searches. If the stored channel is no longer offered, findText gives -1, the type box stays
    // empty and the later steps find nothing, so the user has to start with a channel.
    if (edit) {
        m_channel->setCurrentIndex(m_channel->findText(texts.channel));
        OnChannelChosen();
        m_type->setCurrentIndex(m_type->findText(texts.type));
        OnTypeChosen();
        m_condition->setCurrentIndex(m_condition->findText(texts.condition));
        OnConditionChosen();
        // Enabled by now only if the type is 0 or 1 and its condition was found.
        if (m_value->isEnabled())
            m_value->setText(texts.value);
    }
    // The activated signal fires on a user's choice, not on setCurrentIndex, which is why the
    // presetting above calls the handlers itself.
    connect(m_channel, &QComboBox::activated, this, &CTriggerEventDlg::OnChannelChosen);
    connect(m_type, &QComboBox::activated, this, &CTriggerEventDlg::OnTypeChosen);
    connect(m_condition, &QComboBox::activated, this, &CTriggerEventDlg::OnConditionChosen);
}

// Falls back to the state before a type was chosen, because the types on offer depend on the
// channel and the range belongs to the old one.
void CTriggerEventDlg::OnChannelChosen()
{
    m_condition->setEnabled(false);
    m_conditionLabel->setEnabled(false);
    m_value->setEnabled(false);
    m_valueLabel->setEnabled(false);
    m_range->hide();
    m_condition->clear();
    if (m_channel->currentIndex() < 0)
        return;
    m_type->setEnabled(true);
    // A raw channel offers just "Error Frame", which is preselected. It needs neither condition
    // nor value, so the dialog can be accepted at once.
    if (IsRawChannel(m_channel->currentText())) {
        m_type->clear();
        m_type->addItem(kErrorFrame, 4);
        m_type->setCurrentIndex(0);
        m_value->clear();
        m_range->clear();
        return;
    }
    // Other channels get codes 0 to 3, without "Error Frame". A number already typed stays in the
    // disabled value field and is shown for use again if the next type takes a value.
    m_type->clear();
    for (int i = 0; i < 4; ++i)
        m_type->addItem(TypeTexts()[i], i);
    m_type->setCurrentIndex(-1);
}

void CTriggerEventDlg::OnTypeChosen()
{
    // The code is taken from the item data, not the index: on a raw channel "Error Frame" sits at
    // index 0 but has code 4. No selection gives -1, which matches no type.
    const int type = m_type->currentIndex() < 0 ? -1 : m_type->currentData().toInt();
    const bool withValue = type == 0 || type == 1;
    if (type == 1)
        FillSorted(m_condition, ConditionTexts(1));
    else
        FillCodes(m_condition, ConditionTexts(type));
    m_condition->setCurrentIndex(-1);
    // Types 2 and 4 have no condition texts, so an empty box means there is nothing to choose.
    const bool withCondition = m_condition->count() > 0;
    m_condition->setEnabled(withCondition);
    m_conditionLabel->setEnabled(withCondition);
    // Only locks and empties the value. Unlocking is left to OnConditionChosen, so a change
    // between types 0 and 1 keeps the field as it was, while the condition must be chosen anew.
    if (!withValue) {
        m_value->setEnabled(false);
        m_valueLabel->setEnabled(false);
        m_range->hide();
        m_value->clear();
        m_range->clear();
    }
}

void CTriggerEventDlg::OnConditionChosen()
{
    const int type = m_type->currentIndex() < 0 ? -1 : m_type->currentData().toInt();
    // Type 3 has a condition but no value, so it stops here as well.
    if ((type != 0 && type != 1) || m_condition->currentIndex() < 0)
        return;
    m_value->setEnabled(true);
    m_valueLabel->setEnabled(true);
    m_range->setText(RangeText(m_busSignals, m_channel->currentText()));
    m_range->show();
}

void CTriggerEventDlg::accept()
{
    const int type = m_type->currentIndex() < 0 ? -1 : m_type->currentData().toInt();
    // Has to agree with ConditionTexts: these are the types for which it returns texts.
    const bool needsCondition = type == 0 || type == 1 || type == 3;
    if (m_channel->currentIndex() < 0 || type < 0 || (needsCondition && m_condition->currentIndex() < 0)) {
        WarnFillAll();
        return;
    }
    double value = 0.0;
    // The text is parsed only for types with a value; for the others the field is disabled and its
    // content ignored.
    if ((type == 0 || type == 1) &&
        !platform::ParseDoubleStrict(platform::FromQString(m_value->text().trimmed()), value)) {
        Warn(FieldMessage(61713));
        m_value->setFocus();
        m_value->selectAll();
        return;
    }
    // Results are stored only after all checks have passed, so a refused or cancelled dialog
    // leaves the preset texts untouched. The value is rewritten from the parsed number, "12.5"
    // becoming "12.500000", and parts the type does not use are emptied.
    m_texts.channel = m_channel->currentText();
    m_texts.type = m_type->currentText();
    m_texts.condition = needsCondition ? m_condition->currentText() : QString();
    m_texts.value = type == 0 || type == 1 ? ValueText(value) : QString();
    m_texts.range = type == 0 || type == 1 ? m_range->text() : QString();
    QDialog::accept();
}

CVandrelTriggerEvent::CVandrelTriggerEvent(QWidget* parent) : CLoggerPage(parent), m_grid(new CVanDrelGridTriggerEvent)
{
    auto* add = new QPushButton(QStringLiteral("Neu"));
    auto* edit = new QPushButton(QStringLiteral("Bearbeiten"));
    auto* remove = new QPushButton(QStringLiteral("L\u00f6schen"));
    LayOutTriggerPage(this, QStringLiteral("Trigger Ereignisse"), kEventGridPlaceholder, m_grid, add, edit, remove);
    connect(add, &QPushButton::clicked, this, &CVandrelTriggerEvent::OnNew);
    connect(edit, &QPushButton::clicked, this, &CVandrelTriggerEvent::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CVandrelTriggerEvent::OnDelete);
    m_grid->onDoubleClick = [this] { OnEdit(); };
    // Rows can also be deleted by the grid's own popup command, which must pass the same check as
    // the delete button.
    m_grid->mayDeleteRows = [this](const std::vector<int32_t>& rows) { return MayDelete(rows); };
}

// Only the addresses are kept, so the lists must outlive their use by the page. The grid is not
// filled until OnSetActive; terms may be null, and then no deletion is refused.
void CVandrelTriggerEvent::SetData(std::vector<LogTriggerEvent>& events, const std::vector<LogTriggerTerm>* terms,
                                   const LoggerBusSignals& busSignals, const LoggerBusSettings& can)
{
    m_events = &events;
    m_terms = terms;
    m_busSignals = &busSignals;
    m_can = &can;
}

// Rebuilds every row from the list and drops grid changes not yet written back. OnKillActive calls
// it too, after storing.
void CVandrelTriggerEvent::OnSetActive()
{
    m_grid->ClearSelection();
    m_grid->SetRowCount(0);
    if (m_events == nullptr)
        return;
    for (const LogTriggerEvent& e : *m_events) {
        m_grid->AppendRow();
        const int32_t row = m_grid->GetRowCount() - 1;
        const QString channel = platform::ToQString(e.channel);
        m_grid->SetCellText(kEventChannel, row, channel);
        // A raw channel shows "Error Frame" whatever type the record holds. A record with type 0
        // on "RAWCAN1" is thus stored with type 4 and condition 0 by the next OnKillActive.
        if (channel.contains(QStringLiteral("RAWCAN"))) {
            m_grid->SetCellText(kEventType, row, kErrorFrame);
        } else {
            // A type code beyond the list leaves the cell empty instead of indexing past the end;
            // the condition below is guarded the same way.
            m_grid->SetCellText(kEventType, row, e.type < TypeTexts().size() ? TypeTexts()[e.type] : QString());
            const QStringList conditions = ConditionTexts(e.type);
            if (e.condition < conditions.size())
                m_grid->SetCellText(kCondition, row, conditions[e.condition]);
            if (e.type == 0 || e.type == 1) {
                m_grid->SetCellText(kValue, row, ValueText(e.value));
                m_grid->SetCellText(kRange, row, RangeText(m_busSignals, channel));
            }
        }
        m_grid->SetCellNumber(kEventId, row, e.id);
        m_grid->SetCellText(kEventId, row, QString::number(e.id));
    }
    m_grid->Repaint();
}

// Replaces the list with one built from the rows, which is also how rows deleted through the popup
// leave it. Each record starts fresh, so a field added to the record needs a column here or its
// content is lost.
bool CVandrelTriggerEvent::OnKillActive()
{
    if (m_events == nullptr)
        return true;
    std::vector<LogTriggerEvent> events;
    for (int32_t row = 0; row < m_grid->GetRowCount(); ++row) {
        LogTriggerEvent e;
        e.channel = platform::FromQString(LoggerGridText(*m_grid, kEventChannel, row));
        e.type = static_cast<uint8_t>(EventTypeCode(LoggerGridText(*m_grid, kEventType, row)));
        // The type must be decoded first, as it selects the list to search. A text not found, such
        // as the empty cell of an "Update" row, gives -1 and is stored as 0.
        const int condition =
            static_cast<int>(ConditionTexts(e.type).indexOf(LoggerGridText(*m_grid, kCondition, row)));
        e.condition = static_cast<uint8_t>(std::max(condition, 0));
        e.value = platform::ParseLeadingDouble(platform::FromQString(LoggerGridText(*m_grid, kValue, row)));
        e.id = CellInt(*m_grid, kEventId, row);
        events.push_back(std::move(e));
    }
    // In id order, so that list and grid agree.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    *m_events = std::move(events);
    // Refills the grid in the sorted order, so row numbers taken before this call no longer hold.
    OnSetActive();
    return true;
}

void CVandrelTriggerEvent::OnNew()
{
    if (m_events == nullptr)
        return;
    CTriggerEventDlg dialog(m_busSignals, m_can, false, {}, this);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    // The largest id + 1: ids never repeat, in whatever order the list is.
    int32_t id = 0;
    for (const LogTriggerEvent& e : *m_events)
        id = std::max(id, e.id);
    // Grid and list can differ, since rows deleted through the popup remain in the list until it
    // is rebuilt. With ids 1, 2 and 5 in the list and 5 gone from the grid, the new event gets 6;
    // the very first event gets 1.
    for (int32_t row = 0; row < m_grid->GetRowCount(); ++row)
        id = std::max(id, CellInt(*m_grid, kEventId, row));
    const CTriggerEventDlg::Texts& t = dialog.Result();
    m_grid->AppendRow();
    const int32_t row = m_grid->GetRowCount() - 1;
    m_grid->SetCellText(kEventChannel, row, t.channel);
    m_grid->SetCellText(kEventType, row, t.type);
    m_grid->SetCellText(kCondition, row, t.condition);
    m_grid->SetCellText(kValue, row, t.value);
    m_grid->SetCellText(kRange, row, t.range);
    m_grid->SetCellNumber(kEventId, row, id + 1);
    m_grid->SetCellText(kEventId, row, QString::number(id + 1));
    m_grid->ClearSelection();
    // Stores the new row at once, together with any other pending changes in the grid.
    OnKillActive();
}

// Changes only the row's texts; the list follows at the next OnKillActive. The id cell is left
// alone, so terms that use the event still refer to it.
void CVandrelTriggerEvent::OnEdit()
{
    const int32_t row = m_grid->GetCurrentRow();
    if (m_events == nullptr || row < 0 || row >= m_grid->GetRowCount())
        return;
    CTriggerEventDlg::Texts texts{LoggerGridText(*m_grid, kEventChannel, row), LoggerGridText(*m_grid, kEventType, row),
                                  LoggerGridText(*m_grid, kCondition, row), LoggerGridText(*m_grid, kValue, row),
                                  LoggerGridText(*m_grid, kRange, row)};
    CTriggerEventDlg dialog(m_busSignals, m_can, true, texts, this);
    if (AppDialogs().Exec(dialog) == QDialog::Accepted) {
        const CTriggerEventDlg::Texts& t = dialog.Result();
        m_grid->SetCellText(kEventChannel, row, t.channel);
        m_grid->SetCellText(kEventType, row, t.type);
        m_grid->SetCellText(kCondition, row, t.condition);
        m_grid->SetCellText(kValue, row, t.value);
        m_grid->SetCellText(kRange, row, t.range);
    }
    m_grid->ClearSelection();
    m_grid->Repaint();
}

bool CVandrelTriggerEvent::MayDelete(const std::vector<int32_t>& rows) const
{
    // An event a term still uses stays: a later event would otherwise inherit its id.
    if (m_terms == nullptr)
        return true;
    for (int32_t row : rows) {
        const int32_t id = CellInt(*m_grid, kEventId, row);
        // The second id counts only for term types 0 and 1. A term of type 2 with eventId2 7 does
        // not keep event 7 from being deleted. The first match ends the search, so there is one
        // message and none of the selected rows is deleted.
        for (const LogTriggerTerm& t : *m_terms)
            if (t.eventId1 == id || ((t.type == 0 || t.type == 1) && t.eventId2 == id)) {
                Warn("Das Trigger Ereignis \"" + platform::FromQString(LoggerGridText(*m_grid, kEventChannel, row)) +
                     "\" (Index " + std::to_string(id) + ") wird von der Trigger Verknüpfung \""_cp + t.name +
                     "\" verwendet und kann nicht gelöscht werden."_cp);
                return false;
            }
    }
    return true;
}

void CVandrelTriggerEvent::OnDelete()
{
    if (m_events == nullptr)
        return;
    const std::vector<int32_t> rows = SelectedRows(*m_grid);
    if (!MayDelete(rows))
        return;
    // Entries are matched by id, not by row number, because a click on a heading can sort the grid
    // into another order than the list.
    DeleteRowsAndEntries(*m_grid, kEventId, rows, *m_events,
                         [](const LogTriggerEvent& e, int32_t id) { return e.id == id; });
}
