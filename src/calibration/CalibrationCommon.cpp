#include "calibration/CalibrationCommon.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "bus/CcpMaster.h"
#include "bus/CcpModuleJobs.h"
#include "bus/ModuleBus.h"
#include "calibration/ReportTemplates.h"
#include "calibration/TextFileReplacer.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleCopy.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/StringTable.h"
#include "platform/WaitLook.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"

namespace {

std::mutex g_nowMutex;
WallClockHook g_nowHook;

constexpr uint32_t kFlagPollPauseMs = 10;
constexpr uint32_t kSerialCommand = 158;

void StoreU16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

// Reads the write flag (and, with count 3, the two bytes after it) into the
// record's header image until the module cleared it. The caller holds the
// session. True when cleared; false when a transfer failed or after the bound.
bool PollCcpWriteFlag(CCcpMaster& master, CModule& module, uint32_t count, bool& timedOut,
                      uint32_t flagAddress = kCalibWriteFlagAddress)
{
    // Once the user asked the work to end, the flag is read, not waited for.
    const bool givenUp = platform::WorkGivenUp();
    platform::ScopedWaitFor wait(WriteFlagWaitText(module), ModuleTimeOutMs(&module));
    timedOut = false;
    for (;;) {
        uint8_t* image = module.Header().Data() + 3;
        if (master.SetMta(0, 0, flagAddress) != 1 || master.Upload(count, image) != 1)
            return false;
        if (image[0] == 0)
            return true;
        if (givenUp || wait.Over()) {
            // Given up at the user's wish: no failure of its own to report.
            timedOut = !givenUp && !wait.GivenUp();
            return false;
        }
        platform::SleepMs(kFlagPollPauseMs);
    }
}

bool ConnectStation(CCcpMaster& master, uint16_t station)
{
    return master.Connect(station, g_GlobalSettings.timeOut) == 1;
}

// A polled flag that never cleared is reported once; a failed transfer was
// reported by the bus layer.
bool PollInSession(CCcpMaster& master, CModule& module, uint32_t count, uint32_t flagAddress = kCalibWriteFlagAddress,
                   bool* stuck = nullptr)
{
    bool timedOut = false;
    const bool cleared = PollCcpWriteFlag(master, module, count, timedOut, flagAddress);
    if (timedOut)
        ReportStuckFlag(module);
    if (stuck)
        *stuck = timedOut;
    return cleared;
}

bool DownloadByte(CCcpMaster& master, uint32_t address, uint8_t value)
{
    return master.SetMta(0, 0, address) == 1 && master.Download(1, &value) == 1;
}

bool PollXcpWriteFlag(CModuleBus& bus, CModule& module, int index, uint32_t flagAddress = kCalibWriteFlagAddress,
                      bool* stuck = nullptr)
{
    const bool givenUp = platform::WorkGivenUp();
    platform::ScopedWaitFor wait(WriteFlagWaitText(module), ModuleTimeOutMs(&module));
    for (;;) {
        uint8_t flag = 0;
        if (bus.ReadMemory(index, flagAddress, 0, 1, &flag, 0) != 1)
            return false;
        module.Header().SetWriteFlag(flag);
        if (flag == 0)
            return true;
        if (givenUp || wait.Over()) {
            if (!givenUp && !wait.GivenUp()) {
                ReportStuckFlag(module);
                if (stuck)
                    *stuck = true;
            }
            return false;
        }
        platform::SleepMs(kFlagPollPauseMs);
    }
}

// A module that kept answering at its old number gets its old serial word
// back, so that its header and its station agree again.
void RestoreSerialWord(CCcpMaster& master, uint16_t oldStation, uint32_t serialAddress)
{
    if (!ConnectStation(master, oldStation))
        return;
    uint8_t word[2];
    StoreU16(word, oldStation);
    if (master.SetMta(0, 0, serialAddress) == 1)
        master.Download(2, word);
    master.DisconnectStation(oldStation, 0);
}

void TakeSerialText(CModule& module, uint16_t serial)
{
    module.SetSerialNumberText(platform::FormatC("%u", static_cast<unsigned>(serial)));
    // The header image too: the next write of the record must not give the
    // module its old number back.
    module.Header().SetSerialWord(serial);
    MarkDocumentModified();
}

// Markers a report's template lacks, gathered while the report is filled and
// shown in one message per template (ShowMissingReportMarkers).
struct ReportMarkers {
    std::string templatePath; // empty: the report did not come from CopyReportTemplate
    std::vector<std::string> missing;
};
std::mutex g_reportsMutex;
std::map<std::string, ReportMarkers> g_reports; // by report path

void NoteMissingMarker(const std::string& reportPath, const std::string& marker)
{
    std::lock_guard lock(g_reportsMutex);
    auto& missing = g_reports[reportPath].missing;
    if (std::find(missing.begin(), missing.end(), marker) == missing.end())
        missing.push_back(marker);
}

// Search and replace from `input` to `output`; a marker that does not occur
// is noted against `report` instead of being shown on its own.
bool ReplaceWith(ReplaceOptions options, const std::string& input, const std::string& output, const std::string& search,
                 const std::string& replacement, const std::string& report)
{
    CTextFileReplacer replacer(options);
    replacer.SetQuietWhenMissing(true);
    replacer.SetInputFile(input.c_str());
    replacer.SetOutputFile(output.c_str());
    replacer.SetSearchString(search.c_str());
    replacer.SetReplaceString(replacement.c_str());
    const bool replaced = replacer.Replace() > 0;
    if (replacer.SearchMissing())
        NoteMissingMarker(report, search);
    return replaced;
}

ReplaceOptions ReportOptions(bool inPlace)
{
    ReplaceOptions o;
    o.matchAtTextEnd = 1;
    o.caseSensitive = 1;
    o.inPlace = inPlace ? 1 : 0;
    return o;
}

} // namespace

