/*
 * Checks how the gateway grid shows, validates and writes back its filter rules, with identifiers
 * in decimal and in hexadecimal. The fixture fills 16 channels, opens the grid on them and
 * publishes it in g_pGatewayGrid for the transfer. Two ways of changing a cell are kept apart: Put
 * sets the text without validation, while Edit passes through the grid's check and reports refusal
 * with 0 and a message box. The number base comes from g_GlobalSettings and has to be set before
 * the grid is built.
 */
#include <gtest/gtest.h>

#include "model/GlobalSettings.h"
#include "modulegrids/ChannelGridTestSupport.h"
#include "modulegrids/GatewayGrid.h"

using namespace gridtest;

namespace {

class GatewayGridTest : public ModuleGridFixture {
protected:
    void SetUp() override
    {
        ModuleGridFixture::SetUp();
        // The base is set before the dialog exists, because the grid's headings and identifier
        // texts depend on it.
        g_GlobalSettings.idHex = hex;
        index = AddSelectedModule(shell, "Gateway");
        CModuleChannelTable& t = Module(index)->ChannelTable();
        // Masks at the edges of 32 bits; output identifiers beyond 31 bits.
        const double masks[] = {2147483647.0, -2147483648.0, -1.0, 0x7FF};
        const double outs[] = {0x7FF, 2147483648.0, 4294967295.0, 1};
        // A rule keeps its mask in the channel's scale and its output identifier in the offset.
        // Both are doubles, which hold 32-bit integers exactly. The four edge values repeat every
        // four rows.
        for (int n = 0; n < 16; ++n) {
            CModuleChannel& ch = t.Channel(n);
            ch.SetName("Regel" + std::to_string(n));
            ch.SetFlags(n < 4 ? 1 : 0);
            ch.SetCanId(0x100 + n);
            ch.SetScale(masks[n % 4]);
            ch.SetOffset(outs[n % 4]);
        }
        host = std::make_unique<GridDialog<CGatewayGrid>>(600, 400, false, index);
        grid = host->grid;
        g_pGatewayGrid = grid;
    }
    void TearDown() override
    {
        g_pGatewayGrid = nullptr;
        host.reset();
        // The setting is program-wide, so it goes back to decimal for the tests that follow.
        g_GlobalSettings.idHex = 0;
        ModuleGridFixture::TearDown();
    }
    CModuleChannelTable& Live() { return Module(index)->ChannelTable(); }

