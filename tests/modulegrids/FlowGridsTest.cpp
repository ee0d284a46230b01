/*
 * Exercises the flow-rate channel grid and the grid holding the points of one characteristic, each
 * hosted in a test dialog. The flow tests prepare a channel record and a table of characteristic
 * headers, open the grid on them, change cells as text, apply, and read the record back. Apply
 * hands over no grid; Open publishes it through g_pFlowRateGrid, so Open has to come first. The
 * characteristic tests need no module: they fill five rows and check order and numbering after
 * heading clicks and row commands.
 */
#include <gtest/gtest.h>

#include "modulegrids/ChannelGridTestSupport.h"
#include "modulegrids/CharacteristicGrid.h"
#include "modulegrids/FlowRateGrid.h"

using namespace gridtest;

namespace {

class FlowGridTest : public ModuleGridFixture {
protected:
    void SetUp() override
    {
        ModuleGridFixture::SetUp();
        index = AddSelectedModule(shell, "FlowRate", kProtocolXcp);
        CModuleChannel& ch = Live().Channel(0);
        ch.SetName("Durchfluss");
        ch.SetCanId(0x200);
        ch.SetSampleRateCode(5);
        // The range code is the index of the chosen characteristic, so headers[3] supplies label,
        // date and range of row 0.
        ch.SetRangeCode(3);
        ch.SetUnit("l/min");
        ch.SetScale(60000);
        // Each header differs by k, so a wrong index shows up in the texts: k = 3 gives T3,
        // viscosity 4.50, date 20260103 and full scale 0.001 * 4 = 0.004.
        for (int k = 0; k < FlowCharacteristicHeader::kCount; ++k) {
            headers[k].pointCount = 12;
            headers[k].serialText = "T" + std::to_string(k);
            headers[k].viscosity = 1.5f + k;
            headers[k].additionalInfo = "Wasser";
            headers[k].calibrationDate = "2026010" + std::to_string(k);
            headers[k].SetFullScaleFloat(0.001f * (k + 1));
        }
    }
    void TearDown() override
    {
        // The global is cleared before the dialog destroys the grid, so it is not left pointing at
        // a dead object when the next test starts.
        g_pFlowRateGrid = nullptr;
        host.reset();
        ModuleGridFixture::TearDown();
    }
    void Open(bool withTable = true)
    {
        // The old dialog goes first; make_unique alone would build the second grid while the first
        // still existed.
        host.reset();
        host = std::make_unique<GridDialog<HostedFlowGrid>>(900, 80, false, index);
        grid = host->grid;
        g_pFlowRateGrid = grid;
        if (withTable)
            grid->SetCharacteristicTable(headers);
        grid->UpdateCharacteristicColumn();
    }
    CModuleChannelTable& Live() { return Module(index)->ChannelTable(); }
    // ASSERT_TRUE returns only from Apply; after a failed transfer the calling test still runs its
    // next line.
    void Apply() { ASSERT_TRUE(transfer->GridToModule(14, index, nullptr)); }

    // The grid's kind is fixed at construction; the dialog builds it with the module's kind.
    struct HostedFlowGrid : CFlowRateGrid {
        explicit HostedFlowGrid(int module) : CFlowRateGrid(module, s_kind) {}
    };
    // Static because GridDialog builds the grid from the module number alone. The value survives
    // from test to test, so a test sets it before Open instead of relying on the initial value.
    static inline int s_kind = CFlowRateGrid::kFlowRate;

