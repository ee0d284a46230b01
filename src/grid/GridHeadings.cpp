/*
 * Draws the heading strips above and beside the grid's cells and the corner between them, and
 * turns mouse input there into resizing, column moves and calls to cell types and the grid. Both
 * strips share a base class in which m_rows chooses the axis; heading cells have negative indices.
 * Moving the pointer without a button arms an edge, a press starts the drag, further moves apply
 * new sizes, and the release reports the final one. Sizes live in the sheet info held by the grid,
 * so strips and corner work on the same values.
 */
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"

namespace {

GridPoint ToPoint(const QPointF& p)
{
    return {static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y())};
}

GridPoint ScreenPoint(QWidget* w, const GridPoint& p)
{
    const QPoint g = w->mapToGlobal(QPoint(p.x, p.y));
    return {g.x(), g.y()};
}

// The heading row (column) under a position, counted from the outermost inwards:
// -1 is the one nearest the cells; 0 when none.
int32_t HeadingIndexAt(const std::vector<int32_t>& sizes, int32_t pos)
{
    int32_t at = 0;
    // Positions count from the outer side, where the last entry lies. With sizes {20, 30},
    // positions 0 to 29 give -2 and 30 to 49 give -1. An entry of size 0 spans no position and is
    // not hit.
    for (int i = static_cast<int>(sizes.size()) - 1; i >= 0; --i) {
        const int32_t size = sizes[static_cast<size_t>(i)];
        if (pos >= at && pos < at + size)
            return -(i + 1);
        at += size;
    }
    return 0;
}

// A heading hit: the data index along the cells and the heading index across them,
// moved to a joined range's origin.
template <class RectOf>
int HeadingHit(CCellGrid* grid, int32_t dataIndex, int32_t headingIndex, bool rows, int32_t* col, int32_t* row,
               GridRect* rect, RectOf rectOf)
{
    *col = *row = -1;
    // A miss returns 1 with col and row at -1 and leaves rect as the caller set it; a hit returns
    // 0.
    if (dataIndex < 0 || headingIndex == 0)
        return 1;
    int32_t c = rows ? headingIndex : dataIndex;
    int32_t r = rows ? dataIndex : headingIndex;
    int32_t oc = c, orow = r, ec = c, er = r;
    // GetJoinRange rewrites its arguments, so it gets copies; outside a join, c and r keep the
    // plain hit.
    if (grid->GetJoinRange(&oc, &orow, &ec, &er) == 0) {
        c = oc;
        r = orow;
    }
    *col = c;
    *row = r;
    if (rect != nullptr)
        rectOf(c, r, rect);
    return 0;
}

// Visits the cells shown across data line `index` with their cell types.
template <class Visit> void VisitCellsAcross(CCellGrid* grid, bool rows, int32_t index, CGridCell* scratch, Visit visit)
{
    CGridSheetInfo* s = grid->GetSheet();
    const int32_t first = rows ? s->leftCol : s->topRow;
    // A row is crossed column by column and a column row by row, within the scrolled range; the
    // end is exclusive and cut at the sheet's count.
    const int32_t end = rows ? std::min(s->rightCol, s->colCount) : std::min(s->bottomRow, s->rowCount);
    for (int32_t i = first; i < end; ++i) {
        const int32_t c = rows ? i : index, r = rows ? index : i;
        grid->ReadCellForDisplay(c, r, scratch);
        visit(c, r, grid->GetCellTypeById(scratch->GetCellType()));
    }
}

} // namespace

// ---- Either heading ---------------------------------------------------------------------

CGridHeading::CGridHeading(CCellGrid* grid, QWidget* parent, bool rows) : QWidget(parent), m_grid(grid), m_rows(rows)
{
    // Edges are armed while no button is down, so the widget needs move events then too. Right
    // presses arrive as mouse events, and mousePressEvent opens the popup menu itself. Qt does not
    // erase the background of an opaque widget, so DrawCells must also cover what lies beyond the
    // last line.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

std::vector<int32_t>& CGridHeading::HeadingSizes() const
{
    // The reference points into the sheet info, so writing to an entry changes the sheet at once.
    // Refresh and DragHeadingEdge use it that way.
    CGridSheetInfo* s = m_grid->GetSheet();
    return m_rows ? s->headingColWidths : s->headingRowHeights;
}

int32_t CGridHeading::HeadingSize(int index) const
{
    const auto& sizes = HeadingSizes();
    return (index < 0 || index >= static_cast<int>(sizes.size())) ? 0 : sizes[static_cast<size_t>(index)];
}

void CGridHeading::Refresh()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    auto& sizes = HeadingSizes();
    const int n = static_cast<int>(sizes.size());
    int32_t others = 0;
    // The last entry, heading index -n, is left out of the sum and gets the remainder. With sizes
    // {20, 15, 9} and a side width of 80 it becomes 45, and it drops to 0 when the others already
    // reach the total. The list must hold at least one entry.
    for (int i = 0; i < n - 1; ++i)
        others += sizes[static_cast<size_t>(i)];
    // The heading cells nearest the cells take what the outer ones leave.
    if (m_rows)
        sizes[static_cast<size_t>(n - 1)] = std::clamp(s->sideHeadingWidth - others, 0, 1024);
    else
        m_grid->SetColumnHeadingRowHeight(-n, std::max(0, s->topHeadingHeight - others));
    update();
}

