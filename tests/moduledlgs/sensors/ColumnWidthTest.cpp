// Every grid of every module dialog, opened from the main view as a user
// does: no heading line and no drop-down entry is cut, measured with the
// fonts the grid draws them in.
#include "common/ColumnWidthCheck.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/ThermoModuleDlg.h"

namespace {

using namespace moduledlgs_test;

class ColumnWidthTest : public ModuleDlgViewTest {
protected:
    void SetUp() override
    {
        ModuleDlgViewTest::SetUp();
        CThermoModuleDlg::SetWorkAreaHeightSource([] { return 1000; });
    }
    void TearDown() override
    {
        CThermoModuleDlg::SetWorkAreaHeightSource(nullptr);
        ModuleDlgViewTest::TearDown();
    }
};

TEST_F(ColumnWidthTest, NoHeadingOrListEntryIsCutInAnyModuleDialog)
{
    int grids = 0;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        const CModule* module = g_pConfiguration->GetModule(i);
        Select(module->GetSerialNumber());
        const std::string name = module->GetDesignation();
        OpenWith([&](QDialog& d) {
            // Also after the dialog shared its width out among the columns.
            d.resize(d.width() - 1, d.height());
            for (CCellGrid* grid : d.findChildren<CCellGrid*>()) {
                ++grids;
                EXPECT_EQ(gridtest::CutColumns(*grid, name + " " + grid->metaObject()->className()),
                          std::vector<std::string>{});
            }
        });
    }
    EXPECT_GE(grids, 10);
}

} // namespace
