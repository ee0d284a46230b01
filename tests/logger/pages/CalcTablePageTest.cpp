// "Kennlinien": calculation tables made through "Neu", their pairs typed into
// grid B and stored by its "OK"; "Bearbeiten" and "Löschen" act on the table
// behind the chosen list item, whatever its name.
#include <QTreeWidget>

#include "LoggerPagesSupport.h"
#include "common/TestPaths.h"
#include "logger/qt/VanDrelCalcTable.h"
#include "platform/Numbers.h"

using namespace loggertest;

namespace {

class CalcTablePageTest : public LoggerDialogTest {
protected:
    void SetUp() override
    {
        LoggerDialogTest::SetUp();
        page.SetData(working.calcTables);
    }
    // "Neu" with the name and the number of pairs typed, ended with OK.
    void New(const char* name, const char* pairs)
    {
        dialogs.execScripts.push_back([=](QDialog& dlg) {
            auto& d = static_cast<CNewTableDlg&>(dlg);
            d.NameEdit()->setText(QString::fromLatin1(name));
            d.PairsEdit()->setText(QString::fromLatin1(pairs));
            d.accept();
        });
        page.OnNew();
    }
    void Type(int32_t col, int32_t row, const char* text)
    {
        CVanDrelGridCalcTable& g = *page.Grid();
        g.BeginEditAt(col, row, 0);
        ASSERT_TRUE(g.IsEditing());
        g.FinishCellEdit(QString::fromLatin1(text), 0, 0, col, row);
    }
    void Choose(int item)
    {
        page.List()->clearSelection();
        page.List()->topLevelItem(item)->setSelected(true);
    }
    QString Cell(int32_t col, int32_t row)
    {
        QString t;
        page.Grid()->GetCellText(col, row, &t);
        return t;
    }
    std::vector<std::string> Tables() const
    {
        std::vector<std::string> out;
        for (const LogCalcTable& t : working.calcTables) {
            std::string s = t.name + ":";
            for (const auto& [x, y] : t.points)
                s += " " + platform::FormatC("%g,%g", x, y);
            out.push_back(s);
        }
        return out;
    }

    CVanDrelProppageCalcTable page;
};

using CalcTableGolden = InLocale<CalcTablePageTest>;

TEST_P(CalcTableGolden, SameNamesActOnTheChosenItemOnly)
{
    New("T", "3");
    EXPECT_TRUE(page.IsEditing());
    EXPECT_FALSE(page.NewButton()->isEnabled());
    EXPECT_TRUE(page.TableOkButton()->isEnabled());
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("3"));
    Type(1, 0, "1.5abc");
    Type(2, 0, "2");
    Type(1, 1, "abc");
    Type(2, 1, "-0.25");
    page.OnTableOK(); // row 2 stays empty: (0, 0)
    EXPECT_FALSE(page.IsEditing());
    New("T", "2");
    Type(1, 0, "7");
    page.OnTableOK();
    New("T", "1");
    page.OnTableOK();
    ASSERT_EQ(page.List()->topLevelItemCount(), 3);
    EXPECT_EQ(Tables(), (std::vector<std::string>{"T: 1.5,2 0,-0.25 0,0", "T: 7,0 0,0", "T: 0,0"}));

    // The second "T": its own pairs only, and "OK" stores into it alone.
    Choose(1);
    page.OnEdit();
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("7.000000"));
    page.Grid()->OnPopupMenuCommand(0, 0, 0, CVanDrelGridCalcTable::CmdAppendRow);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("3"));
    Type(1, 2, "100");
    Type(2, 2, "1e3");
    page.OnTableOK();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"T: 1.5,2 0,-0.25 0,0", "T: 7,0 0,0 100,1000", "T: 0,0"}));

    Choose(2);
    page.OnDelete();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"T: 1.5,2 0,-0.25 0,0", "T: 7,0 0,0 100,1000"}));
    EXPECT_EQ(page.List()->topLevelItemCount(), 2);

    auto module = LoggerModule();
    module->Logger() = working;
    EXPECT_EQ(BuildVanDrelConfig(*module), ReadAll(TestData() + "/vandrel/calctables.cfg"));

    Choose(0);
    page.OnDelete();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"T: 7,0 0,0 100,1000"}));
}

INSTANTIATE_TEST_SUITE_P(Locales, CalcTableGolden, ::testing::Values(false, true));

TEST_F(CalcTablePageTest, PairCountsAndIdleRows)
{
    struct Case {
        const char* pairs;
        const char* message;
    };
    for (const Case& c : {Case{"257", "Geben Sie bitte eine ganze Zahl zwischen 0 und 256 ein."},
                          Case{"abc", "Geben Sie bitte eine positive ganze Zahl ein."},
                          Case{"-1", "Geben Sie bitte eine positive ganze Zahl ein."},
                          Case{"", "Geben Sie bitte eine positive ganze Zahl ein."}}) {
        prompts.Clear();
        bool open = false;
        dialogs.execScripts.push_back([&](QDialog& dlg) {
            auto& d = static_cast<CNewTableDlg&>(dlg);
            d.PairsEdit()->setText(QString::fromLatin1(c.pairs));
            d.accept();
            open = d.result() != QDialog::Accepted;
            d.reject();
        });
        page.OnNew();
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.pairs;
        EXPECT_TRUE(open);
        EXPECT_FALSE(page.IsEditing());
    }
    New("Big", "256");
    EXPECT_EQ(page.Grid()->GetRowCount(), 256);
    page.OnTableOK();
    ASSERT_EQ(working.calcTables.size(), 1u);
    EXPECT_EQ(working.calcTables[0].points.size(), 256u);
}

