// Every grid of every module dialog, opened from the main view as a user
// does: no heading line and no drop-down entry is cut, measured with the
// fonts the grid draws them in.
#include <QFontMetrics>

#include "ModuleDlgViewTest.h"
#include "grid/GridSheet.h"
#include "moduledlgs/qt/ThermoModuleDlg.h"

namespace {

using namespace moduledlgs_test;

// Walks through the configured modules, opens each one's dialog through the view and has
// CutColumns compare text widths with column widths. Cut texts come back as strings, so comparing
// them with an empty list makes a failure print all of a grid's cut texts at once. The work area
// height source is set on the dialog class, not on an instance, so TearDown has to clear it or it
// would outlast the test.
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

    // The columns of `grid` whose heading or list entries do not fit, as text.
    static std::vector<std::string> CutColumns(CCellGrid& grid, const std::string& where)
    {
        std::vector<std::string> cut;
        // The sheet's default font applies where a cell has none of its own; without one, the
        // widget's font does.
        const QFont sheetFont = grid.GetSheet()->defaultFont ? *grid.GetSheet()->defaultFont : grid.font();
        const int margin = grid.GetSheet()->textMargin;
        const auto width = [&](const CGridCell& cell, const QString& text) {
            return QFontMetrics(cell.GetFont() ? *cell.GetFont() : sheetFont).horizontalAdvance(text);
        };
        for (int32_t col = 0; col < grid.GetColumnCount(); ++col) {
            const int32_t w = grid.GetColumnWidth(col);
            // A column without width would report all its texts as cut.
            if (w <= 0)
                continue;
            CGridCell heading;
            grid.ReadCellForDisplay(col, -1, &heading);
            const QString text = heading.GetTextPtr() ? *heading.GetTextPtr() : QString();
            for (const QString& line : text.split(QLatin1Char('\n')))
                if (width(heading, line) + 2 * margin > w)
                    cut.push_back(where + " heading \"" + line.toStdString() + "\"");
            // Row -1 stands here for the column defaults, not the heading, so their list is
            // checked even in a grid without rows.
            for (int32_t row = -1; row < grid.GetRowCount(); ++row) {
                CGridCell cell;
                if (row < 0)
                    grid.GetColumnDefaults(col, &cell);
                else
                    grid.ReadCellForDisplay(col, row, &cell);
                if (!cell.IsPropertySet(GCP_CELLTYPE) || cell.GetCellType() != 1 || !cell.GetLabelPtr())
                    continue;
                // An entry needs 16 more than a heading line: 50 wide with a margin of 3 makes 72.
                for (const QString& entry : cell.GetLabelPtr()->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    if (width(cell, entry) + 2 * margin + 16 > w)
                        cut.push_back(where + " list entry \"" + entry.toStdString() + "\" in row " +
                                      std::to_string(row));
            }
        }
        return cut;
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
                EXPECT_EQ(CutColumns(*grid, name + " " + grid->metaObject()->className()),
                          std::vector<std::string>{});
            }
        });
    }
    // Without this floor the test would pass if no grids were found, since the check above runs
    // once per grid.
    EXPECT_GE(grids, 10);
}

} // namespace
