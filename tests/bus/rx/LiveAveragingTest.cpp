// Averaging of the physical value over the last N frames, the live slots the
// decoder writes, and the trace line.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bus/LiveValues.h"
#include "model/Module.h"
#include "model/module/ModuleTestUtil.h"
#include "platform/Clock.h"

namespace {

// Feeds hand-made CAN frames through OnChannelFrame and checks the results in three places: the
// module's live slots, the master's value and time histories, and the trace sink. The fixture owns
// the module, a plan captured from it, and the master that carries the averaging state from frame
// to frame. SetupAveraging has to succeed before frames are taken; without it OnChannelFrame
// returns -1. The decode kind passed with each frame decides whether the slot shows a mean or just
// the last word.
constexpr uint32_t kId = 0x100;

// Each count is 125/16384 of a degree, which a double holds exactly, so expected values and their
// sums carry no rounding error. For 0x4000: 16384 x 125/16384 - 50 = 75.
double Temperature(uint16_t raw)
{
    return raw * 0.00762939453125 - 50.0;
}

class RecordingSink : public ICcpTraceSink {
public:
    // Copies by length, so the recorded line does not depend on the caller's buffer living on or
    // on a terminator.
    void Write(const char* text, int length) override { lines.emplace_back(text, static_cast<size_t>(length)); }
    std::vector<std::string> lines;
};

class LiveAveragingTest : public ::testing::Test {
protected:
    // Four channels share one identifier and take words 0 to 3 of the frame. The plan is captured
    // last, once the records are complete, and its module number 2 is what the trace line prints.
    void SetUp() override
    {
        module = testutil::MakeCcp("Quvena4HT");
        for (int n = 0; n < 4; ++n) {
            CModuleChannel& rec = module->ChannelTable().Channel(n);
            rec.SetCanId(static_cast<int32_t>(kId));
            rec.SetBitOffset(static_cast<uint16_t>(16 * n));
            rec.SetFlags(0x01);
            rec.SetScale(1.0);
        }
        plan.Capture(*module, 2, {}, false);
    }
    // Only word 0 is filled, low byte first, so channel 0 is the one that sees the test value; the
    // trace test expects the other bytes to be zero.
    CCanFrame Frame(uint16_t word0, uint32_t id = kId)
    {
        CCanFrame f;
        f.tag = 1;
        f.id = id;
        f.length = 8;
        f.data[0] = static_cast<uint8_t>(word0);
        f.data[1] = static_cast<uint8_t>(word0 >> 8);
        return f;
    }
    // Returned by value, so a test can hold an earlier state and compare it after more frames.
    CLiveValue Live(int n) const { return module->ChannelTable().GetLiveValue(n); }

    std::unique_ptr<CModule> module;
    LiveModulePlan plan;
    CCcpMaster master;
};

TEST_F(LiveAveragingTest, AveragesTheLastFourOfSixFramesThenRestartForgets)
{
    ASSERT_TRUE(SetupAveraging(master, 4, 4, nullptr));
    const uint16_t raws[] = {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000};
    for (uint16_t raw : raws) {
        const CCanFrame frame = Frame(raw);
        ASSERT_EQ(OnChannelFrame(master, 5, &frame, plan), 0);
    }
    // 43.75, 75, 106.25 and 137.5 add up to 362.5, and a quarter of that is 90.625. The frames
    // 0x1000 and 0x2000 have already left the window.
    const double mean = (Temperature(0x3000) + Temperature(0x4000) + Temperature(0x5000) + Temperature(0x6000)) / 4;
    CLiveValue live = Live(0);
    EXPECT_DOUBLE_EQ(live.value, mean);
    EXPECT_DOUBLE_EQ(live.value2, Temperature(0x6000)); // the electrical value is not averaged
    EXPECT_EQ(live.raw, 0x6000);
    // 90.625 lies exactly between: rounded as the C library does.
    EXPECT_EQ(live.GetText(), "90.62 \xB0"
                              "C");
    EXPECT_EQ(master.m_valueHistory[0].size(), 4u);
    EXPECT_EQ(master.m_timeHistory[0].size(), 4u);

    // A new set-up with count 1: the old history is gone.
    ASSERT_TRUE(SetupAveraging(master, 1, 4, nullptr));
    const CCanFrame frame = Frame(0x0800);
    ASSERT_EQ(OnChannelFrame(master, 5, &frame, plan), 0);
    EXPECT_DOUBLE_EQ(Live(0).value, Temperature(0x0800));
}

// The window slides over many more frames than it holds, and follows an
// averaging count changed while measuring: a larger count fills up with the
// frames to come, a smaller one keeps the newest values.
TEST_F(LiveAveragingTest, WindowSlidesOverManyFramesAndFollowsTheCount)
{
    ASSERT_TRUE(SetupAveraging(master, 3, 4, nullptr));
    std::deque<double> window;
    for (int i = 0; i < 40; ++i) {
        // The count is changed directly, without a new set-up, so the history stays. From frame 17
        // the window grows 3, 4, 5; at frame 29 it drops to the newest two.
        if (i == 17)
            master.m_averagingCount = 5;
        if (i == 29)
            master.m_averagingCount = 2;
        const uint16_t raw = static_cast<uint16_t>(0x0100 * (i * 7 % 31 + 1));
        const CCanFrame frame = Frame(raw);
        ASSERT_EQ(OnChannelFrame(master, 5, &frame, plan), 0);
        window.push_back(Temperature(raw));
        // A loop, since a smaller count removes several values at once: at frame 29 the window
        // holds six after the push and must shrink to two.
        while (window.size() > static_cast<size_t>(master.m_averagingCount))
            window.pop_front();
        double sum = 0.0;
        for (double v : window)
            sum += v;
        // Exact comparison works because every value is a multiple of 1/64: the sum is exact in
        // whatever order it is formed, leaving one identical division.
        ASSERT_EQ(Live(0).value, sum / static_cast<double>(window.size())) << "frame " << i;
        ASSERT_EQ(master.m_valueHistory[0].size(), window.size());
    }
}

// Frames of one batch share one clock read; the next batch reads anew.
TEST_F(LiveAveragingTest, FramesOfABatchShareTheirTime)
{
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    clock.Advance(1000);
    ASSERT_TRUE(SetupAveraging(master, 4, 4, nullptr));
    LiveTick batch;
    for (int i = 0; i < 2; ++i) {
        const CCanFrame frame = Frame(0x1000);
        ASSERT_EQ(OnChannelFrame(master, 5, &frame, plan, batch), 0);
        // The clock moves 7 after the second frame too, so the new batch reads 14 later than the
        // first, while both frames of the old batch keep the first reading.
        clock.Advance(7);
    }
    LiveTick next;
    const CCanFrame frame = Frame(0x1000);
    ASSERT_EQ(OnChannelFrame(master, 5, &frame, plan, next), 0);
    const auto& ticks = master.m_timeHistory[0];
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks.At(0), ticks.At(1));
    EXPECT_EQ(ticks.At(2) - ticks.At(0), 14u);
}

