#pragma once
// The child windows of a grid: cell area, column and row headings, corner
// button, both scroll bars, the hint window and the sheet tabs. They keep no
// cell data: everything is read through the grid and its current sheet.
#include <QRegion>
#include <QScrollBar>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "grid/GridCell.h"
#include "grid/GridSheet.h"
#include "grid/GridTypes.h"
#include "platform/qt/HeldInput.h"

class CCellGrid;
class CGridCellType;
class QMouseEvent;
class QPainter;

class CGridCellArea : public QWidget, public platform::IHeldItems {
public:
    CGridCellArea(CCellGrid* grid, QWidget* parent);
    QString HeldItemAt(const QPoint& pos) const override;

    void RepaintCell(int32_t col, int32_t row);
    void RepaintRow(int32_t row);
    void RepaintColumn(int32_t col);
    void RepaintRange(int32_t startCol, int32_t startRow, int32_t endCol, int32_t endRow);
    // Draws what the redraw list holds (plus the old and new current cell) at once.
    void UpdateNow();
    int SetBackBufferMode(int mode);
    CGridRedrawList& RedrawList() { return m_redraw; }
    int HasFocusFlag() const { return m_hasFocus; }
    // One drawing pass of the listed cells that meet `region` (all when null).
    void DrawCells(QPainter* dc, const QRegion* region = nullptr);
    // Marker line drawn over the cells while a heading edge is dragged.
    void SetMarker(const GridRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void HandleKeyDown(uint32_t key, Qt::KeyboardModifiers mods);
    void HandleChar(uint32_t ch);
    // Where a mouse event hit: the cell (col and row -1 off the cells) and
    // its type, read for display; type null off the cells.
    struct MouseHit {
        GridPoint pt;
        int32_t col = -1;
        int32_t row = -1;
        GridRect rc;
        CGridCellType* type = nullptr;
    };
    // `readType` false: only the cell; the caller moves there before reading.
    MouseHit HitAt(const QMouseEvent* event, bool readType = true);
    CGridCellType* TypeOfCell(int32_t col, int32_t row);
    void DragStep(int32_t x, int32_t y);
    QRegion RegionOfList() const;

    CCellGrid* m_grid;
    CGridRedrawList m_redraw;
    int m_backBufferMode = 0;
    CGridCell m_scratch;
    int m_keyRepeat = 0;
    int m_hasFocus = 0;
    int m_typeOwnsMouse = 0;
    int m_wheelRemainder = 0;
    GridRect m_marker{-1, -1, -1, -1};
};

// The column and row headings are one part seen along either axis. The data
// lines (columns, or rows for the row heading) run along it; its own heading
// cells stand across them, -1 nearest the cells.
class CGridHeading : public QWidget, public platform::IHeldItems {
public:
    CGridHeading(CCellGrid* grid, QWidget* parent, bool rows);
    QString HeldItemAt(const QPoint& pos) const override;
    void Refresh();
    int HitTest(int32_t x, int32_t y, int32_t* col, int32_t* row, GridRect* rect);
    int GetHeadingCellRect(int32_t col, int32_t row, GridRect* rect);
    int IsSizingArmed() const { return m_armed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    virtual void DrawCells(QPainter* dc) = 0;
    // With no button down: arms sizing where the mouse is on an edge.
    virtual void UpdateSizingCursor(int32_t x, int32_t y) = 0;
    // With the left button down: sizes or moves what the press started.
    virtual void DragTo(const GridPoint& pt) = 0;
    // The visible data line at `pos`, and the edges of lines `first` to `last`:
    // the grid shows these to the two headings only.
    virtual int32_t DataIndexAt(int32_t pos) = 0;
    virtual void DataEdges(int32_t first, int32_t last, int32_t* lo, int32_t* hi) = 0;
    // A left press on a heading cell, before its cell type hears of it.
    virtual void OnLeftPressOnCell(int32_t /*col*/) {}

    std::vector<int32_t>& HeadingSizes() const;
    int32_t HeadingSize(int index) const;
    void PrepareDrawing(QPainter* dc) const;
    // Draws one heading cell (or the joined range it belongs to, once).
    void DrawHeadingCell(QPainter* dc, int32_t col, int32_t row, CGridRedrawList* done, int32_t litCol);
    // Walks the data lines shown: the locked ones, then those from the first
    // scrolled in. `visit(index, size, farEdge)` returns false to stop.
    template <class Visit> void ForShownLines(Visit visit) const;
    // Arms sizing where `pos` is on a data line's far edge (or the heading's own
    // outer edges); true when it is on one, armed or not.
    bool ArmDataEdge(int32_t pos);
    bool ArmHeadingEdge(int32_t pos);
    // Lets the cell types shown across data line `index`, then the grid, adjust
    // its new size while it is dragged or when it is `done`.
    void AskSize(int32_t index, int32_t* size, bool done);
    // One step of dragging a data line's edge to `size`, marker at `at`.
    void DragDataEdge(int32_t size, int32_t at);
    void DragHeadingEdge(int32_t pos);
    void EndDataResize(int32_t index);
    int CellButton(int32_t col, int32_t row, bool left, int down, GridRect* rect, GridPoint* point);
    void HeadingButton(int32_t col, int32_t row, bool left, int down, GridRect* rect, GridPoint* point, int handled);
    void DoubleClickOnCell(const GridPoint& pt);

    CCellGrid* m_grid;
    CGridCell m_scratch;
    const bool m_rows;
    int m_dragging = 0;
    int m_armed = 0;
    int m_kind = 0;
    int32_t m_index = 0;
    int32_t m_startSize = 0;
    int32_t m_startPos = 0;
    int32_t m_startTotal = 0;
};

class CGridColumnHeading : public CGridHeading {
public:
    CGridColumnHeading(CCellGrid* grid, QWidget* parent);
    void OnViewChanged();
    int32_t GetHeadingRowHeight(int index) const;
    void DrawCells(QPainter* dc) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void OnLeftPressOnCell(int32_t col) override;
    void UpdateSizingCursor(int32_t x, int32_t y) override;
    void DragTo(const GridPoint& pt) override;
    int32_t DataIndexAt(int32_t pos) override;
    void DataEdges(int32_t first, int32_t last, int32_t* lo, int32_t* hi) override;

private:
    void EndColumnResize(int32_t col);
    void EndDrag();

