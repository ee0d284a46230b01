#pragma once
// The references the calibration module routes to the meter for the analog
// modules' range calibration: relay 18 puts a reference at 0.8 of the range's
// full scale on the inputs, relay 20 shorts them. Relays 17, 19, 21 and 23
// pick the range: 17 with 23, 21 or 19 the 10, 20 and 60 V ranges, none the
// 5 V range; one of 19, 21, 23 or 17 alone a range of the millivolt module
// (25, 100, 500 and 1000 mV, or with relay 16 the 5, 10, 20 and 60 V ranges).
#include <memory>
#include <vector>

namespace sim {

class SimCalibHardware;

// Full scale of the range the relays select.
double AnalogBenchFullScale(const SimCalibHardware& calib);
// The reference at the inputs and the meter; 0 while shorted or not switched.
double AnalogBenchVolts(const SimCalibHardware& calib);
// Whether the relays of the range calibration route a reference (18 on).
bool AnalogBenchRouted(const SimCalibHardware& calib);

} // namespace sim

namespace sim {

class SimCcpModule;
class SimModuleLive;
class SimModuleUnderTest;

// Demo runs: a plain analog module of the bus on the bench while it is the
// module under test. Its inputs read the range reference with a gain error
// of (c + 1) x 100 ppm on channel c (from 0); the odd switch 2c + 1 with 2c
// and 22 puts channel c's sensor supply on the meter: the voltage its
// channel record sets (byte 42, volts x 10) plus 10 mV x (c + 1).
class SimAnalogModuleBench {
public:
    SimAnalogModuleBench(SimCcpModule& module, SimModuleLive& live, const SimCalibHardware& calib,
                         std::shared_ptr<SimModuleUnderTest> underTest);
    ~SimAnalogModuleBench();
    SimAnalogModuleBench(const SimAnalogModuleBench&) = delete;
    SimAnalogModuleBench& operator=(const SimAnalogModuleBench&) = delete;

    static double InputVolts(const SimCalibHardware& calib, int channel);
    double SupplyVolts(int channel) const;
    // The supply the switches put on the meter while this module is on the bench.
    bool SupplyAtMeter(double* volts);

private:
    SimCcpModule& m_module;
    SimModuleLive& m_live;
    const SimCalibHardware& m_calib;
    std::shared_ptr<SimModuleUnderTest> m_underTest;
};

std::vector<std::shared_ptr<SimAnalogModuleBench>>
AttachAnalogModules(const SimCalibHardware& calib, const std::shared_ptr<SimModuleUnderTest>& underTest);
bool AnalogSupplyAtMeter(const std::vector<std::shared_ptr<SimAnalogModuleBench>>& modules, double* volts);

} // namespace sim
