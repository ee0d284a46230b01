// Number conversions must not follow the process locale: every test here runs
// under a German LC_NUMERIC, where printf/strtod would use the decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/Numbers.h"

using namespace platform;

namespace {

// LC_NUMERIC belongs to the whole process, so the German setting lasts only from SetUp to TearDown
// of each test.
class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* loc = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        // A fatal failure in SetUp skips the test body, so nothing passes by accident under a
        // locale with a decimal point. TearDown still runs.
        ASSERT_NE(loc, nullptr) << "locale de_DE.UTF-8 missing (tools/install-deps.sh generates it)";
        // Prove that the locale is really active: the C runtime now writes a comma.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        ASSERT_STREQ(buf, "1,5");
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

struct FormatCase {
    const char* format;
    double value;
    const char* expected;
};

// GermanLocale already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class FormatGCases : public GermanLocale, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatGCases, ThreeDigitExponentAndPoint)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatDoubleG(c.value, c.format), c.expected);
}

// With %g, 1.52587890625e-05 is rounded to six digits and its exponent is padded to three:
// 1.52588e-005. An exponent of -300 already has three digits and stays. 123456 fits the six
// digits, while 1234567 does not and switches to the exponent form. Text around the conversion, as
// in "x=%g;", is kept.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatGCases,
    ::testing::Values(FormatCase{"%g", 1.52587890625e-05, "1.52588e-005"}, FormatCase{"%g", 0.5, "0.5"},
                      FormatCase{"%g", 1e20, "1e+020"}, FormatCase{"%g", -2.5e-300, "-2.5e-300"},
                      FormatCase{"%g", 123456.0, "123456"}, FormatCase{"%g", 1234567.0, "1.23457e+006"},
                      FormatCase{"%.10g", 3.14159265358979, "3.141592654"}, FormatCase{"%E", 1.5, "1.500000E+000"},
                      FormatCase{"x=%g;", 1e-7, "x=1e-007;"}));

