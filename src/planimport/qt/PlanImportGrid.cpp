/*
 * Lays out the measurement-plan table, fills it with imported rows and turns the user's module and
 * channel choices into cell texts. OnInitGrid sets the column defaults, SetRows writes a plan over
 * them, and SetImportHeadings puts the plan variant into a heading that later decides how modules
 * are handled. Popup commands and a click on the module heading work on a copy of the rows and
 * write only the two module columns back. Those bulk writes raise m_bulk so that the store handler
 * ignores them, and the module list is refreshed once afterwards.
 */
#include "planimport/qt/PlanImportGrid.h"

#include <QFontMetrics>
#include <algorithm>

#include "grid/GridParts.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

// Does not own the grid. The destructor sets it back to null, so code that reads it has to allow
// for null.
CPlanImportGrid* g_pPlanImportGrid = nullptr;

namespace {

enum : uint32_t {
    IDS_ON = 61205,
    IDS_CHANNEL = 61206,
    IDS_NAME = 61207,
    IDS_ID_DEC = 61208,
    IDS_BITOFFSET = 61209,
    IDS_RANGE = 61210,
    IDS_RATE = 61211,
    IDS_SUPPLY = 61212,
    IDS_UNIT = 61213,
    IDS_OFFSET = 61214,
    IDS_SCALE = 61215,
    IDS_ID_HEX = 61217,
    IDS_OFF = 61255,
    IDS_MODULE = 61300,
    IDS_NUMBER = 61301,
    IDS_COPY_8 = 61302,
    IDS_COPY_16 = 61303,
    IDS_COPY_8_N = 61304,
    IDS_COPY_16_N = 61305,
    IDS_TYPE = 61306,
    IDS_COPY_32 = 61431,
    IDS_COPY_32_N = 61432,
    IDS_COMMENT = 62016,
    IDS_PLAN = 62017,
    IDS_MODULES = 62018,
};

constexpr int32_t kDropList = 1;
constexpr int32_t kCheckBox = 2;

QString QStr(uint32_t id)
{
    return platform::ToQString(platform::LoadStringResource(id));
}

// Gives "1\n2\n...128\n" and one more line break; that last, empty entry is what lets the user
// clear the number.
QString NumberChoices()
{
    QString list;
    for (int n = 1; n <= 128; ++n)
        list += QString::number(n) + QLatin1Char('\n');
    // One empty entry takes a row out of its module.
    return list + QLatin1Char('\n');
}

} // namespace

CPlanImportGrid::CPlanImportGrid(QWidget* parent) : CModuleGrid(-1, parent) {}

CPlanImportGrid::~CPlanImportGrid()
{
    // Clears only its own entry: if another grid has been registered meanwhile, that one stays
    // reachable.
    if (g_pPlanImportGrid == this)
        g_pPlanImportGrid = nullptr;
}

int CPlanImportGrid::GetColumnKind(int32_t col) const
{
    switch (col) {
    case kPlanOn:
        return kOnOff;
    case kPlanName:
        return kName;
    case kPlanComment:
        return kComment;
    case kPlanIdentifier:
        return kIdentifier;
    case kPlanBitOffset:
        return kBitOffset;
    default:
        return kOther;
    }
}

bool CPlanImportGrid::IsNumericCell(int32_t col, int32_t) const
{
    return col == kPlanOffset || col == kPlanScale;
}

