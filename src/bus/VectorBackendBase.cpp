/*
 * Implements the receive side that both Vector libraries share, on top of the TakeEvent and
 * ChannelMask of the derived class. Open runs Init and then Activate, which must have set up the
 * port and notifyEvent before anything is received. ReceiveAnswer and ReceivePass both sleep on
 * that event and then drain the driver's queue, the first for one awaited answer, the second for a
 * callback that gets every frame.
 */
#include "bus/VectorBackendBase.h"

#include "bus/CanLog.h"
#include "bus/CcpMaster.h"
#include "bus/ReceiveThread.h"
#include "candrv/DriverEventWake.h"

using namespace candrv;

namespace {

// Longest sleep of one receive pass on a quiet bus; WakeReceiver ends it early.
constexpr uint32_t kReceiveWaitMs = 1000;

} // namespace

CanWireFrame WireFrameOf(uint32_t id, uint16_t flags, uint16_t dlc, const uint8_t* data, uint32_t timeStamp)
{
    return ReceivedWireFrame(id & ~kCanExtendedId, id & kCanExtendedId, flags & kCanFlagRemote, flags & kCanFlagWakeup,
                             flags & kCanFlagErrorFrame, dlc, data, timeStamp);
}

// Waits for the notification, then takes events until the queue is empty, so
// that skipped frames never cost a whole time-out.
int32_t CVectorBackendBase::Open(const CanBackendSettings& settings)
{
    const int32_t status = Init(settings);
    return status != 0 ? status : Activate();
}

int32_t CVectorBackendBase::ReceiveAnswer(uint32_t, const std::function<bool(const CCanFrame&)>& isAnswer,
                                          CCanFrame& answer)
{
    // The time left is read afresh in each round, so unrelated frames cannot extend the wait. The
    // deadline is checked only once the queue is empty, so an answer already queued is still
    // found.
    for (;;) {
        WaitForEvent(notifyEvent, CCcpMaster::AnswerTimeLeft());
        for (;;) {
            answer = CCanFrame{};
            const char* text = nullptr;
            const CanTake taken = TakeEvent(answer, false, text);
            if (taken == CanTake::Frame && isAnswer(answer))
                return 0;
            if (taken == CanTake::Error)
                return kCcpNoAnswer;
            if (taken == CanTake::Empty)
                break;
        }
        if (CCcpMaster::AnswerTimedOut() || CCcpMaster::AnswerTimeLeft() == 0)
            return kCcpBadAnswer;
    }
}

// The result of the wait is not needed: after a time-out the queue is simply found empty and the
// pass returns true. False means a driver error, which has been logged here.
bool CVectorBackendBase::ReceivePass(const std::function<void(const CCanFrame&)>& take)
{
    WaitForEvent(notifyEvent, kReceiveWaitMs);
    for (;;) {
        CCanFrame frame;
        const char* text = nullptr;
        const bool trace = g_RxTraceEvents.load(std::memory_order_relaxed) != 0;
        const CanTake taken = TakeEvent(frame, trace, text);
        if (taken == CanTake::Empty)
            return true;
        if (taken == CanTake::Error) {
            WriteCanLog("ERROR: %s!\n", text ? text : "");
            return false;
        }
        if (trace && text)
            WriteCanLog("%s\n", text);
        if (taken == CanTake::Frame)
            take(frame);
    }
}

void CVectorBackendBase::WakeReceiver()
{
    // The master's own waits take a spurious wake as an empty queue.
    if (notifyEvent)
        SignalEvent(*notifyEvent);
}

// A snapshot: before Init it carries port -1, and after the port is reopened it must be fetched
// again.
XcpDriverHandles CVectorBackendBase::XcpHandles() const
{
    XcpDriverHandles h;
    h.port = port;
    h.channelMask = ChannelMask();
    h.notifyEvent = notifyEvent;
    return h;
}
