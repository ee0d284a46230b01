// Decisions of single features for every row that names another kind in
// `behaves` (tests/common/ExtraKinds.h), each against that kind's: the product
// a typed designation is made as, by hand and by plan, and the DBC file's rule
// for a field that ends beyond the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbcLines.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "dbc/DbcModuleExport.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/TypedDesignation.h"
#include "model/module/ModelFakes.h"
#include "model/module/ModuleTestUtil.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanRows.h"

namespace {

using testutil::Swapped;

// The typed forms of "Neues Modul" and of plans, "%" standing for the kind's word.
constexpr const char* kTypedForms[] = {"Qj%4", "Qj%4L",  "Qj%4HTF", "Qj%4HTL",   "QjKx%4p", "QjKx%4HTp",
                                       "Qj%8", "Qj%8HT", "QjKx%8L", "QjKx%8HTL", "Vosk%4",  "Qj%",
                                       "%",    "%8",     "Qj%16",   "Qj%4HP",    "QjKx%",   "Vosk%8HT"};

std::string Typed(const char* form, const std::string& word)
{
    return Swapped(form, "%", word);
}

class TypedNewcomer : public testutil::ConfigurationFixture {
protected:
    // The product numbers of the records the typed designation makes: by
    // "Neues Modul", and by a plan's row that names a module the set-up lacks.
    std::string Made(const std::string& typed)
    {
        std::string out = "typed " + std::to_string(ProductNumberFromTypedDesignation(typed)) + " made";
        for (CModule* m : CreateModulesFromDesignation(typed, "", 815, 0))
            out += " " + std::to_string(m->GetProductNumber());
        while (config->GetModuleCount() > 0)
            config->RemoveModule(0);
        PlanRow row;
        row.cells[kPlanType] = typed;
        row.cells[kPlanModule] = "816";
        row.cells[kPlanNumber] = "1";
        ApplyPlanRows({row}, {});
        out += " by plan";
        for (int i = 0; i < config->GetModuleCount(); ++i)
            out += " " + std::to_string(config->GetModule(i)->GetProductNumber());
        while (config->GetModuleCount() > 0)
            config->RemoveModule(0);
        return out;
    }
};

TEST_F(TypedNewcomer, IsMadeAsTheProductOfTheKindItNames)
{
    int compared = 0;
    for (const auto& [row, theirs] : testutil::RowsResemblingAnother()) {
        ASSERT_NE(theirs, nullptr) << row->word;
        for (const char* form : kTypedForms) {
            const std::string mine = Typed(form, row->word);
            const std::string ours = Typed(form, theirs->word);
            EXPECT_EQ(Made(mine), Made(ours)) << mine << " against " << ours;
            ++compared;
        }
    }
    EXPECT_GE(compared, static_cast<int>(std::size(extrakinds::kAll) * std::size(kTypedForms)));
}

TEST_F(TypedNewcomer, AnAnalogLikeKindIsTheAnalogProduct)
{
    EXPECT_EQ(ProductNumberFromTypedDesignation("QjQuvena4"), 730418);
    EXPECT_EQ(ProductNumberFromTypedDesignation("QjFrobnik4"), 730418);
    EXPECT_EQ(ProductNumberFromTypedDesignation("QjKxFrobnik4p"), 730945);
    EXPECT_EQ(ProductNumberFromTypedDesignation("QjPelvar8HT"), 730421);
    EXPECT_EQ(Made("QjFrobnik4"), "typed 730418 made 730418 by plan 730418");
}

// A module record with two active channels, each with a comment: one whose
// field ends beyond the frame's 8 bytes, one inside it.
std::string BeyondTheFrame(const std::string& d, uint16_t bitOffset)
{
    auto m = testutil::MakeCcp(d, 4711, 1300);
    for (int n = 0; n < 2; ++n) {
        CModuleChannel& ch = m->ChannelTable().Channel(n);
        ch.SetName("K" + std::to_string(n));
        ch.SetCanId(0x300);
        ch.SetFlags(1);
        ch.SetBitOffset(n == 0 ? bitOffset : 0);
        m->ChannelTable().SetComment(n, "Kanal " + std::to_string(n)); // the comment lines follow the same rule
    }
    return DbcLinesOf(dbc::MakeDbcModuleView(*m));
}

TEST(FieldBeyondTheFrame, IsDeclaredAsForTheKindItNames)
{
    int kept = 0;
    int left = 0;
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({"", "8"})) {
        for (uint16_t offset : {40, 56, 63}) {
            const std::string expected = BeyondTheFrame(d.ours, offset);
            // The DBC file names a module by its designation's first letter and serial.
            const std::string answered = d.AsOurs(
                Swapped(BeyondTheFrame(d.mine, offset), d.mine.substr(0, 1) + "4711_", d.ours.substr(0, 1) + "4711_"));
            EXPECT_TRUE(answered == expected) << d.mine << " against " << d.ours << " at bit " << offset << ":\n"
                                              << testutil::Differences(answered, expected);
            if (offset == 63 && expected.find("4711_K0 ") != std::string::npos)
                ++kept;
            else if (offset == 63 && expected.find("4711_K1 ") != std::string::npos)
                ++left;
        }
    }
    // The digital and counter modules send such fields; the others do not.
    EXPECT_GT(kept, 0);
    EXPECT_GT(left, 0);
}

} // namespace
