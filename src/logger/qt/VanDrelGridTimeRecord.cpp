/*
 * Shows the selected signals as grid rows and carries edits back to their records. AppendStoredRow
 * and AppendNewRow turn a record into cell texts, the user changes cells directly or through the
 * context menu, and StoreRow parses the texts into a record again. Rows keep no pointer to their
 * record: FindRowRecord finds it by joining the message and signal texts and comparing with
 * RecordKey. These two texts must therefore stay as they were written. Deleting rows is the one
 * menu command that changes the signal list at once.
 */
#include "logger/qt/VanDrelGridTimeRecord.h"

#include <algorithm>
#include <vector>

#include "logger/RangeHint.h"
#include "logger/qt/AlarmLimitsDlg.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"
#include "widgets/AppDialogs.h"

namespace {

// The position is the logging code kept in a record: 0 is "Aus", 1 is "Event", 5 is "1Hz".
// LoggingCode compares whole texts, so the drop list in OnInitGrid must spell its entries exactly
// like this.
const char* const kLogging[] = {"Aus", "Event", "0.1Hz", "0.2Hz", "0.5Hz", "1Hz",
                                "2Hz", "5Hz",   "10Hz",  "20Hz",  "50Hz",  "100Hz"};
constexpr int kTimeDropList = 1;
constexpr int kTimeCheckBox = 2;
// Cell alignment bits of the grid.
constexpr int16_t kTimeLeft = 1;
constexpr int16_t kTimeCentre = 4;
constexpr int16_t kTimeVCentre = 32;

QString TimeStr(uint32_t id)
{
    return platform::ToQString(platform::LoadStringResource(id));
}

// The number comes first so that StoreRow and ChangeAlarm can parse it from the front and ignore
// the unit. 12.5 with unit "V" gives "12.500000 V". "Aus" is the marker for a limit that is off,
// and both readers test for it before parsing.
QString TimeAlarmText(bool on, float value, const std::string& unit)
{
    if (!on)
        return QStringLiteral("Aus");
    return platform::ToQString(platform::FormatC("%f %s", static_cast<double>(value), unit.c_str()));
}

} // namespace

// A code outside 0 to 11 gives an empty text. LoggingCode answers -1 to that, and StoreRow then
// leaves the record's code alone, so an unknown code survives a trip through the grid.
QString LoggingText(int code)
{
    return code >= 0 && code < 12 ? QString::fromLatin1(kLogging[code]) : QString();
}

int LoggingCode(const QString& text)
{
    for (int i = 0; i < 12; ++i)
        if (text == QLatin1String(kLogging[i]))
            return i;
    return -1;
}

CVanDrelGridTimeRecord::CVanDrelGridTimeRecord(QWidget* parent) : CCellGrid(parent) {}

CVanDrelGridTimeRecord::~CVanDrelGridTimeRecord() = default;

void CVanDrelGridTimeRecord::OnInitGrid()
{
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Medium);
    SetDefaultFont(&m_font);
    // Whole rows are selected together, which is why the copy and delete commands can test the
    // message cell alone to learn whether a row is selected.
    EnableMultiSelect(1);
    SetWholeRowSelection(1, 0);
    SetColumnCount(ColumnCount);
    SetRowCount(0);
    SetRowHeadingWidth(0);
    SetColumnHeadingHeight(20);
    struct Def {
        int32_t type;
        const char* choices;
        bool readOnly;
        int align;
    };
    // One entry per column, in column order. Type 0 leaves the default cell type in place. Choices
    // are separated by line breaks; the list holding just one line break is a placeholder, and
    // SetTriggerChoices replaces the trigger column's choices later.
    const Def defs[ColumnCount] = {
        {0, nullptr, true, kTimeLeft},
        {0, nullptr, true, kTimeLeft},
        {kTimeDropList, "Aus\nEvent\n0.1Hz\n0.2Hz\n0.5Hz\n1Hz\n2Hz\n5Hz\n10Hz\n20Hz\n50Hz\n100Hz\n", true, kTimeLeft},
        {kTimeDropList, "\n", true, kTimeLeft},
        {kTimeDropList, "Aus\nglobal\n1s\n2s\n5s\n10s\n30s\n60s\n", true, kTimeLeft},
        {kTimeCheckBox, nullptr, false, kTimeCentre | kTimeVCentre},
        {0, nullptr, true, kTimeLeft | kTimeVCentre},
        {0, nullptr, true, kTimeLeft | kTimeVCentre},
        {kTimeCheckBox, nullptr, false, kTimeCentre | kTimeVCentre},
        {0, nullptr, false, kTimeLeft | kTimeVCentre},
    };
    for (int32_t c = 0; c < ColumnCount; ++c) {
        CGridCell cell;
        // Starts from the column's present defaults and changes single properties, so whatever
        // isn't set below keeps its value. The column count has to be set before this loop.
        GetColumnDefaults(c, &cell);
        if (defs[c].type != 0) {
            cell.SetCellType(defs[c].type);
            if (defs[c].type == kTimeCheckBox)
                cell.SetCellTypeStyle(0x1200);
        }
        if (defs[c].choices)
            cell.SetLabel(QString::fromLatin1(defs[c].choices));
        cell.SetReadOnly(defs[c].readOnly ? 1 : 0);
        cell.SetAlignment(static_cast<int16_t>(defs[c].align));
        SetColumnDefaults(c, &cell);
    }
    const uint32_t headings[] = {61315, 61313, 0, 61363, 61325, 61320, 61323, 61324, 61326};
    // Row -1 is the heading row. Only the first nine columns have a heading; the 0 in the array is
    // a filler for the column whose title is given as text.
    for (int32_t c = 0; c < 9; ++c)
        SetCellText(c, -1, c == ColLogging ? QStringLiteral("Zeitschrieb") : TimeStr(headings[c]));
    SetDisplayInfo(false);
}

