/*
 * Sets the sensor supplies of a counter module against a multimeter and enters the measured
 * voltages in an HTML report. Run settles bench, serial number and calibration mode, asks for the
 * report path and starts WriteCalibrationReport under the progress display. That fills the header
 * and calls AdjustSupplies, which goes through the supply table twice: first to search and send a
 * code for each channel, then to measure each channel again for the report. Relays and module
 * settings must have settled before a reading, hence the pauses.
 */
#include "calibration/CounterCalibration.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "instruments/KeithleyMeter.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"

namespace {
constexpr uint32_t kProbePauseMs = 300;
constexpr uint32_t kSettingPauseMs = 1000;
constexpr uint32_t kRelayOnPauseMs = 500;
constexpr uint32_t kRelayOffPauseMs = 200;
constexpr uint32_t kFinalPauseMs = 3000;
constexpr int kCounterSupplyRelay = 22;
constexpr int kResetRows = 8;
// The supply at the code the approximation chose must lie this close to its
// nominal value (the bands are 0.2 % to 1.7 % wide, one code step is smaller):
// further off, the meter does not see the supply (open relay, dead supply,
// wrong range), and the code is not written.
constexpr double kSupplyWindow = 0.05;

int ClampCode(int code)
{
    return std::clamp(code, 0, 255);
}

std::string StepName(const CounterSupply& s, int channel)
{
    return platform::FormatC("Versorgung %s, Kanal %d", s.gridText, channel);
}

} // namespace

std::optional<int> ApproximateSupplyCode(const CounterSupply& s, const SupplyProbe& probe)
{
    // The halved steps add up to 127, so codes in this loop stay within 1..255 without clamping.
    // With the 5V entry, 6.0 V at code 128 moves to 192, 4.0 V there moves back to 160, and 5.0 V
    // there ends the search because it lies inside 4.99..5.01.
    int code = 128;
    std::optional<double> v;
    for (int step = 64; step >= 1; step /= 2) {
        v = probe(code);
        if (!v)
            return std::nullopt;
        if (*v > s.upper)
            code += step;
        else if (*v < s.lower)
            code -= step;
        else
            break;
    }
    double volts = *v;
    // A voltage below nominal is raised by trying the next lower codes. With the 12V entry, 11.95
    // V at code 150 and 11.98 V at 149 lead to a probe of 148; 12.01 V there is below 12.2 V, so
    // 148 is returned.
    if (volts < s.nominal) {
        const std::optional<double> v1 = probe(ClampCode(code - 1));
        if (!v1)
            return std::nullopt;
        if (*v1 < s.nominal) {
            const std::optional<double> v2 = probe(ClampCode(code - 2));
            if (!v2)
                return std::nullopt;
            return ClampCode(*v2 < s.upper ? code - 2 : code - 1);
        }
        code = ClampCode(code - 1);
        volts = *v1;
    }
    if (volts <= s.upper)
        return code;
    // The voltage is above the band, so the next higher code is tried and taken unless it drops to
    // the lower limit or below.
    const std::optional<double> v3 = probe(ClampCode(code + 1));
    if (!v3)
        return std::nullopt;
    return *v3 <= s.lower ? code : ClampCode(code + 1);
}

void CCounterCalibration::Run(uint16_t newSerial, const ReportPathQuestion& askReportPath)
{
    if (!CheckBench()) {
        m_host.StartOnline(kKind, 1);
        return;
    }
    if (!TakeNewSerial(newSerial, SerialChange::HeaderWord) || !EnterCalibrationMode()) {
        m_host.StartOnline(kKind, 1);
        return;
    }
    if (CheckFirmwareInSync()) {
        m_host.ReloadGrids();
        const std::string path = askReportPath(DefaultReportName(newSerial, CalibrationNow()));
        // Cancelling the path question still goes on to Finish, because calibration mode has been
        // entered by now; the earlier exits restart online reading themselves.
        if (path.empty())
            m_faults.Show("Calibration Cancelled", "", platform::MB_OK);
        else
            RunUnderProgress("Kalibrierung " + (Module() ? Module()->GetDesignation() : std::string()), StepCount(),
                             [&] { WriteCalibrationReport(path, newSerial); });
    }
    Finish(kKind);
}

int CCounterCalibration::StepCount() const
{
    const CModule* module = Module();
    const std::string d = module ? module->GetDesignation() : std::string();
    // The total must match the NextStep calls in AdjustSupplies: four supplies, twice, make 32
    // steps on 4 channels and 64 on 8.
    const int channels = DesignationCount(d, {4, 8});
    // Each supply is adjusted, then checked, on every channel.
    return 2 * static_cast<int>(std::size(kCounterSupplies)) * channels;
}

