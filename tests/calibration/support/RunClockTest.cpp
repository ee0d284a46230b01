// A calibration run lets its window answer from inside the waits of the
// program's thread by a look over the program's clock. On the real clock a
// driver-event wait must still block until woken: during a run on the other
// threads (the receive thread), and after the run on every thread. A wait that
// polls instead returns after a millisecond, a hundred times per time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "calibration/RunProgress.h"
#include "platform/ClockWait.h"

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

} // namespace
