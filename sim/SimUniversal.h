#pragma once
// A simulated universal module on its calibration bench. The module side
// (attached to the module memory's command hook) takes the calibration
// commands: 32 voltage, 33 current, 34 PT100 (0 at the low, 0xFFFF at the
// high resistor), 35 thermocouple, 36 millivolt, 48 sensor supply; a
// parameter 0 takes the zero, any other the count of the reference present
// at the input (in the range set in the channel table); in demo runs it takes
// them by the write-flag hand-shake instead. Before calibration
// every input reads with a gain and offset error of its own. The bench
// routes the calibration module's switches: the multimeter and the module's
// inputs see the same references, and only in the switch sets of the
// calibration sequence.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SimCalibHardware.h"
#include "SimModuleMemory.h"

namespace sim {

// Range end in volts of a voltage or millivolt range code of the analog
// channel records (17..20, 41..48); 0 for other codes.
double RangeFullScale(uint8_t code);
// Range code in the channel record of channel c of a simulated module.
uint8_t ChannelRangeCode(SimModuleMemory& memory, int channel);
uint8_t ChannelRangeCode(SimCcpModule& module, int channel);

class SimUniversal {
public:
    static constexpr int kChannels = 6;
    // Input of channel c in its own unit: volts (0, 4), amperes (1), degrees C (2).
    using Input = std::function<double(int channel)>;

    explicit SimUniversal(SimModuleMemory& memory);
    // A module that clears its flags itself (demo runs; it takes over the write hook).
    explicit SimUniversal(SimCcpModule& module);
    ~SimUniversal();
    SimUniversal(const SimUniversal&) = delete;
    SimUniversal& operator=(const SimUniversal&) = delete;

    void SetInput(Input input);
    // The module's reading of channel c: volts (0), milliamperes (1),
    // degrees C (2), millivolts (4).
    double Reading(int channel) const;
    // Channel 1's sensor supply output (command 48), volts.
    double SupplyVoltage() const;
    // The millivolt input keeps 0.1 % off however it is adjusted.
    void SetMillivoltStubborn(bool on);

private:
    struct Cal {
        double gainError = 0.0;
        double offset = 0.0;
        double zero = 0.0;
        double gain = 1.0;
        double low = 0.0; // PT100 two-point
        double high = 0.0;
        bool hasLow = false;
        bool hasHigh = false;
    };
    void SetErrors();
    void OnCommand(uint16_t command, uint16_t parameter);
    double Raw(int channel) const;
    double CountsPerUnit(int channel) const;

    SimCcpModule& m_module;
    bool m_watching = false;
    mutable std::recursive_mutex m_mutex;
    Input m_input;
    Cal m_cal[kChannels];
    uint32_t m_supplyCode = 0;
    bool m_stubborn = false;
};

// The universal module's bench: references behind the calibration module's switches.
class SimUniversalBench {
public:
    SimUniversalBench(SimCalibHardware& hardware, SimUniversal& module);
    // What the multimeter reads for its function ("VOLT:DC", "CURR:DC").
    double MeterValue(const std::string& function) const;
    // What the module's channel c sees.
    double Input(int channel) const;

private:
    double RangeReference() const;
    double MillivoltReference() const;
    double Current() const;
    double Pt100Temperature() const;
    bool On(int n) const { return m_hardware.IsOn(n); }

    SimCalibHardware& m_hardware;
    SimUniversal& m_module;
};

} // namespace sim