TEST_F(LiveAveragingTest, FramesForOtherIdentifiersLeaveTheSlotsAlone)
{
    ASSERT_TRUE(SetupAveraging(master, 1, 4, nullptr));
    const CCanFrame mine = Frame(0x4000);
    OnChannelFrame(master, 5, &mine, plan);
    const CLiveValue before = Live(0);
    // The literal is split because a hex escape takes all hex digits that follow, and C would be
    // read as part of it.
    EXPECT_EQ(before.GetText(), "75.00 \xB0"
                                "C");
    const CCanFrame other = Frame(0x1234, kId + 1);
    EXPECT_EQ(OnChannelFrame(master, 5, &other, plan), 0);
    EXPECT_EQ(Live(0).GetText(), before.GetText());
    EXPECT_EQ(Live(0).raw, before.raw);
    EXPECT_EQ(master.m_valueHistory[0].size(), 1u);
}

TEST_F(LiveAveragingTest, RawWordsShowTheLastFrameNotAnAverage)
{
    ASSERT_TRUE(SetupAveraging(master, 4, 4, nullptr));
    // 0x8000 is sign-extended in the text but stays 0x8000 in the raw slot. A mean with the
    // earlier 1 would show different digits.
    for (uint16_t raw : {0x0001, 0x8000}) {
        const CCanFrame frame = Frame(raw);
        ASSERT_EQ(OnChannelFrame(master, 7, &frame, plan), 0);
    }
    EXPECT_EQ(Live(0).GetText(), "FFFF8000 ");
    EXPECT_EQ(Live(0).raw, 0x8000);
}

TEST_F(LiveAveragingTest, SetupRefusesCountsBelowOne)
{
    RecordingSink sink;
    EXPECT_FALSE(SetupAveraging(master, 0, 4, &sink));
    EXPECT_EQ(master.m_channelCount, 0);
    EXPECT_EQ(master.m_averagingCount, 1);
    // The refused call was given a sink, yet none is installed afterwards.
    EXPECT_EQ(master.m_traceSink, nullptr);
    const CCanFrame frame = Frame(1);
    EXPECT_EQ(OnChannelFrame(master, 5, &frame, plan), -1);
    EXPECT_FALSE(SetupAveraging(master, 4, 0, nullptr));
    EXPECT_EQ(master.m_channelCount, 0);
    ASSERT_TRUE(SetupAveraging(master, 4, 4, nullptr));
    EXPECT_EQ(OnChannelFrame(master, 5, nullptr, plan), -1);
}

TEST_F(LiveAveragingTest, TraceLinesNameTheFrameThenModuleChannelTextAndUnscaledValue)
{
    RecordingSink sink;
    ASSERT_TRUE(SetupAveraging(master, 1, 1, &sink)); // only channel 0 is measured
    CCanFrame frame = Frame(0x4000);
    // Byte 7 lies outside channel 0's word: it must show up in the traced data without changing
    // the value.
    frame.data[7] = 0xAB;
    OnChannelFrame(master, 5, &frame, plan);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0], "Message: Dlc: 8 ID: 256 Data: 0:40:0:0:0:0:0:AB || RawValue: 4000; Value: 75.000000 "
                             "Unscaled value: 75.000000\r\n");
    EXPECT_EQ(sink.lines[1], "Module 2; Channel 0; StrValue: 75.00 \xB0"
                             "C; UnscaledValue: 75.000000\r\n");

    // A frame the channel does not take is traced, but stores nothing.
    sink.lines.clear();
    CCanFrame other = Frame(0x1234, kId + 1);
    // The length limits the traced bytes to two, low byte 0x34 first. The identifier prints in
    // decimal, 0x101 as 257.
    other.length = 2;
    OnChannelFrame(master, 5, &other, plan);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], "Message: Dlc: 2 ID: 257 Data: 34:12 || RawValue: 0; Value: 0.000000 Unscaled value: "
                             "0.000000\r\n");
}

} // namespace
