/*
 * Checks how a module designation and a cell text lead to a measuring range: a value picks a
 * range, a kind has its choice list, and a range text has a numeric code. The first two rules run
 * as parameterized suites, the codes in loops. The last test feeds the picked ranges and the list
 * entries into the code lookup with the same designation, so the tables must stay in step: a range
 * offered without a code fails there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/TextFunctions.h"
#include "planimport/PlanRanges.h"

namespace {

// The degree sign is the single byte 0xB0. The literal is split because C is a hex digit: written
// as one, the escape would run on and swallow it.
const std::string kPlanRangesDeg = "\xB0"
                                   "C";

// The value is the text of a cell such as "X(0/0,8)": only the number behind the slash counts,
// here 0.8, and both comma and point work as decimal sign.
struct ValueCase {
    const char* designation;
    const char* value;
    std::string range;
};

class RangeForValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RangeForValueTest, PicksTheSmallestRangeOfTheKind)
{
    const ValueCase& c = GetParam();
    EXPECT_EQ(RangeForValue(c.designation, c.value), c.range) << c.designation << " " << c.value;
}

// Upper limits are inclusive, which pairs of cases around a limit show: with HT, 0.025 still gives
// +-25mV and 0.0251 moves on to +-100mV. The sign is not dropped: -3 lies below the lowest limit
// and gives the smallest range, +-25mV.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RangeForValueTest,
    ::testing::Values(
        // Analog with HT: above 1 V the plain table.
        ValueCase{"Quvena4HT", "X(0/0,8)", "+-1V"}, ValueCase{"Quvena4HT", "X(0/3)", "+-5V"},
        ValueCase{"Quvena4HT", "X(0/1)", "+-1V"}, ValueCase{"Quvena4HT", "X(0/1.0001)", "+-5V"},
        ValueCase{"Quvena4HT", "X(0/0.5)", "+-500mV"}, ValueCase{"Quvena4HT", "X(0/0.1)", "+-100mV"},
        ValueCase{"Quvena4HT", "X(0/0.025)", "+-25mV"}, ValueCase{"Quvena4HT", "X(0/0.0251)", "+-100mV"},
        ValueCase{"Quvena4HT", "X(0/-3)", "+-25mV"},
        // LV; with HT as well the HT table decides.
        ValueCase{"Quvena8LV", "X(0/0,6)", "+-1V"}, ValueCase{"Quvena8LV", "X(0/0.5)", "+-0.5V"},
        ValueCase{"Quvena8LV", "X(0/0.1)", "+-0.1V"}, ValueCase{"Quvena8LV", "X(0/0.02)", "+-0.025V"},
        ValueCase{"QuvenaLVHT", "X(0/0.3)", "+-500mV"},
        // Universal: 0.25 < x <= 0.5 is the 500 mV range.
        ValueCase{"Universal7", "X(0/0.3)", "+-500mV"}, ValueCase{"Universal7", "X(0/1.5)", "+-2000mV"},
        ValueCase{"Universal7", "X(0/1)", "+-1000mV"}, ValueCase{"Universal7", "X(0/0.003)", "+-3mV"},
        ValueCase{"Universal7", "X(0/0.0031)", "+-6mV"}, ValueCase{"Universal7", "X(0/0.013)", "+-15mV"},
        ValueCase{"Universal7", "X(0/0.016)", "+-25mV"},
        // Temperature kinds, whatever the value; Dobrix wins over HT.
        ValueCase{"PT100", "X(0/100)", "-50+450" + kPlanRangesDeg},
        ValueCase{"Dobrix8", "X(0/0.1)", "-50+1200" + kPlanRangesDeg},
        ValueCase{"Dobrix8HTL", "X(0/0.1)", "-50+1200" + kPlanRangesDeg},
        // Plain: volts; no "/" gives 0.
        ValueCase{"Quvena8", "X(0/5)", "+-5V"}, ValueCase{"Quvena8", "X(0/5.0001)", "+-10V"},
        ValueCase{"Quvena8", "X(0/10)", "+-10V"}, ValueCase{"Quvena8", "X(0/20)", "+-20V"},
        ValueCase{"Quvena8", "X(0/20,5)", "+-60V"}, ValueCase{"Quvena8", "12", "+-5V"},
        ValueCase{"Quvena8", "X(-50/-1)", "+-5V"}, ValueCase{"", "0/30", "+-60V"}));

struct ListCase {
    const char* designation;
    // Matters for the plain kind: Quvena8 lists 4 ranges from +-5V without it and 8 from +-25mV
    // with it.
    bool millivolts;
    const char* first;
    size_t count;
};

class RangeListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(RangeListTest, ListOfTheKind)
{
    const ListCase& c = GetParam();
    const std::vector<std::string> entries = SplitText(RangeListForKind(c.designation, c.millivolts), '\n');
    // Every entry ends with a line feed, so the last piece is empty.
    ASSERT_EQ(entries.size(), c.count + 1) << c.designation;
    // front() needs at least one piece; the ASSERT above has already left the test if the size is
    // wrong.
    EXPECT_EQ(entries.front(), c.first);
    EXPECT_EQ(entries.back(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RangeListTest,
                         ::testing::Values(ListCase{"Quvena8", false, "+-5V", 4},
                                           ListCase{"Quvena8", true, "+-25mV", 8},
                                           ListCase{"QuvenaLVHT", true, "+-25mV", 4},
                                           ListCase{"Quvena4HT", false, "+-25mV", 8},
                                           ListCase{"Dobrix8HTL", true,
                                                    "-50+1200\xB0"
                                                    "C",
                                                    1},
                                           ListCase{"PT100", true,
                                                    "-50+450\xB0"
                                                    "C",
                                                    1},
                                           ListCase{"Universal7", true,
                                                    "-50+450\xB0"
                                                    "C",
                                                    25}));

// The text alone does not fix the code: +-500mV is 15 for Quvena8 and 46 for Universal7. Different
// texts can also share one: +-3mV and +-3mV/V are both 33 for Universal7.
TEST(RangeCodeTest, CodesOfTexts)
{
    struct Case {
        const char* text;
        const char* designation;
        int code;
    };
    const Case cases[] = {
        {"+-500mV", "Quvena8", 15},
        {"+-500mV", "Universal7", 46},
        {"+-25mV", "Universal7", 36},
        {"+-100mV", "Universal7", 38},
        {"+-1000mV", "Universal7", 47},
        {"+-25mV", "Quvena4HT", 13},
        {"+-2000mV", "", 48},
        {"+-1V", "Quvena4HT", 16},
        {"+-0.5V", "Quvena8LV", 15},
        {"+-0.1V", "", 14},
        {"+-0.025V", "", 13},
        {"+-200mv/V", "Universal7", 39},
        {"+-3mV/V", "Universal7", 33},
        {"+-3mV", "Universal7", 33},
        {"0-20kHz", "Universal7", 31},
        {"-50+450\xB0"
         "C",
         "PT100", 3},
        {"+-60V", "", 20},
        {"+-20mA", "Universal7", 10},
    };
    for (const Case& c : cases) {
        // No row expects 0, so a lookup that returns true without writing the code is caught.
        uint8_t code = 0;
        EXPECT_TRUE(LookupRangeCode(c.text, c.designation, code)) << c.text;
        EXPECT_EQ(code, c.code) << c.text << " " << c.designation;
        // 99 is the fallback and no row's code, so getting it back would show that the text was
        // not found.
        EXPECT_EQ(RangeCodeFromText(c.text, 99, c.designation), c.code) << c.text;
    }
    // A failed lookup must leave the caller's value alone: 7 has to survive both an unknown and an
    // empty text.
    uint8_t code = 7;
    EXPECT_FALSE(LookupRangeCode("+-7V", "Quvena8", code));
    EXPECT_FALSE(LookupRangeCode("", "Quvena8", code));
    EXPECT_EQ(code, 7);
    EXPECT_EQ(RangeCodeFromText("+-7V", 7), 7);
}

// Whatever a choice list offers or the value rule picks must have a code,
// or the apply would have to drop it.
TEST(RangeCodeTest, EveryListEntryAndPickedRangeHasACode)
{
    const char* kinds[] = {"Quvena8", "Quvena4HT",  "Quvena8LV", "QuvenaLVHT", "Dobrix8", "Dobrix8HTL",
                           "PT100",   "Universal7", ""};
    // Packed closely below 0.3, where the universal kind changes range in small steps: 0.003 still
    // fits +-3mV, 0.004 needs +-6mV.
    const char* values[] = {"X(0/0)",    "X(0/0.002)", "X(0/0.004)", "X(0/0.01)",  "X(0/0.014)",
                            "X(0/0.02)", "X(0/0.028)", "X(0/0.04)",  "X(0/0.055)", "X(0/0.08)",
                            "X(0/0.11)", "X(0/0.15)",  "X(0/0.22)",  "X(0/0.3)",   "X(0/0.7)",
                            "X(0/1.2)",  "X(0/7)",     "X(0/15)",    "X(0/50)",    "X(0/-1)"};
    for (const char* kind : kinds) {
        for (bool mv : {false, true}) {
            for (const std::string& entry : SplitText(RangeListForKind(kind, mv), '\n')) {
                uint8_t code = 0;
                // The list's closing line feed leaves an empty piece, and an empty text has no
                // code.
                if (!entry.empty()) {
                    EXPECT_TRUE(LookupRangeCode(entry, kind, code)) << kind << ": " << entry;
                }
            }
        }
        for (const char* value : values) {
            uint8_t code = 0;
            const std::string range = RangeForValue(kind, value);
            EXPECT_TRUE(LookupRangeCode(range, kind, code)) << kind << " " << value << ": " << range;
        }
    }
}

} // namespace
