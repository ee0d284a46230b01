// The command interface of a first-family module over CCP: command records in
// the module header, control data, information block, calibration readings
// and test blocks, sensor commands and the batch's channel-table access.
#include <algorithm>
#include <cstring>

#include "bus/CcpModuleJobs.h"
#include "bus/CcpModuleJobsInternal.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleName.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/WaitLook.h"
#include "protocol/Crc16.h"

using namespace ccpjobs;

// Together with g_ChannelControlData this holds the last control data read from a module.
// ReadControlData fills both only after both checksums agree, and WriteControlData sends them
// back, so a change made in between must go into these arrays.
uint8_t g_ControlHeader[kControlHeaderSize] = {};
uint8_t g_ChannelControlData[kChannelControlSize] = {};
// Set by TakeControlDataFor and cleared by DropControlData, each time together with
// g_controlDataOwner. Non-zero alone is not enough for a write, because ControlDataValidFor also
// compares the owner.
uint8_t g_ControlDataValid = 0;

namespace {

// Which module the control buffers were read from.
struct ControlDataOwner {
    int32_t protocol = 0;
    int32_t product = 0;
    std::string serial;
    // Number of bytes of g_ChannelControlData that the read covered. A later write may ask for
    // this many or fewer, not more.
    uint32_t channelBytes = 0;
};
ControlDataOwner g_controlDataOwner;

} // namespace

// Only records the owner and copies no control data, so the buffers must be filled before the
// call. The identity is kept as values, not as an index or pointer, so it can still be compared
// after the module list has changed.
void TakeControlDataFor(const CModule& module, uint32_t channelBytes)
{
    g_controlDataOwner = {module.GetProtocolType(), module.GetProductNumber(), module.GetSerialNumberText(),
                          channelBytes};
    g_ControlDataValid = 1;
}

// Withdraws the right to write the buffers. Their bytes stay as they are.
void DropControlData()
{
    g_controlDataOwner = {};
    g_ControlDataValid = 0;
}

// Protocol, product and serial text must all match the module that was read, and the read must
// have covered the requested length. After a read of 8 channels (64 bytes), a request for 64
// passes, while one for the full 16-channel table is refused.
bool ControlDataValidFor(const CModule& module, uint32_t channelBytes)
{
    const ControlDataOwner& o = g_controlDataOwner;
    return g_ControlDataValid != 0 && o.protocol == module.GetProtocolType() &&
           o.product == module.GetProductNumber() && o.serial == module.GetSerialNumberText() &&
           channelBytes <= o.channelBytes;
}

std::string ControlDataRefusalText(const CModule& module)
{
    return "Die Controldaten wurden nicht zum Modul mit Seriennummer " + module.GetSerialNumberText() +
           " geschrieben: sie stammen nicht aus einem vollständigen Lesen dieses Moduls."_cp;
}
// This block, the calibration readings and the two test blocks are filled through ReadBuffer,
// which copies only after a complete upload. After a failed read they still show the previous
// contents, so callers must look at the result code.
uint8_t g_ModuleInfoBlock[kModuleInfoSize] = {};
uint8_t g_CalibrationReadings[kCalibrationReadingsSize] = {};
uint8_t g_TestBlock128[128] = {};
uint8_t g_TestBlock32[32] = {};
// The record most recently built by SendCommandRecord. It is replaced before the downloads start,
// so it also changes when the transfer then fails.
CCommandRecord g_CommandRecord;

namespace {

// Sensors are addressed at this fixed header base with the same kHdr offsets as a module, whereas
// the module commands take their base from the resolved target.
constexpr uint32_t kSensorHeader = 0xF800;
// The bound of a flag wait for a module without a record of its own (the
// modules answer within milliseconds; one that never clears its flag must
// not hold the program).
constexpr uint32_t kFlagWaitMs = 10000;

void ShowNoConnection()
{
    platform::ShowMessage("Keine Verbindung", "", platform::MB_OK);
}

} // namespace

// Lays the record out as 12 bytes: command at 0, parameter word at 2, parameter at 4, checksum at
// 8. The senders slice the array by these offsets, so a change here must be matched there and in
// FromBytes.
void CCommandRecord::ToBytes(uint8_t* out) const
{
    StoreU16(out, command);
    StoreU16(out + 2, parameterWord);
    StoreU32(out + 4, parameter);
    StoreU32(out + 8, crc);
}

