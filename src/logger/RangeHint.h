#pragma once
// The physical range a DBC signal can carry, shown beside alarm limits and
// classing bounds: every raw value of its length, scaled by factor and offset.
#include <cstdint>
#include <string>

struct SignalValueRange {
    double minimum = 0.0;
    double maximum = 0.0;
};

// Signed: [-2^(n-1) f + o, (2^(n-1) - 1) f + o]; unsigned: [o, (2^n - 1) f + o];
// the ends swap when the factor is negative. A length of 0 gives [o, o].
SignalValueRange ValueRangeOf(bool isSigned, uint32_t bitLength, double factor, double offset);

// "%.2f %s" of a range end with the signal's unit (Windows-1252 text).
std::string RangeHintText(double value, const std::string& unit);
