/*
 * Checks the counter grid against the channel records of a live module, in both directions. The
 * fixture fills the records first and then opens the grid on them; the tests read cells, put
 * texts, run edits or menu commands, and call GridToModule before they look for the result in the
 * record. The thresholds expected here fit a step of 60/255 V: code 10 is 2.35 V and is shown as
 * 2.4. No repaint happens in between, so colours and texts that depend on another row have to be
 * right at once.
 */
#include <gtest/gtest.h>

#include "modulegrids/ChannelGridTestSupport.h"
#include "modulegrids/CounterGrid.h"

using namespace gridtest;

namespace {

class CounterGridTest : public ModuleGridFixture {
protected:
    void SetUp() override
    {
        ModuleGridFixture::SetUp();
        // Uses the designation member, so a derived fixture has to set it before it calls this
        // SetUp.
        index = AddSelectedModule(shell, designation);
        CModuleChannelTable& t = Module(index)->ChannelTable();
        // Channel 0: up/down counter on (bit 0, mode 1), range 3, 2.4 V, 8 V, 10 Hz.
        CModuleChannel& c0 = t.Channel(0);
        c0.SetName("Drehzahl");
        t.SetComment(0, "Welle");
        c0.SetCanId(0x123);
        c0.SetBitOffset(16);
        c0.SetInputMode(3);
        c0.SetFlags(0x03);
        c0.SetRangeCode(10);
        // The supply is held in tenths of a volt: 80 is shown as 8V.
        c0.SetSensorSupply(80);
        c0.SetSampleRateCode(4);
        c0.SetUnit("U/min");
        c0.SetOffset(0.5);
        c0.SetScale(2);
        // Starts at 2 because channel 1 is the partner of the up/down counter in channel 0. It
        // gets no name, which lets the tests see the default name appear.
        for (int n = 2; n < 8; ++n) {
            t.Channel(n).SetName("Zaehler" + std::to_string(n));
            // Bit 0 alone: the channel is on and its mode bits are 0, which is frequency.
            t.Channel(n).SetFlags(1);
            t.Channel(n).SetRangeCode(13);
            t.Channel(n).SetSampleRateCode(10);
            t.Channel(n).SetScale(1);
        }
        // Opened only after the records are filled, since the tests expect the grid to show these
        // values from the start.
        host = std::make_unique<GridDialog<CCounterGrid>>(900, 300, false, index);
        grid = host->grid;
        g_pCounterGrid = grid;
    }
    void TearDown() override
    {
        // Cleared before the dialog goes, so that the global does not point to a destroyed grid.
        g_pCounterGrid = nullptr;
        host.reset();
        ModuleGridFixture::TearDown();
    }
    CModuleChannelTable& Live() { return Module(index)->ChannelTable(); }

