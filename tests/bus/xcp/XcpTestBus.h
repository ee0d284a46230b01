/*
 * Answers the XCP transport's driver interfaces from a virtual CAN port, so that the transport can
 * run without hardware. Received frames move from the port into a queue, and reads take the oldest
 * match from there, while sends go straight to the port. Both driver shapes inherit this queue and
 * the fault knobs, and add the translation of frames and status codes into their own driver's
 * form. A test sets the knobs, hands the bundled calls to the transport and can then read how many
 * sends were tried.
 */
#pragma once
// Test bindings of the XCP transport's driver calls over a virtual-bus port
// (the Kvaser and the Vector shapes), and a scripted XCP slave. Waits sleep
// through the platform clock, so fake time moves while a wait runs.
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "SimXcpScriptedSlave.h"
#include "bus/XcpCanTransport.h"
#include "candrv/VirtualCanBus.h"
#include "platform/Clock.h"

namespace xcptest {

// Frames taken from the port, so that waits can look for an identifier.
class PortBuffer {
public:
    explicit PortBuffer(int channel) : m_port(channel) {}
    candrv::VirtualPort& Port() { return m_port; }

    // Empties the port into the queue in arrival order. Take and Has call it first, so they see
    // frames that came in since the last look.
    void Pull()
    {
        candrv::VirtualFrame f;
        while (m_port.Receive(f))
            m_frames.push_back(f);
    }
    // Without an identifier the oldest frame is taken. With one, frames ahead of the match stay
    // queued: from 0x10, 0x20, 0x10 a search for 0x20 leaves both 0x10. When nothing matches, f is
    // unchanged.
    bool Take(candrv::VirtualFrame& f, const uint32_t* id = nullptr)
    {
        Pull();
        for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
            if (!id || it->id == *id) {
                f = *it;
                m_frames.erase(it);
                return true;
            }
        }
        return false;
    }
    // Leaves the frame queued, so a wait that succeeds still needs a Take to fetch it.
    bool Has(const uint32_t* id = nullptr)
    {
        Pull();
        for (const auto& f : m_frames)
            if (!id || f.id == *id)
                return true;
        return false;
    }
    // Polls until a frame (of the identifier) is there or ms have passed.
    bool WaitFor(uint32_t ms, const uint32_t* id = nullptr)
    {
        // The queue is looked at before the time, so 0 ms still gives one look. With 5 ms from
        // time 100 the last look is at 105, and a frame arriving during the last sleep is still
        // found.
        const uint64_t end = platform::NowMs() + ms;
        for (;;) {
            if (Has(id))
                return true;
            if (platform::NowMs() >= end)
                return false;
            platform::SleepMs(1);
        }
    }
    void Flush()
    {
        // Both places must be cleared, or frames already pulled from the port would survive the
        // flush.
        m_port.Flush();
        m_frames.clear();
    }
    bool Send(uint32_t id, bool ext, bool rtr, const uint8_t* data, uint32_t dlc)
    {
        candrv::VirtualFrame f;
        f.id = id;
        f.extended = ext;
        f.rtr = rtr;
        f.dlc = static_cast<uint8_t>(dlc);
        std::memcpy(f.data, data, std::min<uint32_t>(dlc, 8));
        return m_port.Send(f);
    }

    // Knobs: the driver reports this length for every received frame (0 = real),
    // and the transmit status.
    uint32_t lengthOverride = 0;
    // A nonzero value is returned in place of sending, and the send is not counted.
    int32_t transmitStatus = 0;
    // A nonzero value makes the receive flush fail and keeps the frames.
    int32_t flushRxStatus = 0;
    // Raised before the port is asked, so a send that the port refuses counts too.
    int transmitted = 0;

private:
    candrv::VirtualPort m_port;
    std::deque<candrv::VirtualFrame> m_frames;
};