// Reads the two words low byte first, so the bytes 0B 00 give command 11. The checksum is taken
// over as found and not compared with the other fields.
CCommandRecord CCommandRecord::FromBytes(const uint8_t* in)
{
    CCommandRecord r;
    r.command = static_cast<uint16_t>(in[0] | (in[1] << 8));
    r.parameterWord = static_cast<uint16_t>(in[2] | (in[3] << 8));
    r.parameter = LoadU32(in + 4);
    r.crc = LoadU32(in + 8);
    return r;
}

// The checksum covers the first eight bytes of the record in ToBytes order and leaves out the
// checksum field itself. The 16-bit result is widened to fill the record's four-byte field.
uint16_t CommandRecordCrc(uint16_t command, uint16_t parameterWord, uint32_t parameter)
{
    uint8_t bytes[8];
    StoreU16(bytes, command);
    StoreU16(bytes + 2, parameterWord);
    StoreU32(bytes + 4, parameter);
    return Crc16Continue(bytes, sizeof bytes, kCrc16Start);
}

// ---------------------------------------------------------------- flag waits

int32_t CCcpModuleJobs::PollFlagUntil(uint32_t flagAddress, uint32_t boundMs, const std::string& what,
                                      FlagSettled settled, bool& givenUp)
{
    // A time on the clock, however long each poll's exchange takes, named in
    // the window that answers meanwhile and cut short by "Abbrechen".
    platform::ScopedWaitFor wait(what, boundMs);
    givenUp = false;
    for (;;) {
        // Starts as 1, the value that means the module is still busy, so it satisfies neither wait
        // condition by itself.
        uint8_t flag = 1;
        // A failed exchange gives -1 at once, which callers tell apart from 1 for a settled flag
        // and 0 for a wait that ended too early.
        if (!UploadAt(flagAddress, 1, &flag))
            return -1;
        // Zero waits for the flag to be cleared, while NotOne accepts each value other than 1. A
        // flag of 2 therefore ends a NotOne wait, but a Zero wait goes on polling.
        if (settled == FlagSettled::Zero ? flag == 0 : flag != 1)
            return 1;
        // The clock is looked at only after a poll, so even with a bound of 0 ms the flag is read
        // once.
        if (wait.Over()) {
            givenUp = wait.GivenUp();
            return 0;
        }
        platform::SleepMs(1);
    }
}

// Waits on the write flag of the sensor that is currently connected and turns the -1, 0 and 1 of
// PollFlagUntil into job codes. It needs an open session and neither opens nor closes one.
int32_t CCcpModuleJobs::PollSensorFlag(uint16_t command, FlagSettled settled)
{
    // The caller holds the session with the sensor: its record gives name and time-out.
    const int found = FindModuleByNumber(ConnectedStation());
    const CModule* module = found >= 0 ? ModuleAt(found) : nullptr;
    const std::string name = module ? ModuleNameOf(module) : platform::FormatC("Modul %u", ConnectedStation());
    // The module's own time-out can lengthen the wait but not shorten it: 2500 ms still gives
    // 10000, 30000 gives 30000, and a station without a record gives 10000.
    const uint32_t boundMs = std::max(kFlagWaitMs, ModuleTimeOutMs(module));
    bool givenUp = false;
    const int32_t polled = PollFlagUntil(
        kSensorHeader + kHdrWriteFlag, boundMs,
        name + platform::FormatC(" f\xFChrt Sensorkommando 0x%04X aus (Schreibflag)", command), settled, givenUp);
    // givenUp is not passed on, so a wait cancelled by the user also comes back as kJobTimeout.
    return polled > 0 ? kJobDone : polled == 0 ? kJobTimeout : kJobFailed;
}

// ---------------------------------------------------------------- module command

uint32_t ModuleTimeOutMs(const CModule* module)
{
    // Negative time-outs are raised to 0 before the cast, since -1 would otherwise become a wait
    // of 4294967295 ms. A missing module also gives 0.
    return module ? static_cast<uint32_t>(std::max(module->GetResponseTimeout(), 0)) : 0;
}

