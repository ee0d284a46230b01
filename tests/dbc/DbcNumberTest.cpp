// Numbers in DBC lines: "%g" with the three-digit exponent, whatever the locale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DbcTestSupport.h"
#include "dbc/DbcModuleExport.h"

namespace {

// Formats every double of one table with dbc::DbcNumber, once in the locale the process is in and
// once under a German one, and expects the same text both times, so no decimal comma may reach the
// output.
struct NumberCase {
    double value;
    const char* text;
};

// Six significant digits decide the form: 100000 stays plain, 1e6 needs an exponent. Infinity and
// NaN come out as "0".
const NumberCase kNumbers[] = {
    {1.0 / 65536, "1.52588e-005"},
    {18446744073709551616.0, "1.84467e+019"},
    {4294967295.0, "4.29497e+009"},
    {100000, "100000"},
    {1e6, "1e+006"},
    {0.0001, "0.0001"},
    {0.00001, "1e-005"},
    {0.5, "0.5"},
    {-2147483648.0, "-2.14748e+009"},
    {12.5, "12.5"},
    {0, "0"},
    {std::numeric_limits<double>::infinity(), "0"},
    {std::nan(""), "0"},
};

class DbcNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DbcNumber, FormatsLikeTheOriginalRuntime)
{
    EXPECT_EQ(dbc::DbcNumber(GetParam().value), GetParam().text);
}

TEST_P(DbcNumber, IgnoresAGermanLocale)
{
    dbctest::GermanLocale german;
    ASSERT_TRUE(german.available) << "de_DE.UTF-8 missing: run tools/install-deps.sh";
    EXPECT_EQ(dbc::DbcNumber(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, DbcNumber, ::testing::ValuesIn(kNumbers));

} // namespace
