#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "bus/ReceiveThread.h"
#include "common/WakeWaits.h"
#include "platform/Clock.h"
#include "platform/ClockWait.h"

// Fake time for the calibration on this thread: while online reading runs,
// every pause sends the bench's frames and lets the receive thread take them
// before the sequence reads the live values. Other threads (the receive
// thread's waits) move the time only during such a pause: between two pauses
// it stands still, so an instrument's answer is not overtaken by a wait that
// happened to run meanwhile.
class BenchClock : public platform::FakeClock, public platform::IWakeWaiter {
public:
    void SleepMs(uint32_t ms) override
    {
        if (std::this_thread::get_id() != m_ui) {
            if (m_inPause.load())
                FakeClock::SleepMs(ms);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            return;
        }
        FakeClock::SleepMs(ms);
        uiSleptMs += ms;
        if (onUiSleep)
            onUiSleep();
        if (m_inPause.load() || !onPause || !IsReceiveThreadAlive())
            return;
        m_inPause = true;
        onPause();
        m_inPause = false;
    }
    // Another thread's wait for a wake (the receive thread waiting for
    // frames) blocks until woken, with a short real bound; only while a pause
    // waits for the thread's passes does it let the wait's time pass, at once.
    // On the program's thread it is one poll step in fake time.
    void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms) override
    {
        const bool other = std::this_thread::get_id() != m_ui;
        BlockOrLetTimePass(*this, other && !(m_inPause.load() && ReceiveThreadPasses() < g_passesAwaited.load()),
                           std::chrono::microseconds(200), wake, lock, other ? ms : std::min<uint32_t>(ms, 1));
    }

    // The passes a pause waits for (LetReceiveThreadTakeFrames).
    static inline std::atomic<uint64_t> g_passesAwaited{0};

    std::function<void()> onPause;
    // After every wait of the program's own thread (what the bench does in time).
    std::function<void()> onUiSleep;
    // What the program's own thread waited (the receive thread's waits move the clock too).
    std::atomic<uint64_t> uiSleptMs{0};

private:
    std::thread::id m_ui = std::this_thread::get_id();
    std::atomic<bool> m_inPause{false};
};

// Two whole passes of the receive loop (real time, bounded: the thread takes
// what is queued in each pass).
inline void LetReceiveThreadTakeFrames()
{
    const uint64_t passes = ReceiveThreadPasses() + 2;
    BenchClock::g_passesAwaited = passes;
    AwaitReceiveThreadPasses(passes, 5000);
}