int CGridHeading::GetHeadingCellRect(int32_t col, int32_t row, GridRect* rect)
{
    int32_t c = col, r = row, ec = col, er = row;
    // Without a join the range shrinks to the cell itself; the values are set again in case the
    // call touched them.
    if (m_grid->GetJoinRange(&c, &r, &ec, &er) != 0) {
        c = ec = col;
        r = er = row;
    }
    // Along the data lines the grid's own edges; across them the heading cells,
    // the outermost first.
    int32_t *acrossLo = &rect->top, *acrossHi = &rect->bottom, first = r, last = er;
    // The pointers start out for the column heading, where heading cells stack from top to bottom.
    // A row heading stacks them from left to right, so the two pairs of edges swap.
    if (m_rows) {
        DataEdges(std::max(0, r), std::max(0, er), &rect->top, &rect->bottom);
        acrossLo = &rect->left;
        acrossHi = &rect->right;
        first = c;
        last = ec;
    } else {
        DataEdges(std::max(0, c), std::max(0, ec), &rect->left, &rect->right);
    }
    const auto& sizes = HeadingSizes();
    int32_t at = 0;
    *acrossLo = *acrossHi = 0;
    // Adds up the sizes from the outer side and notes where the first and the last index of the
    // range begin and end. For a row heading with widths {20, 15, 45}, column -2 starts at 45 and
    // ends at 60. An index without an entry leaves its edge at 0.
    for (int i = static_cast<int>(sizes.size()) - 1; i >= 0; --i) {
        const int32_t index = -(i + 1);
        if (index == first)
            *acrossLo = at;
        at += sizes[static_cast<size_t>(i)];
        if (index == last)
            *acrossHi = at;
    }
    return 0;
}

int CGridHeading::HitTest(int32_t x, int32_t y, int32_t* col, int32_t* row, GridRect* rect)
{
    // One axis runs along the data lines and the other across the heading cells, so x and y swap
    // roles with m_rows. The rectangle is computed for the origin of a join and so covers the
    // joined cells as a whole.
    return HeadingHit(m_grid, DataIndexAt(m_rows ? y : x), HeadingIndexAt(HeadingSizes(), m_rows ? x : y), m_rows, col,
                      row, rect, [this](int32_t c, int32_t r, GridRect* rc) { GetHeadingCellRect(c, r, rc); });
}

QString CGridHeading::HeldItemAt(const QPoint& pos) const
{
    int32_t col = -1, row = -1;
    if (const_cast<CGridHeading*>(this)->HitTest(pos.x(), pos.y(), &col, &row, nullptr) != 0)
        return QString();
    return QStringLiteral("heading:") + m_grid->OnQueryHeldItem(col, row);
}

void CGridHeading::PrepareDrawing(QPainter* dc) const
{
    CGridSheetInfo* s = m_grid->GetSheet();
    m_grid->OnPrepareDC(dc, nullptr, m_rows ? CCellGrid::RowHeading : CCellGrid::ColumnHeading);
    // Set after OnPrepareDC, so the sheet's default font, where there is one, replaces a font
    // chosen there.
    if (s->defaultFont != nullptr)
        dc->setFont(*s->defaultFont);
}

void CGridHeading::DrawHeadingCell(QPainter* dc, int32_t col, int32_t row, CGridRedrawList* done, int32_t litCol)
{
    int32_t dcol = col, drow = row;
    m_grid->ReadCellForDisplay(col, row, &m_scratch);
    // A joined cell is drawn once per paint, from its origin. The list remembers that origin, so
    // the other members of the join return here, also those met on a later heading row or line.
    if (m_grid->GetSheet()->joinsOn && m_scratch.IsPropertySet(GCP_JOIN)) {
        m_grid->ReadJoinOrigin(&dcol, &drow, &m_scratch);
        const bool drawn = done->IsCellDone(dcol, drow) != 0;
        done->MarkCellDone(dcol, drow);
        if (drawn)
            return;
    }
    GridRect rc;
    GetHeadingCellRect(dcol, drow, &rc);
    if (rc.IsEmpty())
        return;
    // A cell type may change pen, font or clipping while it draws; save and restore keep that from
    // reaching the next cell.
    dc->save();
    CGridCellType* type = m_grid->GetCellTypeById(m_scratch.IsPropertySet(GCP_CELLTYPE) ? m_scratch.GetCellType() : -1);
    type->Draw(dc, &rc, dcol, drow, &m_scratch, (litCol >= 0 && dcol == litCol) ? 1 : 0, 0);
    dc->restore();
}

