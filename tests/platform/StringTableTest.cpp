#include <gtest/gtest.h>

#include <set>

#include "platform/StringTable.h"

using namespace platform;

TEST(StringTable, KnownIdsAreCp1252Bytes)
{
    EXPECT_EQ(LoadStringResource(61248), "ACHTUNG: Keine CAN-Hardware vorhanden!");
    EXPECT_EQ(LoadStringResource(61377), "Fehler");
    EXPECT_EQ(LoadStringResource(61381), "Erfolg");
    EXPECT_EQ(LoadStringResource(61385), "Hinweis");
    EXPECT_EQ(LoadStringResource(61360), "Lesefehler");
    EXPECT_EQ(LoadStringResource(61249), "Achtung");
    // One byte per umlaut (CP1252), not two (UTF-8).
    EXPECT_EQ(LoadStringResource(61232), "Einstellungen \xFC"
                                         "bernehmen");
    EXPECT_EQ(LoadStringResource(61210), "Me\xDF"
                                         "bereich");
}

TEST(StringTable, UnknownIdIsEmpty)
{
    EXPECT_EQ(LoadStringResource(1), "");
    EXPECT_FALSE(HasStringResource(1));
    EXPECT_TRUE(HasStringResource(61377));
}

TEST(StringTable, IdsAreUniqueAndTextsHaveNoUtf8)
{
    std::set<uint32_t> seen;
    for (const StringEntry& e : StringTableEntries()) {
        EXPECT_TRUE(seen.insert(e.id).second) << "duplicate id " << e.id;
        // A UTF-8 lead byte (0xC3 for the German umlauts) followed by a
        // continuation byte means a literal was written in UTF-8.
        std::string t = e.text;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            auto a = static_cast<unsigned char>(t[i]), b = static_cast<unsigned char>(t[i + 1]);
            EXPECT_FALSE(a == 0xC3 && b >= 0x80 && b <= 0xBF) << "UTF-8 in id " << e.id;
        }
    }
}