bool CCounterCalibration::WriteCalibrationReport(const std::string& path, uint32_t serial)
{
    const CModule* module = Module();
    if (!module || !CopyReportTemplate("Wembrok8.html", path))
        return false;
    const std::string designation = module->GetDesignation();
    ReportHeader header;
    // A designation without 4 or 8 gets the channel count of the record.
    header.serialText = platform::FormatC("C%i.%u", ReportChannelCount(designation, false, module->GetChannelCount()),
                                          static_cast<unsigned>(serial));
    header.designation = designation;
    header.firmware = module->GetFirmwareVersion();
    header.now = CalibrationNow();
    header.nextDateFormat = "%m.%Y";
    WriteReportHeader(path, header);
    if (const int channels = DesignationCount(designation, {4, 8}))
        return AdjustSupplies(path, channels);
    return true;
}

void CCounterCalibration::SetSupplyRows(const char* text, int rows)
{
    for (int r = 0; r < rows; ++r)
        m_host.SetGridText(kSupplyColumn, r, text);
}

void CCounterCalibration::WriteSupplySetting(const char* text, int rows)
{
    // Grid texts first, then the transfer, then the module, with a second after each step; a
    // caller waits at least three seconds here.
    SetSupplyRows(text, rows);
    m_host.Pause(kSettingPauseMs);
    m_host.TransferGrid();
    m_host.Pause(kSettingPauseMs);
    m_host.WriteModule();
    m_host.Pause(kSettingPauseMs);
}

bool CCounterCalibration::AdjustSupplies(const std::string& path, int channelCount)
{
    CKeithleyMeter meter(m_meterPort);
    if (!meter.Configure({0, 1, 3})) {
        Fail("Das Multimeter lässt sich nicht einstellen."_cp, "Multimeter");
        return false;
    }
    const bool found = m_switches.Find();
    if (found) {
        m_switches.AllOff();
        m_switches.Switch(kCounterSupplyRelay, 1);
    }

    // A supply's setting belongs to the step of its first channel.
    for (const CounterSupply& s : kCounterSupplies) {
        NextStep(StepName(s, 1));
        WriteSupplySetting(s.gridText, channelCount);
        if (!FindSwitches(StepName(s, 1)))
            return false;
        for (int k = 0; k < channelCount; ++k) {
            const std::string step = StepName(s, k + 1);
            if (k > 0)
                NextStep(step);
            // Odd relays select the channel: k = 0 closes relay 1 and k = 7 relay 15. The second
            // pass uses the same relays, counted from c = 1.
            m_switches.Switch(2 * k + 1, 1);
            m_host.Pause(kRelayOnPauseMs);
            std::map<int, double> readings;
            // Each probe keeps its voltage under the code, so the window check below needs no
            // further measurement. A code probed twice keeps the later voltage.
            const SupplyProbe probe = [&](int code) -> std::optional<double> {
                SendCcpCommand(kSupplyCommand + static_cast<uint32_t>(k), static_cast<uint32_t>(code));
                m_host.Pause(kProbePauseMs);
                const std::optional<double> v = Read(meter, step);
                if (v)
                    readings[code] = *v;
                return v;
            };
            const std::optional<int> code = ApproximateSupplyCode(s, probe);
            if (!code)
                return false;
            // Every code it returns has been probed.
            const auto chosen = readings.find(*code);
            if (!CheckReading(chosen == readings.end() ? NAN : chosen->second, s.nominal * (1.0 - kSupplyWindow),
                              s.nominal * (1.0 + kSupplyWindow), platform::FormatC("Kanal %d", k + 1), "V", step))
                return false;
            // The last probe may have been a neighbouring code, so the chosen one is sent again
            // before the relay opens.
            SendCcpCommand(kSupplyCommand + static_cast<uint32_t>(k), static_cast<uint32_t>(*code));
            m_host.Pause(kProbePauseMs);
            m_switches.Switch(2 * k + 1, 0);
            m_host.Pause(kRelayOffPauseMs);
        }
    }

    for (const CounterSupply& s : kCounterSupplies) {
        NextStep(StepName(s, 1) + " (Kontrolle)");
        WriteSupplySetting(s.gridText, channelCount);
        if (!FindSwitches(StepName(s, 1)))
            return false;
        for (int c = 1; c <= channelCount; ++c) {
            if (c > 1)
                NextStep(StepName(s, c) + " (Kontrolle)");
            m_switches.Switch(2 * c - 1, 1);
            m_host.Pause(kRelayOnPauseMs);
            const std::optional<double> v = Read(meter, StepName(s, c));
            if (!v)
                return false;
            const std::string marker = platform::FormatC(s.marker, c);
            // The marker stays in the report and the value follows it with two decimals: 5.004 V
            // is printed as 5.00 V.
            ReplaceInReport(path, marker, marker + platform::FormatC("%.2f V", *v));
            m_switches.Switch(2 * c - 1, 0);
            m_host.Pause(kRelayOffPauseMs);
        }
    }

    meter.Release();
    if (found)
        m_switches.AllOff();
    SetSupplyRows("AUS", kResetRows);
    m_host.TransferGrid();
    m_host.WriteModule();
    m_host.Pause(kFinalPauseMs);
    SendCcpCommand(0, 0);
    return true;
}
