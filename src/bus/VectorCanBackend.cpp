/*
 * Drives CAN hardware through the Vector CAN driver library. Init opens the driver, finds the
 * channel and opens and configures a port; Activate then attaches the notification event and puts
 * the channel on the bus, and only then is the ready flag set. Transmit and TakeEvent convert
 * between the program's frames and the library's events. The XCP transport uses a separate
 * adapter, which works on the port and mask handed to it. Close releases what Init and Activate
 * acquired and allows a new Init.
 */
#include "bus/VectorCanBackend.h"

#include <algorithm>
#include <cstring>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "candrv/VectorCanDriver.h"

using namespace candrv;

// Initialised at compile time, so code that runs during the start-up of other globals can already
// refer to it.
constinit CVectorCanBackend g_VectorCan;

namespace {

// The driver's configuration keeps the channel assignment under this name; another name would lose
// the user's assignment.
constexpr const char* kAppName = "Morvalink";

// WireFrameOf tests the program's constants directly on the library's values. If one of them
// differed, frames would be misread without any error, so the build stops instead.
static_assert(kCanFlagRemote == VCAN_MSG_REMOTE && kCanFlagWakeup == VCAN_MSG_WAKEUP &&
                  kCanFlagErrorFrame == VCAN_MSG_ERROR_FRAME && kCanExtendedId == VCAN_EXT_ID,
              "the program's frame flags are the Vector message flags");

// Holds no state of its own, so a single shared instance is enough.
class VectorCanXcpCalls : public IXcpVectorCalls {
public:
    int32_t Transmit(int32_t port, uint64_t mask, const XcpVectorEvent& e) override
    {
        VcanEvent event;
        ToLibraryEvent(e, event);
        // This library's channel masks are 32 bits wide; the 64-bit parameter exists for the
        // interface shared with the XL library.
        return vcanTransmit(port, static_cast<uint32_t>(mask), &event);
    }
    int32_t Receive(int32_t port, XcpVectorEvent& e) override
    {
        VcanEvent* event = nullptr;
        const VcanStatus s = vcanReceive1(port, &event);
        if (s != VCAN_SUCCESS)
            return s;
        // Success without an event is reported as an empty queue, so that the caller never gets an
        // unfilled record.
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

} // namespace

// After the failing step's own line, the driver's text, and no port left open.
static int32_t Failed(CVectorCanBackend& b, const char* line, VcanStatus status)
{
    WriteCanLog("%s", line);
    b.ReadyFlag() = 0;
    WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
    // Init can fail before or after the port was opened. Resetting port to -1 keeps Close from
    // closing the same port twice; the driver itself stays open until Close.
    if (b.port != -1) {
        vcanClosePort(b.port);
        b.port = -1;
    }
    return status;
}

// The steps build on each other: the registration yields the hardware numbers, these yield the
// channel mask, and the mask opens the port that the remaining calls need. Returns 0 or the status
// of the first failing step.
int32_t CVectorCanBackend::Init(const CanBackendSettings& settings)
{
    ActiveFlag() = 0;
    WriteCanLog("Trying to initialize Vector CAN\n");
    VcanStatus status = vcanOpenDriver();
    if (status != VCAN_SUCCESS)
        return Failed(*this, "ERROR: Vector open driver\n", status);
    driverOpen = true;
    WriteCanLog("hwtype: %d, hwindex: %d, hwchannel: %d\n", hwType, hwIndex, hwChannel);
    // Overwrites the three hardware members with the stored assignment. If there is none, their
    // current values, initially 2, 0 and 1, are registered, so that the next start finds an entry.
    status = vcanGetApplConfig(kAppName, 0, &hwType, &hwIndex, &hwChannel);
    if (status != VCAN_SUCCESS) {
        WriteCanLog("Vector: No Registration found, generating new\n");
        status = vcanSetApplConfig(kAppName, 0, hwType, hwIndex, hwChannel);
        if (status != VCAN_SUCCESS)
            return Failed(*this, "ERROR: Vector Registration failed\n", status);
    }
    WriteCanLog("hwtype: %d, hwindex: %d, hwchannel: %d\n", hwType, hwIndex, hwChannel);
    channelMask = vcanGetChannelMask(hwType, hwIndex, hwChannel);
    if (channelMask == 0) // no status of its own: never report this as success
        return Failed(*this, "ERROR: Vector Get channel mask\n", VCAN_ERR_HW_NOT_PRESENT);
    status = vcanOpenPort(&port, kAppName, channelMask, channelMask, &permissionMask, 1024);
    if (status != VCAN_SUCCESS) {
        // Whatever the failed call left in port is no handle; -1 keeps Failed from closing it.
        port = -1;
        return Failed(*this, "ERROR: Vector Open port\n", status);
    }
    status = vcanSetChannelBitrate(port, channelMask, static_cast<uint32_t>(settings.canBusBaudrate));
    if (status != VCAN_SUCCESS)
        return Failed(*this, "ERROR: Vector Channel bit rate\n", status);
    status = vcanResetClock(port);
    if (status != VCAN_SUCCESS)
        return Failed(*this, "ERROR: Vector Reset clock\n", status);
    // Standard and extended identifiers are filtered separately, hence two calls with the same
    // object. A mask bit of 0 means "don't care"; in the second call only the extended marker is
    // compared.
    VcanAcceptance filter; // code 0, mask 0: every standard identifier
    status = vcanSetChannelAcceptance(port, channelMask, &filter);
    if (status != VCAN_SUCCESS)
        return Failed(*this, "ERROR: Vector Channel acceptence standard id\n", status);
    filter.code = VCAN_EXT_ID; // every extended identifier
    filter.mask = VCAN_EXT_ID;
    status = vcanSetChannelAcceptance(port, channelMask, &filter);
    if (status != VCAN_SUCCESS)
        return Failed(*this, "ERROR: Vector Channel acceptence\n", status);
    WriteCanLog("Vector CAN driver successfully initialised\n");
    return 0;
}

// Needs the port from Init. A failing step leaves the port and event in place for Close to
// release, and the ready flag is not set.
int32_t CVectorCanBackend::Activate()
{
    notifyEvent = CreateNotifyEvent();
    // Level 1 signals the event as soon as a single entry is queued; a higher level would let a
    // lone answer wait unnoticed.
    VcanStatus status = vcanSetNotification(port, notifyEvent, 1);
    if (status != VCAN_SUCCESS) {
        WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
        return 0xFE;
    }
    // Timer events arrive in the same queue as messages; TakeEvent reports them as Other, and the
    // receive loops pass over them.
    status = vcanSetTimerRate(port, 50000);
    if (status != VCAN_SUCCESS) {
        WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
        return 0xFD;
    }
    status = vcanActivateChannel(port, channelMask);
    if (status != VCAN_SUCCESS) {
        WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
        return 0xFC;
    }
    ReadyFlag() = 1;
    return 0;
}

void CVectorCanBackend::Deactivate()
{
    if (port == -1)
        return;
    const VcanStatus status = vcanDeactivateChannel(port, channelMask);
    if (status != VCAN_SUCCESS)
        WriteCanLog("ERROR: %s\n", vcanGetErrorString(status));
}

// The port goes before the driver it belongs to. Each part is marked as released, so a second
// call, or one after a failed Init, does no harm.
void CVectorCanBackend::Close()
{
    if (port != -1) {
        vcanClosePort(port);
        port = -1;
    }
    if (driverOpen) {
        vcanCloseDriver();
        driverOpen = false;
    }
    notifyEvent.reset();
}

int32_t CVectorCanBackend::SetBitrate(uint32_t bitrate)
{
    if (!Present())
        return 0xFF;
    return vcanSetChannelBitrate(port, channelMask, bitrate);
}

// True means that the driver accepted the frame, not that it was seen on the bus. All 8 data bytes
// are copied whatever the length, so frame.data must hold 8.
bool CVectorCanBackend::Transmit(const CanWireFrame& frame)
{
    VcanEvent event;
    event.tag = VCAN_TRANSMIT_MSG;
    event.msg.id = frame.id | (frame.extended ? VCAN_EXT_ID : 0);
    event.msg.flags = static_cast<uint8_t>((frame.remote ? VCAN_MSG_REMOTE : 0) | (frame.wakeup ? VCAN_MSG_WAKEUP : 0) |
                                           (frame.errorFrame ? VCAN_MSG_ERROR_FRAME : 0));
    event.msg.dlc = frame.length;
    std::memcpy(event.msg.data, frame.data, 8);
    return vcanTransmit(port, channelMask, &event) == VCAN_SUCCESS;
}

bool CVectorCanBackend::FlushReceiveQueue()
{
    return vcanFlushReceiveQueue(port) == VCAN_SUCCESS;
}

// The library returns a pointer to its own event, so the fields are copied into `frame` before
// returning. For anything but a received message `frame` stays untouched. The time stamp is passed
// on unscaled, unlike in the XL back-end.
CanTake CVectorCanBackend::TakeEvent(CCanFrame& frame, bool eventText, const char*& text)
{
    VcanEvent* event = nullptr;
    const VcanStatus status = vcanReceive1(port, &event);
    if (status == VCAN_ERR_QUEUE_IS_EMPTY)
        return CanTake::Empty;
    if (status != VCAN_SUCCESS || !event) {
        text = vcanGetErrorString(status);
        return CanTake::Error;
    }
    if (eventText)
        text = vcanGetEventString(event);
    if (event->tag != VCAN_RECEIVE_MSG)
        return CanTake::Other;
    frame =
        FromWireFrame(WireFrameOf(event->msg.id, event->msg.flags, event->msg.dlc, event->msg.data, event->timeStamp));
    return CanTake::Frame;
}

// The static adapter lives until the program ends, so the stored pointer stays valid; the other
// members of `calls` are left alone.
void CVectorCanBackend::BindXcpCalls(XcpDriverCalls& calls)
{
    static VectorCanXcpCalls vectorCan;
    calls.vectorCan = &vectorCan;
}

// Opens and configures the port only; Activate must follow before frames flow.
int32_t InitVectorCan(const CanBackendSettings& settings)
{
    return g_VectorCan.Init(settings);
}
