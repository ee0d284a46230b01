#pragma once
// Windows-1252 <-> Unicode. Inside the model, bus, DBC and logger code every
// text is Windows-1252 bytes in std::string; widgets convert at the boundary
// (platform/qt/QtText.h).
#include <string>
#include <string_view>

namespace platform {

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in Windows-1252;
// they map to the C1 control of the same value so that they survive a round trip.
std::u16string Cp1252ToUtf16(std::string_view cp1252);
// Characters outside Windows-1252 become '?'.
std::string Utf16ToCp1252(std::u16string_view utf16);

std::string Cp1252ToUtf8(std::string_view cp1252);
std::string Utf8ToCp1252(std::string_view utf8);

// Unicode code point of one Windows-1252 byte.
char16_t Cp1252ToUnicode(unsigned char c);
// Windows-1252 byte of a code point, or '?' when it has none.
char UnicodeToCp1252(char32_t cp);

} // namespace platform
