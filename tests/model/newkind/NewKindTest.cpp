// A kind added as one row that names the counter module for each of its
// behaviours gets the counter's DBC lines, signal widths, firmware list and
// capabilities, with no other file changed.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "DbcLines.h"
#include "common/ExtraKinds.h"
#include "common/KindRowCheck.h"
#include "model/IdOverlap.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/OwnKindRowTests.h"
#include "model/module/ModuleTestUtil.h"

namespace {

const std::string kNew = "Zaehlwerk4";
const std::string kCounter = "Wembrok4";

// Four counters in every width (flags bits 1-2) the counter module knows.
std::unique_ptr<CModule> FourCounters(const std::string& designation)
{
    auto m = testutil::MakeCcp(designation, 4711, 1300);
    CModuleChannelTable& table = m->ChannelTable();
    const uint8_t flags[] = {1, 3, 1, 5};
    for (int n = 0; n < 4; ++n) {
        CModuleChannel& ch = table.Channel(n);
        ch.SetName("Z" + std::to_string(n));
        ch.SetCanId(0x300 + n);
        ch.SetBitOffset(0);
        ch.SetFlags(flags[n]);
        ch.SetInputMode(static_cast<uint8_t>(n + 1));
        ch.SetScale(0.5 * (n + 1));
        ch.SetUnit("Hz");
    }
    return m;
}

std::string NewKindDbcLines(const CModule& module)
{
    dbc::DbcModuleView view = dbc::MakeDbcModuleView(module);
    view.fullDesignation = "ZEB_" + kCounter; // names aside, the lines must be the same
    view.designation = kCounter;
    return DbcLinesOf(view);
}

// Rows registered at namespace scope, before the table is read, whose
// products name a number that is 0 or listed already: each refused, why kept.
struct Refused {
    ModuleKind kind;
    std::string why;
};
Refused RegisterWithProducts(const char* word, std::span<const KindProduct> products)
{
    Refused refused;
    refused.kind = RegisterModuleKind({.word = word, .behaves = BehavesAs(ModuleKind::Analog), .products = products},
                                      &refused.why);
    return refused;
}
constexpr KindProduct kOfOurs[] = {{.number = 730418, .internal = "VOSK_Zwilling4"}};
constexpr KindProduct kOfARegisteredRow[] = {{.number = 990418, .internal = "VOSK_Zweitwerk4"}};
constexpr KindProduct kTwiceInTheRow[] = {{.number = 880001, .internal = "VOSK_Einmal4"},
                                          {.number = 880001, .internal = "VOSK_Zweimal4"}};
constexpr KindProduct kNoNumber[] = {{.internal = "VOSK_Ohnezahl4"}};
const Refused kRefused[] = {
    RegisterWithProducts("Zwilling", kOfOurs),
    RegisterWithProducts("Zweitwerk", kOfARegisteredRow),
    RegisterWithProducts("Einmal", kTwiceInTheRow),
    RegisterWithProducts("Ohnezahl", kNoNumber),
};

TEST(NewModuleKind, AProductNumberListedAlreadyOrZeroIsRefused)
{
    const char* why[] = {
        "\"Zwilling\": product number 730418 is 0 or listed already",
        "\"Zweitwerk\": product number 990418 is 0 or listed already",
        "\"Einmal\": product number 880001 is 0 or listed already",
        "\"Ohnezahl\": product number 0 is 0 or listed already",
    };
    for (size_t n = 0; n < std::size(kRefused); ++n) {
        EXPECT_EQ(kRefused[n].kind, kKindNotGiven) << why[n];
        EXPECT_EQ(kRefused[n].why, why[n]);
    }
    // The numbers keep the products they had; the refused rows are not in the table.
    ASSERT_NE(ownrow::RowOfProduct(730418), nullptr);
    EXPECT_STREQ(KindProductOf(730418)->internal, "VOSK_Quvena4");
    EXPECT_EQ(ownrow::RowOfProduct(730418)->kind, ModuleKind::Analog);
    ASSERT_NE(ownrow::RowOfProduct(990418), nullptr);
    EXPECT_EQ(ownrow::RowOfProduct(990418)->kind, extrakinds::kFrobnik);
    EXPECT_EQ(KindProductOf(880001), nullptr);
    EXPECT_FALSE(ownrow::IsKind("Zwilling4", kKindNotGiven));
    EXPECT_EQ(KindTypeCode("Einmal4"), -1);
}

TEST(NewModuleKind, TheRowIsFoundUnderItsOwnWord)
{
    EXPECT_TRUE(ownrow::IsKind(kNew, extrakinds::kZaehlwerk));
    EXPECT_FALSE(ownrow::IsKind(kNew, ModuleKind::Counter));
    EXPECT_EQ(KindTypeCode(kNew), KindTypeCode(kCounter));
    EXPECT_EQ(KindChannelCount(kNew), 4);
}

TEST(NewModuleKind, WritesTheCountersDbcLines)
{
    auto mine = FourCounters(kNew);
    auto counter = FourCounters(kCounter);
    // The table's bit lengths are what the file writes: they come from the width column.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(mine->ChannelTable().GetDbcBitLength(kNew, n), counter->ChannelTable().GetDbcBitLength(kCounter, n))
            << "channel " << n;
    const std::string lines = NewKindDbcLines(*mine);
    EXPECT_NE(lines.find("BO_"), std::string::npos);
    EXPECT_EQ(lines, NewKindDbcLines(*counter));
}

TEST(NewModuleKind, OverlapCheckCountsTheCountersWidths)
{
    EXPECT_EQ(DefaultSignalBits(kNew), 64);
    EXPECT_EQ(DefaultSignalBits(kNew), DefaultSignalBits(kCounter));
    EXPECT_EQ(SignalBits(kNew, 0), SignalBits(kCounter, 0));
}

TEST(NewModuleKind, OffersTheCountersFirmwareAndCapabilities)
{
    const FirmwareVersionTable table;
    EXPECT_FALSE(table.GetVersionsFor(kNew).empty());
    EXPECT_EQ(table.GetVersionsFor(kNew), table.GetVersionsFor(kCounter));
    EXPECT_EQ(table.GetVersionsFor("Zaehlwerk8"), table.GetVersionsFor("Wembrok8"));
    // The counts in the digits as well: the rows of the 4- and 8-channel counters.
    for (const auto& [newcomer, ours] :
         {std::pair{kNew, kCounter}, std::pair{std::string("Zaehlwerk8_1234"), std::string("Wembrok8_1234")}})
        for (uint16_t version : {0, 20, 28, 1000, 1013, 1099, 1100, 1105, 1200, 1300, 2000, 4000, 9999}) {
            auto mine = testutil::MakeCcp(newcomer, 1, version);
            auto counter = testutil::MakeCcp(ours, 1, version);
            EXPECT_EQ(mine->SupportsStatusQuery(), counter->SupportsStatusQuery()) << newcomer << " " << version;
            EXPECT_EQ(mine->SupportsCanBaudrateChange(), counter->SupportsCanBaudrateChange())
                << newcomer << " " << version;
            EXPECT_EQ(mine->Supports83kBaud(), counter->Supports83kBaud()) << newcomer << " " << version;
            EXPECT_EQ(mine->HasSensorSupply(), counter->HasSensorSupply()) << newcomer << " " << version;
            EXPECT_EQ(mine->IsNewFirmware8or4(), counter->IsNewFirmware8or4()) << newcomer << " " << version;
            EXPECT_EQ(mine->GetFirmwareVersionText(), counter->GetFirmwareVersionText()) << newcomer << " " << version;
        }
}

} // namespace

