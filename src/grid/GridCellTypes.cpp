/*
 * Draws and drives four special cells: check box, drop list, side arrows and sort arrow. They
 * paint borders with the shared helper, then their own marks, then in some cases the text beside
 * them. A check box click or space flips the stored number, writes the cell back and reports to
 * the grid. A drop list puts a list widget over the cell area, and type and widget share m_listCol
 * and m_listRow: the cell being served, -1 for none, -2 after a close without a choice. The widget
 * has itself deleted once closed.
 */
#include "grid/GridCellTypes.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "grid/CellGrid.h"
#include "grid/GridParts.h"

namespace {

// A Windows line: the start pixel drawn, the end pixel not.
void Line(QPainter* dc, int x0, int y0, int x1, int y1)
{
    // The longer axis sets the number of steps, so the line has no gaps. From 0,0 to 4,2 the
    // points are 0,0 then 1,0 then 2,1 and 3,1; equal ends draw nothing.
    const int dx = x1 - x0, dy = y1 - y0;
    const int n = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i < n; ++i) {
        dc->drawPoint(x0 + (n ? dx * i / n : 0), y0 + (n ? dy * i / n : 0));
    }
}

// Each corner is drawn as the start of the next stretch, and the last point is not drawn by its
// own stretch. The frame strokes of the check box therefore name an end one pixel further on.
void Polyline(QPainter* dc, std::initializer_list<QPoint> pts)
{
    const QPoint* prev = nullptr;
    for (const QPoint& p : pts) {
        if (prev != nullptr)
            Line(dc, prev->x(), prev->y(), p.x(), p.y());
        prev = &p;
    }
}

} // namespace

// ---- Check box -------------------------------------------------------------------------

CGridCheckBoxType::CGridCheckBoxType()
{
    m_editAllowed = 0;
    m_textOverflow = 0;
}

GridRect CGridCheckBoxType::InnerRect(const GridRect& rect, const CGridCell* cell) const
{
    GridRect inner = rect;
    const int16_t style = cell->GetBorderStyle();
    CGridSheetInfo* s = Sheet();
    if (s != nullptr && s->gridLines && !(style & 0x3000)) {
        inner.right -= 1;
        inner.bottom -= 1;
    }
    return inner;
}

// Draw and the click test both take the box from here. The side is 12 at most and leaves 3 pixels
// above and below: height 20 gives 12 with offset 4, height 15 gives 9 with offset 3.
GridRect CGridCheckBoxType::GetBoxRect(const GridRect& inner, const CGridCell* cell) const
{
    const int32_t h = inner.Height();
    const int32_t s = std::min(12, h - 6);
    const int32_t offset = (h - s) / 2;
    const int32_t style = cell->GetCellTypeStyle();
    const int16_t align = cell->GetAlignment();
    int32_t x = inner.left + 3, y = inner.top + offset;
    // Style bit 4 means no label, and only then does the alignment move the box; otherwise it
    // stays at the left with the label after it.
    if (style & 4) {
        if (align & 4) {
            x = inner.left + inner.Width() / 2 - s / 2;
        } else if (align & 2) {
            x = inner.right - s - 6;
        }
        if (align & 8) {
            y = inner.top + 3;
        } else if (align & 0x10) {
            y = inner.bottom - s - 6;
        }
    }
    return {x, y, x + s, y + s};
}

// Changes only the cell passed in; the caller has to write it back. The second modulo brings
// negative numbers into range: with three states 2 gives (2 + 3 + 1) % 3 = 0, and -1 gives (-1 + 3
// + 1) % 3 = 0.
int CGridCheckBoxType::Toggle(CGridCell* cell) const
{
    const int32_t value = static_cast<int32_t>(cell->GetNumber());
    const int32_t states = (cell->GetCellTypeStyle() & 0x2000) ? 3 : 2;
    const int32_t next = ((value % states) + states + 1) % states;
    cell->SetNumber(next);
    return next;
}

