/*
 * Checks the conversion between code page 1252 and Unicode, once through QString and once through
 * UTF-8 strings. A table of single bytes goes there and back, and the plain tests add whole
 * strings and input that has no counterpart in the code page.
 */
#include <gtest/gtest.h>

#include "platform/Cp1252.h"
#include "platform/qt/QtText.h"

using namespace platform;

struct CpCase {
    unsigned char byte;
    char16_t unicode;
};

class Cp1252Table : public ::testing::TestWithParam<CpCase> {};

TEST_P(Cp1252Table, MapsBothWays)
{
    const CpCase c = GetParam();
    std::string s(1, static_cast<char>(c.byte));
    QString q = ToQString(s);
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q.at(0).unicode(), c.unicode);
    EXPECT_EQ(FromQString(q), s);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Cp1252Table,
                         ::testing::Values(CpCase{0x80, 0x20AC}, // euro: Latin-1 gets this wrong
                                           CpCase{0x96, 0x2013}, // en dash
                                           CpCase{0xB0, 0x00B0}, // degree
                                           CpCase{0xE4, 0x00E4}, // a umlaut
                                           CpCase{0xDC, 0x00DC}, // U umlaut
                                           CpCase{0x81, 0x0081}, // undefined, survives a round trip
                                           CpCase{0x41, 0x0041}));

TEST(Cp1252, CharacterOutsideCodePageBecomesQuestionMark)
{
    // The literal is split because a hex escape swallows the hex digits after it: the b would
    // become part of \x92.
    EXPECT_EQ(FromQString(QString::fromUtf8("a\xE2\x86\x92"
                                            "b")),
              "a?b");                                                   // arrow
    // One question mark, although QString holds this character as two UTF-16 units, a surrogate
    // pair.
    EXPECT_EQ(FromQString(QString::fromUtf8("\xF0\x9F\x98\x80")), "?"); // outside the basic plane
}

TEST(Cp1252, Utf8RoundTrip)
{
    const std::string cp = "Gr\xFC\xDF"
                           "e \x80 \xB0"
                           "C";
    EXPECT_EQ(Cp1252ToUtf8(cp), "Gr\xC3\xBC\xC3\x9F"
                                "e \xE2\x82\xAC \xC2\xB0"
                                "C");
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(cp)), cp);
    EXPECT_EQ(Utf8ToCp1252("\xC3"), "?"); // truncated sequence
}