// Rows the popup menu adds while no table is open are kept: "Neu" and
// "Bearbeiten" append their rows behind them and write from the top row down,
// so what was typed goes into the table opened next.
TEST_F(CalcTablePageTest, IdleRowsGoIntoTheNextTable)
{
    auto idleRows = [this] {
        page.Grid()->OnPopupMenuCommand(0, 0, 0, CVanDrelGridCalcTable::CmdAppendRow);
        page.Grid()->OnPopupMenuCommand(0, 0, 0, CVanDrelGridCalcTable::CmdAppendRow);
        Type(1, 0, "1");
        Type(2, 0, "10");
        Type(1, 1, "2");
        Type(2, 1, "20");
    };
    idleRows();
    EXPECT_FALSE(page.IsEditing());
    New("N", "1");
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("2"));
    EXPECT_EQ(Cell(0, 2), QString());
    page.OnTableOK();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"N: 1,10 2,20 0,0"}));
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);

    // "Bearbeiten": the table's pairs go into the top rows, one row each is appended.
    working.calcTables[0].points = {{5.0, 50.0}};
    idleRows();
    Choose(0);
    page.OnEdit();
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("5.000000"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("2"));
    page.OnTableOK();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"N: 5,50 2,20 0,0"}));
}

TEST_F(CalcTablePageTest, DeletedRowsKeepTheirIndexTexts)
{
    New("R", "4");
    page.Grid()->MoveToRow(1); // the current row counts as selected
    page.Grid()->SelectRange(0, 1, 2, 2);
    page.Grid()->OnPopupMenuCommand(0, 1, 0, CVanDrelGridCalcTable::CmdDeleteRows);
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("4"));
    page.Grid()->OnPopupMenuCommand(0, 0, 0, CVanDrelGridCalcTable::CmdAppendRow);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("3"));
}

TEST_F(CalcTablePageTest, LeavingWhileATableIsOpenKeepsItOpen)
{
    working.calcTables = {{"K", {{1.0, 2.0}}}};
    page.SetData(working.calcTables);
    Choose(0);
    page.OnEdit();
    Type(2, 0, "5");
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_TRUE(Texts().empty());
    page.OnSetActive();
    EXPECT_TRUE(page.IsEditing());
    EXPECT_EQ(Cell(2, 0), QStringLiteral("5"));
    page.OnTableCancel();
    EXPECT_EQ(working.calcTables[0].points, (std::vector<std::pair<double, double>>{{1.0, 2.0}}));
}

// The user leaves "Kennlinien" with a table open, looks at other tabs and
// comes back: the table is still open with what was typed, and its "OK"
// stores it. An apply meanwhile stops on the open table, which it would drop.
TEST_F(LoggerDialogTest, TablePageLeftAndShownAgainGoesOnWithTheOpenTable)
{
    working.calcTables = {{"K", {{1.0, 2.0}, {3.0, 4.0}}}};
    CVanDrelModuleDlg& d = Dialog();
    CVanDrelProppageCalcTable& page = *d.CalcTablePage();
    ASSERT_TRUE(d.Sheet()->SetActivePage(2));
    ASSERT_TRUE(d.CalcPage()->SetActiveChildPage(1));
    page.List()->topLevelItem(0)->setSelected(true);
    page.OnEdit();
    page.Grid()->BeginEditAt(2, 1, 0);
    page.Grid()->FinishCellEdit(QStringLiteral("5"), 0, 0, 2, 1);

    EXPECT_TRUE(d.CalcPage()->SetActiveChildPage(0));
    EXPECT_TRUE(d.Sheet()->SetActivePage(5));
    EXPECT_TRUE(Texts().empty());
    d.OnApplySettings();
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(d.Sheet()->ActiveIndex(), 2);
    EXPECT_EQ(d.CalcPage()->ChildSheet()->ActiveIndex(), 1);

    EXPECT_TRUE(page.IsEditing());
    EXPECT_TRUE(page.TableOkButton()->isEnabled());
    EXPECT_FALSE(page.NewButton()->isEnabled());
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    QString typed;
    page.Grid()->GetCellText(2, 1, &typed);
    EXPECT_EQ(typed, QStringLiteral("5"));
    EXPECT_EQ(working.calcTables[0].points, (std::vector<std::pair<double, double>>{{1.0, 2.0}, {3.0, 4.0}}));
    page.OnTableOK();
    d.OnApplySettings();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(working.calcTables[0].points, (std::vector<std::pair<double, double>>{{1.0, 2.0}, {3.0, 5.0}}));
}

} // namespace
