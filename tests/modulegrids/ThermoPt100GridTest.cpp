/*
 * The tests check the thermocouple, Pt100 and sensor grids against the channel records of a
 * module. A test first adds a module and fills its channel table, then opens a dialog on the
 * selected module so that the grid fills from that record. Cells are then changed by direct
 * writes, by cell events or by a real edit. The result is read back from the grid's working copy,
 * or from the module after a transfer whose first argument picks the grid: 1 for thermocouples, 5
 * for Pt100 and 6 for sensors. The host classes set each grid's global pointer and expose its
 * protected handlers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ExtraKinds.h"
#include "grid/GridTestSupport.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "modulegrids/Pt100Grid.h"
#include "modulegrids/SensorGrid.h"
#include "modulegrids/ThermoGrid.h"
#include "modulegrids/TransferTestSupport.h"
#include "platform/qt/QtText.h"

namespace {

using transfertest::MakeModule;

// Hosts a grid class the way its dialog does: the program-wide pointer is
// set while the grid exists.
template <class Grid, Grid*& Pointer> struct TempHosted : Grid {
    // The pointer is set after the base constructor has run, so code in that constructor does not
    // yet find this grid through it.
    explicit TempHosted(int module) : Grid(module) { Pointer = this; }
    // This body runs before the base destructor, so the pointer is already null while the grid
    // itself is torn down.
    ~TempHosted() override { Pointer = nullptr; }
    using Grid::OnCellTypeEvent;
    using Grid::OnPopupMenuCommand;
    // The order is column, then row. The transfer's CellText takes the row first, so the two are
    // easy to mix up.
    QString Text(int32_t col, int32_t row) { return CellTextOf(this, col, row); }
};
using ThermoHost = TempHosted<CThermoGrid, g_pThermoGrid>;
using Pt100Host = TempHosted<CPt100Grid, g_pPt100Grid>;

// The literal is split because C is a hex digit: written in one piece, "\xB0C" would be read as a
// single escape. The degree sign is one byte here, as the record stores it, and not the two bytes
// of UTF-8.
const std::string kDegrees = "\xB0"
                             "C";

// Shared by the thermocouple and Pt100 tests, which differ in the host class they hand to Open.
class AnalogFamilyGrids : public ModuleGridFixture {
protected:
    // The caller owns the returned dialog. Tests that keep host->grid in a raw pointer must keep
    // the dialog alive for as long as they use it.
    template <class Host> std::unique_ptr<GridDialog<Host>> Open()
    {
        // The selected module is read at this moment, so the module has to be added and its record
        // prepared before the call.
        return std::make_unique<GridDialog<Host>>(700, 400, false, shell.selectedModule.load());
    }
    // Fills one channel completely, so that a later byte comparison has a known value in each of
    // these fields. Offset and unit are fixed; type, range, rate and scale vary with the caller.
    static void SetThermoChannel(CModuleChannel& ch, const std::string& name, uint8_t type, uint8_t range, uint8_t rate,
                                 double scale)
    {
        ch.SetFlags(1);
        ch.SetName(name);
        ch.SetCanId(300);
        ch.SetBitOffset(16);
        ch.SetInputMode(type);
        ch.SetRangeCode(range);
        ch.SetSampleRateCode(rate);
        ch.SetOffset(-50.0);
        ch.SetScale(scale);
        ch.SetUnit(kDegrees);
    }
};

// Filling the grid and storing it without an edit must give back the same bytes, which shows that
// no field loses anything on its way through the cell texts.
TEST_F(AnalogFamilyGrids, ThermoFillAndApplyKeepTheRecord)
{
    CModule* m = AddModule("Dobrix8HT", 4100);
    // Even rows get type 2 with range 2, odd rows type 1 with range 1. The rate code runs from 1
    // to 7 and starts again at 1 in row 7. The scale 1250 / 65536 spreads 1250 degrees over 16
    // bits, so from the offset -50 the range ends at 1200.
    for (int n = 0; n < 8; ++n)
        SetThermoChannel(m->ChannelTable().Channel(n), "T" + std::to_string(n), n % 2 ? 1 : 2, n % 2 ? 1 : 2, 1 + n % 7,
                         1250.0 / 65536.0);
    m->ChannelTable().SetComment(3, "Abgas");
    auto host = Open<ThermoHost>();
    ThermoHost* grid = host->grid;
    ASSERT_EQ(grid->GetRowCount(), 8);
    // Row 1 is odd, so its type code is 1, which is shown as J.
    EXPECT_EQ(grid->Text(8, 1), QStringLiteral("J"));
    EXPECT_EQ(grid->Text(6, 1), platform::ToQString("-50+1200\xB0"
                                                    "C"));
    // Row 6 has the rate code 1 + 6 % 7 = 7, the last of the seven rates.
    EXPECT_EQ(grid->Text(7, 6), QStringLiteral("100Hz"));

    // This reference is taken before the store, so the store has to write into the same working
    // copy and not replace it.
    const CModuleChannelTable& work = grid->GetWorkingCopy()->ChannelTable();
    // Room for the whole table, including channels the grid has no row for, so a stray write
    // beyond the eight rows is noticed too.
    uint8_t before[CModuleChannel::kSize * CModuleChannelTable::kChannels];
    std::memcpy(before, m->ChannelTable().RecordData(), sizeof before);
    ASSERT_TRUE(grid->StoreToWorkingCopy());
    // The snapshot comes from the module and is compared with the working copy, because
    // StoreToWorkingCopy is called here without a transfer to the module.
    EXPECT_EQ(std::memcmp(before, work.RecordData(), sizeof before), 0);
    EXPECT_EQ(work.GetComment(3), "Abgas");
}

// Texts go into the record as codes and come back as the same texts in a newly opened grid.
TEST_F(AnalogFamilyGrids, ThermoTypeAndRateRoundTrip)
{
    CModule* m = AddModule("Dobrix8HT", 4100);
    auto host = Open<ThermoHost>();
    const std::string types[] = {"K", "J", "R", "S"};
    // The codes do not follow the list order: K is first in the list but has code 2, and J is
    // second with code 1. A list index must therefore not be stored as the type.
    const uint8_t codes[] = {2, 1, 3, 4};
    // Here the order does match: the rate at index i has code i + 1, so "1Hz" is 1 and "100Hz" is
    // 7.
    const std::string rates[] = {"1Hz", "2Hz", "5Hz", "10Hz", "20Hz", "50Hz", "100Hz"};
    for (int i = 0; i < 4; ++i)
        host->grid->SetCellText(8, i, platform::ToQString(types[i]));
    for (int i = 0; i < 7; ++i)
        host->grid->SetCellText(7, i, platform::ToQString(rates[i]));
    // The cells were written directly, without cell events, so type, rate and unit have to be
    // worked out from the texts during this transfer.
    ASSERT_TRUE(transfer->GridToModule(1, shell.selectedModule, nullptr));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m->ChannelTable().Channel(i).GetInputMode(), codes[i]) << types[i];
        // No unit was entered in this test; it comes with the thermocouple type.
        EXPECT_EQ(m->ChannelTable().Channel(i).GetUnit(), kDegrees);
    }
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(m->ChannelTable().Channel(i).GetSampleRateCode(), i + 1);
    // A second dialog fills its cells from the record, so the texts below prove the stored codes
    // and not what was typed before.
    host = Open<ThermoHost>();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(host->grid->Text(8, i), platform::ToQString(types[i]));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(host->grid->Text(7, i), platform::ToQString(rates[i]));
    // Row 2 has type R, which brings the wide range although no range was entered.
    EXPECT_EQ(host->grid->Text(6, 2), platform::ToQString("-50+1750\xB0"
                                                          "C"));
}

// A voltage range with type K ends with the type's values.
TEST_F(AnalogFamilyGrids, ThermoTypeOverridesTheRange)
{
    // Two rows are compared: one whose type is known, and one whose type is not in the list.
    CModule* m = AddModule("Dobrix4", 30);
    auto host = Open<ThermoHost>();
    // The range cell says volts, but the type K in the same row wins: the record ends with range
    // code 2, offset -50 and degrees.
    host->grid->SetCellText(6, 0, QStringLiteral("+-10V"));
    host->grid->SetCellText(8, 0, QStringLiteral("K"));
    host->grid->SetCellText(6, 1,
                            platform::ToQString("-50+990\xB0"
                                                "C"));
    // "X" is no type of the list, so it overrides nothing and the row keeps the values of its
    // range.
    host->grid->SetCellText(8, 1, QStringLiteral("X"));
    ASSERT_TRUE(transfer->GridToModule(1, shell.selectedModule, nullptr));
    const CModuleChannel& k = m->ChannelTable().Channel(0);
    EXPECT_EQ(k.GetRangeCode(), 2);
    EXPECT_EQ(k.GetInputMode(), 2);
    EXPECT_EQ(k.GetOffset(), -50.0);
    // Exact comparison works because 65536 is a power of two, so the quotient has an exact binary
    // form.
    EXPECT_EQ(k.GetScale(), 1250.0 / 65536.0);
    EXPECT_EQ(k.GetUnit(), kDegrees);
    const CModuleChannel& other = m->ChannelTable().Channel(1);
    EXPECT_EQ(other.GetRangeCode(), 1);
    // The divisor is 65535 here and 65536 for type K. The two scales differ by about 3e-7, which
    // an exact comparison tells apart and a comparison with a loose tolerance would not.
    EXPECT_EQ(other.GetScale(), 1250.0 / 65535.0);
}

// The types on offer depend on the designation and the firmware together, so each row gives one
// pair and its expected list.
TEST_F(AnalogFamilyGrids, ThermoTypeListByDesignationAndFirmware)
{
    struct Row {
        const char* designation;
        uint16_t firmware;
        const char* list;
    };
    // Each entry ends with a line feed, the last one too, and an empty string means no types at
    // all. Higher firmware does not always mean a longer list: "Dobrix4" offers four types at 30,
    // one at 48 and four again at 60. Neighbouring values such as 4007 and 4008, or 51 and 52, pin
    // the exact limit at which a list grows.
    const Row rows[] = {{"Dobrix4", 30, "K\nJ\nR\nS\n"},
                        {"Dobrix4", 48, "K\n"},
                        {"Dobrix4", 60, "K\nJ\nR\nS\n"},
                        {"Dobrix8HT", 4007, "K\n"},
                        {"Dobrix8HT", 4008, "K\nJ\nR\nS\n"},
                        {"Dobrix16L", 60, "K\n"},
                        {"Dobrix16", 40, "K\n"},
                        {"Dobrix16", 42, "K\nJ\n"},
                        {"Quvena8", 60, ""},
                        // A kind that works like the thermocouple module: the same lines by its own word.
                        {"Pelvar4", 30, "K\nJ\nR\nS\n"},
                        {"Pelvar4", 48, "K\n"},
                        {"Pelvar8", 51, "K\n"},
                        {"Pelvar8", 52, "K\nJ\nR\nS\n"},
                        {"Pelvar8HT", 4007, "K\n"},
                        {"Pelvar8HT", 4008, "K\nJ\nR\nS\n"},
                        {"Pelvar16L", 60, "K\n"},
                        {"Pelvar16", 42, "K\nJ\n"},
                        {"Quvena4Pelvar", 60, "K\nJ\n"}};
    for (const Row& r : rows) {
        // The list is worked out from the module alone, so no shell, dialog or grid is needed.
        auto m = MakeModule(r.designation);
        m->Header().SetVersion(r.firmware);
        EXPECT_EQ(CThermoGrid::TypeList(*m), r.list) << r.designation << " " << r.firmware;
    }
    // Both modules get the same firmware, so the shorter rate list of the second one comes from
    // its designation: it stops at 20Hz.
    auto m16 = MakeModule("Dobrix16");
    m16->Header().SetVersion(4100);
    EXPECT_EQ(CThermoGrid::RateList(*m16), "1Hz\n2Hz\n5Hz\n10Hz\n20Hz\n50Hz\n100Hz\n");
    auto m32 = MakeModule("DobrixBox32");
    m32->Header().SetVersion(4100);
    EXPECT_EQ(CThermoGrid::RateList(*m32), "1Hz\n2Hz\n5Hz\n10Hz\n20Hz\n");
}

// Choosing a type must also change the range text at once, before any store, and copying a type
// must take its range along.
TEST_F(AnalogFamilyGrids, ThermoChoiceOfRSetsTheWideRange)
{
    CModule* m = AddModule("Dobrix4", 30);
    // Only the value 1 counts as switched on in this column; 3 has a further bit set and is shown
    // as "0".
    m->ChannelTable().Channel(0).SetFlags(3);
    auto host = Open<ThermoHost>();
    EXPECT_EQ(host->grid->Text(0, 0), QStringLiteral("0")); // further flags: shown off
    EXPECT_EQ(host->grid->Text(8, 0), QStringLiteral("J")); // type 0
    // The event names column 8, row 0 and carries a zero-based list index. In the list K, J, R, S
    // of this firmware, index 2 is R.
    host->grid->OnCellTypeEvent(1, 8, 0, CCellGrid::EvListSelChanged, 2);
    EXPECT_EQ(host->grid->Text(6, 0), platform::ToQString("-50+1750\xB0"
                                                          "C"));
    // A direct write raises no list event here; the range of the copied rows is checked after the
    // menu command.
    host->grid->SetCellText(8, 1, QStringLiteral("S"));
    host->grid->OnPopupMenuCommand(8, 1, 1, ID_GRID_COPY_TO_ALL);
    EXPECT_EQ(host->grid->Text(8, 3), QStringLiteral("S"));
    // Row 3 was never edited itself, so its wide range shows that the copy handles the range
    // together with the type.
    EXPECT_EQ(host->grid->Text(6, 3), platform::ToQString("-50+1750\xB0"
                                                          "C"));
}

// "Copy to all" fills every row the grid shows: a designation holding two
// counts ("Dobrix48") has the eight channels of its record, not the four of
// its first digit.
TEST_F(AnalogFamilyGrids, ThermoCopyToAllFillsTheRowsOfTheLargestCount)
{
    AddModule("Dobrix48", 60);
    auto host = Open<ThermoHost>();
    // Asserted and not just expected, because the loop below reads eight rows.
    ASSERT_EQ(host->grid->GetRowCount(), 8);
    host->grid->SetCellText(8, 0, QStringLiteral("S"));
    host->grid->OnPopupMenuCommand(8, 0, 1, ID_GRID_COPY_TO_ALL);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(host->grid->Text(8, row), QStringLiteral("S")) << row;
}

// The Pt100 grid has one fixed range: a record that already holds it must stay the same byte for
// byte, and any other range code is replaced.
TEST_F(AnalogFamilyGrids, Pt100FillAndApplySetTheFixedRange)
{
    CModule* m = AddModule("PT100_16", 10);
    for (int n = 0; n < 16; ++n) {
        CModuleChannel& ch = m->ChannelTable().Channel(n);
        ch.SetFlags(n % 3 == 0 ? 1 : 0);
        ch.SetName("P" + std::to_string(n));
        ch.SetCanId(400 + n);
        ch.SetSampleRateCode(1 + n % 4);
        // Code 3 is the fixed range. The record has to start with it, or the store would change
        // bytes and the comparison below would fail.
        ch.SetRangeCode(3);
        ch.SetOffset(-50.0);
        ch.SetScale(0.00762951);
        ch.SetUnit(kDegrees);
    }
    // Replaces the code 1 + 5 % 4 = 2 from the loop by 6, a rate outside the list, which must
    // still be shown and stored unchanged.
    m->ChannelTable().Channel(5).SetSampleRateCode(6);
    auto host = Open<Pt100Host>();
    Pt100Host* grid = host->grid;
    ASSERT_EQ(grid->GetRowCount(), 16);
    EXPECT_EQ(grid->Text(7, 5), QStringLiteral("50Hz")); // shown though the list does not offer it
    const CModuleChannelTable& work = grid->GetWorkingCopy()->ChannelTable();
    uint8_t before[CModuleChannel::kSize * CModuleChannelTable::kChannels];
    std::memcpy(before, m->ChannelTable().RecordData(), sizeof before);
    ASSERT_TRUE(grid->StoreToWorkingCopy());
    EXPECT_EQ(std::memcmp(before, work.RecordData(), sizeof before), 0);

    // A channel with another range gets the fixed one.
    m->ChannelTable().Channel(2).SetRangeCode(17);
    // "10Hz" is code 4 and replaces the code 1 + 2 % 4 = 3 of this channel, so the edit is visible
    // in the record.
    grid->SetCellText(7, 2, QStringLiteral("10Hz"));
    ASSERT_TRUE(transfer->GridToModule(5, shell.selectedModule, nullptr));
    EXPECT_EQ(m->ChannelTable().Channel(2).GetRangeCode(), 3);
    EXPECT_EQ(m->ChannelTable().Channel(2).GetSampleRateCode(), 4);
}

// Both channels hold the same live text, so the different cells can only come from the flags:
// channel 0 is switched on and shows it, channel 1 is not and shows "0".
TEST_F(AnalogFamilyGrids, DisplayColumnsShowLiveTextsOfSwitchedOnChannels)
{
    CModule* m = AddModule("PT100_4", 10);
    m->ChannelTable().Channel(0).SetFlags(1);
    CLiveValue v;
    v.SetText("21.5");
    m->ChannelTable().SetLiveValue(0, v);
    m->ChannelTable().SetLiveValue(1, v);
    auto host = Open<Pt100Host>();
    CGridCell cell;
    // Live texts are asked for through the display path, and the same cell object is filled again
    // for the next row.
    host->grid->ReadCellForDisplay(CPt100Grid::DisplayColumn(), 0, &cell);
    EXPECT_EQ(*cell.GetTextPtr(), QStringLiteral("21.5"));
    host->grid->ReadCellForDisplay(CPt100Grid::DisplayColumn(), 1, &cell);
    EXPECT_EQ(*cell.GetTextPtr(), QStringLiteral("0"));
}

} // namespace

namespace {

// Works like the template above, but also exposes heading clicks and key checks and can run a real
// edit.
struct SensorHost : CSensorGrid {
    explicit SensorHost(int module) : CSensorGrid(module) { g_pSensorGrid = this; }
    ~SensorHost() override { g_pSensorGrid = nullptr; }
    using CSensorGrid::OnColumnHeadingLButton;
    using CSensorGrid::OnEditKey;
    QString Text(int32_t col, int32_t row) { return CellTextOf(this, col, row); }
    // Runs the cell edit with its check and returns the verdict: 1 for accepted, 0 for refused.
    // SetCellText is used where no check is wanted.
    int Edit(int32_t col, int32_t row, const QString& text) { return EditCell(this, col, row, text); }
};

class SensorGridTest : public ModuleGridFixture {
protected:
    // Prepares a module with one channel, whose unit text is the part the tests vary.
    CModule* SensorModule(const std::string& unit)
    {
        CModule* m = AddModule("SensorQJ", 10);
        CModuleChannel& ch = m->ChannelTable().Channel(0);
        ch.SetFlags(1);
        ch.SetName("Druck");
        ch.SetCanId(2000);
        ch.SetSampleRateCode(10);
        ch.SetUnit(unit);
        // This offset is 0.019073486328125, so a cell text with fewer digits would change the
        // record and be caught by the byte comparison.
        ch.SetOffset(1250.0 / 65536.0);
        ch.SetScale(0.5);
        return m;
    }
    std::unique_ptr<GridDialog<SensorHost>> Open()
    {
        return std::make_unique<GridDialog<SensorHost>>(800, 200, false, shell.selectedModule.load());
    }
};

// The unit field packs four numbers and a unit: "4e20_0p100_bar" is split at e, p and the
// underscores into 4, 20, 0, 100 and bar, for columns 5 to 9.
TEST_F(SensorGridTest, PackedUnitRoundTrips)
{
    CModule* m = SensorModule("4e20_0p100_bar");
    auto host = Open();
    SensorHost* grid = host->grid;
    ASSERT_EQ(grid->GetRowCount(), 1);
    EXPECT_EQ(grid->Text(5, 0), QStringLiteral("4"));
    EXPECT_EQ(grid->Text(6, 0), QStringLiteral("20"));
    EXPECT_EQ(grid->Text(7, 0), QStringLiteral("0"));
    EXPECT_EQ(grid->Text(8, 0), QStringLiteral("100"));
    EXPECT_EQ(grid->Text(9, 0), QStringLiteral("bar"));
    EXPECT_EQ(grid->Text(4, 0), QStringLiteral("1kHz"));
    uint8_t before[CModuleChannel::kSize];
    std::memcpy(before, m->ChannelTable().Channel(0).bytes, sizeof before);
    // Nothing has been edited yet, so splitting and joining again must give the same bytes.
    ASSERT_TRUE(transfer->GridToModule(6, shell.selectedModule, nullptr));
    EXPECT_EQ(std::memcmp(before, m->ChannelTable().Channel(0).bytes, sizeof before), 0);

    // Column 7 is left alone, so its 0 must reappear in the joined text "0e10_0p250_mm".
    grid->SetCellText(5, 0, QStringLiteral("0"));
    grid->SetCellText(6, 0, QStringLiteral("10"));
    grid->SetCellText(8, 0, QStringLiteral("250"));
    grid->SetCellText(9, 0, QStringLiteral("mm"));
    ASSERT_TRUE(transfer->GridToModule(6, shell.selectedModule, nullptr));
    EXPECT_EQ(m->ChannelTable().Channel(0).GetUnit(), "0e10_0p250_mm");
}

TEST_F(SensorGridTest, UnitWithoutSeparatorsIsShownWhole)
{
    SensorModule("mbar");
    auto host = Open();
    // Without separators there is nothing to split: the four number cells stay empty and the whole
    // text goes to the unit column.
    for (int32_t col = 5; col <= 8; ++col)
        EXPECT_EQ(host->grid->Text(col, 0), QString()) << col;
    EXPECT_EQ(host->grid->Text(9, 0), QStringLiteral("mbar"));
}

// Separator letters inside a number would break the packed text, and the joined text has to fit
// the 15 bytes of the unit field.
TEST_F(SensorGridTest, RangeCellsTakeNumbersThatFitThePackedUnit)
{
    CModule* m = SensorModule("4e20_0p100_bar");
    auto host = Open();
    SensorHost* grid = host->grid;
    struct Entry {
        int32_t col;
        const char* text;
        int verdict;
    };
    // "1e3", "_" and "1p" contain separators. "100000" would make "4e20_0p100000_bar", which is 17
    // bytes. The order matters, as accepted entries stay in the grid: "mbar" is in place when the
    // last two are tried.
    const Entry entries[] = {{5, "1e3", 0},  {6, "_", 0},    {7, "1p", 0}, {8, "100000", 0},
                             {9, "mbar", 1}, {5, "-4.5", 0}, {5, "3", 1}};
    for (const Entry& e : entries) {
        // Cleared for each entry, so that the count of boxes below belongs to this edit alone.
        prompts.Clear();
        const QString old = grid->Text(e.col, 0);
        EXPECT_EQ(grid->Edit(e.col, 0, QString::fromLatin1(e.text)), e.verdict) << e.text;
        if (e.verdict == 0) {
            // A refused edit is still open, so it is cancelled before the cell is compared with
            // its old text.
            grid->CancelCellEdit();
            EXPECT_EQ(grid->Text(e.col, 0), old);
            EXPECT_EQ(prompts.Boxes().size(), 1u) << e.text;
        }
    }
    ASSERT_TRUE(transfer->GridToModule(6, shell.selectedModule, nullptr));
    // The two accepted entries together give exactly 15 bytes, the longest text the field can
    // hold.
    EXPECT_EQ(m->ChannelTable().Channel(0).GetUnit(), "3e20_0p100_mbar");
}

// The identifier heading stands in the upper row: a release on the column
// switches the base and the identifiers keep their values.
TEST_F(SensorGridTest, IdentifierSwitchKeepsTheValues)
{
    CModule* m = SensorModule("4e20_0p100_bar");
    auto host = Open();
    SensorHost* grid = host->grid;
    EXPECT_EQ(grid->Text(3, 0), QStringLiteral("2000"));
    // Row -1 is the upper heading row.
    grid->OnColumnHeadingLButton(3, -1, 0, nullptr, nullptr, 0);
    // 2000 is 7 * 256 + 13 * 16 + 0, so it reads 7D0 in hexadecimal.
    EXPECT_EQ(grid->Text(3, 0), QStringLiteral("7D0"));
    ASSERT_TRUE(transfer->GridToModule(6, shell.selectedModule, nullptr));
    // The transfer has to read the cell in the base now shown; "7D0" taken as decimal would not
    // give 2000.
    EXPECT_EQ(m->ChannelTable().Channel(0).GetCanId(), 2000);
    uint32_t key = 'A';
    // With the hexadecimal base on, the letter A is a valid digit and the key is let through.
    EXPECT_EQ(grid->OnEditKey(3, 0, nullptr, &key), 1);
}

} // namespace
