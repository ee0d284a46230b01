// Commands of the main frame on a loaded configuration: delete, module info
// and status, the ASCII module protocol and the appended DBC files.
#include <QFileDialog>
#include <QFileInfo>

#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "common/TestPaths.h"
#include "dbc/qt/AppendDbcDlg.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/ShellServices.h"
#include "widgets/ShellWindow.h"

namespace {

// Drives the main frame's commands against a two-module configuration and checks the outcome in
// message boxes, the fake view, the document's modified flag and written files. The fixture starts
// the application with its own view and opens a copy of two.vdr; tests then script the dialog or
// prompt answers, run a command and read back what was recorded. Boxes pile up in prompts, so a
// test that runs several commands clears them before counting again. The configuration is reached
// through the global g_pConfiguration, which the opened document fills.
class FrameCommandsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        AppStartOptions options = Options();
        // Hands out the address of the fixture's own member, so tests can set rows and marks
        // directly and read back what the commands did to the view.
        options.createView = [this](CTAV_KonfigApp&) { return &view; };
        Start(std::move(options));
        path = Path("two.vdr");
        // QFile::copy does not overwrite, so this fails if two.vdr already exists at the target.
        ASSERT_TRUE(QFile::copy(TestDataQ("/app/two.vdr"), path));
        ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(path));
        // Drops whatever start and open may have reported, so that box counts in the tests begin
        // at zero.
        prompts.Clear();
    }
    CMainFrame& Frame() { return *app->GetMainFrame(); }
    // Dereferences without a check, so the index must be below GetModuleCount(); after a delete
    // the remaining modules are renumbered from 0.
    CModule& Module(int i) { return *g_pConfiguration->GetModule(i); }

    FakeView view;
    QString path;
};

struct DeleteCase {
    // Row numbers of the view, not module indices; the sort order translates them.
    std::vector<int> marked;
    int answer;
    const char* question;
    std::vector<std::string> remaining; // designations
};
class DeleteTest : public FrameCommandsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, AsksThenRemovesTheMarkedModules)
{
    // The reversed order makes a mix-up of row and module visible: marking row 0 must delete
    // module 1 (Wembrok4) and leave Quvena8, while marking row 1 leaves Wembrok4.
    view.order = {1, 0}; // sorted: row 0 shows module 1
    view.marked = GetParam().marked;
    prompts.ScriptAnswer(GetParam().answer);
    CMainFrame::ExecuteModuleCommand(ID_MODULE_DELETE);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, GetParam().question);
    EXPECT_EQ(prompts.Boxes()[0].caption, "Morvalink");
    std::vector<std::string> remaining;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
        remaining.push_back(Module(i).GetDesignation());
    EXPECT_EQ(remaining, GetParam().remaining);
    // The flag follows the answer, not the number of modules removed: Yes with nothing marked
    // still sets it.
    EXPECT_EQ(app->GetDocument()->IsModified(), GetParam().answer == platform::IDYES);
    if (GetParam().answer == platform::IDYES) {
        // After Yes the view gets the new row count and loses its sort order, whose indices would
        // otherwise refer to the list before the delete.
        EXPECT_EQ(view.rows, g_pConfiguration->GetModuleCount());
        EXPECT_TRUE(view.order.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Marks, DeleteTest,
    ::testing::Values(
        DeleteCase{{0}, platform::IDYES, "L\xF6schen des markierten Moduls. Sicher ?", {"Quvena8"}},
        DeleteCase{{1}, platform::IDYES, "L\xF6schen des markierten Moduls. Sicher ?", {"Wembrok4 \xC4"}},
        DeleteCase{{0, 1}, platform::IDYES, "L\xF6schen von 2 Modulen. Sicher ?", {}},
        DeleteCase{{0, 1}, platform::IDNO, "L\xF6schen von 2 Modulen. Sicher ?", {"Quvena8", "Wembrok4 \xC4"}},
        // No row marked: the count question, and Yes removes nothing but marks the document.
        DeleteCase{{}, platform::IDYES, "L\xF6schen von 0 Modulen. Sicher ?", {"Quvena8", "Wembrok4 \xC4"}}));

TEST_F(FrameCommandsTest, DeletingTheLastModuleUpdatesTheViewButtons)
{
    view.marked = {0, 1};
    prompts.ScriptAnswer(platform::IDYES);
    // Compared as a difference, because starting and opening may already have updated the buttons.
    const int before = view.buttonUpdates;
    Frame().RunCommand(ID_MODULE_DELETE);
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 0);
    EXPECT_EQ(view.buttonUpdates, before + 1);
    // Now the module commands stop with 61429.
    prompts.Clear();
    // With the list empty, the command ends in this one error box and never gets as far as module
    // information.
    Frame().RunCommand(ID_TOOLS_MODULE_INFO);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Keine Module in der Liste!");
    EXPECT_EQ(prompts.Boxes()[0].caption, "Fehler");
    // Command 3 is taken and does nothing, not even the module commands' check.
    prompts.Clear();
    const int updates = view.buttonUpdates;
    Frame().RunCommand(ID_EMPTY_COMMAND);
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_EQ(view.buttonUpdates, updates);
}

