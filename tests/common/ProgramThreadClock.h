#pragma once
// Fake time for the running program on the simulated bus: its bus exchanges,
// flag polls and time-outs pass at once, and nothing a test checks depends on
// how fast the machine is.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/WakeWaits.h"
#include "platform/Clock.h"
#include "platform/ClockWait.h"

// Fake time that only the test's own thread moves on. The receive thread's
// polls wait a real millisecond instead and leave the clock alone: otherwise
// its spinning would race fake time ahead of the dialog (live values stale at
// once) and take a core. Its waits for frames block until the frames' wake.
class ProgramThreadClock : public platform::FakeClock, public platform::IWakeWaiter {
public:
    ProgramThreadClock() : FakeClock(1000) {}
    void SleepMs(uint32_t ms) override
    {
        if (std::this_thread::get_id() == m_thread)
            FakeClock::SleepMs(ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms) override
    {
        BlockOrLetTimePass(*this, std::this_thread::get_id() != m_thread, std::chrono::milliseconds(1), wake, lock,
                           std::min<uint32_t>(ms, 1));
    }

private:
    const std::thread::id m_thread = std::this_thread::get_id();
};
