#include "bus/ReceiveThread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "bus/LiveValues.h"
#include "bus/ModuleBus.h"
#include "candrv/PeakDriver.h"
#include "candrv/VectorCanDriver.h"
#include "candrv/VectorXlDriver.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "platform/ShellServices.h"

using namespace candrv;

std::atomic<int32_t> g_RxThreadRun{0};
std::atomic<uint8_t> g_RxDispatchEnabled{1};
std::atomic<int32_t> g_RxTraceEvents{0};
std::atomic<bool> g_RxForceSiUnits{false};

namespace {

// PEAK receives only registered identifiers: those of the first 16 channel records.
constexpr int kPeakChannels = 16;
constexpr int kPeakReadsPerPass = 32;
constexpr uint32_t kKvaserWaitMs = 500;
constexpr uint32_t kVectorWaitMs = 1000;
// Frames of one pass share one clock read, at most this many.
constexpr int kFramesPerTick = 64;

struct RxContext {
    uint16_t kind = 0;
    CCcpMaster* master = nullptr;
    CanBackendKind backend = CanBackendKind::None;
    LiveModulePlan plan;
};

std::mutex g_controlLock; // start and stop
std::thread g_thread;
std::unique_ptr<RxContext> g_context;
std::atomic<bool> g_alive{false};
std::atomic<int> g_measuredIndex{-1};
std::atomic<uint64_t> g_passes{0};

// The frames of one pass, decoded with one clock read for each kFramesPerTick of them.
class Batch {
public:
    explicit Batch(const RxContext& ctx) : m_ctx(ctx) {}
    void Decode(const CCanFrame& frame)
    {
        if (++m_frames > kFramesPerTick) {
            m_tick = LiveTick();
            m_frames = 1;
        }
        OnChannelFrame(*m_ctx.master, m_ctx.kind, &frame, m_ctx.plan, m_tick);
    }

private:
    const RxContext& m_ctx;
    LiveTick m_tick;
    int m_frames = 0;
};

void Decode(const RxContext& ctx, const CCanFrame& frame)
{
    OnChannelFrame(*ctx.master, ctx.kind, &frame, ctx.plan);
}

bool Dispatching()
{
    return g_RxDispatchEnabled.load(std::memory_order_relaxed) != 0;
}
bool Running()
{
    return g_RxThreadRun.load(std::memory_order_relaxed) != 0;
}

bool PeakFailed(const char* line, PeakStatus status)
{
    WriteCanLog("%s", line);
    WriteCanLog("ERROR: Peak: %d!\n", static_cast<int>(status));
    return false;
}

// Registers the client anew for `ids`. The first two steps may fail when the
// client is already gone; `tolerant` goes on then, so that a restore always
// ends with a registered client.
bool PeakReregister(const std::vector<uint32_t>& ids, bool tolerant)
{
    PeakStatus s = CAN_DisconnectFromNet(g_Peak.client, g_Peak.net);
    if (s != CAN_ERR_OK && (PeakFailed("ERROR: Peak: CAN_DisconnectFromNet failed\n", s), !tolerant))
        return false;
    g_Peak.net = 0;
    s = CAN_RemoveClient(g_Peak.client);
    if (s != CAN_ERR_OK && (PeakFailed("ERROR: Peak: CAN_RemoveClient failed\n", s), !tolerant))
        return false;
    g_Peak.client = 0;
    uint8_t client = 0;
    if ((s = CAN_RegisterClient("Korvin_Peak_Konfiguration", 10, &client)) != CAN_ERR_OK)
        return PeakFailed("ERROR: Peak: CAN_RegisterClient failed\n", s);
    g_Peak.client = client;
    uint8_t net = 0;
    if ((s = CAN_ConnectToNet(client, "KorVin", &net)) != CAN_ERR_OK)
        return PeakFailed("ERROR: Peak: CAN_ConnectToNet failed\n", s);
    g_Peak.net = net;
    for (uint32_t id : ids) {
        if ((s = CAN_RegisterMsg(client, net, id)) != CAN_ERR_OK)
            return PeakFailed("ERROR: Peak: CAN_RegisterMsg failed\n", s);
    }
    CAN_ResetClient(client);
    return true;
}

std::vector<uint32_t> PeakChannelIds(const LiveModulePlan& plan)
{
    std::vector<uint32_t> ids;
    for (int n = 0; n < kPeakChannels; ++n) {
        const uint32_t id = plan.channels[static_cast<size_t>(n)].id;
        // The PEAK record carries 11-bit identifiers only: a 29-bit one can
        // never arrive, and registering it would fail the whole measurement.
        if (!(id & kLiveExtendedId))
            ids.push_back(id);
    }
    return ids;
}

void KvaserPass(const RxContext& ctx)
{
    const CanlibApi& lib = g_Kvaser.canlib;
    if (!lib.canReadSync || !lib.canRead) {
        g_RxThreadRun = 0;
        return;
    }
    if (lib.canReadSync(g_Kvaser.handle, kKvaserWaitMs) != canOK)
        return;
    CCanFrame frame;
    int32_t id = 0;
    uint32_t dlc = 0, flags = 0, time = 0;
    uint8_t data[64] = {}; // room for whatever length the driver reports
    if (lib.canRead(g_Kvaser.handle, &id, data, &dlc, &flags, &time) != canOK)
        return;
    frame.tag = 1;
    frame.id = (flags & canMSG_EXT) ? ((static_cast<uint32_t>(id) & 0x1FFFFFFFu) | kLiveExtendedId)
                                    : static_cast<uint32_t>(id);
    frame.length = static_cast<uint8_t>(std::min<uint32_t>(dlc, 8));
    frame.timeStamp = time;
    std::memcpy(frame.data, data, 8);
    if (Dispatching())
        Decode(ctx, frame);
}

void VectorCanPass(const RxContext& ctx)
{
    WaitForEvent(g_VectorCan.notifyEvent, kVectorWaitMs);
    Batch batch(ctx);
    for (;;) {
        VcanEvent* event = nullptr;
        const VcanStatus status = vcanReceive1(g_VectorCan.port, &event);
        if (status == VCAN_ERR_QUEUE_IS_EMPTY)
            return;
        if (status != VCAN_SUCCESS || !event) {
            WriteCanLog("ERROR: %s!\n", vcanGetErrorString(status));
            g_RxThreadRun = 0;
            return;
        }
        if (g_RxTraceEvents.load(std::memory_order_relaxed))
            WriteCanLog("%s\n", vcanGetEventString(event));
        if (event->tag != VCAN_RECEIVE_MSG || !Dispatching())
            continue;
        batch.Decode(CanFrameFromEvent(*event));
    }
}

void VectorXlPass(const RxContext& ctx)
{
    WaitForEvent(g_VectorXl.notifyEvent, kVectorWaitMs);
    Batch batch(ctx);
    for (;;) {
        XLevent event;
        uint32_t count = 1;
        const XLstatus status = xlReceive(g_VectorXl.port, &count, &event);
        if (status == XL_ERR_QUEUE_IS_EMPTY)
            return;
        if (status != XL_SUCCESS) {
            WriteCanLog("ERROR: %s!\n", xlGetErrorString(status));
            g_RxThreadRun = 0;
            return;
        }
        if (count != 1)
            return;
        if (g_RxTraceEvents.load(std::memory_order_relaxed))
            WriteCanLog("%s\n", xlGetEventString(&event));
        if (event.tag != XL_RECEIVE_MSG || !Dispatching())
            continue;
        batch.Decode(CanFrameFromEvent(event));
    }
}

void PeakPass(const RxContext& ctx)
{
    platform::SleepMs(1);
    Batch batch(ctx);
    for (int i = 0; i < kPeakReadsPerPass; ++i) {
        TPCANMsg msg;
        uint8_t type = 0;
        uint32_t time = 0;
        if (CAN_Read(g_Peak.client, &msg, &type, &time) != CAN_ERR_OK)
            return;
        CCanFrame frame;
        frame.tag = 1;
        frame.id = (msg.MSGTYPE & MSGTYPE_EXTENDED) ? (msg.ID | kLiveExtendedId) : msg.ID;
        frame.length = std::min<uint8_t>(msg.LEN, 8);
        frame.timeStamp = time;
        std::memcpy(frame.data, msg.DATA, 8);
        const uint32_t key = LiveFrameId(frame.id);
        for (int n = 0; n < kPeakChannels; ++n) {
            if (ctx.plan.channels[static_cast<size_t>(n)].id == key) {
                batch.Decode(frame);
                break;
            }
        }
    }
}

void MeasurementThreadProc(const RxContext* ctx)
{
    const bool peak = ctx->backend == CanBackendKind::Peak;
    bool registered = true;
    if (peak)
        registered = PeakReregister(PeakChannelIds(ctx->plan), false);
    while (registered && Running()) {
        switch (ctx->backend) {
        case CanBackendKind::Kvaser:
            KvaserPass(*ctx);
            break;
        case CanBackendKind::Peak:
            PeakPass(*ctx);
            break;
        case CanBackendKind::VectorCan:
            VectorCanPass(*ctx);
            break;
        case CanBackendKind::VectorXl:
            VectorXlPass(*ctx);
            break;
        case CanBackendKind::None:
            platform::SleepMs(10);
            break;
        }
        ++g_passes;
    }
    // On every way out: the client hears the CCP answers again.
    if (peak)
        PeakReregister({g_GlobalSettings.dtoId}, true);
    g_alive = false;
}

CModule* SelectMeasuredModule(const CCcpMaster& caller, int& index)
{
    index = -1;
    if (caller.m_measuredModule) {
        if (g_pConfiguration) {
            for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
                if (g_pConfiguration->GetModule(i) == caller.m_measuredModule)
                    index = i;
            }
        }
        return caller.m_measuredModule;
    }
    if (!g_pConfiguration)
        return nullptr;
    index = ShellServices().GetSelectedModule();
    CModule* module = g_pConfiguration->GetModule(index);
    if (!module)
        index = -1;
    return module;
}

