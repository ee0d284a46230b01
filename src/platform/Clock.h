#pragma once
// One clock for every wait and sleep of the program, so that tests can run
// bus time-outs and polling loops in fake time.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/ScopedInstall.h"

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds on a monotonic scale (never wall time).
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The clock in use; the real steady clock unless a test installed another.
IClock& Clock();
// Installs a clock (nullptr restores the real one). The caller keeps ownership.
void SetClock(IClock* clock);
// The clock installed, nullptr while the real one is in use.
IClock* InstalledClock();

inline uint64_t NowMs()
{
    return Clock().NowMs();
}
inline void SleepMs(uint32_t ms)
{
    Clock().SleepMs(ms);
}

// Fake time: sleeping advances the clock at once, nothing really waits.
class FakeClock : public IClock {
public:
    explicit FakeClock(uint64_t startMs = 1000) : m_now(startMs) {}
    uint64_t NowMs() override { return m_now.load(); }
    void SleepMs(uint32_t ms) override
    {
        m_now += ms;
        m_slept += ms;
    }
    void Advance(uint64_t ms) { m_now += ms; }
    uint64_t TotalSleptMs() const { return m_slept.load(); }

private:
    std::atomic<uint64_t> m_now;
    std::atomic<uint64_t> m_slept{0};
};

// Installs a clock for the lifetime of the scope (tests).
using ScopedClock = ScopedInstall<IClock, InstalledClock, SetClock>;

} // namespace platform
