// The value text of a live value is the C library's "%.*f" / "%.8g" text,
// whatever road the formatting takes: compared with snprintf over a sweep of
// values, ties and edge cases.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bus/LiveValues.h"

namespace {

std::string Expected(double value, int decimals, const char* unit)
{
    char text[128];
    if (value < 100000000.0)
        std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    else
        std::snprintf(text, sizeof text, "%.8g %s", value, unit);
    return text;
}

std::string Formatted(double value, int decimals, const char* unit)
{
    char text[64];
    FormatChannelValue(text, sizeof text, value, decimals, unit, false);
    return text;
}

TEST(LiveValueText, EdgeCasesAsTheCLibrary)
{
    std::setlocale(LC_NUMERIC, "C");
    const double values[] = {
        0.0,       -0.0,   0.5,        1.5,    2.5,        -2.5,       0.125,   0.375,    90.625,      -0.0004,
        -0.0005,   0.0005, 0.00049999, 9.9995, 9.99949999, 99999999.9, 1e8,     -1e8,     123456.7895, 4294.967295,
        1.0000005, 0.1,    0.7,        2.675,  1.005,      -273.15,    65535.0, -32768.0, 1e-300,      999999.9999995};
    for (double v : values)
        for (int d = 0; d <= 9; ++d)
            EXPECT_EQ(Formatted(v, d, "V"), Expected(v, d, "V")) << v << " with " << d;
}

TEST(LiveValueText, SweepOfMagnitudesAsTheCLibrary)
{
    std::setlocale(LC_NUMERIC, "C");
    // A fixed pseudo-random sequence: the same values on every run.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state;
    };
    for (int i = 0; i < 200000; ++i) {
        const double mantissa = static_cast<double>(next() >> 11) / 9007199254740992.0; // [0, 1)
        const int exponent = static_cast<int>(next() % 14) - 5;                         // 1e-5 .. 1e8
        double v = mantissa * std::pow(10.0, exponent);
        if (next() & 1)
            v = -v;
        // Ties of the decimals the decoder uses: quarters, eighths and halves.
        if (i % 7 == 0)
            v = std::round(v * 8.0) / 8.0;
        const int d = static_cast<int>(next() % 7);
        ASSERT_EQ(Formatted(v, d,
                            "\xB0"
                            "C"),
                  Expected(v, d,
                           "\xB0"
                           "C"))
            << v << " with " << d;
    }
}

} // namespace
