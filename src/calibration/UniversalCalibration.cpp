/*
 * Calibrates a universal module one input kind at a time and records the results in an HTML
 * report. Run checks the bench, gives the module its new serial, enters calibration mode, creates
 * the report and hands its path to the steps, which run in a fixed order until one fails. A
 * typical step switches a reference on, sends a first point, reads the reference with the
 * multimeter, sends that reading as a count and then reads the module back online. The steps share
 * the host's grid, the switch box and the progress display, so each sets up its own channel and
 * switches before it measures.
 */
#include "calibration/UniversalCalibration.h"

#include <cmath>

#include "bus/ModuleBus.h"
#include "instruments/KeithleyMeter.h"
#include "model/Module.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/WaitLook.h"

namespace {

constexpr uint32_t kVoltageCommand = 32;
constexpr uint32_t kCurrentCommand = 33;
constexpr uint32_t kPt100Command = 34;
constexpr uint32_t kThermoCommand = 35;
constexpr uint32_t kMillivoltCommand = 36;
constexpr uint32_t kSupplyCommand = 48;
// Meter functions and ranges are separate arguments of Measure, so kMeterAmperes and kMeter1V may
// share the value 1.
constexpr int kMeterVolts = 0;
constexpr int kMeterAmperes = 1;
constexpr int kMeter1V = 1;
constexpr int kMeter10V = 2;
constexpr int kMeter100V = 3;
constexpr int kMillivoltAttempts = 4;
// The current reference of the bench is 15 mA (0.75 of the 20 mA range); 2 %
// off it is not that reference (open loop, wrong switch or meter range).
constexpr double kCurrentReference = 0.015;
// Together with the reference this accepts 0.0147 A to 0.0153 A.
constexpr double kCurrentTolerance = 0.02;

struct VoltRange {
    const char* text;
    int extraSwitch; // 0: none
    // Counts per volt, chosen so that the end of the range gives 32767: 6553.4 * 5 and 3276.7 * 10
    // both do. A new range has to keep this relation.
    double countsFactor;
    // One million divided by the range end in volts, so a deviation in volts becomes ppm of full
    // scale: 1000000 / 5 = 200000.
    double ppmFactor;
    const char* name; // of the report markers
    // Takes two doubles in this order: the channel voltage, then the deviation in ppm.
    const char* channelFormat;
};
constexpr VoltRange kUniversalVoltRanges[] = {
    {"+-5V", 0, 6553.4, 200000, "5V", "%.4f V <br> %.0f ppm FSR"},
    {"+-10V", 23, 3276.7, 100000, "8V", "%.4f V <br> %.0f ppm FSR"},
    {"+-20V", 21, 1638.35, 50000, "16V", "%.3f V <br> %.0f ppm FSR"},
    {"+-60V", 19, 546.1166666666667, 16666.666666666668, "40V", "%.3f V <br> %.0f ppm FSR"},
};

struct UniversalSupply {
    const char* text;
    // The table values equal the voltage times 1638.4, truncated: 10 V gives 16384 (0x4000), 8 V
    // gives 13107 (0x3333).
    uint32_t parameter;
    const char* marker;
};
constexpr UniversalSupply kUniversalSupplies[] = {
    {"5V", 0x2000, "<!--5V Supply1-->"},
    {"8V", 0x3333, "<!--8V Supply1-->"},
    {"10V", 0x4000, "<!--10V Supply1-->"},
    {"12V", 0x4CCC, "<!--12V Supply1-->"},
};

struct MillivoltRange {
    const char* text;
    // Counts per volt although the range is named in millivolts: 2184466.67 * 0.015 V = 32767. The
    // meter reading is therefore multiplied in volts and scaled by 1000 for the report alone.
    double countsFactor;
    const char* name;
    const char* valueFormat;
};
constexpr MillivoltRange kUniversalMillivoltRanges[] = {
    {"+-15mV", 2184466.666666667, "12mV", "%.3f mV"}, {"+-30mV", 1092233.3333333335, "24mV", "%.3f mV"},
    {"+-60mV", 546116.6666666667, "48mV", "%.3f mV"}, {"+-125mV", 262136, "100mV", "%.2f mV"},
    {"+-250mV", 131068, "200mV", "%.2f mV"},          {"+-500mV", 65534, "400mV", "%.2f mV"},
    {"+-1000mV", 32767, "800mV", "%.2f mV"},          {"+-2000mV", 16383.5, "1600mV", "%.2f mV"},
};

// The index is also the switch number in CalibratePt100, so the order follows the wiring and not
// the temperature.
constexpr const char* kPt100Markers[] = {"<!--50 Temp-->", "<!--0 Temp-->", "<!--220 Temp-->", "<!--450 Temp-->"};

std::string Step(const char* kind, const char* what)
{
    return std::string(kind) + " " + what;
}

} // namespace