// Acts on the release, and only inside the box; any other click answers 0 and stays with the grid.
// Style and alignment come from the display read, since a column default may have set them.
int CGridCheckBoxType::OnCellLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point)
{
    if (m_grid == nullptr)
        return 0;
    CGridCell shown;
    m_grid->ReadCellForDisplay(col, row, &shown);
    if (shown.GetReadOnly() || down)
        return 0;
    const GridRect box = GetBoxRect(InnerRect(*rect, &shown), &shown);
    if (!box.Contains(point->x, point->y))
        return 0;
    // Only the new value is stored, as the space key does: the column defaults
    // of the display read stay defaults instead of being written into the cell.
    const int value = ToggleStored(col, row, shown);
    m_grid->OnCellTypeEvent(m_id, col, row, CCellGrid::EvCheckToggled, value);
    m_grid->RepaintCell(col, row);
    return 1;
}

// Works on two reads of the cell: the number to toggle comes from the displayed one, because that
// is the state on the screen, but only the stored one is written.
int CGridCheckBoxType::ToggleStored(int32_t col, int32_t row, const CGridCell& shown)
{
    CGridCell stored;
    m_grid->ReadCell(col, row, &stored);
    CGridCell work;
    work.SetCellTypeStyle(stored.IsPropertySet(GCP_CELLTYPESTYLE) ? stored.GetCellTypeStyle()
                                                                  : shown.GetCellTypeStyle());
    work.SetNumber(shown.GetNumber());
    const int value = Toggle(&work);
    // The value is written as the column shows numbers (its decimals), without
    // storing the decimals themselves.
    const bool hadDecimals = stored.IsPropertySet(GCP_DECIMALS);
    if (!hadDecimals && shown.IsPropertySet(GCP_DECIMALS)) {
        stored.SetNumberDecimals(shown.GetNumberDecimals());
        stored.SetNumber(value);
        stored.SetPropertyFlags(stored.GetPropertyFlags() & ~GCP_DECIMALS);
    } else {
        stored.SetNumber(value);
    }
    m_grid->WriteCell(col, row, &stored);
    return value;
}

// Passes down as 1, which OnCellLButton turns away, so this answers 0 and changes no value.
int CGridCheckBoxType::OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point)
{
    return OnCellLButton(col, row, 1, rect, point);
}

int CGridCheckBoxType::OnCellChar(int32_t col, int32_t row, uint32_t* key)
{
    if (*key != 32 || m_grid == nullptr)
        return 0;
    CGridCell shown;
    m_grid->ReadCellForDisplay(col, row, &shown);
    if (shown.GetReadOnly())
        return 1;
    CGridCell stored;
    m_grid->ReadCell(col, row, &stored);
    if (stored.GetReadOnly())
        return 1;
    const int value = ToggleStored(col, row, shown);
    m_grid->RepaintCell(col, row);
    m_grid->OnCellTypeEvent(m_id, col, row, CCellGrid::EvCheckToggled, value);
    return 1;
}

void CGridCheckBoxType::FillPattern(QPainter* dc, const GridRect& rect)
{
    if (rect.IsEmpty())
        return;
    QImage pattern(8, 8, QImage::Format_RGB32);
    const QRgb face = ToQColor(GridSysColor(COLOR_BTNFACE)).rgb();
    const QRgb light = ToQColor(GridSysColor(COLOR_BTNHIGHLIGHT)).rgb();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            pattern.setPixel(x, y, ((x + y) & 1) ? light : face);
    }
    dc->fillRect(rect.ToQRect(), QBrush(pattern));
}

