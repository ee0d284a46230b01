// The counter table of the second-family analog modules: its fill, the row
// rules of the counter types, the checks of the counter parameters, and the
// transfer together with the analog grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "model/ExtCounterParams.h"
#include "model/GridCodeTables.h"
#include "model/TextFunctions.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/ChannelGridTestSupport.h"
#include "modulegrids/ExtCounterGrid.h"

namespace {

using namespace gridtest;

// ---- the arithmetic of the counter parameters ----

TEST(ExtCounterParamsTest, LevelsAndThresholds)
{
    // Levels in, thresholds out. The hysteresis is upper - lower and the trigger is lower plus
    // half of it, rounded down: for 1001 and 900, 900 + 50 = 950. Rounding down also holds for
    // negative values: -5 and 6 give -11, half of it is -6, and the trigger is 6 - 6 = 0. The
    // results are 64 bits wide because the difference of two 32-bit levels can reach 4294967295.
    struct Case {
        int32_t upper, lower;
        int64_t trigger, hysteresis;
    };
    const Case shown[] = {{1100, 900, 1000, 200},
                          {1000, -10, 495, 1010},
                          {1001, 900, 950, 101}, // half an odd hysteresis rounded up above the trigger
                          {INT32_MAX, INT32_MIN, -1, int64_t{INT32_MAX} - INT32_MIN},
                          {-5, 6, 0, -11},
                          {-5, 5, 0, -10}};
    for (const Case& c : shown) {
        const CounterThresholds t = ThresholdsOfLevels(c.upper, c.lower);
        EXPECT_EQ(t.trigger, c.trigger) << c.upper << " " << c.lower;
        EXPECT_EQ(t.hysteresis, c.hysteresis) << c.upper << " " << c.lower;
    }
    // The way back: lower is the trigger less half the hysteresis, rounded down, and upper is
    // lower plus the whole hysteresis. For 0 and -11 that is 0 + 6 = 6 and 6 - 11 = -5. A pair is
    // refused when either level leaves the 32-bit range, as INT32_MAX with 2 does, whose upper
    // level would be one too high.
    struct Back {
        int64_t trigger, hysteresis;
        bool ok;
        int32_t upper, lower;
    };
    const Back stored[] = {
        {1000, 200, true, 1100, 900},      {1000, 201, true, 1101, 900}, // an odd hysteresis is kept whole
        {1000, 1, true, 1001, 1000},       {0, -11, true, -5, 6},
        {3000000000, 0, false, 7, 7},      {INT32_MAX, 2, false, 7, 7},
        {INT32_MIN, 2, false, 7, 7},       {INT32_MAX - 1, 2, true, INT32_MAX, INT32_MAX - 2},
        {0, int64_t{1} << 62, false, 7, 7}};
    for (const Back& b : stored) {
        // Both start at 7, so the refused cases also prove that the outputs are left untouched.
        int32_t upper = 7, lower = 7;
        EXPECT_EQ(LevelsOfThresholds(b.trigger, b.hysteresis, upper, lower), b.ok) << b.trigger << " " << b.hysteresis;
        EXPECT_EQ(upper, b.upper) << b.trigger;
        EXPECT_EQ(lower, b.lower) << b.trigger;
    }
}

// Every whole pair gives levels that show it again, and every pair of levels
// a module holds shows a pair that stores them again.
TEST(ExtCounterParamsTest, SplitIsExactBothWays)
{
    // The end values keep 20 away from the limits. A hysteresis of 20 moves a level by 10 at most,
    // so each pair of this loop must be accepted.
    for (int64_t trigger :
         {int64_t{0}, int64_t{1000}, int64_t{-1001}, int64_t{7}, int64_t{INT32_MAX} - 20, int64_t{INT32_MIN} + 20}) {
        for (int64_t hysteresis = -20; hysteresis <= 20; ++hysteresis) {
            int32_t upper = 0, lower = 0;
            ASSERT_TRUE(LevelsOfThresholds(trigger, hysteresis, upper, lower)) << trigger << " " << hysteresis;
            const CounterThresholds shown = ThresholdsOfLevels(upper, lower);
            EXPECT_EQ(shown.trigger, trigger) << hysteresis;
            EXPECT_EQ(shown.hysteresis, hysteresis) << trigger;
        }
    }
    // The pairs include upper below lower and the full span both ways, so the hysteresis may be
    // negative and beyond 32 bits. Each pair has to return to the same two levels.
    for (int32_t upper : {INT32_MAX, INT32_MIN, 0, 1, -1, 1001}) {
        for (int32_t lower : {INT32_MAX, INT32_MIN, 0, 1, -1, 900}) {
            const CounterThresholds shown = ThresholdsOfLevels(upper, lower);
            int32_t up = 7, low = 7;
            ASSERT_TRUE(LevelsOfThresholds(shown.trigger, shown.hysteresis, up, low)) << upper << " " << lower;
            EXPECT_EQ(up, upper) << lower;
            EXPECT_EQ(low, lower) << upper;
        }
    }
}

TEST(ExtCounterParamsTest, WholeNumbers)
{
    // Blanks around the number and a plus sign are accepted. Anything left over after the digits
    // refuses the whole text, so "1e3" is not read as 1. The last entry has twenty digits and does
    // not fit 64 bits.
    const std::pair<const char*, bool> cases[] = {{"12", true},
                                                  {" -7 ", true},
                                                  {"+3", true},
                                                  {"1.5", false},
                                                  {"1e3", false},
                                                  {"1,5", false},
                                                  {"", false},
                                                  {"-", false},
                                                  {"abc", false},
                                                  {"12x", false},
                                                  {"99999999999999999999", false}};
    for (const auto& [text, ok] : cases) {
        int64_t v = 0;
        EXPECT_EQ(ParseWholeNumber(text, v), ok) << text;
    }
    int64_t v = 0;
    ASSERT_TRUE(ParseWholeNumber(" -7 ", v));
    EXPECT_EQ(v, -7);
}

TEST(ExtCounterParamsTest, TypesAndRowCounts)
{
    // The low two bits choose frequency, counter, up/down or PWM. Bit 2 tells 6 from 2 among the
    // up/down types and has no effect on 4, which is a frequency. Bit 3 is the edge, so 0x0B is
    // PWM like 3. With 0x10 set the type is frequency whatever the low bits say, as 0x11 shows.
    const std::pair<uint8_t, int> modes[] = {{0, kCounterFrequency},    {1, kCounterCount},  {2, kCounterUpDownAlt},
                                             {6, kCounterUpDown},       {3, kCounterPwm},    {0x10, kCounterFrequency},
                                             {0x11, kCounterFrequency}, {0x0B, kCounterPwm}, {0x04, kCounterFrequency}};
    for (const auto& [mode, type] : modes)
        EXPECT_EQ(CounterTypeOfMode(mode), type) << int(mode);
    // Text and mode agree with the transfer's counter mode.
    for (uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{6}, uint8_t{3}, uint8_t{8}, uint8_t{9},
                         uint8_t{10}, uint8_t{14}, uint8_t{11}})
        EXPECT_EQ(CounterModeFromTexts(CounterTypeText(CounterTypeOfMode(mode)), CounterEdgeText(mode)), mode)
            << int(mode);
    EXPECT_EQ(CounterEdgeText(8), "L -> H");
    EXPECT_EQ(CounterEdgeText(0), "H -> L");
    // The rows the grid shows are the channels it fills.
    const std::tuple<const char*, int32_t> counts[] = {{"Quvena16", 16}, {"Quvena8", 8},   {"Quvena4", 4},
                                                       {"Quvena", 16},   {"Quvena4x8", 8}, {"Quvena8x4", 8},
                                                       {"Quv4x16", 16},  {"Quvena32", 16}};
    // The largest count in the name decides, wherever it stands, and 16 is both the limit and the
    // answer for a name without a count.
    for (const auto& [d, rows] : counts)
        EXPECT_EQ(ExtCounterRowCount(d), rows) << d;
}

