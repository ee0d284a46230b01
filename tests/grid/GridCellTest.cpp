/*
 * Exercises a single CGridCell with no grid around it. The getters that fill an out pointer answer
 * 0 when they delivered a value and 1 when the cell has none, and in the second case they leave
 * the target alone. Property flags decide whether a stored value counts, which the mask and copy
 * tests rely on.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "grid/GridCell.h"

TEST(GridCell, NewCellAnswersItsAbsentValues)
{
    CGridCell c;
    QString t = QStringLiteral("untouched");
    EXPECT_EQ(c.GetText(&t), 1);
    EXPECT_EQ(t, QStringLiteral("untouched"));
    EXPECT_EQ(c.GetTextPtr(), nullptr);
    EXPECT_EQ(c.GetDataType(), 1);
    EXPECT_EQ(c.GetBackColor(), GridSysColor(COLOR_WINDOW));
    EXPECT_EQ(c.GetCellType(), 0);
    EXPECT_EQ(c.GetMask(), nullptr);
}

TEST(GridCell, NumberFormatsWithAndWithoutDecimals)
{
    CGridCell c;
    c.SetNumber(2.5);
    EXPECT_EQ(*c.GetTextPtr(), QStringLiteral("2.500000"));
    EXPECT_EQ(c.GetDataType(), 2);
    // The number is stored again after each change of decimals, so only texts of numbers set
    // afterwards are checked: 3.14159 with 2 decimals reads "3.14".
    c.SetNumberDecimals(1);
    c.SetNumber(2.5);
    EXPECT_EQ(*c.GetTextPtr(), QStringLiteral("2.5"));
    c.SetNumberDecimals(2);
    c.SetNumber(3.14159);
    EXPECT_EQ(*c.GetTextPtr(), QStringLiteral("3.14"));
}

TEST(GridCell, NumbersIgnoreAGermanNumericLocale)
{
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_NE(set, nullptr) << "de_DE.UTF-8 missing: run tools/install-deps.sh";
    CGridCell c;
    c.SetNumber(3.25);
    const QString text = *c.GetTextPtr();
    const double back = c.GetNumber();
    // The locale belongs to the whole process, so it goes back to "C" before the checks; text and
    // number were read while the German decimal comma was in force.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, QStringLiteral("3.250000"));
    EXPECT_DOUBLE_EQ(back, 3.25);
}

TEST(GridCell, ResetHidesTheMaskUntilItsBitIsSetAgain)
{
    CGridCell c;
    c.SetMask(QStringLiteral("99.99"));
    // Reset drops the flag but not the string behind it, so raising GCP_MASK alone brings "99.99"
    // back.
    c.Reset();
    EXPECT_EQ(c.GetMask(), nullptr);
    c.SetPropertyFlags(GCP_MASK);
    ASSERT_NE(c.GetMask(), nullptr);
    EXPECT_EQ(*c.GetMask(), QStringLiteral("99.99"));
}

TEST(GridCell, CopyInfoToReplacesFlagsAddInfoToKeepsThem)
{
    CGridCell src, dest;
    src.SetText(QStringLiteral("x"));
    dest.SetTextColor(GridRgb(255, 0, 0));
    src.CopyInfoTo(&dest);
    EXPECT_FALSE(dest.IsPropertySet(GCP_TEXTCOLOR));
    EXPECT_EQ(*dest.GetTextPtr(), QStringLiteral("x"));

    CGridCell dest2;
    dest2.SetTextColor(GridRgb(255, 0, 0));
    src.AddInfoTo(&dest2);
    EXPECT_EQ(dest2.GetTextColor(), GridRgb(255, 0, 0));
    EXPECT_EQ(*dest2.GetTextPtr(), QStringLiteral("x"));
}

struct IntegerCase {
    const char* text; // null: no text
    int result;
    int32_t value;
};

class GridCellInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(GridCellInteger, ReadsLikeAtoi)
{
    const IntegerCase& k = GetParam();
    CGridCell c;
    if (k.text != nullptr)
        c.SetText(QString::fromLatin1(k.text));
    // 77 marks an untouched target. It survives only the case without text; "" and "x1" count as
    // read and store 0.
    int32_t v = 77;
    EXPECT_EQ(c.GetInteger(&v), k.result);
    EXPECT_EQ(v, k.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridCellInteger,
                         ::testing::Values(IntegerCase{"12abc", 0, 12}, IntegerCase{nullptr, 1, 77},
                                           IntegerCase{"  -7", 0, -7}, IntegerCase{"+5", 0, 5}, IntegerCase{"", 0, 0},
                                           IntegerCase{"x1", 0, 0}));

TEST(GridCell, ColourIsStoredAsBgrAndDrawnAsRgb)
{
    const GridColor red = GridRgb(255, 0, 0);
    EXPECT_EQ(red, 0x0000FFu);
    EXPECT_EQ(ToQColor(red), QColor(255, 0, 0));
    EXPECT_EQ(FromQColor(QColor(0, 0, 255)), 0xFF0000u);
}
