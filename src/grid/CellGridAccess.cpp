// Cell access, dimensions, sorting and the clipboard of CCellGrid.
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <algorithm>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"

// Reads, writes and measures the grid's cells, and keeps row and column tables consistent when
// their counts, sizes or order change. A displayed column number goes through ColumnSource and
// ToDataColumn to reach the data source and the column number used there. Reads for display layer
// defaults, stored data, the owner's changes, format and style, while single-property setters read
// and rewrite just the stored cell. Size changes must be followed by new locked extents and scroll
// limits, since painting and hit tests use those cached values. Operations that shift rows first
// end an open edit, and paste and cut ask the same permissions as an edit would.
CGridDataSource* CCellGrid::ColumnSource(int32_t col) const
{
    if (col >= 0 && col < m_sheet->colCount) {
        CGridDataSource* s = m_sheet->columns[static_cast<size_t>(col)].dataSource;
        if (s != nullptr)
            return s;
    }
    return m_sheet->dataSource;
}

// Columns carry their data column with them when MoveColumn reorders them, so a displayed number
// is not a storage number. Heading columns and numbers past the end have no entry and pass through
// unchanged, for example -1 stays -1.
int32_t CCellGrid::ToDataColumn(int32_t col) const
{
    if (col < 0 || col >= m_sheet->colCount)
        return col;
    return m_sheet->columns[static_cast<size_t>(col)].dataColumn;
}

// Gives the stored cell alone, without column defaults, format or style, so the result can be
// changed and written back. Just the upper column bound is checked here; a negative column
// addresses a heading cell, and the row goes to the data source as it is.
int CCellGrid::ReadCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (col >= m_sheet->colCount)
        return 1;
    cell->SetPropertyFlags(0);
    return ColumnSource(col)->GetCell(ToDataColumn(col), row, cell);
}

// Builds the cell as it is shown, each layer laid over the one before: defaults, data source,
// owner, format, style. The order decides which setting wins, so a layer moved earlier would be
// overridden by a later one. The result must not be written back, or the defaults and styles would
// become stored properties.
int CCellGrid::ReadCellForDisplay(int32_t col, int32_t row, CGridCell* cell)
{
    CGridSheetInfo* s = m_sheet;
    cell->SetPropertyFlags(0);
    const bool dataColumn = col >= 0 && col < s->colCount;
    if (dataColumn && row >= 0) {
        if (const CGridCell* d = s->columns[static_cast<size_t>(col)].defaults.get())
            cell->CopyInfoFrom(d);
    } else {
        cell->CopyInfoFrom(&s->headingDefaults);
    }
    // Past the last row or column there is nothing to fetch, yet the call still succeeds with a
    // cell holding defaults only. Callers that need to know whether the cell exists must check the
    // range themselves.
    if (row >= s->rowCount || col >= s->colCount)
        return 0;
    ColumnSource(col)->GetCell(ToDataColumn(col), row, cell);
    OnFetchCell(dataColumn ? ToDataColumn(col) : col, row, cell);
    if (CGridCellFormat* f = cell->GetFormatObject())
        f->Apply(cell);
    if (CGridCell* style = cell->GetStyleCell())
        style->AddInfoTo(cell);
    return 0;
}

// Accepts heading cells as well as data cells: with two heading columns, col may run from -2 to
// colCount - 1. Anything outside returns 1 before the owner or the data source hears of it.
int CCellGrid::WriteCell(int32_t col, int32_t row, const CGridCell* cell)
{
    CGridSheetInfo* s = m_sheet;
    if (col < -GetRowHeadingColumns() || col >= s->colCount || row < -GetColumnHeadingRows() || row >= s->rowCount)
        return 1;
    // The owner may alter the cell in OnStoreCell, and what it leaves there is stored. Working on
    // a copy keeps those changes out of the caller's cell.
    CGridCell copy(*cell);
    OnStoreCell(col, row, &copy);
    ColumnSource(col)->SetCell(ToDataColumn(col), row, &copy);
    return 0;
}

int CCellGrid::ClearCellData(int32_t col, int32_t row)
{
    if (col >= m_sheet->colCount)
        return 1;
    return ColumnSource(col)->ClearCell(ToDataColumn(col), row);
}

int CCellGrid::SetColumnDefaults(int32_t col, const CGridCell* cell)
{
    if (col < 0 || col >= m_sheet->colCount)
        return 1;
    cell->CopyInfoTo(m_sheet->columns[static_cast<size_t>(col)].defaults.get());
    return 0;
}

int CCellGrid::GetColumnDefaults(int32_t col, CGridCell* cell)
{
    if (col < 0 || col >= m_sheet->colCount)
        return 1;
    cell->CopyInfoFrom(m_sheet->columns[static_cast<size_t>(col)].defaults.get());
    return 0;
}

// A cell without text gives an empty string and still returns 0, so the result does not tell a
// missing text from an empty one.
int CCellGrid::GetCellText(int32_t col, int32_t row, QString* text)
{
    CGridCell cell;
    ReadCellForDisplay(col, row, &cell);
    const QString* t = cell.GetTextPtr();
    *text = t != nullptr ? *t : QString();
    return 0;
}

// The pointer leads into the shared scratch cell and holds only until that cell is read into
// again. ToJoinOrigin uses the same cell, so even a MoveToCell with joins switched on can change
// the text behind it. It is null when the cell has no text.
const QString* CCellGrid::GetCellTextPtr(int32_t col, int32_t row)
{
    ReadCellForDisplay(col, row, &m_scratch);
    return m_scratch.GetTextPtr();
}

