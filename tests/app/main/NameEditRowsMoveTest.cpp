// A name being edited in the module list while its rows move: a sort by a
// heading, a search that brings a module, a reload. The typed name ends on
// the module it was typed for, or nowhere; never on the module that came
// into the edit's row. Checked as the user sees it: the saved file.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <string>

#include "SimBus.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/ModuleListGrid.h"
#include "app/TAV_KonfigDoc.h"
#include "app/main/ShownListTest.h"
#include "candrv/StandIns.h"
#include "common/ProgramThreadClock.h"
#include "common/TestPaths.h"
#include "grid/GridParts.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "platform/ShellServices.h"

namespace {

constexpr int kNameCol = 2;

// Each module's user name in a saved set-up, by its section.
std::map<std::string, std::string> NamesIn(const QByteArray& file)
{
    std::map<std::string, std::string> names;
    std::string section;
    for (const QByteArray& line : file.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith('['))
            section = l.toStdString();
        else if (l.startsWith("MODUL_NAME_USER = "))
            names[section] = l.mid(18).toStdString();
    }
    return names;
}

class NameEditRowsMove : public ShownListTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        // The bus holds every module of the demo; the set-up may lack one.
        ASSERT_TRUE(QFile::copy(TestDataQ("/moduledlgs/demo.vdr"), Path("cfg/bus.vdr")));
        const std::string value = "vectorxl:sim=" + Path("cfg/bus.vdr").toStdString();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
        path = Path("cfg/anlage.vdr");
    }
    void TearDown() override
    {
        if (grid && grid->IsEditing())
            grid->CancelCellEdit();
        AppTest::TearDown();
        ResetTestWorld();
    }

    // The program's window on the set-up (the demo, without the section
    // `leaveOut` when given), shown and active.
    void StartOn(const char* leaveOut = nullptr)
    {
        QByteArray bytes = ReadFile(TestDataQ("/moduledlgs/demo.vdr"));
        if (leaveOut) {
            const int from = bytes.indexOf(QByteArray("[") + leaveOut + "]");
            ASSERT_GE(from, 0);
            const int to = bytes.indexOf("\r\n[", from);
            bytes.remove(from, to + 2 - from);
        }
        WriteFile(path, bytes);
        if (HasFatalFailure())
            return;
        original = NamesIn(bytes);
        StartShown();
        if (HasFatalFailure())
            return;
        prompts.Clear();
    }
    int RowOf(int serial) const { return grid->ModuleToRow(FindModuleBySerial(serial)); }
    const CModule* ModuleInRow(int row) const { return g_pConfiguration->GetModule(grid->RowToModule(row)); }
    // A click on a column heading, as the window system delivers it.
    void ClickHeading(int col, bool twice = false)
    {
        GridRect rect;
        grid->GetColumnHeadingWnd()->GetHeadingCellRect(col, -1, &rect);
        const QPoint at((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        if (twice)
            QTest::mouseDClick(grid->GetColumnHeadingWnd(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(grid->GetColumnHeadingWnd(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents(); // the refused edit takes its focus back
    }
    // Row `row`'s name opened and "X" typed after the stored name: a name
    // with a blank ("Pruefstand links") stays one the list refuses.
    void EditNameAddingX(int row)
    {
        ASSERT_EQ(grid->BeginEditAt(kNameCol, row, 0), 0);
        grid->GetActiveEdit()->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), grid->GetActiveEdit());
        QTest::keyClick(grid->GetActiveEdit(), Qt::Key_End);
        QTest::keyClicks(grid->GetActiveEdit(), "X");
    }
    // The user mends the name in the open edit and saves.
    void MendEnterAndSave(const char* name)
    {
        QWidget* edit = grid->GetActiveEdit();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    }
    std::string Said() const
    {
        std::string said;
        for (const auto& box : prompts.Boxes())
            said += box.text + "|";
        return said;
    }
    int Refusals() const
    {
        int n = 0;
        for (const auto& box : prompts.Boxes())
            n += box.text.find("Ung\xFCltiges Zeichen") != std::string::npos ? 1 : 0;
        return n;
    }
    // The saved file: `section`'s module has `name`, every other module the name it had.
    void ExpectSavedNames(const std::string& section, const std::string& name, const std::string& label)
    {
        std::map<std::string, std::string> expected = original;
        ASSERT_EQ(expected.count(section), 1u) << section;
        expected[section] = name;
        std::map<std::string, std::string> saved = NamesIn(ReadFile(path));
        for (const auto& [s, n] : expected)
            EXPECT_EQ(saved[s], n) << label << ": " << s;
    }

    std::map<std::string, std::string> original;
    ProgramThreadClock programClock;
    const platform::ScopedClock useProgramClock{programClock};
};

const char* const kQuvena = "[MODUL_12_ZEB_Quvena8]";

// The issue's own steps: a name the list refuses, then a press on a
// heading. The press says the refusal once and sorts nothing: the edit stays
// on its module, and what the user types next is that module's name.
struct HeadingCase {
    const char* label;
    bool doubleClick;
    int presses;
};

class NameEditHeadingPress : public NameEditRowsMove, public ::testing::WithParamInterface<HeadingCase> {};

TEST_P(NameEditHeadingPress, ARefusedNameKeepsTheSortFromMovingAnotherModuleUnderIt)
{
    const HeadingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartOn());
    const int row = RowOf(12);
    ASSERT_EQ(row, 0);
    const std::vector<int> order = grid->RowOrder();
    EditNameAddingX(row);
    for (int i = 0; i < c.presses; ++i)
        ClickHeading(1, c.doubleClick);
    EXPECT_EQ(Refusals(), c.presses) << Said();
    ASSERT_TRUE(grid->IsEditing()) << c.label;
    EXPECT_EQ(ModuleInRow(grid->GetEditRow())->GetSerialNumber(), 12) << c.label;
    EXPECT_EQ(grid->RowOrder(), order) << c.label << ": sorted under the open edit";
    ASSERT_NO_FATAL_FAILURE(MendEnterAndSave("PruefstandX"));
    ExpectSavedNames(kQuvena, "PruefstandX", c.label);
    EXPECT_FALSE(app->GetDocument()->IsModified()) << c.label << ": " << Said();
    // Now the press sorts.
    ClickHeading(1);
    EXPECT_EQ(grid->SortColumn(), 1);
    EXPECT_NE(grid->RowOrder(), order);
}

INSTANTIATE_TEST_SUITE_P(Presses, NameEditHeadingPress,
                         ::testing::Values(HeadingCase{"one press on Modultyp", false, 1},
                                           HeadingCase{"two presses on Modultyp", false, 2},
                                           HeadingCase{"a double press on Modultyp", true, 1}),
                         [](const auto& info) { return std::to_string(info.index); });

// Rows that move under an open edit by other ways than the user's press on
// a heading: the edit goes with its module to the module's new row.
TEST_F(NameEditRowsMove, ASortWhileTheNameIsOpenTakesTheEditAlong)
{
    ASSERT_NO_FATAL_FAILURE(StartOn());
    EditNameAddingX(RowOf(12));
    grid->PressSortHeading(1); // by designation: Quvena8 is no longer first
    ASSERT_TRUE(grid->IsEditing());
    EXPECT_NE(RowOf(12), 0);
    EXPECT_EQ(grid->GetEditRow(), RowOf(12));
    EXPECT_EQ(grid->GetCurrentRow(), RowOf(12));
    GridRect rect;
    grid->GetCellRect(kNameCol, RowOf(12), &rect);
    EXPECT_EQ(grid->GetActiveEdit()->geometry().topLeft(), rect.ToQRect().topLeft()) << "drawn over another row";
    ASSERT_NO_FATAL_FAILURE(MendEnterAndSave("PruefstandX"));
    ExpectSavedNames(kQuvena, "PruefstandX", "sort");
}

// "Suchen" finds a module the set-up lacks: it joins the list and, sorted
// by serial number downwards, pushes the edited module one row down.
TEST_F(NameEditRowsMove, ASearchThatBringsAModuleTakesTheEditAlong)
{
    ASSERT_NO_FATAL_FAILURE(StartOn("MODUL_31_ZEB_Nastiku16"));
    grid->PressSortHeading(4); // serial numbers downwards: Quvena8 (12) last
    const int count = g_pConfiguration->GetModuleCount();
    ASSERT_EQ(RowOf(12), count - 1);
    EditNameAddingX(RowOf(12));
    view->Button(IDC_SEARCH)->click();
    ASSERT_EQ(g_pConfiguration->GetModuleCount(), count + 1) << Said();
    ASSERT_EQ(RowOf(12), count);
    ASSERT_TRUE(grid->IsEditing());
    EXPECT_EQ(grid->GetEditRow(), count);
    prompts.Clear();
    ASSERT_NO_FATAL_FAILURE(MendEnterAndSave("PruefstandX"));
    original["[MODUL_31_ZEB_Nastiku16]"] = "Schalter"; // found on the bus with its name
    ExpectSavedNames(kQuvena, "PruefstandX", "search");
}

// The module of the open edit leaves the list (the module array rebuilt
// without it, as a copy that deletes its source does): the typed name is
// dropped, and no module that moves into the row gets it.
TEST_F(NameEditRowsMove, AnEditWhoseModuleLeavesIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(StartOn());
    EditNameAddingX(RowOf(12));
    ShellServices().ClearRowOrder();
    g_pConfiguration->RemoveModule(FindModuleBySerial(12));
    ShellServices().SetRowCount(g_pConfiguration->GetModuleCount());
    EXPECT_FALSE(grid->IsEditing());
    app->GetMainFrame()->Action(ID_FILE_SAVE)->trigger();
    original.erase(kQuvena);
    const std::map<std::string, std::string> saved = NamesIn(ReadFile(path));
    EXPECT_EQ(saved, original);
}

} // namespace
