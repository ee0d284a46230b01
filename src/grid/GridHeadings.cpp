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
    if (dataIndex < 0 || headingIndex == 0)
        return 1;
    int32_t c = rows ? headingIndex : dataIndex;
    int32_t r = rows ? dataIndex : headingIndex;
    int32_t oc = c, orow = r, ec = c, er = r;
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

} // namespace

// ---- Column heading -------------------------------------------------------------------

CGridColumnHeading::CGridColumnHeading(CCellGrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid)
{
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int32_t CGridColumnHeading::GetHeadingRowHeight(int index) const
{
    const auto& h = m_grid->GetSheet()->headingRowHeights;
    return (index < 0 || index >= static_cast<int>(h.size())) ? 0 : h[static_cast<size_t>(index)];
}

void CGridColumnHeading::Refresh()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const int n = static_cast<int>(s->headingRowHeights.size());
    int32_t others = 0;
    for (int i = 0; i < n - 1; ++i)
        others += s->headingRowHeights[static_cast<size_t>(i)];
    m_grid->SetColumnHeadingRowHeight(-n, std::max(0, s->topHeadingHeight - others));
    update();
}

void CGridColumnHeading::OnViewChanged()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (s->leftCol != s->prevLeftCol)
        update();
}

int CGridColumnHeading::GetHeadingCellRect(int32_t col, int32_t row, GridRect* rect)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    int32_t c = col, r = row, ec = col, er = row;
    if (m_grid->GetJoinRange(&c, &r, &ec, &er) != 0) {
        c = ec = col;
        r = er = row;
    }
    m_grid->AxisEdges(false, std::max(0, c), std::max(0, ec), &rect->left, &rect->right);
    // Heading row -1 lies nearest the cells, the outermost row at the top.
    const int n = static_cast<int>(s->headingRowHeights.size());
    int32_t y = 0;
    rect->top = rect->bottom = 0;
    for (int i = n - 1; i >= 0; --i) {
        const int32_t hrow = -(i + 1);
        const int32_t h = s->headingRowHeights[static_cast<size_t>(i)];
        if (hrow == r)
            rect->top = y;
        y += h;
        if (hrow == er)
            rect->bottom = y;
    }
    return 0;
}

int CGridColumnHeading::HitTest(int32_t x, int32_t y, int32_t* col, int32_t* row, GridRect* rect)
{
    int32_t lo = 0, hi = 0;
    return HeadingHit(m_grid, m_grid->VisibleIndexAt(false, x, &lo, &hi),
                      HeadingIndexAt(m_grid->GetSheet()->headingRowHeights, y), false, col, row, rect,
                      [this](int32_t c, int32_t r, GridRect* rc) { GetHeadingCellRect(c, r, rc); });
}

void CGridColumnHeading::DrawCells(QPainter* dc)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    m_grid->OnPrepareDC(dc, nullptr, CCellGrid::ColumnHeading);
    if (s->defaultFont != nullptr)
        dc->setFont(*s->defaultFont);
    CGridRedrawList done;
    const int n = static_cast<int>(s->headingRowHeights.size());
    int32_t widest = 0;
    for (int i = n - 1; i >= 0; --i) {
        const int32_t row = -(i + 1);
        int64_t x = 0;
        for (int32_t col = 0; col < s->colCount;) {
            if (col == s->lockedCols && s->leftCol > col)
                col = s->leftCol;
            if (col >= s->colCount)
                break;
            x += s->columns[static_cast<size_t>(col)].width;
            int32_t dcol = col, drow = row;
            m_grid->ReadCellForDisplay(col, row, &m_scratch);
            bool skip = false;
            if (s->joinsOn && m_scratch.IsPropertySet(GCP_JOIN)) {
                m_grid->ReadJoinOrigin(&dcol, &drow, &m_scratch);
                skip = done.IsCellDone(dcol, drow) != 0;
                done.MarkCellDone(dcol, drow);
            }
            if (!skip) {
                GridRect rc;
                GetHeadingCellRect(dcol, drow, &rc);
                if (!rc.IsEmpty()) {
                    dc->save();
                    CGridCellType* type =
                        m_grid->GetCellTypeById(m_scratch.IsPropertySet(GCP_CELLTYPE) ? m_scratch.GetCellType() : -1);
                    type->Draw(dc, &rc, dcol, drow, &m_scratch, (dcol == m_movingCol && m_dropTarget >= 0) ? 1 : 0, 0);
                    dc->restore();
                }
            }
            if (x > s->cellAreaWidth)
                break;
            ++col;
        }
        widest = std::max(widest, static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX)));
    }
    if (widest < width()) {
        dc->fillRect(QRect(widest, 0, width() - widest, height()),
                     ToQColor(m_grid->OnQueryDefaultBackColor(CCellGrid::ColumnHeading)));
    }
}

