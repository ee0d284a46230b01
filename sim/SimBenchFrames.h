#pragma once
// Live frames of a simulated module under test on the calibration bench: the
// channel words follow the bench state, taken again before every round.
#include <cstdint>

#include "SimCcpModule.h"
#include "SimLiveFrames.h"

namespace sim {

class SimBenchFrames {
public:
    explicit SimBenchFrames(SimCcpModule& module);
    virtual ~SimBenchFrames();
    SimBenchFrames(const SimBenchFrames&) = delete;
    SimBenchFrames& operator=(const SimBenchFrames&) = delete;

    // The frames of the present bench state: at once, or the rounds due.
    int SendFrames();
    int Pump();
    // Demo runs: the bus's live-frame pump sends the rounds due every
    // `periodMs` (no thread of its own, so fake time stays the test's).
    // Derived classes call Stop in their destructor, before their state goes.
    void Start(uint32_t periodMs);
    void Stop();

    // Headless runs in fake time: the background senders of every bench stop
    // (their pauses would move the fake clock), and the run sends the rounds
    // of all of them with SendAllFrames.
    static void StopAllSenders();
    static int SendAllFrames();

protected:
    // Sets the channel words of the present state.
    virtual void Update(SimLiveFrames& frames) = 0;

private:
    SimLiveFrames m_frames;
    SimCcpModule& m_module;
};

} // namespace sim
