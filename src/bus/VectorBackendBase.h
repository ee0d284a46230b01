#pragma once
// What the two Vector back-ends (CAN driver library and XL library) share:
// a port with a channel mask, a notification event that fires when a frame
// is queued, and a queue of events of which received messages are frames.
#include <algorithm>
#include <cstring>

#include "bus/CanBackend.h"
#include "candrv/DriverEvent.h"

// Both Vector libraries are the one "VectorCAN" choice.
inline constexpr CanBackendChoice kVectorChoice{1, 62007, "VectorCAN", "Hardware: VectorCAN", 2};

class CVectorBackendBase : public CCanBackend {
public:
    // Init, then Activate: 0, or the status of the step that failed.
    int32_t Open(const CanBackendSettings& settings) final;
    // Opens the driver and the port: 0, else the library's status of the failing step.
    virtual int32_t Init(const CanBackendSettings& settings) = 0;
    // Notification, timer rate and channel: 0, or 0xFE, 0xFD, 0xFC for the failing step.
    virtual int32_t Activate() = 0;

    int32_t ReceiveAnswer(uint32_t id, const std::function<bool(const CCanFrame&)>& isAnswer,
                          CCanFrame& answer) override;
    bool ReceivePass(const std::function<void(const CCanFrame&)>& take) override;
    void WakeReceiver() override;
    XcpDriverHandles XcpHandles() const override;

    bool driverOpen = false;
    int32_t port = -1;
    candrv::EventHandle notifyEvent;

protected:
    using CCanBackend::CCanBackend;
    virtual uint64_t ChannelMask() const = 0;
    // Takes one event off the queue: a received message into `frame`
    // (Frame), another event (Other), nothing queued (Empty) or a failed
    // call (Error). `text` gets the event's text when `eventText` is set
    // (Frame, Other), the library's error text on Error.
    virtual CanTake TakeEvent(CCanFrame& frame, bool eventText, const char*& text) = 0;
};

// A received Vector message (both libraries share identifier form and flag
// values) as a wire frame.
CanWireFrame WireFrameOf(uint32_t id, uint16_t flags, uint16_t dlc, const uint8_t* data, uint32_t timeStamp);

// The XCP transport's Vector event to and from a library event: the CAN and
// XL records differ only in field widths.
template <class Event> void ToLibraryEvent(const XcpVectorEvent& e, Event& event)
{
    event.tag = e.tag;
    event.msg.id = e.id;
    event.msg.flags = static_cast<decltype(event.msg.flags)>(e.flags);
    event.msg.dlc = static_cast<decltype(event.msg.dlc)>(std::min<uint16_t>(e.dlc, 8));
    std::memcpy(event.msg.data, e.data, sizeof event.msg.data);
}

template <class Event> void FromLibraryEvent(const Event& event, XcpVectorEvent& e)
{
    e = XcpVectorEvent{};
    e.tag = event.tag;
    e.id = event.msg.id;
    e.flags = event.msg.flags;
    e.dlc = event.msg.dlc;
    std::memcpy(e.data, event.msg.data, sizeof e.data);
}