    int hex = 0;
    int index = -1;
    std::unique_ptr<GridDialog<CGatewayGrid>> host;
    CGatewayGrid* grid = nullptr;
};

TEST_F(GatewayGridTest, MaskAndOutputIdentifierSurviveFillAndApply)
{
    EXPECT_EQ(Text(grid, CGatewayGrid::kColMask, 0), "2147483647");
    EXPECT_EQ(Text(grid, CGatewayGrid::kColMask, 1), "-2147483648");
    EXPECT_EQ(Text(grid, CGatewayGrid::kColIdOut, 2), "4294967295");
    EXPECT_EQ(Text(grid, CGatewayGrid::kColArrow, 0), "==>");
    const TableBytes before(Live());
    ASSERT_TRUE(transfer->GridToModule(9, index, nullptr));
    EXPECT_TRUE(before.DiffersFrom(Live()).empty());
}

TEST_F(GatewayGridTest, MaskOutsideThirtyTwoBitsKeepsTheStoredMask)
{
    // 2147483648 is one above the largest signed 32-bit value, so the stored mask 0x7FF stays. The
    // output identifier behaves differently: too large a number is limited to 4294967295 and
    // replaces the stored 1.
    Put(grid, CGatewayGrid::kColMask, 3, "2147483648");
    Put(grid, CGatewayGrid::kColIdOut, 3, "99999999999");
    ASSERT_TRUE(transfer->GridToModule(9, index, nullptr));
    EXPECT_EQ(Live().Channel(3).GetScale(), 0x7FF);
    EXPECT_EQ(Live().Channel(3).GetOffset(), 4294967295.0);
}

TEST_F(GatewayGridTest, RepeaterGreysTheRules)
{
    EXPECT_EQ(BackColor(grid, 2, 0), kUnshadedRowColor);
    Put(grid, CGatewayGrid::kColOn, CGatewayGrid::kRepeaterRow, "1");
    // Put changes only the cell; the rows are recoloured in answer to the toggle event, so the
    // test sends it by hand.
    static_cast<CCellGrid*>(grid)->OnCellTypeEvent(2, CGatewayGrid::kColOn, CGatewayGrid::kRepeaterRow,
                                                   CCellGrid::EvCheckToggled, 1);
    EXPECT_EQ(BackColor(grid, 2, 0), kDisabledCellColor);
    EXPECT_EQ(BackColor(grid, 7, 14), kDisabledCellColor);
    Put(grid, CGatewayGrid::kColOn, CGatewayGrid::kRepeaterRow, "0");
    static_cast<CCellGrid*>(grid)->OnCellTypeEvent(2, CGatewayGrid::kColOn, CGatewayGrid::kRepeaterRow,
                                                   CCellGrid::EvCheckToggled, 0);
    EXPECT_EQ(BackColor(grid, 2, 0), kUnshadedRowColor);
}

TEST_F(GatewayGridTest, NameOfThirtyTwoBytesIsCutOnApplyAndRefusedOnEdit)
{
    // Put avoids the length check, so the transfer itself has to shorten the 40 characters to 31.
    Put(grid, CGatewayGrid::kColName, 5, std::string(40, 'x'));
    ASSERT_TRUE(transfer->GridToModule(9, index, nullptr));
    EXPECT_EQ(Live().Channel(5).GetName(), std::string(31, 'x'));
    EXPECT_EQ(Edit(grid, CGatewayGrid::kColName, 5, std::string(32, 'y')), 0);
    EXPECT_EQ(Edit(grid, CGatewayGrid::kColName, 5, "1abc"), 0);
    ASSERT_EQ(BoxTexts().size(), 2u);
    // The boxes appear in the order of the edits: first for the 32-byte name, then for the name
    // starting with a digit.
    EXPECT_EQ(BoxTexts()[0], platform::LoadStringResource(61335));
    EXPECT_EQ(BoxTexts()[1], platform::LoadStringResource(61334));
}

TEST_F(GatewayGridTest, OutputIdentifierRangeIsChecked)
{
    EXPECT_EQ(Edit(grid, CGatewayGrid::kColIdOut, 0, "0"), 0);
    EXPECT_EQ(Edit(grid, CGatewayGrid::kColIdOut, 0, "2031"), 0);
    EXPECT_EQ(Edit(grid, CGatewayGrid::kColIdOut, 0, "2030"), 1);
    // Only the two refused values open a box; 2030 is the largest accepted.
    EXPECT_EQ(BoxTexts().size(), 2u);
}

class GatewayHexTest : public GatewayGridTest {
protected:
    void SetUp() override
    {
        // The base SetUp copies hex into the global setting and then builds the grid, so hex must
        // be set before that call.
        hex = 1;
        GatewayGridTest::SetUp();
    }
};

TEST_F(GatewayHexTest, HexadecimalHeadingsReadAndCheckInTheirBase)
{
    EXPECT_EQ(Text(grid, CGatewayGrid::kColIdOut, -1), "ID Ausgang(hex)");
    EXPECT_EQ(Text(grid, CGatewayGrid::kColIdOut, 1), "80000000");
    EXPECT_EQ(Text(grid, CGatewayGrid::kColIdOut, 2), "FFFFFFFF");
    // The same limit as in decimal: 7EE is 2030, 7EF is 2031.
    EXPECT_EQ(Edit(grid, CGatewayGrid::kColIdOut, 0, "7EE"), 1);
    EXPECT_EQ(Edit(grid, CGatewayGrid::kColIdOut, 0, "7EF"), 0);
    // 7FF lies above the edit limit, yet Put and the transfer take it as 2047; the range is
    // checked only on editing.
    Put(grid, CGatewayGrid::kColIdOut, 0, "7FF");
    ASSERT_TRUE(transfer->GridToModule(9, index, nullptr));
    EXPECT_EQ(Live().Channel(0).GetOffset(), 2047.0);
    EXPECT_EQ(Live().Channel(1).GetOffset(), 2147483648.0);
    EXPECT_EQ(Live().Channel(2).GetOffset(), 4294967295.0);
}

} // namespace
