// What a checked "Lesen" costs on the bus: the request/answer exchanges of
// one clean read, against the unchecked read's count plus the checks it
// needs (each region checked once as it is read and once more at the end,
// the filter table read once). A check that creeps back in per upload shows
// here as a count over the bound.
#include <cstdio>
#include <cstring>

#include "bus/garble/CcpGarbleFixture.h"
#include "bus/garble/XcpGarbleFixture.h"

namespace {

class XcpReadCost : public garble::XcpGarble {};
class CcpReadCost : public garble::CcpGarble {};

TEST_F(XcpReadCost, AnEightChannelAnalogReadStaysNearTheUncheckedOne)
{
    sim::SimXcpModule& s = AddSim(garble::kSerial, "Quvena8", kAnalogProduct, 8);
    const int index = AddXcpRecord(garble::kSerial, "Quvena8", kAnalogProduct);
    const int before = s.AnswersSent();
    ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    const int exchanges = s.AnswersSent() - before;
    std::printf("Quvena8 read: %d exchanges\n", exchanges);
    EXPECT_LE(exchanges, 380);
    uint8_t table[8 * CModuleChannel::kSize];
    s.Read(sim::SimXcpModule::kChannels, table, sizeof table);
    EXPECT_EQ(std::memcmp(Record(index).ChannelTable().RecordData(), table, sizeof table), 0);
}

TEST_F(CcpReadCost, AThirtyTwoChannelReadChecksHeaderAndTableOnce)
{
    Sim& s = AddModule("Dobrix32", 1250);
    const int index = AddDifferingRecord("Dobrix32");
    int commands = 0;
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter([&](candrv::VirtualFrame& f) {
        commands += f.id == garble::kCro ? 1 : 0;
        return false;
    });
    ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    std::printf("Dobrix32 read: %d commands\n", commands);
    EXPECT_LE(commands, 529);
    EXPECT_EQ(Differences(Record(index), s), "");
}

} // namespace
