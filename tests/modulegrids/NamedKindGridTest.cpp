// The grids of a kind whose row names another kind offer what that kind's
// grids offer: every cell's choice list (counter modes, sensor supplies,
// rates, ranges, thermocouple types ...) as the grids show it once filled,
// for each pair of the kind tables' rows, names swapped.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "grid/GridTestSupport.h"
#include "model/ModuleKinds.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/CounterGrid.h"
#include "modulegrids/DigitalGrids.h"
#include "modulegrids/DmsGrid.h"
#include "modulegrids/FlowRateGrid.h"
#include "modulegrids/GatewayGrid.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "modulegrids/Pt100Grid.h"
#include "modulegrids/SensorGrid.h"
#include "modulegrids/ThermoGrid.h"
#include "modulegrids/UniversalGrid.h"
#include "platform/qt/QtText.h"

namespace {

// Hosts a grid as its dialog does: the program-wide pointer is set while it exists.
template <class Grid, Grid*& Pointer> struct PairHosted : Grid {
    // The pointer is set once the base grid is constructed and cleared before the base is
    // destroyed. It is a template argument because one grid class can serve two globals, as
    // CCounterGrid does for the counter and the mixed dialog.
    template <class... Args> explicit PairHosted(Args... args) : Grid(args...) { Pointer = this; }
    ~PairHosted() override { Pointer = nullptr; }
};

// Every cell's choice list ("|" between its items), a line per column whose rows offer one.
std::string ChoiceLists(CCellGrid& grid)
{
    // The counts come first so that two grids of different size differ in the text even where no
    // cell offers a list.
    std::ostringstream out;
    out << grid.GetColumnCount() << " columns " << grid.GetRowCount() << " rows\n";
    for (int32_t col = 0; col < grid.GetColumnCount(); ++col) {
        std::string lists;
        for (int32_t row = 0; row < grid.GetRowCount(); ++row) {
            CGridCell cell;
            // Reads the cell as it would be displayed. Its label holds the choices separated by
            // line breaks, so "Frequenz", "UP/DOWN" and "PWM", each ended by a break, become
            // "0:[Frequenz|UP/DOWN|PWM|]" for row 0.
            grid.ReadCellForDisplay(col, row, &cell);
            const QString* label = cell.GetLabelPtr();
            if (label && !label->isEmpty())
                lists +=
                    " " + std::to_string(row) + ":[" + platform::FromQString(QString(*label).replace('\n', '|')) + "]";
        }
        // A column without lists adds no line.
        if (!lists.empty())
            out << "column " << col << lists << "\n";
    }
    return out.str();
}

class NamedKindGrids : public ModuleGridFixture {
protected:
    // The dialog lives for this call only, so its grid's global pointer is null again before the
    // next grid is opened.
    template <class Host, class... Args> std::string Shown(const char* name, Args... args)
    {
        GridDialog<Host> host(900, 400, false, args...);
        return std::string("-- ") + name + "\n" + ChoiceLists(*host.grid);
    }