// Nearly everything here goes into column defaults, not into rows, because no plan is loaded yet.
// SetRows and FormatRow later write only what differs from these defaults.
void CPlanImportGrid::OnInitGrid()
{
    InitCommonLayout(0, kPlanColumns);
    SetColumnHeadingRows(2);
    SetColumnHeadingRowHeight(-2, 25);
    SetColumnHeadingRowHeight(-1, 35);
    SetColumnHeadingHeight(60);
    EnableJoins(1);

    struct Column {
        uint32_t heading;
        int32_t width;
        int16_t align;
        int type; // 0 text, 1 drop list, 2 check box
        bool readOnly;
        const char* mask; // null: none
        const char* list; // drop-down choices
    };
    const std::string off = platform::LoadStringResource(IDS_OFF);
    // The lists end with one empty entry: an empty cell leaves the channel's own value.
    const std::string supplies = off + "\n5V\n8V\n10V\n12V\n15V\n20V\n\n";
    // The array index is the column number, so the entries must stay in the order of the kPlan
    // constants; a forgotten entry would still compile and leave a column of zeros at the end. The
    // supply entry points into `supplies`, which therefore has to live until the loop below is
    // done. Width 0 keeps a column out of sight until something widens it.
    const Column columns[kPlanColumns] = {
        {IDS_ON, 0, kAlignCentred, 2, false, nullptr, nullptr},
        {IDS_CHANNEL, 0, kAlignCentred, 0, true, nullptr, nullptr},
        {IDS_NAME, 141, kAlignLeftCentred, 0, false, "", nullptr},
        {IDS_COMMENT, 141, kAlignLeftCentred, 0, false, "", nullptr},
        {IDS_ID_HEX, 70, kAlignCentred, 0, false, "", nullptr},
        {IDS_BITOFFSET, 50, kAlignCentred, 1, true, nullptr, "0\n16\n32\n48\n\n"},
        {IDS_RANGE, 60, kAlignCentred, 1, true, nullptr,
         "+-25mV\n+-100mV\n+-500mV\n+-1000mV\n+-5V\n+-10V\n+-20V\n+-60V\n\n"},
        {IDS_RATE, 60, kAlignCentred, 1, true, nullptr,
         "1Hz\n2Hz\n5Hz\n10Hz\n20Hz\n50Hz\n100Hz\n200Hz\n500Hz\n1kHz\n\n"},
        {IDS_SUPPLY, 60, kAlignCentred, 1, true, nullptr, supplies.c_str()},
        {IDS_UNIT, 60, kAlignCentred, 0, false, "????", nullptr},
        {IDS_OFFSET, 70, kAlignCentred, 0, false, "", nullptr},
        {IDS_SCALE, 70, kAlignCentred, 0, false, "", nullptr},
        {IDS_TYPE, 50, kAlignCentred, 0, true, "", nullptr},
        {IDS_MODULE, 214, kAlignCentred, 0, true, nullptr, nullptr},
        {IDS_NUMBER, 45, kAlignCentred, 0, true, nullptr, nullptr},
        {0, 0, kAlignCentred, 0, true, "", nullptr},
    };
    for (int32_t c = 0; c < kPlanColumns; ++c) {
        const Column& col = columns[c];
        // Some headings carry blanks that widened their column; the headings
        // wrap, so the blanks would push the text out: the width rule sizes
        // the column instead.
        if (col.heading != 0)
            SetCellText(c, -1, QStr(col.heading).trimmed());
        SetColumnWidth(c, col.width);
        // Kept for FitColumns, which shares out spare width in these proportions and does nothing
        // unless there is exactly one width per column.
        m_setupWidths.push_back(col.width);
        CGridCell cell;
        // The default is read, changed and stored back, so that settings not named in the table
        // stay as the common layout made them.
        GetColumnDefaults(c, &cell);
        cell.SetAlignment(col.align);
        cell.SetReadOnly(col.readOnly ? 1 : 0);
        if (col.type == 2) {
            cell.SetCellType(kCheckBox);
            cell.SetCellTypeStyle(kCheckBoxStyle);
            cell.SetLabel(QString());
        } else if (col.type == 1) {
            cell.SetCellType(kDropList);
        }
        // Null and "" differ: null leaves the mask of the default alone, "" sets an empty one.
        if (col.mask != nullptr)
            cell.SetMask(QString::fromLatin1(col.mask));
        if (col.list != nullptr)
            cell.SetLabel(platform::ToQString(col.list));
        // The column itself stays a read-only text column. The choices wait in its label until
        // FormatRow turns the number cell of a Choice row into a drop list; the module column
        // works the same way.
        if (c == kPlanNumber)
            cell.SetLabel(NumberChoices());
        SetColumnDefaults(c, &cell);
    }
    SetCellText(0, -2, QStr(IDS_PLAN));
    SetCellText(kPlanModule, -2, QStr(IDS_MODULES));
    // The upper heading row becomes two titles: the plan over columns 0 to 12, the modules over 13
    // and 14. Each title was set in the first cell of its range.
    JoinCells(0, -2, kPlanScale + 1, -2);
    JoinCells(kPlanModule, -2, kPlanNumber, -2);
    // Two-line headings are drawn word-wrapped.
    for (int32_t c = 0; c < kPlanColumns; ++c) {
        SetCellTypeStyle(c, -1, 2);
        CGridCell heading;
        ReadCell(c, -1, &heading);
        heading.SetAlignment(kAlignCentred);
        WriteCell(c, -1, &heading);
    }
    UpdateColumnWidthArray();
    // Reads the modules of the configuration as they are now; one added later has no text here
    // until BuildModuleList runs again.
    const std::string list = BuildModuleList();
    CGridCell cell;
    GetColumnDefaults(kPlanModule, &cell);
    cell.SetLabel(platform::ToQString(list));
    SetColumnDefaults(kPlanModule, &cell);
}

