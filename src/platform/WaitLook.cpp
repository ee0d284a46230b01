#include "platform/WaitLook.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class ScopedWaitLook::LookingClock : public IClock {
public:
    LookingClock(IClock& inner, std::function<void()> look)
        : m_inner(inner), m_look(std::move(look)), m_owner(std::this_thread::get_id()), m_lastLookMs(inner.NowMs())
    {
    }
    IClock& Inner() const { return m_inner; }

    uint64_t NowMs() override { return m_inner.NowMs(); }
    void SleepMs(uint32_t ms) override
    {
        if (std::this_thread::get_id() != m_owner || m_inLook) {
            m_inner.SleepMs(ms);
            return;
        }
        // Longer sleeps (a meter's reply time) in slices with a look between.
        do {
            const uint32_t slice = std::min(ms, ScopedWaitLook::kLongestSilenceMs);
            // A sleep right after a skipped look would leave the window
            // longer than kLongestSilenceMs without one.
            if (m_inner.NowMs() - m_lastLookMs + slice > ScopedWaitLook::kLongestSilenceMs)
                Look(0);
            m_inner.SleepMs(slice);
            ms -= slice;
            Look(ScopedWaitLook::kWaitLookEveryMs);
        } while (ms > 0);
    }

private:
    // The look, unless one ran less than `everyMs` ago.
    void Look(uint32_t everyMs)
    {
        const uint64_t now = m_inner.NowMs();
        if (now - m_lastLookMs < everyMs)
            return;
        m_lastLookMs = now;
        m_inLook = true;
        try {
            m_look();
        } catch (...) {
            // A look that threw would leave the interrupted work halfway.
        }
        m_inLook = false;
    }

    IClock& m_inner;
    std::function<void()> m_look;
    std::thread::id m_owner;
    uint64_t m_lastLookMs;
    bool m_inLook = false; // only the owner's thread reads it
};

ScopedWaitLook::ScopedWaitLook(std::function<void()> look) : m_clock(new LookingClock(Clock(), std::move(look)))
{
    SetClock(m_clock);
}

ScopedWaitLook::~ScopedWaitLook()
{
    // The steady clock installed by address works as none installed.
    SetClock(&m_clock->Inner());
    // Another thread may still be inside the clock's sleep: it is kept, as
    // each run's window leaves one small object behind.
    static std::mutex retiredLock;
    static std::vector<std::unique_ptr<LookingClock>> retired;
    std::lock_guard<std::mutex> lock(retiredLock);
    retired.emplace_back(m_clock);
}

} // namespace platform
