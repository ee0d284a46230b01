/*
 * Sorts typed text into number, comma or no number and supplies the refusal text for the last two;
 * the comma test comes first, so "x,y" counts as Comma too.
 */
#include "platform/NumberEntry.h"

#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace platform {

NumberEntry CheckNumberEntry(std::string_view text, double& value)
{
    // "2,5" would read as 2 by its leading number: refused before that.
    if (text.find(',') != std::string_view::npos)
        return NumberEntry::Comma;
    // value is written only when the result is Number.
    return ParseDoubleStrict(text, value) ? NumberEntry::Number : NumberEntry::NoNumber;
}

std::string NumberEntryRefusal(NumberEntry entry)
{
    switch (entry) {
    case NumberEntry::Comma:
        return LoadStringResource(61321);
    case NumberEntry::NoNumber:
        return LoadStringResource(61713);
    case NumberEntry::Number:
        break;
    }
    return {};
}

} // namespace platform
