/*
 * Simulates an XCP slave on a virtual CAN bus, backed by one flat memory image. OnFrame takes a
 * frame, records it and passes it to the search or to Handle, which applies the configured
 * disturbances and then dispatches by command code. Commands share the memory transfer address
 * m_mta: SET_MTA or GET_ID places it, and each upload or download moves it on. Downloads can raise
 * flags in the memory, which later uploads drop again to imitate a module that needs time.
 * Protected areas refuse downloads until the seed and key exchange has cleared m_locked.
 */
#include "SimXcpModule.h"

#include <algorithm>
#include <cstring>

#include "model/ModuleKinds.h"
#include "protocol/Crc16.h"
#include "protocol/XcpSeedKey.h"

namespace sim {
namespace {

constexpr uint32_t kSearchId = 0;
constexpr uint32_t kXcpReadFlag = SimXcpModule::kHeader + 2;
constexpr uint32_t kXcpWriteFlag = SimXcpModule::kHeader + 3;
// The user name: 24 bytes at header + 18; a flow module's own field lies at
// user parameters + 16.
constexpr uint32_t kHeaderUserNameOffset = 18;
constexpr size_t kHeaderUserNameSize = 24;
constexpr uint32_t kFlowUserNameOffset = 16;

bool XcpCovers(uint32_t start, size_t elements, uint32_t address)
{
    // Subtracting after the comparison avoids the overflow that start + elements could have near
    // the top of the address range.
    return address >= start && address - start < elements;
}

} // namespace

std::vector<uint8_t> SimXcpConfig::CountingFactoryParameters()
{
    std::vector<uint8_t> bytes(96);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0x60 + i);
    return bytes;
}

SimXcpModule::SimXcpModule(const SimXcpConfig& config)
    : m_config(config), m_bus(candrv::VirtualCanBus::Channel(config.busChannel))
{
    // Any other granularity counts as 1; this has to be settled before the memory is sized with
    // it.
    if (m_config.granularity != 2 && m_config.granularity != 4)
        m_config.granularity = 1;
    m_locked = m_config.locked;
    // The default areas apply only if the configuration names none. The flow area has 12 elements
    // per channel and is sized for at least one channel.
    if (m_config.protectedRanges.empty()) {
        m_config.protectedRanges.emplace_back(kCalPara, 3880);
        if (KindHasXcpFlowObject(m_config.designation))
            m_config.protectedRanges.emplace_back(kUserPara + 156, 12u * std::max<uint32_t>(m_config.channelCount, 1));
    }
    m_memory.assign(static_cast<size_t>(kMemoryElements) * m_config.granularity, 0);

    // Header and channel table with recognisable contents; the factory
    // parameters as configured.
    WriteU16(kHeader + 8, static_cast<uint16_t>(m_config.serial));
    WriteU32(kHeader + 94, m_config.productNumber);
    for (uint32_t ch = 0; ch < m_config.channelCount; ++ch) {
        for (uint32_t i = 0; i < kChannelSize; ++i) {
            // Element 3 of channel 2 holds 0x23, so a value tells its channel and its place.
            const uint8_t v = static_cast<uint8_t>(ch * 16 + i);
            Write(kChannels + ch * kChannelSize + i, &v, 1);
        }
    }
    Write(kFabPara, m_config.factoryParameters.data(), std::min<size_t>(m_config.factoryParameters.size(), 96));
    uint8_t id[kIdentificationLength] = {};
    // The name fills bytes 0 to 31 and the designation 32 to 47. Longer texts are cut, shorter
    // ones are followed by zeros.
    std::memcpy(id, m_config.userName.data(), std::min<size_t>(m_config.userName.size(), 32));
    std::memcpy(id + 32, m_config.designation.data(), std::min<size_t>(m_config.designation.size(), 16));
    Write(kIdentification, id, sizeof id);
    // Attached last, so that a frame finds the memory fully set up.
    m_bus.Attach(this, {{CommandId(), true}, {kSearchId, true}});
}

SimXcpModule::~SimXcpModule()
{
    m_bus.Detach(this);
}

size_t SimXcpModule::ByteOffset(uint32_t address) const
{
    // Addresses count elements, not bytes: with granularity 2, base + 3 is byte 6. Callers reject
    // addresses below the base first, since the subtraction would wrap.
    return static_cast<size_t>(address - kMemoryBase) * m_config.granularity;
}

bool SimXcpModule::Read(uint32_t address, uint8_t* out, size_t count) const
{
    if (address < kMemoryBase)
        return false;
    const size_t at = ByteOffset(address);
    // Comparing with the space left keeps at + count from overflowing. A block that does not fit
    // is refused whole, and out stays untouched.
    if (at > m_memory.size() || count > m_memory.size() - at)
        return false;
    std::memcpy(out, m_memory.data() + at, count);
    return true;
}

