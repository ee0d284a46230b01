/*
 * Runs one CAN channel through CANlib for both the CCP side and the XCP transport. Open binds the
 * library's entry points, opens the channel, sets its rate, goes on the bus and only then raises
 * the ready flag; Close undoes this in reverse and unloads the library. Sending and receiving
 * share the one channel handle and the table of bound functions in g_Kvaser. Because that table is
 * reset on unload, methods outside this open sequence test the entry they need before calling it.
 */
#include "bus/KvaserBackend.h"

#include <algorithm>
#include <cstring>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "bus/CcpMaster.h"
#include "candrv/KvaserCanlib.h"
#include "platform/Clock.h"

using namespace candrv;

// Initialised at compile time through the constexpr constructor, so initialisers in other source
// files can use it whatever order they run in.
constinit CKvaserBackend g_Kvaser;

namespace {

// The longest one ReceivePass blocks on a silent bus before its caller gets control back.
constexpr uint32_t kKvaserReceiveWaitMs = 500;

CanWireFrame KvaserWireFrame(int32_t id, const uint8_t* data, uint32_t dlc, uint32_t flags, uint32_t time)
{
    return ReceivedWireFrame(static_cast<uint32_t>(id), flags & canMSG_EXT, flags & canMSG_RTR, flags & canMSG_WAKEUP,
                             flags & canMSG_ERROR_FRAME, dlc, data, time);
}

// The XCP transport's CANlib calls, through the entry points this back-end bound.
class KvaserXcpCalls : public IXcpKvaserCalls {
public:
    int32_t Write(int32_t handle, uint32_t id, const uint8_t* data, uint32_t dlc, uint32_t flags) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canWrite)
            return canERR_NOTINITIALIZED;
        return api.canWrite(handle, static_cast<int32_t>(id), data, dlc, flags);
    }
    int32_t Read(int32_t handle, XcpCanFrame& frame) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canRead)
            return canERR_NOTINITIALIZED;
        Message m;
        // No time stamp is requested, since Take passes on just the identifier, data, length and
        // flags.
        const canStatus s = api.canRead(handle, &m.id, m.data, &m.dlc, &m.flags, nullptr);
        return Take(s, m, frame);
    }
    int32_t ReadWait(int32_t handle, XcpCanFrame& frame, uint32_t ms) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canReadWait)
            return canERR_NOTINITIALIZED;
        Message m;
        const canStatus s = api.canReadWait(handle, &m.id, m.data, &m.dlc, &m.flags, nullptr, ms);
        return Take(s, m, frame);
    }
    int32_t ReadSyncSpecific(int32_t handle, uint32_t id, uint32_t ms) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canReadSyncSpecific)
            return canERR_NOTINITIALIZED;
        return api.canReadSyncSpecific(handle, static_cast<int32_t>(id), ms);
    }
    int32_t ReadSpecific(int32_t handle, uint32_t id, XcpCanFrame& frame) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canReadSpecific)
            return canERR_NOTINITIALIZED;
        Message m;
        // canReadSpecific takes the identifier by value and reports none back, so it is set here
        // for Take to copy into the frame.
        m.id = static_cast<int32_t>(id);
        const canStatus s = api.canReadSpecific(handle, m.id, m.data, &m.dlc, &m.flags, nullptr);
        return Take(s, m, frame);
    }
    int32_t IoCtl(int32_t handle, uint32_t function) override
    {
        const CanlibApi& api = g_Kvaser.canlib;
        if (!api.canIoCtl)
            return canERR_NOTINITIALIZED;
        return api.canIoCtl(handle, function, nullptr, 0);
    }

private:
    // The library may write as many bytes as the frame's length code says;
    // the scratch buffer is large enough for any code, the frame takes 8.
    struct Message {
        int32_t id = 0;
        uint8_t data[64] = {};
        uint32_t dlc = 0;
        uint32_t flags = 0;
    };
    // Hands a message over only on canOK; on any other status, an empty queue included, the
    // caller's frame keeps its old content.
    static int32_t Take(canStatus status, const Message& m, XcpCanFrame& frame)
    {
        if (status != canOK)
            return status;
        frame.id = static_cast<uint32_t>(m.id);
        std::memcpy(frame.data, m.data, sizeof frame.data);
        frame.length = m.dlc;
        frame.flags = m.flags;
        return canOK;
    }
};

