#pragma once
// Where a grid's cells live. The grid keeps no contents itself; every read and
// write goes to a data source, which may also refuse moves and edits like the
// grid's own query notifications. CGridMemoryDataSource is the one the program
// uses: every sheet owns one.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid/GridCell.h"

class CCellGrid;
class QWidget;

class CGridDataSource {
public:
    CGridDataSource() = default;
    virtual ~CGridDataSource() = default;
    CGridDataSource(const CGridDataSource&) = delete;
    CGridDataSource& operator=(const CGridDataSource&) = delete;

    virtual int GetRowCount() { return -1; }
    virtual int AppendRow() { return -1; }
    virtual int InsertRow(int32_t /*row*/) { return -1; }
    virtual int AppendColumn() { return -1; }
    virtual int InsertColumn(int32_t /*col*/) { return -1; }
    virtual int DeleteRow(int32_t /*row*/) { return -1; }
    virtual int DeleteColumn(int32_t /*col*/) { return -1; }
    virtual int ClearCell(int32_t /*col*/, int32_t /*row*/) { return -1; }
    virtual int ClearAll() { return -1; }
    virtual int GetCell(int32_t /*col*/, int32_t /*row*/, CGridCell* /*cell*/) { return -1; }
    virtual int SetCell(int32_t /*col*/, int32_t /*row*/, const CGridCell* /*cell*/) { return -1; }
    virtual int FindFirst(const QString* /*text*/, int32_t* /*col*/, int32_t* /*row*/, int /*flags*/) { return -1; }
    virtual int FindNext(const QString* /*text*/, int32_t* /*col*/, int32_t* /*row*/, int /*flags*/) { return -1; }
    virtual int SortByColumns(const int32_t* /*cols*/, int /*count*/, int /*flags*/) { return -1; }
    virtual int SortByColumn(int32_t col, int flags) { return SortByColumns(&col, 1, flags); }
    virtual int OnMovedPastLastRow(int32_t /*rowCount*/, int32_t /*rowsPast*/, int32_t* /*rowsAdded*/) { return -1; }
    virtual void OnCurrentRowChanged(int32_t /*oldRow*/, int32_t /*newRow*/) {}
    virtual void OnCurrentColumnChanged(int32_t /*oldCol*/, int32_t /*newCol*/) {}
    virtual int OnQueryMoveCell(int32_t /*oldCol*/, int32_t /*oldRow*/, int32_t /*newCol*/, int32_t /*newRow*/)
    {
        return 1;
    }
    virtual int OnBeginCellEdit(int32_t /*col*/, int32_t /*row*/, QWidget** /*editCtrl*/) { return 1; }
    virtual int OnEditKey(int32_t /*col*/, int32_t /*row*/, QWidget* /*editCtrl*/, uint32_t* /*key*/) { return 1; }
    virtual int OnEndCellEdit(int32_t /*col*/, int32_t /*row*/, QWidget* /*editCtrl*/, const QString& /*text*/,
                              int /*cancelled*/)
    {
        return 1;
    }
    virtual int OnEditMoveNext(int32_t /*col*/, int32_t /*row*/, int32_t* /*nextCol*/, int32_t* /*nextRow*/)
    {
        return 1;
    }
    virtual int GetPrevNonBlankColumn(int32_t* /*col*/, int32_t /*row*/) { return -1; }

    void SetGrid(CCellGrid* grid) { m_grid = grid; }
    CCellGrid* GetGrid() const { return m_grid; }
    // The index CCellGrid::AddDataSource gave the source (-1 before).
    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }

protected:
    CCellGrid* m_grid = nullptr;
    int m_id = -1;
};

// Cells in memory. Rows (heading rows below 0 included) and, within a row,
// columns are kept in vectors over the contiguous range of positions ever
// reached, so any access costs O(1) however far it lies from the last one.
// A position inside that range without a cell is an existing but empty node.
class CGridMemoryDataSource : public CGridDataSource {
public:
    CGridMemoryDataSource() = default;
    ~CGridMemoryDataSource() override = default;

    // The index of the last stored row (0 when empty), not the number of rows.
    int GetRowCount() override;
    int AppendRow() override { return 0; }
    int InsertRow(int32_t row) override;
    // Nothing to do: columns are created when written.
    int AppendColumn() override { return 0; }
    // An empty column before `col` in every row that reaches it; the grid
    // columns that show this source from there on follow their cells. 1 when
    // nothing is stored.
    int InsertColumn(int32_t col) override;
    int DeleteRow(int32_t row) override;
    // Drops column `col` in every row that reaches it (a row's last position
    // stays, empty); the grid columns from there on follow their cells. 1 when
    // nothing is stored.
    int DeleteColumn(int32_t col) override;
    int ClearCell(int32_t col, int32_t row) override;
    int ClearAll() override;
    int GetCell(int32_t col, int32_t row, CGridCell* cell) override;
    int SetCell(int32_t col, int32_t row, const CGridCell* cell) override;
    // Search of the stored texts of rows and columns from 0 on. Flags: 1 the
    // whole text, 2 case-sensitive, 4 by columns (else by rows), 8 backwards;
    // wraps at the ends. 0 with the position found, 1 when nothing matches.
    int FindFirst(const QString* text, int32_t* col, int32_t* row, int flags) override;
    int FindNext(const QString* text, int32_t* col, int32_t* row, int flags) override;
    int SortByColumns(const int32_t* cols, int count, int flags) override;
    int GetPrevNonBlankColumn(int32_t* col, int32_t row) override;

    // Stable sort of the stored rows start .. limit - 1 (heading rows never move).
    int SortRange(int32_t startRow, int32_t limitRow, const int32_t* cols, int count, int flags);

    // Deletes every stored row from `row` on (rows dropped from the table).
    void DropRowsFrom(int32_t row);
    // Deletes the cells stored under one column in every row (a dropped column).
    void ClearColumnCells(int32_t col);
    // Number of stored row positions (tests and diagnostics).
    int32_t StoredRowCount() const { return static_cast<int32_t>(m_rows.size()); }

private:
    struct Row {
        int32_t firstCol = 0;
        std::vector<std::unique_ptr<CGridCell>> cells;
    };
    Row* FindRow(int32_t row);
    Row& MakeRow(int32_t row);
    static std::unique_ptr<CGridCell>* FindNode(Row& r, int32_t col);
    static std::unique_ptr<CGridCell>& MakeNode(Row& r, int32_t col);
    // Adds `delta` to the data-source column of every grid column of the
    // current sheet that shows this source at or past `col`.
    void ShiftGridColumns(int32_t col, int32_t delta);
    int Find(const QString* text, int32_t* col, int32_t* row, int flags, bool first);

    int32_t m_firstRow = 0; // row number of m_rows[0]
    std::vector<Row> m_rows;
    int32_t m_findCol = 0;
    int32_t m_findRow = 0;
};
