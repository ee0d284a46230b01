/*
 * Checks the temperature channels of a Pt100 module against switched reference resistors and
 * writes the results into an HTML report. Run takes the new serial number, enters calibration
 * mode, prepares the report and then lets MeasurePoints work through the resistors. For each
 * resistor the measured ohms become a reference temperature, the channels are read against it, and
 * the resistor is measured once more. The report is built in two passes: table fragments with
 * numbered comment markers go in before measuring, and values are put behind those markers only
 * after a complete run. Marker texts in the fragments and in WriteReportValues must therefore
 * match exactly.
 */
#include "calibration/Pt100Calibration.h"

#include <cmath>

#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"

namespace {

constexpr uint32_t IDS_CALIBRATION_FAILED = 61378;
constexpr uint32_t IDS_PT100_ERROR = 61377;

// Used directly only by the branch below 100 ohm. The closed form above it holds the same values
// multiplied out: 0.39082 is kR0 * kA, 0.000231 is -4 * kR0 * kB, and -8658.008658 is 1 / (2 * kR0
// * kB). A change here must be carried over there.
constexpr double kR0 = 100.0;
constexpr double kA = 3.9082e-3;
constexpr double kB = -5.775e-7;
constexpr double kC = -4.183e-12;
// In degrees Celsius: the iteration ends once a step moves the temperature by no more than this.
constexpr double kNewtonStep = 0.0005;
// Newton's method converges in a handful of steps on the resistor range; a
// run beyond this counts as not converged.
constexpr int kMaxNewtonSteps = 100;
// In degrees Celsius; it sets both the colour of a reading and the permitted range printed in the
// report, so the two agree.
constexpr double kColourLimit = 0.1;

constexpr int kPlainSwitches = 32;
constexpr uint32_t kMeterPauseMs = 1000;
constexpr int32_t kFourWire = 2;
constexpr int32_t kResistanceRange = 1000;

std::string Repeat(const char* format, int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += platform::FormatC(format, i);
    return s;
}

} // namespace

// Inverts the resistance curve: a quadratic root from 100 ohm upwards, Newton's method below,
// where the curve has a fourth-order term. False means no usable temperature; celsius may then
// hold NaN from the upper branch or be left untouched by the lower one.
bool Pt100ReferenceTemperature(double ohms, double& celsius)
{
    if (ohms >= kR0) {
        // (sqrt(a^2 + x) - a) written as x / (sqrt(a^2 + x) + a): the same root, exactly 0 at 100 ohm.
        const double x = 0.000231 * (100.0 - ohms);
        // For 138.5 ohm x is -0.0088935 and the result is about 99.99 °C. Above roughly 761 ohm
        // the root's argument turns negative and gives NaN, which the next line turns into false.
        celsius = x / (std::sqrt(0.39082 * 0.39082 + x) + 0.39082) * (-8658.008658008659) + 0.0; // no -0
        return std::isfinite(celsius);
    }
    // Starting at 0 °C, 80 ohm gives f = 20 and f1 = 0.39082, so the first step lands at about
    // -51.17 °C and later steps refine it.
    double t = 0.0;
    for (int step = 0; step < kMaxNewtonSteps; ++step) {
        // The resistance at t minus the wanted one; f1 and f2 are its first and second derivatives
        // and must follow any change to this formula.
        const double f = kR0 * (1.0 + kA * t + kB * t * t + kC * (t - 100.0) * t * t * t) - ohms;
        const double f1 = kR0 * (kA + 2.0 * kB * t + kC * (4.0 * t * t * t - 300.0 * t * t));
        const double f2 = kR0 * (2.0 * kB + kC * (12.0 * t * t - 600.0 * t));
        // Stops before dividing by a zero slope, and where the usual convergence condition |f * f2
        // / f1²| < 1 does not hold. The finite test also catches a NaN input, which fails the 100
        // ohm comparison and so arrives here.
        if (f1 == 0.0 || std::fabs(f * f2 / (f1 * f1)) >= 1.0 || !std::isfinite(f))
            return false;
        const double next = t - f / f1;
        const bool done = std::fabs(next - t) <= kNewtonStep;
        t = next;
        if (done) {
            celsius = t;
            return true;
        }
    }
    return false;
}

// Points count from 1; any other number is refused before it can index the table. The window is a
// share of the nominal value, with the same bounds MeasureReference applies.
bool Pt100ReferenceInWindow(int point, double ohms)
{
    if (point < 1 || point > kPt100Points)
        return false;
    const double nominal = kPt100ReferenceOhms[point - 1];
    return InReadingWindow(ohms, nominal * (1.0 - kPt100ReferenceWindow), nominal * (1.0 + kPt100ReferenceWindow));
}