// The handle arguments are ignored; the channel given at construction decides which port is used.
class TestKvaserCalls : public IXcpKvaserCalls, public PortBuffer {
public:
    explicit TestKvaserCalls(int channel = 0) : PortBuffer(channel) {}
    int32_t Write(int32_t, uint32_t id, const uint8_t* data, uint32_t dlc, uint32_t flags) override
    {
        if (transmitStatus != 0)
            return transmitStatus;
        ++transmitted;
        return Send(id, flags & kXcpFlagExt, flags & kXcpFlagRemote, data, dlc) ? 0 : -1;
    }
    int32_t Read(int32_t, XcpCanFrame& frame) override { return Fill(nullptr, frame); }
    int32_t ReadWait(int32_t, XcpCanFrame& frame, uint32_t ms) override
    {
        // The wait only looks, then Fill takes the frame. An expired wait reports a time-out,
        // unlike Read, which reports no message at once.
        return WaitFor(ms) ? Fill(nullptr, frame) : kXcpKvaserTimeout;
    }
    int32_t ReadSyncSpecific(int32_t, uint32_t id, uint32_t ms) override
    {
        // Takes nothing: the frame stays queued for a following ReadSpecific.
        return WaitFor(ms, &id) ? 0 : kXcpKvaserTimeout;
    }
    int32_t ReadSpecific(int32_t, uint32_t id, XcpCanFrame& frame) override { return Fill(&id, frame); }
    int32_t IoCtl(int32_t, uint32_t function) override
    {
        // Only function 10 has an effect, clearing received frames; other functions just succeed.
        if (function == 10) {
            if (flushRxStatus != 0)
                return flushRxStatus;
            Flush();
        }
        return 0;
    }

private:
    int32_t Fill(const uint32_t* id, XcpCanFrame& frame)
    {
        candrv::VirtualFrame f;
        if (!Take(f, id))
            return kXcpKvaserNoMsg;
        frame.id = f.id;
        // The override changes the reported length only. With 3 set, an 8-byte frame reports 3
        // while all 8 bytes are still copied.
        frame.length = lengthOverride ? lengthOverride : f.dlc;
        std::memcpy(frame.data, f.data, 8);
        frame.flags =
            (f.extended ? uint32_t{kXcpFlagExt} : uint32_t{kXcpFlagStd}) | (f.rtr ? uint32_t{kXcpFlagRemote} : 0u);
        return 0;
    }
};

class TestVectorCalls : public IXcpVectorCalls, public PortBuffer {
public:
    explicit TestVectorCalls(int channel = 0) : PortBuffer(channel) {}
    int32_t Transmit(int32_t, uint64_t, const XcpVectorEvent& e) override
    {
        if (transmitStatus != 0)
            return transmitStatus;
        ++transmitted;
        // Bit 31 of the identifier marks an extended frame: 0x80000123 goes out as extended 0x123,
        // and Receive sets the bit again.
        return Send(e.id & 0x7FFFFFFFu, e.id & 0x80000000u, e.flags & kXlMsgRemote, e.data, e.dlc) ? 0 : 11;
    }
    int32_t Receive(int32_t, XcpVectorEvent& e) override
    {
        // These events come ahead of queued frames: with 2 pending, two calls return tag 12 and
        // the third gives the first frame.
        if (pendingTxConfirmations > 0) {
            // A driver event that is no received message (skipped by the transport).
            --pendingTxConfirmations;
            e = XcpVectorEvent{};
            e.tag = 12;
            return 0;
        }
        candrv::VirtualFrame f;
        if (!Take(f))
            return kXcpVectorQueueEmpty;
        e = XcpVectorEvent{};
        e.tag = kXlEventReceive;
        e.id = f.id | (f.extended ? 0x80000000u : 0);
        e.dlc = static_cast<uint16_t>(lengthOverride ? lengthOverride : f.dlc);
        e.flags = f.rtr ? kXlMsgRemote : 0;
        std::memcpy(e.data, f.data, 8);
        return 0;
    }
    // Waits for frames only, so pending confirmations alone do not end the wait early.
    bool WaitNotify(const candrv::EventHandle&, uint32_t ms) override { return WaitFor(ms); }
    // Nothing to discard, since Transmit passes each frame to the port at once.
    int32_t FlushTransmit(int32_t, uint64_t) override { return 0; }
    int32_t FlushReceive(int32_t) override
    {
        if (flushRxStatus != 0)
            return flushRxStatus;
        Flush();
        return 0;
    }
    int pendingTxConfirmations = 0;
};

// One driver of each kind on a channel, bound to a transport by kind.
struct TestDrivers {
    // The three drivers share a channel but have separate ports and queues, so reading from one
    // takes nothing from the others.
    explicit TestDrivers(int channel = 0) : kvaser(channel), vectorCan(channel), vectorXl(channel) {}
    // The pointers lead into this object, which must outlive the transport's use of them.
    XcpDriverCalls Calls() { return XcpDriverCalls{&kvaser, &vectorCan, &vectorXl}; }
    PortBuffer& Of(uint32_t kind)
    {
        // The casts give the branches one common type. A kind that is neither Kvaser nor Vector
        // CAN ends up at Vector XL.
        return kind == kXcpDriverKvaser      ? static_cast<PortBuffer&>(kvaser)
               : kind == kXcpDriverVectorCan ? static_cast<PortBuffer&>(vectorCan)
                                             : static_cast<PortBuffer&>(vectorXl);
    }
    TestKvaserCalls kvaser;
    TestVectorCalls vectorCan;
    TestVectorCalls vectorXl;
};

using sim::Reply;
using sim::ScriptedSlave;

} // namespace xcptest
