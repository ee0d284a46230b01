/*
 * Turns slider actions on the two scroll bars into grid scrolling, and draws the drag hint and the
 * strip that holds the sheet tabs. A user action becomes a scroll code, Scroll hands it to the
 * grid, and the thumb is then put back to where the grid really stands. Refresh works the other
 * way, from the sheet's numbers to the bar. The flag m_inRefresh separates the two directions:
 * while it is set, slider actions are ignored, so moving the thumb from code can't scroll the grid
 * again.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"

namespace {

// Gives -1 for an action without a scroll code, such as SliderNoAction, and the caller then drops
// it.
int CodeOfAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    default:
        return -1;
    }
}

// Needs the right button and the sheet's menu switch, and passes the menu position in screen
// coordinates.
void PopupFromBar(CCellGrid* grid, QWidget* bar, QMouseEvent* event, int section)
{
    if (event->button() != Qt::RightButton || !grid->GetSheet()->popupMenuOn)
        return;
    const QPoint g = bar->mapToGlobal(event->position().toPoint());
    const GridPoint sp{g.x(), g.y()};
    grid->ShowPopupMenu(0, 0, &sp, section);
}

} // namespace

// ---- Either bar ----------------------------------------------------------------------------

CGridScrollBar::CGridScrollBar(CCellGrid* grid, QWidget* parent, bool rows)
    : QScrollBar(rows ? Qt::Vertical : Qt::Horizontal, parent), m_grid(grid), m_rows(rows)
{
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Scroll only on actions and the release: valueChanged also fires when
    // Refresh puts the thumb where the grid stands.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        const int code = CodeOfAction(action);
        // setSliderPosition itself triggers SliderMove while tracking is on, so without the
        // m_inRefresh test a Refresh would come back here as a scroll request.
        if (code < 0 || m_inRefresh)
            return;
        // A move counts as thumb tracking only while the user holds the slider.
        if (code == SB_THUMBTRACK && !isSliderDown())
            return;
        // Qt emits actionTriggered after it has adjusted sliderPosition but before value follows,
        // so value() would still be the old place here.
        OnGridScroll(code, sliderPosition());
    });
    // The release sends the final position once more. In a scroll mode other than 1 this is the
    // moment when a dragged thumb moves the grid.
    connect(this, &QAbstractSlider::sliderReleased, this,
            [this]() { OnGridScroll(SB_THUMBPOSITION, sliderPosition()); });
}

// Lays the grid out again when this bar has no room on screen although the sheet gives it a size
// above 0.
void CGridScrollBar::ShowIfNeeded()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    const bool hidden = m_rows ? s->vScrollRect.Width() <= 0 : s->hScrollRect.Height() <= 0;
    if (hidden && (m_rows ? s->vScrollWidth : s->hScrollHeight) > 0) {
        // Refresh calls this with the flag set. It is cleared so that slider actions during the
        // layout are not swallowed, and set again because Refresh still has to move the thumb.
        m_inRefresh = 0;
        m_grid->LayoutParts();
        m_inRefresh = 1;
    }
}

void CGridScrollBar::Scroll(int code, int32_t position)
{
    CGridSheetInfo* s = m_grid->GetSheet();
    // The bar takes no focus itself, so using it hands the keyboard to the cell area.
    if (!m_grid->GetCellArea()->hasFocus() && m_grid->GetCellArea()->isVisible())
        m_grid->GetCellArea()->setFocus(Qt::OtherFocusReason);
    const int hints = m_rows ? s->vScrollHints : s->hScrollHints;
    auto scrollBy = [this](int how) {
        if (m_rows)
            m_grid->ScrollRowsBy(how);
        else
            m_grid->ScrollColumnsBy(how);
    };
    auto moveTo = [this](int32_t line) {
        if (m_rows)
            m_grid->SetTopRow(line);
        else
            m_grid->SetLeftColumn(line);
    };
    // The grid calls below run with cause 4, scroll bar. It must go back to 0 afterwards, or later
    // moves by key or program would look like scrolling.
    s->moveCause = 4;
    switch (code) {
    case SB_LINEUP:
        scrollBy(0);
        break;
    case SB_LINEDOWN:
        scrollBy(1);
        break;
    case SB_PAGEUP:
        scrollBy(2);
        break;
    case SB_PAGEDOWN:
        scrollBy(3);
        break;
    case SB_THUMBPOSITION:
        if (hints)
            m_grid->GetHintWnd()->Hide();
        moveTo(LineAt(position));
        break;
    case SB_THUMBTRACK: {
        // Mode 1 scrolls live during the drag. In other modes only the hint follows the thumb, and
        // the grid waits for the release.
        if ((m_rows ? s->vScrollMode : s->hScrollMode) == 1)
            moveTo(LineAt(position));
        m_trackLine = LineAt(position);
        if (hints) {
            QString text;
            if (m_rows)
                m_grid->OnQueryVScrollHint(m_trackLine, &text);
            else
                m_grid->OnQueryHScrollHint(m_trackLine, &text);
            const QPoint cursor = mapFromGlobal(QCursor::pos());
            // One coordinate follows the mouse and the other stays at the bar's own edge, so the
            // hint slides along the bar. ShowAt expects grid coordinates, hence the mapping.
            const QPoint p = mapTo(m_grid, m_rows ? QPoint(0, cursor.y()) : QPoint(cursor.x(), 0));
            CGridHintWnd* hint = m_grid->GetHintWnd();
            // 0x22 puts the hint's right edge at x and centres it on y, which is left of the
            // vertical bar. 0x14 centres it on x with its bottom at y, which is above the
            // horizontal bar.
            hint->SetAnchor(m_rows ? 0x22 : 0x14);
            hint->SetStyleValue(4);
            hint->SetText(text, 0);
            if (m_rows)
                hint->ShowAt(p.x() - 1, p.y(), 40);
            else
                hint->ShowAt(p.x(), p.y() - 1, 20);
        }
        break;
    }
    case SB_TOP:
        scrollBy(4);
        break;
    case SB_BOTTOM:
        scrollBy(5);
        break;
    default:
        break;
    }
    s->moveCause = 0;
    // The thumb shows where the grid stands, also after a refused scroll.
    if (code != SB_THUMBTRACK) {
        // During tracking the thumb belongs to the mouse and is left alone. Otherwise the flag
        // keeps this correction from being taken for a new scroll.
        m_inRefresh = 1;
        setSliderPosition(ThumbOfGrid());
        m_inRefresh = 0;
    }
}

void CGridScrollBar::mousePressEvent(QMouseEvent* event)
{
    PopupFromBar(m_grid, this, event, m_rows ? CCellGrid::VScroll : CCellGrid::HScroll);
    QScrollBar::mousePressEvent(event);
}

void CGridScrollBar::wheelEvent(QWheelEvent* event)
{
    // The cell area handles the wheel, so turning it over a bar acts as it does over the cells.
    QApplication::sendEvent(m_grid->GetCellArea(), event);
}

// ---- Horizontal bar ------------------------------------------------------------------------

CGridHScrollBar::CGridHScrollBar(CCellGrid* grid, QWidget* parent) : CGridScrollBar(grid, parent, false) {}

// Position 0 is the first column that isn't locked: with 2 locked columns, position 3 means column
// 5. ThumbOfGrid is the exact inverse.
int32_t CGridHScrollBar::LineAt(int32_t position) const
{
    return m_grid->GetSheet()->lockedCols + position;
}

int CGridHScrollBar::ThumbOfGrid() const
{
    const CGridSheetInfo* s = m_grid->GetSheet();
    return s->leftCol - s->lockedCols;
}

void CGridHScrollBar::Refresh()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    m_inRefresh = 1;
    // Range and page step are rebuilt only when the scroll limit or the number of locked columns
    // has changed. The thumb is placed on each call.
    if (s->maxLeftCol != m_lastMaxLeft || s->lockedCols != m_lastLocked) {
        m_lastMaxLeft = s->maxLeftCol;
        m_lastLocked = s->lockedCols;
        // The page is the number of default-width columns that fit beside the locked ones: (620 -
        // 60) / 75 gives 7. Both max calls keep the divisor and the page at 1 or more.
        const int32_t page = std::max(1, (s->cellAreaWidth - s->lockedColsWidth) / std::max(1, s->defaultColWidth));
        setPageStep(page);
        setRange(0, std::max(0, s->maxLeftCol - s->lockedCols));
        ShowIfNeeded();
    }
    // A thumb that is being dragged must not be pulled away from the mouse.
    if (!isSliderDown())
        setSliderPosition(ThumbOfGrid());
    m_inRefresh = 0;
    update();
}

void CGridHScrollBar::OnGridHScroll(int code, int32_t position)
{
    Scroll(code, position);
}

// ---- Vertical bar --------------------------------------------------------------------------

CGridVScrollBar::CGridVScrollBar(CCellGrid* grid, QWidget* parent) : CGridScrollBar(grid, parent, true) {}

// No locked rows are added here, unlike in the horizontal bar, because the unscaled range itself
// starts at lockedRows. The fraction is cut off, so a scaled position gives a whole row.
int32_t CGridVScrollBar::LineAt(int32_t position) const
{
    return static_cast<int32_t>(position * m_rowsPerPos);
}

int CGridVScrollBar::ThumbOfGrid() const
{
    const CGridSheetInfo* s = m_grid->GetSheet();
    // Mode 2 keeps the thumb in the middle of the range 0 to 2, which leaves a step free in both
    // directions.
    return s->vScrollMode == 2 ? 1 : static_cast<int>(s->topRow * m_posPerRow);
}

void CGridVScrollBar::Refresh()
{
    CGridSheetInfo* s = m_grid->GetSheet();
    m_inRefresh = 1;
    if (s->maxTopRow != m_lastMaxTop || s->vScrollMode != m_lastMode || s->lockedRows != m_lastLocked) {
        m_lastMaxTop = s->maxTopRow;
        m_lastMode = s->vScrollMode;
        m_lastLocked = s->lockedRows;
        // Up to 1000 rows, one position stands for one row and both factors are 1.
        if (s->maxTopRow <= 1000) {
            if (s->vScrollMode == 2) {
                setPageStep(1);
                setRange(0, 2);
            } else {
                // The corrected height is written back to the sheet, so the division below can't
                // be by zero.
                if (s->defaultRowHeight < 1)
                    s->defaultRowHeight = 1;
                const int32_t page = std::max(1, s->cellAreaHeight / s->defaultRowHeight);
                setPageStep(page);
                setRange(s->lockedRows, std::max(s->lockedRows, s->maxTopRow));
            }
            m_posPerRow = m_rowsPerPos = 1.0;
        } else {
            // Longer tables share 1000 positions. With maxTopRow 5000 a position is worth 5 rows:
            // position 250 gives row 1250, and row 1250 puts the thumb back at 250.
            m_posPerRow = 1000.0 / s->maxTopRow;
            m_rowsPerPos = s->maxTopRow * 0.001;
            if (s->vScrollMode == 2) {
                setRange(0, 2);
                m_posPerRow = m_rowsPerPos = 1.0;
            } else {
                setPageStep(1);
                setRange(0, 1000);
            }
        }
        ShowIfNeeded();
    }
    if (!isSliderDown())
        setSliderPosition(ThumbOfGrid());
    m_inRefresh = 0;
    update();
}

void CGridVScrollBar::OnGridVScroll(int code, int32_t position)
{
    Scroll(code, position);
}

// ---- Hint window ---------------------------------------------------------------------------

CGridHintWnd::CGridHintWnd(CCellGrid* grid)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_grid(grid)
{
    // Showing the hint must not take the activation, and with it the keyboard, from the grid's
    // window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    hide();
}

void CGridHintWnd::SetText(const QString& text, int redraw)
{
    m_text = text;
    if (redraw)
        update();
}

// Places the hint by its anchor point, given in grid coordinates, and keeps it inside the grid.
// With anchor 0x22, point (583, 200), a width of 40 and a height of 16, the top left corner is
// (543, 192).
void CGridHintWnd::ShowAt(int32_t x, int32_t y, int32_t minWidth)
{
    const QFontMetrics fm(font());
    const int32_t w = std::max(fm.horizontalAdvance(m_text) + 4, minWidth);
    const int32_t h = fm.height();
    GridRect r;
    // The centre bit is tested first, so it wins when an edge bit is set as well. With neither bit
    // the point is the left edge.
    if (m_anchor & 4) {
        r.left = x - w / 2;
    } else if (m_anchor & 2) {
        r.left = x - w;
    } else {
        r.left = x;
    }
    if (m_anchor & 0x20) {
        r.top = y - h / 2;
    } else if (m_anchor & 0x10) {
        r.top = y - h;
    } else {
        r.top = y;
    }
    r.right = r.left + w;
    r.bottom = r.top + h;
    // QRect::right() and bottom() name the last pixel inside, while r ends one past it, hence the
    // + 1 below. Right and bottom are checked last, so a hint larger than the grid sticks out at
    // the left or top.
    const QRect client = m_grid->rect();
    if (r.left < client.left())
        r = {client.left(), r.top, client.left() + w, r.bottom};
    if (r.top < client.top())
        r = {r.left, client.top(), r.right, client.top() + h};
    if (r.right > client.right() + 1)
        r = {client.right() + 1 - w, r.top, client.right() + 1, r.bottom};
    if (r.bottom > client.bottom() + 1)
        r = {r.left, client.bottom() + 1 - h, r.right, client.bottom() + 1};
    // The hint is a top-level window, so its place must be given in screen coordinates.
    const QPoint g = m_grid->mapToGlobal(QPoint(r.left, r.top));
    hide();
    setGeometry(QRect(g, QSize(w, h)));
    show();
    update();
}

void CGridHintWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_backColor));
    p.setPen(ToQColor(m_textColor));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

// ---- Sheet tabs ----------------------------------------------------------------------------

CGridSheetTabs::CGridSheetTabs(CCellGrid* grid, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_bar(new QScrollBar(Qt::Horizontal, this))
{
    // Without mouse tracking, moves arrive only with a button down, and the edge could never be
    // armed before the press.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    m_bar->setFocusPolicy(Qt::NoFocus);
    connect(m_bar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderSingleStepSub && m_scrollOffset > 0)
            m_scrollOffset = std::max(0, m_scrollOffset - 5);
        if (action == QAbstractSlider::SliderSingleStepAdd && m_scrollOffset < m_maxOffset - 5)
            m_scrollOffset += 5;
        update();
    });
}

void CGridSheetTabs::Refresh()
{
    update();
}

// Stores the new width, at least 40, and lays the grid out. The sizing flag is set just for the
// duration of that layout.
void CGridSheetTabs::SetBarWidth(int32_t width)
{
    m_grid->GetSheet()->tabBarWidth = std::max(width, 40);
    m_grid->SetTabBarSizing(1);
    m_grid->LayoutParts();
    m_grid->SetTabBarSizing(0);
}

void CGridSheetTabs::resizeEvent(QResizeEvent*)
{
    const int barWidth = 2 * style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The top pixel row stays free for the black line that paintEvent draws over the bar.
    m_bar->setGeometry(0, 1, barWidth, std::max(0, height() - 1));
}

void CGridSheetTabs::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(GridSysColor(COLOR_BTNFACE)));
    const int r = width() - 1;
    const QColor handle[6] = {Qt::black,
                              ToQColor(GridSysColor(COLOR_BTNSHADOW)),
                              ToQColor(GridSysColor(COLOR_BTNFACE)),
                              ToQColor(GridSysColor(COLOR_BTNFACE)),
                              Qt::white,
                              ToQColor(GridSysColor(COLOR_BTNFACE))};
    // The drag handle is six one-pixel lines, drawn from the right edge inwards.
    for (int i = 0; i < 6; ++i) {
        p.setPen(handle[i]);
        p.drawLine(r - i, 0, r - i, height());
    }
    p.setPen(Qt::black);
    p.drawLine(0, 0, m_bar->width(), 0);
}

void CGridSheetTabs::mouseMoveEvent(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    if (m_edgeDrag) {
        SetBarWidth(std::max(x, 40));
        return;
    }
    // The edge is armed within 7 pixels on either side: at width 200, for x from 193 to 207.
    // mousePressEvent relies on this flag and doesn't measure again.
    m_edgeArmed = std::abs(width() - x) <= 7 ? 1 : 0;
    setCursor(m_edgeArmed ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void CGridSheetTabs::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_edgeArmed) {
        m_edgeDrag = 1;
        return;
    }
    if (event->button() == Qt::RightButton && m_grid->GetSheet()->popupMenuOn) {
        const QPoint g = mapToGlobal(event->position().toPoint());
        const GridPoint sp{g.x(), g.y()};
        m_grid->ShowPopupMenu(-1, 0, &sp, CCellGrid::SheetTabs);
    }
}

void CGridSheetTabs::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_edgeDrag = 0;
}