// Reads the stored cell, lets the caller's function change one property and writes the whole cell
// back, so its other stored properties survive. It starts from ReadCell and not
// ReadCellForDisplay, which keeps column defaults out of storage. The result is that of WriteCell,
// which rejects a cell outside the grid.
int CCellGrid::WriteOneProperty(int32_t col, int32_t row, const std::function<void(CGridCell&)>& set)
{
    // A cell of its own, not the scratch cell: an owner that reads cells in
    // OnStoreCell would otherwise overwrite the cell before it is stored.
    CGridCell cell;
    ReadCell(col, row, &cell);
    set(cell);
    return WriteCell(col, row, &cell);
}

int CCellGrid::SetCellText(int32_t col, int32_t row, const QString& text)
{
    return WriteOneProperty(col, row, [&](CGridCell& c) { c.SetText(text); });
}

int CCellGrid::SetCellNumber(int32_t col, int32_t row, double value)
{
    return WriteOneProperty(col, row, [&](CGridCell& c) { c.SetNumber(value); });
}

int CCellGrid::SetCellLabel(int32_t col, int32_t row, const QString& label)
{
    return WriteOneProperty(col, row, [&](CGridCell& c) { c.SetLabel(label); });
}

int CCellGrid::SetCellTextColor(int32_t col, int32_t row, GridColor color)
{
    return WriteOneProperty(col, row, [&](CGridCell& c) { c.SetTextColor(color); });
}

int CCellGrid::SetCellBackColor(int32_t col, int32_t row, GridColor color)
{
    return WriteOneProperty(col, row, [&](CGridCell& c) { c.SetBackColor(color); });
}

int CCellGrid::SetCellType(int32_t col, int32_t row, int32_t typeId)
{
    return WriteOneProperty(col, row, [&](CGridCell& c) { c.SetCellType(typeId); });
}

int CCellGrid::SetCellTypeStyle(int32_t col, int32_t row, int32_t style)
{
    return WriteOneProperty(col, row, [&](CGridCell& c) { c.SetCellTypeStyle(style); });
}

// ---- Rows and columns -------------------------------------------------------------------

void CCellGrid::RecomputeLockedExtents()
{
    // Rebuilds both cached sums from scratch, so it may be called at any time. Two locked columns
    // of 50 and 70 give a lockedColsWidth of 120. The loops also stop at the table's end, because
    // a locked count can exceed the number of rows or columns while a table is being emptied.
    CGridSheetInfo* s = m_sheet;
    s->lockedColsWidth = 0;
    for (int32_t c = 0; c < s->lockedCols && c < s->colCount; ++c)
        s->lockedColsWidth += s->columns[static_cast<size_t>(c)].width;
    s->lockedRowsHeight = 0;
    for (int32_t r = 0; r < s->lockedRows && r < s->rowCount; ++r)
        s->lockedRowsHeight += GetRowHeight(r);
}

// Unlike GetRowHeight, which answers 0 outside the table, this gives a usable height for rows that
// do not exist. Page steps in StepTarget count on it when they run past either end.
int32_t CCellGrid::RowHeightOrDefault(int32_t row) const
{
    if (row < 0 || row >= m_sheet->rowCount)
        return m_sheet->defaultRowHeight;
    return GetRowHeight(row);
}

int32_t CCellGrid::ColWidthOrDefault(int32_t col) const
{
    if (col < 0 || col >= m_sheet->colCount)
        return m_sheet->defaultColWidth;
    return m_sheet->columns[static_cast<size_t>(col)].width;
}

int CCellGrid::SetRowCount(int32_t rows, int redraw)
{
    CGridSheetInfo* s = m_sheet;
    if (rows < 0)
        return 1;
    // At least one row stays scrollable: with three locked rows, shrinking to three leaves two
    // locked. LockRows runs before rowCount changes because it checks its argument against the
    // present count.
    if (s->lockedRows >= rows && rows > 0)
        LockRows(rows - 1);
    // Above 64000 rows one height per row is no longer kept. SetUniformRowHeight frees the list,
    // so heights set for single rows are lost and do not return when the table shrinks again.
    if (rows > 64000 && !s->uniformRowHeight)
        SetUniformRowHeight(1);
    // An edit in a row about to vanish is closed while that row still exists, so that its text can
    // still be stored or refused.
    if (m_editing && m_editRow >= rows)
        EndEditBeforeRowsMove();
    const int32_t oldCount = s->rowCount;
    if (rows < oldCount) {
        // Dropped rows lose their cells, so that growing the table again shows
        // empty rows instead of stale contents.
        s->memoryDataSource->DropRowsFrom(rows);
        for (CGridColumnInfo& c : s->columns) {
            if (auto* m = dynamic_cast<CGridMemoryDataSource*>(c.dataSource))
                m->DropRowsFrom(rows);
        }
    }
    s->rowCount = rows;
    // Surviving rows keep their heights and added rows get the default. InsertRow and DeleteRow
    // adjust the list at the right position first, which leaves this resize nothing to do for
    // them.
    if (!s->uniformRowHeight)
        s->rowHeights.resize(static_cast<size_t>(rows), s->defaultRowHeight);
    const int32_t oldTop = s->topRow;
    UpdateMaxTopRow();
    if (s->topRow != oldTop)
        SyncCurrentCell();
    // prevCurRow moves along with curRow, so SyncCurrentCell sees no difference and sends no row
    // change for this correction. Emptying the table gives -1, meaning no current row, and the
    // first later growth moves to row 0 below.
    if (s->curRow >= rows) {
        s->curRow = s->prevCurRow = s->requestedRow = rows - 1;
    } else if (s->requestedRow >= rows) {
        s->requestedRow = rows - 1;
    }
    RecomputeLockedExtents();
    if (s->curRow < 0 && rows > 0)
        MoveToRow(0);
    if (redraw && m_paintingEnabled)
        RepaintParts();
    return 0;
}