template <class Visit> void CGridHeading::ForShownLines(Visit visit) const
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const int32_t count = m_rows ? s->rowCount : s->colCount;
    const int32_t locked = m_rows ? s->lockedRows : s->lockedCols;
    const int32_t first = m_rows ? s->topRow : s->leftCol;
    // Kept in 64 bits because the sum over many lines can exceed the 32-bit range.
    int64_t edge = 0;
    for (int32_t i = 0; i < count;) {
        // The locked lines come first, then the walk jumps to the first scrolled line. With 2
        // locked lines and first at 10 it visits 0, 1, 10, 11 and so on, while edge keeps adding
        // up without a gap. The jump can land past the end, hence the second test of count.
        if (i == locked && first > i)
            i = first;
        if (i >= count)
            break;
        const int32_t size = m_rows ? m_grid->GetRowHeight(i) : s->columns[static_cast<size_t>(i)].width;
        edge += size;
        if (!visit(i, size, edge))
            break;
        ++i;
    }
}

void CGridHeading::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawCells(&p);
}

bool CGridHeading::ArmDataEdge(int32_t pos)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const int32_t count = m_rows ? s->rowCount : s->colCount;
    const int32_t area = m_rows ? s->cellAreaHeight : s->cellAreaWidth;
    auto sizeOf = [&](int32_t i) {
        return m_rows ? m_grid->GetRowHeight(i) : s->columns[static_cast<size_t>(i)].width;
    };
    bool onEdge = false;
    ForShownLines([&](int32_t i, int32_t, int64_t edge) {
        // An edge reaches two pixels to either side. A hidden line shares the edge of the line
        // before it, so the visible line matches first and the search ends there.
        if (std::abs(pos - edge) < 3) {
            onEdge = true;
            int32_t sized = i;
            // A hidden line beyond the edge is sized instead, so it can be opened again.
            if (i + 1 < count && sizeOf(i + 1) == 0)
                sized = i + 1;
            if (m_rows ? m_grid->OnQuerySizeRow(sized) : m_grid->OnQuerySizeColumn(sized)) {
                m_armed = 1;
                // In both headings kind 0 means a width is dragged and kind 1 a height. For the
                // row heading a data line is thus kind 1, for the column heading kind 0;
                // ArmHeadingEdge sets the reverse.
                m_kind = m_rows ? 1 : 0;
                m_index = sized;
                m_startSize = sizeOf(sized);
                m_startPos = pos;
                setCursor(m_rows ? Qt::SizeVerCursor : Qt::SizeHorCursor);
            }
            return false;
        }
        return edge <= area;
    });
    return onEdge;
}

bool CGridHeading::ArmHeadingEdge(int32_t pos)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const auto& sizes = HeadingSizes();
    const int32_t total = m_rows ? s->sideHeadingWidth : s->topHeadingHeight;
    int32_t edge = total;
    // Goes from the edge next to the cells outwards. With sizes {20, 15, 45} and a total of 80 the
    // edges lie at 80, 60 and 45, and the one at 60 resizes entry 1.
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i) {
        if (std::abs(pos - edge) < 3) {
            if (m_rows ? m_grid->OnQuerySizeRowHeading() : m_grid->OnQuerySizeColumnHeading()) {
                m_armed = 1;
                m_kind = m_rows ? 0 : 1;
                m_index = i;
                m_startSize = sizes[static_cast<size_t>(i)];
                m_startPos = pos;
                m_startTotal = total;
                setCursor(m_rows ? Qt::SizeHorCursor : Qt::SizeVerCursor);
            }
            // The edge counts as found even if the owner does not allow sizing, which ends the
            // search.
            return true;
        }
        edge -= sizes[static_cast<size_t>(i)];
    }
    return false;
}

// The size travels by pointer through the cell types of the lines in view and then to the grid, so
// each handler sees what the earlier ones made of it and the grid has the last word. done selects
// the final notice instead of the one during the drag.
void CGridHeading::AskSize(int32_t index, int32_t* size, bool done)
{
    VisitCellsAcross(m_grid, m_rows, index, &m_scratch, [&](int32_t c, int32_t r, CGridCellType* type) {
        if (m_rows && done)
            type->OnRowResized(c, r, size);
        else if (m_rows)
            type->OnRowResizing(c, r, size);
        else if (done)
            type->OnColumnResized(c, r, size);
        else
            type->OnColumnResizing(c, r, size);
    });
    if (m_rows && done)
        m_grid->OnRowResized(index, size);
    else if (m_rows)
        m_grid->OnRowResizing(index, size);
    else if (done)
        m_grid->OnColumnResized(index, size);
    else
        m_grid->OnColumnResizing(index, size);
}

