#pragma once
// Sensor supplies of a simulated counter module: module command 48 + k sets
// the 8-bit code of channel k's supply for the supply voltage chosen in its
// channel table (byte 42, volts x 10; the module keeps one code per voltage);
// the voltage falls as the code rises, with a small error of its own per
// channel. Attach it to the module
// memory of a SimCcpModule (it takes over the command hook).
#include <array>
#include <map>
#include <mutex>

#include "SimModuleMemory.h"

namespace sim {

class SimCounterSupplies {
public:
    static constexpr int kChannels = 8;
    static constexpr uint16_t kSupplyCommand = 48;
    static constexpr int kStartCode = 128;
    // Relative change of the voltage per code step.
    static constexpr double kSlope = 0.002;

    explicit SimCounterSupplies(SimModuleMemory& memory);

    // Volts at channel k's supply output; 0 while the supply is off.
    double Voltage(int channel) const;
    // The code of channel k for a supply of volts x 10.
    int Code(int channel, uint8_t supply) const;
    // Channel k's supply is this many volts off before adjustment.
    void SetError(int channel, double volts);

private:
    void OnCommand(const SimCommand& command);

    uint8_t Supply(int channel) const;

    SimModuleMemory& m_memory;
    mutable std::mutex m_mutex;
    std::map<std::pair<int, uint8_t>, int> m_codes;
    std::array<double, kChannels> m_errors{};
};

} // namespace sim
