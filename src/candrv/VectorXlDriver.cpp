/*
 * Answers the XL library's calls from simulated state, using a core object of its own, so its
 * ports and registration are separate from the other Vector library's. Calls lock that core, which
 * records them and checks script, driver state and handle before anything happens. This layer adds
 * 64-bit masks, bus types, transmitting and receiving in batches, and a notification event that
 * the library creates itself. The driver has to be open before a port can be opened or used,
 * though closing and deactivating ports work without it.
 */
#include "candrv/VectorXlDriver.h"

#include <cstdio>
#include <cstring>

#include "candrv/VectorDriverCore.h"

namespace candrv {
namespace {

VectorDriverCore& XlCore()
{
    // The status codes are matched to VectorStatusCodes by position. Here a missing registration
    // has a code of its own, XL_ERROR, so callers can tell it from a wrong parameter.
    static VectorDriverCore core(
        VectorXlScript(), &StandInSetup::vectorXl,
        {XL_ERR_DRIVER_NOT_OPEN, XL_ERR_INVALID_PORT, XL_ERR_HW_NOT_PRESENT, XL_ERR_WRONG_PARAMETER, XL_ERROR});
    return core;
}

using XlLock = std::lock_guard<std::recursive_mutex>;

// Joins numbers with commas for the recorder: {1, 500, 3} gives "1,500,3". Values must be
// unsigned, since a signed variable in the braces would be a narrowing error; signed arguments are
// therefore converted with std::to_string where they are used.
std::string Args(std::initializer_list<uint64_t> values)
{
    std::string text;
    for (uint64_t v : values)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

} // namespace

XLstatus xlOpenDriver()
{
    XlLock lock(XlCore().Mutex());
    return XlCore().OpenDriver("xlOpenDriver");
}

XLstatus xlCloseDriver()
{
    XlLock lock(XlCore().Mutex());
    return XlCore().CloseDriver("xlCloseDriver");
}

XLstatus xlGetApplConfig(const char* appName, uint32_t appChannel, uint32_t* hwType, uint32_t* hwIndex,
                         uint32_t* hwChannel, uint32_t busType)
{
    XlLock lock(XlCore().Mutex());
    // The output pointers go straight to the core, which tests them for null and writes them only
    // on success. The bus type is recorded but does not select a registration.
    return XlCore().GetApplConfig("xlGetApplConfig",
                                  std::string(appName ? appName : "") + "," + Args({appChannel, busType}), hwType,
                                  hwIndex, hwChannel);
}

XLstatus xlSetApplConfig(const char* appName, uint32_t appChannel, uint32_t hwType, uint32_t hwIndex,
                         uint32_t hwChannel, uint32_t busType)
{
    XlLock lock(XlCore().Mutex());
    return XlCore().SetApplConfig("xlSetApplConfig",
                                  std::string(appName ? appName : "") + "," +
                                      Args({appChannel, hwType, hwIndex, hwChannel, busType}),
                                  hwType, hwIndex, hwChannel);
}

uint64_t xlGetChannelMask(int32_t hwType, int32_t hwIndex, int32_t hwChannel)
{
    XlLock lock(XlCore().Mutex());
    return XlCore().ChannelMask("xlGetChannelMask", hwType, hwIndex, hwChannel);
}

XLstatus xlOpenPort(int32_t* port, const char* userName, uint64_t accessMask, uint64_t* permissionMask,
                    uint32_t rxQueueSize, uint32_t interfaceVersion, uint32_t busType)
{
    XlLock lock(XlCore().Mutex());
    // A zero queue size, a null permission mask or a bus type other than CAN is refused by the
    // core as a wrong parameter, after the call has been recorded.
    const XLstatus s =
        XlCore().OpenPort("xlOpenPort",
                          std::string(userName ? userName : "") + "," + Hex(accessMask) + "," +
                              Args({rxQueueSize, interfaceVersion, busType}),
                          port, accessMask, permissionMask != nullptr && rxQueueSize > 0 && busType == XL_BUS_TYPE_CAN);
    // Another application may hold init access: the caller then gets none.
    if (s == XL_SUCCESS)
        *permissionMask = CurrentSetup().xlNoInitAccess ? 0 : (*permissionMask & accessMask);
    return s;
}

XLstatus xlClosePort(int32_t port)
{
    XlLock lock(XlCore().Mutex());
    return XlCore().ClosePort("xlClosePort", port);
}

XLstatus xlResetClock(int32_t port)
{
    XlLock lock(XlCore().Mutex());
    return XlCore().PortCall("xlResetClock", std::to_string(port), port);
}

XLstatus xlCanSetChannelBitrate(int32_t port, uint64_t accessMask, uint32_t bitrate)
{
    XlLock lock(XlCore().Mutex());
    return XlCore().SetBitrate("xlCanSetChannelBitrate", port, accessMask, bitrate);
}

XLstatus xlSetNotification(int32_t port, EventHandle* event, int32_t queueLevel)
{
    XlLock lock(XlCore().Mutex());
    VectorDriverCore::Port* p = nullptr;
    if (XLstatus s =
            XlCore().EnterPort("xlSetNotification", std::to_string(port) + "," + std::to_string(queueLevel), port, p))
        return s;
    if (!event || queueLevel < 1)
        return XL_ERR_WRONG_PARAMETER;
    // The event is created once per port, so a repeated call hands back the same one and an
    // earlier waiter keeps a working handle.
    if (!p->port.Event())
        p->port.SetEvent(CreateNotifyEvent());
    *event = p->port.Event();
    return XL_SUCCESS;
}

XLstatus xlSetTimerRate(int32_t port, uint32_t timerRate)
{
    XlLock lock(XlCore().Mutex());
    return XlCore().PortCall("xlSetTimerRate", std::to_string(port) + "," + std::to_string(timerRate), port);
}

XLstatus xlActivateChannel(int32_t port, uint64_t accessMask, uint32_t busType, uint32_t flags)
{
    XlLock lock(XlCore().Mutex());
    // Bus type and flags appear only in the recorded text. The leading comma is needed because the
    // core appends this text directly after the mask.
    return XlCore().SetActive("xlActivateChannel", port, accessMask, "," + Args({busType, flags}), true);
}

XLstatus xlDeactivateChannel(int32_t port, uint64_t accessMask)
{
    XlLock lock(XlCore().Mutex());
    return XlCore().SetActive("xlDeactivateChannel", port, accessMask, "", false);
}

XLstatus xlCanTransmit(int32_t port, uint64_t accessMask, uint32_t* messageCount, const XLevent* events)
{
    XlLock lock(XlCore().Mutex());
    VectorDriverCore::Port* p = nullptr;
    if (XLstatus s = XlCore().EnterPort("xlCanTransmit", "", port, p))
        return s;
    // The mask must overlap the one the port was opened with. A count of zero passes this test:
    // the loop then sends nothing and the call succeeds.
    if (!messageCount || !events || (accessMask & p->mask) == 0)
        return XL_ERR_WRONG_PARAMETER;
    for (uint32_t i = 0; i < *messageCount; ++i) {
        const XLevent& e = events[i];
        // The length is tested before it is narrowed to eight bits, because 264 would turn into 8
        // and slip past the core's own check.
        if (e.tag != XL_TRANSMIT_MSG || e.msg.dlc > 8 ||
            !XlCore().Send(*p, e.msg.id, (e.msg.flags & XL_CAN_MSG_FLAG_REMOTE_FRAME) != 0,
                           static_cast<uint8_t>(e.msg.dlc), e.msg.data)) {
            *messageCount = i;
            return XL_ERR_WRONG_PARAMETER;
        }
    }
    return XL_SUCCESS;
}

XLstatus xlReceive(int32_t port, uint32_t* eventCount, XLevent* events)
{
    XlLock lock(XlCore().Mutex());
    VectorDriverCore::Port* p = nullptr;
    if (XLstatus s = XlCore().EnterPort("xlReceive", "", port, p))
        return s;
    // The count is both input and output, so it must arrive holding the capacity of `events`; zero
    // room is an error, not an empty queue.
    if (!eventCount || !events || *eventCount == 0)
        return XL_ERR_WRONG_PARAMETER;
    uint32_t n = 0;
    VirtualFrame f;
    // Room is tested first, so a frame is not taken from the queue when there is no place to store
    // it; the rest wait for the next call. With room for 4 and 2 frames queued, the count returned
    // is 2.
    while (n < *eventCount && p->port.Receive(f)) {
        XLevent& e = events[n++];
        e = XLevent{};
        e.tag = XL_RECEIVE_MSG;
        e.portHandle = static_cast<uint16_t>(port);
        // Milliseconds become nanoseconds: 250 ms gives 250000000. The 64-bit factor matters, as
        // 5000 ms already exceeds 32 bits.
        e.timeStamp = f.timeMs * 1000000ull;
        e.msg.id = f.id | (f.extended ? XL_CAN_EXT_MSG_ID : 0);
        e.msg.flags = f.rtr ? XL_CAN_MSG_FLAG_REMOTE_FRAME : 0;
        e.msg.dlc = f.dlc;
        std::memcpy(e.msg.data, f.data, 8);
    }
    *eventCount = n;
    // Getting fewer frames than asked for is still success; only none at all reports an empty
    // queue, with the count set to 0.
    return n ? XL_SUCCESS : XL_ERR_QUEUE_IS_EMPTY;
}

XLstatus xlFlushReceiveQueue(int32_t port)
{
    XlLock lock(XlCore().Mutex());
    return XlCore().FlushReceive("xlFlushReceiveQueue", port);
}

const char* xlGetErrorString(XLstatus status)
{
    switch (status) {
    case XL_SUCCESS:
        return "XL_SUCCESS";
    case XL_ERR_QUEUE_IS_EMPTY:
        return "XL_ERR_QUEUE_IS_EMPTY";
    case XL_ERR_WRONG_PARAMETER:
        return "XL_ERR_WRONG_PARAMETER";
    case XL_ERR_INVALID_ACCESS:
        return "XL_ERR_INVALID_ACCESS";
    case XL_ERR_INVALID_PORT:
        return "XL_ERR_INVALID_PORT";
    case XL_ERR_HW_NOT_PRESENT:
        return "XL_ERR_HW_NOT_PRESENT";
    case XL_ERR_DRIVER_NOT_OPEN:
        return "XL_ERR_DRIVER_NOT_OPEN";
    case XL_ERROR:
        return "XL_ERROR";
    // Status values without a case share this text, so the result is never null.
    default:
        return "XL_ERR_UNKNOWN";
    }
}

const char* xlGetEventString(const XLevent* event)
{
    // One buffer per thread: the text lasts until the same thread formats another event, so copy
    // it to keep it longer.
    static thread_local char text[96];
    if (!event)
        return "";
    // The time stamp is cast because the type behind a 64-bit integer differs between platforms,
    // while %llu needs exactly unsigned long long.
    snprintf(text, sizeof text, "RX_MSG c=%u, t=%llu, id=%04X l=%u", event->chanIndex,
             static_cast<unsigned long long>(event->timeStamp), event->msg.id, event->msg.dlc);
    return text;
}

int VectorXlOpenPorts()
{
    return XlCore().OpenPorts();
}
bool VectorXlDriverOpen()
{
    return XlCore().DriverOpen();
}
void ResetVectorXlStandIn()
{
    // After this the driver must be opened and the application registered again, and port handles
    // restart at 0.
    XlCore().Reset();
}

} // namespace candrv
