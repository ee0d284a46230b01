// Each channel grid drawn in its dialog, sized as the dialog sizes it: every
// column it has lies inside the grid's window, so the picture shows the whole
// set (the picture itself goes into the test's own picture folder).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <type_traits>

#include "common/PicturesForALook.h"
#include "modulegrids/ChannelGridTestSupport.h"
#include "modulegrids/CharacteristicGrid.h"
#include "modulegrids/CounterGrid.h"
#include "modulegrids/DigitalGrids.h"
#include "modulegrids/DmsGrid.h"
#include "modulegrids/FlowRateGrid.h"
#include "modulegrids/GatewayGrid.h"

using namespace gridtest;

namespace {

class ChannelGridGrabTest : public ModuleGridFixture {
protected:
    template <class Grid>
    void Grab(const std::string& designation, int32_t protocol, const char* file, int width, int height)
    {
        const int module = AddSelectedModule(shell, designation, protocol);
        // A module grid shows the module it is given; the characteristic table has none.
        GridDialog<Grid> host = [&] {
            if constexpr (std::is_base_of_v<CModuleGrid, Grid>)
                return GridDialog<Grid>(width, height, true, module);
            else
                return GridDialog<Grid>(width, height, true);
        }();
        if constexpr (std::is_base_of_v<CModuleGrid, Grid>) {
            const QRect needed = host.grid->GetNeededRect();
            host.dialog->resize(needed.width() + 40, needed.height() + 40);
            host.grid->resize(needed.width() + 20, needed.height() + 20);
        }
        CCellGrid& grid = *host.grid;
        ASSERT_GT(grid.GetRowCount(), 0) << file;
        int shown = 0;
        for (int32_t col = 0; col < grid.GetColumnCount(); ++col) {
            if (grid.GetColumnWidth(col) <= 0)
                continue;
            GridRect cell;
            ASSERT_EQ(grid.GetCellRect(col, 0, &cell), 0) << file << " column " << col;
            EXPECT_FALSE(cell.IsEmpty()) << file << " column " << col;
            EXPECT_LE(cell.right, grid.width()) << file << " column " << col << " lies outside the window";
            ++shown;
        }
        EXPECT_GT(shown, 1) << file;
        EXPECT_TRUE(SaveGrab(*host.dialog, QLatin1String(file)));
    }
};

struct FlowRate2 : CFlowRateGrid {
    explicit FlowRate2(int module) : CFlowRateGrid(module, kFlowRate) {}
};
struct Characteristic1 : CCharacteristicGrid {
    Characteristic1() : CCharacteristicGrid(1) {}
    void OnInitGrid() override
    {
        CCharacteristicGrid::OnInitGrid();
        for (int r = 0; r < 3; ++r) {
            AppendRow();
            SetCellText(kColFlow, r, QString::number(12.5 * (r + 1)));
            SetCellText(kColFrequency, r, QString::number(100 * (r + 1)));
        }
        Renumber();
    }
};

TEST_F(ChannelGridGrabTest, EveryGridDraws)
{
    Grab<CCounterGrid>("Wembrok8 HP", kProtocolCcp, "counter.png", 1000, 300);
    Grab<CDigitalInGrid>("Nastiku8", kProtocolCcp, "digital_in.png", 700, 300);
    Grab<CDigitalOutGrid>("Nastiku8", kProtocolCcp, "digital_out.png", 600, 300);
    Grab<CGatewayGrid>("Gateway", kProtocolCcp, "gateway.png", 600, 400);
    Grab<CDmsGrid>("DMS8", kProtocolCcp, "dms_ccp.png", 1200, 300);
    Grab<CDmsGrid>("VOSK_DMS8", kProtocolXcp, "dms_xcp.png", 1200, 300);
    Grab<FlowRate2>("FlowRate", kProtocolXcp, "flowrate.png", 900, 80);
    Grab<Characteristic1>("FlowRate", kProtocolXcp, "characteristic.png", 300, 150);
}

} // namespace
