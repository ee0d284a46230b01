// "Kennlinien": calculation tables made through "Neu", their pairs typed into
// grid B and stored by its "OK"; "Bearbeiten" and "Löschen" act on the table
// behind the chosen list item, whatever its name.
#include <QTreeWidget>
#include <algorithm>

#include "LoggerPagesSupport.h"
#include "common/TestPaths.h"
#include "logger/qt/VanDrelCalcTable.h"
#include "model/IniDocument.h"
#include "model/LoggerSection.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/StringTable.h"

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

    // The logger section a save writes for the working settings, parsed into `profile`.
    void SaveSection(platform::ProfileFile& profile) const
    {
        IniCreate();
        EXPECT_TRUE(WriteLoggerSection("S", working));
        const std::string vdr = IniDocument()->ToText();
        IniFree();
        profile.Parse(vdr);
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
    Type(1, 0, "1.5");
    Type(2, 0, "2");
    Type(1, 1, "0");
    Type(2, 1, "-0.25");
    page.OnTableOK(); // row 2 stays empty: no point
    EXPECT_FALSE(page.IsEditing());
    New("T", "2");
    Type(1, 0, "7");
    Type(2, 0, "0");
    page.OnTableOK();
    New("T", "1");
    page.OnTableOK();
    ASSERT_EQ(page.List()->topLevelItemCount(), 3);
    EXPECT_EQ(Tables(), (std::vector<std::string>{"T: 1.5,2 0,-0.25", "T: 7,0", "T:"}));

    // The second "T": its own pairs only, and "OK" stores into it alone.
    Choose(1);
    page.OnEdit();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("7.000000"));
    page.Grid()->OnPopupMenuCommand(0, 0, 0, CVanDrelGridCalcTable::CmdAppendRow);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("2"));
    Type(1, 1, "100");
    Type(2, 1, "1e3");
    page.OnTableOK();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"T: 1.5,2 0,-0.25", "T: 7,0 100,1000", "T:"}));

    Choose(2);
    page.OnDelete();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"T: 1.5,2 0,-0.25", "T: 7,0 100,1000"}));
    EXPECT_EQ(page.List()->topLevelItemCount(), 2);

    auto module = LoggerModule();
    module->Logger() = working;
    EXPECT_EQ(BuildVanDrelConfig(*module), ReadAll(TestData() + "/vandrel/calctables.cfg"));

    Choose(0);
    page.OnDelete();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"T: 7,0 100,1000"}));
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
    ASSERT_EQ(page.Grid()->GetRowCount(), 256);
    for (int32_t row = 0; row < 256; ++row) { // an empty row would be no point
        page.Grid()->SetCellText(1, row, QString::number(row));
        page.Grid()->SetCellText(2, row, QString::number(-row));
    }
    page.OnTableOK();
    ASSERT_EQ(working.calcTables.size(), 1u);
    EXPECT_EQ(working.calcTables[0].points.size(), 256u);
}

// Rows the popup menu adds while no table is open are kept: "Neu" and
// "Bearbeiten" append their rows, numbered, behind them, so what was typed
// goes into the table opened next.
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
    EXPECT_EQ(Cell(0, 2), QStringLiteral("3"));
    Type(1, 2, "3");
    Type(2, 2, "30");
    page.OnTableOK();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"N: 1,10 2,20 3,30"}));
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);

    // "Bearbeiten": the table's pairs go behind the rows typed before.
    working.calcTables[0].points = {{5.0, 50.0}};
    idleRows();
    Choose(0);
    page.OnEdit();
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("2"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("3"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("5.000000"));
    page.OnTableOK();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"N: 1,10 2,20 5,50"}));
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

