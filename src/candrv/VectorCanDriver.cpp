/*
 * Answers the CAN library's calls from simulated state instead of a driver. A driver call locks
 * the one core object, lets it record the call and check scripted failures, driver state and port
 * handle, then converts between the library's records and the core's frames. The driver must be
 * opened first, and vcanOpenPort must supply the handle that settings and traffic calls use. The
 * text helpers at the end work without the core and are not recorded.
 */
#include "candrv/VectorCanDriver.h"

#include <cstdio>
#include <cstring>

#include "candrv/VectorDriverCore.h"

namespace candrv {
namespace {

VectorDriverCore& Core()
{
    // Built on first use and shared by the calls below, so driver state and ports last between
    // them. The status codes are matched by position to VectorStatusCodes; they share one type, so
    // a swapped pair would still compile. The last two are equal here: a missing registration is
    // reported as a wrong parameter.
    static VectorDriverCore core(VectorCanScript(), &StandInSetup::vectorCan,
                                 {VCAN_ERR_DRIVER_NOT_OPEN, VCAN_ERR_INVALID_PORT, VCAN_ERR_HW_NOT_PRESENT,
                                  VCAN_ERR_WRONG_PARAMETER, VCAN_ERR_WRONG_PARAMETER});
    return core;
}

using Lock = std::lock_guard<std::recursive_mutex>;

std::string AppArgs(const char* appName, int32_t appChannel)
{
    // A null name is recorded as empty text, because building a std::string from a null pointer is
    // undefined. Name "App" with channel 0 gives "App,0".
    return std::string(appName ? appName : "") + "," + std::to_string(appChannel);
}

// The event handed out by the receive call stays valid until the next one.
VcanEvent& ReceivedEvent()
{
    // The ports share this one record, so a receive on another port overwrites it too. A receive
    // that finds its queue empty leaves it as it was.
    static VcanEvent event;
    return event;
}

} // namespace

VcanStatus vcanOpenDriver()
{
    Lock lock(Core().Mutex());
    return Core().OpenDriver("vcanOpenDriver");
}

VcanStatus vcanCloseDriver()
{
    Lock lock(Core().Mutex());
    return Core().CloseDriver("vcanCloseDriver");
}

VcanStatus vcanGetApplConfig(const char* appName, int32_t appChannel, int32_t* hwType, int32_t* hwIndex,
                             int32_t* hwChannel)
{
    Lock lock(Core().Mutex());
    // The core works with unsigned values and the library with signed ones, so locals take the
    // result first. The caller's variables stay untouched unless the lookup succeeds and all three
    // pointers are set.
    uint32_t type = 0, index = 0, channel = 0;
    const VcanStatus s =
        Core().GetApplConfig("vcanGetApplConfig", AppArgs(appName, appChannel), &type, &index, &channel);
    if (s != VCAN_SUCCESS)
        return s;
    if (!hwType || !hwIndex || !hwChannel)
        return VCAN_ERR_WRONG_PARAMETER;
    *hwType = static_cast<int32_t>(type);
    *hwIndex = static_cast<int32_t>(index);
    *hwChannel = static_cast<int32_t>(channel);
    return VCAN_SUCCESS;
}

VcanStatus vcanSetApplConfig(const char* appName, int32_t appChannel, int32_t hwType, int32_t hwIndex,
                             int32_t hwChannel)
{
    Lock lock(Core().Mutex());
    // The name and application channel go only into the recorded text; the core keeps a single
    // registration. A negative value survives the trip through unsigned: -1 is stored as
    // 4294967295 and read back as -1.
    return Core().SetApplConfig("vcanSetApplConfig",
                                AppArgs(appName, appChannel) + "," + std::to_string(hwType) + "," +
                                    std::to_string(hwIndex) + "," + std::to_string(hwChannel),
                                static_cast<uint32_t>(hwType), static_cast<uint32_t>(hwIndex),
                                static_cast<uint32_t>(hwChannel));
}

uint32_t vcanGetChannelMask(int32_t hwType, int32_t hwIndex, int32_t hwChannel)
{
    Lock lock(Core().Mutex());
    // Narrowing loses nothing, as the core answers with 0 or 1. A failed call also shows up as 0,
    // since there is no status to return.
    return static_cast<uint32_t>(Core().ChannelMask("vcanGetChannelMask", hwType, hwIndex, hwChannel));
}

VcanStatus vcanOpenPort(int32_t* port, const char* userName, uint32_t accessMask, uint32_t initMask,
                        uint32_t* permissionMask, int32_t rxQueueSize)
{
    Lock lock(Core().Mutex());
    const VcanStatus s = Core().OpenPort("vcanOpenPort",
                                         std::string(userName ? userName : "") + "," + Hex(accessMask) + "," +
                                             Hex(initMask) + "," + std::to_string(rxQueueSize),
                                         port, accessMask, permissionMask != nullptr && rxQueueSize > 0);
    // Success implies a non-null permissionMask, because the core was told to refuse the call
    // otherwise. Init rights are granted only for channels also being opened: initMask 3 with
    // accessMask 1 gives 1.
    if (s == VCAN_SUCCESS)
        *permissionMask = initMask & accessMask;
    return s;
}

VcanStatus vcanClosePort(int32_t port)
{
    Lock lock(Core().Mutex());
    return Core().ClosePort("vcanClosePort", port);
}

VcanStatus vcanSetChannelBitrate(int32_t port, uint32_t mask, uint32_t bitrate)
{
    Lock lock(Core().Mutex());
    return Core().SetBitrate("vcanSetChannelBitrate", port, mask, bitrate);
}

VcanStatus vcanSetChannelAcceptance(int32_t port, uint32_t mask, const VcanAcceptance* filter)
{
    Lock lock(Core().Mutex());
    // The filter is recorded, with zeros for a null one, and the handle is checked. Nothing is
    // stored in the port, so this call does not change which frames it receives.
    return Core().PortCall("vcanSetChannelAcceptance",
                           std::to_string(port) + "," + Hex(mask) + "," + Hex(filter ? filter->code : 0) + "," +
                               Hex(filter ? filter->mask : 0),
                           port);
}

VcanStatus vcanSetTimerRate(int32_t port, uint32_t rate)
{
    Lock lock(Core().Mutex());
    return Core().PortCall("vcanSetTimerRate", std::to_string(port) + "," + std::to_string(rate), port);
}

VcanStatus vcanResetClock(int32_t port)
{
    Lock lock(Core().Mutex());
    return Core().PortCall("vcanResetClock", std::to_string(port), port);
}

VcanStatus vcanSetNotification(int32_t port, const EventHandle& event, int32_t queueLevel)
{
    Lock lock(Core().Mutex());
    // The pointer belongs to the core's port table and dies when the port is closed, so it must
    // not be used after the lock is released.
    VectorDriverCore::Port* p = nullptr;
    if (VcanStatus s =
            Core().EnterPort("vcanSetNotification", std::to_string(port) + "," + std::to_string(queueLevel), port, p))
        return s;
    // Checked after EnterPort, so a call with bad arguments is still recorded, and a bad handle is
    // reported ahead of a bad event or level.
    if (!event || queueLevel < 1)
        return VCAN_ERR_WRONG_PARAMETER;
    p->port.SetEvent(event);
    return VCAN_SUCCESS;
}

VcanStatus vcanActivateChannel(int32_t port, uint32_t mask)
{
    Lock lock(Core().Mutex());
    return Core().SetActive("vcanActivateChannel", port, mask, "", true);
}

VcanStatus vcanDeactivateChannel(int32_t port, uint32_t mask)
{
    Lock lock(Core().Mutex());
    return Core().SetActive("vcanDeactivateChannel", port, mask, "", false);
}

VcanStatus vcanTransmit(int32_t port, uint32_t mask, const VcanEvent* event)
{
    Lock lock(Core().Mutex());
    VectorDriverCore::Port* p = nullptr;
    if (VcanStatus s = Core().EnterPort("vcanTransmit", "", port, p))
        return s;
    // The mask must share at least one bit with the access mask given at opening: a port opened
    // with 1 refuses mask 2.
    if (!event || event->tag != VCAN_TRANSMIT_MSG || (mask & p->mask) == 0)
        return VCAN_ERR_WRONG_PARAMETER;
    // The remote flag travels separately, while bit 31 of the identifier tells the core to send a
    // 29-bit frame. A length above 8 and a frame the port does not take both come back as a wrong
    // parameter.
    return Core().Send(*p, event->msg.id, (event->msg.flags & VCAN_MSG_REMOTE) != 0, event->msg.dlc, event->msg.data)
               ? VCAN_SUCCESS
               : VCAN_ERR_WRONG_PARAMETER;
}

VcanStatus vcanReceive1(int32_t port, VcanEvent** event)
{
    Lock lock(Core().Mutex());
    VectorDriverCore::Port* p = nullptr;
    if (VcanStatus s = Core().EnterPort("vcanReceive1", "", port, p))
        return s;
    if (!event)
        return VCAN_ERR_WRONG_PARAMETER;
    VirtualFrame f;
    // Arguments were checked before this point because Receive takes the frame out of the queue;
    // failing afterwards would lose it.
    if (!p->port.Receive(f))
        return VCAN_ERR_QUEUE_IS_EMPTY;
    VcanEvent& e = ReceivedEvent();
    // Clears what the previous frame left, including the fields not set below.
    e = VcanEvent{};
    e.tag = VCAN_RECEIVE_MSG;
    e.portHandle = static_cast<uint8_t>(port);
    // 250 ms becomes 25000. The field keeps 32 bits, so larger results wrap around.
    e.timeStamp = static_cast<uint32_t>(f.timeMs * 100); // 10 us units
    // The frame stores the bare identifier and its kind apart; the record joins them again, so
    // extended 0x123 is handed out as 0x80000123.
    e.msg.id = f.id | (f.extended ? VCAN_EXT_ID : 0);
    e.msg.flags = f.rtr ? VCAN_MSG_REMOTE : 0;
    e.msg.dlc = f.dlc;
    std::memcpy(e.msg.data, f.data, 8);
    *event = &e;
    return VCAN_SUCCESS;
}

VcanStatus vcanFlushTransmitQueue(int32_t port, uint32_t mask)
{
    Lock lock(Core().Mutex());
    // Frames leave at once: nothing waits to be sent.
    return Core().PortCall("vcanFlushTransmitQueue", std::to_string(port) + "," + Hex(mask), port);
}

VcanStatus vcanFlushReceiveQueue(int32_t port)
{
    Lock lock(Core().Mutex());
    return Core().FlushReceive("vcanFlushReceiveQueue", port);
}

// The returned texts are literals and stay valid for the whole run. A status without a case, such
// as 1, gives "VERR_UNKNOWN".
const char* vcanGetErrorString(VcanStatus status)
{
    switch (status) {
    case VCAN_SUCCESS:
        return "VSUCCESS";
    case VCAN_ERR_QUEUE_IS_EMPTY:
        return "VERR_QUEUE_IS_EMPTY";
    case VCAN_ERR_HW_NOT_PRESENT:
        return "VERR_HW_NOT_PRESENT";
    case VCAN_ERR_INVALID_PORT:
        return "VERR_INVALID_PORT";
    case VCAN_ERR_INVALID_ACCESS:
        return "VERR_INVALID_ACCESS";
    case VCAN_ERR_WRONG_PARAMETER:
        return "VERR_WRONG_PARAMETER";
    case VCAN_ERR_NO_LICENSE:
        return "VERR_NO_LICENSE";
    case VCAN_ERR_DRIVER_NOT_OPEN:
        return "VERR_DRIVER_NOT_OPEN";
    default:
        return "VERR_UNKNOWN";
    }
}

const char* vcanGetEventString(const VcanEvent* event)
{
    // Each thread has its own buffer, so threads do not overwrite each other's text; a second call
    // on the same thread does.
    static thread_local char text[96];
    if (!event)
        return "";
    // The identifier is padded to four digits, so 7 prints as 0007, and a 29-bit one shows its
    // flag bit too. Eight data bytes are printed whatever the length says.
    snprintf(text, sizeof text, "RX_MSG c=%u, t=%u, id=%04X l=%u, %02X%02X%02X%02X%02X%02X%02X%02X", event->chanIndex,
             event->timeStamp, event->msg.id, event->msg.dlc, event->msg.data[0], event->msg.data[1],
             event->msg.data[2], event->msg.data[3], event->msg.data[4], event->msg.data[5], event->msg.data[6],
             event->msg.data[7]);
    return text;
}

int VectorCanOpenPorts()
{
    return Core().OpenPorts();
}
bool VectorCanDriverOpen()
{
    return Core().DriverOpen();
}
void ResetVectorCanStandIn()
{
    // Closes the ports and forgets the registration; the call recorder is separate and keeps its
    // entries.
    Core().Reset();
}

} // namespace candrv
