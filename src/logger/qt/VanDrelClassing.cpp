/*
 * Shows the stored classings in a list and edits one at a time in a property area beside it. OnNew
 * and OnEdit open that area, OnClassingOK checks it and writes a record, and EndEditing returns
 * the page to its idle state; m_editing and m_record carry the state between them. An empty
 * m_record means a new classing, otherwise it is the position of the opened one. List order
 * differs from record order, so each list item carries its record's position, which OnDelete must
 * keep correct. SetData has to come before the page is first shown, and the page cannot be left
 * during an edit.
 */
#include "logger/qt/VanDrelClassing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "logger/RangeHint.h"
#include "logger/qt/LoggerGrid.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/qt/QtText.h"

namespace {

// The combo items (shown for loaded classings) and the list texts of
// classings added on this page; the type byte is the item's index.
const char* const kTypeItems[] = {"Stichprobe",
                                  "Stichprobe 2D",
                                  "Stichprobe 3D",
                                  "Klassendurchgang",
                                  "Klassendurchgang 2D",
                                  "Ereigniszählung"_cp,
                                  "Ereigniszählung 2D"_cp,
                                  "Übergangsmatrix"_cp,
                                  "Rainflow",
                                  "MinMax",
                                  "Travel"};
// Indexed by the same type byte as kTypeItems, so both need the same order and length. They differ
// only in the blank before "2D" and "3D".
const char* const kAddedTexts[] = {"Stichprobe",
                                   "Stichprobe2D",
                                   "Stichprobe3D",
                                   "Klassendurchgang",
                                   "Klassendurchgang2D",
                                   "Ereigniszählung"_cp,
                                   "Ereigniszählung2D"_cp,
                                   "Übergangsmatrix"_cp,
                                   "Rainflow",
                                   "MinMax",
                                   "Travel"};
// Length of both text arrays. Type bytes from loaded records are compared with it before they
// index kTypeItems or the combo.
constexpr int kTypeCount = 11;
const char* const kFillAll = "Bitte alle Felder ausfüllen"_cp;
const char* const kClassingStillEditing =
    "Die Klassierung wird noch bearbeitet. Bitte mit \"OK\" übernehmen oder mit \"Abbrechen\" verwerfen."_cp;

// The three "2D" entries of kTypeItems. These types need a second channel, which is shown, checked
// and stored only for them.
bool TwoChannels(int type)
{
    return type == 1 || type == 4 || type == 6;
}

// "MinMax" and "Travel" need just a signal: start, end and class count are hidden and not stored
// for them.
bool SignalOnly(int type)
{
    return type == 9 || type == 10;
}

void ClassingWarn(const std::string& text)
{
    platform::ShowMessage(text, "", platform::MB_OK | platform::MB_ICONWARNING);
}

// Builds the controls of one channel and hands back plain pointers. The widgets belong to the box
// through its layout, and the box goes to the page's layout later.
CVanDrelClassing::ChannelControls MakeChannel(const char* title)
{
    CVanDrelClassing::ChannelControls c;
    c.box = new QGroupBox(QString::fromLatin1(title));
    c.signal = new QComboBox;
    c.range = new QLineEdit;
    c.start = new QLineEdit;
    c.end = new QLineEdit;
    c.classes = new QLineEdit;
    c.range->setEnabled(false); // only shows the signal's range
    c.signal->setMinimumWidth(220);
    auto* g = new QGridLayout(c.box);
    // The signal has row 0 to itself and the label and field pairs start at row 1. ShowChannel
    // counts on this when it hides everything below the signal.
    g->addWidget(c.signal, 0, 0, 1, 2);
    int row = 1;
    for (auto [label, edit] : {std::pair{"Messbereich", c.range}, std::pair{"Start", c.start}, std::pair{"Ende", c.end},
                               std::pair{"Klassen", c.classes}}) {
        g->addWidget(new QLabel(QString::fromLatin1(label)), row, 0);
        g->addWidget(edit, row++, 1);
    }
    return c;
}

} // namespace

