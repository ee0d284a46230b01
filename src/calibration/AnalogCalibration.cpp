/*
 * Calibrates or verifies the analog inputs and sensor supplies of one measuring module against a
 * bench multimeter and writes the results into an HTML report. Run checks the bench, takes the
 * serial number and report path, enters calibration mode and hands the work to RunSteps, which
 * copies the template, fills in the header and goes through ranges and then supplies. A full
 * calibration passes over the ranges twice: phase 1 only corrects, phase 2 corrects again and
 * fills in the report; a verification does phase 2 alone, without corrections. Each range or
 * supply is set in the host's grid, written to the module, routed through numbered relays and
 * measured. The relay state is shared between steps, so the switching order matters, above all for
 * the P family.
 */
#include "calibration/AnalogCalibration.h"

#include <cmath>
#include <vector>

#include "bus/ModuleBus.h"
#include "instruments/KeithleyMeter.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/WaitLook.h"

namespace {

// One input range. The grid text selects it on the module, while the report name is separate and
// may differ: the +-10V range is reported under the 8V markers.
struct Range {
    const char* gridText;
    double fullScale;
    const char* name; // of the report markers
    int meterRange;   // 0: 0.1 V, 1: 1 V, 2: 10 V, 3: 100 V
    // The live value of such a range is taken as millivolts and scaled to volts before comparison.
    // It also decides whether relay 16 stays off in the millivolt family.
    bool millivolt;
};

// The order is tied to the relay tables in CalibrateRanges, which are indexed by position modulo
// 4. Moving or inserting a row would route the wrong reference to a range.
constexpr Range kVoltRanges[] = {
    {"+-5V", 5.0, "5V", 3, false},
    {"+-10V", 10.0, "8V", 3, false},
    {"+-20V", 20.0, "16V", 3, false},
    {"+-60V", 60.0, "40V", 3, false},
};
constexpr Range kMillivoltRanges[] = {
    {"+-25mV", 0.025, "25mV", 0, true}, {"+-100mV", 0.1, "100mV", 0, true}, {"+-500mV", 0.5, "500mV", 1, true},
    {"+-1000mV", 1.0, "1V", 1, true},   {"+-5V", 5.0, "5V", 2, false},      {"+-10V", 10.0, "8V", 2, false},
    {"+-20V", 20.0, "16V", 3, false},   {"+-60V", 60.0, "40V", 3, false},
};

// One sensor supply with the input range it is measured in. The code equals the voltage scaled to
// 32767 at that range's full scale, rounded: 12 V in +-20V gives 12 * 32767 / 20 = 19660, and 20 V
// in +-60V gives 10922.
struct Supply {
    const char* text;
    const char* range;
    uint32_t code;
    const char* marker;
};
// Modules with four supplies use the first four rows, 5V to 12V, so the two extra ones must stay
// at the end.
constexpr Supply kSupplies[] = {
    {"5V", "+-20V", 8192, "<!--5V Supply%i-->"},    {"8V", "+-20V", 13107, "<!--8V Supply%i-->"},
    {"10V", "+-20V", 16384, "<!--10V Supply%i-->"}, {"12V", "+-20V", 19660, "<!--12V Supply%i-->"},
    {"15V", "+-20V", 24575, "<!--15V Supply%i-->"}, {"20V", "+-60V", 10922, "<!--20V Supply%i-->"},
};

constexpr int kSupplyRelay = 22;
constexpr int kZeroRelay = 20;
constexpr int kRangeRelay = 18;
constexpr int kMaxStableReadings = 100;
// In volts, as the largest change between two successive meter readings that still counts as
// settled.
constexpr double kStableDifference = 0.001;
constexpr uint32_t kOldFirmware = 1011;

std::string RangeStep(const Range& r)
{
    return std::string("Meß"_cp) + "bereich " + r.gridText;
}

} // namespace

// Converts a voltage into the module's count, with full scale at 32767. A reading of 8.0 V in the
// +-10V range gives 8.0 * 32767 / 10 = 26213.6.
double ExpectedCount(double reading, double fullScale)
{
    return reading * 32767.0 / fullScale;
}

// The deviation is relative to full scale, not to the reading, and loses its sign and fraction. A
// value of 8.001234 against 8.0 in a 10 V range is 123.4 ppm and returns 123.
double DeviationPpm(double value, double reading, double fullScale)
{
    return std::trunc(std::fabs(value - reading) * 1e6 / fullScale);
}

