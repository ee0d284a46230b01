#pragma once
// What the grid transfer reads of a grid: its cell texts and rows. The module
// grids implement it; so can any other table that fills a module record
// through the transfer's column maps. Qt-free.
#include <cstdint>
#include <string>

class CModule;

class IGridCellSource {
public:
    virtual ~IGridCellSource() = default;
    // Text of a cell as Windows-1252 bytes; false, with `text` emptied, when
    // the cell holds no text. Rows -1 and -2 are the heading rows.
    virtual bool ReadCellText(int32_t col, int32_t row, std::string& text) const = 0;
    // Rows the grid has; rows past them are never read.
    virtual int32_t GetTransferRowCount() const = 0;
    // Stores the option settings of a row just transferred into the module
    // (the analog grids); the default has none.
    virtual void StoreRowOptions(int32_t /*row*/, CModule& /*target*/) {}
    // False when the grid could not be filled from its module: its cells
    // would only store empty values, so the transfer refuses it.
    virtual bool CanTransfer() const { return true; }
};
