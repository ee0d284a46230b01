// Current cell, moves, scrolling, joined cells, selection and in-cell editing of CCellGrid.
#include <QApplication>
#include <algorithm>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"

// ---- Geometry -------------------------------------------------------------------------

void CCellGrid::AxisEdges(bool rows, int32_t first, int32_t last, int32_t* lo, int32_t* hi)
{
    // Finds where the span from first to last begins and ends along one axis, in pixels of the
    // cell area. Locked entries lie from 0 on and the scrolled ones follow behind the locked
    // extent, starting with topRow or leftCol. A span entirely scrolled out of sight in the
    // uniform case gets two equal edges, hence an empty rectangle.
    CGridSheetInfo* s = m_sheet;
    const int32_t count = rows ? s->rowCount : s->colCount;
    const int32_t locked = rows ? s->lockedRows : s->lockedCols;
    const int32_t start = rows ? s->topRow : s->leftCol;
    const int32_t lockedExtent = rows ? s->lockedRowsHeight : s->lockedColsWidth;
    auto size = [&](int32_t i) { return rows ? GetRowHeight(i) : s->columns[static_cast<size_t>(i)].width; };
    *lo = *hi = (first >= locked) ? lockedExtent : 0;
    if (first < 0 || first >= count)
        return;
    if (rows && (s->uniformRowHeight || s->rowHeights.empty())) {
        // One height: the edges follow by multiplication, however far the row lies.
        const int64_t h = s->defaultRowHeight;
        // With height 20, 2 locked rows and topRow 10, row 12 lies at 40 + 2 * 20 = 80. Row 5 is
        // scrolled away and gives -1, which leaves its edge at the locked extent. A span of rows 8
        // to 11 is thus cut to 40 through 80.
        auto pos = [&](int32_t i) -> int64_t {
            return i < locked ? i * h : (i >= start ? lockedExtent + (i - start) * h : -1);
        };
        const int64_t a = pos(first);
        const int64_t b = pos(std::min(last, count - 1));
        if (a >= 0)
            *lo = static_cast<int32_t>(std::min<int64_t>(a, INT32_MAX));
        if (b >= 0)
            *hi = static_cast<int32_t>(std::min<int64_t>(b + h, INT32_MAX));
        return;
    }
    int64_t x = 0;
    for (int32_t i = 0; i < count;) {
        // Entries between the locked ones and the first scrolled one take no space, so the walk
        // leaps over them. VisibleIndexAt and ComputeBottomRightVisible leap the same way; all
        // three must agree, or clicks would miss the cells drawn.
        if (i == locked && start > i)
            i = start;
        if (i >= count)
            break;
        if (i == first)
            *lo = static_cast<int32_t>(x);
        x += size(i);
        if (i >= last) {
            *hi = static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX));
            break;
        }
        ++i;
    }
}

int CCellGrid::GetCellRectAtOrigin(int32_t* col, int32_t* row, GridRect* rect)
{
    *rect = GridRect{};
    int32_t endCol = *col, endRow = *row;
    // A failing GetJoinRange may already have moved col and row, so the end is taken from them
    // again and not from the copies made above. On success both point to the join's origin, which
    // the caller sees too.
    if (GetJoinRange(col, row, &endCol, &endRow) != 0) {
        endCol = *col;
        endRow = *row;
    }
    AxisEdges(false, *col, endCol, &rect->left, &rect->right);
    AxisEdges(true, *row, endRow, &rect->top, &rect->bottom);
    return 0;
}

int CCellGrid::GetCellRect(int32_t col, int32_t row, GridRect* rect)
{
    int32_t c = col, r = row;
    return GetCellRectAtOrigin(&c, &r, rect);
}

// Returns 1 when the point is outside the cell area or behind the last row or column. Otherwise it
// gives the cell and, if asked for, its rectangle; the outputs stay untouched on failure.
int CCellGrid::CellFromPoint(int32_t x, int32_t y, int32_t* col, int32_t* row, GridRect* cellRect)
{
    CGridSheetInfo* s = m_sheet;
    if (x < 0 || x > s->cellAreaWidth || y < 0 || y > s->cellAreaHeight)
        return 1;
    GridRect rc;
    int32_t c = VisibleIndexAt(false, x, &rc.left, &rc.right);
    int32_t r = VisibleIndexAt(true, y, &rc.top, &rc.bottom);
    if (c < 0 || r < 0)
        return 1;
    // Any point in a joined area answers with its origin cell and the rectangle of the whole join,
    // because that is the cell holding the content.
    if (s->joinsOn) {
        int32_t oc = c, orow = r, ec = c, er = r;
        if (GetJoinRange(&oc, &orow, &ec, &er) == 0) {
            c = oc;
            r = orow;
            GetCellRectAtOrigin(&oc, &orow, &rc);
        }
    }
    *col = c;
    *row = r;
    if (cellRect != nullptr)
        *cellRect = rc;
    return 0;
}

void CCellGrid::ComputeBottomRightVisible()
{
    // bottomRow and rightCol become the first row and column that do not fit completely, or the
    // count when all fit. In an area 100 high, rows of 30 add up to 30, 60, 90 and 120, so
    // bottomRow is 3. A partly visible row thus counts as out of view when a move decides whether
    // to scroll.
    CGridSheetInfo* s = m_sheet;
    int64_t y = 0;
    int32_t bottom = s->rowCount;
    for (int32_t i = 0; i < s->rowCount;) {
        if (i == s->lockedRows && s->topRow > i)
            i = s->topRow;
        if (i >= s->rowCount)
            break;
        y += GetRowHeight(i);
        if (y > s->cellAreaHeight) {
            bottom = i;
            break;
        }
        ++i;
    }
    s->bottomRow = bottom;
    int64_t x = 0;
    int32_t right = s->colCount;
    for (int32_t i = 0; i < s->colCount;) {
        if (i == s->lockedCols && s->leftCol > i)
            i = s->leftCol;
        if (i >= s->colCount)
            break;
        x += s->columns[static_cast<size_t>(i)].width;
        if (x > s->cellAreaWidth) {
            right = i;
            break;
        }
        ++i;
    }
    s->rightCol = right;
}

// ---- Joins ---------------------------------------------------------------------------------