// ---- the grid ----

struct CounterHost : CExtCounterGrid {
    explicit CounterHost(int module) : CExtCounterGrid(module, &Switched, 1366) { g_pExtCounterGrid = this; }
    ~CounterHost() override
    {
        // Only the registered grid clears the pointer, so destroying an older one does not
        // unregister its successor.
        if (g_pExtCounterGrid == this)
            g_pExtCounterGrid = nullptr;
    }
    using CExtCounterGrid::OnCellTypeEvent;
    using CExtCounterGrid::OnPopupMenuCommand;
    static void Switched(intptr_t context, int row, bool on)
    {
        // The context given to the constructor has to come back unchanged with each call.
        EXPECT_EQ(context, 1366);
        calls.emplace_back(row, on);
    }
    // Static because the listener has no object to write to. The list therefore outlives a grid
    // and SetUp has to empty it.
    static inline std::vector<std::pair<int, bool>> calls;
};

// The same grid without a listener and without registering itself, for the test that nobody has to
// be listening.
struct SilentCounterHost : CExtCounterGrid {
    explicit SilentCounterHost(int module) : CExtCounterGrid(module) {}
    using CExtCounterGrid::OnCellTypeEvent;
    using CExtCounterGrid::OnPopupMenuCommand;
};

// The analog grid of the same module. The transfer takes the rows that are not counters from it,
// and up/down counters grey rows in it.
struct AnalogBeside : CAnalogGrid {
    explicit AnalogBeside(int module) : CAnalogGrid(module) { g_pAnalogGrid = this; }
    ~AnalogBeside() override
    {
        if (g_pAnalogGrid == this)
            g_pAnalogGrid = nullptr;
    }
};

