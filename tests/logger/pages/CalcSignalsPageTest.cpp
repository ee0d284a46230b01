// "Berechnete Kanäle": calculated signals made, changed and deleted through
// the formula dialog, each acting on the record behind its row; the grid's
// time-group and display choices reach that record when the page is left.
#include <QPlainTextEdit>

#include "LoggerPagesSupport.h"
#include "common/TestPaths.h"
#include "logger/qt/CalcFormulaDlg.h"
#include "logger/qt/VanDrelCalcSignals.h"

using namespace loggertest;

namespace {

using G = CVanDrelGridCalcSignals;

// Runs the page's commands as a user would, with a script playing the formula dialog each time one
// opens. A script has to be queued before the command, since the dialog runs inside that call.
// Results are read in two places: the grid's cells and the records in the working settings, which
// may differ for a while because choices made in the grid are written back later.
struct Calc {
    const char* name;
    const char* formula;
    const char* unit;
    const char* rate;
    bool minOn;
    const char* min;
    bool maxOn;
    const char* max;
};

class CalcSignalsPageTest : public LoggerDialogTest {
protected:
    void SetUp() override
    {
        LoggerDialogTest::SetUp();
        working.timeGroups = {{"G1", 0, 0, "", "", 1.0}, {"G2", 0, 0, "", "", 2.0}};
        DbcSignal s;
        s.signalName = "M1.Speed";
        s.selected = 1;
        working.busSignals[1] = {s};
        // The page keeps working on these very lists: tests change them afterwards and call just
        // FillGrid or OnSetActive, with no second SetData.
        page.SetData(working.calcChannels, working.calcTables, working.timeGroups, working.busSignals);
        page.OnSetActive();
    }
    // Takes the command as a member pointer, so that new and edited records go through the same
    // script. The cast in it holds only for commands that open the formula dialog.
    void Run(void (CVanDrelProppageCalcSignals::*command)(), const Calc& c)
    {
        dialogs.execScripts.push_back([c](QDialog& dlg) {
            auto& d = static_cast<CCalcFormulaDlg&>(dlg);
            d.NameEdit()->setText(QString::fromLatin1(c.name));
            d.FormulaEdit()->setPlainText(QString::fromLatin1(c.formula));
            d.UnitEdit()->setText(QString::fromLatin1(c.unit));
            d.RateEdit()->setText(QString::fromLatin1(c.rate));
            d.MinimumCheck()->setChecked(c.minOn);
            d.MinimumEdit()->setText(QString::fromLatin1(c.min));
            d.MaximumCheck()->setChecked(c.maxOn);
            d.MaximumEdit()->setText(QString::fromLatin1(c.max));
            d.accept();
        });
        (page.*command)();
    }
    QString Cell(int32_t col, int32_t row)
    {
        QString t;
        page.Grid()->GetCellText(col, row, &t);
        return t;
    }
    // One text per record, name=formula/time group/display. A record without a group shows two
    // slashes, as in "S=a+b//0"; with group G2 it reads "S=a*2/G2/0".
    std::vector<std::string> Records() const
    {
        std::vector<std::string> out;
        for (const LogCalcChannel& c : working.calcChannels)
            out.push_back(c.name + "=" + c.formula + "/" + c.timeGroup + "/" + std::to_string(c.display));
        return out;
    }

