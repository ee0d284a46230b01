#include <gtest/gtest.h>

#include <string>

#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"

namespace {

struct LiteralCase {
    const char* converted;
    const char* bytes;
};

class Cp1252Literal : public ::testing::TestWithParam<LiteralCase> {};

// Every byte with a character comes back from that character's UTF-8 form.
constexpr bool EveryCharacterConverts()
{
    for (int b = 1; b < 256; ++b) {
        const char32_t cp = platform::Cp1252ToUnicode(static_cast<unsigned char>(b));
        if (cp >= 0x80 && cp < 0xA0)
            continue; // the five bytes without a character keep their C1 code point
        if (platform::Cp1252ByteOf(cp) != b)
            return false;
    }
    return true;
}
static_assert(EveryCharacterConverts());

// Converted while compiling: usable where a constant is needed.
constexpr const char* kConstant = "Grüße"_cp;
static_assert(kConstant[2] == '\xFC' && kConstant[3] == '\xDF' && kConstant[5] == '\0');

} // namespace

TEST_P(Cp1252Literal, GivesTheCodePagesBytes)
{
    const LiteralCase c = GetParam();
    EXPECT_EQ(std::string(c.converted), std::string(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(Characters, Cp1252Literal,
                         ::testing::Values(LiteralCase{"€"_cp, "\x80"}, LiteralCase{"„"_cp, "\x84"},
                                           LiteralCase{"“"_cp, "\x93"}, LiteralCase{"”"_cp, "\x94"},
                                           LiteralCase{"–"_cp, "\x96"}, LiteralCase{"…"_cp, "\x85"},
                                           LiteralCase{"Ÿ"_cp, "\x9F"}, LiteralCase{"ß"_cp, "\xDF"},
                                           LiteralCase{"µ"_cp, "\xB5"}, LiteralCase{"°"_cp, "\xB0"},
                                           LiteralCase{"Ä"_cp, "\xC4"}, LiteralCase{"ÿ"_cp, "\xFF"},
                                           LiteralCase{"\u00A0"_cp, "\xA0"}, LiteralCase{""_cp, ""},
                                           // ASCII and escapes below 0x80 pass unchanged.
                                           LiteralCase{"A\t\x1B\r\n"_cp, "A\t\x1B\r\n"},
                                           LiteralCase{"Über 5 °C „gemessen“"_cp, "\xDC"
                                                                                  "ber 5 \xB0"
                                                                                  "C \x84gemessen\x93"}));

TEST(Cp1252LiteralText, AdjacentPiecesConvertTogether)
{
    // The suffix on the last piece converts the whole text, also a character split over lines.
    EXPECT_EQ(std::string("Der Schl"
                          "üssel ist ungültig."_cp),
              "Der Schl\xFCssel ist ung\xFCltig.");
}
