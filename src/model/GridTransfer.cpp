/*
 * Carries grid contents into a module record by looking up a column map and running it. The
 * constructor has the map table filled, and GridToModule checks target, map and grids before the
 * map starts, so a refused transfer changes nothing. The running map calls back into the cell
 * readers here for texts, numbers and identifiers. A call by type code first asks ProgramGrids for
 * the grids and then takes the same path.
 */
#include "model/GridTransfer.h"

#include "model/Configuration.h"
#include "model/GridCodeTables.h"
#include "model/GridColumns.h"
#include "model/Module.h"
#include "model/TextFunctions.h"
#include "platform/Numbers.h"

CGridTransfer* g_pGridTransfer = nullptr;

CGridTransfer::CGridTransfer()
{
    InstallGridTransferMaps(*this);
}

void CGridTransfer::SetMap(TransferGrid grid, TransferMap map)
{
    if (grid >= TransferGrid::Analog && grid < TransferGrid::Count)
        m_maps[static_cast<size_t>(grid)] = map;
}

TransferMap CGridTransfer::GetMap(TransferGrid grid) const
{
    if (grid < TransferGrid::Analog || grid >= TransferGrid::Count)
        return nullptr;
    return m_maps[static_cast<size_t>(grid)];
}

bool CGridTransfer::GridToModule(TransferGrid map, const TransferSources& grids, int32_t index, CModule* target)
{
    // An explicit target wins over the index. Without a configuration the target stays null and
    // the call is refused below.
    if (target == nullptr && g_pConfiguration != nullptr)
        target = g_pConfiguration->GetModule(index);
    const TransferMap read = GetMap(map);
    if (target == nullptr || grids.grid == nullptr || read == nullptr)
        return false;
    // The analog map is left out because its second grid is optional.
    const bool needsSecond = map == TransferGrid::DigitalIn || map == TransferGrid::MixAnalog;
    if (needsSecond && grids.second == nullptr)
        return false;
    // Both grids are asked before the map runs, because a map stores cell by cell and a later
    // refusal would leave the record half changed.
    if (!grids.grid->CanTransfer() || (grids.second != nullptr && !grids.second->CanTransfer()))
        return false;
    read(*this, grids, *target, TransferChannelCount(target->GetDesignation()));
    return true;
}

bool CGridTransfer::GridToModule(int32_t typeCode, int32_t index, CModule* target)
{
    if (target == nullptr && g_pConfiguration != nullptr)
        target = g_pConfiguration->GetModule(index);
    // Tested before the type code, so a missing target gives false even for a code that would
    // otherwise count as handled.
    if (target == nullptr)
        return false;
    TransferGrid map = TransferGrid::Count;
    TransferSources grids;
    if (!ProgramGrids(typeCode, map, grids))
        return true;
    return GridToModule(map, grids, index, target);
}

bool CGridTransfer::ProgramGrids(int32_t, TransferGrid&, TransferSources&) const
{
    return false;
}

std::string CGridTransfer::CellText(const IGridCellSource& grid, int32_t row, int32_t col) const
{
    std::string text;
    if (!grid.ReadCellText(col, row, text))
        text.clear();
    return text;
}

int32_t CGridTransfer::CellInteger(const IGridCellSource& grid, int32_t row, int32_t col) const
{
    return platform::ParseLeadingInt32(CellText(grid, row, col));
}

double CGridTransfer::CellNumber(const IGridCellSource& grid, int32_t row, int32_t col) const
{
    return platform::ParseLeadingDouble(CellText(grid, row, col));
}

bool CGridTransfer::IdentifierColumnIsHex(const IGridCellSource& grid, int32_t col)
{
    std::string heading;
    // A heading row without either mark passes the question on to the next one; with no mark at
    // all the column counts as decimal.
    for (int32_t row : {-1, -2}) {
        if (!grid.ReadCellText(col, row, heading))
            continue;
        if (ContainsText(heading, "(hex)"))
            return true;
        if (ContainsText(heading, "(dec)"))
            return false;
    }
    return false;
}

int32_t CGridTransfer::CellIdentifier(const IGridCellSource& grid, int32_t row, int32_t col) const
{
    const std::string text = CellText(grid, row, col);
    // Hex text is parsed unsigned so that all 32 bits fit, and the cast keeps the bit pattern. The
    // text "100" gives 256 here and 100 under a decimal heading.
    if (IdentifierColumnIsHex(grid, col))
        return static_cast<int32_t>(platform::ParseLeadingUInt32(text, 16));
    return platform::ParseLeadingInt32(text);
}

uint8_t CGridTransfer::CounterModeFromCells(const IGridCellSource& grid, int32_t row) const
{
    return CounterModeFromTexts(CellText(grid, row, ExtCounterGridColumns::kColType),
                                CellText(grid, row, ExtCounterGridColumns::kColEdge));
}

void CGridTransfer::ReadChannelBasics(const IGridCellSource& grid, int32_t row, CModule& target) const
{
    using C = ChannelGridColumns;
    CModuleChannelTable& table = target.ChannelTable();
    CModuleChannel& ch = table.Channel(row);
    // This replaces the whole flag byte, so a map must add further flag bits after this call, not
    // before it.
    ch.SetFlags(static_cast<uint8_t>(CellInteger(grid, row, C::kColOn)));
    ch.SetName(CellText(grid, row, C::kColName));
    table.SetComment(row, CellText(grid, row, C::kColComment));
    ch.SetCanId(CellIdentifier(grid, row, C::kColId));
    ch.SetBitOffset(static_cast<uint16_t>(CellInteger(grid, row, C::kColBitOffset)));
}

int32_t CGridTransfer::RowsToRead(const IGridCellSource& grid, int32_t wanted)
{
    const int32_t rows = grid.GetTransferRowCount();
    // A negative row count is treated as an empty grid.
    return rows < wanted ? (rows < 0 ? 0 : rows) : wanted;
}
