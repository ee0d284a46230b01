/*
 * Sends CAN frames and waits for answers, with the Kvaser and Vector calls hidden behind one frame
 * type. SetDriver stores the kind and handles, and the exchanges dispatch on that kind. Request
 * and RequestCollect flush, transmit and then receive; receiving builds up from a single queue
 * read through the flag test to the timed waits, which share WithinTime. Vector events are
 * converted on the way in and out, while Kvaser calls take the frame's fields directly. The raw
 * driver code is kept in the frame's driverStatus, and later steps read it to tell an empty queue
 * from an error.
 */
#include "bus/XcpCanTransport.h"

#include <algorithm>
#include <cstring>

#include "bus/XcpMaster.h"
#include "platform/Clock.h"

namespace {

constexpr uint32_t kKvaserFlushRx = 10;
constexpr uint32_t kKvaserFlushTx = 11;
constexpr uint32_t kVectorExtBit = 0x80000000u;
// A Vector queue delivers at most this many non-message events per receive;
// then the queue counts as empty (a driver can never keep the loop spinning).
constexpr int kMaxSkippedEvents = 4096;

} // namespace

CXcpCanTransport::CXcpCanTransport() : m_calls(XcpDefaultDriverCalls()) {}

CXcpCanTransport::~CXcpCanTransport()
{
    SetDriver(kXcpDriverNone, XcpDriverHandles{});
}

int32_t CXcpCanTransport::SetDriver(uint32_t kind, const XcpDriverHandles& handles)
{
    m_kind = kind;
    // Kind none discards whatever handles are passed, so no old port or event stays behind after
    // unbinding.
    m_handles = kind == kXcpDriverNone ? XcpDriverHandles{} : handles;
    return 1;
}

int32_t CXcpCanTransport::Now(uint64_t& ms)
{
    // Monotonic and injectable: the answer waits must not jump with the wall
    // clock and must run in fake time in the tests.
    ms = platform::NowMs();
    return 1;
}

// Gives null for Kvaser, for kind none and for a Vector kind whose table is not bound. Callers
// take null as "no Vector driver", so a kind without calls ends in an error code and not in a null
// call.
IXcpVectorCalls* CXcpCanTransport::Vector() const
{
    if (m_kind == kXcpDriverVectorCan)
        return m_calls.vectorCan;
    if (m_kind == kXcpDriverVectorXl)
        return m_calls.vectorXl;
    return nullptr;
}

// Data bytes, driverStatus and driverKind keep their values. The old bytes therefore mean nothing
// once length is 0, and a status stored before the call survives it.
void CXcpCanTransport::ClearFrame(XcpCanFrame& frame)
{
    frame.id = 0;
    frame.length = 0;
    frame.flags = 0;
}

// Moves the extended marker from the identifier into the flags: 0x98DAF110 becomes id 0x18DAF110
// with kXcpFlagExt. The length is taken over as reported, so it can exceed 8; FramePayload limits
// it. driverKind is left to the caller.
void CXcpCanTransport::FromDriverEvent(const XcpVectorEvent& e, XcpCanFrame& f)
{
    f.id = e.id & ~kVectorExtBit;
    f.length = e.dlc;
    std::memcpy(f.data, e.data, sizeof f.data);
    uint32_t flags = (e.id & kVectorExtBit) ? kXcpFlagExt : kXcpFlagStd;
    if (e.flags & kXlMsgRemote)
        flags |= kXcpFlagRemote;
    if (e.flags & kXlMsgWakeup)
        flags |= kXcpFlagWakeup;
    if (e.flags & kXlMsgErrorFrame)
        flags |= kXcpFlagErrorFrame;
    if (e.flags & kXlMsgNerr)
        flags |= kXcpFlagNerr;
    if (e.flags & kXlMsgTxCompleted)
        flags |= kXcpFlagTxAck;
    if (e.flags & kXlMsgTxRequest)
        flags |= kXcpFlagTxRq;
    // kXcpFlagOverrun is two bits (0x300), so a flag test lets an overrun frame through only when
    // both are in the allowed mask.
    if (e.flags & kXlMsgOverrun)
        flags |= kXcpFlagOverrun;
    f.flags = flags;
    f.driverStatus = 0;
}