// A product that does not fit 32 bits yields 0, the same count the first calibration point uses. A
// negative value wraps to its two's complement: -1.0 V at 3276.7 is -3276, sent as 0xFFFFF334.
uint32_t ReferenceCount(double value, double countsFactor)
{
    // The steps check the reading first; a count beyond 32 bits would be undefined.
    return static_cast<uint32_t>(TruncateToInt32(value * countsFactor).value_or(0));
}

// A reading 0.001234 V below the reference at factor 100000 gives -123.4, is cut to -123 and
// returned as 123.
double DeviationByFactor(double reading, double reference, double ppmFactor)
{
    return std::fabs(std::trunc((reading - reference) * ppmFactor));
}

// The reading is brought to volts before the relative error is formed: for 0.012 V the limits are
// 11.994 mV and 12.006 mV. A zero reference or a NaN makes the comparison false, so such a reading
// is not accepted.
bool MillivoltReadingAccepted(double readingMv, double referenceVolts)
{
    return std::fabs((readingMv / 1000.0 - referenceVolts) / referenceVolts) <= 0.0005;
}

// ---------------------------------------------------------------- frame

void CUniversalCalibration::Run(uint16_t newSerial, const ReportPathQuestion& askReportPath)
{
    // Stored first because ReportSerialText reads it later, when the header is filled in.
    m_newSerial = newSerial;
    if (!CheckBench()) {
        m_host.StartOnline(EndKind(), 1);
        return;
    }
    // The order matters: calibration mode is entered after the serial has been taken, and not at
    // all if that failed. Both early exits restart online reading themselves instead of going
    // through Finish.
    if (!TakeNewSerial(newSerial) || !EnterCalibrationMode()) {
        m_host.StartOnline(EndKind(), 1);
        return;
    }
    // From here on the module is in calibration mode, so a failed check skips the report and the
    // steps but still reaches Finish.
    if (CheckFirmwareInSync()) {
        m_host.ReloadGrids();
        const std::string defaultName = DefaultReportName(newSerial, CalibrationNow());
        std::string path = askReportPath(defaultName);
        // The operator may skip choosing: the report keeps its default name.
        if (path.empty())
            path = ReportInWorkingFolder(defaultName);
        const CModule* module = Module();
        if (!module || !CopyReportTemplate(ReportTemplate(), path)) {
            Fail("Der Kalibrierbericht kann nicht angelegt werden:\n" + path, "Bericht");
        } else {
            ReportHeader header;
            header.serialText = ReportSerialText();
            header.designation = EscapeReportText(module->GetDesignation());
            header.firmware = module->GetFirmwareVersion();
            header.now = CalibrationNow();
            header.nextDateFormat = "%m.%Y";
            WriteReportHeader(path, header);
            // The outcome of the steps is not looked at here; Finish follows whether they
            // succeeded or stopped early.
            RunUnderProgress("Kalibrierung " + module->GetDesignation(), StepCount(), [&] { RunSteps(path); });
        }
    }
    Finish(EndKind());
}

std::string CUniversalCalibration::ReportTemplate() const
{
    return "Universal.html";
}

std::string CUniversalCalibration::ReportSerialText() const
{
    return platform::FormatC("UNI.%u", static_cast<unsigned>(m_newSerial));
}

