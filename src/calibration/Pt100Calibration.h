#pragma once
// Check of a PT100 module against five reference resistors of the
// calibration module: the multimeter measures each resistor in four-wire mode
// before and after the channels read it, its temperature follows from the
// resistance, and every channel's own reading is compared with it. Nothing
// is corrected in the module; the results fill the report "PT100.html".
// Qt-free.
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/CalibrationSequence.h"

// Temperature (degrees C) of a platinum resistor of 100 ohm at 0 degrees, by
// the Callendar-Van Dusen relation with A = 3.9082e-3 (this program's
// constant), B = -5.775e-7 and, below 100 ohm, C = -4.183e-12 (Newton's
// method from 0). False when Newton's method does not converge.
bool Pt100ReferenceTemperature(double ohms, double& celsius);
// Channels of a PT100 module by its designation (DesignationCount): 16 or 8
// as it names them ("PT100_16_8" 16, the channels its record holds), else 0
// (not a module this check knows).
int Pt100CalibrationChannelCount(const std::string& designation);
// Colour of a reading in the report: red when it lies more than 0.1 degree
// from the reference.
const char* Pt100ReadingColour(double measured, double reference);
// The table fragments that replace the report's two table markers (the
// table is opened by the first and closed by the second).
std::string Pt100ParameterFragment();
std::string Pt100ChannelFragment(int channels);

inline constexpr int kPt100Points = 5;
// The reference resistors of the calibration module behind switches 17 to 21 (ohm).
inline constexpr double kPt100ReferenceOhms[kPt100Points] = {82.0, 100.0, 119.4, 138.5, 175.86};
// A four-wire reading of reference resistor p (from 1) becomes the point's
// temperature only within this share of its value. The resistors are
// precision parts read four-wire, so a sound bench lies within a few tenths
// of a per cent; 2 % (about 5 degrees) leaves room for ageing and the meter's
// range, while open leads (the overflow +9.9E37), a short (0), a reversed
// or foreign reading (negative), the neighbouring resistor (16 % and more
// away) or a meter 10 % off lie outside, and no report is filled from them.
inline constexpr double kPt100ReferenceWindow = 0.02;
bool Pt100ReferenceInWindow(int point, double ohms);

struct Pt100PointValues {
    double calU[kPt100Points] = {};   // ohm, before the channels
    double tempU[kPt100Points] = {};  // degrees C of calU
    double checkU[kPt100Points] = {}; // ohm, after the channels
};

struct Pt100ChannelResult {
    double temperature[kPt100Points] = {}; // the channel's own reading
    double deviation[kPt100Points] = {};   // reading - tempU
};

class CPt100Calibration : public CCalibrationSequence {
public:
    static constexpr uint16_t kKind = 5;
    static constexpr int32_t kChannelAveraging = 10;
    static constexpr uint32_t kSettlePauseMs = 1500;
    static constexpr double kSettledDifference = 0.005;
    // A reading that has not settled after this many pauses (a minute) ends the check.
    static constexpr int kMaxSettleReadings = 40;
    static constexpr int kMeterSwitch = 16;

    enum Result {
        kDone = 0,
        kNoConvergence = 3,
        kNoCalibrationModule = 4,
        kMeterFailed = 5,
        kUnsettled = 6,
        kImplausibleReference = 7
    };

    using CCalibrationSequence::CCalibrationSequence;

    // Everything after the start dialog; online reading is stopped on entry
    // and runs again on return.
    void Run(uint16_t newSerial, const ReportPathQuestion& askReportPath);

    // Results other than kDone end the check; every one but kNoConvergence
    // has shown its message already.
    int MeasurePoints(int channels, std::vector<Pt100ChannelResult>& results, Pt100PointValues& points);
    // True when both table markers were found and replaced.
    bool WriteReportTables(const std::string& path, int channels);
    void WriteReportValues(const std::string& path, int channels, const std::vector<Pt100ChannelResult>& results,
                           const Pt100PointValues& points);

private:
    // One four-wire reading of the reference of point p into `ohms`: kDone,
    // or kMeterFailed / kImplausibleReference (the run ended with its
    // message) when the meter failed or the reading lies outside the window.
    int MeasureReference(int point, double& ohms, const std::string& step);
    bool ReadChannel(int channel, double& celsius, const std::string& step);
};