CVanDrelClassing::CVanDrelClassing(QWidget* parent)
    : CLoggerPage(parent), m_list(new QTreeWidget), m_new(new QPushButton(QStringLiteral("Neu"))),
      m_edit(new QPushButton(QStringLiteral("Bearbeiten"))), m_delete(new QPushButton(QStringLiteral("L\u00f6schen"))),
      m_properties(new QGroupBox(QStringLiteral("Eigenschaften"))), m_name(new QLineEdit), m_type(new QComboBox),
      m_rate(new QLineEdit), m_ch1(MakeChannel("Kanal1")), m_ch2(MakeChannel("Kanal2")),
      m_ok(new QPushButton(QStringLiteral("OK"))), m_cancel(new QPushButton(QStringLiteral("Abbrechen")))
{
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Typ")});
    m_list->header()->resizeSection(0, 100);
    m_list->header()->resizeSection(1, 115);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMinimumWidth(235);
    auto* listBox = new QGroupBox(QStringLiteral("Klassierungen"));
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(m_new);
    listButtons->addWidget(m_edit);
    listButtons->addWidget(m_delete);
    auto* left = new QVBoxLayout(listBox);
    left->addWidget(m_list, 1);
    left->addLayout(listButtons);

    for (const char* t : kTypeItems)
        m_type->addItem(platform::ToQString(t));
    // No type is chosen at first, and UpdateFieldLayout keeps "OK" disabled as long as that is so.
    m_type->setCurrentIndex(-1);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Name")), 0, 0);
    fields->addWidget(m_name, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Typ")), 1, 0);
    fields->addWidget(m_type, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Abtastrate")), 2, 0);
    fields->addWidget(m_rate, 2, 1);
    auto* channels = new QHBoxLayout;
    channels->addWidget(m_ch1.box);
    channels->addWidget(m_ch2.box);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    okRow->addWidget(m_ok);
    okRow->addWidget(m_cancel);
    auto* right = new QVBoxLayout(m_properties);
    right->addLayout(fields);
    right->addLayout(channels);
    right->addStretch();
    right->addLayout(okRow);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(listBox);
    layout->addWidget(m_properties, 1);
    // In a dialog Qt makes push buttons auto-default, so Enter in a field could press one of them.
    for (QPushButton* b : {m_new, m_edit, m_delete, m_ok, m_cancel})
        b->setAutoDefault(false);

    connect(m_new, &QPushButton::clicked, this, &CVanDrelClassing::OnNew);
    connect(m_edit, &QPushButton::clicked, this, &CVanDrelClassing::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CVanDrelClassing::OnDelete);
    connect(m_ok, &QPushButton::clicked, this, &CVanDrelClassing::OnClassingOK);
    connect(m_cancel, &QPushButton::clicked, this, &CVanDrelClassing::EndEditing);
    // The activated signal reports choices by the user, not setCurrentIndex. Code that sets a
    // combo itself must therefore update the layout and range too, as OnEdit and FillChannel do.
    connect(m_type, &QComboBox::activated, this, [this] { UpdateFieldLayout(); });
    connect(m_ch1.signal, &QComboBox::activated, this, [this] { OnChannelChosen(1); });
    connect(m_ch2.signal, &QComboBox::activated, this, [this] { OnChannelChosen(2); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CVanDrelClassing::OnListSelectionChanged);
    // Also serves as the initial state. It touches only widgets and edit state, so it can run
    // before SetData.
    EndEditing();
}

// Keeps the addresses only, so both containers must outlive the page. The list is filled later, in
// OnSetActive.
void CVanDrelClassing::SetData(std::vector<LogClassing>& classings,
                               std::array<DbcSignalList, kLoggerBusCount>& busSignals)
{
    m_classings = &classings;
    m_busSignals = &busSignals;
}

// The record's position travels in the item's user data, because the row says nothing about it:
// new items go in at row 1, not at the end.
void CVanDrelClassing::AddListItem(std::size_t record, const QString& typeText, int position)
{
    auto* item = new QTreeWidgetItem({platform::ToQString((*m_classings)[record].name), typeText});
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(record));
    m_list->insertTopLevelItem(position, item);
}

void CVanDrelClassing::OnSetActive()
{
    if (m_classings == nullptr)
        return;
    if (!m_initialised) {
        // Each classing goes in at position 1: the first stays on top, the
        // others follow in reverse order.
        for (std::size_t i = 0; i < m_classings->size(); ++i) {
            // A type byte of 11 or more has no text, so the item's type column stays empty instead
            // of reading past the array. Records A, B, C appear as A, C, B.
            const uint8_t type = (*m_classings)[i].type;
            AddListItem(i, type < kTypeCount ? platform::ToQString(kTypeItems[type]) : QString(), i == 0 ? 0 : 1);
        }
        m_initialised = true;
    }
    // The signal combos are rebuilt on each showing, since the selection on the bus pages may have
    // changed meanwhile. No choice gets lost, as OnKillActive does not let an open edit leave the
    // page.
    const DbcSignalList selected = CollectSelectedSignals(m_busSignals);
    for (ChannelControls* c : {&m_ch1, &m_ch2}) {
        c->signal->clear();
        for (const DbcSignal& s : selected)
            c->signal->addItem(platform::ToQString(s.signalName));
        // Qt selects the first entry when items are added to an empty combo. Resetting to -1 makes
        // the user pick a signal, and OnClassingOK tests for that.
        c->signal->setCurrentIndex(-1);
    }
}

bool CVanDrelClassing::OnKillActive()
{
    if (!m_editing)
        return true;
    ClassingWarn(kClassingStillEditing);
    return false;
}

// The list allows a multiple selection, but "Bearbeiten" and "Löschen" act on the topmost selected
// row alone, whichever was clicked first.
QTreeWidgetItem* CVanDrelClassing::FirstSelected() const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected())
            return m_list->topLevelItem(i);
    return nullptr;
}

