#include "candrv/VectorXlDriver.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "candrv/DriverPort.h"
#include "candrv/StandIns.h"

namespace candrv {
namespace {

struct PortState {
    explicit PortState(int channel) : port(channel) {}
    DriverPort port;
    uint64_t mask = 0;
    uint32_t bitrate = 0;
};

struct XlState {
    std::recursive_mutex mutex;
    bool driverOpen = false;
    bool registered = false;
    uint32_t hwType = 0, hwIndex = 0, hwChannel = 0;
    int32_t nextPort = 0;
    std::map<int32_t, std::unique_ptr<PortState>> ports;
};

XlState& State()
{
    static XlState state;
    return state;
}

XLstatus Enter(const char* name, const std::string& args, bool needsDriver = true)
{
    const int32_t scripted = VectorXlScript().Enter(name, args);
    if (scripted != 0)
        return static_cast<XLstatus>(scripted);
    if (needsDriver && !State().driverOpen)
        return XL_ERR_DRIVER_NOT_OPEN;
    return XL_SUCCESS;
}

PortState* Port(int32_t port)
{
    auto it = State().ports.find(port);
    return it == State().ports.end() ? nullptr : it->second.get();
}

std::string Args(std::initializer_list<uint64_t> values)
{
    std::string text;
    for (uint64_t v : values)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

}  // namespace

XLstatus xlOpenDriver()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlOpenDriver", "", false))
        return s;
    if (!CurrentSetup().vectorXl.present)
        return XL_ERR_HW_NOT_PRESENT;
    State().driverOpen = true;
    return XL_SUCCESS;
}

XLstatus xlCloseDriver()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlCloseDriver", "", false))
        return s;
    State().driverOpen = false;
    return XL_SUCCESS;
}

XLstatus xlGetApplConfig(const char* appName, uint32_t appChannel, uint32_t* hwType, uint32_t* hwIndex,
                         uint32_t* hwChannel, uint32_t busType)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlGetApplConfig", std::string(appName ? appName : "") + "," + Args({appChannel, busType})))
        return s;
    if (!State().registered || !hwType || !hwIndex || !hwChannel)
        return XL_ERROR;
    *hwType = State().hwType;
    *hwIndex = State().hwIndex;
    *hwChannel = State().hwChannel;
    return XL_SUCCESS;
}

XLstatus xlSetApplConfig(const char* appName, uint32_t appChannel, uint32_t hwType, uint32_t hwIndex,
                         uint32_t hwChannel, uint32_t busType)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlSetApplConfig", std::string(appName ? appName : "") + "," +
                                                  Args({appChannel, hwType, hwIndex, hwChannel, busType})))
        return s;
    State().registered = true;
    State().hwType = hwType;
    State().hwIndex = hwIndex;
    State().hwChannel = hwChannel;
    return XL_SUCCESS;
}

uint64_t xlGetChannelMask(int32_t hwType, int32_t hwIndex, int32_t hwChannel)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (Enter("xlGetChannelMask", std::to_string(hwType) + "," + std::to_string(hwIndex) + "," +
                                      std::to_string(hwChannel)) != 0)
        return 0;
    if (!CurrentSetup().vectorXl.channelAvailable || hwIndex != 0 || hwChannel != 1)
        return 0;
    return 1;
}

XLstatus xlOpenPort(int32_t* port, const char* userName, uint64_t accessMask, uint64_t* permissionMask,
                    uint32_t rxQueueSize, uint32_t interfaceVersion, uint32_t busType)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlOpenPort", std::string(userName ? userName : "") + "," + Hex(accessMask) + "," +
                                             Args({rxQueueSize, interfaceVersion, busType})))
        return s;
    if (!port || !permissionMask || accessMask == 0 || rxQueueSize == 0 || busType != XL_BUS_TYPE_CAN)
        return XL_ERR_WRONG_PARAMETER;
    const int32_t handle = State().nextPort++;
    auto state = std::make_unique<PortState>(CurrentSetup().vectorXl.busChannel);
    state->mask = accessMask;
    State().ports[handle] = std::move(state);
    *port = handle;
    // Another application holds init access: the caller gets none.
    *permissionMask = CurrentSetup().xlNoInitAccess ? 0 : (*permissionMask & accessMask);
    return XL_SUCCESS;
}

XLstatus xlClosePort(int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlClosePort", std::to_string(port), false))
        return s;
    return State().ports.erase(port) ? XL_SUCCESS : XL_ERR_INVALID_PORT;
}

XLstatus xlResetClock(int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlResetClock", std::to_string(port)))
        return s;
    return Port(port) ? XL_SUCCESS : XL_ERR_INVALID_PORT;
}

XLstatus xlCanSetChannelBitrate(int32_t port, uint64_t accessMask, uint32_t bitrate)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlCanSetChannelBitrate", std::to_string(port) + "," + Hex(accessMask) + "," +
                                                         std::to_string(bitrate)))
        return s;
    PortState* p = Port(port);
    if (!p)
        return XL_ERR_INVALID_PORT;
    if (bitrate == 0 || bitrate > 1000000)
        return XL_ERR_WRONG_PARAMETER;
    p->bitrate = bitrate;
    return XL_SUCCESS;
}

XLstatus xlSetNotification(int32_t port, EventHandle* event, int32_t queueLevel)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlSetNotification", std::to_string(port) + "," + std::to_string(queueLevel)))
        return s;
    PortState* p = Port(port);
    if (!p)
        return XL_ERR_INVALID_PORT;
    if (!event || queueLevel < 1)
        return XL_ERR_WRONG_PARAMETER;
    if (!p->port.Event())
        p->port.SetEvent(CreateNotifyEvent());
    *event = p->port.Event();
    return XL_SUCCESS;
}