std::string ReportTemplateByKind(const std::string& d, const ReportTemplateNames& names)
{
    switch (AnalogReportOf(d)) {
    case AnalogReport::P:
        return names.p;
    case AnalogReport::Hp:
        return names.hp;
    case AnalogReport::Ht:
        return names.ht;
    case AnalogReport::Plain:
        break;
    }
    return names.other;
}

std::string AnalogReportTemplate(const std::string& d)
{
    // The braces fill the names by position, so their order must follow the declaration of
    // ReportTemplateNames.
    return ReportTemplateByKind(
        d, {"Quvenap_V1.1.html", "Quvena8HP_V1.1.html", "Quvena4HT_V1.1.html", "Quvena8_V1.1.html"});
}

// Pauses for the settle time the module itself reports; with no module, or a time of zero or less,
// it returns at once.
void CAnalogCalibration::CommandDelay()
{
    const CModule* module = Module();
    const int32_t delay = module ? module->GetCommandSettleTime() : 0;
    if (delay > 0)
        m_host.Pause(static_cast<uint32_t>(delay));
}

// A correction command to the module under test over its own protocol, then
// its write flag and its command delay.
void CAnalogCalibration::Adjust(uint32_t command, uint32_t parameter)
{
    platform::CommandPoint();
    m_bus.SendModuleCommand(m_index, command, parameter, 0, nullptr);
    WaitForModuleWriteFlag(m_bus, m_master, m_index);
    CommandDelay();
}

void CAnalogCalibration::Run(uint16_t newSerial, bool valuesOnly, const ReportPathQuestion& askReportPath)
{
    m_newSerial = newSerial;
    if (!CheckBench()) {
        m_host.StartOnline(kKind, 1);
        return;
    }
    if (!TakeNewSerial(newSerial)) {
        m_host.StartOnline(kKind, 1);
        return;
    }
    CommandDelay();
    const std::string path = askReportPath(DefaultReportName(newSerial, CalibrationNow()));
    if (path.empty()) {
        platform::ShowMessage("Calibration Cancelled", "", platform::MB_OK);
        m_host.StartOnline(kKind, 1);
        m_host.Pause(500);
        return;
    }
    const CModule* module = Module();
    const std::string d = module ? module->GetDesignation() : std::string();
    const Plan plan = PlanOf(d);
    const int phases = valuesOnly ? 1 : 2;
    const int rangeCount = plan.family == Family::Millivolt ? 8 : 4;
    const std::string title = (valuesOnly ? "Überprüfung "_cp : "Kalibrierung ") + d;
    // Must match the number of NextStep calls: one per range and phase, one per supply and
    // channel. A full millivolt calibration with 8 channels and 4 supplies gives 8 * 2 + 4 * 8 =
    // 48.
    const int steps = rangeCount * phases + plan.supplies * plan.channels;
    OpenProgress(title, steps, "Kalibriermodus");
    if (!EnterCalibrationMode()) {
        m_host.StartOnline(kKind, 1);
        return;
    }
    // When this check fails the steps are skipped, but Finish still runs because calibration mode
    // has already been entered.
    if (CheckFirmwareInSync()) {
        m_host.ReloadGrids();
        RunUnderProgress(title, steps, [&] { RunSteps(path, valuesOnly); });
    }
    Finish(kKind);
}

// Each replacement text starts with its own marker, so the marker survives in the report and can
// be found again.
void CAnalogCalibration::WriteReportTitles(const std::string& path, bool valuesOnly, bool supplyTitle)
{
    const char* de = valuesOnly ? "&Uuml;berpr&uuml;fung" : "Kalibrierung";
    const char* en = valuesOnly ? "Verification" : "Calibration";
    ReplaceInReport(path, "<!--MeasureChannelTitle-->",
                    platform::FormatC("<!--MeasureChannelTitle--> %s von 4 Me&szlig;bereichen/<span "
                                      "style=\"font-style: italic; font-weight: normal;\">%s of 4 measurement "
                                      "ranges</span>",
                                      de, en));
    if (supplyTitle)
        ReplaceInReport(path, "<!--SupplyChannelTitle-->",
                        platform::FormatC("<!--SupplyChannelTitle--> %s der Sensorversorgung<span style=\"font-style: "
                                          "italic; font-weight: normal;\">/%s of the power supply</span>",
                                          de, en));
}