// ---------------------------------------------------------------- wall clock

void SetCalibrationNowHook(WallClockHook hook)
{
    std::lock_guard<std::mutex> lock(g_nowMutex);
    g_nowHook = std::move(hook);
}

std::time_t CalibrationNow()
{
    std::lock_guard<std::mutex> lock(g_nowMutex);
    return g_nowHook ? g_nowHook() : std::time(nullptr);
}

std::time_t AddSecondsToTime(std::time_t time, int seconds)
{
    return time + static_cast<std::time_t>(seconds);
}

std::string FormatLocalTime(std::time_t time, const char* format)
{
    std::tm parts{};
    if (!localtime_r(&time, &parts))
        return {};
    char text[128] = {};
    const size_t n = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}

std::string DefaultReportName(uint32_t serial, std::time_t now)
{
    return platform::FormatC("Ser%u_", static_cast<unsigned>(serial)) + FormatLocalTime(now, "%d_%m_%Y_%H_%M") +
           ".html";
}

std::string ReportInWorkingFolder(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(name, error);
    return error ? name : whole.string();
}

// ---------------------------------------------------------------- module handle

void CModuleHandle::Init(CConfiguration* configuration, int moduleIndex)
{
    m_configuration = configuration;
    m_moduleIndex = moduleIndex;
}

int CModuleHandle::TransferParameterBlock(int mode)
{
    if (!m_configuration ||
        static_cast<unsigned>(m_moduleIndex) >= static_cast<unsigned>(m_configuration->GetModuleCount()))
        return -10;
    CModule* module = m_configuration->GetModule(m_moduleIndex);
    CModuleBus* bus = ModuleBusOf(m_configuration);
    if (mode != 0 && mode != 1)
        return 1;
    const uint32_t flags = kBusShowFailure | kBusRetryAfterReconnect;
    // A write that did not go through leaves the module in another state than
    // the record (calibration defaults or its own configuration): the record
    // is no longer in sync, whatever the write got to before it failed.
    const auto write = [&] {
        if (bus && bus->WriteModuleConfiguration(m_moduleIndex, flags) == 1)
            return true;
        module->SetInSync(0);
        return false;
    };
    if (mode == 0) {
        m_entryRestore = 0;
        if (!module || !bus || bus->ReadModuleConfiguration(m_moduleIndex, flags) != 1)
            return -1;
        if (!module->ResetChannelDefaults())
            return -2;
        if (write())
            return 1;
        // The defaults are no one's values: the record takes back what the
        // module held, and the module gets it again (one try; a module that
        // refused the first write may hold either image). Also when the user
        // gave the entry up: this write waits its whole time.
        module->RestoreSnapshot();
        const platform::ScopedCommandHold hold;
        m_entryRestore = write() ? 1 : -2;
        return -3;
    }
    if (!module || !module->RestoreSnapshot())
        return -1;
    // The module's own configuration back, whatever the user pressed meanwhile.
    const platform::ScopedCommandHold hold;
    return write() ? 1 : -2;
}