// Has to match the number of NextStep calls in a complete run: 4 + 4 + 3 + 8 = 19.
int CUniversalCalibration::StepCount() const
{
    // Voltage ranges, supplies, current, PT100, thermocouple, millivolt ranges.
    return static_cast<int>(std::size(kUniversalVoltRanges) + std::size(kUniversalSupplies) + 3 +
                            std::size(kUniversalMillivoltRanges));
}

// The short-circuit ends the sequence at the first step that returns false; report values written
// before that remain.
bool CUniversalCalibration::RunSteps(const std::string& path)
{
    return CalibrateVoltageRanges(path) && CheckSupplyVoltages(path) && CalibrateCurrent(path) &&
           CalibratePt100(path) && CalibrateThermocouple(path) && CalibrateMillivoltRanges(path);
}

// ---------------------------------------------------------------- helpers

void CUniversalCalibration::SelectCalibrationChannel(int channel)
{
    // Every row is rewritten so that one channel is on at most; a channel outside 0 to 5 would
    // switch all of them off. The module is written once, after the loop.
    for (int row = 0; row < kChannels; ++row)
        m_host.SetGridText(kOnColumn, row, row == channel ? "1" : "0");
    m_host.TransferGrid();
    m_host.WriteModule();
}

void CUniversalCalibration::SetCellAndWrite(int column, int row, const std::string& text)
{
    m_host.SetGridText(column, row, text);
    m_host.TransferGrid();
    m_host.WriteModule();
}

std::optional<double> CUniversalCalibration::Measure(int function, int range, int reserved, const std::string& step)
{
    CKeithleyMeter meter(m_meterPort);
    // The settings take the reserved value before the range, the reverse of this method's own
    // parameter order.
    if (!meter.Configure({function, reserved, range})) {
        Fail("Das Multimeter lässt sich nicht einstellen."_cp, step);
        return std::nullopt;
    }
    const std::optional<double> value = Read(meter, step);
    if (value)
        meter.Release();
    return value;
}

void CUniversalCalibration::Command(uint32_t command, uint32_t parameter)
{
    SendCcpCommand(command, parameter);
}

// Goes straight to the module through the bus instead of through SendCcpCommand. The steps use it
// with command 0 and parameter 0 once their calibration commands have been sent.
void CUniversalCalibration::CommandWithoutFlag(uint32_t command, uint32_t parameter)
{
    platform::CommandPoint();
    m_bus.Ccp().SendModuleCommand(m_index, command, parameter, 0, 0, 0);
}

// The marker is written back in front of the value, so it stays in the report as an invisible HTML
// comment. Text taken from the module has to be escaped by the caller.
void CUniversalCalibration::Replace(const std::string& path, const std::string& marker, const std::string& value)
{
    ReplaceInReport(path, marker, marker + value);
}

// ---------------------------------------------------------------- steps

bool CUniversalCalibration::CalibrateVoltageRanges(const std::string& path)
{
    // The set-up belongs to the first range.
    NextStep(Step("Spannung", kUniversalVoltRanges[0].text));
    SelectCalibrationChannel(0);
    m_host.Pause(1000);
    Command(0, 0);
    for (size_t i = 0; i < std::size(kUniversalVoltRanges); ++i) {
        const VoltRange& r = kUniversalVoltRanges[i];
        const std::string step = Step("Spannung", r.text);
        if (i > 0)
            NextStep(step);
        SetCellAndWrite(kRangeColumn, 0, r.text);
        if (!FindSwitches(step))
            return false;
        // First point: with switches 22 and 29 on and time to settle, the voltage command is sent
        // with count 0.
        m_switches.AllOff();
        On(22);
        On(29);
        m_host.Pause(2000);
        Command(kVoltageCommand, 0);
        m_host.Pause(2500);
        // Switch 29 opens before 17 closes, so the first point and the reference are not connected
        // together.
        Off(29);
        On(17);
        if (r.extraSwitch != 0) {
            On(25);
            On(r.extraSwitch);
        }
        m_host.Pause(4000);
        const std::optional<double> v = Measure(kMeterVolts, kMeter100V, 0, step);
        if (!v)
            return false;
        const std::string name = r.name;
        // Checked before the count is formed, because ReferenceCount would turn an unusable
        // reading into 0.
        if (!CheckReferenceReading(*v, r.countsFactor, "Kanal 1", "V", step))
            return false;
        Replace(path, "<!--" + name + " Keithley-->", platform::FormatC(" %s V", platform::FormatC("%f", *v).c_str()));
        // Second point: the count comes from the measured voltage, not the nominal one. In the
        // +-60V range 40 V * 546.1167 = 21844.67 is sent as 21844.
        Command(kVoltageCommand, ReferenceCount(*v, r.countsFactor));
        CommandWithoutFlag(0, 0);
        m_host.StartOnline(kKind, 20);
        m_host.Pause(1000);
        const double reading = m_host.LiveValueNumber(0);
        // The deviation compares the module with the meter reading of the same reference, so an
        // inexact reference does not count as a module error.
        Replace(path, "<!--" + name + " Kanal1-->",
                " " + platform::FormatC(r.channelFormat, reading, DeviationByFactor(reading, *v, r.ppmFactor)));
        m_host.StopOnline();
        m_switches.AllOff();
    }
    return true;
}

