// The pure rules of the automatic thermocouple adjustment: when a point has
// settled, which readings are implausible, the fit, the clamping of what
// reaches the module, the log file's name and the connector order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calibration/ThermoAutoAdjust.h"

namespace {

// One row of the settling table: the two arguments handed to ThermoPointNeedsRepeat and the answer
// expected. The rows hold no negative delta, so the treatment of a sign is not pinned here.
struct SettleCase {
    int loops;
    int32_t delta;
    bool repeat;
};

class ThermoSettle : public ::testing::TestWithParam<SettleCase> {};

TEST_P(ThermoSettle, RepeatsUntilTheReadingsStopMoving)
{
    const SettleCase c = GetParam();
    EXPECT_EQ(ThermoPointNeedsRepeat(c.loops, c.delta), c.repeat) << "loops " << c.loops << " delta " << c.delta;
}

// The rows sit on both sides of each limit. With loops 0 or 1 even a delta of 0 asks for a repeat;
// at 2 and 9 a delta of 4 settles and 5 does not; at 10 the tolerance is wider, so 8 settles and 9
// does not. The last row shows that a high loop count alone does not end the repeating.
INSTANTIATE_TEST_SUITE_P(Table, ThermoSettle,
                         ::testing::Values(SettleCase{0, 0, true}, SettleCase{1, 0, true}, SettleCase{2, 0, false},
                                           SettleCase{2, 4, false}, SettleCase{2, 5, true}, SettleCase{9, 4, false},
                                           SettleCase{9, 5, true}, SettleCase{10, 5, false}, SettleCase{10, 8, false},
                                           SettleCase{10, 9, true}, SettleCase{29, 100, true}));

// A reading and the value it is judged against; bad is true when the reading falls outside the
// window. The expected value is a double, so fractions such as -0.95 can show how the bounds are
// truncated.
struct PlausibleCase {
    int32_t reading;
    double expected;
    bool bad;
};

class ThermoPlausible : public ::testing::TestWithParam<PlausibleCase> {};

TEST_P(ThermoPlausible, TenPercentWindowWithTruncatedBounds)
{
    const PlausibleCase c = GetParam();
    EXPECT_EQ(ThermoReadingImplausible(c.reading, c.expected), c.bad)
        << "reading " << c.reading << " expected " << c.expected;
}

// Both bounds belong to the window: for 1000 it runs from 900 to 1100, and 899 and 1101 are the
// first bad readings. For negative values the larger magnitude is the lower bound, so -1000 allows
// -1100 to -899 exclusive, that is up to -900.
INSTANTIATE_TEST_SUITE_P(Table, ThermoPlausible,
                         ::testing::Values(PlausibleCase{1000, 1000, false}, PlausibleCase{900, 1000, false},
                                           PlausibleCase{899, 1000, true}, PlausibleCase{1100, 1000, false},
                                           PlausibleCase{1101, 1000, true}, PlausibleCase{-1000, -1000, false},
                                           PlausibleCase{-1100, -1000, false}, PlausibleCase{-1101, -1000, true},
                                           PlausibleCase{-899, -1000, true},
                                           // 0 is judged by the window of non-positive readings: with
                                           // -0.95 the bounds are 0 and -1, which 0 passes there (the
                                           // positive window would call it bad).
                                           PlausibleCase{0, -0.95, false}, PlausibleCase{0, 1000, true},
                                           PlausibleCase{0, -1000, true}));

TEST(ThermoClamp, LimitsAreInclusiveAndOutsideValuesFallBack)
{
    struct Case {
        int32_t value, asOffset, asGain;
    };
    // Each value goes through both clamps, so a row carries two independent results. An offset
    // outside -5000 to 5000 becomes 0 and a gain outside 25000 to 75000 becomes 51020; neither is
    // pulled to the nearest limit. 25000 is thus a good gain but gives offset 0.
    const Case cases[] = {{5000, 5000, 51020}, {-5000, -5000, 51020}, {5001, 0, 51020},  {-5001, 0, 51020},
                          {25000, 0, 25000},   {75000, 0, 75000},     {24999, 0, 51020}, {75001, 0, 51020},
                          {0, 0, 51020},       {-60000, 0, 51020}};
    for (const Case& c : cases) {
        EXPECT_EQ(ClampThermoOffset(c.value), c.asOffset) << c.value;
        EXPECT_EQ(ClampThermoGain(c.value), c.asGain) << c.value;
    }
}

TEST(ThermoFit, ExactLineGivesReferencesAtZeroAndFullCount)
{
    // y = 10 + 0.2 x: reference low 10, reference high 0.2 * 262144 + 10 = 52438.8.
    const int32_t x[] = {-100, 0, 500, 2000, 40000, 200000};
    double y[6];
    for (int i = 0; i < 6; ++i)
        y[i] = 10 + 0.2 * x[i];
    const ThermoChannelFit fit = FitThermoChannel(x, y, 6);
    EXPECT_TRUE(fit.valid);
    EXPECT_EQ(fit.offset, 10);
    // The fraction is cut, not rounded: 52438.8 gives 52438.
    EXPECT_EQ(fit.gain, 52438);
    EXPECT_NEAR(fit.quality, 0.0, 1e-6);
}

TEST(ThermoFit, ResidualsAndNegativeInterceptTruncateTowardZero)
{
    // Points 0/0, 1/1, 2/0: line 1/3 with slope 0; residuals 1/3, -2/3, 1/3.
    const int32_t x[] = {0, 1, 2};
    const double y[] = {0, 1, 0};
    ThermoChannelFit fit = FitThermoChannel(x, y, 3);
    EXPECT_TRUE(fit.valid);
    EXPECT_EQ(fit.offset, 0);
    EXPECT_EQ(fit.gain, 0);
    // Quality is the root of the summed squares, not divided by the number of points: 1/9 + 4/9 +
    // 1/9 = 6/9, whose root is sqrt(6)/3, about 0.816.
    EXPECT_NEAR(fit.quality, std::sqrt(6.0) / 3.0, 1e-9);

    const int32_t x2[] = {0, 10};
    const double y2[] = {-7.9, -5.9};
    fit = FitThermoChannel(x2, y2, 2);
    // The line meets x = 0 at -7.9. Truncation toward zero gives -7, where rounding down or to the
    // nearest would give -8.
    EXPECT_EQ(fit.offset, -7);
}

TEST(ThermoFit, LineBeyondTheModulesWordsIsNone)
{
    // Two readings one count apart for 50 mV: the gain at 2^18 counts lies far beyond 32 bits.
    const int32_t x[] = {0, 1};
    const double y[] = {0, 50000};
    EXPECT_FALSE(FitThermoChannel(x, y, 2).valid);
    // Here the slope is only 1, but the intercept of 1e12 is itself too large for 32 bits.
    const double huge[] = {1e12, 1e12 + 1};
    EXPECT_FALSE(FitThermoChannel(x, huge, 2).valid);
}

TEST(ThermoFit, EqualReadingsGiveNoLine)
{
    const int32_t x[] = {4711, 4711, 4711, 4711, 4711, 4711};
    const double y[] = {-100, 0, 250, 500, 1000, 5000};
    // A least-squares slope divides by the spread of the readings, which is zero when all six are
    // equal. The fit must report this through valid, whatever the references are.
    const ThermoChannelFit fit = FitThermoChannel(x, y, 6);
    EXPECT_FALSE(fit.valid);
}

TEST(ThermoLogName, SerialIsPaddedToThreeAndNamesNoFileBelowOne)
{
    // The padding is made of blanks, not zeros, and three is a minimum width: 4711 keeps all its
    // digits.
    EXPECT_EQ(ThermoLogFileName(5), "tav  5.cal");
    EXPECT_EQ(ThermoLogFileName(0), "");
    EXPECT_EQ(ThermoLogFileName(-7), "");
    EXPECT_EQ(ThermoLogFileName(123), "tav123.cal");
    EXPECT_EQ(ThermoLogFileName(4711), "tav4711.cal");
}

TEST(ThermoConnectorOrder, PatternRepeatsPerEightAndInverseUndoesIt)
{
    std::vector<int> order, inverse;
    BuildConnectorOrder(16, order, inverse);
    // The first eight entries are the pattern, and the next eight are the same pattern plus 8, so
    // 2 and 6 become 10 and 14.
    EXPECT_EQ(order, (std::vector<int>{2, 6, 0, 1, 3, 4, 5, 7, 10, 14, 8, 9, 11, 12, 13, 15}));
    // order maps a position to a channel and inverse maps that channel back to its position;
    // channel 2 stands first, so inverse[2] is 0.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inverse[static_cast<size_t>(order[static_cast<size_t>(i)])], i);
    EXPECT_EQ(inverse[2], 0);
    EXPECT_EQ(inverse[6], 1);

    // Four channels: the pattern names channel 6, so the channel order stays.
    BuildConnectorOrder(4, order, inverse);
    // The vectors still held sixteen entries from the call before, so this also checks that a call
    // replaces their old contents.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(inverse, (std::vector<int>{0, 1, 2, 3}));
}

TEST(ThermoPoints, TablesAsSpecifiedPerType)
{
    const ThermoPointTable& j = ThermoPointsFor(1);
    // An assertion that stops the test, because the ranges below step six entries from begin().
    ASSERT_EQ(j.count, 6);
    EXPECT_EQ(std::vector<double>(j.temperatures.begin(), j.temperatures.begin() + 6),
              (std::vector<double>{-20, 0, 50, 100, 200, 1000}));
    EXPECT_EQ(std::vector<double>(j.millivolts.begin(), j.millivolts.begin() + 6),
              (std::vector<double>{-1.7, -0.5, 2.5, 10.0, 22.5, 47.0}));
    EXPECT_EQ(ThermoPointsFor(2).count, 6);
    const ThermoPointTable& r = ThermoPointsFor(3);
    const ThermoPointTable& s = ThermoPointsFor(4);
    ASSERT_EQ(r.count, 9);
    ASSERT_EQ(s.count, 9);
    EXPECT_EQ(std::vector<double>(r.temperatures.begin(), r.temperatures.end()),
              (std::vector<double>{-45, 0, 50, 100, 200, 400, 800, 1200, 1600}));
    EXPECT_EQ(std::vector<double>(r.millivolts.begin(), r.millivolts.end()),
              (std::vector<double>{-0.21, 0.0, 0.3, 0.65, 1.47, 3.41, 7.95, 13.23, 18.85}));
    // This table matches the one for type 3 up to 0.65 and parts from it at the fifth point, 1.44
    // against 1.47, so a mix-up of the two types shows only from there on.
    EXPECT_EQ(std::vector<double>(s.millivolts.begin(), s.millivolts.end()),
              (std::vector<double>{-0.22, 0.0, 0.3, 0.65, 1.44, 3.26, 7.34, 11.95, 16.78}));
    // Types outside 1 to 4 get a table with count 0 that can still be read through the returned
    // reference.
    EXPECT_EQ(ThermoPointsFor(0).count, 0);
    EXPECT_EQ(ThermoPointsFor(5).count, 0);
    // The nominal reference: 262144 counts of 5.138063504508036 per microvolt.
    EXPECT_EQ(static_cast<int32_t>(kThermoGainCount / kThermoCountsPerMicrovolt + 0.5), kThermoNominalGain);
}

} // namespace