// Writes command and parameter as four-byte values and, if wait is set, raises the write flag and
// polls until the module clears it. Without wait the flag is not raised, and the result tells only
// whether the two downloads succeeded.
int32_t CCcpModuleJobs::SendModuleCommand(int index, uint32_t command, uint32_t parameter, int wait, int32_t polls,
                                          int32_t debug)
{
    Target t;
    if (!Resolve(index, t))
        return kJobFailed;
    ReloadTimeOut("100");
    if (!Connect(t.station, g_GlobalSettings.timeOut)) {
        (void)debug;
        platform::ShowMessage(ModuleNameOf(t.module) +
                                  platform::FormatC(":\nDas Kommando %u wurde nicht gesendet: das Modul antwortet "
                                                    "nicht (Timeout %d ms).",
                                                    static_cast<unsigned>(command),
                                                    static_cast<int>(g_GlobalSettings.timeOut)),
                              "", platform::MB_OK);
        return kJobNoConnect;
    }
    int32_t result = kJobDone;
    uint8_t word[4];
    StoreU32(word, command);
    bool ok = DownloadAt(t.header + kHdrCommand, 4, word);
    StoreU32(word, parameter);
    ok = ok && DownloadAt(t.header + kHdrParameterWord, 4, word);
    if (ok && wait) {
        const uint8_t one = 1;
        ok = DownloadAt(t.header + kHdrWriteFlag, 1, &one);
        // The bound is the module's time-out on the clock: counted polls ran
        // out before it on fast exchanges and stretched to minutes on slow ones.
        (void)polls;
        bool givenUp = false;
        // A flag that could not be written is treated like a failed poll, so no time is spent
        // waiting for an answer.
        const int32_t polled =
            ok ? PollFlagUntil(t.header + kHdrWriteFlag, ModuleTimeOutMs(t.module),
                               ModuleNameOf(t.module) + platform::FormatC(" f\xFChrt Kommando %u aus (Schreibflag)",
                                                                          static_cast<unsigned>(command)),
                               FlagSettled::Zero, givenUp)
               : -1;
        // A time-out leaves ok true on purpose of the result code: only then does kJobTimeout
        // survive the check at the end, which turns a false ok into kJobFailed.
        ok = polled >= 0;
        if (polled == 0) {
            // Given up at the user's wish: no failure of its own to report.
            if (!givenUp)
                platform::ShowMessage(ModuleNameOf(t.module) +
                                          platform::FormatC(":\nDas Modul hat das Schreibflag nach Kommando %u nicht "
                                                            "zur\xFC"
                                                            "ckgesetzt: das Kommando ist nicht best\xE4tigt.",
                                                            static_cast<unsigned>(command)),
                                      "", platform::MB_OK);
            result = kJobTimeout;
        }
    }
    if (!ok)
        result = kJobFailed;
    // Reached on success, failure and time-out alike, so a connected station is released in each
    // case.
    DisconnectStation(t.station, 0);
    return result;
}

// Puts the request number into the command field, raises the write flag and, once the flag has
// left 1, reads four bytes of answer from the parameter word field. The caller's answer changes
// only when the result is kJobDone.
int32_t CCcpModuleJobs::QueryModuleValue(int index, uint32_t request, uint32_t& answer)
{
    Target t;
    if (!Resolve(index, t))
        return kJobFailed;
    ReloadTimeOut("100");
    if (!Connect(t.station, g_GlobalSettings.timeOut)) {
        ShowNoConnection();
        return kJobNoConnect;
    }
    uint8_t word[4];
    StoreU32(word, request);
    const uint8_t one = 1;
    // Failure is the default. A failed download, poll (-1) or upload needs no branch of its own
    // and falls through to EndSession.
    int32_t result = kJobFailed;
    if (DownloadAt(t.header + kHdrCommand, 4, word) && DownloadAt(t.header + kHdrWriteFlag, 1, &one)) {
        bool givenUp = false;
        const int32_t polled =
            PollFlagUntil(t.header + kHdrWriteFlag, ModuleTimeOutMs(t.module),
                          ModuleNameOf(t.module) + platform::FormatC(" beantwortet die Abfrage %u (Schreibflag)",
                                                                     static_cast<unsigned>(request)),
                          FlagSettled::NotOne, givenUp);
        // A time-out is only returned, without a message, unlike in SendModuleCommand.
        if (polled == 0)
            result = kJobTimeout;
        else if (polled > 0 && UploadAt(t.header + kHdrParameterWord, 4, word)) {
            answer = LoadU32(word);
            result = kJobDone;
        }
    }
    EndSession();
    return result;
}