// Searches the same collection that fills the combos, by exact, case-sensitive name. The first
// match is returned as a copy, and no match gives an empty optional.
std::optional<DbcSignal> CVanDrelClassing::FindSignalByName(const std::string& name)
{
    for (const DbcSignal& s : CollectSelectedSignals(m_busSignals))
        if (s.signalName == name)
            return s;
    return std::nullopt;
}

// An unknown or empty name gives an empty text, which clears the range field.
std::string CVanDrelClassing::MeasuringRangeText(const std::string& signalName)
{
    const std::optional<DbcSignal> s = FindSignalByName(signalName);
    if (!s)
        return std::string();
    // The same range as the alarm limits of the recorded-signal grid show.
    const SignalValueRange r = ValueRangeOf(s->isSigned != 0, s->bitLength, s->factor, s->offset);
    return "Min:" + RangeHintText(r.minimum, s->unit) + " Max:" + RangeHintText(r.maximum, s->unit);
}

void CVanDrelClassing::OnListSelectionChanged()
{
    // Rows can still be clicked during an edit. Without this check such a click would enable
    // "Bearbeiten" and "Löschen" again.
    if (m_editing)
        return;
    const bool any = FirstSelected() != nullptr;
    m_edit->setEnabled(any);
    m_delete->setEnabled(any);
}

// Hides or shows the box as a whole and, separately, the rows below the signal. Hidden fields keep
// their text. The cast holds because MakeChannel gives each box a QGridLayout.
void CVanDrelClassing::ShowChannel(ChannelControls& c, bool shown, bool fields)
{
    c.box->setVisible(shown);
    // Rows below the signal: label and field each.
    auto* grid = static_cast<QGridLayout*>(c.box->layout());
    for (int row = 1; row < grid->rowCount(); ++row)
        for (int col = 0; col < 2; ++col)
            if (QLayoutItem* item = grid->itemAtPosition(row, col); item && item->widget())
                item->widget()->setVisible(fields);
}

void CVanDrelClassing::UpdateFieldLayout()
{
    const int type = m_type->currentIndex();
    m_ok->setEnabled(m_editing && type >= 0);
    if (type < 0)
        return;
    // "Stichprobe 3D" is stored as one channel: it shows the first one only.
    ShowChannel(m_ch1, true, !SignalOnly(type));
    // The fields can stay on here, because no type with two channels (1, 4, 6) is also a
    // signal-only type (9, 10).
    ShowChannel(m_ch2, TwoChannels(type), true);
}

void CVanDrelClassing::OnChannelChosen(int n)
{
    ChannelControls& c = n == 1 ? m_ch1 : m_ch2;
    c.range->setText(platform::ToQString(MeasuringRangeText(platform::FromQString(c.signal->currentText()))));
}

