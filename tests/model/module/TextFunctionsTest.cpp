/*
 * Checks the parsing, formatting, searching and splitting of texts. The number tests run under a
 * German numeric locale, where the C library uses a decimal comma, to show which results depend on
 * it.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "model/TextFunctions.h"

namespace {

class GermanNumeric : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr)
            << "locale de_DE.UTF-8 missing (tools/install-deps.sh generates it)";
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

TEST_F(GermanNumeric, ParseLocaleDouble)
{
    // Comma and point both serve as decimal mark, and parsing stops at the second one: "1,000.5"
    // gives 1.0. Hexadecimal, nan, inf and overflowing input give 0.
    struct {
        const char* text;
        double expected;
    } cases[] = {{"1,5", 1.5}, {"1.5", 1.5}, {"1,000.5", 1.0}, {" +1,5", 1.5},     {"abc", 0.0}, {"0x10", 0.0},
                 {"nan", 0.0}, {"inf", 0.0}, {"1e400", 0.0},   {"-2,25mV", -2.25}, {"", 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseLocaleDouble(c.text), c.expected) << c.text;
}

TEST_F(GermanNumeric, FormatUsesPoint)
{
    EXPECT_EQ(FormatDouble(0.1), "0.100000");
    EXPECT_EQ(FormatInt(-42), "-42");
}

TEST(TextFunctions, ContainsText)
{
    EXPECT_TRUE(ContainsText("Quvena4HT", ""));
    EXPECT_TRUE(ContainsText("Quvena4HT", "HT"));
    EXPECT_FALSE(ContainsText("Quvena4HT", "ht"));
}

TEST(TextFunctions, EqualsStringResource)
{
    EXPECT_TRUE(EqualsStringResource("Fehler", 61377));
    EXPECT_FALSE(EqualsStringResource("fehler", 61377));
    // The literal is split because "be" would otherwise be read as further digits of the hex
    // escape.
    EXPECT_TRUE(EqualsStringResource("Einstellungen \xFC"
                                     "bernehmen",
                                     61232));
    EXPECT_TRUE(EqualsStringResource("", 1)); // missing entry = empty text
    EXPECT_FALSE(EqualsStringResource("x", 1));
}

TEST(TextFunctions, SplitText)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitText("a;;b", ';'), (V{"a", "", "b"}));
    EXPECT_EQ(SplitText("a;", ';'), (V{"a", ""}));
    // Splitting gives one part more than there are separators, so an empty text still yields one
    // empty part.
    EXPECT_EQ(SplitText("", ';'), (V{""}));
    EXPECT_EQ(SplitText(";", ';'), (V{"", ""}));
    EXPECT_EQ(SplitText("abc", ';'), (V{"abc"}));
}

} // namespace