int CCellGrid::SetColumnCount(int32_t cols, int redraw)
{
    CGridSheetInfo* s = m_sheet;
    if (cols < 0 || cols > 32000)
        return 1;
    if (s->lockedCols >= cols && cols > 0)
        LockColumns(cols - 1);
    const int32_t oldCount = s->colCount;
    for (int32_t c = cols; c < oldCount; ++c) {
        // Like dropped rows, a dropped column's cells (its titles included) go
        // with it instead of reappearing in a later column of that number.
        const CGridColumnInfo& info = s->columns[static_cast<size_t>(c)];
        // The source is asked to clear info.dataColumn, not c, since after MoveColumn the column
        // shown at position c may hold cells stored under another number. A column without its own
        // source falls back to the sheet's. Sources that are not in memory are left untouched.
        if (auto* m =
                dynamic_cast<CGridMemoryDataSource*>(info.dataSource != nullptr ? info.dataSource : s->dataSource)) {
            m->ClearColumnCells(info.dataColumn);
        }
    }
    s->columns.resize(static_cast<size_t>(cols));
    // Each new column gets its own defaults cell, a copy of the sheet's plain defaults.
    // SetColumnDefaults can therefore change one column without touching its neighbours.
    for (int32_t c = oldCount; c < cols; ++c) {
        CGridColumnInfo& info = s->columns[static_cast<size_t>(c)];
        info.width = s->defaultColWidth;
        info.dataSource = s->dataSource;
        info.defaults = std::make_unique<CGridCell>();
        info.defaults->CopyInfoFrom(&s->plainDefaults);
        info.dataColumn = c;
    }
    s->colCount = cols;
    UpdateMaxLeftColumn();
    if (s->curCol >= cols)
        s->curCol = s->prevCurCol = s->requestedCol = cols - 1;
    RecomputeLockedExtents();
    if (s->curCol < 0 && cols > 0)
        MoveToColumn(0);
    if (redraw && m_paintingEnabled)
        RepaintParts();
    return 0;
}

int CCellGrid::SetColumnWidth(int32_t col, int32_t width)
{
    CGridSheetInfo* s = m_sheet;
    if (col >= 0 && col < s->colCount) {
        // A negative width would make every pixel walk run backwards.
        s->columns[static_cast<size_t>(col)].width = std::max(0, width);
        if (col < s->lockedCols)
            RecomputeLockedExtents();
        return 0;
    }
    // A negative number addresses a heading column: -1 is the first. A number past the last data
    // column also ends up here and is rejected there without any change.
    SetRowHeadingColumnWidth(col, width);
    return 1;
}

int CCellGrid::GetColumnWidthTo(int32_t col, int32_t* width) const
{
    if (col < 0 || col >= m_sheet->colCount)
        return 1;
    *width = m_sheet->columns[static_cast<size_t>(col)].width;
    return 0;
}

// Returns 0 for a column that does not exist, because GetColumnWidthTo leaves the zero in place
// when it fails.
int32_t CCellGrid::GetColumnWidth(int32_t col) const
{
    int32_t w = 0;
    GetColumnWidthTo(col, &w);
    return w;
}

// Existing columns keep their widths. The new value applies to columns and heading columns added
// later and to ColWidthOrDefault outside the table.
int CCellGrid::SetDefaultColumnWidth(int32_t width)
{
    if (width < 0)
        return 1;
    m_sheet->defaultColWidth = width;
    return 0;
}

// Measures the best size of the cells in the range and sets each column to the widest one found,
// then lets WidenColumnsToHeadings raise what is still too narrow. Bit 1 of flags includes the
// heading rows. The results 1, 2 and 3 tell a bad start, a bad end and a reversed range apart.
int CCellGrid::AutoSizeColumns(int32_t startCol, int32_t endCol, int32_t maxRows, int flags)
{
    CGridSheetInfo* s = m_sheet;
    if (startCol < -GetRowHeadingColumns())
        return 1;
    if (endCol >= s->colCount)
        return 2;
    if (endCol < startCol)
        return 3;
    std::vector<int32_t> widths(static_cast<size_t>(endCol - startCol + 1), 3);
    CGridCell cell;
    int32_t visited = 0;
    int32_t row = (flags & 1) ? -GetColumnHeadingRows() : 0;
    while (row < s->rowCount) {
        // After the locked rows the walk jumps to the first row in view. With 2 locked rows and
        // topRow 40 it measures rows 0, 1, 40, 41 and so on, so a small maxRows is spent on what
        // the user sees.
        if (row >= 0 && row == s->lockedRows && s->topRow > row)
            row = s->topRow;
        if (row >= s->rowCount)
            break;
        for (int32_t c = startCol; c <= endCol; ++c) {
            ReadCellForDisplay(c, row, &cell);
            if (cell.IsPropertySet(GCP_JOIN))
                continue;
            GridSize size;
            GetCellTypeById(cell.GetCellType())->GetBestSize(nullptr, &size, &cell);
            int32_t& w = widths[static_cast<size_t>(c - startCol)];
            w = std::max(w, size.cx);
        }
        ++visited;
        // Heading rows count towards maxRows too, when they are included. A maxRows of 0 or less
        // measures through to the last row.
        if (maxRows > 0 && visited >= maxRows)
            break;
        ++row;
    }
    int32_t limit = s->cellAreaWidth - s->vScrollWidth;
    // Before the grid has a size there is no area to limit by, so 300 stands in. One long text
    // then cannot push a column beyond the limit: with 300, a measured 120 becomes 122 and a
    // measured 450 becomes 300.
    if (s->cellAreaWidth <= 0 || limit <= 0)
        limit = 300;
    int32_t headingSum = 0;
    for (int32_t c = startCol; c <= endCol; ++c) {
        const int32_t measured = widths[static_cast<size_t>(c - startCol)];
        const int32_t w = measured > limit ? limit : measured + 2;
        SetColumnWidth(c, w);
        if (c < 0)
            headingSum += w;
    }
    // SetRowHeadingWidth takes the sum of the heading columns just sized, so the side heading as a
    // whole grows or shrinks with its parts.
    if (headingSum > 0)
        SetRowHeadingWidth(headingSum);
    WidenColumnsToHeadings();
    return 0;
}

