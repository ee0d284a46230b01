#pragma once
// The strain-gauge bench: a simulated strain-gauge module wired to the
// calibration module's switches, the calibration source and the multimeter,
// and a fake clock that sends one round of the module's measurement frames
// for every pause of the user-interface thread while online reading runs,
// waiting until the receive thread has taken them. Only the test's own thread
// moves the fake time, so every run sees the same rounds and readings.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "SimCalibHardware.h"
#include "SimCalibrationSource.h"
#include "SimMultimeter.h"
#include "SimStrainGauge.h"
#include "SimStrainGaugeBench.h"
#include "bus/ReceiveThread.h"
#include "common/WakeWaits.h"
#include "platform/Clock.h"
#include "platform/ClockWait.h"

class PumpClock : public platform::IClock, public platform::IWakeWaiter {
public:
    explicit PumpClock(uint64_t startMs = 1000) : m_now(startMs), m_owner(std::this_thread::get_id()) {}

    uint64_t NowMs() override { return m_now.load(); }
    void SleepMs(uint32_t ms) override
    {
        if (std::this_thread::get_id() != m_owner) {
            // Other threads (the receive thread) wait a little without moving time.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            return;
        }
        m_now += ms;
        if (pump && IsReceiveThreadAlive())
            pump();
    }

    // Other threads (the receive thread waiting for its notification) block
    // until woken, with a short real bound for frames that fall due only as
    // time moves; the test's thread lets one poll step pass, as on any fake clock.
    void WaitForWake(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, uint32_t ms) override
    {
        BlockOrLetTimePass(*this, std::this_thread::get_id() != m_owner, std::chrono::microseconds(200), wake, lock,
                           std::min<uint32_t>(ms, 1));
    }

    // One round of frames, handed to the receive thread.
    std::function<void()> pump;

private:
    std::atomic<uint64_t> m_now;
    std::thread::id m_owner;
};

// Waits until the receive thread has made `count` more passes (the bound
// only keeps a broken build from hanging).
inline bool WaitForReceivePasses(uint64_t count)
{
    return AwaitReceiveThreadPasses(ReceiveThreadPasses() + count, 20000);
}

// Sends one round of frames through `send` and returns once the receive
// thread has taken them.
inline void HandToReceiveThread(const std::function<void()>& send)
{
    // A thread just started takes frames once it has registered its identifiers.
    if (!IsReceiveThreadReceiving())
        WaitForReceivePasses(1);
    send();
    // The pass under way may have begun before the frames came: the next takes them.
    WaitForReceivePasses(2);
}

// The wiring of the bench as the running program's bench has it
// (sim/SimStrainGaugeBench): which voltage the module's inputs and the meter see.
class DmsBench : public sim::SimStrainGaugeWiring {
public:
    DmsBench(sim::SimCalibHardware& calib, sim::SimCalibrationSource& source, sim::SimStrainGauge& gauge)
        : SimStrainGaugeWiring(calib, source, gauge), m_calib(calib), m_gauge(gauge)
    {
        m_gauge.SetInput([this](int channel) { return InputMv(channel); });
        for (int c = 0; c < sim::SimStrainGauge::kChannels; ++c)
            m_gauge.SetNoise(c, {0, 1, -1, 2, 0, -(c % 3) - 1});
    }

    bool On(int n) const { return m_calib.IsOn(n); }

    // One round of frames, taken by the receive thread before it returns.
    void Pump()
    {
        HandToReceiveThread([this] { m_gauge.SendLiveFrames(); });
    }

private:
    sim::SimCalibHardware& m_calib;
    sim::SimStrainGauge& m_gauge;
};
