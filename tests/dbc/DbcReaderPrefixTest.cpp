// A DBC file cut anywhere (a copy broken off, a file still being written)
// never crashes the reader, and a longer piece never yields fewer records.
#include <gtest/gtest.h>

#include <string>

#include "DbcReaderSupport.h"
#include "dbc/DbcDatabase.h"

TEST(DbcParsePrefixes, EveryPrefixOfEveryFixtureReadsWithoutLosingRecords)
{
    for (const char* name : dbctest::kReadFixtures) {
        SCOPED_TRACE(name);
        const std::string text = dbctest::ReadFile(dbctest::kReadData + name);
        ASSERT_FALSE(text.empty());
        size_t before = 0;
        for (size_t n = 0; n <= text.size(); ++n) {
            // An exact-size heap copy, so that a read past the end shows under ASan.
            const std::string piece = text.substr(0, n);
            CDbcDatabase db(nullptr, {});
            DbcSignalList out;
            db.ParseFile(piece, "p.dbc", out);
            ASSERT_GE(out.size(), before) << "prefix of " << n << " bytes";
            before = out.size();
        }
        EXPECT_GT(before, 0u);
    }
}