class ExtCounterGridTest : public ModuleGridFixture {
protected:
    // A 16-channel second-family analog module: rows 0-7 counters of every
    // type and edge, rows 8-15 analog channels; counter parameters per row.
    void SetUp() override
    {
        ModuleGridFixture::SetUp();
        // Designation, product number and version together have to satisfy both product checks
        // below. The types, columns and lists that the tests expect depend on them.
        index = AddSelectedModule(shell, "VOSK_Quvena16", kProtocolXcp);
        CModule* m = Module(index);
        m->SetProductNumber(731344);
        m->Header().SetVersion(6200);
        ASSERT_TRUE(m->IsXcpAnalogProduct());
        ASSERT_TRUE(m->IsXcpAnalogProductAlt());
        // The configuration owns the module; this is a borrowed pointer to reach its counter
        // parameters.
        vosk = dynamic_cast<CVoskAnalogModule*>(g_pConfiguration->GetVoskModuleList()->GetAt(index));
        ASSERT_NE(vosk, nullptr);
        // The grid needs one parameter record per channel and does not fill with fewer.
        vosk->ChannelParams().resize(16);
        // Filter texts tell the filters apart (the analog grid stores them by text).
        for (size_t i = 0; i < vosk->Filters().size(); ++i)
            vosk->Filters()[i].SetName("F" + std::to_string(i));
        // Low bits for the type, 8 for the edge "L -> H": row 5 has 9 = 1 + 8, a counter on the
        // rising edge. The two up/down modes, 6 and 2, stand on rows 2 and 4, as odd rows do not
        // offer them.
        static constexpr uint8_t kModes[] = {0, 1, 6, 3, 2, 9, 8, 11};
        CModuleChannelTable& t = m->ChannelTable();
        for (int n = 0; n < 16; ++n) {
            CModuleChannel& ch = t.Channel(n);
            ch.SetName("C" + std::to_string(n));
            t.SetComment(n, "K" + std::to_string(n));
            ch.SetCanId(600 + n / 4);
            // Four 16-bit values share a CAN message: row 5 has id 601 and bit offset 16.
            ch.SetBitOffset(static_cast<uint16_t>(16 * (n % 4)));
            ch.SetSampleRateCode(static_cast<uint8_t>(1 + n % 11));
            ch.SetSensorSupply(n % 3 == 0 ? 0 : 50);
            ch.SetUnit("Hz");
            ch.SetOffset(n * 0.25 - 1.0);
            // Dividing by a power of two is exact, so the scale is 0.019073486328125 and its full
            // text can be compared.
            ch.SetScale(1250.0 / 65536.0);
            // Switches off the analog channels 9 and 14; the counter rows all stay on.
            ch.SetFlags(n % 5 == 4 && n >= 8 ? 0 : 1);
            if (n < 8) {
                ch.SetInputMode(kModes[n]);
                ch.SetRangeCode(17);
                // Channel type 3 marks a counter row and 2 an analog one. The transfer writes the
                // type according to the grid that supplies the row.
                t.SetChannelType(n, 3);
            } else {
                ch.SetInputMode(0);
                ch.SetRangeCode(static_cast<uint8_t>(17 + n % 4));
                t.SetChannelType(n, 2);
            }
            DUDChannelParams& p = vosk->ChannelParams()[static_cast<size_t>(n)];
            p.SetHighWaterMark(1000 + n);
            // The hysteresis is 1000 + n - (900 - 2 * n) = 100 + 3 * n: 100 on row 0 and 103 on
            // row 1.
            p.SetLowWaterMark(900 - 2 * n); // odd differences on odd rows
            // The code counts steps of 5 us, so row 7 shows 35.
            p.SetDenoise(static_cast<uint8_t>(n % 16));
            p.SetPredivider(static_cast<uint8_t>(1 + n % 16));
            p.SetTimeout(static_cast<uint16_t>(100 + n));
            p.SetFilter(static_cast<uint16_t>(n % 4));
        }
        CounterHost::calls.clear();
    }
    // Builds both grids from the record as it stands, so changes to the module have to be made
    // before this call. A test that wants to see what was stored calls Close and then Open again.
    void Open()
    {
        const int module = shell.selectedModule.load();
        counterDlg = std::make_unique<GridDialog<CounterHost>>(1200, 400, false, module);
        analogDlg = std::make_unique<GridDialog<AnalogBeside>>(1200, 400, false, module);
        grid = counterDlg->grid;
    }
    void Close()
    {
        counterDlg.reset();
        analogDlg.reset();
        // The shortcut pointed into the counter dialog, which is gone by now.
        grid = nullptr;
    }
    // Copies the raw bytes of the parameter records in channel order, so that a comparison covers
    // each field.
    std::vector<uint8_t> ParamBytes() const
    {
        std::vector<uint8_t> b;
        for (const DUDChannelParams& p : vosk->ChannelParams())
            b.insert(b.end(), p.bytes, p.bytes + DUDChannelParams::kSize);
        return b;
    }

