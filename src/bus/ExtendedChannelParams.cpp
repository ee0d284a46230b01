/*
 * Moves per-channel parameter blocks and strain-gauge values between a module's memory and the
 * channel table of its record. The block transfers first run a two-command exchange that yields
 * the block array's address and spacing, then visit the channels one by one; a failed channel does
 * not stop the loop. A per-channel flag links the two directions: reading sets or clears it, and
 * writing skips channels where it is clear. Strain-gauge values go through one command per channel
 * instead, and the XCP variants hand over to the global configuration.
 */
#include "bus/ExtendedChannelParams.h"

#include <algorithm>
#include <cstring>

#include "bus/CcpModuleJobs.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleAt.h"

namespace {

// Clears only the reconnect-retry bit. The announce and location commands of the locate step keep
// the caller's flags; the steps that follow them, and the closing command, go through here.
constexpr uint32_t NoParamRetry(uint32_t flags)
{
    return flags & ~static_cast<uint32_t>(kBusRetryAfterReconnect);
}

constexpr uint16_t kCommandAnnounce = 254;
constexpr uint16_t kCommandLocation = 253;
constexpr uint8_t kStrainGaugeKind = 8;

// Channels with extended parameters: the memory map's count within the record's 32.
int ExtendedChannelCount(CModuleBus& bus, int index)
{
    // Without a count from the memory map the result is 0, so the block loops run no pass and a
    // read still reports 1.
    int32_t n = 0;
    if (!bus.MemoryMap().ChannelCountOf(index, n))
        return 0;
    return std::clamp<int32_t>(n, 0, CModuleChannelTable::kChannels);
}

bool IsStrainGaugeChannel(const CModule& module, int n)
{
    // Compares the whole masked field with 8, so a channel with further bits set inside the mask
    // does not count.
    return (module.ChannelTable().Channel(n).GetFlags() & CModuleChannel::kFlagAveragingMask) == kStrainGaugeKind;
}

int StrainGaugeChannelCount(const CModule& module)
{
    return std::clamp<int32_t>(module.GetChannelCount(), 0, CModuleChannelTable::kChannels);
}

} // namespace

// Returns 0 on success, unlike the transfers, which return 1. The order is fixed: announce, raise
// the read flag and wait, fetch the answer, then the same three steps for the location. Each
// failure has its own negative code, and the outputs are written only after the last step
// succeeded.
int CModuleBusExtensions::LocateExtendedParameters(int index, uint32_t& address, uint8_t& extension,
                                                   uint32_t& blockSize, uint32_t flags)
{
    const uint32_t wait = NoParamRetry(flags | kBusWaitForFlag);
    uint8_t record[kCommandRecordSize] = {};
    if (m_bus.SendCommandRecord(index, kCommandAnnounce, 0, 0, nullptr, flags) != 1)
        return -3;
    if (m_bus.SetReadFlag(index, 1, wait) != 1)
        return -21;
    if (m_bus.ReadCommandRecord(index, record, NoParamRetry(flags)) != 1)
        return -4;
    // The word in bytes 2 and 3 must be non-zero to go on; zero gives the same -21 as a failed
    // read flag.
    if ((record[2] | (record[3] << 8)) == 0)
        return -21;
    if (m_bus.SendCommandRecord(index, kCommandLocation, 0, 0, nullptr, flags) != 1)
        return -5;
    if (m_bus.SetReadFlag(index, 1, wait) != 1)
        return -22;
    if (m_bus.ReadCommandRecord(index, record, NoParamRetry(flags)) != 1)
        return -6;
    // The answer is little-endian: bytes 00 20 01 00 at offsets 4 to 7 give address 0x12000. The
    // block size comes from bytes 2 and 3.
    address = static_cast<uint32_t>(record[4]) | (static_cast<uint32_t>(record[5]) << 8) |
              (static_cast<uint32_t>(record[6]) << 16) | (static_cast<uint32_t>(record[7]) << 24);
    extension = 0;
    blockSize = static_cast<uint32_t>(record[2] | (record[3] << 8));
    return 0;
}

int CModuleBusExtensions::ReadExtendedParameters(int index, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    uint32_t address = 0;
    uint8_t extension = 0;
    uint32_t blockSize = 0;
    const int located = LocateExtendedParameters(index, address, extension, blockSize, flags);
    if (located != 0)
        return located;
    // Only the transfer length is capped. The distance between channels stays the module's full
    // block size, so with 16 bytes per block channel 3 starts at address + 48.
    const uint32_t length = std::min(blockSize, kMaxBlock);
    int result = 1;
    CModuleChannelTable& table = module->ChannelTable();
    for (int i = 0; i < ExtendedChannelCount(m_bus, index); ++i) {
        uint8_t block[kMaxBlock] = {};
        // Starting from the record's present bytes keeps the tail unchanged when the module's
        // block is shorter than the buffer.
        std::memcpy(block, &table.SensorParams(i), sizeof block);
        if (m_bus.ReadMemory(index, address + static_cast<uint32_t>(i) * blockSize, extension, length, block,
                             NoParamRetry(flags)) == 1) {
            std::memcpy(&table.SensorParams(i), block, sizeof block);
            table.SetExtendedParamsFlag(i, 1);
        } else {
            // The record keeps its old values here, and the cleared flag makes a later write leave
            // this channel out. The loop goes on, and -12 reports that at least one channel
            // failed.
            table.SetExtendedParamsFlag(i, 0);
            result = -12;
        }
    }
    return result;
}

