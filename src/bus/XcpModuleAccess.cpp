/*
 * Reads, writes, checks and searches for XCP modules on the CAN bus, addressing them by their
 * index in the configuration. Module operations go through ReadMemory, WriteMemory, BuildChecksum
 * and GetId, which connect on demand, run the exchange on the session and may reconnect once.
 * Higher steps combine these: addresses come from the memory map, data is written before its
 * checksums, and a flag byte or command then tells the module to act. Results are kept in the
 * module's record as found-on-bus, in-sync and status marks. The bus search works directly on
 * slave addresses, since a slave may have no record yet.
 */
#include "bus/XcpModuleAccess.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "bus/CcpModuleJobs.h"
#include "bus/ExtendedChannelParams.h"
#include "bus/LiveValues.h"
#include "bus/ModuleMemoryMap.h"
#include "bus/XcpCanTransport.h"
#include "bus/XcpClient.h"
#include "bus/XcpSession.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "model/VoskModuleList.h"
#include "platform/Clock.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/ProgressHooks.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/WaitLook.h"
#include "protocol/Crc16.h"

namespace {

// Transfers after the first of an operation never reconnect on their own.
constexpr uint32_t NoRetry(uint32_t flags)
{
    return flags & ~static_cast<uint32_t>(kBusRetryAfterReconnect);
}

constexpr int kTextDownload = 61346;
constexpr int kTextUpload = 61347;
constexpr int kTextChecksum = 61348;
constexpr int kTextGetId = 61349;
constexpr int kTextConnect = 61350;
constexpr int kTextDisconnect = 61356;
constexpr int kTextStatus = 61357;

// The kOff offsets count from the module's header address, which the memory map supplies.
constexpr uint32_t kOffReadFlag = 2;
constexpr uint32_t kOffWriteFlag = 3;
constexpr uint32_t kOffSerial = 8;
constexpr uint32_t kOffHeaderCrc = 42;
constexpr uint32_t kOffChannelCrc = 46;
constexpr uint32_t kOffControlHeaderCrc = 50;
constexpr uint32_t kOffChannelControlCrc = 54;
constexpr uint32_t kOffControlHeaderAddress = 58;
constexpr uint32_t kOffChannelControlAddress = 62;
constexpr uint32_t kOffInfoAddress = 66;
constexpr uint32_t kOffCommand = 70;
constexpr uint32_t kOffCommandData = 72;
// The ten data bytes written from offset 72 run to 81, so the checksum of a sent command record
// lies in the same four bytes that ReadCommandResult reads.
constexpr uint32_t kOffCommandResult = 78;
constexpr uint32_t kOffProduct = 94;
constexpr uint32_t kOffStatus = 254;
// Each channel takes 8 bytes of control data.
constexpr uint32_t kMaxControlChannels = kChannelControlSize / 8;

// Module memory is read and written least significant byte first here, whatever byte order the
// slave reported at CONNECT.
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The module reports the low 16 bits of its serial number.
bool SameSerial(const CModule& module, uint16_t reported)
{
    // Serial 70000 compares as 4464, so two modules whose numbers differ by a multiple of 65536
    // look the same here.
    return (static_cast<uint32_t>(module.GetSerialNumber()) & 0xFFFFu) == reported;
}

// Channel records of a module: the memory map's count within the record's 32.
uint32_t ChannelRecordsOf(const CModuleMemoryMap& map, int index)
{
    int32_t n = 0;
    // An unknown channel count becomes 0, which makes the callers skip or shorten the channel
    // part.
    if (!map.ChannelCountOf(index, n))
        return 0;
    return static_cast<uint32_t>(std::clamp<int32_t>(n, 0, CModuleChannelTable::kChannels));
}

// Channels of the control data: the shared buffer holds 16; a larger count
// would read past it.
uint32_t ControlChannelsOf(const CModuleMemoryMap& map, int index, int all16Channels)
{
    return all16Channels ? kMaxControlChannels : std::min(ChannelRecordsOf(map, index), kMaxControlChannels);
}

} // namespace

// A new object works on its own map and session until Attach replaces them.
CXcpModuleAccess::CXcpModuleAccess() : m_map(new CModuleMemoryMap), m_session(new CXcpSession), m_owns(true) {}

CXcpModuleAccess::~CXcpModuleAccess()
{
    if (m_owns) {
        delete m_session;
        delete m_map;
    }
}

// The attached map and session are only borrowed: they must outlive this object and are not
// deleted by it, while the pair created by the constructor is released here.
void CXcpModuleAccess::Attach(CModuleMemoryMap* map, CXcpSession* session)
{
    if (m_owns) {
        delete m_session;
        delete m_map;
    }
    m_map = map;
    m_session = session;
    m_owns = false;
}

bool CXcpModuleAccess::HeaderOf(int index, uint32_t& header) const
{
    return m_map->HeaderAddressOf(index, header);
}

// ---------------------------------------------------------------- connection

int CXcpModuleAccess::LocateModule(int index)
{
    // Only a CAN module whose record has an XCP address can be located. On success that address is
    // replaced by the one the module answered at, and the slave is left connected.
    CModule* module = ModuleAt(index);
    if (!module || module->GetTransportType() != kTransportCan || !module->GetXcpAddress())
        return -1;
    CXcpCanAddress search(0, 0, kXcpFlagExtendedId, kXcpFlagExtendedId);
    std::vector<uint32_t> m2s;
    std::vector<uint32_t> s2m;
    // Within a pass the slaves are searched once for all modules.
    if (m_passDepth > 0 && m_passSearched) {
        m2s = m_passM2s;
        s2m = m_passS2m;
    } else {
        // The search runs once per pass and its result is kept, even when it is empty, so that a
        // silent bus is not searched again for each module.
        m_session->SearchSlaves(kXcpTransportCan, search, 1, m2s, s2m);
        if (m_passDepth > 0) {
            m_passSearched = true;
            m_passM2s = m2s;
            m_passS2m = s2m;
        }
    }
    // The two lists are paired by position, so lists of different length cannot be used.
    if (m2s.empty() || m2s.size() != s2m.size())
        return -1;
    const CXcpCanAddress& known = *module->GetXcpAddress();
    // The address in the record is moved to the front: a module that has not changed its
    // identifiers is then found with the first probe.
    for (size_t i = 0; i < m2s.size(); ++i) {
        if (m2s[i] == known.masterToSlaveId && s2m[i] == known.slaveToMasterId) {
            std::swap(m2s[i], m2s[0]);
            std::swap(s2m[i], s2m[0]);
            break;
        }
    }
    uint32_t header = 0;
    m_map->HeaderAddress(module->GetDesignation(), header);
    for (size_t i = 0; i < m2s.size(); ++i) {
        CXcpCanAddress address(m2s[i], s2m[i], kXcpFlagExtendedId, kXcpFlagExtendedId);
        // The header address belongs to the key because the serial number is read relative to it;
        // the same slave probed with another header address may give another serial.
        const SlaveKey key(m2s[i], s2m[i], header);
        const bool knownAddress = m2s[i] == known.masterToSlaveId && s2m[i] == known.slaveToMasterId;
        // A slave probed earlier in this pass is asked again only when it may
        // be this module; the module's own address is always asked.
        if (m_passDepth > 0 && !knownAddress) {
            // An earlier probe is reused only to rule a slave out. Where its serial and product
            // would match, the slave is probed again, because a hit must leave it connected.
            const auto earlier = m_probed.find(key);
            if (earlier != m_probed.end() &&
                (!earlier->second.read || !module->Matches(earlier->second.serial, earlier->second.product)))
                continue;
        }
        ProbedSlave probed;
        const bool match = ProbeSlave(address, header, *module, probed);
        if (m_passDepth > 0)
            m_probed[key] = probed;
        if (match) {
            *module->GetXcpAddress() = address;
            return 1;
        }
    }
    return -1;
}