void CVanDrelClassing::OnNew()
{
    if (m_classings == nullptr)
        return;
    // Comes first to empty the fields and the selection left from before. It also resets
    // m_editing, so the flag can be set only afterwards.
    EndEditing();
    m_editing = true;
    m_record.reset();
    m_new->setEnabled(false);
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);
    m_properties->setEnabled(true);
    m_cancel->setEnabled(true);
    m_ok->setEnabled(false); // until a type is chosen
}

void CVanDrelClassing::FillChannel(ChannelControls& c, const LogClassingChannel& ch)
{
    // Exactly this signal: "Msg.Sig" is neither "Msg.Signal" nor "msg.sig".
    c.signal->setCurrentIndex(
        c.signal->findText(platform::ToQString(ch.name), Qt::MatchExactly | Qt::MatchCaseSensitive));
    c.classes->setText(QString::number(ch.classes));
    c.start->setText(platform::ToQString(platform::FormatDoubleF(ch.start)));
    c.end->setText(platform::ToQString(platform::FormatDoubleF(ch.end)));
    c.range->setText(platform::ToQString(MeasuringRangeText(ch.name)));
}

void CVanDrelClassing::OnEdit()
{
    const QTreeWidgetItem* item = FirstSelected();
    if (m_classings == nullptr || m_editing || item == nullptr)
        return;
    const std::size_t at = item->data(0, Qt::UserRole).toULongLong();
    if (at >= m_classings->size())
        return;
    const LogClassing c = (*m_classings)[at];
    // Opens an empty form and clears m_record, so the position and all field contents must be set
    // after this call.
    OnNew();
    m_record = at;
    m_name->setText(platform::ToQString(c.name));
    m_type->setCurrentIndex(c.type < kTypeCount ? c.type : -1);
    m_rate->setText(platform::ToQString(platform::FormatC("%.1f", static_cast<double>(c.sampleRate))));
    FillChannel(m_ch1, c.channel1);
    if (TwoChannels(c.type))
        FillChannel(m_ch2, c.channel2);
    m_ok->setEnabled(true);
    UpdateFieldLayout();
    // UpdateFieldLayout disables "OK" when the stored type is not in the list, and this enables it
    // again. Pressing it without choosing a type then brings the "fill all fields" warning.
    m_ok->setEnabled(true);
}

// Reads one channel box into a record. On a bad class count it warns, marks the field and returns
// false with the record untouched.
bool CVanDrelClassing::ReadChannel(ChannelControls& c, LogClassingChannel& ch)
{
    const int64_t classes = platform::ParseLeadingInt64(platform::FromQString(c.classes->text()));
    if (classes < 0 || classes > 255) {
        // The field holds one byte: 300 would be stored as 44.
        ClassingWarn(RangeMessage(0, 255));
        c.classes->setFocus();
        c.classes->selectAll();
        return false;
    }
    const std::optional<DbcSignal> s = FindSignalByName(platform::FromQString(c.signal->currentText()));
    ch.name = platform::FromQString(c.signal->currentText());
    ch.classes = static_cast<uint8_t>(classes);
    ch.start = platform::ParseLeadingDouble(platform::FromQString(c.start->text()));
    ch.end = platform::ParseLeadingDouble(platform::FromQString(c.end->text()));
    // Offset and factor of the signal are stored along with the classing. They are 0 if the name
    // is not found among the selected signals.
    ch.further1 = s ? s->offset : 0.0;
    ch.further2 = s ? s->factor : 0.0;
    return true;
}

