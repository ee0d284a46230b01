// The number-cell evaluator over 10,000 expressions, and the grid transfer of
// a 32-channel module through a table of cell texts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "expression/ExpressionEvaluator.h"
#include "model/GridTransfer.h"
#include "model/Module.h"
#include "platform/Cp1252Literal.h"

namespace {

void BM_EvaluateExpressions(benchmark::State& state)
{
    std::vector<std::string> texts;
    texts.reserve(10000);
    // The texts mix decimals, a sign after an operator and a space between digits: i = 100 gives
    // "100.5*2/-4+1 000-3/3".
    for (int i = 0; i < 10000; ++i)
        texts.push_back(std::to_string(i) + ".5*2/-4+1 000-" + std::to_string(i % 97) + "/3");
    CExpressionEvaluator evaluator;
    for (auto _ : state) {
        double sum = 0.0;
        // The sum uses every result, so that no evaluation can be optimized away.
        for (const std::string& t : texts)
            sum += evaluator.Evaluate(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

// A sparse grid held in memory: the key is column first, then row, and cells nobody filled are
// simply absent from the map.
class TableSource : public IGridCellSource {
public:
    bool ReadCellText(int32_t col, int32_t row, std::string& text) const override
    {
        // Cleared before the lookup, so a caller that reuses its string gets an empty text with
        // the false, not the previous cell's.
        text.clear();
        auto it = cells.find({col, row});
        if (it == cells.end())
            return false;
        text = it->second;
        return true;
    }
    // Matches the rows 0 to 31 that the benchmark fills; change both together.
    int32_t GetTransferRowCount() const override { return 32; }
    std::map<std::pair<int32_t, int32_t>, std::string> cells;
};

// Reads the columns every channel map reads: on/off, name, comment,
// identifier, bit offset, rate, unit, offset, scaling.
void ChannelMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t channelCount)
{
    CModuleChannelTable& table = target.ChannelTable();
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(*s.grid, channelCount); ++row) {
        CModuleChannel& ch = table.Channel(row);
        // The cast keeps the low 8 bits, so a cell value of 256 would arrive as 0; the bit offset
        // below wraps in the same way at 65536.
        ch.SetFlags(static_cast<uint8_t>(t.CellInteger(*s.grid, row, 0)));
        ch.SetName(t.CellText(*s.grid, row, 2));
        table.SetComment(row, t.CellText(*s.grid, row, 3));
        ch.SetCanId(t.CellIdentifier(*s.grid, row, 4));
        ch.SetBitOffset(static_cast<uint16_t>(t.CellInteger(*s.grid, row, 5)));
        ch.SetUnit(t.CellText(*s.grid, row, 9));
        ch.SetOffset(t.CellNumber(*s.grid, row, 10));
        ch.SetScale(t.CellNumber(*s.grid, row, 11));
    }
}

void BM_GridToModule32(benchmark::State& state)
{
    TableSource source;
    // Row -1 is the heading of the identifier column, stored in the same map as the data rows.
    source.cells[{4, -1}] = "Identifier\n(hex)";
    for (int32_t row = 0; row < 32; ++row) {
        source.cells[{0, row}] = "1";
        source.cells[{2, row}] = "Kanal_" + std::to_string(row);
        source.cells[{3, row}] = "Kommentar";
        // Gives "70" to "79" and then repeats: rows 0, 10, 20 and 30 all hold "70".
        source.cells[{4, row}] = "7" + std::to_string(row % 10);
        source.cells[{5, row}] = "16";
        source.cells[{9, row}] = "°C"_cp;
        source.cells[{10, row}] = "-50";
        source.cells[{11, row}] = "0.019073486328125";
    }
    CGridTransfer transfer;
    // The map is registered under the same grid key that GridToModule is called with below.
    transfer.SetMap(TransferGrid::Thermo, &ChannelMap);
    uint8_t ident[48] = {};
    // Fills bytes 32 to 39 without a terminator; the zeroed bytes 40 to 47 end the text.
    std::memcpy(ident + 32, "Dobrix32", 8);
    CModule module(ident, sizeof ident, 1, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    module.SetDesignation("DobrixBox32");
    // Every run transfers into the same module, so runs after the first meet the values of the one
    // before.
    for (auto _ : state)
        benchmark::DoNotOptimize(transfer.GridToModule(TransferGrid::Thermo, {&source, nullptr}, 0, &module));
}

} // namespace

BENCHMARK(BM_EvaluateExpressions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridToModule32)->Unit(benchmark::kMicrosecond);