void CGridHeading::DragDataEdge(int32_t size, int32_t at)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    AskSize(m_index, &size, false);
    if (m_rows)
        m_grid->SetRowHeight(m_index, size);
    else
        m_grid->SetColumnWidth(m_index, size);
    // In mode 1 a drag refreshes this heading and shows a line two pixels wide across the cell
    // area at the new edge; in the other modes the whole grid is repainted at each step.
    if (s->headingSizingMode == 1) {
        Refresh();
        m_grid->GetCellArea()->SetMarker(m_rows ? GridRect{0, at - 1, s->cellAreaWidth, at + 1}
                                                : GridRect{at - 1, 0, at + 1, s->cellAreaHeight});
    } else {
        m_grid->Repaint();
    }
}

void CGridHeading::DragHeadingEdge(int32_t pos)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    // Entry and total move by the same distance, so the other heading cells keep their sizes.
    // Dragging entry 1 from 15 at position 60 to position 70 makes it 25 and a total of 80 becomes
    // 90. The total is clamped again after the row heading's handler, which may have changed it.
    HeadingSizes()[static_cast<size_t>(m_index)] = std::max(0, m_startSize + pos - m_startPos);
    if (m_rows) {
        int32_t total = std::clamp(m_startTotal + pos - m_startPos, 0, 1024);
        m_grid->OnRowHeadingResizing(&total);
        s->sideHeadingWidth = std::clamp(total, 0, 1024);
        m_grid->LayoutParts();
        return;
    }
    int32_t total = std::max(0, m_startTotal + pos - m_startPos);
    if (m_grid->OnColumnHeadingResizing(&total) == 1) {
        s->topHeadingHeight = std::clamp(total, 0, 1024);
        m_grid->LayoutParts();
    }
}

void CGridHeading::EndDataResize(int32_t index)
{
    // The drag has already applied its last size, so the current size is what the final notice
    // starts from. A column is set again when a handler changed the value, a row in either case.
    const int32_t before = m_rows ? m_grid->GetRowHeight(index) : m_grid->GetColumnWidth(index);
    int32_t size = before;
    AskSize(index, &size, true);
    if (m_rows)
        m_grid->SetRowHeight(index, size);
    else if (size != before)
        m_grid->SetColumnWidth(index, size);
}

int CGridHeading::CellButton(int32_t col, int32_t row, bool left, int down, GridRect* rect, GridPoint* point)
{
    m_grid->ReadCellForDisplay(col, row, &m_scratch);
    CGridCellType* type = m_grid->GetCellTypeById(m_scratch.GetCellType());
    return left ? type->OnCellLButton(col, row, down, rect, point) : type->OnCellRButton(col, row, down, rect, point);
}

void CGridHeading::HeadingButton(int32_t col, int32_t row, bool left, int down, GridRect* rect, GridPoint* point,
                                 int handled)
{
    if (m_rows && left)
        m_grid->OnRowHeadingLButton(col, row, down, rect, point, handled);
    else if (m_rows)
        m_grid->OnRowHeadingRButton(col, row, down, rect, point, handled);
    else if (left)
        m_grid->OnColumnHeadingLButton(col, row, down, rect, point, handled);
    else
        m_grid->OnColumnHeadingRButton(col, row, down, rect, point, handled);
}

void CGridHeading::mouseMoveEvent(QMouseEvent* event)
{
    const GridPoint pt = ToPoint(event->position());
    // Without the left button a move looks for edges, provided that sizing is switched on; with it
    // the move belongs to a drag.
    if (!(event->buttons() & Qt::LeftButton)) {
        if (m_grid->GetSheet()->headingSizingMode > 0)
            UpdateSizingCursor(pt.x, pt.y);
        return;
    }
    DragTo(pt);
}

