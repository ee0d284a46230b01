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

// The flow module's read raises its read bit in the command-flag word: the
// end check leaves that word out, so a clean read runs once, and so does
// the read of a module that changes other bits of that word on its own.
TEST_F(XcpReadCost, AFlowReadRunsOnceWhateverItsCommandWordDoes)
{
    for (const bool toggling : {false, true}) {
        SCOPED_TRACE(toggling);
        NewConfiguration();
        sims.clear();
        sim::SimXcpModule& s = AddSim(4720, "FlowRate", kFlowProduct, 1);
        const int index = AddXcpRecord(4720, "FlowRate", kFlowProduct);
        int seeds = 0;
        candrv::VirtualCanBus::Channel(0).SetGarbleFilter([&](candrv::VirtualFrame& f) {
            if (f.id == s.CommandId() && f.data[0] == 0xF8 && f.data[1] == 0x00)
                ++seeds; // one unlock per read of the flow module
            if (toggling && f.id == s.AnswerId())
                s.WriteU32(sim::SimXcpModule::kCommandFlag, s.ReadU32(sim::SimXcpModule::kCommandFlag) ^ 0x100u);
            return false;
        });
        const int before = s.AnswersSent();
        const int result = bus->ReadModuleConfiguration(index, 0);
        candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
        EXPECT_EQ(result, 1) << (prompts.Boxes().empty() ? "" : prompts.Boxes()[0].text);
        EXPECT_EQ(seeds, 1);
        std::printf("FlowRate read%s: %d exchanges\n", toggling ? " (command word toggling)" : "",
                    s.AnswersSent() - before);
    }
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
