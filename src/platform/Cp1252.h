#pragma once
// Windows-1252 <-> Unicode. Inside the model, bus, DBC and logger code every
// text is Windows-1252 bytes in std::string; widgets convert at the boundary
// (platform/qt/QtText.h).
#include <string>
#include <string_view>

namespace platform {

// Unicode of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in Windows-1252;
// they map to the C1 control of the same value so that they survive a round trip.
inline constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Unicode code point of one Windows-1252 byte.
constexpr char16_t Cp1252ToUnicode(unsigned char c)
{
    return c >= 0x80 && c <= 0x9F ? kCp1252High[c - 0x80] : c;
}

// Windows-1252 byte of a code point, or -1 when the code page has none.
constexpr int Cp1252ByteOf(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp)
            return 0x80 + i;
    return -1;
}

// The five bytes without a character survive a round trip (see kCp1252High).
std::u16string Cp1252ToUtf16(std::string_view cp1252);
// Characters outside Windows-1252 become '?'.
std::string Utf16ToCp1252(std::u16string_view utf16);

std::string Cp1252ToUtf8(std::string_view cp1252);
std::string Utf8ToCp1252(std::string_view utf8);

// Windows-1252 byte of a code point, or '?' when it has none.
char UnicodeToCp1252(char32_t cp);

} // namespace platform
