#pragma once
// A stand-in driver's port on the virtual bus: it queues frames only while
// its channel is active, and its queue level drives the notification event.
#include <string>

#include "candrv/DriverEvent.h"
#include "candrv/DriverEventWake.h"
#include "candrv/VirtualCanBus.h"

namespace candrv {

class DriverPort : public VirtualPort {
public:
    explicit DriverPort(int channel) : VirtualPort(channel, AttachLater{}) { Attach(); }
    // Off the bus first: another thread's send may be delivering to this port.
    ~DriverPort() override
    {
        Detach();
        SetEvent(nullptr);
    }

    void SetActive(bool active) { m_active = active; }
    bool Active() const { return m_active; }

    // Binds the notification event; the event counts as signalled while a
    // frame is ready in the queue.
    void SetEvent(EventHandle event)
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        if (m_event)
            m_event->SetLevel(nullptr);
        m_event = std::move(event);
        if (m_event)
            m_event->SetLevel([this] { return HasReady(); });
    }
    EventHandle Event() const
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        return m_event;
    }

    // Frames the hardware filters out never reach the queue.
    void SetAccept(std::function<bool(const VirtualFrame&)> accept)
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_accept = std::move(accept);
    }

    // Runs on the sending thread, while the driver's own thread may change
    // the settings: work on copies.
    void OnFrame(const VirtualFrame& frame) override
    {
        if (!m_active)
            return;
        EventHandle event;
        std::function<bool(const VirtualFrame&)> accept;
        {
            std::lock_guard<std::mutex> lock(m_settingsMutex);
            event = m_event;
            accept = m_accept;
        }
        if (accept && !accept(frame))
            return;
        NoteFrameDue(frame.timeMs);
        VirtualPort::OnFrame(frame);
        if (event)
            SignalEvent(*event);
    }

private:
    std::atomic<bool> m_active{false};
    mutable std::mutex m_settingsMutex;
    EventHandle m_event;
    std::function<bool(const VirtualFrame&)> m_accept;
};

// "name" with the arguments formatted for a call recorder.
std::string Hex(uint64_t value);

} // namespace candrv
