#pragma once
// Pieces every calibration sequence shares: the module handle that puts a
// module into calibration mode and back, the serial-number change, the
// bounded wait for a module's write flag, the switches of the calibration
// module, report names and dates on a replaceable wall clock, and the report
// file passes. Qt-free.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CConfiguration;
class CCcpMaster;
class CModule;
class CModuleBus;

// ----- wall clock -----
// The platform clock is monotonic; report dates need wall time.
// Test seam: a test fixes the wall time of its reports; the program never
// installs one. nullptr restores the system's time.
using WallClockHook = std::function<std::time_t()>;
void SetCalibrationNowHook(WallClockHook hook);
std::time_t CalibrationNow();
// The time advanced by a number of seconds (the next calibration date is the
// report time plus 31,536,000 s, not a calendar year).
std::time_t AddSecondsToTime(std::time_t time, int seconds);
inline constexpr int kNextCalibrationSeconds = 31536000;
// strftime of the local time.
std::string FormatLocalTime(std::time_t time, const char* format);
// "Ser<serial>_<%d_%m_%Y_%H_%M>.html".
std::string DefaultReportName(uint32_t serial, std::time_t now);
// Where a report goes whose save dialog was cancelled: the default name in the
// working folder, as a whole path (the end message names where it is).
std::string ReportInWorkingFolder(const std::string& name);

// ----- module handle -----
class CModuleHandle {
public:
    CModuleHandle(CConfiguration* configuration, int moduleIndex) { Init(configuration, moduleIndex); }
    void Init(CConfiguration* configuration, int moduleIndex);
    // Mode 0: read the module, reset its calibration values (keeping a
    // snapshot) and write it: 1, or -1 read, -2 reset, -3 write failed.
    // Mode 1: snapshot back and write: 1, or -1 restore, -2 write failed.
    // -10 for an index outside the configuration; other modes: 1.
    int TransferParameterBlock(int mode);
    // After a mode 0 that failed at its write (-3): the record holds the
    // configuration read from the module again, and this says whether the
    // module took it back: 1 written, -2 not (the record is then not in sync).
    // 0 when the last mode 0 tried no restore.
    int EntryRestoreResult() const { return m_entryRestore; }
    // The message of a failed mode 0: 61375 with its result and, after a
    // failed write, what became of the module's own configuration.
    std::string EntryFailureText(int result) const;
    // After a mode 0 that failed at its write and whose restore write failed
    // too: what the module may hold now (61376 and a hint); else empty.
    std::string EntryRestoreFailureText() const;

private:
    CConfiguration* m_configuration = nullptr;
    int m_moduleIndex = -1;
    int m_entryRestore = 0;
};

// ----- typed serial numbers -----
// The checks of a serial number typed for a module (the calibration start
// dialog, the thermo service's OK): a whole number, 0..65535 (the module's
// 16-bit station address), carried by no other module of the configuration
// than the one at `except`. Empty when it passes (`serial` then holds it),
// else the German refusal.
std::string SerialNumberRefusal(const std::string& text, int except, int32_t& serial);

// ----- module memory of the first-family header -----
inline constexpr uint32_t kCalibHeaderAddress = 0x81B00;
inline constexpr uint32_t kCalibSerialWordAddress = 0x81B08;
inline constexpr uint32_t kCalibWriteFlagAddress = 0x81B03;
// The single-channel sensor modules keep their header at a fixed address of its own.
inline constexpr uint32_t kSensorCalibHeaderAddress = 0xF800;

// What a wait for the module's write flag is named in the window, and the
// one message when the module kept the flag set for the wait's bound.
std::string WriteFlagWaitText(const CModule& module);
void ReportStuckFlag(const CModule& module);

// Waits until the module clears the write flag at header + 3, for the
// module's time-out at most, named in the window (CCP: in a
// session of its own on `master`; XCP: through the bus). True when cleared;
// a module that does not answer counts as done (no wait); false after the
// bound, with a message.
bool WaitForModuleWriteFlag(CModuleBus& bus, CCcpMaster& master, int index, uint32_t header = kCalibHeaderAddress);

// Serial-number changes. The serial text becomes the new number (it is the
// CCP station address) and the document is marked modified only once the
// module answers at the new number (XCP: its header carries it): true. False
// when it did not take the number: the record keeps the old one, and a module
// still at its old station gets its old serial word back.
// False too when the module keeps its write flag set after the number
// (`flagStays` then true; the record follows where the module answers); a
// wait the user gave up is no stuck flag.
// With command 158 (analog modules; CCP or XCP by the module's protocol);
// serial word at header + 8, write flag at header + 3.
bool ChangeSerialWithCommand(CModuleBus& bus, CCcpMaster& master, int index, uint16_t newSerial,
                             uint32_t header = kCalibHeaderAddress, bool* flagStays = nullptr);