// ---- rows ---------------------------------------------------------------------------

void CPlanImportGrid::SetText(int32_t col, int32_t row, const std::string& text)
{
    SetCellText(col, row, platform::ToQString(text));
}

std::string CPlanImportGrid::Text(int32_t col, int32_t row) const
{
    std::string text;
    ReadCellText(col, row, text);
    return text;
}

// Changes a row only where its kind departs from the column defaults; a kind without a case keeps
// them. Cells are read, altered and written back, so their texts survive.
void CPlanImportGrid::FormatRow(int32_t row, PlanRowKind kind)
{
    switch (kind) {
    case PlanRowKind::Choice:
        SetCellType(kPlanModule, row, kDropList);
        SetCellType(kPlanNumber, row, kDropList);
        break;
    case PlanRowKind::BlockMember:
        for (int32_t c : {int32_t(kPlanModule), int32_t(kPlanNumber)}) {
            CGridCell cell;
            ReadCell(c, row, &cell);
            cell.SetCellType(0);
            cell.SetReadOnly(1);
            cell.SetAlignment(kAlignCentred);
            // The colour is more than looks: PreparePopupMenu recognises a locked cell by it and
            // offers no commands there.
            cell.SetBackColor(kDisabledCellColor);
            WriteCell(c, row, &cell);
        }
        break;
    case PlanRowKind::Spare:
        // Stops at the channel number; the variant column behind it takes no part in the row's
        // look.
        for (int32_t c = 0; c <= kPlanNumber; ++c) {
            CGridCell cell;
            ReadCell(c, row, &cell);
            // The ON cell stays the column's check box, read-only and grey
            // like the rest of the row: as a normal cell it would show the
            // box's value as a bare number.
            if (c != kPlanOn)
                cell.SetCellType(0);
            cell.SetReadOnly(1);
            cell.SetBackColor(kDisabledCellColor);
            WriteCell(c, row, &cell);
        }
        break;
    }
}

void CPlanImportGrid::SetRows(const std::vector<PlanRow>& rows)
{
    // Must be set before the first cell is written. Otherwise OnStoreCell would take each text for
    // a user's edit, wipe the filter marks set below and call the listener cell by cell.
    m_bulk = true;
    // A new preview starts from an empty grid: no rows or formats of a longer plan stay.
    SetRowCount(0, 0);
    SetRowCount(static_cast<int32_t>(rows.size()), 0);
    m_filterDefaults.assign(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Bit c stands for column c. With marks 0x30 (columns 4 and 5), a later edit in column 4
        // clears bit 4 and leaves 0x20.
        m_filterDefaults[i] = rows[i].filterDefaults;
        const int32_t r = static_cast<int32_t>(i);
        const PlanRow& row = rows[i];
        for (int32_t c = 0; c < kPlanColumns; ++c) {
            // An empty text is not written, so the cell keeps whatever the column default gives
            // it.
            if (!row.cells[static_cast<size_t>(c)].empty())
                SetText(c, r, row.cells[static_cast<size_t>(c)]);
        }
        // A row with range choices of its own gets them in this one cell; the other rows keep the
        // column's common list.
        if (!row.rangeChoices.empty())
            SetCellLabel(kPlanRange, r, platform::ToQString(row.rangeChoices + "\n"));
        FormatRow(r, row.kind);
    }
    m_bulk = false;
    // Comes after the loop because the list depends on the module texts of all rows.
    RefreshModuleList(std::string());
    Repaint();
}

