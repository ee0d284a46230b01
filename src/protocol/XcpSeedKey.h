#pragma once
// Seed-to-key routine of the second-family modules' UNLOCK. The modules' own
// key routine is not known; this one is shared by the program and the
// simulated modules (sim/), so both sides must include this header and never
// carry a copy of the hash.
#include <cstddef>
#include <cstdint>
#include <vector>

// 32-bit FNV-1a over all bytes: offset basis 0x811C9DC5, prime 0x01000193.
// HashBytes32("", 0) == 0x811C9DC5, HashBytes32("a", 1) == 0xE40C292C.
inline uint32_t HashBytes32(const uint8_t* bytes, size_t length)
{
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 0x01000193u;
    }
    return hash;
}

// Key for UNLOCK: empty for an empty seed, else the hash of the whole seed,
// least significant byte first.
inline std::vector<uint8_t> XcpSeedToKey(const std::vector<uint8_t>& seed)
{
    if (seed.empty())
        return {};
    const uint32_t h = HashBytes32(seed.data(), seed.size());
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16),
            static_cast<uint8_t>(h >> 24)};
}
