/*
 * Fills one module's channel table from two grids: analog rows go to the first four channels,
 * counter rows to the channels behind them. The analog grid passes through a wrapper that caps its
 * row count, so the shared analog transfer cannot run on into the counter half. The counter
 * transfer follows with its own start channel and row count, and the counter type is set last.
 */
#include "model/MixModuleTransfer.h"

#include <algorithm>

#include "model/AnalogFamilyTransfer.h"
#include "model/GridTransferChannelMaps.h"
#include "model/Module.h"

namespace {

// Only the first rows of a grid: the analog map reads up to 16.
class FirstRows : public IGridCellSource {
public:
    FirstRows(IGridCellSource& grid, int32_t rows) : m_grid(grid), m_rows(rows) {}
    bool ReadCellText(int32_t col, int32_t row, std::string& text) const override
    {
        return m_grid.ReadCellText(col, row, text);
    }
    int32_t GetTransferRowCount() const override { return std::min(m_rows, m_grid.GetTransferRowCount()); }
    void StoreRowOptions(int32_t row, CModule& target) override { m_grid.StoreRowOptions(row, target); }
    bool CanTransfer() const override { return m_grid.CanTransfer(); }

private:
    IGridCellSource& m_grid;
    int32_t m_rows;
};

} // namespace

void TransferMixRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t channelCount)
{
    if (s.grid == nullptr || s.second == nullptr)
        return;
    FirstRows analog(*s.grid, kMixAnalogChannels);
    TransferAnalogRows(t, TransferSources{&analog, nullptr}, target, channelCount);
    // With two counter rows to read, only channels 4 and 5 are written and typed.
    const int32_t counters = std::min(CGridTransfer::RowsToRead(*s.second, kMixAnalogChannels),
                                      CModuleChannelTable::kChannels - kMixFirstCounterChannel);
    TransferCounterRows(t, *s.second, target, kMixFirstCounterChannel, counters);
    for (int32_t row = 0; row < counters; ++row)
        target.ChannelTable().SetChannelType(kMixFirstCounterChannel + row, kMixCounterChannelType);
}