void CGridCheckBoxType::Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
                             int current)
{
    GridRect inner;
    DrawBorders(dc, rect, &inner, cell);
    const GridRect box = GetBoxRect(inner, cell);
    const int32_t s = box.Width();
    CGridSheetInfo* sheet = Sheet();
    const bool highlight = selected || (current && sheet != nullptr && (sheet->highlightFlags & 2));
    dc->fillRect(inner.ToQRect(), ToQColor(highlight ? cell->GetHighlightBackColor() : cell->GetBackColor()));
    const int32_t value = static_cast<int32_t>(cell->GetNumber());
    const int32_t style = cell->GetCellTypeStyle();
    // An inner height under 12 gives a side below 6; such a cell gets its background and label but
    // no box.
    if (s >= 6) {
        const int L = box.left, T = box.top, R = box.right - 1, B = box.bottom - 1;
        const QColor grey(225, 225, 225), shadow = ToQColor(GridSysColor(COLOR_BTNSHADOW)),
                                          face = ToQColor(GridSysColor(COLOR_BTNFACE));
        GridRect in;
        // Four L-shaped strokes build two nested one-pixel frames, in different colours for 0x100
        // and 0x200; with both bits set 0x100 wins. What is left for the mark starts two pixels
        // in.
        if (style & 0x300) {
            const bool first = style & 0x100;
            dc->setPen(first ? grey : shadow);
            Polyline(dc, {{L, B}, {L, T}, {R + 1, T}});
            dc->setPen(first ? shadow : Qt::black);
            Polyline(dc, {{R, T}, {R, B}, {L - 1, B}});
            dc->setPen(first ? face : grey);
            Polyline(dc, {{R - 1, T + 1}, {R - 1, B - 1}, {L, B - 1}});
            dc->setPen(first ? Qt::black : face);
            Polyline(dc, {{L + 1, B - 1}, {L + 1, T + 1}, {R, T + 1}});
            in = {L + 2, T + 2, R - 1, B - 1};
        } else {
            dc->setPen(Qt::black);
            dc->setBrush(Qt::NoBrush);
            dc->drawRect(QRect(L, T, s - 1, s - 1));
            in = {L + 1, T + 1, R, B};
        }
        if (value > 1 || cell->GetReadOnly()) {
            FillPattern(dc, in);
        } else {
            dc->fillRect(in.ToQRect(), ToQColor(GridSysColor(COLOR_WINDOW)));
        }
        if (value > 0) {
            dc->setPen(value > 1 ? QColor(225, 225, 225) : QColor(Qt::black));
            int l = in.left, t = in.top, r = in.right, b = in.bottom;
            // 0x1000 chooses the tick, its absence the cross. Boxes of 10 to 12 pixels get extra
            // strokes beside the first ones to make the mark thicker.
            if (style & 0x1000) {
                Polyline(dc, {{l + 2, b - 4}, {l + 4, b - 2}, {r + 3, t - 1}});
                if (s > 9) {
                    Polyline(dc, {{l + 2, b - 5}, {l + 4, b - 3}, {r + 3, t - 2}});
                    Line(dc, l + 5, b - 2, r + 4, t - 1);
                    Line(dc, l + 2, b - 6, l + 5, b - 3);
                }
            } else {
                r -= 2;
                b -= 2;
                l += 1;
                t += 1;
                Line(dc, l, t, r + 1, b + 1);
                Line(dc, l, b, r + 1, t - 1);
                if (s > 9) {
                    Line(dc, l + 1, t, r + 1, b);
                    Line(dc, l, b - 1, r, t - 1);
                    Line(dc, l, t + 1, r, b + 1);
                    Line(dc, l + 1, b, r + 1, t);
                }
            }
        }
    }
    if (!(style & 4)) {
        GridRect text = inner;
        text.left = inner.left + s + 6;
        const int saved = m_drawLabel;
        // DrawText reads this switch from the type object, so the old value has to be put back for
        // the next caller.
        m_drawLabel = 1;
        if (!text.IsEmpty())
            DrawText(dc, &text, 0, col, row, cell, selected, current);
        m_drawLabel = saved;
    }
}

// ---- Drop list ----------------------------------------------------------------------------

CGridDropListType::CGridDropListType()
{
    m_textOverflow = 0;
}

