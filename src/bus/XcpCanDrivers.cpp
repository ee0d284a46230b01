// The XCP transport's driver calls over the program's CAN driver libraries:
// the CANlib entry points the Kvaser back-end bound, and the Vector CAN and
// Vector XL libraries.
#include <algorithm>
#include <cstring>

#include "bus/CanBackends.h"
#include "bus/XcpCanTransport.h"
#include "candrv/VectorCanDriver.h"
#include "candrv/VectorXlDriver.h"

namespace {

using namespace candrv;

class KvaserCalls : public IXcpKvaserCalls {
public:
    int32_t Write(int32_t handle, uint32_t id, const uint8_t* data, uint32_t dlc, uint32_t flags) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canWrite)
            return canERR_NOTINITIALIZED;
        return api.canWrite(handle, static_cast<int32_t>(id), data, dlc, flags);
    }
    int32_t Read(int32_t handle, XcpCanFrame& frame) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canRead)
            return canERR_NOTINITIALIZED;
        Message m;
        const canStatus s = api.canRead(handle, &m.id, m.data, &m.dlc, &m.flags, nullptr);
        return Take(s, m, frame);
    }
    int32_t ReadWait(int32_t handle, XcpCanFrame& frame, uint32_t ms) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canReadWait)
            return canERR_NOTINITIALIZED;
        Message m;
        const canStatus s = api.canReadWait(handle, &m.id, m.data, &m.dlc, &m.flags, nullptr, ms);
        return Take(s, m, frame);
    }
    int32_t ReadSyncSpecific(int32_t handle, uint32_t id, uint32_t ms) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canReadSyncSpecific)
            return canERR_NOTINITIALIZED;
        return api.canReadSyncSpecific(handle, static_cast<int32_t>(id), ms);
    }
    int32_t ReadSpecific(int32_t handle, uint32_t id, XcpCanFrame& frame) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canReadSpecific)
            return canERR_NOTINITIALIZED;
        Message m;
        m.id = static_cast<int32_t>(id);
        const canStatus s = api.canReadSpecific(handle, m.id, m.data, &m.dlc, &m.flags, nullptr);
        return Take(s, m, frame);
    }
    int32_t IoCtl(int32_t handle, uint32_t function) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canIoCtl)
            return canERR_NOTINITIALIZED;
        return api.canIoCtl(handle, function, nullptr, 0);
    }

private:
    // The library may write as many bytes as the frame's length code says;
    // the scratch buffer is large enough for any code, the frame takes 8.
    struct Message {
        int32_t id = 0;
        uint8_t data[64] = {};
        uint32_t dlc = 0;
        uint32_t flags = 0;
    };
    static int32_t Take(canStatus status, const Message& m, XcpCanFrame& frame)
    {
        if (status != canOK)
            return status;
        frame.id = static_cast<uint32_t>(m.id);
        std::memcpy(frame.data, m.data, sizeof frame.data);
        frame.length = m.dlc;
        frame.flags = m.flags;
        return canOK;
    }
};

// The Vector CAN and XL event records differ only in field widths.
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

class VectorCanCalls : public IXcpVectorCalls {
public:
    int32_t Transmit(int32_t port, uint64_t mask, const XcpVectorEvent& e) override
    {
        VcanEvent event;
        ToLibraryEvent(e, event);
        return vcanTransmit(port, static_cast<uint32_t>(mask), &event);
    }
    int32_t Receive(int32_t port, XcpVectorEvent& e) override
    {
        VcanEvent* event = nullptr;
        const VcanStatus s = vcanReceive1(port, &event);
        if (s != VCAN_SUCCESS)
            return s;
        if (!event)
            return VCAN_ERR_QUEUE_IS_EMPTY;
        FromLibraryEvent(*event, e);
        return VCAN_SUCCESS;
    }
    bool WaitNotify(const EventHandle& event, uint32_t ms) override
    {
        return WaitForEvent(event, ms) == kWaitSignalled;
    }
    int32_t FlushTransmit(int32_t port, uint64_t mask) override
    {
        return vcanFlushTransmitQueue(port, static_cast<uint32_t>(mask));
    }
    int32_t FlushReceive(int32_t port) override { return vcanFlushReceiveQueue(port); }
};

class VectorXlCalls : public IXcpVectorCalls {
public:
    int32_t Transmit(int32_t port, uint64_t mask, const XcpVectorEvent& e) override
    {
        XLevent event;
        ToLibraryEvent(e, event);
        uint32_t count = 1;
        return xlCanTransmit(port, mask, &count, &event);
    }
    int32_t Receive(int32_t port, XcpVectorEvent& e) override
    {
        XLevent event;
        uint32_t count = 1;
        const XLstatus s = xlReceive(port, &count, &event);
        if (s != XL_SUCCESS)
            return s;
        if (count == 0)
            return XL_ERR_QUEUE_IS_EMPTY;
        FromLibraryEvent(event, e);
        return XL_SUCCESS;
    }
    bool WaitNotify(const EventHandle& event, uint32_t ms) override
    {
        return WaitForEvent(event, ms) == kWaitSignalled;
    }
    int32_t FlushTransmit(int32_t port, uint64_t) override { return xlFlushReceiveQueue(port); }
    int32_t FlushReceive(int32_t port) override { return xlFlushReceiveQueue(port); }
};

} // namespace

const XcpDriverCalls& XcpDefaultDriverCalls()
{
    static KvaserCalls kvaser;
    static VectorCanCalls vectorCan;
    static VectorXlCalls vectorXl;
    static const XcpDriverCalls calls{&kvaser, &vectorCan, &vectorXl};
    return calls;
}

XcpDriverHandles XcpBackendDriver(int32_t activeCanHardware, uint32_t& driverKind)
{
    XcpDriverHandles h;
    driverKind = kXcpDriverNone;
    if (activeCanHardware == 1 && g_VectorCanReady) {
        driverKind = kXcpDriverVectorCan;
        h.port = g_VectorCan.port;
        h.channelMask = g_VectorCan.channelMask;
        h.notifyEvent = g_VectorCan.notifyEvent;
    } else if (activeCanHardware == 1 && g_VectorXlReady) {
        driverKind = kXcpDriverVectorXl;
        h.port = g_VectorXl.port;
        h.channelMask = g_VectorXl.channelMask;
        h.notifyEvent = g_VectorXl.notifyEvent;
    } else if (activeCanHardware == 4 && g_KvaserReady) {
        driverKind = kXcpDriverKvaser;
        h.kvaserHandle = g_Kvaser.handle;
    }
    return h;
}
