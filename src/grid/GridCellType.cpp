/*
 * Paints a plain text cell and gives derived cell types the pieces to build their own look. Draw
 * first lets DrawBorders paint the edges and hand back the rectangle left inside, then DrawText
 * fills that with background, picture and text. An empty cell may instead show the continuation of
 * a long text from a column to its left, which FindOverflowSource looks up. Sheet settings and
 * fonts are fetched through the grid pointer on each call, with fallbacks while no grid is set.
 */
#include "grid/GridCellType.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "grid/CellGrid.h"

CGridSheetInfo* CGridCellType::Sheet() const
{
    return m_grid != nullptr ? m_grid->GetSheet() : nullptr;
}

QFont CGridCellType::CellFont(const CGridCell* cell) const
{
    if (cell != nullptr && cell->GetFont() != nullptr)
        return *cell->GetFont();
    if (CGridSheetInfo* s = Sheet(); s != nullptr && s->defaultFont != nullptr)
        return *s->defaultFont;
    return m_grid != nullptr ? m_grid->font() : QFont();
}

// An alignment set on the cell decides alone: bit 1 must be on, so 0x21 passes and 0x24 does not.
// Without one, the style must be 0 and the cell not joined. Draw asks this for the empty cell and
// FindOverflowSource for the cell that owns the text, so both ends must agree.
int CGridCellType::CanTakeOverflow(const CGridCell* cell) const
{
    if (cell->IsPropertySet(GCP_ALIGNMENT))
        return (cell->GetAlignment() & 0x1) ? m_textOverflow : 0;
    if (cell->GetCellTypeStyle() == 0 && !cell->IsPropertySet(GCP_JOIN))
        return m_textOverflow;
    return 0;
}

void CGridCellType::Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
                         int current)
{
    CGridSheetInfo* s = Sheet();
    GridRect inner;
    if (s != nullptr && s->textOverflow && CanTakeOverflow(cell) && cell->GetTextLength() == 0) {
        int32_t sourceCol = col;
        CGridCell source;
        const int offset = FindOverflowSource(dc, col, row, &sourceCol, &source);
        if (offset != 0) {
            DrawBorders(dc, rect, &inner, cell);
            dc->save();
            dc->setClipRect(inner.ToQRect(), Qt::IntersectClip);
            // The neighbour's text runs on over this cell's own background.
            if (cell->IsPropertySet(GCP_BACKCOLOR))
                source.SetBackColor(cell->GetBackColor());
            // sourceCol is passed instead of col so that the live-column test in DrawText is made
            // for the column that owns the text.
            DrawText(dc, &inner, offset, sourceCol, row, &source, selected, current);
            dc->restore();
            return;
        }
    }
    DrawBorders(dc, rect, &inner, cell);
    DrawText(dc, &inner, 0, col, row, cell, selected, current);
}

// Each side is painted inside what the earlier ones left, and inner shrinks by its width, so the
// caller gets the area free for content. Bits 1, 2, 4 and 8 give one pixel at left, top, right and
// bottom; the same bits shifted by 4 give two pixels, by 8 three. Style 0x21 in 0,0,100,20 with
// grid lines on leaves 1,2,99,19.
void CGridCellType::DrawBorders(QPainter* dc, const GridRect* rect, GridRect* inner, CGridCell* cell)
{
    CGridSheetInfo* s = Sheet();
    *inner = *rect;
    const int16_t style = cell->GetBorderStyle();
    const bool frame3d = (style & 0x3000) != 0;
    const bool gridLines = s != nullptr && s->gridLines && !frame3d;
    const QPen* pen = cell->GetBorderPen();
    const QColor lineColor =
        pen != nullptr ? pen->color() : (s != nullptr ? s->gridLinePen.color() : QColor(220, 220, 220));
    auto band = [&](int side, int width, const QColor& color) {
        if (width <= 0 || inner->IsEmpty())
            return;
        switch (side) {
        case 0:
            dc->fillRect(QRect(inner->left, inner->top, width, inner->Height()), color);
            inner->left += width;
            break;
        case 1:
            dc->fillRect(QRect(inner->left, inner->top, inner->Width(), width), color);
            inner->top += width;
            break;
        case 2:
            dc->fillRect(QRect(inner->right - width, inner->top, width, inner->Height()), color);
            inner->right -= width;
            break;
        default:
            dc->fillRect(QRect(inner->left, inner->bottom - width, inner->Width(), width), color);
            inner->bottom -= width;
            break;
        }
    };
    for (int side = 0; side < 4; ++side) {
        const int bit = 1 << side;
        int w1 = (style & bit) ? 1 : 0;
        // Grid lines go only on the right and bottom, which leaves one line between two
        // neighbours.
        if (side >= 2 && gridLines)
            w1 = 1;
        band(side, w1, lineColor);
        band(side, (style & (bit << 4)) ? 2 : 0, lineColor);
        band(side, (style & (bit << 8)) ? 3 : 0, lineColor);
    }
    if (frame3d && m_grid != nullptr) {
        const int fw = s != nullptr ? s->frame3dWidth : 1;
        const QColor dark = m_grid->DarkPen().color();
        const QColor light = m_grid->LightPen().color();
        const bool sunken = (style & 0x1000) != 0;
        const QColor topLeft = sunken ? dark : light;
        const QColor bottomRight = sunken ? light : dark;
        for (int i = 0; i < fw; ++i) {
            band(0, 1, topLeft);
            band(1, 1, topLeft);
            band(2, 1, bottomRight);
            band(3, 1, bottomRight);
        }
    }
}