// A table of three pairs opened with "Bearbeiten" below a row typed before:
// the typed row stays the first point, the table's pairs follow it, and no
// row nobody filled reaches the configuration file or vandrel.cfg.
TEST_F(CalcTablePageTest, EditKeepsTypedRowsAndStoresNoEmptyRow)
{
    working.calcTables = {{"K1", {{1.0, 10.0}, {2.0, 20.0}, {3.0, 30.0}}}};
    page.SetData(working.calcTables);
    page.Grid()->OnPopupMenuCommand(0, 0, 0, CVanDrelGridCalcTable::CmdAppendRow);
    Type(1, 0, "0");
    Type(2, 0, "5");
    Choose(0);
    page.OnEdit();
    ASSERT_EQ(page.Grid()->GetRowCount(), 4);
    const char* const rows[4][3] = {{"1", "0", "5"},
                                    {"2", "1.000000", "10.000000"},
                                    {"3", "2.000000", "20.000000"},
                                    {"4", "3.000000", "30.000000"}};
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(Cell(c, r), QString::fromLatin1(rows[r][c])) << r << "," << c;
    page.OnTableOK();
    EXPECT_EQ(Tables(), (std::vector<std::string>{"K1: 0,5 1,10 2,20 3,30"}));

    IniCreate();
    ASSERT_TRUE(WriteLoggerSection("S", working));
    const std::string vdr = IniDocument()->ToText();
    IniFree();
    for (const char* line : {"LOG_CALC_TABLE1_POINTS = 4\r\n", "LOG_CALC_TABLE1_XPOINT1 = 0.000000\r\n",
                             "LOG_CALC_TABLE1_YPOINT1 = 5.000000\r\n", "LOG_CALC_TABLE1_XPOINT4 = 3.000000\r\n",
                             "LOG_CALC_TABLE1_YPOINT4 = 30.000000\r\n"})
        EXPECT_NE(vdr.find(line), std::string::npos) << line;
    EXPECT_EQ(vdr.find("XPOINT5"), std::string::npos);

    auto module = LoggerModule();
    module->Logger() = working;
    const std::string cfg = BuildVanDrelConfig(*module);
    EXPECT_NE(cfg.find("name=K1\r\npoint=0.000000,5.000000\r\npoint=1.000000,10.000000\r\n"
                       "point=2.000000,20.000000\r\npoint=3.000000,30.000000\r\n</calctabel>"),
              std::string::npos)
        << cfg;
}

// "OK" stores only what was typed: a row with one value, a comma and letters
// are refused in one message naming row and column, the table stays open
// with every cell as typed, and nothing is stored. Once mended, the empty row
// is left out and said to be.
TEST_F(CalcTablePageTest, RowsThatAreNoTypedPointAreRefusedByName)
{
    New("K", "7");
    const char* const rows[7][2] = {{"1", "10"},       {"2", ""}, {"", "33"},    {"2,5", "25"},
                                    {"abc", "1.5abc"}, {"", ""},  {" 4 ", "1e3"}};
    for (int32_t r = 0; r < 7; ++r)
        for (int32_t c = 0; c < 2; ++c)
            if (*rows[r][c])
                Type(c + 1, r, rows[r][c]);
    page.OnTableOK();
    const std::string comma = platform::LoadStringResource(61321);
    const std::string noNumber = platform::LoadStringResource(61713);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Die Kennlinie wird nicht \xFC"
                                                "bernommen:\n"
                                                "Zeile 2, Wert y: leer; ein Wertepaar braucht x und y\n"
                                                "Zeile 3, Wert x: leer; ein Wertepaar braucht x und y\n"
                                                "Zeile 4, Wert x: \"2,5\": " +
                                                comma + "\nZeile 5, Wert x: \"abc\": " + noNumber +
                                                "\nZeile 5, Wert y: \"1.5abc\": " + noNumber + "\n"});
    EXPECT_TRUE(page.IsEditing());
    EXPECT_TRUE(page.TableOkButton()->isEnabled());
    EXPECT_TRUE(working.calcTables.empty());
    EXPECT_EQ(page.List()->topLevelItemCount(), 0);
    ASSERT_EQ(page.Grid()->GetRowCount(), 7);
    EXPECT_EQ(Cell(1, 3), QStringLiteral("2,5"));
    EXPECT_EQ(page.Grid()->GetCurrentColumn(), 2);
    EXPECT_EQ(page.Grid()->GetCurrentRow(), 1);

    prompts.Clear();
    Type(2, 1, "20");
    Type(1, 2, "3");
    Type(1, 3, "2.5");
    Type(1, 4, "5");
    Type(2, 4, "1.5");
    page.OnTableOK();
    EXPECT_FALSE(page.IsEditing());
    EXPECT_EQ(Tables(), std::vector<std::string>{"K: 1,10 2,20 3,33 2.5,25 5,1.5 4,1000"});
    EXPECT_EQ(Texts(), std::vector<std::string>{"Die Kennlinie \"K\" hat 6 Wertepaare: 1 leere Zeile wurde nicht \xFC"
                                                "bernommen."});

    // "Bearbeiten" goes through the same "OK": a refused cell keeps the
    // stored pairs, and the row is named by its place and its "Index".
    prompts.Clear();
    Choose(0);
    page.OnEdit();
    page.Grid()->MoveToRow(0);
    page.Grid()->SelectRange(0, 0, 2, 0);
    page.Grid()->OnPopupMenuCommand(0, 0, 0, CVanDrelGridCalcTable::CmdDeleteRows);
    Type(1, 0, "2,0");
    page.OnTableOK();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Die Kennlinie wird nicht \xFC"
                                                "bernommen:\nZeile 1 (Index 2), Wert x: \"2,0\": " +
                                                comma + "\n"});
    EXPECT_TRUE(page.IsEditing());
    EXPECT_EQ(Tables(), std::vector<std::string>{"K: 1,10 2,20 3,33 2.5,25 5,1.5 4,1000"});
    page.OnTableCancel();
    EXPECT_EQ(Tables(), std::vector<std::string>{"K: 1,10 2,20 3,33 2.5,25 5,1.5 4,1000"});
}

