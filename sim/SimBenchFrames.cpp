#include "SimBenchFrames.h"

#include <algorithm>

#include "SimBus.h"
#include "platform/Clock.h"

namespace sim {

SimBenchFrames::SimBenchFrames(SimCcpModule& module) : m_frames(module), m_module(module)
{
    m_frames.SetPeriodMs(50);
    // The bench's frames take the place of the module's own.
    SimBus::Instance().ClaimLiveFrames(&m_module, true);
}

SimBenchFrames::~SimBenchFrames()
{
    Stop();
    SimBus::Instance().ClaimLiveFrames(&m_module, false);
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
    m_frames.SetPeriodMs(periodMs);
    if (m_run.exchange(true))
        return;
    m_thread = std::thread([this, periodMs] {
        while (m_run.load()) {
            Pump();
            platform::SleepMs(std::max<uint32_t>(1, periodMs));
        }
    });
}

void SimBenchFrames::Stop()
{
    m_run = false;
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace sim
