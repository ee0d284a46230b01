/*
 * Walks the text once and puts the next value in at each placeholder. Values are copied without
 * being scanned, so a '%' inside one stays literal.
 */
#include "platform/TextPlaceholders.h"

#include <cstring>

namespace platform {

std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values)
{
    std::string out;
    out.reserve(text.size());
    auto next = values.begin();
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '%' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // For "%ld" j passes the 'l' and stops at the 'd'; i then resumes behind it.
        size_t j = i + 1;
        while (j < text.size() && (text[j] == 'l' || text[j] == 'h'))
            ++j;
        if (j < text.size() && std::strchr("diuxXs", text[j]) != nullptr && next != values.end()) {
            out += *next++;
            i = j + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace platform
