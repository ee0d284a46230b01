// Start-up and exit of the application object: settings, recent files, the
// status bar's interface text and the exit codes.
#include <QAction>

#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "bus/CanBackends.h"
#include "bus/ReceiveThread.h"
#include "platform/qt/QtText.h"

namespace {

// The stored number counts as a yes/no value: 7 must switch both flags on, and a cleared flag must
// come back from the settings file as 0.
TEST_F(AppTest, ForceSiUnitsIsReadAtStartAndWrittenAtExit)
{
    {
        // The inner block ends this QSettings before Start(); its destructor writes pending
        // changes, so the application starts with the value in place.
        QSettings settings(QStringLiteral("VELDRA Konfigurationstool"), QStringLiteral("Morvalink"));
        settings.setValue(QStringLiteral("Settings/FORCE_USE_SI_UNIT"), 7);
    }
    Start();
    EXPECT_TRUE(g_bForceSiUnits);
    EXPECT_TRUE(g_RxForceSiUnits.load());
    // Clearing just the plain flag separates the two values. Had ExitInstance() written nothing,
    // the 7 from above would still be read below instead of 0.
    g_bForceSiUnits = false;
    app->ExitInstance();
    QSettings settings(QStringLiteral("VELDRA Konfigurationstool"), QStringLiteral("Morvalink"));
    EXPECT_EQ(settings.value(QStringLiteral("Settings/FORCE_USE_SI_UNIT")).toInt(), 0);
    // The settings really live in the temporary folder.
    EXPECT_TRUE(settings.fileName().startsWith(Path("settings"))) << settings.fileName().toStdString();
}

TEST_F(AppTest, StartFileIsTheMostRecentEntry)
{
    {
        QSettings settings(QStringLiteral("VELDRA Konfigurationstool"), QStringLiteral("Morvalink"));
        // The space in the name must survive: the start file is compared with the whole path,
        // without quotes or a cut at the blank.
        settings.setValue(QStringLiteral("Recent File List/File1"), QStringLiteral("/data/a b.vdr"));
        settings.setValue(QStringLiteral("Recent File List/File2"), QStringLiteral("/data/c.vdr"));
    }
    Start();
    EXPECT_EQ(g_strStartFile, "/data/a b.vdr");
    EXPECT_EQ(app->RecentFiles().Files().size(), 2);
}

TEST_F(AppTest, EmptyRecentListGivesEmptyStartFile)
{
    Start();
    EXPECT_EQ(g_strStartFile, "");
}

TEST(RecentFileList, NewestFirstAtMostFour)
{
    // After /a to /d the list is d, c, b, a. Adding /e pushes out /a, the oldest, giving e, d, c,
    // b. Adding /c again moves it to the front instead of storing it twice: c, e, d, b.
    CRecentFileList list(4);
    for (const char* name : {"/a.vdr", "/b.vdr", "/c.vdr", "/d.vdr", "/e.vdr", "/c.vdr"})
        list.Add(QString::fromLatin1(name));
    EXPECT_EQ(list.Files(), (QStringList{"/c.vdr", "/e.vdr", "/d.vdr", "/b.vdr"}));
    list.Add(QString());
    EXPECT_EQ(list.Files().size(), 4);
}

TEST_F(AppTest, CommandLineFileNameIsRecordedNeverOpened)
{
    AppStartOptions options = Options();
    // The first entry is the program's own name. "/Intern" and "-x" are passed over as switches,
    // "plain.vdr" is the first plain name and is taken, and "other.vdr" after it is ignored.
    options.arguments = {QStringLiteral("morvalink"), QStringLiteral("/Intern"), QStringLiteral("-x"),
                         QStringLiteral("plain.vdr"), QStringLiteral("other.vdr")};
    Start(std::move(options));
    EXPECT_EQ(g_strCmdLineFileName, "plain.vdr");
    EXPECT_TRUE(app->GetDocument()->GetPathName().isEmpty());
    // Only the empty configuration's no-hardware warning; no open was tried.
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // The size is asserted first because indexing an empty list would be undefined; ASSERT_EQ
    // leaves the test there, which EXPECT_EQ would not.
    EXPECT_EQ(prompts.Boxes()[0].text, AppString(61248));
}

// The active flags set (peak, vectorCan, vectorXl, softing, kvaser) and the text.
struct StatusCase {
    // The order of these members is a contract: the table below fills them by position, and the
    // test pairs them by index with its array of global flags.
    bool peak, vectorCan, vectorXl, softing, kvaser;
    const char* text;
};
class StatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTextTest, FirstActiveInterfaceWins)
{
    const StatusCase& c = GetParam();
    // Both arrays must keep the same order, since flags[i] receives set[i]. Writing zeros as well
    // as ones means a value left over from earlier cannot change the result.
    uint8_t* const flags[] = {&g_UsePeak, &g_UseVectorCan, &g_UseVectorXl, &g_UseSofting, &g_UseKvaser};
    const bool set[] = {c.peak, c.vectorCan, c.vectorXl, c.softing, c.kvaser};
    for (size_t i = 0; i < std::size(flags); ++i)
        *flags[i] = set[i] ? 1 : 0;
    const std::string text = HardwareStatusText(ReadActiveCanFlags());
    // The flags are globals that outlive the test, so they go back to 0 once the text has been
    // taken.
    for (uint8_t* f : flags)
        *f = 0;
    EXPECT_EQ(text, c.text);
}

