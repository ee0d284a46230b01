/*
 * Exercises the operations on plan rows held in memory: finding a module by its text, numbering
 * channels, copying numbers and texts down, clearing a module's rows and offering modules with
 * free channels. The row tests start from blank rows, fill a few cells, run an operation and
 * compare the cells afterwards. A module's channel count decides how many rows its block takes.
 * Row indexes count from 0, channel numbers from 1.
 */
#include <gtest/gtest.h>

#include "PlanTestSupport.h"
#include "model/TypedDesignation.h"
#include "planimport/PlanRows.h"

namespace {

class PlanRowsTest : public PlanFixture {
protected:
    static std::vector<PlanRow> Rows(size_t n) { return std::vector<PlanRow>(n); }
    static void Name(std::vector<PlanRow>& rows, size_t r, const std::string& text)
    {
        rows[r].cells[kPlanModule] = text;
    }
    // "text:number" per row, "" for rows without a module.
    static std::vector<std::string> Assigned(const std::vector<PlanRow>& rows)
    {
        std::vector<std::string> out;
        // A row with only one of the two cells filled still shows, as "text:" or ":5", so a stray
        // number cannot pass for a blank row.
        for (const PlanRow& r : rows)
            out.push_back(r.cells[kPlanModule].empty() && r.cells[kPlanNumber].empty()
                              ? std::string()
                              : r.cells[kPlanModule] + ":" + r.cells[kPlanNumber]);
        return out;
    }
    static std::vector<std::string> Block(const std::string& text, int from, int count)
    {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.push_back(text + ":" + std::to_string(from + i));
        return out;
    }
    // Each inner brace is a run of rows: {"", ""} adds two blank ones.
    static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

const std::string kQ8 = "Quvena8_1234";
const std::string kQ4 = "Quvena4HT_77";

// The serial number may follow an underscore or a point and must match in full: 123 does not find
// 1234. The free function and the lookup object have to agree.
TEST_F(PlanRowsTest, ModuleTextsNameConfiguredModules)
{
    EXPECT_EQ(FindModuleIndexByText(kQ8), ModuleIndex("Quvena8", 1234));
    EXPECT_EQ(FindModuleIndexByText("Quvena8.1234"), ModuleIndex("Quvena8", 1234));
    EXPECT_EQ(FindModuleIndexByText("Quvena8_123"), -1);
    EXPECT_EQ(FindModuleIndexByText(""), -1);
    const CPlanModuleLookup lookup;
    EXPECT_EQ(lookup.Find(kQ8), ModuleIndex("Quvena8", 1234));
    EXPECT_EQ(lookup.Find("Quvena8.1234"), ModuleIndex("Quvena8", 1234));
    EXPECT_EQ(lookup.Find("Quvena8_123"), -1);
    EXPECT_EQ(lookup.Find(""), -1);
    EXPECT_EQ(lookup.ChannelCount(kQ4), 4);
    // For these names the count follows the digits that end the designation, not the serial
    // number; without digits it is 16.
    EXPECT_EQ(lookup.ChannelCount("Unbekannt32_1"), 32);
    EXPECT_EQ(lookup.ChannelCount("X8_1"), 8);
    EXPECT_EQ(lookup.ChannelCount("X_1"), 16);
}

TEST_F(PlanRowsTest, AutomaticNumbering)
{
    auto rows = Rows(16);
    Name(rows, 2, kQ8);
    Name(rows, 10, kQ4);
    // Only the first row of each module is named; the numbering fills rows 2-9 with 1-8 and rows
    // 10-13 with 1-4, writing the module text as well.
    AutoNumberRows(rows, 0, false);
    EXPECT_EQ(Assigned(rows), Join({{"", ""}, Block(kQ8, 1, 8), Block(kQ4, 1, 4), {"", ""}}));

    // Blocks of ten: eight channels, two spare rows.
    auto tq = Rows(16);
    Name(tq, 0, kQ8);
    Name(tq, 10, kQ4);
    AutoNumberRows(tq, 0, true);
    EXPECT_EQ(Assigned(tq), Join({Block(kQ8, 1, 8), {"", ""}, Block(kQ4, 1, 4), {"", ""}}));

    // Below every module row nothing changes.
    auto below = rows;
    AutoNumberRows(below, 15, false);
    EXPECT_EQ(Assigned(below), Assigned(rows));

    // A block running past the last row ends there.
    auto shortRows = Rows(3);
    Name(shortRows, 1, kQ8);
    AutoNumberRows(shortRows, 0, false);
    EXPECT_EQ(Assigned(shortRows), Join({{""}, Block(kQ8, 1, 2)}));
}

TEST_F(PlanRowsTest, ModuleWithoutChannelsDoesNotHoldTheNumbering)
{
    const auto logger = CreateModulesFromDesignation("VanDrel", "", 900, 0);
    ASSERT_EQ(logger.size(), 1u);
    ASSERT_EQ(logger[0]->GetChannelCount(), 0);
    auto rows = Rows(6);
    Name(rows, 0, PlanModuleText(*logger[0]));
    Name(rows, 1, kQ4);
    AutoNumberRows(rows, 0, false);
    // The first row keeps its text with an empty number, and the module in the next row still
    // starts at 1.
    EXPECT_EQ(Assigned(rows), Join({{PlanModuleText(*logger[0]) + ":"}, Block(kQ4, 1, 4), {""}}));
}

TEST_F(PlanRowsTest, BoxesContinueWithTheirNextDevice)
{
    const auto devices = CreateModulesFromDesignation("QuvenaBox_32", "", 123, 0);
    ASSERT_GE(devices.size(), 2u);
    ASSERT_TRUE(devices[0]->IsMultiDeviceBox());
    const int32_t k = devices[0]->GetChannelCount();
    auto rows = Rows(static_cast<size_t>(2 * k + 1));
    Name(rows, 0, PlanModuleText(*devices[0]));
    AutoNumberRows(rows, 0, false);
    const auto assigned = Assigned(rows);
    EXPECT_EQ(assigned[0], PlanModuleText(*devices[0]) + ":1");
    // The numbers run on across the box: with k = 8, row 8 would name the second device and carry
    // 9, not 1.
    EXPECT_EQ(assigned[static_cast<size_t>(k)],
              PlanModuleText(*devices[1]) + ":" + std::to_string(devices[1]->GetBoxChannelOffset() + 1));
    EXPECT_EQ(devices[1]->GetBoxChannelOffset(), k);
}

TEST_F(PlanRowsTest, CopyCommands)
{
    // "Kopiere 16mal +n" with 9 in the pressed row.
    auto rows = Rows(40);
    rows[3].cells[kPlanNumber] = "9";
    // The pressed row counts as the first of the 16: row 3 keeps 9, row 18 gets 24 and row 19
    // stays blank.
    CopyChannelNumbers(rows, 3, 16, false);
    for (int r = 3; r < 19; ++r)
        EXPECT_EQ(rows[static_cast<size_t>(r)].cells[kPlanNumber], std::to_string(r + 6)) << r;
    EXPECT_EQ(rows[19].cells[kPlanNumber], "");

    // Blocks of ten start at the block's first row and pass the spare rows.
    auto tq = Rows(40);
    tq[13].cells[kPlanNumber] = "9";
    // The pressed row 13 only supplies the 9, which goes to row 10. Rows 10-17 take 9-16 and rows
    // 20-27 take 17-24; the spare rows 18 and 19 use up neither a number nor one of the 16 copies.
    CopyChannelNumbers(tq, 13, 16, true);
    for (int r = 10; r < 18; ++r)
        EXPECT_EQ(tq[static_cast<size_t>(r)].cells[kPlanNumber], std::to_string(r - 1)) << r;
    EXPECT_EQ(tq[18].cells[kPlanNumber], "");
    EXPECT_EQ(tq[19].cells[kPlanNumber], "");
    for (int r = 20; r < 28; ++r)
        EXPECT_EQ(tq[static_cast<size_t>(r)].cells[kPlanNumber], std::to_string(r - 3)) << r;

    auto texts = Rows(12);
    Name(texts, 0, kQ8);
    CopyModuleText(texts, 0, 8, false);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(texts[static_cast<size_t>(r)].cells[kPlanModule], kQ8);
    EXPECT_EQ(texts[8].cells[kPlanModule], "");
}

TEST_F(PlanRowsTest, RemovingAModuleClearsOnlyItsRows)
{
    auto rows = Rows(10);
    for (size_t r = 0; r < 10; ++r) {
        // The two modules alternate, so the rows to clear are not adjacent: kQ4 stands in rows 0,
        // 2, 4, 6 and 8 with numbers 1-5, one more than it has channels.
        Name(rows, r, r % 2 == 0 ? kQ4 : kQ8);
        rows[r].cells[kPlanNumber] = std::to_string(r / 2 + 1);
    }
    RemoveModuleRows(rows, 0);
    for (size_t r = 0; r < 10; ++r) {
        // The first four rows of the 4-channel module are cleared, the fifth stays.
        const bool cleared = r % 2 == 0 && r < 8;
        EXPECT_EQ(rows[r].cells[kPlanModule].empty(), cleared) << r;
        EXPECT_EQ(rows[r].cells[kPlanNumber].empty(), cleared) << r;
    }
}

TEST_F(PlanRowsTest, Tq1RenumberingGivesEveryChannelARow)
{
    auto rows = Rows(35);
    Name(rows, 0, kQ4);
    Name(rows, 10, "Unbekannt16_5");
    // The second module does not fit one block of ten: its channel 9 must land in row 20, not in
    // the spare row 18.
    RenumberModuleBlocks(rows);
    // 16 channels: rows 10-17, two spare rows, rows 20-27.
    EXPECT_EQ(Assigned(rows), Join({Block(kQ4, 1, 4),
                                    std::vector<std::string>(6),
                                    Block("Unbekannt16_5", 1, 8),
                                    {"", ""},
                                    Block("Unbekannt16_5", 9, 8),
                                    std::vector<std::string>(7)}));
}

TEST_F(PlanRowsTest, ChoiceListOffersModulesWithFreeChannels)
{
    auto rows = Rows(12);
    auto offered = [&](const std::string& current) {
        // The line feed is part of the search so that a longer text beginning the same way does
        // not count as a match.
        const std::string list = BuildModuleChoiceList(rows, current);
        return std::make_pair(list.find(kQ4 + "\n") != std::string::npos, list.find(kQ8 + "\n") != std::string::npos);
    };
    EXPECT_EQ(offered(""), std::make_pair(true, true));
    for (size_t r = 0; r < 4; ++r)
        Name(rows, r, kQ4);
    // Seven rows leave one of the eight channels free; passing kQ8 as the current text below uses
    // it up.
    for (size_t r = 4; r < 11; ++r)
        Name(rows, r, kQ8);
    EXPECT_EQ(offered(""), std::make_pair(false, true));
    // The text being stored counts once more.
    EXPECT_EQ(offered(kQ8), std::make_pair(false, false));
    Name(rows, 11, kQ8);
    EXPECT_EQ(offered(""), std::make_pair(false, false));
}

} // namespace
