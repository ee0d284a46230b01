/*
 * Answers single questions about a channel's fields by building a CChannelRules for each call, and
 * checks typed numbers before a channel takes them. The checks return an empty text for an
 * accepted number, otherwise the message to show. A scale passes the general number check first
 * and then its own sign and zero rules.
 */
#include "model/ChannelOffer.h"

#include <cmath>
#include <limits>

#include "model/Module.h"
#include "model/TextFields.h"
#include "model/TextFunctions.h"
#include "platform/Cp1252Literal.h"
#include "platform/StringTable.h"

namespace {

enum : uint32_t { IDS_SCALING_POSITIVE = 61322 };

constexpr const char* kBeyondFloat =
    "%s \"%s\" kann die DBC-Datei nicht tragen: erlaubt sind 0 und Beträge von 1.2e-38 bis 3.4e38."_cp;
constexpr const char* kTooManyDigits = "%s \"%s\" hat mehr als %d gültige Stellen."_cp;
constexpr const char* kZeroScale = "Skalierung \"%s\": die Skalierung darf nicht 0 sein.";

// Counts digits as typed, not as the double holds them: "0.0120e5" gives 2, since the zeros before
// the 1, the last zero and the exponent all drop out. "1200" also gives 2.
int SignificantDigits(std::string_view text)
{
    // The mantissa's digits, leading and trailing zeros not counted.
    std::string digits;
    for (char c : text) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
            digits += c;
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return static_cast<int>(digits.size());
}

} // namespace

FieldOffer ChannelFieldOffer(const CModule& module, int channel, ChannelField field)
{
    return CChannelRules(module).Offer(channel, field);
}

std::string ChannelRateList(const CModule& module, int channel, int rangeCode)
{
    return CChannelRules(module).RateList(channel, rangeCode);
}

std::string ChannelSupplyList(const CModule& module, int channel)
{
    return CChannelRules(module).SupplyList(channel);
}

std::string WithSensorUnitPart(const std::string& packed, const std::string& unit)
{
    // "0e10_0p100_bar": the unit follows the second "_" after the "e".
    const size_t e = packed.find('e');
    // A separator that is not found hands npos down the chain, so one test at the end covers them
    // all. In the example e is 1, u1 is 4, p is 6 and u2 is 10; the first 11 characters stay.
    const size_t u1 = e == std::string::npos ? e : packed.find('_', e + 1);
    const size_t p = u1 == std::string::npos ? u1 : packed.find('p', u1 + 1);
    const size_t u2 = p == std::string::npos ? p : packed.find('_', p + 1);
    if (u2 == std::string::npos)
        return unit;
    return packed.substr(0, u2 + 1) + unit;
}

std::string NumberCarryRefusal(std::string_view fieldName, std::string_view text, double value)
{
    const double largest = std::numeric_limits<float>::max();
    // Below the float's smallest normal value a peer reads the factor with lost digits (1e-40 is 1 % off).
    const double smallest = std::numeric_limits<float>::min();
    // Zero is exempt from the lower bound because a float holds it exactly.
    if (!std::isfinite(value) || std::fabs(value) > largest || (value != 0.0 && std::fabs(value) < smallest))
        return FillTextFields(kBeyondFloat, {std::string(fieldName), std::string(text)});
    if (SignificantDigits(text) > kMaxSignificantDigits)
        return FillTextFields(kTooManyDigits, {std::string(fieldName), std::string(text), kMaxSignificantDigits});
    return {};
}

std::string ScaleRefusal(std::string_view text, double value, bool positiveOnly)
{
    std::string refusal = NumberCarryRefusal("Skalierung", text, value);
    if (!refusal.empty())
        return refusal;
    // Where the scale must be positive, zero is refused here with the resource text; the zero
    // message below serves the other channels.
    if (positiveOnly && value <= 0.0)
        return platform::LoadStringResource(IDS_SCALING_POSITIVE);
    if (value == 0.0)
        return FillTextFields(kZeroScale, {std::string(text)});
    return {};
}

bool ScaleMustBePositive(const CModule& module, int channel)
{
    return CChannelRules(module).ScaleMustBePositive(channel);
}