    int index = -1;
    CVoskAnalogModule* vosk = nullptr;
    std::unique_ptr<GridDialog<CounterHost>> counterDlg;
    std::unique_ptr<GridDialog<AnalogBeside>> analogDlg;
    CounterHost* grid = nullptr;
};

TEST_F(ExtCounterGridTest, FillShowsTypesEdgesAndParameters)
{
    Open();
    ASSERT_TRUE(grid->IsFilled());
    ASSERT_EQ(grid->GetRowCount(), 16);
    // The texts are Latin-1 bytes. The escape \xE4 ends before the "h" because that is no
    // hexadecimal digit.
    const char* types[] = {"Frequenz", "Z\xE4hler", "UP/down", "PWM", "Up/DOWN", "Z\xE4hler", "Frequenz", "PWM"};
    const char* edges[] = {"H -> L", "H -> L", "H -> L", "H -> L", "H -> L", "L -> H", "L -> H", "L -> H"};
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(Text(grid, CExtCounterGrid::kColType, row), types[row]) << row;
        EXPECT_EQ(Text(grid, CExtCounterGrid::kColEdge, row), edges[row]) << row;
    }
    // Counter rows that are switched on; analog rows are off here.
    EXPECT_EQ(Text(grid, 0, 0), "1");
    EXPECT_EQ(Text(grid, 0, 4), "1");
    // Channel 8 is switched on in the record, yet its box is off here: the box tells whether the
    // row is a counter.
    EXPECT_EQ(Text(grid, 0, 8), "0"); // an analog channel
    // Filling the grid reports each of the 16 rows once to the listener.
    EXPECT_EQ(CounterHost::calls.size(), 16u);
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColNumber, 3), "4");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColName, 3), "C3");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColId, 5), "601");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColTrigger, 0), "950");
    // Row 0 has levels 1000 and 900, so the trigger is 950 and the hysteresis 100.
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColHysteresis, 0), "100");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColHysteresis, 1), "103");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColDelay, 7), "35");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColTimeout, 2), "102");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColSupply, 0), "AUS");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColSupply, 1), "5V");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColScaling, 0), "0.019073486328125");
    // A counting row has prescaler 1, read-only; PWM greys the hysteresis too.
    CGridCell cell;
    // The read-only state is part of the cell and does not show in its text, so the cell itself is
    // read.
    grid->ReadCell(CExtCounterGrid::kColPrescaler, 1, &cell);
    EXPECT_EQ(cell.GetReadOnly(), 1);
    EXPECT_EQ(BackColor(grid, CExtCounterGrid::kColHysteresis, 3), kDisabledCellColor);
    EXPECT_NE(BackColor(grid, CExtCounterGrid::kColHysteresis, 0), kDisabledCellColor);
    // Odd rows offer no up/down counter; this module offers PWM.
    EXPECT_EQ(grid->TypeListFor(0), "Frequenz\nZ\xE4hler\nUP/down\nUp/DOWN\nPWM\n");
    EXPECT_EQ(grid->TypeListFor(1), "Frequenz\nZ\xE4hler\nPWM\n");
    // Headings of the strings of this table.
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColType, -1), "Typ*");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColEdge, -1), "Flanke*");
    EXPECT_GT(grid->GetColumnWidth(CExtCounterGrid::kColType), 0);
}

