#pragma once
// Calibration of the analog inputs of a mixed analog/counter module: the
// frame of the universal calibration with an analog-module report and its
// own steps, chosen by the designation. The voltage steps run twice: the
// first pass adjusts the module only, the second adjusts it again and fills
// the report. Qt-free.
#include "calibration/UniversalCalibration.h"
#include "model/GridColumns.h"

// Which steps a designation gets (first match: "16p", "8p", "8", "4HT", "4").
struct MixedStepPlan {
    enum class Ranges { None, AllInputs, Volt, All };
    Ranges ranges = Ranges::None;
    int channels = 0;
    bool supplies = false;
    bool sixSupplies = false;
};
MixedStepPlan MixedStepsFor(const std::string& designation);
// Report template of a designation; the mixed modules have templates of their
// own beside the analog ones.
std::string MixedReportTemplate(const std::string& designation);

class CMixedCalibration : public CUniversalCalibration {
public:
    static constexpr uint16_t kEndKind = 0;
    static constexpr uint16_t kReadingKind = 10;
    static constexpr int kRangeColumn = AnalogGridColumns::kColRange;
    static constexpr int kSupplyColumn = AnalogGridColumns::kColSupply;
    static constexpr uint32_t kAdjustCommand = 64;
    static constexpr uint32_t kSupplyCommand = 47; // + channel number from 1

    using CUniversalCalibration::CUniversalCalibration;

    // The range steps by module kind ("16p"/"8p", "8"/"4", "4HT"); pass 1
    // adjusts only, pass 2 adjusts again and fills the report.
    bool CalibrateVoltageRangesAllInputs(const std::string& path, int channels, int pass);
    bool CalibrateVoltageRanges(const std::string& path, int channels, int pass);
    bool CalibrateAllRanges(const std::string& path, int channels, int pass);
    bool CheckSupplyVoltages(const std::string& path, int channels, bool sixSupplies);

protected:
    std::string ReportTemplate() const override;
    std::string ReportSerialText() const override;
    bool RunSteps(const std::string& path) override;
    int StepCount() const override;
    uint16_t EndKind() const override { return kEndKind; }

private:
    bool Ranges(MixedStepPlan::Ranges kind, const std::string& path, int channels, int pass);
    // The module's write flag, bounded; a module that keeps it set ends the run.
    bool WaitForWriteFlag(const std::string& step);
    void SetRows(int column, int rows, const std::string& text);
};
