#pragma once
// Production calibration and verification of the strain-gauge modules: the
// four sensor supplies of every channel set against the multimeter, a cubic
// correction per channel for each measuring range fitted to the calibration
// source and written into the module, then every range measured in both
// polarities and the noise, all into one HTML report per four channels.
// The verification measures the ranges once into a single report. Qt-free.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "calibration/CalibrationSequence.h"
#include "model/GridColumns.h"

class CDigistantCalibrator;
class CKeithleyMeter;

// Channel count of a strain-gauge designation (DesignationCount): 8 or 4 as
// it names them, else 16 (which no calibration accepts).
int DmsChannelCount(const std::string& designation);
// The report files of a calibration: the chosen path for 4 channels; for 8,
// "_1" and "_2" before the suffix of the file name ("a.b/rep.html" ->
// "a.b/rep_1.html"; appended when the name has none).
std::vector<std::string> DmsReportFileNames(const std::string& chosen, int channelCount);
// The report file of a channel counted from 1 (four channels per file).
std::string ReportFileOfChannel(const std::vector<std::string>& files, int channel);
// The next supply setting d - step, kept to 0..65534; `clamped` says it had to be.
int NextSupplySetting(int d, int step, bool& clamped);
// &, < and > as HTML entities (designations and live texts in reports).
std::string EscapeHtml(const std::string& text);

struct DmsSupply {
    const char* gridText;
    double nominal;
    int startSetting;
    double tolerance;
    double accuracyLimitPpm;
    const char* marker; // with %i for the position in the report
};
inline constexpr DmsSupply kDmsSupplies[] = {
    {"1,25V", 1.25, 8090, 1.25e-6, 500, "<!--1.25V Supply%i-->"},
    {"2,5V", 2.5, 16286, 2.5e-6, 500, "<!--2.5V Supply%i-->"},
    {"5V", 5.0, 32673, 5e-6, 500, "<!--5V Supply%i-->"},
    {"10V", 10.0, 51881, 1e-5, 2000, "<!--10V Supply%i-->"},
};

struct DmsReportRange {
    const char* gridText;
    int rangeSwitch;
    const char* markerSize;
    double ppmFactor;
};
inline constexpr DmsReportRange kDmsReportRanges[] = {
    {"+-10mV", 20, "6mV", 100000},  {"+-25mV", 18, "20mV", 40000}, {"+-50mV", 17, "40mV", 20000},
    {"+-100mV", 16, "80mV", 10000}, {"+-200mV", 19, "81mV", 5000},
};

// Full scales of the adjustment (volts, in this order) and the test points.
inline constexpr double kDmsAdjustRanges[] = {0.2, 0.1, 0.05, 0.025, 0.01, 0.004, 0.001};
inline constexpr double kDmsTestPoints[] = {-0.8, -0.3, 0.0, 0.3, 0.8};

class CDmsCalibration : public CCalibrationSequence {
public:
    static constexpr uint16_t kKind = 8;
    static constexpr uint16_t kSelector = 13; // six decimals while calibrating
    static constexpr uint32_t kAdjustCommand = 64;
    static constexpr uint32_t kAdjustStart = 16;
    static constexpr uint32_t kAdjustAddress = 32;
    static constexpr uint32_t kAdjustTake = 48;
    static constexpr uint32_t kSupplyCommand = 48; // + channel from 0
    static constexpr int kMaxSupplyPasses = 31;
    static constexpr double kSupplyStepsPerVolt = 4587.45;
    // A supply reading further than 5 % from its nominal value is not the
    // supply (open relay, dead supply, wrong meter range): the untrimmed
    // supplies are off by a few per mille, and a setting is never derived from it.
    static constexpr double kSupplyWindow = 0.05;
    // The meter reads the source's test voltage; 2 % of the range away from it
    // the source or the meter is not where the correction assumes.
    static constexpr double kSourceWindow = 0.02;
    // Grid columns of the strain-gauge grid.
    static constexpr int kColOn = DmsGridColumns::kColOn, kColName = DmsGridColumns::kColName,
                         kColComment = DmsGridColumns::kColComment, kColId = DmsGridColumns::kColId,
                         kColBitOffset = DmsGridColumns::kColBitOffset, kColBridge = DmsGridColumns::kColBridge,
                         kColRange = DmsGridColumns::kColRange, kColAutoZero = DmsGridColumns::kColAutoZero,
                         kColRate = DmsGridColumns::kColRate, kColFilter = DmsGridColumns::kColFilter,
                         kColSupply = DmsGridColumns::kColSupply, kColUnit = DmsGridColumns::kColUnit,
                         kColOffset = DmsGridColumns::kColOffset, kColScale = DmsGridColumns::kColScale,
                         kColDetuning = DmsGridColumns::kColDetuning;

    CDmsCalibration(CModuleBus& bus, CCcpMaster& master, ICalibrationHost& host, int moduleIndex, int meterPort,
                    int sourcePort);

    // The report files the operator chooses (the save dialog again after an
    // existing file or a missing folder); empty when cancelled.
    std::vector<std::string> AskReportFiles(const ReportPathQuestion& ask, const std::string& suggested,
                                            int channelCount);

    // Everything of the calibration button after the start dialog: online
    // reading is stopped on entry and runs again on return.
    void Calibrate(uint16_t newSerial, bool valuesOnly, const ReportPathQuestion& ask);
    // The verification button: one report (the proposed name in the working
    // folder when the save dialog is cancelled).
    void Verify(const ReportPathQuestion& ask);

    bool RunDmsCalibration(const std::vector<std::string>& reportFiles, uint16_t serial, bool valuesOnly);
    bool MeasureSupplies(const std::vector<std::string>& reportFiles, int channelCount, bool valuesOnly);
    bool RunRangeCalibration(const std::vector<std::string>& reportFiles, int channelCount, int mode, bool valuesOnly);
    void SetUpDmsChannels(int channelCount);
    bool CheckMeterZero();
    bool CalibrateRanges(int channelCount);
    bool MeasureRanges(int channelCount, const std::vector<std::string>& reportFiles, int mode);

private:
    bool CreateReports(const std::vector<std::string>& files, int channelCount, uint16_t serial, bool valuesOnly);
    void WriteDates(const std::string& file);
    void WriteRange(const char* text, int rows);
    bool AdjustSupply(CKeithleyMeter& meter, const DmsSupply& supply, int channel, const std::string& step);
    bool SendSupplySetting(int channel, int setting);
    bool CalibrateRange(CDigistantCalibrator& source, double fullScale, int channelCount);
    void WriteCorrections(uint32_t address, int channelCount, const std::vector<std::vector<double>>& coefficients,
                          const std::vector<bool>& valid);
    bool SwitchOn(std::initializer_list<int> numbers);
    // One reading on the 1 V range of the direct-voltage function; a failure ends the run.
    std::optional<double> MeterReading(const std::string& step);
    void RangeInputsOn();
    bool FirmwareAllows(int channelCount);

    int m_sourcePort;
    std::string m_designation;
    std::vector<std::string> m_reports;
};
