#include <gtest/gtest.h>

#include <string>

#include "model/CellValue.h"

namespace {

// A check box's value however its text is spelled: by the box itself after a
// click ("%lf" without set decimals), by the program, a file or a paste.
TEST(CellValue, CheckBoxValueIsTheNumberNotTheSpelling)
{
    struct Case {
        const char* text;
        int32_t value;
        bool on;
    };
    const Case cases[] = {
        {"1", 1, true},    {"1.000000", 1, true},  {"1.0", 1, true},  {" 1", 1, true},
        {"0", 0, false},   {"0.000000", 0, false}, {"", 0, false},    {"2.000000", 2, false},
        {"abc", 0, false}, {"1.999", 1, true},     {"-1", -1, false}, {"1e10", INT32_MAX, false},
        {"0,5", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckBoxValue(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(IsCheckBoxOn(c.text), c.on) << '"' << c.text << '"';
    }
}

} // namespace