bool CUniversalCalibration::CheckSupplyVoltages(const std::string& path)
{
    SelectCalibrationChannel(0);
    SetCellAndWrite(kRangeColumn, 0, "+-20V");
    for (const UniversalSupply& s : kUniversalSupplies) {
        const std::string step = Step("Sensorversorgung", s.text);
        NextStep(step);
        SetCellAndWrite(kSupplyColumn, 0, s.text);
        if (!FindSwitches(step))
            return false;
        m_switches.AllOff();
        On(24);
        On(22);
        m_host.Pause(2000);
        Command(kSupplyCommand, s.parameter);
        const std::optional<double> v = Measure(kMeterVolts, kMeter100V, 0, step);
        if (!v)
            return false;
        // The supply is recorded without comparing it with a limit in this step.
        Replace(path, s.marker, platform::FormatC("%.2f V", *v));
        CommandWithoutFlag(0, 0);
        m_switches.AllOff();
    }
    SetCellAndWrite(kSupplyColumn, 0, "AUS");
    return true;
}

bool CUniversalCalibration::CalibrateCurrent(const std::string& path)
{
    const std::string step = "Strom +-20mA";
    NextStep(step);
    SelectCalibrationChannel(1);
    if (!FindSwitches(step))
        return false;
    m_switches.AllOff();
    On(18);
    On(20);
    m_host.Pause(2000);
    Command(kCurrentCommand, 0);
    m_host.Pause(2500);
    // Switches 18 and 20 stay on from the first point; 16 is added to bring in the reference
    // current.
    On(16);
    m_host.Pause(4000);
    const std::optional<double> amperes = Measure(kMeterAmperes, 0, 1, step);
    if (!amperes)
        return false;
    if (!CheckReading(*amperes, kCurrentReference * (1.0 - kCurrentTolerance),
                      kCurrentReference * (1.0 + kCurrentTolerance), "Kanal 2", "A", step))
        return false;
    Replace(path, "<!--Strom Keithley-->", platform::FormatC("%f mA", *amperes * 1000.0));
    // 32767 counts per 20 mA.
    Command(kCurrentCommand, ReferenceCount(*amperes, 1638350.0));
    m_host.Pause(3500);
    CommandWithoutFlag(0, 0);
    m_host.Pause(1000);
    m_host.StartOnline(kKind, 20);
    m_host.Pause(1000);
    Replace(path, "<!--Strom Modul-->", EscapeReportText(m_host.LiveValueText(1)));
    m_host.StopOnline();
    m_switches.AllOff();
    return true;
}

