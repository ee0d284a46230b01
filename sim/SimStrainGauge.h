#pragma once
// A simulated first-family strain-gauge module: it measures the voltage at
// each channel's input (a callback, in mV) with a gain and offset error of
// its own, applies the cubic correction of the channel's range once it was
// given one, and sends the counts in its measurement frames. Its sensor
// supplies follow module command 48 + channel (the setting rises with the
// voltage); module command 64 runs the adjustment: 16 measures uncorrected,
// 32 answers the address of the coefficient block (32 bits at H + 72), 48
// takes the block (four floats per channel, highest power first) as the
// correction of each channel's current range.
// Attach it to the module memory of a SimCcpModule (it takes over the command
// hook), or to a module that clears its flags itself (demo runs; it takes over
// the write hook).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "SimLiveFrames.h"
#include "SimModuleMemory.h"

namespace sim {

class SimStrainGauge {
public:
    static constexpr int kChannels = 8;
    static constexpr uint16_t kSupplyCommand = 48;
    static constexpr uint16_t kAdjustCommand = 64;
    static constexpr uint32_t kCoefficientBlock = 0x83000;
    // Volts per setting step of a supply (the calibration assumes 1 / 4587.45).
    static constexpr double kVoltsPerStep = 1.0 / 4400.0;
    // Start settings of the four supplies (supply code = volts x 10).
    static int StartSetting(uint8_t supplyCode);

    using Input = std::function<double(int channel)>; // mV at the channel's input

    explicit SimStrainGauge(SimModuleMemory& memory);
    explicit SimStrainGauge(SimCcpModule& module);
    ~SimStrainGauge();
    SimStrainGauge(const SimStrainGauge&) = delete;
    SimStrainGauge& operator=(const SimStrainGauge&) = delete;

    void SetInput(Input input);
    // Uncorrected measuring error of a channel: gain (relative) and offset (mV).
    void SetChannelError(int channel, double gain, double offsetMv);
    // Counts added to a channel's value in successive frame rounds (noise).
    void SetNoise(int channel, std::vector<int> pattern);
    // A channel that always sends the same count (a dead input).
    void SetStuck(int channel, std::optional<int16_t> count);

    // Volts at channel k's supply output (unloaded: the load switched off).
    double SupplyVoltage(int channel, bool loaded) const;
    int SupplySetting(int channel, uint8_t supplyCode) const;
    // The count channel k sends now.
    int16_t Count(int channel);
    // The correction stored for a channel's range code (empty: none yet).
    std::optional<std::array<float, 4>> Correction(int channel, uint8_t rangeCode) const;

    // One round of measurement frames with the counts of this moment.
    int SendLiveFrames();
    // The counts of this moment as the next round of `frames` (the noise moves on).
    void SetCounts(SimLiveFrames& frames);
    SimLiveFrames& Frames() { return *m_frames; }
    SimCcpModule& Module() { return m_module; }

private:
    void Init();
    void OnCommand(uint16_t command, uint16_t parameter);
    uint8_t ChannelByte(int channel, uint32_t offset) const;

    SimCcpModule& m_module;
    bool m_watching = false;
    std::unique_ptr<SimLiveFrames> m_frames;
    mutable std::mutex m_mutex;
    Input m_input;
    std::array<double, kChannels> m_gain{};
    std::array<double, kChannels> m_offset{};
    std::array<double, kChannels> m_supplyError{};
    std::array<std::vector<int>, kChannels> m_noise{};
    std::array<std::optional<int16_t>, kChannels> m_stuck{};
    std::map<std::pair<int, uint8_t>, int> m_settings;
    std::map<std::pair<int, uint8_t>, std::array<float, 4>> m_corrections;
    bool m_adjusting = false;
    uint64_t m_round = 0;
};

} // namespace sim