// By the header word and the write flag alone (counter modules, CCP).
bool ChangeSerialByHeader(CModuleBus& bus, CCcpMaster& master, int index, uint16_t newSerial,
                          bool* flagStays = nullptr);

// ----- calibration module -----
// Switches 0..47 of the module whose designation contains "Calib"
// (module command 16, switch x 256 + state), always over CCP.
class CCalibSwitches {
public:
    static constexpr int kSwitchCount = 48;
    static constexpr uint32_t kSwitchCommand = 16;
    explicit CCalibSwitches(CModuleBus& bus) : m_bus(bus) {}
    // Looks the module up again; false when there is none.
    bool Find();
    bool Found() const { return m_index >= 0; }
    int Index() const { return m_index; }
    // False when the module is missing or the command failed. After a failed
    // command the module counts as gone: further switchings fail at once
    // instead of each waiting for its time-out. Each switching is a command
    // point of a run (platform::CommandPoint): a cancel may leave it there.
    bool Switch(int number, int state);
    // True when the module found answers at its station (a connect and a
    // disconnect on `master`, nothing switched).
    bool Answers(CCcpMaster& master);
    // Every switch off; stops at the first that fails.
    bool AllOff();
    // Off only what this object switched on (the early end of a run, which
    // must not wait for 48 commands); stops at the first that fails. It tries
    // again after a failed command: a bus that dropped out is often back.
    bool OnesOnOff();

private:
    CModuleBus& m_bus;
    int m_index = -1;
    bool m_lost = false;
    bool m_on[kSwitchCount] = {};
};

// ----- report files -----
// Copies a template (by name, from the template folder) to the report,
// replacing "<!--SN-->" by itself. False when the report was not written
// (a template without "<!--SN-->" is named in a message at once).
bool CopyReportTemplate(const std::string& templateName, const std::string& reportPath);
// One in-place replacement in the report; false when nothing was written
// (the replacer has shown why, except for a marker that does not occur: that
// is kept for ShowMissingReportMarkers).
bool ReplaceInReport(const std::string& reportPath, const std::string& search, const std::string& replacement);
// After a run ended early: every report of the run (copied from its template
// since the last ShowMissingReportMarkers) says at the top of its body that it
// is incomplete. Call it before ShowMissingReportMarkers.
void MarkRunReportsIncomplete();
// Once the reports of a run are filled: one German message per template
// naming every marker it lacked (nothing when none was missing).
void ShowMissingReportMarkers();
// The reports of the run copied from their templates since the last
// ShowMissingReportMarkers and written, by path.
std::vector<std::string> RunReports();
// A run's end message with the paths of its reports ("Calibration Done" and
// "Bericht: <path>" below it, one line per report).
std::string WithReportPaths(const std::string& message, const std::vector<std::string>& reports);

// True when the marker occurs in the report (a report that cannot be read
// has been reported by the replacer).
bool ReportHasMarker(const std::string& reportPath, const std::string& marker);

// The header markers of the module reports: serial ("<!--SN--> <serialText>"),
// type, firmware, next calibration date (in `nextDateFormat`), date and time.
struct ReportHeader {
    std::string serialText; // "A8.123", "C4.77"
    std::string designation;
    uint32_t firmware = 0;
    std::time_t now = 0;
    const char* nextDateFormat = "%d.%m.%Y";
};
void WriteReportHeader(const std::string& reportPath, const ReportHeader& header);

// Text for a report's HTML: &, < and > as entities (designations and live
// texts come from modules and operators).
std::string EscapeReportText(const std::string& text);

// The text with Windows line ends, as the runs' log and table files have
// them: a CR before every LF.
std::string WithCrLf(const std::string& text);

// Channel count printed in a report's serial marker: 16 (when `with16`), 8 or
// 4 as the designation names them (DesignationCount), else `otherwise`.
int ReportChannelCount(const std::string& designation, bool with16, int otherwise);

// ----- plausibility of readings -----
// A reading becomes a value for a module only inside the window its reference
// allows. False also for NaN and infinities; the meter's overflow answer
// (+9.9E37) lies outside every window.
bool InReadingWindow(double reading, double low, double high);
// "Kanal 3: Messwert 9.9E+37 V (Überlauf) außerhalb des Bereichs 3.8 V bis 4.2 V."
std::string ImplausibleReadingText(const std::string& channel, double reading, double low, double high,
                                   const char* unit);
// The value truncated towards zero when it fits 32 bits (signed), else nothing.
std::optional<int32_t> TruncateToInt32(double value);
