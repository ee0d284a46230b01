// "Trigger Bedingungen": new, changed and deleted formulas, each acting on the
// record behind its row even when names and formulas repeat.
#include "LoggerPagesSupport.h"
#include "common/TestPaths.h"
#include "logger/qt/VanDrelTrigger.h"

#include <QPlainTextEdit>

using namespace loggertest;

namespace {

// The page works on the calculated channels, formulas and bus signals of `working`. Tests run its
// commands and compare the formula list behind the grid.
class TriggerPageTest : public LoggerDialogTest {
protected:
    void SetUp() override
    {
        LoggerDialogTest::SetUp();
        page.SetData(working.calcChannels, working.triggerFormulas, working.busSignals);
    }
    // "Neu" or "Bearbeiten" with the dialog filled in and ended with OK.
    void Run(void (CVanDrelTrigger::*command)(), const char* name, const char* formula)
    {
        // The script is queued first because the command opens the dialog before it returns.
        // Copying the two pointers is enough, since the tests pass string literals.
        dialogs.execScripts.push_back([=](QDialog& dlg) {
            auto& d = static_cast<CTriggerFormulaDlg&>(dlg);
            d.NameEdit()->setText(QString::fromLatin1(name));
            d.FormulaEdit()->setPlainText(QString::fromLatin1(formula));
            d.accept();
        });
        (page.*command)();
    }
    // Renders the list in order as "name=formula", which also makes an entry with both parts empty
    // visible as "=".
    std::vector<std::string> Formulas() const
    {
        std::vector<std::string> out;
        for (const LogTriggerFormula& f : working.triggerFormulas)
            out.push_back(f.name + "=" + f.formula);
        return out;
    }

    CVanDrelTrigger page;
};

// The first two formulas are equal in name and text, so only the row can tell them apart. Every
// step checks that the neighbour with the same name stays as it was.
TEST_F(TriggerPageTest, SameNamesActOnTheChosenRowOnly)
{
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    Run(&CVanDrelTrigger::OnNew, "T", "a>1");
    Run(&CVanDrelTrigger::OnNew, "T", "a>1");
    Run(&CVanDrelTrigger::OnNew, "U", "b<2");
    EXPECT_TRUE(page.DeleteButton()->isEnabled());
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);

    page.Grid()->MoveToRow(1);
    Run(&CVanDrelTrigger::OnEdit, "T", "a>5");
    EXPECT_EQ(Formulas(), (std::vector<std::string>{"T=a>1", "T=a>5", "U=b<2"}));

    page.Grid()->MoveToRow(0);
    Run(&CVanDrelTrigger::OnEdit, "T", "a>1"); // unchanged texts, first row
    page.Grid()->MoveToRow(1);
    // Row 1 is deleted right after row 0 was edited without change. The record "T=a>5" has to go,
    // which shows that the earlier edit did not shift the page to another record.
    page.OnDelete();
    EXPECT_EQ(Formulas(), (std::vector<std::string>{"T=a>1", "U=b<2"}));
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    QString text;
    page.Grid()->GetCellText(0, 1, &text);
    // After the delete the third formula has moved up to row 1.
    EXPECT_EQ(text, QStringLiteral("U"));

    auto module = LoggerModule();
    module->Logger() = working;
    // The list left by these edits is also written as a logger configuration and compared with a
    // reference file.
    EXPECT_EQ(BuildVanDrelConfig(*module), ReadAll(TestData() + "/vandrel/triggers.cfg"));

    page.Grid()->MoveToRow(0);
    page.OnDelete();
    page.Grid()->MoveToRow(0);
    // Deleting the last formula must disable both buttons, as no row is left to act on.
    page.OnDelete();
    EXPECT_TRUE(working.triggerFormulas.empty());
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    EXPECT_FALSE(page.EditButton()->isEnabled());
}

TEST_F(TriggerPageTest, DialogOffersRecordedSignalsThenCalculatedOnesAndInsertsWithoutSeparator)
{
    DbcSignal on;
    on.signalName = "M1.Speed";
    on.selected = 1;
    DbcSignal off = on;
    off.signalName = "M1.Off";
    off.selected = 0;
    // The unselected signal is placed first, so it would be the current entry if the dialog did
    // not leave it out.
    working.busSignals[4] = {off, on};
    working.calcChannels.push_back(LogCalcChannel{});
    working.calcChannels.back().name = "Calc";
    QStringList offered;
    QString formula;
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& d = static_cast<CTriggerFormulaDlg&>(dlg);
        for (int i = 0; i < d.SignalBox()->count(); ++i)
            offered << d.SignalBox()->itemText(i);
        // Inserting twice shows that the signal name is added as it is: "M1.Speed" and "M1.Speed"
        // become one run of text, without a blank or an operator.
        d.OnInsert();
        d.OnInsert();
        formula = d.FormulaEdit()->toPlainText();
        // Cancelling after the text was changed lets the test check that nothing reaches the list
        // before OK.
        d.reject();
    });
    page.OnNew();
    EXPECT_EQ(offered, (QStringList{"M1.Speed", "Calc"}));
    EXPECT_EQ(formula, QStringLiteral("M1.SpeedM1.Speed"));
    EXPECT_TRUE(working.triggerFormulas.empty()); // cancelled: nothing stored

    // An empty name and formula are a formula too.
    Run(&CVanDrelTrigger::OnNew, "", "");
    EXPECT_EQ(Formulas(), (std::vector<std::string>{"="}));
}

} // namespace