// Connects to one slave and compares its serial and product number with the record. A match stays
// connected. probed.read is set only when both numbers were read, which LocateModule uses to skip
// slaves that could not be read.
bool CXcpModuleAccess::ProbeSlave(CXcpCanAddress& address, uint32_t header, const CModule& module, ProbedSlave& probed)
{
    // The connection state must be taken before Connect changes it, since it decides below whether
    // the slave is disconnected again.
    const bool wasConnected = m_session->Ping(kXcpTransportCan, address) == 1;
    CXcpSlaveInfo slave;
    if (m_session->Connect(kXcpTransportCan, address, slave, 0) != 1)
        return false;
    uint8_t serialBytes[2] = {};
    std::vector<uint8_t> id;
    uint32_t product = 0;
    // The serial is read at the header address of the wanted module, the product number at the one
    // belonging to the type the slave itself names.
    if (m_session->Upload(kXcpTransportCan, address, slave, header + kOffSerial, 0, 2, serialBytes) == 1 &&
        m_session->GetId(kXcpTransportCan, address, slave, 0, id) == 1 &&
        ProductNumberFromIdentification(address, slave, product, id) == 1) {
        probed.read = true;
        probed.serial = serialBytes[0] | (serialBytes[1] << 8);
        probed.product = static_cast<int32_t>(product);
        if (module.Matches(probed.serial, probed.product))
            return true;
    }
    // Only a connection opened by this probe is closed; one that existed before is left to its
    // user.
    if (!wasConnected)
        m_session->Disconnect(kXcpTransportCan, address, slave);
    return false;
}

// Passes may be nested: the outermost begin and the matching end both empty the cache, so results
// from one pass never reach the next. Each begin needs its end.
void CXcpModuleAccess::BeginLocatePass()
{
    if (m_passDepth++ == 0)
        ForgetPass();
}

void CXcpModuleAccess::EndLocatePass()
{
    if (m_passDepth > 0 && --m_passDepth == 0)
        ForgetPass();
}

// Counted like the passes, so an inner pair does not switch verification off while an outer one
// still needs it.
void CXcpModuleAccess::BeginVerifiedReads()
{
    if (m_verifyDepth++ == 0)
        m_session->SetVerifiedReads(true);
}

void CXcpModuleAccess::EndVerifiedReads()
{
    if (m_verifyDepth > 0 && --m_verifyDepth == 0)
        m_session->SetVerifiedReads(false);
}

bool CXcpModuleAccess::ReadStayedGarbled() const
{
    return m_session->ReadStayedGarbled();
}

void CXcpModuleAccess::BeginReadJournal()
{
    m_session->BeginReadJournal();
}

void CXcpModuleAccess::EndReadJournal()
{
    m_session->EndReadJournal();
}

int CXcpModuleAccess::RecheckReads()
{
    return m_session->RecheckJournal(kXcpTransportCan);
}

void CXcpModuleAccess::ForgetPass()
{
    m_probed.clear();
    m_passSearched = false;
    m_passM2s.clear();
    m_passS2m.clear();
}

// Locating comes first because it may change the address in the record. The second CONNECT then
// fills the record's slave info, which the probe kept to itself. A module that is not located
// gives -1 without a message.
int CXcpModuleAccess::Connect(int index, uint32_t flags)
{
    if (LocateModule(index) != 1)
        return -1;
    CModule* module = ModuleAt(index);
    if (!module->GetXcpSlaveInfo())
        return -1;
    if (m_session->Connect(kXcpTransportCan, *module->GetXcpAddress(), *module->GetXcpSlaveInfo(), 0) != 1) {
        if (flags & kBusShowFailure)
            ShowFailure(kTextConnect);
        return -1;
    }
    return 1;
}

int CXcpModuleAccess::Disconnect(int index, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module || !module->GetXcpAddress() || !module->GetXcpSlaveInfo())
        return -1;
    if (m_session->Disconnect(kXcpTransportCan, *module->GetXcpAddress(), *module->GetXcpSlaveInfo()) != 1) {
        if (flags & kBusShowFailure)
            ShowFailure(kTextDisconnect);
        return -1;
    }
    return 1;
}

// The found-on-bus mark stands for an open connection, so this costs no bus traffic once it is
// set. A connection lost since then shows up in the next transfer and is handled by
// HandleTransferFailure.
int CXcpModuleAccess::EnsureConnected(int index)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    if (module->IsFoundOnBus())
        return 1;
    if (Connect(index, kBusShowFailure) != 1)
        return -1;
    module->SetFoundOnBus(1);
    return 1;
}

// Ignores the found-on-bus mark and connects anew; on failure the mark is cleared, so the next
// transfer starts with a search.
int CXcpModuleAccess::Reconnect(int index)
{
    if (Connect(index, kBusShowFailure) == 1)
        return 1;
    if (CModule* module = ModuleAt(index))
        module->SetFoundOnBus(0);
    return -1;
}

// ---------------------------------------------------------------- retry and failure reporting

int CXcpModuleAccess::HandleTransferFailure(int index, uint32_t flags, int textId, int& reconnected, int& retry)
{
    retry = 0;
    // A retry needs all four: the caller allows it, the session's state is -4, there was no
    // reconnect yet in this operation, and the new connection stands. Reconnect is tested last
    // because it causes bus traffic.
    if ((flags & kBusRetryAfterReconnect) && m_session->State() == -4 && reconnected == 0 && Reconnect(index) == 1) {
        retry = 1;
        reconnected = 1;
        return 1;
    }
    if (flags & kBusShowFailure)
        ShowFailure(textId);
    return -1;
}

void CXcpModuleAccess::ShowFailure(int textId)
{
    std::string caption;
    // The session's last result takes precedence over its state for the caption; when neither is
    // negative the caption stays empty.
    if (m_session->LastResult() < 0)
        caption = platform::LoadStringResource(61344);
    else if (m_session->State() < 0)
        caption = platform::LoadStringResource(61345);
    platform::ShowMessage(platform::LoadStringResource(textId) + platform::LoadStringResource(61351), caption,
                          platform::MB_OK);
}

// Runs attempt once, and a second time after a successful reconnect. Since attempt can run twice,
// it must fetch address and slave info from the module each time: the reconnect may have changed
// both.
template <typename Attempt> int CXcpModuleAccess::WithRetry(int index, uint32_t flags, int textId, Attempt attempt)
{
    // Kept outside the loop so that a second failure ends the operation instead of reconnecting
    // for ever.
    int reconnected = 0;
    for (;;) {
        if (attempt() == 1)
            return 1;
        int retry = 0;
        if (HandleTransferFailure(index, flags, textId, reconnected, retry) != 1 || retry == 0)
            return -1;
    }
}

// ---------------------------------------------------------------- transfers

int CXcpModuleAccess::GetStatus(int index, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    // The order of these tests matters: EnsureConnected comes last, so that the bus is not used
    // for a module without address or slave info.
    if (!module || !module->GetXcpAddress() || !module->GetXcpSlaveInfo() || EnsureConnected(index) != 1)
        return -1;
    return WithRetry(index, flags, kTextStatus, [&] {
        return m_session->GetStatus(kXcpTransportCan, *module->GetXcpAddress(), *module->GetXcpSlaveInfo());
    });
}

