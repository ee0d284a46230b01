#pragma once
// The strain-gauge bench: a simulated strain-gauge module wired to the
// calibration module's switches, the calibration source and the multimeter,
// and a fake clock that sends one round of the module's measurement frames
// for every pause of the user-interface thread while online reading runs,
// waiting until the receive thread has taken them. Only the test's own thread
// moves the fake time, so every run sees the same rounds and readings.
#include <chrono>
#include <functional>
#include <thread>

#include "SimCalibHardware.h"
#include "SimCalibrationSource.h"
#include "SimMultimeter.h"
#include "SimStrainGauge.h"
#include "SimStrainGaugeBench.h"
#include "bus/ReceiveThread.h"
#include "platform/Clock.h"

class PumpClock : public platform::IClock {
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
    const uint64_t target = ReceiveThreadPasses() + count;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReceiveThreadPasses() < target) {
        if (!IsReceiveThreadAlive() || std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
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
        WaitForReceivePasses(1); // the thread has registered its identifiers
        m_gauge.SendLiveFrames();
        WaitForReceivePasses(2);
    }

private:
    sim::SimCalibHardware& m_calib;
    sim::SimStrainGauge& m_gauge;
};