// ---------------------------------------------------------------- command records

int32_t CCcpModuleJobs::CommandRecordTransfer(int index, int connect,
                                              const std::function<bool(const Target&)>& transfer)
{
    Target t;
    if (!Resolve(index, t))
        return kJobFailed;
    // With connect at 0 the caller already holds the session. The transfer then runs inside it,
    // and the session is left open on success and on failure.
    if (connect) {
        ReloadTimeOut("100");
        if (!Connect(t.station, g_GlobalSettings.timeOut))
            return kJobNoConnect;
    }
    if (!transfer(t)) {
        if (connect)
            Disconnect(0);
        return kJobFailed;
    }
    // The transfer itself has succeeded here, so a session that does not end properly gives 0 and
    // not a negative failure. Callers that test for a result of at least 0 count the record as
    // sent.
    if (connect && !EndSession())
        return 0;
    return kJobDone;
}

// Builds the record with its checksum in g_CommandRecord and sends it field by field. No write
// flag is raised and nothing is waited for, so success means delivered, not carried out.
int32_t CCcpModuleJobs::SendCommandRecord(int index, uint16_t command, uint16_t parameterWord, uint32_t parameter,
                                          uint32_t* crc, int connect)
{
    const int32_t result = CommandRecordTransfer(index, connect, [&](const Target& t) {
        g_CommandRecord.command = command;
        g_CommandRecord.parameterWord = parameterWord;
        g_CommandRecord.parameter = parameter;
        g_CommandRecord.crc = CommandRecordCrc(command, parameterWord, parameter);
        uint8_t record[kCommandRecordSize];
        g_CommandRecord.ToBytes(record);
        // The command word goes last: the module acts when it arrives.
        return DownloadAt(t.header + kHdrParameterWord, 2, record + 2) &&
               DownloadAt(t.header + kHdrParameter, 4, record + 4) &&
               DownloadAt(t.header + kHdrCommandCrc, 4, record + 8) && DownloadAt(t.header + kHdrCommand, 2, record);
    });
    // The checksum is handed out only if the transfer ran through. Had Resolve or Connect failed,
    // g_CommandRecord would still hold an earlier command.
    if (crc && result >= 0)
        *crc = g_CommandRecord.crc;
    return result;
}

// The caller supplies a complete record in the ToBytes layout, including its checksum, which is
// sent unchanged and not computed here. The ten bytes behind the command (2 + 4 + 4) go first and
// the command word last, for the same reason as in SendCommandRecord.
int32_t CCcpModuleJobs::SendCommandWithData(int index, const uint8_t* record, int connect)
{
    if (!record)
        return kJobFailed;
    return CommandRecordTransfer(index, connect, [&](const Target& t) {
        return DownloadAt(t.header + kHdrParameterWord, 10, record + 2) &&
               DownloadAt(t.header + kHdrCommand, 2, record);
    });
}

// Fetches the four raw bytes in the checksum field of the header. The destination may be null, in
// which case the upload still takes place and only its success is reported.
int32_t CCcpModuleJobs::ReadCommandResult(int index, uint8_t* destination, int connect)
{
    return CommandRecordTransfer(index, connect, [&](const Target& t) {
        uint8_t scratch[4];
        if (!UploadAt(t.header + kHdrCommandCrc, 4, scratch))
            return false;
        if (destination)
            std::memcpy(destination, scratch, 4);
        return true;
    });
}

// Delivers the raw record, which FromBytes can take apart. The destination needs room for
// kCommandRecordSize bytes and stays untouched if the upload fails.
int32_t CCcpModuleJobs::ReadCommandRecord(int index, uint8_t* destination, int connect)
{
    if (!destination)
        return kJobFailed;
    return CommandRecordTransfer(index, connect, [&](const Target& t) {
        uint8_t scratch[kCommandRecordSize];
        if (!UploadAt(t.header + kHdrCommand, kCommandRecordSize, scratch))
            return false;
        std::memcpy(destination, scratch, kCommandRecordSize);
        return true;
    });
}

