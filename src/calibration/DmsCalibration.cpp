/*
 * Calibrates or checks a DMS module with 4 or 8 channels: it measures the sensor supplies, fits a
 * correction polynomial per channel and range, and enters the readings in HTML reports. Calibrate
 * settles bench, report files, firmware, serial number and calibration mode, then runs supplies,
 * meter zero, range adjustment and range measurement in that order; with valuesOnly set it
 * measures without adjusting. Verify is a shorter run that measures the ranges into a single
 * report and then restores the channel records. Relays are shared by the stages, so each one
 * switches all off and closes those it needs.
 */
#include "calibration/DmsCalibration.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "bus/ModuleBus.h"
#include "calibration/PolynomialFit.h"
#include "instruments/DigistantCalibrator.h"
#include "instruments/KeithleyMeter.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/WaitLook.h"

namespace {

constexpr const char* kTemplate = "DMS.html";
constexpr int kDmsSupplyRelay = 21;
constexpr int kLoadRelay = 24;
constexpr int kCommonRelay = 23;
constexpr int kDmsZeroRelay = 22;
constexpr int kPolarityRelay = 26;
constexpr int kSourceRelay = 27;
// The range inputs are relays 8 to 15. MeasureSupplies uses the channel number from 0 as its
// relay, so 0 to 7 belong to the supplies.
constexpr int kFirstInputRelay = 8;
constexpr int kInputRelays = 8;
constexpr int kSupplyRows = 8;
constexpr int kNoiseSamples = 1000;
// Scale of the correction fit: full range corresponds to 32767, the largest signed 16-bit value.
constexpr double kCountScale = 32767.0;
constexpr double kZeroLimitVolts = 0.00001;
constexpr int kMaxPpm = 999999999;
constexpr uint32_t kDmsEndPauseMs = 500;

// A ppm value as the report prints it: cut to an integer, kept printable
// for a dead supply (reading 0).
int CutPpm(double ppm)
{
    // The test comes before the cast because converting a double outside the range of int is
    // undefined. NaN and infinity, as from dividing by a reading of 0, also become 999999999.
    if (!std::isfinite(ppm) || ppm > kMaxPpm)
        return kMaxPpm;
    return static_cast<int>(ppm);
}

const char* Colour(bool bad)
{
    return bad ? "#ff0000" : "#000000";
}

// The shifts fix the byte order whatever the host uses: 0x12345678 is stored as 78 56 34 12.
// LoadLe32 is the inverse.
void StoreLe32(uint8_t* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes are widened before shifting; a top byte of 0x80 or more would otherwise be shifted
// into the sign bit of an int.
uint32_t LoadLe32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

std::string SupplyStep(const DmsSupply& s, int channel)
{
    return platform::FormatC("Sensorversorgung %s, Kanal %d", s.gridText, channel);
}

std::string DmsRangeStep(const char* gridText)
{
    return std::string("Meß"_cp) + "bereich " + gridText;
}

// Any stat failure gives false, not just a missing file. AskReportFiles looks at errno afterwards
// to tell the two apart.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// ---------------------------------------------------------------- helpers

int DmsChannelCount(const std::string& designation)
{
    return DesignationCount(designation, {4, 8}, 16);
}

std::vector<std::string> DmsReportFileNames(const std::string& chosen, int channelCount)
{
    if (channelCount != 8)
        return {chosen};
    const size_t slash = chosen.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = chosen.find_last_of('.');
    // Only a dot inside the file name starts its suffix; a leading dot names a hidden file.
    const bool suffix = dot != std::string::npos && dot > nameStart;
    std::vector<std::string> names;
    for (const char* part : {"_1", "_2"})
        names.push_back(suffix ? chosen.substr(0, dot) + part + chosen.substr(dot) : chosen + part);
    return names;
}

std::string ReportFileOfChannel(const std::vector<std::string>& files, int channel)
{
    // Channels 1 to 4 belong to the first file and 5 to 8 to the second. A channel below 1 falls
    // back to the first file; one past the list gives an empty path.
    const size_t at = channel >= 1 ? static_cast<size_t>((channel - 1) / 4) : 0;
    return at < files.size() ? files[at] : std::string();
}

int NextSupplySetting(int d, int step, bool& clamped)
{
    // The step is subtracted, so a voltage that is too high lowers the setting. At d = 100 a step
    // of 250 gives -150, which becomes 0 with clamped set. The wider type keeps the subtraction
    // from overflowing.
    const long long next = static_cast<long long>(d) - step;
    clamped = next < 0 || next > 65534;
    return static_cast<int>(std::clamp<long long>(next, 0, 65534));
}

std::string EscapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Each input character is replaced on its own, so an ampersand added by an earlier replacement
    // is not escaped again. Quotes pass unchanged, so the result suits element text but not
    // attribute values.
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// ---------------------------------------------------------------- sequence

CDmsCalibration::CDmsCalibration(CModuleBus& bus, CCcpMaster& master, ICalibrationHost& host, int moduleIndex,
                                 int meterPort, int sourcePort)
    : CCalibrationSequence(bus, master, host, moduleIndex, meterPort), m_sourcePort(sourcePort)
{
    // The designation is taken once here and the later steps use this copy. Without a module it
    // stays empty.
    if (const CModule* module = Module())
        m_designation = module->GetDesignation();
}

std::vector<std::string> CDmsCalibration::AskReportFiles(const ReportPathQuestion& ask, const std::string& suggested,
                                                         int channelCount)
{
    // Asks until every file the choice leads to is acceptable; the first one that is not shows its
    // reason and brings the question back. An empty answer ends the loop with an empty list, which
    // Calibrate takes as a cancel.
    for (;;) {
        const std::string chosen = ask(suggested);
        if (chosen.empty())
            return {};
        std::vector<std::string> files = DmsReportFileNames(chosen, channelCount);
        bool accepted = true;
        for (const std::string& file : files) {
            struct stat st {};
            if (::stat(FolderOf(file).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                platform::ShowMessage("Der Ordner des Berichts existiert nicht:\n" + FolderOf(file), "",
                                      platform::MB_OK | platform::MB_ICONERROR);
                accepted = false;
                break;
            }
            // An 8-channel calibration never overwrites a report: the save
            // dialog asked about the chosen name only, not about these two.
            if (channelCount != 8)
                continue;
            if (FileExists(file)) {
                platform::ShowMessage("Veränderter Dateiname: Datei existiert bereits"_cp, "", platform::MB_OK);
                accepted = false;
                break;
            }
            // errno still comes from the stat call inside FileExists, so no other call may be put
            // between them. Anything but ENOENT leaves open whether the file exists.
            if (errno != ENOENT) {
                platform::ShowMessage("Veränderter Dateiname: Zugriffsfehler"_cp, "", platform::MB_OK);
                accepted = false;
                break;
            }
        }
        if (accepted)
            return files;
    }
}

bool CDmsCalibration::FirmwareAllows(int channelCount)
{
    const CModule* module = Module();
    // Without a module the version counts as 0 and is refused. Four channels need 1007, eight need
    // 1008.
    const uint32_t firmware = module ? module->GetFirmwareVersion() : 0;
    const uint32_t needed = channelCount == 4 ? 1007 : 1008;
    if (firmware >= needed)
        return true;
    platform::ShowMessage(platform::FormatC("Kalibrierung nur mit Firmware >= %u m\xF6glich", needed), "",
                          platform::MB_OK);
    return false;
}

void CDmsCalibration::Calibrate(uint16_t newSerial, bool valuesOnly, const ReportPathQuestion& ask)
{
    const int n = DmsChannelCount(m_designation);
    std::vector<std::string> files;
    if ((n == 4 || n == 8) && !CheckBench(m_sourcePort)) {
        m_host.StartOnline(kKind, 1);
        m_host.Pause(kDmsEndPauseMs);
        return;
    }
    if (n == 4 || n == 8)
        files = AskReportFiles(ask, DefaultReportName(newSerial, CalibrationNow()), n);
    else
        platform::ShowMessage("Wrong Channelcount", "", platform::MB_OK);
    if (files.empty() && (n == 4 || n == 8))
        platform::ShowMessage("Calibration/Testing Cancelled", "", platform::MB_OK);
    // The list is also empty for a wrong channel count, so this one exit covers both cases. The
    // firmware is asked last, so a cancelled run shows no second message about it.
    if (files.empty() || !FirmwareAllows(n)) {
        m_host.StartOnline(kKind, 1);
        m_host.Pause(kDmsEndPauseMs);
        return;
    }
    // Supplies on every channel, the zero, the adjusted ranges, the measured ranges.
    const int steps = static_cast<int>(std::size(kDmsSupplies)) * n + 1 +
                      (valuesOnly ? 0 : static_cast<int>(std::size(kDmsAdjustRanges))) +
                      static_cast<int>(std::size(kDmsReportRanges));
    const std::string title = (valuesOnly ? "Überprüfung "_cp : "Kalibrierung ") + m_designation;
    OpenProgress(title, steps, "Kalibriermodus");
    if (!TakeNewSerial(newSerial) || !EnterCalibrationMode()) {
        m_host.StartOnline(kKind, 1);
        m_host.Pause(kDmsEndPauseMs);
        return;
    }
    m_host.ReloadGrids();
    if (CheckFirmwareInSync())
        RunUnderProgress(title, steps, [&] { RunDmsCalibration(files, newSerial, valuesOnly); });
    Finish(kKind, valuesOnly ? "Testing Done" : "Calibration Done");
}

// ---------------------------------------------------------------- reports

void CDmsCalibration::WriteDates(const std::string& file)
{
    const CModule* module = Module();
    // The time is taken once so that date, time and next calibration month agree even across
    // midnight.
    const std::time_t now = CalibrationNow();
    ReplaceInReport(
        file, "<!--FW-->",
        platform::FormatC("<!--FW--> V %4u", static_cast<unsigned>(module ? module->GetFirmwareVersion() : 0)));
    ReplaceInReport(file, "<!--next_cal_date-->",
                    "<!--next_cal_date--> " + FormatLocalTime(AddSecondsToTime(now, kNextCalibrationSeconds), "%m.%Y"));
    ReplaceInReport(file, "<!--DATE-->", "<!--DATE--> " + FormatLocalTime(now, "%d.%m.%Y"));
    ReplaceInReport(file, "<!--TIME-->", "<!--TIME--> " + FormatLocalTime(now, "%H:%M"));
}

bool CDmsCalibration::CreateReports(const std::vector<std::string>& files, int n, uint16_t serial, bool valuesOnly)
{
    // All copies are made before the first entry is filled in, so a failed copy is found while
    // there are just templates to remove.
    for (size_t i = 0; i < files.size(); ++i) {
        if (!CopyReportTemplate(kTemplate, files[i])) {
            // No half set of reports is left behind.
            for (size_t j = 0; j < i; ++j)
                std::remove(files[j].c_str());
            Fail("Der Kalibrierbericht kann nicht angelegt werden:\n" + files[i], "Bericht");
            return false;
        }
    }
    const char* de = valuesOnly ? "&Uuml;berpr&uuml;fung" : "Kalibrierung";
    const char* en = valuesOnly ? "Verification" : "Calibration";
    for (const std::string& file : files) {
        // A 4-channel module with serial number 42 is entered as D04.0042.
        ReplaceInReport(file, "<!--SN-->",
                        platform::FormatC("<!--SN--> D%02u.%04u", static_cast<unsigned>(n), unsigned{serial}));
        ReplaceInReport(file, "<!--Typ-->", "<!--Typ--> ZEB " + EscapeHtml(m_designation));
        ReplaceInReport(file, "<!--MeasureChannelTitle-->",
                        platform::FormatC("<!--MeasureChannelTitle--> %s von 5 Me&szlig;bereichen/<span "
                                          "style=\"font-style: italic; font-weight: normal;\">/%s of 5 measurement "
                                          "ranges</span><br>",
                                          de, en));
        ReplaceInReport(file, "<!--SupplyChannelTitle-->",
                        platform::FormatC("<!--SupplyChannelTitle--> %s der Sensorversorgung<span style=\"font-style: "
                                          "italic; font-weight: normal;\">/%s of the power supply</span><br>",
                                          de, en));
        WriteDates(file);
        ReplaceInReport(file, "<!--Channels-->", platform::FormatC("<!--Channels-->%u", static_cast<unsigned>(n)));
    }
    return true;
}

bool CDmsCalibration::RunDmsCalibration(const std::vector<std::string>& reportFiles, uint16_t serial, bool valuesOnly)
{
    // The count is worked out again without the third argument, and 0 stands for neither 4 nor 8.
    // Four channels need one file and eight need two, as ReportFileOfChannel maps them.
    const int n = DesignationCount(m_designation, {4, 8});
    if (n == 0 || reportFiles.size() < static_cast<size_t>(n / 4)) {
        m_aborted = true;
        platform::ShowMessage("Wrong Channelcount", "", platform::MB_OK);
        return false;
    }
    m_reports = reportFiles;
    if (!CreateReports(reportFiles, n, serial, valuesOnly))
        return false;
    // Each report numbers its places 1 to 4: channel 6 goes to place 2 of the second file, and the
    // printed number stays 6.
    for (int c = 1; c <= n; ++c) {
        const int k = (c - 1) % 4 + 1;
        ReplaceInReport(ReportFileOfChannel(reportFiles, c), platform::FormatC("<!--K%d-->", k),
                        platform::FormatC("<!--K%d-->%d", k, c));
    }
    // MeasureSupplies leaves the supplies at AUS, and RunRangeCalibration sets them to 5V again. A
    // failure in the first skips the second.
    return MeasureSupplies(reportFiles, n, valuesOnly) && RunRangeCalibration(reportFiles, n, 2, valuesOnly);
}

// ---------------------------------------------------------------- grid

void CDmsCalibration::SetUpDmsChannels(int n)
{
    for (int row = 0; row < n; ++row) {
        m_host.SetGridText(kColOn, row, "1");
        m_host.SetGridText(kColName, row, platform::FormatC("Channel%u", static_cast<unsigned>(row + 1)));
        m_host.SetGridText(kColComment, row, "");
        // Four 16-bit values share one identifier: row 5 gets identifier 101 and bit offset 16.
        m_host.SetGridText(kColId, row, platform::FormatC("%u", static_cast<unsigned>(100 + row / 4)));
        m_host.SetGridText(kColBitOffset, row, platform::FormatC("%u", static_cast<unsigned>((row % 4) * 16)));
        m_host.SetGridText(kColBridge, row, "Halb");
        m_host.SetGridText(kColRange, row, "+-15mV");
        m_host.SetGridText(kColAutoZero, row, "AUS");
        m_host.SetGridText(kColRate, row, "100Hz");
        m_host.SetGridText(kColFilter, row, "20Hz");
        m_host.SetGridText(kColSupply, row, "5V");
        // Unit mV with offset 0 and scale 1 lets MeasureRanges compare live values directly with
        // the meter reading in millivolts.
        m_host.SetGridText(kColUnit, row, "mV");
        m_host.SetGridText(kColOffset, row, "0");
        m_host.SetGridText(kColScale, row, "1");
        m_host.SetGridText(kColDetuning, row, "0");
    }
    m_host.TransferGrid();
    m_host.WriteModule();
}

void CDmsCalibration::WriteRange(const char* text, int rows)
{
    for (int row = 0; row < rows; ++row)
        m_host.SetGridText(kColRange, row, text);
    m_host.TransferGrid();
    m_host.WriteModule();
}

bool CDmsCalibration::SwitchOn(std::initializer_list<int> numbers)
{
    bool ok = true;
    // Switch stands left of && so that every relay is tried even after one has failed.
    for (int n : numbers)
        ok = m_switches.Switch(n, 1) && ok;
    return ok;
}

void CDmsCalibration::RangeInputsOn()
{
    m_switches.Switch(kCommonRelay, 1);
    for (int n = kFirstInputRelay; n < kFirstInputRelay + kInputRelays; ++n)
        m_switches.Switch(n, 1);
}

// ---------------------------------------------------------------- supplies

bool CDmsCalibration::SendSupplySetting(int channel, int setting)
{
    // The command number selects the channel, counted from 0. The setting is cut to 16 bits, which
    // hold the 0..65534 that NextSupplySetting allows.
    SendCcpCommand(kSupplyCommand + static_cast<uint32_t>(channel), static_cast<uint32_t>(setting) & 0xFFFFu);
    return WaitForModuleWriteFlag(m_bus, m_master, m_index);
}

bool CDmsCalibration::AdjustSupply(CKeithleyMeter& meter, const DmsSupply& s, int channel, const std::string& step)
{
    int d = s.startSetting;
    if (!SendSupplySetting(channel, d)) {
        Fail("Das Modul übernimmt die Versorgungseinstellung nicht."_cp, step);
        return false;
    }
    m_host.Pause(1000);
    int clamps = 0;
    // Each pass measures and corrects: the error times kSupplyStepsPerVolt gives the change of the
    // setting. The pass that meets the limit still sends its correction, and MeasureSupplies takes
    // the reported reading afterwards, so a true result does not by itself mean that the supply is
    // within tolerance.
    for (int pass = 1; pass <= kMaxSupplyPasses; ++pass) {
        // The first reading after a new setting is discarded and the second one is used.
        if (!Read(meter, step))
            return false;
        const std::optional<double> v = Read(meter, step);
        if (!v)
            return false;
        if (!CheckReading(*v, s.nominal * (1.0 - kSupplyWindow), s.nominal * (1.0 + kSupplyWindow),
                          platform::FormatC("Kanal %d", channel + 1), "V", step))
            return false;
        const double e = *v - s.nominal;
        const double steps = std::trunc(e * kSupplyStepsPerVolt);
        // The limit of 1e9 keeps the conversion to int defined for a huge error.
        const int stepCount = static_cast<int>(std::clamp(steps, -1e9, 1e9));
        bool last = std::fabs(e) < 300.0 * s.tolerance || pass == kMaxSupplyPasses;
        bool clamped = false;
        d = NextSupplySetting(d, stepCount, clamped);
        if (clamped) {
            // Two clamped passes in a row end the loop, since the setting is at an end of its
            // range; a pass without clamping starts the count again.
            if (++clamps >= 2)
                last = true;
        } else if (clamps == 1) {
            clamps = 0;
        }
        if (!SendSupplySetting(channel, d)) {
            Fail("Das Modul übernimmt die Versorgungseinstellung nicht."_cp, step);
            return false;
        }
        if (last)
            break;
    }
    return true;
}

bool CDmsCalibration::MeasureSupplies(const std::vector<std::string>& reportFiles, int n, bool valuesOnly)
{
    for (const DmsSupply& s : kDmsSupplies) {
        // The supply's setting belongs to the step of its first channel.
        NextStep(SupplyStep(s, 1));
        for (int row = 0; row < kSupplyRows; ++row)
            m_host.SetGridText(kColSupply, row, s.gridText);
        m_host.Pause(1000);
        m_host.TransferGrid();
        m_host.Pause(1000);
        m_host.WriteModule();
        if (!FindSwitches(SupplyStep(s, 1)))
            return false;
        for (int c = 0; c < n; ++c) {
            const std::string step = SupplyStep(s, c + 1);
            if (c > 0)
                NextStep(step);
            m_switches.AllOff();
            // Channel relay, supply relay and load relay are closed together, so AdjustSupply and
            // u1 see the supply with the load relay closed; u2 follows with it open.
            SwitchOn({c, kDmsSupplyRelay, kLoadRelay});
            m_host.Pause(2000);
            CKeithleyMeter meter(m_meterPort);
            if (!meter.Configure({0, 1, 3})) {
                Fail("Das Multimeter lässt sich nicht einstellen."_cp, step);
                return false;
            }
            if (!valuesOnly && !AdjustSupply(meter, s, c, step))
                return false;
            const std::optional<double> u1 = Read(meter, step);
            if (!u1)
                return false;
            m_host.Pause(100);
            m_switches.Switch(kLoadRelay, 0);
            m_host.Pause(1000);
            const std::optional<double> u2 = Read(meter, step);
            if (!u2)
                return false;
            meter.Release();
            SendCcpCommand(0, 0);
            m_host.Pause(2000);

            // With 5 V nominal, u1 = 4.995 V and u2 = 5.000 V, the accuracy is 1000 ppm and the
            // load effect, relative to u1, is 1001 ppm.
            const double accuracy = std::fabs(s.nominal - *u1) * 1e6 / s.nominal;
            const double load = std::fabs(*u2 - *u1) * 1e6 / *u1;
            const char* accuracyColour = Colour(accuracy > s.accuracyLimitPpm);
            // The comparison is negated so that NaN, from u1 and u2 both 0, turns red; load >
            // 1000.0 would be false for it.
            const char* loadColour = Colour(!(load <= 1000.0));
            const int k = c % 4 + 1;
            const std::string marker = platform::FormatC(s.marker, k);
            ReplaceInReport(ReportFileOfChannel(reportFiles, c + 1), marker,
                            marker + platform::FormatC(
                                         "<font color=%s>%.4f V / <font color=%s>%.4f V<br><font color=%s>%i ppm/<font "
                                         "color=%s>%ippm</font>",
                                         accuracyColour, *u1, loadColour, *u2, accuracyColour, CutPpm(accuracy),
                                         loadColour, CutPpm(load)));
            m_switches.AllOff();
        }
    }
    for (int row = 0; row < n; ++row)
        m_host.SetGridText(kColSupply, row, "AUS");
    m_host.TransferGrid();
    m_host.WriteModule();
    return true;
}

// ---------------------------------------------------------------- ranges

bool CDmsCalibration::RunRangeCalibration(const std::vector<std::string>& reportFiles, int n, int mode, bool valuesOnly)
{
    // The setup has to come first, as the later stages rely on its mV scaling. The adjustment runs
    // before MeasureRanges so that the reported values are taken after the corrections were
    // written. Mode 2 adds that measurement and, inside it, the noise.
    SetUpDmsChannels(n);
    if (!FindSwitches("Nullpunkt"))
        return false;
    if (!CheckMeterZero())
        return false;
    if (!valuesOnly && !CalibrateRanges(n))
        return false;
    if (mode == 2)
        return MeasureRanges(n, reportFiles, 2);
    return true;
}

std::optional<double> CDmsCalibration::MeterReading(const std::string& step)
{
    CKeithleyMeter meter(m_meterPort);
    if (!meter.Configure({0, 1, 1})) {
        Fail("Das Multimeter lässt sich nicht einstellen."_cp, step);
        return std::nullopt;
    }
    const std::optional<double> v = Read(meter, step);
    if (v)
        meter.Release();
    return v;
}

bool CDmsCalibration::CheckMeterZero()
{
    const std::string step = "Nullpunkt";
    NextStep(step);
    m_switches.AllOff();
    RangeInputsOn();
    m_switches.Switch(kDmsZeroRelay, 1);
    m_host.Pause(2000);
    const std::optional<double> v = MeterReading(step);
    if (!v)
        return false;
    // An offset of either sign spoils every range reading.
    if (std::fabs(*v) >= kZeroLimitVolts &&
        platform::ShowMessage("Error in measured value from Keithley\nSoll die Kalibrierung fortgesetzt werden?", "",
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
        m_aborted = true; // ended by the operator: switches off, no "done"
        return false;
    }
    m_switches.AllOff();
    return true;
}

bool CDmsCalibration::CalibrateRanges(int n)
{
    CDigistantCalibrator source;
    if (source.Open(m_sourcePort) != 0) {
        // The literal is split after \xF6 because the following f would be read as another hex
        // digit of the escape.
        Fail(platform::FormatC("Die Kalibrierquelle an COM%d l\xE4sst sich nicht \xF6"
                               "ffnen.",
                               m_sourcePort),
             "Justierung");
        return false;
    }
    m_switches.AllOff();
    RangeInputsOn();
    m_switches.Switch(kSourceRelay, 1);
    // However the adjustment ends (a cancel included), the source is not
    // left driving a test voltage; that command never waits for a look.
    const auto outputOff = [&source] {
        platform::ScopedCommandHold hold;
        source.SetVoltage(0.0);
        source.Close();
    };
    // An exception is passed on after the output has been set to 0 V; a failed range and the
    // normal end call the same lambda.
    try {
        for (double range : kDmsAdjustRanges) {
            if (!CalibrateRange(source, range, n)) {
                outputOff();
                return false;
            }
        }
    } catch (...) {
        outputOff();
        throw;
    }
    outputOff();
    m_switches.AllOff();
    return true;
}

bool CDmsCalibration::CalibrateRange(CDigistantCalibrator& source, double fullScale, int n)
{
    const double fullScaleMv = fullScale * 1000.0;
    // The text has to be one the grid knows as a range: a full scale of 0.015 V gives +-15mV, as
    // written in SetUpDmsChannels.
    const std::string rangeText = platform::FormatC("+-%.0fmV", fullScaleMv);
    const std::string step = "Justierung " + rangeText;
    NextStep(step);
    // The adjustment is an exchange with the module in a fixed order: start, set the range,
    // measure the points, ask for the address, write the corrections, then have them taken over.
    SendCcpCommand(kAdjustCommand, kAdjustStart);
    WriteRange(rangeText.c_str(), n);
    m_host.Pause(1000);
    CKeithleyMeter meter(m_meterPort);
    if (!meter.Configure({0, 1, 1})) {
        Fail("Das Multimeter lässt sich nicht einstellen."_cp, step);
        return false;
    }
    constexpr int kPoints = static_cast<int>(std::size(kDmsTestPoints));
    std::vector<std::vector<double>> x(static_cast<size_t>(n), std::vector<double>(kPoints));
    std::vector<std::vector<double>> y = x;
    for (int p = 0; p < kPoints; ++p) {
        if (source.SetVoltage(fullScale * kDmsTestPoints[p]) != 0) {
            meter.Release();
            Fail("Die Kalibrierquelle stellt die Spannung nicht ein.", step);
            return false;
        }
        m_host.StartOnline(kSelector, 1);
        m_host.Pause(2000);
        const std::optional<double> reading = Read(meter, step);
        m_host.StopOnline();
        if (!reading)
            return false;
        // The window is a share of full scale, not of the set voltage, so it does not shrink to
        // nothing near 0 V.
        const double set = fullScale * kDmsTestPoints[p];
        if (!CheckReading(*reading, set - kSourceWindow * fullScale, set + kSourceWindow * fullScale,
                          platform::FormatC("Kan\xE4le 1-%d", n), "V", step)) {
            meter.Release();
            return false;
        }
        for (int c = 0; c < n; ++c) {
            // x is what the channel reports and y what the meter reads, both scaled so that full
            // range is 32767: in the 15 mV range, 0.0075 V on the meter gives y = 16383.5. The
            // meter reading and not the set voltage is the target, so an error of the source does
            // not enter the correction.
            x[static_cast<size_t>(c)][static_cast<size_t>(p)] = m_host.LiveValueUnscaled(c) / fullScaleMv * kCountScale;
            y[static_cast<size_t>(c)][static_cast<size_t>(p)] = *reading * 1000.0 / fullScaleMv * kCountScale;
        }
    }
    meter.Release();

    std::vector<std::vector<double>> coefficients(static_cast<size_t>(n), std::vector<double>(4, 0.0));
    std::vector<bool> valid(static_cast<size_t>(n), false);
    for (int c = 0; c < n; ++c) {
        const size_t i = static_cast<size_t>(c);
        // The fit is a cubic with four coefficients per channel. Its result is tested first, so
        // the coefficients are examined just after a successful fit.
        valid[i] = FitPolynomial(kPoints, 3, x[i].data(), y[i].data(), coefficients[i].data()) == 0 &&
                   std::all_of(coefficients[i].begin(), coefficients[i].end(), [](double k) {
                       // Stored as floats: a coefficient beyond their range has no value to write.
                       return std::isfinite(k) && std::fabs(k) <= std::numeric_limits<float>::max();
                   });
        if (valid[i])
            continue;
        // A dead or stuck channel: its correction stays as it was.
        m_faults.Show(platform::FormatC("Kanal %d: Die Korrektur im Bereich %s ist nicht bestimmbar; sie "
                                        "wird nicht geschrieben.",
                                        c + 1, rangeText.c_str()),
                      "", platform::MB_OK | platform::MB_ICONWARNING);
        // The marker is written back in front of the note, so it can be found again for another
        // channel or range.
        ReplaceInReport(
            ReportFileOfChannel(m_reports, c + 1), "<!--FitError-->",
            platform::FormatC("<!--FitError--> Kanal %d: keine Korrektur im Bereich %s<br>", c + 1, rangeText.c_str()));
    }

    m_host.Pause(1000);
    SendCcpCommand(kAdjustCommand, kAdjustAddress);
    uint8_t record[12] = {};
    // The address is in bytes 2 to 5 of the record, lowest byte first. A failed read counts as
    // address 0, and without an address nothing is written.
    const uint32_t address = m_bus.ReadCommandRecord(m_index, record, 0) == 1 ? LoadLe32(record + 2) : 0;
    if (address == 0) {
        Fail("Das Modul nennt keine Adresse für die Korrekturwerte."_cp, step);
        return false;
    }
    WriteCorrections(address, n, coefficients, valid);
    m_bus.SendModuleCommand(m_index, kAdjustCommand, kAdjustTake, 0, nullptr);
    m_host.Pause(1000);
    return true;
}

void CDmsCalibration::WriteCorrections(uint32_t address, int n, const std::vector<std::vector<double>>& coefficients,
                                       const std::vector<bool>& valid)
{
    // Each channel takes 16 bytes, four floats in the order the fit delivers them: with c = 1 and
    // j = 2 the value starts at byte 24.
    const int channels = std::min(n, 16);
    std::vector<uint8_t> block(static_cast<size_t>(channels) * 16);
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < 4; ++j)
            StoreLe32(block.data() + c * 16 + j * 4,
                      std::bit_cast<uint32_t>(
                          static_cast<float>(coefficients[static_cast<size_t>(c)][static_cast<size_t>(j)])));
    // One write covers the block when all channels are valid, 128 bytes for 8 channels. Otherwise
    // each valid channel is written alone; with channel 3 invalid, bytes 32 to 47 from the address
    // are left out.
    if (std::all_of(valid.begin(), valid.begin() + channels, [](bool v) { return v; })) {
        m_bus.WriteMemory(m_index, address, 0, static_cast<uint32_t>(block.size()), block.data(), 0);
        return;
    }
    for (int c = 0; c < channels; ++c)
        if (valid[static_cast<size_t>(c)])
            m_bus.WriteMemory(m_index, address + 16u * static_cast<uint32_t>(c), 0, 16, block.data() + c * 16, 0);
}

bool CDmsCalibration::MeasureRanges(int n, const std::vector<std::string>& reportFiles, int mode)
{
    for (const DmsReportRange& r : kDmsReportRanges) {
        const std::string step = DmsRangeStep(r.gridText);
        NextStep(step);
        WriteRange(r.gridText, n);
        m_host.Pause(2000);
        m_switches.AllOff();
        RangeInputsOn();
        // Each range is measured with both polarities, p with the polarity relay open and then m
        // with it closed; the range relay is open while the polarity changes.
        for (const char* sign : {"p", "m"}) {
            if (*sign == 'm')
                m_switches.Switch(kPolarityRelay, 1);
            m_switches.Switch(r.rangeSwitch, 1);
            m_host.Pause(4000);
            const std::optional<double> ref = MeterReading(step);
            if (!ref)
                return false;
            const double refMv = *ref * 1000.0;
            const std::string keithley = platform::FormatC("<!--%s%s Keithley-->", sign, r.markerSize);
            for (const std::string& file : reportFiles)
                ReplaceInReport(file, keithley, keithley + platform::FormatC(" %f", refMv));

            m_host.StartOnline(kSelector, 200);
            m_host.Pause(1000);
            for (int c = 1; c <= n; ++c) {
                const double v = m_host.LiveValueNumber(c - 1);
                const double ppm = std::fabs(v - refMv) * r.ppmFactor;
                // Colour and printed number both use the rounded value, so they agree: 999.4
                // prints 999 in black, 999.5 prints 1000 in red.
                const double rounded = std::floor(ppm + 0.5);
                const char* colour = Colour(rounded > 999);
                const int k = (c - 1) % 4 + 1;
                const std::string file = ReportFileOfChannel(reportFiles, c);
                const std::string value = platform::FormatC("<!--%s%s Kanal%i-->", sign, r.markerSize, k);
                ReplaceInReport(file, value, value + platform::FormatC("<font color=%s>%.3f", colour, v));
                const std::string ppmMarker = platform::FormatC("<!--%s%sppm Kanal%i-->", sign, r.markerSize, k);
                ReplaceInReport(file, ppmMarker, ppmMarker + platform::FormatC("<font color=%s>%.0f", colour, rounded));
            }
            m_host.StopOnline();
            m_switches.Switch(r.rangeSwitch, 0);
        }
        m_switches.Switch(kPolarityRelay, 0);

        if (mode == 2) {
            m_switches.Switch(kDmsZeroRelay, 1);
            m_bus.FlushXcpReceiveQueue(m_switches.Index());
            m_host.StartOnline(kSelector, 1);
            m_host.Pause(1000);
            // Noise is the span between the lowest and highest of 1000 samples taken with the zero
            // relay closed. The infinite start values make the first sample set both ends.
            std::vector<double> low(static_cast<size_t>(n), HUGE_VAL), high(static_cast<size_t>(n), -HUGE_VAL);
            for (int i = 0; i < kNoiseSamples; ++i) {
                for (int c = 0; c < n; ++c) {
                    const double v = m_host.LiveValueNumber(c);
                    low[static_cast<size_t>(c)] = std::min(low[static_cast<size_t>(c)], v);
                    high[static_cast<size_t>(c)] = std::max(high[static_cast<size_t>(c)], v);
                }
                m_host.Pause(1);
            }
            m_host.StopOnline();
            for (int c = 1; c <= n; ++c) {
                // The factor turns mV into microvolts: a span from -0.0012 to 0.0018 mV gives 3.0.
                const double noise = (high[static_cast<size_t>(c - 1)] - low[static_cast<size_t>(c - 1)]) * 1000.0;
                const int k = (c - 1) % 4 + 1;
                const std::string marker = platform::FormatC("<!--%sr Kanal%i-->", r.markerSize, k);
                ReplaceInReport(ReportFileOfChannel(reportFiles, c), marker,
                                marker + platform::FormatC(" %.1f", noise));
            }
        }
        m_switches.AllOff();
    }
    return true;
}

// ---------------------------------------------------------------- verification

void CDmsCalibration::Verify(const ReportPathQuestion& ask)
{
    m_host.StopOnline();
    const CModule* module = Module();
    // Text without a leading number gives serial 0, and so does a missing module.
    const uint32_t serial =
        module ? static_cast<uint32_t>(std::strtoul(module->GetSerialNumberText().c_str(), nullptr, 10)) : 0;
    const std::string proposed = DefaultReportName(serial, CalibrationNow());
    if (!CheckBench()) {
        m_host.StartOnline(kKind, 1);
        m_host.Pause(kDmsEndPauseMs);
        return;
    }
    // Unlike in Calibrate, an empty answer does not cancel here; the proposed name in the working
    // folder is used.
    std::string path = ask(proposed);
    if (path.empty())
        path = ReportInWorkingFolder(proposed); // as the operator was shown
    const int n = DmsChannelCount(m_designation);
    // Every exit after the path question goes through this lambda, so online reading starts again
    // however the run ends.
    auto restart = [this] {
        ShowMissingReportMarkers();
        m_host.StartOnline(kKind, 1);
        m_host.Pause(kDmsEndPauseMs);
    };
    if (n != 4 && n != 8) {
        platform::ShowMessage("Wrong Channelcount", "", platform::MB_OK);
        restart();
        return;
    }
    if (!CopyReportTemplate(kTemplate, path)) {
        platform::ShowMessage("Der Prüfbericht kann nicht angelegt werden:\n"_cp + path, "",
                              platform::MB_OK | platform::MB_ICONERROR);
        restart();
        return;
    }
    ReplaceInReport(path, "<!--SN-->", platform::FormatC("<!--SN--> D%02u.%04u", static_cast<unsigned>(n), serial));
    ReplaceInReport(path, "<!--Typ-->", "<!--Typ--> ZEB " + EscapeHtml(m_designation));
    if (!FirmwareAllows(n)) {
        restart();
        return;
    }
    WriteDates(path);
    if (!FindSwitches("Prüfung"_cp)) {
        restart();
        return;
    }
    // A failed meter reading skips the remaining ranges; switching off and restoring the records
    // follow after RunUnderProgress. Each range is measured in one polarity here.
    const auto ranges = [&] {
        for (const DmsReportRange& r : kDmsReportRanges) {
            const std::string step = DmsRangeStep(r.gridText);
            NextStep(step);
            WriteRange(r.gridText, kSupplyRows);
            m_host.Pause(2000);
            m_switches.AllOff();
            RangeInputsOn();
            m_switches.Switch(r.rangeSwitch, 1);
            m_host.Pause(4000);
            const std::optional<double> ref = MeterReading(step);
            if (!ref)
                return;
            const double refMv = *ref * 1000.0;
            const std::string keithley = platform::FormatC("<!--%s Keithley-->", r.markerSize);
            ReplaceInReport(path, keithley, keithley + platform::FormatC(" %f mV", refMv));
            m_host.StartOnline(kSelector, 200);
            m_host.Pause(1000);
            for (int i = 1; i <= n; ++i) {
                const std::string text = m_host.LiveValueText(i - 1);
                // The deviation is computed from the leading number of the displayed text and cut,
                // not rounded as in MeasureRanges: 812.9 prints as 812.
                const double ppm = std::trunc(std::fabs((platform::ParseLeadingDouble(text) - refMv) * r.ppmFactor));
                // All channels share one report here, so the marker takes the channel number up to
                // 8 and not a place from 1 to 4.
                const std::string marker = platform::FormatC("<!--%s Kanal%i-->", r.markerSize, i);
                ReplaceInReport(path, marker,
                                marker + " " + EscapeHtml(text) + " <br> " + platform::FormatC("%.0f ppm FSR", ppm));
            }
            m_host.StopOnline();
        }
    };
    // The ranges the steps write are the operator's again afterwards, however the run ends.
    CModule* record = Module();
    if (!record) {
        restart();
        return;
    }
    // The records are copied before the first range is written; taken later, they could already
    // hold a test range.
    const std::vector<CModuleChannel> ranges0(record->ChannelTable().Records(), record->ChannelTable().Records() + n);
    RunUnderProgress("Überprüfung "_cp + m_designation, static_cast<int>(std::size(kDmsReportRanges)), ranges);
    m_progress.Finishing("Kalibrierhardware wird ausgeschaltet");
    if (m_aborted) {
        EndEarly();
    } else {
        m_faults.SetStep("Kalibrierhardware ausschalten");
        m_switches.AllOff();
    }
    m_faults.SetStep("Messbereiche wiederherstellen");
    m_progress.Finishing("Messbereiche des Moduls werden wiederhergestellt");
    // The records are put back before the grid is reloaded and the module written, so that the
    // last test range is not what gets written.
    std::copy(ranges0.begin(), ranges0.end(), record->ChannelTable().Records());
    m_host.ReloadGrids();
    m_host.WriteModule();
    // A fault while restoring counts as an aborted run, so Testing Done is not shown for it.
    if (m_faults.Failed())
        m_aborted = true;
    m_progress.End();
    ShowRunFault();
    if (!m_aborted)
        platform::ShowMessage(WithReportPaths("Testing Done", RunReports()), "", platform::MB_OK);
    restart();
}