    // The choice lists of the grids the module's dialogs show.
    std::string Grids(const std::string& d, uint16_t firmware)
    {
        // The new module is appended and selected, so the selected index is its own. Each dialog
        // the kind opens adds its section in a fixed order, which lets two results be compared as
        // plain text.
        AddModule(d, firmware);
        const int index = shell.selectedModule.load();
        // A bit mask in which the bit number is the value of the ModuleDialog entry.
        const uint32_t dialogs = KindDialogs(d);
        const auto opens = [&](ModuleDialog dialog) { return (dialogs & (1u << static_cast<unsigned>(dialog))) != 0; };
        std::string out;
        // A mixed module shows an analog grid here and a counter grid further down, so Mixed is
        // tested twice.
        if (opens(ModuleDialog::Analog) || opens(ModuleDialog::Mixed))
            out += Shown<PairHosted<CAnalogGrid, g_pAnalogGrid>>("analog", index);
        if (opens(ModuleDialog::Thermo))
            out += Shown<PairHosted<CThermoGrid, g_pThermoGrid>>("thermocouple", index);
        if (opens(ModuleDialog::Digital)) {
            out += Shown<PairHosted<CDigitalInGrid, g_pDigitalInGrid>>("digital in", index);
            out += Shown<PairHosted<CDigitalOutGrid, g_pDigitalOutGrid>>("digital out", index);
        }
        if (opens(ModuleDialog::Universal))
            out += Shown<PairHosted<CUniversalGrid, g_pUniversalGrid>>("universal", index);
        if (opens(ModuleDialog::Counter))
            out += Shown<PairHosted<CCounterGrid, g_pCounterGrid>>("counter", index, 0);
        // The same class as the counter grid, but with 4 instead of 0 as its second argument and a
        // global pointer of its own.
        if (opens(ModuleDialog::Mixed))
            out += Shown<PairHosted<CCounterGrid, g_pMixCounterGrid>>("mixed counters", index, 4);
        if (opens(ModuleDialog::Pt100))
            out += Shown<PairHosted<CPt100Grid, g_pPt100Grid>>("PT100", index);
        if (opens(ModuleDialog::Sensor))
            out += Shown<PairHosted<CSensorGrid, g_pSensorGrid>>("sensor", index);
        if (opens(ModuleDialog::SingleSensor) || opens(ModuleDialog::FlowRate)) {
            // A kind without a subtype reports 0, and the grid is then opened as a flow sensor.
            const int32_t subtype = KindSensorSubtype(d);
            out += Shown<PairHosted<CFlowRateGrid, g_pFlowRateGrid>>(
                "single sensor", index, subtype == 0 ? static_cast<int>(CFlowRateGrid::kFlowSensor) : subtype);
        }
        if (opens(ModuleDialog::Dms))
            out += Shown<PairHosted<CDmsGrid, g_pDmsGrid>>("strain gauge", index, nullptr);
        if (opens(ModuleDialog::Gateway))
            out += Shown<PairHosted<CGatewayGrid, g_pGatewayGrid>>("gateway", index);
        // Takes the module out again, so the configuration does not grow and the next run gets the
        // same index.
        g_pConfiguration->RemoveModule(index);
        return out;
    }
};

TEST_F(NamedKindGrids, OfferTheChoicesOfTheKindTheyName)
{
    int compared = 0;
    // Each pair is a row and the row it resembles. Both words get the same suffix and firmware,
    // giving 8 * 5 = 40 comparisons a pair.
    for (const auto& [row, theirs] : testutil::RowsResemblingAnother()) {
        ASSERT_NE(theirs, nullptr) << row->word;
        for (const char* suffix : {"", "4", "8", "16", "8_1234", "Sensor", "4HP", "8HT"})
            for (const uint16_t firmware : {30, 52, 1300, 4008, 4100}) {
                const std::string mine = row->word + std::string(suffix);
                const std::string ours = theirs->word + std::string(suffix);
                // The full names are exchanged first and the bare words after them, so that a name
                // shown in a grid does not count as a difference.
                const std::string answered =
                    testutil::Swapped(testutil::Swapped(Grids(mine, firmware), mine, ours), row->word, theirs->word);
                const std::string expected = Grids(ours, firmware);
                // Compared with == inside EXPECT_TRUE, so a failure prints just the differences
                // and not both long texts.
                EXPECT_TRUE(answered == expected) << mine << " against " << ours << " firmware " << firmware << ":\n"
                                                  << testutil::Differences(answered, expected);
                ++compared;
            }
    }
    // Keeps the test from passing on an empty or shortened list of pairs: at least 40 comparisons
    // are due for each entry of kAll.
    EXPECT_GE(compared, 8 * 5 * static_cast<int>(std::size(extrakinds::kAll)));
}

// The lists compared above are there to compare: the counter grid offers
// PWM on the mixed module's counters, on the 8 V line as well.
TEST_F(NamedKindGrids, TheMixedCountersOfferPwm)
{
    for (const char* d : {"MixQuv4Wmb48", "Mischgeraet8", "Mischgeraet"}) {
        const std::string shown = Grids(d, 1300);
        // The heading is checked first, so a missing counter grid can be told from one without
        // PWM. The list expected next ends in "|" because its label ends with a line break.
        EXPECT_NE(shown.find("-- mixed counters\n"), std::string::npos) << d << "\n" << shown;
        EXPECT_NE(shown.find("[Frequenz|UP/DOWN|PWM|]"), std::string::npos) << d << "\n" << shown;
    }
}

} // namespace
