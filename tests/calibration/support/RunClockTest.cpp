// A calibration run lets its window answer from inside the waits of the
// program's thread by a look over the program's clock. On the real clock a
// driver-event wait must still block until woken: during a run on the other
// threads (the receive thread), and after the run on every thread. A wait that
// polls instead returns after a millisecond, a hundred times per time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "calibration/RunProgress.h"
#include "platform/ClockWait.h"
#include "platform/ProgressHooks.h"
#include "platform/WaitLook.h"

namespace {

// How often a wait of up to 200 ms returned before its time was up, nobody
// waking it: once or twice when it blocks (a spurious wake-up), some hundred
// times when it polls.
int ReturnsOfOneWait()
{
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_lock<std::mutex> lock(mutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    int returns = 0;
    while (std::chrono::steady_clock::now() < until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        platform::WaitForWake(wake, lock, static_cast<uint32_t>(left.count()) + 1);
        ++returns;
    }
    return returns;
}

constexpr int kBlockingReturns = 4;

TEST(RunClock, ADriverEventWaitBlocksAfterARun)
{
    {
        CRunProgress run;
        run.Begin("Kalibrierung Quvena8", 3);
        run.Step("Bereich +-5V");
        run.End();
    }
    EXPECT_LE(ReturnsOfOneWait(), kBlockingReturns);
}

TEST(RunClock, ADriverEventWaitOfAnotherThreadBlocksDuringARun)
{
    CRunProgress run;
    run.Begin("Kalibrierung Quvena8", 3);
    int returns = 0;
    std::thread receiver([&] { returns = ReturnsOfOneWait(); });
    receiver.join();
    run.End();
    EXPECT_LE(returns, kBlockingReturns);
}

// The run's own thread waits in slices of a tenth of a second, its window
// asked between them, and blocks within each.
TEST(RunClock, TheRunsOwnWaitBlocksInSlices)
{
    CRunProgress run;
    run.Begin("Kalibrierung Quvena8", 3);
    const int returns = ReturnsOfOneWait();
    run.End();
    EXPECT_LE(returns, 200 / static_cast<int>(platform::ScopedWaitLook::kLongestSilenceMs) + kBlockingReturns);
}

// A run that timers drive installs its look for every tick's work, twenty
// times a second for minutes: what stays behind must not grow with them (the
// clock of the look may not be freed while another thread sleeps in it, so
// the thread keeps one and uses it again).
TEST(RunClock, TheLooksOfEveryTickShareOneClock)
{
    CRunProgress run;
    run.Begin("Automatische Justierung Dobrix8L", 6, true);
    const platform::IClock* first = nullptr;
    for (int tick = 0; tick < 3; ++tick) {
        CRunProgress::Work work(run);
        const platform::IClock* clock = platform::InstalledClock();
        ASSERT_NE(clock, nullptr) << "no look in the tick's work";
        if (!first)
            first = clock;
        EXPECT_EQ(clock, first) << tick;
    }
    EXPECT_EQ(platform::InstalledClock(), nullptr) << "a look between the ticks";
    run.End();
}

} // namespace

namespace {

// A window whose cancel is pressed at its first look from inside a wait.
class PressAtFirstWait : public platform::IProgressHooks {
public:
    void BeginProgress(const std::string&, int) override {}
    bool StepProgress(int, const std::string&) override { return true; }
    bool StepProgressInWork(int, const std::string&) override
    {
        ++looks;
        return !(pressed = pressed || waiting);
    }
    void EndProgress() override {}
    bool waiting = false, pressed = false;
    int looks = 0;

private:
    platform::ScopedProgressHooks m_installed{*this};
};

struct TakeCase {
    const char* name;
    bool takeAtCommands;
    bool hold;
    bool taken;
};

class RunTake : public ::testing::TestWithParam<TakeCase> {};

// The one way a run takes a press: noted by the look inside a wait (which
// never throws), taken at the next command point while the run's steps take
// it, never inside a hold (an instrument brought back to a safe state).
TEST_P(RunTake, APressNotedInAWaitIsTakenAtTheNextCommandPoint)
{
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    PressAtFirstWait window;
    CRunProgress run;
    run.Begin("Kalibrierung Quvena8", 3);
    run.TakeAtCommands(GetParam().takeAtCommands);
    window.waiting = true;
    platform::SleepMs(2 * platform::ScopedWaitLook::kLongestSilenceMs);
    window.waiting = false;
    ASSERT_TRUE(window.pressed) << "the wait did not look";
    bool taken = false;
    try {
        std::optional<platform::ScopedCommandHold> hold;
        if (GetParam().hold)
            hold.emplace();
        platform::CommandPoint();
    } catch (const CRunCancelled&) {
        taken = true;
    }
    EXPECT_EQ(taken, GetParam().taken);
    EXPECT_TRUE(run.Cancelled());
    run.End();
    EXPECT_NO_THROW(platform::CommandPoint()) << "no run, nothing to take";
}

INSTANTIATE_TEST_SUITE_P(Cases, RunTake,
                         ::testing::Values(TakeCase{"InTheSteps", true, false, true},
                                           TakeCase{"BeforeTheSteps", false, false, false},
                                           TakeCase{"InAHold", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
