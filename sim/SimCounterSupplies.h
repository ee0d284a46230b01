#pragma once
// Sensor supplies of a simulated counter module: module command 48 + k sets
// the 8-bit code of channel k's supply for the supply voltage chosen in its
// channel table (byte 42, volts x 10; the module keeps one code per voltage);
// the voltage falls as the code rises, with a small error of its own per
// channel. Attach it to the module
// memory of a SimCcpModule (it takes over the command hook), or to a module
// that clears its flags itself (demo runs; it takes over the write hook).
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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
    explicit SimCounterSupplies(SimCcpModule& module);
    ~SimCounterSupplies();
    SimCounterSupplies(const SimCounterSupplies&) = delete;
    SimCounterSupplies& operator=(const SimCounterSupplies&) = delete;

    // Volts at channel k's supply output; 0 while the supply is off.
    double Voltage(int channel) const;
    // The code of channel k for a supply of volts x 10.
    int Code(int channel, uint8_t supply) const;
    // Channel k's supply is this many volts off before adjustment.
    void SetError(int channel, double volts);

private:
    void OnCommand(uint16_t command, uint16_t parameter);

    uint8_t Supply(int channel) const;

    SimCcpModule& m_module;
    bool m_watching = false;
    mutable std::mutex m_mutex;
    std::map<std::pair<int, uint8_t>, int> m_codes;
    std::array<double, kChannels> m_errors{};
};

class SimCalibHardware;

// Demo runs: the supplies of every simulated counter module of the bus; the
// meter reads channel k's supply while switch 2k + 1 is on (MeterVolts).
std::vector<std::shared_ptr<SimCounterSupplies>> AttachCounterSupplies();
// The supply switched to the meter by one of `supplies`; nothing when none is.
bool CounterSupplyAtMeter(const std::vector<std::shared_ptr<SimCounterSupplies>>& supplies,
                          const SimCalibHardware& calib, double* volts);

} // namespace sim
