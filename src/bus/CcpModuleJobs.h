#pragma once
// The jobs the program runs on a first-family module's memory over CCP: the
// bus scan, the read and write of header image and channel table with the
// read/write-flag hand-shakes, the consistency check against the module's
// checksum, and the command interface (command records, control data,
// information block, calibration and test buffers). A module's CCP station
// address is its serial number.
//
// Rules every job keeps: a serial text that is no decimal number in 0..65535
// is refused without bus traffic; reads go to scratch buffers and reach the
// record or the shared buffers only when complete; every flag poll is
// bounded and waits through the platform clock.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/CcpMaster.h"
#include "bus/ScanFailures.h"

class CModule;

// Calls the jobs make into the extended channel parameters and strain-gauge
// values while they hold a module's session (installed by the bus facade).
class ICcpJobHooks {
public:
    virtual ~ICcpJobHooks() = default;
    // The caller holds the session; 1 done.
    virtual int ReadExtendedParametersInSession(int index) = 0;
    virtual int ReadStrainGaugeValuesInSession(int index) = 0;
};

// What a wait for a module's flags is named in the window, after the
// module's name (Windows-1252).
inline constexpr const char* kTakesConfigurationText = " \xFC"
                                                       "bernimmt die Konfiguration (Schreibflag)";
inline constexpr const char* kProvidesConfigurationText = " stellt die Konfiguration bereit (Leseflag)";

// The poll count module commands pass: a count of polls is no time (fast
// exchanges ran 60000 of them out in a minute, slow ones in far more), so the
// wait for the write flag lasts the module's own time-out on the clock.
inline constexpr int32_t kPollsByModuleTimeOut = 0;

// The bound of a wait for a module's flag: its own time-out (0 without a module).
uint32_t ModuleTimeOutMs(const CModule* module);

// Module memory addresses of the header and the command interface.
enum : uint32_t {
    kHdrReadFlag = 2,
    kHdrWriteFlag = 3,
    kHdrHeaderCrc = 42,
    kHdrTableCrc = 46,
    kHdrControlHeaderCrc = 50,
    kHdrChannelControlCrc = 54,
    kHdrControlHeaderPtr = 58,
    kHdrChannelControlPtr = 62,
    kHdrInfoBlockPtr = 66,
    kHdrCommand = 70,
    kHdrParameterWord = 72,
    kHdrParameter = 74,
    kHdrCommandCrc = 78,
    kHdrStatusWord = 254,
};

// Sizes of the shared buffers.
inline constexpr uint32_t kControlHeaderSize = 10;
inline constexpr uint32_t kChannelControlSize = 128;
inline constexpr uint32_t kModuleInfoSize = 34;
inline constexpr uint32_t kCalibrationReadingsSize = 208;
inline constexpr uint32_t kCommandRecordSize = 12;
inline constexpr uint32_t kChannelTableBytes = 32 * 76;

// Shared buffers, filled by the buffer operations (and by their XCP twins),
// read by the calibration and service code right after.
extern uint8_t g_ControlHeader[kControlHeaderSize];
extern uint8_t g_ChannelControlData[kChannelControlSize];
extern uint8_t g_ControlDataValid;
// Control data belongs to the module it was read from: a read whose checksums
// matched takes the buffers for that module (setting g_ControlDataValid) with
// the channel bytes it read; any other read drops them. A write goes only to
// that module and no further than those bytes.
void TakeControlDataFor(const CModule& module, uint32_t channelBytes);
void DropControlData();
bool ControlDataValidFor(const CModule& module, uint32_t channelBytes);
// The refusal of a write whose buffers hold no complete read of that module.
std::string ControlDataRefusalText(const CModule& module);
extern uint8_t g_ModuleInfoBlock[kModuleInfoSize];
extern uint8_t g_CalibrationReadings[kCalibrationReadingsSize];
extern uint8_t g_TestBlock128[128];
extern uint8_t g_TestBlock32[32];

// The program-wide copy of the last command record sent (image of H+70..H+81).
struct CCommandRecord {
    uint16_t command = 0;
    uint16_t parameterWord = 0;
    uint32_t parameter = 0;
    uint32_t crc = 0;
    // Little-endian image of the 12 bytes.
    void ToBytes(uint8_t* out) const;
    static CCommandRecord FromBytes(const uint8_t* in);
};
extern CCommandRecord g_CommandRecord;

// CRC-16 of the first 8 bytes of a command record as they lie in memory.
uint16_t CommandRecordCrc(uint16_t command, uint16_t parameterWord, uint32_t parameter);

// The CCP jobs' own channel-record count of a designation (the first rule
// that applies wins). forCrc: the channel-table CRC tests "Univ" before "Sensor".
int32_t CcpChannelRecords(std::string_view designation, bool forCrc = false);
// Station address from a serial text: false unless it is a decimal number in 0..65535.
bool ParseStationText(std::string_view text, uint16_t& station);