TEST_F(ExtCounterGridTest, ApplyWithoutEditsKeepsRecordAndParameters)
{
    // The fixture holds canonical values: the maps replace the whole flag
    // byte and TCK_TYPE of a counter row and the extended flag of an analog row.
    const std::vector<uint8_t> params = ParamBytes();
    Open();
    const TableBytes before(Module(index)->ChannelTable());
    ASSERT_TRUE(transfer->GridToModule(0, index, nullptr));
    // Comparing with an empty list instead of calling empty() makes a failure print the differing
    // positions.
    EXPECT_EQ(before.DiffersFrom(Module(index)->ChannelTable()), (std::vector<std::pair<int, int>>{}));
    // Odd hysteresis rows keep their levels too.
    EXPECT_EQ(ParamBytes(), params);
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(Module(index)->ChannelTable().GetChannelType(n), 3) << n;
}

// Every entry of every list: fill -> transfer -> fill gives the same text and code.
TEST_F(ExtCounterGridTest, EveryListEntryRoundTrips)
{
    Open();
    // Reads the entries that a column offers from its default cell and drops the empty piece after
    // the last line break.
    auto listOf = [&](int32_t col) {
        CGridCell cell;
        grid->GetColumnDefaults(col, &cell);
        std::vector<std::string> e = SplitText(platform::FromQString(*cell.GetLabelPtr()), '\n');
        e.pop_back();
        return e;
    };
    std::map<int32_t, std::vector<std::string>> lists;
    for (int32_t col : {int32_t{CExtCounterGrid::kColBitOffset}, int32_t{CExtCounterGrid::kColRate},
                        int32_t{CExtCounterGrid::kColSupply}, int32_t{CExtCounterGrid::kColDelay},
                        int32_t{CExtCounterGrid::kColEdge}})
        lists[col] = listOf(col);
    // The types come from row 0, since the up/down entries are missing on odd rows.
    lists[CExtCounterGrid::kColType] = SplitText(grid->TypeListFor(0), '\n');
    lists[CExtCounterGrid::kColType].pop_back();
    EXPECT_EQ(lists[CExtCounterGrid::kColRate].size(), 11u);
    EXPECT_EQ(lists[CExtCounterGrid::kColSupply].size(), 7u);
    EXPECT_EQ(lists[CExtCounterGrid::kColDelay].size(), 16u);
    for (int row = 0; row < 16; ++row) {
        // With the box set on each row the whole table comes from the counter grid, and the rows
        // that were analog become channel type 3.
        Put(grid, 0, row, "1");
        for (auto& [col, entries] : lists) {
            // Up/down takes the row after it, so the type list goes on even rows.
            const size_t i = col == CExtCounterGrid::kColType ? static_cast<size_t>(row / 2) : static_cast<size_t>(row);
            if (col == CExtCounterGrid::kColType && row % 2 != 0)
                continue;
            // Row r takes entry r and starts again when the list ends. Sixteen rows reach each of
            // the 16 delays, and the eight even rows reach each of the five types.
            Put(grid, col, row, entries[i % entries.size()]);
        }
    }
    ASSERT_TRUE(transfer->GridToModule(0, index, nullptr));
    const CModuleChannelTable& t = Module(index)->ChannelTable();
    // Row 4 takes type entry 2, "UP/down", and edge entry 0, "L -> H": 6 + 8 = 14.
    EXPECT_EQ(t.Channel(4).GetInputMode(), 14);       // "UP/down", "L -> H"
    EXPECT_EQ(t.Channel(6).GetInputMode() & 0x13, 2); // "Up/DOWN"
    EXPECT_EQ(t.Channel(6).GetInputMode() & 0x04, 0);
    // Row 6 takes the last of the seven supplies, stored in tenths of a volt as 200.
    EXPECT_EQ(t.Channel(6).GetSensorSupply(), 200);
    EXPECT_EQ(vosk->ChannelParams()[7].GetDenoise(), 7); // 35 us
    // The second grid knows nothing of the texts put above, so what it shows must come from the
    // stored codes.
    Close();
    Open();
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(Text(grid, 0, row), "1") << row;
        EXPECT_EQ(t.GetChannelType(row), 3) << row;
        for (auto& [col, entries] : lists) {
            if (col == CExtCounterGrid::kColType && row % 2 != 0)
                continue;
            const size_t i = col == CExtCounterGrid::kColType ? static_cast<size_t>(row / 2) : static_cast<size_t>(row);
            EXPECT_EQ(Text(grid, col, row), entries[i % entries.size()]) << "column " << col << " row " << row;
        }
        uint8_t code = 0;
        // The shown text has to lead to the stored code as well, which catches a text that two
        // codes might share.
        ASSERT_TRUE(RateCodeFromText(Text(grid, CExtCounterGrid::kColRate, row), RateList::Analog, code));
        EXPECT_EQ(t.Channel(row).GetSampleRateCode(), code);
    }
}

