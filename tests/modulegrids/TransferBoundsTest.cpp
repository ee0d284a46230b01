// Texts of any length from the cells end inside their record fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/GridTransfer.h"
#include "model/Module.h"
#include "modulegrids/TransferTestSupport.h"

namespace {

using transfertest::FakeCellSource;
using transfertest::MakeModule;

// Stands in for a grid's map and passes the cell texts on without checking their length, so any
// cut has to happen in the record's setters.
void TextMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t)
{
    CModuleChannelTable& table = target.ChannelTable();
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(*s.grid, 1); ++row) {
        table.Channel(row).SetName(t.CellText(*s.grid, row, 1));
        table.SetComment(row, t.CellText(*s.grid, row, 2));
        // A unit composed from several cells, as the sensor grid builds it.
        table.Channel(row).SetUnit(t.CellText(*s.grid, row, 5) + "_" + t.CellText(*s.grid, row, 6));
    }
}

// In the record the name takes bytes 0 to 31 and the unit bytes 60 to 75, each with a terminating
// zero.
TEST(TransferBounds, LongTextsStayInsideTheirFields)
{
    FakeCellSource grid(1);
    grid.Set(1, 0, std::string(200, 'N'));
    grid.Set(2, 0, std::string(200, 'C'));
    grid.Set(5, 0, std::string(12, 'u'));
    grid.Set(6, 0, "1234567"); // 20 bytes composed
    CGridTransfer transfer;
    transfer.SetMap(TransferGrid::Sensor, &TextMap);

    auto module = MakeModule("Sensor1");
    CModuleChannelTable& table = module->ChannelTable();
    // Both channels get a pattern that is not zero, so a stray terminator or text byte outside a
    // field changes the snapshot comparison.
    std::memset(table.RecordData(), 0xA5, CModuleChannel::kSize * 2);
    table.SetComment(1, "Nachbar");
    uint8_t before[CModuleChannel::kSize * 2];
    // Taken after the fill and before the transfer.
    std::memcpy(before, table.RecordData(), sizeof before);

    ASSERT_TRUE(transfer.GridToModule(TransferGrid::Sensor, {&grid, nullptr}, 0, module.get()));
    const uint8_t* bytes = table.RecordData();
    EXPECT_EQ(table.Channel(0).GetName(), std::string(31, 'N'));
    EXPECT_EQ(bytes[31], 0);
    EXPECT_EQ(std::memcmp(bytes + 32, before + 32, 60 - 32), 0) << "fields between name and unit";
    // The 20 bytes are cut to 15: twelve u, the underscore and "12".
    EXPECT_EQ(table.Channel(0).GetUnit(), std::string(12, 'u') + "_12");
    // Byte 75 is 60 + 15, the last one of the unit field.
    EXPECT_EQ(bytes[75], 0);
    EXPECT_EQ(std::memcmp(bytes + CModuleChannel::kSize, before + CModuleChannel::kSize, CModuleChannel::kSize), 0)
        << "next channel";
    EXPECT_EQ(table.GetComment(0), std::string(127, 'C'));
    // The neighbour's comment would be damaged first if the 200 characters ran on.
    EXPECT_EQ(table.GetComment(1), "Nachbar");
}

} // namespace