// The width is the largest of three needs: heading lines, entries of drop-down lists, and plain
// texts that must show whole. An unknown column needs 0. Without a live width it reads each row
// for display, so its cost grows with the table, and the callers that go through all columns
// multiply that.
int32_t CCellGrid::MinimumColumnWidth(int32_t col)
{
    CGridSheetInfo* s = m_sheet;
    if (col < 0 || col >= s->colCount)
        return 0;
    const QFont sheetFont = s->defaultFont != nullptr ? *s->defaultFont : font();
    // Margins on both sides, and the 3D border unless the grid is tight.
    const int32_t textPad = 2 * s->textMargin + (m_tightWidthRule ? 0 : 4);
    const int32_t arrow = m_dropListType.m_buttonWidth;
    const int32_t dropList = m_dropListType.GetId();
    const auto advance = [&](const CGridCell& cell, const QString& text) {
        return QFontMetrics(cell.GetFont() != nullptr ? *cell.GetFont() : sheetFont).horizontalAdvance(text);
    };
    int32_t needed = 0;
    CGridCell cell;
    // Heading rows run from -GetColumnHeadingRows() up to -1. Each line of a heading is measured
    // alone, because a line break lets the column be narrower than the whole text. Joined headings
    // are skipped, since their text has several columns to spread over.
    for (int32_t row = -GetColumnHeadingRows(); row < 0; ++row) {
        cell.Reset();
        ReadCellForDisplay(col, row, &cell);
        const QString* text = cell.GetTextPtr();
        if (text == nullptr || cell.IsPropertySet(GCP_JOIN))
            continue;
        for (const QString& line : text->split(QLatin1Char('\n')))
            needed = std::max(needed, advance(cell, line) + textPad);
    }
    // Drop-down lists: rows usually share one label, so each is measured once.
    QHash<QString, int32_t> measured;
    // Returns 0 unless the cell is a drop-down list with a label that holds at least one entry.
    // Otherwise the widest entry decides: 80 pixels of text with padding 10 and a button of 16
    // gives 80 + 10 + 16 + 1 = 107.
    const auto listWidth = [&](const CGridCell& c) {
        const QString* label = c.GetLabelPtr();
        if (label == nullptr || label->isEmpty() || !c.IsPropertySet(GCP_CELLTYPE) || c.GetCellType() != dropList)
            return 0;
        auto it = measured.constFind(*label);
        if (it != measured.constEnd())
            return *it;
        int32_t widest = 0;
        for (const QString& entry : label->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            widest = std::max<int32_t>(widest, advance(c, entry));
        const int32_t w = widest > 0 ? widest + textPad + arrow + 1 : 0;
        measured.insert(*label, w);
        return w;
    };
    // A list set in the column's defaults counts even when the table has no rows yet, so the
    // column already fits when the first row arrives.
    cell.Reset();
    GetColumnDefaults(col, &cell);
    needed = std::max(needed, listWidth(cell));
    // A live column keeps the width its texts needed when it was marked.
    const auto live = m_liveColumnWidths.find(col);
    // Returning here spares the walk over all rows. Headings and the default list were measured
    // afresh above, so changes to those still count for a live column.
    if (live != m_liveColumnWidths.end())
        return std::max(needed, live->second);
    for (int32_t row = 0; row < s->rowCount; ++row) {
        cell.Reset();
        ReadCellForDisplay(col, row, &cell);
        needed = std::max(needed, listWidth(cell));
        // A read-only text cell is never opened in an editor: its text (a
        // live value handed in at display time too) must show whole; where the
        // rule covers them, so must typed-in texts. A joined cell spans
        // several columns and is left to them.
        const bool plain = !cell.IsPropertySet(GCP_CELLTYPE) || cell.GetCellType() == 0;
        if (plain && !cell.IsPropertySet(GCP_JOIN) && (m_fitEditableTexts || cell.GetReadOnly() != 0))
            if (const QString* text = cell.GetTextPtr(); text != nullptr && !text->isEmpty())
                needed = std::max(needed, advance(cell, *text) + textPad);
    }
    return needed;
}

// Marks the column so that later width checks reuse a stored number instead of reading its rows. A
// column already marked keeps its number.
void CCellGrid::SetLiveColumn(int32_t col)
{
    if (col < 0 || col >= m_sheet->colCount || IsLiveColumn(col))
        return;
    // The right side is evaluated before the map entry is created, as C++17 orders assignments.
    // MinimumColumnWidth therefore still finds no entry and walks the rows; with an entry already
    // there it would answer from the new zero.
    m_liveColumnWidths[col] = MinimumColumnWidth(col);
}

void CCellGrid::SetLiveColumn(int32_t col, const std::vector<QStringList>& textsByRow)
{
    if (col < 0 || col >= m_sheet->colCount)
        return;
    // Makes sure there is an entry holding the width of the present cells before the given texts
    // are added to it. For a column already marked this changes nothing.
    SetLiveColumn(col);
    const QFont sheetFont = m_sheet->defaultFont != nullptr ? *m_sheet->defaultFont : font();
    const int32_t textPad = 2 * m_sheet->textMargin + (m_tightWidthRule ? 0 : 4);
    int32_t needed = 0;
    CGridCell cell;
    const int32_t rows = std::min<int32_t>(m_sheet->rowCount, static_cast<int32_t>(textsByRow.size()));
    for (int32_t row = 0; row < rows; ++row) {
        if (textsByRow[static_cast<size_t>(row)].isEmpty())
            continue;
        cell.Reset();
        // Each row's cell is read so that its texts are measured in the font they will be shown
        // in. Rows without texts are skipped before that read, and entries beyond the last row are
        // ignored.
        ReadCellForDisplay(col, row, &cell);
        const QFontMetrics metrics(cell.GetFont() != nullptr ? *cell.GetFont() : sheetFont);
        for (const QString& text : textsByRow[static_cast<size_t>(row)])
            needed = std::max(needed, metrics.horizontalAdvance(text) + textPad);
    }
    int32_t& kept = m_liveColumnWidths[col];
    // The kept width only grows here: a kept 90 with texts needing 70 stays 90. Shorter texts on a
    // later call therefore do not make the column jump back and forth.
    kept = std::max(kept, needed);
    WidenColumnToFit(col);
}

void CCellGrid::WidenColumnsToHeadings()
{
    // Columns are only widened here, never narrowed. The limits and layout are refreshed once at
    // the end and not per column, because SetColumnWidth alone updates nothing but the locked
    // extents.
    CGridSheetInfo* s = m_sheet;
    for (int32_t col = 0; col < s->colCount; ++col) {
        const int32_t width = s->columns[static_cast<size_t>(col)].width;
        if (width <= 0)
            continue; // hidden columns stay hidden
        const int32_t needed = MinimumColumnWidth(col);
        if (needed > width)
            SetColumnWidth(col, needed);
    }
    if (GetColumnHeadingRows() == 1) {
        // A heading of several lines needs their height.
        const QFont sheetFont = s->defaultFont != nullptr ? *s->defaultFont : font();
        int32_t height = 0;
        CGridCell cell;
        for (int32_t col = 0; col < s->colCount; ++col) {
            if (s->columns[static_cast<size_t>(col)].width <= 0)
                continue;
            cell.Reset();
            ReadCellForDisplay(col, -1, &cell);
            const QString* text = cell.GetTextPtr();
            if (text == nullptr || !text->contains(QLatin1Char('\n')))
                continue;
            const QFontMetrics metrics(cell.GetFont() != nullptr ? *cell.GetFont() : sheetFont);
            // Line breaks plus one give the number of lines: two lines at a line spacing of 15
            // need 2 * 15 + 6 = 36 pixels. The tallest heading wins, and the height is only ever
            // raised to it.
            height = std::max<int32_t>(
                height, static_cast<int32_t>(text->count(QLatin1Char('\n')) + 1) * metrics.lineSpacing() + 6);
        }
        if (height > GetColumnHeadingHeight())
            SetColumnHeadingHeight(height);
    }
    RecomputeLockedExtents();
    UpdateMaxLeftColumn();
    LayoutParts();
}

bool CCellGrid::WidenColumnToFit(int32_t col)
{
    CGridSheetInfo* s = m_sheet;
    if (col < 0 || col >= s->colCount)
        return false;
    const int32_t width = s->columns[static_cast<size_t>(col)].width;
    if (width <= 0)
        return false; // hidden columns stay hidden
    const int32_t needed = MinimumColumnWidth(col);
    if (needed <= width)
        return false;
    int64_t before = 0;
    // The sum is taken before the column grows, because the balance below needs to know whether
    // the grid fitted its area beforehand.
    for (const auto& column : s->columns)
        before += std::max(0, column.width);
    SetColumnWidth(col, needed);
    // The other columns give back what they hold beyond their own minimum,
    // so that a grid that fitted its window still does (no scroll bar
    // cutting the widened column at the window's edge).
    int64_t excess = before + (needed - width) - std::max<int64_t>(before, s->cellAreaWidth);
    // Columns give way from the right end, each down to its own minimum at most, until the excess
    // is gone. If they cannot cover it, the grid simply ends up wider.
    for (int32_t c = s->colCount - 1; c >= 0 && excess > 0; --c) {
        const int32_t w = s->columns[static_cast<size_t>(c)].width;
        if (c == col || w <= 0)
            continue;
        const int32_t take = static_cast<int32_t>(std::min<int64_t>(excess, std::max(0, w - MinimumColumnWidth(c))));
        if (take > 0) {
            SetColumnWidth(c, w - take);
            excess -= take;
        }
    }
    RecomputeLockedExtents();
    UpdateMaxLeftColumn();
    LayoutParts();
    return true;
}

// Scales the range in proportion to its present widths so that it fills the cell area. The final
// widening may push the total beyond that area again, since readable headings and lists come
// first.
int CCellGrid::FitColumnsToWidth(int32_t startCol, int32_t endCol)
{
    CGridSheetInfo* s = m_sheet;
    if (startCol < 0 || endCol < startCol || endCol >= s->colCount)
        return 1;
    const int32_t W = s->cellAreaWidth;
    int64_t S = 0;
    for (int32_t c = startCol; c <= endCol; ++c)
        S += s->columns[static_cast<size_t>(c)].width;
    const int32_t n = endCol - startCol + 1;
    int32_t used = 0;
    // The products are cut to whole pixels, so the last column is left out and takes what remains.
    // Three columns of 100 in an area of 500 become 166 and 166, and the last gets 168.
    for (int32_t c = startCol; c < endCol; ++c) {
        int32_t& w = s->columns[static_cast<size_t>(c)].width;
        // All widths 0: share the width equally instead of dividing by zero.
        w = S > 0 ? static_cast<int32_t>(static_cast<float>(W) / static_cast<float>(S) * static_cast<float>(w)) : W / n;
        w = std::max(0, w);
        used += w;
    }
    s->columns[static_cast<size_t>(endCol)].width = std::max(0, W - used);
    // Sharing out never cuts a heading or a list entry.
    WidenColumnsToHeadings();
    RepaintParts();
    return 0;
}

// Switching on discards the individual heights. Switching off again starts each row at the default
// height, as the old values are gone; when heights are already kept per row, the call changes
// nothing.
int CCellGrid::SetUniformRowHeight(int on)
{
    CGridSheetInfo* s = m_sheet;
    if (on) {
        s->rowHeights.clear();
        s->rowHeights.shrink_to_fit();
        s->uniformRowHeight = 1;
    } else if (s->uniformRowHeight && s->rowHeights.empty()) {
        s->rowHeights.assign(static_cast<size_t>(s->rowCount), s->defaultRowHeight);
        s->uniformRowHeight = 0;
    }
    return 0;
}

int CCellGrid::SetRowHeight(int32_t row, int32_t height)
{
    CGridSheetInfo* s = m_sheet;
    if (row < 0 || row >= s->rowCount)
        return 1;
    height = std::max(0, height);
    // With uniform heights there is no place for one row's value, so setting any row changes the
    // height of all of them.
    if (s->uniformRowHeight) {
        s->defaultRowHeight = height;
    } else {
        s->rowHeights[static_cast<size_t>(row)] = height;
    }
    RecomputeLockedExtents();
    return 0;
}

int32_t CCellGrid::GetRowHeight(int32_t row) const
{
    const CGridSheetInfo* s = m_sheet;
    if (row < 0 || row >= s->rowCount)
        return 0;
    if (s->uniformRowHeight || s->rowHeights.empty())
        return s->defaultRowHeight;
    return s->rowHeights[static_cast<size_t>(row)];
}

// The row may equal rowCount, which adds at the end. The data source goes first, and if it returns
// anything but 0 the grid's own tables stay as they were and that code is passed on.
int CCellGrid::InsertRow(int32_t row)
{
    if (row > m_sheet->rowCount || row < 0)
        return 1;
    // Rows from this one on get a new number, and an open edit stores its text by row number. It
    // has to end before the shift or its text would land in the wrong row.
    if (m_editing && m_editRow >= row)
        EndEditBeforeRowsMove();
    const int r = m_sheet->dataSource->InsertRow(row);
    if (r == 0) {
        // Inserting at the row's place lets the rows below keep their own heights. For a row at
        // the very end the resize in SetRowCount adds the entry instead.
        if (!m_sheet->uniformRowHeight && row < m_sheet->rowCount) {
            m_sheet->rowHeights.insert(m_sheet->rowHeights.begin() + row, m_sheet->defaultRowHeight);
        }
        SetRowCount(m_sheet->rowCount + 1, 1);
    }
    return r;
}

int CCellGrid::AppendRow()
{
    const int r = m_sheet->dataSource->AppendRow();
    if (r == 0)
        SetRowCount(m_sheet->rowCount + 1, 1);
    return r;
}

int CCellGrid::DeleteRow(int32_t row)
{
    CGridSheetInfo* s = m_sheet;
    if (row < 0 || row >= s->rowCount)
        return 1;
    if (m_editing && m_editRow >= row)
        EndEditBeforeRowsMove();
    const int r = s->dataSource->DeleteRow(row);
    if (r == 0) {
        // The height must be erased at its own position before SetRowCount shortens the list,
        // which would otherwise drop the last row's height and leave each later row with its
        // neighbour's.
        if (!s->uniformRowHeight && row < static_cast<int32_t>(s->rowHeights.size()))
            s->rowHeights.erase(s->rowHeights.begin() + row);
        SetRowCount(s->rowCount - 1, 1);
    }
    return r;
}

// Reorders only the display: width, defaults, source and data column travel in the entry, and no
// stored cell is touched. The target is a gap between columns, from 0 to colCount, so a gap on
// either side of the column itself means no move.
int CCellGrid::MoveColumn(int32_t fromCol, int32_t toCol, int before)
{
    CGridSheetInfo* s = m_sheet;
    const int32_t at = before ? toCol : toCol + 1;
    if (fromCol < 0 || fromCol >= s->colCount || at < 0 || at > s->colCount)
        return 1;
    if (at == fromCol || at == fromCol + 1)
        return 0;
    CGridColumnInfo moved = std::move(s->columns[static_cast<size_t>(fromCol)]);
    s->columns.erase(s->columns.begin() + fromCol);
    // Taking the column out shifts the gaps behind it by one. Moving column 1 behind column 3
    // gives gap 4, which is index 3 after the removal, and the order becomes 0, 2, 3, 1.
    const int32_t insertAt = at > fromCol ? at - 1 : at;
    s->columns.insert(s->columns.begin() + insertAt, std::move(moved));
    RecomputeLockedExtents();
    return 0;
}

// Locking also scrolls back to the first unlocked column. Setting prevLeftCol with it means
// SyncCurrentCell does not report this as a scroll. The extents come first because
// UpdateMaxLeftColumn subtracts them from the area.
int CCellGrid::LockColumns(int32_t count)
{
    CGridSheetInfo* s = m_sheet;
    if (count < 0 || count > s->colCount)
        return 1;
    if (count == s->lockedCols)
        return 0;
    s->lockedCols = count;
    RecomputeLockedExtents();
    s->leftCol = s->prevLeftCol = count;
    UpdateMaxLeftColumn();
    return 0;
}

int CCellGrid::LockRows(int32_t count)
{
    CGridSheetInfo* s = m_sheet;
    if (count < 0 || count > s->rowCount)
        return 1;
    if (count == s->lockedRows)
        return 0;
    s->lockedRows = count;
    RecomputeLockedExtents();
    s->topRow = s->prevTopRow = count;
    UpdateMaxTopRow();
    return 0;
}

// ---- Headings and sizes ------------------------------------------------------------------

int CCellGrid::ApplyHeadingTotal(std::vector<int32_t>& sizes, int32_t total)
{
    // Scales the parts to a new total in proportion to their old sizes. The list must hold at
    // least one part, as back() is used when the parts sum to 0; the setters for the part counts
    // accept nothing below 1.
    int64_t sum = 0;
    for (int32_t v : sizes)
        sum += v;
    if (sum <= 0) {
        // All parts 0 (a hidden side heading is common): the outermost part takes
        // the whole size instead of a division by zero.
        std::fill(sizes.begin(), sizes.end(), 0);
        sizes.back() = total;
        return 0;
    }
    // Adding sum before dividing by twice the sum rounds to the nearest pixel in whole numbers.
    // Parts 10 and 20 with a total of 40 give 830 / 60 = 13 and 1630 / 60 = 27. The 64-bit product
    // cannot overflow for sizes up to 1024.
    for (int32_t& v : sizes)
        v = static_cast<int32_t>((2 * static_cast<int64_t>(total) * v + sum) / (2 * sum));
    return 0;
}

int CCellGrid::SetColumnHeadingHeight(int32_t height)
{
    if (height < 0 || height > 1024)
        return 1;
    m_sheet->topHeadingHeight = height;
    ApplyHeadingTotal(m_sheet->headingRowHeights, height);
    LayoutParts();
    return 0;
}

int CCellGrid::SetRowHeadingWidth(int32_t width)
{
    if (width < 0 || width > 1024)
        return 1;
    m_sheet->sideHeadingWidth = width;
    ApplyHeadingTotal(m_sheet->headingColWidths, width);
    LayoutParts();
    return 0;
}

int CCellGrid::SetVScrollWidth(int32_t width)
{
    if (width < 0 || width > 1024)
        return 1;
    m_sheet->vScrollWidth = width;
    LayoutParts();
    return 0;
}

int CCellGrid::SetHScrollHeight(int32_t height)
{
    if (height < 0 || height > 1024)
        return 1;
    m_sheet->hScrollHeight = height;
    LayoutParts();
    return 0;
}

int CCellGrid::SetColumnHeadingRows(int count)
{
    if (count < 1 || count > 64)
        return 1;
    m_sheet->headingRowHeights.resize(static_cast<size_t>(count), m_sheet->defaultRowHeight);
    return 0;
}

int CCellGrid::SetRowHeadingColumns(int count)
{
    if (count < 1 || count > 64)
        return 1;
    m_sheet->headingColWidths.resize(static_cast<size_t>(count), m_sheet->defaultColWidth);
    return 0;
}

// Heading rows are numbered outwards from the data: -1 is index 0, -2 is index 1. Only this part
// changes; topHeadingHeight keeps its value until SetColumnHeadingHeight sets a total.
int CCellGrid::SetColumnHeadingRowHeight(int32_t row, int32_t height)
{
    const int32_t index = -row - 1;
    if (index < 0 || index >= GetColumnHeadingRows())
        return 1;
    if (height < 0 || height > 1024)
        return 2;
    m_sheet->headingRowHeights[static_cast<size_t>(index)] = height;
    return 0;
}

int CCellGrid::SetRowHeadingColumnWidth(int32_t col, int32_t width)
{
    const int32_t index = -col - 1;
    if (index < 0 || index >= GetRowHeadingColumns())
        return 1;
    if (width < 0 || width > 1024)
        return 2;
    int32_t& w = m_sheet->headingColWidths[static_cast<size_t>(index)];
    if (w != width) {
        w = width;
        // With a single heading column its width is the whole side heading, so the total and the
        // layout follow it. With several, the caller sets the total separately, as AutoSizeColumns
        // does.
        if (GetRowHeadingColumns() == 1)
            SetRowHeadingWidth(width);
    }
    return 0;
}

int32_t CCellGrid::GetColumnHeadingRowHeight(int32_t row) const
{
    const int32_t index = -row - 1;
    if (index < 0 || index >= GetColumnHeadingRows())
        return 0;
    return m_sheet->headingRowHeights[static_cast<size_t>(index)];
}

int32_t CCellGrid::GetRowHeadingColumnWidth(int32_t col) const
{
    const int32_t index = -col - 1;
    if (index < 0 || index >= GetRowHeadingColumns())
        return 0;
    return m_sheet->headingColWidths[static_cast<size_t>(index)];
}

// The sheet keeps the pointer and not a copy, so the font must live as long as the grid uses it.
// Text measuring falls back to the widget's own font while none is set.
int CCellGrid::SetDefaultFont(const QFont* font)
{
    if (font == nullptr)
        return 1;
    m_sheet->defaultFont = font;
    return 0;
}

// ---- Sorting ------------------------------------------------------------------------------

int CCellGrid::SortByColumn(int32_t col, int flags)
{
    return SortByColumns(&col, 1, flags);
}

// The sheet's data source does the sorting, and its result is returned. The caller's array is
// changed in place from displayed to data columns, so passing it in again would translate the
// numbers twice. Negative entries are left as they are.
int CCellGrid::SortByColumns(int32_t* cols, int count, int flags)
{
    EndEditBeforeRowsMove();
    for (int i = 0; i < count; ++i) {
        if (cols[i] >= 0)
            cols[i] = ToDataColumn(cols[i]);
    }
    return m_sheet->dataSource->SortByColumns(cols, count, flags);
}

// ---- Clipboard ------------------------------------------------------------------------------

namespace {

bool InsideData(const CGridSheetInfo* s, int32_t col, int32_t row)
{
    return col >= 0 && row >= 0 && col < s->colCount && row < s->rowCount;
}

} // namespace

// Whether paste or cut may give a cell this text: not read-only, and the data
// source and the owner agree as they would to an edit of the cell.
static bool MayChangeCell(CCellGrid* grid, int32_t col, int32_t row, const QString& text)
{
    CGridCell cell;
    grid->ReadCellForDisplay(col, row, &cell);
    if (cell.GetReadOnly())
        return false;
    CGridSheetInfo* s = grid->GetSheet();
    // Data source and owner get the edit widget the cell would use, but it is not shown here; the
    // new text goes to them as an argument. The first refusal ends the check, so later parties are
    // not asked.
    QWidget* edit = cell.IsPropertySet(GCP_MASK) ? s->maskedEdit : s->inCellEdit;
    if (s->dataSource->OnBeginCellEdit(col, row, &edit) != 1)
        return false;
    if (!grid->OnBeginCellEdit(col, row, &edit))
        return false;
    if (s->dataSource->OnEndCellEdit(col, row, edit, text, 0) != 1)
        return false;
    return grid->OnEndCellEdit(col, row, edit, text, 0) != 0;
}

int CCellGrid::GetSelectionText(QString* text, int clear)
{
    text->clear();
    CGridSelection& sel = m_sheet->selection;
    int32_t col = 0, row = 0;
    int r = sel.EnumFirst(&col, &row);
    bool first = true;
    int32_t lastRow = row;
    CGridCell cell;
    while (r == 0) {
        // A tab joins cells of one row and a line break starts the next, so a 2 by 2 block becomes
        // A, tab, B, line break, C, tab, D. This relies on the selection listing its cells row by
        // row.
        if (!first)
            *text += (row == lastRow) ? QStringLiteral("\t") : QStringLiteral("\n");
        first = false;
        lastRow = row;
        ReadCellForDisplay(col, row, &cell);
        if (const QString* t = cell.GetTextPtr())
            *text += *t;
        // Only data cells are cleared: the titles of an empty table are no selection.
        if (clear && InsideData(m_sheet, col, row) && MayChangeCell(this, col, row, QString())) {
            cell.Reset();
            WriteCell(col, row, &cell);
        }
        r = sel.EnumNext(&col, &row);
    }
    return 0;
}

int CCellGrid::CopySelectionText(int cut)
{
    QString text;
    GetSelectionText(&text, cut);
    CopyTextToClipboard(&text);
    ClearSelection();
    Repaint();
    return 0;
}

int CCellGrid::CopyTextToClipboard(const QString* text)
{
    QGuiApplication::clipboard()->setText(text != nullptr ? *text : QString());
    return 0;
}

// Returns 1 and leaves the caller's string alone when the clipboard holds no text.
int CCellGrid::GetClipboardText(QString* text)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasText())
        return 1;
    *text = data->text();
    return 0;
}

