#pragma once
// The inputs of a simulated PT100 module on the calibration bench: channel c
// reads the reference resistor the calibration module switches in while its
// input switch (c - 1) is on, else the sensor wired to it (a room
// temperature); an open input reads the top of the range. The
// module converts with its own resistance model (the standard's A) plus a
// per-channel error, and sends the temperatures as its live frames.
#include <cstdint>
#include <memory>
#include <vector>

#include "SimBenchFrames.h"
#include "SimCalibHardware.h"

namespace sim {

class SimPt100Channels : public SimBenchFrames {
public:
    // The five reference resistors behind switches 17..21 (meter switch 16).
    static constexpr double kReferences[5] = {82.0, 100.0, 119.4, 138.5, 175.86};
    static constexpr int kMeterSwitch = 16;

    // Puts the reference resistors into `calib`.
    SimPt100Channels(SimCcpModule& module, SimCalibHardware& calib, int channels);
    ~SimPt100Channels() override;

    void SetChannelError(int channel, double celsius);
    // What channel n (from 0) reads now.
    double Temperature(int channel) const;
    // What channel n's own sensor reads while its input switch is off.
    static double SensorTemperature(int channel);
    // The module's live-frame word of a temperature (1/131.072 degree from -50).
    static uint16_t RawOf(double celsius);
    // The module's own conversion of a resistance.
    static double ModuleTemperature(double ohms);

protected:
    void Update(SimLiveFrames& frames) override;

private:
    SimCalibHardware& m_calib;
    std::vector<double> m_errors;
};

// Demo runs: bench inputs for every simulated module of the bus whose
// designation names "PT100", live frames every 50 ms.
std::vector<std::shared_ptr<void>> AttachPt100Channels(SimCalibHardware& calib);

} // namespace sim
