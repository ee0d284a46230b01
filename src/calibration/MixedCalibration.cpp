/*
 * Calibrates the analog inputs of a mixed module, guided by a plan derived from its designation.
 * The plan selects a table of ranges, which is worked through twice, and may add a check of the
 * supply voltages. For a range, the settings go through the host's grid into the module, the
 * switches are set, and the adjust command is sent with 0 and then with the count of the measured
 * voltage. Live readings follow, and the second pass writes them to the report. A step that fails
 * returns false, which ends the whole run.
 */
#include "calibration/MixedCalibration.h"

#include <iterator>
#include <vector>

#include "bus/ModuleBus.h"
#include "calibration/AnalogCalibration.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

namespace {

constexpr int kMixedMeterVolts = 0;
constexpr int kMixedMeter100V = 3;
constexpr int kGridRows = 8;

struct MixedRange {
    const char* text;
    bool millivolt;      // the module shows millivolts
    bool sixteen;        // switch 16 before the extra switch
    int extraSwitch;     // 0: none
    bool longSettle;     // 4000 ms more after the extra switch
    double countsFactor; // 32767 / range end in volts
    double ppmFactor;    // 10^6 / range end in volts
    const char* name;    // of the report markers
};

// Voltage ranges of the eight- and four-input modules (switch 17 comes first for all but the first).
constexpr MixedRange kMixedVoltRanges[] = {
    {"+-5V", false, false, 0, false, 6553.4, 200000, "5V"},
    {"+-10V", false, false, 23, false, 3276.7, 100000, "8V"},
    {"+-20V", false, false, 21, false, 1638.35, 50000, "16V"},
    {"+-60V", false, false, 19, true, 546.1166666666667, 16666.666666666668, "40V"},
};

// Millivolt and voltage ranges of the "4HT" modules.
constexpr MixedRange kAllRanges[] = {
    {"+-25mV", true, false, 19, false, 1310680, 40000000, "25mV"},
    {"+-100mV", true, false, 21, false, 327670, 10000000, "100mV"},
    {"+-500mV", true, false, 23, false, 65534, 2000000, "500mV"},
    {"+-1000mV", true, false, 17, true, 32767, 1000000, "1V"},
    {"+-5V", false, true, 19, false, 6553.4, 200000, "5V"},
    {"+-10V", false, true, 21, false, 3276.7, 100000, "8V"},
    {"+-20V", false, true, 23, false, 1638.35, 50000, "16V"},
    {"+-60V", false, true, 17, true, 546.1166666666667, 16666.666666666668, "40V"},
};

struct MixedSupply {
    const char* text;
    uint32_t parameter;
    const char* marker;
};
// The order matters: a module without the six supplies gets the first four entries. The %i in a
// marker takes the channel number.
constexpr MixedSupply kMixedSupplies[] = {
    {"5V", 0x2000, "<!--5V Supply%i-->"},   {"8V", 0x3333, "<!--8V Supply%i-->"},
    {"10V", 0x4000, "<!--10V Supply%i-->"}, {"12V", 0x4CCC, "<!--12V Supply%i-->"},
    {"15V", 0x5FFF, "<!--15V Supply%i-->"}, {"20V", 0x7CCC, "<!--20V Supply%i-->"},
};

std::string MixedRangeStep(const MixedRange& r)
{
    return std::string("Meß"_cp) + "bereich " + r.text;
}

} // namespace

// The analog line found in the designation decides the ranges and whether supplies are checked. A
// designation without such a line gets the default plan, which has no steps.
MixedStepPlan MixedStepsFor(const std::string& d)
{
    using R = MixedStepPlan::Ranges;
    const auto [line, channels] = AnalogLineOf(d);
    switch (line) {
    case AnalogLine::P:
        return {R::AllInputs, channels, false, false};
    case AnalogLine::Volt:
        return {R::Volt, channels, true, HasHpSupplies(d)};
    case AnalogLine::Millivolt:
        return {R::All, channels, true, false};
    case AnalogLine::None:
        break;
    }
    return {};
}

std::string MixedReportTemplate(const std::string& d)
{
    return ReportTemplateByKind(d, {"Quvena16p.html", "Quvena8HP.html", "Quvena4HT.html", "Quvena8.html"});
}

std::string CMixedCalibration::ReportTemplate() const
{
    const CModule* module = Module();
    return MixedReportTemplate(module ? module->GetDesignation() : std::string());
}

std::string CMixedCalibration::ReportSerialText() const
{
    const CModule* module = Module();
    // The mixed module's four analog inputs, whatever its analog line's suffix ("MixQuv4Wmb4-8").
    const std::string d = module ? module->GetDesignation() : std::string();
    // Either test is enough: the mixed kind counts as four inputs even where the number in its
    // designation says otherwise.
    const bool four = BehavesLike(d, ModuleKind::Mixed, KindAspect::Capabilities) || DesignationCount(d, {4, 8}) == 4;
    return platform::FormatC("A%i.%u", four ? 4 : 8, static_cast<unsigned>(m_newSerial));
}

