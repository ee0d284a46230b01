/*
 * Works out the two physical end values of a signal from its length, sign and scaling, and formats
 * one such value for display; neither function keeps state.
 */
#include "logger/RangeHint.h"

#include <cmath>
#include <utility>

#include "platform/Numbers.h"

SignalValueRange ValueRangeOf(bool isSigned, uint32_t bitLength, double factor, double offset)
{
    double lowRaw = 0.0;
    double highRaw = 0.0;
    if (bitLength > 0) {
        if (isSigned) {
            lowRaw = -std::ldexp(1.0, static_cast<int>(bitLength) - 1);
            highRaw = std::ldexp(1.0, static_cast<int>(bitLength) - 1) - 1.0;
        } else {
            highRaw = std::ldexp(1.0, static_cast<int>(bitLength)) - 1.0;
        }
    }
    SignalValueRange r{lowRaw * factor + offset, highRaw * factor + offset};
    // For 8 unsigned bits, factor -0.5 and offset 10, the ends come out as 10 and -117.5, so they
    // change places.
    if (r.minimum > r.maximum)
        std::swap(r.minimum, r.maximum);
    return r;
}

std::string RangeHintText(double value, const std::string& unit)
{
    // -0 (a zero offset times a negative factor) reads as 0.00, not -0.00.
    return platform::FormatC("%.2f %s", value == 0.0 ? 0.0 : value, unit.c_str());
}
