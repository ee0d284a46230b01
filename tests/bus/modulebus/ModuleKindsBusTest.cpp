// The channel records a first-family module carries on the bus and under its
// checksum, and the live decode kind, against what the designation ladders the
// table of module kinds replaced answered.
#include <gtest/gtest.h>

#include <string>

#include "bus/CcpModuleJobs.h"
#include "bus/LiveValues.h"
#include "common/ModuleKindCases.h"

namespace {

using testutil::KindCase;

class BusKindCases : public ::testing::TestWithParam<KindCase> {};

TEST_P(BusKindCases, AnswerAsTheLaddersDid)
{
    const KindCase& c = GetParam();
    const std::string d = c.designation;
    EXPECT_EQ(CcpChannelRecords(d), c.busRecords);
    EXPECT_EQ(CcpChannelRecords(d, true), c.crcRecords);
    const uint16_t live = LiveDecodeKindFor(d);
    EXPECT_EQ(live == kLiveNone ? -1 : int32_t{live}, c.live);
}

INSTANTIATE_TEST_SUITE_P(Known, BusKindCases, ::testing::ValuesIn(testutil::kKindCases));

} // namespace