bool CAnalogCalibration::RunSteps(const std::string& path, bool valuesOnly)
{
    const CModule* module = Module();
    if (!module)
        return false;
    const std::string d = module->GetDesignation();
    const std::string templateName = AnalogReportTemplate(d);
    if (!CopyReportTemplate(templateName, path)) {
        Fail("Der Kalibrierbericht kann nicht angelegt werden.", "Bericht");
        return false;
    }
    // Compared by file name, so renaming this template in AnalogReportTemplate must be repeated
    // here; otherwise the supply title would also be requested for the P report.
    const bool pTemplate = templateName == "Quvenap_V1.1.html";
    WriteReportTitles(path, valuesOnly, !pTemplate);
    ReportHeader header;
    header.serialText = platform::FormatC("A%i.%u", ReportChannelCount(d, true, 0), static_cast<unsigned>(m_newSerial));
    header.designation = d;
    header.firmware = module->GetFirmwareVersion();
    header.now = CalibrationNow();
    WriteReportHeader(path, header);

    const Plan plan = PlanOf(d);
    // An unrecognised designation yields zero channels: the report then holds only titles and
    // header, and the run counts as successful.
    if (plan.channels == 0)
        return true;
    // Phase 2 runs only if phase 1 succeeded, and the supplies follow only after both. A
    // verification skips phase 1 through the first operand.
    const bool ranges = (valuesOnly || CalibrateRanges(plan.family, path, plan.channels, 1, valuesOnly)) &&
                        CalibrateRanges(plan.family, path, plan.channels, 2, valuesOnly);
    if (!ranges || plan.supplies == 0)
        return ranges;
    return CalibrateSupplies(path, plan.channels, plan.supplies == 6, valuesOnly);
}

CAnalogCalibration::Plan CAnalogCalibration::PlanOf(const std::string& d)
{
    const auto [line, channels] = AnalogLineOf(d);
    switch (line) {
    case AnalogLine::P:
        return {Family::P, channels, 0};
    case AnalogLine::Volt:
        return {Family::Volt, channels, HasHpSupplies(d) ? 6 : 4};
    case AnalogLine::Millivolt:
        return {Family::Millivolt, channels, 4};
    case AnalogLine::None:
        break;
    }
    return {Family::Volt, 0, 0};
}