void CGridColumnHeading::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawCells(&p);
}

void CGridColumnHeading::UpdateSizingCursor(int32_t x, int32_t y)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    int64_t edge = 0;
    for (int32_t col = 0; col < s->colCount;) {
        if (col == s->lockedCols && s->leftCol > col)
            col = s->leftCol;
        if (col >= s->colCount)
            break;
        edge += s->columns[static_cast<size_t>(col)].width;
        if (std::abs(x - edge) < 3) {
            int32_t sized = col;
            // A hidden column right of the edge is sized instead, so it can be opened again.
            if (col + 1 < s->colCount && s->columns[static_cast<size_t>(col + 1)].width == 0)
                sized = col + 1;
            if (m_grid->OnQuerySizeColumn(sized)) {
                m_armed = 1;
                m_kind = 0;
                m_index = sized;
                m_startSize = s->columns[static_cast<size_t>(sized)].width;
                m_startPos = x;
                setCursor(Qt::SizeHorCursor);
            }
            return;
        }
        if (edge > s->cellAreaWidth)
            break;
        ++col;
    }
    int32_t bottom = s->topHeadingHeight;
    for (int i = 0; i < static_cast<int>(s->headingRowHeights.size()); ++i) {
        if (std::abs(y - bottom) < 3) {
            if (m_grid->OnQuerySizeColumnHeading()) {
                m_armed = 1;
                m_kind = 1;
                m_index = i;
                m_startSize = s->headingRowHeights[static_cast<size_t>(i)];
                m_startPos = y;
                m_startTotal = s->topHeadingHeight;
                setCursor(Qt::SizeVerCursor);
            }
            return;
        }
        bottom -= s->headingRowHeights[static_cast<size_t>(i)];
    }
    if (m_armed) {
        m_armed = 0;
        setCursor(Qt::ArrowCursor);
    }
}