void CXcpCanTransport::ToDriverEvent(const XcpCanFrame& f, XcpVectorEvent& e)
{
    e = XcpVectorEvent{};
    e.tag = kXlEventTransmit;
    // There is no driver flag for a standard identifier; leaving bit 31 clear says it.
    e.id = f.id | ((f.flags & kXcpFlagExt) ? kVectorExtBit : 0);
    e.dlc = static_cast<uint16_t>(std::min<uint32_t>(f.length, 8));
    std::memcpy(e.data, f.data, sizeof e.data);
    if (f.flags & kXcpFlagRemote)
        e.flags |= kXlMsgRemote;
    if (f.flags & kXcpFlagWakeup)
        e.flags |= kXlMsgWakeup;
    if (f.flags & kXcpFlagErrorFrame)
        e.flags |= kXlMsgErrorFrame;
}

// Returns 0 when sent, -1 when the driver refused (its code is in driverStatus) and -2 when no
// calls are bound for the kind, in which case driverStatus keeps its earlier value.
int32_t CXcpCanTransport::Transmit(XcpCanFrame& frame)
{
    frame.driverKind = m_kind;
    int32_t status;
    if (m_kind == kXcpDriverKvaser && m_calls.kvaser) {
        status = m_calls.kvaser->Write(m_handles.kvaserHandle, frame.id, frame.data, frame.length, frame.flags);
    } else if (IXcpVectorCalls* vector = Vector()) {
        XcpVectorEvent event;
        ToDriverEvent(frame, event);
        // Kind 2 takes a 32-bit channel mask, so the upper half is cut off; kind 3 gets all 64
        // bits.
        const uint64_t mask =
            m_kind == kXcpDriverVectorCan ? (m_handles.channelMask & 0xFFFFFFFFu) : m_handles.channelMask;
        status = vector->Transmit(m_handles.port, mask, event);
    } else {
        return -2;
    }
    frame.driverStatus = status;
    return status == 0 ? 0 : -1;
}

// Takes at most one message out of the driver queue without waiting: 0 with a frame, -1 with the
// reason in driverStatus, -2 without a bound driver.
int32_t CXcpCanTransport::ReceiveOne(XcpCanFrame& frame)
{
    frame.driverKind = m_kind;
    int32_t status;
    if (m_kind == kXcpDriverKvaser && m_calls.kvaser) {
        ClearFrame(frame);
        status = m_calls.kvaser->Read(m_handles.kvaserHandle, frame);
        if (status == 0) {
            frame.driverStatus = 0;
            return 0;
        }
    } else if (IXcpVectorCalls* vector = Vector()) {
        XcpVectorEvent event;
        status = kXcpVectorQueueEmpty;
        for (int i = 0; i < kMaxSkippedEvents; ++i) {
            status = vector->Receive(m_handles.port, event);
            if (status != 0 || event.tag == kXlEventReceive)
                break;
        }
        if (status == 0 && event.tag == kXlEventReceive) {
            FromDriverEvent(event, frame);
            frame.driverKind = m_kind;
            return 0;
        }
        // Status 0 here means the skip limit was used up by other events. It is reported as an
        // empty queue, because driverStatus 0 on a failed read would look like success to the
        // callers.
        if (status == 0)
            status = kXcpVectorQueueEmpty;
    } else {
        return -2;
    }
    frame.driverStatus = status;
    return -1;
}

// The allowed test comes first, so forbidden matters only when a flag lies outside allowed. With
// allowed 0x06 and forbidden 0x20, flags 0x02 give 0, 0x22 give -2 and 0x42 give 1.
int32_t CXcpCanTransport::PassesFlagTest(const XcpCanFrame& frame, uint32_t allowed, uint32_t forbidden)
{
    if ((frame.flags & ~allowed) == 0)
        return 0;
    if (frame.flags & forbidden)
        return -2;
    return 1;
}

int32_t CXcpCanTransport::ReceiveAcceptable(XcpCanFrame& frame, uint32_t allowed, uint32_t forbidden)
{
    // Each pass takes one frame out of a finite driver queue.
    for (;;) {
        // Every receive failure becomes -1, an empty queue included; the caller has to look at
        // driverStatus to tell them apart.
        if (ReceiveOne(frame) != 0)
            return -1;
        const int32_t test = PassesFlagTest(frame, allowed, forbidden);
        if (test <= 0)
            return test;
    }
}

