#pragma once
// The one road by which the contents of a module grid come back into a module
// record. A dialog hands its grid (and the second grid of the two-grid
// dialogs) with the column map that reads them; the maps read the cells by
// the grids' column names (model/GridColumns.h). Qt-free, so that other
// table sources can reuse the maps.
#include <array>
#include <cstdint>
#include <string>

#include "model/GridCellSource.h"

class CModule;

// The column maps, one per grid class (or pair of grids) they read.
enum class TransferGrid : int {
    Analog, // the analog grid; beside it the extended counter grid (may be null)
    Thermo,
    DigitalIn, // the digital input grid, then the output grid (both needed)
    Universal,
    Counter,
    Pt100,
    Sensor,
    Dms,
    Gateway,
    FlowRate,
    MixAnalog, // the mixed dialog's analog grid, then its counter grid (both needed)
    Count
};

// Type code of the mixed analog/counter modules' two grids (channels 0-3
// from the analog grid, 4-7 from the counter grid); no module type uses it.
inline constexpr int32_t kMixGridTypeCode = 16;

class CGridTransfer;

// The grids one call reads: the map's grid and the second grid of the
// analog, digital and mixed maps.
struct TransferSources {
    IGridCellSource* grid = nullptr;
    IGridCellSource* second = nullptr;
};

// Column map of a grid class: reads the rows of the sources into the target's
// channel table. `channelCount` is TransferChannelCount of the target's designation.
using TransferMap = void (*)(CGridTransfer& transfer, const TransferSources& sources, CModule& target,
                             int32_t channelCount);

class CGridTransfer {
public:
    // Installs the column maps of the program's grid classes.
    CGridTransfer();

    virtual ~CGridTransfer() = default;

    // Brings the grids a dialog hands over into the explicit target, or, when
    // target is null, into the configuration's module at `index`, through the
    // column map `map`. False (nothing changed) when there is no target, no
    // grid, no such map, a second grid the map needs is missing or a grid
    // could not be filled from its module.
    bool GridToModule(TransferGrid map, const TransferSources& grids, int32_t index, CModule* target);
    // The same for the grids that the program-wide grid pointers of a type
    // code designate (ProgramGrids). Type codes the transfer does not handle
    // change nothing and give true.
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
    // The first columns of the channel grids (ChannelGridColumns) into channel
    // `row`: the on/off cell's integer as the whole flag byte, name, comment,
    // identifier (base by its column's heading), bit offset.
    void ReadChannelBasics(const IGridCellSource& grid, int32_t row, CModule& target) const;
    // Rows of a map that the grid has: min(wanted, the grid's row count).
    static int32_t RowsToRead(const IGridCellSource& grid, int32_t wanted);

protected:
    // The grids that the program-wide grid pointers of a type code designate
    // and the map that reads them; false for a type code the transfer does
    // not handle. The transfer here knows no grids; the grids' folder
    // overrides it (CProgramGridTransfer).
    virtual bool ProgramGrids(int32_t typeCode, TransferGrid& map, TransferSources& grids) const;

private:
    std::array<TransferMap, static_cast<size_t>(TransferGrid::Count)> m_maps{};
};

// The program's transfer object, created by the main view (null before).
extern CGridTransfer* g_pGridTransfer;

// Installs the column maps of the grid classes into a transfer object.
void InstallGridTransferMaps(CGridTransfer& transfer);
