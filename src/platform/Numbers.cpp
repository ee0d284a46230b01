/*
 * Turns numbers into text and back in the same way under whatever locale the program has set.
 * Formatting runs through VFormat, which switches the thread to the "C" locale for the call;
 * parsing uses std::from_chars or digit loops that know no locale. The leading parsers skip
 * blanks, read as far as the number goes and report its end in consumed, 0 meaning that none was
 * found. The strict ones build on them and accept only blanks after the number. The exact
 * formatters parse their own output to decide whether more digits are needed.
 */
#include "platform/Numbers.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <locale.h>

namespace platform {
namespace {

locale_t CLocale()
{
    // Made on the first call and not freed, as a guard in another thread may be using it.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the "C" locale for the lifetime of the guard.
class ScopedCLocale {
public:
    // uselocale changes the calling thread only and returns its former locale, which the
    // destructor puts back; other threads keep theirs.
    ScopedCLocale() : m_old(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(m_old); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_old;
};

std::string VFormat(const char* format, va_list args)
{
    ScopedCLocale c;
    char buf[256];
    va_list copy;
    // The first vsnprintf uses up its argument list, so it gets a copy and args stays fresh for a
    // second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<size_t>(n));
    // Too long for buf: n is the full length, so the second pass has room for it plus the
    // terminator, which resize then cuts off. "%f" of 1e300 needs 301 + 1 + 6 = 308 characters.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t SkipBlanks(std::string_view text, size_t i)
{
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

// Widens every two-digit exponent of an e/E conversion to three digits.
std::string WidenExponents(const std::string& s)
{
    std::string out;
    out.reserve(s.size() + 2);
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        // The digit before the letter and the sign after it mark an exponent; words such as "inf"
        // pass unchanged.
        bool isExp = (s[i] == 'e' || s[i] == 'E') && i > 0 && IsDigit(s[i - 1]) && i + 1 < s.size() &&
                     (s[i + 1] == '+' || s[i + 1] == '-');
        if (!isExp)
            continue;
        size_t d = i + 2;
        size_t end = d;
        while (end < s.size() && IsDigit(s[end]))
            ++end;
        out += s[i + 1];
        // "1.5e-07" becomes "1.5e-007", while "1e+100" already has three digits and stays.
        if (end - d == 2)
            out += '0';
        out.append(s, d, end - d);
        // The loop's ++i then goes on with the character after the exponent.
        i = end - 1;
    }
    return out;
}

} // namespace

std::string FormatC(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = VFormat(format, args);
    va_end(args);
    return s;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// `format` must hold exactly one conversion, for a double; the compiler cannot check it here.
std::string FormatDoubleG(double value, const char* format)
{
    return WidenExponents(FormatC(format, value));
}
#pragma GCC diagnostic pop

namespace {

// `text` (the value in some "%g" form), or the value with the fewest further
// digits that read back to it: 17 significant digits always do.
template <typename Format> std::string WidenUntilExact(double value, std::string text, Format format)
{
    // 0.1 + 0.2 gives "0.3" at 15 and 16 digits, which reads back as another value, so "%.17g"
    // yields "0.30000000000000004". NaN equals nothing and infinity is not parsed, so both run
    // through to the last format.
    for (const char* more : {"%.15g", "%.16g", "%.17g"}) {
        if (ParseLeadingDouble(text) == value)
            break;
        text = format(more);
    }
    return text;
}

} // namespace

std::string FormatDouble15(double value)
{
    return WidenUntilExact(value, FormatC("%.15g", value), [value](const char* more) { return FormatC(more, value); });
}

std::string FormatDoubleExact(double value, const char* format)
{
    // 1234567 with "%g" gives "1.23457e+006", which reads back as 1234570; "%.15g" then gives
    // "1234567".
    return WidenUntilExact(value, FormatDoubleG(value, format),
                           [value](const char* more) { return FormatDoubleG(value, more); });
}

std::string FormatDoubleF(double value)
{
    return FormatC("%f", value);
}

std::string FormatInt32(int32_t value)
{
    return FormatC("%d", value);
}

std::string FormatUInt32(uint32_t value)
{
    return FormatC("%u", value);
}

double ParseLeadingDouble(std::string_view text, size_t* consumed)
{
    if (consumed)
        *consumed = 0;
    size_t i = SkipBlanks(text, 0);
    bool negative = false;
    // The sign is taken by hand because from_chars refuses a leading '+'.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only decimal forms count; this refuses "0x..", "nan", "inf" and a second sign.
    bool startsNumber =
        i < text.size() && (IsDigit(text[i]) || (text[i] == '.' && i + 1 < text.size() && IsDigit(text[i + 1])));
    if (!startsNumber)
        return 0.0;
    // Decimal forms only: stop before an 'x' so "0x10" reads as 0.
    double value = 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ptr == first)
        return 0.0;
    // Set before the range check: a number too large or too small still counts as consumed
    // although 0.0 is returned. ParseDoubleStrict relies on this.
    if (consumed)
        *consumed = static_cast<size_t>(ptr - text.data());
    if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

bool ParseDoubleStrict(std::string_view text, double& out)
{
    size_t used = 0;
    double v = ParseLeadingDouble(text, &used);
    if (used == 0 || SkipBlanks(text, used) != text.size())
        return false;
    // An out-of-range number was consumed but gave 0: refuse it here.
    size_t i = SkipBlanks(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    double probe = 0.0;
    // Parsed once more because the 0 of "1e999" looks like a real zero; only the error code tells
    // them apart. `out` stays untouched on refusal.
    auto res = std::from_chars(text.data() + i, text.data() + text.size(), probe, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range)
        return false;
    out = v;
    return true;
}

int64_t ParseLeadingInt64(std::string_view text, size_t* consumed)
{
    if (consumed)
        *consumed = 0;
    size_t i = SkipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !IsDigit(text[i]))
        return 0;
    // Accumulate as a negative number so that INT64_MIN fits.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t acc = 0;
    bool overflow = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        int d = text[i] - '0';
        // Tests whether acc * 10 - d would fall below kMin before computing it. With acc =
        // -922337203685477580 a digit 8 still fits and gives kMin exactly; a 9 sets overflow.
        // Later digits are then only consumed.
        if (!overflow && (acc < (kMin + d) / 10))
            overflow = true;
        if (!overflow)
            acc = acc * 10 - d;
    }
    if (consumed)
        *consumed = i;
    if (overflow)
        return negative ? kMin : std::numeric_limits<int64_t>::max();
    // 9223372036854775808 reaches kMin without overflow, but its negation does not fit, so it is
    // clamped to the maximum.
    if (!negative)
        return acc == kMin ? std::numeric_limits<int64_t>::max() : -acc;
    return acc;
}

int32_t ParseLeadingInt32(std::string_view text, size_t* consumed)
{
    // consumed covers all digits even when the value is clamped: "3000000000" gives 2147483647 and
    // 10.
    int64_t v = ParseLeadingInt64(text, consumed);
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

uint32_t ParseLeadingUInt32(std::string_view text, int base, size_t* consumed)
{
    if (consumed)
        *consumed = 0;
    if (base != 16)
        base = 10;
    size_t i = SkipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    auto digit = [base](char c) -> int {
        if (IsDigit(c))
            return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // The prefix is skipped only when a hex digit follows: "0x1F" gives 31, whereas "0xg" reads as
    // 0 with one character consumed.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digit(text[i + 2]) >= 0)
        i += 2;
    if (i >= text.size() || digit(text[i]) < 0)
        return 0;
    uint64_t acc = 0;
    bool overflow = false;
    for (; i < text.size() && digit(text[i]) >= 0; ++i) {
        acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit(text[i]));
        if (acc > 0xFFFFFFFFull) {
            overflow = true;
            // Holding acc at the limit keeps the next step within 64 bits, however many digits
            // follow.
            acc = 0xFFFFFFFFull;
        }
    }
    if (consumed)
        *consumed = i;
    if (overflow)
        return 0xFFFFFFFFu;
    uint32_t v = static_cast<uint32_t>(acc);
    // A minus wraps modulo 2^32, so "-1" gives 0xFFFFFFFF; an overflow returned the maximum above
    // whatever the sign.
    return negative ? static_cast<uint32_t>(0u - v) : v;
}

bool ParseInt32Strict(std::string_view text, int32_t& out)
{
    size_t used = 0;
    // Read as 64 bits because ParseLeadingInt32 would clamp "2147483648" to a valid value instead
    // of letting the range test refuse it.
    int64_t v = ParseLeadingInt64(text, &used);
    if (used == 0 || SkipBlanks(text, used) != text.size())
        return false;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

} // namespace platform