void CGridColumnHeading::mouseMoveEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const GridPoint pt = ToPoint(event->position());
    if (!(event->buttons() & Qt::LeftButton)) {
        if (s->headingSizingMode > 0)
            UpdateSizingCursor(pt.x, pt.y);
        return;
    }
    if (m_dragging && m_kind == 0) {
        const int32_t x = std::max(pt.x, m_startPos - m_startSize);
        int32_t w = m_startSize + x - m_startPos;
        for (int32_t r = s->topRow; r < s->bottomRow && r < s->rowCount; ++r) {
            m_grid->ReadCellForDisplay(m_index, r, &m_scratch);
            m_grid->GetCellTypeById(m_scratch.GetCellType())->OnColumnResizing(m_index, r, &w);
        }
        m_grid->OnColumnResizing(m_index, &w);
        m_grid->SetColumnWidth(m_index, w);
        if (s->headingSizingMode == 1) {
            Refresh();
            m_grid->GetCellArea()->SetMarker({x - 1, 0, x + 1, s->cellAreaHeight});
        } else {
            m_grid->Repaint();
        }
    } else if (m_dragging && m_kind == 1) {
        s->headingRowHeights[static_cast<size_t>(m_index)] = std::max(0, m_startSize + pt.y - m_startPos);
        int32_t total = std::max(0, m_startTotal + pt.y - m_startPos);
        if (m_grid->OnColumnHeadingResizing(&total) == 1) {
            s->topHeadingHeight = std::clamp(total, 0, 1024);
            m_grid->LayoutParts();
        }
    } else if (m_movingCol >= 0 && s->columnMoving) {
        int32_t col = -1, row = -1;
        GridRect rc;
        if (HitTest(pt.x, 1, &col, &row, &rc) == 0 && !(col == m_movingCol && m_dropTarget < 0)) {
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

void CGridColumnHeading::mousePressEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const GridPoint pt = ToPoint(event->position());
    GridPoint p = pt;
    if (!m_grid->GetCellArea()->hasFocus())
        m_grid->GetCellArea()->setFocus(Qt::MouseFocusReason);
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
            if (m_grid->OnColumnMoveStart(col))
                m_movingCol = col;
            m_grid->ReadCellForDisplay(col, row, &m_scratch);
            handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellLButton(col, row, 1, &rc, &p);
        }
        m_grid->OnColumnHeadingLButton(col, row, 1, &rc, &p, handled);
    } else if (event->button() == Qt::RightButton) {
        if (onCell) {
            m_grid->ReadCellForDisplay(col, row, &m_scratch);
            handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellRButton(col, row, 1, &rc, &p);
            m_grid->OnColumnHeadingRButton(col, row, 1, &rc, &p, handled);
        }
        if (s->popupMenuOn) {
            const GridPoint sp = ScreenPoint(this, pt);
            m_grid->ShowPopupMenu(col, row, &sp, CCellGrid::ColumnHeading);
        }
    }
}

void CGridColumnHeading::EndColumnResize(int32_t col)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const int32_t before = m_grid->GetColumnWidth(col);
    int32_t w = before;
    for (int32_t r = s->topRow; r < s->bottomRow && r < s->rowCount; ++r) {
        m_grid->ReadCellForDisplay(col, r, &m_scratch);
        m_grid->GetCellTypeById(m_scratch.GetCellType())->OnColumnResized(col, r, &w);
    }
    m_grid->OnColumnResized(col, &w);
    if (w != before)
        m_grid->SetColumnWidth(col, w);
}

void CGridColumnHeading::EndDrag()
{
    m_dragging = 0;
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
    int32_t col = -1, row = -1;
    GridRect rc;
    const bool onCell = HitTest(pt.x, pt.y, &col, &row, &rc) == 0;
    int handled = 0;
    if (event->button() == Qt::LeftButton) {
        if (m_movingCol >= 0 && s->columnMoving) {
            const int32_t from = m_movingCol;
            int32_t to = m_dropTarget;
            if (to >= 0 && from < to)
                --to;
            if (m_grid->OnQueryColumnMove(from, m_dropTarget >= 0 ? to : -1)) {
                if (m_grid->MoveColumn(from, m_dropTarget, 1) == 0)
                    m_grid->OnColumnMoved(from, m_dropTarget >= 0 ? to : -1);
            }
            if (m_dropTarget >= 0) {
                m_grid->Repaint();
            } else {
                update();
            }
            m_grid->GetCellArea()->SetMarker({-1, -1, -1, -1});
        }
        m_movingCol = -1;
        m_dropTarget = -1;
        if (onCell) {
            m_grid->ReadCellForDisplay(col, row, &m_scratch);
            handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellLButton(col, row, 0, &rc, &p);
        }
        m_grid->OnColumnHeadingLButton(col, row, 0, &rc, &p, handled);
    } else if (event->button() == Qt::RightButton && onCell) {
        m_grid->ReadCellForDisplay(col, row, &m_scratch);
        handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellRButton(col, row, 0, &rc, &p);
        m_grid->OnColumnHeadingRButton(col, row, 0, &rc, &p, handled);
    }
}

