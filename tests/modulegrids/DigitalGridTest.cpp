/*
 * Checks the digital input and output grids, which work on two parts of one module's channel
 * table: inputs from channel 0, outputs from channel 16. The fixture fills both parts, opens each
 * grid in its own dialog and sets the two global grid pointers. The tests then change cells, call
 * GridToModule and compare the record. Input rows share the identifier of row 0 and count their
 * bit offsets up from it, so an edit in row 0 changes the records of the other inputs as well.
 */
#include <gtest/gtest.h>

#include "modulegrids/ChannelGridTestSupport.h"
#include "modulegrids/DigitalGrids.h"

using namespace gridtest;

namespace {

class DigitalGridTest : public ModuleGridFixture {
protected:
    void SetUp() override
    {
        ModuleGridFixture::SetUp();
        index = AddSelectedModule(shell, "Nastiku4");
        CModuleChannelTable& t = Module(index)->ChannelTable();
        for (int n = 0; n < 4; ++n) {
            // Inside the loop, in and out are channel records and hide the dialog members of the
            // same names; after it the names mean the dialogs again.
            CModuleChannel& in = t.Channel(n);
            in.SetName("Ein" + std::to_string(n));
            in.SetFlags(1);
            in.SetCanId(0x300);
            // Offsets 8 to 11 under one identifier are what the rows derive from row 0. Other
            // values would be overwritten on transfer, and the test without edits would fail.
            in.SetBitOffset(static_cast<uint16_t>(8 + n));
            in.SetRangeCode(51); // 12.0 V
            in.SetSampleRateCode(3);
            in.SetUnit("V"); // digital inputs keep unit, offset and scaling
            in.SetOffset(1.5);
            in.SetScale(3);
            CModuleChannel& out = t.Channel(16 + n);
            out.SetName("Aus" + std::to_string(n));
            out.SetCanId(0x310 + n);
            out.SetBitOffset(static_cast<uint16_t>(n * 8));
            // In an output record the range code holds the inversion and flag bit 0 the on state,
            // so row 2 is inverted and row 1 is on.
            out.SetRangeCode(n == 2 ? 1 : 0);
            out.SetFlags(n == 1 ? 1 : 0);
        }
        t.SetComment(16, "Ventil");
        in = std::make_unique<GridDialog<CDigitalInGrid>>(700, 200, false, index);
        out = std::make_unique<GridDialog<CDigitalOutGrid>>(700, 200, false, index);
        g_pDigitalInGrid = in->grid;
        g_pDigitalOutGrid = out->grid;
    }
    void TearDown() override
    {
        // Both globals are cleared before the dialogs that own the grids are destroyed.
        g_pDigitalInGrid = nullptr;
        g_pDigitalOutGrid = nullptr;
        in.reset();
        out.reset();
        ModuleGridFixture::TearDown();
    }
    CModuleChannelTable& Live() { return Module(index)->ChannelTable(); }
    CDigitalInGrid* In() const { return in->grid; }
    CDigitalOutGrid* Out() const { return out->grid; }

    int index = -1;
    std::unique_ptr<GridDialog<CDigitalInGrid>> in;
    std::unique_ptr<GridDialog<CDigitalOutGrid>> out;
};

TEST_F(DigitalGridTest, FillShowsInputsAndOutputs)
{
    EXPECT_EQ(In()->GetRowCount(), 4);
    EXPECT_EQ(Out()->GetRowCount(), 4);
    // Code 51 is 51 * 60 / 255 = 12 V.
    EXPECT_EQ(Text(In(), CDigitalInGrid::kColThreshold, 0), "12.0");
    EXPECT_EQ(Text(In(), CDigitalInGrid::kColRate, 0), "5Hz");
    // Rows below row 0 follow its identifier and offset.
    EXPECT_EQ(Text(In(), CDigitalInGrid::kColId, 3), "768");
    // Row 0 starts at bit 8, so row 3 is at 8 + 3 = 11.
    EXPECT_EQ(Text(In(), CDigitalInGrid::kColBitOffset, 3), "11");
    EXPECT_EQ(Text(Out(), CDigitalOutGrid::kColName, 0), "Aus0");
    EXPECT_EQ(Text(Out(), CDigitalOutGrid::kColComment, 0), "Ventil");
    EXPECT_EQ(Text(Out(), CDigitalOutGrid::kColOn, 1), "1");
    EXPECT_EQ(Text(Out(), CDigitalOutGrid::kColInverted, 2), "1");
}

TEST_F(DigitalGridTest, ApplyWithoutEditsKeepsTheRecord)
{
    const TableBytes before(Live());
    ASSERT_TRUE(transfer->GridToModule(2, index, nullptr));
    // No difference at all is allowed, as every shown channel already has a name and no default
    // has to be filled in. Unit, offset and scale of the inputs are covered by this too.
    EXPECT_TRUE(before.DiffersFrom(Live()).empty());
    EXPECT_EQ(Live().Channel(2).GetUnit(), "V");
    EXPECT_EQ(Live().GetComment(16), "Ventil");
}

TEST_F(DigitalGridTest, RowZeroIdentifierAndOffsetReachEveryInputWithoutRepaint)
{
    // Only row 0 is written. Identifier 1000 has to reach all four inputs, and offset 16 has to
    // become 16, 17, 18 and 19.
    Put(In(), CDigitalInGrid::kColId, 0, "1000");
    Put(In(), CDigitalInGrid::kColBitOffset, 0, "16");
    ASSERT_TRUE(transfer->GridToModule(2, index, nullptr));
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(Live().Channel(n).GetCanId(), 1000) << n;
        EXPECT_EQ(Live().Channel(n).GetBitOffset(), 16 + n) << n;
        // Read from the stored cell, so the other rows must have been updated without being
        // painted.
        EXPECT_EQ(Stored(In(), CDigitalInGrid::kColBitOffset, n), std::to_string(16 + n));
    }
    // The outputs keep their own.
    EXPECT_EQ(Live().Channel(17).GetCanId(), 0x311);
}

