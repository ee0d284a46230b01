/*
 * Checks how FillTextFields puts a list of typed arguments into the printf-like fields of a text.
 * Argument types and field letters may disagree, because the texts can come from a language
 * library.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/TextFields.h"

namespace {

struct FieldCase {
    std::string text;
    std::string expected;
};

TEST(TextFields, FillsFieldsInOrderByTheirConversion)
{
    EXPECT_EQ(FillTextFields("Kanal %d: %s", {3, "Druck"}), "Kanal 3: Druck");
    EXPECT_EQ(FillTextFields("reserviert sind %lX und %lX", {uint32_t{0x667}, uint32_t{0x7E1}}),
              "reserviert sind 667 und 7E1");
    // The same values as above in decimal: 0x667 is 1639 and 0x7E1 is 2017.
    EXPECT_EQ(FillTextFields("reserviert sind %ld und %ld", {uint32_t{0x667}, uint32_t{0x7E1}}),
              "reserviert sind 1639 und 2017");
    EXPECT_EQ(FillTextFields("Line %d; Namensfehler: %s\n", {0, "x"}), "Line 0; Namensfehler: x\n");
    EXPECT_EQ(FillTextFields(" %.2f %s", {1.5, "Hz"}), " 1.50 Hz");
    // 2.25 is exact in binary, so the tie rounds to the even digit and gives 2.2.
    EXPECT_EQ(FillTextFields("%5.1f|%-4s|%03d", {2.25, "ab", 7}), "  2.2|ab  |007");
    EXPECT_EQ(FillTextFields("100%% von %d", {5}), "100% von 5");
}

// A language library may bring any text: fields without arguments stay as
// they are and nothing reads past the arguments given.
TEST(TextFields, TextsFromOutsideAreNeverFormats)
{
    EXPECT_EQ(FillTextFields("%s %s %n %p %d", {"a"}), "a %s %n %p %d");
    EXPECT_EQ(FillTextFields("%d", {"Text"}), "Text");
    EXPECT_EQ(FillTextFields("%", {}), "%");
    // An oversized width is limited to 64 characters instead of being obeyed.
    EXPECT_EQ(FillTextFields("%99999999999d", {1}).size(), 64u);
    EXPECT_EQ(FillTextFields("%X", {int32_t{-1}}), "FFFFFFFF");
}

} // namespace