int CCellGrid::JoinCells(int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow)
{
    // Each covered cell stores its negative distance to the origin, and the origin stores how far
    // the join reaches. Joining (2,3) to (4,5) gives cell (3,5) the offsets -1 and -2 and the
    // origin the extent 2 and 2. Heading cells may be joined too.
    CGridSheetInfo* s = m_sheet;
    if (endCol < startCol || endRow < startRow || endCol >= s->colCount || endRow >= s->rowCount ||
        startCol < -GetRowHeadingColumns() || startRow < -GetColumnHeadingRows()) {
        return 1;
    }
    CGridCell cell;
    for (int32_t r = startRow; r <= endRow; ++r) {
        for (int32_t c = startCol; c <= endCol; ++c) {
            ReadCell(c, r, &cell);
            cell.SetJoinInfo(0, -(c - startCol), -(r - startRow));
            WriteCell(c, r, &cell);
        }
    }
    // The loop has written the origin as an ordinary member with offsets 0 and 0. This second
    // write has to come after it, as it sets the origin mark and the extent.
    ReadCell(startCol, startRow, &cell);
    cell.SetJoinInfo(1, endCol - startCol, endRow - startRow);
    WriteCell(startCol, startRow, &cell);
    return 0;
}

int CCellGrid::EnableJoins(int on)
{
    // Only the switch changes. The join information stays in the cells, so switching joins on
    // again brings the same areas back.
    m_sheet->joinsOn = on;
    return 0;
}

// Turns any cell of a join into its origin and last cell. It returns 1 with joins off and 2 when
// the cell is in no join. On a result of 2 col and row may already have changed, so callers pass
// copies or read them again.
int CCellGrid::GetJoinRange(int32_t* col, int32_t* row, int32_t* endCol, int32_t* endRow)
{
    if (!m_sheet->joinsOn)
        return 1;
    CGridCell cell;
    ReadCellForDisplay(*col, *row, &cell);
    int origin = 0;
    int32_t dc = 0, dr = 0;
    if (cell.GetJoinInfo(&origin, &dc, &dr) != 0)
        return 2;
    if (!origin) {
        *col += dc;
        *row += dr;
        ReadCellForDisplay(*col, *row, &cell);
        // One step must lead from a member to the origin. If the cell reached is not marked as
        // origin the join is not accepted, so inconsistent offsets cannot start an endless search.
        if (cell.GetJoinInfo(&origin, &dc, &dr) != 0 || !origin)
            return 2;
    }
    *endCol = *col + std::max(0, dc);
    *endRow = *row + std::max(0, dr);
    return 0;
}

// Reads into the shared scratch cell, which overwrites the text a pointer from GetCellTextPtr
// refers to. Use ReadJoinOrigin with a cell of your own where that matters.
int CCellGrid::ToJoinOrigin(int32_t* col, int32_t* row)
{
    return ReadJoinOrigin(col, row, &m_scratch);
}

// Afterwards the cell holds the display data of the origin, or of the cell itself when it is not
// joined and the result is 2. With joins off it returns 1 before reading, and the cell keeps its
// old content.
int CCellGrid::ReadJoinOrigin(int32_t* col, int32_t* row, CGridCell* cell)
{
    if (!m_sheet->joinsOn)
        return 1;
    ReadCellForDisplay(*col, *row, cell);
    int origin = 0;
    int32_t dc = 0, dr = 0;
    if (cell->GetJoinInfo(&origin, &dc, &dr) != 0)
        return 2;
    if (!origin) {
        *col += dc;
        *row += dr;
        ReadCellForDisplay(*col, *row, cell);
    }
    return 0;
}

// ---- Target rules -------------------------------------------------------------------------

int CCellGrid::EnsureRowExists(int32_t* row)
{
    // Adjusts the wanted row to one the cursor can stand on. A nonzero result means the end of the
    // table was reached and nothing is left to move to.
    CGridSheetInfo* s = m_sheet;
    if (*row >= s->rowCount) {
        const int32_t count = s->rowCount;
        // Tells data source and owner how many rows are missing, so that they may append them:
        // with 10 rows and a target of 12 this is 3. The count is read again afterwards, and the
        // target becomes the last row that now exists.
        const int32_t past = *row - count + 1;
        int32_t added = 0;
        s->dataSource->OnMovedPastLastRow(count, past, &added);
        OnMovedPastLastRow(count, past, added);
        if (s->requestedRow == s->rowCount - 1)
            return 1;
        *row = s->rowCount - 1;
    }
    if (*row < 0)
        *row = 0;
    if (s->joinsOn && s->requestedCol >= 0) {
        int32_t c = s->requestedCol, origin = *row, ec = 0, last = 0;
        if (GetJoinRange(&c, &origin, &ec, &last) == 0) {
            // The cursor never stops inside a join. With rows 3 to 5 joined, going down from 2
            // lands on 3 and going on from 3 lands on 6. Coming up from 6 lands on 3, as the
            // origin stands for the whole area.
            if (*row > s->requestedRow) {
                if (s->requestedRow < origin) {
                    *row = origin;
                } else if (last + 1 < s->rowCount) {
                    *row = last + 1;
                }
            } else if (s->requestedRow > last) {
                *row = origin; // from below onto the range: its origin holds the frame
            } else if (origin - 1 >= 0) {
                *row = origin - 1;
            }
        }
    }
    return 0;
}

// The counterpart of EnsureRowExists for columns, except that columns are never added: a target
// past the end becomes the last column, and standing there already gives 1. The join rules are the
// same with the axes exchanged.
int CCellGrid::ClampColumnTarget(int32_t* col)
{
    CGridSheetInfo* s = m_sheet;
    if (*col >= s->colCount) {
        if (s->requestedCol == s->colCount - 1)
            return 1;
        *col = s->colCount - 1;
    }
    // Without this return, a target equal to the present column would reach the join rules below,
    // which read it as a step to the left and could push it out of the join.
    if (*col == s->requestedCol)
        return 0;
    if (*col < 0)
        *col = 0;
    if (s->joinsOn && s->requestedRow >= 0) {
        int32_t origin = *col, r = s->requestedRow, last = 0, er = 0;
        if (GetJoinRange(&origin, &r, &last, &er) == 0) {
            if (*col > s->requestedCol) {
                if (s->requestedCol < origin) {
                    *col = origin;
                } else if (last + 1 < s->colCount) {
                    *col = last + 1;
                }
            } else if (s->requestedCol > last) {
                *col = origin;
            } else if (origin - 1 >= 0) {
                *col = origin - 1;
            }
        }
    }
    return 0;
}