    std::string designation = "Wembrok8";
    int index = -1;
    std::unique_ptr<GridDialog<CCounterGrid>> host;
    // Belongs to the dialog in host; it must be fetched again whenever host is replaced.
    CCounterGrid* grid = nullptr;
};

TEST_F(CounterGridTest, FillShowsTheRecord)
{
    EXPECT_EQ(grid->GetRowCount(), 8);
    EXPECT_EQ(Text(grid, CCounterGrid::kColName, 0), "Drehzahl");
    // The default name carries the channel number counted from 0.
    EXPECT_EQ(Text(grid, CCounterGrid::kColName, 1), "Kanal1");
    EXPECT_EQ(Text(grid, CCounterGrid::kColRange, 0), "8-40k Hz");
    EXPECT_EQ(Text(grid, CCounterGrid::kColMode, 0), "UP/DOWN");
    // The German number locale of the fixture must not reach the grid.
    EXPECT_EQ(Text(grid, CCounterGrid::kColThreshold, 0), "2.4");
    // Code 13 is 13 * 60 / 255 = 3.06 V, shown with one decimal.
    EXPECT_EQ(Text(grid, CCounterGrid::kColThreshold, 2), "3.1");
    EXPECT_EQ(Text(grid, CCounterGrid::kColSupply, 0), "8V");
    EXPECT_EQ(Text(grid, CCounterGrid::kColRate, 0), "10Hz");
    EXPECT_EQ(Text(grid, CCounterGrid::kColOffset, 0), "0.5");
    // Row 1 belongs to the up/down counter of row 0.
    EXPECT_EQ(BackColor(grid, 0, 1), kDisabledCellColor);
    // Row 2 counts frequency, so row 3 is free and has only the shade of an odd row.
    EXPECT_EQ(BackColor(grid, 0, 3), kShadedRowColor);
}

TEST_F(CounterGridTest, ApplyWithoutEditsKeepsTheRecord)
{
    // Compares raw record bytes, so a change to a field that has no column is noticed too.
    const TableBytes before(Live());
    ASSERT_TRUE(transfer->GridToModule(4, index, nullptr));
    // Only the default name shown for channel 1 is new.
    for (const auto& [channel, offset] : before.DiffersFrom(Live()))
        EXPECT_TRUE(channel == 1 && offset < 32) << channel << " " << offset;
    EXPECT_EQ(Live().Channel(1).GetName(), "Kanal1");
    EXPECT_EQ(Live().GetComment(0), "Welle");
}

TEST_F(CounterGridTest, ApplyKeepsOffsetAndScalingToTheLastDigit)
{
    // A two-point scaling result, a sum that needs 17 digits, a small and a long value.
    const double values[] = {0.019073486328125, 0.1 + 0.2, 1e-7, -1234.5678901234567};
    // Even channels take the values as offsets, odd ones take them in reverse as scales. Channel 7
    // thus gets values[0] as its scale, the text checked below.
    for (int n = 0; n < 4; ++n) {
        Live().Channel(2 * n).SetOffset(values[n]);
        Live().Channel(2 * n + 1).SetScale(values[3 - n]);
    }
    // The first grid was filled before the values changed, so a new one is opened. The assignment
    // destroys the old dialog, which is why grid and the global must both be set again.
    host = std::make_unique<GridDialog<CCounterGrid>>(900, 300, false, index);
    grid = host->grid;
    g_pCounterGrid = grid;
    EXPECT_EQ(Text(grid, CCounterGrid::kColScale, 7), "0.019073486328125");
    const TableBytes before(Live());
    ASSERT_TRUE(transfer->GridToModule(4, index, nullptr));
    for (int n = 0; n < 4; ++n) {
        // Exact equality on purpose: one digit lost on the way through the cell text would already
        // differ.
        EXPECT_EQ(Live().Channel(2 * n).GetOffset(), values[n]) << n;
        EXPECT_EQ(Live().Channel(2 * n + 1).GetScale(), values[3 - n]) << n;
    }
    for (const auto& [channel, offset] : before.DiffersFrom(Live()))
        EXPECT_TRUE(channel == 1 && offset < 32) << channel << " " << offset;
}

TEST_F(CounterGridTest, ModeChoiceGreysTheNextRowWithoutRepaint)
{
    // Only row 2 is written, yet the colour of row 3 has to follow, and go back when the mode
    // does.
    Put(grid, CCounterGrid::kColMode, 2, "UP/DOWN");
    EXPECT_EQ(BackColor(grid, 5, 3), kDisabledCellColor);
    Put(grid, CCounterGrid::kColMode, 2, "Frequenz");
    EXPECT_EQ(BackColor(grid, 5, 3), kShadedRowColor);
}

TEST_F(CounterGridTest, OddRowsOfAModuleWithoutPwmOfferOnlyFrequency)
{
    CGridCell cell;
    grid->ReadCellForDisplay(CCounterGrid::kColMode, 0, &cell);
    EXPECT_EQ(platform::FromQString(*cell.GetLabelPtr()), "Frequenz\nUP/DOWN\n");
    grid->ReadCellForDisplay(CCounterGrid::kColMode, 1, &cell);
    EXPECT_EQ(platform::FromQString(*cell.GetLabelPtr()), "Frequenz\n");
}

TEST_F(CounterGridTest, CopyToAllRowsSkipsRowsWithoutUpDown)
{
    // Row 0 holds UP/DOWN, which odd rows do not offer; they must keep frequency, mode 0, instead
    // of taking the copied text.
    Command(grid, CCounterGrid::kColMode, 0, ID_GRID_COPY_TO_ALL);
    ASSERT_TRUE(transfer->GridToModule(4, index, nullptr));
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ((Live().Channel(n).GetFlags() >> 1) & 3, (n % 2 == 0) ? 1 : 0) << n;
        EXPECT_EQ(Text(grid, CCounterGrid::kColMode, n), n % 2 == 0 ? "UP/DOWN" : "Frequenz") << n;
    }
}