bool CUniversalCalibration::CalibratePt100(const std::string& path)
{
    const std::string step = "PT100";
    NextStep(step);
    SelectCalibrationChannel(2);
    if (!FindSwitches(step))
        return false;
    m_switches.AllOff();
    On(0);
    m_host.Pause(3000);
    // No meter is involved here: the two points are fixed, parameter 0 at switch 0 and 0xFFFF at
    // switch 3.
    Command(kPt100Command, 0);
    m_host.Pause(5000);
    Off(0);
    On(3);
    m_host.Pause(3000);
    Command(kPt100Command, 0xFFFF);
    m_host.Pause(5000);
    Off(3);
    CommandWithoutFlag(0, 0);
    m_host.Pause(1000);
    // Goes through all four switches again, one at a time, and records what the calibrated channel
    // shows for each.
    for (int p = 0; p < 4; ++p) {
        On(p);
        m_host.Pause(3000);
        m_host.StartOnline(kKind, 10);
        m_host.Pause(2000);
        Replace(path, kPt100Markers[p], EscapeReportText(m_host.LiveValueText(2)));
        m_host.StopOnline();
        Off(p);
        m_host.Pause(3000);
    }
    m_switches.AllOff();
    return true;
}

// The path is unnamed because this step writes nothing to the report. It sends a single point with
// parameter 0 and has no second one.
bool CUniversalCalibration::CalibrateThermocouple(const std::string&)
{
    NextStep("Thermoelement");
    SelectCalibrationChannel(3);
    if (!FindSwitches("Thermoelement"))
        return false;
    m_switches.AllOff();
    On(5);
    On(7);
    m_host.Pause(5000);
    Command(kThermoCommand, 0);
    m_host.Pause(3500);
    CommandWithoutFlag(0, 0);
    m_host.Pause(4000);
    m_host.StartOnline(kKind, 10);
    m_host.Pause(2000);
    m_host.StopOnline();
    m_switches.AllOff();
    return true;
}

bool CUniversalCalibration::CalibrateMillivoltRanges(const std::string& path)
{
    NextStep(Step("Millivolt", kUniversalMillivoltRanges[0].text));
    SelectCalibrationChannel(4);
    m_host.Pause(1000);
    if (!FindSwitches(Step("Millivolt", kUniversalMillivoltRanges[0].text)))
        return false;
    m_switches.AllOff();
    for (size_t i = 0; i < std::size(kUniversalMillivoltRanges); ++i) {
        const MillivoltRange& r = kUniversalMillivoltRanges[i];
        const std::string step = Step("Millivolt", r.text);
        if (i > 0)
            NextStep(step);
        // Ranges use switches 8 to 15 in table order: +-15mV takes 8, +-2000mV takes 15.
        // Reordering the table would connect the wrong references.
        const int referenceSwitch = 8 + static_cast<int>(i);
        SetCellAndWrite(kRangeColumn, 4, r.text);
        On(5);
        On(7);
        On(31);
        m_host.Pause(12000);
        Command(kMillivoltCommand, 0);
        CommandWithoutFlag(0, 0);
        Off(7);
        On(referenceSwitch);
        m_host.Pause(2000);
        const bool last = i + 1 == std::size(kUniversalMillivoltRanges);
        // The last range reaches 2 V, beyond the 1 V meter range, so it is measured in the 10 V
        // range.
        const std::optional<double> v = Measure(kMeterVolts, last ? kMeter10V : kMeter1V, 0, step);
        if (!v)
            return false;
        if (!CheckReferenceReading(*v, r.countsFactor, "Kanal 5", "V", step))
            return false;
        const std::string name = r.name;
        Replace(path, "<!--" + name + " Keithley-->", platform::FormatC(r.valueFormat, *v * 1000.0));
        const uint32_t count = ReferenceCount(*v, r.countsFactor);
        double reading = 0.0;
        // The same count is sent up to four times, until the module reads within tolerance.
        // Running out of attempts does not fail the step; the last reading goes into the report.
        for (int attempt = 0; attempt < kMillivoltAttempts; ++attempt) {
            Command(kMillivoltCommand, count);
            CommandWithoutFlag(0, 0);
            m_host.StartOnline(kKind, 20);
            m_host.Pause(4000);
            // Takes the leading number of the displayed text, in millivolts, while the reference
            // it is compared with is in volts.
            reading = platform::ParseLeadingDouble(m_host.LiveValueText(4));
            m_host.StopOnline();
            if (MillivoltReadingAccepted(reading, *v))
                break;
        }
        Replace(path, "<!--" + name + " Modul-->", platform::FormatC(r.valueFormat, reading));
        Off(referenceSwitch);
        m_switches.AllOff();
    }
    return true;
}