// Rows of nothing are no points and no fault: only the count is said.
// A grid full of faults gives one message of bounded length.
TEST_F(CalcTablePageTest, EmptyRowsAreCountedAndManyFaultsStayOneShortMessage)
{
    New("E", "3");
    Type(1, 1, "  ");
    page.OnTableOK();
    EXPECT_EQ(Tables(), std::vector<std::string>{"E:"});
    EXPECT_EQ(Texts(), std::vector<std::string>{"Die Kennlinie \"E\" hat 0 Wertepaare: 3 leere Zeilen wurden nicht \xFC"
                                                "bernommen."});

    prompts.Clear();
    New("F", "256");
    for (int32_t row = 0; row < 256; ++row)
        page.Grid()->SetCellText(1, row, QString(1000, QLatin1Char('x')));
    page.OnTableOK();
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    // the heading, ten faults and the count of the others
    EXPECT_EQ(std::count(texts[0].begin(), texts[0].end(), '\n'), 12) << texts[0];
    EXPECT_NE(texts[0].find("... und 502 weitere\n"), std::string::npos) << texts[0];
    EXPECT_LT(texts[0].size(), 1500u);
    EXPECT_TRUE(page.IsEditing());
    EXPECT_EQ(working.calcTables.size(), 1u);
}

// The configuration file and vandrel.cfg keep a point with six decimals: a
// typed value they would change is refused naming row, field and what would
// be stored, and nothing is stored; what "OK" takes comes back from both
// files, and into "Bearbeiten", as the very numbers typed.
TEST_F(CalcTablePageTest, ValuesTheSixDecimalsWouldChangeAreRefusedAndTheRestSurviveTheFiles)
{
    struct Row {
        const char *x, *y;
    };
    const Row typed[] = {{"0.0000001", "1"},       {"2", "1e-7"},   {"1.23456789", "3"},      {"4", "-0.0000004"},
                         {"0.000001", "1.234567"}, {"1e3", "-2.5"}, {"123456789.125", "1e-6"}};
    New("K", "7");
    for (int32_t r = 0; r < 7; ++r) {
        Type(1, r, typed[r].x);
        Type(2, r, typed[r].y);
    }
    page.OnTableOK();
    const std::string why = ": die Datei h\xE4lt 6 Nachkommastellen, gespeichert w\xFCrde ";
    EXPECT_EQ(Texts(), std::vector<std::string>{"Die Kennlinie wird nicht \xFC"
                                                "bernommen:\n"
                                                "Zeile 1, Wert x: \"0.0000001\"" +
                                                why + "0.000000\nZeile 2, Wert y: \"1e-7\"" + why +
                                                "0.000000\nZeile 3, Wert x: \"1.23456789\"" + why +
                                                "1.234568\nZeile 4, Wert y: \"-0.0000004\"" + why + "-0.000000\n"});
    EXPECT_TRUE(page.IsEditing());
    EXPECT_TRUE(working.calcTables.empty());
    EXPECT_EQ(Cell(1, 2), QStringLiteral("1.23456789"));
    EXPECT_EQ(page.Grid()->GetCurrentColumn(), 1);
    EXPECT_EQ(page.Grid()->GetCurrentRow(), 0);

    prompts.Clear();
    Type(1, 0, "0.5");
    Type(2, 1, "1e-6");
    Type(1, 2, "1.234568");
    Type(2, 3, "-0.000004");
    page.OnTableOK();
    EXPECT_TRUE(Texts().empty());
    const std::vector<std::pair<double, double>> accepted = {
        {0.5, 1}, {2, 1e-6}, {1.234568, 3}, {4, -0.000004}, {0.000001, 1.234567}, {1e3, -2.5}, {123456789.125, 1e-6}};
    ASSERT_EQ(working.calcTables.size(), 1u);
    EXPECT_EQ(working.calcTables[0].points, accepted);

    platform::ProfileFile profile;
    SaveSection(profile);
    LoggerSettings reopened;
    ReadLoggerSection(profile, 0, reopened);
    ASSERT_EQ(reopened.calcTables.size(), 1u);
    EXPECT_EQ(reopened.calcTables[0].points, accepted);

    auto module = LoggerModule();
    module->Logger() = working;
    const std::string cfg = BuildVanDrelConfig(*module);
    std::vector<std::pair<double, double>> logged;
    for (size_t at = cfg.find("point="); at != std::string::npos; at = cfg.find("point=", at + 1)) {
        size_t used = 0;
        const double x = platform::ParseLeadingDouble(std::string_view(cfg).substr(at + 6), &used);
        logged.emplace_back(x, platform::ParseLeadingDouble(std::string_view(cfg).substr(at + 6 + used + 1)));
    }
    EXPECT_EQ(logged, accepted) << cfg;

    page.SetData(reopened.calcTables);
    Choose(0);
    page.OnEdit();
    ASSERT_EQ(page.Grid()->GetRowCount(), 7);
    for (int32_t r = 0; r < 7; ++r) {
        EXPECT_EQ(platform::ParseLeadingDouble(platform::FromQString(Cell(1, r))), accepted[r].first) << r;
        EXPECT_EQ(platform::ParseLeadingDouble(platform::FromQString(Cell(2, r))), accepted[r].second) << r;
    }
}

} // namespace