void CGridHeading::mousePressEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const GridPoint pt = ToPoint(event->position());
    GridPoint p = pt;
    if (!m_grid->GetCellArea()->hasFocus())
        m_grid->GetCellArea()->setFocus(Qt::MouseFocusReason);
    // The press ended an open edit (the focus left it). A text the owner
    // refused keeps the edit open, and the press does nothing more, as in
    // the cells: a sort now would move another row under the edit.
    if (m_grid->IsEditing() && !m_grid->TakeCellEdit(false))
        return;
    // An armed edge turns the press into a resize, and neither the cell type nor the owner's
    // button handler hears of it.
    if (event->button() == Qt::LeftButton && m_armed) {
        m_dragging = 1;
        return;
    }
    int32_t col = -1, row = -1;
    GridRect rc;
    const bool onCell = HitTest(pt.x, pt.y, &col, &row, &rc) == 0;
    int handled = 0;
    if (event->button() == Qt::LeftButton) {
        if (onCell) {
            OnLeftPressOnCell(col);
            handled = CellButton(col, row, true, 1, &rc, &p);
        }
        // The owner also gets a left press beside the heading cells, with col and row at -1. A
        // right press is reported on a cell, while the popup menu opens in either case.
        HeadingButton(col, row, true, 1, &rc, &p, handled);
    } else if (event->button() == Qt::RightButton) {
        if (onCell) {
            handled = CellButton(col, row, false, 1, &rc, &p);
            HeadingButton(col, row, false, 1, &rc, &p, handled);
        }
        if (s->popupMenuOn) {
            const GridPoint sp = ScreenPoint(this, pt);
            m_grid->ShowPopupMenu(col, row, &sp, m_rows ? CCellGrid::RowHeading : CCellGrid::ColumnHeading);
        }
    }
}

void CGridHeading::DoubleClickOnCell(const GridPoint& pt)
{
    if (m_grid->IsEditing() && !m_grid->TakeCellEdit(false))
        return;
    GridPoint p = pt;
    int32_t col = -1, row = -1;
    GridRect rc;
    if (HitTest(pt.x, pt.y, &col, &row, &rc) != 0)
        return;
    m_grid->ReadCellForDisplay(col, row, &m_scratch);
    const int handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellDblClk(col, row, &rc, &p);
    if (m_rows)
        m_grid->OnRowHeadingDblClk(col, row, &rc, &p, handled);
    else
        m_grid->OnColumnHeadingDblClk(col, row, &rc, &p, handled);
}

// By default QWidget hands a double click to mousePressEvent. Overriding it keeps the second press
// from starting another drag or column move.
void CGridHeading::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        DoubleClickOnCell(ToPoint(event->position()));
}

// ---- Column heading -------------------------------------------------------------------

CGridColumnHeading::CGridColumnHeading(CCellGrid* grid, QWidget* parent) : CGridHeading(grid, parent, false) {}

int32_t CGridColumnHeading::DataIndexAt(int32_t pos)
{
    int32_t lo = 0, hi = 0;
    return m_grid->VisibleIndexAt(false, pos, &lo, &hi);
}

void CGridColumnHeading::DataEdges(int32_t first, int32_t last, int32_t* lo, int32_t* hi)
{
    m_grid->AxisEdges(false, first, last, lo, hi);
}

int32_t CGridColumnHeading::GetHeadingRowHeight(int index) const
{
    return HeadingSize(index);
}

// The column heading depends on the horizontal scroll position, so a vertical scroll needs no
// repaint here.
void CGridColumnHeading::OnViewChanged()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (s->leftCol != s->prevLeftCol)
        update();
}

void CGridColumnHeading::DrawCells(QPainter* dc)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    PrepareDrawing(dc);
    CGridRedrawList done;
    const int n = static_cast<int>(s->headingRowHeights.size());
    // The moving column is lit once there is a drop target, so a plain click does not light it.
    const int32_t lit = m_dropTarget >= 0 ? m_movingCol : -1;
    int32_t widest = 0;
    for (int i = n - 1; i >= 0; --i) {
        const int32_t row = -(i + 1);
        int64_t x = 0;
        ForShownLines([&](int32_t col, int32_t, int64_t edge) {
            x = edge;
            DrawHeadingCell(dc, col, row, &done, lit);
            // The test comes after drawing, so a column cut off by the right edge is still painted
            // before the walk stops.
            return x <= s->cellAreaWidth;
        });
        widest = std::max(widest, static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX)));
    }
    // widest is the far edge of the drawn columns, or 0 when there are none. The rest has to be
    // filled because Qt does not erase it.
    if (widest < width()) {
        dc->fillRect(QRect(widest, 0, width() - widest, height()),
                     ToQColor(m_grid->OnQueryDefaultBackColor(CCellGrid::ColumnHeading)));
    }
}

void CGridColumnHeading::UpdateSizingCursor(int32_t x, int32_t y)
{
    if (ArmDataEdge(x) || ArmHeadingEdge(y))
        return;
    if (m_armed) {
        m_armed = 0;
        setCursor(Qt::ArrowCursor);
    }
}

