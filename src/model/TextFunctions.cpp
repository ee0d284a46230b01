/*
 * Thin wrappers that hand the model's number and text work to the platform layer; only the reading
 * of decimal numbers prepares its input first, on a copy of the text.
 */
#include "model/TextFunctions.h"

#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/TextParts.h"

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
    return platform::Contains(text, part);
}

bool EqualsStringResource(std::string_view text, uint32_t id)
{
    return text == platform::LoadStringResource(id);
}

std::vector<std::string> SplitText(std::string_view text, char separator)
{
    // The view covers just this one parameter character, which lives until the call returns.
    return platform::SplitAtAny(text, std::string_view(&separator, 1));
}