// Run takes a result of 0 as a module it cannot calibrate.
int Pt100CalibrationChannelCount(const std::string& designation)
{
    return DesignationCount(designation, {8, 16});
}

// Red only beyond the limit, in either direction: 0.15 °C off is red, 0.05 °C off is black. The
// comparison uses the unrounded values, not the two decimals printed.
const char* Pt100ReadingColour(double measured, double reference)
{
    return std::fabs(measured - reference) > kColourLimit ? "#ff0000" : "#000000";
}

// Opens the table and leaves it open; Pt100ChannelFragment closes it, so the two belong in the
// report in this order. Each cell carries a marker such as CalU 1 for its later value.
std::string Pt100ParameterFragment()
{
    std::string s;
    s += "<table style=\"vertical-align: top; text-align: center; width: 590px;\" border=\"1\" cellpadding=\"2\" "
         "cellspacing=\"2\">\n";
    s += "<col><col span=\"4\" width=\"100\">\n";
    s += "<tbody>\n<tr>\n";
    s += "<tr style=\"background-color: rgb(192, 192, 192);\">\n";
    s += "<td style=\"text-align: left;\">Kalibrierwiderstand/<br><span style=\"font-style: italic;\">calibration "
         "resistor</span></td>\n";
    s += "<td style=\"width: 80px;\">&Omega;</td>\n";
    s += Repeat("<td><!--CalU %u--><br></td>\n", 1, kPt100Points);
    s += "</tr>";
    s += "<tr style=\"background-color: rgb(170, 170, 170);\">";
    s += "<td style=\"text-align: left;\">Temperatur nach/<br>\n";
    s += "<span style=\"font-style: italic;\">Temperature according to</span><br>EN60751+A2:1995 "
         "<br>T<sub>ist</sub></td>\n";
    s += "<td>°C</td>\n"_cp;
    s += Repeat("<td><!--TempU %u--><br></td>\n", 1, kPt100Points);
    s += "</td>\n";
    s += "<tr style=\"background-color: rgb(192, 192, 192);\">\n";
    s += "<td style = \"text-align: left;\">Vergleichsmesswert/<br> <span style=\"font-style: italic;\"> Compare "
         "measure value</span></td>\n";
    s += "<td>&Omega;</td>\n";
    s += Repeat("<td><!--CheckU %u--> </td>", 1, kPt100Points);
    s += "</td>\n";
    s += "<tr style=\"background-color: rgb(170, 170, 170);\">\n";
    s += "<td style = \"text-align: left;\">Zul. Messwert/<br> <span style=\"font-style: italic;\"> Allow. "
         "Reading</span></td>\n";
    s += "<td>°C</td>\n"_cp;
    s += Repeat("<td><!--dRange %u--> </td>", 1, kPt100Points);
    s += "</tr>";
    return s;
}

std::string Pt100ChannelFragment(int channels)
{
    std::string s;
    s += "<tr style=\"background-color: rgb(192, 192, 192);\">\n";
    s += platform::FormatC("<td colspan=\"%u\">Gemessene Temperatur /<span style=\"font-style: italic;\"> Measured "
                           "temperature </span>T<sub>mess</sub></td>\n",
                           10u);
    s += "</tr>\n";
    s += "<tr style=\"background-color: rgb(192, 192, 192);\">\n";
    for (int c = 1; c <= channels; ++c) {
        s += c % 2 ? "<tr>\n" : "<tr style=\"background-color: rgb(240, 240, 240);\"\n>";
        s += platform::FormatC(
            "<td style = \"text-align: left;\">Kanal%u/<span style=\"font-style: italic;\">Channel%u</span></td>\n", c,
            c);
        s += "<td>°C</td>\n"_cp;
        // The point comes first in the marker, then the channel: Temp2 5 is point 2 of channel 5.
        // WriteReportValues builds the same text.
        for (int p = 1; p <= kPt100Points; ++p)
            s += platform::FormatC("<td><!--Temp%u %u--><br></td>\n", p, c);
        s += "</tr>\n";
    }
    s += "</tbody>\n";
    s += "</table>\n";
    return s;
}

// ---------------------------------------------------------------- sequence

