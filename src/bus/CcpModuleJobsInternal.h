#pragma once
// Shared pieces of the CCP job sources (not for other callers).
#include <cstdint>
#include <cstring>
#include <string>

#include "bus/CcpModuleJobs.h"

class CModule;

struct CCcpModuleJobs::Target {
    CModule* module = nullptr;
    uint16_t station = 0;
    uint32_t header = 0;    // H
    uint32_t channels = 0;  // K
    int32_t records = 0;    // channel records a transfer moves
    int32_t crcRecords = 0; // channel records of the table CRC
};

namespace ccpjobs {

inline uint32_t LoadU32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// n, H and K of a designation by the CCP jobs' rules.
void Layout(const std::string& designation, CCcpModuleJobs::Target& target);
// Text 61298 in a box without caption.
void ShowDisconnectFailure();

} // namespace ccpjobs