// An open list keeps a pointer to this type, so it must go before the type does.
CGridDropListType::~CGridDropListType()
{
    if (m_list)
        delete m_list.data();
}

int CGridDropListType::AdjustEditRect(GridRect* rect)
{
    rect->right -= m_buttonWidth + 1;
    return 0;
}

// A press on the button strip opens the list or, on the cell already being served, closes it, and
// answers 1. A press elsewhere answers 0 and so stays with the grid.
int CGridDropListType::OnCellLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point)
{
    if (down) {
        if (point->x > rect->right - m_buttonWidth) {
            if (!(m_listCol == col && m_listRow == row)) {
                m_buttonRect = {rect->right - m_buttonWidth, rect->top, rect->right, rect->bottom};
                m_buttonPressed = 1;
                m_listCol = col;
                m_listRow = row;
                m_grid->RepaintCell(col, row);
                OpenList();
            } else {
                // Cleared before Close, which would otherwise turn a served cell into the -2 mark.
                m_listCol = m_listRow = -1;
                if (m_list)
                    m_list->Close(false);
            }
            return 1;
        }
        if (m_listCol == -2 && m_listRow == -2)
            m_listCol = m_listRow = -1;
        return 0;
    }
    if (m_buttonPressed) {
        m_buttonPressed = 0;
        m_grid->RepaintCell(col, row);
        return 1;
    }
    return 0;
}

int CGridDropListType::OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point)
{
    if (point->x > rect->right - m_buttonWidth)
        return OnCellLButton(col, row, 1, rect, point);
    return 0;
}

// While the left button is held, the drawn button goes down or up as the pointer enters or leaves
// it, with a repaint only on a change.
int CGridDropListType::OnCellMouseMove(int32_t, int32_t, GridPoint* point, uint32_t keyFlags)
{
    if (!(keyFlags & MK_LBUTTON))
        return 1;
    const int inside = m_buttonRect.Contains(point->x, point->y) ? 1 : 0;
    if (inside != m_buttonPressed) {
        m_buttonPressed = inside;
        if (m_listCol >= 0 && m_listRow >= 0)
            m_grid->RepaintCell(m_listCol, m_listRow);
    }
    return 0;
}

int CGridDropListType::OnCellKeyDown(int32_t, int32_t, uint32_t* key)
{
    const bool ctrl = (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    if (*key == VK_RETURN || (*key == VK_DOWN && ctrl)) {
        OpenList();
        *key = 0;
        return 1;
    }
    return 0;
}

// The Return that opened the list can also arrive as a character; answering 1 keeps the grid from
// acting on it.
int CGridDropListType::OnCellChar(int32_t, int32_t, uint32_t* key)
{
    return *key == '\r' ? 1 : 0;
}

// Without this reset the next press on the same button would count as a closing one.
void CGridDropListType::OnCellFocusLost(int32_t, int32_t, CGridCell*)
{
    m_listCol = -1;
    m_listRow = -1;
}

void CGridDropListType::Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
                             int current)
{
    CGridSheetInfo* s = Sheet();
    const bool isCurrent = s != nullptr && col == s->curCol && row == s->curRow;
    if ((cell->GetCellTypeStyle() & 0x200) && !isCurrent) {
        CGridCellType::Draw(dc, rect, col, row, cell, selected, current);
        return;
    }
    GridRect inner;
    DrawBorders(dc, rect, &inner, cell);
    GridRect button{std::max(inner.left, inner.right - m_buttonWidth), inner.top, inner.right, inner.bottom};
    CGridCell look;
    // A scratch cell lends only its border style, so DrawBorders paints the button's frame too:
    // 0x1000 sunken, 0x2000 raised.
    look.SetBorderStyle((m_buttonPressed && isCurrent) ? 0x1000 : 0x2000);
    GridRect buttonInner;
    DrawBorders(dc, &button, &buttonInner, &look);
    dc->fillRect(buttonInner.ToQRect(), ToQColor(GridSysColor(COLOR_BTNFACE)));
    dc->fillRect(QRect(button.left - 1, inner.top, 1, inner.Height()), ToQColor(GridSysColor(COLOR_BTNFACE)));
    // The arrow is three rows of 5, 3 and 1 pixels, centred: with a button width of 15 it starts
    // (15 - 5) / 2 = 5 pixels in.
    const int x0 = button.left + (m_buttonWidth - 5) / 2;
    const int y0 = inner.top + (inner.Height() - 3) / 2;
    dc->fillRect(QRect(x0, y0, 5, 1), Qt::black);
    dc->fillRect(QRect(x0 + 1, y0 + 1, 3, 1), Qt::black);
    dc->fillRect(QRect(x0 + 2, y0 + 2, 1, 1), Qt::black);
    GridRect text{inner.left, inner.top, button.left - 1, inner.bottom};
    if (!text.IsEmpty())
        DrawText(dc, &text, 0, col, row, cell, selected, current);
}