// ---------------------------------------------------------------- buffers

namespace {

// Eight bytes per channel: 8 channels give 64 bytes, a negative count gives 0. Reading, checking
// and writing must all use this length, because the checksums cover exactly that many bytes.
uint32_t ChannelControlLength(const CModule& module, int all16Channels)
{
    if (all16Channels)
        return kChannelControlSize;
    // The buffer holds 16 channels: larger modules are cut there.
    const int32_t channels = std::max<int32_t>(module.GetChannelCount(), 0);
    return std::min<uint32_t>(8u * static_cast<uint32_t>(channels), kChannelControlSize);
}

} // namespace

int32_t CCcpModuleJobs::ReadControlData(int index, int all16Channels)
{
    // The old data loses its validity before anything can fail, so an aborted read cannot leave an
    // earlier module's data writable.
    DropControlData();
    Target t;
    if (!Resolve(index, t))
        return kJobFailed;
    ReloadTimeOut("100");
    if (!Connect(t.station, g_GlobalSettings.timeOut))
        return kJobNoConnect;
    const uint32_t base = g_GlobalSettings.modulAdresse;
    const uint32_t length = ChannelControlLength(*t.module, all16Channels);
    uint8_t word[4];
    // Both blocks are collected in local arrays first. The global buffers stay as they were until
    // the checksums have been compared.
    uint8_t header[kControlHeaderSize] = {};
    uint8_t channels[kChannelControlSize] = {};
    uint32_t headerAt = 0, channelsAt = 0;
    uint32_t moduleHeaderSum = 0, moduleChannelSum = 0;
    bool ok = UploadAt(base + kHdrControlHeaderPtr, 4, word);
    headerAt = LoadU32(word);
    // A pointer of 0 skips the upload without counting as a failure. It leads to kJobBadData
    // further down instead of kJobFailed.
    ok = ok && (headerAt == 0 || UploadAt(headerAt, kControlHeaderSize, header));
    ok = ok && UploadAt(base + kHdrChannelControlPtr, 4, word);
    channelsAt = ok ? LoadU32(word) : 0;
    ok = ok && (channelsAt == 0 || UploadAt(channelsAt, length, channels));
    // A block at address 0 was never read: its checksum proves nothing.
    const bool bothThere = headerAt != 0 && channelsAt != 0;
    if (ok && bothThere) {
        // BuildChecksum works from the memory transfer address, so each call needs its own SetMta
        // directly before it.
        ok = SetMta(0, 0, headerAt) == 1 && BuildChecksum(kControlHeaderSize, &moduleHeaderSum) == 1 &&
             SetMta(0, 0, channelsAt) == 1 && BuildChecksum(length, &moduleChannelSum) == 1;
    }
    if (!ok) {
        Disconnect(0);
        return kJobFailed;
    }
    // The buffers take only data whose checksums matched.
    const bool agree = bothThere && moduleHeaderSum == Crc16Continue(header, kControlHeaderSize, kCrc16Start) &&
                       moduleChannelSum == Crc16Continue(channels, length, kCrc16Start);
    if (agree) {
        std::memcpy(g_ControlHeader, header, kControlHeaderSize);
        // Only the bytes that were read are replaced. Any channels behind them keep older
        // contents, and the length recorded on the next line prevents those from being written.
        std::memcpy(g_ChannelControlData, channels, length);
        TakeControlDataFor(*t.module, length);
    }
    const bool ended = EndSession();
    Disconnect(0);
    // Disagreeing data is reported ahead of a session that ended badly. With agreeing data the
    // buffers are already valid even if 0 is returned.
    if (!agree)
        return kJobBadData;
    return ended ? kJobDone : 0;
}

// Answers without contacting the module whether WriteControlData would accept the buffers, using
// the same length rule.
bool CCcpModuleJobs::ControlDataWritable(int index, int all16Channels)
{
    Target t;
    return Resolve(index, t) && ControlDataValidFor(*t.module, ChannelControlLength(*t.module, all16Channels));
}

