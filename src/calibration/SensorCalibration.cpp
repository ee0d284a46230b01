/*
 * Calibrates or verifies one channel of a sensor module against a multimeter and writes the
 * results into an HTML report. Run prepares the module and the report, then drives two steps: the
 * 4 V step adjusts zero and gain unless only values are wanted and compares the module's reading
 * with the meter's, and the supply step only measures. Both load the grid first and set their
 * switches starting from all off; the second runs only when the first returned true.
 */
#include "calibration/SensorCalibration.h"

#include <cmath>

#include "bus/ModuleBus.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"

namespace {

constexpr int32_t kDirectVoltage = 0;
constexpr int32_t kHundredVoltRange = 3;
constexpr double kPpmPerVolt = 250000.0; // 1e6 / 4 V
constexpr double kGainSteps = 13107.0;   // 65535 / 5 V
// The 4 V reference of the calibration module; a reading more than 2 % away
// is not that reference (open input, wrong switch or meter range) and never
// becomes the gain: the module's own gain error is a small fraction of that.
constexpr double kReferenceVolts = 4.0;
// With 4 V this accepts 3.92 V to 4.08 V.
constexpr double kReferenceTolerance = 0.02;

} // namespace

// The sign is dropped and the result cut to whole ppm: 3.999 V against 4.0 V gives 250. The tiny
// addend lifts values just short of a whole number before the cut.
double SensorDeviationPpm(double moduleVolts, double meterVolts)
{
    // The readings are decimal texts: 4.0001 - 4.0 is 24.99999... ppm in binary, 25 as written.
    return std::trunc(std::fabs((moduleVolts - meterVolts) * kPpmPerVolt) + 1e-6);
}

// 4.0 V becomes 4.0 * 13107 = 52428, and 5 V reaches the top value 65535.
uint32_t SensorGainParameter(double volts)
{
    // The comparison below is negated so that NaN also ends as 0; converting it to an integer
    // would be undefined.
    const double steps = volts * kGainSteps;
    // A reading outside the command's 16 bits cannot be meant: clamp.
    if (!(steps > 0.0))
        return 0;
    return steps >= 65535.0 ? 65535u : static_cast<uint32_t>(steps);
}

void CSensorCalibration::Run(uint16_t newSerial, bool valuesOnly, const ReportPathQuestion& askReportPath)
{
    const CModule* module = Module();
    if (!module || !CheckBench()) {
        m_host.StartOnline(kKind, 1);
        return;
    }
    // The order matters: calibration mode is entered only once the serial number was taken. Either
    // failure restarts online reading before leaving, as no report exists yet.
    if (!TakeNewSerial(newSerial, SerialChange::Command, kSensorCalibHeaderAddress) || !EnterCalibrationMode()) {
        m_host.StartOnline(kKind, 1);
        return;
    }
    m_host.ReloadGrids();
    const std::time_t now = CalibrationNow();
    const std::string suggested = DefaultReportName(newSerial, now);
    // An empty answer does not cancel the run; the suggested name in the working folder is used
    // instead.
    std::string path = askReportPath(suggested);
    if (path.empty())
        path = ReportInWorkingFolder(suggested);
    const std::string designation = module->GetDesignation();
    if (!CopyReportTemplate("SensorQJ.html", path)) {
        Fail("Der Kalibrierbericht kann nicht angelegt werden.", "Bericht");
        Finish(kKind);
        return;
    }
    ReportHeader header;
    header.serialText = platform::FormatC("A%i.%i", 1, static_cast<int>(newSerial));
    header.designation = EscapeReportText(designation);
    header.firmware = module->GetFirmwareVersion();
    header.now = now;
    header.nextDateFormat = "%m.%Y";
    WriteReportHeader(path, header);
    ReplaceInReport(path, "<!--MeasureChannelTitle-->",
                    platform::FormatC("%s von 1 Me&szlig;bereich/<span style=\"font-style: italic; font-weight: "
                                      "normal;\">%s of 1 measurement range</span><br>",
                                      valuesOnly ? "&Uuml;berpr&uuml;fung" : "Kalibrierung",
                                      valuesOnly ? "Verification" : "Calibration"));
    if (BehavesLike(designation, ModuleKind::AnalogSensor, KindAspect::Capabilities))
        RunUnderProgress((valuesOnly ? "Überprüfung "_cp : "Kalibrierung ") + designation, 2, [&] {
            // The total of 2 above matches the one NextStep call in each of these two functions,
            // so keep them in line when adding a step.
            if (RunFourVoltStep(path, 1, valuesOnly))
                RunSupplyStep(path, 1);
        });
    Finish(kKind, valuesOnly ? "Checking Done" : "Calibration Done");
}