// Row kind and range choices are not filled in, so the result is no substitute for the importer's
// rows in SetRows: the formats would be lost. Changed rows go back through WriteModuleColumns
// instead.
std::vector<PlanRow> CPlanImportGrid::ReadRows() const
{
    std::vector<PlanRow> rows(static_cast<size_t>(GetRowCount()));
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int32_t c = 0; c < kPlanColumns; ++c)
            ReadCellText(c, static_cast<int32_t>(i), rows[i].cells[static_cast<size_t>(c)]);
        // A row without an entry in the marks keeps the value a new PlanRow starts with.
        if (i < m_filterDefaults.size())
            rows[i].filterDefaults = m_filterDefaults[i];
    }
    return rows;
}

// Writes only texts that differ and stops at the shorter of grid and `rows`. The store handler is
// silent meanwhile, so the caller has to refresh the module list, repaint and call the listener.
void CPlanImportGrid::WriteModuleColumns(const std::vector<PlanRow>& rows)
{
    m_bulk = true;
    const int32_t n = std::min<int32_t>(GetRowCount(), static_cast<int32_t>(rows.size()));
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c : {int32_t(kPlanModule), int32_t(kPlanNumber)}) {
            const std::string& text = rows[static_cast<size_t>(r)].cells[static_cast<size_t>(c)];
            if (text != Text(c, r))
                SetText(c, r, text);
        }
    }
    m_bulk = false;
}

void CPlanImportGrid::SetImportHeadings(bool identifierHex, const std::string& userId)
{
    SetCellText(kPlanIdentifier, -1, QStr(identifierHex ? IDS_ID_HEX : IDS_ID_DEC));
    // This heading is also the grid's memory of the plan variant: IsTq1Variant reads it back, so
    // overwriting it changes how edits and commands behave.
    SetText(kPlanVariant, -1, userId);
    // Shown also without a selection field in the filter: the apply switches
    // every row's channel on, and the preview says so before it does.
    SetColumnWidth(kPlanOn, 25);
    UpdateColumnWidthArray();
}

// Looks for "TQ" anywhere in the variant heading, case-sensitive. Until an import has set that
// heading to such a text the answer is false.
bool CPlanImportGrid::IsTq1Variant() const
{
    return Text(kPlanVariant, -1).find("TQ") != std::string::npos;
}

// Works in two passes: first the width each column needs, then the spare width shared out on top.
// The measured widths are overwritten at the end, so a repeated call does not add to the last
// result.
void CPlanImportGrid::FitColumns()
{
    // Before the set-up has run, or without a cell area, there is nothing to measure against.
    if (static_cast<int32_t>(m_setupWidths.size()) != kPlanColumns || GetCellArea() == nullptr)
        return;
    // Only the first rows are measured: a long plan is not read whole on every resize.
    AutoSizeColumns(kPlanName, kPlanNumber, 60, 0);
    std::vector<int32_t> need(kPlanColumns, 0);
    int64_t needSum = 0, setupSum = 0;
    for (int32_t c = kPlanName; c <= kPlanNumber; ++c) {
        CGridCell cell;
        GetColumnDefaults(c, &cell);
        // Module and number are named explicitly because their column default is plain text; only
        // single rows turn them into drop lists, which get the larger allowance.
        const bool list = cell.GetCellType() == kDropList || c == kPlanModule || c == kPlanNumber;
        // The measured cells, and never less than the grids' width rule asks.
        const int32_t w = std::max(GetColumnWidth(c) + (list ? 20 : 8), MinimumColumnWidth(c));
        need[static_cast<size_t>(c)] = w;
        needSum += w;
        setupSum += m_setupWidths[static_cast<size_t>(c)];
    }
    // These three columns keep their width and take no share of the spare room.
    int32_t fixed = 0;
    for (int32_t c : {int32_t(kPlanOn), int32_t(kPlanChannel), int32_t(kPlanVariant)})
        fixed += GetColumnWidth(c);
    // What is left over goes to the columns in the proportions of the set-up
    // widths; without room the horizontal bar scrolls and nothing is cut.
    const int64_t spare = std::max<int64_t>(GetCellArea()->width() - fixed - needSum, 0);
    int64_t given = 0;
    for (int32_t c = kPlanName; c <= kPlanNumber; ++c) {
        int64_t extra = setupSum > 0 ? spare * m_setupWidths[static_cast<size_t>(c)] / setupSum : 0;
        // The division rounds down, so the last column takes the remainder and the grid is filled
        // exactly. With the set-up widths adding up to 1091 and 100 pixels to spare, the name
        // column gets 100 * 141 / 1091 = 12, the module column 19, all before the last 89
        // together, and the number column the remaining 11.
        if (c == kPlanNumber)
            extra = spare - given;
        given += extra;
        SetColumnWidth(c, static_cast<int32_t>(need[static_cast<size_t>(c)] + extra));
    }
    UpdateColumnWidthArray();
    LayoutParts();
}