// ---- Moves --------------------------------------------------------------------------------

int CCellGrid::MoveToRow(int32_t row)
{
    // Results are 0 for moved or already there, 1 for no further row and 2 for a refusal by data
    // source or owner. The requested cell is what moves here; SyncCurrentCell then derives the
    // current cell from it.
    CGridSheetInfo* s = m_sheet;
    int32_t ac = 0, ar = 0;
    // After a selection was extended, the requested cell is its moving end. A plain key move, with
    // neither Shift nor Control, starts from the anchor again, so the step is counted from the
    // current cell.
    if (s->moveCause == 0 && !(m_keyMods & (MK_SHIFT | MK_CONTROL)) && s->selection.GetAnchor(&ac, &ar) == 0) {
        s->requestedCol = ac;
        s->requestedRow = ar;
    }
    if (row == s->requestedRow)
        return 0;
    if (EnsureRowExists(&row) != 0)
        return 1;
    // Checked again because EnsureRowExists may have pulled the target back to where the cursor
    // is. Nobody is asked about a move that does not happen.
    if (row == s->requestedRow)
        return 0;
    if (s->dataSource->OnQueryMoveCell(s->requestedCol, s->requestedRow, s->requestedCol, row) != 1)
        return 2;
    if (!OnQueryMoveCell(s->requestedCol, s->requestedRow, s->requestedCol, row))
        return 2;
    ComputeBottomRightVisible();
    // The owner can veto the scroll as well as the move, and both are asked before requestedRow
    // changes. Locked rows are in view at any scroll position and need no question.
    if ((row >= s->bottomRow || row < s->topRow) && row >= s->lockedRows) {
        if (!OnQueryScrollView(s->leftCol, s->topRow, s->leftCol, row))
            return 2;
    }
    // ScrollToRequestedRow reads requestedRow, and SyncCurrentCell reports both the new cell and
    // the new top row, so these three steps depend on their order.
    s->requestedRow = row;
    ScrollToRequestedRow();
    SyncCurrentCell();
    return 0;
}

int CCellGrid::MoveToColumn(int32_t col)
{
    CGridSheetInfo* s = m_sheet;
    int32_t ac = 0, ar = 0;
    if (s->moveCause == 0 && !(m_keyMods & (MK_SHIFT | MK_CONTROL)) && s->selection.GetAnchor(&ac, &ar) == 0) {
        s->requestedCol = ac;
        s->requestedRow = ar;
    }
    if (col == s->requestedCol)
        return 0;
    if (ClampColumnTarget(&col) != 0)
        return 1;
    if (col == s->requestedCol)
        return 0;
    if (s->dataSource->OnQueryMoveCell(s->requestedCol, s->requestedRow, col, s->requestedRow) != 1)
        return 2;
    if (!OnQueryMoveCell(s->requestedCol, s->requestedRow, col, s->requestedRow))
        return 2;
    ComputeBottomRightVisible();
    if ((col >= s->rightCol || col < s->leftCol) && col >= s->lockedCols) {
        if (!OnQueryScrollView(s->leftCol, s->topRow, col, s->topRow))
            return 2;
    }
    s->requestedCol = col;
    ScrollToRequestedColumn();
    SyncCurrentCell();
    return 0;
}

// Moves in both directions at once. Unlike MoveToRow and MoveToColumn it does not clamp the target
// or ask for more rows, so callers pass a cell inside the table. With joins on, the target becomes
// the join's origin.
int CCellGrid::MoveToCell(int32_t col, int32_t row)
{
    CGridSheetInfo* s = m_sheet;
    if (col == s->requestedCol && row == s->requestedRow)
        return 0;
    if (s->joinsOn)
        ToJoinOrigin(&col, &row);
    if (s->dataSource->OnQueryMoveCell(s->curCol, s->curRow, col, row) != 1)
        return 2;
    if (!OnQueryMoveCell(s->curCol, s->curRow, col, row))
        return 2;
    ComputeBottomRightVisible();
    const bool rowOut = (row >= s->bottomRow || row < s->topRow) && row >= s->lockedRows;
    const bool colOut = (col >= s->rightCol || col < s->leftCol) && col >= s->lockedCols;
    if ((rowOut || colOut) && !OnQueryScrollView(s->leftCol, s->topRow, col, row))
        return 2;
    s->requestedCol = col;
    s->requestedRow = row;
    // Both axes scroll before the one SyncCurrentCell call. Two separate moves would report a cell
    // in between and could be refused halfway.
    ScrollToRequestedColumn();
    ScrollToRequestedRow();
    SyncCurrentCell();
    return 0;
}

// Codes 0 and 1 step by one, 2 and 3 by a page, 4 and 5 go to the first and last entry. The result
// may lie outside the table; MoveToRow and MoveToColumn bring it back or let rows be added. Other
// codes set ok to false.
int32_t CCellGrid::StepTarget(bool rows, int code, bool* ok)
{
    CGridSheetInfo* s = m_sheet;
    const int32_t from = rows ? s->requestedRow : s->requestedCol;
    // Sizes below 1 count as 1 here, so a page step always ends.
    auto size = [&](int32_t i) { return std::max(1, rows ? RowHeightOrDefault(i) : ColWidthOrDefault(i)); };
    const int32_t avail = rows ? s->cellAreaHeight - s->lockedRowsHeight : s->cellAreaWidth - s->lockedColsWidth;
    int32_t target = from;
    *ok = true;
    switch (code) {
    case 0:
        target = from - 1;
        break;
    case 1:
        target = from + 1;
        break;
    case 2: {
        // Whole rows are taken off the free height until the next no longer fits. With 100 pixels
        // and rows of 30 the rest goes 70, 40, 10, so a page back from row 10 ends at row 7.
        // Locked rows take no part in a page.
        int32_t rem = avail;
        while (rem >= size(target - 1))
            rem -= size(--target);
        break;
    }
    case 3: {
        int32_t rem = avail;
        while (rem >= size(target + 1))
            rem -= size(++target);
        break;
    }
    case 4:
        target = 0;
        break;
    case 5:
        target = (rows ? s->rowCount : s->colCount) - 1;
        break;
    default:
        *ok = false;
        break;
    }
    return target;
}