static_assert(kKvaserNoChannel == canERR_NOTFOUND, "the choice warns on CANlib's status for a missing channel");

} // namespace

int32_t CKvaserBackend::LoadLibrary()
{
    // A library already loaded is kept, so a repeated call just binds the entries again.
    if (!module) {
        module = OpenCanlibLibrary(CanlibLibraryPath());
        if (!module)
            return -1;
    }
    void* library = module;
// Expanded once per entry of the list: the name serves both as table member and as exported
// symbol. The return leaves LoadLibrary at the first missing symbol with module still set, so
// UnloadLibrary can free it.
#define MORVALINK_BIND_CANLIB(result, name, params, args)                                                              \
    canlib.name = reinterpret_cast<result(*) params>(CanlibSymbol(library, #name));                                    \
    if (!canlib.name)                                                                                                  \
        return -1;
    MORVALINK_CANLIB_ENTRIES(MORVALINK_BIND_CANLIB)
#undef MORVALINK_BIND_CANLIB
    return 0;
}

int32_t CKvaserBackend::UnloadLibrary()
{
    int32_t result = 0;
    if (module && CloseCanlibLibrary(module) != 0)
        result = -2;
    // Cleared in any case: nothing may call into a library being unloaded.
    module = nullptr;
    canlib = CanlibApi{};
    return result;
}

int32_t CKvaserBackend::Open(const CanBackendSettings& settings)
{
    // Lowered first, so every failing return below leaves the back-end not ready.
    ReadyFlag() = 0;
    if (LoadLibrary() != 0)
        return -99;
    const CanlibApi& lib = canlib;
    lib.canInitializeLibrary();
    // KVASER_CHANNEL comes from the file: no overflow on the way to the index.
    const int64_t index = static_cast<int64_t>(settings.kvaserChannel) - 1;
    // The setting counts from 1, CANlib from 0: 1 opens channel 0. A setting of INT32_MIN gives
    // -2147483649, which does not fit and becomes -1.
    const int32_t channel = index < INT32_MIN || index > INT32_MAX ? -1 : static_cast<int32_t>(index);
    const int32_t opened = lib.canOpenChannel(channel, canOPEN_OVERRIDE_EXCLUSIVE);
    char text[64] = {};
    if (opened < 0) {
        lib.canGetErrorText(opened, text, sizeof text);
        WriteCanLog("CANKvaser: %s\n", text);
        return opened;
    }
    // Ready only on the bus: a channel whose rate or bus-on failed cannot carry frames.
    canStatus status = lib.canSetBitrate(opened, settings.canBusBaudrate);
    if (status == canOK)
        status = lib.canBusOn(opened);
    if (status != canOK) {
        lib.canGetErrorText(status, text, sizeof text);
        WriteCanLog("CANKvaser: %s\n", text);
        // The new handle is not yet stored in the object, so Close could not reach it; it has to
        // be released here.
        lib.canClose(opened);
        return status;
    }
    handle = opened;
    channelOpen = true;
    ReadyFlag() = 1;
    return 0;
}

void CKvaserBackend::Close()
{
    // The channel must be closed before UnloadLibrary, which clears the function table this call
    // goes through.
    if (channelOpen && canlib.canClose)
        canlib.canClose(handle);
    channelOpen = false;
    handle = 0;
    UnloadLibrary();
}

int32_t CKvaserBackend::SetBitrate(uint32_t bitrate)
{
    if (!Present() || !canlib.canSetBitrate)
        return 0xFF;
    // Callers get 0 or 255, not the CANlib status; 255 also stands for a missing entry point.
    return canlib.canSetBitrate(handle, static_cast<int32_t>(bitrate)) == canOK ? 0 : 255;
}

bool CKvaserBackend::Transmit(const CanWireFrame& frame)
{
    if (!canlib.canWrite)
        return false;
    // The kind flags add up: an extended remote frame goes out with canMSG_EXT | canMSG_RTR, 4 + 1
    // = 5.
    uint32_t flags = frame.extended ? canMSG_EXT : canMSG_STD;
    if (frame.remote)
        flags |= canMSG_RTR;
    if (frame.wakeup)
        flags |= canMSG_WAKEUP;
    if (frame.errorFrame)
        flags |= canMSG_ERROR_FRAME;
    // True means the driver accepted the frame for sending, not that it has reached the bus.
    return canlib.canWrite(handle, static_cast<int32_t>(frame.id), frame.data, frame.length, flags) == canOK;
}

bool CKvaserBackend::FlushReceiveQueue()
{
    return canlib.canIoCtl && canlib.canIoCtl(handle, canIOCTL_FLUSH_RX_BUFFER, nullptr, 0) == canOK;
}

// Waits for a frame with the given identifier that isAnswer accepts. Rejected frames are consumed,
// and after a timeout the last of them may still be in answer.
int32_t CKvaserBackend::ReceiveAnswer(uint32_t id, const std::function<bool(const CCanFrame&)>& isAnswer,
                                      CCanFrame& answer)
{
    const CanlibApi& lib = canlib;
    if (!lib.canReadSyncSpecific || !lib.canReadSpecificSkip)
        return kCcpNoAnswer;
    const int32_t wanted = static_cast<int32_t>(id);
    for (;;) {
        // Read errors and skipped frames wait again, but never past the deadline.
        const uint32_t remaining = CCcpMaster::AnswerTimeLeft();
        // The time left is taken anew each round: with 100 ms left, a frame rejected after 30 ms
        // leaves about 70 for the next wait. The wait itself removes nothing from the queue.
        if (remaining == 0 || lib.canReadSyncSpecific(handle, wanted, remaining) != canOK)
            return kCcpNoAnswer;
        uint8_t data[64] = {}; // room for whatever length the driver reports
        uint32_t dlc = 0, flags = 0, time = 0;
        // Takes the matching frame and discards those queued ahead of it, so old traffic does not
        // pile up during an exchange.
        if (lib.canReadSpecificSkip(handle, wanted, data, &dlc, &flags, &time) != canOK) {
            WriteCanLog("Kvaser Channel Error\n");
            platform::SleepMs(1); // the frame may still be queued: let time pass
            continue;
        }
        answer = FromWireFrame(KvaserWireFrame(wanted, data, dlc, flags, time));
        if (isAnswer(answer))
            return 0;
    }
}

// Delivers at most one frame per call. False means the entry points are not bound; a timeout or
// failed read still returns true, so the caller can simply try again.
bool CKvaserBackend::ReceivePass(const std::function<void(const CCanFrame&)>& take)
{
    const CanlibApi& lib = canlib;
    if (!lib.canReadSync || !lib.canRead)
        return false;
    if (lib.canReadSync(handle, kKvaserReceiveWaitMs) != canOK)
        return true;
    int32_t id = 0;
    uint32_t dlc = 0, flags = 0, time = 0;
    uint8_t data[64] = {}; // room for whatever length the driver reports
    if (lib.canRead(handle, &id, data, &dlc, &flags, &time) != canOK)
        return true;
    take(FromWireFrame(KvaserWireFrame(id, data, dlc, flags, time)));
    return true;
}

XcpDriverHandles CKvaserBackend::XcpHandles() const
{
    XcpDriverHandles h;
    h.kvaserHandle = handle;
    return h;
}

void CKvaserBackend::BindXcpCalls(XcpDriverCalls& calls)
{
    // The object holds no state and looks up g_Kvaser's table at each call, so it may be bound
    // before the library is loaded and stays valid across a reload.
    static KvaserXcpCalls kvaser;
    calls.kvaser = &kvaser;
}

int32_t LoadCanlib()
{
    // Opens no channel; a later Open repeats the binding on the same loaded library.
    return g_Kvaser.LoadLibrary();
}

int32_t UnloadCanlib()
{
    return g_Kvaser.UnloadLibrary();
}

int32_t InitKvaserCan(const CanBackendSettings& settings)
{
    return g_Kvaser.Open(settings);
}