TEST_F(ExtCounterGridTest, RowRulesOfTheCounterTypes)
{
    Open();
    AnalogBeside* analog = analogDlg->grid;
    // Row 6 of the fixture is a frequency row with both cells open.
    auto choose = [&](int row, const std::string& type) {
        const std::vector<std::string> entries = SplitText(grid->TypeListFor(row), '\n');
        const auto it = std::find(entries.begin(), entries.end(), type);
        ASSERT_NE(it, entries.end()) << type;
        grid->OnCellTypeEvent(1, CExtCounterGrid::kColType, row, CCellGrid::EvListSelChanged, it - entries.begin());
        Put(grid, CExtCounterGrid::kColType, row, type);
    };
    // A counter needs no prescaler, so the cell is set to 1 and closed; the hysteresis stays open.
    // Going back to frequency opens it again.
    choose(6, "Z\xE4hler");
    EXPECT_EQ(Stored(grid, CExtCounterGrid::kColPrescaler, 6), "1");
    EXPECT_EQ(BackColor(grid, CExtCounterGrid::kColPrescaler, 6), kDisabledCellColor);
    EXPECT_NE(BackColor(grid, CExtCounterGrid::kColHysteresis, 6), kDisabledCellColor);
    choose(6, "Frequenz");
    EXPECT_NE(BackColor(grid, CExtCounterGrid::kColPrescaler, 6), kDisabledCellColor);
    // PWM on an odd row: prescaler and hysteresis closed, the next row alone.
    choose(7, "PWM");
    EXPECT_EQ(BackColor(grid, CExtCounterGrid::kColHysteresis, 7), kDisabledCellColor);
    EXPECT_EQ(BackColor(grid, CExtCounterGrid::kColPrescaler, 7), kDisabledCellColor);
    // Only the up/down types take the following row; PWM on row 7 leaves row 8 usable.
    EXPECT_NE(BackColor(grid, CExtCounterGrid::kColName, 8), kDisabledCellColor);
    // "UP/down" on row 4 greys row 5 in both grids, and choosing back does not return it.
    choose(4, "UP/down");
    EXPECT_EQ(BackColor(grid, CExtCounterGrid::kColName, 5), kDisabledCellColor);
    // The taken row is also unchecked, so that it does not count as a counter of its own.
    EXPECT_EQ(Stored(grid, 0, 5), "0");
    EXPECT_EQ(BackColor(analog, 2, 5), kDisabledCellColor);
    // A list event on a greyed row returns 0, the sign that it was refused.
    EXPECT_EQ(grid->OnCellTypeEvent(1, CExtCounterGrid::kColRate, 5, CCellGrid::EvListSelChanged, 1), 0);
    choose(4, "Frequenz");
    EXPECT_EQ(BackColor(grid, CExtCounterGrid::kColName, 5), kDisabledCellColor);
    // A greyed row keeps its check box usable.
    Put(grid, 0, 5, "1");
    // Checking the box by hand is the way to get the taken row back, and the listener is told of
    // it.
    EXPECT_EQ(grid->OnCellTypeEvent(2, 0, 5, CCellGrid::EvCheckToggled, 1), 1);
    EXPECT_EQ(CounterHost::calls.back(), std::make_pair(5, true));
    // A disabled row does not open its prescaler, whatever the type.
    grid->EnableChannelRow(1, true);
    // Passing true to EnableChannelRow greys the row. The type is changed meanwhile, and the
    // prescaler may open only after the call with false.
    choose(1, "Frequenz");
    EXPECT_EQ(BackColor(grid, CExtCounterGrid::kColPrescaler, 1), kDisabledCellColor);
    grid->EnableChannelRow(1, false);
    EXPECT_NE(BackColor(grid, CExtCounterGrid::kColPrescaler, 1), kDisabledCellColor);
}