// Switches between two sets of widths without touching cells. A width of 0 takes a column out of
// sight, but its texts stay in the grid and StoreRow still reads them. Three columns have no width
// in either set, and three more gain one only when the argument is true.
void CVanDrelGridTimeRecord::SetDisplayInfo(bool on)
{
    // "Timeout" and "Display" need a little more room in this font than the
    // original's 50 and 40 pixels.
    const int32_t widths[2][ColumnCount] = {{108, 130, 0, 100, 60, 0, 0, 0, 0, 0},
                                            {132, 150, 0, 100, 60, 56, 90, 90, 0, 0}};
    for (int32_t c = 0; c < ColumnCount; ++c)
        SetColumnWidth(c, widths[on ? 1 : 0][c]);
    SetVScrollWidth(16);
    SetHScrollHeight(16);
    Repaint();
}

// Changes the column's defaults only, keeping the other properties by reading them first. The text
// expected is a list with one choice per line, as in OnInitGrid.
void CVanDrelGridTimeRecord::SetTriggerChoices(const QString& choices)
{
    CGridCell cell;
    GetColumnDefaults(ColTrigger, &cell);
    cell.SetLabel(choices);
    SetColumnDefaults(ColTrigger, &cell);
}

QString CVanDrelGridTimeRecord::Text(int32_t col, int32_t row) const
{
    QString t;
    const_cast<CVanDrelGridTimeRecord*>(this)->GetCellText(col, row, &t);
    return t;
}

void CVanDrelGridTimeRecord::SetText(int32_t col, int32_t row, const QString& text)
{
    SetCellText(col, row, text);
}

// Compares the bare signalName, unlike FindRowRecord, which works with the message name in front.
// The first match wins, and the output is left untouched when nothing matches.
std::optional<std::size_t> CVanDrelGridTimeRecord::FindSignalNode(const std::string& name, DbcSignal* out) const
{
    if (m_signals == nullptr)
        return std::nullopt;
    for (std::size_t i = 0; i < m_signals->size(); ++i)
        if ((*m_signals)[i].signalName == name) {
            if (out)
                *out = (*m_signals)[i];
            return i;
        }
    return std::nullopt;
}

// Brings both ways of naming a record to one form. Message "Engine" with signal "Speed" gives
// "Engine.Speed", and a signalName that is already "Engine.Speed" is returned as it stands, so the
// message is not put in front twice.
std::string RecordKey(const DbcSignal& s)
{
    if (s.signalName.find('.') == std::string::npos && !s.messageName.empty())
        return s.messageName + "." + s.signalName;
    return s.signalName;
}

// Saves the loops over rows from searching the whole list for each row. The index holds list
// positions, so it is valid only until a record is inserted or erased and has to be built anew
// after that.
CVanDrelGridTimeRecord::RecordIndex CVanDrelGridTimeRecord::BuildRecordIndex() const
{
    RecordIndex index;
    if (m_signals != nullptr) {
        index.reserve(m_signals->size());
        for (std::size_t i = 0; i < m_signals->size(); ++i)
            index.emplace(RecordKey((*m_signals)[i]), i);
    }
    return index;
}

