#include "platform/WaitLook.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ClockWait.h"
#include "platform/Numbers.h"

namespace platform {

// One per thread that ever installed a wait look, never freed: another
// thread may still be inside its sleep when the look is taken away, and work
// that timers drive installs one for every tick.
class ScopedWaitLook::LookingClock : public IClock, public IWakeWaiter {
public:
    LookingClock() : m_owner(std::this_thread::get_id()) {}
    uint64_t NowMs() override { return Inner().NowMs(); }
    // Put over `inner` for the outermost scope of the owner's thread.
    void Over(IClock& inner)
    {
        m_inner.store(&inner);
        m_lastLookMs = inner.NowMs();
    }
    void Push(std::function<void()> look) { m_looks.push_back(std::move(look)); }
    void Pop() { m_looks.pop_back(); }
    // At a command point of the owner's thread.
    void LookBeforeCommand()
    {
        if (!m_inLook)
            Look(Inner(), ScopedWaitLook::kWaitLookEveryMs);
    }
    void SleepMs(uint32_t ms) override
    {
        IClock& inner = Inner();
        if (std::this_thread::get_id() != m_owner || m_inLook || m_looks.empty()) {
            inner.SleepMs(ms);
            return;
        }
        // Longer sleeps (a meter's reply time) in slices with a look between.
        do {
            const uint32_t slice = std::min(ms, ScopedWaitLook::kLongestSilenceMs);
            // A sleep right after a skipped look would leave the window
            // longer than kLongestSilenceMs without one.
            if (inner.NowMs() - m_lastLookMs + slice > ScopedWaitLook::kLongestSilenceMs)
                Look(inner, 0);
            inner.SleepMs(slice);
            ms -= slice;
            Look(inner, ScopedWaitLook::kWaitLookEveryMs);
        } while (ms > 0);
    }
    // A wait for a module's answer or a driver's event: the clock below
    // blocks (or polls, in fake time) for a slice at most, then the look.
    void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms) override
    {
        IClock& inner = Inner();
        if (std::this_thread::get_id() != m_owner || m_inLook || m_looks.empty()) {
            WaitForWakeOn(inner, wake, lock, ms);
            return;
        }
        const uint32_t slice = std::min(ms, ScopedWaitLook::kLongestSilenceMs);
        // The look may run anything: never with the caller's lock held.
        if (inner.NowMs() - m_lastLookMs + slice > ScopedWaitLook::kLongestSilenceMs)
            LookUnlocked(inner, lock, 0);
        WaitForWakeOn(inner, wake, lock, slice);
        LookUnlocked(inner, lock, ScopedWaitLook::kWaitLookEveryMs);
    }

private:
    IClock& Inner() { return *m_inner.load(); }
    void LookUnlocked(IClock& inner, std::unique_lock<std::mutex>& lock, uint32_t everyMs)
    {
        if (inner.NowMs() - m_lastLookMs < everyMs)
            return;
        lock.unlock();
        Look(inner, everyMs);
        lock.lock();
    }
    // The looks of every scope of the thread, the innermost first, unless
    // they ran less than `everyMs` ago.
    void Look(IClock& inner, uint32_t everyMs)
    {
        const uint64_t now = inner.NowMs();
        if (now - m_lastLookMs < everyMs)
            return;
        m_lastLookMs = now;
        m_inLook = true;
        // A look may end its own scope's window, not the scopes themselves.
        const std::vector<std::function<void()>> looks(m_looks.rbegin(), m_looks.rend());
        for (const auto& look : looks) {
            try {
                look();
            } catch (...) {
                // A look that threw would leave the interrupted work halfway.
            }
        }
        m_inLook = false;
    }

    std::atomic<IClock*> m_inner{nullptr};
    const std::thread::id m_owner;
    // Only the owner's thread uses these.
    std::vector<std::function<void()>> m_looks; // of the open scopes, outermost first
    uint64_t m_lastLookMs = 0;
    bool m_inLook = false;
};

namespace {
thread_local IClock* t_clock = nullptr; // the thread's LookingClock
thread_local ScopedWaitLook* t_innermost = nullptr;
thread_local int t_holds = 0;
thread_local ScopedWaitFor* t_waitFor = nullptr;
} // namespace

ScopedWaitLook::LookingClock& ScopedWaitLook::OverClockInUse()
{
    if (!t_clock)
        t_clock = new LookingClock;
    auto* clock = static_cast<LookingClock*>(t_clock);
    if (InstalledClock() != clock)
        clock->Over(Clock());
    return *clock;
}

ScopedWaitLook::ScopedWaitLook(std::function<void()> look, std::function<void()> take, std::function<bool()> givenUp)
    : m_clock(&OverClockInUse()), m_installed(*m_clock), m_take(std::move(take)), m_givenUp(std::move(givenUp)),
      m_outer(t_innermost)
{
    m_clock->Push(std::move(look));
    t_innermost = this;
}

ScopedWaitLook::~ScopedWaitLook()
{
    t_innermost = m_outer;
    m_clock->Pop();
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

bool WorkGivenUp()
{
    if (t_holds > 0)
        return false;
    for (ScopedWaitLook* scope = t_innermost; scope; scope = scope->m_outer)
        if (scope->m_givenUp && scope->m_givenUp())
            return true;
    return false;
}

ScopedCommandHold::ScopedCommandHold()
{
    ++t_holds;
}

ScopedCommandHold::~ScopedCommandHold()
{
    --t_holds;
}

ScopedWaitFor::ScopedWaitFor(std::string what, uint32_t boundMs)
    : m_what(std::move(what)), m_start(NowMs()), m_deadline(m_start + boundMs), m_boundMs(boundMs), m_outer(t_waitFor)
{
    t_waitFor = this;
}

ScopedWaitFor::~ScopedWaitFor()
{
    t_waitFor = m_outer;
}

bool ScopedWaitFor::Over()
{
    const uint64_t now = NowMs();
    if (now >= m_deadline)
        return true;
    if (!m_givenUp && WorkGivenUp()) {
        m_givenUp = true;
        m_deadline = std::min(m_deadline, now + kGraceMs);
    }
    return false;
}

std::string WaitingFor()
{
    const ScopedWaitFor* wait = t_waitFor;
    if (!wait)
        return {};
    const uint64_t passed = NowMs() - wait->m_start;
    // The bound rounded up: a wait of half a second is no "höchstens 0 s".
    return "Warten: " + wait->m_what +
           FormatC(", %llu s von h\xF6"
                   "chstens %llu s",
                   static_cast<unsigned long long>(passed / 1000),
                   (static_cast<unsigned long long>(wait->m_boundMs) + 999) / 1000);
}

std::string WithWaitingFor(const std::string& text)
{
    const std::string waiting = WaitingFor();
    return waiting.empty() ? text : text + "\n" + waiting;
}

} // namespace platform