// ---- modules ----------------------------------------------------------------------------

std::string CPlanImportGrid::BuildModuleList()
{
    m_moduleTexts.clear();
    // Keyed by the module's address, which lookups compare but never follow. The map has to be
    // rebuilt when the configuration's modules are replaced.
    m_textOfModule.clear();
    // Without a configuration both tables stay empty and the list is built from the rows alone.
    const int count = g_pConfiguration != nullptr ? g_pConfiguration->GetModuleCount() : 0;
    for (int i = 0; i < count; ++i) {
        const CModule* m = g_pConfiguration->GetModule(i);
        m_moduleTexts.push_back(PlanModuleText(*m));
        m_textOfModule[m] = m_moduleTexts.back();
    }
    return BuildModuleChoiceList(std::string());
}

std::string CPlanImportGrid::GetModuleText(const CModule* module) const
{
    const auto it = m_textOfModule.find(module);
    return it != m_textOfModule.end() ? it->second : std::string();
}

// An empty `text` counts the rows that have no module yet.
int32_t CPlanImportGrid::CountRowsWithModuleText(const std::string& text) const
{
    int32_t count = 0;
    std::string cell;
    for (int32_t r = 0; r < GetRowCount(); ++r) {
        ReadCellText(kPlanModule, r, cell); // an empty cell reads as ""
        if (cell == text)
            ++count;
    }
    return count;
}