// Needs a bound Vector table, which ReceiveWithTimeout checks before it calls. Returns 0 for a
// frame, -2 for a forbidden flag or driver error, and 1 when the queue is still empty after the
// wait.
int32_t CXcpCanTransport::WaitAndReceiveVector(uint32_t ms, XcpCanFrame& frame, uint32_t allowed, uint32_t forbidden)
{
    IXcpVectorCalls* vector = Vector();
    int32_t r = ReceiveAcceptable(frame, allowed, forbidden);
    if (r == 0 || r == -2)
        return r;
    if (frame.driverStatus != kXcpVectorQueueEmpty)
        return -2;
    // The queue was drained first, so a frame that is already there costs no wait. The result of
    // the wait is not used, since the second read shows by itself whether something arrived.
    vector->WaitNotify(m_handles.notifyEvent, ms);
    r = ReceiveAcceptable(frame, allowed, forbidden);
    if (r == 0 || r == -2)
        return r;
    return frame.driverStatus != kXcpVectorQueueEmpty ? -2 : 1;
}

namespace {

// Runs `step` with the time left until it decides (0 taken, -1 failed) or ms
// have passed (1). A step that returns 1 wants to wait again.
template <class Step> int32_t WithinTime(uint32_t ms, Step step)
{
    // The step runs at least once, even with ms 0. With ms 100 and a start at 1000, a step that
    // returns 1 at 1030 runs again with 70 left; at 1100 the result is 1.
    uint64_t start = 0;
    CXcpCanTransport::Now(start);
    uint32_t remaining = ms;
    for (;;) {
        const int32_t r = step(remaining);
        if (r <= 0)
            return r;
        uint64_t now = 0;
        CXcpCanTransport::Now(now);
        if (now - start >= ms)
            return 1;
        // Cannot reach 0 or wrap around, because the test above has already left the loop once ms
        // have elapsed.
        remaining = static_cast<uint32_t>(ms - (now - start));
    }
}

} // namespace

int32_t CXcpCanTransport::KvaserReadResult(XcpCanFrame& frame, int32_t status, uint32_t allowed, uint32_t forbidden)
{
    // The status is stored before the frame is cleared, and ClearFrame does not touch it, so the
    // caller still sees why the read failed.
    frame.driverStatus = status;
    if (status != 0) {
        ClearFrame(frame);
        return -1;
    }
    const int32_t test = PassesFlagTest(frame, allowed, forbidden);
    return test == 0 ? 0 : test < 0 ? -1 : 1;
}

// Frames that are neither allowed nor forbidden are dropped and the wait goes on with the
// remaining time. A forbidden flag, a driver error and a timeout all give -1; -2 means no driver
// is bound.
int32_t CXcpCanTransport::ReceiveWithTimeout(uint32_t ms, XcpCanFrame& frame, uint32_t allowed, uint32_t forbidden)
{
    const bool kvaser = m_kind == kXcpDriverKvaser && m_calls.kvaser;
    if (!kvaser && !Vector())
        return -2;
    const int32_t r = WithinTime(ms, [&](uint32_t remaining) {
        if (kvaser) {
            ClearFrame(frame);
            frame.driverKind = m_kind;
            return KvaserReadResult(frame, m_calls.kvaser->ReadWait(m_handles.kvaserHandle, frame, remaining), allowed,
                                    forbidden);
        }
        const int32_t v = WaitAndReceiveVector(remaining, frame, allowed, forbidden);
        return v < 0 ? -1 : v;
    });
    if (r == 0)
        return 0;
    if (r > 0 && !kvaser) {
        ClearFrame(frame);
        frame.driverStatus = kXcpVectorQueueEmpty;
    }
    return -1;
}