bool SimXcpModule::Write(uint32_t address, const uint8_t* data, size_t count)
{
    if (address < kMemoryBase)
        return false;
    const size_t at = ByteOffset(address);
    // The address counts elements but count is in bytes, as in Read.
    if (at > m_memory.size() || count > m_memory.size() - at)
        return false;
    std::memcpy(m_memory.data() + at, data, count);
    return true;
}

uint16_t SimXcpModule::ReadU16(uint32_t address) const
{
    // A failed read leaves the zeros in place, so an address outside the memory reads as 0.
    uint8_t b[2] = {};
    Read(address, b, 2);
    return m_config.bigEndian ? static_cast<uint16_t>((b[0] << 8) | b[1]) : static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t SimXcpModule::ReadU32(uint32_t address) const
{
    std::vector<uint8_t> b(4);
    Read(address, b.data(), 4);
    return GetU32(b, 0);
}

void SimXcpModule::WriteU16(uint32_t address, uint16_t value)
{
    const uint8_t lo = static_cast<uint8_t>(value), hi = static_cast<uint8_t>(value >> 8);
    const uint8_t b[2] = {m_config.bigEndian ? hi : lo, m_config.bigEndian ? lo : hi};
    Write(address, b, 2);
}

void SimXcpModule::WriteU32(uint32_t address, uint32_t value)
{
    std::vector<uint8_t> b;
    PutU32(b, value);
    Write(address, b.data(), 4);
}

void SimXcpModule::PutU32(std::vector<uint8_t>& bytes, uint32_t value) const
{
    // 0x12345678 is appended as 12 34 56 78 in big-endian order, else as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (m_config.bigEndian ? 8 * (3 - i) : 8 * i)));
}

uint32_t SimXcpModule::GetU32(const std::vector<uint8_t>& bytes, size_t at) const
{
    uint32_t v = 0;
    // Builds the value from its highest byte down; the caller makes sure that 4 bytes follow at.
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | bytes[at + (m_config.bigEndian ? i : 3 - i)];
    return v;
}

uint16_t SimXcpModule::Crc16(const uint8_t* data, size_t count)
{
    return Crc16Continue(data, static_cast<uint32_t>(count), kCrc16Start);
}

void SimXcpModule::Answer(std::vector<uint8_t> bytes, size_t minLength, uint32_t delayMs)
{
    const size_t length = m_faults.padAnswers ? 8 : std::max(minLength, bytes.size());
    // Without padding, {FF, 00} with a minimum of 6 gets four zero bytes; with it, each answer is
    // filled up to 8 bytes with padByte.
    bytes.resize(std::max(length, bytes.size()), m_faults.padAnswers ? m_faults.padByte : 0x00);
    ++m_answerCount;
    // Dropped answers are counted too, so dropAnswers holds numbers starting at 1 over all
    // answers. More than 8 bytes do not fit a classic CAN frame and are not sent.
    if (m_faults.dropAnswers.count(m_answerCount) || bytes.size() > 8)
        return;
    candrv::VirtualFrame f;
    f.id = AnswerId();
    f.extended = true;
    f.dlc = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.data);
    // The bus stamps its delay when the frame is sent.
    const uint32_t busDelay = m_bus.DelayMs();
    const uint32_t delay = delayMs + m_faults.answerDelayMs;
    if (delay)
        m_bus.SetDelayMs(busDelay + delay);
    m_bus.Send(this, f);
    // The delay belongs to the whole bus, so it is put back at once and other senders keep their
    // timing.
    if (delay)
        m_bus.SetDelayMs(busDelay);
}

void SimXcpModule::Error(uint8_t code)
{
    Answer({0xFE, code});
}

void SimXcpModule::OnFrame(const candrv::VirtualFrame& frame)
{
    if (!frame.extended || frame.rtr || m_faults.silent)
        return;
    if (frame.id != CommandId() && frame.id != kSearchId)
        return;
    std::vector<uint8_t> cmd(frame.data, frame.data + std::min<uint8_t>(frame.dlc, 8));
    // Recorded before any check of content, so requests that get no answer are listed as well.
    m_requests.push_back(cmd);
    if (cmd.empty())
        return;
    if (frame.id == kSearchId) {
        HandleSearch(cmd);
        return;
    }
    Handle(cmd);
}

