// The shared text helpers: the edge cases their former copies each handled
// on their own (all-blank texts, empty pieces, a replacement that holds the
// searched text).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TextParts.h"

namespace {

struct TextPartsTrimCase {
    const char* text;
    const char* cBlanks; // TrimCBlanks
    const char* tabs;    // TrimChars(text, " \t")
};

TEST(TextParts, TrimsTheirOwnBlanksOnly)
{
    const TextPartsTrimCase cases[] = {
        {"", "", ""},
        {" \t\r\n\v\f", "", "\r\n\v\f"},
        {"  a b  ", "a b", "a b"},
        {"\tvalue\r", "value", "value\r"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}, // a no-break space is no blank
    };
    for (const TextPartsTrimCase& c : cases) {
        EXPECT_EQ(platform::TrimCBlanks(c.text), c.cBlanks) << '"' << c.text << '"';
        EXPECT_EQ(platform::TrimChars(c.text, " \t"), c.tabs) << '"' << c.text << '"';
    }
}

TEST(TextParts, SplitKeepsEmptyPieces)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::SplitAtAny("", ":"), V{""});
    EXPECT_EQ(platform::SplitAtAny("a+b,,c", "+,"), (V{"a", "b", "", "c"}));
    EXPECT_EQ(platform::SplitAtAny("a:", ":"), (V{"a", ""}));
    EXPECT_EQ(platform::SplitAtAny("abc", ""), V{"abc"});
}

TEST(TextParts, ReplaceAllReplacesOncePerHit)
{
    std::string text = "a\r\nb\r\n\r\n";
    platform::ReplaceAll(text, "\r\n", "\n");
    EXPECT_EQ(text, "a\nb\n\n");
    text = "aa";
    platform::ReplaceAll(text, "a", "aa"); // the replacement is not searched again
    EXPECT_EQ(text, "aaaa");
    platform::ReplaceAll(text, "", "x");
    EXPECT_EQ(text, "aaaa");
}

} // namespace
