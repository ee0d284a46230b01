#pragma once
// A stand-in driver's port on the virtual bus: it queues frames only while
// its channel is active, and its queue level drives the notification event.
#include <string>

#include "candrv/DriverEvent.h"
#include "candrv/VirtualCanBus.h"

namespace candrv {

class DriverPort : public VirtualPort {
public:
    explicit DriverPort(int channel) : VirtualPort(channel) {}
    ~DriverPort() override { SetEvent(nullptr); }

    void SetActive(bool active) { m_active = active; }
    bool Active() const { return m_active; }

    // Binds the notification event; the event counts as signalled while a
    // frame is ready in the queue.
    void SetEvent(EventHandle event)
    {
        if (m_event)
            m_event->SetLevel(nullptr);
        m_event = std::move(event);
        if (m_event)
            m_event->SetLevel([this] { return HasReady(); });
    }
    const EventHandle& Event() const { return m_event; }

    // Frames the hardware filters out never reach the queue.
    void SetAccept(std::function<bool(const VirtualFrame&)> accept) { m_accept = std::move(accept); }

    void OnFrame(const VirtualFrame& frame) override
    {
        if (!m_active || (m_accept && !m_accept(frame)))
            return;
        VirtualPort::OnFrame(frame);
        if (m_event)
            m_event->Signal();
    }

private:
    bool m_active = false;
    EventHandle m_event;
    std::function<bool(const VirtualFrame&)> m_accept;
};

// "name" with the arguments formatted for a call recorder.
std::string Hex(uint64_t value);

}  // namespace candrv