// Looks up both block addresses in the module, downloads the blocks, then their checksums, and
// finally sends command 11 in a session of its own. A result of 0 means the buffers do not belong
// to this module and nothing was sent.
int32_t CCcpModuleJobs::WriteControlData(int index, int all16Channels)
{
    Target t;
    if (!Resolve(index, t))
        return kJobFailed;
    // Data of another module, or of no complete read, is not written.
    if (!ControlDataWritable(index, all16Channels))
        return 0;
    ReloadTimeOut("100");
    if (!Connect(t.station, g_GlobalSettings.timeOut))
        return kJobNoConnect;
    const uint32_t base = g_GlobalSettings.modulAdresse;
    const uint32_t length = ChannelControlLength(*t.module, all16Channels);
    uint8_t word[4];
    bool ok = UploadAt(base + kHdrControlHeaderPtr, 4, word);
    const uint32_t headerAt = ok ? LoadU32(word) : 0;
    ok = ok && UploadAt(base + kHdrChannelControlPtr, 4, word);
    const uint32_t channelsAt = ok ? LoadU32(word) : 0;
    // Nothing goes to address 0, and the module adopts only complete data.
    if (ok && (headerAt == 0 || channelsAt == 0)) {
        EndSession();
        Disconnect(0);
        return kJobBadData;
    }
    ok = ok && DownloadAt(headerAt, kControlHeaderSize, g_ControlHeader) &&
         DownloadAt(channelsAt, length, g_ChannelControlData);
    // The checksums are computed from the buffers as they are now, so edits made since the read
    // are included. They follow the data, and each 16-bit value is sent as four bytes.
    StoreU32(word, Crc16Continue(g_ControlHeader, kControlHeaderSize, kCrc16Start));
    ok = ok && DownloadAt(base + kHdrControlHeaderCrc, 4, word);
    StoreU32(word, Crc16Continue(g_ChannelControlData, length, kCrc16Start));
    ok = ok && DownloadAt(base + kHdrChannelControlCrc, 4, word);
    if (!ok) {
        Disconnect(0);
        return kJobFailed;
    }
    // The session is closed first because SendCommandRecord is called with connect set and opens
    // its own.
    EndSession();
    Disconnect(0);
    const int32_t adopted = SendCommandRecord(index, 11, 0, 0, nullptr, 1);
    // Only negative results count as failure. A 0 means the command was delivered but its session
    // did not end properly, which is accepted here.
    return adopted < 0 ? adopted : kJobDone;
}

// Shared upload for the information block, calibration readings and test blocks. The size must not
// exceed kCalibrationReadingsSize, the size of the scratch array, and the buffer must hold that
// many bytes. Address 0 is reserved to mean the information block.
int32_t CCcpModuleJobs::ReadBuffer(int index, uint32_t address, uint32_t size, uint8_t* buffer)
{
    Target t;
    if (!Resolve(index, t))
        return kJobFailed;
    ReloadTimeOut("100");
    if (!Connect(t.station, g_GlobalSettings.timeOut))
        return kJobNoConnect;
    uint8_t scratch[kCalibrationReadingsSize];
    bool ok = true;
    if (address == 0) {
        // The information block: its address is in the header.
        uint8_t word[4];
        ok = UploadAt(g_GlobalSettings.modulAdresse + kHdrInfoBlockPtr, 4, word);
        address = ok ? LoadU32(word) : 0;
        // A zero pointer in the header means there is no block to read. The exchange itself
        // worked, so the session is ended normally and kJobBadData is returned.
        if (ok && address == 0) {
            EndSession();
            Disconnect(0);
            return kJobBadData;
        }
    }
    ok = ok && UploadAt(address, size, scratch);
    if (!ok) {
        Disconnect(0);
        return kJobFailed;
    }
    // Copied only after the whole upload succeeded, so the caller's buffer does not end up with a
    // mixture of old and new bytes.
    std::memcpy(buffer, scratch, size);
    const bool ended = EndSession();
    Disconnect(0);
    return ended ? kJobDone : 0;
}

int32_t CCcpModuleJobs::ReadModuleInfo(int index)
{
    return ReadBuffer(index, 0, kModuleInfoSize, g_ModuleInfoBlock);
}

