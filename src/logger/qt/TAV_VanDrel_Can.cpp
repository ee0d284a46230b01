/*
 * Shows one bus's signals as a tree beside a grid of the signals to record, and moves the settings
 * between these controls and the lists given by SetBusData. OnSetActive loads the options and has
 * BuildTree fill both views; OnKillActive writes the rows back to their records. In between,
 * OnInsert and the search dialog add rows through AddRecording, which may also append records to
 * the bus's signal list. Rows and records are matched by the name "message.signal", with "#n"
 * behind it for further recordings of one signal.
 */
#include "logger/qt/TAV_VanDrel_Can.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "dbc/qt/CheckTreeCtrl.h"
#include "logger/qt/SignalSearchDlg.h"
#include "logger/qt/VanDrelGridTimeRecord.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

namespace {

// The placeholder's property and AttachToDialogItem must use the same number, as it is all that
// names the grid's place.
constexpr int kGridPlaceholder = 1220;
// Rows of signals that no DBC file of the bus defines.
constexpr GridColor kNotInDbcColor = GridRgb(255, 200, 200);

// The text after the first "." (the whole name without one).
std::string AfterDot(const std::string& name)
{
    // The first dot decides: "A.B.C" gives "B.C" here and "A" in BeforeDot. For "Speed" both
    // return the whole name.
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string BeforeDot(const std::string& name)
{
    return name.substr(0, name.find('.'));
}

} // namespace

CTAV_Vandrel_Can::CTAV_Vandrel_Can(QWidget* parent)
    : CLoggerPage(parent), m_treeBox(new QGroupBox(QStringLiteral("Signale aus Datenbasis"))),
      m_tree(new CCheckTreeCtrl), m_grid(new CVanDrelGridTimeRecord), m_raw(new QCheckBox(QStringLiteral("Speicher"))),
      m_formatLabel(new QLabel(QStringLiteral("Datenformat:"))), m_format(new QComboBox),
      m_displayInfo(new QCheckBox(QStringLiteral("Zeige Display Info"))), m_missingNote(new QLabel)
{
    m_missingNote->setWordWrap(true);
    m_missingNote->hide();
    auto* treeLayout = new QVBoxLayout(m_treeBox);
    treeLayout->addWidget(m_tree);

    auto* gridBox = new QGroupBox(QStringLiteral("Signale f\u00fcr Aufzeichnung"));
    auto* gridLayout = new QVBoxLayout(gridBox);
    auto* placeholder = new QGroupBox(QStringLiteral("Eigenschaften"));
    placeholder->setProperty("controlId", kGridPlaceholder);
    placeholder->setMinimumSize(420, 260);
    gridLayout->addWidget(placeholder, 1);
    gridLayout->addWidget(m_missingNote);
    gridLayout->addWidget(m_displayInfo);

    auto* rawBox = new QGroupBox(QStringLiteral("CAN-Rohdaten"));
    auto* rawLayout = new QHBoxLayout(rawBox);
    rawLayout->addWidget(m_raw);
    rawLayout->addWidget(m_formatLabel);
    rawLayout->addWidget(m_format, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(gridBox, 1);
    right->addWidget(rawBox);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_treeBox, 2);
    layout->addLayout(right, 3);

    m_grid->AttachToDialogItem(this, kGridPlaceholder);
    connect(m_raw, &QCheckBox::clicked, this, &CTAV_Vandrel_Can::OnRawData);
    connect(m_displayInfo, &QCheckBox::clicked, this, &CTAV_Vandrel_Can::OnDisplayInfo);
    // Comes last because WatchKeys reaches only the widgets that exist when it is called.
    WatchKeys(this);
}

CTAV_Vandrel_Can::~CTAV_Vandrel_Can()
{
    // The search dialog refers to m_searchText and calls back into this page. As a child widget it
    // would otherwise be deleted by the QWidget destructor, after the members of this class are
    // gone.
    delete m_search;
}

void CTAV_Vandrel_Can::WatchKeys(QWidget* widget)
{
    widget->installEventFilter(this);
    // findChildren descends through all levels, so controls inside the group boxes are watched
    // too.
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void CTAV_Vandrel_Can::SetBusData(DbcFileRefList& files, DbcSignalList& signalList, LogCanSettings& settings,
                                  std::vector<LogChannelTrigger>& channelTriggers,
                                  std::vector<LogTimeGroup>& timeGroups)
{
    // Only addresses are kept: the caller's lists must outlive their use here, and edits go
    // straight into them. A null m_settings marks a page without data, which OnSetActive and
    // OnKillActive leave alone.
    m_files = &files;
    m_signals = &signalList;
    m_settings = &settings;
    m_channelTriggers = &channelTriggers;
    m_timeGroups = &timeGroups;
    m_grid->SetSignalList(signalList);
}

void CTAV_Vandrel_Can::OnSetActive()
{
    if (m_settings == nullptr)
        return;
    const bool raw = m_settings->raw == 1;
    m_raw->setChecked(raw);
    m_formatLabel->setEnabled(raw);
    m_format->setEnabled(raw);
    m_format->clear();
    m_format->addItems({QStringLiteral("VELDRA ASCII"), QStringLiteral("Vector ASC")});
    // Any format other than 0 shows as the second entry, so a stored 5 comes back from
    // OnKillActive as 1.
    m_format->setCurrentIndex(m_settings->fileFormat == 0 ? 0 : 1);
    QString choices;
    for (const LogTimeGroup& g : *m_timeGroups)
        choices += platform::ToQString(g.name) + QLatin1Char('\n');
    m_grid->SetTriggerChoices(choices + QLatin1Char('\n'));
    BuildTree();
    // BuildTree appends rows file by file. Sorting by the index column brings back the row order
    // that OnKillActive numbered.
    m_grid->SortByColumn(CVanDrelGridTimeRecord::ColIndex, 0);
    m_grid->Repaint();
}

void CTAV_Vandrel_Can::BuildTree()
{
    // BuildTree runs at each activation and only appends, so tree and grid must both be emptied or
    // their entries would double.
    m_tree->clear();
    m_grid->SetRowCount(0);
    m_filesItem = m_tree->InsertItem(QStringLiteral("dbc-Files"));
    QTreeWidgetItem* lastFile = nullptr;
    std::set<std::string> shownNames;
    for (const DbcFileRef& f : *m_files) {
        // Two entries of one file name: only the first is shown.
        if (!shownNames.insert(f.fileName).second)
            continue;
        QTreeWidgetItem* file = m_tree->InsertItem(platform::ToQString(f.fileName), m_filesItem);
        lastFile = file;
        QTreeWidgetItem* message = nullptr;
        const SharedText* messageName = nullptr;
        for (const DbcSignal& s : *m_signals) {
            // Signals belong to a file by its full path, although the tree shows the file name.
            if (s.filePath != f.fullPath)
                continue;
            // A new message item starts whenever the name changes, so the signals of a message
            // must stand together in the list: the sequence A, A, B, A would give three items.
            // messageName points into the list, which must not grow during this loop.
            if (message == nullptr || *messageName != s.messageName) {
                message = m_tree->InsertItem(platform::ToQString(s.messageName), file);
                messageName = &s.messageName;
            }
            m_tree->InsertItem(platform::ToQString(AfterDot(s.signalName)), message);
            if (s.selected)
                m_grid->AppendStoredRow(s);
        }
    }
    // Recordings the set-up keeps for signals that no file of the bus
    // defines (its DBC file missing or changed): shown, so that the grid does
    // not look empty, and marked; they stay recorded unless deleted.
    std::unordered_set<std::string_view> listed;
    // The set holds views of the paths, not copies, so the file list must stay unchanged while it
    // is in use.
    for (const DbcFileRef& f : *m_files)
        listed.insert(f.fullPath);
    int missing = 0;
    for (const DbcSignal& s : *m_signals) {
        if (!s.selected || listed.count(s.filePath.view()) != 0)
            continue;
        const int32_t row = m_grid->AppendStoredRow(s);
        for (int32_t col : {CVanDrelGridTimeRecord::ColMessage, CVanDrelGridTimeRecord::ColSignal})
            m_grid->SetCellBackColor(col, row, kNotInDbcColor);
        ++missing;
    }
    // Without missing signals the note is emptied and hidden, which also clears what an earlier
    // activation may have left.
    m_missingNote->setText(missing == 0 ? QString()
                                        : QStringLiteral("Rot hinterlegt: %1 Signal(e), die in keiner .dbc-Datei des "
                                                         "Busses definiert sind. Ihre Einstellungen bleiben "
                                                         "gespeichert.")
                                              .arg(missing));
    m_missingNote->setVisible(missing != 0);
    m_filesItem->setExpanded(true);
    if (lastFile != nullptr)
        lastFile->setExpanded(true);
    m_signalsItem = m_tree->InsertItem(QStringLiteral("Signale"));
    for (std::size_t i = 0; i < m_signals->size(); ++i) {
        QTreeWidgetItem* item =
            m_tree->InsertItem(platform::ToQString(AfterDot((*m_signals)[i].signalName)), m_signalsItem);
        // Sorting below separates the item order from the list order, so each item carries its
        // list position. AddRecording only appends to the list, which keeps these positions valid.
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    }
    m_signalsItem->sortChildren(0, Qt::AscendingOrder);
}

bool CTAV_Vandrel_Can::OnKillActive()
{
    if (m_settings == nullptr)
        return true;
    m_settings->raw = m_raw->isChecked() ? 1 : 0;
    // A box without a current entry reports -1, which is stored as 0.
    m_settings->fileFormat = std::max(0, m_format->currentIndex());
    // The first record of the row's name only: a second file defining the
    // same signal must not record it twice.
    const CVanDrelGridTimeRecord::RecordIndex index = m_grid->BuildRecordIndex();
    // Rows for which no record is found are skipped. The index was built once before the loop and
    // serves each lookup.
    for (int32_t r = 0; r < m_grid->GetRowCount(); ++r) {
        if (const std::optional<std::size_t> at = m_grid->FindRowRecord(r, &index)) {
            DbcSignal& s = (*m_signals)[*at];
            m_grid->StoreRow(r, s);
            // The row number becomes the record's index, so the order now on screen is the one
            // shown at the next activation.
            s.index = r;
        }
    }
    return true;
}

// Returns the position of the first record whose whole key equals `fullName`, or -1. `out`
// receives a copy and is left untouched when nothing matches.
int CTAV_Vandrel_Can::FindSignal(const std::string& fullName, DbcSignal* out) const
{
    if (m_signals == nullptr)
        return -1;
    for (std::size_t i = 0; i < m_signals->size(); ++i)
        if (RecordKey((*m_signals)[i]) == fullName) {
            if (out)
                *out = (*m_signals)[i];
            return static_cast<int>(i);
        }
    return -1;
}

// A snapshot of the names in grid and signal list, taken by CollectRecordings and kept up to date
// by AddRecording, so that one command can add many signals without scanning both again. It is of
// no use once rows or records change by another way.
struct CTAV_Vandrel_Can::Recordings {
    CVanDrelGridTimeRecord::RecordIndex records; // first position of each record key
    std::unordered_map<std::string, int> rows;   // rows per name before its "#"
    std::unordered_set<std::string> used;        // names of rows and records
};

CTAV_Vandrel_Can::Recordings CTAV_Vandrel_Can::CollectRecordings() const
{
    Recordings r;
    r.records = m_grid->BuildRecordIndex();
    for (int32_t row = 0; row < m_grid->GetRowCount(); ++row) {
        const std::string name = platform::FromQString(m_grid->Text(CVanDrelGridTimeRecord::ColMessage, row)) + "." +
                                 platform::FromQString(m_grid->Text(CVanDrelGridTimeRecord::ColSignal, row));
        // "Engine.Speed" and "Engine.Speed#2" both count under "Engine.Speed", while `used` keeps
        // the two names apart.
        ++r.rows[name.substr(0, name.find('#'))];
        r.used.insert(name);
    }
    // A record can exist without a row, and its number must not be given out again.
    for (const auto& [key, at] : r.records)
        r.used.insert(key);
    return r;
}

// Takes a fresh snapshot for a single signal. The search dialog uses this one, because the grid
// may have changed between two clicks on its insert button.
bool CTAV_Vandrel_Can::AddRecording(const std::string& fullName)
{
    Recordings r = CollectRecordings();
    return AddRecording(fullName, r);
}

// Adds a row for the record named `fullName`, or returns false when there is none. The first row
// uses the existing record; each further one gets its own numbered copy in the signal list. With
// rows "Engine.Speed" and "Engine.Speed#2" present and "#1" unused, the new row and record become
// "Engine.Speed#1".
bool CTAV_Vandrel_Can::AddRecording(const std::string& fullName, Recordings& r)
{
    const auto found = r.records.find(fullName);
    if (found == r.records.end())
        return false;
    // A copy and not a reference: the name is changed below, and push_back may move the list's
    // elements.
    DbcSignal record = (*m_signals)[found->second];
    std::string rowName = fullName;
    if (r.rows[fullName] > 0) {
        // The smallest free number: after deletions the row count may be taken.
        int n = 1;
        while (r.used.count(fullName + "#" + std::to_string(n)) != 0)
            ++n;
        const std::string suffix = "#" + std::to_string(n);
        rowName += suffix;
        record.signalName += suffix;
        // The copy enters the list unselected, whatever the original was.
        record.selected = 0;
        m_signals->push_back(record);
        // Lets later additions that share this snapshot find the new record as well.
        r.records.emplace(RecordKey(record), m_signals->size() - 1);
    }
    // Both counters follow the new row, so adding the same signal again in this command takes the
    // next free number.
    r.used.insert(rowName);
    ++r.rows[fullName];
    m_grid->AppendNewRow(BeforeDot(rowName), AfterDot(rowName), record);
    return true;
}

void CTAV_Vandrel_Can::OnInsert()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item == nullptr)
        return;
    // One index for the whole command: a file may add thousands of signals.
    Recordings r = CollectRecordings();
    auto AddRecording = [&](const std::string& name) { return this->AddRecording(name, r); };
    auto text = [](QTreeWidgetItem* i) { return platform::FromQString(i->text(0)); };
    // Items of the flat "Signale" branch have no message as parent, so the name comes from the
    // record at the stored position. A signal name without a dot gets the message name put before
    // it.
    if (item->parent() != nullptr && item->parent() == m_signalsItem) {
        const std::size_t at = item->data(0, Qt::UserRole).toULongLong();
        if (at < m_signals->size()) {
            const DbcSignal& s = (*m_signals)[at];
            AddRecording(s.signalName.find('.') == std::string::npos ? s.messageName + "." + s.signalName
                                                                     : s.signalName.str());
        }
    } else if (item->childCount() > 0) {
        // For a message this adds its signals. For a file it stops at the first child, which is a
        // message with children of its own, and the loops below take over: two messages of three
        // signals make six additions.
        for (int c = 0; c < item->childCount() && item->child(c)->childCount() == 0; ++c)
            AddRecording(text(item) + "." + text(item->child(c)));
        if (item->parent() != nullptr && item->parent() == m_filesItem)
            for (int m = 0; m < item->childCount(); ++m)
                for (int s = 0; s < item->child(m)->childCount(); ++s)
                    AddRecording(text(item->child(m)) + "." + text(item->child(m)->child(s)));
    } else if (item->parent() != nullptr) {
        // A single signal below its message.
        AddRecording(text(item->parent()) + "." + text(item));
    }
    m_grid->Repaint();
}

