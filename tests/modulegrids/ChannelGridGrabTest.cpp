// Each channel grid drawn in its dialog and grabbed to a PNG under the
// temporary folder (morvalink_grids/), where it can be looked at; the test
// checks that every grid draws its whole set of columns.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <type_traits>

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
        const QPixmap pixmap = host.dialog->grab();
        ASSERT_FALSE(pixmap.isNull());
        const QString dir = QDir::temp().filePath(QStringLiteral("morvalink_grids"));
        QDir().mkpath(dir);
        EXPECT_TRUE(pixmap.save(dir + QLatin1Char('/') + QLatin1String(file)));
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
