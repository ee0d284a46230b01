#include "model/TextFunctions.h"

#include "platform/Numbers.h"
#include "platform/StringTable.h"

double ParseLocaleDouble(std::string_view text)
{
    std::string copy(text);
    for (char& c : copy) {
        if (c == ',')
            c = '.';
    }
    return platform::ParseLeadingDouble(copy);
}

std::string FormatDouble(double value)
{
    return platform::FormatDoubleF(value);
}

std::string FormatInt(int32_t value)
{
    return platform::FormatInt32(value);
}

bool ContainsText(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool EqualsStringResource(std::string_view text, uint32_t id)
{
    return text == platform::LoadStringResource(id);
}

std::vector<std::string> SplitText(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}
