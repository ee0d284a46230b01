// Range hints of alarm limits and classing bounds: the values a signal's raw
// bits can really carry.
#include <gtest/gtest.h>

#include "logger/RangeHint.h"

namespace {

// The inputs of one signal and the two texts expected for it. With an empty unit the texts still
// end in the blank that separates number and unit.
struct RangeCase {
    bool isSigned;
    uint32_t length;
    double factor;
    double offset;
    const char* unit;
    const char* low;
    const char* high;
};

class RangeHint : public ::testing::TestWithParam<RangeCase> {};

// ValueRangeOf must already return the ends in ascending order, since the texts are compared with
// `minimum` and `maximum` as they come.
TEST_P(RangeHint, GivesBothEndsOfTheValueRange)
{
    const RangeCase& c = GetParam();
    const SignalValueRange r = ValueRangeOf(c.isSigned, c.length, c.factor, c.offset);
    EXPECT_EQ(RangeHintText(r.minimum, c.unit), c.low);
    EXPECT_EQ(RangeHintText(r.maximum, c.unit), c.high);
}

// Eight unsigned bits hold 0 to 255, so factor 0.5 and offset 10 give 10.00 to 137.50. A negative
// factor swaps the ends. Length 0 leaves just the offset, and the 64-bit maximum is rounded by
// double to 18446744073709551616.
INSTANTIATE_TEST_SUITE_P(Table, RangeHint,
                         ::testing::Values(RangeCase{false, 8, 0.5, 10, "V", "10.00 V", "137.50 V"},
                                           RangeCase{true, 8, 1, 0, "", "-128.00 ", "127.00 "},
                                           RangeCase{true, 8, 1, 100, "", "-28.00 ", "227.00 "},
                                           RangeCase{false, 8, -1, 0, "A", "-255.00 A", "0.00 A"},
                                           RangeCase{true, 32, 0.001, 0, "bar", "-2147483.65 bar", "2147483.65 bar"},
                                           RangeCase{false, 0, 2, 5, "", "5.00 ", "5.00 "},
                                           RangeCase{false, 64, 1, 0, "", "0.00 ", "18446744073709551616.00 "}));

} // namespace