int CModuleBusExtensions::WriteExtendedParameters(int index, uint32_t flags)
{
    CModule* module = ModuleAt(index);
    if (!module)
        return -1;
    uint32_t address = 0;
    uint8_t extension = 0;
    uint32_t blockSize = 0;
    const int located = LocateExtendedParameters(index, address, extension, blockSize, flags);
    // Once the module took the announcement it stays in the transfer until the
    // closing command: send it on every way out, also after a failure.
    const auto close = [&] {
        // Same command as the announcement, but with parameter word 1 instead of 0.
        return m_bus.SendCommandRecord(index, kCommandAnnounce, 1, 0, nullptr, NoParamRetry(flags));
    };
    if (located != 0) {
        // -3 means the announcement itself failed, so there is nothing to close. The locate error
        // is returned whatever the closing command gives.
        if (located != -3)
            close();
        return located;
    }
    // As many bytes as the read takes: a block size below 8 must not run into the next channel's block.
    const uint32_t length = std::min(blockSize, kMaxBlock);
    int result = 1;
    const CModuleChannelTable& table = module->ChannelTable();
    for (int i = 0; i < ExtendedChannelCount(m_bus, index); ++i) {
        if (!table.GetExtendedParamsFlag(i))
            continue;
        uint8_t block[kMaxBlock];
        std::memcpy(block, &table.SensorParams(i), sizeof block);
        if (m_bus.WriteMemory(index, address + static_cast<uint32_t>(i) * blockSize, extension, length, block,
                              NoParamRetry(flags)) != 1)
            result = -6;
    }
    // The closing command is sent even after failed blocks; a block failure (-6) takes precedence
    // over a failed close (-7).
    if (close() != 1)
        return result != 1 ? result : -7;
    if (result != 1)
        return result;
    // The write flag is raised only on the caller's request, and only once all blocks and the
    // closing command went through.
    if ((flags & kBusSetWriteFlagAfter) && m_bus.SetWriteFlag(index, 1, NoParamRetry(flags | kBusWaitForFlag)) != 1)
        return -8;
    return 1;
}

int CModuleBusExtensions::CheckExtendedParameters(int index, uint32_t flags)
{
    const CModule* module = ModuleAt(index);
    if (module && module->IsCcpAnalogPlain()) {
        uint32_t address = 0;
        uint8_t extension = 0;
        uint32_t blockSize = 0;
        LocateExtendedParameters(index, address, extension, blockSize, flags);
    }
    return 1;
}

int CModuleBusExtensions::ReadStrainGaugeValues(int index, uint32_t flags)
{
    // A missing module or one of another type counts as success here, while the write below
    // answers 0 for the same case.
    CModule* module = ModuleAt(index);
    if (!module || !module->IsDmsModule())
        return 1;
    int result = 1;
    for (int n = 0; n < StrainGaugeChannelCount(*module); ++n) {
        if (!IsStrainGaugeChannel(*module, n))
            continue;
        uint16_t value = 0;
        // The channel number is part of the command: channel 3 is queried with 0x53. A failed
        // query leaves the stored value as it was.
        if (m_bus.QueryCommandValue(index, static_cast<uint16_t>(0x50 + n), value, flags) == 1)
            module->ChannelTable().SetAutoZeroMode(n, value);
        else
            result = -1;
    }
    return result;
}

int CModuleBusExtensions::WriteStrainGaugeValues(int index, uint32_t flags)
{
    const CModule* module = ModuleAt(index);
    if (!module || !module->IsDmsModule())
        return 0;
    int result = 1;
    for (int n = 0; n < StrainGaugeChannelCount(*module); ++n) {
        if (!IsStrainGaugeChannel(*module, n))
            continue;
        // Cut to 16 bits, the width in which the read receives the value.
        const uint32_t value = static_cast<uint32_t>(module->ChannelTable().GetAutoZeroMode(n)) & 0xFFFF;
        if (m_bus.SendModuleCommand(index, 0x60u + static_cast<uint32_t>(n), value, flags, nullptr) != 1)
            result = -1;
    }
    return result;
}

int CModuleBusExtensions::ReadXcpModuleParameters(int index)
{
    // 0 when no configuration is loaded; otherwise the configuration's own result is passed on
    // unchanged, as in the two functions below.
    return g_pConfiguration ? g_pConfiguration->ReadXcpModuleParameters(index) : 0;
}

int CModuleBusExtensions::WriteXcpModuleParameters(int index)
{
    return g_pConfiguration ? g_pConfiguration->WriteXcpModuleParameters(index) : 0;
}

int CModuleBusExtensions::VerifyXcpModuleParameters(int index)
{
    return g_pConfiguration ? g_pConfiguration->VerifyXcpModuleParameters(index) : 0;
}
