#include "calibration/ModuleService.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "bus/ModuleBus.h"
#include "calibration/CalibrationCommon.h"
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
#include "platform/StringTable.h"
#include "platform/WaitLook.h"
#include "platform/files/AtomicFile.h"

namespace service {

namespace {

enum : uint32_t {
    IDS_WRITE_FLAG_STUCK = 61243,
    IDS_NO_XCP_MODULE = 61355,
    IDS_XCP_COMMUNICATION = 61362,
    IDS_FEHLER = 61377,
};

constexpr uint32_t kServiceFlagPollPauseMs = 10;
// The module switches to new identifiers before it takes the write flag back.
constexpr uint32_t kIdentifierSettleMs = 4000;
constexpr uint32_t kIdentifierPollMs = 10;
constexpr uint32_t kSlaveIdOffset = 82;
constexpr uint32_t kMasterIdOffset = 86;
constexpr uint32_t kSerialWordOffset = 8;

void ServiceStoreU16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

void StoreU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t LoadU16(const uint8_t* in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

// The module took the number: the record follows (serial text = station address).
void CommitSerial(CModule& module, uint16_t serial)
{
    module.SetSerialNumberText(platform::FormatC("%u", static_cast<unsigned>(serial)));
    module.Header().SetSerialWord(serial);
    MarkDocumentModified();
}

// A wait for the module's write flag: named in the window, bounded by the
// module's time-out on the clock, ended soon after "Abbrechen".
class FlagWait {
public:
    explicit FlagWait(const CModule& module)
        : m_module(module), m_wait(WriteFlagWaitText(module), ModuleTimeOutMs(&module))
    {
    }
    // Nothing once the bound passed: the flag stayed set (reported once), or
    // the user gave the wait up (no failure of its own to report).
    std::optional<Outcome> Over()
    {
        if (!m_wait.Over())
            return std::nullopt;
        if (m_wait.GivenUp())
            return Outcome::GivenUp;
        ReportStuckFlag(m_module);
        return Outcome::TimedOut;
    }

private:
    const CModule& m_module;
    platform::ScopedWaitFor m_wait;
};

// A module that did not take a new number gets its old serial word back, so
// that its header and its station agree again (no wait: the word is no command).
void ServiceRestoreSerialWord(CModuleBus& bus, int index, uint32_t header, uint16_t old)
{
    uint8_t word[2];
    ServiceStoreU16(word, old);
    const platform::ScopedCommandHold hold;
    bus.WriteMemory(index, header + kSerialWordOffset, 0, 2, word, 0);
}

// Reads `count` bytes from the write flag on into the record's header image
// until the module cleared the flag. A module that no longer answers at
// `station` is looked for at `other` (it may already carry its new number).
Outcome PollCcpFlag(CCcpModuleJobs& ccp, CModule& module, uint32_t header, uint16_t station, uint16_t other,
                    uint32_t count)
{
    FlagWait wait(module);
    for (;;) {
        if (!ccp.Connect(station, g_GlobalSettings.timeOut)) {
            if (station == other || !ccp.Connect(other, g_GlobalSettings.timeOut))
                return Outcome::Failed;
            std::swap(station, other);
        }
        uint8_t scratch[3] = {};
        const bool read = ccp.UploadAt(header + kHdrWriteFlag, count, scratch);
        ccp.DisconnectStation(station, 0);
        if (!read)
            return Outcome::Failed;
        std::memcpy(module.Header().Data() + kHdrWriteFlag, scratch, count);
        if (scratch[0] == 0)
            return Outcome::Done;
        if (const std::optional<Outcome> over = wait.Over())
            return *over;
        platform::SleepMs(kServiceFlagPollPauseMs);
    }
}

Outcome PollXcpFlag(CModuleBus& bus, CModule& module, int index, uint32_t header)
{
    FlagWait wait(module);
    for (;;) {
        uint8_t flag = 0;
        if (bus.ReadMemory(index, header + kHdrWriteFlag, 0, 1, &flag, 0) != 1)
            return Outcome::Failed;
        module.Header().SetWriteFlag(flag);
        if (flag == 0)
            return Outcome::Done;
        if (const std::optional<Outcome> over = wait.Over())
            return *over;
        platform::SleepMs(kServiceFlagPollPauseMs);
    }
}

// A module command through the CCP master or the bus facade: its wait for
// the write flag (bounded, named) reported a flag kept set itself.
Outcome CommandOutcome(int result)
{
    if (result >= 0)
        return Outcome::Done;
    if (platform::WorkGivenUp())
        return Outcome::GivenUp;
    return result == kJobTimeout ? Outcome::TimedOut : Outcome::Failed;
}

bool Answers(CCcpModuleJobs& ccp, uint16_t station)
{
    if (!ccp.Connect(station, g_GlobalSettings.timeOut))
        return false;
    ccp.DisconnectStation(station, 0);
    return true;
}

bool HeaderOf(CModuleBus& bus, int index, uint32_t& header)
{
    return bus.MemoryMap().HeaderAddressOf(index, header);
}

// A number at the start of a text as strtoul/strtol see it: magnitude, sign,
// and whether its digits need more than 32 bits.
struct LeadingNumber {
    bool found = false;
    bool negative = false;
    bool overflow = false;
    uint32_t magnitude = 0;
};

LeadingNumber ReadLeading(std::string_view text, int base)
{
    LeadingNumber n;
    size_t used = 0;
    platform::ParseLeadingUInt32(text, base, &used);
    if (used == 0)
        return n;
    n.found = true;
    size_t i = 0;
    while (i < used && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' ||
                        text[i] == '\f'))
        ++i;
    if (text[i] == '+' || text[i] == '-')
        n.negative = text[i++] == '-';
    if (base == 16 && i + 1 < used && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;
    while (i < used && text[i] == '0')
        ++i;
    const std::string_view digits = text.substr(i, used - i);
    if (base == 16) {
        n.overflow = digits.size() > 8;
        if (!n.overflow)
            n.magnitude = platform::ParseLeadingUInt32(digits, 16);
    } else {
        const int64_t v = digits.empty() ? 0 : platform::ParseLeadingInt64(digits);
        n.overflow = v > static_cast<int64_t>(std::numeric_limits<uint32_t>::max());
        if (!n.overflow)
            n.magnitude = static_cast<uint32_t>(v);
    }
    return n;
}

// strtoul over 32 bits: a minus sign wraps the magnitude.
bool ToUnsigned(const LeadingNumber& n, uint32_t& value)
{
    if (n.overflow)
        return false;
    value = n.negative ? 0u - n.magnitude : n.magnitude;
    return true;
}

// strtol over 32 bits.
bool ToSigned(const LeadingNumber& n, uint32_t& value)
{
    if (n.overflow)
        return false;
    const int64_t v = n.negative ? -static_cast<int64_t>(n.magnitude) : static_cast<int64_t>(n.magnitude);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<uint32_t>(static_cast<int32_t>(v));
    return true;
}

} // namespace

// ---------------------------------------------------------------- relays

bool ParseRelayChannel(std::string_view text, int& channel)
{
    int32_t value = 0;
    if (!platform::ParseInt32Strict(text, value) || value < 0 || value > 255)
        return false;
    channel = value;
    return true;
}

std::vector<RelayStep> RelaySequence(int channel)
{
    std::vector<RelayStep> steps;
    if (channel == kAllRelaysChannel) {
        for (int c = 0; c <= 35; ++c)
            steps.push_back({c, true});
        steps.push_back({35, false});
        return steps;
    }
    std::vector<int> channels;
    if (channel == 100)
        channels = {36, 32, 31, 26, 25, 21, 13, 2, 100};
    else if (channel == 101)
        channels = {35, 30, 29, 24, 24, 2, 11, 3};
    else
        channels = {channel};
    for (int c : channels)
        steps.push_back({c, false});
    return steps;
}

RelayResult SwitchRelays(CModuleBus& bus, int index, int channel, bool state)
{
    RelayResult r;
    for (const RelayStep& step : RelaySequence(channel))
        r.sent += step.facadeOnly ? 1 : 2;
    CModule* module = ModuleAt(index);
    if (!module)
        return r;
    // A command that failed (said once, by the bus layer or the command's
    // wait) or whose wait the user gave up ends the press: every further
    // command would only wait out the module's time-out and say so again.
    auto take = [&r](int result) {
        r.outcome = CommandOutcome(result);
        r.confirmed += r.outcome == Outcome::Done;
        return r.outcome == Outcome::Done;
    };
    for (const RelayStep& step : RelaySequence(channel)) {
        const uint32_t data = (state ? 1u : 0u) | static_cast<uint32_t>(step.channel) << 8;
        if (!take(bus.SendModuleCommand(index, kRelayCommand, data, 0, nullptr)))
            break;
        if (step.facadeOnly) {
            module->Header().SetWriteFlag(1);
            continue;
        }
        // The relay hardware takes the command through the CCP master as well.
        if (!take(bus.Ccp().SendModuleCommand(index, kRelayCommand, data, 1, kPollsByModuleTimeOut, 0)))
            break;
    }
    return r;
}

// ---------------------------------------------------------------- serial number, EEPROM

Outcome ChangeSerialNumber(CModuleBus& bus, int index, uint16_t newSerial)
{
    CModule* module = ModuleAt(index);
    uint32_t header = 0;
    if (!module || !HeaderOf(bus, index, header))
        return Outcome::Failed;
    uint8_t word[2];
    ServiceStoreU16(word, newSerial);
    if (module->UsesXcp()) {
        if (bus.WriteMemory(index, header + kSerialWordOffset, 0, 2, word, kBusShowFailure | kBusRetryAfterReconnect) !=
            1)
            return Outcome::Failed;
        Outcome outcome =
            CommandOutcome(bus.SendModuleCommand(index, kSerialCommand, newSerial, kBusShowFailure, nullptr));
        if (outcome == Outcome::Done)
            outcome = PollXcpFlag(bus, *module, index, header);
        if (outcome != Outcome::Done) {
            // The module did not take the number: its header keeps the old one.
            uint16_t old = 0;
            if (ParseStationText(module->GetSerialNumberText(), old))
                ServiceRestoreSerialWord(bus, index, header, old);
            return outcome;
        }
        CommitSerial(*module, newSerial);
        outcome = CommandOutcome(bus.SendModuleCommand(index, 0, 0, kBusShowFailure, nullptr));
        return outcome == Outcome::Done ? PollXcpFlag(bus, *module, index, header) : outcome;
    }
    uint16_t oldStation = 0;
    if (!ParseStationText(module->GetSerialNumberText(), oldStation))
        return Outcome::Failed;
    CCcpModuleJobs& ccp = bus.Ccp();
    if (!ccp.Connect(oldStation, g_GlobalSettings.timeOut))
        return Outcome::NoAnswer;
    const bool written = ccp.DownloadAt(header + kSerialWordOffset, 2, word);
    ccp.DisconnectStation(oldStation, 0);
    if (!written)
        return Outcome::Failed;
    // The command goes to the station the module still answers at: the
    // record keeps the old number until the module confirmed the new one. A
    // module that answers at the word at once (a counter module) is
    // addressed there for the while.
    // The module keeps its serial, and is named by it, until it confirmed.
    if (!Answers(ccp, oldStation) && Answers(ccp, newSerial))
        ccp.AddressAt(index, newSerial);
    Outcome outcome =
        CommandOutcome(ccp.SendModuleCommand(index, kSerialCommand, newSerial, 1, kPollsByModuleTimeOut, 0));
    if (outcome == Outcome::Done)
        outcome = PollCcpFlag(ccp, *module, header, oldStation, newSerial, 3);
    if (outcome != Outcome::Done) {
        // The module did not take the number: its header keeps the old one
        // (written where it answers now), and the record its old station.
        ServiceRestoreSerialWord(bus, index, header, oldStation);
        ccp.AddressAt(-1, 0);
        return outcome;
    }
    ccp.AddressAt(-1, 0);
    CommitSerial(*module, newSerial);
    outcome = CommandOutcome(ccp.SendModuleCommand(index, 0, 0, 1, kPollsByModuleTimeOut, 0));
    return outcome == Outcome::Done ? PollCcpFlag(ccp, *module, header, newSerial, oldStation, 3) : outcome;
}

Outcome EraseEeprom(CModuleBus& bus, int index)
{
    CModule* module = ModuleAt(index);
    uint32_t header = 0;
    if (!module || !HeaderOf(bus, index, header))
        return Outcome::Failed;
    if (module->UsesXcp()) {
        for (uint32_t command : {kEraseCommand, 0u}) {
            Outcome outcome = CommandOutcome(
                bus.SendModuleCommand(index, command, 0, kBusShowFailure | kBusRetryAfterReconnect, nullptr));
            if (outcome == Outcome::Done)
                outcome = PollXcpFlag(bus, *module, index, header);
            if (outcome != Outcome::Done)
                return outcome;
        }
        return Outcome::Done;
    }
    uint16_t station = 0;
    if (!ParseStationText(module->GetSerialNumberText(), station))
        return Outcome::Failed;
    CCcpModuleJobs& ccp = bus.Ccp();
    if (!ccp.Connect(station, g_GlobalSettings.timeOut))
        return Outcome::NoAnswer;
    ccp.DisconnectStation(station, 0);
    for (uint32_t command : {kEraseCommand, 0u}) {
        Outcome outcome = CommandOutcome(ccp.SendModuleCommand(index, command, 0, 1, kPollsByModuleTimeOut, 0));
        if (outcome == Outcome::Done)
            outcome = PollCcpFlag(ccp, *module, header, station, station, 1);
        if (outcome != Outcome::Done)
            return outcome;
    }
    return Outcome::Done;
}

// ---------------------------------------------------------------- XCP identifiers

bool TakeXcpIdentifiers(CModuleBus& bus, int index, uint32_t masterId, uint32_t slaveId)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return false;
    if (module->GetProtocolType() != kProtocolXcp) {
        platform::ShowMessage(platform::LoadStringResource(IDS_NO_XCP_MODULE), "", platform::MB_OK);
        return false;
    }
    uint32_t header = 0;
    uint8_t slave[4], master[4];
    StoreU32(slave, slaveId);
    StoreU32(master, masterId);
    const bool written =
        HeaderOf(bus, index, header) &&
        bus.WriteMemory(index, header + kSlaveIdOffset, 0, 4, slave, kBusShowFailure | kBusRetryAfterReconnect) == 1 &&
        bus.WriteMemory(index, header + kMasterIdOffset, 0, 4, master, kBusShowFailure) == 1 &&
        bus.SetWriteFlag(index, 1, 0) == 1;
    if (!written) {
        platform::ShowMessage(platform::LoadStringResource(IDS_XCP_COMMUNICATION), "", platform::MB_OK);
        return false;
    }
    if (CXcpCanAddress* address = module->GetXcpAddress()) {
        address->masterToSlaveId = masterId;
        address->slaveToMasterId = slaveId;
        MarkDocumentModified();
    }
    switch (WaitForIdentifierSwitch(bus, index, header)) {
    case IdentifierWait::Confirmed:
        return true;
    case IdentifierWait::NoAnswer:
        platform::ShowMessage(platform::LoadStringResource(IDS_XCP_COMMUNICATION), "", platform::MB_OK);
        return false;
    case IdentifierWait::FlagStays:
        platform::ShowMessage(platform::LoadStringResource(IDS_WRITE_FLAG_STUCK), "", platform::MB_OK);
        return false;
    case IdentifierWait::GivenUp:
        break; // at the user's wish: no failure of its own to report
    }
    return false;
}

IdentifierWait WaitForIdentifierSwitch(CModuleBus& bus, int index, uint32_t header)
{
    const CModule* module = ModuleAt(index);
    // Counted in reads (1000 after the switch), the bound was no time: each
    // read's exchange set it, and nothing named it or ended it.
    platform::ScopedWaitFor wait(ModuleNameOf(module) + " \xFC"
                                                        "bernimmt die Identifier (Schreibflag)",
                                 kIdentifierSettleMs + ModuleTimeOutMs(module));
    const uint64_t readFrom = platform::NowMs() + kIdentifierSettleMs;
    for (;;) {
        if (platform::NowMs() >= readFrom) {
            uint8_t flag = 1;
            if (bus.ReadMemory(index, header + kHdrWriteFlag, 0, 1, &flag, 0) != 1)
                return IdentifierWait::NoAnswer;
            if (flag == 0)
                return IdentifierWait::Confirmed;
        }
        if (wait.Over())
            return wait.GivenUp() ? IdentifierWait::GivenUp : IdentifierWait::FlagStays;
        platform::SleepMs(kIdentifierPollMs);
    }
}

// ---------------------------------------------------------------- command records

int ParseCommandRecord(const CommandTexts& texts, bool hex, bool unsignedLong, CCommandRecord& record)
{
    const int base = hex ? 16 : 10;
    uint32_t command = 0, word = 0, data = 0, check = 0;
    if (!ToUnsigned(ReadLeading(texts.command, base), command) || command > 0xFFFF)
        return -1;
    if (!ToUnsigned(ReadLeading(texts.dataWord, base), word) || word > 0xFFFF)
        return -2;
    auto convert = unsignedLong ? ToUnsigned : ToSigned;
    if (!convert(ReadLeading(texts.dataLong, base), data))
        return -3;
    if (!convert(ReadLeading(texts.check, base), check))
        return -4;
    record.command = static_cast<uint16_t>(command);
    record.parameterWord = static_cast<uint16_t>(word);
    record.parameter = data;
    record.crc = check;
    return 0;
}

CommandTexts FormatCommandRecord(const CCommandRecord& record, bool hex)
{
    if (hex)
        return {platform::FormatC("%X", static_cast<unsigned>(record.command)),
                platform::FormatC("%X", static_cast<unsigned>(record.parameterWord)),
                platform::FormatC("%X", static_cast<unsigned>(record.parameter)),
                platform::FormatC("%X", static_cast<unsigned>(record.crc))};
    return {platform::FormatC("%d", static_cast<int>(record.command)),
            platform::FormatC("%d", static_cast<int>(record.parameterWord)),
            platform::FormatC("%d", static_cast<int>(static_cast<int32_t>(record.parameter))),
            platform::FormatC("%d", static_cast<int>(static_cast<int32_t>(record.crc)))};
}

Outcome AwaitCommandAnswer(CModuleBus& bus, int index, CCommandRecord& answer)
{
    uint32_t header = 0;
    const CModule* module = ModuleAt(index);
    if (!module || !HeaderOf(bus, index, header))
        return Outcome::Failed;
    // The dialog's answer line says what came of it: no message here.
    platform::ScopedWaitFor wait(ModuleNameOf(module) + " beantwortet das Kommando (Schreibflag)",
                                 ModuleTimeOutMs(module));
    for (;;) {
        uint8_t flag = 0;
        if (bus.ReadMemory(index, header + kHdrWriteFlag, 0, 1, &flag, 0) != 1)
            return Outcome::Failed;
        if (flag == 0)
            break;
        if (wait.Over())
            return wait.GivenUp() ? Outcome::GivenUp : Outcome::TimedOut;
        platform::SleepMs(kServiceFlagPollPauseMs);
    }
    uint8_t record[kCommandRecordSize] = {};
    if (bus.ReadCommandRecord(index, record, 0) < 0)
        return Outcome::Failed;
    answer = CCommandRecord::FromBytes(record);
    return Outcome::Done;
}

// ---------------------------------------------------------------- single values

uint32_t DataTypeSize(int typeIndex)
{
    switch (typeIndex) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

bool ParseHex32(std::string_view text, uint32_t& value)
{
    const LeadingNumber n = ReadLeading(text, 16);
    if (!n.found) {
        // Only an empty (or blank) text stands for 0.
        if (text.find_first_not_of(" \t") != std::string_view::npos)
            return false;
        value = 0;
        return true;
    }
    return ToUnsigned(n, value);
}

void PackBigEndian(uint32_t value, uint32_t size, uint8_t* out)
{
    for (uint32_t i = 0; i < size; ++i)
        out[size - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t UnpackBigEndian(const uint8_t* bytes, uint32_t size)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < size; ++i)
        value = value << 8 | bytes[i];
    return value;
}

std::string CheckDataInput(std::string_view addressText, const std::string_view* valueText, int typeIndex,
                           uint32_t& address, uint32_t& value)
{
    const uint32_t size = DataTypeSize(typeIndex);
    if (size == 0)
        return "Bitte einen Datentyp wählen."_cp;
    if (!ParseHex32(addressText, address))
        return "Ungültige Adresse. Bitte eine Hexadezimalzahl mit höchstens 8 Stellen eingeben."_cp;
    if (!valueText)
        return {};
    if (!ParseHex32(*valueText, value))
        return "Ungültiger Wert. Bitte eine Hexadezimalzahl mit höchstens 8 Stellen eingeben."_cp;
    if (size < 4 && value >> (8 * size) != 0)
        return platform::FormatC("Der Wert %X passt nicht in den Datentyp \"%u Byte UINT\" (h\xF6"
                                 "chstens %X).",
                                 static_cast<unsigned>(value), static_cast<unsigned>(size),
                                 static_cast<unsigned>((1u << (8 * size)) - 1));
    return {};
}

// ---------------------------------------------------------------- module information block

InfoTexts FormatModuleInfo(const uint8_t* block)
{
    auto s16 = [block](int at) { return static_cast<int16_t>(LoadU16(block + at)); };
    InfoTexts t;
    t.error = platform::FormatC("0x%X", static_cast<unsigned>(LoadU16(block)));
    t.temperature = platform::FormatC("%5.2f", s16(2) * 0.01);
    t.maxTemperature = platform::FormatC("%d", static_cast<int>(s16(4)));
    t.minTemperature = platform::FormatC("%d", static_cast<int>(s16(6)));
    t.resets = platform::FormatC("%d", static_cast<int>(LoadU16(block + 8)));
    t.version = platform::FormatC("%d", static_cast<int>(block[10]));
    t.revision = platform::FormatC("%d", static_cast<int>(block[11]));
    t.year = platform::FormatC("%d", static_cast<int>(block[12]) + 2000);
    t.month = platform::FormatC("%d", static_cast<int>(block[13]));
    t.day = platform::FormatC("%d", static_cast<int>(block[14]));
    t.canOff = platform::FormatC("%d", static_cast<int>(LoadU16(block + 16)));
    return t;
}

bool LoadModuleInfo(CModuleBus& bus, int index, InfoTexts& texts)
{
    texts = InfoTexts{};
    // 0: read, but the session end failed (reported by the bus layer).
    if (!ModuleAt(index) || bus.ReadModuleInfo(index, kBusShowFailure) < 0) {
        platform::ShowMessage("Die Modulinformation konnte nicht gelesen werden.",
                              platform::LoadStringResource(IDS_FEHLER), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    texts = FormatModuleInfo(g_ModuleInfoBlock);
    return true;
}

// ---------------------------------------------------------------- raw dumps

std::string HeaderImageBytes(const CModule& module)
{
    return std::string(reinterpret_cast<const char*>(module.Header().Data()), CModuleHeader::kSize);
}

std::string ChannelTableBytes(const CModule& module)
{
    const int32_t count = std::clamp<int32_t>(module.GetChannelCount(), 0, CModuleChannelTable::kChannels);
    return std::string(reinterpret_cast<const char*>(module.ChannelTable().RecordData()),
                       static_cast<size_t>(count) * CModuleChannel::kSize);
}

std::string WriteBinaryFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    if (path.empty() || !std::filesystem::is_directory(folder, ec))
        return "Datei konnte nicht geöffnet werden"_cp;
    if (!platform::WriteFileAtomic(path, bytes))
        return "Datei konnte nicht (vollständig) geschrieben werden"_cp;
    return {};
}

} // namespace service