// Results of the jobs.
enum : int32_t {
    kJobDone = 1,
    kJobFailed = -1,
    kJobNoConnect = -2, // command-record and buffer operations: no answer to CONNECT
    kJobTimeout = -3,   // a flag poll ran out of its bound (module command, query)
    kJobBadData = -4,   // a block's checksum disagreed or its address was 0
    kJobWrongType = -12,
    kJobShortIdent = -13,
    kJobFlagStuck = -14,
    kJobPollFailed = -15,
    kJobImageCorrupt = -17, // the uploaded image disagreed with the module's checksum, also on the retry
    kJobStatusFailed = -19, // the module's status word could not be read
    kJobUnknownKind = -20,  // the module reported a designation that names no kind (message shown)
};

// A designation read from a module that names no kind of the table is taken
// for a garbled identification: says so, naming what was read, and gives
// false. True when it names a kind.
// show false: no message, the caller names the module.
bool AcceptReportedDesignation(const CModule& module, const std::string& reported, bool show = true);

class CCcpModuleJobs : public CCcpMaster {
public:
    CCcpModuleJobs() = default;

    void SetHooks(ICcpJobHooks* hooks) { m_hooks = hooks; }

    // ----- module jobs -----
    // Number of new modules added. A station whose read fails is left out
    // and the scan goes on; `failures` names it, and the stations at which
    // two modules answered. The record of such a station no longer counts as
    // agreeing with its module.
    int32_t ScanBus(CScanFailures& failures);
    // connect 0: the caller holds the session. 1 done; 0 done with the
    // designation replaced from the module; -1, -13, -14, -15, -17, -19, -20
    // failed. Every upload is checked against the module's checksum.
    // search: as ReadInSession.
    int32_t ReadModuleConfiguration(int index, int connect, const CScanFailures* search = nullptr);
    // 1 done (module confirmed); -1, -12, -13, -14, -15 failed.
    int32_t WriteModuleConfiguration(int index);
    // Sets present and consistent flags, bit rate and status of the record.
    void CheckModule(int index);
    // CRC-16 of the record's header image / of its first n x 76 channel bytes.
    uint16_t HeaderCrc(int index) const;
    uint16_t ChannelTableCrc(int index) const;

    // ----- command interface -----
    // Command word and parameter, then (wait) the write flag, polled until the
    // module clears it: one named wait on the clock, bounded by the module's
    // time-out whatever `polls` says (pass kPollsByModuleTimeOut), ended soon
    // after "Abbrechen". 1 done; -1 transfer failed; -2 no answer (message);
    // -3 flag never cleared (message; none when the user gave the wait up).
    int32_t SendModuleCommand(int index, uint32_t command, uint32_t parameter, int wait, int32_t polls, int32_t debug);
    // Request at H+70, write flag, answer from H+72. 1 done, else negative;
    // -3 the flag stayed set for the module's time-out (or the user gave the
    // wait up).
    int32_t QueryModuleValue(int index, uint32_t request, uint32_t& answer);
    // 1 done; 0 done but the session end failed (61298 shown); -1 a transfer
    // failed; -2 no answer to CONNECT. connect 0: the caller holds the session.
    int32_t SendCommandRecord(int index, uint16_t command, uint16_t parameterWord, uint32_t parameter, uint32_t* crc,
                              int connect);
    int32_t SendCommandWithData(int index, const uint8_t* record, int connect);
    int32_t ReadCommandResult(int index, uint8_t* destination, int connect);
    int32_t ReadCommandRecord(int index, uint8_t* destination, int connect);
    // Buffer operations: 1 done; -1 transfer failed; -2 no answer; -4 a block
    // checksum disagreed or its address is 0 (control data); 0 nothing to do
    // (write without valid control data).
    int32_t ReadControlData(int index, int all16Channels);
    int32_t WriteControlData(int index, int all16Channels);
    bool ControlDataWritable(int index, int all16Channels);
    int32_t ReadModuleInfo(int index);
    int32_t ReadCalibrationReadings(int index, uint32_t address);
    int32_t ReadTestBlock128(int index, uint32_t address);
    int32_t ReadTestBlock32(int index, uint32_t address);
    // Single-channel sensor modules (header at 0xF800; the caller holds the
    // session). The flag wait lasts the module's time-out at most (its record
    // found by the station connected): -3 when it ran out or was given up.
    int32_t SensorCommand(uint16_t command, uint16_t* parameterWord, uint32_t* parameter1, uint32_t* parameter2);
    int32_t SensorWriteCommand(uint16_t command, const uint16_t* parameterWord, const uint32_t* parameter1,
                               const uint32_t* parameter2);
    // Channel table by station (command-line batch): 1..4 bytes inside the 32 x 76-byte table.
    // 1 done, -1 refused or a transfer failed, -2 no answer to CONNECT; no message (the caller reports).
    int32_t WriteChannelData(uint16_t station, uint32_t offset, uint32_t data, uint32_t count);
    int32_t ReadChannelData(uint16_t station, uint32_t offset, uint8_t* destination, uint32_t count);