void SimXcpModule::HandleSearch(const std::vector<uint8_t>& cmd)
{
    // TRANSPORT_LAYER_CMD GET_SLAVE_ID: F2 FF 58 43 50 mode
    if (m_faults.searchSilent || cmd.size() < 6 || cmd[0] != 0xF2 || cmd[1] != 0xFF || cmd[2] != 0x58 ||
        cmd[3] != 0x43 || cmd[4] != 0x50 || cmd[5] > 1)
        return;
    // Mode 1 asks for the complement of the three identifying bytes: 0x58 becomes 0xA7.
    const bool inverse = cmd[5] == 1;
    const uint32_t id = CommandId() | (m_faults.searchIdBit31 ? 0x80000000u : 0);
    std::vector<uint8_t> a = {0xFF,
                              static_cast<uint8_t>(inverse ? 0xA7 : 0x58),
                              static_cast<uint8_t>(inverse ? 0xBC : 0x43),
                              static_cast<uint8_t>(inverse ? 0xAF : 0x50),
                              static_cast<uint8_t>(id >> 24),
                              static_cast<uint8_t>(id >> 16),
                              static_cast<uint8_t>(id >> 8),
                              static_cast<uint8_t>(id)};
    Answer(a, 0, m_faults.searchDelayMs);
    if (m_faults.searchTwice)
        Answer(a, 0, m_faults.searchDelayMs);
}

void SimXcpModule::Handle(const std::vector<uint8_t>& cmd)
{
    const uint8_t code = cmd[0];
    // A disconnected slave is silent except for CONNECT.
    if (!m_connected && code != 0xFF)
        return;
    // Uploads starting in this address window get no answer, and the address stays where it is.
    if (code == 0xF5 && m_mta >= m_faults.silentFrom && m_mta < m_faults.silentTo)
        return;
    // A busyCommand of 0 matches every command. Each refusal uses up one count; after the last one
    // commands run normally.
    if (m_faults.busyCount > 0 && (m_faults.busyCommand == 0 || m_faults.busyCommand == code)) {
        --m_faults.busyCount;
        Error(0x10);
        return;
    }
    // A negative errorForCount never runs out. These refusals come before the dispatch, so a
    // refused CONNECT leaves the slave disconnected.
    if (const auto it = m_faults.errorFor.find(code); it != m_faults.errorFor.end() && m_faults.errorForCount != 0) {
        if (m_faults.errorForCount > 0)
            --m_faults.errorForCount;
        Error(it->second);
        return;
    }
    switch (code) {
    case 0xFF: { // CONNECT
        m_connected = true;
        const uint8_t agBits = m_config.granularity == 2 ? 1 : m_config.granularity == 4 ? 2 : 0;
        // Bit 0 is the byte order and the bits from 1 up the granularity: big-endian with 4 bytes
        // gives 1 | (2 << 1) = 5.
        const uint8_t cmb = static_cast<uint8_t>((m_config.bigEndian ? 1 : 0) | (agBits << 1));
        const uint8_t dtoHi = static_cast<uint8_t>(m_config.maxDto >> 8), dtoLo = static_cast<uint8_t>(m_config.maxDto);
        Answer({0xFF, 0x15, cmb, m_config.maxCto, m_config.bigEndian ? dtoHi : dtoLo,
                m_config.bigEndian ? dtoLo : dtoHi, 0x01, 0x01});
        break;
    }
    case 0xFE: // DISCONNECT
        m_connected = false;
        Answer({0xFF});
        break;
    case 0xFD: // GET_STATUS
        Answer({0xFF, 0x00, static_cast<uint8_t>(m_locked ? 0x01 : 0x00), 0x00, 0x12, 0x34});
        break;
    case 0xFC: // SYNCH
        // SYNCH is answered in the form of an error, with code 0, even when all is well.
        Error(0x00);
        break;
    case 0xFA: { // GET_ID
        // The transfer address now points at the identification text, so the master can upload it
        // without a SET_MTA.
        m_mta = kIdentification;
        m_mtaExtension = 0;
        const uint32_t length =
            m_faults.getIdLength >= 0 ? static_cast<uint32_t>(m_faults.getIdLength) : kIdentificationLength;
        std::vector<uint8_t> a = {0xFF, m_faults.getIdMode, 0x00, 0x00};
        PutU32(a, length);
        Answer(a);
        break;
    }
    case 0xF8:
        OnGetSeed(cmd);
        break;
    case 0xF7:
        OnUnlock(cmd);
        break;
    case 0xF6: // SET_MTA
        if (cmd.size() < 8) {
            Error(0x21);
            break;
        }
        m_mtaExtension = cmd[3];
        m_mta = GetU32(cmd, 4);
        Answer({0xFF});
        break;
    case 0xF5:
        OnUpload(cmd);
        break;
    case 0xF3:
        OnChecksum(cmd);
        break;
    case 0xF1:
        OnUserCmd(cmd);
        break;
    case 0xF0:
        OnDownload(cmd);
        break;
    default:
        Error(0x20);
        break;
    }
}

