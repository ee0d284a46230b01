/*
 * Answers questions about a module's memory from its designation text or from its index in the
 * configuration. The index versions look the module up, return false when there is none, and
 * otherwise pass its designation to the text versions, so both give the same result. The two
 * record checksums read the module object held in the program, not the device, and both end in the
 * shared Crc16 method.
 */
#include "bus/ModuleMemoryMap.h"

#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleAt.h"
#include "model/ModuleKinds.h"
#include "protocol/Crc16.h"

void CModuleMemoryMap::HeaderAddress(std::string_view designation, uint32_t& address) const
{
    address = ModuleHeaderAddress(designation);
}

void CModuleMemoryMap::Addresses(std::string_view designation, uint32_t& header, uint32_t& channels) const
{
    if (IsFixedAddressModule(designation)) {
        header = kSensorHeaderAddress;
        channels = kSensorChannelAddress;
    } else {
        // The settings are read on each call, so a changed setting applies from the next call on.
        header = g_GlobalSettings.modulAdresse;
        channels = g_GlobalSettings.kanalAdresse;
    }
}

void CModuleMemoryMap::ChannelCount(std::string_view designation, int32_t& count) const
{
    count = KindBusRecords(designation);
}

bool CModuleMemoryMap::HeaderAddressOf(int index, uint32_t& address) const
{
    const CModule* module = ModuleAt(index);
    if (!module)
        return false;
    HeaderAddress(module->GetDesignation(), address);
    return true;
}

bool CModuleMemoryMap::AddressesOf(int index, uint32_t& header, uint32_t& channels) const
{
    const CModule* module = ModuleAt(index);
    if (!module)
        return false;
    Addresses(module->GetDesignation(), header, channels);
    return true;
}

bool CModuleMemoryMap::ChannelCountOf(int index, int32_t& count) const
{
    const CModule* module = ModuleAt(index);
    if (!module)
        return false;
    ChannelCount(module->GetDesignation(), count);
    return true;
}

bool CModuleMemoryMap::HeaderCrc(int index, uint32_t flag, uint32_t& crc) const
{
    const CModule* module = ModuleAt(index);
    if (flag != 0 || !module)
        return false;
    // A non-zero flag has already been turned away, so the flag passed on is a plain 0.
    return Crc16(0, module->Header().Data(), CModuleHeader::kSize, crc);
}

bool CModuleMemoryMap::ChannelTableCrc(int index, uint32_t flag, uint32_t& crc) const
{
    const CModule* module = ModuleAt(index);
    if (flag != 0 || !module)
        return false;
    // The count comes from the designation, as in ChannelCount, so the checksum covers as many
    // records as that method reports. With 4 records it runs over 4 * 76 = 304 bytes.
    const int32_t count = KindBusRecords(module->GetDesignation());
    return Crc16(0, module->ChannelTable().RecordData(), static_cast<uint32_t>(count) * CModuleChannel::kSize, crc);
}

bool CModuleMemoryMap::Crc16(uint32_t flag, const uint8_t* data, uint32_t length, uint32_t& crc) const
{
    if (flag != 0)
        return false;
    crc = Crc16Continue(data, length, kCrc16Start);
    return true;
}
