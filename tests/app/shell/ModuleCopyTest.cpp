// Duplicates and channel copies of module records.
#include "model/ModuleCopy.h"
#include "ShellDlgSupport.h"

namespace {

// Checks three operations on module records: duplicating a module under a new serial number,
// finding the next free serial number, and copying channel settings between two modules. The
// duplicate tests read the new record through the index that DuplicateModule returns, then change
// one record and look at the other, or compare the fields that must carry over.
class ModuleCopy : public shelltest::ModelFixture {};

TEST_F(ModuleCopy, DuplicatedLoggerHasItsOwnLoggerLists)
{
    CModule& source = Add("VanDrel", 55, 7);
    source.SetUserName("Logger");
    LogCalcChannel calc;
    calc.name = "Summe";
    source.Logger().calcChannels.push_back(calc);
    source.Logger().can[1].baud = 250;

    const int index = DuplicateModule(0, "Zweit", 56);
    ASSERT_EQ(index, 1);
    CModule& copy = *config->GetModule(1);
    EXPECT_EQ(copy.GetDesignation(), "VanDrel");
    EXPECT_EQ(copy.Header().GetSerialWord(), 56);
    EXPECT_EQ(copy.GetUserName(), "Zweit");
    EXPECT_EQ(copy.IsFoundOnBus(), 0);
    EXPECT_EQ(copy.IsInSync(), 1);
    ASSERT_EQ(copy.Logger().calcChannels.size(), 1u);
    // Changes an element first and then empties the list, so both a shared element and a shared
    // list would show in the source.
    copy.Logger().calcChannels[0].name = "Anders";
    copy.Logger().calcChannels.clear();
    copy.Logger().can[1].baud = 500;
    ASSERT_EQ(source.Logger().calcChannels.size(), 1u);
    EXPECT_EQ(source.Logger().calcChannels[0].name, "Summe");
    EXPECT_EQ(source.Logger().can[1].baud, 250);
    EXPECT_EQ(shell.clearRowOrderCalls, 1);
    EXPECT_EQ(shell.rowCount, 2);
}

TEST_F(ModuleCopy, DuplicateKeepsTheWholeDesignationAndTakesTheNewSerial)
{
    CModule& source = Add("SensorKQ_FlowRate", 20, 7);
    source.ChannelTable().Channel(0).SetName("Durchfluss");
    ASSERT_EQ(DuplicateModule(0, "", 21), 1);
    const CModule& copy = *config->GetModule(1);
    EXPECT_EQ(copy.GetDesignation(), "SensorKQ_FlowRate");
    EXPECT_EQ(copy.GetSerialNumberText(), "21");
    EXPECT_EQ(copy.ChannelTable().Channel(0).GetName(), "Durchfluss");
    EXPECT_EQ(copy.GetUserName(), source.GetUserName()) << "an empty name keeps the source's";
}

TEST_F(ModuleCopy, FreeSerialNumberAfterSkipsTakenOnesAndCountsOnFromOne)
{
    Add("Quvena4", 7, 1);
    Add("Quvena4", 8, 1);
    Add("Quvena4", 65535, 1);
    Add("Quvena4", 1, 1);
    struct Case {
        int32_t from;
        int32_t offered;
    };
    // The search starts behind the given number and goes on at 1 after 65535. From 7 it passes 8
    // and offers 9; from 65534 it passes 65535 and 1 and offers 2.
    for (const Case c : {Case{7, 9}, Case{6, 9}, Case{100, 101}, Case{65535, 2}, Case{65534, 2}, Case{0, 2}})
        EXPECT_EQ(FreeSerialNumberAfter(c.from), c.offered) << c.from;
}

TEST_F(ModuleCopy, ChannelSettingsCoverEveryChannelOfLargeModules)
{
    struct Case {
        const char* designation;
        int copied;
    };
    // The number copied is not the channel count: a four-channel module still gets 16 channels,
    // the large ones all 32.
    for (const Case c : {Case{"DobrixBox128", 32}, Case{"Nastiku32", 32}, Case{"Quvena4", 16}}) {
        auto source = shelltest::MakeModule(c.designation, 1);
        auto target = shelltest::MakeModule(c.designation, 2);
        for (int n = 0; n < 32; ++n)
            source->ChannelTable().Channel(n).SetCanId(500 + n);
        // Set beforehand so that the cleared flag at the end can only come from the copy.
        target->SetInSync(1);
        EXPECT_EQ(CopyChannelSettings(*source, *target), 0);
        // Checks both directions: channels below the count have the source's identifier, and those
        // from it on must not.
        for (int n = 0; n < 32; ++n)
            EXPECT_EQ(target->ChannelTable().Channel(n).GetCanId() == 500 + n, n < c.copied)
                << c.designation << " " << n;
        EXPECT_EQ(target->IsInSync(), 0);
    }
}

} // namespace