int CCellGrid::StepRow(int code)
{
    bool ok = false;
    const int32_t target = StepTarget(true, code, &ok);
    return ok ? MoveToRow(target) : 0;
}

int CCellGrid::StepColumn(int code)
{
    bool ok = false;
    const int32_t target = StepTarget(false, code, &ok);
    return ok ? MoveToColumn(target) : 0;
}

// Each entry covers its start but not its end, so a point on a boundary belongs to the next one
// and a hidden entry is never hit. With widths 50, 0 and 70, position 50 gives index 2 with the
// edges 50 and 120. The result is -1 when no entry lies there.
int32_t CCellGrid::VisibleIndexAt(bool rows, int32_t pos, int32_t* start, int32_t* end)
{
    CGridSheetInfo* s = m_sheet;
    const int32_t count = rows ? s->rowCount : s->colCount;
    const int32_t locked = rows ? s->lockedRows : s->lockedCols;
    const int32_t first = rows ? s->topRow : s->leftCol;
    const int32_t extent = rows ? s->cellAreaHeight : s->cellAreaWidth;
    int64_t sum = 0;
    for (int32_t i = 0; i < count;) {
        if (i == locked && first > i)
            i = first;
        if (i >= count)
            break;
        const int32_t size = rows ? GetRowHeight(i) : s->columns[static_cast<size_t>(i)].width;
        if (pos >= sum && pos < sum + size) {
            *start = static_cast<int32_t>(sum);
            *end = static_cast<int32_t>(sum + size);
            return i;
        }
        sum += size;
        if (sum > extent)
            break;
        ++i;
    }
    return -1;
}

// ---- Scrolling -------------------------------------------------------------------------------

int CCellGrid::ClampTopRow(int32_t* row)
{
    *row = std::max(m_sheet->lockedRows, std::min(*row, m_sheet->maxTopRow));
    return 0;
}

// Keeps the column between lockedCols and maxLeftCol. The lower bound is applied last and wins if
// the two should cross, so a locked column never becomes the first scrolled one.
int CCellGrid::ClampLeftColumn(int32_t* col)
{
    *col = std::max(m_sheet->lockedCols, std::min(*col, m_sheet->maxLeftCol));
    return 0;
}

// Scrolls the rows without moving the requested cell. The owner is asked with the clamped row, so
// it sees where the view would really go; a refusal gives 2. SyncCurrentCell then sends the
// notifications.
int CCellGrid::SetTopRow(int32_t row)
{
    CGridSheetInfo* s = m_sheet;
    if (row == s->topRow)
        return 0;
    ClampTopRow(&row);
    if (!OnQueryScrollView(s->leftCol, s->topRow, s->leftCol, row))
        return 2;
    s->topRow = row;
    SyncCurrentCell();
    return 0;
}

int CCellGrid::SetLeftColumn(int32_t col)
{
    CGridSheetInfo* s = m_sheet;
    if (col == s->leftCol)
        return 0;
    ClampLeftColumn(&col);
    if (!OnQueryScrollView(s->leftCol, s->topRow, col, s->topRow))
        return 2;
    // Clamping can lead back to the present column, for instance when stepping left from the first
    // scrollable one. Then there is nothing to report or repaint.
    if (col != s->leftCol) {
        s->leftCol = col;
        SyncCurrentCell();
    }
    return 0;
}

int CCellGrid::ScrollRowsBy(int code)
{
    CGridSheetInfo* s = m_sheet;
    int32_t target = s->topRow;
    auto h = [&](int32_t r) { return std::max(1, RowHeightOrDefault(r)); };
    const int32_t avail = s->cellAreaHeight - s->lockedRowsHeight;
    switch (code) {
    case 0:
        if (target > 0) {
            --target;
            // Rows of height 0 are skipped in both single steps, because stopping on one would
            // look as if the scroll had done nothing.
            while (target > 0 && GetRowHeight(target) == 0)
                --target;
        }
        break;
    case 1:
        if (target >= s->rowCount - 1)
            return 0;
        ++target;
        while (target < s->rowCount - 1 && GetRowHeight(target) == 0)
            ++target;
        break;
    case 2: {
        int32_t rem = avail;
        while (target > 0 && rem >= h(target - 1))
            rem -= h(--target);
        break;
    }
    case 3: {
        int32_t rem = avail;
        // The count begins with the top row itself, so the new top is the first row that was not
        // fully in view. With 100 pixels and rows of 30, a page from row 10 leads to 13.
        while (target < s->rowCount - 1 && rem >= h(target))
            rem -= h(target++);
        break;
    }
    // Targets 0 and rowCount - 1 are only directions: SetTopRow clamps them to the first unlocked
    // row and to the last useful top row.
    case 4:
        target = 0;
        break;
    case 5:
        target = s->rowCount - 1;
        break;
    default:
        return 0;
    }
    return SetTopRow(target);
}

int CCellGrid::ScrollColumnsBy(int code)
{
    CGridSheetInfo* s = m_sheet;
    int32_t target = s->leftCol;
    auto w = [&](int32_t c) { return std::max(1, ColWidthOrDefault(c)); };
    const int32_t avail = s->cellAreaWidth - s->lockedColsWidth;
    switch (code) {
    case 0:
        target = s->leftCol - 1;
        break;
    case 1:
        target = s->leftCol + 1;
        break;
    case 2: {
        int32_t rem = avail;
        // Nothing stops this loop at column 0. It ends because ColWidthOrDefault also answers for
        // negative columns and each width counts as at least 1; SetLeftColumn then clamps the
        // result.
        while (rem >= w(target - 1))
            rem -= w(--target);
        break;
    }
    case 3: {
        int32_t rem = avail;
        while (target < s->colCount - 1 && rem >= w(target))
            rem -= w(target++);
        break;
    }
    case 4:
        target = 0;
        break;
    case 5:
        target = s->colCount - 1;
        break;
    default:
        return 0;
    }
    return SetLeftColumn(target);
}

