#pragma once
// Locale-free number parsing and formatting. The program's files, grids and
// instrument answers always use the decimal point, whatever LC_NUMERIC says;
// every conversion of the Qt-free layers goes through these functions.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// printf-style formatting under the "C" locale (never the process locale).
// Width modifiers mean what they mean on Linux: pass 32-bit fields with
// "%d"/"%u"/"%x", not "%ld" (long is 64 bits here).
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%g"-family output as the original's C runtime wrote it: the exponent has at
// least three digits ("1.52588e-005"). `format` holds one floating conversion
// ("%g", "%.10g", "%e", "%12.4E" ...) and may carry literal text around it.
std::string FormatDoubleG(double value, const char* format = "%g");

// Plain "%.15g" (two-digit exponent, as glibc writes it) for round-tripping
// doubles in texts that no other program reads with fixed expectations; a
// value that 15 digits do not give back gets the 16 or 17 that do.
std::string FormatDouble15(double value);

// `format` ("%g"-family, as FormatDoubleG), unless that text would not read
// back to the same value: then "%.15g" to "%.17g", the first that does.
std::string FormatDoubleExact(double value, const char* format);

// "%f" (six decimals).
std::string FormatDoubleF(double value);

// "%d" of a 32-bit value; "%ld" fields of the files are 32-bit as well.
std::string FormatInt32(int32_t value);
std::string FormatUInt32(uint32_t value);

// strtod-like parse of the number at the start of `text`: leading blanks and
// one sign are skipped, the decimal separator is the point, and parsing stops
// at the first character that does not continue the number. Unlike strtod,
// hexadecimal forms ("0x10" -> 0), "nan" and "inf" are not numbers, and a
// value outside the double range gives 0, so no non-finite value ever comes out.
// `consumed` (optional) receives the number of characters used, 0 when no number.
double ParseLeadingDouble(std::string_view text, size_t* consumed = nullptr);

// Whole-text parse: true only when the text (blanks around it allowed) is one
// finite decimal number.
bool ParseDoubleStrict(std::string_view text, double& out);

// atoi/strtol-like parse of the leading decimal integer (blanks, one sign,
// digits). No number gives 0; values beyond the 32-bit range are clamped, as
// strtol clamps at its limits.
int32_t ParseLeadingInt32(std::string_view text, size_t* consumed = nullptr);
int64_t ParseLeadingInt64(std::string_view text, size_t* consumed = nullptr);

// strtoul-like parse with a base (10 or 16; base 16 accepts an optional "0x").
// Values beyond 32 bits are clamped to 0xFFFFFFFF; a leading '-' negates modulo
// 2^32 as strtoul does.
uint32_t ParseLeadingUInt32(std::string_view text, int base = 10, size_t* consumed = nullptr);

// Whole-text integer parse (blanks around it allowed); false on anything else
// or when the value does not fit.
bool ParseInt32Strict(std::string_view text, int32_t& out);

} // namespace platform