int CXcpModuleAccess::ReadMemory(int index, uint32_t address, uint8_t extension, uint32_t length, uint8_t* destination,
                                 uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module || !destination || !module->GetXcpAddress() || !module->GetXcpSlaveInfo() ||
        EnsureConnected(index) != 1)
        return -1;
    // A failed upload leaves the caller's buffer as it was.
    std::vector<uint8_t> scratch(length);
    const int result = WithRetry(index, flags, kTextUpload, [&] {
        // The session works on a copy, made anew for each attempt, so what it changes during the
        // transfer does not reach the module's record.
        CXcpSlaveInfo slave = *module->GetXcpSlaveInfo();
        return m_session->Upload(kXcpTransportCan, *module->GetXcpAddress(), slave, address, extension, length,
                                 scratch.data());
    });
    if (result == 1)
        std::copy(scratch.begin(), scratch.end(), destination);
    return result;
}

int CXcpModuleAccess::WriteMemory(int index, uint32_t address, uint8_t extension, uint32_t length,
                                  const uint8_t* source, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module || !source || !module->GetXcpAddress() || !module->GetXcpSlaveInfo() || EnsureConnected(index) != 1)
        return -1;
    return WithRetry(index, flags, kTextDownload, [&] {
        // As in ReadMemory, each attempt starts from a fresh copy of the slave info in the record.
        // A failed download may already have written part of the data.
        CXcpSlaveInfo slave = *module->GetXcpSlaveInfo();
        return m_session->Download(kXcpTransportCan, *module->GetXcpAddress(), slave, address, extension, length,
                                   source);
    });
}

int CXcpModuleAccess::BuildChecksum(int index, uint32_t address, uint8_t extension, uint32_t size, uint32_t& checksum,
                                    uint8_t& typeOk, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module || !module->GetXcpAddress() || !module->GetXcpSlaveInfo() || EnsureConnected(index) != 1)
        return -1;
    uint8_t type = 0;
    uint32_t value = 0;
    // The session's own failure codes are not passed on: every failed exchange is -1 here.
    if (WithRetry(index, flags, kTextChecksum, [&] {
            CXcpSlaveInfo slave = *module->GetXcpSlaveInfo();
            return m_session->BuildChecksum(kXcpTransportCan, *module->GetXcpAddress(), slave, address, extension, size,
                                            value, type);
        }) != 1)
        return -1;
    // Both outputs are set once the exchange succeeded, even when -2 is returned for a checksum
    // type other than 8; after -1 they keep their old values.
    checksum = value;
    typeOk = type == 8 ? 1 : 0;
    return typeOk ? 1 : -2;
}

int CXcpModuleAccess::GetId(int index, uint8_t type, std::vector<uint8_t>& identification, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module || !module->GetXcpAddress() || !module->GetXcpSlaveInfo() || EnsureConnected(index) != 1)
        return -1;
    return WithRetry(index, flags, kTextGetId, [&] {
        return m_session->GetId(kXcpTransportCan, *module->GetXcpAddress(), *module->GetXcpSlaveInfo(), type,
                                identification);
    });
}

int CXcpModuleAccess::ReadSerialNumber(int index, uint16_t& value, uint32_t flags)
{
    uint32_t header = 0;
    uint8_t bytes[2] = {};
    // The value is changed only when both the address and the bytes were obtained.
    if (!HeaderOf(index, header) || ReadMemory(index, header + kOffSerial, 0, 2, bytes, flags) != 1)
        return -1;
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return 1;
}

int CXcpModuleAccess::ReadProductNumber(int index, uint32_t& value, uint32_t flags)
{
    uint32_t header = 0;
    uint8_t bytes[4] = {};
    if (!HeaderOf(index, header) || ReadMemory(index, header + kOffProduct, 0, 4, bytes, flags) != 1)
        return -1;
    value = GetU32(bytes);
    return 1;
}

// ---------------------------------------------------------------- flags

int CXcpModuleAccess::WaitForFlag(int index, uint32_t address, uint32_t flags, int32_t budgetMs, const char* what)
{
    // The budget is a time: counted in polls, each poll's exchange would
    // stretch it. The window answering meanwhile names the wait.
    platform::ScopedWaitFor wait(ModuleNameAt(index) + what, static_cast<uint32_t>(std::max(budgetMs, 0)));
    for (;;) {
        // The pause comes before the first read, giving the module time to react, and the flag is
        // read at least once even with a budget of 0.
        platform::SleepMs(10);
        uint8_t flag = 0;
        if (ReadMemory(index, address, 0, 1, &flag, NoRetry(flags)) != 1)
            return -2;
        // The module confirms by setting the byte back to 0. A failed read gives -2, so callers
        // can tell it from an expired wait, which gives -1.
        if (flag == 0)
            return 1;
        if (wait.Over())
            return -1;
    }
}

// Writes one flag byte of the header and, when asked to, waits until the module has cleared it.
// writeFlag selects the time allowed and the text shown during the wait.
int CXcpModuleAccess::SetFlagByte(int index, uint32_t offset, uint8_t value, uint32_t flags, bool writeFlag)
{
    uint32_t header = 0;
    CModule* module = ModuleAt(index);
    if (!module || !HeaderOf(index, header) || WriteMemory(index, header + offset, 0, 1, &value, flags) != 1)
        return -1;
    // Only a raised flag is confirmed; writing another value, such as 0 to lower it, returns at
    // once.
    if (!(flags & kBusWaitForFlag) || value != 1)
        return 1;
    return writeFlag ? WaitForFlag(index, header + offset, flags, module->GetResponseTimeout(),
                                   " bestätigt das Schreiben (Schreibflag)"_cp)
                     : WaitForFlag(index, header + offset, flags, module->GetConnectTimeout(),
                                   " bestätigt das Lesen (Leseflag)"_cp);
}

int CXcpModuleAccess::SetWriteFlag(int index, uint8_t value, uint32_t flags)
{
    return SetFlagByte(index, kOffWriteFlag, value, flags, true);
}

int CXcpModuleAccess::SetReadFlag(int index, uint8_t value, uint32_t flags)
{
    return SetFlagByte(index, kOffReadFlag, value, flags, false);
}

namespace {

// The module's object, bound and initialised so that its address table is current.
CVoskModule* ReadyObject(int index)
{
    if (!g_pConfiguration || !g_pConfiguration->GetVoskModuleList())
        return nullptr;
    return g_pConfiguration->GetVoskModuleList()->GetAt(index);
}

} // namespace

// Returns 1 when the flag was set, 0 when the configuration has no object for this index and -1 on
// failure. The object's own methods report success as 0, hence the translation at the end.
int CXcpModuleAccess::SetFlowWriteFlag(int index, bool set)
{
    CVoskModule* object = ReadyObject(index);
    if (!object)
        return 0;
    // The object is initialised before its flag is touched, so that it works with the module's
    // current addresses.
    if (g_pConfiguration->InitXcpModule(index) != 1)
        return -1;
    return object->SetCommandFlagBit1(set) == 0 ? 1 : -1;
}

int CXcpModuleAccess::SetFlowReadFlag(int index, bool set)
{
    CVoskModule* object = ReadyObject(index);
    if (!object)
        return 0;
    // The result is not tested here; a module that cannot be reached ends in the failure of a
    // later step.
    Reconnect(index);
    if (g_pConfiguration->InitXcpModule(index) != 1)
        return -1;
    // Calibration must be unlocked before the flag is set. The separate code -2 lets
    // ReadModuleConfiguration tell this failure from the others.
    if (object->UnlockCalibration() != 0)
        return -2;
    return object->SetCommandFlagBit0(set) == 0 ? 1 : -1;
}

// Flow modules raise the flag through their object, other modules through the header byte, where
// the wait for confirmation is always added. The flow path takes no flags and can also return 0.
int CXcpModuleAccess::RaiseWriteFlag(int index, uint32_t flags)
{
    const CModule* module = ModuleAt(index);
    if (module && module->IsXcpFlowModule())
        return SetFlowWriteFlag(index, true);
    return SetWriteFlag(index, 1, flags | kBusWaitForFlag);
}

