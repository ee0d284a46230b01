#pragma once
// Where a module keeps its on-board header and channel table in module memory,
// how many 76-byte channel records its table has, and the CRC-16 of a module
// record's header image and channel table. Used by both protocol paths.
#include <cstdint>
#include <string_view>

#include "protocol/ModuleLayout.h"

class CModuleMemoryMap {
public:
    static constexpr uint32_t kSensorHeaderAddress = ::kSensorHeaderAddress;
    static constexpr uint32_t kSensorChannelAddress = ::kSensorChannelAddress;

    // 0xF800 for the single-channel sensor and flow modules ("Sensor", "DRK73"),
    // else the setting MODUL_ADRESSE.
    void HeaderAddress(std::string_view designation, uint32_t& address) const;
    // Header and channel-table addresses (0xF800/0xF900 or MODUL_ADRESSE/KANAL_ADRESSE).
    void Addresses(std::string_view designation, uint32_t& header, uint32_t& channels) const;
    // Number of channel records: the last of the designation's tests that holds wins.
    void ChannelCount(std::string_view designation, int32_t& count) const;

    // The same for the module at an index of the configuration; false (outputs
    // untouched) when there is no such module.
    bool HeaderAddressOf(int index, uint32_t& address) const;
    bool AddressesOf(int index, uint32_t& header, uint32_t& channels) const;
    bool ChannelCountOf(int index, int32_t& count) const;

    // CRC-16 of the record's 42-byte header image / of its first
    // ChannelCountOf(index) channel records. A non-zero flag (or a missing
    // module) returns false and leaves crc untouched.
    bool HeaderCrc(int index, uint32_t flag, uint32_t& crc) const;
    bool ChannelTableCrc(int index, uint32_t flag, uint32_t& crc) const;
    // CRC-16 over `length` bytes from 0xFFFF; a non-zero flag returns false.
    bool Crc16(uint32_t flag, const uint8_t* data, uint32_t length, uint32_t& crc) const;

private:
    uint32_t m_reserved = 0; // kept for the layout; never read
};
