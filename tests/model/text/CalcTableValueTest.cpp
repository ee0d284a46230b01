// Calculation-table values: a text is kept when the "%f" text the files hold
// for its double is the very number typed, whatever form it was typed in.
#include <gtest/gtest.h>

#include <string>

#include "model/CalcTableValue.h"
#include "platform/Numbers.h"

namespace {

TEST(CalcTableValueTest, KeptExactlyWhenTheFileTextIsTheTypedNumber)
{
    struct Case {
        const char* text;
        const char* refusal; // start of the reason, empty when kept
    };
    const std::string digits = "so viele Stellen";
    const std::string decimals = "die Datei h\xE4lt 6 Nachkommastellen";
    const Case cases[] = {
        {"1.", ""},
        {".5", ""},
        {"+3", ""},
        {" 7 ", ""},
        {"1E+3", ""},
        {"2.5e-3", ""},
        {"0e5", ""},
        {"-0", ""},
        {"-0.000", ""},
        {"000123.4500", ""},
        {"4.5e15", ""},
        {"1e22", ""},                 // exactly a double
        {"1e23", "so viele Stellen"}, // the nearest double is 99999999999999991611392
        {"4503599627370497.5", "so viele Stellen"},
        {"0.1234565", "die Datei h\xE4lt 6 Nachkommastellen"},
        {"1.0000000000000001", "die Datei h\xE4lt 6 Nachkommastellen"},
        {"0.0000000", ""}, // trailing zeros are no decimals
    };
    for (const Case& c : cases) {
        double value = 0.0;
        ASSERT_TRUE(platform::ParseDoubleStrict(c.text, value)) << c.text;
        const std::string change = CalcTableValueChange(c.text, value);
        EXPECT_EQ(change.substr(0, std::string(c.refusal).size()), c.refusal) << c.text;
        EXPECT_EQ(change.empty(), std::string(c.refusal).empty()) << c.text << ": " << change;
        if (!change.empty()) {
            EXPECT_EQ(change.substr(change.rfind(' ') + 1), platform::FormatDoubleF(value)) << c.text;
        }
    }
}

} // namespace
