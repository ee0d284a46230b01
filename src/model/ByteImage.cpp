/*
 * Converts doubles and fixed-width texts to and from the bytes of a module image, lowest byte
 * first whatever the host's own order.
 */
#include "model/ByteImage.h"

#include <algorithm>
#include <cstring>

namespace model_detail {

double LoadDouble(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void StoreDouble(uint8_t* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

std::string LoadText(const uint8_t* field, size_t width)
{
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(field, 0, width));
    size_t n = end ? static_cast<size_t>(end - field) : width;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void StoreText(uint8_t* field, size_t width, size_t keep, std::string_view text)
{
    // Clearing first leaves zeros behind a shorter text. With keep equal to width, a text that
    // fills the field ends without a NUL, which LoadText accepts by stopping at the width.
    std::memset(field, 0, width);
    size_t n = std::min({text.size(), keep, width});
    // A text stops at an embedded NUL, as the C string it was in the original.
    const void* nul = std::memchr(text.data(), 0, n);
    if (nul)
        n = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
    std::memcpy(field, text.data(), n);
}

} // namespace model_detail