void SimXcpModule::WatchFlags(uint32_t address, size_t elements)
{
    for (uint32_t flag : {kXcpReadFlag, kXcpWriteFlag, kCommandFlag}) {
        if (!XcpCovers(address, elements, flag))
            continue;
        uint8_t v = 0;
        Read(flag, &v, 1);
        // The command flag is a 32-bit word of which the two lowest bits count; the others are
        // single bytes.
        const bool raised = flag == kCommandFlag ? (ReadU32(flag) & 0x3u) != 0 : v != 0;
        // Raising a flag again restarts its countdown.
        if (raised)
            m_raisedFlags[flag] = m_faults.flagClearReads;
        // A flow or clock module takes a new configuration over when the write
        // bit rises: its user name lands in the header, where a read finds it.
        if (flag == kCommandFlag && (ReadU32(flag) & 0x2u) != 0 && KindHasXcpFlowObject(m_config.designation)) {
            uint8_t name[kHeaderUserNameSize] = {};
            Read(kUserPara + kFlowUserNameOffset, name, sizeof name);
            Write(kHeader + kHeaderUserNameOffset, name, sizeof name);
        }
    }
}

void SimXcpModule::PollFlags(uint32_t address, size_t elements)
{
    for (auto it = m_raisedFlags.begin(); it != m_raisedFlags.end();) {
        // A negative count marks a flag that never drops.
        if (!XcpCovers(address, elements, it->first) || it->second < 0) {
            ++it;
            continue;
        }
        // With a count of 2, two uploads still see the flag raised and the third finds it cleared.
        if (it->second > 0) {
            --it->second;
            ++it;
            continue;
        }
        // The module has copied or taken over the data: the flag drops.
        if (it->first == kCommandFlag) {
            // Only the two request bits drop; the rest of the word is kept.
            WriteU32(kCommandFlag, ReadU32(kCommandFlag) & ~0x3u);
        } else {
            const uint8_t zero = 0;
            Write(it->first, &zero, 1);
        }
        it = m_raisedFlags.erase(it);
    }
}

void SimXcpModule::OnUpload(const std::vector<uint8_t>& cmd)
{
    if (cmd.size() < 2) {
        Error(0x21);
        return;
    }
    const size_t g = m_config.granularity;
    const size_t n = cmd[1];
    // An answer holds FF, g - 1 fill bytes and the data. With g = 2, three elements need 8 bytes
    // and fit, four need 10 and are refused.
    if (1 + (g - 1) + n * g > std::min<size_t>(m_config.maxDto, 8)) {
        Error(0x22);
        return;
    }
    // Runs before the memory is read, so a flag that drops now is already 0 in this answer.
    PollFlags(m_mta, n);
    std::vector<uint8_t> a(1 + (g - 1) + n * g, 0x00);
    a[0] = 0xFF;
    // The data starts at byte g, which keeps elements aligned in the frame.
    if (!Read(m_mta, a.data() + g, n * g)) {
        Error(0x24);
        return;
    }
    m_mta += static_cast<uint32_t>(n);
    Answer(a);
}

void SimXcpModule::OnDownload(const std::vector<uint8_t>& cmd)
{
    if (cmd.size() < 2) {
        Error(0x21);
        return;
    }
    const size_t g = m_config.granularity;
    const size_t n = cmd[1];
    for (const auto& [start, count] : m_config.protectedRanges) {
        // Two half-open ranges overlap if each starts before the other ends, so a download that
        // touches even one protected element is refused whole.
        if (m_locked && m_mta < start + count && start < m_mta + n) {
            Error(0x25);
            return;
        }
    }
    // With 4-byte elements the data starts at byte 4 to stay aligned, else right after the count.
    const size_t first = g == 4 ? 4 : 2;
    const size_t available = cmd.size() > first ? cmd.size() - first : 0;
    // Never more than the frame really carries, whatever count the command states.
    const size_t count = std::min(n * g, available);
    if (!Write(m_mta, cmd.data() + first, count)) {
        Error(0x24);
        return;
    }
    WatchFlags(m_mta, n);
    // The hook sees the new data and the old start address. It runs before the answer, so its
    // effects are in memory when the master gets the acknowledgement.
    if (m_writeHook)
        m_writeHook(*this, m_mta, n);
    m_mta += static_cast<uint32_t>(n);
    Answer({0xFF});
}