int CXcpModuleAccess::RaiseReadFlag(int index, uint32_t flags)
{
    const CModule* module = ModuleAt(index);
    if (module && module->IsXcpFlowModule())
        return SetFlowReadFlag(index, true);
    return SetReadFlag(index, 1, flags | kBusWaitForFlag);
}

// ---------------------------------------------------------------- module commands

int CXcpModuleAccess::SendModuleCommand(int index, uint32_t word1, uint32_t word2, uint32_t flags, void*)
{
    uint32_t header = 0;
    if (!HeaderOf(index, header))
        return -1;
    uint8_t bytes[4];
    PutU32(bytes, word1);
    if (WriteMemory(index, header + kOffCommand, 0, 4, bytes, flags) != 1)
        return -1;
    // The second word overlays the upper half of the first.
    PutU32(bytes, word2);
    // The first write put word1 at offsets 70 to 73, this one puts word2 at 72 to 75, so only the
    // low 16 bits of word1 remain. With word1 = 0x0005 the module sees 05 00 followed by word2.
    if (WriteMemory(index, header + kOffCommandData, 0, 4, bytes, NoRetry(flags)) != 1)
        return -2;
    // The flag is raised after both words are written, because it is what makes the module look at
    // them.
    if (RaiseWriteFlag(index, flags) != 1)
        return -3;
    return 1;
}

// Builds a record of 2 command, 2 parameter word and 4 parameter bytes, followed by a checksum
// over those 8 bytes. The caller can take the checksum through crc, which is set only when both
// writes succeeded.
int CXcpModuleAccess::SendCommandRecord(int index, uint16_t command, uint16_t parameterWord, uint32_t parameter,
                                        uint32_t* crc, uint32_t flags)
{
    uint32_t header = 0;
    if (!HeaderOf(index, header))
        return -1;
    uint8_t record[8] = {static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8),
                         static_cast<uint8_t>(parameterWord), static_cast<uint8_t>(parameterWord >> 8)};
    PutU32(record + 4, parameter);
    const uint16_t sum = Crc16Continue(record, 8, kCrc16Start);
    uint8_t data[10];
    // The data block starts behind the command word: record bytes 2 to 7, then the 16-bit sum
    // widened to four bytes, 10 bytes in all.
    std::memcpy(data, record + 2, 6);
    PutU32(data + 6, sum);
    // The command word goes last, so the module sees a complete record when it arrives.
    if (WriteMemory(index, header + kOffCommandData, 0, 10, data, flags) != 1 ||
        WriteMemory(index, header + kOffCommand, 0, 2, record, NoRetry(flags)) != 1)
        return -1;
    if (crc)
        *crc = sum;
    return 1;
}

int CXcpModuleAccess::SendCommandWithData(int index, const uint8_t* record, uint32_t flags)
{
    uint32_t header = 0;
    if (!record || !HeaderOf(index, header))
        return -1;
    // record must hold 12 bytes: the command word and ten data bytes, sent as they are with no
    // checksum computed here. The command word again goes last.
    if (WriteMemory(index, header + kOffCommandData, 0, 10, record + 2, flags) != 1 ||
        WriteMemory(index, header + kOffCommand, 0, 2, record, NoRetry(flags)) != 1)
        return -1;
    return 1;
}

int CXcpModuleAccess::ReadCommandResult(int index, uint8_t* destination, uint32_t flags)
{
    uint32_t header = 0;
    if (!HeaderOf(index, header))
        return -1;
    // destination must have room for 4 bytes; it is left unchanged when the read fails.
    return ReadMemory(index, header + kOffCommandResult, 0, 4, destination, flags) == 1 ? 1 : -1;
}

int CXcpModuleAccess::ReadCommandRecord(int index, uint8_t* destination, uint32_t flags)
{
    uint32_t header = 0;
    if (!HeaderOf(index, header))
        return -1;
    // destination must have room for kCommandRecordSize bytes.
    return ReadMemory(index, header + kOffCommand, 0, kCommandRecordSize, destination, flags) == 1 ? 1 : -1;
}

bool CXcpModuleAccess::ControlDataWritable(int index, int all16Channels)
{
    const CModule* module = ModuleAt(index);
    if (!module)
        return false;
    // The length takes part in the question: data read for fewer channels does not count as valid
    // for a write of more. Four channels, for example, ask for 32 bytes.
    return ControlDataValidFor(*module, ControlChannelsOf(*m_map, index, all16Channels) * 8);
}

int CXcpModuleAccess::WriteControlData(int index, int all16Channels, uint32_t flags)
{
    uint32_t header = 0;
    const CModule* module = ModuleAt(index);
    if (!module || !HeaderOf(index, header))
        return -1;
    // Only what a complete read of this very module left goes back to it: the
    // module takes what it gets with a freshly computed, valid checksum.
    if (!ControlDataWritable(index, all16Channels)) {
        platform::ShowMessage(ControlDataRefusalText(*module), platform::LoadStringResource(61377),
                              platform::MB_OK | platform::MB_ICONWARNING);
        return 0;
    }
    const uint32_t n = ControlChannelsOf(*m_map, index, all16Channels);
    // Only the first read may reconnect. From then on a lost connection ends the operation, so the
    // writes are not resumed after a break.
    const uint32_t rest = NoRetry(flags);
    uint8_t headerAddress[4] = {};
    uint8_t channelAddress[4] = {};
    if (ReadMemory(index, header + kOffControlHeaderAddress, 0, 4, headerAddress, flags) != 1 ||
        ReadMemory(index, header + kOffChannelControlAddress, 0, 4, channelAddress, rest) != 1)
        return -1;
    // A module without control data reports address 0: nothing may be written there.
    if (GetU32(headerAddress) == 0 || GetU32(channelAddress) == 0)
        return -1;
    // The data is written to the addresses the module reported, the checksums to the fixed offsets
    // in its header.
    if (WriteMemory(index, GetU32(headerAddress), 0, kControlHeaderSize, g_ControlHeader, rest) != 1 ||
        WriteMemory(index, GetU32(channelAddress), 0, n * 8, g_ChannelControlData, rest) != 1)
        return -1;
    uint8_t crc[4];
    PutU32(crc, Crc16Continue(g_ControlHeader, kControlHeaderSize, kCrc16Start));
    if (WriteMemory(index, header + kOffControlHeaderCrc, 0, 4, crc, rest) != 1)
        return -1;
    // The sum covers exactly the n * 8 bytes written above, not the whole shared buffer.
    PutU32(crc, Crc16Continue(g_ChannelControlData, n * 8, kCrc16Start));
    if (WriteMemory(index, header + kOffChannelControlCrc, 0, 4, crc, rest) != 1)
        return -1;
    // Command 11 goes out after the data and both checksums are in place; its failure has its own
    // code, -3, because the memory is already written by then.
    if (SendCommandRecord(index, 11, 0, 0, nullptr, rest) != 1)
        return -3;
    return 1;
}

