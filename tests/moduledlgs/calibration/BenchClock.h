#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "bus/ReceiveThread.h"
#include "platform/Clock.h"

// Fake time for the calibration on this thread: while online reading runs,
// every pause sends the bench's frames and lets the receive thread take them
// before the sequence reads the live values. Other threads (the receive
// thread's waits) move the time only during such a pause: between two pauses
// it stands still, so an instrument's answer is not overtaken by a wait that
// happened to run meanwhile.
class BenchClock : public platform::FakeClock {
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
    const uint64_t from = ReceiveThreadPasses();
    for (int i = 0; i < 100000 && ReceiveThreadPasses() < from + 2 && IsReceiveThreadAlive(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}