    FlowCharacteristicHeader headers[FlowCharacteristicHeader::kCount];
    int index = -1;
    std::unique_ptr<GridDialog<HostedFlowGrid>> host;
    CFlowRateGrid* grid = nullptr;
};

TEST_F(FlowGridTest, FillShowsTheChannelAndTheChosenCharacteristic)
{
    s_kind = CFlowRateGrid::kFlowRate;
    Open();
    EXPECT_EQ(Text(grid, CFlowRateGrid::kColName, 0), "Durchfluss");
    EXPECT_EQ(Text(grid, CFlowRateGrid::kColRate, 0), "20Hz");
    EXPECT_EQ(Text(grid, CFlowRateGrid::kColCharacteristic, 0), "SN:T3 - 4.50 [Wasser]");
    EXPECT_EQ(Text(grid, CFlowRateGrid::kColDate, 0), "20260103");
    EXPECT_EQ(Text(grid, CFlowRateGrid::kColRange, 0), "240.00"); // 0.004 m^3/s in l/min
    EXPECT_EQ(Text(grid, CFlowRateGrid::kColCutOff, 0), "0.6s");
}

TEST_F(FlowGridTest, ApplyWithoutEditsKeepsTheRecord)
{
    s_kind = CFlowRateGrid::kFlowRate;
    Open();
    // Comparing the stored bytes also catches a value that changed slightly on its way through the
    // cell text.
    const TableBytes before(Live());
    Apply();
    EXPECT_TRUE(before.DiffersFrom(Live()).empty());
}

TEST_F(FlowGridTest, EqualLabelsKeepTheStoredCharacteristic)
{
    s_kind = CFlowRateGrid::kFlowRate;
    // Characteristics 1 and 3 now carry the same label, so a search by text alone would stop at 1.
    // The unedited cell has to keep the stored 3.
    headers[1].pointCount = FlowCharacteristicHeader::kEmpty;
    headers[3].pointCount = FlowCharacteristicHeader::kEmpty;
    Open();
    EXPECT_EQ(Text(grid, CFlowRateGrid::kColCharacteristic, 0), "- leer -");
    Apply();
    EXPECT_EQ(Live().Channel(0).GetRangeCode(), 3);
    // Another characteristic chosen by its label.
    Put(grid, CFlowRateGrid::kColCharacteristic, 0, "SN:T4 - 5.50 [Wasser]");
    Apply();
    EXPECT_EQ(Live().Channel(0).GetRangeCode(), 4);
    // A label none has gives the first.
    Put(grid, CFlowRateGrid::kColCharacteristic, 0, "Kennlinie 9");
    Apply();
    EXPECT_EQ(Live().Channel(0).GetRangeCode(), 0);
}

TEST_F(FlowGridTest, WithoutCharacteristicsNothingIsLabelledAndTheChoiceStays)
{
    s_kind = CFlowRateGrid::kFlowRate;
    // Without a table there is no label to match, and Apply must leave the range code alone
    // instead of falling back to 0.
    Open(false);
    EXPECT_EQ(Text(grid, CFlowRateGrid::kColRange, 0), "");
    EXPECT_EQ(grid->GetCharacteristicLabel(0), "");
    Apply();
    EXPECT_EQ(Live().Channel(0).GetRangeCode(), 3);
}

TEST_F(FlowGridTest, UnitSetsTheScalingInAnyLocale)
{
    s_kind = CFlowRateGrid::kFlowRate;
    Open();
    struct Case {
        const char* unit;
        double scale;
    };
    for (const Case& c : {Case{"gal/min", 15850.3}, Case{"l/s", 1000}, Case{"l/h", 3600000}, Case{"m^3/s", 1}}) {
        Put(grid, CFlowRateGrid::kColUnit, 0, c.unit);
        Apply();
        EXPECT_EQ(Live().Channel(0).GetUnit(), c.unit);
        EXPECT_DOUBLE_EQ(Live().Channel(0).GetScale(), c.scale) << c.unit;
    }
    // An empty unit cell empties the unit and keeps the scaling.
    Put(grid, CFlowRateGrid::kColUnit, 0, "");
    Apply();
    EXPECT_EQ(Live().Channel(0).GetUnit(), "");
    // The 1 is left over from m^3/s, the last case of the loop, so this expectation depends on the
    // order of the cases.
    EXPECT_DOUBLE_EQ(Live().Channel(0).GetScale(), 1);
}

TEST_F(FlowGridTest, FlowSensorRangeFollowsTheChannelUnit)
{
    s_kind = CFlowRateGrid::kFlowSensor;
    // Here the full scale counts in l/min: 120 l/min is 120 / 60 = 2 l/s and 120 * 60 = 7200 l/h.
    // The label takes serialNumber, not the serialText "T3" from SetUp.
    headers[3].fullScale = 120;
    headers[3].serialNumber = 4711;
    struct Case {
        const char* unit;
        const char* range;
    };
    for (const Case& c : {Case{"l/s", "2.00"}, Case{"l/h", "7200.00"}, Case{"l/min", "120.00"}}) {
        Live().Channel(0).SetUnit(c.unit);
        // The grid is reopened for each unit, since the unit is changed in the record and not in a
        // cell.
        Open();
        EXPECT_EQ(Text(grid, CFlowRateGrid::kColCharacteristic, 0), "SN:4711 - 4.50 [Wasser]");
        EXPECT_EQ(Text(grid, CFlowRateGrid::kColRange, 0), c.range) << c.unit;
    }
}

TEST_F(FlowGridTest, ClockHidesTheCharacteristicColumns)
{
    s_kind = CFlowRateGrid::kClock;
    Open();
    // The loop relies on the hidden columns lying next to each other, from the characteristic to
    // the date.
    for (int32_t col = CFlowRateGrid::kColCharacteristic; col <= CFlowRateGrid::kColDate; ++col)
        EXPECT_EQ(grid->GetColumnWidth(col), 0) << col;
    EXPECT_EQ(Text(grid, CFlowRateGrid::kColRange, 0), "");
}

TEST_F(FlowGridTest, EmptyNameBecomesKanal0InTheRecord)
{
    Live().Channel(0).SetName("");
    s_kind = CFlowRateGrid::kFlowRate;
    Open();
    // There is no Apply here: opening the grid is enough to write the default name into the
    // record.
    EXPECT_EQ(Live().Channel(0).GetName(), "Kanal0");
}

// ---- points of a characteristic ----

class CharacteristicGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Column 1 falls from 10 to 6, while column 2 reads 10, 6, 7, 8, 9. The leading "10"
        // separates the two sort orders: as text it comes before "6", as a number it comes last.
        for (int r = 0; r < 5; ++r) {
            host.grid->AppendRow();
            Put(host.grid, 1, r, std::to_string(10 - r));
            Put(host.grid, 2, r, r == 0 ? "10" : std::to_string(r + 5));
        }
        host.grid->Renumber();
    }
    std::vector<std::string> Column(int32_t col)
    {
        std::vector<std::string> texts;
        for (int32_t r = 0; r < host.grid->GetRowCount(); ++r)
            texts.push_back(Text(host.grid, col, r));
        return texts;
    }
    // Fixes the mode at 1, so that GridDialog can build the grid without arguments.
    struct ModeOne : CCharacteristicGrid {
        ModeOne() : CCharacteristicGrid(1) {}
    };
    GridDialog<ModeOne> host{300, 200, false};
};

