#pragma once
// Production calibration of a universal module: new serial number,
// calibration mode, then one step per input kind (voltage ranges, sensor
// supply, current, PT100, thermocouple, millivolt ranges) with references
// switched by the calibration module and read by the multimeter, all written
// into an HTML report; at the end the module's configuration is restored.
// The mixed analog/counter module runs the same frame with steps of its own.
// Qt-free.
#include <cstdint>
#include <optional>
#include <string>

#include "calibration/CalibrationSequence.h"
#include "model/GridColumns.h"

// Count sent for a reference: truncated towards zero, as a 32-bit parameter.
uint32_t ReferenceCount(double value, double countsFactor);
// Deviation in ppm of full scale by the range's ppm factor: truncated, then without sign.
double DeviationByFactor(double reading, double reference, double ppmFactor);
// The millivolt step accepts a module reading (mV) within 0.05 % of the reference (V).
bool MillivoltReadingAccepted(double readingMv, double referenceVolts);

class CUniversalCalibration : public CCalibrationSequence {
public:
    static constexpr uint16_t kKind = 3;
    static constexpr int kOnColumn = UniversalGridColumns::kColOn;
    static constexpr int kRangeColumn = UniversalGridColumns::kColRange;
    static constexpr int kSupplyColumn = UniversalGridColumns::kColSupply;
    static constexpr int kChannels = 6;

    using CCalibrationSequence::CCalibrationSequence;

    // Everything after the start dialog; online reading is stopped on entry
    // and runs again on return. A cancelled report question keeps the
    // default name in the working folder.
    void Run(uint16_t newSerial, const ReportPathQuestion& askReportPath);

    // Channel `channel` (0..5) is the one switched on, written to the module.
    void SelectCalibrationChannel(int channel);
    bool CalibrateVoltageRanges(const std::string& path);
    bool CheckSupplyVoltages(const std::string& path);
    bool CalibrateCurrent(const std::string& path);
    bool CalibratePt100(const std::string& path);
    bool CalibrateThermocouple(const std::string& path);
    bool CalibrateMillivoltRanges(const std::string& path);

protected:
    virtual std::string ReportTemplate() const;
    virtual std::string ReportSerialText() const;
    virtual bool RunSteps(const std::string& path);
    // The steps RunSteps announces.
    virtual int StepCount() const;
    virtual uint16_t EndKind() const { return kKind; }

    // Grid cell, then transfer and module write.
    void SetCellAndWrite(int column, int row, const std::string& text);
    // Meter set-up, one reading, release; nothing (run ended) on a failure.
    std::optional<double> Measure(int function, int range, int reserved, const std::string& step);
    // Module command with the write flag (waited for the module's time-out) or, for command 0, without it.
    void Command(uint32_t command, uint32_t parameter);
    void CommandWithoutFlag(uint32_t command, uint32_t parameter);
    void On(int number) { m_switches.Switch(number, 1); }
    void Off(int number) { m_switches.Switch(number, 0); }
    void Replace(const std::string& path, const std::string& marker, const std::string& value);

    uint16_t m_newSerial = 0;
};