TEST_F(DigitalGridTest, EmptyNamesBecomeDefaultsInTheLiveRecord)
{
    Live().Channel(17).SetName("");
    Live().Channel(1).SetName("");
    // Opening the grids is enough to write the default names into the record; there is no transfer
    // in this test.
    GridDialog<CDigitalInGrid> in2(700, 200, false, index);
    GridDialog<CDigitalOutGrid> out2(700, 200, false, index);
    EXPECT_EQ(Live().Channel(1).GetName(), "Kanal1");
    // Output names count from the first output: channel 17 is output row 1 and becomes Kanal1, not
    // Kanal17.
    EXPECT_EQ(Live().Channel(17).GetName(), "Kanal1");
    EXPECT_EQ(Text(out2.grid, CDigitalOutGrid::kColName, 1), "Kanal1");
}

TEST_F(DigitalGridTest, LongNamesAndCommentsAreCutWhenShown)
{
    // A name field without terminator and a comment of 200 bytes.
    CModuleChannel& ch = Live().Channel(2);
    // Fills the name field to its last byte, so reading it must stop at the field's end and not
    // look for a terminator. The grid then shows 31 characters.
    std::memset(ch.bytes, 'N', CModuleChannel::kNameSize);
    Live().SetComment(2, std::string(200, 'c'));
    GridDialog<CDigitalInGrid> in2(700, 200, false, index);
    EXPECT_EQ(Text(in2.grid, CDigitalInGrid::kColName, 2), std::string(31, 'N'));
    EXPECT_EQ(Text(in2.grid, CDigitalInGrid::kColComment, 2).size(), 127u);
}

// One typed entry and its outcome; message stays empty in accepted cases, where it is not read.
struct EntryCase {
    bool output; // bit offset of the output grid, else threshold of the input grid
    const char* text;
    bool accepted;
    const char* message; // start of the refusal text
};

class DigitalEntryTest : public DigitalGridTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(DigitalEntryTest, RangeIsCheckedAndTheOldTextStays)
{
    const EntryCase& c = GetParam();
    // The casts give both branches one type, as the two grid classes are different; the column
    // numbers below are converted for the same reason.
    CCellGrid* grid = c.output ? static_cast<CCellGrid*>(Out()) : static_cast<CCellGrid*>(In());
    const int32_t col = c.output ? int32_t{CDigitalOutGrid::kColBitOffset} : int32_t{CDigitalInGrid::kColThreshold};
    // Read before the edit, because a refused entry must leave exactly this text in the cell.
    const std::string old = Stored(grid, col, 1);
    EXPECT_EQ(Edit(grid, col, 1, c.text), c.accepted ? 1 : 0);
    if (c.accepted) {
        EXPECT_TRUE(BoxTexts().empty());
        EXPECT_EQ(Stored(grid, col, 1), c.text);
    } else {
        ASSERT_EQ(BoxTexts().size(), 1u);
        // rfind with position 0 matches only at the start, so the rest of the message may vary.
        EXPECT_EQ(BoxTexts()[0].rfind(c.message, 0), 0u) << BoxTexts()[0];
        EXPECT_EQ(Stored(grid, col, 1), old);
    }
}

// Bit offsets run from 0 to 63 and thresholds from 0.2 to 60, limits included. A blank inside a
// number is refused as well. \xFC is the single byte for the u-umlaut in the message.
INSTANTIATE_TEST_SUITE_P(Table, DigitalEntryTest,
                         ::testing::Values(EntryCase{true, "64", false, "Erlaubte Werte f\xFCr Bitoffset"},
                                           EntryCase{true, "63", true, ""}, EntryCase{true, "0", true, ""},
                                           EntryCase{true, "1 6", false, "Erlaubte Werte f\xFCr Bitoffset"},
                                           EntryCase{false, "0.19", false, "Erlaubte Werte f\xFCr Schaltschwelle"},
                                           EntryCase{false, "60.01", false, "Erlaubte Werte f\xFCr Schaltschwelle"},
                                           EntryCase{false, "2,5", false, "\",\" ist nicht erlaubt"},
                                           EntryCase{false, "0.2", true, ""}));

TEST_F(DigitalGridTest, ThresholdIsShownInModuleSteps)
{
    // 0.3 V is 1.275 steps of 60/255 V and rounds to code 1. That code is 0.235 V, so the cell
    // shows 0.2, before any transfer.
    Put(In(), CDigitalInGrid::kColThreshold, 1, "0.3");
    EXPECT_EQ(Text(In(), CDigitalInGrid::kColThreshold, 1), "0.2");
    ASSERT_TRUE(transfer->GridToModule(2, index, nullptr));
    EXPECT_EQ(Live().Channel(1).GetRangeCode(), 1);
}

} // namespace