// Rows with several flags fix the precedence: Peak beats VectorCan and Kvaser, while VectorXl and
// Softing each beat Kvaser. Both Vector flags give the same text, and no flag at all gives the
// warning.
INSTANTIATE_TEST_SUITE_P(Interfaces, StatusTextTest,
                         ::testing::Values(StatusCase{true, false, false, false, false, "Hardware: PeakCAN"},
                                           StatusCase{true, true, false, false, true, "Hardware: PeakCAN"},
                                           StatusCase{false, true, false, false, false, "Hardware: VectorCAN"},
                                           StatusCase{false, false, true, false, true, "Hardware: VectorCAN"},
                                           StatusCase{false, false, false, true, true, "Hardware: SoftingCAN"},
                                           StatusCase{false, false, false, false, true, "Hardware: KvaserCAN"},
                                           StatusCase{false, false, false, false, false,
                                                      "ACHTUNG: Keine CAN-Hardware vorhanden!"}));

TEST_F(AppTest, IdlePassRewritesTheStatusBar)
{
    Start();
    app->OnIdle();
    const QString noHardware = platform::ToQString(AppString(61248));
    EXPECT_EQ(app->GetMainFrame()->StatusText(), noHardware);
    // A progress text put in from elsewhere lasts only until the next idle pass, which writes the
    // hardware text again although the hardware state has not changed.
    app->GetMainFrame()->SetStatusText(QStringLiteral("Lese Modul ..."));
    app->OnIdle();
    EXPECT_EQ(app->GetMainFrame()->StatusText(), noHardware);
}

TEST_F(AppTest, IdlePassReadsTheActiveBackEndFlags)
{
    Start();
    struct Row {
        uint8_t* flag;
        const char* text;
    } rows[] = {{&g_UsePeak, "Hardware: PeakCAN"},
                {&g_UseVectorCan, "Hardware: VectorCAN"},
                {&g_UseVectorXl, "Hardware: VectorCAN"},
                {&g_UseSofting, "Hardware: SoftingCAN"},
                {&g_UseKvaser, "Hardware: KvaserCAN"}};
    for (const Row& row : rows) {
        *row.flag = 1;
        // The pass must run while the flag is 1. The frame keeps the text, so the check can follow
        // the reset; if the Peak flag stayed set, it would win over the later rows.
        app->OnIdle();
        *row.flag = 0;
        EXPECT_EQ(app->GetMainFrame()->StatusText(), QString::fromLatin1(row.text));
    }
}