    int32_t m_movingCol = -1;
    int32_t m_dropTarget = -1;
};

class CGridRowHeading : public CGridHeading {
public:
    CGridRowHeading(CCellGrid* grid, QWidget* parent);
    void OnViewChanged();
    int32_t GetHeadingColumnWidth(int index) const;
    void DrawCells(QPainter* dc) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void UpdateSizingCursor(int32_t x, int32_t y) override;
    void DragTo(const GridPoint& pt) override;
    int32_t DataIndexAt(int32_t pos) override;
    void DataEdges(int32_t first, int32_t last, int32_t* lo, int32_t* hi) override;

private:
    int32_t m_bottomRow = 0;
    int32_t m_rowsAbove = 0;
};

class CGridCornerButton : public QWidget {
public:
    CGridCornerButton(CCellGrid* grid, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CCellGrid* m_grid;
    int m_dragging = 0;
    int m_armed = 0;
    int m_heightEdge = 0;
    int m_widthEdge = 0;
};

// Scroll codes of OnGridHScroll / OnGridVScroll.
enum : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8
};

// The two scroll bars are one part along either axis (`rows`: the vertical one).
class CGridScrollBar : public QScrollBar {
public:
    CGridScrollBar(CCellGrid* grid, QWidget* parent, bool rows);
    virtual void Refresh() = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    virtual void OnGridScroll(int code, int32_t position) = 0;
    // The first scrolled line a thumb position stands for, and the thumb
    // position where the grid stands.
    virtual int32_t LineAt(int32_t position) const = 0;
    virtual int ThumbOfGrid() const = 0;
    void Scroll(int code, int32_t position);
    // Lays the grid out again when the bar is hidden but now needed.
    void ShowIfNeeded();

    CCellGrid* m_grid;
    const bool m_rows;
    int32_t m_trackLine = 0;
    int m_inRefresh = 0;
};

class CGridHScrollBar : public CGridScrollBar {
public:
    CGridHScrollBar(CCellGrid* grid, QWidget* parent);
    void Refresh() override;
    void OnGridHScroll(int code, int32_t position);

protected:
    void OnGridScroll(int code, int32_t position) override { OnGridHScroll(code, position); }
    int32_t LineAt(int32_t position) const override;
    int ThumbOfGrid() const override;

private:
    int32_t m_lastMaxLeft = -1;
    int32_t m_lastLocked = -1;
};

class CGridVScrollBar : public CGridScrollBar {
public:
    CGridVScrollBar(CCellGrid* grid, QWidget* parent);
    void Refresh() override;
    void OnGridVScroll(int code, int32_t position);
    double PositionsPerRow() const { return m_posPerRow; }
    double RowsPerPosition() const { return m_rowsPerPos; }

protected:
    void OnGridScroll(int code, int32_t position) override { OnGridVScroll(code, position); }
    int32_t LineAt(int32_t position) const override;
    int ThumbOfGrid() const override;

private:
    double m_posPerRow = 1.0;
    double m_rowsPerPos = 1.0;
    int32_t m_lastMaxTop = -2;
    int m_lastMode = -2;
    int32_t m_lastLocked = -2;
};

class CGridHintWnd : public QWidget {
public:
    explicit CGridHintWnd(CCellGrid* grid);
    void SetAnchor(int flags) { m_anchor = flags; }
    void SetStyleValue(int value) { m_styleValue = value; }
    void SetText(const QString& text, int redraw);
    void ShowAt(int32_t x, int32_t y, int32_t minWidth);
    void Hide() { hide(); }
    const QString& Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CCellGrid* m_grid;
    QString m_text;
    GridColor m_textColor = 0;
    GridColor m_backColor = GridRgb(255, 255, 224);
    int m_anchor = 1;
    int m_styleValue = 1;
};

class CGridSheetTabs : public QWidget {
public:
    CGridSheetTabs(CCellGrid* grid, QWidget* parent);
    void Refresh();
    void SetBarWidth(int32_t width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CCellGrid* m_grid;
    QScrollBar* m_bar;
    int32_t m_scrollOffset = 0;
    int32_t m_maxOffset = 0;
    int m_edgeArmed = 0;
    int m_edgeDrag = 0;
};
