#include "model/CalcTableValue.h"

#include <cstdint>

#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

namespace {

// A decimal number as 0.digits x 10^exponent: digits without leading or
// trailing zeros (none for zero, whose sign does not count).
struct Decimal {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
    bool operator==(const Decimal&) const = default;
};

bool IsCalcDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal forms the number entry takes: blanks around, a sign, digits
// with at most one point, an exponent. False for any other text.
bool ReadDecimal(std::string_view text, Decimal& d)
{
    size_t i = 0, end = text.size();
    while (i < end && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    d = Decimal{};
    if (i < end && (text[i] == '+' || text[i] == '-'))
        d.negative = text[i++] == '-';
    std::string all;
    int64_t point = -1;
    for (; i < end && (IsCalcDigit(text[i]) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            if (point >= 0)
                return false;
            point = static_cast<int64_t>(all.size());
        } else {
            all += text[i];
        }
    }
    if (all.empty())
        return false;
    if (point < 0)
        point = static_cast<int64_t>(all.size());
    int64_t exponent = 0;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        if (i == end || !IsCalcDigit(text[i]))
            return false;
        // Far beyond any double: a longer exponent changes nothing compared.
        for (; i < end && IsCalcDigit(text[i]); ++i)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (text[i] - '0');
        if (negative)
            exponent = -exponent;
    }
    if (i != end)
        return false;
    const size_t lead = all.find_first_not_of('0');
    if (lead == std::string::npos) {
        d = Decimal{};
        return true;
    }
    d.digits = all.substr(lead, all.find_last_not_of('0') + 1 - lead);
    d.exponent = point - static_cast<int64_t>(lead) + exponent;
    return true;
}

} // namespace

std::string CalcTableValueChange(std::string_view text, double value)
{
    const std::string kept = platform::FormatDoubleF(value);
    Decimal typed, stored;
    const bool readable = ReadDecimal(text, typed);
    if (readable && ReadDecimal(kept, stored) && typed == stored)
        return {};
    // Digits after the sixth decimal, or a file text that reads back as
    // another double: the six decimals are what changes the number.
    const bool beyondSixDecimals = !readable || static_cast<int64_t>(typed.digits.size()) - typed.exponent > 6 ||
                                   platform::ParseLeadingDouble(kept) != value;
    if (beyondSixDecimals)
        return "die Datei hält 6 Nachkommastellen, gespeichert würde "_cp + kept;
    // Compared digit by digit with what the double holds, not guessed from
    // the magnitude: 2^64 with all its 20 digits is kept, 2^53 + 1 is not.
    return "so viele Stellen hält eine Zahl nicht, gespeichert würde "_cp + kept;
}
