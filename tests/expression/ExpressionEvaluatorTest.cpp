/*
 * Runs CExpressionEvaluator over a table of arithmetic texts, each of which must either give a
 * value or throw an int code. Two further tests take a product that overflows and the static
 * conversions between text and double. Every table row gets its own evaluator, so no row depends
 * on what another left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "expression/ExpressionEvaluator.h"

namespace {

// In the table a failure of 0 stands for a malformed order or a number beyond double, 1 for a
// character that is not allowed and 3 for a division by zero. Rows that fail leave value at 0, and
// it is not read.
struct EvalCase {
    const char* text;
    double value; // expected result when `failure` is -1
    int failure;  // thrown code, -1 when a value is expected
};

class EvaluatorTable : public ::testing::TestWithParam<EvalCase> {};

TEST_P(EvaluatorTable, GivesValueOrThrowsCode)
{
    const EvalCase& c = GetParam();
    CExpressionEvaluator evaluator;
    if (c.failure < 0) {
        double v = 0.0;
        try {
            v = evaluator.Evaluate(c.text);
        } catch (int code) {
            // FAIL also returns from the test, so the comparison below never sees the initial 0.0
            // as if it were a result.
            FAIL() << '"' << c.text << "\" threw " << code;
        }
        // Tolerates a few units in the last place, which rows such as "2/3*3" may need.
        EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
    } else {
        try {
            const double v = evaluator.Evaluate(c.text);
            FAIL() << '"' << c.text << "\" gave " << v;
        } catch (int code) {
            EXPECT_EQ(code, c.failure) << '"' << c.text << '"';
        }
    }
}

// The table keeps only the pointer from c_str(), so the string must live as long as the tests. 400
// nines lie far beyond the largest double, about 1.8e308.
const std::string kFourHundredDigits(400, '9');

INSTANTIATE_TEST_SUITE_P(Expressions, EvaluatorTable,
                         ::testing::Values(
                             // precedence: division, multiplication, subtraction, addition, each chain left to right
                             EvalCase{"2+3*4", 14, -1}, EvalCase{"1+2*3*4", 25, -1}, EvalCase{"10-2-3", 5, -1},
                             EvalCase{"8/2/2", 2, -1}, EvalCase{"1/3", 1.0 / 3.0, -1}, EvalCase{"2/3*3", 2, -1},
                             // signs
                             EvalCase{"-3*2", -6, -1}, EvalCase{"2*-3", -6, -1}, EvalCase{"2--3", 5, -1},
                             EvalCase{"2+-3", -1, -1}, EvalCase{"+5", 5, -1}, EvalCase{"  -7  ", -7, -1},
                             EvalCase{"2---3", 0, 0}, EvalCase{"2 - - - 3", 0, 0},
                             // blanks inside numbers, full precision between steps
                             EvalCase{"1 000", 1000, -1}, EvalCase{"1 234 567", 1234567, -1},
                             EvalCase{"1234567*1", 1234567, -1}, EvalCase{"1000000+1", 1000001, -1},
                             EvalCase{"0.1+0.2", 0.1 + 0.2, -1},
                             // malformed orders
                             EvalCase{"*3", 0, 0}, EvalCase{"3/", 0, 0}, EvalCase{"3-", 0, 0}, EvalCase{"2**3", 0, 0},
                             EvalCase{"2*/3", 0, 0}, EvalCase{"1.2.3", 0, 0}, EvalCase{"", 0, 0}, EvalCase{"   ", 0, 0},
                             EvalCase{"-", 0, 0}, EvalCase{".", 0, 0}, EvalCase{"-*3", 0, 0},
                             // numbers a double does not hold, and results that overflow
                             EvalCase{kFourHundredDigits.c_str(), 0, 0}, EvalCase{"1e3", 0, 1},
                             // characters that are not allowed
                             EvalCase{"1,5", 0, 1}, EvalCase{"2x", 0, 1}, EvalCase{"inf", 0, 1}, EvalCase{"(2)", 0, 1},
                             EvalCase{"1\t2", 0, 1},
                             // division by zero
                             EvalCase{"3/0", 0, 3}, EvalCase{"3/-0", 0, 3}, EvalCase{"3/0.0", 0, 3}));

TEST(Evaluator, OverflowingStepIsRefused)
{
    // Each factor is 1e300 and fits a double; only the product, 1e600, does not.
    const std::string big = "1" + std::string(300, '0');
    CExpressionEvaluator evaluator;
    EXPECT_THROW(evaluator.Evaluate(big + "*" + big), int);
}

TEST(Evaluator, TextConversionsOfTheSteps)
{
    // These conversions are more lenient than Evaluate, which throws for "1.2.3" and "1,5":
    // reading stops at a second point, and a comma counts as a point.
    EXPECT_DOUBLE_EQ(CExpressionEvaluator::TextToDouble("1.2.3"), 1.2);
    EXPECT_DOUBLE_EQ(CExpressionEvaluator::TextToDouble("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(CExpressionEvaluator::TextToDouble("."), 0.0);
    EXPECT_DOUBLE_EQ(CExpressionEvaluator::TextToDouble(""), 0.0);
    EXPECT_EQ(CExpressionEvaluator::DoubleToText(1.0 / 3.0), "0.333333");
    EXPECT_EQ(CExpressionEvaluator::DoubleToText(1.5), "1.5");
    // This text keeps six significant digits only. The table's "1234567*1" must still give
    // 1234567, so Evaluate cannot lose digits this way between its steps.
    EXPECT_EQ(CExpressionEvaluator::DoubleToText(1234567), "1.23457e+006");
}

} // namespace
