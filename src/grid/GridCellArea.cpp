/*
 * Paints the scrollable cell area of a grid and turns Qt keyboard, mouse, wheel and focus events
 * into calls on the grid and on the cell types. Repaint requests collect ranges in m_redraw,
 * UpdateNow turns them into a pixel region and repaints at once, and paintEvent hands that region
 * to DrawCells. Input handlers ask the type of the cell concerned first, then pass its answer to
 * the grid's own hook as the handled argument. Position, scroll and selection live in the sheet
 * info shared with the grid; drawing also writes rightCol and bottomRow there. Cell reads go
 * through the one buffer m_scratch, so its contents last only until the next read.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"
#include "platform/Clock.h"

namespace {

// Packs modifiers and held buttons into one MK_ bit word. Bits are combined, so Shift with the
// left button down gives MK_SHIFT | MK_LBUTTON.
uint32_t KeyFlags(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    uint32_t f = 0;
    if (mods & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        f |= MK_CONTROL;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    return f;
}

// Drops the fraction toward zero, so 12.9 becomes 12 and -0.5 becomes 0, which counts as inside
// the area.
GridPoint ToCellPoint(const QPointF& p)
{
    return {static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y())};
}

} // namespace

CGridCellArea::CGridCellArea(CCellGrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid)
{
    setFocusPolicy(Qt::StrongFocus);
    // With this policy Qt delivers right clicks as ordinary mouse events, which mousePressEvent
    // needs in order to open the grid's own popup.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Qt no longer clears the background before a paint, so DrawCells has to cover the whole area
    // itself, including the strips beyond the last column and row.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Moves must arrive without a button held, because mouseMoveEvent reports plain hovering to
    // the cell types too.
    setMouseTracking(true);
}

int CGridCellArea::SetBackBufferMode(int mode)
{
    // Qt double-buffers every widget already; the mode is kept for the owner.
    m_backBufferMode = mode ? 1 : 0;
    return 0;
}

// Paints before it returns, since UpdateNow uses repaint() and not update(). The sheet must
// therefore be in a consistent state when this is called.
void CGridCellArea::RepaintCell(int32_t col, int32_t row)
{
    m_redraw.AddCell(col, row);
    UpdateNow();
}

void CGridCellArea::RepaintRow(int32_t row)
{
    m_redraw.AddRange(0, row, m_grid->GetSheet()->colCount - 1, row);
    UpdateNow();
}

void CGridCellArea::RepaintColumn(int32_t col)
{
    if (col < 0 || col >= m_grid->GetSheet()->colCount)
        return;
    m_redraw.AddRange(col, 0, col, m_grid->GetSheet()->rowCount - 1);
    UpdateNow();
}

void CGridCellArea::RepaintRange(int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow)
{
    m_redraw.AddRange(startCol, startRow, endCol, endRow);
    UpdateNow();
}

// Converts the collected cell ranges to widget pixels, cut down to what is on screen. Ranges that
// lie wholly outside the visible cells add nothing.
QRegion CGridCellArea::RegionOfList() const
{
    CGridSheetInfo* s = m_grid->GetSheet();
    // Refreshes rightCol and bottomRow, which limit the ranges below; after a resize or a width
    // change the stored values could be old.
    m_grid->ComputeBottomRightVisible();
    QRegion region;
    for (const CGridRedrawList::Range& r : m_redraw.Ranges()) {
        int32_t c0 = std::max(0, r.firstCol), c1 = std::min({r.lastCol, s->colCount - 1, s->rightCol});
        int32_t r0 = std::max(0, r.firstRow), r1 = std::min({r.lastRow, s->rowCount - 1, s->bottomRow});
        // A start in the scrolled-out band between the locked columns and leftCol moves to
        // leftCol. With 2 locked columns and leftCol 10, range 5 to 20 becomes 10 to 20, and range
        // 5 to 8 becomes 10 to 8 and is dropped below. Rows follow the same rule.
        if (c0 >= s->lockedCols && c0 < s->leftCol)
            c0 = s->leftCol;
        if (r0 >= s->lockedRows && r0 < s->topRow)
            r0 = s->topRow;
        if (c0 > c1 || r0 > r1)
            continue;
        GridRect rc;
        if (c0 == c1 && r0 == r1) {
            m_grid->GetCellRect(c0, r0, &rc); // a joined cell repaints its whole range
        } else {
            m_grid->AxisEdges(false, c0, c1, &rc.left, &rc.right);
            m_grid->AxisEdges(true, r0, r1, &rc.top, &rc.bottom);
        }
        if (!rc.IsEmpty())
            region += rc.ToQRect();
    }
    return region;
}

// Repaints what m_redraw holds plus the previous and the current cell, so a moved cursor is erased
// at its old place and drawn at its new one. The list is empty afterwards on every path.
void CGridCellArea::UpdateNow()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (!isVisible()) {
        m_redraw.Clear();
        return;
    }
    // After a scroll all cells sit at other pixels, so single ranges are of no use and the whole
    // widget is painted.
    if (s->leftCol != s->prevLeftCol || s->topRow != s->prevTopRow) {
        m_redraw.Clear();
        repaint();
        return;
    }
    const bool rows = s->wholeRowSelection != 0;
    for (auto [c, r] : {std::pair{s->prevCurCol, s->prevCurRow}, std::pair{s->curCol, s->curRow}}) {
        if (c < 0 || r < 0)
            continue;
        if (rows) {
            m_redraw.AddRange(0, r, s->colCount - 1, r);
        } else {
            m_redraw.AddCell(c, r);
        }
    }
    // The region has to be taken before the list is cleared. The repaint then runs paintEvent,
    // which fills the list anew for its own use.
    const QRegion region = RegionOfList();
    m_redraw.Clear();
    if (!region.isEmpty())
        repaint(region);
}

// Invalidates both the old and the new rectangle, so the previous marker is wiped. An empty rect
// removes the marker. Unlike the Repaint methods this uses update(), so painting happens later
// from the event loop.
void CGridCellArea::SetMarker(const GridRect& rect)
{
    QRegion dirty;
    if (!m_marker.IsEmpty())
        dirty += m_marker.ToQRect();
    m_marker = rect;
    if (!m_marker.IsEmpty())
        dirty += m_marker.ToQRect();
    if (!dirty.isEmpty())
        update(dirty);
}

void CGridCellArea::paintEvent(QPaintEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    QPainter p(this);
    // Qt may also ask for areas that no Repaint call named, such as newly exposed ones. Listing
    // all cells leaves the event region as the one filter for what gets drawn.
    m_redraw.Clear();
    m_redraw.AddRange(0, 0, s->colCount, s->rowCount);
    DrawCells(&p, &event->region());
    // Drawn after the cells, which would otherwise paint over it.
    if (!m_marker.IsEmpty()) {
        p.fillRect(m_marker.ToQRect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
}

// Walks rows and columns from the top left, locked ones first, and draws cells that are both in
// m_redraw and inside the region; a null region means the whole widget. Cells outside it are still
// measured, because the walk also finds rightCol, bottomRow and the empty strips to fill.
void CGridCellArea::DrawCells(QPainter* dc, const QRegion* region)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const QRegion clip = region != nullptr ? *region : QRegion(rect());
    if (s->defaultFont != nullptr)
        dc->setFont(*s->defaultFont);
    m_grid->OnPrepareDC(dc, nullptr, CCellGrid::CellArea);
    const int32_t W = s->cellAreaWidth, H = s->cellAreaHeight;
    // Start one past the end; the values stay there when all columns or rows fit, and are lowered
    // when the walk crosses the right or bottom edge.
    s->rightCol = s->colCount;
    s->bottomRow = s->rowCount;
    GridRect focusRect;
    bool haveFocusRect = false;
    int32_t emptyRightX = -1, emptyBelowY = -1;
    int64_t y = 0;
    int32_t row = 0;
    int32_t lastBottom = 0;
    bool allRows = true;
    while (row < s->rowCount) {
        // Once the locked rows are done, jump over the rows scrolled out above topRow. y is not
        // advanced, so topRow lands directly below the locked rows. Columns do the same with
        // leftCol.
        if (row == s->lockedRows && s->topRow > row)
            row = s->topRow;
        if (row >= s->rowCount)
            break;
        const int32_t h = m_grid->GetRowHeight(row);
        // Rows of height 0 take no space and are not drawn; zero-width columns are treated alike
        // below.
        if (h == 0) {
            ++row;
            continue;
        }
        const int32_t top = static_cast<int32_t>(y), bottom = static_cast<int32_t>(y + h);
        int64_t x = 0;
        int32_t col = 0;
        bool allCols = true;
        int32_t rowRight = 0;
        while (col < s->colCount) {
            if (col == s->lockedCols && s->leftCol > col)
                col = s->leftCol;
            if (col >= s->colCount)
                break;
            const int32_t w = s->columns[static_cast<size_t>(col)].width;
            if (w == 0) {
                ++col;
                continue;
            }
            GridRect rc{static_cast<int32_t>(x), top, static_cast<int32_t>(x + w), bottom};
            x += w;
            // Taken before a join can replace rc with its full range; the column walk needs the
            // edge of this single column.
            rowRight = rc.right;
            if (m_redraw.ContainsCell(col, row) && clip.intersects(rc.ToQRect())) {
                int32_t dcol = col, drow = row;
                m_grid->ReadCellForDisplay(col, row, &m_scratch);
                bool skip = false;
                // Any visible cell of a joined range stands for the whole range: rc grows to the
                // range and dcol, drow become its origin. The origin is marked done, so the other
                // cells of the range are skipped in this pass. The range is thus drawn even when
                // its origin is scrolled out of view.
                if (s->joinsOn && m_scratch.IsPropertySet(GCP_JOIN)) {
                    m_grid->GetCellRect(col, row, &rc);
                    m_grid->ReadJoinOrigin(&dcol, &drow, &m_scratch);
                    if (m_redraw.IsCellDone(dcol, drow)) {
                        skip = true;
                    } else {
                        m_redraw.MarkCellDone(dcol, drow);
                    }
                }
                if (!skip) {
                    CGridCellType* type =
                        m_grid->GetCellTypeById(m_scratch.IsPropertySet(GCP_CELLTYPE) ? m_scratch.GetCellType() : -1);
                    dc->save();
                    const bool current = drow == s->curRow && (dcol == s->curCol || s->wholeRowSelection);
                    if (current) {
                        // The current cell is passed selection 0 and the current flag 1, so a
                        // selection block that covers it is not reported to the type.
                        type->Draw(dc, &rc, dcol, drow, &m_scratch, 0, 1);
                    } else {
                        int block = -1;
                        const int hit = s->selection.HitTest(dcol, drow, &block);
                        // The selection argument is the block index plus one, which keeps 0 free
                        // for unselected: block 0 arrives as 1.
                        type->Draw(dc, &rc, dcol, drow, &m_scratch, hit ? block + 1 : 0, 0);
                    }
                    if (s->lockedCols > 0 && (dcol == s->leftCol || dcol == s->lockedCols - 1)) {
                        dc->setPen(Qt::black);
                        // The line between locked and scrolling columns belongs to both
                        // neighbours, so repainting either one restores it. If the last locked
                        // column spans 0 to 80, it draws at 80 - 1 and leftCol, starting at 80,
                        // also draws at 80 - 1. The row line below works the same way.
                        const int32_t lx = dcol == s->leftCol && dcol >= s->lockedCols ? rc.left - 1 : rc.right - 1;
                        dc->drawLine(lx, rc.top, lx, rc.bottom);
                    }
                    if (s->lockedRows > 0 && (drow == s->topRow || drow == s->lockedRows - 1)) {
                        dc->setPen(Qt::black);
                        const int32_t ly = drow == s->topRow && drow >= s->lockedRows ? rc.top - 1 : rc.bottom - 1;
                        dc->drawLine(rc.left, ly, rc.right, ly);
                    }
                    dc->restore();
                    if (current) {
                        haveFocusRect = true;
                        focusRect = rc;
                        if (s->wholeRowSelection)
                            focusRect.left = 0;
                    }
                }
            }
            // In whole-row mode the frame's right edge follows the walk and ends at the last
            // column visited.
            if (s->wholeRowSelection && row == s->curRow && haveFocusRect)
                focusRect.right = rowRight;
            // rightCol is the first column that ends beyond the area. With W 300 and widths of
            // 100, column 2 ends exactly at 300 and does not stop the walk, so rightCol becomes 3;
            // with widths of 120, column 2 ends at 360 and rightCol is 2.
            if (rowRight > W) {
                s->rightCol = col;
                allCols = false;
                break;
            }
            ++col;
        }
        if (allCols && rowRight < W)
            emptyRightX = std::max(emptyRightX, rowRight);
        if (s->colCount == 0)
            emptyRightX = 0;
        lastBottom = bottom;
        y += h;
        if (bottom > H) {
            s->bottomRow = row;
            allRows = false;
            break;
        }
        // The last row still fits, so the grid is asked for one more. If the row count grows, the
        // loop condition sees the new count and the row is drawn in this same pass; it must be
        // added to m_redraw, whose range was set from the old count.
        if (row >= s->rowCount - 1) {
            const int32_t before = s->rowCount;
            int32_t next = row + 1;
            if (m_grid->EnsureRowExists(&next) == 0 && s->rowCount > before)
                m_redraw.AddRange(0, row + 1, s->colCount, row + 1);
        }
        ++row;
    }
    if (allRows && lastBottom < H)
        emptyBelowY = lastBottom;
    if (s->rowCount == 0) {
        emptyBelowY = 0;
        emptyRightX = -1;
    }
    const QColor back = ToQColor(m_grid->OnQueryDefaultBackColor(CCellGrid::CellArea));
    // The right strip stops where the bottom strip starts. With W 300, H 200, columns ending at
    // 250 and rows at 120, this fills x 250 to 300 down to 120, and the next fill takes the full
    // width from 120 to 200.
    if (emptyRightX >= 0)
        dc->fillRect(QRect(emptyRightX, 0, W - emptyRightX, emptyBelowY >= 0 ? emptyBelowY : H), back);
    if (emptyBelowY >= 0)
        dc->fillRect(QRect(0, emptyBelowY, W, H - emptyBelowY), back);
    m_redraw.Clear();
    // The frame comes last so that neither cells nor background fills cover it. haveFocusRect is
    // set only if the current cell was drawn in this pass.
    if (haveFocusRect && (m_hasFocus || hasFocus())) {
        if (s->wholeRowSelection && focusRect.right >= W) {
            if (s->wholeRowFrameStyle) {
                focusRect.right = W;
            } else {
                // Summed in 64 bits and capped, as the widths of many columns together can exceed
                // an int32_t.
                int64_t sum = 0;
                for (int32_t c = s->leftCol; c < s->colCount; ++c)
                    sum += s->columns[static_cast<size_t>(c)].width;
                focusRect.right = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
            }
        }
        m_grid->OnDrawFocusFrame(dc, &focusRect);
    }
}

// ---- Keyboard -------------------------------------------------------------------------------

bool CGridCellArea::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Cell tips only when the sheet asks for them.
        CGridSheetInfo* s = m_grid->GetSheet();
        auto* help = static_cast<QHelpEvent*>(event);
        int32_t col = -1, row = -1;
        QString text;
        // A tip needs the sheet switch, a cell under the mouse and an answer of 1 from the grid;
        // otherwise a tip still showing is hidden.
        if (s->toolTipsOn && m_grid->CellFromPoint(help->pos().x(), help->pos().y(), &col, &row, nullptr) == 0 &&
            m_grid->OnQueryHintText(col, row, CCellGrid::CellArea, &text) == 1) {
            QToolTip::showText(help->globalPos(), text, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    // Tab belongs to the grid (it wants all keys), not to the dialog's focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(event);
}

// Lets the cell type and then the grid see the key, then moves the cursor. Both receive the key by
// address, so the switch acts on whatever value they leave there. The handled result is only
// passed on to the grid and does not stop the move.
void CGridCellArea::HandleKeyDown(uint32_t key, Qt::KeyboardModifiers mods)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    s->moveCause = 0;
    int32_t step = 1;
    if (s->keyRepeatDivisor > 0) {
        ++m_keyRepeat;
        const int32_t q = m_keyRepeat / s->keyRepeatDivisor;
        // The step grows with the cube of the repeat count over the divisor. With a divisor of 10,
        // counts 1 to 9 give step 1, 10 to 19 give 2, and 20 to 29 give 9. Releasing a key or
        // gaining focus sets the count back to 0.
        step = q * q * q + 1;
        if (s->keyRepeatPauseMs > 0 && q == 0 && m_keyRepeat > 1)
            platform::SleepMs(static_cast<uint32_t>(s->keyRepeatPauseMs));
    }
    const int32_t col = s->curCol, row = s->curRow;
    int handled = 0;
    if (col >= 0 && row >= 0) {
        handled = TypeOfCell(col, row)->OnCellKeyDown(col, row, &key);
    }
    m_grid->OnGridKeyDown(&key, handled);
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    // Moves to the origin of the joined range at the target and keeps the distance between
    // requested and current position: requested row 7, current row 5 and origin row 4 give row 6.
    // Returns false without moving when ToJoinOrigin fails, and the caller then makes a plain
    // move.
    auto toOrigin = [&](int32_t tc, int32_t tr) {
        int32_t oc = tc, orow = tr;
        if (m_grid->ToJoinOrigin(&oc, &orow) != 0)
            return false;
        m_grid->MoveToRow(s->requestedRow - s->curRow + orow);
        m_grid->MoveToColumn(s->requestedCol - s->curCol + oc);
        return true;
    };
    // StepRow and StepColumn take a code: 0 and 1 go one back or forward (see DragStep), 2 and 3
    // are used for Page Up and Page Down, 4 and 5 for Home and End.
    switch (key) {
    case VK_PRIOR:
        m_grid->StepRow(2);
        break;
    case VK_NEXT:
        m_grid->StepRow(3);
        break;
    case VK_HOME:
        ctrl ? m_grid->StepRow(4) : m_grid->StepColumn(4);
        break;
    case VK_END:
        ctrl ? m_grid->StepRow(5) : m_grid->StepColumn(5);
        break;
    case VK_LEFT: {
        const int32_t t = s->curCol - step;
        if (t < 0 || !toOrigin(t, s->curRow))
            m_grid->MoveToColumn(s->requestedCol - step);
        break;
    }
    case VK_RIGHT: {
        int32_t c = s->curCol, r = s->curRow, ec = c, er = r;
        // Adds the width of the join so the step leaves it. From column 2 in a join of columns 2
        // to 4, step 1 becomes 3 and the target is column 5. Down does the same with rows.
        if (m_grid->GetJoinRange(&c, &r, &ec, &er) == 0)
            step += ec - c;
        const int32_t t = s->curCol + step;
        if (t >= s->colCount || !toOrigin(t, s->curRow))
            m_grid->MoveToColumn(s->requestedCol + step);
        break;
    }
    case VK_UP: {
        const int32_t t = s->curRow - step;
        if (t < 0 || !toOrigin(s->curCol, t))
            m_grid->MoveToRow(s->requestedRow - step);
        break;
    }
    case VK_DOWN: {
        int32_t c = s->curCol, r = s->curRow, ec = c, er = r;
        if (m_grid->GetJoinRange(&c, &r, &ec, &er) == 0)
            step += er - r;
        const int32_t t = s->curRow + step;
        if (t >= s->rowCount || !toOrigin(s->curCol, t))
            m_grid->MoveToRow(s->requestedRow + step);
        break;
    }
    default:
        break;
    }
}

void CGridCellArea::HandleChar(uint32_t ch)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    int handled = 0;
    // The current cell is read afresh because the key-down that came before this character may
    // have moved it.
    if (s->curCol >= 0 && s->curRow >= 0) {
        handled = TypeOfCell(s->curCol, s->curRow)->OnCellChar(s->curCol, s->curRow, &ch);
    }
    m_grid->OnGridChar(&ch, handled);
}

// One Qt key press can become a key-down followed by characters, in that order, like the separate
// Windows messages the cell types expect.
void CGridCellArea::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!m_grid->IsEditing()) {
        // Escape with no edit open is the window's cancel key, as beside any
        // other control (an open edit takes it for itself).
        if (event->key() == Qt::Key_Escape && (mods & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
            // An ignored event travels on to the parent widget; an accepted one would end here.
            event->ignore();
            return;
        }
        // Tab walks the cells and then leaves the grid; it opens no edit.
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
            const bool back = event->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier) != 0;
            m_grid->TabFromCell(!back, (mods & Qt::ControlModifier) != 0);
            event->accept();
            return;
        }
    }
    uint32_t flags = 0;
    if (mods & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        flags |= MK_CONTROL;
    // Holds the modifiers for the grid while the key is handled; cleared again at the end of this
    // method.
    m_grid->m_keyMods = flags;
    const uint32_t vk = GridVirtualKey(event->key());
    if (vk != 0)
        HandleKeyDown(vk, mods);
    // What Windows delivers as characters: printable text, Backspace, Tab, Enter, Esc.
    QString text = event->text();
    if (text.isEmpty()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            text = QStringLiteral("\r");
            break;
        case Qt::Key_Escape:
            text = QStringLiteral("\x1b");
            break;
        case Qt::Key_Backspace:
            text = QStringLiteral("\b");
            break;
        case Qt::Key_Tab:
            text = QStringLiteral("\t");
            break;
        default:
            break;
        }
    }
    // Combinations with Ctrl or Alt are commands, not typed text, and have already gone through
    // HandleKeyDown. Enter is the exception and is delivered even with a modifier.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier)) || text == QStringLiteral("\r")) {
        // Splitting by code point hands over a character outside the 16-bit range as one value and
        // not as two surrogate halves.
        for (char32_t c : text.toUcs4()) {
            if (c == 0x7F)
                continue;
            HandleChar(c);
        }
    }
    m_grid->m_keyMods = 0;
    event->accept();
}

void CGridCellArea::keyReleaseEvent(QKeyEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    m_keyRepeat = 0;
    uint32_t key = GridVirtualKey(event->key());
    if (key == 0)
        return;
    int handled = 0;
    if (s->curCol >= 0 && s->curRow >= 0) {
        handled = TypeOfCell(s->curCol, s->curRow)->OnCellKeyUp(s->curCol, s->curRow, &key);
    }
    m_grid->OnGridKeyUp(&key, handled);
}

// ---- Mouse ------------------------------------------------------------------------------------

CGridCellType* CGridCellArea::TypeOfCell(int32_t col, int32_t row)
{
    m_grid->ReadCellForDisplay(col, row, &m_scratch);
    return m_grid->GetCellTypeById(m_scratch.GetCellType());
}

QString CGridCellArea::HeldItemAt(const QPoint& pos) const
{
    int32_t col = -1, row = -1;
    if (m_grid->CellFromPoint(pos.x(), pos.y(), &col, &row, nullptr) != 0)
        return QString();
    return m_grid->OnQueryHeldItem(col, row);
}

// Finds the cell under the mouse. Off the cells col and row are both -1 and no type is read, so
// callers must check for that before using the type. With readType false the caller looks the type
// up itself.
CGridCellArea::MouseHit CGridCellArea::HitAt(const QMouseEvent* event, bool readType)
{
    MouseHit hit;
    hit.pt = ToCellPoint(event->position());
    if (m_grid->CellFromPoint(hit.pt.x, hit.pt.y, &hit.col, &hit.row, &hit.rc) != 0) {
        hit.col = hit.row = -1;
        return hit;
    }
    if (readType)
        hit.type = TypeOfCell(hit.col, hit.row);
    return hit;
}

void CGridCellArea::mousePressEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (m_grid->IsEditing())
        return;
    // The press moves to the cell before its type is read.
    MouseHit hit = HitAt(event, false);
    auto& [pt, col, row, rc, type] = hit;
    const bool onCell = col >= 0;
    int handled = 0;
    if (event->button() == Qt::LeftButton) {
        // Tells code reached through the move what caused it: 1 for the left button, 2 for the
        // right, 3 for mouse moves and the wheel, 0 for keys or none.
        s->moveCause = 1;
        s->mouseKeyFlags = KeyFlags(event->modifiers(), event->buttons());
        if (onCell) {
            m_grid->MoveToCell(col, row);
            handled = TypeOfCell(col, row)->OnCellLButton(col, row, 1, &rc, &pt);
            // A type that handled the press keeps the mouse: moves go to the current cell, and no
            // drag selection runs, until the left button is released or the area gains focus
            // again.
            if (handled)
                m_typeOwnsMouse = 1;
        }
        // The grid is told about presses beside the cells as well, with col and row -1.
        m_grid->OnCellLButton(col, row, 1, &rc, &pt, handled);
        s->moveCause = 0;
    } else if (event->button() == Qt::RightButton) {
        s->moveCause = 2;
        s->mouseKeyFlags = KeyFlags(event->modifiers(), event->buttons());
        if (onCell) {
            m_grid->MoveToCell(col, row);
            handled = TypeOfCell(col, row)->OnCellRButton(col, row, 1, &rc, &pt);
        }
        m_grid->OnCellRButton(col, row, 1, &rc, &pt, handled);
        s->moveCause = 0;
        if (s->popupMenuOn) {
            const QPoint g = mapToGlobal(QPoint(pt.x, pt.y));
            const GridPoint screen{g.x(), g.y()};
            m_grid->ShowPopupMenu(col, row, &screen, CCellGrid::CellArea);
        }
    }
}

void CGridCellArea::mouseReleaseEvent(QMouseEvent* event)
{
    // As the press: while an edit is open (its end refused), no cell acts
    // on the mouse; a release would toggle another row's check box.
    if (m_grid->IsEditing())
        return;
    const bool left = event->button() == Qt::LeftButton;
    if (!left && event->button() != Qt::RightButton)
        return;
    MouseHit hit = HitAt(event);
    auto& [pt, col, row, rc, type] = hit;
    int handled = 0;
    if (type)
        handled = left ? type->OnCellLButton(col, row, 0, &rc, &pt) : type->OnCellRButton(col, row, 0, &rc, &pt);
    if (left) {
        m_grid->OnCellLButton(col, row, 0, &rc, &pt, handled);
        m_typeOwnsMouse = 0;
    } else {
        m_grid->OnCellRButton(col, row, 0, &rc, &pt, handled);
    }
}

void CGridCellArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Not the base: it would turn the double press into one more press.
    // While an edit is open (its end refused), a double press would start
    // the edit again on the stored text and drop what was typed: the press
    // before it has already asked the edit to end, and that answers.
    if (event->button() != Qt::LeftButton || m_grid->IsEditing())
        return;
    MouseHit hit = HitAt(event);
    auto& [pt, col, row, rc, type] = hit;
    const int handled = type ? type->OnCellDblClk(col, row, &rc, &pt) : 0;
    m_grid->OnCellDblClk(col, row, &rc, &pt, handled);
}

// Moves the cursor to the cell under a dragging mouse and scrolls on when the mouse is outside the
// area or on a cell cut off at the right or bottom edge.
void CGridCellArea::DragStep(int32_t x, int32_t y)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    int32_t col = -1, row = -1;
    GridRect rc;
    bool pushRight = false, pushDown = false;
    // Clamping maps a mouse outside the area to the nearest edge, so the cursor keeps following
    // along that edge.
    if (m_grid->CellFromPoint(std::clamp(x, 0, s->cellAreaWidth), std::clamp(y, 0, s->cellAreaHeight), &col, &row,
                              &rc) == 0) {
        m_grid->ComputeBottomRightVisible();
        pushDown = row >= s->bottomRow;
        pushRight = col >= s->rightCol;
        if (s->lockedCols == 0 && s->lockedRows == 0) {
            m_grid->MoveToCell(col, row);
        } else {
            // Coming from the scrolling columns into the locked ones, go back one column per call
            // and do not jump, so the columns hidden behind the locked ones pass by. Rows are
            // handled alike.
            if (s->requestedCol >= s->lockedCols && col < s->lockedCols) {
                m_grid->StepColumn(0);
            } else {
                m_grid->MoveToColumn(col);
            }
            if (s->requestedRow >= s->lockedRows && row < s->lockedRows) {
                m_grid->StepRow(0);
            } else {
                m_grid->MoveToRow(row);
            }
        }
    }
    const int e = s->dragScrollExponent;
    auto power = [e](double base) {
        double v = 1.0;
        for (int i = 0; i < e; ++i)
            v *= base;
        // The cap is applied before the cast, because a large power would not fit an int32_t.
        return static_cast<int32_t>(std::min(v, 1.0e6));
    };
    // Both serve as divisors below, so a default size of 0 is raised to 1.
    const int32_t dcw = std::max(1, s->defaultColWidth), drh = std::max(1, s->defaultRowHeight);
    auto pause = [&](int32_t n) {
        if (e > 0 && n == 1)
            platform::SleepMs(static_cast<uint32_t>(s->dragScrollPauseMs));
    };
    // Beyond an edge of the cell area: one step, or with an exponent more lines
    // the further out the mouse is.
    auto push = [&](bool rows, int32_t pos, int32_t area, int32_t unit, bool pushed) {
        const bool back = pos < 0;
        if (!back && pos <= area && !pushed)
            return;
        if (e <= 0) {
            if (rows)
                m_grid->StepRow(back ? 0 : 1);
            else
                m_grid->StepColumn(back ? 0 : 1);
            return;
        }
        // Distance is measured in default cell sizes and raised to the exponent. With exponent 2
        // and unit 20, a mouse 40 pixels outside gives 3 squared, so 9 lines; 5 pixels outside
        // gives 1.25 squared, cut to 1, and that slowest speed is the one paused.
        const int32_t n =
            power(back ? 1.0 - static_cast<double>(pos) / unit : static_cast<double>(pos - area) / unit + 1.0);
        if (rows)
            m_grid->MoveToRow(back ? s->requestedRow - n : s->requestedRow + n);
        else
            m_grid->MoveToColumn(back ? s->requestedCol - n : s->requestedCol + n);
        pause(n);
    };
    push(false, x, s->cellAreaWidth, dcw, pushRight);
    push(true, y, s->cellAreaHeight, drh, pushDown);
}

void CGridCellArea::mouseMoveEvent(QMouseEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    if (m_grid->IsEditing())
        return;
    GridPoint pt = ToCellPoint(event->position());
    const uint32_t flags = KeyFlags(event->modifiers(), event->buttons());
    // The move goes to the current cell wherever the mouse is, so a type can follow a drag that
    // leaves its cell.
    if (m_typeOwnsMouse) {
        m_grid->ReadCellForDisplay(s->curCol, s->curRow, &m_scratch);
        const int handled =
            m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellMouseMove(s->curCol, s->curRow, &pt, flags);
        m_grid->OnCellMouseMove(s->curCol, s->curRow, &pt, flags, handled);
        return;
    }
    s->moveCause = 3;
    s->mouseKeyFlags = flags;
    int32_t col = -1, row = -1;
    GridRect rc;
    if (m_grid->CellFromPoint(pt.x, pt.y, &col, &row, &rc) == 0) {
        m_grid->ReadCellForDisplay(col, row, &m_scratch);
        const int handled = m_grid->GetCellTypeById(m_scratch.GetCellType())->OnCellMouseMove(col, row, &pt, flags);
        m_grid->OnCellMouseMove(col, row, &pt, flags, handled);
    }
    if (event->buttons() & Qt::LeftButton)
        DragStep(pt.x, pt.y);
    s->moveCause = 0;
}

void CGridCellArea::wheelEvent(QWheelEvent* event)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    s->moveCause = 3;
    // Fine-grained wheels and touchpads send small deltas: keep the rest until
    // they add up to whole notches.
    m_wheelRemainder += event->angleDelta().y();
    // Qt reports 120 units per wheel notch. A rest of 90 plus a delta of 60 makes 150: one notch,
    // three rows up, and 30 kept. Division cuts toward zero, so -150 likewise gives -1 and keeps
    // -30.
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0)
        m_grid->SetTopRow(s->topRow - 3 * notches);
    event->accept();
}

void CGridCellArea::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_grid->IsDestroying())
        return;
    CGridSheetInfo* s = m_grid->GetSheet();
    // Set before RepaintCell, which paints at once and reads the flag to decide on the focus
    // frame. The mouse and key-repeat states are reset because a release may have gone to another
    // window.
    m_hasFocus = 1;
    m_typeOwnsMouse = 0;
    m_keyRepeat = 0;
    m_grid->OnGridFocusGained(CCellGrid::CellArea);
    if (s->curCol >= 0 && s->curRow >= 0)
        RepaintCell(s->curCol, s->curRow);
}

void CGridCellArea::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_grid->IsDestroying())
        return;
    CGridSheetInfo* s = m_grid->GetSheet();
    // Cleared before the repaint below, so the current cell is drawn without its focus frame.
    m_hasFocus = 0;
    m_grid->OnGridFocusLost(CCellGrid::CellArea);
    if (s->curCol >= 0 && s->curRow >= 0)
        RepaintCell(s->curCol, s->curRow);
}
