/*
 * Drives CAN hardware through the Vector XL driver library. Init opens the driver, resolves the
 * channel and opens the port, setting the bit rate only where the driver grants init access.
 * Activate then has the library create the notification event and puts the channel on the bus.
 * After that Transmit and TakeEvent convert single frames to and from XL events, while the XCP
 * transport goes through its own adapter with the port and mask it is given. Close releases port,
 * driver and event.
 */
#include "bus/VectorXlBackend.h"

#include <cinttypes>
#include <cstring>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "candrv/VectorXlDriver.h"

using namespace candrv;

constinit CVectorXlBackend g_VectorXl;

namespace {

constexpr const char* kXlAppName = "Morvalink";

// The shared WireFrameOf applies the program's constants to XL messages unchanged, so any
// difference has to stop the build.
static_assert(kCanFlagRemote == XL_CAN_MSG_FLAG_REMOTE_FRAME && kCanFlagWakeup == XL_CAN_MSG_FLAG_WAKEUP &&
                  kCanFlagErrorFrame == XL_CAN_MSG_FLAG_ERROR_FRAME && kCanExtendedId == XL_CAN_EXT_MSG_ID,
              "the program's frame flags are the Vector message flags");

class VectorXlXcpCalls : public IXcpVectorCalls {
public:
    int32_t Transmit(int32_t port, uint64_t mask, const XcpVectorEvent& e) override
    {
        XLevent event;
        ToLibraryEvent(e, event);
        // In/out parameter: the number of events offered on entry, the number accepted on return.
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
        // A successful call may still deliver no event; `event` is then unfilled and must not be
        // converted.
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

// Once `failed` is set the remaining driver calls are skipped, and the clean-up further down
// closes a port that was opened. The driver stays open, noted in driverOpen, until Close.
int32_t CVectorXlBackend::Init(const CanBackendSettings& settings)
{
    ActiveFlag() = 0;
    bool failed = false;
    if (xlOpenDriver() != XL_SUCCESS) {
        WriteCanLog("ERROR: VectorXL open driver\n");
        failed = true;
    } else {
        driverOpen = true;
    }
    // The second call runs only if the first found no assignment; it then registers the current
    // hardware numbers. Only when both fail does Init give up.
    if (!failed && xlGetApplConfig(kXlAppName, 0, &hwType, &hwIndex, &hwChannel, XL_BUS_TYPE_CAN) != XL_SUCCESS &&
        xlSetApplConfig(kXlAppName, 0, hwType, hwIndex, hwChannel, XL_BUS_TYPE_CAN) != XL_SUCCESS) {
        WriteCanLog("ERROR: VectorXL application config\n");
        failed = true;
    }
    if (!failed) {
        channelMask = xlGetChannelMask(static_cast<int32_t>(hwType), static_cast<int32_t>(hwIndex),
                                       static_cast<int32_t>(hwChannel));
        // In/out for xlOpenPort: on entry the channels for which init access is wanted, on return
        // those for which it was granted.
        permissionMask = channelMask;
        failed = channelMask == 0; // no channel: opening a port would fail anyway
    }
    if (!failed) {
        const XLstatus status =
            xlOpenPort(&port, kXlAppName, channelMask, &permissionMask, 4096, XL_INTERFACE_VERSION, XL_BUS_TYPE_CAN);
        WriteCanLog("- OpenPort         : CM=0x%" PRIx64 ", PH=0x%02X, PM=0x%" PRIx64 ", %s\n", channelMask,
                    static_cast<unsigned>(port), permissionMask, xlGetErrorString(status));
        failed = status != XL_SUCCESS;
        // Keeps the clean-up below, and a later Close, from closing a handle that was never
        // opened.
        if (failed)
            port = -1;
    } else {
        WriteCanLog("ERROR: VectorXL channel mask\n");
    }
    if (!failed)
        failed = xlResetClock(port) != XL_SUCCESS;
    else
        WriteCanLog("ERROR: Reset clock\n");
    if (failed || port == -1) {
        if (port != -1)
            xlClosePort(port);
        port = -1;
        return 0xFF;
    }
    // The bit rate may be set only with init access to the channel. Another application may hold
    // that access; the port is then still usable at the rate already set, so Init reports success.
    if (permissionMask == channelMask) {
        const XLstatus status =
            xlCanSetChannelBitrate(port, channelMask, static_cast<uint32_t>(settings.canBusBaudrate));
        WriteCanLog("- SetChannelBitrate: baudr.=%u, %s\n", static_cast<unsigned>(settings.canBusBaudrate),
                    xlGetErrorString(status));
        return status == XL_ERROR ? 0xFF : 0;
    }
    WriteCanLog("-                  : we have NO init access!\n");
    return 0;
}

// Needs the port from Init. The codes 0xFE, 0xFD and 0xFC tell the failing step, and the ready
// flag is set only after the last one. What was set up before a failure remains until Close.
int32_t CVectorXlBackend::Activate()
{
    // The XL library creates the event itself and stores it in notifyEvent, whereas the CAN
    // library is given one made by the program.
    XLstatus status = xlSetNotification(port, &notifyEvent, 1);
    if (status != XL_SUCCESS) {
        WriteCanLog("ERROR: %s\n", xlGetErrorString(status));
        return 0xFE;
    }
    WriteCanLog("Event creation successful");
    status = xlSetTimerRate(port, 50000);
    if (status != XL_SUCCESS) {
        WriteCanLog("ERROR: %s\n", xlGetErrorString(status));
        return 0xFD;
    }
    WriteCanLog("Timer rate set successful");
    status = xlActivateChannel(port, channelMask, XL_BUS_TYPE_CAN, 0);
    if (status != XL_SUCCESS) {
        WriteCanLog("ERROR: %s\n", xlGetErrorString(status));
        return 0xFC;
    }
    WriteCanLog("Channel activation successful");
    ReadyFlag() = 1;
    return 0;
}

void CVectorXlBackend::Deactivate()
{
    if (port != -1)
        xlDeactivateChannel(port, channelMask);
}

// Releases in reverse order of opening. The checks on port and driverOpen make it usable after a
// partly failed Init and harmless when repeated.
void CVectorXlBackend::Close()
{
    if (port != -1) {
        xlClosePort(port);
        port = -1;
    }
    if (driverOpen) {
        xlCloseDriver();
        driverOpen = false;
    }
    notifyEvent.reset();
}

// 0xFF means that the back-end is not present and the driver was not called; otherwise the
// library's own status is returned.
int32_t CVectorXlBackend::SetBitrate(uint32_t bitrate)
{
    if (!Present())
        return 0xFF;
    return xlCanSetChannelBitrate(port, channelMask, bitrate);
}

// True means the driver took the frame, not that it went out on the bus. The copy always reads 8
// bytes of frame.data, even for a shorter frame.
bool CVectorXlBackend::Transmit(const CanWireFrame& frame)
{
    XLevent event;
    event.tag = XL_TRANSMIT_MSG;
    event.msg.id = frame.id | (frame.extended ? XL_CAN_EXT_MSG_ID : 0);
    event.msg.flags = static_cast<uint16_t>((frame.remote ? XL_CAN_MSG_FLAG_REMOTE_FRAME : 0) |
                                            (frame.wakeup ? XL_CAN_MSG_FLAG_WAKEUP : 0) |
                                            (frame.errorFrame ? XL_CAN_MSG_FLAG_ERROR_FRAME : 0));
    event.msg.dlc = frame.length;
    std::memcpy(event.msg.data, frame.data, 8);
    uint32_t count = 1;
    return xlCanTransmit(port, channelMask, &count, &event) == XL_SUCCESS;
}

bool CVectorXlBackend::FlushReceiveQueue()
{
    return xlFlushReceiveQueue(port) == XL_SUCCESS;
}

// Takes one event per call. A success with a count of 0 is treated like an empty queue, because
// `event` was not filled. Dividing the time stamp by 10000 turns 1234560000 ns into 123456 units,
// that is 1.23456 s; the 32-bit result wraps after about 11.9 hours.
CanTake CVectorXlBackend::TakeEvent(CCanFrame& frame, bool eventText, const char*& text)
{
    XLevent event;
    uint32_t count = 1;
    const XLstatus status = xlReceive(port, &count, &event);
    if (status == XL_ERR_QUEUE_IS_EMPTY || (status == XL_SUCCESS && count != 1))
        return CanTake::Empty;
    if (status != XL_SUCCESS) {
        text = xlGetErrorString(status);
        return CanTake::Error;
    }
    if (eventText)
        text = xlGetEventString(&event);
    if (event.tag != XL_RECEIVE_MSG)
        return CanTake::Other;
    // The XL time stamp counts nanoseconds; the frame keeps 10 us units.
    frame = FromWireFrame(WireFrameOf(event.msg.id, event.msg.flags, event.msg.dlc, event.msg.data,
                                      static_cast<uint32_t>(event.timeStamp / 10000)));
    return CanTake::Frame;
}

// The adapter is static because `calls` keeps only its address, which must outlive this call.
void CVectorXlBackend::BindXcpCalls(XcpDriverCalls& calls)
{
    static VectorXlXcpCalls vectorXl;
    calls.vectorXl = &vectorXl;
}

// Does not activate the channel; nothing is received until Activate has run.
int32_t InitVectorXl(const CanBackendSettings& settings)
{
    return g_VectorXl.Init(settings);
}