XLstatus xlSetTimerRate(int32_t port, uint32_t timerRate)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlSetTimerRate", std::to_string(port) + "," + std::to_string(timerRate)))
        return s;
    return Port(port) ? XL_SUCCESS : XL_ERR_INVALID_PORT;
}

XLstatus xlActivateChannel(int32_t port, uint64_t accessMask, uint32_t busType, uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlActivateChannel", std::to_string(port) + "," + Hex(accessMask) + "," +
                                                    Args({busType, flags})))
        return s;
    PortState* p = Port(port);
    if (!p)
        return XL_ERR_INVALID_PORT;
    p->port.SetActive(true);
    return XL_SUCCESS;
}

XLstatus xlDeactivateChannel(int32_t port, uint64_t accessMask)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlDeactivateChannel", std::to_string(port) + "," + Hex(accessMask), false))
        return s;
    PortState* p = Port(port);
    if (!p)
        return XL_ERR_INVALID_PORT;
    p->port.SetActive(false);
    return XL_SUCCESS;
}

XLstatus xlCanTransmit(int32_t port, uint64_t accessMask, uint32_t* messageCount, const XLevent* events)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlCanTransmit", ""))
        return s;
    PortState* p = Port(port);
    if (!p)
        return XL_ERR_INVALID_PORT;
    if (!messageCount || !events || (accessMask & p->mask) == 0)
        return XL_ERR_WRONG_PARAMETER;
    for (uint32_t i = 0; i < *messageCount; ++i) {
        const XLevent& e = events[i];
        if (e.tag != XL_TRANSMIT_MSG || e.msg.dlc > 8) {
            *messageCount = i;
            return XL_ERR_WRONG_PARAMETER;
        }
        VirtualFrame f;
        f.extended = (e.msg.id & XL_CAN_EXT_MSG_ID) != 0;
        f.id = e.msg.id & ~XL_CAN_EXT_MSG_ID;
        f.rtr = (e.msg.flags & XL_CAN_MSG_FLAG_REMOTE_FRAME) != 0;
        f.dlc = static_cast<uint8_t>(e.msg.dlc);
        std::memcpy(f.data, e.msg.data, 8);
        if (!p->port.Send(f)) {
            *messageCount = i;
            return XL_ERR_WRONG_PARAMETER;
        }
    }
    return XL_SUCCESS;
}

XLstatus xlReceive(int32_t port, uint32_t* eventCount, XLevent* events)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlReceive", ""))
        return s;
    PortState* p = Port(port);
    if (!p)
        return XL_ERR_INVALID_PORT;
    if (!eventCount || !events || *eventCount == 0)
        return XL_ERR_WRONG_PARAMETER;
    uint32_t n = 0;
    VirtualFrame f;
    while (n < *eventCount && p->port.Receive(f)) {
        XLevent& e = events[n++];
        e = XLevent{};
        e.tag = XL_RECEIVE_MSG;
        e.portHandle = static_cast<uint16_t>(port);
        e.timeStamp = f.timeMs * 1000000ull;
        e.msg.id = f.id | (f.extended ? XL_CAN_EXT_MSG_ID : 0);
        e.msg.flags = f.rtr ? XL_CAN_MSG_FLAG_REMOTE_FRAME : 0;
        e.msg.dlc = f.dlc;
        std::memcpy(e.msg.data, f.data, 8);
    }
    *eventCount = n;
    return n ? XL_SUCCESS : XL_ERR_QUEUE_IS_EMPTY;
}

XLstatus xlFlushReceiveQueue(int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (XLstatus s = Enter("xlFlushReceiveQueue", ""))
        return s;
    PortState* p = Port(port);
    if (!p)
        return XL_ERR_INVALID_PORT;
    p->port.Flush();
    return XL_SUCCESS;
}

const char* xlGetErrorString(XLstatus status)
{
    switch (status) {
    case XL_SUCCESS: return "XL_SUCCESS";
    case XL_ERR_QUEUE_IS_EMPTY: return "XL_ERR_QUEUE_IS_EMPTY";
    case XL_ERR_WRONG_PARAMETER: return "XL_ERR_WRONG_PARAMETER";
    case XL_ERR_INVALID_ACCESS: return "XL_ERR_INVALID_ACCESS";
    case XL_ERR_INVALID_PORT: return "XL_ERR_INVALID_PORT";
    case XL_ERR_HW_NOT_PRESENT: return "XL_ERR_HW_NOT_PRESENT";
    case XL_ERR_DRIVER_NOT_OPEN: return "XL_ERR_DRIVER_NOT_OPEN";
    case XL_ERROR: return "XL_ERROR";
    default: return "XL_ERR_UNKNOWN";
    }
}

const char* xlGetEventString(const XLevent* event)
{
    static thread_local char text[96];
    if (!event)
        return "";
    snprintf(text, sizeof text, "RX_MSG c=%u, t=%llu, id=%04X l=%u", event->chanIndex,
             static_cast<unsigned long long>(event->timeStamp), event->msg.id, event->msg.dlc);
    return text;
}

int VectorXlOpenPorts()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return static_cast<int>(State().ports.size());
}

bool VectorXlDriverOpen()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return State().driverOpen;
}

void ResetVectorXlStandIn()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    State().ports.clear();
    State().driverOpen = false;
    State().registered = false;
    State().nextPort = 0;
}

}  // namespace candrv