void CPt100Calibration::Run(uint16_t newSerial, const ReportPathQuestion& askReportPath)
{
    // Without a module the count stays 0, so the pointer is not used past the next check.
    const CModule* module = Module();
    const int channels = module ? Pt100CalibrationChannelCount(module->GetDesignation()) : 0;
    if (channels == 0 || !CheckBench()) {
        m_host.StartOnline(kKind, 1);
        return;
    }
    // The serial number comes first; if it is not taken, calibration mode is not entered. Once
    // both have succeeded, every way out goes through Finish instead of a plain StartOnline.
    if (!TakeNewSerial(newSerial) || !EnterCalibrationMode()) {
        m_host.StartOnline(kKind, 1);
        return;
    }
    m_host.ReloadGrids();
    // Taken once, so the proposed file name and the report header carry the same time.
    const std::time_t now = CalibrationNow();
    const std::string path = askReportPath(DefaultReportName(newSerial, now));
    if (path.empty()) {
        // Nothing to document: the module goes back to its own configuration.
        Finish(kKind, nullptr);
        return;
    }
    if (!CopyReportTemplate("PT100.html", path)) {
        Fail("Der Kalibrierbericht kann nicht angelegt werden.", "Bericht");
        Finish(kKind, nullptr);
        return;
    }
    ReportHeader header;
    // Channel count and serial number: 8 channels with serial 1234 give P8.1234.
    header.serialText = platform::FormatC("P%u.%u", static_cast<unsigned>(channels), static_cast<unsigned>(newSerial));
    header.designation = EscapeReportText(module->GetDesignation());
    header.firmware = module->GetFirmwareVersion();
    header.now = now;
    header.nextDateFormat = "%m.%Y";
    WriteReportHeader(path, header);
    WriteReportTables(path, channels);

    std::vector<Pt100ChannelResult> results;
    Pt100PointValues points;
    int result = kDone;
    // One step for each point plus one for each of its channels, matching the NextStep calls in
    // MeasurePoints: 8 channels make 9 steps a point.
    RunUnderProgress("Kalibrierung " + module->GetDesignation(), kPt100Points * (1 + channels),
                     [&] { result = MeasurePoints(channels, results, points); });
    // Asked before the result, since a stopped run may still return any code.
    if (Cancelled()) {
        // The early end below; no values of a run the user stopped.
    } else if (result == kDone) {
        WriteReportValues(path, channels, results, points);
    } else if (result == kNoConvergence) {
        // MeasurePoints returns this code without a message of its own, so it is shown here, after
        // the progress display has ended. An unsettled channel, by contrast, was already reported
        // by ReadChannel.
        m_aborted = true;
        m_progress.End();
        platform::ShowMessage(platform::FormatC(platform::LoadStringResource(IDS_CALIBRATION_FAILED).c_str(), result),
                              platform::LoadStringResource(IDS_PT100_ERROR), platform::MB_OK | platform::MB_ICONERROR);
    }
    // A whole check says so, and where its report is.
    Finish(kKind, "Die Prüfung ist beendet."_cp);
}

// Reads one channel until two successive values differ by no more than kSettledDifference, or the
// readings run out. Channels count from 1, switches and live values from 0. celsius receives the
// last reading even when the result is false.
bool CPt100Calibration::ReadChannel(int channel, double& celsius, const std::string& step)
{
    m_switches.Switch(channel - 1, 1);
    m_host.StartOnline(kKind, kChannelAveraging);
    // Stands in as the value before the first reading, so a reading away from -100 needs at least
    // a second one to settle.
    double measured = -100.0;
    bool settled = false;
    for (int reading = 0; reading < kMaxSettleReadings && !settled; ++reading) {
        m_host.Pause(kSettlePauseMs);
        const double previous = measured;
        measured = platform::ParseLeadingDouble(m_host.LiveValueText(channel - 1));
        settled = std::fabs(measured - previous) <= kSettledDifference;
    }
    // Going offline and opening the switch come before the check of settled, so an unsettled
    // channel is not left connected.
    m_host.StopOnline();
    m_switches.Switch(channel - 1, 0);
    if (!settled)
        Fail(platform::FormatC("Der Messwert von Kanal %d kommt nicht zur Ruhe.", channel), step);
    celsius = measured;
    return settled;
}

