#pragma once
// Calibration of a single-channel analog sensor module ("SensorQJ"): new
// serial number, calibration mode, zero and gain against the 4 V reference of
// the calibration module measured by the multimeter (or only a check of the
// reading), the sensor supply, an HTML report from "SensorQJ.html", and the
// module's own configuration back at the end. Qt-free.
#include <cstdint>
#include <string>

#include "calibration/CalibrationSequence.h"
#include "model/GridColumns.h"

// Deviation of the module's reading from the meter's in parts per million of
// the 4 V range, truncated.
double SensorDeviationPpm(double moduleVolts, double meterVolts);
// Parameter of the gain command: the voltage in steps of 5 V / 65535, truncated.
uint32_t SensorGainParameter(double volts);

class CSensorCalibration : public CCalibrationSequence {
public:
    static constexpr uint16_t kKind = 6;
    static constexpr uint16_t kPreciseKind = 12;
    static constexpr int32_t kReadingAveraging = 200;
    static constexpr uint32_t kAdjustCommand = 32;
    // The sensor grid's electrical and physical range columns.
    static constexpr int kFirstRangeColumn = SensorGridColumns::kColElecMin;
    static constexpr int kZeroSwitch = 5;
    static constexpr int kReferenceSwitches[2] = {1, 6};
    static constexpr int kSupplySwitch = 4;

    using CCalibrationSequence::CCalibrationSequence;

    // Everything after the start dialog; online reading is stopped on entry
    // and runs again on return. A cancelled report question keeps the
    // suggested name (a file in the working folder).
    void Run(uint16_t newSerial, bool valuesOnly, const ReportPathQuestion& askReportPath);

    // False when the step ended the run (its message has been shown).
    bool RunFourVoltStep(const std::string& path, int channel, bool valuesOnly);
    bool RunSupplyStep(const std::string& path, int channel);

private:
    void PrepareGrid();
    // Command to the module under test, then its write flag; false (run
    // ended) when the module kept the flag set.
    bool Adjust(uint32_t command, uint32_t parameter);
};
