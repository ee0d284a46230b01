/*
 * Converts whole texts between Windows-1252 and UTF-16 or UTF-8, one character at a time, through
 * the code page table of the header. Both ways into Windows-1252 use UnicodeToCp1252, which puts
 * '?' where the code page has no byte, so a conversion reports no failure but may lose characters.
 * The functions share no changing state.
 */
#include "platform/Cp1252.h"

namespace platform {

char UnicodeToCp1252(char32_t cp)
{
    const int byte = Cp1252ByteOf(cp);
    return byte < 0 ? '?' : static_cast<char>(byte);
}

std::u16string Cp1252ToUtf16(std::string_view cp1252)
{
    std::u16string out;
    out.reserve(cp1252.size());
    for (char c : cp1252)
        out.push_back(Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf16ToCp1252(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        // A full surrogate pair gives one '?', not two; a lone surrogate falls through to
        // UnicodeToCp1252 and gives one as well.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            ++i; // a character outside the basic plane has no Windows-1252 byte
            out.push_back('?');
            continue;
        }
        out.push_back(UnicodeToCp1252(u));
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252)
{
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char c : cp1252) {
        char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(c));
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // Two bytes carry 5 + 6 bits: 0xFC becomes 0xC3 0xBC.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // Byte 0x80 is U+20AC and becomes 0xE2 0x82 0xAC; no byte of the code page needs four.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back('?'); // stray continuation or invalid lead byte
            ++i;
            continue;
        }
        // The lead byte asks for more bytes than are left: one '?' ends the result.
        if (i + len > utf8.size()) {
            out.push_back('?');
            break;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back('?');
            // Only the lead byte is skipped, so the byte that broke the sequence is read afresh:
            // 0xC3 0x41 gives "?A".
            ++i;
            continue;
        }
        out.push_back(UnicodeToCp1252(cp));
        i += len;
    }
    return out;
}

} // namespace platform
