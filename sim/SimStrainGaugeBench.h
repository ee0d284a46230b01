#pragma once
// The strain-gauge bench as the calibration module wires it. Switches 16..20
// put the range references on a common line (26 reverses it), 27 the
// calibration source instead; 23 with channel c's switch 8 + c puts that line
// on the channel's input, 22 shorts the inputs and the meter. 21 puts the
// sensor supply of the channel whose switch 0..7 is on at the meter, 24 loads it.
#include <memory>
#include <vector>

#include "SimBenchFrames.h"
#include "SimStrainGauge.h"

namespace sim {

class SimCalibHardware;
class SimCalibrationSource;
class SimModuleUnderTest;

class SimStrainGaugeWiring {
public:
    // Range references behind switches 16..20 (volts).
    static double Reference(int number);

    SimStrainGaugeWiring(const SimCalibHardware& calib, const SimCalibrationSource& source, SimStrainGauge& gauge);

    // What the calibration module routes to the meter and the inputs (volts).
    double RoutedVolts() const;
    // What channel c's input sees (mV).
    double InputMv(int channel) const;
    double MeterVolts() const;

private:
    bool On(int n) const;

    const SimCalibHardware& m_calib;
    const SimCalibrationSource& m_source;
    SimStrainGauge& m_gauge;
};

// Demo runs: a strain-gauge module of the bus on the bench while it is the
// module under test; its measurement frames go out with the bus's.
class SimStrainGaugeBench : public SimBenchFrames {
public:
    SimStrainGaugeBench(SimCcpModule& module, const SimCalibHardware& calib, const SimCalibrationSource& source,
                        std::shared_ptr<SimModuleUnderTest> underTest);
    ~SimStrainGaugeBench() override;

    SimStrainGauge& Gauge() { return m_gauge; }
    // The meter's reading while this module is on the bench.
    bool AtMeter(double* volts);

protected:
    void Update(SimLiveFrames& frames) override;

private:
    bool OnBench();

    SimStrainGauge m_gauge;
    SimStrainGaugeWiring m_wiring;
    std::shared_ptr<SimModuleUnderTest> m_underTest;
};

std::vector<std::shared_ptr<SimStrainGaugeBench>>
AttachStrainGauges(const SimCalibHardware& calib, const SimCalibrationSource& source,
                   const std::shared_ptr<SimModuleUnderTest>& underTest);
// The meter's reading when one of `gauges` is on the bench.
bool StrainGaugeAtMeter(const std::vector<std::shared_ptr<SimStrainGaugeBench>>& gauges, double* volts);

} // namespace sim