int32_t CCcpModuleJobs::ReadCalibrationReadings(int index, uint32_t address)
{
    // ReadBuffer would take 0 as a request for the information block and fill this buffer with the
    // wrong data. The two test block readers refuse it for the same reason.
    if (address == 0)
        return kJobBadData;
    return ReadBuffer(index, address, kCalibrationReadingsSize, g_CalibrationReadings);
}

int32_t CCcpModuleJobs::ReadTestBlock128(int index, uint32_t address)
{
    if (address == 0)
        return kJobBadData;
    return ReadBuffer(index, address, sizeof g_TestBlock128, g_TestBlock128);
}

int32_t CCcpModuleJobs::ReadTestBlock32(int index, uint32_t address)
{
    if (address == 0)
        return kJobBadData;
    return ReadBuffer(index, address, sizeof g_TestBlock32, g_TestBlock32);
}

// ---------------------------------------------------------------- sensor modules

int32_t CCcpModuleJobs::SensorCommand(uint16_t command, uint16_t* parameterWord, uint32_t* parameter1,
                                      uint32_t* parameter2)
{
    uint8_t bytes[4];
    StoreU16(bytes, command);
    if (!DownloadAt(kSensorHeader + kHdrCommand, 2, bytes))
        return kJobFailed;
    // The mask ignores the two middle hex digits. 0x2345 becomes 0x2005 and sends a parameter,
    // 0x2346 becomes 0x2006 and does not.
    const bool sendsParameter = (command & 0xF00F) == 0x2005;
    if (sendsParameter) {
        // For these commands the parameter word is an input, and a null pointer sends 0. It has to
        // arrive before the write flag is raised.
        StoreU16(bytes, parameterWord ? *parameterWord : 0);
        if (!DownloadAt(kSensorHeader + kHdrParameterWord, 2, bytes))
            return kJobFailed;
    }
    const uint8_t one = 1;
    if (!DownloadAt(kSensorHeader + kHdrWriteFlag, 1, &one))
        return kJobFailed;
    const int32_t polled = PollSensorFlag(command, FlagSettled::NotOne);
    if (polled != kJobDone)
        return polled;
    // For the other commands the parameter word is an output, read after the flag has left 1. If a
    // later upload fails, values already stored stay with the caller, so the outputs are complete
    // only with kJobDone.
    if (!sendsParameter && parameterWord) {
        if (!UploadAt(kSensorHeader + kHdrParameterWord, 2, bytes))
            return kJobFailed;
        *parameterWord = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    if (parameter1) {
        if (!UploadAt(kSensorHeader + kHdrParameter, 4, bytes))
            return kJobFailed;
        *parameter1 = LoadU32(bytes);
    }
    // The second result is taken from the field that holds the checksum in a command record.
    if (parameter2) {
        if (!UploadAt(kSensorHeader + kHdrCommandCrc, 4, bytes))
            return kJobFailed;
        *parameter2 = LoadU32(bytes);
    }
    return kJobDone;
}

// Writes only the fields whose pointers are given; a null pointer leaves that field in the
// sensor's header as it was. The flag is raised last and must return to 0, where SensorCommand
// accepts anything but 1. The caller must already be connected to the sensor.
int32_t CCcpModuleJobs::SensorWriteCommand(uint16_t command, const uint16_t* parameterWord, const uint32_t* parameter1,
                                           const uint32_t* parameter2)
{
    uint8_t bytes[4];
    StoreU16(bytes, command);
    bool ok = DownloadAt(kSensorHeader + kHdrCommand, 2, bytes);
    if (ok && parameterWord) {
        StoreU16(bytes, *parameterWord);
        ok = DownloadAt(kSensorHeader + kHdrParameterWord, 2, bytes);
    }
    if (ok && parameter1) {
        StoreU32(bytes, *parameter1);
        ok = DownloadAt(kSensorHeader + kHdrParameter, 4, bytes);
    }
    if (ok && parameter2) {
        StoreU32(bytes, *parameter2);
        ok = DownloadAt(kSensorHeader + kHdrCommandCrc, 4, bytes);
    }
    const uint8_t one = 1;
    if (!ok || !DownloadAt(kSensorHeader + kHdrWriteFlag, 1, &one))
        return kJobFailed;
    const int32_t polled = PollSensorFlag(command, FlagSettled::Zero);
    if (polled != kJobDone)
        return polled;
    // Holds the caller back another 100 ms after the flag has read 0, so that the next exchange
    // does not follow at once.
    platform::SleepMs(100);
    return kJobDone;
}

// ---------------------------------------------------------------- channel table by station

int32_t CCcpModuleJobs::WriteChannelData(uint16_t station, uint32_t offset, uint32_t data, uint32_t count)
{
    // The offset is checked before the subtraction, which therefore cannot wrap, and a sum of
    // offset and count that might overflow is avoided. Two bytes before the end of the table, a
    // count of 4 is refused because 4 > 2.
    if (count < 1 || count > 4 || offset >= kChannelTableBytes || count > kChannelTableBytes - offset)
        return kJobFailed;
    ReloadTimeOut("100");
    // No message here: the batch sequence names the station once for all its steps.
    if (!Connect(station, g_GlobalSettings.timeOut))
        return kJobNoConnect;
    uint8_t bytes[4];
    StoreU32(bytes, data);
    const uint8_t one = 1;
    // The write flag is raised only if the data arrived. It is not polled afterwards, so kJobDone
    // means the bytes were delivered, not that the module has processed them.
    const bool ok = DownloadAt(g_GlobalSettings.kanalAdresse + offset, count, bytes) &&
                    DownloadAt(g_GlobalSettings.modulAdresse + kHdrWriteFlag, 1, &one);
    DisconnectStation(station, 0);
    return ok ? kJobDone : kJobFailed;
}

// Takes the same bounds as WriteChannelData but without the limit of 4 bytes, so one call can
// fetch the whole table. The destination is filled only after a complete upload.
int32_t CCcpModuleJobs::ReadChannelData(uint16_t station, uint32_t offset, uint8_t* destination, uint32_t count)
{
    if (!destination || count < 1 || offset >= kChannelTableBytes || count > kChannelTableBytes - offset)
        return kJobFailed;
    ReloadTimeOut("100");
    if (!Connect(station, g_GlobalSettings.timeOut))
        return kJobNoConnect;
    std::vector<uint8_t> scratch(count);
    const bool ok = UploadAt(g_GlobalSettings.kanalAdresse + offset, count, scratch.data());
    DisconnectStation(station, 0);
    if (!ok)
        return kJobFailed;
    std::copy(scratch.begin(), scratch.end(), destination);
    return kJobDone;
}

// ---------------------------------------------------------------- finding modules

namespace {

// Goes through the rows in display order and returns the module index, not the row, or -1 without
// a configuration or a match.
template <class Pred> int LastMatchingRow(Pred matches)
{
    if (!g_pConfiguration)
        return -1;
    int found = -1;
    const int rows = g_pConfiguration->GetModuleCount();
    for (int row = 0; row < rows; ++row) {
        const int index = ShellServices().RowToModule(row);
        const CModule* module = g_pConfiguration->GetModule(index);
        // The loop does not stop at the first hit. With matches in rows 2 and 5, the module of row
        // 5 is returned.
        if (module && matches(*module))
            found = index;
    }
    return found;
}

} // namespace

// Matches any part of the designation, and only in modules found on the bus. An empty text is
// contained in each designation, so it yields the last module found.
int CCcpModuleJobs::FindModuleByName(std::string_view text) const
{
    return LastMatchingRow(
        [&](const CModule& m) { return m.IsFoundOnBus() && m.GetDesignation().find(text) != std::string::npos; });
}

// Does not ask whether the module was found on the bus. PollSensorFlag uses it to get from the
// connected station to the module's record.
int CCcpModuleJobs::FindModuleByNumber(int32_t serial) const
{
    return LastMatchingRow([&](const CModule& m) { return m.GetSerialNumber() == serial; });
}

// Both texts must match exactly. The serial text must have been produced with the same
// withChannels setting, since that flag is passed to GetSerialText for the comparison.
int CCcpModuleJobs::FindModuleByTypeAndName(std::string_view displayName, std::string_view serialText,
                                            bool withChannels) const
{
    return LastMatchingRow([&](const CModule& m) {
        return m.GetSerialText(withChannels) == serialText && m.GetDisplayName() == displayName;
    });
}