void CGridColumnHeading::mouseDoubleClickEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (event->button() != Qt::LeftButton)
        return;
    const GridPoint pt = ToPoint(event->position());
    GridPoint p = pt;
    if (m_armed) {
        if (m_kind == 0 && s->autoSizeOnDblClk) {
            const int32_t col = m_index;
            m_grid->AutoSizeColumns(col, col, 20, 1);
            UpdateSizingCursor(pt.x, pt.y);
            EndColumnResize(col);
        }
        m_dragging = 0;
        return;
    }
    int32_t col = -1, row = -1;
    GridRect rc;
    int handled = 0;
    if (HitTest(pt.x, pt.y, &col, &row, &rc) == 0) {
        m_grid->ReadCellForDisplay(col, row, &m_scratch);
        handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellDblClk(col, row, &rc, &p);
        m_grid->OnColumnHeadingDblClk(col, row, &rc, &p, handled);
    }
}

// ---- Row heading ----------------------------------------------------------------------

CGridRowHeading::CGridRowHeading(CCellGrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid)
{
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int32_t CGridRowHeading::GetHeadingColumnWidth(int index) const
{
    const auto& w = m_grid->GetSheet()->headingColWidths;
    return (index < 0 || index >= static_cast<int>(w.size())) ? 0 : w[static_cast<size_t>(index)];
}

void CGridRowHeading::Refresh()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const int n = static_cast<int>(s->headingColWidths.size());
    int32_t others = 0;
    for (int i = 0; i < n - 1; ++i)
        others += s->headingColWidths[static_cast<size_t>(i)];
    s->headingColWidths[static_cast<size_t>(n - 1)] = std::clamp(s->sideHeadingWidth - others, 0, 1024);
    update();
}

void CGridRowHeading::OnViewChanged()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (s->topRow != s->prevTopRow || s->curRow != s->prevCurRow)
        update();
}

int CGridRowHeading::GetHeadingCellRect(int32_t col, int32_t row, GridRect* rect)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    int32_t c = col, r = row, ec = col, er = row;
    if (m_grid->GetJoinRange(&c, &r, &ec, &er) != 0) {
        c = ec = col;
        r = er = row;
    }
    m_grid->AxisEdges(true, std::max(0, r), std::max(0, er), &rect->top, &rect->bottom);
    const int n = static_cast<int>(s->headingColWidths.size());
    int32_t x = 0;
    rect->left = rect->right = 0;
    for (int i = n - 1; i >= 0; --i) {
        const int32_t hcol = -(i + 1);
        if (hcol == c)
            rect->left = x;
        x += s->headingColWidths[static_cast<size_t>(i)];
        if (hcol == ec)
            rect->right = x;
    }
    return 0;
}

int CGridRowHeading::HitTest(int32_t x, int32_t y, int32_t* col, int32_t* row, GridRect* rect)
{
    int32_t lo = 0, hi = 0;
    return HeadingHit(m_grid, m_grid->VisibleIndexAt(true, y, &lo, &hi),
                      HeadingIndexAt(m_grid->GetSheet()->headingColWidths, x), true, col, row, rect,
                      [this](int32_t c, int32_t r, GridRect* rc) { GetHeadingCellRect(c, r, rc); });
}

void CGridRowHeading::DrawCells(QPainter* dc)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    m_bottomRow = s->rowCount;
    m_grid->OnPrepareDC(dc, nullptr, CCellGrid::RowHeading);
    if (s->defaultFont != nullptr)
        dc->setFont(*s->defaultFont);
    CGridRedrawList done;
    const int n = static_cast<int>(s->headingColWidths.size());
    int64_t y = 0;
    for (int32_t row = 0; row < s->rowCount;) {
        if (row == s->lockedRows && s->topRow > row)
            row = s->topRow;
        if (row >= s->rowCount)
            break;
        const int32_t h = m_grid->GetRowHeight(row);
        if (h == 0) {
            ++row;
            continue;
        }
        y += h;
        for (int i = n - 1; i >= 0; --i) {
            int32_t dcol = -(i + 1), drow = row;
            m_grid->ReadCellForDisplay(dcol, row, &m_scratch);
            bool skip = false;
            if (s->joinsOn && m_scratch.IsPropertySet(GCP_JOIN)) {
                m_grid->ReadJoinOrigin(&dcol, &drow, &m_scratch);
                skip = done.IsCellDone(dcol, drow) != 0;
                done.MarkCellDone(dcol, drow);
            }
            if (skip)
                continue;
            GridRect rc;
            GetHeadingCellRect(dcol, drow, &rc);
            if (rc.IsEmpty())
                continue;
            dc->save();
            CGridCellType* type =
                m_grid->GetCellTypeById(m_scratch.IsPropertySet(GCP_CELLTYPE) ? m_scratch.GetCellType() : -1);
            type->Draw(dc, &rc, dcol, drow, &m_scratch, 0, 0);
            dc->restore();
        }
        if (y > s->cellAreaHeight) {
            m_bottomRow = row;
            break;
        }
        ++row;
    }
    const int32_t below = static_cast<int32_t>(std::min<int64_t>(y, INT32_MAX));
    if (below < height()) {
        dc->fillRect(QRect(0, below, s->sideHeadingWidth, height() - below),
                     ToQColor(m_grid->OnQueryDefaultBackColor(CCellGrid::RowHeading)));
    }
}