TEST_F(FrameCommandsTest, ModuleCommandsDoNothingWithoutSelectedRow)
{
    // The list still holds two modules, so it is the missing selection, not the empty-list check,
    // that keeps both commands silent.
    view.current = -1;
    Frame().RunCommand(ID_TOOLS_MODULE_INFO);
    Frame().RunCommand(ID_TOOLS_MODULE_STATUS);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(FrameCommandsTest, ModuleInfoWarnsWhenTheModuleIsNotOnTheBus)
{
    view.current = 1;
    // Not found on the bus adds a warning but does not stop the command: the version box still
    // follows as the second one. Once the flag is 1, only the version box is left.
    Module(1).SetFoundOnBus(0);
    Frame().RunCommand(ID_TOOLS_MODULE_INFO);
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_EQ(prompts.Boxes()[0].text, AppString(61269));
    EXPECT_EQ(prompts.Boxes()[1].text, "Die Versionsnummer der Firmware ist " + Module(1).GetFirmwareVersionText());
    prompts.Clear();
    Module(1).SetFoundOnBus(1);
    Frame().RunCommand(ID_TOOLS_MODULE_INFO);
    EXPECT_EQ(prompts.Boxes().size(), 1u);
}

TEST_F(FrameCommandsTest, ModuleStatusListsTheReportedErrors)
{
    view.current = 0;
    // Three bits are set (0x45), so three errors must be reported, each on its own "\n- " line
    // below the heading. Codes 1 and 3 have their own texts here; any other code is expected as
    // 61414.
    Module(0).SetStatusWord(0x01 | 0x04 | 0x40);
    // State 1 is what brings up the error list; the states in the next test each give a single
    // fixed text instead.
    Module(0).SetStatusState(1);
    Frame().RunCommand(ID_TOOLS_MODULE_STATUS);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    std::string expected = AppString(61411);
    for (int i = 0; i < Module(0).GetStatusErrorCount(); ++i)
        expected += "\n- " + AppString(Module(0).GetStatusError(i) == 1   ? 61369
                                       : Module(0).GetStatusError(i) == 3 ? 61372
                                                                          : 61414);
    EXPECT_EQ(Module(0).GetStatusErrorCount(), 3);
    EXPECT_EQ(prompts.Boxes()[0].text, expected);
    EXPECT_EQ(prompts.Boxes()[0].caption, "Status Hilfe");
}

TEST_F(FrameCommandsTest, ModuleStatusByState)
{
    view.current = 0;
    // Pairs of status state and expected string ID, covering zero, negative values and a value
    // above 1.
    const std::pair<int, uint32_t> cases[] = {{0, 61368}, {-1, 61367}, {-2, 61366}, {5, 61373}};
    for (const auto& [state, id] : cases) {
        prompts.Clear();
        Module(0).SetStatusState(state);
        Frame().RunCommand(ID_TOOLS_MODULE_STATUS);
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_EQ(prompts.Boxes()[0].text, AppString(id)) << state;
    }
}

TEST_F(FrameCommandsTest, AsciiProtocolIsByteExact)
{
    const QString out = Path("protokoll.txt");
    dialogs.saveNames.push_back(out);
    Frame().RunCommand(ID_TOOLS_MODULE_PROTOCOL);
    // One line per module in list order, with tabs between the fields and CRLF at the end. The
    // \xC4 must reach the file as a single byte; UTF-8 would write two and fail the comparison.
    const std::string expected = "1234\tQuvena8\t" + Module(0).GetFirmwareVersionText() + "\r\n" +
                                 "77\tWembrok4 \xC4\t" + Module(1).GetFirmwareVersionText() + "\r\n";
    EXPECT_EQ(ReadFile(out).toStdString(), expected);
    EXPECT_EQ(dialogs.lastSuffix, QString());
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(FrameCommandsTest, AsciiProtocolThatCannotBeCreatedIsReported)
{
    // The parent folders do not exist, so creating the file fails. Only the file name is looked
    // for in the message, which leaves its wording free.
    dialogs.saveNames.push_back(Path("missing/folder/p.txt"));
    Frame().RunCommand(ID_TOOLS_MODULE_PROTOCOL);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("p.txt"), std::string::npos);
}

TEST_F(FrameCommandsTest, AppendDbcTakesTheEditedListAndMarksTheDocument)
{
    dialogs.appendDbcAnswer = true;
    // The list must arrive unchanged and in this order, with Windows and Unix paths side by side.
    dialogs.appendDbcResult = {"C:\\dbc\\motor.dbc", "/data/getriebe.dbc"};
    Frame().RunCommand(ID_FILE_APPEND_DBC);
    EXPECT_EQ(g_pConfiguration->GetDbcFileList(), dialogs.appendDbcResult);
    EXPECT_TRUE(app->GetDocument()->IsModified());
    // Cancel changes nothing.
    app->GetDocument()->SetModifiedFlag(false);
    // The modified flag was reset just before, since the accepted run had set it and would hide a
    // change made by Cancel.
    dialogs.appendDbcAnswer = false;
    Frame().RunCommand(ID_FILE_APPEND_DBC);
    EXPECT_FALSE(app->GetDocument()->IsModified());
}

// "Einfügen" of the append dialog starts beside the open set-up, where its
// DBC files usually lie, not in the working folder.
TEST_F(FrameCommandsTest, AppendDbcFileDialogStartsInTheFolderOfTheOpenSetUp)
{
    ASSERT_TRUE(QDir().mkpath(Path("setups")));
    const QString there = Path("setups/motor.vdr");
    ASSERT_TRUE(QFile::copy(path, there));
    ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(there));
    const QString folder = QFileInfo(there).absolutePath();
    // If the working folder were the set-up's folder, a dialog starting in the wrong one would
    // pass unnoticed.
    ASSERT_NE(QDir::current().absolutePath(), folder);
    // Stays in place if the script never runs, so the final comparison then fails instead of
    // passing by accident.
    QString started = QStringLiteral("(no dialog)");
    // Runs while EditAppendDbcList is executing its dialog, so the locals captured by reference
    // are still alive. A failed ASSERT in here leaves only the lambda, not the test.
    dialogs.execScripts.push_back([&](QDialog& d) {
        auto* append = dynamic_cast<CAppendDbcDlg*>(&d);
        ASSERT_NE(append, nullptr);
        started = append->StartFolder();
        QFileDialog files;
        // The file dialog is only prepared and asked for its directory, never shown.
        CAppendDbcDlg::PrepareFileDialog(files, started);
        EXPECT_EQ(files.directory().absolutePath(), folder);
    });
    ASSERT_NE(ShellWindow(), nullptr);
    std::vector<std::string> files;
    // The script does not accept the dialog, so the call reports false as for a cancel.
    EXPECT_FALSE(ShellWindow()->EditAppendDbcList(&Frame(), files));
    EXPECT_EQ(started, folder);
}

TEST_F(FrameCommandsTest, ShellServicesReachTheDocumentAndTheList)
{
    ShellServices().MarkDocumentModified();
    EXPECT_TRUE(app->GetDocument()->IsModified());
    view.order = {1, 0};
    // Has to come before ClearRowOrder, which empties the order this lookup depends on.
    EXPECT_EQ(ShellServices().RowToModule(0), 1);
    ShellServices().ClearRowOrder();
    EXPECT_TRUE(view.order.empty());
    // Five differs from the two loaded modules, which shows that the number is passed on as given
    // and not taken from the configuration.
    ShellServices().SetRowCount(5);
    EXPECT_EQ(view.rows, 5);
}

} // namespace
