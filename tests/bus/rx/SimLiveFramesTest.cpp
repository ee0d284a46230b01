// The simulated module's measurement frames: their rate by the platform
// clock, and channels placed at their bit offsets in the module's byte order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SimCcpModule.h"
#include "SimLiveFrames.h"
#include "bus/backends/BusFixture.h"
#include "candrv/VirtualCanBus.h"

namespace {

class SimLiveFramesTest : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        sim::SimCcpConfig config;
        config.designation = "Quvena4HT"; // four channels, identifiers 0x100..0x103
        module = std::make_unique<sim::SimCcpModule>(config);
        port = std::make_unique<candrv::VirtualPort>(0);
        frames = std::make_unique<sim::SimLiveFrames>(*module);
    }
    void TearDown() override
    {
        frames.reset();
        port.reset();
        module.reset();
        BusFixture::TearDown();
    }
    std::vector<candrv::VirtualFrame> Received() { return Drain(*port); }
    void SetRecord(int n, uint32_t id, uint16_t bitOffset)
    {
        const uint32_t at = module->Config().channelAddress + 76u * static_cast<uint32_t>(n);
        module->Memory().Write32(at + 32, id);
        module->Memory().Write16(at + 36, bitOffset);
    }

    std::unique_ptr<sim::SimCcpModule> module;
    std::unique_ptr<candrv::VirtualPort> port;
    std::unique_ptr<sim::SimLiveFrames> frames;
};

TEST_F(SimLiveFramesTest, RoundsFollowTheConfiguredPeriod)
{
    frames->SetPeriodMs(10);
    EXPECT_EQ(frames->Pump(), 0); // the first call sets the start
    clock.Advance(9);
    EXPECT_EQ(frames->Pump(), 0);
    clock.Advance(26); // 35 ms: three rounds of four frames
    EXPECT_EQ(frames->Pump(), 12);
    EXPECT_EQ(Received().size(), 12u);
    clock.Advance(5); // the 5 ms left over count towards the next round
    EXPECT_EQ(frames->Pump(), 4);
    frames->SetPeriodMs(0);
    clock.Advance(100);
    EXPECT_EQ(frames->Pump(), 0);
    EXPECT_EQ(frames->FramesSent(), 16u);
}

TEST_F(SimLiveFramesTest, ChannelsSharingAnIdentifierShareAFrameInTheModulesByteOrder)
{
    SetRecord(1, 0x100, 16);                                        // channel 1 in word 1 of channel 0's frame
    SetRecord(2, 0x18FF0002, 32);                                   // a 29-bit identifier
    module->Memory().Write8(module->Config().headerAddress + 5, 2); // byte order 2
    frames->SetChannelSequence(0, {0x1234});
    frames->SetChannelSequence(1, {0xABCD});
    frames->SetChannelSequence(2, {0x01020304}, 4);
    ASSERT_EQ(frames->SendFrames(), 3); // 0x100, 0x18FF0002, 0x103
    const auto got = Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 0x100u);
    EXPECT_FALSE(got[0].extended);
    EXPECT_EQ(got[0].dlc, 8);
    EXPECT_EQ(got[0].data[0], 0x12);
    EXPECT_EQ(got[0].data[1], 0x34);
    EXPECT_EQ(got[0].data[2], 0xAB);
    EXPECT_EQ(got[0].data[3], 0xCD);
    EXPECT_EQ(got[1].id, 0x18FF0002u);
    EXPECT_TRUE(got[1].extended);
    EXPECT_EQ(got[1].data[4], 0x01);
    EXPECT_EQ(got[1].data[7], 0x04);
}

TEST_F(SimLiveFramesTest, ScriptedValuesAdvancePerRoundAndHoldTheLast)
{
    frames->SetChannelSequence(0, {1, 2});
    std::vector<uint16_t> seen;
    for (int i = 0; i < 3; ++i) {
        frames->SendFrames();
        for (const auto& f : Received()) {
            if (f.id == 0x100)
                seen.push_back(static_cast<uint16_t>(f.data[0] | (f.data[1] << 8)));
        }
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{1, 2, 2}));
}

} // namespace
