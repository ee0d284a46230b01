#pragma once
// Production calibration of an analog-input module: new serial number,
// calibration mode, for every measuring range a reference voltage through the
// calibration module, the multimeter's reading, the correction commands and
// the module's own readings, then the sensor supplies, all written into an
// HTML report; at the end the module's configuration is restored. With
// "values only" no correction is sent (a verification). Qt-free.
#include <cstdint>
#include <string>

#include "calibration/CalibrationSequence.h"
#include "model/GridColumns.h"

// Expected count of a reference reading in a range of this full scale.
double ExpectedCount(double reading, double fullScale);
// Deviation in ppm of full scale, truncated.
double DeviationPpm(double value, double reading, double fullScale);
// The template of a designation's line (AnalogReportOf): "16p" or "8p", "4HP"
// or "8HP", "4HT", any other.
struct ReportTemplateNames {
    const char* p;
    const char* hp;
    const char* ht;
    const char* other;
};
std::string ReportTemplateByKind(const std::string& designation, const ReportTemplateNames& names);
// Report template of a designation.
std::string AnalogReportTemplate(const std::string& designation);

class CAnalogCalibration : public CCalibrationSequence {
public:
    static constexpr uint16_t kKind = 0;
    static constexpr uint16_t kAveragingKind = 10;
    static constexpr int kRangeColumn = AnalogGridColumns::kColRange;
    static constexpr int kSupplyColumn = AnalogGridColumns::kColSupply;
    static constexpr uint32_t kAdjustCommand = 64;
    static constexpr uint32_t kSupplyCommand = 47; // + channel number from 1

    enum class Family { P, Volt, Millivolt };

    using CCalibrationSequence::CCalibrationSequence;

    // Everything after the start dialog; online reading is stopped on entry
    // and runs again on return.
    void Run(uint16_t newSerial, bool valuesOnly, const ReportPathQuestion& askReportPath);

    // The range steps of one family (phase 1 adjusts, 2 adjusts again and
    // fills the report): "16p"/"8p" modules, 8- and 4-channel modules, "4HT" modules.
    bool CalibratePRanges(const std::string& path, int channels, int phase, bool valuesOnly)
    {
        return CalibrateRanges(Family::P, path, channels, phase, valuesOnly);
    }
    bool CalibrateVoltRanges(const std::string& path, int channels, int phase, bool valuesOnly)
    {
        return CalibrateRanges(Family::Volt, path, channels, phase, valuesOnly);
    }
    bool CalibrateMillivoltRanges(const std::string& path, int channels, int phase, bool valuesOnly)
    {
        return CalibrateRanges(Family::Millivolt, path, channels, phase, valuesOnly);
    }
    bool CalibrateSupplies(const std::string& path, int channels, bool sixSupplies, bool valuesOnly);

private:
    // What a designation is calibrated with: the range family, the channels
    // (0: nothing to calibrate) and the sensor supplies (0: none).
    struct Plan {
        Family family;
        int channels;
        int supplies;
    };
    static Plan PlanOf(const std::string& designation);

    bool CalibrateRanges(Family family, const std::string& path, int channels, int phase, bool valuesOnly);
    void WriteReportTitles(const std::string& path, bool valuesOnly, bool supplyTitle);
    bool RunSteps(const std::string& path, bool valuesOnly);
    void CommandDelay();
    void Adjust(uint32_t command, uint32_t parameter);

    uint16_t m_newSerial = 0;
};
