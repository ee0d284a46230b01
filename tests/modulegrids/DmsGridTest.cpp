/*
 * Tests the strain-gauge grid in both directions: known codes are put into a module record, the
 * grid is built from it and its cell texts are checked, then cells are changed and the transfer
 * writes them back for a second look at the record. GridToModule is given no grid, so the fixtures
 * that use it keep g_pDmsGrid pointing at the current one. CCP and XCP modules have separate
 * fixtures because filter, supply and range are coded differently. The read tests run against a
 * simulated module and also check that the receive thread ends with the dialog.
 */
#include <gtest/gtest.h>

#include "bus/ReceiveThread.h"
#include "bus/modulebus/ModuleBusFixture.h"
#include "modulegrids/ChannelGridTestSupport.h"
#include "modulegrids/DmsGrid.h"

using namespace gridtest;

namespace {

// Fixture for an eight-channel CCP module. The designation and protocol are members so that a
// derived fixture can change them before it calls this SetUp.
class DmsGridTest : public ModuleGridFixture {
protected:
    void SetUp() override
    {
        ModuleGridFixture::SetUp();
        index = AddSelectedModule(shell, designation, protocol);
        CModuleChannelTable& t = Module(index)->ChannelTable();
        for (int n = 0; n < 8; ++n) {
            CModuleChannel& ch = t.Channel(n);
            ch.SetName("Dehnung" + std::to_string(n));
            // Bits 1 to 3 hold the auto-zero mode, here 1, which the grid shows as "Init". Channel
            // 1 also gets 0x10, the half bridge flag.
            ch.SetFlags(static_cast<uint8_t>(1 | (1 << 1) | (n == 1 ? 0x10 : 0) | (n == 2 ? 0x20 : 0)));
            ch.SetRangeCode(100);
            // On a CCP module the input mode is the filter code: 5 shows as 10Hz, 0 as 1Hz and
            // 0xFF as 0Hz.
            ch.SetInputMode(n == 0 ? 5 : (n == 3 ? 0xFF : 0));
            ch.SetSensorSupply(50);
            ch.SetSampleRateCode(3);
            ch.SetUnit("um/m");
            ch.SetScale(0.25);
            // The zero is stored with a bias of 0x8000. Channel 2 holds 32768 - 200 = 32568 and
            // its cell shows -200.
            t.SetAutoZeroMode(n, 0x8000 - 100 * n);
        }
        // Built after the channels are set, because the grid takes its texts from the record when
        // it is made.
        host = std::make_unique<GridDialog<CDmsGrid>>(1000, 300, false, index);
        grid = host->grid;
        g_pDmsGrid = grid;
    }
    void TearDown() override
    {
        // Cleared before the dialog goes, so that the global is not left pointing at a destroyed
        // grid.
        g_pDmsGrid = nullptr;
        host.reset();
        ModuleGridFixture::TearDown();
    }
    CModuleChannelTable& Live() { return Module(index)->ChannelTable(); }
    // Writes the grid into the record. A failed ASSERT here leaves this helper only; the calling
    // test runs on.
    void Apply() { ASSERT_TRUE(transfer->GridToModule(8, index, nullptr)); }

