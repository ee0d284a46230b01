#pragma once
// The points of one flow characteristic: row number, flow and turbine
// frequency. The hosting dialog fills the rows and reads them back; the grid
// sorts by a column, deletes and inserts rows.
#include <QFont>

#include "grid/CellGrid.h"

class CCharacteristicGrid : public CCellGrid {
public:
    enum Column : int32_t { kColNumber, kColFlow, kColFrequency, kColumns };
    enum : uint32_t { ID_DELETE_ROW = 2003, ID_INSERT_ROW = 2009 };

    // Mode 1: flow in l/min; 2: in m^3/s; other modes leave the flow heading as it is.
    explicit CCharacteristicGrid(int mode, QWidget* parent = nullptr);
    ~CCharacteristicGrid() override;

    int GetMode() const { return m_mode; }
    // Writes 1, 2, ... into the number column.
    void Renumber();

protected:
    void OnInitGrid() override;
    int OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param) override;
    int OnQuerySizeRow(int32_t row) override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnColumnHeadingLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point,
                                int handled) override;
    void OnGridKeyDown(uint32_t* key, int handled) override;
    void OnGridChar(uint32_t* key, int handled) override;
    int OnBeginCellEdit(int32_t col, int32_t row, QWidget** edit) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    GridColor OnQueryDefaultBackColor(int section) override;
    int OnCompareCells(const CGridCell* a, const CGridCell* b, int flags) override;

private:
    int m_mode;
    QFont m_font;
    CGridMaskedEdit* m_edit = nullptr;
};
