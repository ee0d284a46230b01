#include "platform/WaitLook.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ClockWait.h"

namespace platform {

class ScopedWaitLook::LookingClock : public IClock, public IWakeWaiter {
public:
    LookingClock(IClock& inner, std::function<void()> look)
        : m_inner(inner), m_look(std::move(look)), m_owner(std::this_thread::get_id()), m_lastLookMs(inner.NowMs())
    {
    }
    uint64_t NowMs() override { return m_inner.NowMs(); }
    // At a command point of the owner's thread.
    void LookBeforeCommand()
    {
        if (!m_inLook)
            Look(ScopedWaitLook::kWaitLookEveryMs);
    }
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
    // A wait for a module's answer or a driver's event: the clock below
    // blocks (or polls, in fake time) for a slice at most, then the look.
    void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms) override
    {
        if (std::this_thread::get_id() != m_owner || m_inLook) {
            WaitForWakeOn(m_inner, wake, lock, ms);
            return;
        }
        const uint32_t slice = std::min(ms, ScopedWaitLook::kLongestSilenceMs);
        // The look may run anything: never with the caller's lock held.
        if (m_inner.NowMs() - m_lastLookMs + slice > ScopedWaitLook::kLongestSilenceMs)
            LookUnlocked(lock, 0);
        WaitForWakeOn(m_inner, wake, lock, slice);
        LookUnlocked(lock, ScopedWaitLook::kWaitLookEveryMs);
    }

private:
    void LookUnlocked(std::unique_lock<std::mutex>& lock, uint32_t everyMs)
    {
        if (m_inner.NowMs() - m_lastLookMs < everyMs)
            return;
        lock.unlock();
        Look(everyMs);
        lock.lock();
    }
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

namespace {
thread_local ScopedWaitLook* t_innermost = nullptr;
thread_local int t_holds = 0;
} // namespace

ScopedWaitLook::ScopedWaitLook(std::function<void()> look, std::function<void()> take)
    : m_clock(new LookingClock(Clock(), std::move(look))), m_previous(InstalledClock()), m_take(std::move(take)),
      m_outer(t_innermost)
{
    SetClock(m_clock);
    t_innermost = this;
}

ScopedWaitLook::~ScopedWaitLook()
{
    t_innermost = m_outer;
    // Exactly what was installed before: none stays none, or every wait on
    // the real clock would poll from the first run on.
    SetClock(m_previous);
    // Another thread may still be inside the clock's sleep: it is kept, as
    // each run's window leaves one small object behind.
    static std::mutex retiredLock;
    static std::vector<std::unique_ptr<LookingClock>> retired;
    std::lock_guard<std::mutex> lock(retiredLock);
    retired.emplace_back(m_clock);
}

void CommandPoint()
{
    ScopedWaitLook* scope = t_innermost;
    if (!scope || t_holds > 0)
        return;
    // The take asks the window itself; without one the window is looked at.
    if (scope->m_take)
        scope->m_take();
    else
        scope->m_clock->LookBeforeCommand();
}

ScopedCommandHold::ScopedCommandHold()
{
    ++t_holds;
}

ScopedCommandHold::~ScopedCommandHold()
{
    --t_holds;
}

} // namespace platform
