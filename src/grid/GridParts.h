#pragma once
// The child windows of a grid: cell area, column and row headings, corner
// button, both scroll bars, the hint window and the sheet tabs. They keep no
// cell data: everything is read through the grid and its current sheet.
#include <QRegion>
#include <QScrollBar>
#include <QWidget>
#include <cstdint>

#include "grid/GridCell.h"
#include "grid/GridSheet.h"
#include "grid/GridTypes.h"

class CCellGrid;
class QPainter;

class CGridCellArea : public QWidget {
public:
    CGridCellArea(CCellGrid* grid, QWidget* parent);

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

class CGridColumnHeading : public QWidget {
public:
    CGridColumnHeading(CCellGrid* grid, QWidget* parent);
    void Refresh();
    void OnViewChanged();
    int HitTest(int32_t x, int32_t y, int32_t* col, int32_t* row, GridRect* rect);
    int GetHeadingCellRect(int32_t col, int32_t row, GridRect* rect);
    int32_t GetHeadingRowHeight(int index) const;
    void DrawCells(QPainter* dc);
    int IsSizingArmed() const { return m_armed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void UpdateSizingCursor(int32_t x, int32_t y);
    void EndColumnResize(int32_t col);
    void EndDrag();

    CCellGrid* m_grid;
    CGridCell m_scratch;
    int m_dragging = 0;
    int m_armed = 0;
    int m_kind = 0;
    int32_t m_index = 0;
    int32_t m_startSize = 0;
    int32_t m_startPos = 0;
    int32_t m_startTotal = 0;
    int32_t m_movingCol = -1;
    int32_t m_dropTarget = -1;
};

class CGridRowHeading : public QWidget {
public:
    CGridRowHeading(CCellGrid* grid, QWidget* parent);
    void Refresh();
    void OnViewChanged();
    int HitTest(int32_t x, int32_t y, int32_t* col, int32_t* row, GridRect* rect);
    int GetHeadingCellRect(int32_t col, int32_t row, GridRect* rect);
    int32_t GetHeadingColumnWidth(int index) const;
    void DrawCells(QPainter* dc);
    int IsSizingArmed() const { return m_armed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void UpdateSizingCursor(int32_t x, int32_t y);

    CCellGrid* m_grid;
    CGridCell m_scratch;
    int32_t m_bottomRow = 0;
    int m_dragging = 0;
    int m_armed = 0;
    int m_kind = 0;
    int32_t m_index = 0;
    int32_t m_startSize = 0;
    int32_t m_startPos = 0;
    int32_t m_startTotal = 0;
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

class CGridHScrollBar : public QScrollBar {
public:
    CGridHScrollBar(CCellGrid* grid, QWidget* parent);
    void Refresh();
    void OnGridHScroll(int code, int32_t position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    CCellGrid* m_grid;
    int32_t m_lastMaxLeft = -1;
    int32_t m_lastLocked = -1;
    int32_t m_trackCol = 0;
    int m_inRefresh = 0;
};

class CGridVScrollBar : public QScrollBar {
public:
    CGridVScrollBar(CCellGrid* grid, QWidget* parent);
    void Refresh();
    void OnGridVScroll(int code, int32_t position);
    double PositionsPerRow() const { return m_posPerRow; }
    double RowsPerPosition() const { return m_rowsPerPos; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    CCellGrid* m_grid;
    double m_posPerRow = 1.0;
    double m_rowsPerPos = 1.0;
    int32_t m_lastMaxTop = -2;
    int m_lastMode = -2;
    int32_t m_lastLocked = -2;
    int32_t m_trackRow = 0;
    int m_inRefresh = 0;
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