// Serves the sheet's current cell and answers 0 only when a new list was opened. The grid gets the
// address of the choices twice: before the label is split, so entries added then come first, and
// after it, when the whole list can be changed. The address is good only during these calls.
int CGridDropListType::OpenList()
{
    if (m_list && m_list->IsOpen())
        return 1;
    CGridSheetInfo* s = Sheet();
    if (m_grid == nullptr || s == nullptr || s->curCol < 0 || s->curRow < 0)
        return 1;
    m_listCol = s->curCol;
    m_listRow = s->curRow;
    QStringList choices;
    m_grid->OnCellTypeEvent(m_id, m_listCol, m_listRow, CCellGrid::EvListFilling, reinterpret_cast<intptr_t>(&choices));
    CGridCell cell;
    m_grid->ReadCellForDisplay(m_listCol, m_listRow, &cell);
    if (const QString* label = cell.GetLabelPtr()) {
        // Every piece ended by a line feed is a choice; text after the last one is not.
        qsizetype start = 0;
        for (qsizetype i = 0; i < label->size(); ++i) {
            if ((*label)[i] == u'\n') {
                choices << label->mid(start, i - start);
                start = i + 1;
            }
        }
    }
    m_grid->OnCellTypeEvent(m_id, m_listCol, m_listRow, CCellGrid::EvListFilled, reinterpret_cast<intptr_t>(&choices));
    QFont font =
        cell.GetFont() != nullptr ? *cell.GetFont() : (s->defaultFont != nullptr ? *s->defaultFont : m_grid->font());
    // QFont::pixelSize() is -1 for a point-sized font: measure instead.
    const int lineHeight = std::max(1, QFontMetrics(font).height());
    GridRect cellRect;
    m_grid->GetCellRect(m_listCol, m_listRow, &cellRect);
    // Room is made for at most 15 entries plus one spare line: 20 choices at a line height of 16
    // make 16 * 16 + 2 = 258 pixels.
    const int lines = std::min<int>(static_cast<int>(choices.size()), 15) + 1;
    GridRect r{cellRect.left + 10, cellRect.bottom, cellRect.right + 10, cellRect.bottom + lines * lineHeight + 2};
    const int32_t W = s->cellAreaWidth, H = s->cellAreaHeight;
    if (r.bottom > H) {
        // Moves up by the overrun, but by no more than r.top. With H at 300, 250 to 350 becomes
        // 200 to 300; with a top of 30 and the same overrun it moves by 30 only.
        const int32_t d = std::min(r.bottom - H, r.top);
        r.top -= d;
        r.bottom -= d;
    }
    if (r.right > W) {
        const int32_t d = std::min(r.right - W, r.left);
        r.left -= d;
        r.right -= d;
    }
    auto* list = new CGridDropListBox(m_grid, this, m_grid->GetCellArea());
    m_list = list;
    list->setFont(font);
    list->setGeometry(r.ToQRect());
    list->addItems(choices);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSizeHint(QSize(0, lineHeight));
    list->show();
    list->raise();
    list->setFocus(Qt::OtherFocusReason);
    // The list opens on the cell's value: that entry is marked and in view.
    // Without one no entry is (a list taking the focus makes its first entry current).
    const QString* value = cell.GetTextPtr();
    const int at = value != nullptr ? static_cast<int>(choices.indexOf(*value)) : -1;
    if (at >= 0) {
        list->setCurrentRow(at);
        list->scrollToItem(list->item(at));
    } else {
        // This also drops the current entry, so Return closes the list instead of choosing the
        // first one.
        list->selectionModel()->clear();
    }
    m_buttonPressed = 0;
    m_grid->RepaintCell(m_listCol, m_listRow);
    return 0;
}

