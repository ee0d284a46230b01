#pragma once
// Short arithmetic texts typed into numeric grid cells ("2*1.5", "-3/4"):
// numbers, + - * / and signs in front of a number; no parentheses, no
// exponents, no variables. Division is worked off before multiplication and
// subtraction before addition, each chain from left to right.
#include <string>
#include <string_view>

class CExpressionEvaluator {
public:
    // Failure codes, thrown as int.
    enum : int { kMalformed = 0, kBadCharacter = 1, kDivisionByZero = 3 };

    virtual ~CExpressionEvaluator() = default;

    // The value of the text; throws kMalformed, kBadCharacter or
    // kDivisionByZero. Intermediate results keep full double precision and a
    // result is always finite. An empty or blank text is malformed.
    double Evaluate(std::string_view text) const;

    // The number at the start of a text (commas count as points; no number: 0).
    static double TextToDouble(std::string_view text);
    // "%g" with six significant digits and a three-digit exponent.
    static std::string DoubleToText(double value);
};
