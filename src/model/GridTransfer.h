#pragma once
// The one road by which the contents of a module grid come back into a module
// record. The grids are widgets; the transfer reads them through
// IGridCellSource, finds the grid of a module type through the getter its
// grid class registered, and runs the column map registered for that grid
// class. Qt-free, so that other table sources can reuse the maps.
#include <array>
#include <cstdint>
#include <string>

class CModule;

// What the transfer reads of a grid.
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

// The grid classes the transfer reads, one program-wide grid per class.
enum class TransferGrid : int {
    Analog,
    ExtCounter,
    Thermo,
    DigitalIn,
    DigitalOut,
    Universal,
    Counter,
    Pt100,
    Sensor,
    Dms,
    Gateway,
    FlowRate,
    MixAnalog, // the mixed analog/counter dialog's two grids
    MixCounter,
    Count
};

// Type code of the mixed analog/counter modules' two grids (channels 0-3
// from the analog grid, 4-7 from the counter grid); no module type uses it.
inline constexpr int32_t kMixGridTypeCode = 16;

// Returns the grid a hosting dialog has made current for a class, or null.
using TransferGridGetter = IGridCellSource* (*)();
// Each grid class registers how its program-wide pointer is read (null: none).
void SetTransferGridGetter(TransferGrid grid, TransferGridGetter getter);
IGridCellSource* GetTransferGrid(TransferGrid grid);

class CGridTransfer;

// The grids one call reads: the type's grid and, for the analog type, the
// extended counter grid (may be null) and, for the digital type, the output grid.
struct TransferSources {
    IGridCellSource* grid = nullptr;
    IGridCellSource* second = nullptr;
};

// Column map of a grid class: reads the rows of the sources into the target's
// channel table. `channelCount` is TransferChannelCount of the target's designation.
using TransferMap = void (*)(CGridTransfer& transfer, const TransferSources& sources, CModule& target, int32_t typeCode,
                             int32_t channelCount);

class CGridTransfer {
public:
    // Installs the column maps of the program's grid classes.
    CGridTransfer();

    // Brings the grid of the type into the explicit target, or, when target
    // is null, into the configuration's module at `index`. Type codes the
    // transfer does not handle change nothing and give true; false (nothing
    // changed) when there is no target, or the type's grid or its column map
    // does not exist.
    bool GridToModule(int32_t typeCode, int32_t index, CModule* target);

    void SetMap(TransferGrid grid, TransferMap map);
    TransferMap GetMap(TransferGrid grid) const;

    // ---- cell reading shared by the maps; every read starts from an empty
    // text, so a cell without text gives "" and 0 ----
    std::string CellText(const IGridCellSource& grid, int32_t row, int32_t col) const;
    // The leading decimal integer of the text (atoi); 0 without one.
    int32_t CellInteger(const IGridCellSource& grid, int32_t row, int32_t col) const;
    // The leading decimal number (point as separator); 0 without one.
    double CellNumber(const IGridCellSource& grid, int32_t row, int32_t col) const;
    // A CAN identifier cell read in the base its column heading shows.
    int32_t CellIdentifier(const IGridCellSource& grid, int32_t row, int32_t col) const;
    // True when the heading of the identifier column says "(hex)"; the lower
    // heading row is asked first, then the upper one.
    static bool IdentifierColumnIsHex(const IGridCellSource& grid, int32_t col);
    // Counter mode of an extended counter row (its type and edge columns).
    uint8_t CounterModeFromCells(const IGridCellSource& grid, int32_t row) const;
    // Columns 0-5 of the channel tables into channel `row`: the on/off cell's
    // integer as the whole flag byte, name, comment, identifier (base by the
    // heading of column 4), bit offset.
    void ReadChannelBasics(const IGridCellSource& grid, int32_t row, CModule& target) const;
    // Rows of a map that the grid has: min(wanted, the grid's row count).
    static int32_t RowsToRead(const IGridCellSource& grid, int32_t wanted);

private:
    std::array<TransferMap, static_cast<size_t>(TransferGrid::Count)> m_maps{};
};

// The program's transfer object, created by the main view (null before).
extern CGridTransfer* g_pGridTransfer;

// Installs the column maps of the grid classes into a transfer object.
void InstallGridTransferMaps(CGridTransfer& transfer);
