#pragma once
// Little-endian field access inside the module memory images. The images are
// plain byte arrays (no padding, no alignment assumptions), so the bus layer
// can transfer them unchanged and compute their CRC.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace model_detail {

inline uint16_t LoadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void StoreU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t LoadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
double LoadDouble(const uint8_t* p);
void StoreDouble(uint8_t* p, double v);

// Text of a fixed-width field: the bytes up to the first NUL, never past the field.
std::string LoadText(const uint8_t* field, size_t width);
// Clears the field and copies at most `keep` bytes of `text` (keep <= width).
void StoreText(uint8_t* field, size_t width, size_t keep, std::string_view text);

} // namespace model_detail