// The identifier must come without bit 31, since FromDriverEvent strips it and a marked one would
// never match on Vector.
int32_t CXcpCanTransport::ReceiveIdWithTimeout(uint32_t ms, uint32_t id, XcpCanFrame& frame, uint32_t allowed,
                                               uint32_t forbidden)
{
    const bool kvaser = m_kind == kXcpDriverKvaser && m_calls.kvaser;
    if (!kvaser && !Vector())
        return -2;
    const int32_t r = WithinTime(ms, [&](uint32_t remaining) {
        if (kvaser) {
            ClearFrame(frame);
            frame.driverKind = m_kind;
            // Kvaser selects by identifier in the library: the first call waits for a matching
            // message, the second fetches it. Both must succeed before the flags are tested.
            int32_t status = m_calls.kvaser->ReadSyncSpecific(m_handles.kvaserHandle, id, remaining);
            if (status == 0)
                status = m_calls.kvaser->ReadSpecific(m_handles.kvaserHandle, id, frame);
            return KvaserReadResult(frame, status, allowed, forbidden);
        }
        if (ReceiveWithTimeout(remaining, frame, allowed, forbidden) != 0)
            return -1;
        // On Vector the filter is applied here, after the frame has left the queue, so frames with
        // other identifiers are lost to later reads.
        return frame.id == id ? 0 : 1;
    });
    if (r == 0)
        return 0;
    if (r > 0) {
        // A frame of another identifier read last is no answer.
        ClearFrame(frame);
        frame.driverStatus = kvaser ? kXcpKvaserTimeout : kXcpVectorQueueEmpty;
    }
    return -1;
}

int32_t CXcpCanTransport::FlushTransmitQueue(int32_t& status)
{
    // Without a bound driver the status stays 0 and the result is 1, so Request meets a missing
    // driver only in Transmit.
    status = 0;
    if (m_kind == kXcpDriverKvaser && m_calls.kvaser)
        status = m_calls.kvaser->IoCtl(m_handles.kvaserHandle, kKvaserFlushTx);
    else if (m_kind == kXcpDriverVectorCan && m_calls.vectorCan)
        status = m_calls.vectorCan->FlushTransmit(m_handles.port, m_handles.channelMask & 0xFFFFFFFFu);
    else if (m_kind == kXcpDriverVectorXl && m_calls.vectorXl)
        status = m_calls.vectorXl->FlushReceive(m_handles.port); // the XL transmit queue is not flushed
    return status < 0 ? -1 : 1;
}

int32_t CXcpCanTransport::FlushReceiveQueue(int32_t& status)
{
    status = 0;
    if (m_kind == kXcpDriverKvaser && m_calls.kvaser)
        status = m_calls.kvaser->IoCtl(m_handles.kvaserHandle, kKvaserFlushRx);
    else if (IXcpVectorCalls* vector = Vector())
        status = vector->FlushReceive(m_handles.port);
    return status < 0 ? -1 : 1;
}

// Returns 0 with the answer, -4 or -3 when the transmit or receive flush failed, -1 when sending
// failed and -2 when no acceptable answer came in time.
int32_t CXcpCanTransport::Request(XcpCanFrame& request, XcpCanFrame& answer, uint32_t answerId, uint32_t ms,
                                  uint32_t allowed, uint32_t forbidden)
{
    int32_t status = 0;
    if (FlushTransmitQueue(status) < 0) {
        request.driverStatus = status;
        return -4;
    }
    // Must come before Transmit: it removes late answers to earlier requests, and after sending it
    // could throw away the new answer.
    if (FlushReceiveQueue(status) < 0) {
        answer.driverStatus = status;
        return -3;
    }
    if (Transmit(request) != 0)
        return -1;
    if (ReceiveIdWithTimeout(ms, answerId, answer, allowed, forbidden) != 0)
        return -2;
    return 0;
}

// Collects every acceptable frame, whatever its identifier, until the bus falls silent or time is
// up. Silence is a normal end, so 0 can come with an empty queue.
int32_t CXcpCanTransport::RequestCollect(XcpCanFrame& request, std::deque<XcpCanFrame>& queue, uint32_t ms,
                                         uint32_t allowed, uint32_t forbidden)
{
    queue.clear();
    int32_t status = 0;
    if (FlushTransmitQueue(status) < 0) {
        request.driverStatus = status;
        return -4;
    }
    if (FlushReceiveQueue(status) < 0) {
        // There is no answer frame to carry the flush error, so the queue gets one entry holding
        // only driver kind and status. After -3 its content is not received data.
        XcpCanFrame failed;
        failed.driverKind = m_kind;
        failed.driverStatus = status;
        queue.push_back(failed);
        return -3;
    }
    if (Transmit(request) != 0)
        return -1;
    uint64_t start = 0;
    Now(start);
    for (;;) {
        XcpCanFrame frame;
        // Each wait gets the full ms, not the rest: with ms 100, a frame at 90 is followed by a
        // wait that may last until 190. Frames queued before an error stay there when -2 is
        // returned.
        if (ReceiveWithTimeout(ms, frame, allowed, forbidden) != 0)
            return StatusIs(m_kind, frame.driverStatus, -1) == 1 ? 0 : -2;
        queue.push_back(frame);
        uint64_t now = 0;
        Now(now);
        if (now - start >= ms)
            return 0;
    }
}

