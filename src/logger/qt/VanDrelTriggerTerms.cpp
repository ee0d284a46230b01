/*
 * Edits the trigger terms, which join two events with "und" or "oder" or take a single one with
 * "keine". SetData hands over the lists; OnSetActive fills the grid from them and OnKillActive
 * rebuilds the term list from the rows, so between the two the grid is the working state. New and
 * edited terms pass through the dialog, which checks the input and returns values that SetRow
 * writes into a row. Deletion is checked against the channel triggers first, since they refer to
 * terms by id.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "logger/qt/VanDrelTriggerShared.h"
#include "platform/Cp1252Literal.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

using namespace triggerpages;

namespace {

constexpr int kTermsGridPlaceholder = 1248;
// Column positions in CVanDrelGridTriggerTerms; the order must match the column table of that
// grid. The last two hold the ids behind the two event names shown.
enum TermsColumn : int32_t { kTermsId, kName, kEvent1, kTermsType, kEvent2, kEventId1, kEventId2 };

// These texts are compared as well as shown: a row stores its type as text, and TypeCode turns it
// back into a number.
const QString kUnd = QStringLiteral("und");
const QString kOder = QStringLiteral("oder");
const QString kKeine = QStringLiteral("keine");

// Codes other than 0 and 1 show as "keine", which TypeCode maps to 3. A stored 2 therefore becomes
// 3 once the rows are written back.
QString TypeText(int32_t type)
{
    return type == 0 ? kUnd : type == 1 ? kOder : kKeine;
}

int32_t TypeCode(const QString& text)
{
    return text == kUnd ? 0 : text == kOder ? 1 : 3;
}

// The events sorted by channel text, as a sorting list control shows them;
// each item carries its event's id.
void FillEvents(QComboBox* box, const std::vector<LogTriggerEvent>& events)
{
    // Sorts pointers so that the caller's list keeps its order. The stable sort leaves events with
    // equal channel text in list order.
    std::vector<const LogTriggerEvent*> sorted;
    for (const LogTriggerEvent& e : events)
        sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const LogTriggerEvent* a, const LogTriggerEvent* b) {
        return platform::ToQString(a->channel).localeAwareCompare(platform::ToQString(b->channel)) < 0;
    });
    for (const LogTriggerEvent* e : sorted)
        box->addItem(platform::ToQString(e->channel), e->id);
}

void SelectEvent(QComboBox* box, int32_t id, const QString& text)
{
    // Several events can share a channel text, so the id is tried first, but it counts only if its
    // item shows the expected text. Otherwise the first item with that text is taken. If there is
    // none, the index is -1, which accept() refuses for a required box.
    int at = box->findData(id);
    if (at < 0 || box->itemText(at) != text)
        at = box->findText(text);
    box->setCurrentIndex(at);
}

} // namespace

CTriggerTermDlg::CTriggerTermDlg(const std::vector<LogTriggerEvent>& events, const std::vector<LogTriggerTerm>& terms,
                                 std::optional<int32_t> editedId, const Values& preset, QWidget* parent)
    : QDialog(parent), m_terms(terms), m_editedId(editedId), m_values(preset), m_name(new QLineEdit),
      m_event1(new QComboBox), m_type(new QComboBox), m_event2(new QComboBox), m_event2Label(new QLabel)
{
    setWindowTitle(QStringLiteral("Trigger Verkn\u00fcpfung"));
    m_event2Label->setText(QStringLiteral("Ereignis2"));
    m_event1->setMinimumWidth(240);
    m_event2->setMinimumWidth(240);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Name")), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ereignis1")), 1, 0);
    grid->addWidget(m_event1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Verkn\u00fcpfungs Typ")), 2, 0);
    grid->addWidget(m_type, 2, 1);
    grid->addWidget(m_event2Label, 3, 0);
    grid->addWidget(m_event2, 3, 1);
    LayOutDialog(this, grid);

    FillEvents(m_event1, events);
    FillEvents(m_event2, events);
    m_type->addItems({kUnd, kOder, kKeine});
    m_name->setText(preset.name);
    SelectEvent(m_event1, preset.eventId1, preset.event1);
    // A preset type that matches none of the three texts leaves the box without a choice, and
    // accept() then asks for one.
    m_type->setCurrentIndex(m_type->findText(preset.type));
    if (preset.type != kKeine)
        SelectEvent(m_event2, preset.eventId2, preset.event2);
    else
        m_event2->setCurrentIndex(-1);
    // Called directly because `activated` reports choices by the user, not the setCurrentIndex
    // calls above. It must follow the choice of the type, which it reads.
    OnTypeChosen();
    connect(m_type, &QComboBox::activated, this, &CTriggerTermDlg::OnTypeChosen);
}

void CTriggerTermDlg::OnTypeChosen()
{
    const bool keine = m_type->currentText() == kKeine;
    m_event2->setEnabled(!keine);
    m_event2Label->setEnabled(!keine);
    if (keine)
        m_event2->setCurrentIndex(-1);
}

// Runs when OK is pressed. Both warnings return without calling QDialog::accept, so the dialog
// stays open with its input, and m_values changes only after the checks have passed. The second
// event is required unless the type is "keine".
void CTriggerTermDlg::accept()
{
    const QString name = m_name->text();
    const bool keine = m_type->currentText() == kKeine;
    if (name.isEmpty() || m_event1->currentIndex() < 0 || m_type->currentIndex() < 0 ||
        (!keine && m_event2->currentIndex() < 0)) {
        WarnFillAll();
        return;
    }
    // Channel triggers show terms by name: no two terms may share one.
    const std::string stored = platform::FromQString(name);
    // The edited term is skipped by id, so it may keep its own name; a new term has no id and is
    // compared with all of them. The comparison is exact, so names that differ in case do not
    // clash.
    for (const LogTriggerTerm& t : m_terms)
        if (t.name == stored && (!m_editedId || t.id != *m_editedId)) {
            Warn("Der Name der Trigger Verknüpfung existiert bereits!"_cp);
            return;
        }
    m_values.name = name;
    m_values.event1 = m_event1->currentText();
    m_values.eventId1 = m_event1->currentData().toInt();
    m_values.type = m_type->currentText();
    m_values.event2 = keine ? QString() : m_event2->currentText();
    m_values.eventId2 = keine ? 0 : m_event2->currentData().toInt();
    QDialog::accept();
}

CVandrelTriggerTerms::CVandrelTriggerTerms(QWidget* parent) : CLoggerPage(parent), m_grid(new CVanDrelGridTriggerTerms)
{
    auto* add = new QPushButton(QStringLiteral("Neu"));
    auto* edit = new QPushButton(QStringLiteral("Bearbeiten"));
    auto* remove = new QPushButton(QStringLiteral("L\u00f6schen"));
    LayOutTriggerPage(this, QStringLiteral("Trigger Verkn\u00fcpfungen"), kTermsGridPlaceholder, m_grid, add, edit,
                      remove);
    connect(add, &QPushButton::clicked, this, &CVandrelTriggerTerms::OnNew);
    connect(edit, &QPushButton::clicked, this, &CVandrelTriggerTerms::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CVandrelTriggerTerms::OnDelete);
    m_grid->onDoubleClick = [this] { OnEdit(); };
    // Gives the popup menu's row deletion the same usage check as the button.
    m_grid->mayDeleteRows = [this](const std::vector<int32_t>& rows) { return MayDelete(rows); };
}

// Keeps addresses, so the lists must stay alive while the page uses them, and `terms` is written
// to later. A null `channelTriggers` turns off the usage check in MayDelete. The grid is not
// refilled here; OnSetActive does that.
void CVandrelTriggerTerms::SetData(const std::vector<LogTriggerEvent>& events, std::vector<LogTriggerTerm>& terms,
                                   const std::vector<LogChannelTrigger>* channelTriggers)
{
    m_events = &events;
    m_terms = &terms;
    m_channelTriggers = channelTriggers;
}

// An id without an event gives an empty name. m_events must be set; callers get here after
// checking m_terms, which SetData sets together with it.
QString CVandrelTriggerTerms::EventName(int32_t id) const
{
    for (const LogTriggerEvent& e : *m_events)
        if (e.id == id)
            return platform::ToQString(e.channel);
    return {};
}

// Leaves the id column alone: OnSetActive and OnNew fill it, and an edit has to keep the term's
// id.
void CVandrelTriggerTerms::SetRow(int32_t row, const CTriggerTermDlg::Values& v)
{
    m_grid->SetCellText(kName, row, v.name);
    m_grid->SetCellText(kEvent1, row, v.event1);
    m_grid->SetCellText(kTermsType, row, v.type);
    m_grid->SetCellText(kEvent2, row, v.event2);
    m_grid->SetCellText(kEventId1, row, QString::number(v.eventId1));
    m_grid->SetCellText(kEventId2, row, QString::number(v.eventId2));
}

void CVandrelTriggerTerms::OnSetActive()
{
    m_grid->ClearSelection();
    m_grid->SetRowCount(0);
    if (m_terms == nullptr)
        return;
    for (const LogTriggerTerm& t : *m_terms) {
        m_grid->AppendRow();
        const int32_t row = m_grid->GetRowCount() - 1;
        m_grid->SetCellText(kTermsId, row, QString::number(t.id));
        // With "keine" the second name stays blank, but the stored second id still goes into its
        // cell, so RowTerms returns it unchanged.
        const bool keine = t.type != 0 && t.type != 1;
        SetRow(row, {platform::ToQString(t.name), EventName(t.eventId1), TypeText(t.type),
                     keine ? QString() : EventName(t.eventId2), t.eventId1, t.eventId2});
    }
    m_grid->Repaint();
}

std::vector<LogTriggerTerm> CVandrelTriggerTerms::RowTerms() const
{
    std::vector<LogTriggerTerm> terms;
    for (int32_t row = 0; row < m_grid->GetRowCount(); ++row) {
        LogTriggerTerm t;
        t.id = CellInt(*m_grid, kTermsId, row);
        t.name = platform::FromQString(LoggerGridText(*m_grid, kName, row));
        t.eventId1 = CellInt(*m_grid, kEventId1, row);
        t.eventId2 = CellInt(*m_grid, kEventId2, row);
        t.type = TypeCode(LoggerGridText(*m_grid, kTermsType, row));
        terms.push_back(std::move(t));
    }
    return terms;
}

bool CVandrelTriggerTerms::OnKillActive()
{
    if (m_terms == nullptr)
        return true;
    std::vector<LogTriggerTerm> terms = RowTerms();
    // A click on a column heading may have reordered the rows; sorting by id keeps the stored
    // order independent of the view. Rows showing 3, 1, 2 are stored as 1, 2, 3.
    std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    *m_terms = std::move(terms);
    OnSetActive();
    return true;
}

void CVandrelTriggerTerms::OnNew()
{
    if (m_terms == nullptr)
        return;
    CTriggerTermDlg dialog(*m_events, *m_terms, std::nullopt, {}, this);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    // Takes the highest id of the list and the rows together, because the popup menu can remove a
    // row while its entry is still in the list. With ids 1, 2, 5 in the list and 1, 2 in the rows
    // the new term gets 6; with both empty it gets 1.
    int32_t id = 0;
    for (const LogTriggerTerm& t : *m_terms)
        id = std::max(id, t.id);
    for (int32_t row = 0; row < m_grid->GetRowCount(); ++row)
        id = std::max(id, CellInt(*m_grid, kTermsId, row));
    m_grid->AppendRow();
    const int32_t row = m_grid->GetRowCount() - 1;
    m_grid->SetCellText(kTermsId, row, QString::number(id + 1));
    SetRow(row, dialog.Result());
    // Writes the new row into the list at once and refills the grid in id order.
    OnKillActive();
}

void CVandrelTriggerTerms::OnEdit()
{
    // Works on the current row, whatever is selected.
    const int32_t row = m_grid->GetCurrentRow();
    if (m_terms == nullptr || row < 0 || row >= m_grid->GetRowCount())
        return;
    const CTriggerTermDlg::Values preset{
        LoggerGridText(*m_grid, kName, row),      LoggerGridText(*m_grid, kEvent1, row),
        LoggerGridText(*m_grid, kTermsType, row), LoggerGridText(*m_grid, kEvent2, row),
        CellInt(*m_grid, kEventId1, row),         CellInt(*m_grid, kEventId2, row)};
    // The rows (the working state) decide a name clash.
    const std::vector<LogTriggerTerm> rows = RowTerms();
    CTriggerTermDlg dialog(*m_events, rows, CellInt(*m_grid, kTermsId, row), preset, this);
    // An accepted edit changes the row alone; the list follows at the next OnKillActive.
    if (AppDialogs().Exec(dialog) == QDialog::Accepted)
        SetRow(row, dialog.Result());
    m_grid->ClearSelection();
    m_grid->Repaint();
}

bool CVandrelTriggerTerms::MayDelete(const std::vector<int32_t>& rows) const
{
    // A term a channel trigger still uses stays: a later term would inherit its id.
    if (m_channelTriggers == nullptr)
        return true;
    // One term in use refuses the whole request: the first hit shows its warning, and none of the
    // rows is deleted.
    for (int32_t row : rows) {
        const int32_t id = CellInt(*m_grid, kTermsId, row);
        for (const LogChannelTrigger& c : *m_channelTriggers)
            if (c.termIndex == id) {
                const std::string user = c.channel == kMeasTriggerChannel ? std::string("vom Messtrigger")
                                                                          : "vom Kanal Trigger \"" + c.channel + "\"";
                Warn("Die Trigger Verknüpfung \""_cp + platform::FromQString(LoggerGridText(*m_grid, kName, row)) +
                     "\" wird " + user + " verwendet und kann nicht gelöscht werden."_cp);
                return false;
            }
    }
    return true;
}

void CVandrelTriggerTerms::OnDelete()
{
    if (m_terms == nullptr)
        return;
    // Without a selection this falls back to the current row, unlike the popup menu.
    const std::vector<int32_t> rows = SelectedRows(*m_grid);
    if (!MayDelete(rows))
        return;
    // Removes the entries before the rows, because the ids are read from the cells of those rows.
    DeleteRowsAndEntries(*m_grid, kTermsId, rows, *m_terms,
                         [](const LogTriggerTerm& t, int32_t id) { return t.id == id; });
}