    // ----- module list (display order, the last matching row) -----
    int FindModuleByName(std::string_view text) const;
    int FindModuleByNumber(int32_t serial) const;
    int FindModuleByTypeAndName(std::string_view displayName, std::string_view serialText, bool withChannels) const;

    // ----- shared steps (also used by the bus facade) -----
    // DISCONNECT, once more on failure; 61298 when both fail. True when ended.
    bool EndSession();
    // SET_MTA then UPLOAD / DNLOAD; true when both succeeded.
    bool UploadAt(uint32_t address, uint32_t count, uint8_t* destination);
    bool DownloadAt(uint32_t address, uint32_t count, const uint8_t* source);
    // TIME_OUT from the configuration file's global section into the setting.
    static int32_t ReloadTimeOut(const char* defaultText);

    // Module, station and memory layout of one job (CcpModuleJobsInternal.h).
    struct Target;

    // While a module answers at another station than its record's serial (a
    // counter module takes a new serial word at once, before it confirms the
    // change), the jobs address it there and still name it by its serial.
    // -1: every module at its record's station again.
    void AddressAt(int index, uint16_t station)
    {
        m_addressedIndex = index;
        m_addressedStation = station;
    }
    // The station module `index` is addressed at; `own`: its record's.
    uint16_t StationOf(int index, uint16_t own) const { return index == m_addressedIndex ? m_addressedStation : own; }

private:
    bool Resolve(int index, Target& target) const;
    void ReadStatus(CModule& module, uint32_t header);
    // 1 with the status word, 0 the module keeps none, -1 the query failed.
    int32_t QueryStatus(const CModule& module, uint32_t header, uint16_t& word);
    // The identification, read once more where it names another type than
    // the record and taken only when a second read confirms it: kJobDone,
    // kJobFailed or kJobImageCorrupt.
    int32_t ReadIdentification(const CModule& module, uint8_t (&ident)[256], uint32_t& length);
    bool ChecksumsAgree(const Target& t, int index, bool log);
    // Header and t.records channel records into the buffers, checked against
    // the module's own checksums and uploaded once more on a mismatch:
    // kJobDone, kJobFailed (a transfer failed) or kJobImageCorrupt.
    int32_t UploadImage(const Target& t, uint8_t* header, uint8_t* table);
    int32_t ReadBuffer(int index, uint32_t address, uint32_t size, uint8_t* buffer);
    int32_t CommandRecordTransfer(int index, int connect, const std::function<bool(const Target&)>& transfer);
    // The read of ReadModuleConfiguration within the caller's session.
    // `search`: the search the read is part of, which names a failed module
    // at its end (the read shows no message); null: the read shows its own.
    int32_t ReadInSession(int index, const CScanFailures* search);
    // A found module's read in the scan's session, as "Lesen" checks it.
    int32_t ReadFoundModule(int index, const CScanFailures& search);
    // Reads the station's new record and takes it into the set-up (appended,
    // or in the place of `replacing` when that is >= 0): its index, or -1
    // when the read failed and nothing was taken.
    int32_t TakeFoundModule(uint16_t station, const uint8_t* ident, uint32_t identLength, int replacing,
                            const CScanFailures& search);
    // Polls the flag every `waitMs` until the module cleared it: 1; 0 once
    // `budgetMs` have passed on the clock (or the user gave the work up, see
    // platform::ScopedWaitFor); -1 when a transfer failed. `what` names the
    // wait for the window that answers meanwhile.
    int32_t PollFlagClear(uint32_t flagAddress, int32_t budgetMs, uint32_t waitMs, uint8_t& flag,
                          const std::string& what);
    // When a command's flag counts as taken back: cleared to 0, or anything but 1.
    enum class FlagSettled { Zero, NotOne };
    // Reads the flag until it settles, 1 ms between two reads, for `boundMs`
    // on the clock at most (platform::ScopedWaitFor: named `what` in the
    // window, cut short once the user gave the work up): 1 settled; 0 not in
    // time, `givenUp` when by the user's wish; -1 a transfer failed.
    int32_t PollFlagUntil(uint32_t flagAddress, uint32_t boundMs, const std::string& what, FlagSettled settled,
                          bool& givenUp);
    // The sensor's write flag after `command`: kJobDone, kJobTimeout or kJobFailed.
    int32_t PollSensorFlag(uint16_t command, FlagSettled settled);

    ICcpJobHooks* m_hooks = nullptr; // not owned
    int m_addressedIndex = -1;       // AddressAt
    uint16_t m_addressedStation = 0;
};
