#pragma once
// CRC-16/MCRF4XX (reflected polynomial 0x8408, start 0xFFFF, no final XOR):
// the checksum a first-family module computes over its header, channel table
// and command records (BUILD_CHKSUM), and that second-family modules use for
// their parameter blocks.
#include <cstdint>

inline constexpr uint16_t kCrc16Start = 0xFFFF;

// The table step over `length` bytes, continued from `crc`.
uint16_t Crc16Continue(const uint8_t* data, uint32_t length, uint16_t crc);