int CCellGrid::PasteFromClipboard()
{
    QString text;
    if (GetClipboardText(&text) != 0)
        return 1;
    PasteText(&text);
    return 0;
}

// Splits the text at tabs and line ends and writes the fields from the current cell on, then
// selects the area they covered. Pasted at column 2, row 5, a line with A and B and a second line
// with C fill (2,5), (3,5) and (2,6).
int CCellGrid::PasteText(const QString* text)
{
    CGridSheetInfo* s = m_sheet;
    const int32_t startCol = s->curCol;
    int32_t col = s->curCol, row = s->curRow;
    int32_t maxCol = col, maxRow = row;
    CGridMask mask;
    auto put = [&](const QString& field) {
        // Fields beyond the last row or column are dropped: pasting adds no rows or columns.
        if (InsideData(s, col, row)) {
            CGridCell shown;
            ReadCellForDisplay(col, row, &shown);
            QString value = field;
            if (const QString* m = shown.GetMask()) {
                // A masked cell takes what its edit would have let through.
                mask.SetMask(m);
                if (mask.IsActive())
                    value = mask.Conform(value).left(mask.LengthLimit());
            }
            if (MayChangeCell(this, col, row, value))
                SetCellText(col, row, value);
        }
        // Empty fields are still written and so blank their cells, but they do not extend the area
        // selected afterwards. Trailing tabs copied from a wider sheet thus do not enlarge it.
        if (!field.isEmpty()) {
            maxCol = std::max(maxCol, col);
            maxRow = std::max(maxRow, row);
        }
    };
    const QString& t = *text;
    QString field;
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = t[i];
        if (ch == u'\t' || ch == u'\r' || ch == u'\n') {
            put(field);
            field.clear();
            if (ch == u'\t') {
                ++col;
            } else {
                // A carriage return followed by a line feed is one line end. Without skipping the
                // second character each such line would be followed by an empty one.
                if (ch == u'\r' && i + 1 < n && t[i + 1] == u'\n')
                    ++i;
                ++row;
                col = startCol;
                if (i + 1 == n)
                    break; // a final line end adds no empty line
            }
        } else {
            field += ch;
        }
    }
    // The last field has no separator after it and is still waiting here. A text ending in a tab
    // has one more, empty field behind that tab, and it is written too.
    if (!field.isEmpty() || (n > 0 && t[n - 1] == u'\t'))
        put(field);
    ClearSelection();
    if (s->curCol >= 0 && s->curRow >= 0)
        SelectRange(s->curCol, s->curRow, maxCol, maxRow);
    Repaint();
    return 0;
}
