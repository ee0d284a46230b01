/*
 * Works out an arithmetic text in stages. Tokenise turns characters into number and operator
 * tokens, MergeSigns reduces double signs to one, and Pass then runs once per operator, replacing
 * each operator and its operands with the result. The order of the passes is what gives the
 * operators their precedence. Failures leave every stage as an int exception, so no partial result
 * gets out.
 */
#include "expression/ExpressionEvaluator.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/Numbers.h"

namespace {

struct Token {
    char op = 0; // '+', '-', '*', '/'; 0 for a number
    double value = 0.0;
    bool IsNumber() const { return op == 0; }
    bool IsSign() const { return op == '+' || op == '-'; }
};

bool IsOperator(char c)
{
    return c == '+' || c == '-' || c == '*' || c == '/';
}

// A run of digits and points: one point at most, one digit at least, and a
// value a double holds ("1.2.3" and "." are no numbers).
Token NumberToken(const std::string& digits)
{
    size_t points = 0;
    for (char c : digits) {
        if (c == '.')
            ++points;
    }
    double value = 0.0;
    if (points > 1 || points == digits.size() || !platform::ParseDoubleStrict(digits, value))
        throw static_cast<int>(CExpressionEvaluator::kMalformed);
    Token t;
    t.value = value;
    return t;
}

std::vector<Token> Tokenise(std::string_view text)
{
    std::vector<Token> tokens;
    std::string number;
    char last = 0, beforeLast = 0;
    auto isSign = [](char c) { return c == '+' || c == '-'; };
    for (char c : text) {
        // Blanks vanish before anything else looks at them: "- -" counts as two adjacent signs,
        // and "1 2" reads as 12.
        if (c == ' ')
            continue;
        // Two signs in a row are allowed, a third is not: "1--2" passes, "1---2" throws.
        // MergeSigns relies on this limit.
        if (isSign(c) && isSign(last) && isSign(beforeLast))
            throw static_cast<int>(CExpressionEvaluator::kMalformed);
        beforeLast = last;
        last = c;
        if (IsOperator(c)) {
            if (!number.empty()) {
                tokens.push_back(NumberToken(number));
                number.clear();
            }
            Token t;
            t.op = c;
            tokens.push_back(t);
        } else if ((c >= '0' && c <= '9') || c == '.') {
            number += c;
        } else {
            throw static_cast<int>(CExpressionEvaluator::kBadCharacter);
        }
    }
    // A number at the end of the text has no operator behind it to close it.
    if (!number.empty())
        tokens.push_back(NumberToken(number));
    return tokens;
}

// Equal signs become '+', different ones '-': "3--2" turns into 3 + 2, "3+-2" into 3 - 2. As
// Tokenise lets through two signs at most, no two signs are adjacent afterwards.
std::vector<Token> MergeSigns(const std::vector<Token>& in)
{
    std::vector<Token> out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].IsSign() && i + 1 < in.size() && in[i + 1].IsSign()) {
            Token t;
            t.op = in[i].op == in[i + 1].op ? '+' : '-';
            out.push_back(t);
            ++i;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

double Apply(char op, double a, double b)
{
    double r = 0.0;
    switch (op) {
    case '/':
        if (b == 0.0)
            throw static_cast<int>(CExpressionEvaluator::kDivisionByZero);
        r = a / b;
        break;
    case '*':
        r = a * b;
        break;
    case '-':
        r = a - b;
        break;
    default:
        r = a + b;
        break;
    }
    // An overflowing step has no number to show.
    if (!std::isfinite(r))
        throw static_cast<int>(CExpressionEvaluator::kMalformed);
    return r;
}

// Works off one operator from left to right. The result replaces the last token of `out` and so
// becomes the left operand of the next step: 8/4/2 gives 2, then 1.
std::vector<Token> Pass(const std::vector<Token>& in, char op)
{
    const bool multiplicative = op == '/' || op == '*';
    std::vector<Token> out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].op != op) {
            out.push_back(in[i]);
            continue;
        }
        if (i + 1 >= in.size() || (multiplicative && i == 0))
            throw static_cast<int>(CExpressionEvaluator::kMalformed);
        double left = 0.0;
        bool replaceLeft = false;
        // A '+' or '-' without a number in front is a sign and is computed from 0: "-3" becomes 0
        // - 3. Division and multiplication need a real left operand.
        if (!out.empty() && (multiplicative || out.back().IsNumber())) {
            if (!out.back().IsNumber())
                throw static_cast<int>(CExpressionEvaluator::kMalformed);
            left = out.back().value;
            replaceLeft = true;
        } else if (multiplicative) {
            throw static_cast<int>(CExpressionEvaluator::kMalformed);
        }
        size_t r = i + 1;
        double sign = 1.0;
        // A sign behind '/' or '*' belongs to the right operand and is used up here, as its own
        // pass comes later: "2*-3" multiplies 2 by -3.
        if (multiplicative && in[r].IsSign()) {
            sign = in[r].op == '-' ? -1.0 : 1.0;
            ++r;
        }
        if (r >= in.size() || !in[r].IsNumber())
            throw static_cast<int>(CExpressionEvaluator::kMalformed);
        Token result;
        result.value = Apply(op, left, sign * in[r].value);
        if (replaceLeft)
            out.back() = result;
        else
            out.push_back(result);
        // Skips the operand just used, and its sign if there was one.
        i = r;
    }
    return out;
}

} // namespace

double CExpressionEvaluator::Evaluate(std::string_view text) const
{
    std::vector<Token> tokens = MergeSigns(Tokenise(text));
    // Subtraction may precede addition because it takes only the number next to it: 1+2-3 becomes
    // 1 + (-1), which is 0.
    for (char op : {'/', '*', '-', '+'})
        tokens = Pass(tokens, op);
    // A blank text arrives here without any token.
    if (tokens.size() != 1 || !tokens.front().IsNumber())
        throw static_cast<int>(kMalformed);
    return tokens.front().value;
}

double CExpressionEvaluator::TextToDouble(std::string_view text)
{
    // As the model's ParseLocaleDouble reads numbers: a comma counts as the point.
    std::string copy(text);
    // Only this reading accepts a comma; Evaluate throws kBadCharacter for it.
    for (char& c : copy) {
        if (c == ',')
            c = '.';
    }
    return platform::ParseLeadingDouble(copy);
}

std::string CExpressionEvaluator::DoubleToText(double value)
{
    return platform::FormatDoubleG(value, "%g");
}
