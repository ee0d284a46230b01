#pragma once
// The references the calibration module routes to the meter for the analog
// modules' range calibration: relay 18 puts a reference at 0.8 of the range's
// full scale on the inputs, relay 20 shorts them. Relays 17, 19, 21 and 23
// pick the range: 17 with 23, 21 or 19 the 10, 20 and 60 V ranges, none the
// 5 V range; one of 19, 21, 23 or 17 alone a range of the millivolt module
// (25, 100, 500 and 1000 mV, or with relay 16 the 5, 10, 20 and 60 V ranges).
namespace sim {

class SimCalibHardware;

// Full scale of the range the relays select.
double AnalogBenchFullScale(const SimCalibHardware& calib);
// The reference at the inputs and the meter; 0 while shorted or not switched.
double AnalogBenchVolts(const SimCalibHardware& calib);
// Whether the relays of the range calibration route a reference (18 on).
bool AnalogBenchRouted(const SimCalibHardware& calib);

} // namespace sim
