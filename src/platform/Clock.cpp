/*
 * Sends time, sleeps and condition waits through one replaceable clock; a null pointer selects the
 * steady one. A wait may return early or without a wake, so callers must recheck their condition
 * in a loop.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

#include "platform/ClockWait.h"

namespace platform {
namespace {

class SteadyClock : public IClock, public IWakeWaiter {
public:
    uint64_t NowMs() override
    {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms) override
    {
        wake.wait_for(lock, std::chrono::milliseconds(ms));
    }
};

SteadyClock g_steady;
std::atomic<IClock*> g_clock{nullptr};

} // namespace

IClock& Clock()
{
    // A single load, so a concurrent SetClock(nullptr) cannot slip between the test and the
    // dereference.
    IClock* c = g_clock.load();
    return c ? *c : g_steady;
}

IClock* InstalledClock()
{
    return g_clock.load();
}

void SetClock(IClock* clock)
{
    g_clock.store(clock);
}

void WaitForWakeOn(IClock& clock, std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms)
{
    if (ms == 0)
        return;
    if (auto* waiter = dynamic_cast<IWakeWaiter*>(&clock)) {
        waiter->WaitForWake(wake, lock, ms);
        return;
    }
    // Without IWakeWaiter, as with FakeClock, the lock opens so other threads can change the
    // state, and the call sleeps just 1 ms: waiting out 500 ms takes 500 calls.
    lock.unlock();
    clock.SleepMs(1);
    lock.lock();
}

void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms)
{
    WaitForWakeOn(Clock(), wake, lock, ms);
}

} // namespace platform