void CGridRowHeading::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawCells(&p);
}

void CGridRowHeading::UpdateSizingCursor(int32_t x, int32_t y)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const bool wasArmed = m_armed != 0;
    m_armed = 0;
    int32_t edge = s->sideHeadingWidth;
    for (int i = 0; i < static_cast<int>(s->headingColWidths.size()); ++i) {
        if (std::abs(x - edge) < 3) {
            if (m_grid->OnQuerySizeRowHeading()) {
                m_armed = 1;
                m_kind = 0;
                m_index = i;
                m_startSize = s->headingColWidths[static_cast<size_t>(i)];
                m_startPos = x;
                m_startTotal = s->sideHeadingWidth;
                setCursor(Qt::SizeHorCursor);
            }
            return;
        }
        edge -= s->headingColWidths[static_cast<size_t>(i)];
    }
    int64_t bottom = 0;
    for (int32_t row = 0; row < s->rowCount;) {
        if (row == s->lockedRows && s->topRow > row)
            row = s->topRow;
        if (row >= s->rowCount)
            break;
        bottom += m_grid->GetRowHeight(row);
        if (std::abs(y - bottom) < 3) {
            int32_t sized = row;
            if (row + 1 < s->rowCount && m_grid->GetRowHeight(row + 1) == 0)
                sized = row + 1;
            if (m_grid->OnQuerySizeRow(sized)) {
                m_armed = 1;
                m_kind = 1;
                m_index = sized;
                m_startSize = m_grid->GetRowHeight(sized);
                m_startPos = y;
                m_rowsAbove = (s->uniformRowHeight && s->defaultRowHeight != 0) ? y / s->defaultRowHeight : 0;
                setCursor(Qt::SizeVerCursor);
            }
            return;
        }
        if (bottom > s->cellAreaHeight)
            break;
        ++row;
    }
    if (wasArmed)
        setCursor(Qt::ArrowCursor);
}

void CGridRowHeading::mouseMoveEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const GridPoint pt = ToPoint(event->position());
    if (!(event->buttons() & Qt::LeftButton)) {
        if (s->headingSizingMode > 0)
            UpdateSizingCursor(pt.x, pt.y);
        return;
    }
    if (!m_dragging)
        return;
    if (m_kind == 1) {
        int32_t h;
        if (s->uniformRowHeight) {
            const int32_t y = std::max(pt.y, 1);
            h = m_rowsAbove > 0 ? y / m_rowsAbove : y;
        } else {
            h = m_startSize + pt.y - m_startPos;
        }
        // At least 1 with one common height: a height of 0 would hide every row.
        h = std::max(s->uniformRowHeight ? 1 : 0, h);
        for (int32_t c = s->leftCol; c < s->rightCol && c < s->colCount; ++c) {
            m_grid->ReadCellForDisplay(c, m_index, &m_scratch);
            m_grid->GetCellTypeById(m_scratch.GetCellType())->OnRowResizing(c, m_index, &h);
        }
        m_grid->OnRowResizing(m_index, &h);
        m_grid->SetRowHeight(m_index, h);
        if (s->headingSizingMode == 1) {
            Refresh();
            m_grid->GetCellArea()->SetMarker({0, pt.y - 1, s->cellAreaWidth, pt.y + 1});
        } else {
            m_grid->Repaint();
        }
    } else {
        s->headingColWidths[static_cast<size_t>(m_index)] = std::max(0, m_startSize + pt.x - m_startPos);
        int32_t total = std::clamp(m_startTotal + pt.x - m_startPos, 0, 1024);
        m_grid->OnRowHeadingResizing(&total);
        s->sideHeadingWidth = std::clamp(total, 0, 1024);
        m_grid->LayoutParts();
    }
}