// Finds the highest top row at which the last rows still fill the view, walking up from the end.
// With 100 pixels free and 20 rows of 30, rows 19, 18 and 17 fit and 16 does not, so maxTopRow is
// 17. The current topRow is pulled into the new range at once.
void CCellGrid::UpdateMaxTopRow()
{
    CGridSheetInfo* s = m_sheet;
    const int32_t old = s->maxTopRow;
    int64_t rem = s->cellAreaHeight - s->lockedRowsHeight;
    int32_t maxTop = s->lockedRows;
    for (int32_t k = s->rowCount - 1; k >= s->lockedRows; --k) {
        rem -= GetRowHeight(k);
        if (rem < 0) {
            // When even the last row is taller than the free height, k + 1 would lie past the
            // table. The limit then is the last row itself, so it can still be scrolled to.
            maxTop = std::min(k + 1, s->rowCount - 1);
            break;
        }
    }
    s->maxTopRow = std::max(maxTop, s->lockedRows);
    s->topRow = std::max(s->lockedRows, std::min(s->topRow, s->maxTopRow));
    if ((old == 0) != (s->maxTopRow == 0) && m_partsCreated)
        LayoutParts();
}

// Works like UpdateMaxTopRow for columns, but does not lay out the parts again. Callers that
// changed widths call LayoutParts themselves where it is needed.
void CCellGrid::UpdateMaxLeftColumn()
{
    CGridSheetInfo* s = m_sheet;
    int64_t rem = s->cellAreaWidth - s->lockedColsWidth;
    int32_t maxLeft = s->lockedCols;
    for (int32_t k = s->colCount - 1; k >= s->lockedCols; --k) {
        rem -= s->columns[static_cast<size_t>(k)].width;
        if (rem < 0) {
            maxLeft = std::min(k + 1, s->colCount - 1);
            break;
        }
    }
    s->maxLeftCol = std::max(maxLeft, s->lockedCols);
    s->leftCol = std::max(s->lockedCols, std::min(s->leftCol, s->maxLeftCol));
}

// Scrolls no further than needed. A row above the view becomes the top row, and a row below it
// comes to stand at the lower edge. Locked rows need no scrolling.
void CCellGrid::ScrollToRequestedRow()
{
    CGridSheetInfo* s = m_sheet;
    const int32_t req = s->requestedRow;
    if (req < s->lockedRows)
        return;
    if (req < s->topRow) {
        s->topRow = req;
        return;
    }
    if (req == s->topRow)
        return;
    const int32_t avail = s->cellAreaHeight - s->lockedRowsHeight;
    int32_t top;
    if (s->uniformRowHeight || s->rowHeights.empty()) {
        const int32_t h = std::max(1, s->defaultRowHeight);
        // With 100 pixels and a height of 30 three rows fit, so row 10 gives 10 - 3 + 1 = 8 and
        // the view shows 8, 9 and 10. One division replaces the walk, which matters in large
        // tables.
        top = req - avail / h + 1;
    } else {
        int64_t rem = avail - GetRowHeight(req);
        top = req;
        while (top - 1 >= s->lockedRows && rem - GetRowHeight(top - 1) >= 0)
            rem -= GetRowHeight(--top);
    }
    // A smaller result means the row is already visible further down, so the view stays where it
    // is.
    if (top > s->topRow)
        s->topRow = top;
}

// Brings the requested column into view with the least movement, as ScrollToRequestedRow does for
// rows. Widths are always added up one by one, since columns have no uniform size.
void CCellGrid::ScrollToRequestedColumn()
{
    CGridSheetInfo* s = m_sheet;
    const int32_t req = s->requestedCol;
    if (req < s->lockedCols)
        return;
    if (req < s->leftCol) {
        s->leftCol = req;
        return;
    }
    if (req == s->leftCol || req >= s->colCount)
        return;
    int64_t rem = s->cellAreaWidth - s->lockedColsWidth - s->columns[static_cast<size_t>(req)].width;
    int32_t left = req;
    while (left - 1 >= s->lockedCols && rem - s->columns[static_cast<size_t>(left - 1)].width >= 0) {
        rem -= s->columns[static_cast<size_t>(--left)].width;
    }
    left = std::min(left, s->maxLeftCol);
    if (left > s->leftCol)
        s->leftCol = left;
}

