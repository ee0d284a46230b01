// The frame's "Messstellenplan" run as the menu runs it, the dialog driven
// through the dialog hook.
#include <gtest/gtest.h>

#include "PlanTestSupport.h"
#include "app/shell/ShellAppFixture.h"
#include "planimport/qt/PlanImportDlg.h"
#include "planimport/qt/PlanImportGrid.h"

namespace {

using shelltest::Click;
using shelltest::Item;
using shelltest::ShellAppTest;

void SetPath(QDialog& d, int id, const std::string& path)
{
    Item<QLineEdit>(d, id)->setText(QString::fromStdString(path));
}

// A test queues a dialog script and any prompt answers first, then calls Run, which opens the
// dialog and lets the script act on it.
class PlanCommandTest : public ShellAppTest {
protected:
    // Previews the plan, assigns its rows to module 13 channels 1.. and applies.
    void ScriptImport(const std::string& plan, const std::string& config, bool apply)
    {
        // The captures are copies because the script runs later, inside Run, when this function
        // has returned and its string arguments may be gone.
        Script([=](QDialog& d) {
            auto& dlg = static_cast<CPlanImportDlg&>(d);
            SetPath(d, CPlanImportDlg::IDC_PLAN_PATH, plan);
            SetPath(d, CPlanImportDlg::IDC_CONFIG_PATH, config);
            // Both paths must be set before this click, and the rows counted below exist only
            // after it.
            Click(d, CPlanImportDlg::IDC_PREVIEW);
            CPlanImportGrid& grid = *dlg.Grid();
            for (int32_t r = 0; r < grid.GetRowCount(); ++r) {
                grid.SetCellText(kPlanModule, r, QStringLiteral("Quvena4_13"));
                // Plan channel numbers start at 1 and grid rows at 0, so row 0 gets "1" and row 2
                // gets "3", read back as Channel(2).
                grid.SetCellText(kPlanNumber, r, QString::number(r + 1));
            }
            if (apply)
                Click(d, CPlanImportDlg::IDC_APPLY);
        });
    }
};

TEST_F(PlanCommandTest, ConvertedPlanOffersToNumberEveryIdentifier)
{
    StartWith("commands.vdr", false);
    ScriptImport(PlanData("zul1.csv"), PlanData("zul1.mpc"), true);
    // Queued before Run because the question comes up while the command is still running.
    prompts.ScriptAnswer(platform::IDYES);
    Run(ID_IMPORT_PLAN);
    // An empty queue shows that the dialog really opened and used up its script.
    EXPECT_TRUE(dialogs.execScripts.empty());
    EXPECT_TRUE(Modified());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Sollen alle CAN-Identifier automatisch neu gesetzt werden?"}));
    const CModule& m = M(1);
    EXPECT_EQ(m.ChannelTable().Channel(0).GetName(), "Oeldruck");
    EXPECT_EQ(m.ChannelTable().Channel(2).GetName(), "Strom");
    // Numbered afresh from the start value, not the plan's 1001.
    EXPECT_NE(m.ChannelTable().Channel(0).GetCanId(), 1001);
}

TEST_F(PlanCommandTest, CancelChangesNothing)
{
    StartWith("commands.vdr", false);
    ScriptImport(PlanData("tq1.txt"), PlanData("tq1.mpc"), false);
    Run(ID_IMPORT_PLAN);
    // The script did preview and edit the grid, so this shows that those edits stay in the dialog
    // until they are applied.
    EXPECT_FALSE(Modified());
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(PlanCommandTest, PlanReadDirectlyAsksNothing)
{
    StartWith("commands.vdr", false);
    // ScriptImport does not fit here, as each row's range must also be replaced before applying.
    Script([](QDialog& d) {
        auto& dlg = static_cast<CPlanImportDlg&>(d);
        SetPath(d, CPlanImportDlg::IDC_PLAN_PATH, PlanData("basic.txt"));
        SetPath(d, CPlanImportDlg::IDC_CONFIG_PATH, PlanData("basic.mpc"));
        Click(d, CPlanImportDlg::IDC_PREVIEW);
        CPlanImportGrid& grid = *dlg.Grid();
        for (int32_t r = 0; r < grid.GetRowCount(); ++r) {
            grid.SetCellText(kPlanModule, r, QStringLiteral("Quvena4_12"));
            grid.SetCellText(kPlanNumber, r, QString::number(r + 1));
            // A plain "Quvena4" has no millivolt ranges.
            grid.SetCellText(kPlanRange, r, QStringLiteral("+-10V"));
        }
        Click(d, CPlanImportDlg::IDC_APPLY);
    });
    Run(ID_IMPORT_PLAN);
    EXPECT_TRUE(Modified());
    // No box means both that no row was refused with a message and that the identifier question
    // was not asked.
    EXPECT_TRUE(BoxTexts().empty());
    // Grid row 1 was given number "2", which is channel index 1.
    EXPECT_EQ(M(0).ChannelTable().Channel(1).GetName(), "Druck2");
}

} // namespace