namespace {

// A value is kept only when the files hold the very number typed: the text is
// compared digit by digit with what the double gives back, not guessed from
// its size. 20 digits the double rounds are refused naming row and field;
// 2^64 with all its 20 digits is kept, and every kept value is the typed
// number in the configuration file and in vandrel.cfg.
TEST_F(CalcTablePageTest, ValuesWithMoreDigitsThanTheFileKeepsAreRefused)
{
    struct Value {
        const char* typed;
        const char* stored; // the text both files hold for it
        bool kept;
    };
    const Value values[] = {
        {"12345678901234567890", "12345678901234567168.000000", false}, // 20 digits
        {"-12345678901234567890", "-12345678901234567168.000000", false},
        {"99999999999999999999", "100000000000000000000.000000", false},
        {"12345678901234567", "12345678901234568.000000", false},      // 17 significant digits
        {"12345678901.234567", "12345678901.234568", false},           // 17 with six decimals
        {"9007199254740993", "9007199254740992.000000", false},        // 2^53 + 1
        {"18446744073709551616", "18446744073709551616.000000", true}, // 2^64, held whole
        {"9007199254740992", "9007199254740992.000000", true},
        {"-1234567890123456", "-1234567890123456.000000", true}, // 16 digits
        {"123456789012345", "123456789012345.000000", true},     // 15 digits
        {"1234567890.123456", "1234567890.123456", true},
        {"-2.5e3", "-2500.000000", true},
        {"0.1", "0.100000", true},
    };
    const int32_t rows = static_cast<int32_t>(std::size(values));
    New("L", std::to_string(rows).c_str());
    for (int32_t r = 0; r < rows; ++r) {
        // x in column 1, y in column 2 every other row: both fields are named.
        Type(1 + r % 2, r, values[r].typed);
        Type(2 - r % 2, r, "1");
    }
    page.OnTableOK();
    std::string expected = "Die Kennlinie wird nicht \xFC"
                           "bernommen:\n";
    for (int32_t r = 0; r < rows; ++r) {
        if (!values[r].kept)
            expected += "Zeile " + std::to_string(r + 1) + (r % 2 == 0 ? ", Wert x: \"" : ", Wert y: \"") +
                        values[r].typed + "\": so viele Stellen h\xE4lt eine Zahl nicht, gespeichert w\xFCrde " +
                        values[r].stored + "\n";
    }
    EXPECT_EQ(Texts(), std::vector<std::string>{expected});
    EXPECT_TRUE(page.IsEditing());
    EXPECT_TRUE(working.calcTables.empty());

    // The refused rows deleted, the rest is stored and both files hold what was typed.
    for (int32_t r = rows - 1; r >= 0; --r) {
        if (!values[r].kept)
            page.Grid()->DeleteRow(r);
    }
    prompts.Clear();
    page.OnTableOK();
    EXPECT_TRUE(Texts().empty());
    ASSERT_EQ(working.calcTables.size(), 1u);
    std::vector<std::string> stored;
    for (const Value& v : values) {
        if (v.kept)
            stored.push_back(v.stored);
    }
    platform::ProfileFile profile;
    SaveSection(profile);
    auto module = LoggerModule();
    module->Logger() = working;
    const std::string cfg = BuildVanDrelConfig(*module);
    for (size_t i = 0; i < stored.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string key = (i % 2 == 0 ? "LOG_CALC_TABLE1_XPOINT" : "LOG_CALC_TABLE1_YPOINT") + n;
        EXPECT_EQ(profile.GetString(0, key, "-"), stored[i]) << key;
        const std::string point = i % 2 == 0 ? stored[i] + ",1.000000" : "1.000000," + stored[i];
        const size_t at = cfg.find("point=" + point);
        ASSERT_NE(at, std::string::npos) << point << "\n" << cfg;
        EXPECT_TRUE(std::string("\r\n").find(cfg[at + 6 + point.size()]) != std::string::npos) << point;
    }
    // Read back, nothing to name, the same numbers.
    LoggerSettings reopened;
    std::vector<std::string> changed;
    ReadLoggerSection(profile, 0, reopened, nullptr, nullptr, &changed);
    EXPECT_TRUE(changed.empty());
    ASSERT_EQ(reopened.calcTables.size(), 1u);
    EXPECT_EQ(reopened.calcTables[0].points, working.calcTables[0].points);
}

// A set-up file whose table holds a value the next save would write as
// another number names it when opened, table, row and field, and keeps
// reading it as before.
TEST_F(CalcTablePageTest, FileValuesTheSaveWouldChangeAreNamedOnOpening)
{
    platform::ProfileFile p;
    p.Parse("[S]\r\nMODUL_NAME=VanDrel\r\nMODUL_VERSIONSNUMMER=4711\r\nLOG_CALC_TABLE_COUNT=1\r\n"
            "LOG_CALC_TABLE1_NAME=Kurve\r\nLOG_CALC_TABLE1_POINTS=3\r\n"
            "LOG_CALC_TABLE1_XPOINT1=1.000000\r\nLOG_CALC_TABLE1_YPOINT1=12345678901234567890\r\n"
            "LOG_CALC_TABLE1_XPOINT2=18446744073709551616.000000\r\nLOG_CALC_TABLE1_YPOINT2=2.5\r\n"
            "LOG_CALC_TABLE1_XPOINT3=0.1234567\r\nLOG_CALC_TABLE1_YPOINT3=3\r\n");
    const CModule module(p, 0);
    ASSERT_EQ(module.Logger().calcTables.size(), 1u);
    const std::vector<std::pair<double, double>> points = {
        {1, 12345678901234567890.0}, {18446744073709551616.0, 2.5}, {0.1234567, 3}};
    EXPECT_EQ(module.Logger().calcTables[0].points, points);
    EXPECT_EQ(Texts(), std::vector<std::string>{
                           "Kennlinien des Datenloggers 4711: diese Werte kann die Datei nicht so halten, wie sie "
                           "dort stehen; beim n\xE4"
                           "chsten Speichern \xE4ndern sie sich:\n"
                           "Kennlinie \"Kurve\", Zeile 1, Wert y: \"12345678901234567890\": so viele Stellen h\xE4lt "
                           "eine Zahl nicht, gespeichert w\xFCrde 12345678901234567168.000000\n"
                           "Kennlinie \"Kurve\", Zeile 3, Wert x: \"0.1234567\": die Datei h\xE4lt 6 "
                           "Nachkommastellen, gespeichert w\xFCrde 0.123457\n"});
}

} // namespace