TEST_F(GermanLocale, PlainFormatsUsePoint)
{
    EXPECT_EQ(FormatDoubleF(0.1), "0.100000");
    EXPECT_EQ(FormatDoubleF(-1234.5), "-1234.500000");
    EXPECT_EQ(FormatDouble15(0.1), "0.1");
    // The exponent keeps two digits here, unlike FormatDoubleG and FormatDoubleExact, which write
    // three.
    EXPECT_EQ(FormatDouble15(1e-7), "1e-07");
    // Fifteen digits where they read back, more only where they do not.
    EXPECT_EQ(FormatDouble15(0.019073486328125), "0.019073486328125");
    // Fifteen digits would give 0.3, which reads back as a different double, so the text grows to
    // seventeen digits.
    EXPECT_EQ(FormatDouble15(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(FormatDouble15(-1234.5678901234567), "-1234.5678901234567");
    // The precision rises above the six digits of a plain %g until the value is whole:
    // FormatDoubleG gives 1.52588e-005 for the same input.
    EXPECT_EQ(FormatDoubleExact(1.52587890625e-05, "%g"), "1.52587890625e-005");
    EXPECT_EQ(FormatDoubleExact(0.5, "%g"), "0.5");
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is
    // applied only after the literal has its type.
    EXPECT_EQ(FormatInt32(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(FormatUInt32(4294967295u), "4294967295");
    EXPECT_EQ(FormatC("%5.3f|%X|%s", 2.0, 0x7EEu, "ok"), "2.000|7EE|ok");
    // Longer than the internal stack buffer.
    EXPECT_EQ(FormatC("%300.1f", 1.0).size(), 300u);
}

struct ParseCase {
    const char* text;
    double expected;
    // Characters read from the start of the text, leading blanks and the sign included; 0 if no
    // number was found.
    size_t consumed;
};

class ParseDoubleCases : public GermanLocale, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseDoubleCases, DecimalOnlyAndFinite)
{
    const ParseCase& c = GetParam();
    // No case expects 99, so a count that the parser fails to set shows up.
    size_t used = 99;
    double v = ParseLeadingDouble(c.text, &used);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(v, c.expected) << c.text;
    EXPECT_EQ(used, c.consumed) << c.text;
}

// "  +1.5x" consumes 6: two blanks, the sign and three characters of the number. "0x10" stops
// after the 0, and "7e" leaves out the e because no exponent digits follow. A value out of range
// gives 0.0 instead of infinity but still consumes its whole text, 5 characters for "1e400", which
// tells it apart from "abc" with 0.
INSTANTIATE_TEST_SUITE_P(Numbers, ParseDoubleCases,
                         ::testing::Values(ParseCase{"1.5", 1.5, 3}, ParseCase{"  +1.5x", 1.5, 6},
                                           ParseCase{"-.25", -0.25, 4},
                                           ParseCase{"1,5", 1.0, 1}, // the comma is no separator here
                                           ParseCase{"0x10", 0.0, 1}, ParseCase{"nan", 0.0, 0},
                                           ParseCase{"-inf", 0.0, 0}, ParseCase{"infinity", 0.0, 0},
                                           ParseCase{"1e400", 0.0, 5}, ParseCase{"-1e400", 0.0, 6},
                                           ParseCase{"1e-400", 0.0, 6}, ParseCase{"2.5e3", 2500.0, 5},
                                           ParseCase{"7e", 7.0, 1}, ParseCase{"", 0.0, 0}, ParseCase{"+-1", 0.0, 0},
                                           ParseCase{".", 0.0, 0}, ParseCase{"abc", 0.0, 0}));

TEST_F(GermanLocale, StrictDoubleParse)
{
    double v = -1;
    EXPECT_TRUE(ParseDoubleStrict(" 3.25 ", v));
    EXPECT_EQ(v, 3.25);
    // Blanks around the number are accepted, but not between sign and digits. A rejected text must
    // leave the caller's variable as it was, hence the reset to -1 before each call.
    for (const char* bad : {"", "3.25x", "1,5", "0x10", "nan", "1e400", "- 1"}) {
        v = -1;
        EXPECT_FALSE(ParseDoubleStrict(bad, v)) << bad;
        EXPECT_EQ(v, -1) << bad;
    }
}

// Values beyond the range stop at the nearest limit, and the surplus digits still count as
// consumed: the long negative number gives the minimum and 24 characters, the sign and 23 digits.
TEST_F(GermanLocale, LeadingIntegers)
{
    struct {
        const char* text;
        int32_t expected;
        size_t consumed;
    } cases[] = {{"42", 42, 2},
                 {"  -17abc", -17, 5},
                 {"+8", 8, 2},
                 {"x1", 0, 0},
                 {"", 0, 0},
                 {"2147483647", 2147483647, 10},
                 {"2147483648", 2147483647, 10},
                 {"-99999999999999999999999", -2147483647 - 1, 24},
                 {"12.9", 12, 2}};
    for (const auto& c : cases) {
        size_t used = 99;
        EXPECT_EQ(ParseLeadingInt32(c.text, &used), c.expected) << c.text;
        EXPECT_EQ(used, c.consumed) << c.text;
    }
    EXPECT_EQ(ParseLeadingInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseLeadingInt64("9223372036854775808"), INT64_MAX);
}

TEST_F(GermanLocale, UnsignedAndHex)
{
    EXPECT_EQ(ParseLeadingUInt32("7EE", 16), 0x7EEu);
    EXPECT_EQ(ParseLeadingUInt32("0x1FFFFFFF", 16), 0x1FFFFFFFu);
    // After the prefix no hex digit follows, so the result is 0.
    EXPECT_EQ(ParseLeadingUInt32("0xZ", 16), 0u);
    EXPECT_EQ(ParseLeadingUInt32("4294967295"), 4294967295u);
    // One above the greatest 32-bit value stays at that value instead of wrapping to 0. "-1" gives
    // the same result.
    EXPECT_EQ(ParseLeadingUInt32("4294967296"), 4294967295u);
    EXPECT_EQ(ParseLeadingUInt32("-1"), 4294967295u);
    EXPECT_EQ(ParseLeadingUInt32("536870912"), 0x20000000u);
}

TEST_F(GermanLocale, StrictInt)
{
    int32_t v = 5;
    EXPECT_TRUE(ParseInt32Strict(" -12 ", v));
    EXPECT_EQ(v, -12);
    for (const char* bad : {"", "12a", "2147483648", "1.0", "+"})
        EXPECT_FALSE(ParseInt32Strict(bad, v)) << bad;
    // Still the value of the one successful call: none of the rejected texts, the overflowing one
    // included, has written to v.
    EXPECT_EQ(v, -12);
}

} // namespace
