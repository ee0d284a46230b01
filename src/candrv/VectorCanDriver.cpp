#include "candrv/VectorCanDriver.h"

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
    uint32_t mask = 0;
    uint32_t bitrate = 0;
    VcanEvent received;
};

struct VcanState {
    std::recursive_mutex mutex;
    bool driverOpen = false;
    bool registered = false;
    int32_t hwType = 0, hwIndex = 0, hwChannel = 0;
    int32_t nextPort = 0;
    std::map<int32_t, std::unique_ptr<PortState>> ports;
};

VcanState& State()
{
    static VcanState state;
    return state;
}

// Records the call; the scripted status, or a closed driver, ends it.
VcanStatus Enter(const char* name, const std::string& args, bool needsDriver = true)
{
    const int32_t scripted = VectorCanScript().Enter(name, args);
    if (scripted != 0)
        return static_cast<VcanStatus>(scripted);
    if (needsDriver && !State().driverOpen)
        return VCAN_ERR_DRIVER_NOT_OPEN;
    return VCAN_SUCCESS;
}

PortState* Port(int32_t port)
{
    auto it = State().ports.find(port);
    return it == State().ports.end() ? nullptr : it->second.get();
}

}  // namespace

std::string Hex(uint64_t value)
{
    char buf[24];
    snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(value));
    return buf;
}

VcanStatus vcanOpenDriver()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanOpenDriver", "", false))
        return s;
    if (!CurrentSetup().vectorCan.present)
        return VCAN_ERR_HW_NOT_PRESENT;
    State().driverOpen = true;
    return VCAN_SUCCESS;
}

VcanStatus vcanCloseDriver()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanCloseDriver", "", false))
        return s;
    State().driverOpen = false;
    return VCAN_SUCCESS;
}

VcanStatus vcanGetApplConfig(const char* appName, int32_t appChannel, int32_t* hwType, int32_t* hwIndex,
                             int32_t* hwChannel)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanGetApplConfig", std::string(appName ? appName : "") + "," + std::to_string(appChannel)))
        return s;
    if (!State().registered || !hwType || !hwIndex || !hwChannel)
        return VCAN_ERR_WRONG_PARAMETER;
    *hwType = State().hwType;
    *hwIndex = State().hwIndex;
    *hwChannel = State().hwChannel;
    return VCAN_SUCCESS;
}

VcanStatus vcanSetApplConfig(const char* appName, int32_t appChannel, int32_t hwType, int32_t hwIndex,
                             int32_t hwChannel)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanSetApplConfig", std::string(appName ? appName : "") + "," + std::to_string(appChannel) +
                                                    "," + std::to_string(hwType) + "," + std::to_string(hwIndex) +
                                                    "," + std::to_string(hwChannel)))
        return s;
    State().registered = true;
    State().hwType = hwType;
    State().hwIndex = hwIndex;
    State().hwChannel = hwChannel;
    return VCAN_SUCCESS;
}

uint32_t vcanGetChannelMask(int32_t hwType, int32_t hwIndex, int32_t hwChannel)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (Enter("vcanGetChannelMask", std::to_string(hwType) + "," + std::to_string(hwIndex) + "," +
                                        std::to_string(hwChannel)) != 0)
        return 0;
    // One channel on the stand-in's hardware: index 0, channel 1.
    if (!CurrentSetup().vectorCan.channelAvailable || hwIndex != 0 || hwChannel != 1)
        return 0;
    return 1;
}

VcanStatus vcanOpenPort(int32_t* port, const char* userName, uint32_t accessMask, uint32_t initMask,
                        uint32_t* permissionMask, int32_t rxQueueSize)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanOpenPort", std::string(userName ? userName : "") + "," + Hex(accessMask) + "," +
                                               Hex(initMask) + "," + std::to_string(rxQueueSize)))
        return s;
    if (!port || !permissionMask || accessMask == 0 || rxQueueSize <= 0)
        return VCAN_ERR_WRONG_PARAMETER;
    const int32_t handle = State().nextPort++;
    auto state = std::make_unique<PortState>(CurrentSetup().vectorCan.busChannel);
    state->mask = accessMask;
    State().ports[handle] = std::move(state);
    *port = handle;
    *permissionMask = initMask & accessMask;
    return VCAN_SUCCESS;
}

