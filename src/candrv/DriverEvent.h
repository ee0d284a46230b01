#pragma once
// Notification events of the Vector stand-ins (the drivers' auto-reset event
// objects). Waits poll through the platform clock, so fake-time tests never
// block in real time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace candrv {

class NotifyEvent {
public:
    void Signal() { m_signalled = true; }
    // Level source: while it answers true the event counts as signalled
    // (a driver queue that holds a frame at or above the notification level).
    void SetLevel(std::function<bool()> level);

    // 0 = signalled (auto-reset), 258 = time-out, as WaitForSingleObject.
    uint32_t Wait(uint32_t timeoutMs);

private:
    std::atomic<bool> m_signalled{false};
    std::mutex m_mutex;
    std::function<bool()> m_level;
};

using EventHandle = std::shared_ptr<NotifyEvent>;

constexpr uint32_t kWaitSignalled = 0;
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

// An unnamed auto-reset event, not signalled.
inline EventHandle CreateNotifyEvent()
{
    return std::make_shared<NotifyEvent>();
}
// kWaitFailed for a null handle.
uint32_t WaitForEvent(const EventHandle& event, uint32_t timeoutMs);

} // namespace candrv