    CVanDrelProppageCalcSignals page;
};

using CalcSignalsGolden = InLocale<CalcSignalsPageTest>;

TEST_P(CalcSignalsGolden, SameNamesActOnTheChosenRowOnly)
{
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    // The first two records are alike in every field, so what follows can tell them apart by row
    // alone.
    Run(&CVanDrelProppageCalcSignals::OnNew, {"S", "a+b", "V", "2", false, "0", false, "0"});
    Run(&CVanDrelProppageCalcSignals::OnNew, {"S", "a+b", "V", "2", false, "0", false, "0"});
    Run(&CVanDrelProppageCalcSignals::OnNew, {"U", "c", "", "10", false, "0", true, "90"});
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_TRUE(page.DeleteButton()->isEnabled());
    EXPECT_EQ(Cell(G::ColUpdate, 0), QStringLiteral("2.0"));
    // An alarm that is off shows "Aus" whatever limit was typed; one that is on shows the limit
    // with six decimals.
    EXPECT_EQ(Cell(G::ColAlarmMin, 2), QStringLiteral("Aus"));
    EXPECT_EQ(Cell(G::ColAlarmMax, 2), QStringLiteral("90.000000"));

    page.Grid()->MoveToRow(1);
    Run(&CVanDrelProppageCalcSignals::OnEdit, {"S", "a*2", "V", "2", true, "-5", false, "0"});
    EXPECT_EQ(Records(), (std::vector<std::string>{"S=a+b//0", "S=a*2//0", "U=c//0"}));
    EXPECT_EQ(Cell(G::ColAlarmMin, 1), QStringLiteral("-5.000000"));

    // Grid choices reach only the record of their row, and only on leaving.
    page.Grid()->SetCellText(G::ColTimeGroup, 1, QStringLiteral("G2"));
    page.Grid()->SetCellText(G::ColDisplay, 2, QStringLiteral("1"));
    EXPECT_EQ(Records(), (std::vector<std::string>{"S=a+b//0", "S=a*2//0", "U=c//0"}));
    // Leaving the page writes the choices back: G2 goes to the second record, the display flag to
    // the third.
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(Records(), (std::vector<std::string>{"S=a+b//0", "S=a*2/G2/0", "U=c//1"}));

    page.Grid()->MoveToRow(0);
    page.OnDelete();
    // The first "S" is gone and the others moved up a row, "U" with its display choice.
    EXPECT_EQ(Records(), (std::vector<std::string>{"S=a*2/G2/0", "U=c//1"}));
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(Cell(G::ColName, 1), QStringLiteral("U"));
    EXPECT_EQ(Cell(G::ColDisplay, 1), QStringLiteral("1"));

    auto module = LoggerModule();
    module->Logger() = working;
    // Compared while two records are left, one with a time group and one with display and alarm
    // on; the deletes below would empty the list.
    EXPECT_EQ(BuildVanDrelConfig(*module), ReadAll(TestData() + "/vandrel/calcsignals.cfg"));

    page.OnDelete();
    // One record is left by now, so row 0 is the one to delete.
    page.Grid()->MoveToRow(0);
    page.OnDelete();
    EXPECT_TRUE(working.calcChannels.empty());
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    EXPECT_FALSE(page.EditButton()->isEnabled());
}

// The expected cell texts and the stored file are the same for both values, so the decimal point
// must not change with the parameter.
INSTANTIATE_TEST_SUITE_P(Locales, CalcSignalsGolden, ::testing::Values(false, true));

TEST_F(CalcSignalsPageTest, TimeGroupChoicesFollowTheGroupListAtEachActivation)
{
    // Reads the choices from the column's default cell, where they stand as one text with a line
    // per group.
    auto choices = [this] {
        CGridCell cell;
        page.Grid()->GetColumnDefaults(G::ColTimeGroup, &cell);
        QString label;
        cell.GetLabel(&label);
        return label;
    };
    // The group names are followed by an empty line.
    EXPECT_EQ(choices(), QStringLiteral("G1\nG2\n\n"));
    working.timeGroups.push_back({"G3", 0, 0, "", "", 1.0});
    page.OnSetActive();
    EXPECT_EQ(choices(), QStringLiteral("G1\nG2\nG3\n\n"));
}

TEST_F(CalcSignalsPageTest, EditShowsTheRecordAndKeepsChoicesMadeInTheGrid)
{
    LogCalcChannel a;
    a.name = "A";
    a.operand1 = "x";
    // An operator text the dialog does not give back: after the edit it tells a replaced record
    // from one merely changed.
    a.op = "+";
    a.updateRate = 4.0;
    a.alarmOn = 0x10;
    a.maximum = 7.5;
    LogCalcChannel b = a;
    b.name = "B";
    working.calcChannels = {a, b};
    // The records were put into the list directly, so the grid has no rows for them until it is
    // filled.
    page.FillGrid();
    EXPECT_EQ(Cell(G::ColAlarmMin, 0), QStringLiteral("Aus"));
    EXPECT_EQ(Cell(G::ColAlarmMax, 0), QStringLiteral("7.500000"));
    // Made in row 0 while row 1 is edited: the refill after the dialog would lose this choice if
    // it had not been stored first.
    page.Grid()->SetCellText(G::ColDisplay, 0, QStringLiteral("1"));
    page.Grid()->MoveToRow(1);
    QStringList offered;
    bool maxOn = false;
    QString rate;
    // Capturing by reference is enough here, as the script runs inside OnEdit below while these
    // locals still exist.
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& d = static_cast<CCalcFormulaDlg&>(dlg);
        for (int i = 0; i < d.SignalBox()->count(); ++i)
            offered << d.SignalBox()->itemText(i);
        maxOn = d.MaximumCheck()->isChecked();
        rate = d.RateEdit()->text();
        d.accept();
    });
    page.OnEdit();
    // The selected bus signal comes first, then the calculated signals by name, including "B", the
    // one being edited.
    EXPECT_EQ(offered, (QStringList{"M1.Speed", "A", "B"}));
    EXPECT_TRUE(maxOn);
    EXPECT_EQ(rate, QStringLiteral("4"));
    // The refill after the dialog shows the display switched on in row 0.
    EXPECT_EQ(Cell(G::ColDisplay, 0), QStringLiteral("1"));
    // Stored without OnKillActive: editing writes the grid's choices back too.
    EXPECT_EQ(working.calcChannels[0].display, 1);
    EXPECT_TRUE(working.calcChannels[1].op.empty()); // the dialog replaced the whole record
    // Record 0 received only its display choice and kept its operator.
    EXPECT_EQ(working.calcChannels[0].op, "+");
}

TEST_F(CalcSignalsPageTest, EditWithoutRowAppendsAndCancelStoresNothing)
{
    page.OnNew(); // no script: cancelled
    EXPECT_TRUE(working.calcChannels.empty());
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    // With no row to edit, OnEdit adds a record as OnNew would.
    Run(&CVanDrelProppageCalcSignals::OnEdit, {"N", "1", "", "10", false, "0", false, "0"});
    ASSERT_EQ(working.calcChannels.size(), 1u);
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);
}

} // namespace