std::string CModuleHandle::EntryFailureText(int result) const
{
    std::string text = platform::FormatC(platform::LoadStringResource(61375).c_str(), result);
    if (result != -3 || m_entryRestore == 0)
        return text;
    if (m_entryRestore == 1)
        return text + "\nDie Konfiguration des Moduls wurde wieder hergestellt; die Werte sind unverändert."_cp;
    return text + "\n" + EntryRestoreFailureText();
}

std::string CModuleHandle::EntryRestoreFailureText() const
{
    if (m_entryRestore >= 0)
        return {};
    return platform::FormatC(platform::LoadStringResource(61376).c_str(), m_entryRestore) +
           "\nDie Werte der Konfiguration sind unverändert; das Modul kann die Grundwerte der Kalibrierung "
           "enthalten (Modul schreiben)."_cp;
}

// ---------------------------------------------------------------- typed serial numbers

std::string SerialNumberRefusal(const std::string& text, int except, int32_t& serial)
{
    int32_t typed = 0;
    if (!platform::ParseInt32Strict(text, typed))
        return "Bitte eine ganze Zahl als Seriennummer eingeben.";
    if (typed < 0 || typed > 65535)
        return "Die Seriennummer muss zwischen 0 und 65535 liegen.";
    // Two modules at one station address would answer each other's commands.
    if (SerialNumberInUse(typed, except))
        return "Die Seriennummer " + std::to_string(typed) + " hat bereits ein anderes Modul der Konfiguration.";
    serial = typed;
    return {};
}

// ---------------------------------------------------------------- write flag, serial number

void ReportStuckFlag(const CModule& module)
{
    platform::ShowMessage("Modul " + module.GetSerialNumberText() + ": Das Schreibflag wurde nicht zurückgesetzt."_cp,
                          "Fehler", platform::MB_OK | platform::MB_ICONERROR);
}

std::string WriteFlagWaitText(const CModule& module)
{
    return ModuleNameOf(&module) + " setzt das Schreibflag zur\xFC"
                                   "ck";
}

bool WaitForModuleWriteFlag(CModuleBus& bus, CCcpMaster& master, int index, uint32_t header)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return false;
    if (module->UsesXcp())
        return PollXcpWriteFlag(bus, *module, index, header + 3);
    uint16_t station = 0;
    if (!ParseStationText(module->GetSerialNumberText(), station))
        return false;
    // A module that does not answer skips the wait.
    if (!ConnectStation(master, station))
        return true;
    const bool cleared = PollInSession(master, *module, 1, header + 3);
    master.DisconnectStation(station, 0);
    return cleared;
}