// Scales the picture to the full height, keeps its proportions and returns the width used, by
// which DrawText moves its left edge. A 32 by 16 picture in a height of 20 becomes 40 wide.
int CGridCellType::DrawBitmap(QPainter* dc, const QPixmap* bitmap, GridRect* rect, GridColor back)
{
    if (bitmap == nullptr || bitmap->isNull() || rect->IsEmpty())
        return 0;
    const int h = rect->Height();
    const int w = bitmap->height() > 0 ? bitmap->width() * h / bitmap->height() : 0;
    dc->fillRect(QRect(rect->left, rect->top, w, h), ToQColor(back));
    dc->drawPixmap(QRect(rect->left, rect->top, w, h), *bitmap);
    return w;
}

// Style bit 2 wraps the text, bit 4 cuts it with an ellipsis, and otherwise it is one clipped
// line. xOffset is 0 for a cell's own text and negative for overflow.
void CGridCellType::DrawText(QPainter* dc, GridRect* rect, int xOffset, int32_t col, int32_t, CGridCell* cell,
                             int selected, int current)
{
    CGridSheetInfo* s = Sheet();
    const int32_t margin = s != nullptr ? s->textMargin : 4;
    const int32_t style = cell->GetCellTypeStyle();
    QString text;
    if (m_drawLabel || style == 8) {
        if (const QString* l = cell->GetLabelPtr())
            text = *l;
    } else if (const QString* t = cell->GetTextPtr()) {
        text = *t;
    }
    const int16_t align = cell->GetAlignment();
    const bool highlight = selected || (current && s != nullptr && (s->highlightFlags & 2));
    const QColor fore = ToQColor(highlight ? cell->GetHighlightTextColor() : cell->GetTextColor());
    const QColor back = ToQColor(highlight ? cell->GetHighlightBackColor() : cell->GetBackColor());
    GridRect r = *rect;
    if (r.IsEmpty())
        return;
    if (const QPixmap* bmp = cell->GetBitmap())
        r.left += DrawBitmap(dc, bmp, &r, highlight ? cell->GetHighlightBackColor() : cell->GetBackColor());
    const QFont font = CellFont(cell);
    dc->setFont(font);
    const QFontMetrics fm(font);
    // The fill comes before the empty-text return, so blank cells get their background too.
    dc->fillRect(r.ToQRect(), back);
    if (text.isEmpty())
        return;
    // A live value wider than its column (which keeps its width) ends in
    // "…", so that a cut number never reads as another one.
    if (m_grid != nullptr && m_grid->IsLiveColumn(col) && (style & 6) == 0) {
        const int room = std::max(0, r.Width() - 2 * margin);
        if (fm.horizontalAdvance(text) > room)
            text = fm.elidedText(text, Qt::ElideRight, room);
    }
    dc->setPen(fore);
    const int low = style & 0xFF;
    if (low & 2) {
        GridRect t = r;
        int flags = Qt::TextWordWrap;
        if (align & 4) {
            flags |= Qt::AlignHCenter;
        } else if (align & 2) {
            flags |= Qt::AlignRight;
            t.right -= margin + xOffset;
        } else {
            t.left += margin + xOffset;
        }
        if (!t.IsEmpty())
            dc->drawText(t.ToQRect(), flags, text);
        return;
    }
    if (low & 4) {
        GridRect t = r;
        t.left += 3;
        if (!t.IsEmpty()) {
            dc->drawText(t.ToQRect(), Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop,
                         fm.elidedText(text, Qt::ElideRight, t.Width()));
        }
        return;
    }
    const int tw = fm.horizontalAdvance(text);
    const int th = fm.height();
    int x;
    if (align & 4) {
        // Text wider than the cell gets a negative half, (50 - 80) / 2 = -15, and the clip below
        // cuts both ends alike.
        x = r.left + (r.Width() - tw) / 2;
    } else if (align & 2) {
        x = r.right - margin - tw;
    } else {
        // For overflow with left 100, margin 4 and offset -50 the text starts at 54, then one
        // pixel less, 53.
        x = r.left + margin + xOffset;
        if (xOffset < 0)
            --x;
    }
    int y;
    if (align & 0x20) {
        y = r.top + (r.Height() - th) / 2;
    } else if (align & 0x10) {
        y = r.bottom - th - 1;
    } else {
        y = r.top + 1;
    }
    dc->save();
    dc->setClipRect(r.ToQRect(), Qt::IntersectClip);
    dc->drawText(QPoint(x, y + fm.ascent()), text);
    dc->restore();
}