void CSensorCalibration::PrepareGrid()
{
    // Electrical and physical range 0..5 V, so the module reads volts.
    static const char* const kRange[4] = {"0", "5", "0", "5"};
    // Four neighbouring columns of row 0, in the order of the array.
    for (int i = 0; i < 4; ++i)
        m_host.SetGridText(kFirstRangeColumn + i, 0, kRange[i]);
    // The texts must be transferred before the module is written, or the write would not carry
    // them.
    m_host.TransferGrid();
    m_host.WriteModule();
}

// Sends one correction and waits on the write flag. False means the caller must leave its step at
// once, with m_aborted set for the rest of the run.
bool CSensorCalibration::Adjust(uint32_t command, uint32_t parameter)
{
    SendCcpCommand(command, parameter);
    if (WaitForModuleWriteFlag(m_bus, m_master, m_index, kSensorCalibHeaderAddress))
        return true;
    // The flag's message has been shown; no further correction on a module that did not take this one.
    m_aborted = true;
    return false;
}

bool CSensorCalibration::RunFourVoltStep(const std::string& path, int channel, bool valuesOnly)
{
    static const char* const kStep = "Referenz 4V";
    NextStep(kStep);
    PrepareGrid();
    if (!FindSwitches(kStep))
        return false;
    m_switches.AllOff();
    // Zero is adjusted before the reference is switched on, since the gain correction further down
    // builds on it. Verification skips both corrections and leaves the module's adjustment as it
    // is.
    if (!valuesOnly) {
        m_switches.Switch(kZeroSwitch, 1);
        m_host.Pause(2000);
        if (!Adjust(kAdjustCommand, 0))
            return false;
        m_host.Pause(2000);
        m_switches.Switch(kZeroSwitch, 0);
    }
    for (int n : kReferenceSwitches)
        m_switches.Switch(n, 1);
    m_host.Pause(4000);
    double volts = 0.0;
    if (!MeasureOnce({kDirectVoltage, 1, kHundredVoltRange}, 0, volts, kStep))
        return false;
    // Only a reading that is about to become the gain has to lie in the window; verification
    // records whatever the meter shows.
    if (!valuesOnly && !CheckReading(volts, kReferenceVolts * (1.0 - kReferenceTolerance),
                                     kReferenceVolts * (1.0 + kReferenceTolerance),
                                     platform::FormatC("Kanal %d", channel), "V", kStep))
        return false;
    // The marker is written back in front of the value, so it stays in the report.
    ReplaceInReport(path, "<!--4V Keithley-->", "<!--4V Keithley-->" + platform::FormatC(" %f V", volts));
    if (!valuesOnly) {
        // The gain comes from the voltage the meter measured, not from the nominal 4 V, so the
        // reference's own small error does not enter the module.
        if (!Adjust(kAdjustCommand, SensorGainParameter(volts)))
            return false;
        m_host.Pause(4000);
        // Sent directly and not through Adjust, so no write flag is awaited here; the pause
        // follows instead.
        SendCcpCommand(0, 0);
        m_host.Pause(2000);
    }
    // Online reading is started only now, after any correction, so the value compared below
    // already reflects it. The reference switches are still on from the meter's reading.
    m_host.StartOnline(kPreciseKind, kReadingAveraging);
    m_host.Pause(1000);
    // Channels count from 1 here, live values from 0. The text itself goes into the report, and
    // its leading number into the deviation.
    const std::string text = m_host.LiveValueText(channel - 1);
    const double ppm = SensorDeviationPpm(platform::ParseLeadingDouble(text), volts);
    const std::string marker = platform::FormatC("<!--4V Kanal%i-->", channel);
    ReplaceInReport(path, marker,
                    marker + " " + EscapeReportText(text) + " <br> " + platform::FormatC("%.0f ppm FSR", ppm));
    m_host.StopOnline();
    m_switches.AllOff();
    return true;
}

// Measures the supply voltage with the meter and reports it with two decimals. No limit is checked
// and nothing is adjusted, so it runs the same way in calibration and verification.
bool CSensorCalibration::RunSupplyStep(const std::string& path, int channel)
{
    static const char* const kStep = "Sensorversorgung";
    NextStep(kStep);
    PrepareGrid();
    if (!FindSwitches(kStep))
        return false;
    m_switches.AllOff();
    m_switches.Switch(kSupplySwitch, 1);
    m_host.Pause(2000);
    double volts = 0.0;
    if (!MeasureOnce({kDirectVoltage, 1, kHundredVoltRange}, 0, volts, kStep))
        return false;
    const std::string marker = platform::FormatC("<!--Supply%i-->", channel);
    ReplaceInReport(path, marker, marker + platform::FormatC("%.2f V", volts));
    m_switches.AllOff();
    return true;
}