// Runs one pass over all ranges of a family: select the range, correct zero, apply the reference,
// read the meter, correct full scale, then compare each channel's live value. It returns false at
// the first failure.
bool CAnalogCalibration::CalibrateRanges(Family family, const std::string& path, int channels, int phase,
                                         bool valuesOnly)
{
    std::vector<Range> list;
    if (family == Family::Millivolt)
        list.assign(std::begin(kMillivoltRanges), std::end(kMillivoltRanges));
    else
        list.assign(std::begin(kVoltRanges), std::end(kVoltRanges));
    const bool p = family == Family::P;
    const bool mv = family == Family::Millivolt;
    const int rows = p ? channels : 8;

    if (p) {
        if (!FindSwitches(RangeStep(list.front())))
            return false;
        // The P family's channel relays are closed once and stay closed through both phases. Phase
        // 2 of a full calibration relies on the state phase 1 left, so nothing may open them in
        // between.
        if (phase == 1 || valuesOnly) {
            m_switches.AllOff();
            for (int n = 0; n < 16; ++n)
                m_switches.Switch(n, 1);
            m_switches.Switch(kSupplyRelay, 1);
        }
    }

    for (size_t i = 0; i < list.size(); ++i) {
        const Range& r = list[i];
        const std::string step = RangeStep(r);
        NextStep(step);
        for (int row = 0; row < rows; ++row) {
            m_host.SetGridText(kRangeColumn, row, r.gridText);
            if (!p)
                m_host.SetGridText(kSupplyColumn, row, "AUS");
        }
        m_host.TransferGrid();
        m_host.WriteModule();

        if (!FindSwitches(step))
            return false;
        // The range relay must be open while zero is corrected. The P family opens just this one
        // to keep its other relays, while the other families rebuild their routing from scratch
        // for every range.
        if (p) {
            m_switches.Switch(kRangeRelay, 0);
        } else {
            m_switches.AllOff();
            m_switches.Switch(kSupplyRelay, 1);
            for (int n = 0; n < (mv ? 8 : 16); n += 2)
                m_switches.Switch(n, 1);
        }

        const uint32_t zeroPause = family == Family::Volt ? 2000 : 1000;
        // Zero is corrected before full scale, with the zero relay closed and after a settling
        // pause. A verification keeps the pause but leaves relay and module untouched.
        if (!valuesOnly) {
            m_switches.Switch(kZeroRelay, 1);
            m_host.Pause(zeroPause);
            Adjust(kAdjustCommand, 0);
            m_switches.Switch(kZeroRelay, 0);
        } else {
            m_host.Pause(zeroPause);
        }

        m_switches.Switch(kRangeRelay, 1);
        const int n = static_cast<int>(i) % 4;
        if (p) {
            // Pairs of relay and state that change only what differs from the previous range.
            // Relay 17 closes at the second range and stays closed, joined in turn by 23, 21 and
            // 19; the first entry opens 17 and 19, which brings phase 2 back to the start. The
            // ranges therefore cannot be run singly or reordered.
            static const int kOn[4][2][2] = {
                {{17, 0}, {19, 0}}, {{23, 1}, {17, 1}}, {{21, 1}, {23, 0}}, {{19, 1}, {21, 0}}};
            for (const auto& sw : kOn[n])
                m_switches.Switch(sw[0], sw[1]);
        } else if (family == Family::Volt) {
            // The first range needs neither relay 17 nor a selector, so entry 0 is a placeholder
            // that is never switched.
            static const int kRelay[4] = {0, 23, 21, 19};
            if (n > 0) {
                m_switches.Switch(17, 1);
                m_switches.Switch(kRelay[n], 1);
            }
            m_host.Pause(4000);
        } else {
            // The eight ranges use the same four selectors twice, and relay 16 tells the halves
            // apart: +-100mV closes 21 alone, +-10V closes 16 and 21. The fourth range of each
            // half waits 6 seconds instead of 2.
            static const int kRelay[4] = {19, 21, 23, 17};
            if (!r.millivolt)
                m_switches.Switch(16, 1);
            m_switches.Switch(kRelay[n], 1);
            if (n == 3)
                m_host.Pause(4000);
            m_host.Pause(2000);
        }

        CKeithleyMeter meter(m_meterPort);
        // The P and volt families always measure in the 100 V meter range; only the millivolt
        // family takes the range from its table.
        if (!meter.Configure({0, 1, p || family == Family::Volt ? 3 : r.meterRange})) {
            Fail("Das Multimeter lässt sich nicht einstellen."_cp, step);
            return false;
        }
        double reading = 0.0;
        if (p) {
            double previous = 0.0;
            bool stable = false;
            // Reads until two neighbouring readings differ by at most 1 mV, such as 4.9985 and
            // 4.9991, and gives up after 100. The first is compared with 0, so a reference of
            // several volts takes at least two readings.
            for (int k = 0; k < kMaxStableReadings && !stable; ++k) {
                const std::optional<double> v = Read(meter, step);
                if (!v)
                    return false;
                reading = *v;
                stable = std::fabs(reading - previous) <= kStableDifference;
                previous = reading;
            }
            if (!stable) {
                meter.Release();
                Fail(platform::FormatC("Kalibrierspannung #%d instabil: %f", static_cast<int>(i), reading), step);
                return false;
            }
        } else {
            if (mv)
                m_host.Pause(1000);
            const std::optional<double> v = Read(meter, step);
            if (!v)
                return false;
            reading = *v;
        }
        meter.Release();

        // The P modules' count band bounds every family's correction.
        if (!valuesOnly && !CheckReferenceReading(reading, 32767.0 / r.fullScale,
                                                  platform::FormatC("Kan\xE4le 1-%d", channels), "V", step))
            return false;
        const double expected = ExpectedCount(reading, r.fullScale);
        // This is only a warning: the run goes on after the message, in a verification as well.
        if (p && (expected < kReferenceCountLow || expected > kReferenceCountHigh))
            m_faults.Show(platform::FormatC("Achtung: Kalibrierspannung #%d falsch: %f", static_cast<int>(i), expected),
                          "", platform::MB_OK | platform::MB_ICONWARNING);
        const std::string meterMarker = std::string("<!--") + r.name + " Keithley-->";
        if (phase == 2)
            ReplaceInReport(path, meterMarker, meterMarker + platform::FormatC(" %f V", reading));

        if (!valuesOnly) {
            // The count is truncated and goes through a signed integer first, because converting a
            // negative double straight to unsigned is undefined. An expected -26213.6 is sent as
            // the two's complement of -26213.
            Adjust(kAdjustCommand, static_cast<uint32_t>(static_cast<int32_t>(expected)));
            platform::CommandPoint();
            m_bus.SendModuleCommand(m_index, 0, 0, 0, nullptr);
            if (!p)
                m_host.Pause(2000);
        }

        // Only the +-25mV and +-100mV ranges fall below 0.2 V and use 1000 instead of 200.
        const bool fineAveraging = mv && r.fullScale < 0.2;
        m_host.StartOnline(kAveragingKind, fineAveraging ? 1000 : 200);
        m_host.Pause(p ? 5000 : family == Family::Volt ? 1000 : 2000);
        for (int c = 1; c <= channels; ++c) {
            std::string text = m_host.LiveValueText(c - 1);
            double value = platform::ParseLeadingDouble(text);
            // The text is rebuilt along with the value so that the report shows volts: 25.012
            // becomes 0.025012. For other ranges the live text goes into the report unchanged.
            if (r.millivolt) {
                value *= 0.001;
                text = platform::FormatC("%.6f", value);
            }
            const double ppm = DeviationPpm(value, reading, r.fullScale);
            // Phase 1 values are read but not reported, since phase 2 corrects the module again.
            if (phase == 2) {
                const std::string marker = platform::FormatC((std::string("<!--") + r.name + " Kanal%i-->").c_str(), c);
                ReplaceInReport(path, marker, marker + " " + text + " <br> " + platform::FormatC("%.0f ppm FSR", ppm));
            }
        }
        m_host.StopOnline();
        if (!p)
            m_switches.AllOff();
    }
    // The P relays are released only here, after the last range of the reporting pass.
    if (p && phase == 2)
        m_switches.AllOff();
    return true;
}