// Stops at the first failure and returns its code; results and points are then only partly filled,
// which is why Run writes values only for kDone.
int CPt100Calibration::MeasurePoints(int channels, std::vector<Pt100ChannelResult>& results, Pt100PointValues& points)
{
    if (!FindSwitches("Kalibrierhardware"))
        return kNoCalibrationModule;
    results.assign(static_cast<size_t>(channels), Pt100ChannelResult{});
    // Starts from a known state, with no channel switch left closed from earlier.
    for (int n = 0; n < kPlainSwitches; ++n)
        m_switches.Switch(n, 0);
    for (int p = 1; p <= kPt100Points; ++p) {
        const std::string step = platform::FormatC("Messpunkt %d", p);
        NextStep(step);
        const int resistor = kMeterSwitch + p;
        m_switches.Switch(resistor, 1);
        // The meter is connected only while the resistor is measured; it is switched off before
        // the channels are read and on again for the closing measurement.
        m_switches.Switch(kMeterSwitch, 1);
        if (const int r = MeasureReference(p, points.calU[p - 1], step); r != kDone)
            return r;
        if (!Pt100ReferenceTemperature(points.calU[p - 1], points.tempU[p - 1]))
            return kNoConvergence;
        m_switches.Switch(kMeterSwitch, 0);
        for (int c = 1; c <= channels; ++c) {
            Pt100ChannelResult& r = results[static_cast<size_t>(c - 1)];
            const std::string channelStep = step + platform::FormatC(", Kanal %d", c);
            NextStep(channelStep);
            if (!ReadChannel(c, r.temperature[p - 1], channelStep))
                return kUnsettled;
            // Positive when the channel reads too high: 100.05 against 99.99 gives 0.06.
            r.deviation[p - 1] = r.temperature[p - 1] - points.tempU[p - 1];
        }
        m_switches.Switch(kMeterSwitch, 1);
        // The same resistor again after all channels, held to the same window around its nominal
        // value. It is reported beside the first value but does not enter the reference
        // temperature.
        if (const int r = MeasureReference(p, points.checkU[p - 1], step); r != kDone)
            return r;
        m_switches.Switch(kMeterSwitch, 0);
        m_switches.Switch(resistor, 0);
    }
    return kDone;
}

// Separates a failed measurement from a value outside the window around the nominal resistance. In
// the second case ohms already holds the rejected value.
int CPt100Calibration::MeasureReference(int point, double& ohms, const std::string& step)
{
    if (!MeasureOnce({kFourWire, 1, kResistanceRange}, kMeterPauseMs, ohms, step))
        return kMeterFailed;
    const double nominal = kPt100ReferenceOhms[point - 1];
    if (!CheckReading(ohms, nominal * (1.0 - kPt100ReferenceWindow), nominal * (1.0 + kPt100ReferenceWindow),
                      platform::FormatC("Referenzwiderstand %d", point), "Ohm", step))
        return kImplausibleReference;
    return kDone;
}

bool CPt100Calibration::WriteReportTables(const std::string& path, int channels)
{
    static const char* const kParameters = "<!--Calibration parameters-->";
    static const char* const kChannels = "<!--Calibration channels-->";
    // Both markers are looked for before either is replaced, so a template lacking one is left
    // unchanged.
    if (!ReportHasMarker(path, kParameters) || !ReportHasMarker(path, kChannels))
        return false;
    return ReplaceInReport(path, kParameters, Pt100ParameterFragment()) &&
           ReplaceInReport(path, kChannels, Pt100ChannelFragment(channels));
}

// Needs the tables from WriteReportTables, since the markers sought here come from its fragments.
void CPt100Calibration::WriteReportValues(const std::string& path, int channels,
                                          const std::vector<Pt100ChannelResult>& results,
                                          const Pt100PointValues& points)
{
    for (int p = 1; p <= kPt100Points; ++p) {
        const int i = p - 1;
        const auto marker = [p](const char* name) { return platform::FormatC("<!--%s %u-->", name, p); };
        // The marker is written back in front of its value, so it stays in the report. Its closing
        // characters keep point 1 from matching point 10.
        ReplaceInReport(path, marker("CalU"), marker("CalU") + platform::FormatC(" %.3f", points.calU[i]));
        ReplaceInReport(path, marker("CheckU"), marker("CheckU") + platform::FormatC(" %.3f", points.checkU[i]));
        ReplaceInReport(path, marker("TempU"), marker("TempU") + platform::FormatC(" %.2f", points.tempU[i]));
        // A reference of 50 °C prints 49.90..50.10.
        ReplaceInReport(path, marker("dRange"),
                        marker("dRange") + platform::FormatC(" %.2f..%.2f", points.tempU[i] - kColourLimit,
                                                             points.tempU[i] + kColourLimit));
        // The second condition keeps the index inside results should it hold fewer channels than
        // asked for.
        for (int c = 1; c <= channels && c <= static_cast<int>(results.size()); ++c) {
            const Pt100ChannelResult& r = results[static_cast<size_t>(c - 1)];
            const std::string m = platform::FormatC("<!--Temp%u %u-->", p, c);
            ReplaceInReport(path, m,
                            m + platform::FormatC(" <font color=%s> %.2f",
                                                  Pt100ReadingColour(r.temperature[i], points.tempU[i]),
                                                  r.temperature[i]));
        }
    }
}
