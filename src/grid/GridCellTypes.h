/*
 * Declares the cell types a grid uses for special cells, each a CGridCellType that overrides
 * drawing and, for the check box and drop list, mouse and key handling. The drop list works with a
 * separate Qt widget: the type remembers which cell the list belongs to and watches the widget
 * through a QPointer, while the widget keeps plain pointers back to the grid and the type.
 */
#pragma once
// The special cell types built into every grid (drop list id 1, check box id 2,
// side arrows id 3) and the sort arrow that a grid registers itself.
#include <QListWidget>
#include <QPointer>
#include <QStringList>

#include "grid/GridCellType.h"

// Adds no fields of its own, so the checked state is not kept here; the toggling helpers are given
// the cell or its position instead.
class CGridCheckBoxType : public CGridCellType {
public:
    CGridCheckBoxType();
    QString GetName() const override { return QStringLiteral("CheckBox"); }
    QString GetGuid() const override { return QStringLiteral("{93AAB8D0-F749-11D0-9C7F-0080C83F712F}"); }
    int OnCellLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point) override;
    int OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point) override;
    int OnCellChar(int32_t col, int32_t row, uint32_t* key) override;
    void Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
              int current) override;

    // The box inside the inner rectangle; its side s = inner height - 6, at most 12.
    GridRect GetBoxRect(const GridRect& inner, const CGridCell* cell) const;
    void FillPattern(QPainter* dc, const GridRect& rect);

private:
    int Toggle(CGridCell* cell) const;
    // The shown cell arrives as const, so it cannot be flipped through this reference; Toggle is
    // the helper that takes a writable cell.
    int ToggleStored(int32_t col, int32_t row, const CGridCell& shown);
    GridRect InnerRect(const GridRect& rect, const CGridCell* cell) const;
};

class CGridDropListType;

// The open list of a drop-list cell.
class CGridDropListBox : public QListWidget {
public:
    CGridDropListBox(CCellGrid* grid, CGridDropListType* type, QWidget* parent);
    void ChooseSelection();
    void Close(bool chosen);
    int IsOpen() const { return m_open; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Qt passes events through event() before the specific handlers, so whatever is consumed here
    // never reaches keyPressEvent or the others.
    bool event(QEvent* event) override;

private:
    // Neither pointer is owned or tracked, so the grid and the type must outlive their use by the
    // box.
    CCellGrid* m_grid;
    CGridDropListType* m_type;
    // A box counts as open from construction on.
    int m_open = 1;
    int m_closing = 0;
};

// The button and list state belongs to the type object, not to a cell, so one object tracks a
// single pressed button and a single list at a time.
class CGridDropListType : public CGridCellType {
public:
    CGridDropListType();
    ~CGridDropListType() override;
    QString GetName() const override { return QStringLiteral("DropList"); }
    QString GetGuid() const override { return QStringLiteral("{1667A6A0-F746-11D0-9C7F-0080C83F712F}"); }
    int AdjustEditRect(GridRect* rect) override;
    int OnCellLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point) override;
    int OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point) override;
    int OnCellKeyDown(int32_t col, int32_t row, uint32_t* key) override;
    int OnCellChar(int32_t col, int32_t row, uint32_t* key) override;
    int OnCellMouseMove(int32_t col, int32_t row, GridPoint* point, uint32_t keyFlags) override;
    void Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
              int current) override;
    void OnCellFocusLost(int32_t col, int32_t row, CGridCell* cell) override;

    // 0 opened, 1 when a list is already open.
    int OpenList();
    // Null when no list exists. Test it on each use, since Qt may delete the widget between calls.
    CGridDropListBox* GetListBox() const { return m_list.data(); }
    int32_t ListColumn() const { return m_listCol; }
    int32_t ListRow() const { return m_listRow; }

    int32_t m_buttonWidth = 16;

private:
    friend class CGridDropListBox;
    int m_buttonPressed = 0;
    GridRect m_buttonRect;
    int32_t m_listCol = -1;
    int32_t m_listRow = -1;
    // Does not own the box: it turns null when the widget is destroyed, and destroying this
    // pointer does not delete the widget.
    QPointer<CGridDropListBox> m_list;
};

class CGridSideArrowType : public CGridCellType {
public:
    // m_editAllowed is an inherited member, so it has to be set in the body; an initializer list
    // cannot name it.
    CGridSideArrowType() { m_editAllowed = 0; }
    QString GetName() const override { return QStringLiteral("Side Arrows"); }
    QString GetGuid() const override { return QStringLiteral("{F5C12593-D930-11D5-9B36-0050BAD44BCD}"); }
    void Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
              int current) override;
};

class CGridSortArrowType : public CGridCellType {
public:
    CGridSortArrowType() { m_editAllowed = 0; }
    QString GetName() const override { return QStringLiteral("Sort Arrow"); }
    QString GetGuid() const override { return QStringLiteral("{45858895-D9EB-11D5-9B37-0050BAD44BCD}"); }
    void Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
              int current) override;

    int32_t m_arrowWidth = 16;
};