// Fills only the module column of the temporary rows. If the list should ever depend on another
// cell, that cell has to be copied here too.
std::string CPlanImportGrid::BuildModuleChoiceList(const std::string& current) const
{
    std::vector<PlanRow> rows(static_cast<size_t>(GetRowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        ReadCellText(kPlanModule, static_cast<int32_t>(i), rows[i].cells[kPlanModule]);
    return ::BuildModuleChoiceList(rows, current);
}

// Stored in the column default, so one call serves every row. Each call reads the module column of
// the whole grid, which is why bulk writes hold it back until they are done.
void CPlanImportGrid::RefreshModuleList(const std::string& current)
{
    CGridCell cell;
    GetColumnDefaults(kPlanModule, &cell);
    cell.SetLabel(platform::ToQString(BuildModuleChoiceList(current)));
    SetColumnDefaults(kPlanModule, &cell);
}

// ---- handlers ------------------------------------------------------------------------------

void CPlanImportGrid::OnStoreCell(int32_t col, int32_t row, CGridCell* cell)
{
    // Negative rows are headings; setting them during an import is not an edit of the plan.
    if (m_bulk || row < 0)
        return;
    // A value the user typed, picked or pasted is the user's own, no longer the filter's default.
    if (static_cast<size_t>(row) < m_filterDefaults.size() && col >= 0 && col < kPlanColumns)
        m_filterDefaults[static_cast<size_t>(row)] &= ~(1u << col);
    if (m_rowsChanged)
        m_rowsChanged();
    // In other variants an edit leaves the list as it was.
    if (col != kPlanModule || !IsTq1Variant())
        return;
    // A null cell counts as an empty module text.
    const QString* text = cell != nullptr ? cell->GetTextPtr() : nullptr;
    RefreshModuleList(text != nullptr ? platform::FromQString(*text) : std::string());
}

bool CPlanImportGrid::PreparePopupMenu(int32_t col, int32_t row)
{
    EmptyPopupMenu();
    CGridCell cell;
    ReadCellForDisplay(col, row, &cell);
    // True for every greyed cell, not just for spare rows: module and number of a block member are
    // locked as well, while its name and comment still get the clipboard menu.
    const bool spare = cell.IsPropertySet(GCP_BACKCOLOR) && cell.GetBackColor() == kDisabledCellColor;
    struct Item {
        uint32_t id;
        QString text;
    };
    std::vector<Item> items;
    if (row >= 0 && !spare) {
        if (col == kPlanModule) {
            items = {{ID_COPY_8, QStr(IDS_COPY_8)},
                     {ID_COPY_16, QStr(IDS_COPY_16)},
                     {ID_COPY_32, QStr(IDS_COPY_32)},
                     {ID_REMOVE_MODULE, QStringLiteral("Entferne Modul")}};
        } else if (col == kPlanNumber) {
            items = {{ID_COPY_8_N, QStr(IDS_COPY_8_N)},
                     {ID_COPY_16_N, QStr(IDS_COPY_16_N)},
                     {ID_COPY_32_N, QStr(IDS_COPY_32_N)}};
        } else if (col == kPlanName || col == kPlanComment) {
            // These commands are answered by HandleClipboardCommand, not by the switch in
            // OnPopupMenuCommand.
            SetPopupItems({ID_GRID_COPY, ID_GRID_CUT, ID_GRID_PASTE});
            EnablePopupMenu(1);
            return true;
        }
    }
    for (const Item& item : items)
        AddPopupMenuItem(item.id, item.text);
    // With no items the menu is switched off, so a click on another cell does not bring up the
    // previous one.
    EnablePopupMenu(items.empty() ? 0 : 1);
    return !items.empty();
}

void CPlanImportGrid::OnCellRButton(int32_t col, int32_t row, int down, GridRect*, GridPoint*, int)
{
    if (down)
        PreparePopupMenu(col, row);
}

void CPlanImportGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    if (HandleClipboardCommand(itemId))
        return;
    const bool blocks = IsTq1Variant();
    // The command changes this copy; the grid sees the result only through WriteModuleColumns. A
    // command that returns early therefore leaves the grid untouched.
    std::vector<PlanRow> rows = ReadRows();
    switch (itemId) {
    case ID_COPY_8:
    case ID_COPY_16:
    case ID_COPY_32:
        // RunPopupCommand can pass any cell, so the column is checked here and not left to the
        // menu.
        if (col != kPlanModule)
            return;
        CopyModuleText(rows, row, itemId == ID_COPY_8 ? 8 : itemId == ID_COPY_16 ? 16 : 32, blocks);
        break;
    case ID_COPY_8_N:
    case ID_COPY_16_N:
    case ID_COPY_32_N:
        if (col != kPlanNumber)
            return;
        CopyChannelNumbers(rows, row, itemId == ID_COPY_8_N ? 8 : itemId == ID_COPY_16_N ? 16 : 32, blocks);
        break;
    case ID_REMOVE_MODULE:
        if (col != kPlanModule)
            return;
        RemoveModuleRows(rows, row);
        break;
    default:
        return;
    }
    // The bulk write reports nothing itself, hence the refresh, the repaint and a single listener
    // call for the whole command.
    WriteModuleColumns(rows);
    RefreshModuleList(std::string());
    Repaint();
    if (m_rowsChanged)
        m_rowsChanged();
}

void CPlanImportGrid::OnColumnHeadingLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point,
                                             int handled)
{
    // The base class goes first and sees every click; the renumbering below runs only when the
    // button is released over the module heading of a TQ plan.
    CModuleGrid::OnColumnHeadingLButton(col, row, down, rect, point, handled);
    if (down || col != kPlanModule || !IsTq1Variant())
        return;
    std::vector<PlanRow> rows = ReadRows();
    RenumberModuleBlocks(rows);
    WriteModuleColumns(rows);
    RefreshModuleList(std::string());
    // Renumbering writes back no other columns, so these two are all that need drawing.
    RepaintColumn(kPlanModule);
    RepaintColumn(kPlanNumber);
    if (m_rowsChanged)
        m_rowsChanged();
}
