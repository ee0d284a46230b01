// The dialogs that open for a designation, in dispatch order, against what the
// designation ladders the table of module kinds replaced answered.
#include <gtest/gtest.h>

#include <string>

#include "common/ModuleKindCases.h"
#include "moduledlgs/ModuleDlgDispatch.h"

namespace {

using testutil::KindCase;

class DialogKindCases : public ::testing::TestWithParam<KindCase> {};

TEST_P(DialogKindCases, OpenAsTheLaddersDid)
{
    const KindCase& c = GetParam();
    std::string keys;
    for (const ModuleDlgRow* row : MatchModuleDialogs(c.designation))
        keys += (keys.empty() ? "" : ",") + row->substrings.front();
    EXPECT_EQ(keys, c.dialogs);
}

INSTANTIATE_TEST_SUITE_P(Known, DialogKindCases, ::testing::ValuesIn(testutil::kKindCases));

} // namespace