// The moves and scrolls above end here: the requested cell becomes the current one, then
// listeners, cell types and grid parts learn what changed. Changes are found by comparing with the
// prev fields. Code that sets a field and its prev partner together, as LockRows does, therefore
// stays silent.
void CCellGrid::SyncCurrentCell()
{
    CGridSheetInfo* s = m_sheet;
    if (!s->multiSelection || m_editing) {
        s->curCol = s->requestedCol;
        s->curRow = s->requestedRow;
    } else {
        CGridSelection& sel = s->selection;
        // The cause picks the selection rule: 0 for keys, 1 for a press, 2 for a right press,
        // anything else for a drag. While an edit is open or multiple selection is off, this
        // branch is not taken and the selection stays untouched.
        switch (s->moveCause) {
        case 0:
            sel.SelectByKey(s->requestedCol, s->requestedRow, (m_keyMods & MK_SHIFT) != 0,
                            (m_keyMods & MK_CONTROL) != 0);
            break;
        case 1:
            sel.SelectByPress(s->requestedCol, s->requestedRow, s->mouseKeyFlags);
            break;
        case 2:
            sel.SelectByRightPress(s->requestedCol, s->requestedRow);
            break;
        default:
            sel.SelectByDrag(s->requestedCol, s->requestedRow);
            break;
        }
        // With a selection the current cell is the anchor, while the requested cell is the end
        // being moved. Extending from (1,1) to (1,4) thus leaves (1,1) current, and no cell change
        // is reported.
        int32_t ac = s->requestedCol, ar = s->requestedRow;
        sel.GetAnchor(&ac, &ar);
        s->curCol = ac;
        s->curRow = ar;
    }
    const int32_t pc = s->prevCurCol, pr = s->prevCurRow;
    const bool colChanged = s->curCol != pc;
    const bool rowChanged = s->curRow != pr;
    // The data source hears of each change before the owner. Column comes before row, and the
    // combined cell notice goes out last, once for both.
    if (colChanged) {
        s->dataSource->OnCurrentColumnChanged(pc, s->curCol);
        OnCurrentColumnChanged(pc, s->curCol);
    }
    if (rowChanged) {
        s->dataSource->OnCurrentRowChanged(pr, s->curRow);
        OnCurrentRowChanged(pr, s->curRow);
    }
    if (colChanged || rowChanged)
        OnCurrentCellChanged(pc, s->curCol, pr, s->curRow);
    const bool scrolled = s->leftCol != s->prevLeftCol || s->topRow != s->prevTopRow;
    if (s->leftCol != s->prevLeftCol)
        OnLeftColumnChanged(s->prevLeftCol, s->leftCol);
    if (s->topRow != s->prevTopRow)
        OnTopRowChanged(s->prevTopRow, s->topRow);
    if (colChanged || rowChanged) {
        CGridCell cell;
        // The old cell's type loses the focus before the new one gains it. A negative number means
        // there was or is no current cell, and that half is left out.
        if (pc >= 0 && pr >= 0) {
            ReadCellForDisplay(pc, pr, &cell);
            GetCellTypeById(cell.GetCellType())->OnCellFocusLost(pc, pr, &cell);
        }
        if (s->curCol >= 0 && s->curRow >= 0) {
            ReadCellForDisplay(s->curCol, s->curRow, &cell);
            GetCellTypeById(cell.GetCellType())->OnCellFocusGained(s->curCol, s->curRow, &cell);
        }
    }
    if (scrolled && s->curCol >= 0 && s->curRow >= 0) {
        CGridCell cell;
        ReadCellForDisplay(s->curCol, s->curRow, &cell);
        GetCellTypeById(cell.GetCellType())->OnViewScrolled(s->curCol, s->curRow, &cell);
    }
    // The heading views and scroll bars are refreshed along with the cells. With painting switched
    // off the notifications above still go out, so only the drawing has to be caught up later.
    if (m_paintingEnabled) {
        m_cellArea->UpdateNow();
        m_rowHeading->OnViewChanged();
        m_columnHeading->OnViewChanged();
        m_hScroll->Refresh();
        m_vScroll->Refresh();
    }
    // Stored only after the notifications, since the calls above need the old values to compare
    // and report. Storing them earlier would make the changes invisible.
    s->prevTopRow = s->topRow;
    s->prevCurRow = s->curRow;
    s->prevLeftCol = s->leftCol;
    s->prevCurCol = s->curCol;
}

// ---- Selection ----------------------------------------------------------------------------------

int CCellGrid::EnableMultiSelect(int on)
{
    m_sheet->multiSelection = on;
    // Mode 0 switches selecting off. Switching on again looks at wholeRowSelection, so the choice
    // between rows and blocks outlasts a period without multiple selection.
    m_sheet->selection.SetMode(on ? (m_sheet->wholeRowSelection ? CGridSelection::ModeRows : CGridSelection::ModeBlocks)
                                  : 0);
    return 0;
}

int CCellGrid::SetWholeRowSelection(int on, int style)
{
    CGridSelection& sel = m_sheet->selection;
    int mode = sel.GetMode();
    if (on) {
        m_sheet->wholeRowSelection = 1;
        // Rows and blocks exclude each other, so one bit is set as the other is cleared. Further
        // bits in the mode pass through unchanged.
        mode = (mode | CGridSelection::ModeRows) & ~CGridSelection::ModeBlocks;
        m_sheet->wholeRowFrameStyle = style;
    } else {
        m_sheet->wholeRowSelection = 0;
        mode = (mode & ~CGridSelection::ModeRows) | CGridSelection::ModeBlocks;
    }
    sel.SetMode(mode);
    return 0;
}

int CCellGrid::ClearSelection()
{
    m_sheet->selection.Clear();
    // The requested cell may be the far end of the selection just dropped. Putting it back on the
    // current cell makes the next step start where the user sees the cursor.
    m_sheet->requestedCol = m_sheet->curCol;
    m_sheet->requestedRow = m_sheet->curRow;
    return 0;
}

int CCellGrid::IsCellSelected(int32_t col, int32_t row, int* blockNo)
{
    return m_sheet->selection.HitTest(col, row, blockNo);
}

int CCellGrid::SelectRange(int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow)
{
    CGridSheetInfo* s = m_sheet;
    // Without multiple selection no block is made, and only the requested cell moves to the end of
    // the range. The start may lie after the end, which is why the repaint below sorts the
    // corners.
    if (s->multiSelection) {
        s->selection.StartBlock(startCol, startRow);
        s->selection.ExtendBlock(endCol, endRow);
    }
    s->requestedCol = endCol;
    s->requestedRow = endRow;
    RepaintRange(std::min(startCol, endCol), std::min(startRow, endRow), std::max(startCol, endCol),
                 std::max(startRow, endRow));
    return 0;
}

// ---- Editing ---------------------------------------------------------------------------------------

void CCellGrid::TabFromCell(bool forward, bool leave)
{
    const CGridSheetInfo* s = m_sheet;
    int32_t col = s->curCol, row = s->curRow;
    // Computed in 64 bits, as 32000 columns times many rows would overflow 32. The product also
    // bounds the walk, so a grid that refuses each cell still lets go of the focus.
    const int64_t cells = int64_t{s->colCount} * s->rowCount;
    // A current cell outside the grid starts the walk at its start or end.
    if (col < 0 || row < 0 || col >= s->colCount || row >= s->rowCount) {
        col = forward ? -1 : s->colCount;
        row = forward ? 0 : s->rowCount - 1;
    }
    for (int64_t step = 0; !leave && step < cells; ++step) {
        // At a row's end the walk continues in the next row: in a grid of 3 columns the cell after
        // (2,0) is (0,1). Leaving the first or last row ends it, and the focus goes to the
        // neighbouring control.
        col += forward ? 1 : -1;
        if (col >= s->colCount) {
            col = 0;
            ++row;
        } else if (col < 0) {
            col = s->colCount - 1;
            --row;
        }
        if (row < 0 || row >= s->rowCount)
            break;
        // Hidden columns are no stop, nor a cell the grid refuses to move to.
        if (s->columns[static_cast<size_t>(col)].width <= 0)
            continue;
        MoveToCell(col, row);
        // The position is checked and not the result, because MoveToCell succeeds for a covered
        // cell of a join yet stands on the origin. The walk then goes on until it has left the
        // join.
        if (s->curCol == col && s->curRow == row)
            return;
    }
    focusNextPrevChild(forward);
}