// Pass an index when looking up many rows; without one the list is searched from the start, which
// is enough for a single row. A result is empty when no list is set or when no record has the
// row's name.
std::optional<std::size_t> CVanDrelGridTimeRecord::FindRowRecord(int32_t row, const RecordIndex* index) const
{
    if (m_signals == nullptr)
        return std::nullopt;
    const std::string full =
        platform::FromQString(Text(ColMessage, row)) + "." + platform::FromQString(Text(ColSignal, row));
    if (index != nullptr) {
        const auto it = index->find(full);
        return it == index->end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    for (std::size_t i = 0; i < m_signals->size(); ++i)
        if (RecordKey((*m_signals)[i]) == full)
            return i;
    return std::nullopt;
}

// The signal name is split at its first dot and the part after it goes into the signal column.
// "Engine.Speed" without a message name fills the cells with "Engine" and "Speed", which
// FindRowRecord joins to the same name again.
int32_t CVanDrelGridTimeRecord::AppendStoredRow(const DbcSignal& s)
{
    AppendRow();
    const int32_t row = GetRowCount() - 1;
    const std::size_t dot = s.signalName.find('.');
    // A record no DBC file defined carries its message only in its name.
    SetText(ColMessage, row,
            platform::ToQString(s.messageName.empty() && dot != std::string::npos ? s.signalName.substr(0, dot)
                                                                                  : s.messageName.str()));
    SetText(ColSignal, row,
            platform::ToQString(dot == std::string::npos ? s.signalName.str() : s.signalName.substr(dot + 1)));
    SetText(ColLogging, row, LoggingText(s.logging));
    SetText(ColTrigger, row, platform::ToQString(s.triggerGroup));
    // Two values have words of their own, 0 as "Aus" and 65535 as "global"; others become seconds,
    // such as 5 as "5s". StoreRow reverses exactly these three forms.
    const uint32_t timeout = static_cast<uint32_t>(s.displayTimeout);
    SetText(ColTimeout, row,
            timeout == 0       ? QStringLiteral("Aus")
            : timeout == 65535 ? QStringLiteral("global")
                               : QStringLiteral("%1s").arg(timeout));
    SetText(ColDisplay, row, QString::number(s.displayOn));
    SetText(ColAlarmMin, row, TimeAlarmText(s.alarmOn & 0x01, s.displayMin, s.unit));
    SetText(ColAlarmMax, row, TimeAlarmText(s.alarmOn & 0x10, s.displayMax, s.unit));
    SetText(ColWireBreak, row, QString::number(s.wireBreakDisplay));
    // Padded with zeros to six digits, so 42 becomes "000042" and text order agrees with numeric
    // order up to 999999.
    SetText(ColIndex, row, platform::ToQString(platform::FormatC("%06u", static_cast<uint32_t>(s.index))));
    return row;
}

int32_t CVanDrelGridTimeRecord::AppendNewRow(const std::string& message, const std::string& signal, const DbcSignal& s)
{
    AppendRow();
    const int32_t row = GetRowCount() - 1;
    SetText(ColMessage, row, platform::ToQString(message));
    SetText(ColSignal, row, platform::ToQString(signal));
    SetText(ColLogging, row, QStringLiteral("Event"));
    SetText(ColTimeout, row, QStringLiteral("Aus"));
    // A displayOn of 0 or 1 is taken over together with the wire break value. With a larger value
    // both check boxes start at 0. Trigger and index cells are not filled for a new row.
    const bool flag = s.displayOn <= 1;
    SetText(ColDisplay, row, flag ? QString::number(s.displayOn) : QStringLiteral("0"));
    SetText(ColAlarmMin, row, QStringLiteral("Aus"));
    SetText(ColAlarmMax, row, QStringLiteral("Aus"));
    SetText(ColWireBreak, row, flag ? QString::number(s.wireBreakDisplay) : QStringLiteral("0"));
    return row;
}

void CVanDrelGridTimeRecord::StoreRow(int32_t row, DbcSignal& s) const
{
    s.selected = 1;
    // The code is overwritten only if the cell holds a known text; an empty or foreign text keeps
    // the old one.
    if (const int code = LoggingCode(Text(ColLogging, row)); code >= 0)
        s.logging = static_cast<uint8_t>(code);
    s.displayOn = static_cast<uint8_t>(platform::ParseLeadingInt32(platform::FromQString(Text(ColDisplay, row))));
    s.triggerGroup = platform::FromQString(Text(ColTrigger, row));
    const QString lo = Text(ColAlarmMin, row);
    if (lo != QLatin1String("Aus")) {
        // Bit 0x01 stands for the lower limit and 0x10 for the upper, and each is set or cleared
        // without disturbing the other bits. Switching a limit off clears its bit only, so the
        // record keeps its last number.
        s.alarmOn |= 0x01;
        s.displayMin = static_cast<float>(platform::ParseLeadingDouble(platform::FromQString(lo)));
    } else {
        s.alarmOn &= static_cast<uint8_t>(~0x01);
    }
    const QString hi = Text(ColAlarmMax, row);
    if (hi != QLatin1String("Aus")) {
        s.alarmOn |= 0x10;
        s.displayMax = static_cast<float>(platform::ParseLeadingDouble(platform::FromQString(hi)));
    } else {
        s.alarmOn &= static_cast<uint8_t>(~0x10);
    }
    const QString timeout = Text(ColTimeout, row);
    if (timeout == QLatin1String("Aus"))
        s.displayTimeout = 0;
    else if (timeout == QLatin1String("global"))
        s.displayTimeout = 65535;
    else
        s.displayTimeout = platform::ParseLeadingInt32(platform::FromQString(timeout));
    s.wireBreakDisplay =
        static_cast<uint8_t>(platform::ParseLeadingInt32(platform::FromQString(Text(ColWireBreak, row))));
}

void CVanDrelGridTimeRecord::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    // The menu is filled anew for each press, because the entries depend on the column. Left over
    // items would otherwise pile up from one click to the next. Releases have already returned
    // above.
    EmptyPopupMenu();
    struct Item {
        uint32_t id;
        uint32_t text;
    };
    static const Item copies[] = {{CmdCopyAll, 61264},
                                  {CmdCopyMessage, 61318},
                                  {CmdCopyFile, 61319},
                                  {CmdCopySameUnit, 61316},
                                  {CmdCopySelected, 61332}};
    if (col == ColMessage || col == ColSignal) {
        AddPopupMenuItem(CmdDelete, TimeStr(61317));
    } else if (col >= ColLogging && col <= ColAlarmMax) {
        if (col >= ColAlarmMin) {
            AddPopupMenuItem(CmdChangeAlarm, TimeStr(61329));
            AddPopupMenuItem(CmdAlarmOff, TimeStr(61330));
        }
        for (const Item& i : copies)
            AddPopupMenuItem(i.id, TimeStr(i.text));
    }
    EnablePopupMenu(1);
    Repaint();
}