// Works on a local record and copies it into the list of classings only at the end. Each refusal
// thus leaves the stored data unchanged and the form open for correction.
void CVanDrelClassing::OnClassingOK()
{
    if (m_classings == nullptr || !m_editing)
        return;
    const int type = m_type->currentIndex();
    LogClassing c;
    c.name = platform::FromQString(m_name->text());
    // The 0 for a missing type only keeps the cast in range; the check below refuses a missing
    // type before anything is stored.
    c.type = static_cast<uint8_t>(type < 0 ? 0 : type);
    c.sampleRate = static_cast<float>(platform::ParseLeadingDouble(platform::FromQString(m_rate->text())));
    auto filled = [](const ChannelControls& ch) {
        return !ch.end->text().isEmpty() && !ch.start->text().isEmpty() && !ch.classes->text().isEmpty();
    };
    bool complete = !c.name.empty();
    // A missing type (-1) also takes this branch, since it is not signal-only, and fails on type
    // >= 0. The tests look for empty fields only, not for sensible numbers.
    if (complete && !SignalOnly(type))
        complete = filled(m_ch1) && type >= 0 && m_ch1.signal->currentIndex() >= 0;
    if (complete && TwoChannels(type))
        complete = filled(m_ch2) && m_ch2.signal->currentIndex() >= 0;
    if (complete && SignalOnly(type))
        complete = m_ch1.signal->currentIndex() >= 0;
    if (!complete) {
        ClassingWarn(kFillAll);
        return;
    }
    // Only the name is filled for these types; the rest of the channel keeps the values of a new
    // record. In the other branch the second channel is read only after the first was accepted, so
    // one warning appears at a time.
    if (SignalOnly(type)) {
        c.channel1.name = platform::FromQString(m_ch1.signal->currentText());
    } else if (!ReadChannel(m_ch1, c.channel1) || (TwoChannels(type) && !ReadChannel(m_ch2, c.channel2))) {
        return;
    }

    // "Bearbeiten" stores into the classing it opened; a new one replaces
    // the first classing of its name, else it is added.
    std::optional<std::size_t> target = m_record;
    if (!target)
        for (std::size_t i = 0; i < m_classings->size() && !target; ++i)
            if ((*m_classings)[i].name == c.name)
                target = i;
    // An edited classing gets this spelling as well, so a loaded "Stichprobe 2D" reads
    // "Stichprobe2D" after "OK". The index is in range, as the type comes from the combo.
    const QString typeText = platform::ToQString(kAddedTexts[c.type]);
    if (target && *target < m_classings->size()) {
        (*m_classings)[*target] = c;
        // The item is found by its stored position, not by row, because the two orders differ.
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = m_list->topLevelItem(i);
            if (item->data(0, Qt::UserRole).toULongLong() == *target) {
                item->setText(0, platform::ToQString(c.name));
                item->setText(1, typeText);
            }
        }
    } else {
        // The record goes to the end but its item to row 1, as in the first filling, so the newest
        // stands right below the top entry.
        m_classings->push_back(c);
        AddListItem(m_classings->size() - 1, typeText, m_list->topLevelItemCount() == 0 ? 0 : 1);
    }
    EndEditing();
}

// "Abbrechen" is connected straight to this. It needs to undo nothing, since the records are
// written only in OnClassingOK.
void CVanDrelClassing::EndEditing()
{
    m_editing = false;
    m_record.reset();
    m_ok->setEnabled(false);
    m_cancel->setEnabled(false);
    m_delete->setEnabled(false);
    m_edit->setEnabled(false);
    m_new->setEnabled(true);
    m_properties->setEnabled(false);
    m_ch1.box->hide();
    m_ch2.box->hide();
    m_name->clear();
    m_rate->clear();
    m_type->setCurrentIndex(-1);
    for (ChannelControls* c : {&m_ch1, &m_ch2}) {
        for (QLineEdit* e : {c->range, c->start, c->end, c->classes})
            e->clear();
        c->signal->setCurrentIndex(-1);
    }
    // May call OnListSelectionChanged. m_editing is already false by then, and with nothing
    // selected the handler leaves "Bearbeiten" and "Löschen" disabled.
    m_list->clearSelection();
}

void CVanDrelClassing::OnDelete()
{
    const QTreeWidgetItem* item = FirstSelected();
    if (m_classings == nullptr || m_editing || item == nullptr)
        return;
    // The position must be read before the item is deleted. Deleting a QTreeWidgetItem also takes
    // it out of its list.
    const std::size_t at = item->data(0, Qt::UserRole).toULongLong();
    delete item;
    if (at >= m_classings->size())
        return;
    m_classings->erase(m_classings->begin() + static_cast<std::ptrdiff_t>(at));
    // Items behind the removed record move up by one position.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* other = m_list->topLevelItem(i);
        const std::size_t pos = other->data(0, Qt::UserRole).toULongLong();
        // Removing record 1 of four turns positions 2 and 3 into 1 and 2, while 0 stays. Without
        // this step the items would open or delete the wrong record.
        if (pos > at)
            other->setData(0, Qt::UserRole, static_cast<qulonglong>(pos - 1));
    }
}
