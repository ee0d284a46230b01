/*
 * The tests check the grid of a module whose six channels are six kinds of measurement, of which
 * one is active at a time. A helper fills the record so that each row has its own range and rate,
 * and the dialog then opens on the selected module. Cell events and direct writes change the rows,
 * and a transfer with grid number 3 writes them to the module. Several cells depend on each other
 * or are shown differently from what is stored, so both the cell texts and the record are checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "grid/GridTestSupport.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "modulegrids/UniversalGrid.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

namespace {

// The global pointer follows the life of the grid, and the handlers for cell events are made
// callable.
struct UniversalHost : CUniversalGrid {
    explicit UniversalHost(int module) : CUniversalGrid(module) { g_pUniversalGrid = this; }
    ~UniversalHost() override { g_pUniversalGrid = nullptr; }
    using CUniversalGrid::OnCellTypeEvent;
    using CUniversalGrid::OnFetchCell;
    QString Text(int32_t col, int32_t row) { return CellTextOf(this, col, row); }
};

class UniversalGridTest : public ModuleGridFixture {
protected:
    CModule* UniversalModule()
    {
        CModule* m = AddModule("Universal7", 10);
        CModuleChannelTable& t = m->ChannelTable();
        // One range code per row, matching the rate codes below. Row 2 is the PT100, row 4 the
        // strain gauge and row 5 the frequency input.
        const uint8_t ranges[] = {0x12, 0x0B, 3, 2, 0x24, 0x1E};
        const uint8_t rates[] = {4, 5, 1, 2, 8, 0x41};
        for (int n = 0; n < 6; ++n) {
            CModuleChannel& ch = t.Channel(n);
            // Row 3 starts as the active one.
            ch.SetFlags(n == 3 ? 1 : 0);
            ch.SetName("U" + std::to_string(n));
            ch.SetCanId(600 + n);
            ch.SetRangeCode(ranges[n]);
            ch.SetSampleRateCode(rates[n]);
            ch.SetSensorSupply(n == 0 ? 80 : 0);
            ch.SetUnit(n == 2 || n == 3 ? "\xB0"
                                          "C"
                                        : "V");
            // Row 2 gets a small offset with many digits, to show that adding and removing 50
            // loses nothing.
            ch.SetOffset(n == 2 ? 1250.0 / 65536.0 : -1.5);
            ch.SetScale(1250.0 / 65536.0);
        }
        return m;
    }
    std::unique_ptr<GridDialog<UniversalHost>> Open()
    {
        return std::make_unique<GridDialog<UniversalHost>>(900, 300, false, shell.selectedModule.load());
    }
};

TEST_F(UniversalGridTest, FillAndApplyKeepTheRecord)
{
    CModule* m = UniversalModule();
    auto host = Open();
    UniversalHost* grid = host->grid;
    EXPECT_EQ(grid->Text(1, 2), QStringLiteral("PT100"));
    EXPECT_EQ(grid->Text(7, 4), QStringLiteral("200Hz")); // a strain-gauge row keeps 200 Hz
    // The stored 0.019073486328125 is shown raised by 50 with all its digits; a shorter text would
    // alter the record on the way back.
    EXPECT_EQ(grid->Text(10, 2), QStringLiteral("50.019073486328125"));
    uint8_t before[CModuleChannel::kSize * 6];
    std::memcpy(before, m->ChannelTable().RecordData(), sizeof before);
    ASSERT_TRUE(transfer->GridToModule(3, shell.selectedModule, nullptr));
    // Compared row by row, so that a failure names its row.
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(
            std::memcmp(before + n * CModuleChannel::kSize, m->ChannelTable().Channel(n).bytes, CModuleChannel::kSize),
            0)
            << n;
}

TEST_F(UniversalGridTest, OneKindIsActive)
{
    UniversalModule();
    auto host = Open();
    UniversalHost* grid = host->grid;
    // Ticks column 0 of row 1, which must also clear row 3, ticked from the start.
    grid->OnCellTypeEvent(2, 0, 1, CCellGrid::EvCheckToggled, 1);
    for (int32_t row = 0; row < 6; ++row)
        EXPECT_EQ(grid->Text(0, row), row == 1 ? QStringLiteral("1") : QStringLiteral("0")) << row;
    CGridCell cell;
    grid->ReadCell(2, 4, &cell);
    // Row 4 is inactive and so gets the colour of disabled cells; the active row 1 gets the shaded
    // one.
    EXPECT_EQ(cell.GetBackColor(), kDisabledCellColor);
    grid->ReadCell(2, 1, &cell);
    EXPECT_EQ(cell.GetBackColor(), kShadedRowColor);
    // Unticking the active row leaves it ticked.
    grid->OnCellTypeEvent(2, 0, 1, CCellGrid::EvCheckToggled, 0);
    EXPECT_EQ(grid->Text(0, 1), QStringLiteral("1"));
}

// Choosing "1Hz" in the frequency row gives the 20 kHz range without a paint.
TEST_F(UniversalGridTest, FrequencyRangeFollowsTheChosenRate)
{
    CModule* m = UniversalModule();
    auto host = Open();
    UniversalHost* grid = host->grid;
    EXPECT_EQ(grid->Text(6, 5), QStringLiteral("0-5kHz"));
    QString chosen = QStringLiteral("1Hz");
    // This event carries the address of the chosen text, so the string has to live until the call
    // returns.
    grid->OnCellTypeEvent(1, 7, 5, CCellGrid::EvListChosen, reinterpret_cast<intptr_t>(&chosen));
    ASSERT_TRUE(transfer->GridToModule(3, shell.selectedModule, nullptr));
    // The range moves from 0x1E to 0x1F with the rate, although no range was chosen.
    EXPECT_EQ(m->ChannelTable().Channel(5).GetRangeCode(), 0x1F);
    EXPECT_EQ(m->ChannelTable().Channel(5).GetSampleRateCode(), 1);
    // A strain-gauge range turns a slow rate into 50 Hz.
    grid->SetCellText(7, 4, QStringLiteral("5Hz"));
    chosen = QStringLiteral("+-25mV/V");
    grid->OnCellTypeEvent(1, 6, 4, CCellGrid::EvListChosen, reinterpret_cast<intptr_t>(&chosen));
    // The 5Hz written before is too slow for the strain gauge, and choosing its range raises it.
    EXPECT_EQ(grid->Text(7, 4), QStringLiteral("50Hz"));
}

// The same text 55 goes into two rows: the PT100 row stores 55 - 50 = 5, the strain-gauge row
// stores 55 unchanged.
TEST_F(UniversalGridTest, OffsetOfThePt100AndThermoRowsIsShownRaised)
{
    CModule* m = UniversalModule();
    auto host = Open();
    host->grid->SetCellText(10, 2, QStringLiteral("55"));
    host->grid->SetCellText(10, 4, QStringLiteral("55"));
    ASSERT_TRUE(transfer->GridToModule(3, shell.selectedModule, nullptr));
    EXPECT_EQ(m->ChannelTable().Channel(2).GetOffset(), 5.0);
    EXPECT_EQ(m->ChannelTable().Channel(4).GetOffset(), 55.0);
    EXPECT_EQ(host->grid->Text(6, 4), QStringLiteral("+-25mV/V"));
}

} // namespace