std::string CVanDrelGridTimeRecord::UnitOfRow(int32_t row) const
{
    const std::optional<std::size_t> at = FindRowRecord(row);
    return at ? (*m_signals)[*at].unit : std::string();
}

void CVanDrelGridTimeRecord::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    // The copy commands check this again, so a command arriving for an unsuitable column or a row
    // outside the grid changes nothing.
    const bool copyColumn = col >= ColLogging && col <= ColAlarmMax && row >= 0 && row < GetRowCount();
    switch (itemId) {
    case 1002:
        CopySelection();
        return;
    case 1003:
        CutSelection();
        return;
    case 1004:
        PasteFromClipboard();
        return;
    case CmdCopyAll:
        if (copyColumn) {
            const QString value = Text(col, row);
            for (int32_t r = 0; r < GetRowCount(); ++r)
                SetText(col, r, value);
            Repaint();
        }
        return;
    case CmdCopySameUnit:
        if (copyColumn) {
            // A row without a record compares with the empty unit.
            const std::string unit = UnitOfRow(row);
            const QString value = Text(col, row);
            const RecordIndex index = BuildRecordIndex();
            // Rows without a record are skipped even if the wanted unit is empty, so an empty unit
            // reaches only records that really have none.
            for (int32_t r = 0; r < GetRowCount(); ++r)
                if (const std::optional<std::size_t> at = FindRowRecord(r, &index);
                    at && (*m_signals)[*at].unit == unit)
                    SetText(col, r, value);
            Repaint();
        }
        return;
    case CmdCopyMessage:
    case CmdCopyFile:
        if (copyColumn) {
            const std::optional<std::size_t> from = FindRowRecord(row);
            if (!from)
                return;
            const DbcSignal source = (*m_signals)[*from];
            const QString value = Text(col, row);
            const RecordIndex index = BuildRecordIndex();
            for (int32_t r = 0; r < GetRowCount(); ++r) {
                const std::optional<std::size_t> at = FindRowRecord(r, &index);
                if (!at)
                    continue;
                const DbcSignal& s = (*m_signals)[*at];
                if (itemId == CmdCopyMessage ? s.messageId == source.messageId : s.filePath == source.filePath)
                    SetText(col, r, value);
            }
            Repaint();
        }
        return;
    case CmdCopySelected:
        if (copyColumn) {
            // The value is read from the clicked row, which need not be selected itself, and then
            // written to all selected rows.
            const QString value = Text(col, row);
            for (int32_t r = 0; r < GetRowCount(); ++r)
                if (IsCellSelected(ColMessage, r))
                    SetText(col, r, value);
            ClearSelection();
            Repaint();
        }
        return;
    case CmdDelete:
        if (col == ColMessage || col == ColSignal)
            DeleteSelectedRows();
        return;
    case CmdChangeAlarm:
        if ((col == ColAlarmMin || col == ColAlarmMax) && row >= 0 && row < GetRowCount())
            ChangeAlarm(row);
        return;
    case CmdAlarmOff:
        if ((col == ColAlarmMin || col == ColAlarmMax) && row >= 0 && row < GetRowCount()) {
            SetText(col, row, QStringLiteral("Aus"));
            RepaintCell(col, row);
        }
        return;
    default:
        return;
    }
}