bool CMixedCalibration::RunSteps(const std::string& path)
{
    const CModule* module = Module();
    if (!module)
        return false;
    const MixedStepPlan plan = MixedStepsFor(module->GetDesignation());
    // Nothing to calibrate counts as success, unlike a missing module above.
    if (plan.ranges == MixedStepPlan::Ranges::None)
        return true;
    // The first pass goes through every range before the second begins. The short-circuit keeps
    // the second pass, and the supplies after it, from running once a range has failed.
    if (!Ranges(plan.ranges, path, plan.channels, 1) || !Ranges(plan.ranges, path, plan.channels, 2))
        return false;
    return !plan.supplies || CheckSupplyVoltages(path, plan.channels, plan.sixSupplies);
}

// Has to match the NextStep calls of a full run: one for each range and pass, one for each supply
// and channel. Four voltage ranges with six supplies on 8 channels give 2 * 4 + 6 * 8 = 56. A new
// table row or step must be counted here too.
int CMixedCalibration::StepCount() const
{
    const CModule* module = Module();
    const MixedStepPlan plan = MixedStepsFor(module ? module->GetDesignation() : std::string());
    if (plan.ranges == MixedStepPlan::Ranges::None)
        return 0;
    // Both voltage plans share one table, the same choice as in Ranges.
    const size_t ranges =
        plan.ranges == MixedStepPlan::Ranges::All ? std::size(kAllRanges) : std::size(kMixedVoltRanges);
    const int supplies = plan.supplies ? (plan.sixSupplies ? 6 : 4) * plan.channels : 0;
    return 2 * static_cast<int>(ranges) + supplies;
}

// This and the next two methods only fix the kind of range. RunSteps calls Ranges directly, so a
// change to the procedure belongs there.
bool CMixedCalibration::CalibrateVoltageRangesAllInputs(const std::string& path, int channels, int pass)
{
    return Ranges(MixedStepPlan::Ranges::AllInputs, path, channels, pass);
}

bool CMixedCalibration::CalibrateVoltageRanges(const std::string& path, int channels, int pass)
{
    return Ranges(MixedStepPlan::Ranges::Volt, path, channels, pass);
}

bool CMixedCalibration::CalibrateAllRanges(const std::string& path, int channels, int pass)
{
    return Ranges(MixedStepPlan::Ranges::All, path, channels, pass);
}

// Changes the host's grid only; the callers follow it with TransferGrid and WriteModule to bring
// the setting to the module.
void CMixedCalibration::SetRows(int column, int rows, const std::string& text)
{
    for (int row = 0; row < rows; ++row)
        m_host.SetGridText(column, row, text);
}

bool CMixedCalibration::WaitForWriteFlag(const std::string& step)
{
    if (WaitForModuleWriteFlag(m_bus, m_master, m_index))
        return true;
    // Reported here with the step's name, so callers just return false.
    Fail("Das Modul hat das Schreibflag nicht zurückgesetzt."_cp, step);
    return false;
}

