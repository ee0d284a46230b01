#include "model/ExtCounterParams.h"

#include <limits>

#include "model/ModuleKinds.h"
#include "model/TextFunctions.h"
#include "platform/StringTable.h"

namespace {

constexpr uint32_t kTypeTextIds[] = {32812, 32811, 32814, 32815, 32819};

} // namespace

int CounterTypeOfMode(uint8_t tckType)
{
    switch (tckType & 0x13) {
    case 1:
        return kCounterCount;
    case 2:
        return (tckType & 0x04) != 0 ? kCounterUpDown : kCounterUpDownAlt;
    case 3:
        return kCounterPwm;
    default:
        return kCounterFrequency;
    }
}

std::string CounterTypeText(int type)
{
    if (type < kCounterFrequency || type > kCounterPwm)
        return {};
    return platform::LoadStringResource(kTypeTextIds[type]);
}

int CounterTypeFromText(std::string_view text)
{
    for (int type = kCounterFrequency; type <= kCounterPwm; ++type) {
        if (EqualsStringResource(text, kTypeTextIds[type]))
            return type;
    }
    return -1;
}

std::string CounterEdgeText(uint8_t tckType)
{
    return platform::LoadStringResource((tckType & 0x08) != 0 ? 32817 : 32816);
}

int32_t ExtCounterRowCount(std::string_view designation)
{
    return DesignationRows(designation, 16);
}

namespace {

// Half a hysteresis rounded up (towards plus infinity for either sign). The
// same half on both ways makes the split exact: split with trigger + half
// and upper - hysteresis, an odd hysteresis no longer loses one in the
// module, and the levels a module holds show a trigger that stores them
// again unchanged.
int64_t HalfRoundedUp(int64_t hysteresis)
{
    return hysteresis >= 0 ? hysteresis / 2 + hysteresis % 2 : hysteresis / 2;
}

} // namespace

CounterThresholds ThresholdsOfLevels(int32_t upper, int32_t lower)
{
    const int64_t hysteresis = int64_t{upper} - int64_t{lower};
    return {upper - HalfRoundedUp(hysteresis), hysteresis};
}

bool LevelsOfThresholds(int64_t trigger, int64_t hysteresis, int32_t& upper, int32_t& lower)
{
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // Inputs come from 64-bit whole numbers of at most 19 digits; keep the
    // sums inside 64 bits before comparing.
    constexpr int64_t kLimit = int64_t{1} << 40;
    if (trigger < -kLimit || trigger > kLimit || hysteresis < -kLimit || hysteresis > kLimit)
        return false;
    const int64_t up = trigger + HalfRoundedUp(hysteresis);
    const int64_t low = up - hysteresis;
    if (up < kMin || up > kMax || low < kMin || low > kMax)
        return false;
    upper = static_cast<int32_t>(up);
    lower = static_cast<int32_t>(low);
    return true;
}

bool ParseWholeNumber(std::string_view text, int64_t& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    size_t end = text.size();
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == end)
        return false;
    uint64_t v = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        if (v > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return false;
    value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return true;
}
