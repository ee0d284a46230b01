#pragma once
// Measurement frames of a simulated first-family module: for every active
// channel record in the module's memory, the channel's value at its bit
// offset in a frame with its CAN identifier (channels that share an
// identifier share a frame), in the module's byte order. Frames go out at a
// configurable period by the platform clock (Pump), or at once (SendFrames).
// Values follow a script per channel (the last value is held), else a ramp.
// Tests script raw words with it; SimModuleLive is the module's own sender.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "SimCcpModule.h"

namespace sim {

class SimLiveFrames {
public:
    explicit SimLiveFrames(SimCcpModule& module);
    ~SimLiveFrames();
    SimLiveFrames(const SimLiveFrames&) = delete;
    SimLiveFrames& operator=(const SimLiveFrames&) = delete;

    // One frame per identifier every `ms` (0: Pump sends nothing).
    void SetPeriodMs(uint32_t ms);
    uint32_t PeriodMs() const { return m_periodMs.load(); }
    // The value of the channel in the n-th frame is values[n] (the last held),
    // `widthBytes` (1..8) bytes from the channel's bit offset.
    void SetChannelSequence(int channel, std::vector<uint64_t> values, int widthBytes = 2);

    // Sends one frame per identifier of the active channels now; the number sent.
    int SendFrames();
    // Sends the rounds due by the platform clock since the last call; the number of frames sent.
    int Pump();
    uint64_t FramesSent() const { return m_sent.load(); }

private:
    struct Script {
        std::vector<uint64_t> values;
        int width = 2;
    };
    struct Channel {
        int number = 0;
        uint32_t id = 0;
        bool extended = false;
        uint16_t bitOffset = 0;
    };
    std::vector<Channel> ReadChannels(bool& bigEndian);

    SimCcpModule& m_module;
    std::mutex m_mutex;
    std::map<int, Script> m_scripts;
    uint64_t m_round = 0;
    uint64_t m_lastPumpMs = 0;
    bool m_pumped = false;
    std::atomic<uint32_t> m_periodMs{10};
    std::atomic<uint64_t> m_sent{0};
};

} // namespace sim