TEST_F(CounterGridTest, ModeThresholdAndSupplyReachTheRecord)
{
    Put(grid, CCounterGrid::kColMode, 2, "PWM"); // not offered, but a stored text counts
    struct Case {
        const char* threshold;
        uint8_t code;
    };
    // Each code is the threshold divided by 60/255 V and rounded: 2.5 gives 10.6, so 11; 1 gives
    // 4.25, so 4; 0.2 gives 0.85, so 1; 60 gives 255, the largest value of the byte.
    for (const Case& c : {Case{"2.5", 11}, Case{"1", 4}, Case{"0.2", 1}, Case{"60", 255}}) {
        Put(grid, CCounterGrid::kColThreshold, 2, c.threshold);
        ASSERT_TRUE(transfer->GridToModule(4, index, nullptr));
        EXPECT_EQ(Live().Channel(2).GetRangeCode(), c.code) << c.threshold;
    }
    // 0x05 is bit 0 for on plus mode 2, PWM, in bits 1 and 2.
    EXPECT_EQ(Live().Channel(2).GetFlags(), 0x05);
    Put(grid, CCounterGrid::kColSupply, 2, "15V");
    Put(grid, CCounterGrid::kColRange, 2, "128-640k Hz");
    ASSERT_TRUE(transfer->GridToModule(4, index, nullptr));
    EXPECT_EQ(Live().Channel(2).GetSensorSupply(), 150);
    EXPECT_EQ(Live().Channel(2).GetInputMode(), 7);
}

// Threshold entries: a German message for each refusal, the old text stays.
struct ThresholdCase {
    const char* text;
    bool accepted;
    // String resource of the expected refusal; 0 in accepted cases, where it is not read.
    uint32_t message;
};

class CounterThresholdTest : public CounterGridTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(CounterThresholdTest, RangeAndCommaAreChecked)
{
    const ThresholdCase& c = GetParam();
    EXPECT_EQ(Edit(grid, CCounterGrid::kColThreshold, 3, c.text), c.accepted ? 1 : 0);
    if (c.accepted) {
        EXPECT_TRUE(BoxTexts().empty());
        // The cell keeps the text as typed: "60" does not become "60.0".
        EXPECT_EQ(Stored(grid, CCounterGrid::kColThreshold, 3), c.text);
    } else {
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(BoxTexts()[0], platform::LoadStringResource(c.message));
        EXPECT_EQ(Text(grid, CCounterGrid::kColThreshold, 3), "3.1");
    }
}

// Both limits, 0.2 and 60, are themselves allowed. A comma has a message of its own, while text
// that is no number gets the range message.
INSTANTIATE_TEST_SUITE_P(Table, CounterThresholdTest,
                         ::testing::Values(ThresholdCase{"0.19", false, 61276}, ThresholdCase{"0.2", true, 0},
                                           ThresholdCase{"60", true, 0}, ThresholdCase{"60.01", false, 61276},
                                           ThresholdCase{"2,5", false, 61321}, ThresholdCase{"abc", false, 61276}));

class CounterPwmTest : public CounterGridTest {
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which creates the module from it.
        designation = "Wembrok4 HP";
        CounterGridTest::SetUp();
    }
};

TEST_F(CounterPwmTest, FourChannelModuleOffersPwmEverywhereAndHighSupplies)
{
    EXPECT_EQ(grid->GetRowCount(), 4);
    CGridCell cell;
    // Row 1 is odd, so it has no UP/DOWN, but unlike on the eight-channel module it does offer
    // PWM.
    grid->ReadCellForDisplay(CCounterGrid::kColMode, 1, &cell);
    EXPECT_EQ(platform::FromQString(*cell.GetLabelPtr()), "Frequenz\nPWM\n");
    grid->ReadCellForDisplay(CCounterGrid::kColSupply, 0, &cell);
    EXPECT_EQ(platform::FromQString(*cell.GetLabelPtr()), "AUS\n5V\n8V\n10V\n12V\n15V\n20V\n");
}

} // namespace