bool ChangeSerialWithCommand(CModuleBus& bus, CCcpMaster& master, int index, uint16_t newSerial, uint32_t header,
                             bool* flagStays)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return false;
    bool stays = false;
    bool* const stuck = flagStays ? flagStays : &stays;
    *stuck = false;
    uint8_t word[2];
    StoreU16(word, newSerial);
    const uint32_t serialAddress = header + 8, flagAddress = header + 3;
    if (module->UsesXcp()) {
        if (bus.WriteMemory(index, serialAddress, 0, 2, word, 0) != 1)
            return false;
        bus.SendModuleCommand(index, kSerialCommand, newSerial, 0, nullptr);
        const uint8_t one = 1;
        // The module is addressed by its identifiers: it has the number once
        // its header carries it.
        uint8_t carried[2] = {};
        const bool taken = PollXcpWriteFlag(bus, *module, index, flagAddress, stuck) &&
                           bus.WriteMemory(index, flagAddress, 0, 1, &one, 0) == 1 &&
                           PollXcpWriteFlag(bus, *module, index, flagAddress, stuck) &&
                           bus.ReadMemory(index, serialAddress, 0, 2, carried, 0) == 1 &&
                           static_cast<uint16_t>(carried[0] | (carried[1] << 8)) == newSerial;
        if (!taken) {
            uint16_t old = 0;
            if (ParseStationText(module->GetSerialNumberText(), old) && old != newSerial) {
                StoreU16(word, old);
                bus.WriteMemory(index, serialAddress, 0, 2, word, 0);
            }
            return false;
        }
        TakeSerialText(*module, newSerial);
        return true;
    }
    uint16_t oldStation = 0;
    if (!ParseStationText(module->GetSerialNumberText(), oldStation))
        return false;
    if (!ConnectStation(master, oldStation))
        return false;
    const bool written = master.SetMta(0, 0, serialAddress) == 1 && master.Download(2, word) == 1;
    // The command holds a session of its own and ends it: a DISCONNECT
    // after it would find no session and wait out its time-out.
    master.DisconnectStation(oldStation, 0);
    // The command goes to the station the module still answers at.
    if (written)
        *stuck =
            bus.Ccp().SendModuleCommand(index, kSerialCommand, newSerial, 1, kPollsByModuleTimeOut, 0) == kJobTimeout &&
            !platform::WorkGivenUp();
    // A flag known to stay set is not waited for once more.
    if (!*stuck && ConnectStation(master, oldStation)) {
        PollInSession(master, *module, 1, flagAddress, stuck);
        master.DisconnectStation(oldStation, 0);
    }
    // The record takes the number only once the module answers at it: the
    // serial text is the station every later exchange goes to.
    if (!written || !ConnectStation(master, newSerial)) {
        if (written && newSerial != oldStation)
            RestoreSerialWord(master, oldStation, serialAddress);
        return false;
    }
    TakeSerialText(*module, newSerial);
    // The module has its number; one that does not confirm it (a flag kept
    // set, a wait given up) fails the step all the same.
    bool confirmed = !*stuck;
    if (confirmed && DownloadByte(master, flagAddress, 1))
        confirmed = PollInSession(master, *module, 1, flagAddress, stuck);
    master.DisconnectStation(newSerial, 0);
    return confirmed;
}

bool ChangeSerialByHeader(CModuleBus& bus, CCcpMaster& master, int index, uint16_t newSerial, bool* flagStays)
{
    (void)bus;
    CModule* module = ModuleAt(index);
    uint16_t oldStation = 0;
    bool stays = false;
    bool* const stuck = flagStays ? flagStays : &stays;
    *stuck = false;
    if (!module || !ParseStationText(module->GetSerialNumberText(), oldStation))
        return false;
    uint8_t word[2];
    StoreU16(word, newSerial);
    if (!ConnectStation(master, oldStation))
        return false;
    const bool written = master.SetMta(0, 0, kCalibSerialWordAddress) == 1 && master.Download(2, word) == 1;
    master.DisconnectStation(oldStation, 0);
    // As above: the record follows only a module that answers at the new number.
    if (!written || !ConnectStation(master, newSerial)) {
        if (written && newSerial != oldStation)
            RestoreSerialWord(master, oldStation, kCalibSerialWordAddress);
        return false;
    }
    TakeSerialText(*module, newSerial);
    bool confirmed = true;
    if (DownloadByte(master, kCalibWriteFlagAddress, 1))
        confirmed = PollInSession(master, *module, 3, kCalibWriteFlagAddress, stuck);
    master.DisconnectStation(newSerial, 0);
    return confirmed;
}

// ---------------------------------------------------------------- calibration module

