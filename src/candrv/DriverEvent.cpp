#include "candrv/DriverEvent.h"

#include "platform/Clock.h"

namespace candrv {

void NotifyEvent::SetLevel(std::function<bool()> level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_level = std::move(level);
}

uint32_t NotifyEvent::Wait(uint32_t timeoutMs)
{
    const uint64_t deadline = platform::NowMs() + timeoutMs;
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
        platform::SleepMs(1);
    }
}

uint32_t WaitForEvent(const EventHandle& event, uint32_t timeoutMs)
{
    return event ? event->Wait(timeoutMs) : kWaitFailed;
}

} // namespace candrv