VcanStatus vcanClosePort(int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanClosePort", std::to_string(port), false))
        return s;
    return State().ports.erase(port) ? VCAN_SUCCESS : VCAN_ERR_INVALID_PORT;
}

VcanStatus vcanSetChannelBitrate(int32_t port, uint32_t mask, uint32_t bitrate)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanSetChannelBitrate", std::to_string(port) + "," + Hex(mask) + "," + std::to_string(bitrate)))
        return s;
    PortState* p = Port(port);
    if (!p)
        return VCAN_ERR_INVALID_PORT;
    if (bitrate == 0 || bitrate > 1000000)
        return VCAN_ERR_WRONG_PARAMETER;
    p->bitrate = bitrate;
    return VCAN_SUCCESS;
}

VcanStatus vcanSetChannelAcceptance(int32_t port, uint32_t mask, const VcanAcceptance* filter)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanSetChannelAcceptance", std::to_string(port) + "," + Hex(mask) + "," +
                                                           Hex(filter ? filter->code : 0) + "," +
                                                           Hex(filter ? filter->mask : 0)))
        return s;
    return Port(port) ? VCAN_SUCCESS : VCAN_ERR_INVALID_PORT;
}

VcanStatus vcanSetTimerRate(int32_t port, uint32_t rate)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanSetTimerRate", std::to_string(port) + "," + std::to_string(rate)))
        return s;
    return Port(port) ? VCAN_SUCCESS : VCAN_ERR_INVALID_PORT;
}

VcanStatus vcanResetClock(int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanResetClock", std::to_string(port)))
        return s;
    return Port(port) ? VCAN_SUCCESS : VCAN_ERR_INVALID_PORT;
}

VcanStatus vcanSetNotification(int32_t port, const EventHandle& event, int32_t queueLevel)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanSetNotification", std::to_string(port) + "," + std::to_string(queueLevel)))
        return s;
    PortState* p = Port(port);
    if (!p)
        return VCAN_ERR_INVALID_PORT;
    if (!event || queueLevel < 1)
        return VCAN_ERR_WRONG_PARAMETER;
    p->port.SetEvent(event);
    return VCAN_SUCCESS;
}

VcanStatus vcanActivateChannel(int32_t port, uint32_t mask)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanActivateChannel", std::to_string(port) + "," + Hex(mask)))
        return s;
    PortState* p = Port(port);
    if (!p)
        return VCAN_ERR_INVALID_PORT;
    p->port.SetActive(true);
    return VCAN_SUCCESS;
}

VcanStatus vcanDeactivateChannel(int32_t port, uint32_t mask)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanDeactivateChannel", std::to_string(port) + "," + Hex(mask), false))
        return s;
    PortState* p = Port(port);
    if (!p)
        return VCAN_ERR_INVALID_PORT;
    p->port.SetActive(false);
    return VCAN_SUCCESS;
}

VcanStatus vcanTransmit(int32_t port, uint32_t mask, const VcanEvent* event)
{
    // No recording here: transmits run in the hot path of every exchange;
    // scripts still apply.
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanTransmit", ""))
        return s;
    PortState* p = Port(port);
    if (!p)
        return VCAN_ERR_INVALID_PORT;
    if (!event || event->tag != VCAN_TRANSMIT_MSG || event->msg.dlc > 8 || (mask & p->mask) == 0)
        return VCAN_ERR_WRONG_PARAMETER;
    VirtualFrame f;
    f.extended = (event->msg.id & VCAN_EXT_ID) != 0;
    f.id = event->msg.id & ~VCAN_EXT_ID;
    f.rtr = (event->msg.flags & VCAN_MSG_REMOTE) != 0;
    f.dlc = event->msg.dlc;
    std::memcpy(f.data, event->msg.data, 8);
    return p->port.Send(f) ? VCAN_SUCCESS : VCAN_ERR_WRONG_PARAMETER;
}

