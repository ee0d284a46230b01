#pragma once
// Calibration of a counter module: new serial number, calibration mode, the
// report, and the sensor supplies of its channels set by successive
// approximation against the multimeter, then verified. Qt-free.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "calibration/CalibrationSequence.h"
#include "model/GridColumns.h"

struct CounterSupply {
    const char* gridText;
    double nominal;
    double lower;
    double upper;
    const char* marker; // with %i for the channel number
};
inline constexpr CounterSupply kCounterSupplies[] = {
    {"5V", 5.0, 4.99, 5.01, "<!--5V Supply%i-->"},
    {"8V", 8.0, 7.95, 8.05, "<!--8V Supply%i-->"},
    {"10V", 10.0, 9.9, 10.1, "<!--10V Supply%i-->"},
    {"12V", 12.0, 11.9, 12.2, "<!--12V Supply%i-->"},
};

// Sends a supply code and reads the voltage after it; empty when the reading failed.
using SupplyProbe = std::function<std::optional<double>(int code)>;
// The supply code of one channel: successive approximation from 128 (a
// higher code gives a lower voltage), then the fine setting around the
// nominal voltage. Codes stay within 0..255. Empty when a reading failed.
std::optional<int> ApproximateSupplyCode(const CounterSupply& supply, const SupplyProbe& probe);

class CCounterCalibration : public CCalibrationSequence {
public:
    static constexpr uint16_t kKind = 4;
    static constexpr int kSupplyColumn = CounterGridColumns::kColSupply;
    static constexpr uint32_t kSupplyCommand = 48; // + channel from 0

    using CCalibrationSequence::CCalibrationSequence;

    // Everything after the start dialog; online reading is stopped on entry
    // and runs again on return.
    void Run(uint16_t newSerial, const ReportPathQuestion& askReportPath);
    bool WriteCalibrationReport(const std::string& path, uint32_t serial);
    bool AdjustSupplies(const std::string& path, int channelCount);

private:
    int StepCount() const;
    void SetSupplyRows(const char* text, int rows);
    void WriteSupplySetting(const char* text, int rows);
};