int CXcpModuleAccess::ReadControlData(int index, int all16Channels, uint32_t flags)
{
    // Whatever comes, the buffers no longer hold a read that may be written back.
    DropControlData();
    uint32_t header = 0;
    const CModule* module = ModuleAt(index);
    if (!module || !HeaderOf(index, header))
        return -1;
    const uint32_t n = ControlChannelsOf(*m_map, index, all16Channels);
    const uint32_t rest = NoRetry(flags);
    uint8_t headerAddress[4] = {};
    uint8_t channelAddress[4] = {};
    if (ReadMemory(index, header + kOffControlHeaderAddress, 0, 4, headerAddress, flags) != 1 ||
        ReadMemory(index, header + kOffChannelControlAddress, 0, 4, channelAddress, rest) != 1)
        return -1;
    // A module without control data reports address 0: there is nothing to read.
    const uint32_t headerAt = GetU32(headerAddress);
    const uint32_t channelsAt = GetU32(channelAddress);
    if (headerAt == 0 || channelsAt == 0)
        return -1;
    // Local buffers take the data first, so a read that breaks off or fails the comparison leaves
    // the shared buffers' bytes alone.
    uint8_t control[kControlHeaderSize] = {};
    uint8_t channels[kChannelControlSize] = {};
    if (ReadMemory(index, headerAt, 0, kControlHeaderSize, control, rest) != 1 ||
        ReadMemory(index, channelsAt, 0, n * 8, channels, rest) != 1)
        return -1;
    uint32_t sumHeader = 0;
    uint32_t sumChannels = 0;
    uint8_t typeOk = 0;
    // The module computes the checksums over its own memory; comparing them with sums over the
    // received bytes shows whether the data arrived unchanged.
    if (BuildChecksum(index, headerAt, 0, kControlHeaderSize, sumHeader, typeOk, rest) != 1 ||
        BuildChecksum(index, channelsAt, 0, n * 8, sumChannels, typeOk, rest) != 1)
        return -1;
    if (sumHeader != Crc16Continue(control, kControlHeaderSize, kCrc16Start) ||
        sumChannels != Crc16Continue(channels, n * 8, kCrc16Start))
        return -3;
    // Only now, whole and checked, the shared buffers take it.
    std::memcpy(g_ControlHeader, control, sizeof control);
    std::memcpy(g_ChannelControlData, channels, n * 8);
    // Records which module the buffers belong to and how many bytes are valid; ControlDataWritable
    // refuses a later write that does not agree with this.
    TakeControlDataFor(*module, n * 8);
    return 1;
}

int CXcpModuleAccess::ReadModuleInfo(int index, uint32_t flags)
{
    uint32_t header = 0;
    uint8_t address[4] = {};
    // The block's address is itself stored in the header, so it takes two reads, and only the
    // first may reconnect. ReadMemory leaves the shared block unchanged on failure.
    if (!HeaderOf(index, header) || ReadMemory(index, header + kOffInfoAddress, 0, 4, address, flags) != 1 ||
        ReadMemory(index, GetU32(address), 0, kModuleInfoSize, g_ModuleInfoBlock, NoRetry(flags)) != 1)
        return -1;
    return 1;
}

int CXcpModuleAccess::ReadCalibrationReadings(int index, uint32_t address, uint32_t flags)
{
    return ReadMemory(index, address, 0, kCalibrationReadingsSize, g_CalibrationReadings, flags) == 1 ? 1 : -1;
}

int CXcpModuleAccess::ReadTestBlock128(int index, uint32_t address, uint32_t flags)
{
    return ReadMemory(index, address, 0, sizeof g_TestBlock128, g_TestBlock128, flags) == 1 ? 1 : -1;
}

int CXcpModuleAccess::ReadTestBlock32(int index, uint32_t address, uint32_t flags)
{
    return ReadMemory(index, address, 0, sizeof g_TestBlock32, g_TestBlock32, flags) == 1 ? 1 : -1;
}

int CXcpModuleAccess::FlushReceiveQueue(int)
{
    return m_session->FlushReceiveQueue() == 1 ? 1 : -1;
}

// ---------------------------------------------------------------- configuration transfer and checking

int CXcpModuleAccess::ReadStatusWord(int index, CModule& module)
{
    // A module without a status query is no error: the state becomes -1 and the call succeeds.
    if (!module.SupportsStatusQuery()) {
        module.SetStatusState(-1);
        return 1;
    }
    uint32_t header = 0;
    uint8_t word[2] = {};
    // Flags 0 means no reconnect and no message, so a failing status read stays quiet. The word
    // arrives low byte first.
    if (!HeaderOf(index, header) || ReadMemory(index, header + kOffStatus, 0, 2, word, 0) != 1) {
        module.SetStatusState(-1);
        return -1;
    }
    module.SetStatusWord(static_cast<int16_t>(word[0] | (word[1] << 8)));
    return 1;
}

// Reads header, channel table and product number of a module into its record. Returns 1 when the
// designation stayed as it was, 0 when the module reported another one that was accepted, and a
// negative value or a kBus code otherwise. A null search means a call outside the bus search, with
// messages shown at once.
int CXcpModuleAccess::ReadModuleConfiguration(int index, uint32_t flags, const CScanFailures* search)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    // A result of 0, a flow module without an object, goes on like a success.
    const int raised = RaiseReadFlag(index, flags);
    if (raised == -1)
        return -14;
    if (raised == -2)
        return -3;
    std::vector<uint8_t> id;
    if (GetId(index, 0, id, flags) != 1)
        return -4;
    // Kept so that a failure further down can give the record its old designation back.
    const std::string previous = module->GetDesignation();
    const int taken = module->SetDesignationFromIdentification(id.data(), id.size());
    if (taken < 0)
        return -13;
    if (taken == 1 && !AcceptReportedDesignation(*module, module->GetDesignation(), search == nullptr)) {
        module->SetDesignation(previous);
        return kBusUnknownKind;
    }
    // A taken value of 1 stands for a changed designation, reported to the caller as 0.
    const int success = taken == 1 ? 0 : 1;
    // Nothing read is kept unless the whole configuration came in.
    auto fail = [&](int code) {
        if (taken == 1)
            module->SetDesignation(previous);
        return code;
    };
    // Count and addresses are looked up after the designation is settled, since the header address
    // depends on the designation.
    const uint32_t n = ChannelRecordsOf(*m_map, index);
    uint32_t header = 0;
    uint32_t channels = 0;
    if (!m_map->AddressesOf(index, header, channels))
        return fail(-1);
    const uint32_t rest = NoRetry(flags);
    CModuleHeader image;
    // Header and table are first read into local images; the record is changed only after the
    // serial number has been compared.
    if (ReadMemory(index, header, 0, CModuleHeader::kSize, image.bytes, rest) != 1)
        return fail(-1);
    std::vector<uint8_t> table(n * CModuleChannel::kSize);
    if (n > 0 && ReadMemory(index, channels, 0, static_cast<uint32_t>(table.size()), table.data(), rest) != 1)
        return fail(-2);
    uint32_t product = 0;
    if (ReadProductNumber(index, product, rest) != 1)
        return fail(-3);
    // Another module answering at this one's address is not this module:
    // nothing of it is taken over.
    if (!SameSerial(*module, image.GetSerialWord())) {
        const std::string own = module->GetSerialNumberText();
        // Called for its effect of restoring the designation; the returned value is not used.
        fail(0);
        if (search == nullptr)
            platform::ShowMessage("An der Adresse des Moduls mit Seriennummer " + own +
                                      " antwortet das Modul mit Seriennummer " + std::to_string(image.GetSerialWord()) +
                                      ". Lesen von Modul fehlgeschlagen, nichts wurde übernommen."_cp,
                                  platform::LoadStringResource(61377), platform::MB_OK | platform::MB_ICONWARNING);
        return kBusForeignModule;
    }
    // The serial text stays: the module reports only its low 16 bits, and a
    // box device's number goes beyond them.
    module->Header() = image;
    // The table holds n records of CModuleChannel::kSize bytes; n is at most
    // CModuleChannelTable::kChannels, so the copy stays within the record's table.
    std::copy(table.begin(), table.end(), module->ChannelTable().RecordData());
    module->SetProductNumber(static_cast<int32_t>(product));
    module->SetInSync(1);
    module->SyncDescriptor();
    if (ReadStatusWord(index, *module) != 1)
        return -1;
    module->SetupChannelGroups();
    return success;
}