void StopLocked()
{
    if (!g_thread.joinable())
        return;
    g_RxThreadRun = 0;
    // Every pass of the thread is bounded (driver waits of at most 1000 ms),
    // so it ends; the module and the master stay valid until it has. A pass
    // waiting for the Vector drivers' notification is woken, so that a stop
    // does not wait out that second (the master's own waits take a spurious
    // wake as an empty queue).
    for (const candrv::EventHandle& event : {g_VectorXl.notifyEvent, g_VectorCan.notifyEvent})
        if (event)
            event->Signal();
    g_thread.join();
    g_context.reset();
    g_measuredIndex = -1;
}

} // namespace

int32_t StartMeasurement(CCcpMaster& caller, const uint16_t* kind, int32_t averagingCount, bool useBusMaster,
                         ICcpTraceSink* sink)
{
    std::lock_guard<std::mutex> lock(g_controlLock);
    StopLocked();
    int index = -1;
    CModule* module = SelectMeasuredModule(caller, index);
    if (!module || !kind)
        return -1;
    CCcpMaster* master = &caller;
    if (CModuleBus* bus = useBusMaster ? ModuleBusOf(g_pConfiguration) : nullptr)
        master = &bus->Ccp();

    auto ctx = std::make_unique<RxContext>();
    ctx->kind = *kind;
    ctx->master = master;
    ctx->backend = ActiveCanBackend();
    ctx->plan.Capture(*module, index, GetAnalogChannelParams(index), g_RxForceSiUnits.load());
    SetupAveraging(*master, averagingCount, module->GetChannelCount(), sink);

    CModuleChannelTable& table = module->ChannelTable();
    for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
        CLiveValue live = table.GetLiveValue(n);
        live.text[0] = '\0';
        live.text2[0] = '\0';
        if (!ctx->plan.channels[static_cast<size_t>(n)].active)
            live.raw = 0; // an inactive channel's raw value reads 0
        table.SetLiveValue(n, live);
    }

    g_context = std::move(ctx);
    g_measuredIndex = index;
    g_RxThreadRun = 1; // before the thread exists: a stop right after the start is never missed
    g_alive = true;
    g_thread = std::thread(MeasurementThreadProc, g_context.get());
    return 0;
}

void StopMeasurement()
{
    std::lock_guard<std::mutex> lock(g_controlLock);
    StopLocked();
}

bool IsReceiveThreadAlive()
{
    return g_alive.load();
}

uint64_t ReceiveThreadPasses()
{
    return g_passes.load();
}

int MeasuredModuleIndex()
{
    return g_measuredIndex.load();
}