void CTAV_Vandrel_Can::OnSearch()
{
    // At most one search dialog exists; opening it again replaces the old one and its search
    // position.
    delete m_search;
    m_search = new CSignalSearchDlg(
        m_tree, m_searchText, [this](const std::string& name) { return AddRecording(name); }, this);
    m_search->setModal(false);
    m_search->show();
    // The tree box's geometry is in page coordinates, so the page does the mapping; the dialog
    // opens at the box's lower left corner.
    m_search->move(mapToGlobal(m_treeBox->geometry().bottomLeft()));
}

// F3 goes on from the tree's selection, not from the position in an open search dialog. After a
// message's last signal `next` is null and the search moves to the next message; with no signal
// selected it starts at the first one.
void CTAV_Vandrel_Can::OnFindNext()
{
    QTreeWidgetItem* selected = m_tree->currentItem();
    QTreeWidgetItem* message = selected ? selected->parent() : nullptr;
    QTreeWidgetItem* next = message ? message->child(message->indexOfChild(selected) + 1) : nullptr;
    // This dialog is never shown. It only lends its FindNext, so the recording callback has
    // nothing to do.
    CSignalSearchDlg finder(m_tree, m_searchText, [](const std::string&) { return false; });
    if (!finder.FindNext(m_searchText, message, next)) {
        ReportNoSignalFound();
        // With no current item left, the next F3 starts from the beginning.
        m_tree->setCurrentItem(nullptr);
        m_tree->clearSelection();
    }
}

void CTAV_Vandrel_Can::OnRawData()
{
    m_formatLabel->setEnabled(m_raw->isChecked());
    m_format->setEnabled(m_raw->isChecked());
}

void CTAV_Vandrel_Can::OnDisplayInfo()
{
    const bool on = m_displayInfo->isChecked();
    // The tree gives its space to the grid while the display columns are shown.
    m_treeBox->setVisible(!on);
    m_grid->SetDisplayInfo(on);
}

bool CTAV_Vandrel_Can::eventFilter(QObject* watched, QEvent* event)
{
    // The page sees the keys before the focused control does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F3) {
            OnFindNext();
            return true; // once, not again for each parent the key would pass
        }
        // F4 to F10 are swallowed, so the focused control does not act on them, as a combo box
        // would by opening its list at F4.
        if (key >= Qt::Key_F4 && key <= Qt::Key_F10)
            return true;
    }
    return CLoggerPage::eventFilter(watched, event);
}

void CTAV_Vandrel_Can::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this function and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Einf\u00fcgen"), this, &CTAV_Vandrel_Can::OnInsert);
    menu->addAction(QStringLiteral("Suche"), this, &CTAV_Vandrel_Can::OnSearch);
    menu->popup(event->globalPos());
    event->accept();
}
