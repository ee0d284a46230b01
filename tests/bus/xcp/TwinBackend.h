/*
 * Opens a port on the virtual bus and serves Kvaser-style reads and writes through it, under a
 * handle of its own. Backend::Open puts the port into g_Library, BindXcpCalls hands out a Calls
 * object, and each of its calls fetches the port anew through Calls::Port. Before Open and after
 * Close the calls therefore answer kInvalidHandle. The back-end's own send and receive methods
 * carry no frames. Including the header is enough to take part: the two registrations at its end
 * run during static initialisation.
 */
#pragma once
// A further back-end of the Kvaser call shape, "Twin", registered for this
// suite: XCP runs over its own library (a port on the virtual bus behind its
// own handle), so that a Kvaser exchange reaching its calls, or a Twin
// exchange reaching Kvaser's, fails. Every XCP test over the table's
// back-ends runs on it as on the program's own.
#include <cstring>
#include <functional>
#include <memory>

#include "bus/CanBackend.h"
#include "bus/CcpMaster.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"

namespace twin {

inline constexpr auto kKind = static_cast<CanBackendKind>(101);
inline constexpr int32_t kHardwareValue = 101;
// Far from any CANlib handle of the Kvaser stand-in.
inline constexpr int32_t kHandle = 77;
inline constexpr int32_t kInvalidHandle = -10; // CANlib's canERR_INVHANDLE

// Its driver library: the open port, and how many calls reached it.
struct Library {
    // Null while the back-end is closed; Calls::Port passes that null on, and the calls turn it
    // into kInvalidHandle.
    std::unique_ptr<candrv::VirtualPort> port;
    int calls = 0;
};
// Inline, so all sources that include this header share one port and one count.
inline Library g_Library;

// The back-end is constant-initialised with these two, so they need static storage and it refers
// to them instead of copying their values.
inline uint8_t g_Use = 0;
inline uint8_t g_Ready = 0;

// The transport's Kvaser calls over its library, with CANlib's status codes.
class Calls : public IXcpKvaserCalls {
public:
    int32_t Write(int32_t handle, uint32_t id, const uint8_t* data, uint32_t dlc, uint32_t flags) override
    {
        candrv::VirtualPort* port = Port(handle);
        if (!port)
            return kInvalidHandle;
        // Must stay ahead of the memcpy, which copies dlc bytes: a length of 9 is refused with -1
        // and nothing is sent.
        if (dlc > 8)
            return -1;
        candrv::VirtualFrame f;
        f.id = id;
        f.extended = (flags & kXcpFlagExt) != 0;
        f.rtr = (flags & kXcpFlagRemote) != 0;
        f.dlc = static_cast<uint8_t>(dlc);
        std::memcpy(f.data, data, dlc);
        return port->Send(f) ? 0 : -1;
    }
    int32_t Read(int32_t handle, XcpCanFrame& frame) override
    {
        candrv::VirtualPort* port = Port(handle);
        if (!port)
            return kInvalidHandle;
        candrv::VirtualFrame f;
        if (!port->Receive(f))
            return kXcpKvaserNoMsg;
        Take(f, frame);
        return 0;
    }
    int32_t ReadWait(int32_t handle, XcpCanFrame& frame, uint32_t ms) override
    {
        candrv::VirtualPort* port = Port(handle);
        if (!port)
            return kInvalidHandle;
        candrv::VirtualFrame f;
        // The condition itself takes the frame out of the queue, so once the wait succeeds f is
        // already filled and no second Receive is needed.
        if (!candrv::WaitUntil([&] { return port->Receive(f); }, ms))
            return kXcpKvaserTimeout;
        Take(f, frame);
        return 0;
    }
    int32_t ReadSyncSpecific(int32_t handle, uint32_t id, uint32_t ms) override
    {
        candrv::VirtualPort* port = Port(handle);
        if (!port)
            return kInvalidHandle;
        // Only looks: the matching frame stays queued, and ReadSpecific has to fetch it
        // afterwards.
        return candrv::WaitUntil([&] { return port->HasReadyMatching(WithId(id)); }, ms) ? 0 : kXcpKvaserTimeout;
    }
    int32_t ReadSpecific(int32_t handle, uint32_t id, XcpCanFrame& frame) override
    {
        candrv::VirtualPort* port = Port(handle);
        if (!port)
            return kInvalidHandle;
        candrv::VirtualFrame f;
        if (!port->ReceiveMatching(WithId(id), f, false))
            return kXcpKvaserNoMsg;
        Take(f, frame);
        return 0;
    }
    int32_t IoCtl(int32_t handle, uint32_t function) override
    {
        candrv::VirtualPort* port = Port(handle);
        if (!port)
            return kInvalidHandle;
        // Function 10 is the only one with an effect; any other number succeeds without doing
        // anything, as long as the handle is valid.
        if (function == 10)
            port->Flush();
        return 0;
    }

private:
    // Counts before it checks the handle, so a call that arrives here with a foreign handle is
    // counted too, although it fails.
    static candrv::VirtualPort* Port(int32_t handle)
    {
        ++g_Library.calls;
        return handle == kHandle ? g_Library.port.get() : nullptr;
    }
    // Compares the identifier alone. Standard, extended and remote frames with the same number all
    // match; the flags set by Take let the caller tell them apart.
    static std::function<bool(const candrv::VirtualFrame&)> WithId(uint32_t id)
    {
        return [id](const candrv::VirtualFrame& f) { return f.id == id; };
    }
    static void Take(const candrv::VirtualFrame& f, XcpCanFrame& frame)
    {
        frame.id = f.id;
        // Copies the whole array whatever the DLC is; only the first f.dlc bytes belong to the
        // message.
        std::memcpy(frame.data, f.data, sizeof frame.data);
        frame.length = f.dlc;
        // Exactly one of the Ext and Std flags is set, and the remote flag is added to it.
        frame.flags = (f.extended ? kXcpFlagExt : kXcpFlagStd) | (f.rtr ? uint32_t{kXcpFlagRemote} : 0u);
    }
};

class Backend : public CCanBackend {
public:
    constexpr Backend()
        : CCanBackend(kKind, "Twin", "twin", {kHardwareValue, 0, "TwinCAN", "Hardware: TwinCAN", kHardwareValue}, g_Use,
                      g_Ready)
    {
    }
    int32_t Open(const CanBackendSettings&) override
    {
        // Cleared first, so that an attempt that fails below leaves the back-end not ready.
        ReadyFlag() = 0;
        const candrv::DriverSetup* driver = candrv::CurrentSetup().Driver(StandIn());
        if (!driver || !driver->present)
            return -1;
        g_Library.port = std::make_unique<candrv::VirtualPort>(driver->busChannel);
        ReadyFlag() = 1;
        return 0;
    }
    void Close() override { g_Library.port.reset(); }
    int32_t SetBitrate(uint32_t) override { return 1; }
    bool Transmit(const CanWireFrame&) override { return false; }
    bool FlushReceiveQueue() override { return true; }
    int32_t ReceiveAnswer(uint32_t, const std::function<bool(const CCanFrame&)>&, CCanFrame&) override
    {
        return kCcpNoAnswer;
    }
    bool ReceivePass(const std::function<void(const CCanFrame&)>&) override { return false; }
    // Makes the transport take its Kvaser path; BindXcpCalls then decides whose functions that
    // path reaches.
    uint32_t XcpDriverKind() const override { return kXcpDriverKvaser; }
    XcpDriverHandles XcpHandles() const override
    {
        XcpDriverHandles h;
        // Given out whether or not the port is open; a closed port shows up only when a call uses
        // the handle.
        h.kvaserHandle = kHandle;
        return h;
    }
    void BindXcpCalls(XcpDriverCalls& calls) override
    {
        // Static, because the pointer stored in calls is used after this function returns. The
        // object holds no state of its own, so sharing it is harmless.
        static Calls own;
        calls.kvaser = &own;
    }
};
// Constant initialisation guarantees that the object exists before the registration below runs,
// whatever the order of the sources.
inline constinit Backend g_Backend;

// The same name as the one given to the Backend constructor.
inline const bool g_StandInRegistered = candrv::RegisterStandIn("twin");
inline const bool g_BackendRegistered = RegisterCanBackend(g_Backend);

} // namespace twin
