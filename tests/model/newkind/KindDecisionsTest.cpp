// Decisions of single features for every row that names another kind in
// `behaves` (tests/common/ExtraKinds.h), each against that kind's: the product
// a typed designation is made as, by hand and by plan, and the DBC file's rule
// for a field that ends beyond the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "DbcLines.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "dbc/DbcModuleExport.h"
#include "model/ConfigFile.h"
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

// The text with every number as "#".
std::string WithoutNumbers(const std::string& text)
{
    return std::regex_replace(text, std::regex("[0-9]+"), "#");
}

class TypedNewcomer : public testutil::ConfigurationFixture {
protected:
    // The product numbers and designations of the records the typed
    // designation makes: by "Neues Modul", and by a plan's row that names a
    // module the set-up lacks. A record keeps 15 characters of its
    // designation: `withDesignation` false leaves them out.
    std::string Made(const std::string& typed, bool withDesignation = true)
    {
        const auto record = [&](const CModule& m) {
            return " " + std::to_string(m.GetProductNumber()) + (withDesignation ? " " + m.GetDesignation() : "");
        };
        std::string out = "typed " + std::to_string(ProductNumberFromTypedDesignation(typed)) + " made";
        for (CModule* m : CreateModulesFromDesignation(typed, "", 815, 0))
            out += record(*m);
        while (config->GetModuleCount() > 0)
            config->RemoveModule(0);
        PlanRow row;
        row.cells[kPlanType] = typed;
        row.cells[kPlanModule] = "816";
        row.cells[kPlanNumber] = "1";
        ApplyPlanRows({row}, {});
        out += " by plan";
        for (int i = 0; i < config->GetModuleCount(); ++i)
            out += record(*config->GetModule(i));
        while (config->GetModuleCount() > 0)
            config->RemoveModule(0);
        return out;
    }
};

// The designation a typed designation of `row` is renamed to: by the first of
// the row's own renames it holds where the row lists some (none that fits:
// itself), else as the same designation of the kind it names is, with its word.
std::string RenamedAs(const ModuleKindRow& row, const testutil::KindOfOurs& theirs, const std::string& mine,
                      const std::string& ours)
{
    for (const TypedRename& rename : row.renames)
        if (mine.find(Typed(rename.from, row.word)) != std::string::npos)
            return Typed(rename.to, row.word);
    return row.renames.empty() ? Swapped(RenameTypedDesignation(ours), theirs.word, row.word) : mine;
}

// A row without typed products of its own is made as the product of the kind
// it names; a row with typed products of its own as its copy of that product, and
// never as one of ours: where it has no copy, as one of its own or none.
// Its designation is renamed by its own renames, or where it lists none as ours is.
// The row is the table's whole, whether a suite registered it or it stands in the table.
TEST_F(TypedNewcomer, IsMadeAsItsOwnProductOrAsTheKindItNames)
{
    int compared = 0;
    int own = 0;
    for (const testutil::ResemblingPair& rows : testutil::RowsResemblingAnother()) {
        const auto& [row, theirs] = rows;
        ASSERT_NE(theirs, nullptr) << row->word;
        const std::vector<testutil::ProductPair> products = testutil::ProductsNaming(rows);
        const bool typedOwn = std::any_of(row->products.begin(), row->products.end(),
                                          [](const KindProduct& p) { return p.typed.offered != nullptr; });
        // The products of our other kinds' rows (a kind added to the table is one of ours as well).
        std::vector<int32_t> productsOfOurs;
        for (const testutil::KindOfOurs& ours : testutil::KindsOfOurs())
            for (const KindProduct& product : ours.products)
                if (ours.kind != row->kind)
                    productsOfOurs.push_back(product.number);
        ASSERT_FALSE(productsOfOurs.empty());
        for (const char* form : kTypedForms) {
            const std::string mine = Typed(form, row->word);
            const std::string ours = Typed(form, theirs->word);
            const std::string myName = RenamedAs(*row, *theirs, mine, ours);
            const std::string ourName = RenameTypedDesignation(ours);
            EXPECT_EQ(RenameTypedDesignation(mine), myName) << mine << " against " << ours;
            const bool fits = std::max(myName.size(), ourName.size()) <= 15;
            std::string made = Made(mine, fits);
            if (fits)
                made = Swapped(made, " " + myName, " " + ourName);
            made = Swapped(made, row->word, theirs->word);
            const std::string expected = Made(ours, fits);
            ++compared;
            if (!typedOwn) {
                EXPECT_EQ(made, expected) << mine << " against " << ours;
                continue;
            }
            // Its own numbers read as the products of ours they copy; where
            // it has no copy of ours', it is made as one of its own (or none),
            // never as one of ours.
            for (const int32_t number : productsOfOurs)
                EXPECT_EQ(made.find(" " + std::to_string(number)), std::string::npos)
                    << mine << " is made as a product of ours: " << made;
            const int32_t named = ProductNumberFromTypedDesignation(ours);
            bool copied = named == 0;
            for (const testutil::ProductPair& pair : products) {
                copied = copied || (pair.ours && pair.ours->number == named);
                const std::string number = std::to_string(pair.mine->number);
                if (made.find(number) != std::string::npos && pair.ours) {
                    made = Swapped(made, number, std::to_string(pair.ours->number));
                    ++own;
                }
            }
            if (copied)
                EXPECT_EQ(made, expected) << mine << " against " << ours;
            else
                EXPECT_EQ(WithoutNumbers(made), WithoutNumbers(expected)) << mine << " against " << ours;
        }
    }
    EXPECT_GE(compared, static_cast<int>(std::size(extrakinds::kAll) * std::size(kTypedForms)));
    EXPECT_GT(own, 0);
}

