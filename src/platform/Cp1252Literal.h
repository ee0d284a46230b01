#pragma once
// German texts written as they read: "Schlüssel"_cp is the UTF-8 literal
// turned into Windows-1252 bytes while compiling (a pointer to a static,
// zero-terminated array), the bytes the model, the files and the modules use.
// A character the code page lacks, or a literal that is no valid UTF-8, does
// not compile.
#include <array>
#include <cstddef>

#include "platform/Cp1252.h"

// The literals reach the operator as UTF-8 (the compiler's default).
static_assert(sizeof("\u00FC") == 3, "string literals must be compiled as UTF-8");

namespace platform::cp1252_literal {

template <std::size_t N> struct Utf8 {
    char bytes[N]{};
    constexpr Utf8(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = text[i];
    }
};

// Reached only by a literal that cannot be converted: calling a function that
// is not constexpr stops the compilation, and the message names it.
void character_has_no_windows_1252_byte();
void literal_is_no_valid_utf8();

// Converts the N-1 bytes of `in` (the last is its terminating zero) into
// `out` when given; returns the size of the result with its terminating zero.
template <std::size_t N> constexpr std::size_t Convert(const Utf8<N>& in, char* out)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        const auto lead = static_cast<unsigned char>(in.bytes[i]);
        std::size_t length = 1;
        char32_t cp = lead;
        if (lead >= 0xF8) {
            literal_is_no_valid_utf8();
        } else if (lead >= 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xC2) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0x80) {
            literal_is_no_valid_utf8();
        }
        if (i + length >= N)
            literal_is_no_valid_utf8();
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(in.bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                literal_is_no_valid_utf8();
            cp = (cp << 6) | (next & 0x3F);
        }
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000))
            literal_is_no_valid_utf8(); // overlong
        const int byte = Cp1252ByteOf(cp);
        if (byte < 0)
            character_has_no_windows_1252_byte();
        if (out != nullptr)
            out[n] = static_cast<char>(byte);
        ++n;
        i += length;
    }
    if (out != nullptr)
        out[n] = '\0';
    return n + 1;
}

template <Utf8 S> inline constexpr auto kText = []() consteval
{
    std::array<char, Convert(S, nullptr)> out{};
    Convert(S, out.data());
    return out;
}
();

} // namespace platform::cp1252_literal

template <platform::cp1252_literal::Utf8 S> consteval const char* operator""_cp()
{
    return platform::cp1252_literal::kText<S>.data();
}