void CVanDrelGridTimeRecord::DeleteSelectedRows()
{
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < GetRowCount(); ++r)
        if (IsCellSelected(ColMessage, r))
            rows.push_back(r);
    // All positions are looked up before anything is erased, since the index goes stale with the
    // first erased record.
    const RecordIndex index = BuildRecordIndex();
    std::vector<std::size_t> removed;
    for (int32_t r : rows) {
        const std::optional<std::size_t> at = FindRowRecord(r, &index);
        if (!at)
            continue;
        DbcSignal& s = (*m_signals)[*at];
        // A '#' in the name marks a further recording, whose record is removed altogether. Other
        // records stay in the list and are merely deselected with logging off, so they can be
        // chosen again.
        if (s.signalName.find('#') == std::string::npos) {
            s.selected = 0;
            s.logging = 0;
        } else {
            removed.push_back(*at);
        }
    }
    // Further recordings leave the list, from the back so positions hold.
    std::sort(removed.begin(), removed.end());
    // Two rows may resolve to the same record, and erasing its position twice would hit a
    // neighbour. With 3 and 5 to remove, 5 goes first; the other way round, the record at 5 would
    // have moved to 4.
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        m_signals->erase(m_signals->begin() + static_cast<std::ptrdiff_t>(*it));
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        DeleteRow(*it);
    ClearSelection();
    Repaint();
}

// Edits both limits in one dialog, whichever alarm cell was clicked. The signal's value range is
// given as a hint, computed from its sign, bit length, factor and offset. Accepting changes just
// the two cells; the record follows with StoreRow. A row without a record opens no dialog.
void CVanDrelGridTimeRecord::ChangeAlarm(int32_t row)
{
    const std::optional<std::size_t> at = FindRowRecord(row);
    if (at) {
        const DbcSignal& s = (*m_signals)[*at];
        const SignalValueRange range = ValueRangeOf(s.isSigned != 0, s.bitLength, s.factor, s.offset);
        CAlarmLimitsDlg dialog(this);
        dialog.physicalMinimum = platform::ToQString(RangeHintText(range.minimum, s.unit));
        dialog.physicalMaximum = platform::ToQString(RangeHintText(range.maximum, s.unit));
        const QString lo = Text(ColAlarmMin, row);
        const QString hi = Text(ColAlarmMax, row);
        dialog.minimumOn = lo != QLatin1String("Aus");
        dialog.maximumOn = hi != QLatin1String("Aus");
        dialog.minimum = dialog.minimumOn ? platform::ParseLeadingDouble(platform::FromQString(lo)) : 0.0;
        dialog.maximum = dialog.maximumOn ? platform::ParseLeadingDouble(platform::FromQString(hi)) : 0.0;
        if (AppDialogs().Exec(dialog) == QDialog::Accepted) {
            const std::string unit = s.unit;
            SetText(ColAlarmMin, row, TimeAlarmText(dialog.minimumOn, static_cast<float>(dialog.minimum), unit));
            SetText(ColAlarmMax, row, TimeAlarmText(dialog.maximumOn, static_cast<float>(dialog.maximum), unit));
        }
    }
    RepaintCell(ColAlarmMin, row);
    RepaintCell(ColAlarmMax, row);
}

int CVanDrelGridTimeRecord::OnBeginCellEdit(int32_t col, int32_t row, QWidget** editCtrl)
{
    // No visible text column is edited in place.
    (void)col;
    (void)row;
    (void)editCtrl;
    return 0;
}
