#pragma once
// A simulated mixed analog/counter module on its calibration bench. The
// module side (on the module memory's command hook) takes command 64 for all
// analog inputs at once (parameter 0: the zero; otherwise the count of the
// reference present, in the range set in channel 0's record) and 47 + c for
// the sensor supply of analog channel c (the code sets its voltage); in demo
// runs it takes them by the write-flag hand-shake instead. The
// bench routes the calibration module's switches: a channel sees the range
// reference only while its input switch (2c - 2) is on, and the multimeter
// reads a channel's supply through 2c - 1, 2c - 2 and 22.
#include <cstdint>
#include <mutex>
#include <string>

#include "SimCalibHardware.h"
#include "SimModuleMemory.h"

namespace sim {

class SimMixed {
public:
    static constexpr int kAnalogChannels = 4;

    SimMixed(SimModuleMemory& memory, SimCalibHardware& hardware);
    // A module that clears its flags itself (demo runs; it takes over the write hook).
    SimMixed(SimCcpModule& module, SimCalibHardware& hardware);
    ~SimMixed();
    SimMixed(const SimMixed&) = delete;
    SimMixed& operator=(const SimMixed&) = delete;

    // Analog channel c's reading (from 0), in volts.
    double Reading(int channel) const;
    // Analog channel c's supply output (from 0), volts.
    double SupplyVoltage(int channel) const;
    // What the multimeter reads for its function.
    double MeterValue(const std::string& function) const;
    // The reference that the switches put on the inputs (volts).
    double Reference() const;

private:
    struct Cal {
        double gainError = 0.0;
        double offset = 0.0;
        double zero = 0.0;
        double gain = 1.0;
    };
    void SetErrors();
    void OnCommand(uint16_t command, uint16_t parameter);
    double Input(int channel) const;
    double Raw(int channel) const;
    bool On(int n) const { return m_hardware.IsOn(n); }

    SimCcpModule& m_module;
    bool m_watching = false;
    SimCalibHardware& m_hardware;
    mutable std::recursive_mutex m_mutex;
    Cal m_cal[kAnalogChannels];
    uint32_t m_supplyCodes[kAnalogChannels] = {};
};

} // namespace sim
