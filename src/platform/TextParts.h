#pragma once
// Small byte-wise text helpers the Qt-free layers share (Windows-1252 texts,
// independent of the locale). One place, so that a fix is made once and no
// two files of a batch define the same helper.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Case-sensitive, byte-wise; an empty part is always contained.
inline bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The blanks of the "C" locale (isspace), whatever locale the program runs in.
inline bool IsCBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without leading and trailing "C" blanks.
inline std::string_view TrimCBlanks(std::string_view t)
{
    while (!t.empty() && IsCBlank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && IsCBlank(t.back()))
        t.remove_suffix(1);
    return t;
}

// The text without leading and trailing bytes of `chars` (" \t": a line end
// stays, where a reader means to see it).
inline std::string_view TrimChars(std::string_view t, std::string_view chars)
{
    const std::size_t first = t.find_first_not_of(chars);
    if (first == std::string_view::npos)
        return {};
    return t.substr(first, t.find_last_not_of(chars) - first + 1);
}

// Pieces between separators (any byte of `separators`), empty ones included;
// an empty text gives one empty piece.
inline std::vector<std::string> SplitAtAny(std::string_view text, std::string_view separators)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find_first_of(separators, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Every `from` replaced by `to`, left to right, in one pass (a replacement is
// never searched again). An empty `from` replaces nothing.
inline void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(text, pos, hit - pos).append(to);
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

} // namespace platform
