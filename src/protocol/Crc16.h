#pragma once
// CRC-16/MCRF4XX (reflected polynomial 0x8408, start 0xFFFF, no final XOR):
// the checksum a first-family module computes over its header, channel table
// and command records (BUILD_CHKSUM), and that second-family modules use for
// their parameter blocks.
#include <cstdint>

inline constexpr uint16_t kCrc16Start = 0xFFFF;

// The table step over `length` bytes, continued from `crc`.
uint16_t Crc16Continue(const uint8_t* data, uint32_t length, uint16_t crc);

// Runs the CRC over a buffer of up to 65535 bytes (longer buffers are cut
// there, as the length is 16 bits on the wire). restart != 0 starts at
// 0xFFFF, otherwise the running value in `crc` is continued.
void Crc16Ccp(const uint8_t* data, uint32_t length, uint16_t& crc, int restart);

// The running form of the memory map: with flag 0 continues `running` over
// the bytes and returns true; a non-zero flag returns false and leaves it.
bool Crc16Update(uint32_t flag, const uint8_t* data, uint32_t length, uint32_t& running);