bool CCalibSwitches::Find()
{
    m_index = m_bus.Ccp().FindModuleByName("Calib");
    return m_index >= 0;
}

bool CCalibSwitches::Switch(int number, int state)
{
    if (m_index < 0 || m_lost)
        return false;
    platform::CommandPoint();
    m_lost = m_bus.Ccp().SendModuleCommand(m_index, kSwitchCommand, static_cast<uint32_t>(number * 256 + state), 1,
                                           kPollsByModuleTimeOut, 0) != 1;
    // A command that did not get through may have switched or not: count it on.
    if (number >= 0 && number < kSwitchCount)
        m_on[number] = m_lost || state != 0;
    return !m_lost;
}

bool CCalibSwitches::OnesOnOff()
{
    m_lost = false;
    for (int n = 0; n < kSwitchCount; ++n)
        if (m_on[n] && !Switch(n, 0))
            return false;
    return true;
}

bool CCalibSwitches::Answers(CCcpMaster& master)
{
    const CModule* module = m_index >= 0 ? ModuleAt(m_index) : nullptr;
    uint16_t station = 0;
    if (!module || !ParseStationText(module->GetSerialNumberText(), station) || !ConnectStation(master, station))
        return false;
    master.DisconnectStation(station, 0);
    return true;
}

bool CCalibSwitches::AllOff()
{
    for (int n = 0; n < kSwitchCount; ++n)
        if (!Switch(n, 0))
            return false;
    return true;
}

// ---------------------------------------------------------------- reports

bool CopyReportTemplate(const std::string& templateName, const std::string& reportPath)
{
    const std::string templatePath = ReportTemplatePath(templateName);
    {
        std::lock_guard lock(g_reportsMutex);
        g_reports[reportPath] = ReportMarkers{templatePath, {}};
    }
    if (ReplaceWith(ReportOptions(false), templatePath, reportPath, "<!--SN-->", "<!--SN-->", reportPath))
        return true;
    ShowMissingReportMarkers(); // no report: say now what the template lacks
    return false;
}

bool ReplaceInReport(const std::string& reportPath, const std::string& search, const std::string& replacement)
{
    return ReplaceWith(ReportOptions(true), reportPath, reportPath, search, replacement, reportPath);
}

void MarkRunReportsIncomplete()
{
    static const std::string kMark = "<!--Unvollstaendig-->";
    static const std::string kLine =
        kMark + "<p style=\"color: red; font-weight: bold;\">Bericht unvollst&auml;ndig: die Kalibrierung wurde "
                "vorzeitig beendet./<span style=\"font-style: italic;\">Report incomplete: the calibration was ended "
                "early.</span></p>\r\n";
    std::vector<std::string> reports;
    {
        std::lock_guard lock(g_reportsMutex);
        for (const auto& [report, markers] : g_reports)
            if (!markers.templatePath.empty())
                reports.push_back(report);
    }
    for (const std::string& report : reports) {
        std::string text;
        // Not written (or removed again, or replaced by what is no report): nothing to mark.
        if (platform::ReadGuarded(report, platform::kMostTextFileBytes, text) != platform::GuardedResult::Ok)
            continue;
        if (text.find(kMark) != std::string::npos)
            continue;
        // At the top of the body, where the reader starts; a text without one gets it first.
        size_t at = text.find("<body");
        at = at == std::string::npos ? 0 : text.find('>', at);
        at = at == std::string::npos ? 0 : at + 1;
        text.insert(at, (at > 0 ? "\r\n" : "") + kLine);
        std::string error;
        if (!platform::WriteFileAtomic(report, text, &error))
            platform::ShowMessage("Der Bericht " + report + " kann nicht als unvollständig markiert werden:\n"_cp +
                                      error,
                                  "", platform::MB_OK | platform::MB_ICONERROR);
    }
}

