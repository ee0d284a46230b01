#pragma once
// XCP on CAN: the driver-independent frame, the slave's CAN address and the
// transport that carries XCP packets over whichever CAN driver is open. The
// transport never opens or closes a driver; it is handed the handles.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "candrv/DriverEvent.h"
#include "protocol/XcpCanAddress.h"

struct CXcpRequest;

// Frame flags (the meanings of the Kvaser message flags).
enum : uint32_t {
    kXcpFlagRemote = 0x01,
    kXcpFlagStd = 0x02,
    kXcpFlagExt = 0x04,
    kXcpFlagWakeup = 0x08,
    kXcpFlagNerr = 0x10,
    kXcpFlagErrorFrame = 0x20,
    kXcpFlagTxAck = 0x40,
    kXcpFlagTxRq = 0x80,
    kXcpFlagOverrun = 0x300,
};

// Driver kinds of the transport.
enum : uint32_t { kXcpDriverNone = 0, kXcpDriverKvaser = 1, kXcpDriverVectorCan = 2, kXcpDriverVectorXl = 3 };

// Driver status codes the transport relies on.
constexpr int32_t kXcpKvaserNoMsg = -2;
constexpr int32_t kXcpKvaserTimeout = -7;
constexpr int32_t kXcpVectorQueueEmpty = 10;

struct XcpCanFrame {
    uint32_t id = 0; // without the Vector drivers' extended marker (bit 31)
    uint8_t data[8] = {};
    uint32_t length = 0; // 0..8 for a valid frame; a driver may report up to 15
    uint32_t flags = 0;
    int32_t driverStatus = 0;
    uint32_t driverKind = 0;
};

// Handles of the open driver, as the CAN back-ends keep them.
struct XcpDriverHandles {
    int32_t kvaserHandle = -1;       // kind 1
    int32_t port = -1;               // kinds 2 and 3
    uint64_t channelMask = 0;        // kind 2 uses the low 32 bits
    candrv::EventHandle notifyEvent; // notification event of the Vector drivers
};

// A Vector driver event, reduced to what the transport reads and writes.
struct XcpVectorEvent {
    uint8_t tag = 0; // 1 received message, 10 transmit message
    uint32_t id = 0; // bit 31 = extended identifier
    uint16_t flags = 0;
    uint16_t dlc = 0;
    uint8_t data[8] = {};
};

// Vector event message flags.
enum : uint16_t {
    kXlMsgErrorFrame = 0x01,
    kXlMsgOverrun = 0x02,
    kXlMsgNerr = 0x04,
    kXlMsgWakeup = 0x08,
    kXlMsgRemote = 0x10,
    kXlMsgTxCompleted = 0x40,
    kXlMsgTxRequest = 0x80,
};
constexpr uint8_t kXlEventReceive = 1;
constexpr uint8_t kXlEventTransmit = 10;

// The Kvaser CANlib calls the transport makes. Status 0 = canOK.
class IXcpKvaserCalls {
public:
    virtual ~IXcpKvaserCalls() = default;
    virtual int32_t Write(int32_t handle, uint32_t id, const uint8_t* data, uint32_t dlc, uint32_t flags) = 0;
    // The reads fill `frame` (identifier, up to 8 data bytes, length, flags).
    virtual int32_t Read(int32_t handle, XcpCanFrame& frame) = 0;
    virtual int32_t ReadWait(int32_t handle, XcpCanFrame& frame, uint32_t ms) = 0;
    virtual int32_t ReadSyncSpecific(int32_t handle, uint32_t id, uint32_t ms) = 0;
    virtual int32_t ReadSpecific(int32_t handle, uint32_t id, XcpCanFrame& frame) = 0;
    virtual int32_t IoCtl(int32_t handle, uint32_t function) = 0; // 10 flush rx, 11 flush tx
};

// The Vector CAN and Vector XL calls (both libraries have the same shape for
// what the transport needs). Status 0 = success, 10 = queue empty.
class IXcpVectorCalls {
public:
    virtual ~IXcpVectorCalls() = default;
    virtual int32_t Transmit(int32_t port, uint64_t mask, const XcpVectorEvent& event) = 0;
    virtual int32_t Receive(int32_t port, XcpVectorEvent& event) = 0;
    // Waits on the notification event at most ms; true when it fired.
    virtual bool WaitNotify(const candrv::EventHandle& event, uint32_t ms) = 0;
    virtual int32_t FlushTransmit(int32_t port, uint64_t mask) = 0;
    virtual int32_t FlushReceive(int32_t port) = 0;
};

