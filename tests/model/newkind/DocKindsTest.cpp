// The example kinds of docs/adding-a-module-kind.md, built from the page's own
// code: each example below is the text of one of the page's code blocks, as
// code and as text (DocKinds.TheExamplesAreThePagesCodeAsWritten holds them
// against the page), and its rows are registered as the suites register
// theirs. So every pair test of this suite (BehavesLikeAnother, TypedNewcomer,
// KindRulePairs ...) compares them, whole, with the kind they name, and the
// page's own statements about them are checked here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ExtraKinds.h"
#include "common/FileText.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "common/TestPaths.h"
#include "model/ConfigFile.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/TypedDesignation.h"
#include "model/VoskModule.h"
#include "model/module/ModelFakes.h"

namespace dockinds {

// The kinds the page's rows name. A registered row's own kind is the one the
// table gives it; the value its `kind` holds is not read.
struct K {
    static constexpr ModuleKind Analog = ModuleKind::Analog;
    static constexpr ModuleKind Tessaro = kKindNotGiven;
    static constexpr ModuleKind Lumero = kKindNotGiven;
};
using D = ModuleDialog;

// A row of the page ("{...},") as code and as text.
#define DOCKINDS_ROW(name, ...)                                                                                        \
    constexpr const char name##Text[] = #__VA_ARGS__;                                                                  \
    const ModuleKindRow name[] = {__VA_ARGS__}
// A declaration of the page as code and as text.
#define DOCKINDS_DECLARATION(name, ...)                                                                                \
    constexpr const char name##Text[] = #__VA_ARGS__;                                                                  \
    __VA_ARGS__

// clang-format off
// "1. The row": a kind like the analog module.
DOCKINDS_ROW(kTessaroRow,
{.word = "Tessaro", .kind = K::Tessaro, .typeCode = 0, .dialog = D::Analog, .measures = true,
 .xcpObject = kVoskAnalog, .live = kLiveAnalog, .sensorLive = true, .behaves = BehavesAs(K::Analog),
 .newModule = "Tessaro4"},
);

// "A second-family kind with product numbers of its own": its products, then its row.
DOCKINDS_DECLARATION(kLumeroProducts,
constexpr KindProduct kLumeroProducts[] = {
    {.number = 970418, .internal = "VOSK_Lumero4", .display = "VOSK Lumero4", .line = ProductLine::Standard,
     .supply = ProductSupply::Every, .typed = {.offered = "Qj%4L"}},
};
)

DOCKINDS_ROW(kLumeroRow,
{.word = "Lumero", .kind = K::Lumero, .typeCode = 0, .dialog = D::Analog, .measures = true,
 .xcpObject = kVoskAnalog, .live = kLiveAnalog, .sensorLive = true, .behaves = BehavesAs(K::Analog),
 .newModule = "Lumero4", .products = kLumeroProducts},
);
// clang-format on

#undef DOCKINDS_ROW
#undef DOCKINDS_DECLARATION

// The page's code blocks in its order.
constexpr const char* kExamples[] = {kTessaroRowText, kLumeroProductsText, kLumeroRowText};

// Registered after the suite's own rows (ExtraKinds.h is included above).
const ModuleKind kTessaro = extrakinds::Register(kTessaroRow[0]);
const ModuleKind kLumero = extrakinds::Register(kLumeroRow[0]);

// Code without its comments and white space: what the compiler reads of it.
std::string CodeOnly(const std::string& code)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (!quoted && c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
            i = code.find('\n', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        if (c == '"' && (i == 0 || code[i - 1] != '\\'))
            quoted = !quoted;
        if (quoted || (c != ' ' && c != '\n' && c != '\t' && c != '\r'))
            out.push_back(c);
    }
    return out;
}

// The page's C++ code blocks, in its order.
std::vector<std::string> CodeBlocksOfThePage()
{
    const std::string page = ReadAll(TestData("/../../docs/adding-a-module-kind.md"));
    std::vector<std::string> blocks;
    for (size_t at = page.find("\n```cpp\n"); at != std::string::npos; at = page.find("\n```cpp\n", at)) {
        at += 8;
        const size_t end = page.find("\n```", at);
        if (end == std::string::npos)
            break;
        blocks.push_back(page.substr(at, end - at));
        at = end + 4;
    }
    return blocks;
}

const testutil::ResemblingPair* PairOf(ModuleKind kind)
{
    for (const testutil::ResemblingPair& pair : testutil::RowsResemblingAnother())
        if (pair.mine->kind == kind)
            return &pair;
    return nullptr;
}

TEST(DocKinds, TheExamplesAreThePagesCodeAsWritten)
{
    const std::vector<std::string> blocks = CodeBlocksOfThePage();
    ASSERT_EQ(blocks.size(), std::size(kExamples)) << "the page's code blocks are not the examples of this test";
    for (size_t n = 0; n < blocks.size(); ++n)
        EXPECT_EQ(CodeOnly(kExamples[n]), CodeOnly(blocks[n])) << "code block " << n + 1 << " of the page:\n"
                                                               << blocks[n];
}

// Each example is a pair the suite's pair tests compare, whole: its columns,
// products and typed forms as the page writes them, against the analog module.
TEST(DocKinds, ThePairTestsCompareEachWithTheKindItNames)
{
    ASSERT_NE(kTessaro, kKindNotGiven);
    ASSERT_NE(kLumero, kKindNotGiven);
    for (const auto& [kind, row] : {std::pair{kTessaro, &kTessaroRow[0]}, std::pair{kLumero, &kLumeroRow[0]}}) {
        const testutil::ResemblingPair* pair = PairOf(kind);
        ASSERT_NE(pair, nullptr) << row->word;
        ASSERT_NE(pair->theirs, nullptr) << row->word;
        EXPECT_EQ(pair->theirs->kind, ModuleKind::Analog) << row->word;
        EXPECT_STREQ(pair->mine->word, row->word);
        EXPECT_STREQ(pair->mine->newModule, row->newModule);
        EXPECT_EQ(pair->mine->xcpObject, row->xcpObject) << row->word;
        EXPECT_EQ(pair->mine->products.data(), row->products.data()) << row->word;
        EXPECT_EQ(pair->mine->products.size(), row->products.size()) << row->word;
    }
    // The product is paired with ours whose full designation it copies, whatever the numbers.
    const std::vector<testutil::ProductPair> products = testutil::ProductsNaming(*PairOf(kLumero));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].mine->number, 970418);
    ASSERT_NE(products[0].ours, nullptr);
    EXPECT_EQ(products[0].ours->number, 730418);
    EXPECT_TRUE(testutil::ProductsNaming(*PairOf(kTessaro)).empty());
}

