/*
 * Table-driven CRC-16 in which both wrappers feed one byte loop that keeps no state beyond the
 * value passed in, so a buffer can be summed in pieces.
 */
#include "protocol/Crc16.h"

#include <algorithm>
#include <array>

namespace {

// Entry i is byte i shifted out over eight steps, low bit first; entry 1 comes to 0x1189.
constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

} // namespace

uint16_t Crc16Continue(const uint8_t* data, uint32_t length, uint16_t crc)
{
    if (!data)
        return crc;
    for (uint32_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>(kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

void Crc16Ccp(const uint8_t* data, uint32_t length, uint16_t& crc, int restart)
{
    if (restart)
        crc = kCrc16Start;
    crc = Crc16Continue(data, std::min<uint32_t>(length, 0xFFFF), crc);
}

bool Crc16Update(uint32_t flag, const uint8_t* data, uint32_t length, uint32_t& running)
{
    if (flag != 0)
        return false;
    // The cast drops the upper 16 bits of the running value, so they come back as zero.
    running = Crc16Continue(data, length, static_cast<uint16_t>(running));
    return true;
}
