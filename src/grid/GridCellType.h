#pragma once
// A cell type decides how a cell is drawn and how it answers mouse and keys.
// CGridCellType is the base of all types and itself the normal type (id 0):
// text, label, borders, grid lines, overflow into empty neighbours; it leaves
// all input to the grid. Input operations answer 0 when the type did not
// handle the event, so the grid goes on with its own handling.
#include <QString>
#include <cstdint>

#include "grid/GridCell.h"
#include "grid/GridTypes.h"

class CCellGrid;
class CGridSheetInfo;
class QPainter;
class QFont;
class QPixmap;

class CGridCellType {
public:
    CGridCellType() = default;
    virtual ~CGridCellType() = default;
    CGridCellType(const CGridCellType&) = delete;
    CGridCellType& operator=(const CGridCellType&) = delete;

    virtual QString GetName() const { return QStringLiteral("Normal Cell Type (default)"); }
    virtual QString GetGuid() const { return QStringLiteral("{78A705C1-F3E9-11D0-9C7B-0080C83F712F}"); }
    virtual int AdjustEditRect(GridRect* /*rect*/) { return 0; }
    virtual int OnCellLButton(int32_t /*col*/, int32_t /*row*/, int /*down*/, GridRect* /*rect*/, GridPoint* /*point*/)
    {
        return 0;
    }
    virtual int OnCellRButton(int32_t /*col*/, int32_t /*row*/, int /*down*/, GridRect* /*rect*/, GridPoint* /*point*/)
    {
        return 0;
    }
    virtual int OnCellDblClk(int32_t /*col*/, int32_t /*row*/, GridRect* /*rect*/, GridPoint* /*point*/) { return 0; }
    virtual int OnCellKeyDown(int32_t /*col*/, int32_t /*row*/, uint32_t* /*key*/) { return 0; }
    virtual int OnCellKeyUp(int32_t /*col*/, int32_t /*row*/, uint32_t* /*key*/) { return 0; }
    virtual int OnCellChar(int32_t /*col*/, int32_t /*row*/, uint32_t* /*key*/) { return 0; }
    virtual int OnCellMouseMove(int32_t /*col*/, int32_t /*row*/, GridPoint* /*point*/, uint32_t /*keyFlags*/)
    {
        return 0;
    }
    // selected: 0, or the selection block number + 1.
    virtual void Draw(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
                      int current);
    virtual void DrawForPrinter(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell, int selected,
                                int current)
    {
        Draw(dc, rect, col, row, cell, selected, current);
    }
    // 0: the grid draws the focus rectangle itself.
    virtual int DrawFocusFrame(QPainter* /*dc*/, GridRect* /*rect*/, int32_t /*col*/, int32_t /*row*/) { return 0; }
    virtual void DrawScaled(QPainter* dc, GridRect* rect, int32_t col, int32_t row, CGridCell* cell)
    {
        Draw(dc, rect, col, row, cell, 0, 0);
    }
    virtual void OnCellFocusGained(int32_t /*col*/, int32_t /*row*/, CGridCell* /*cell*/) {}
    virtual void OnCellFocusLost(int32_t /*col*/, int32_t /*row*/, CGridCell* /*cell*/) {}
    virtual void OnColumnResized(int32_t /*col*/, int32_t /*row*/, int32_t* /*width*/) {}
    virtual void OnColumnResizing(int32_t /*col*/, int32_t /*row*/, int32_t* /*width*/) {}
    virtual void OnRowResized(int32_t /*col*/, int32_t /*row*/, int32_t* /*height*/) {}
    virtual void OnRowResizing(int32_t /*col*/, int32_t /*row*/, int32_t* /*height*/) {}
    // dc may be null: the type then measures with the cell's or the sheet's font.
    virtual void GetBestSize(QPainter* dc, GridSize* size, CGridCell* cell);
    virtual void OnViewScrolled(int32_t /*col*/, int32_t /*row*/, CGridCell* /*cell*/) {}
    virtual int OnSystemColorsChanged() { return 0; }
    virtual int OnTypeMessage(intptr_t /*param*/) { return 0; }

    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }
    void SetGrid(CCellGrid* grid) { m_grid = grid; }
    CCellGrid* GetGrid() const { return m_grid; }

    int CanTakeOverflow(const CGridCell* cell) const;
    void DrawBorders(QPainter* dc, const GridRect* rect, GridRect* inner, CGridCell* cell);
    void DrawText(QPainter* dc, GridRect* rect, int xOffset, int32_t col, int32_t row, CGridCell* cell, int selected,
                  int current);
    int DrawBitmap(QPainter* dc, const QPixmap* bitmap, GridRect* rect, GridColor back);
    int FindOverflowSource(QPainter* dc, int32_t col, int32_t row, int32_t* sourceCol, CGridCell* sourceCell);

    int m_editAllowed = 1;
    int m_drawLabel = 0;
    int m_textOverflow = 1;
    double m_scale = 1.0;

protected:
    CGridSheetInfo* Sheet() const;
    // The font a cell is drawn with: its own, else the sheet's default, else the grid's.
    QFont CellFont(const CGridCell* cell) const;

    CCellGrid* m_grid = nullptr;
    int m_id = -1;
};