TEST_F(CharacteristicGridTest, HeadingsByMode)
{
    EXPECT_EQ(Text(host.grid, 1, -1), "Flow_Vol_Rate[l/min]");
    EXPECT_EQ(Text(host.grid, 2, -1), "Flow_Freq[Hz]");
}

TEST_F(CharacteristicGridTest, SortsByNumberOnTheFrequencyHeading)
{
    // A click on the heading of column 0 must leave the order as it is; only then is column 2
    // clicked.
    static_cast<CCellGrid*>(host.grid)->OnColumnHeadingLButton(0, -1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"10", "6", "7", "8", "9"}));
    static_cast<CCellGrid*>(host.grid)->OnColumnHeadingLButton(2, -1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"6", "7", "8", "9", "10"}));
}

TEST_F(CharacteristicGridTest, DeleteAndInsertRenumber)
{
    Command(host.grid, 1, 2, CCharacteristicGrid::ID_DELETE_ROW);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"10", "9", "7", "6"}));
    // The new row takes index 1 and pushes "9" down; its flow cell stays empty, but it is numbered
    // like the others.
    Command(host.grid, 1, 1, CCharacteristicGrid::ID_INSERT_ROW);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"10", "", "9", "7", "6"}));
}

TEST_F(CharacteristicGridTest, CommandsOutsideTheRowsChangeNothing)
{
    // -1 is the heading row and 5 is one past the last of the five rows.
    for (int32_t row : {-1, 5}) {
        Command(host.grid, 1, row, CCharacteristicGrid::ID_DELETE_ROW);
        Command(host.grid, 1, row, CCharacteristicGrid::ID_INSERT_ROW);
    }
    EXPECT_EQ(host.grid->GetRowCount(), 5);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"10", "9", "8", "7", "6"}));
}

} // namespace