CGridDropListBox::CGridDropListBox(CCellGrid* grid, CGridDropListType* type, QWidget* parent)
    : QListWidget(parent), m_grid(grid), m_type(type)
{
    setObjectName(QString::number(CCellGrid::IdDropList));
    setUniformItemSizes(true);
    setFrameShape(QFrame::Box);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Hiding the list and moving the focus can bring in focusOutEvent, which calls Close again;
// m_closing ends that second call at once.
void CGridDropListBox::Close(bool chosen)
{
    if (m_closing || m_grid->IsDestroying())
        return;
    m_closing = 1;
    m_open = 0;
    if (!chosen && m_type->m_listCol >= 0) {
        m_type->m_listCol = -2;
        m_type->m_listRow = -2;
    }
    hide();
    // Close runs inside the list's own event handlers, so the object must outlive the call;
    // deleteLater waits for the event loop.
    deleteLater();
    if (m_grid->GetCellArea()->isVisible())
        m_grid->GetCellArea()->setFocus(Qt::OtherFocusReason);
    m_grid->GetCellArea()->update();
}

// Reports the row first, then the text by address, so a handler can alter it; only a nonzero
// answer stores it. The stored cell is read before the write, so its other properties are kept.
void CGridDropListBox::ChooseSelection()
{
    QListWidgetItem* item = currentItem();
    if (item == nullptr)
        return;
    const int32_t col = m_type->m_listCol, row = m_type->m_listRow;
    QString text = item->text();
    m_grid->OnCellTypeEvent(m_type->GetId(), col, row, CCellGrid::EvListSelChanged, currentRow());
    if (m_grid->OnCellTypeEvent(m_type->GetId(), col, row, CCellGrid::EvListChosen,
                                reinterpret_cast<intptr_t>(&text)) != 0) {
        CGridCell cell;
        m_grid->ReadCell(col, row, &cell);
        cell.SetText(text);
        m_grid->WriteCell(col, row, &cell);
        m_grid->RepaintCell(col, row);
    }
    m_type->m_listCol = m_type->m_listRow = -1;
    Close(true);
}

bool CGridDropListBox::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Handled here because QWidget moves the focus on Tab before keyPressEvent would get to
        // decide, and a lost focus would close the list.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
            return true;
    }
    return QListWidget::event(event);
}

void CGridDropListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Close(false);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (currentItem() != nullptr && currentItem()->isSelected()) {
            ChooseSelection();
        } else {
            Close(false);
        }
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CGridDropListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    // The base class has dealt with the release by now. itemAt rules out one on the empty area
    // below the entries.
    if (m_open && currentItem() != nullptr && itemAt(event->position().toPoint()) != nullptr)
        ChooseSelection();
}

void CGridDropListBox::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    // A popup or a switch to another window leaves the list open; other losses of focus close it
    // without a choice.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    Close(false);
}

// ---- Side arrows and sort arrow --------------------------------------------------------------