// Returns 1 also when there is nothing to unlock: for modules of another kind and for a flow
// module without an object. Only a failed initialisation or unlock gives -16.
int CXcpModuleAccess::UnlockFlowModule(int index)
{
    const CModule* module = ModuleAt(index);
    if (!module || !module->IsXcpFlowModule())
        return 1;
    CVoskModule* object = ReadyObject(index);
    if (!object)
        return 1;
    if (g_pConfiguration->InitXcpModule(index) != 1 || object->UnlockCalibration() != 0)
        return -16;
    return 1;
}

// Writes the record to the module in a fixed order: identify, reconnect, unlock, header, channel
// table, checksums, write flag. Some result codes serve two steps: -4 is a failed identification
// or table checksum, -3 a failed header checksum or flag poll.
int CXcpModuleAccess::WriteModuleConfiguration(int index, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    const uint32_t n = ChannelRecordsOf(*m_map, index);
    uint32_t header = 0;
    uint32_t channels = 0;
    if (!m_map->AddressesOf(index, header, channels))
        return -1;
    std::vector<uint8_t> id;
    if (GetId(index, 0, id, flags) != 1)
        return -4;
    // The identification is compared before anything is written, so a configuration does not go to
    // a module of another type: 0 gives -12, other values than 1 give -13.
    const int matches = module->MatchesIdentification(id.data(), id.size());
    if (matches == 0)
        return -12;
    if (matches != 1)
        return -13;
    // The connection is renewed here because the writes below run without a retry.
    if (Reconnect(index) != 1)
        return -1;
    if (UnlockFlowModule(index) != 1)
        return -16;
    const uint32_t rest = NoRetry(flags);
    const bool flow = module->IsXcpFlowModule();
    // From here the module's image differs from the record until it confirms.
    module->SetInSync(0);
    // A flow module gets only its user name instead of the whole header, and its checksums are not
    // written here.
    if (flow) {
        if (g_pConfiguration->WriteFlowModuleUserName(index) != 1)
            return -1;
    } else if (WriteMemory(index, header, 0, CModuleHeader::kSize, module->Header().bytes, rest) != 1) {
        return -1;
    }
    if (n > 0 &&
        WriteMemory(index, channels, 0, n * CModuleChannel::kSize, module->ChannelTable().RecordData(), rest) != 1)
        return -2;
    uint32_t headerCrc = 0;
    uint32_t tableCrc = 0;
    m_map->HeaderCrc(index, 0, headerCrc);
    m_map->ChannelTableCrc(index, 0, tableCrc);
    if (!flow) {
        uint8_t bytes[4];
        // The sums are 16 bits wide but take four bytes in the header, with the upper two set to
        // 0.
        PutU32(bytes, headerCrc & 0xFFFF);
        if (WriteMemory(index, header + kOffHeaderCrc, 0, 4, bytes, rest) != 1)
            return -3;
        PutU32(bytes, tableCrc & 0xFFFF);
        if (WriteMemory(index, header + kOffChannelCrc, 0, 4, bytes, rest) != 1)
            return -4;
    }
    // Raised last, when data and checksums are complete. A result of 0 still ends in 1 below, but
    // leaves the record marked as not in sync.
    const int raised = RaiseWriteFlag(index, rest);
    if (raised == -1)
        return -14;
    if (raised == -2)
        return -3;
    // Module and record agree only once the module confirmed taking the configuration.
    if (raised == 1)
        module->SetInSync(1);
    return 1;
}

// Finds out whether the module is on the bus and still holds what the record says, by comparing
// checksums instead of reading everything. The result lies in the record's marks; 1 only says that
// the check reached a verdict, also for a silent or foreign module.
int CXcpModuleAccess::CheckModule(int index, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    // The status request may reconnect whatever the caller's flags say, so that one lost
    // connection does not count as an absent module.
    if (GetStatus(index, flags | kBusRetryAfterReconnect) != 1) {
        module->SetFoundOnBus(0);
        module->SetInSync(0);
        module->SetStatusState(-2);
        return 1;
    }
    uint16_t serial = 0;
    if (ReadSerialNumber(index, serial, flags) != 1) {
        module->SetFoundOnBus(0);
        module->SetInSync(0); // not compared: no longer known to agree
        return -1;
    }
    if (!SameSerial(*module, serial)) {
        // Another module answers at this address: this one is not what the
        // record holds, whatever the other one's checksums say.
        module->SetInSync(0);
        module->SetStatusState(kStatusForeignModule);
        return 1;
    }
    module->SetFoundOnBus(1);
    module->SetModuleCanBaudrate(g_GlobalSettings.canBusBaudrate);
    uint32_t header = 0;
    uint32_t channels = 0;
    m_map->AddressesOf(index, header, channels);
    uint32_t checksum = 0;
    uint8_t typeOk = 0;
    // The module computes the sum over its header, which is compared with the one the memory map
    // computes. -2 means the module used another checksum type, so no comparison is possible.
    const int headerSum = BuildChecksum(index, header, 0, CModuleHeader::kSize, checksum, typeOk, flags);
    if (headerSum != 1) {
        module->SetInSync(0);
        return headerSum == -2 ? -2 : -1;
    }
    uint32_t crc = 0;
    // A differing header already settles the verdict, so the table's checksum is requested only
    // when the header agrees.
    if (!m_map->HeaderCrc(index, 0, crc) || checksum != crc) {
        module->SetInSync(0);
    } else {
        const uint32_t n = ChannelRecordsOf(*m_map, index);
        if (BuildChecksum(index, channels, 0, n * CModuleChannel::kSize, checksum, typeOk, flags) == -1) {
            module->SetInSync(0);
            return -1;
        }
        if (!m_map->ChannelTableCrc(index, 0, crc)) {
            module->SetInSync(0);
            return -2;
        }
        module->SetInSync(checksum == crc ? 1 : 0);
    }
    // The result is not passed on: a failed status read shows in the status state and does not
    // undo the comparison.
    ReadStatusWord(index, *module);
    return 1;
}

// ---------------------------------------------------------------- bus search