namespace {

// Whether the report is there to be read: a regular file, reached as
// ReadGuarded reaches it (a pipe at its name is never waited on).
bool IsReadableReport(const std::string& report)
{
    const int fd = platform::OpenGuarded(report, platform::kMostTextFileBytes);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

std::vector<std::string> RunReports()
{
    std::vector<std::string> reports;
    std::lock_guard lock(g_reportsMutex);
    for (const auto& [report, markers] : g_reports)
        if (!markers.templatePath.empty() && IsReadableReport(report))
            reports.push_back(report);
    return reports;
}

std::string WithReportPaths(const std::string& message, const std::vector<std::string>& reports)
{
    std::string text = message;
    for (const std::string& report : reports)
        text += "\nBericht: " + report;
    return text;
}

void ShowMissingReportMarkers()
{
    // One message per template, however many reports were filled from it.
    std::map<std::string, std::vector<std::string>> byTemplate;
    {
        std::lock_guard lock(g_reportsMutex);
        for (const auto& [report, markers] : g_reports) {
            if (markers.missing.empty())
                continue;
            auto& list = byTemplate[markers.templatePath.empty() ? report : markers.templatePath];
            for (const std::string& m : markers.missing)
                if (std::find(list.begin(), list.end(), m) == list.end())
                    list.push_back(m);
        }
        g_reports.clear();
    }
    for (const auto& [name, missing] : byTemplate) {
        std::string list;
        for (const std::string& m : missing)
            list += (list.empty() ? "" : ", ") + m;
        platform::ShowMessage("In der Berichtsvorlage \"" + name +
                                  "\" fehlen diese Marken, der Bericht ist "
                                  "unvollständig:\n"_cp +
                                  list,
                              "", platform::MB_OK | platform::MB_ICONWARNING);
    }
}

bool ReportHasMarker(const std::string& reportPath, const std::string& marker)
{
    CTextFileReplacer replacer(ReportOptions(true));
    replacer.SetInputFile(reportPath.c_str());
    replacer.SetOutputFile(reportPath.c_str());
    replacer.SetSearchString(marker.c_str());
    return replacer.Find() == 2;
}

void WriteReportHeader(const std::string& reportPath, const ReportHeader& h)
{
    const std::time_t next = AddSecondsToTime(h.now, kNextCalibrationSeconds);
    ReplaceInReport(reportPath, "<!--SN-->", "<!--SN--> " + h.serialText);
    ReplaceInReport(reportPath, "<!--Typ-->", "<!--Type--> ZEB " + h.designation);
    ReplaceInReport(reportPath, "<!--FW-->", platform::FormatC("<!--FW--> V %i", static_cast<int>(h.firmware)));
    ReplaceInReport(reportPath, "<!--next_cal_date-->",
                    "<!--next_cal_date--> " + FormatLocalTime(next, h.nextDateFormat));
    ReplaceInReport(reportPath, "<!--DATE-->", "<!--DATE--> " + FormatLocalTime(h.now, "%d.%m.%Y"));
    ReplaceInReport(reportPath, "<!--TIME-->", "<!--TIME--> " + FormatLocalTime(h.now, "%H:%M"));
}

std::string EscapeReportText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

int ReportChannelCount(const std::string& designation, bool with16, int otherwise)
{
    return with16 ? DesignationCount(designation, {4, 8, 16}, otherwise)
                  : DesignationCount(designation, {4, 8}, otherwise);
}

bool InReadingWindow(double reading, double low, double high)
{
    return std::isfinite(reading) && reading >= low && reading <= high;
}

std::string ImplausibleReadingText(const std::string& channel, double reading, double low, double high,
                                   const char* unit)
{
    // The meter answers an input beyond its range (or an open one) with +9.9E37.
    const bool overflow = !std::isfinite(reading) || std::fabs(reading) >= 9.9e37;
    return platform::FormatC("%s: Messwert %g %s%s au\xDF"
                             "erhalb des Bereichs %g %s bis %g %s.",
                             channel.c_str(), reading, unit, overflow ? " (Überlauf)"_cp : "", low, unit, high, unit);
}

std::optional<int32_t> TruncateToInt32(double value)
{
    const double t = std::trunc(value);
    if (!std::isfinite(t) || t < -2147483648.0 || t > 2147483647.0)
        return std::nullopt;
    return static_cast<int32_t>(t);
}