void CGridSideArrowType::Draw(QPainter* dc, GridRect* rect, int32_t, int32_t, CGridCell* cell, int selected,
                              int current)
{
    GridRect inner;
    DrawBorders(dc, rect, &inner, cell);
    CGridSheetInfo* s = Sheet();
    const bool highlight = selected || (current && s != nullptr && (s->highlightFlags & 2));
    dc->fillRect(inner.ToQRect(), ToQColor(highlight ? cell->GetHighlightBackColor() : cell->GetBackColor()));
    if (inner.Width() <= 3)
        return;
    dc->setPen(ToQColor(highlight ? cell->GetHighlightTextColor() : cell->GetTextColor()));
    const int x = inner.left + inner.Width() / 2, y = inner.top + inner.Height() / 2;
    const int32_t style = cell->IsPropertySet(GCP_CELLTYPESTYLE) ? cell->GetCellTypeStyle() : 0x10;
    // Columns of 7, 5, 3 and 1 pixels make a solid triangle; ox is the second column, and left
    // mirrors it.
    auto right = [&](int ox) {
        Line(dc, ox - 1, y - 3, ox - 1, y + 4);
        Polyline(dc, {{ox, y - 2}, {ox, y + 2}, {ox + 2, y}, {ox + 1, y - 1}, {ox + 1, y + 1}});
    };
    auto left = [&](int ox) {
        Line(dc, ox + 1, y - 3, ox + 1, y + 4);
        Polyline(dc, {{ox, y - 2}, {ox, y + 2}, {ox - 2, y}, {ox - 1, y - 1}, {ox - 1, y + 1}});
    };
    // The first matching bit wins. 0x40 and 0x80 draw two arrows, 3 pixels either side of the
    // middle.
    if (style == 0 || (style & 0x10)) {
        right(x);
    } else if (style & 0x20) {
        left(x);
    } else if (style & 0x40) {
        right(x + 3);
        right(x - 3);
    } else if (style & 0x80) {
        left(x + 3);
        left(x - 3);
    }
}

void CGridSortArrowType::Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
                              int current)
{
    GridRect inner;
    DrawBorders(dc, rect, &inner, cell);
    dc->fillRect(inner.ToQRect(), ToQColor(cell->GetBackColor()));
    const int32_t w = static_cast<int32_t>(m_arrowWidth * m_scale);
    GridRect arrow{inner.right - w, inner.top, inner.right, inner.bottom};
    // In a column narrower than the arrow it starts at the left edge with its unscaled width,
    // which leaves no room for text, so none is drawn.
    if (arrow.left < inner.left)
        arrow = {inner.left, inner.top, inner.left + m_arrowWidth, inner.bottom};
    const int h = inner.Height();
    const int ym = inner.top + h / 2;
    // A quarter of the arrow width is the unit, limited by the height: with 16 it is 4, the base
    // runs from 4 to 12 and the tip lies at 8, 8 pixels from the base.
    int l = m_arrowWidth / 4;
    if (l >= h)
        l = h - 1;
    // 0x10 points up: y grows downwards, so the base is at ym + l and the tip at ym - l. Two sides
    // are white and the left one black; the arrow pointing down has two black and one white.
    if (cell->GetCellTypeStyle() & 0x10) {
        dc->setPen(Qt::white);
        Polyline(dc, {{arrow.left + l, ym + l}, {arrow.right - l, ym + l}, {arrow.left + 2 * l, ym - l}});
        dc->setPen(Qt::black);
        Line(dc, arrow.left + 2 * l, ym - l, arrow.left + l, ym + l);
    } else {
        dc->setPen(Qt::black);
        Polyline(dc, {{arrow.right - l, ym - l}, {arrow.left + l, ym - l}, {arrow.left + 2 * l, ym + l}});
        dc->setPen(Qt::white);
        Line(dc, arrow.left + 2 * l, ym + l, arrow.right - l, ym - l);
    }
    GridRect text{inner.left, inner.top, arrow.left > inner.left ? arrow.left : inner.left, inner.bottom};
    if (!text.IsEmpty())
        DrawText(dc, &text, 0, col, row, cell, selected, current);
}