// Which call tables the transport uses per driver kind (null = not bound).
struct XcpDriverCalls {
    IXcpKvaserCalls* kvaser = nullptr;
    IXcpVectorCalls* vectorCan = nullptr;
    IXcpVectorCalls* vectorXl = nullptr;
};

// The tables over the program's driver libraries: per driver kind the calls
// of the first back-end of the table that names it.
const XcpDriverCalls& XcpDefaultDriverCalls();

// The driver kind and handles of the open CAN back-end for ACTIVE_CAN_HARDWARE:
// 1 (Vector): Vector CAN when ready, else Vector XL when ready; 4: Kvaser when
// ready; the value of a further back-end of the table: that one when ready;
// anything else, or no ready back-end: kind 0 (every exchange fails).
// `calls`, when given, gets that back-end's own calls (the defaults for the
// other kinds): the transport takes them with SetDriverCalls, so that two
// back-ends of one driver kind each run on their own library.
XcpDriverHandles XcpBackendDriver(int32_t activeCanHardware, uint32_t& driverKind, XcpDriverCalls* calls = nullptr);

class CXcpCanTransport {
public:
    CXcpCanTransport();
    ~CXcpCanTransport();

    int32_t SetDriver(uint32_t kind, const XcpDriverHandles& handles);
    uint32_t DriverKind() const { return m_kind; }
    const XcpDriverHandles& Handles() const { return m_handles; }
    // The calls of the bound back-end (XcpBackendDriver) or a test's own;
    // the default is XcpDefaultDriverCalls().
    void SetDriverCalls(const XcpDriverCalls& calls) { m_calls = calls; }

    static int32_t Now(uint64_t& ms);

    int32_t Transmit(XcpCanFrame& frame);
    int32_t ReceiveOne(XcpCanFrame& frame);
    int32_t ReceiveAcceptable(XcpCanFrame& frame, uint32_t allowed, uint32_t forbidden);
    int32_t ReceiveWithTimeout(uint32_t ms, XcpCanFrame& frame, uint32_t allowed, uint32_t forbidden);
    int32_t ReceiveIdWithTimeout(uint32_t ms, uint32_t id, XcpCanFrame& frame, uint32_t allowed, uint32_t forbidden);
    int32_t Request(XcpCanFrame& request, XcpCanFrame& answer, uint32_t answerId, uint32_t ms, uint32_t allowed,
                    uint32_t forbidden);
    int32_t RequestCollect(XcpCanFrame& request, std::deque<XcpCanFrame>& queue, uint32_t ms, uint32_t allowed,
                           uint32_t forbidden);
    int32_t FlushTransmitQueue(int32_t& status);
    int32_t FlushReceiveQueue(int32_t& status);

    // 0; -1 when the payload does not fit one CAN frame (nothing is built).
    static int32_t BuildFrame(XcpCanFrame& frame, uint32_t id, const std::vector<uint8_t>& payload, uint32_t flags);
    // The frame's data bytes, never more than the 8 it holds.
    static std::vector<uint8_t> FramePayload(const XcpCanFrame& frame);
    static int32_t CheckFrame(const XcpCanFrame& frame, uint32_t wanted, uint32_t permitted, uint32_t& differing);
    static int32_t StatusIs(uint32_t kind, int32_t status, int32_t category);
    static void ClearFrame(XcpCanFrame& frame);
    // 0 all flags allowed, -2 a forbidden flag, 1 neither (skip the frame).
    static int32_t PassesFlagTest(const XcpCanFrame& frame, uint32_t allowed, uint32_t forbidden);
    static void FromDriverEvent(const XcpVectorEvent& event, XcpCanFrame& frame);
    static void ToDriverEvent(const XcpCanFrame& frame, XcpVectorEvent& event);

private:
    IXcpVectorCalls* Vector() const;
    // Stores a Kvaser read's status and tests the flags: 0, -1, or 1 to read on.
    static int32_t KvaserReadResult(XcpCanFrame& frame, int32_t status, uint32_t allowed, uint32_t forbidden);
    int32_t WaitAndReceiveVector(uint32_t ms, XcpCanFrame& frame, uint32_t allowed, uint32_t forbidden);

    uint32_t m_kind = kXcpDriverNone;
    XcpDriverHandles m_handles;
    XcpDriverCalls m_calls;
};

// Binds the transport to the open back-end for ACTIVE_CAN_HARDWARE
// (XcpBackendDriver): its driver kind, handles and own calls; kind 0 when
// there is none.
void XcpBindBackendDriver(CXcpCanTransport& transport, int32_t activeCanHardware);

// Completes a transport-layer request into GET_SLAVE_ID with the given
// identification mode (0 echo, 1 inverse echo).
void XcpBuildSlaveSearch(uint8_t mode, CXcpRequest& request);