// Runs one pass over the table of the given kind. Both passes adjust the module in the same way;
// they differ in the step name and in whether the report is filled.
bool CMixedCalibration::Ranges(MixedStepPlan::Ranges kind, const std::string& path, int channels, int pass)
{
    using R = MixedStepPlan::Ranges;
    std::vector<MixedRange> list;
    if (kind == R::All)
        list.assign(std::begin(kAllRanges), std::end(kAllRanges));
    else
        list.assign(std::begin(kMixedVoltRanges), std::end(kMixedVoltRanges));
    for (size_t i = 0; i < list.size(); ++i) {
        const MixedRange& r = list[i];
        const std::string step = MixedRangeStep(r) + (pass == 1 ? " (1. Durchgang)" : " (2. Durchgang)");
        NextStep(step);
        // With AllInputs only the rows of the channels are set and the supply column is left
        // alone. The other kinds set all eight rows and turn the supplies off.
        if (kind == R::AllInputs) {
            SetRows(kRangeColumn, channels, r.text);
        } else {
            SetRows(kRangeColumn, kGridRows, r.text);
            SetRows(kSupplyColumn, kGridRows, "AUS");
        }
        m_host.TransferGrid();
        m_host.WriteModule();
        if (!FindSwitches(step))
            return false;

        // Starts from a known state, since the switches set below depend on the range.
        m_switches.AllOff();
        On(22);
        // AllInputs closes switches 0 to 15, All closes 0, 2, 4 and 6, and Volt the even ones from
        // 0 to 14. The number depends on the kind, not on the channels passed in.
        const int inputs = kind == R::AllInputs ? 16 : kind == R::All ? 4 : 8;
        const int stride = kind == R::AllInputs ? 1 : 2;
        for (int n = 0; n < inputs; ++n)
            On(n * stride);
        On(20);
        m_host.Pause(2000);
        // First half of the adjustment: switch 20 is on and the value is 0. The flag must be back
        // before the switches change.
        Command(kAdjustCommand, 0);
        if (!WaitForWriteFlag(step))
            return false;

        m_host.Pause(2000);
        // Switch 20 goes off before 18 comes on, so the two are not on together.
        Off(20);
        On(18);
        // Every row of this table has an extra switch, so it is not tested for 0; a new row
        // without one would close switch 0 here. In the voltage table 0 means that switch 17 stays
        // off as well.
        if (kind == R::All) {
            if (r.sixteen)
                On(16);
            On(r.extraSwitch);
        } else if (r.extraSwitch != 0) {
            On(17);
            On(r.extraSwitch);
        }
        // Comes on top of the pause below, 8000 ms in all.
        if (r.longSettle)
            m_host.Pause(4000);
        m_host.Pause(4000);

        // Measured again for every range and pass: this value sets the adjustment and is what the
        // readings are compared with.
        const std::optional<double> v = Measure(kMixedMeterVolts, kMixedMeter100V, 0, step);
        if (!v)
            return false;
        // Checked before the second adjust command, so that a reading that fails the check is not
        // sent to the module.
        if (!CheckReferenceReading(*v, r.countsFactor, platform::FormatC("Kan\xE4le 1-%d", channels), "V", step))
            return false;
        const std::string name = r.name;
        if (pass == 2)
            Replace(path, "<!--" + name + " Keithley-->",
                    platform::FormatC(" %s V", platform::FormatC("%f", *v).c_str()));

        // Second half of the adjustment, now with the measured voltage expressed in counts of this
        // range.
        Command(kAdjustCommand, ReferenceCount(*v, r.countsFactor));
        if (!WaitForWriteFlag(step))
            return false;
        m_host.Pause(4000);
        Command(0, 0);
        m_host.Pause(2000);

        m_host.StartOnline(kReadingKind, 200);
        m_host.Pause(1000);
        for (int c = 1; c <= channels; ++c) {
            // Channels count from 1 in the report, but from 0 in the live values.
            std::string text = m_host.LiveValueText(c - 1);
            double reading = platform::ParseLeadingDouble(text);
            // The measured voltage is in volts, so a millivolt reading is converted before the
            // comparison: 25 mV becomes 0.025000, and the report shows that text.
            if (r.millivolt) {
                reading /= 1000.0;
                text = platform::FormatC("%.6f", reading);
            }
            if (pass == 2) {
                // The name becomes part of the format string and so must not contain a percent
                // sign.
                const std::string marker = platform::FormatC(("<!--" + name + " Kanal%i-->").c_str(), c);
                Replace(path, marker,
                        " " + EscapeReportText(text) + " <br> " +
                            platform::FormatC("%.0f ppm FSR", DeviationByFactor(reading, *v, r.ppmFactor)));
            }
        }
        m_host.StopOnline();
        m_switches.AllOff();
    }
    return true;
}

// Sets each supply in turn, measures it channel by channel and writes the voltage to the report.
// The values are not compared with a limit here; only a failed step ends the check.
bool CMixedCalibration::CheckSupplyVoltages(const std::string& path, int channels, bool sixSupplies)
{
    // Set once for all supplies; the loop below changes the supply column only.
    SetRows(kRangeColumn, kGridRows, "+-20V");
    m_host.TransferGrid();
    m_host.WriteModule();
    const size_t count = sixSupplies ? 6 : 4;
    for (size_t i = 0; i < count; ++i) {
        const MixedSupply& s = kMixedSupplies[i];
        const std::string supplyStep = std::string("Versorgung ") + s.text;
        // The supply's setting belongs to the step of its first channel.
        NextStep(supplyStep + ", Kanal 1");
        SetRows(kSupplyColumn, kGridRows, s.text);
        m_host.Pause(1000);
        m_host.TransferGrid();
        m_host.Pause(1000);
        m_host.WriteModule();
        if (!FindSwitches(supplyStep))
            return false;
        for (int c = 1; c <= channels; ++c) {
            const std::string step = platform::FormatC("%s, Kanal %d", supplyStep.c_str(), c);
            // The step of channel 1 has already begun above; starting it again would exceed
            // StepCount.
            if (c > 1)
                NextStep(step);
            m_switches.AllOff();
            // Each channel has a pair of switches: channel 1 uses 1 and 0, channel 8 uses 15 and
            // 14.
            On(2 * c - 1);
            On(2 * c - 2);
            On(22);
            m_host.Pause(2000);
            // Channel 1 gives command 48, channel 8 gives 55.
            const uint32_t command = kSupplyCommand + static_cast<uint32_t>(c);
            // The command goes out twice, and each time the flag must come back before the voltage
            // is measured.
            for (int twice = 0; twice < 2; ++twice) {
                Command(command, s.parameter);
                if (!WaitForWriteFlag(step))
                    return false;
                m_host.Pause(2000);
            }
            const std::optional<double> v = Measure(kMixedMeterVolts, kMixedMeter100V, 0, step);
            if (!v)
                return false;
            const std::string marker = platform::FormatC(s.marker, c);
            Replace(path, marker, platform::FormatC("%.2f V", *v));
            Command(0, 0);
            m_host.Pause(3000);
            m_switches.AllOff();
        }
    }
    // Without this last write the module would keep the setting of the last supply checked.
    SetRows(kSupplyColumn, channels, "AUS");
    m_host.TransferGrid();
    m_host.WriteModule();
    return true;
}