void SimXcpModule::OnGetSeed(const std::vector<uint8_t>& cmd)
{
    if (cmd.size() < 2) {
        Error(0x21);
        return;
    }
    const std::vector<uint8_t>& seed = m_config.seed;
    // Two bytes of each answer are taken by the code and the length: a maxCto of 8 leaves 6 seed
    // bytes, and the clamp keeps at least 1.
    const size_t perAnswer = std::clamp<size_t>(m_config.maxCto, 3, 8) - 2;
    if (cmd[1] == 0) {
        if (cmd.size() < 3) {
            Error(0x21);
            return;
        }
        // A new seed request discards any part of a key received so far.
        m_keyReceived.clear();
        // An unprotected resource has no seed.
        if (!(cmd[2] & 0x01) || !m_locked) {
            m_seedRequested = false;
            Answer({0xFF, 0x00}, 6);
            return;
        }
        m_seedRequested = true;
        m_seedSent = 0;
    } else if (cmd[1] != 1 || !m_seedRequested) {
        Error(0x29);
        return;
    }
    const size_t remaining = seed.size() - m_seedSent;
    const size_t count = std::min(perAnswer, remaining);
    // The length is what remains before this part: an 8-byte seed goes out as 8 with six bytes,
    // then 2 with two.
    std::vector<uint8_t> a = {0xFF, static_cast<uint8_t>(remaining)};
    a.insert(a.end(), seed.begin() + static_cast<std::ptrdiff_t>(m_seedSent),
             seed.begin() + static_cast<std::ptrdiff_t>(m_seedSent + count));
    m_seedSent += count;
    Answer(a, 6);
}

void SimXcpModule::OnUnlock(const std::vector<uint8_t>& cmd)
{
    // A key is accepted only after the whole seed has been sent.
    if (!m_seedRequested || m_seedSent < m_config.seed.size()) {
        Error(0x29);
        return;
    }
    const size_t n = cmd.size() >= 2 ? std::min<size_t>(cmd[1], cmd.size() - 2) : 0;
    m_keyReceived.insert(m_keyReceived.end(), cmd.begin() + 2, cmd.begin() + 2 + static_cast<std::ptrdiff_t>(n));
    // The key may come in several commands; it is compared once at least 4 bytes are there. Until
    // then the answer still reports the module as locked.
    if (m_keyReceived.size() >= 4) {
        const bool ok = m_keyReceived == XcpSeedToKey(m_config.seed);
        m_keyReceived.clear();
        // Right or wrong, a key uses up the seed, so another try must begin with GET_SEED.
        m_seedRequested = false;
        if (!ok) {
            Error(0x25);
            return;
        }
        m_locked = false;
    }
    Answer({0xFF, static_cast<uint8_t>(m_locked ? 0x01 : 0x00)});
}

void SimXcpModule::OnChecksum(const std::vector<uint8_t>& cmd)
{
    if (cmd.size() < 8) {
        Error(0x21);
        return;
    }
    const uint32_t elements = GetU32(cmd, 4);
    std::vector<uint8_t> block;
    // Checked before the buffer is allocated, so a huge count cannot claim memory.
    if (elements > kMemoryElements) {
        Answer({0xFE, 0x22}, 8);
        return;
    }
    block.resize(static_cast<size_t>(elements) * m_config.granularity);
    if (!Read(m_mta, block.data(), block.size())) {
        Answer({0xFE, 0x22}, 8);
        return;
    }
    const uint16_t crc = Crc16(block.data(), block.size());
    // The checksum goes out low byte first even in big-endian modules: 0x1234 is sent as 34 12.
    // The transfer address does not move.
    Answer({0xFF, 0x08, 0x00, 0x00, static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), 0x00, 0x00});
}

void SimXcpModule::OnUserCmd(const std::vector<uint8_t>& cmd)
{
    if (cmd.size() < 3 || cmd[1] != 0x80) {
        Error(0x20);
        return;
    }
    uint32_t address = 0;
    // The third byte selects a memory area and the answer gives its address. The master still has
    // to set the transfer address itself.
    switch (cmd[2]) {
    case 0:
        address = kFabPara;
        break;
    case 1:
        address = kCalPara;
        break;
    case 2:
        address = kUserPara;
        break;
    case 5:
        address = kFilterPara;
        break;
    case 8:
        address = kCommandFlag;
        break;
    default:
        Answer({0xFE, 0x22, 0xFF, 0xFF, 0xFF, 0xFF});
        return;
    }
    std::vector<uint8_t> a = {0xFF, 0x00, 0x00, 0x00};
    PutU32(a, address);
    Answer(a);
}

} // namespace sim