VcanStatus vcanReceive1(int32_t port, VcanEvent** event)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanReceive1", ""))
        return s;
    PortState* p = Port(port);
    if (!p)
        return VCAN_ERR_INVALID_PORT;
    if (!event)
        return VCAN_ERR_WRONG_PARAMETER;
    VirtualFrame f;
    if (!p->port.Receive(f))
        return VCAN_ERR_QUEUE_IS_EMPTY;
    VcanEvent& e = p->received;
    e = VcanEvent{};
    e.tag = VCAN_RECEIVE_MSG;
    e.portHandle = static_cast<uint8_t>(port);
    e.timeStamp = static_cast<uint32_t>(f.timeMs * 100);  // 10 us units
    e.msg.id = f.id | (f.extended ? VCAN_EXT_ID : 0);
    e.msg.flags = f.rtr ? VCAN_MSG_REMOTE : 0;
    e.msg.dlc = f.dlc;
    std::memcpy(e.msg.data, f.data, 8);
    *event = &e;
    return VCAN_SUCCESS;
}

VcanStatus vcanFlushTransmitQueue(int32_t port, uint32_t mask)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanFlushTransmitQueue", std::to_string(port) + "," + Hex(mask)))
        return s;
    return Port(port) ? VCAN_SUCCESS : VCAN_ERR_INVALID_PORT;  // frames leave at once
}

VcanStatus vcanFlushReceiveQueue(int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (VcanStatus s = Enter("vcanFlushReceiveQueue", ""))
        return s;
    PortState* p = Port(port);
    if (!p)
        return VCAN_ERR_INVALID_PORT;
    p->port.Flush();
    return VCAN_SUCCESS;
}

const char* vcanGetErrorString(VcanStatus status)
{
    switch (status) {
    case VCAN_SUCCESS: return "VSUCCESS";
    case VCAN_ERR_QUEUE_IS_EMPTY: return "VERR_QUEUE_IS_EMPTY";
    case VCAN_ERR_HW_NOT_PRESENT: return "VERR_HW_NOT_PRESENT";
    case VCAN_ERR_INVALID_PORT: return "VERR_INVALID_PORT";
    case VCAN_ERR_INVALID_ACCESS: return "VERR_INVALID_ACCESS";
    case VCAN_ERR_WRONG_PARAMETER: return "VERR_WRONG_PARAMETER";
    case VCAN_ERR_NO_LICENSE: return "VERR_NO_LICENSE";
    case VCAN_ERR_DRIVER_NOT_OPEN: return "VERR_DRIVER_NOT_OPEN";
    default: return "VERR_UNKNOWN";
    }
}

const char* vcanGetEventString(const VcanEvent* event)
{
    static thread_local char text[96];
    if (!event)
        return "";
    snprintf(text, sizeof text, "RX_MSG c=%u, t=%u, id=%04X l=%u, %02X%02X%02X%02X%02X%02X%02X%02X",
             event->chanIndex, event->timeStamp, event->msg.id, event->msg.dlc, event->msg.data[0],
             event->msg.data[1], event->msg.data[2], event->msg.data[3], event->msg.data[4], event->msg.data[5],
             event->msg.data[6], event->msg.data[7]);
    return text;
}

int VectorCanOpenPorts()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return static_cast<int>(State().ports.size());
}

bool VectorCanDriverOpen()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return State().driverOpen;
}

void ResetVectorCanStandIn()
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    State().ports.clear();
    State().driverOpen = false;
    State().registered = false;
    State().nextPort = 0;
}

}  // namespace candrv
