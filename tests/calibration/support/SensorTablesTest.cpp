// Thermocouple reference voltages and the PT100 table.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/SensorTables.h"

namespace {

double Uv(int type, double t)
{
    // Starts as NaN, so a call that leaves the output unwritten fails the comparisons instead of
    // passing by chance.
    double v = std::nan("");
    EXPECT_EQ(ThermocoupleVoltage(type, t, &v), 0);
    return v;
}

struct Reference {
    // 1 is type J and 2 is type K.
    int type;
    double celsius;
    double microvolts; // published ITS-90 table value (1 uV resolution)
};

TEST(Thermocouple, MatchesThePublishedReferenceTables)
{
    const Reference cases[] = {
        {1, -200, -7890}, {1, 100, 5269}, {1, 500, 27393},  {1, 1000, 57953}, {1, 1200, 69553},
        {2, -50, -1889},  {2, 100, 4096}, {2, 500, 20644},  {2, 1000, 41276}, {2, 1372, 54886},
        {3, 0, 0},        {3, 500, 4471}, {3, 1000, 10506}, {3, 1500, 17451}, {3, 1700, 20222},
        {4, 0, 0},        {4, 500, 4233}, {4, 1000, 9587},  {4, 1500, 15582}, {4, 1700, 17947},
    };
    // Rounding to whole microvolts accounts for up to 0.5 of the tolerance; the rest is slack for
    // the arithmetic.
    for (const auto& c : cases)
        EXPECT_NEAR(Uv(c.type, c.celsius), c.microvolts, 0.51) << "type " << c.type << " at " << c.celsius;
}

TEST(Thermocouple, RangesJoinAtTheirBoundaries)
{
    // Both sides of every boundary: the polynomials of neighbouring ranges
    // meet within a few microvolts, so a wrong range choice or coefficient shows.
    const Reference boundaries[] = {{2, 0.0, 0},        {1, 760.0, 42919},   {3, 1064.18, 11364},
                                    {3, 1664.5, 19739}, {4, 1064.18, 10334}, {4, 1664.5, 17536}};
    for (const auto& b : boundaries) {
        const double below = Uv(b.type, b.celsius);
        // A billionth of a degree moves the voltage far less than the tolerance, so the difference
        // is the gap between the two polynomials. The boundary value itself belongs to the lower
        // range.
        const double above = Uv(b.type, b.celsius + 1e-9);
        EXPECT_NEAR(below, b.microvolts, 1.0) << b.type << " " << b.celsius;
        EXPECT_NEAR(above, below, 3.0) << b.type << " " << b.celsius;
    }
}

TEST(Thermocouple, TypeKAtZeroTakesTheNegativeRangeAndAboveItTheExponentialTerm)
{
    EXPECT_EQ(Uv(2, 0.0), 0.0);
    const double above = Uv(2, 0.001);
    EXPECT_GT(above, 0.0);
    // Type K rises by about 39.5 uV per degree near zero, so a thousandth of a degree gives 0.0395
    // uV.
    EXPECT_NEAR(above, 0.0395, 0.001);
    // Without the exponential term the positive range starts at -17.6 uV.
    EXPECT_NEAR(Uv(0, 0.001), -17.6, 0.1);
}

TEST(Thermocouple, TypeKBelowZeroLeavesOutTheTenthPowerTerm)
{
    EXPECT_NEAR(Uv(2, -200.0), -4219.959, 0.001);
    EXPECT_NEAR(Uv(2, -150.0), -4818.583, 0.001);
    EXPECT_NEAR(Uv(2, -50.0), -1889.3817, 0.001);
}

TEST(Thermocouple, UnknownTypesUseTypeKWithoutTheExponentialTerm)
{
    const double k = Uv(2, 100.0);
    // About 108.8 uV at 100 degrees, which is what the unknown types fall short of type K there.
    const double term = 118.5976 * std::exp(-0.0001183432 * (100.0 - 126.9686) * (100.0 - 126.9686));
    // 0x100 has a low byte of 0 and so counts as unknown, like 0 itself.
    for (int type : {0, 5, 0x100}) {
        EXPECT_NEAR(Uv(type, 100.0), k - term, 1e-9) << type;
        EXPECT_EQ(Uv(type, -100.0), Uv(2, -100.0)) << type;
    }
    EXPECT_EQ(Uv(0x101, 100.0), Uv(1, 100.0)); // only the low byte counts
}

// Table and parameters are shared by the whole process, so the order of the steps matters. The
// test ends with default parameters but the 1000 ohm table still in place; code that converts
// afterwards has to build its own table.
TEST(Pt100, TableAndConversionWithTheDefaults)
{
    // The all-zero table before the first build converts everything to 0.
    EXPECT_EQ(Pt100ResistanceToTemperature(10000, nullptr), 0);
    Pt100SetDefaults();
    ASSERT_EQ(Pt100BuildTable(Pt100R0(), Pt100Alpha()), 0);
    const int32_t* table = Pt100Table();
    // Entries are hundredths of an ohm in steps of 5 degrees from -100: entry 20 is 0 degrees,
    // entry 40 is 100.
    EXPECT_EQ(table[0], 6025);
    EXPECT_EQ(table[20], 10000);
    EXPECT_EQ(table[40], 13849);
    EXPECT_EQ(table[41], 14039);
    struct Case {
        int32_t ohms100;
        int32_t celsius100;
    } cases[] = {{10000, 0}, {13849, 10000}, {6025, -10000}, {14100, 10660}, {14039, 10500}, {5000, -12537}};
    // Between entries the value is interpolated: 14100 lies 61 above entry 41, and 61 * 500 / 190
    // gives 160 on top of 10500. 5000 lies below the table and is extended along the first
    // segment. The output starts as 1 so that a result of 0 shows it was written.
    for (const auto& c : cases) {
        int32_t out = 1;
        EXPECT_EQ(Pt100ResistanceToTemperature(c.ohms100, &out), c.celsius100) << c.ohms100;
        EXPECT_EQ(out, c.celsius100);
    }
    // Another sensor: R0 1000 ohm.
    Pt100BuildTable(100000, 3850);
    EXPECT_EQ(Pt100ResistanceToTemperature(100000, nullptr), 0);
    EXPECT_EQ(Pt100R0(), 100000);
    Pt100SetDefaults();
    EXPECT_EQ(Pt100R0(), 10000);
    EXPECT_EQ(Pt100Table()[20], 100000); // the defaults do not rebuild the table
}

TEST(TableSearch, FindsTheSegmentOfEveryValue)
{
    const int32_t table[] = {0, 10, 20, 30, 40, 50, 60};
    const int16_t n = 7;
    for (int32_t v = -5; v <= 70; ++v) {
        // Seven entries make segments 0 to 5. An entry belongs to the segment it starts, so 10
        // gives 1, and values outside are clamped to the end segments.
        int expected = v < 10 ? 0 : (v >= 60 ? 5 : v / 10);
        EXPECT_EQ(FindTableSegment(n, table, v), expected) << v;
    }
    EXPECT_EQ(FindTableSegment(2, table, 5), 0);
    const int32_t descending[] = {50, 40, 30, 20, 10};
    // The index must leave room for its upper neighbour, so with five entries 3 is the highest
    // allowed.
    const int16_t k = FindTableSegment(5, descending, 25); // ends, whatever it finds
    EXPECT_GE(k, 0);
    EXPECT_LE(k, 3);
}

TEST(TableSearch, InterpolatesAndTruncatesTowardZero)
{
    EXPECT_EQ(InterpolateLinear(5, 0, 10, 0, 100), 50);
    EXPECT_EQ(InterpolateLinear(1, 0, 3, 0, 10), 3);
    EXPECT_EQ(InterpolateLinear(-1, 0, 3, 0, 10), -3);
    // Equal x ends give 0 instead of a division by zero.
    EXPECT_EQ(InterpolateLinear(7, 7, 7, 1, 2), 0);
    // Both spans are 4000000000, and their product of 1.6e19 exceeds even a signed 64-bit integer.
    EXPECT_EQ(InterpolateLinear(2000000000, -2000000000, 2000000000, -2000000000, 2000000000), 2000000000);
}

} // namespace
