#include "candrv/DriverEvent.h"

#include <atomic>
#include <condition_variable>

#include "candrv/DriverEventWake.h"
#include "platform/Clock.h"
#include "platform/ClockWait.h"

namespace candrv {
namespace {

// One wake for every event: few threads wait at a time (the program's and the
// receive thread), and each looks again at its own event when woken.
std::mutex g_wakeMutex;
std::condition_variable g_wake;
std::atomic<uint64_t> g_latestDue{0};

} // namespace

void SignalEvent(NotifyEvent& event)
{
    event.Signal();
    // Taken after the flag is set: a waiter between its look and its wait
    // holds the mutex, so the wake cannot come before the wait.
    {
        const std::lock_guard<std::mutex> lock(g_wakeMutex);
    }
    g_wake.notify_all();
}

void NoteFrameDue(uint64_t dueMs)
{
    for (uint64_t due = g_latestDue; dueMs > due && !g_latestDue.compare_exchange_weak(due, dueMs);) {
    }
}

void NotifyEvent::SetLevel(std::function<bool()> level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_level = std::move(level);
}

uint32_t NotifyEvent::Wait(uint32_t timeoutMs)
{
    const uint64_t deadline = platform::NowMs() + timeoutMs;
    std::unique_lock<std::mutex> wakeLock(g_wakeMutex);
    for (;;) {
        if (m_signalled.exchange(false))
            return kWaitSignalled;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_level && m_level())
                return kWaitSignalled;
        }
        const uint64_t now = platform::NowMs();
        if (now >= deadline)
            return kWaitTimeout;
        const bool frameFallsDue = g_latestDue.load() > now;
        platform::WaitForWake(g_wake, wakeLock, frameFallsDue ? 1u : static_cast<uint32_t>(deadline - now));
    }
}

uint32_t WaitForEvent(const EventHandle& event, uint32_t timeoutMs)
{
    return event ? event->Wait(timeoutMs) : kWaitFailed;
}

} // namespace candrv