class DocKindsAsThePageSays : public testutil::ConfigurationFixture {};

// What the page says the examples answer.
TEST_F(DocKindsAsThePageSays, TypedDesignationsAreMadeAndRenamed)
{
    EXPECT_EQ(ProductNumberFromTypedDesignation("QjLumero4"), 970418);
    EXPECT_EQ(ProductNumberFromTypedDesignation("QjKxLumero4p"), 0);
    EXPECT_EQ(ProductNumberFromTypedDesignation("QjTessaro4"), 730418);
    EXPECT_EQ(RenameTypedDesignation("QjLumero4L"), "Lumero4L");
    const std::vector<CModule*> made = CreateModulesFromDesignation("QjLumero4", "", 815, 0);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GetFullDesignation(), "VOSK_Lumero4");
    EXPECT_EQ(made[0]->GetDisplayName(), "VOSK Lumero4");
    EXPECT_EQ(ModuleSectionName(*made[0]), "MODUL_815_VOSK_Lumero4");
    const std::vector<CModule*> plain = CreateModulesFromDesignation("QjTessaro4", "", 816, 0);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]->GetFullDesignation(), "VOSK_Quvena4");
    // "Neues Modul" offers the typed designation of the product, then the rows' own.
    const std::vector<std::string>& types = NewModuleTypes();
    for (const char* offered : {"QjLumero4L", "Tessaro4", "Lumero4"})
        EXPECT_NE(std::find(types.begin(), types.end(), offered), types.end()) << offered;
}

TEST(DocKinds, AnswerAsTheKindTheyName)
{
    // "Tessaro4Sensor" gets the type code of "Quvena4Sensor", not the "Sensor" row's.
    EXPECT_EQ(KindTypeCode("Tessaro4Sensor"), KindTypeCode("Quvena4Sensor"));
    EXPECT_NE(KindTypeCode("Tessaro4Sensor"), KindTypeCode("Sensor"));
    // The first-family millivolt line.
    EXPECT_TRUE(IsKindLine("Tessaro4HT", KindLine::Millivolt4));
    EXPECT_TRUE(IsKindLine("Lumero4HT", KindLine::Millivolt4));
    for (const char* suffix : {"8", "Sensor", "4HT"})
        for (const char* word : {"Tessaro", "Lumero"}) {
            const std::string mine = word + std::string(suffix);
            const std::string ours = "Quvena" + std::string(suffix);
            EXPECT_EQ(KindChannelCount(mine), KindChannelCount(ours)) << mine;
            EXPECT_EQ(KindBusRecords(mine), KindBusRecords(ours)) << mine;
            EXPECT_EQ(KindDialogs(mine), KindDialogs(ours)) << mine;
            EXPECT_EQ(KindLiveDecode(mine), KindLiveDecode(ours)) << mine;
        }
}

} // namespace dockinds
