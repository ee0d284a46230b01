#include "bus/ModuleMemoryMap.h"

#include "bus/Crc16.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"

namespace {

bool Has(std::string_view text, std::string_view token)
{
    return text.find(token) != std::string_view::npos;
}

const CModule* ModuleAt(int index)
{
    return g_pConfiguration ? g_pConfiguration->GetModule(index) : nullptr;
}

} // namespace

bool IsFixedAddressModule(std::string_view designation)
{
    return Has(designation, "Sensor") || Has(designation, "DRK73");
}

int32_t MemoryMapChannelCount(std::string_view d)
{
    int32_t count = 16;
    if (Has(d, "4"))
        count = 4;
    if (Has(d, "8"))
        count = 8;
    if (Has(d, "16"))
        count = 16;
    if (Has(d, "32"))
        count = 32;
    if (d == "Dobrix4")
        count = 16;
    if (Has(d, "Gateway27"))
        count = 16;
    if (Has(d, "Sensor") || Has(d, "DRK73") || Has(d, "FlowRate") || Has(d, "CAN_Clock"))
        count = 1;
    return count;
}

void CModuleMemoryMap::HeaderAddress(std::string_view designation, uint32_t& address) const
{
    address = IsFixedAddressModule(designation) ? kSensorHeaderAddress : g_GlobalSettings.modulAdresse;
}

void CModuleMemoryMap::Addresses(std::string_view designation, uint32_t& header, uint32_t& channels) const
{
    if (IsFixedAddressModule(designation)) {
        header = kSensorHeaderAddress;
        channels = kSensorChannelAddress;
    } else {
        header = g_GlobalSettings.modulAdresse;
        channels = g_GlobalSettings.kanalAdresse;
    }
}

void CModuleMemoryMap::ChannelCount(std::string_view designation, int32_t& count) const
{
    count = MemoryMapChannelCount(designation);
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
    return Crc16(0, module->Header().Data(), CModuleHeader::kSize, crc);
}

bool CModuleMemoryMap::ChannelTableCrc(int index, uint32_t flag, uint32_t& crc) const
{
    const CModule* module = ModuleAt(index);
    if (flag != 0 || !module)
        return false;
    const int32_t count = MemoryMapChannelCount(module->GetDesignation());
    return Crc16(0, module->ChannelTable().RecordData(), static_cast<uint32_t>(count) * CModuleChannel::kSize, crc);
}

bool CModuleMemoryMap::Crc16(uint32_t flag, const uint8_t* data, uint32_t length, uint32_t& crc) const
{
    if (flag != 0)
        return false;
    crc = Crc16Continue(data, length, kCrc16Start);
    return true;
}