    std::string designation = "DMS8";
    int32_t protocol = kProtocolCcp;
    int index = -1;
    std::unique_ptr<GridDialog<CDmsGrid>> host;
    CDmsGrid* grid = nullptr;
};

TEST_F(DmsGridTest, FillShowsRangeFilterAndZero)
{
    EXPECT_FALSE(grid->IsXcp());
    EXPECT_EQ(Text(grid, CDmsGrid::kColRange, 0), "+-100mV");
    EXPECT_EQ(Text(grid, CDmsGrid::kColFilter, 0), "10Hz");
    EXPECT_EQ(Text(grid, CDmsGrid::kColFilter, 1), "1Hz");
    EXPECT_EQ(Text(grid, CDmsGrid::kColFilter, 3), "0Hz");
    EXPECT_EQ(Text(grid, CDmsGrid::kColZero, 2), "-200");
    EXPECT_EQ(Text(grid, CDmsGrid::kColBridge, 1), "Halb");
    EXPECT_EQ(Text(grid, CDmsGrid::kColAutoZero, 0), "Init");
    EXPECT_EQ(Text(grid, CDmsGrid::kColSupply, 0), "5V");
    // The zero cell is greyed while the mode is "Init"; a test below opens it by choosing another
    // mode.
    EXPECT_EQ(BackColor(grid, CDmsGrid::kColZero, 0), kDisabledCellColor);
}

TEST_F(DmsGridTest, ApplyWithoutEditsKeepsTheRecord)
{
    // The snapshot compares whole records, so a field that the text conversion alters is noticed
    // even if no test names it.
    const TableBytes before(Live());
    Apply();
    EXPECT_TRUE(before.DiffersFrom(Live()).empty());
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(Live().GetAutoZeroMode(n), 0x8000 - 100 * n);
}

// Offset and scale go back to the record through their cell texts, so a text with too few digits
// would change the stored double. The byte comparison allows no tolerance.
TEST_F(DmsGridTest, ApplyKeepsOffsetAndScalingToTheLastDigit)
{
    // A two-point scaling result, a sum that needs 17 digits, a small and a long value.
    const double values[] = {0.019073486328125, 0.1 + 0.2, 1e-7, -1234.5678901234567};
    for (int n = 0; n < 4; ++n) {
        Live().Channel(n).SetOffset(values[n]);
        // The scales take the values in reverse order, so channel 7 gets values[0], the text
        // checked below.
        Live().Channel(n + 4).SetScale(values[3 - n]);
    }
    // The grid made in SetUp still shows the old record. The assignment destroys it, so both
    // pointers have to be set again before Apply.
    host = std::make_unique<GridDialog<CDmsGrid>>(1000, 300, false, index);
    grid = host->grid;
    g_pDmsGrid = grid;
    EXPECT_EQ(Text(grid, CDmsGrid::kColScale, 7), "0.019073486328125");
    const TableBytes before(Live());
    Apply();
    EXPECT_TRUE(before.DiffersFrom(Live()).empty());
}

TEST_F(DmsGridTest, TypedRangeAndFilterCountWithoutRepaint)
{
    // Put writes the cell without the edit check. Range and filter are understood with or without
    // their unit, and the transfer has to read the texts as they stand.
    Put(grid, CDmsGrid::kColRange, 0, "150");
    Put(grid, CDmsGrid::kColFilter, 0, "10");
    Put(grid, CDmsGrid::kColFilter, 1, "7");
    Put(grid, CDmsGrid::kColRange, 2, "+-200mV");
    Apply();
    EXPECT_EQ(Live().Channel(0).GetRangeCode(), 150);
    EXPECT_EQ(Live().Channel(0).GetInputMode(), 5);
    EXPECT_EQ(Live().Channel(1).GetInputMode(), 4); // 7 Hz is taken as 8 Hz
    // The cell is corrected along with the record, so the user sees the filter that was really
    // stored.
    EXPECT_EQ(Stored(grid, CDmsGrid::kColFilter, 1), "8Hz");
    EXPECT_EQ(Live().Channel(2).GetRangeCode(), 200);
}

TEST_F(DmsGridTest, ManualModeOpensTheZeroCellAndTheZeroIsStoredWithItsBias)
{
    // String 61337 is the text of the mode stored as 4. Writing it is enough to open the zero cell
    // of that row.
    Put(grid, CDmsGrid::kColAutoZero, 4, GridStringBytes(61337));
    EXPECT_EQ(BackColor(grid, CDmsGrid::kColZero, 4), kUnshadedRowColor);
    EXPECT_EQ(Edit(grid, CDmsGrid::kColZero, 4, "-100"), 1);
    Apply();
    // 32768 - 100 = 32668, the typed zero plus the bias.
    EXPECT_EQ(Live().GetAutoZeroMode(4), 32668);
    EXPECT_EQ((Live().Channel(4).GetFlags() >> 1) & 7, 4);
}

struct ZeroCase {
    const char* text;
    bool accepted;
};

class DmsZeroTest : public DmsGridTest, public ::testing::WithParamInterface<ZeroCase> {};

// With the bias of 32768 added, -32768 becomes 0 and 32767 becomes 65535, the ends of a 16-bit
// word; one step further on either side is refused. A refusal shows one box and keeps the -100
// that the fixture gave channel 1.
TEST_P(DmsZeroTest, ZeroValueMustFitSixteenBits)
{
    Put(grid, CDmsGrid::kColAutoZero, 1, GridStringBytes(61337));
    EXPECT_EQ(Edit(grid, CDmsGrid::kColZero, 1, GetParam().text), GetParam().accepted ? 1 : 0);
    EXPECT_EQ(BoxTexts().size(), GetParam().accepted ? 0u : 1u);
    EXPECT_EQ(Stored(grid, CDmsGrid::kColZero, 1), GetParam().accepted ? GetParam().text : "-100");
}

INSTANTIATE_TEST_SUITE_P(Table, DmsZeroTest,
                         ::testing::Values(ZeroCase{"-32769", false}, ZeroCase{"-32768", true}, ZeroCase{"32767", true},
                                           ZeroCase{"32768", false}, ZeroCase{"1,5", false}));

TEST_F(DmsGridTest, RangeAndFilterEntriesAreChecked)
{
    // Refused entries return 0 and leave the cell alone. An accepted one is rewritten in the
    // list's form, so "50" becomes "+-50mV".
    EXPECT_EQ(Edit(grid, CDmsGrid::kColRange, 0, "0"), 0);
    EXPECT_EQ(Edit(grid, CDmsGrid::kColRange, 0, "201"), 0);
    EXPECT_EQ(Edit(grid, CDmsGrid::kColFilter, 0, "401"), 0);
    EXPECT_EQ(Edit(grid, CDmsGrid::kColRange, 0, "50"), 1);
    EXPECT_EQ(Text(grid, CDmsGrid::kColRange, 0), "+-50mV");
    const auto boxes = BoxTexts();
    // Three refusals give three boxes and the accepted 50 adds none. Box 0 belongs to the range
    // column, box 2 to the filter column.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], platform::LoadStringResource(61267));
    EXPECT_EQ(boxes[2], platform::LoadStringResource(61274));
}

// A strain-gauge module whose designation also names a sensor has the sensor
// type code; its grid still goes into its own working copy, which writing
// and the two-point scaling read.
class SensorDmsGridTest : public DmsGridTest {
protected:
    void SetUp() override
    {
        designation = "SensorDMS8";
        DmsGridTest::SetUp();
    }
};

TEST_F(SensorDmsGridTest, WorkingCopyFollowsTheGrid)
{
    ASSERT_EQ(Module(index)->GetTypeCode(), 6);
    grid->SetCellText(CDmsGrid::kColName, 0, QStringLiteral("Kraft"));
    grid->SetCellText(CDmsGrid::kColScale, 0, QStringLiteral("0.5"));
    // SetCellText changes the cells only; the working copy follows when the grid is stored into
    // it.
    ASSERT_TRUE(grid->StoreToWorkingCopy());
    const CModuleChannel& ch = grid->GetWorkingCopy()->ChannelTable().Channel(0);
    EXPECT_EQ(ch.GetName(), "Kraft");
    EXPECT_EQ(ch.GetScale(), 0.5);
}

// Fixture for the XCP form, where 0x10 in the input mode marks a strain-gauge channel and channel
// 1 is left analog to show the difference.
class XcpDmsGridTest : public DmsGridTest {
protected:
    void SetUp() override
    {
        designation = "VOSK_DMS8";
        protocol = kProtocolXcp;
        // Calls the base fixture directly, as DmsGridTest::SetUp would fill the channels with CCP
        // codes. TearDown is still inherited from DmsGridTest.
        ModuleGridFixture::SetUp();
        index = AddSelectedModule(shell, designation, protocol);
        CModuleChannelTable& t = Module(index)->ChannelTable();
        for (int n = 0; n < 8; ++n) {
            t.Channel(n).SetName("K" + std::to_string(n));
            t.Channel(n).SetInputMode(n == 1 ? 0 : 0x10); // channel 1 analog, the others DMS
            // The supply is held in tenths of a volt, 50 being 5V. Channel 0 starts without one,
            // which a strain-gauge channel does not allow.
            t.Channel(n).SetSensorSupply(n == 0 ? 0 : 50);
            t.Channel(n).SetRangeCode(n == 1 ? 255 : 5);
            t.Channel(n).SetFlags(n == 1 ? 0x11 : 0x01); // a half bridge on the analog channel
        }
        host = std::make_unique<GridDialog<CDmsGrid>>(1000, 300, false, index);
        grid = host->grid;
        g_pDmsGrid = grid;
    }
};

TEST_F(XcpDmsGridTest, DmsChannelWithoutSupplyGetsOneAndKeepsItsRange)
{
    ASSERT_TRUE(grid->IsXcp());
    EXPECT_EQ(Text(grid, CDmsGrid::kColSupply, 0), "1,25V");
    // Range code 5 stands for 5 mV and the text divides it by the supply: 5 / 1.25 = 4.0 mV/V
    // here, 5 / 5 = 1.0 mV/V on channel 2.
    EXPECT_EQ(Text(grid, CDmsGrid::kColRange, 0), "4.0 mV/V");
    EXPECT_EQ(Text(grid, CDmsGrid::kColRange, 2), "1.0 mV/V");
    EXPECT_EQ(Text(grid, CDmsGrid::kColRange, 1), "40V");
    EXPECT_EQ(Text(grid, CDmsGrid::kColBridge, 1), "Voll");
    Apply();
    // 1,25V is stored as 12, since the tenths have no room for the last digit.
    EXPECT_EQ(Live().Channel(0).GetSensorSupply(), 12);
    EXPECT_EQ(Live().Channel(0).GetRangeCode(), 5);
    EXPECT_EQ(Live().Channel(1).GetRangeCode(), 255);
    // The half bridge flag makes no sense on the analog channel: the grid shows "Voll" and the
    // transfer clears the bit.
    EXPECT_EQ(Live().Channel(1).GetFlags() & 0x10, 0);
    EXPECT_EQ(Live().Channel(2).GetInputMode() & 0x10, 0x10);
}

TEST_F(XcpDmsGridTest, SupplyChoiceKeepsTheRangeCode)
{
    // "2,5V" is entry 1 of a DMS channel's list (no "AUS").
    static_cast<CCellGrid*>(grid)->OnCellTypeEvent(1, CDmsGrid::kColSupply, 2, CCellGrid::EvListSelChanged, 1);
    Put(grid, CDmsGrid::kColSupply, 2, "2,5V");
    // The code stays 5 while the text follows the new supply: 5 mV / 2.5 V = 2.0 mV/V.
    EXPECT_EQ(Text(grid, CDmsGrid::kColRange, 2), "2.0 mV/V");
    Put(grid, CDmsGrid::kColRange, 2, "800.0 mV/V");
    Apply();
    EXPECT_EQ(Live().Channel(2).GetSensorSupply(), 25);
    // 800.0 mV/V at 2.5 V is 2000 mV, which has the code 254.
    EXPECT_EQ(Live().Channel(2).GetRangeCode(), 254);
}

TEST_F(XcpDmsGridTest, UnknownRangeTextLeavesTheRange)
{
    // A text that matches no range is passed over by the transfer, and the code from the record
    // stays.
    Put(grid, CDmsGrid::kColRange, 3, "nichts");
    Apply();
    EXPECT_EQ(Live().Channel(3).GetRangeCode(), 5);
}

TEST_F(XcpDmsGridTest, CopyToAllRowsSkipsValuesAChannelDoesNotAllow)
{
    // Copying checks each target row by itself. The analog channel 1 refuses "Halb" while channel
    // 2 takes it.
    Put(grid, CDmsGrid::kColBridge, 0, "Halb");
    Command(grid, CDmsGrid::kColBridge, 0, ID_GRID_COPY_TO_ALL);
    EXPECT_EQ(Text(grid, CDmsGrid::kColBridge, 1), "Voll");
    EXPECT_EQ(Text(grid, CDmsGrid::kColBridge, 2), "Halb");
    Command(grid, CDmsGrid::kColSupply, 1, ID_GRID_COPY_TO_ALL); // "5V" from the analog channel
    Put(grid, CDmsGrid::kColSupply, 1, "AUS");
    Command(grid, CDmsGrid::kColSupply, 1, ID_GRID_COPY_TO_ALL);
    // The first copy raised channel 0 from 1,25V to 5V. The second, "AUS", is not in a
    // strain-gauge channel's list and leaves it.
    EXPECT_EQ(Text(grid, CDmsGrid::kColSupply, 0), "5V");
}

// Zero values read from a simulated module over CCP.
class DmsReadTest : public ModuleBusFixture {
protected:
    static constexpr int32_t kSerial = 612;
    void SetUp() override
    {
        ModuleBusFixture::SetUp();
        index = AddRecord(kSerial, Designation());
        shell.selectedModule = index;
        sim = &AddSim(kSerial, Designation());
        // Query 0x50 + r answers for channel r with the biased zero. Channel 3 sends 0x8000 + 25,
        // so its cell has to become 25.
        for (uint16_t r = 0; r < 8; ++r)
            sim->memory->SetQueryAnswer(static_cast<uint16_t>(0x50 + r), static_cast<uint16_t>(0x8000 + 10 * r - 5));
        host = std::make_unique<GridDialog<CDmsGrid>>(1000, 300, false, index);
        grid = host->grid;
        // 77 is not of the form 10 * r - 5, so a cell still showing it was not read.
        for (int r = 0; r < 8; ++r)
            Put(grid, CDmsGrid::kColZero, r, "77");
        prompts.Clear();
    }
    void TearDown() override
    {
        // The dialog has to go first: the receive thread outlives single reads and ends with it.
        host.reset();
        EXPECT_FALSE(IsReceiveThreadAlive());
        ModuleBusFixture::TearDown();
    }