int CXcpModuleAccess::ScanBus(CScanFailures& failures)
{
    CXcpCanAddress search(0, 0, kXcpFlagExtendedId, kXcpFlagExtendedId);
    std::vector<uint32_t> m2s;
    std::vector<uint32_t> s2m;
    m_session->SearchSlaves(kXcpTransportCan, search, 1, m2s, s2m);
    // The lists belong together by position; with different lengths the identifiers cannot be
    // paired.
    if (m2s.size() != s2m.size())
        return -1;
    std::vector<std::pair<uint32_t, uint32_t>> heard;
    for (size_t i = 0; i < m2s.size(); ++i)
        heard.emplace_back(m2s[i], s2m[i]);
    // A record whose module the search did not hear is asked at its own
    // identifiers: one lost answer must not leave it as the last check left it.
    std::vector<std::pair<uint32_t, uint32_t>> unheard;
    // Collects the pairs of all XCP records the search did not hear, each pair once even when
    // several records share it.
    for (int i = 0; g_pConfiguration && i < g_pConfiguration->GetModuleCount(); ++i) {
        const CModule* module = g_pConfiguration->GetModule(i);
        const CXcpCanAddress* known = module->GetXcpAddress();
        // Identifiers no frame can carry (a record that never had its own,
        // 0xFFFFFFFF) cannot be asked: such a record is found by the slave
        // search or not at all.
        if (module->GetProtocolType() != kProtocolXcp || !known || known->masterToSlaveId == 0 ||
            known->masterToSlaveId > CModule::kMaxExtendedId || known->slaveToMasterId > CModule::kMaxExtendedId)
            continue;
        const std::pair<uint32_t, uint32_t> pair(known->masterToSlaveId, known->slaveToMasterId);
        if (std::find(heard.begin(), heard.end(), pair) == heard.end() &&
            std::find(unheard.begin(), unheard.end(), pair) == unheard.end())
            unheard.push_back(pair);
    }
    // Nothing answered and no record is left to ask: -1 keeps this apart from 0, a search that
    // found only known modules.
    if (heard.empty() && unheard.empty())
        return -1;
    int added = 0;
    bool failed = false;
    std::vector<std::pair<uint32_t, uint32_t>> done;
    // What the search takes is checked like a "Lesen"; its messages wait for
    // the search's end.
    BeginVerifiedReads();
    platform::ProgressJob job("XCP-Module werden aufgenommen", static_cast<int>(heard.size() + unheard.size()));
    for (size_t i = 0; i < heard.size() + unheard.size(); ++i) {
        // Cancelling ends the loop, not the function, so verification is switched off again and
        // the modules taken so far stay.
        if (!job.Step(static_cast<int>(i), "Modul " + std::to_string(i + 1))) {
            failures.XcpCancelledAt(static_cast<int>(i), static_cast<int>(heard.size() + unheard.size()));
            break;
        }
        // Indices run through both lists: with 3 heard and 2 unheard slaves, index 3 is the first
        // unheard one.
        const bool asked = i >= heard.size();
        const std::pair<uint32_t, uint32_t> pair = asked ? unheard[i - heard.size()] : heard[i];
        if (std::find(done.begin(), done.end(), pair) != done.end())
            continue;
        done.push_back(pair);
        // A slave that answered the search twice is taken once.
        const int r = AdoptFoundSlave(pair.first, pair.second, failures, asked);
        // Only new records are counted; 0 is a known or silent module, and other results mark the
        // whole search as failed.
        if (r == 1)
            ++added;
        else if (r != 0)
            failed = true;
    }
    // Ends the verification begun before the loop. The loop must not be left by a return, or
    // verification would stay on.
    EndVerifiedReads();
    return failed ? -2 : added;
}

// Clears the in-sync mark of XCP records at this identifier pair and, when serial is not negative,
// of those with this serial number. The result says whether there was any such record.
bool CXcpModuleAccess::UnsyncRecordsAt(uint32_t masterToSlaveId, uint32_t slaveToMasterId, int32_t serial)
{
    bool any = false;
    for (int i = 0; g_pConfiguration && i < g_pConfiguration->GetModuleCount(); ++i) {
        CModule* module = g_pConfiguration->GetModule(i);
        const CXcpCanAddress* known = module->GetXcpAddress();
        // Records of this family only: a first-family record of the same
        // serial number is the first family's search's to judge.
        if (module->GetProtocolType() != kProtocolXcp)
            continue;
        const bool atPair =
            known && known->masterToSlaveId == masterToSlaveId && known->slaveToMasterId == slaveToMasterId;
        if (atPair || (serial >= 0 && SameSerial(*module, static_cast<uint16_t>(serial)))) {
            module->SetInSync(0);
            any = true;
        }
    }
    return any;
}

void CXcpModuleAccess::MarkSilentRecordsAt(uint32_t masterToSlaveId, uint32_t slaveToMasterId)
{
    for (int i = 0; g_pConfiguration && i < g_pConfiguration->GetModuleCount(); ++i) {
        CModule* module = g_pConfiguration->GetModule(i);
        const CXcpCanAddress* known = module->GetXcpAddress();
        if (module->GetProtocolType() == kProtocolXcp && known && known->masterToSlaveId == masterToSlaveId &&
            known->slaveToMasterId == slaveToMasterId) {
            // The same marks CheckModule sets for a module that does not answer.
            module->SetFoundOnBus(0);
            module->SetInSync(0);
            module->SetStatusState(-2);
        }
    }
}

void CXcpModuleAccess::NameDoubled(uint32_t masterToSlaveId, uint32_t slaveToMasterId, CScanFailures& failures)
{
    // Named by the serial number its identifiers carry, as the search gives them.
    int32_t serial = -1;
    for (int i = 0; g_pConfiguration && i < g_pConfiguration->GetModuleCount(); ++i) {
        const CModule* module = g_pConfiguration->GetModule(i);
        const CXcpCanAddress* known = module->GetXcpAddress();
        if (module->GetProtocolType() == kProtocolXcp && known && known->masterToSlaveId == masterToSlaveId &&
            known->slaveToMasterId == slaveToMasterId) {
            serial = module->GetSerialNumber();
            break;
        }
    }
    // Without a record the number comes from the identifier, which is the base plus the serial:
    // base + 1234 gives 1234. Identifiers outside the 16-bit range above the base leave the serial
    // at -1.
    if (serial < 0 && masterToSlaveId >= CModule::kXcpMasterIdBase &&
        masterToSlaveId - CModule::kXcpMasterIdBase <= 0xFFFF)
        serial = static_cast<int32_t>(masterToSlaveId - CModule::kXcpMasterIdBase);
    UnsyncRecordsAt(masterToSlaveId, slaveToMasterId, serial);
    failures.TwoModules(serial, masterToSlaveId);
}

// Reads a header field of a slave that may have no record: the type in its identification leads to
// the header address. Returns -1 when no type can be taken from the identification, -2 when the
// upload fails.
int CXcpModuleAccess::HeaderFieldFromIdentification(CXcpCanAddress& address, CXcpSlaveInfo& slave,
                                                    const std::vector<uint8_t>& identification, uint32_t offset,
                                                    std::span<uint8_t> field)
{
    char type[CModule::kIdentTypeSize + 1] = {};
    if (ExtractTypeFromIdentification(identification.data(), identification.size(), type, sizeof type) != 1)
        return -1;
    uint32_t header = 0;
    m_map->HeaderAddress(type, header);
    // The size of the span sets the number of bytes read, so callers choose it by the size of
    // their array.
    if (m_session->Upload(kXcpTransportCan, address, slave, header + offset, 0, static_cast<uint32_t>(field.size()),
                          field.data()) != 1)
        return -2;
    return 1;
}

int CXcpModuleAccess::SerialFromIdentification(CXcpCanAddress& address, CXcpSlaveInfo& slave, uint16_t& value,
                                               const std::vector<uint8_t>& identification)
{
    uint8_t bytes[2] = {};
    const int result = HeaderFieldFromIdentification(address, slave, identification, kOffSerial, bytes);
    // The caller's value is written only on success.
    if (result == 1)
        value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return result;
}

int CXcpModuleAccess::ProductNumberFromIdentification(CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t& value,
                                                      const std::vector<uint8_t>& identification)
{
    uint8_t bytes[4] = {};
    const int result = HeaderFieldFromIdentification(address, slave, identification, kOffProduct, bytes);
    if (result == 1)
        value = GetU32(bytes);
    return result;
}

std::unique_ptr<CModule> CXcpModuleAccess::NewRecordFor(const std::vector<uint8_t>& identification, int32_t serial,
                                                        int32_t product, const CXcpCanAddress& address,
                                                        const CXcpSlaveInfo& slave) const
{
    return std::make_unique<CModule>(identification.data(), identification.size(), serial, product, kProtocolXcp,
                                     kTransportCan, &address, &slave);
}

// 1 and 0 are both successful results of a configuration read, with the designation unchanged or
// changed.
void CXcpModuleAccess::MarkAdopted(CModule& module, int readResult) const
{
    module.SetFoundOnBus(1);
    // A record whose read failed keeps defaults: it must not count as agreeing.
    module.SetInSync(readResult == 1 || readResult == 0 ? 1 : 0);
    module.SetModuleCanBaudrate(g_GlobalSettings.canBusBaudrate);
}