namespace {

TEST(NewModuleKind, EveryRowNamesWhatItBehavesLike)
{
    EXPECT_EQ(ownrow::RowsWithMissingBehaviours(), "");
}

// The suites compare every row that names another kind, whole (the table's
// row itself: its products, typed forms and renames), against the words of
// our kinds they keep themselves: both must be the table's.
TEST(NewModuleKind, ThePairsTheSuitesCompareAreTheTables)
{
    for (const testutil::KindOfOurs& ours : testutil::KindsOfOurs()) {
        const ModuleKindRow* row = nullptr;
        for (const ModuleKindRow& r : ownrow::AllRows())
            if (r.kind == ours.kind)
                row = &r;
        ASSERT_NE(row, nullptr) << ours.word;
        EXPECT_STREQ(row->word, ours.word);
        EXPECT_EQ(ours.products.data(), row->products.data()) << ours.word;
        EXPECT_EQ(ours.products.size(), row->products.size()) << ours.word;
    }
    for (const ModuleKindRow& row : ownrow::AllRows()) {
        if (static_cast<size_t>(row.kind) < static_cast<size_t>(ModuleKind::Count)) {
            EXPECT_NE(testutil::KindOfOursNamed(row.kind), nullptr)
                << "\"" << row.word << "\": add its kind and word to KindsOfOurs (tests/common/KindRowCheck.h)";
        }
    }
    size_t resembling = 0;
    for (const ModuleKindRow& row : ownrow::AllRows()) {
        const KindBehaviour& b = row.behaves;
        if (b.dbc == row.kind || b.dbc != b.signalWidth || b.dbc != b.firmware || b.dbc != b.capabilities)
            continue;
        ++resembling;
        bool whole = false;
        for (const testutil::ResemblingPair& pair : testutil::RowsResemblingAnother())
            whole = whole || pair.mine == &row;
        EXPECT_TRUE(whole) << row.word;
    }
    EXPECT_EQ(resembling, testutil::RowsResemblingAnother().size());
}

TEST(NewModuleKind, ARowThatLeavesABehaviourOutIsNamed)
{
    // The newcomer's row with only the first two behaviours given.
    const ModuleKindRow row{.word = "Zaehlwerk",
                            .typeCode = 4,
                            .dialog = ModuleDialog::Counter,
                            .measures = true,
                            .live = kLiveCounter,
                            .behaves = KindBehaviour{ModuleKind::Counter, ModuleKind::Counter}};
    EXPECT_EQ(testutil::MissingBehaviours(row), "firmware list, capabilities");
    ModuleKindRow none = row;
    none.behaves = {};
    EXPECT_EQ(testutil::MissingBehaviours(none), "DBC file, signal width, firmware list, capabilities");
}

} // namespace
