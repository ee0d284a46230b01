#include "SimBenchFrames.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "SimBus.h"

namespace sim {

namespace {
// Every bench alive, in the order they came (frames go out alike every run).
// Never destroyed: a bench may outlive the statics of this file at exit.
struct Benches {
    std::mutex lock;
    std::vector<SimBenchFrames*> list;
};
Benches& AllBenches()
{
    static Benches* benches = new Benches;
    return *benches;
}
} // namespace

SimBenchFrames::SimBenchFrames(SimCcpModule& module) : m_frames(module), m_module(module)
{
    m_frames.SetPeriodMs(50);
    // The bench's frames take the place of the module's own.
    SimBus::Instance().ClaimLiveFrames(&m_module, true);
    Benches& all = AllBenches();
    std::lock_guard lock(all.lock);
    all.list.push_back(this);
}

SimBenchFrames::~SimBenchFrames()
{
    {
        Benches& all = AllBenches();
        std::lock_guard lock(all.lock);
        all.list.erase(std::remove(all.list.begin(), all.list.end(), this), all.list.end());
    }
    Stop();
    SimBus::Instance().ClaimLiveFrames(&m_module, false);
}

void SimBenchFrames::StopAllSenders()
{
    Benches& all = AllBenches();
    std::lock_guard lock(all.lock);
    for (SimBenchFrames* bench : all.list)
        bench->Stop();
}

int SimBenchFrames::SendAllFrames()
{
    Benches& all = AllBenches();
    std::lock_guard lock(all.lock);
    int sent = 0;
    for (SimBenchFrames* bench : all.list)
        sent += bench->SendFrames();
    return sent;
}

int SimBenchFrames::SendFrames()
{
    Update(m_frames);
    return m_frames.SendFrames();
}

int SimBenchFrames::Pump()
{
    Update(m_frames);
    return m_frames.Pump();
}

void SimBenchFrames::Start(uint32_t periodMs)
{
    m_frames.SetPeriodMs(std::max<uint32_t>(1, periodMs));
    SimBus::Instance().ClaimLiveFrames(&m_module, true, [this] { return Pump(); });
}

void SimBenchFrames::Stop()
{
    // Still claimed: the module's own frames stay off while the bench holds it.
    SimBus::Instance().ClaimLiveFrames(&m_module, true);
}

} // namespace sim