void CGridColumnHeading::DragTo(const GridPoint& pt)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (m_dragging && m_kind == 0) {
        // Stops the pointer where the width reaches 0. With a start at 200 and a width of 50, a
        // pointer at 120 is taken as 150, and 50 + 150 - 200 gives 0.
        const int32_t x = std::max(pt.x, m_startPos - m_startSize);
        DragDataEdge(m_startSize + x - m_startPos, x);
    } else if (m_dragging && m_kind == 1) {
        DragHeadingEdge(pt.y);
    } else if (m_movingCol >= 0 && s->columnMoving) {
        int32_t col = -1, row = -1;
        GridRect rc;
        // The fixed y of 1 lets the pointer leave the strip upwards or downwards during the move.
        // Until a target exists, positions over the moving column itself are ignored, so a slight
        // shake during a click starts no move.
        if (HitTest(pt.x, 1, &col, &row, &rc) == 0 && !(col == m_movingCol && m_dropTarget < 0)) {
            // The half of the column under the pointer decides the side. For a column from 100 to
            // 180 and a pointer at 150, 50 is more than 40, so the target is the position after
            // it. The target counts positions with the moving column still in place.
            const bool after = pt.x - rc.left > (rc.right - rc.left) / 2;
            const int32_t target = std::min(after ? col + 1 : col, s->colCount);
            const bool first = m_dropTarget < 0;
            m_dropTarget = target;
            if (first)
                update();
            const int32_t mx = after ? rc.right : rc.left;
            m_grid->GetCellArea()->SetMarker({mx, 0, mx + 2, s->cellAreaHeight});
        }
    }
}

void CGridColumnHeading::OnLeftPressOnCell(int32_t col)
{
    if (m_grid->OnColumnMoveStart(col))
        m_movingCol = col;
}

void CGridColumnHeading::EndColumnResize(int32_t col)
{
    EndDataResize(col);
}

void CGridColumnHeading::EndDrag()
{
    m_dragging = 0;
    // The rectangle of -1 values takes the marker line off the cell area when the drag is over.
    m_grid->GetCellArea()->SetMarker({-1, -1, -1, -1});
    m_grid->GetCellArea()->update();
    m_grid->LayoutParts();
}

void CGridColumnHeading::mouseReleaseEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const GridPoint pt = ToPoint(event->position());
    GridPoint p = pt;
    if (event->button() == Qt::LeftButton && m_dragging) {
        if (m_kind == 0) {
            EndColumnResize(m_index);
        } else {
            m_grid->OnColumnHeadingResized(&s->topHeadingHeight);
        }
        EndDrag();
        return;
    }
    // The release of a press that a refused edit kept from acting.
    if (m_grid->IsEditing() && !m_grid->TakeCellEdit(false))
        return;
    int32_t col = -1, row = -1;
    GridRect rc;
    const bool onCell = HitTest(pt.x, pt.y, &col, &row, &rc) == 0;
    int handled = 0;
    if (event->button() == Qt::LeftButton) {
        if (m_movingCol >= 0 && s->columnMoving) {
            const int32_t from = m_movingCol;
            int32_t to = m_dropTarget;
            // Taking the column out shifts the positions behind it by one. Moving column 2 to
            // target 5 makes it column 4, while moving column 5 to target 2 needs no correction.
            // The owner is told this final index, and MoveColumn gets the uncorrected target.
            if (to >= 0 && from < to)
                --to;
            if (m_grid->OnQueryColumnMove(from, m_dropTarget >= 0 ? to : -1)) {
                if (m_grid->MoveColumn(from, m_dropTarget, 1) == 0)
                    m_grid->OnColumnMoved(from, m_dropTarget >= 0 ? to : -1);
            }
            // A move with a target changes the cells too, so the whole grid is repainted;
            // otherwise the heading alone is enough.
            if (m_dropTarget >= 0) {
                m_grid->Repaint();
            } else {
                update();
            }
            m_grid->GetCellArea()->SetMarker({-1, -1, -1, -1});
        }
        m_movingCol = -1;
        m_dropTarget = -1;
        if (onCell)
            handled = CellButton(col, row, true, 0, &rc, &p);
        HeadingButton(col, row, true, 0, &rc, &p, handled);
    } else if (event->button() == Qt::RightButton && onCell) {
        handled = CellButton(col, row, false, 0, &rc, &p);
        HeadingButton(col, row, false, 0, &rc, &p, handled);
    }
}

void CGridColumnHeading::mouseDoubleClickEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (event->button() != Qt::LeftButton)
        return;
    const GridPoint pt = ToPoint(event->position());
    if (m_armed) {
        if (m_kind == 0 && s->autoSizeOnDblClk) {
            // Copied because UpdateSizingCursor may arm another edge after the width changed and
            // overwrite m_index, while the final notice belongs to this column.
            const int32_t col = m_index;
            m_grid->AutoSizeColumns(col, col, 20, 1);
            UpdateSizingCursor(pt.x, pt.y);
            EndColumnResize(col);
        }
        // No resize is left open, so the release that follows the double click does not report
        // one.
        m_dragging = 0;
        return;
    }
    DoubleClickOnCell(pt);
}

