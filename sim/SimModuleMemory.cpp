/*
 * Plays the module's part in flag hand-shakes, commands and image take-overs. A download enters
 * through the write hook at Downloaded, which logs it, picks out commands and passes a flag
 * written as 1 to Raised; the master's polls enter through OnFrame, which counts them. Both ways
 * can lead to Clear, which lowers the flag and, for the write flag, runs the waiting command or
 * checks the image. Downloaded, Raised, Clear and Execute take no lock themselves; OnFrame holds
 * the module's mutex before it calls Clear.
 */
#include "SimModuleMemory.h"

#include <mutex>

#include "protocol/Crc16.h"

namespace sim {

namespace {

// Offsets from the header address, used also as the selector that Raised and Clear take.
constexpr uint32_t kReadFlag = 2, kWriteFlag = 3;
constexpr uint8_t kMemoryConnect = 0x01, kDnload = 0x03, kDnload6 = 0x23, kAccessDenied = 0x33;

// The result has 16 bits, so a CRC stored with Write32 has a zero upper half; the 32-bit
// comparisons in Clear and Execute rely on that.
uint16_t CrcOf(const SimMemory& memory, uint32_t address, uint32_t count)
{
    const std::vector<uint8_t> bytes = memory.Bytes(address, count);
    return Crc16Continue(bytes.data(), count, kCrc16Start);
}

} // namespace

SimModuleMemory::SimModuleMemory(SimCcpModule& module)
    : m_module(module), m_bus(candrv::VirtualCanBus::Channel(module.Config().busChannel))
{
    m_module.SetWriteHook([this](SimCcpModule&, uint32_t address, uint32_t length) { Downloaded(address, length); });
    m_module.Watch(this);
}

SimModuleMemory::~SimModuleMemory()
{
    // Both registrations refer to this object, so they have to go before it does.
    m_module.Unwatch(this);
    m_module.SetWriteHook(nullptr);
}

void SimModuleMemory::StoreImageCrcs()
{
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    SimMemory& mem = m_module.Memory();
    const SimCcpConfig& c = m_module.Config();
    mem.Write32(c.headerAddress + 42, CrcOf(mem, c.headerAddress, 42));
    // A channel record takes 76 bytes: two records give a CRC over 152 bytes.
    mem.Write32(c.headerAddress + 46, CrcOf(mem, c.channelAddress, 76u * static_cast<uint32_t>(c.channelRecords)));
}

void SimModuleMemory::SetControlData(const uint8_t* header, const uint8_t* channels, uint32_t channelLength)
{
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    SimMemory& mem = m_module.Memory();
    const uint32_t h = Header();
    mem.Write32(h + 58, header ? kControlHeaderAt : 0);
    mem.Write32(h + 62, channels ? kChannelControlAt : 0);
    if (header)
        mem.Write(kControlHeaderAt, header, 10);
    if (channels)
        mem.Write(kChannelControlAt, channels, channelLength);
    // Command 11 computes its CRC over this length, so it must be the length of the data in the
    // region.
    m_channelControlLength = channelLength;
}

void SimModuleMemory::SetInfoBlock(const uint8_t* block)
{
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    m_module.Memory().Write32(Header() + 66, block ? kInfoBlockAt : 0);
    if (block)
        m_module.Memory().Write(kInfoBlockAt, block, 34);
}

void SimModuleMemory::SetExtendedParameters(uint32_t address, uint16_t blockSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    // A block size of 0 turns the feature off in Downloaded and Execute.
    m_extendedAddress = address;
    m_extendedBlockSize = blockSize;
}

void SimModuleMemory::RefuseDownloads(int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    m_downloadsToRefuse = count;
    if (count == 0) {
        m_module.Faults().errorFor.erase(kDnload);
        m_module.Faults().errorFor.erase(kDnload6);
        return;
    }
    m_module.Faults().errorFor[kDnload] = kAccessDenied;
    m_module.Faults().errorFor[kDnload6] = kAccessDenied;
}

void SimModuleMemory::Downloaded(uint32_t address, uint32_t length)
{
    SimMemory& mem = m_module.Memory();
    const uint32_t h = Header();
    m_writes.push_back({address, mem.Bytes(address, length)});
    // A block of one of at most 32 channels' extended parameters.
    if (m_extendedBlockSize != 0 && address >= m_extendedAddress &&
        address < m_extendedAddress + 32u * m_extendedBlockSize)
        m_parametersWritten = true;
    // A write counts as a command when it starts exactly at the command word.
    if (address == h + 70) {
        SimCommand command;
        command.command = mem.Read16(h + 70);
        command.parameterWord = mem.Read16(h + 72);
        command.parameter = mem.Read32(h + 74);
        // The single-channel sensor modules (header at 0xF800) know only hand-shake commands.
        if (length == 2 && h != 0xF800) {
            // A command record: complete once its command word arrives.
            command.record = true;
            // The CRC covers the eight bytes H+70 to H+77, so parameters and CRC must be in memory
            // before the command word arrives.
            command.crcOk = (mem.Read32(h + 78) & 0xFFFF0000u) == 0 && mem.Read16(h + 78) == CrcOf(mem, h + 70, 8);
            m_commands.push_back(command);
            // A failed record stays in the log but is not run. All ones in the check word cannot
            // pass the test above, whose upper half must be zero.
            if (command.crcOk)
                Execute(command);
            else
                mem.Write32(h + 78, 0xFFFFFFFFu);
        } else {
            m_commandPending = true; // runs with the write flag
        }
    }
    if (Covers(address, length, h + kReadFlag) && mem.Read8(h + kReadFlag) == 1)
        Raised(kReadFlag);
    if (Covers(address, length, h + kWriteFlag) && mem.Read8(h + kWriteFlag) == 1)
        Raised(kWriteFlag);
}

void SimModuleMemory::Raised(int offset)
{
    const SimFlagPolicy& policy = offset == kReadFlag ? readFlag : writeFlag;
    (offset == kReadFlag ? m_readRaised : m_writeRaised) = true;
    (offset == kReadFlag ? m_readFlagReads : m_writeFlagReads) = 0;
    // With 0 the flag falls within the download itself, before the master can poll it.
    if (policy.clearAfterReads == 0)
        Clear(offset);
}

void SimModuleMemory::Clear(int offset)
{
    SimMemory& mem = m_module.Memory();
    const uint32_t h = Header();
    const SimCcpConfig& c = m_module.Config();
    if (offset == kReadFlag) {
        m_readRaised = false;
        mem.Write8(h + kReadFlag, readFlag.clearTo);
        if (afterNextRead) {
            // Moved out and emptied before the call, so that it runs once and may install a
            // successor.
            const auto fault = std::move(afterNextRead);
            afterNextRead = nullptr;
            fault(*this);
        }
        return;
    }
    // The flag stays raised here, so further polls come back to this test; a pending command gets
    // past it.
    if (keepsWriteFlagAfterParameters && m_parametersWritten && !m_commandPending)
        return;
    if (!m_commandPending)
        m_parametersWritten = false;
    m_writeRaised = false;
    mem.Write8(h + kWriteFlag, writeFlag.clearTo);
    if (m_commandPending) {
        m_commandPending = false;
        SimCommand command;
        // Read again now, because the parameters may have been written after the command word.
        command.command = mem.Read16(h + 70);
        command.parameterWord = mem.Read16(h + 72);
        command.parameter = mem.Read32(h + 74);
        m_commands.push_back(command);
        Execute(command);
        return;
    }
    // Take-over of the image: only when both stored CRCs fit what was written.
    const bool headerOk = mem.Read32(h + 42) == CrcOf(mem, h, 42);
    // The flag is already lowered at this point; the outcome shows in the two counters.
    const bool tableOk =
        mem.Read32(h + 46) == CrcOf(mem, c.channelAddress, 76u * static_cast<uint32_t>(c.channelRecords));
    (headerOk && tableOk ? m_imagesAccepted : m_imagesRejected)++;
}

void SimModuleMemory::Execute(const SimCommand& command)
{
    SimMemory& mem = m_module.Memory();
    const uint32_t h = Header();
    if (command.command == 11) {
        // Adopt the control data when both blocks fit their CRCs.
        const uint32_t headerAt = mem.Read32(h + 58), channelsAt = mem.Read32(h + 62);
        // A zero pointer rejects the data before any CRC is computed, so control data with a null
        // part counts as rejected.
        const bool ok = headerAt != 0 && channelsAt != 0 && mem.Read32(h + 50) == CrcOf(mem, headerAt, 10) &&
                        mem.Read32(h + 54) == CrcOf(mem, channelsAt, m_channelControlLength);
        (ok ? m_controlAdopted : m_controlRejected)++;
    }
    // Command 158 gives the module its new serial number, which is its station
    // address: from now on it answers at the new number only.
    if (command.command == 158) {
        // H+8 lies within the 42 bytes under the header CRC, so a changed number needs a new CRC
        // at H+42 before the next take-over.
        mem.Write16(h + 8, command.parameterWord);
        m_module.SetStation(command.parameterWord);
    }
    if (m_extendedBlockSize != 0 && command.record) {
        // 254 with word 0 announces the transfer (the module answers that it
        // keeps the blocks), with word 1 it ends it; 253 gives their place.
        if (command.command == 254 && command.parameterWord == 0)
            mem.Write16(h + 72, 1);
        if (command.command == 253) {
            mem.Write16(h + 72, m_extendedBlockSize);
            mem.Write32(h + 74, m_extendedAddress);
        }
    }
    // Comes after the built-in answers, so a set answer replaces theirs in H+72; the hook below
    // sees the final memory.
    auto answer = m_answers.find(command.command);
    if (answer != m_answers.end())
        mem.Write16(h + 72, answer->second);
    if (m_hook)
        m_hook(*this, command);
}

void SimModuleMemory::OnFrame(const candrv::VirtualFrame& frame)
{
    const SimCcpConfig& c = m_module.Config();
    if (!frame.extended && frame.id == c.croId && frame.dlc >= 1 && frame.data[0] == kMemoryConnect) {
        std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
        if (m_module.Connected() && afterNextConnect) {
            const auto fault = std::move(afterNextConnect);
            afterNextConnect = nullptr;
            fault(*this);
        }
        return;
    }
    if (!frame.extended && frame.id == c.croId && frame.dlc >= 1 &&
        (frame.data[0] == kDnload || frame.data[0] == kDnload6)) {
        std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
        if (!m_module.Connected())
            return;
        // A refused download counts; after the last one the module takes them again.
        if (m_downloadsToRefuse > 0 && --m_downloadsToRefuse == 0) {
            // With a count of 2 the first download leaves 1 and the second reaches 0 and lifts the
            // refusal. The second was still refused, since the module answered before this node
            // saw the frame. A count of -1 is not counted down.
            m_module.Faults().errorFor.erase(kDnload);
            m_module.Faults().errorFor.erase(kDnload6);
        }
        return;
    }
    if (frame.extended || frame.id != c.croId || frame.dlc < 3 || frame.data[0] != 0x04 || !m_module.Connected())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    // Connection is tested again because it may have changed before the lock was held. A silent
    // module gives the master no answer, so the poll does not count.
    if (!m_module.Connected() || m_module.Faults().silent)
        return;
    // The module has answered this UPLOAD already: its MTA moved past the bytes read.
    const uint32_t size = frame.data[2];
    // An UPLOAD of 4 bytes from H leaves the MTA at H+4, so this gives H and the block covers both
    // flags.
    const uint32_t from = m_module.Mta() - size;
    const uint32_t h = Header();
    // Every poll since the flag was raised counts; the module clears it after the set number.
    if (Covers(from, size, h + kReadFlag) && ++m_readFlagReads >= readFlag.clearAfterReads && m_readRaised &&
        readFlag.clearAfterReads > 0)
        Clear(kReadFlag);
    // With clearAfterReads 2 the second poll still reads the raised flag and the third finds it
    // cleared. For -1 the count test passes at once, and the last condition keeps the flag up.
    if (Covers(from, size, h + kWriteFlag) && ++m_writeFlagReads >= writeFlag.clearAfterReads && m_writeRaised &&
        writeFlag.clearAfterReads > 0)
        Clear(kWriteFlag);
}

} // namespace sim