// Returns minus the distance from the source column's left edge to this cell's, or 0 when no text
// reaches here; sourceCol is set only in the first case, while sourceCell may be overwritten in
// both. With widths 40 and 30 before this column, a text needing 100 gives -70, one needing 60
// gives 0.
int CGridCellType::FindOverflowSource(QPainter*, int32_t col, int32_t row, int32_t* sourceCol, CGridCell* sourceCell)
{
    CGridSheetInfo* s = Sheet();
    if (s == nullptr || m_grid == nullptr || !s->textOverflow || col <= 0 || col >= s->colCount)
        return 0;
    int32_t c = col;
    if (s->dataSource->GetPrevNonBlankColumn(&c, row) != 0 || c < 0 || c >= col)
        return 0;
    m_grid->ReadCellForDisplay(c, row, sourceCell);
    const QString* text = sourceCell->GetTextPtr();
    if (text == nullptr || text->isEmpty())
        return 0;
    const int32_t need = s->textMargin + QFontMetrics(CellFont(sourceCell)).horizontalAdvance(*text);
    // Overflow is a setting of the type, so the source's own type is asked, not this one.
    CGridCellType* sourceType = m_grid->GetCellTypeById(sourceCell->GetCellType());
    if (s->columns[static_cast<size_t>(c)].width >= need || !sourceType->CanTakeOverflow(sourceCell))
        return 0;
    int64_t sum = 0;
    int32_t i = c;
    while (i < col && sum < need)
        sum += s->columns[static_cast<size_t>(i++)].width;
    if (i != col || sum >= need)
        return 0;
    *sourceCol = c;
    m_scale = 1.0;
    return -static_cast<int>(sum * m_scale);
}

// Adds 6 to the width and 2 to the height; a cell with no text counts as 3 by 3. A 32 by 16
// picture adds 32 * 7 / 16 + 6 = 20, so beside a text of 50 by 15 the result is 76 by 17.
void CGridCellType::GetBestSize(QPainter*, GridSize* size, CGridCell* cell)
{
    const QFontMetrics fm(CellFont(cell));
    int tw = 3, th = 3;
    if (const QString* t = cell->GetTextPtr(); t != nullptr && !t->isEmpty()) {
        tw = fm.horizontalAdvance(*t);
        th = fm.height();
    }
    int bmp = 0;
    if (const QPixmap* b = cell->GetBitmap(); b != nullptr && b->height() > 0)
        bmp = b->width() * 7 / b->height() + 6;
    size->cx = bmp + tw + 6;
    size->cy = th + 2;
}
