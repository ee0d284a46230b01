#include <gtest/gtest.h>

#include <string>

#include "model/GridColumns.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/ChannelGridTestSupport.h"
#include "modulegrids/CounterGrid.h"
#include "modulegrids/DigitalGrids.h"
#include "modulegrids/DmsGrid.h"
#include "modulegrids/ExtCounterGrid.h"
#include "modulegrids/FlowRateGrid.h"
#include "modulegrids/GatewayGrid.h"
#include "modulegrids/Pt100Grid.h"
#include "modulegrids/SensorGrid.h"
#include "modulegrids/ThermoGrid.h"
#include "modulegrids/UniversalGrid.h"

using namespace gridtest;

namespace {

// The grids lay out their columns by the order of their column tables, the
// transfer reads them by the names of model/GridColumns.h: a column added to
// one and not the other moves every name after it. Each grid must have the
// columns its names count, and the named columns the headings of what they hold.
class GridColumnsTest : public ModuleGridFixture {
protected:
    // Both heading rows of a column.
    static std::string Heading(CCellGrid* grid, int32_t col) { return Text(grid, col, -2) + "|" + Text(grid, col, -1); }

    template <class Grid, class Columns> void Check(const std::string& designation, int32_t protocol = kProtocolCcp)
    {
        SCOPED_TRACE(designation);
        const int module = AddSelectedModule(shell, designation, protocol);
        GridDialog<Grid> host(1600, 300, false, module);
        CCellGrid* grid = host.grid;
        EXPECT_EQ(grid->GetColumnCount(), Columns::kColumns);
        const auto expect = [&](int32_t col, const char* word) {
            EXPECT_NE(Heading(grid, col).find(word), std::string::npos) << "column " << col << ": " << word;
        };
        expect(Columns::kColName, "name");
        expect(Columns::kColComment, "Kommentar");
        if constexpr (requires { Columns::kColId; })
            expect(Columns::kColId, "Identifier");
        if constexpr (requires { Columns::kColRate; })
            expect(Columns::kColRate, "Abtastrate");
        if constexpr (requires { Columns::kColUnit; })
            expect(Columns::kColUnit, "Einheit");
        if constexpr (requires { Columns::kColOffset; })
            expect(Columns::kColOffset, "Offset");
        if constexpr (requires { Columns::kColScaling; })
            expect(Columns::kColScaling, "Skalierung");
        if constexpr (requires { Columns::kColScale; })
            expect(Columns::kColScale, "Skalierung");
        if constexpr (requires { Columns::kColDisplay; })
            expect(Columns::kColDisplay, "Anzeige");
    }
};

struct FlowRateHost : CFlowRateGrid {
    explicit FlowRateHost(int module) : CFlowRateGrid(module, kFlowRate) {}
};

TEST_F(GridColumnsTest, EveryGridHasTheColumnsItsNamesCount)
{
    Check<CAnalogGrid, AnalogGridColumns>("Quvena16p");
    Check<CExtCounterGrid, ExtCounterGridColumns>("Quvena16");
    Check<CThermoGrid, ThermoGridColumns>("Dobrix8");
    Check<CPt100Grid, Pt100GridColumns>("PT100x8");
    Check<CUniversalGrid, UniversalGridColumns>("Universal7");
    Check<CSensorGrid, SensorGridColumns>("SensorQJ");
    Check<CCounterGrid, CounterGridColumns>("Wembrok8");
    Check<CDigitalInGrid, DigitalInGridColumns>("Nastiku16");
    Check<CDigitalOutGrid, DigitalOutGridColumns>("Nastiku16");
    Check<CDmsGrid, DmsGridColumns>("DMS8");
    Check<CGatewayGrid, GatewayGridColumns>("Gateway");
    Check<FlowRateHost, FlowRateGridColumns>("FlowRate");
}

} // namespace
