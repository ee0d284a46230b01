// A wait of the work for a module is bounded on the program's clock however
// long each poll takes, names what it waits for while it lasts, and ends a
// short grace after the user asked the work to end, except where the work
// brings a module back to a safe state.
#include <gtest/gtest.h>

#include <string>

#include "platform/Clock.h"
#include "platform/WaitLook.h"

namespace {

using platform::ScopedWaitFor;

class WaitForTest : public ::testing::Test {
protected:
    platform::FakeClock clock;
    platform::ScopedClock scoped{clock};
    bool pressed = false;

    // Polls as a flag wait does: a pause, then an exchange of `exchangeMs`,
    // until the wait is over or `cleared` holds; the time it took.
    uint64_t Poll(ScopedWaitFor& wait, uint32_t exchangeMs, uint64_t clearedAfterMs = UINT64_MAX)
    {
        const uint64_t start = clock.NowMs();
        while (!wait.Over()) {
            platform::SleepMs(100);
            clock.Advance(exchangeMs);
            if (clock.NowMs() - start >= clearedAfterMs)
                break;
        }
        return clock.NowMs() - start;
    }
};

// However long a poll's exchange takes, the bound is a time (counted in polls
// a 10-s bound lasted 14 s on a busy bus).
TEST_F(WaitForTest, TheBoundIsATimeOnTheClock)
{
    for (uint32_t exchange : {0u, 43u, 400u}) {
        ScopedWaitFor wait("Modul 12 (Quvena8) übernimmt die Konfiguration", 10000);
        const uint64_t took = Poll(wait, exchange);
        EXPECT_GE(took, 10000u) << exchange;
        EXPECT_LT(took, 10000u + 100 + exchange) << exchange;
        EXPECT_FALSE(wait.GivenUp());
    }
}

TEST_F(WaitForTest, NamesWhatItWaitsForWithTheTimePassedAndTheBound)
{
    EXPECT_EQ(platform::WaitingFor(), "");
    {
        ScopedWaitFor outer("Modul 12 (Quvena8) stellt die Konfiguration bereit", 3000);
        ScopedWaitFor wait("Modul 12 (Quvena8) \xFC"
                           "bernimmt die Konfiguration",
                           70000);
        clock.Advance(3999);
        EXPECT_EQ(platform::WaitingFor(), "Warten: Modul 12 (Quvena8) \xFC"
                                          "bernimmt die Konfiguration, 3 s von h\xF6"
                                          "chstens 70 s");
    }
    EXPECT_EQ(platform::WaitingFor(), "");
    // Odd bounds: none at all, less than a second, the largest.
    for (const auto& [bound, text] : {std::pair<uint32_t, std::string>{0, "0 s von h\xF6"
                                                                          "chstens 0 s"},
                                      {1, "0 s von h\xF6"
                                          "chstens 1 s"},
                                      {UINT32_MAX, "0 s von h\xF6"
                                                   "chstens 4294968 s"}}) {
        ScopedWaitFor wait(std::string(1000, 'x'), bound);
        const std::string shown = platform::WaitingFor();
        EXPECT_EQ(shown.substr(shown.size() - text.size()), text) << bound;
        EXPECT_EQ(wait.Over(), bound == 0) << bound;
    }
}

// The user's wish to end the work, noted by the window's look: the wait goes
// on for the grace only. A module that confirms within it still counts.
TEST_F(WaitForTest, AGiveUpLeavesTheGraceOnly)
{
    platform::ScopedWaitLook look([] {}, nullptr, [this] { return pressed; });
    {
        ScopedWaitFor wait("w", 70000);
        clock.Advance(2000);
        EXPECT_FALSE(wait.Over());
        pressed = true;
        const uint64_t took = Poll(wait, 40);
        EXPECT_TRUE(wait.GivenUp());
        EXPECT_GE(took, ScopedWaitFor::kGraceMs);
        EXPECT_LE(took, ScopedWaitFor::kGraceMs + 140);
    }
    {
        // A wait that begins after the press gets the grace too.
        ScopedWaitFor wait("w", 70000);
        EXPECT_EQ(Poll(wait, 0, 300), 300u);
        EXPECT_FALSE(wait.Over());
    }
    {
        // Never longer than the bound.
        ScopedWaitFor wait("w", 200);
        EXPECT_LE(Poll(wait, 0), 200u);
    }
}

// Writing a module's own configuration back waits its whole time, whatever
// the user pressed; so does work without a window that can be given up.
TEST_F(WaitForTest, NoGiveUpInsideAHoldOrWithoutALook)
{
    {
        ScopedWaitFor wait("w", 5000);
        pressed = true;
        EXPECT_EQ(Poll(wait, 0), 5000u);
        EXPECT_FALSE(wait.GivenUp());
    }
    platform::ScopedWaitLook look([] {}, nullptr, [this] { return pressed; });
    const platform::ScopedCommandHold hold;
    ScopedWaitFor wait("w", 5000);
    EXPECT_EQ(Poll(wait, 0), 5000u);
    EXPECT_FALSE(wait.GivenUp());
    EXPECT_FALSE(platform::WorkGivenUp());
}

} // namespace