int CCellGrid::BeginEdit()
{
    return BeginEditAt(m_sheet->curCol, m_sheet->curRow, 0);
}

int CCellGrid::BeginEditWithKey(uint32_t key)
{
    return BeginEditAt(m_sheet->curCol, m_sheet->curRow, key);
}

// The geometry is relative to the parent, so the host is set first. Qt hides a widget when its
// parent changes, which makes the later show() necessary even for an edit that was visible before.
void CCellGrid::PlaceEdit(QWidget* edit, QWidget* host, const GridRect& rect)
{
    if (edit->parentWidget() != host)
        edit->setParent(host);
    edit->setGeometry(rect.ToQRect());
    edit->raise();
    edit->show();
    edit->activateWindow();
    edit->setFocus(Qt::OtherFocusReason);
}

// Opens the edit over a data or heading cell and returns 0, or 1 when the cell cannot be edited
// and 2 when the grid refuses to move there. Each failure after m_editing was set has to clear it
// again.
int CCellGrid::BeginEditAt(int32_t col, int32_t row, uint32_t key)
{
    CGridSheetInfo* s = m_sheet;
    if (col < -GetRowHeadingColumns() || col >= s->colCount || row < -GetColumnHeadingRows() || row >= s->rowCount)
        return 1;
    if (col < 0 && row < 0)
        return 1;
    // Set this early so that SyncCurrentCell, called by the move below, takes the requested cell
    // directly as current. Otherwise it would start a selection at the cell about to be edited.
    m_editing = 1;
    m_editRefused = false;
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    // The bounds are read before the selection is cleared, because the area that was marked must
    // be repainted without the marking. If it is just the cell to be edited, the edit will cover
    // it and the repaint is spared.
    if (s->selection.GetBounds(&c0, &r0, &c1, &r1) != 0) {
        c0 = c1 = s->curCol;
        r0 = r1 = s->curRow;
    }
    s->selection.Clear();
    if (!(c0 == c1 && r0 == r1 && c0 == col && r0 == row))
        RepaintRange(c0, r0, c1, r1);
    if (col >= 0 && row >= 0 && (col != s->curCol || row != s->curRow)) {
        if (MoveToCell(col, row) != 0) {
            m_editing = 0;
            return 2;
        }
    }
    m_editCol = col;
    m_editRow = row;
    m_editCell.Reset();
    ReadCellForDisplay(col, row, &m_editCell);
    CGridCellType* type = GetCellTypeById(m_editCell.IsPropertySet(GCP_CELLTYPE) ? m_editCell.GetCellType() : 0);
    if (!type->m_editAllowed) {
        m_editing = 0;
        return 1;
    }
    GridRect rect;
    QWidget* host = m_cellArea;
    // Each host has its own coordinates, so the rectangle comes from the widget that will be the
    // edit's parent. Data cells use the cell area, and heading cells the heading they belong to.
    if (col >= 0 && row >= 0) {
        GetCellRect(col, row, &rect);
    } else if (col < 0) {
        host = m_rowHeading;
        m_rowHeading->GetHeadingCellRect(col, row, &rect);
    } else {
        host = m_columnHeading;
        m_columnHeading->GetHeadingCellRect(col, row, &rect);
    }
    rect.right -= 1;
    rect.bottom -= 1;
    type->AdjustEditRect(&rect);
    if (m_editCell.GetReadOnly()) {
        m_editing = 0;
        return 1;
    }
    QWidget* edit = m_editCell.IsPropertySet(GCP_MASK) ? s->maskedEdit : s->inCellEdit;
    const QString text = m_editCell.GetTextPtr() != nullptr ? *m_editCell.GetTextPtr() : QString();
    auto* base = dynamic_cast<CGridEditBase*>(edit);
    if (base != nullptr)
        base->SetEditText(text);
    // The handlers receive the address of the pointer and may put another widget in its place, or
    // null to refuse. The edit already holds the cell's text when they see it.
    if (s->dataSource->OnBeginCellEdit(col, row, &edit) != 1 || !OnBeginCellEdit(col, row, &edit) || edit == nullptr) {
        m_editing = 0;
        return 1;
    }
    m_editing = 1;
    // The cast is repeated because the widget may have been exchanged. An edit not derived from
    // CGridEditBase is still placed and shown, but gets no text and no key from here.
    base = dynamic_cast<CGridEditBase*>(edit);
    if (base != nullptr) {
        base->SetGrid(this);
        base->SetEditText(text);
    }
    if (const QFont* f = m_editCell.GetFont()) {
        edit->setFont(*f);
    } else if (s->defaultFont != nullptr) {
        edit->setFont(*s->defaultFont);
    }
    m_activeEdit = edit;
    m_editHost = host;
    PlaceEdit(edit, host, rect);
    if (base != nullptr) {
        // The key that opened the edit is typed only after the run has begun, on an edit that is
        // already placed and has its text. A key of 0 means the edit was opened without typing.
        base->BeginRun();
        if (key > 0)
            base->TypeChar(key);
    }
    return 0;
}