// ---- Row heading ----------------------------------------------------------------------

CGridRowHeading::CGridRowHeading(CCellGrid* grid, QWidget* parent) : CGridHeading(grid, parent, true) {}

int32_t CGridRowHeading::DataIndexAt(int32_t pos)
{
    int32_t lo = 0, hi = 0;
    return m_grid->VisibleIndexAt(true, pos, &lo, &hi);
}

void CGridRowHeading::DataEdges(int32_t first, int32_t last, int32_t* lo, int32_t* hi)
{
    m_grid->AxisEdges(true, first, last, lo, hi);
}

int32_t CGridRowHeading::GetHeadingColumnWidth(int index) const
{
    return HeadingSize(index);
}

void CGridRowHeading::OnViewChanged()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    // Unlike the column heading this one also follows the current row, so a move of the current
    // cell to another row repaints it.
    if (s->topRow != s->prevTopRow || s->curRow != s->prevCurRow)
        update();
}

void CGridRowHeading::DrawCells(QPainter* dc)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    // Stands at the row count unless the walk below meets a row that reaches past the cell area,
    // whose index then replaces it.
    m_bottomRow = s->rowCount;
    PrepareDrawing(dc);
    CGridRedrawList done;
    const int n = static_cast<int>(s->headingColWidths.size());
    int64_t y = 0;
    ForShownLines([&](int32_t row, int32_t h, int64_t edge) {
        // Hidden rows are passed over without drawing and without ending the walk.
        if (h == 0)
            return true;
        y = edge;
        for (int i = n - 1; i >= 0; --i)
            DrawHeadingCell(dc, -(i + 1), row, &done, -1);
        if (y > s->cellAreaHeight) {
            m_bottomRow = row;
            return false;
        }
        return true;
    });
    const int32_t below = static_cast<int32_t>(std::min<int64_t>(y, INT32_MAX));
    if (below < height()) {
        dc->fillRect(QRect(0, below, s->sideHeadingWidth, height() - below),
                     ToQColor(m_grid->OnQueryDefaultBackColor(CCellGrid::RowHeading)));
    }
}

void CGridRowHeading::UpdateSizingCursor(int32_t x, int32_t y)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const bool wasArmed = m_armed != 0;
    m_armed = 0;
    // Heading edges are tried before row edges here, so where both are in reach the heading column
    // is sized.
    if (ArmHeadingEdge(x))
        return;
    if (ArmDataEdge(y)) {
        // With one common height the drag changes the rows above the edge as well, so their number
        // is noted for DragTo. At a height of 20 and y at 61 that is 3.
        if (m_armed)
            m_rowsAbove = (s->uniformRowHeight && s->defaultRowHeight != 0) ? y / s->defaultRowHeight : 0;
        return;
    }
    if (wasArmed)
        setCursor(Qt::ArrowCursor);
}

void CGridRowHeading::DragTo(const GridPoint& pt)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (!m_dragging)
        return;
    if (m_kind == 1) {
        int32_t h;
        // The common height is the pointer position shared among the rows above it: 3 rows and a
        // pointer at 90 give 30 each. With separate heights the row takes the distance moved, and
        // 0 is allowed.
        if (s->uniformRowHeight) {
            const int32_t y = std::max(pt.y, 1);
            h = m_rowsAbove > 0 ? y / m_rowsAbove : y;
        } else {
            h = m_startSize + pt.y - m_startPos;
        }
        // At least 1 with one common height: a height of 0 would hide every row.
        DragDataEdge(std::max(s->uniformRowHeight ? 1 : 0, h), pt.y);
    } else {
        DragHeadingEdge(pt.x);
    }
}

void CGridRowHeading::mouseReleaseEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const GridPoint pt = ToPoint(event->position());
    GridPoint p = pt;
    if (event->button() == Qt::LeftButton && m_dragging) {
        // The drag is marked as over before the final notice, so handlers called from
        // EndDataResize or OnRowHeadingResized already find it ended.
        m_dragging = 0;
        m_grid->GetCellArea()->SetMarker({-1, -1, -1, -1});
        if (m_kind == 1) {
            EndDataResize(m_index);
        } else {
            m_grid->OnRowHeadingResized(&s->sideHeadingWidth);
        }
        m_grid->LayoutParts();
        return;
    }
    if (m_grid->IsEditing() && !m_grid->TakeCellEdit(false))
        return;
    int32_t col = -1, row = -1;
    GridRect rc;
    // A release beside the heading cells is reported to no one here, unlike in the column heading.
    if (HitTest(pt.x, pt.y, &col, &row, &rc) != 0)
        return;
    const bool left = event->button() == Qt::LeftButton;
    // CellButton runs as an argument and so finishes before HeadingButton starts; its result tells
    // the owner whether the cell type handled the button.
    if (left || event->button() == Qt::RightButton)
        HeadingButton(col, row, left, 0, &rc, &p, CellButton(col, row, left, 0, &rc, &p));
}