TEST_F(AppTest, CloseOfUnchangedDocumentEndsWithTwo)
{
    Start();
    // Start-up without CAN hardware already records a warning box. Dropping it here lets the check
    // below count just the boxes that close() brings up.
    prompts.Clear();
    EXPECT_TRUE(app->GetMainFrame()->close());
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_EQ(app->ExitInstance(), 2);
}

TEST_F(AppTest, ExitWithoutAnySaveCheckIsTheFrameworksCode)
{
    Start();
    // No window was closed, so no save check has set a result of its own, and the code given here
    // must come out unchanged rather than as 2.
    app->SetFrameworkExitCode(0);
    EXPECT_EQ(app->ExitInstance(), 0);
}

struct AnswerCase {
    int answer;
    bool closed;
    int exitCode; // -1: the program goes on
};
// AppTest already brings the ::testing::Test base. WithParamInterface adds GetParam() alone,
// whereas TestWithParam would bring in that base a second time.
class SaveQuestionTest : public AppTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SaveQuestionTest, CloseOfModifiedDocument)
{
    Start();
    prompts.Clear();
    app->GetDocument()->MarkDocumentModified();
    // The answer has to be queued before close(), because the question is asked and answered
    // inside that call.
    prompts.ScriptAnswer(GetParam().answer);
    // Yes on a never-saved document asks for a name; cancelling that keeps the window.
    const bool closed = app->GetMainFrame()->close();
    EXPECT_EQ(closed, GetParam().closed);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // The box text holds one byte per character: \xC4 is the capital A umlaut in Latin-1, not
    // UTF-8. The escape ends at "n", which is no hex digit. "Unbenannt" stands in for the name of
    // a document without a path.
    EXPECT_EQ(prompts.Boxes()[0].text, "\xC4nderungen in Unbenannt speichern?");
    // The low four bits of a message box type select the buttons; the mask removes icon and other
    // flags before the comparison.
    EXPECT_EQ(prompts.Boxes()[0].type & 0xF, unsigned(platform::MB_YESNOCANCEL));
    // An exit code is checked only where the window closed. Otherwise the document must still be
    // marked as modified, so that the changes are neither saved nor forgotten.
    if (GetParam().exitCode >= 0)
        EXPECT_EQ(app->ExitInstance(), GetParam().exitCode);
    else
        EXPECT_TRUE(app->GetDocument()->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveQuestionTest,
                         ::testing::Values(AnswerCase{platform::IDNO, true, 2},
                                           AnswerCase{platform::IDCANCEL, false, -1},
                                           AnswerCase{platform::IDYES, false, -1}));

TEST_F(AppTest, YesOnNeverSavedDocumentAsksForNameWithVdrSuffix)
{
    Start();
    app->GetDocument()->MarkDocumentModified();
    prompts.ScriptAnswer(platform::IDYES);
    // False tells the caller not to go on: the answer was Yes, but no file name came back from the
    // dialog, so nothing was saved.
    EXPECT_FALSE(app->GetDocument()->SaveModified());
    EXPECT_EQ(dialogs.saveDialogs, 1);
    EXPECT_EQ(dialogs.lastSuffix, QStringLiteral("vdr"));
}

TEST_F(AppTest, PathWithPercentIsNotAFormat)
{
    Start();
    prompts.Clear();
    app->GetDocument()->SetPathName(Path("100%s %d.vdr"), false);
    app->GetDocument()->MarkDocumentModified();
    prompts.ScriptAnswer(platform::IDCANCEL);
    EXPECT_FALSE(app->GetDocument()->SaveModified());
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // The file name must reach the question as plain text. If it were used as a format string,
    // "%s" and "%d" would be replaced by arguments that do not exist. The folder is left out of
    // the question.
    EXPECT_EQ(prompts.Boxes()[0].text, "\xC4nderungen in 100%s %d.vdr speichern?");
}

TEST_F(AppTest, ConfigureAndExitModeChangesTheFileMenu)
{
    // The override path selects the mode and has to be set before Start().
    g_strOverrideConfigPath = Path("override.vdr").toStdString();
    Start();
    CMainFrame* frame = app->GetMainFrame();
    frame->UpdateMenus();
    for (int id : {ID_FILE_NEW, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_MRU_FILE1})
        EXPECT_FALSE(frame->Action(id)->isVisible()) << id;
    EXPECT_TRUE(frame->Action(ID_FILE_OPEN)->isVisible());
    EXPECT_TRUE(frame->Action(ID_FILE_CONFIGURE_AND_EXIT)->isVisible());
    // Ctrl+N takes the command road too: no New, so no save-changes check runs.
    app->SetEndedWithoutSaving(0);
    frame->RunCommand(ID_FILE_NEW);
    EXPECT_EQ(app->EndedWithoutSaving(), 0);
}

TEST_F(AppTest, NormalModeHidesConfigureAndExitAndGraysService)
{
    Start();
    CMainFrame* frame = app->GetMainFrame();
    frame->UpdateMenus();
    EXPECT_FALSE(frame->Action(ID_FILE_CONFIGURE_AND_EXIT)->isVisible());
    EXPECT_TRUE(frame->Action(ID_FILE_NEW)->isVisible());
    // The service entry is tested for being disabled, not for being hidden, unlike the
    // configure-and-exit entry above.
    EXPECT_FALSE(frame->Action(ID_TOOLS_SERVICE)->isEnabled());
}

TEST_F(AppTest, AboutGoesThroughTheDialogHook)
{
    Start();
    app->GetMainFrame()->RunCommand(ID_APP_ABOUT);
    EXPECT_EQ(dialogs.aboutBoxes, 1);
}

struct NameCase {
    const char* path;
    const char* dbc;
    const char* folder;
};
// The name functions are static and need no running application, so plain TestWithParam is enough
// here.
class SaveNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SaveNamesTest, DbcAndFolderBesideTheConfiguration)
{
    const QString path = QString::fromUtf8(GetParam().path);
    EXPECT_EQ(CTAV_KonfigDoc::DbcNameFor(path), QString::fromUtf8(GetParam().dbc));
    EXPECT_EQ(CTAV_KonfigDoc::FolderOf(path), QString::fromUtf8(GetParam().folder));
}