// Returns 0 when the text was refused and the edit stays open, otherwise 1. A call without an open
// edit counts as cancelled: the handlers are still told and the widget is hidden, but nothing is
// stored.
int CCellGrid::FinishCellEdit(const QString& text, int cancelled, int moveNext, int32_t nextCol, int32_t nextRow)
{
    CGridSheetInfo* s = m_sheet;
    const bool wasEditing = m_editing != 0;
    if (!wasEditing)
        cancelled = 1;
    QWidget* edit = m_activeEdit;
    // While the count is above 0, EndEditBeforeRowsMove does nothing. A handler may therefore
    // insert, delete or sort rows without ending the same edit a second time. A counter also copes
    // with nested calls.
    ++m_finishingEdit;
    const bool taken = s->dataSource->OnEndCellEdit(m_editCol, m_editRow, edit, text, cancelled) == 1 &&
                       OnEndCellEdit(m_editCol, m_editRow, edit, text, cancelled);
    --m_finishingEdit;
    if (!taken) {
        // The refused text is remembered so that TakeCellEdit can tell whether the user has
        // changed it since. A cancelled edit has no text worth offering again.
        if (wasEditing && !cancelled) {
            m_editRefused = true;
            m_refusedEditText = text;
        }
        return wasEditing ? 0 : 1;
    }
    if (edit != nullptr) {
        // The focus goes back to the cells before the edit hides, so that hiding
        // does not hand it on to the dialog's next control.
        if (edit->hasFocus() || edit->isAncestorOf(QApplication::focusWidget()))
            m_cellArea->setFocus(Qt::OtherFocusReason);
        edit->hide();
    }
    if (!wasEditing)
        return 1;
    // Cleared before the text is stored, so an owner that moves rows from OnStoreCell finds no
    // open edit to end.
    m_editing = 0;
    if (!cancelled) {
        SetCellText(m_editCol, m_editRow, text);
        if (WidenColumnToFit(m_editCol)) {
            Repaint(); // the columns after it moved
        } else if (s->textOverflow) {
            Repaint();
        } else {
            RepaintCell(m_editCol, m_editRow);
        }
    }
    // Only edits in the cell area move on to a next cell; an edit in a heading simply closes.
    if (moveNext && m_editHost == m_cellArea) {
        int32_t nc = nextCol, nr = nextRow;
        if (nc >= 0 && nr >= 0 && nc < s->colCount && nr < s->rowCount && s->joinsOn) {
            int32_t oc = nc, orow = nr, ec = nc, er = nr;
            if (GetJoinRange(&oc, &orow, &ec, &er) == 0) {
                // Leaving a join forwards skips its covered cells. With columns 2 to 4 joined and
                // the edit in 2, a next column of 3 becomes 3 + 2 = 5. A join reached from
                // elsewhere is entered at its origin.
                if (m_editCol == oc && nc > oc && nc <= ec) {
                    nc += ec - oc;
                } else if (nc != oc) {
                    nc = oc;
                }
                if (m_editRow == orow && nr > orow && nr <= er) {
                    nr += er - orow;
                } else if (nr != orow) {
                    nr = orow;
                }
            }
        }
        // A target beyond an edge wraps to the opposite side of the same axis, so column -1
        // becomes the last column while the row stays. The handlers get this result and may change
        // it or refuse it.
        if (nc < 0)
            nc = s->colCount - 1;
        if (nc >= s->colCount)
            nc = 0;
        if (nr < 0)
            nr = s->rowCount - 1;
        if (nr >= s->rowCount)
            nr = 0;
        if (s->dataSource->OnEditMoveNext(m_editCol, m_editRow, &nc, &nr) == 1 &&
            OnEditMoveNext(m_editCol, m_editRow, &nc, &nr)) {
            BeginEditAt(nc, nr, 0);
            return 1;
        }
    }
    return 1;
}

// Tries to finish the open edit with its present text. It returns 1 when no edit is open any more
// and 0 when the text was refused.
int CCellGrid::TakeCellEdit(bool offerRefusedAgain)
{
    if (!m_editing)
        return 1;
    auto* base = dynamic_cast<CGridEditBase*>(m_activeEdit.data());
    // Only a CGridEditBase can hand over its text here. Any other widget's edit is dropped, and
    // the cell keeps its old content.
    if (base == nullptr) {
        CancelCellEdit();
        return 1;
    }
    // Saves asking the handlers once more about a text they have turned down, which could bring
    // the same message twice. Once the user changes the text it is offered again.
    if (!offerRefusedAgain && m_editRefused && base->EditText() == m_refusedEditText)
        return 0;
    // Both marks are reset so that this run ends as an acceptance and does not open the next cell,
    // whatever an earlier key left in them.
    base->m_cancelled = 0;
    base->m_moveNext = 0;
    base->EndRun();
    return m_editing ? 0 : 1;
}

// Must be called before row numbers shift, because the text is stored by row number. Afterwards
// the edit is closed, with its text taken or dropped, unless it is in a heading or is already
// being finished.
void CCellGrid::EndEditBeforeRowsMove()
{
    // An owner that moves rows while it takes the edit's text has the text
    // in hand already; the edit is being ended.
    if (!m_editing || m_finishingEdit || m_editRow < 0 || m_editCol < 0)
        return;
    if (!TakeCellEdit(false))
        CancelCellEdit();
}

// Carries the open edit to another cell together with the text typed so far, which will then be
// stored there. The edit cell read at the start is kept, so its type still shapes the rectangle.
// It returns 1 for heading edits and targets outside the table.
int CCellGrid::MoveOpenEdit(int32_t col, int32_t row)
{
    CGridSheetInfo* s = m_sheet;
    if (!m_editing || m_activeEdit == nullptr || m_editHost != m_cellArea || col < 0 || row < 0 || col >= s->colCount ||
        row >= s->rowCount)
        return 1;
    // The new position is set before the move, so handlers that run during MoveToCell already find
    // the edit at its new cell.
    m_editCol = col;
    m_editRow = row;
    // The cell comes into view and becomes the current one, as for an edit opened there.
    if (col != s->curCol || row != s->curRow)
        MoveToCell(col, row);
    GridRect rect;
    GetCellRect(col, row, &rect);
    rect.right -= 1;
    rect.bottom -= 1;
    GetCellTypeById(m_editCell.IsPropertySet(GCP_CELLTYPE) ? m_editCell.GetCellType() : 0)->AdjustEditRect(&rect);
    m_activeEdit->setGeometry(rect.ToQRect());
    m_cellArea->update();
    return 0;
}

// Closes the edit without asking or telling data source or owner, and the cell stays as it was.
// The result is 0 even when nothing was open.
int CCellGrid::CancelCellEdit()
{
    if (!m_editing)
        return 0;
    // Cleared before the focus moves: should the edit's loss of focus lead to FinishCellEdit, that
    // call counts as cancelled and stores nothing.
    m_editing = 0;
    if (QWidget* edit = m_activeEdit) {
        if (edit->hasFocus())
            m_cellArea->setFocus(Qt::OtherFocusReason);
        edit->hide();
    }
    return 0;
}