// ---- Corner button ----------------------------------------------------------------------

CGridCornerButton::CGridCornerButton(CCellGrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid)
{
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void CGridCornerButton::paintEvent(QPaintEvent*)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    QPainter p(this);
    m_grid->OnPrepareDC(&p, nullptr, CCellGrid::Corner);
    // The background is filled first, so whatever the cell type leaves unpainted shows the button
    // colour.
    p.fillRect(rect(), ToQColor(GridSysColor(COLOR_BTNFACE)));
    if (s->defaultFont != nullptr)
        p.setFont(*s->defaultFont);
    CGridCell cell;
    m_grid->ReadCellForDisplay(-1, -1, &cell);
    GridRect rc = GridRect::FromQRect(rect());
    m_grid->GetCellTypeById(cell.IsPropertySet(GCP_CELLTYPE) ? cell.GetCellType() : -1)
        ->Draw(&p, &rc, -1, -1, &cell, 0, 0);
}

void CGridCornerButton::mouseMoveEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const GridPoint pt = ToPoint(event->position());
    if (m_dragging) {
        if (m_heightEdge) {
            // The corner starts at 0, so the pointer position is the new heading height itself and
            // no start value is needed. The owner may change it, and the upper limit of 1024 is
            // applied after that; the width below works the same way.
            int32_t h = std::max(pt.y, 0);
            m_grid->OnColumnHeadingResizing(&h);
            m_grid->SetColumnHeadingHeight(std::min(h, 1024));
        } else if (m_widthEdge) {
            int32_t w = std::max(pt.x, 0);
            m_grid->OnRowHeadingResizing(&w);
            m_grid->SetRowHeadingWidth(std::min(w, 1024));
        }
        m_grid->LayoutParts();
        return;
    }
    if (event->buttons() & Qt::LeftButton || s->headingSizingMode <= 0)
        return;
    m_armed = m_heightEdge = m_widthEdge = 0;
    // The last three pixels count as the edge: at a width of 50 that is x from 47 to 49. Where
    // both edges meet the width is chosen, and if the owner refuses it the height is not tried.
    if (pt.x > width() - 4) {
        if (m_grid->OnQuerySizeRowHeading())
            m_armed = m_widthEdge = 1;
    } else if (pt.y > height() - 4) {
        if (m_grid->OnQuerySizeColumnHeading())
            m_armed = m_heightEdge = 1;
    }
    setCursor(m_widthEdge ? Qt::SizeHorCursor : (m_heightEdge ? Qt::SizeVerCursor : Qt::ArrowCursor));
}

void CGridCornerButton::mousePressEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    GridPoint pt = ToPoint(event->position());
    GridRect rc = s->cornerRect;
    if (event->button() == Qt::LeftButton) {
        // Tells the owner through the handled argument that this press began a resize. Unlike the
        // strips, the corner reports such a press too.
        const int started = m_armed ? 1 : 0;
        if (started)
            m_dragging = 1;
        m_grid->OnCornerLButton(1, &rc, &pt, started);
    } else if (event->button() == Qt::RightButton) {
        m_grid->OnCornerRButton(1, &rc, &pt, 0);
        if (s->popupMenuOn) {
            const GridPoint sp = ScreenPoint(this, pt);
            m_grid->ShowPopupMenu(-1, -1, &sp, CCellGrid::Corner);
        }
    }
}

void CGridCornerButton::mouseReleaseEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    GridPoint pt = ToPoint(event->position());
    GridRect rc = s->cornerRect;
    if (event->button() == Qt::LeftButton) {
        int handled = 0;
        if (m_dragging) {
            // Cleared before the owner is called. The handlers get the address of the sheet's own
            // value, so what they write there takes effect directly.
            m_dragging = 0;
            handled = 1;
            if (m_heightEdge)
                m_grid->OnColumnHeadingResized(&s->topHeadingHeight);
            if (m_widthEdge)
                m_grid->OnRowHeadingResized(&s->sideHeadingWidth);
        }
        m_grid->OnCornerLButton(0, &rc, &pt, handled);
    } else if (event->button() == Qt::RightButton) {
        m_grid->OnCornerRButton(0, &rc, &pt, 0);
    }
}

// Reports the double click and does not pass it on as a press, so it starts no resize.
void CGridCornerButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    GridPoint pt = ToPoint(event->position());
    GridRect rc = m_grid->GetSheet()->cornerRect;
    m_grid->OnCornerDblClk(&rc, &pt, 0);
}