// Bad entries: a German message, the cell keeps its text, nothing is stored.
TEST_F(ExtCounterGridTest, BadParameterEntriesAreRefused)
{
    Open();
    struct Case {
        int32_t col;
        const char* text;
        const char* message; // part of the refusal
    };
    // The trigger and hysteresis are checked as a pair with the other cell's present value. Row 0
    // starts with 950 and 100, so 2147483600 fails because 2147483600 + 50 is above 2147483647. A
    // comma has its own message in the hysteresis column, and the timeout answers "1e3" with its
    // range.
    const Case cases[] = {
        {CExtCounterGrid::kColTrigger, "3000000000", "Schaltschwelle"},
        {CExtCounterGrid::kColTrigger, "2147483600", "Schaltschwelle"}, // + hysteresis / 2
        {CExtCounterGrid::kColHysteresis, "-4294967296", "Schaltschwelle"},
        {CExtCounterGrid::kColTrigger, "1.5", "ganze Zahl"},
        {CExtCounterGrid::kColTrigger, "1e3", "ganze Zahl"},
        {CExtCounterGrid::kColHysteresis, "_", "ganze Zahl"},
        {CExtCounterGrid::kColHysteresis, "1,5", "\",\" ist nicht erlaubt"},
        {CExtCounterGrid::kColPrescaler, "0", "Erlaubter Ganzzahlbereich von 1 bis 16."},
        {CExtCounterGrid::kColPrescaler, "17", "Erlaubter Ganzzahlbereich von 1 bis 16."},
        {CExtCounterGrid::kColTimeout, "2", "Erlaubter Ganzzahlbereich von 3 bis 65535."},
        {CExtCounterGrid::kColTimeout, "65536", "Erlaubter Ganzzahlbereich von 3 bis 65535."},
        {CExtCounterGrid::kColTimeout, "1e3", "Erlaubter Ganzzahlbereich von 3 bis 65535."},
    };
    for (const Case& c : cases) {
        // Emptied for each case, as exactly one box is expected per refusal.
        prompts.Clear();
        const std::string old = Text(grid, c.col, 0);
        EXPECT_EQ(Edit(grid, c.col, 0, c.text), 0) << c.text;
        ASSERT_EQ(BoxTexts().size(), 1u) << c.text;
        EXPECT_NE(BoxTexts()[0].find(c.message), std::string::npos) << BoxTexts()[0];
        // The column's heading and the typed text come first.
        std::string heading = Text(grid, c.col, -1);
        // Headings may have a line break, which the message shows as a blank.
        std::replace(heading.begin(), heading.end(), '\n', ' ');
        // rfind with position 0 looks at the start only, so this tests for a prefix.
        EXPECT_EQ(BoxTexts()[0].rfind(heading + " \"" + c.text + "\": ", 0), 0u) << BoxTexts()[0];
        EXPECT_EQ(Text(grid, c.col, 0), old) << c.text;
    }
    EXPECT_EQ(Edit(grid, CExtCounterGrid::kColPrescaler, 0, "16"), 1);
    EXPECT_EQ(Edit(grid, CExtCounterGrid::kColTimeout, 0, "65535"), 1);
    // The lower level is -2147483548 - 50 = -2147483598, still above the 32-bit minimum of
    // -2147483648.
    EXPECT_EQ(Edit(grid, CExtCounterGrid::kColTrigger, 0, "-2147483548"), 1); // 100 of hysteresis below it fits
    // Pasted texts pass no edit check: apply refuses them, a write stores the rest.
    Put(grid, CExtCounterGrid::kColTrigger, 1, "3000000000");
    // Row 1 now has two bad cells, yet the check before apply shows a single box.
    Put(grid, CExtCounterGrid::kColPrescaler, 1, "300");
    prompts.Clear();
    EXPECT_FALSE(grid->CheckCellsBeforeApply());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("Zeile 1"), std::string::npos);
    ASSERT_TRUE(transfer->GridToModule(0, index, nullptr));
    const DUDChannelParams& p1 = vosk->ChannelParams()[1];
    // The bad trigger leaves both levels of row 1 as they were, 1001 and 898; they are not stored
    // singly. The prescaler also keeps its 2.
    EXPECT_EQ(p1.GetHighWaterMark(), 1001);
    EXPECT_EQ(p1.GetLowWaterMark(), 898);
    EXPECT_EQ(p1.GetPredivider(), 2);
    EXPECT_EQ(vosk->ChannelParams()[0].GetPredivider(), 16);
    EXPECT_EQ(vosk->ChannelParams()[0].GetTimeout(), 65535);
    // The accepted edits of row 0 are stored in spite of row 1. The upper level is the trigger
    // plus half of the hysteresis of 100.
    EXPECT_EQ(vosk->ChannelParams()[0].GetHighWaterMark(), -2147483548 + 50);
}