void CGridRowHeading::mousePressEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const GridPoint pt = ToPoint(event->position());
    GridPoint p = pt;
    if (!m_grid->GetCellArea()->hasFocus())
        m_grid->GetCellArea()->setFocus(Qt::MouseFocusReason);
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
            m_grid->ReadCellForDisplay(col, row, &m_scratch);
            handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellLButton(col, row, 1, &rc, &p);
        }
        m_grid->OnRowHeadingLButton(col, row, 1, &rc, &p, handled);
    } else if (event->button() == Qt::RightButton) {
        if (onCell) {
            m_grid->ReadCellForDisplay(col, row, &m_scratch);
            handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellRButton(col, row, 1, &rc, &p);
            m_grid->OnRowHeadingRButton(col, row, 1, &rc, &p, handled);
        }
        if (s->popupMenuOn) {
            const GridPoint sp = ScreenPoint(this, pt);
            m_grid->ShowPopupMenu(col, row, &sp, CCellGrid::RowHeading);
        }
    }
}

void CGridRowHeading::mouseReleaseEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const GridPoint pt = ToPoint(event->position());
    GridPoint p = pt;
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = 0;
        m_grid->GetCellArea()->SetMarker({-1, -1, -1, -1});
        if (m_kind == 1) {
            const int32_t before = m_grid->GetRowHeight(m_index);
            int32_t h = before;
            for (int32_t c = s->leftCol; c < s->rightCol && c < s->colCount; ++c) {
                m_grid->ReadCellForDisplay(c, m_index, &m_scratch);
                m_grid->GetCellTypeById(m_scratch.GetCellType())->OnRowResized(c, m_index, &h);
            }
            m_grid->OnRowResized(m_index, &h);
            m_grid->SetRowHeight(m_index, h);
        } else {
            m_grid->OnRowHeadingResized(&s->sideHeadingWidth);
        }
        m_grid->LayoutParts();
        return;
    }
    int32_t col = -1, row = -1;
    GridRect rc;
    const bool onCell = HitTest(pt.x, pt.y, &col, &row, &rc) == 0;
    int handled = 0;
    if (!onCell)
        return;
    m_grid->ReadCellForDisplay(col, row, &m_scratch);
    CGridCellType* type = m_grid->GetCellTypeById(m_scratch.GetCellType());
    if (event->button() == Qt::LeftButton) {
        handled = type->OnCellLButton(col, row, 0, &rc, &p);
        m_grid->OnRowHeadingLButton(col, row, 0, &rc, &p, handled);
    } else if (event->button() == Qt::RightButton) {
        handled = type->OnCellRButton(col, row, 0, &rc, &p);
        m_grid->OnRowHeadingRButton(col, row, 0, &rc, &p, handled);
    }
}

void CGridRowHeading::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const GridPoint pt = ToPoint(event->position());
    GridPoint p = pt;
    int32_t col = -1, row = -1;
    GridRect rc;
    if (HitTest(pt.x, pt.y, &col, &row, &rc) != 0)
        return;
    m_grid->ReadCellForDisplay(col, row, &m_scratch);
    const int handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellDblClk(col, row, &rc, &p);
    m_grid->OnRowHeadingDblClk(col, row, &rc, &p, handled);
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

void CGridCornerButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    GridPoint pt = ToPoint(event->position());
    GridRect rc = m_grid->GetSheet()->cornerRect;
    m_grid->OnCornerDblClk(&rc, &pt, 0);
}