// Sets each supply on all grid rows at once, then corrects and measures it channel by channel. The
// ranges must have succeeded before, as RunSteps ensures.
bool CAnalogCalibration::CalibrateSupplies(const std::string& path, int channels, bool sixSupplies, bool valuesOnly)
{
    const CModule* module = Module();
    // Firmware below 1011 gets fixed pauses around the grid transfer instead of the wait for the
    // write flag, and each correction is sent a second time through SendCcpCommand. Without a
    // module the newer path is taken.
    const bool oldFirmware = module && module->GetFirmwareVersion() < kOldFirmware;
    const size_t count = sixSupplies ? 6 : 4;
    for (size_t i = 0; i < count; ++i) {
        const Supply& s = kSupplies[i];
        const std::string supplyStep = std::string("Versorgung ") + s.text;
        // The supply's set-up belongs to its first channel.
        NextStep(supplyStep + ", Kanal 1");
        for (int row = 0; row < 8; ++row) {
            m_host.SetGridText(kRangeColumn, row, s.range);
            m_host.SetGridText(kSupplyColumn, row, s.text);
        }
        if (oldFirmware)
            m_host.Pause(1000);
        m_host.TransferGrid();
        if (oldFirmware) {
            m_host.Pause(1000);
        } else {
            WaitForModuleWriteFlag(m_bus, m_master, m_index);
            CommandDelay();
        }
        m_host.WriteModule();
        if (!FindSwitches(supplyStep))
            return false;
        CKeithleyMeter meter(m_meterPort);
        for (int c = 1; c <= channels; ++c) {
            const std::string step = platform::FormatC("%s, Kanal %d", supplyStep.c_str(), c);
            if (c > 1)
                NextStep(step);
            m_switches.AllOff();
            // Each channel has a pair of neighbouring relays: channel 3 uses 5 and 4. All relays
            // are opened first so that only one channel is connected to the meter.
            m_switches.Switch(2 * (c - 1) + 1, 1);
            m_switches.Switch(2 * (c - 1), 1);
            m_switches.Switch(kSupplyRelay, 1);
            m_host.Pause(2000);
            if (!valuesOnly) {
                // The channel is part of the command number, with channel 1 at kSupplyCommand + 1,
                // and the parameter is the supply's target count.
                Adjust(kSupplyCommand + static_cast<uint32_t>(c), s.code);
                if (oldFirmware) {
                    SendCcpCommand(kSupplyCommand + static_cast<uint32_t>(c), s.code);
                    WaitForModuleWriteFlag(m_bus, m_master, m_index);
                    CommandDelay();
                }
            }
            // One meter object serves all channels of a supply; it is configured before each
            // reading and released after it.
            if (!meter.Configure({0, 1, 3})) {
                Fail("Das Multimeter lässt sich nicht einstellen."_cp, step);
                return false;
            }
            const std::optional<double> v = Read(meter, step);
            if (!v)
                return false;
            meter.Release();
            const std::string marker = platform::FormatC(s.marker, c);
            ReplaceInReport(path, marker, marker + platform::FormatC("%.2f V", *v));
            if (!valuesOnly) {
                platform::CommandPoint();
                m_bus.SendModuleCommand(m_index, 0, 0, 0, nullptr);
                m_host.Pause(3000);
            }
            m_switches.AllOff();
        }
    }
    // Reached only when every supply went through. Without this last write the channels would keep
    // the final supply, 12V or 20V, in their settings.
    for (int row = 0; row < channels; ++row)
        m_host.SetGridText(kSupplyColumn, row, "AUS");
    m_host.TransferGrid();
    m_host.WriteModule();
    return true;
}
