#include "model/FixedLiveScaling.h"

#include <cstddef>

FixedLiveScaling Pt100LiveScaling()
{
    return {500.0, 65536.0, -50.0};
}

namespace {

// S and N of a thermocouple code: over S + N steps from -N.
struct ThermoSpan {
    uint8_t code;
    double s, n;
};
constexpr ThermoSpan kByRange[] = {{1, 1200, 50}, {2, 1200, 50}, {17, 5, 5}, {18, 10, 10}, {19, 20, 20}, {20, 60, 60}};
constexpr ThermoSpan kByInputMode[] = {{1, 1200, 50}, {2, 1200, 50}, {3, 1750, 50}, {4, 1750, 50}};

template <size_t N> void TakeSpan(const ThermoSpan (&table)[N], uint8_t code, double& s, double& n)
{
    for (const ThermoSpan& e : table)
        if (e.code == code) {
            s = e.s, n = e.n;
            return;
        }
}

} // namespace

FixedLiveScaling ThermoLiveScaling(uint8_t rangeCode, uint8_t inputMode)
{
    double s = 1, n = 1;
    TakeSpan(kByRange, rangeCode, s, n);
    // The input mode, where it names one, decides over the range code.
    TakeSpan(kByInputMode, inputMode, s, n);
    return {n + s, 65535.0, -n};
}

FixedLiveScaling FlowWordLiveScaling(double scale, std::string_view unit)
{
    if (unit == "l/s")
        return {scale / 60.0, 65535.0, 0.0};
    if (unit == "l/h")
        return {scale * 60.0, 65535.0, 0.0};
    return {scale, 65535.0, 0.0};
}

FixedLiveScaling FlowFloatLiveScaling(double scale)
{
    return {scale, 1.0, 0.0};
}