int32_t CXcpCanTransport::BuildFrame(XcpCanFrame& frame, uint32_t id, const std::vector<uint8_t>& payload,
                                     uint32_t flags)
{
    if (payload.size() > sizeof frame.data)
        return -1;
    frame.id = id;
    frame.flags = flags;
    frame.length = static_cast<uint32_t>(payload.size());
    // Clears bytes left from an earlier use: a 3-byte payload leaves bytes 3 to 7 at zero.
    std::fill(std::begin(frame.data), std::end(frame.data), uint8_t{0});
    std::copy(payload.begin(), payload.end(), frame.data);
    return 0;
}

std::vector<uint8_t> CXcpCanTransport::FramePayload(const XcpCanFrame& frame)
{
    // A driver may report a length of up to 15; the frame holds 8 bytes.
    const uint32_t n = std::min<uint32_t>(frame.length, sizeof frame.data);
    return std::vector<uint8_t>(frame.data, frame.data + n);
}

// Returns 1 for a good frame, otherwise the negated sum of 4 (driver status), 2 (flags) and 1
// (length). A failed status together with length 9 gives -5.
int32_t CXcpCanTransport::CheckFrame(const XcpCanFrame& frame, uint32_t wanted, uint32_t permitted, uint32_t& differing)
{
    int32_t bits = 0;
    differing = 0;
    if (frame.driverStatus != 0)
        bits |= 4;
    // Needs both a flag outside permitted and a missing wanted flag. With wanted and permitted
    // 0x02, flags 0x04 are reported with differing 0x06.
    if (frame.flags != wanted && (frame.flags & ~permitted) != 0 && (wanted & ~frame.flags) != 0) {
        bits |= 2;
        differing = frame.flags ^ wanted;
    }
    if (frame.length >= 9)
        bits |= 1;
    return bits ? -bits : 1;
}

// Answers 1 or -1, never 0, so the result must be compared with 1 and not used as a truth value.
// Categories are 0 success, -1 nothing received and -2 timeout, which only Kvaser has.
int32_t CXcpCanTransport::StatusIs(uint32_t kind, int32_t status, int32_t category)
{
    const bool kvaser = kind == kXcpDriverKvaser;
    const bool vector = kind == kXcpDriverVectorCan || kind == kXcpDriverVectorXl;
    switch (category) {
    case 0:
        return (kvaser || vector) && status == 0 ? 1 : -1;
    case -1:
        return (kvaser && status == kXcpKvaserNoMsg) || (vector && status == kXcpVectorQueueEmpty) ? 1 : -1;
    case -2:
        return kvaser && status == kXcpKvaserTimeout ? 1 : -1;
    default:
        return -1;
    }
}

void XcpBuildSlaveSearch(uint8_t mode, CXcpRequest& request)
{
    // Bytes 0x58 0x43 0x50 are "XCP" in ASCII. The mode is sent as given, but any value other than
    // 1 expects the plain echo.
    request.bytes = {0xF2, 0xFF, 0x58, 0x43, 0x50, mode};
    request.answerMode = kXcpAnswerPositive;
    // The inverse echo is the bitwise complement of each letter, for example 0x58 ^ 0xFF = 0xA7.
    const uint8_t x = mode == 1 ? 0xA7 : 0x58;
    const uint8_t c = mode == 1 ? 0xBC : 0x43;
    const uint8_t p = mode == 1 ? 0xAF : 0x50;
    request.patterns = {{0xFFFF, static_cast<uint16_t>(0xFF00 | x), static_cast<uint16_t>(0xFF00 | c),
                         static_cast<uint16_t>(0xFF00 | p), 0, 0, 0, 0}};
}
