#include "bus/ReceiveThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "bus/LiveValues.h"
#include "bus/ModuleBus.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "platform/ShellServices.h"

std::atomic<int32_t> g_RxThreadRun{0};
std::atomic<uint8_t> g_RxDispatchEnabled{1};
std::atomic<int32_t> g_RxTraceEvents{0};
std::atomic<bool> g_RxForceSiUnits{false};

namespace {

// A back-end that hears only registered identifiers gets those of the
// first 16 channel records.
constexpr int kRegisteredChannels = 16;
// Frames of one pass share one clock read, at most this many.
constexpr int kFramesPerTick = 64;

struct RxContext {
    uint16_t kind = 0;
    CCcpMaster* master = nullptr;
    CCanBackend* backend = nullptr; // none active: the thread idles
    LiveModulePlan plan;
};

std::mutex g_controlLock; // start and stop
std::thread g_thread;
std::unique_ptr<RxContext> g_context;
std::atomic<bool> g_alive{false};
std::atomic<bool> g_receiving{false}; // the back-end has the thread's identifiers
std::atomic<int> g_measuredIndex{-1};
std::atomic<uint64_t> g_passes{0};
// Wakes those waiting for passes. A pass nobody waits for costs two atomic
// operations. A waiter is counted before it looks, and holds the mutex from
// its look to its wait: a pass that sees it takes the mutex before the wake,
// one that does not see it came before its look.
std::mutex g_passMutex;
std::condition_variable g_passWake;
std::atomic<int> g_passWaiters{0};

void CountPass()
{
    ++g_passes;
    if (g_passWaiters.load() == 0)
        return;
    {
        const std::lock_guard<std::mutex> lock(g_passMutex);
    }
    g_passWake.notify_all();
}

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

bool Dispatching()
{
    return g_RxDispatchEnabled.load(std::memory_order_relaxed) != 0;
}
bool Running()
{
    return g_RxThreadRun.load(std::memory_order_relaxed) != 0;
}

std::vector<uint32_t> RegisteredIds(const LiveModulePlan& plan)
{
    std::vector<uint32_t> ids;
    for (int n = 0; n < kRegisteredChannels; ++n)
        ids.push_back(plan.channels[static_cast<size_t>(n)].id);
    return ids;
}

// One pass of the active back-end; false when its receiving failed for good.
bool Pass(const RxContext& ctx)
{
    CCanBackend& backend = *ctx.backend;
    Batch batch(ctx);
    return backend.ReceivePass([&](const CCanFrame& frame) {
        // A remote frame asks for data and carries none: no live value.
        if (frame.flags & kCanFlagRemote)
            return;
        if (backend.DecodesWithoutDispatch() || Dispatching())
            batch.Decode(frame);
    });
}

void MeasurementThreadProc(const RxContext* ctx)
{
    bool receiving = !ctx->backend || ctx->backend->BeginReceiving(RegisteredIds(ctx->plan));
    g_receiving = receiving;
    while (receiving && Running()) {
        if (ctx->backend) {
            if (!Pass(*ctx))
                g_RxThreadRun = 0;
        } else {
            platform::SleepMs(10);
        }
        CountPass();
    }
    if (ctx->backend)
        ctx->backend->EndReceiving(g_GlobalSettings.dtoId);
    {
        const std::lock_guard<std::mutex> lock(g_passMutex);
        g_receiving = false;
        g_alive = false;
    }
    g_passWake.notify_all();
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
    // waiting for a library's notification is woken, so that a stop does not
    // wait out that second.
    for (CCanBackend* backend : CanBackendTable())
        backend->WakeReceiver();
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
    ctx->backend = ActiveCanBackendObject();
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

bool IsReceiveThreadReceiving()
{
    return g_receiving.load();
}

uint64_t ReceiveThreadPasses()
{
    return g_passes.load();
}

bool AwaitReceiveThreadPasses(uint64_t passes, uint32_t realMs)
{
    std::unique_lock<std::mutex> lock(g_passMutex);
    ++g_passWaiters;
    const bool made = g_passWake.wait_for(lock, std::chrono::milliseconds(realMs), [passes] {
        return g_passes.load() >= passes || !g_alive.load();
    }) && g_passes.load() >= passes;
    --g_passWaiters;
    return made;
}

int MeasuredModuleIndex()
{
    return g_measuredIndex.load();
}

bool MeasuredPlan(LiveModulePlan& plan, uint16_t& kind)
{
    std::lock_guard<std::mutex> lock(g_controlLock);
    if (!g_context)
        return false;
    plan = g_context->plan;
    kind = g_context->kind;
    return true;
}