TEST_F(TypedNewcomer, AKindWithProductsOfItsOwnIsItsOwnProduct)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"QjQuvena4", 730418},
        {"QjFrobnik4", 990418},
        {"QjFrobnik4L", 990418},
        {"QjKxFrobnik4p", 990945},
        {"QjKxFrobnik4HTp", 990945}, // no copy of the "HTp" product: its own that fits
        {"QjFrobnik4HTL", 990418},
        {"QjKxFrobnik4", 0},
        {"QjPelvar8HT", 990409},
        {"QjKxPelvar8L", 0},
        {"QjDehnwerk4", 730409}, // a kind without typed products: the thermocouple product,
                                 // as "QjDMS4" is
        {"QjDMS4", 730409},
    };
    for (const auto& [typed, product] : cases)
        EXPECT_EQ(ProductNumberFromTypedDesignation(typed), product) << typed;
    EXPECT_EQ(RenameTypedDesignation("QjFrobnik4L"), "Frobnik4L");
    EXPECT_EQ(RenameTypedDesignation("QjKxPelvar8HTL"), "Pelvar8KXHTL");
    EXPECT_EQ(RenameTypedDesignation("QjZaehlwerk4L"), "QjZaehlwerk4L");
    // Its section, DBC names and list entry name its own product.
    const std::vector<CModule*> made = CreateModulesFromDesignation("QjFrobnik4", "", 815, 0);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GetFullDesignation(), "VOSK_Frobnik4");
    EXPECT_EQ(made[0]->GetDisplayName(), "VOSK Frobnik4");
    EXPECT_EQ(ModuleSectionName(*made[0]), "MODUL_815_VOSK_Frobnik4");
    made[0]->ChannelTable().Channel(0).SetFlags(1);
    EXPECT_NE(DbcLinesOf(dbc::MakeDbcModuleView(*made[0])).find("BO_ 1001 VOSK_Frobnik4_815_"), std::string::npos);
}

TEST(NewModuleTypes, OfferTheTypedDesignationsOfANewcomersProducts)
{
    const std::vector<std::string>& types = NewModuleTypes();
    for (const char* typed : {"QjFrobnik4L", "QjKxFrobnik4p", "QjPelvar8"})
        EXPECT_NE(std::find(types.begin(), types.end(), typed), types.end()) << typed;
    // Ours stand once, in their place.
    EXPECT_EQ(std::count(types.begin(), types.end(), "QjQuvena4L"), 1);
    EXPECT_EQ(types[11], "QjQuvena4L");
    // The rows' own designations last: the suite's, then the page's examples (DocKindsTest.cpp).
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[types.size() - 3], "Frobnik4");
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
            const std::string mine =
                Swapped(BeyondTheFrame(d.mine, offset), d.mine.substr(0, 1) + "4711_", d.ours.substr(0, 1) + "4711_");
            EXPECT_TRUE(testutil::AnswersAsOurs(d, mine, expected, " at bit " + std::to_string(offset)));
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