    // Virtual so that a derived fixture can rename both the record and the simulated module; SetUp
    // runs after construction, so the override is in force.
    virtual const char* Designation() const { return "DMS8"; }

    int index = -1;
    Sim* sim = nullptr;
    std::unique_ptr<GridDialog<CDmsGrid>> host;
    CDmsGrid* grid = nullptr;
};

TEST_F(DmsReadTest, ReadOneAndAllFromAnAnsweringModule)
{
    Command(grid, CDmsGrid::kColZero, 3, ID_GRID_READ);
    EXPECT_EQ(Stored(grid, CDmsGrid::kColZero, 3), "25");
    EXPECT_EQ(Stored(grid, CDmsGrid::kColZero, 2), "77");
    EXPECT_TRUE(IsReceiveThreadAlive());
    Command(grid, CDmsGrid::kColZero, 0, ID_GRID_READ_ALL);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(Stored(grid, CDmsGrid::kColZero, r), std::to_string(10 * r - 5)) << r;
    EXPECT_TRUE(BoxTexts().empty());
    // The command words are cleared after the reads.
    EXPECT_EQ(sim->Mem().Read32(sim->H() + 70), 0u);
    EXPECT_EQ(sim->Mem().Read32(sim->H() + 72), 0u);
    EXPECT_EQ(sim->memory->Commands().size(), 9u); // 1 + 8 queries, the clearing raises no flag
    EXPECT_TRUE(IsReceiveThreadAlive());
    EXPECT_EQ(MeasuredModuleIndex(), -1); // the working copy is measured, not the record
}

// A designation holding two counts reads every channel its record and grid
// have: the largest count it names, not the first digit found.
class DmsReadTwoCountsTest : public DmsReadTest {
protected:
    const char* Designation() const override { return "DMS48"; }
};

TEST_F(DmsReadTwoCountsTest, ReadAllReadsTheEightChannels)
{
    ASSERT_EQ(grid->GetRowCount(), 8);
    Command(grid, CDmsGrid::kColZero, 0, ID_GRID_READ_ALL);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(Stored(grid, CDmsGrid::kColZero, r), std::to_string(10 * r - 5)) << r;
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(DmsReadTest, SilentModuleStopsTheLoopAtTheFirstFailure)
{
    sim->module->Faults().silent = true;
    Command(grid, CDmsGrid::kColZero, 0, ID_GRID_READ_ALL);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(Stored(grid, CDmsGrid::kColZero, r), "77") << r;
    // A second CONNECT would mean that the loop went on to the next channel after the failure.
    EXPECT_EQ(Count(*sim, 0x01), 1); // one CONNECT, no further tries
    EXPECT_FALSE(BoxTexts().empty());
    EXPECT_TRUE(IsReceiveThreadAlive());
}

TEST_F(DmsReadTest, ModuleFallingSilentKeepsWhatWasRead)
{
    // The module answers channel 0 and goes silent when the query for channel 1 arrives. Row 0
    // keeps its new value, -5, and the rows after the failed one are not tried.
    sim->memory->SetCommandHook([this](sim::SimModuleMemory&, const sim::SimCommand& c) {
        if (c.command == 0x51)
            sim->module->Faults().silent = true;
    });
    Command(grid, CDmsGrid::kColZero, 0, ID_GRID_READ_ALL);
    EXPECT_EQ(Stored(grid, CDmsGrid::kColZero, 0), "-5");
    EXPECT_EQ(Stored(grid, CDmsGrid::kColZero, 2), "77");
    EXPECT_EQ(Stored(grid, CDmsGrid::kColZero, 7), "77");
    EXPECT_TRUE(IsReceiveThreadAlive());
}

} // namespace