TEST_F(ExtCounterGridTest, TypedLevelsAreStoredAsUpperAndLower)
{
    Open();
    Put(grid, CExtCounterGrid::kColTrigger, 0, "1000");
    Put(grid, CExtCounterGrid::kColHysteresis, 0, "201");
    Put(grid, CExtCounterGrid::kColDelay, 0, "35");
    ASSERT_TRUE(transfer->GridToModule(0, index, nullptr));
    // An odd hysteresis is kept whole on purpose (split as 100/100 it lost
    // one): the odd step goes above the trigger, and the grid shows what was typed.
    const DUDChannelParams& p = vosk->ChannelParams()[0];
    EXPECT_EQ(p.GetHighWaterMark(), 1101);
    // Half of 201 is rounded down to 100, so lower is 1000 - 100 = 900 and upper is 900 + 201 =
    // 1101.
    EXPECT_EQ(p.GetLowWaterMark(), 900);
    EXPECT_EQ(p.GetDenoise(), 7);
    Close();
    Open();
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColTrigger, 0), "1000");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColHysteresis, 0), "201");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColDelay, 0), "35");
}

// Rows switched on in the counter grid come from it with channel type 3,
// the others from the analog grid with type 2.
TEST_F(ExtCounterGridTest, CounterRowsAndAnalogRowsOfTheTransfer)
{
    Open();
    // Rows 4 to 7 stay counters. Rows 0 to 3 were counters in the fixture and have to change to
    // the analog type.
    for (int row = 0; row < 16; ++row)
        Put(grid, 0, row, row >= 4 && row < 8 ? "1" : "0");
    Put(grid, CExtCounterGrid::kColName, 5, "Drehzahl");
    ASSERT_TRUE(transfer->GridToModule(0, index, nullptr));
    const CModuleChannelTable& t = Module(index)->ChannelTable();
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(t.GetChannelType(row), row >= 4 && row < 8 ? 3 : 2) << row;
    // The name was typed in the counter grid alone, so finding it in the record shows which grid
    // supplied row 5.
    EXPECT_EQ(t.Channel(5).GetName(), "Drehzahl");
    EXPECT_EQ(t.Channel(4).GetFlags(), 1);
}

TEST_F(ExtCounterGridTest, ParameterSetWithoutARecordPerChannelIsNotApplied)
{
    // One record too few for 16 channels. It is removed before Open because the grid decides about
    // filling when it is built.
    vosk->ChannelParams().resize(15);
    Open();
    EXPECT_FALSE(grid->IsFilled());
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColName, 0), "");
    const TableBytes before(Module(index)->ChannelTable());
    EXPECT_FALSE(grid->CheckCellsBeforeApply());
    // The whole transfer is refused, the analog rows included, and the parameter set is not
    // extended to make it fit.
    EXPECT_FALSE(transfer->GridToModule(0, index, nullptr));
    EXPECT_TRUE(before.DiffersFrom(Module(index)->ChannelTable()).empty());
    EXPECT_EQ(vosk->ChannelParams().size(), 15u);
}

TEST_F(ExtCounterGridTest, WithoutListenerNothingCrashes)
{
    auto host = std::make_unique<GridDialog<SilentCounterHost>>(1200, 400, false, shell.selectedModule.load());
    SilentCounterHost* silent = host->grid;
    Put(silent, 0, 0, "1");
    // Toggling the box and copying it to other rows both change row switches, which would
    // otherwise be reported to the listener.
    EXPECT_EQ(silent->OnCellTypeEvent(2, 0, 0, CCellGrid::EvCheckToggled, 1), 1);
    silent->OnPopupMenuCommand(0, 0, 1, ID_GRID_COPY_TO_ALL);
    EXPECT_EQ(Text(silent, 0, 15), "1");
}

TEST_F(ExtCounterGridTest, OtherProductHidesTypeEdgeAndSupply)
{
    // Changed before Open so that the grid is built for this product.
    Module(index)->SetProductNumber(999999); // spoken to over XCP, no analog product
    Open();
    // A width of 0 is how a column is hidden; the column still exists and its cells can be read.
    EXPECT_EQ(grid->GetColumnWidth(CExtCounterGrid::kColType), 0);
    EXPECT_EQ(grid->GetColumnWidth(CExtCounterGrid::kColEdge), 0);
    EXPECT_EQ(grid->GetColumnWidth(CExtCounterGrid::kColSupply), 0);
    // Row 2 holds mode 6 and would read "UP/down" on the fixture's own product. Here the type
    // falls back to frequency.
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColType, 2), "Frequenz");
    EXPECT_EQ(Text(grid, CExtCounterGrid::kColEdge, 2), "");
}

} // namespace