// Takes one slave into the configuration: connects, identifies it, then checks the record that
// matches or reads a new one. Returns 1 for an added record, 0 for a known, replaced or silent
// one, and a negative value on failure. asked means the identifiers came from a record, not from
// the search.
int CXcpModuleAccess::AdoptFoundSlave(uint32_t masterToSlaveId, uint32_t slaveToMasterId, CScanFailures& failures,
                                      bool asked)
{
    if (!g_pConfiguration)
        return -1;
    // A slave that answered but could not be read is named at the search's
    // end: by its serial number once that is known, else by its identifier.
    // The set-up's record of it no longer counts as agreeing with it.
    int32_t named = -1;
    int32_t known = -1;
    const auto failed = [&](int code) {
        // named serves the message, known the search for records. Both start at -1 and are read at
        // the moment of the failure, so the report contains what was learned up to then.
        failures.ReadFailed(named, masterToSlaveId, UnsyncRecordsAt(masterToSlaveId, slaveToMasterId, known));
        return code;
    };
    // Reset for each slave, so that ReadStayedGarbled further down speaks of this one and not of
    // an earlier one.
    m_session->ClearReadGarbled();
    CXcpCanAddress address(masterToSlaveId, slaveToMasterId, kXcpFlagExtendedId, kXcpFlagExtendedId);
    CXcpSlaveInfo slave;
    // A record's module is asked once: silent, it costs one time-out.
    const int connected = asked ? m_session->ConnectOnce(kXcpTransportCan, address, slave)
                                : m_session->Connect(kXcpTransportCan, address, slave, 0);
    if (connected != 1) {
        // A record's module that stays silent when asked is not on the bus,
        // as the module check would find it.
        if (asked && m_session->State() == -4) {
            MarkSilentRecordsAt(masterToSlaveId, slaveToMasterId);
            return 0;
        }
        return failed(-1);
    }
    // Two modules on these identifiers (one serial number): neither is what
    // a record may hold.
    if (m_session->AnotherAnswerWaits(address)) {
        // The records are marked and the message is noted before the connection is closed; nothing
        // is read, because either module could be the one answering.
        NameDoubled(masterToSlaveId, slaveToMasterId, failures);
        m_session->Disconnect(kXcpTransportCan, address, slave);
        return -5;
    }
    std::vector<uint8_t> id;
    if (m_session->GetId(kXcpTransportCan, address, slave, 0, id) != 1)
        return failed(-2);
    uint16_t serial = 0;
    if (SerialFromIdentification(address, slave, serial, id) != 1) {
        // The message names the module by its serial number where two plain
        // reads of it agree (a module refusing checksums is still known by it).
        const bool verifying = m_session->SetVerifiedReads(false);
        // The two plain reads stand in for the verification switched off above. named is set only
        // when they agree; known stays -1, so that records are matched by identifier alone.
        uint16_t again = 0;
        if (SerialFromIdentification(address, slave, serial, id) == 1 &&
            SerialFromIdentification(address, slave, again, id) == 1 && again == serial)
            named = serial;
        // The earlier setting is restored rather than simply switched on, and before the function
        // is left.
        m_session->SetVerifiedReads(verifying);
        return failed(-3);
    }
    // From here a failure also clears the in-sync mark of records with this serial number at other
    // identifiers.
    named = serial;
    known = serial;
    uint32_t product = 0;
    if (ProductNumberFromIdentification(address, slave, product, id) != 1)
        return failed(-4);

    int found = -1;
    // The first record with this serial and product number is taken, whatever its protocol; the
    // protocol decides below between a check and a replacement.
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        if (g_pConfiguration->GetModule(i)->Matches(serial, static_cast<int32_t>(product))) {
            found = i;
            break;
        }
    }
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (found >= 0 && g_pConfiguration->GetModule(found)->GetProtocolType() == kProtocolXcp) {
        // A known module is compared by its checksums, not read again.
        CModule* module = g_pConfiguration->GetModule(found);
        module->SetFoundOnBus(1);
        // The module may have been given other identifiers since the record was made, so the
        // record takes over those it answered at. This must precede the check, which uses the
        // record's address.
        if (CXcpCanAddress* known = module->GetXcpAddress()) {
            known->masterToSlaveId = masterToSlaveId;
            known->slaveToMasterId = slaveToMasterId;
        }
        // The record speaks to the slave with what it reported at this CONNECT.
        if (CXcpSlaveInfo* info = module->GetXcpSlaveInfo())
            *info = slave;
        // In sync only where the module check would keep it.
        if (bus)
            bus->CheckModule(found, 0);
        else
            CheckModule(found, 0);
        if (bus)
            bus->ReadStrainGaugeValues(found, 0);
        return 0;
    }
    // The new record is read as "Lesen" reads and stays in the set-up only
    // when that read passed; a first-family record it replaces comes back
    // otherwise.
    auto record = NewRecordFor(id, serial, static_cast<int32_t>(product), address, slave);
    int index = found;
    std::unique_ptr<CModule> replaced;
    // A new record is appended, so its index is the last one. A record of the same module with
    // another protocol is replaced in place and keeps its index.
    if (found < 0) {
        g_pConfiguration->AddModule(std::move(record), false);
        index = g_pConfiguration->GetModuleCount() - 1;
    } else {
        // The copy must be made before ReplaceModule, because it is what a failed read puts back.
        replaced = std::make_unique<CModule>(*g_pConfiguration->GetModule(found));
        g_pConfiguration->ReplaceModule(found, std::move(record), false);
    }
    CModule* module = g_pConfiguration->GetModule(index);
    // Connected just now: the reads below need no second search.
    module->SetFoundOnBus(1);
    g_pConfiguration->InitXcpModule(index);
    // Without a bus object there is nothing to read with; -1 then leads to the same rollback as a
    // failed read.
    int read = bus ? bus->ReadFoundModule(index, failures) : -1;
    // A read can finish and still be unusable, when the designation is unknown or the data stayed
    // garbled. It is turned into a negative result, so the rollback below covers it too.
    if (read >= 0 && (!IsKnownDesignation(module->GetDesignation()) || ReadStayedGarbled()))
        read = kBusImageCorrupt;
    if (read < 0) {
        // An added record is removed again, and a replaced one returns to its old place. The
        // pointer module must not be used after either step.
        if (found < 0)
            g_pConfiguration->RemoveModule(index);
        else
            g_pConfiguration->ReplaceModule(found, std::move(replaced), false);
        return failed(read);
    }
    MarkAdopted(*module, read);
    return found < 0 ? 1 : 0;
}

// Binds the session's transport to the CAN hardware chosen in the settings; the result is always
// 1.
int CXcpModuleAccess::BindCanDriver()
{
    XcpBindBackendDriver(m_session->Transport(), g_GlobalSettings.activeCanHardware);
    return 1;
}

// Gives the bus its XCP path and its extensions where it has none yet, so repeated calls change
// nothing that is already set. Without an XCP client the path is left out, while the extensions
// are still attached.
void AttachSecondFamilyParts(CModuleBus& bus, CConfiguration& configuration)
{
    // The client comes from the factory InstallModuleBusFactory installs.
    auto* client = static_cast<CXcpClient*>(configuration.GetXcpClient());
    if (!bus.XcpPath() && client) {
        auto access = std::make_unique<CXcpModuleAccess>();
        // The path shares the bus's memory map and the client's session instead of its own pair.
        // Both must therefore outlive it.
        access->Attach(&bus.MemoryMap(), &client->Session());
        bus.SetXcpPath(std::move(access));
    }
    if (!bus.Extensions())
        bus.SetExtensions(std::make_unique<CModuleBusExtensions>(bus));
}