// A final ".vdr" is replaced whatever its case; another ending, or none, gets ".dbc" appended, as
// in x.conf to x.conf.dbc. A bare ".vdr" counts as a name without a suffix. Dots in folder names
// are left alone, a backslash separates folders too, and the folder keeps its last separator or is
// empty when there is none.
INSTANTIATE_TEST_SUITE_P(
    Names, SaveNamesTest,
    ::testing::Values(NameCase{"/t/b.vdr", "/t/b.dbc", "/t/"}, NameCase{"/t/B.VDR", "/t/B.dbc", "/t/"},
                      NameCase{"/t/anlage", "/t/anlage.dbc", "/t/"}, NameCase{"/t/x.conf", "/t/x.conf.dbc", "/t/"},
                      NameCase{"/t/a.b/x.vdr", "/t/a.b/x.dbc", "/t/a.b/"},
                      NameCase{"/t/\xC3\xBC x/b.vdr", "/t/\xC3\xBC x/b.dbc", "/t/\xC3\xBC x/"},
                      NameCase{"/t/.vdr", "/t/.vdr.dbc", "/t/"},
                      NameCase{"C:\\alt\\b.vdr", "C:\\alt\\b.dbc", "C:\\alt\\"}, NameCase{"b.vdr", "b.dbc", ""}));

TEST(SaveNames, A2lFromDbc)
{
    // The input is a DBC name such as DbcNameFor() returns, so the names form a chain: /t/b.vdr,
    // /t/b.dbc, /t/b.a2l.
    EXPECT_EQ(CTAV_KonfigDoc::A2lNameFor(QStringLiteral("/t/b.dbc")), QStringLiteral("/t/b.a2l"));
}

} // namespace
