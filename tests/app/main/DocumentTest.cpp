// The document's file road on real configuration files: open, save and save
// as with the files beside the configuration, the save-changes question with
// scripted answers, failed saves and the exit codes.
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTimer>

#include "SimBus.h"
#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "candrv/StandIns.h"
#include "common/FaultyFileSystem.h"
#include "common/ProgramThreadClock.h"
#include "common/TestPaths.h"
#include "common/Users.h"
#include "logger/VanDrelConfig.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/PasswordCrypto.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/files/AtomicFile.h"
#include "platform/qt/QtText.h"

namespace {

QString Fixture(const char* name)
{
    return TestDataQ("/app/") + QString::fromLatin1(name);
}

// Makes every file write beyond a few bytes fail (also for root, unlike
// permissions) while it lives: a real failing save that leaves old files alone.
class FileSizeLimit {
public:
    FileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

class DocumentTest : public AppTest {
protected:
    CTAV_KonfigApp& StartWithView()
    {
        AppStartOptions options = Options();
        options.createView = [this](CTAV_KonfigApp&) { return &view; };
        return Start(std::move(options));
    }
    CTAV_KonfigDoc& Doc() { return *app->GetDocument(); }

    // Opens a copy of a fixture from the temporary folder.
    QString OpenCopy(const char* fixture, const char* as)
    {
        const QString path = Path(as);
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(Fixture(fixture), path));
        EXPECT_TRUE(Doc().OpenDocumentFile(path));
        return path;
    }

    // What the configuration writer itself makes of the configuration in use.
    QByteArray DirectSave()
    {
        const QString reference = Path("reference/direct.vdr");
        QDir().mkpath(Path("reference"));
        EXPECT_TRUE(g_pConfiguration->SaveAs(QFile::encodeName(reference).toStdString()));
        return ReadFile(reference);
    }

    // What the boxes since the last prompts.Clear() said, one after the other.
    std::string Shown() const
    {
        std::string text;
        for (const auto& box : prompts.Boxes())
            text += box.text + "\n";
        return text;
    }

    // The stick back at `stick` (from `medium`, its bare mount point gone),
    // the set-up at `path` opened again: what the open said.
    std::string PlugInAndOpen(const QString& path, const QString& stick, const QString& medium)
    {
        EXPECT_TRUE(QDir(stick).removeRecursively());
        EXPECT_TRUE(QDir().rename(medium, stick));
        prompts.Clear();
        EXPECT_TRUE(Doc().OnOpenDocument(path));
        return Shown();
    }

    FakeView view;
};

TEST_F(DocumentTest, OpenLoadsTheFileAndSelectsRowZeroWhenNoModuleAnswers)
{
    StartWithView();
    const int updatesBefore = view.initialUpdates;
    const QString path = OpenCopy("two.vdr", "open/two.vdr");
    ASSERT_NE(g_pConfiguration, nullptr);
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 2);
    EXPECT_EQ(view.rows, 2);
    EXPECT_EQ(view.current, 0);
    EXPECT_EQ(view.initialUpdates, updatesBefore + 1);
    EXPECT_EQ(QString::fromStdString(g_configFilePath), path);
    EXPECT_EQ(Doc().GetPathName(), path);
    EXPECT_EQ(Doc().GetTitle(), QStringLiteral("two.vdr"));
    EXPECT_FALSE(Doc().IsModified());
    // The recent list is updated after a successful open, newest first.
    EXPECT_EQ(app->RecentFiles().First(), path);
    CRecentFileList stored;
    stored.Read();
    EXPECT_EQ(stored.First(), path);
    // ACTIVE_CAN_HARDWARE 6: no hardware box.
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(DocumentTest, OpenOfMissingFileKeepsTheOldConfiguration)
{
    StartWithView();
    OpenCopy("two.vdr", "keep/two.vdr");
    CConfiguration* before = g_pConfiguration;
    prompts.Clear();
    EXPECT_FALSE(Doc().OpenDocumentFile(Path("keep/missing 100%.vdr")));
    EXPECT_EQ(g_pConfiguration, before);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("missing 100%.vdr"), std::string::npos);
    EXPECT_EQ(Doc().GetTitle(), QStringLiteral("two.vdr"));
}

TEST_F(DocumentTest, NoHardwareBoxOnEveryOpenNeverOnNew)
{
    StartWithView();
    OpenCopy("wants_vector.vdr", "hw/a.vdr");
    auto noHardwareBoxes = [this] {
        int n = 0;
        for (const auto& box : prompts.Boxes())
            n += box.text == AppString(61248) && box.caption == AppString(61249);
        return n;
    };
    EXPECT_EQ(noHardwareBoxes(), 1);
    OpenCopy("wants_vector.vdr", "hw/b.vdr");
    EXPECT_EQ(noHardwareBoxes(), 2);
    EXPECT_TRUE(Doc().OnFileNew());
    EXPECT_EQ(noHardwareBoxes(), 2);
    app->OnIdle();
    EXPECT_EQ(app->GetMainFrame()->StatusText(), platform::ToQString(AppString(61248)));
}

struct SaveAsCase {
    const char* name; // typed into the save dialog, relative to the temporary folder
    const char* vdr;  // expected configuration file
    const char* dbc;  // expected DBC name (converter argument)
};
class SaveAsTest : public DocumentTest, public ::testing::WithParamInterface<SaveAsCase> {};

TEST_P(SaveAsTest, WritesTheConfigurationAndStartsTheConverterWithoutWaiting)
{
    // A converter beside the program is started with an argument list.
    WriteFile(QDir(Path("bin")).filePath(QStringLiteral("console.exe")), "#!/bin/sh\n");
    StartWithView();
    OpenCopy("two.vdr", "src/two.vdr");
    const QByteArray expected = DirectSave();
    const QString folder = Path("out");
    QDir().mkpath(QFileInfo(QDir(folder).filePath(QString::fromUtf8(GetParam().name))).path());
    dialogs.saveNames.push_back(QDir(folder).filePath(QString::fromUtf8(GetParam().name)));
    Doc().MarkDocumentModified();
    ASSERT_TRUE(Doc().OnFileSaveAs());
    const QString vdr = QDir(folder).filePath(QString::fromUtf8(GetParam().vdr));
    const QString dbc = QDir(folder).filePath(QString::fromUtf8(GetParam().dbc));
    EXPECT_EQ(ReadFile(vdr), expected);
    EXPECT_EQ(Doc().GetPathName(), vdr);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(QString::fromStdString(g_configFilePath), vdr);
    ASSERT_EQ(dialogs.starts.size(), 1u);
    EXPECT_EQ(dialogs.starts[0].program, QDir(Path("bin")).filePath(QStringLiteral("console.exe")));
    QString a2l = dbc;
    a2l.replace(a2l.size() - 4, 4, QStringLiteral(".a2l"));
    EXPECT_EQ(dialogs.starts[0].arguments, (QStringList{QStringLiteral("-D"), dbc, QStringLiteral("-A"), a2l}));
    EXPECT_EQ(dialogs.lastSuffix, QStringLiteral("vdr"));
}

// The dialog adds ".vdr" to a bare name itself; these are the names it hands back.
INSTANTIATE_TEST_SUITE_P(Names, SaveAsTest,
                         ::testing::Values(SaveAsCase{"b.vdr", "b.vdr", "b.dbc"}, SaveAsCase{"B.VDR", "B.VDR", "B.dbc"},
                                           SaveAsCase{"anlage", "anlage", "anlage.dbc"},
                                           SaveAsCase{"a.b/x.vdr", "a.b/x.vdr", "a.b/x.dbc"},
                                           SaveAsCase{"\xC3\xBC x/b.vdr", "\xC3\xBC x/b.vdr", "\xC3\xBC x/b.dbc"}));

TEST_F(DocumentTest, NoConverterBesideTheProgramStartsNothing)
{
    StartWithView();
    const QString path = OpenCopy("two.vdr", "nc/two.vdr");
    Doc().MarkDocumentModified();
    ASSERT_TRUE(Doc().OnFileSave());
    EXPECT_TRUE(dialogs.starts.empty());
}

TEST_F(DocumentTest, CloseYesSavesToThePathAndExitsWithTheFrameworksCode)
{
    StartWithView();
    const QString path = OpenCopy("two.vdr", "yes/two.vdr");
    g_pConfiguration->GetModule(0)->SetUserName("Neu");
    const QByteArray expected = DirectSave();
    Doc().MarkDocumentModified();
    prompts.ScriptAnswer(platform::IDYES);
    EXPECT_TRUE(app->GetMainFrame()->close());
    EXPECT_EQ(prompts.Boxes().back().text, "\xC4nderungen in two.vdr speichern?");
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(dialogs.saveDialogs, 0);
    EXPECT_EQ(app->ExitInstance(), 0);
}

TEST_F(DocumentTest, CloseYesWithFailingSaveKeepsEverything)
{
    StartWithView();
    const QString path = OpenCopy("two.vdr", "fail/two.vdr");
    const QByteArray old = ReadFile(path);
    g_pConfiguration->GetModule(0)->SetUserName("Neu");
    Doc().MarkDocumentModified();
    prompts.Clear();
    prompts.ScriptAnswer(platform::IDYES);
    bool closed = true;
    {
        FileSizeLimit limit;
        closed = app->GetMainFrame()->close();
    }
    EXPECT_FALSE(closed);
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(ReadFile(path), old);
    // The question, then the failure report.
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_NE(prompts.Boxes()[1].text.find("two.vdr"), std::string::npos);
    EXPECT_NE(prompts.Boxes()[1].type & platform::MB_ICONERROR, 0u);
    // Nothing else but the old file and no stray temporary file in the folder.
    EXPECT_EQ(QDir(Path("fail")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("two.vdr")});
    // The user gives up on the changes: exit code 2, never 0.
    prompts.ScriptAnswer(platform::IDNO);
    EXPECT_TRUE(app->GetMainFrame()->close());
    EXPECT_EQ(app->ExitInstance(), 2);
}

TEST_F(DocumentTest, SaveWithoutConfigurationWritesNothingAndCountsAsSaved)
{
    StartWithView();
    ASSERT_EQ(g_pConfiguration, nullptr);
    Doc().MarkDocumentModified();
    EXPECT_TRUE(Doc().OnSaveDocument(Path("none.vdr")));
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_FALSE(QFile::exists(Path("none.vdr")));
}

TEST_F(DocumentTest, SecondNewClearsModulesAndResetsTheGlobalSettings)
{
    StartWithView();
    OpenCopy("two.vdr", "new/two.vdr");
    EXPECT_EQ(g_GlobalSettings.timeOut, 50);
    view.order = {1, 0};
    app->SetEndedWithoutSaving(0);
    ASSERT_TRUE(Doc().OnFileNew());
    EXPECT_EQ(app->EndedWithoutSaving(), 1); // the save-changes check ran
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 0);
    EXPECT_EQ(view.rows, 0);
    EXPECT_TRUE(view.order.empty());
    EXPECT_GE(view.cancelledEdits, 1);
    EXPECT_EQ(g_GlobalSettings.timeOut, GlobalSettings::Defaults().timeOut);
    EXPECT_TRUE(Doc().GetPathName().isEmpty());
    EXPECT_EQ(Doc().GetTitle(), QStringLiteral("Unbenannt"));
}

TEST_F(DocumentTest, StartFileIsOpenedAtStartUpAndTheCloseEndsWithTwo)
{
    // The recent list names a file; the start-up open runs the save-changes
    // check, so a program that is closed without saving ends with 2.
    const QString path = Path("start/two.vdr");
    QDir().mkpath(Path("start"));
    ASSERT_TRUE(QFile::copy(Fixture("two.vdr"), path));
    CRecentFileList recent;
    recent.Add(path);
    recent.Write();
    Start();
    EXPECT_EQ(app->GetDocument()->GetPathName(), path);
    ASSERT_NE(g_pConfiguration, nullptr);
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 2);
    EXPECT_EQ(app->EndedWithoutSaving(), 1);
    EXPECT_TRUE(app->GetMainFrame()->close());
    EXPECT_EQ(app->ExitInstance(), 2);
}

TEST_F(DocumentTest, EmptyStartFileGivesAnEmptyConfiguration)
{
    Start();
    ASSERT_NE(g_pConfiguration, nullptr);
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 0);
    // No file error; the empty configuration warns once that no hardware is there.
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, AppString(61248));
    EXPECT_EQ(prompts.Boxes()[0].caption, AppString(61249));
}

class ConfigureAndExitTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        QDir().mkpath(Path("ce"));
        override_ = Path("ce/override.vdr");
        g_strOverrideConfigPath = QFile::encodeName(override_).toStdString();
    }
    QString override_;
};

TEST_F(ConfigureAndExitTest, SavesToTheOverridePathAndEndsWithZero)
{
    WriteFile(QDir(Path("bin")).filePath(QStringLiteral("console.exe")), "#!/bin/sh\n");
    StartWithView();
    OpenCopy("two.vdr", "given/two.vdr");
    const QByteArray expected = DirectSave();
    Doc().MarkDocumentModified();
    app->GetMainFrame()->RunCommand(ID_FILE_CONFIGURE_AND_EXIT);
    EXPECT_EQ(ReadFile(override_), expected);
    EXPECT_TRUE(app->QuitPosted());
    EXPECT_FALSE(prompts.Boxes().size() > 0 && prompts.Boxes().back().text.find("speichern?") != std::string::npos);
    // DBC, logger and A2L names follow the override path.
    ASSERT_EQ(dialogs.starts.size(), 1u);
    EXPECT_EQ(dialogs.starts[0].arguments[1], Path("ce/override.dbc"));
    EXPECT_EQ(app->ExitInstance(), 0);
}

TEST_F(ConfigureAndExitTest, EndsTheRunningEventLoopWithZero)
{
    StartWithView();
    OpenCopy("two.vdr", "loop/two.vdr");
    Doc().MarkDocumentModified();
    QTimer::singleShot(0, [this] { app->GetMainFrame()->RunCommand(ID_FILE_CONFIGURE_AND_EXIT); });
    // Guard: a loop that is not ended by the command ends with 99.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    app->SetFrameworkExitCode(QCoreApplication::exec());
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_TRUE(QFile::exists(override_));
}

TEST_F(ConfigureAndExitTest, FailedSaveNeverEndsWithZero)
{
    StartWithView();
    OpenCopy("two.vdr", "given/two.vdr");
    Doc().MarkDocumentModified();
    {
        FileSizeLimit limit;
        app->GetMainFrame()->RunCommand(ID_FILE_CONFIGURE_AND_EXIT);
    }
    EXPECT_FALSE(app->QuitPosted());
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_FALSE(QFile::exists(override_));
    prompts.ScriptAnswer(platform::IDNO);
    EXPECT_TRUE(app->GetMainFrame()->close());
    EXPECT_EQ(app->ExitInstance(), 2);
}

TEST_F(ConfigureAndExitTest, QuestionNamesTheOverridePath)
{
    StartWithView();
    Doc().MarkDocumentModified();
    prompts.ScriptAnswer(platform::IDCANCEL);
    EXPECT_FALSE(Doc().SaveModified());
    EXPECT_EQ(prompts.Boxes().back().text,
              platform::FromQString(QStringLiteral("\u00C4nderungen in ") + override_ + QStringLiteral(" speichern?")));
}

} // namespace

namespace {

TEST_F(DocumentTest, SaveAsEntersTheRecentListAndLetzteDateiOpensIt)
{
    StartWithView();
    OpenCopy("two.vdr", "recent/two.vdr");
    dialogs.saveNames.push_back(Path("recent/saved.vdr"));
    ASSERT_TRUE(Doc().OnFileSaveAs());
    EXPECT_EQ(app->RecentFiles().Files(), (QStringList{Path("recent/saved.vdr"), Path("recent/two.vdr")}));
    // Open the other one, then "Letzte Datei" brings back the newest entry.
    ASSERT_TRUE(Doc().OpenDocumentFile(Path("recent/two.vdr")));
    ASSERT_TRUE(QFile::remove(Path("recent/saved.vdr")));
    ASSERT_TRUE(QFile::copy(Fixture("wants_vector.vdr"), Path("recent/saved.vdr")));
    app->GetMainFrame()->RunCommand(ID_FILE_MRU_FILE1);
    EXPECT_EQ(Doc().GetPathName(), Path("recent/two.vdr")); // two.vdr is the newest now
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 2);
    // A recent file that is gone leaves the list after the failed open.
    ASSERT_TRUE(QFile::remove(Path("recent/two.vdr")));
    app->GetMainFrame()->RunCommand(ID_FILE_MRU_FILE1);
    EXPECT_EQ(app->RecentFiles().Files(), QStringList{Path("recent/saved.vdr")});
}

TEST_F(AppTest, ConverterGetsItsArgumentsAsWholeTokens)
{
    // The real starter: a script logs its arguments one per line, then
    // closes a pipe the test waits on.
    const QString log = Path("argv.log");
    const QByteArray done = QFile::encodeName(Path("done.fifo"));
    ASSERT_EQ(mkfifo(done.constData(), 0600), 0);
    // Open before the start, so the script's open finds a reader; the read
    // end wakes once the script closed its end.
    const int doneFd = ::open(done.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(doneFd, 0);
    const QString script = Path("bin/console.exe");
    WriteFile(script, QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"") +
                          QFile::encodeName(log) + "\"\n: > \"" + done + "\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CQtAppDialogs starter;
    const QString dbc = Path("a \"b\" $(touch pwned)/x.dbc");
    ASSERT_TRUE(
        starter.StartDetached(script, {QStringLiteral("-D"), dbc, QStringLiteral("-A"), QStringLiteral("y.a2l")}));
    // Bounded wait for the detached process (never a speed assertion).
    pollfd ended{doneFd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 20000), 1);
    ::close(doneFd);
    EXPECT_EQ(ReadFile(log), QByteArray("-D\n") + QFile::encodeName(dbc) + "\n-A\ny.a2l\n");
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

} // namespace

namespace {

struct HardwareCase {
    const char* label;
    const char* drivers; // MORVALINK_CAN drivers part
    int wanted;          // ACTIVE_CAN_HARDWARE of the file
    const char* status;  // empty: 61248
    bool box;            // one 61248 box at the open
};
class StatusBarHardwareTest : public DocumentTest, public ::testing::WithParamInterface<HardwareCase> {
protected:
    void TearDown() override
    {
        DocumentTest::TearDown();
        ResetTestWorld();
    }
};

TEST_P(StatusBarHardwareTest, ShowsTheActiveInterfaceOfTheStandInSetUp)
{
    const HardwareCase& c = GetParam();
    candrv::StandInSetup setup = candrv::ParseCanEnvironment((std::string(c.drivers) + ":canlib=" + BinPath()).c_str());
    ASSERT_EQ(setup.error, "") << c.label;
    candrv::SetStandInSetup(setup);
    StartWithView();
    const QString path = Path("hw.vdr");
    WriteFile(path, QByteArray("[TAV_KONF]\r\nACTIVE_CAN_HARDWARE = ") + QByteArray::number(c.wanted) + "\r\n");
    prompts.Clear();
    ASSERT_TRUE(Doc().OpenDocumentFile(path));
    int boxes = 0;
    for (const auto& box : prompts.Boxes())
        boxes += box.text == AppString(61248);
    EXPECT_EQ(boxes, c.box ? 1 : 0) << c.label;
    app->GetMainFrame()->SetStatusText(QStringLiteral("anderer Text"));
    app->OnIdle();
    const std::string expected = *c.status ? std::string(c.status) : AppString(61248);
    EXPECT_EQ(app->GetMainFrame()->StatusText(), platform::ToQString(expected)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(SetUps, StatusBarHardwareTest,
                         ::testing::Values(HardwareCase{"peak", "peak", 3, "Hardware: PeakCAN", false},
                                           HardwareCase{"vector", "vector", 1, "Hardware: VectorCAN", false},
                                           HardwareCase{"vector xl", "vectorxl", 1, "Hardware: VectorCAN", false},
                                           HardwareCase{"kvaser", "kvaser", 4, "Hardware: KvaserCAN", false},
                                           HardwareCase{"none wanted", "none", 6, "", false},
                                           HardwareCase{"softing has no back-end", "none", 2, "", true},
                                           HardwareCase{"vector wanted, none there", "none", 1, "", true}));

TEST_F(DocumentTest, OpenSelectsTheFirstRowWhoseModuleAnswers)
{
    candrv::StandInSetup setup =
        candrv::ParseCanEnvironment((std::string("vectorxl:sim=") + TestData() + "/app/sim77.vdr").c_str());
    ASSERT_EQ(setup.error, "");
    candrv::SetStandInSetup(setup);
    ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    // The silent module's time-outs pass in fake time.
    ProgramThreadClock clock;
    const platform::ScopedClock useClock(clock);
    StartWithView();
    const QString path = Path("sim/two.vdr");
    QDir().mkpath(Path("sim"));
    QByteArray text = ReadFile(Fixture("two.vdr"));
    text.replace("ACTIVE_CAN_HARDWARE = 6", "ACTIVE_CAN_HARDWARE = 1");
    WriteFile(path, text);
    ASSERT_TRUE(Doc().OpenDocumentFile(path));
    sim::SimBus::Instance().Clear();
    candrv::ResetStandIns();
    ASSERT_EQ(g_pConfiguration->GetModuleCount(), 2);
    EXPECT_EQ(g_pConfiguration->GetModule(0)->IsFoundOnBus(), 0);
    EXPECT_EQ(g_pConfiguration->GetModule(1)->IsFoundOnBus(), 1);
    EXPECT_EQ(view.current, 1);
}

} // namespace

namespace {

// Every file below `dir`, relative, sorted.
QStringList FilesBelow(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

TEST_F(DocumentTest, SaveWritesConfigurationDbcAndLoggerFilesBesideIt)
{
    StartWithView();
    OpenCopy("logger.vdr", "in/logger.vdr");
    const QByteArray expected = DirectSave();
    const std::string cfg = BuildVanDrelConfig(*g_pConfiguration->GetModule(0));
    QDir().mkpath(Path("save"));
    dialogs.saveNames.push_back(Path("save/anlage.vdr"));
    ASSERT_TRUE(Doc().OnFileSaveAs());
    EXPECT_EQ(FilesBelow(Path("save")), (QStringList{"anlage.dbc", "anlage.vdr", "vandrel/4711/vandrel.cfg"}));
    EXPECT_EQ(ReadFile(Path("save/anlage.vdr")), expected);
    EXPECT_EQ(ReadFile(Path("save/vandrel/4711/vandrel.cfg")).toStdString(), cfg);
    EXPECT_TRUE(ReadFile(Path("save/anlage.dbc")).startsWith("VERSION"));
    EXPECT_FALSE(Doc().IsModified());
}

TEST_F(ConfigureAndExitTest, LoggerAndDbcFilesFollowTheOverridePath)
{
    StartWithView();
    OpenCopy("logger.vdr", "given/logger.vdr");
    Doc().MarkDocumentModified();
    app->GetMainFrame()->RunCommand(ID_FILE_CONFIGURE_AND_EXIT);
    EXPECT_TRUE(app->QuitPosted());
    EXPECT_EQ(FilesBelow(Path("ce")), (QStringList{"override.dbc", "override.vdr", "vandrel/4711/vandrel.cfg"}));
    EXPECT_EQ(FilesBelow(Path("given")), QStringList{"logger.vdr"});
}

} // namespace

namespace {

// An export beside the configuration that cannot be written fails the save:
// the document stays modified, so the close asks again and never ends with 0.
struct ExportFailCase {
    const char* label;
    const char* blocker; // made a folder (".dbc") or a file ("vandrel") beside the target
    bool asFolder;
};
class ExportFailureTest : public DocumentTest, public ::testing::WithParamInterface<ExportFailCase> {};

TEST_P(ExportFailureTest, FailsTheSave)
{
    StartWithView();
    OpenCopy("logger.vdr", "in/logger.vdr");
    QDir().mkpath(Path("bad"));
    const QString blocker = QDir(Path("bad")).filePath(QString::fromLatin1(GetParam().blocker));
    if (GetParam().asFolder)
        QDir().mkpath(blocker);
    else
        WriteFile(blocker, "kein Ordner");
    prompts.Clear();
    dialogs.saveNames.push_back(Path("bad/anlage.vdr"));
    Doc().MarkDocumentModified();
    EXPECT_FALSE(Doc().OnFileSaveAs()) << GetParam().label;
    EXPECT_TRUE(Doc().IsModified()) << GetParam().label;
    EXPECT_FALSE(prompts.Boxes().empty()) << GetParam().label; // reported by the export
    EXPECT_FALSE(QFile::exists(Path("bad/anlage.vdr")));       // one save, one set of files: none of them
    EXPECT_NE(Doc().GetPathName(), Path("bad/anlage.vdr"));    // and the document did not take the name
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportFailureTest,
                         ::testing::Values(ExportFailCase{"dbc", "anlage.dbc", true},
                                           ExportFailCase{"vandrel", "vandrel", false}));

} // namespace

namespace {

// A failed save names its reason, for each of the files a save writes; every
// file that was there stays as it was and the document stays modified.
struct SaveReasonCase {
    const char* label;
    const char* failing; // end of the path whose write fails
    int error;
    const char* reason; // Windows-1252
};
class SaveReasonTest : public DocumentTest, public ::testing::WithParamInterface<SaveReasonCase> {};

TEST_P(SaveReasonTest, MessageNamesTheReason)
{
    const SaveReasonCase& c = GetParam();
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "full/anlage.vdr");
    ASSERT_TRUE(Doc().OnFileSave());
    const QStringList files = FilesBelow(Path("full"));
    const QByteArray vdr = ReadFile(path);
    const QByteArray dbc = ReadFile(Path("full/anlage.dbc"));
    prompts.Clear();
    Doc().MarkDocumentModified();
    FaultyFileSystem disk;
    platform::ScopedFileSystem useDisk(disk);
    disk.FailWrites(c.error, c.failing);
    const bool saved = Doc().OnFileSave();
    disk.FailWrites(0);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Doc().IsModified());
    std::string shown;
    for (const auto& box : prompts.Boxes())
        shown += box.text + "\n";
    EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
    if (std::string(c.failing) == ".vdr") {
        const std::string first = "Die Konfiguration konnte nicht in " + QFile::encodeName(path).toStdString() +
                                  " gespeichert werden.\nGrund: " + c.reason;
        EXPECT_NE(shown.find(first), std::string::npos) << shown;
    }
    EXPECT_EQ(FilesBelow(Path("full")), files);
    EXPECT_EQ(ReadFile(path), vdr);
    EXPECT_EQ(ReadFile(Path("full/anlage.dbc")), dbc);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveReasonTest,
    ::testing::Values(SaveReasonCase{"vdr_disk_full", ".vdr", ENOSPC, "der Datentr\xE4ger ist voll"},
                      SaveReasonCase{"dbc_disk_full", ".dbc", ENOSPC, "der Datentr\xE4ger ist voll"},
                      SaveReasonCase{"vandrel_disk_full", "vandrel.cfg", ENOSPC, "der Datentr\xE4ger ist voll"},
                      SaveReasonCase{"vdr_read_only", ".vdr", EROFS, "das Dateisystem ist schreibgesch\xFCtzt"},
                      SaveReasonCase{"vdr_no_permission", ".vdr", EACCES, "keine Schreibberechtigung"},
                      SaveReasonCase{"dbc_no_permission", ".dbc", EACCES, "keine Schreibberechtigung"}),
    [](const auto& info) { return std::string(info.param.label); });

// A save whose last file cannot be written, or cannot be put in place, leaves
// every file of the save as it was: configuration, DBC and logger files come
// from one save, never from two.
struct OneSetCase {
    enum Step {
        kWrite,
        kFlush,
        kRename
    }; // where the file fails: its bytes, its flush to the disk, putting it in place
    const char* label;
    const char* failing; // end of the path that fails
    Step step;
    bool plainRenames = false; // a file system without exchange or hard links (FAT, shares)
};
class OneSaveOneSetTest : public DocumentTest, public ::testing::WithParamInterface<OneSetCase> {};

TEST_P(OneSaveOneSetTest, FailureLeavesEveryFileAsItWas)
{
    const OneSetCase& c = GetParam();
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "set/anlage.vdr");
    ASSERT_TRUE(Doc().OnFileSave());
    const QStringList files = FilesBelow(Path("set"));
    ASSERT_EQ(files, (QStringList{"anlage.dbc", "anlage.vdr", "vandrel/4711/vandrel.cfg"}));
    std::vector<QByteArray> before;
    for (const QString& f : files)
        before.push_back(ReadFile(QDir(Path("set")).filePath(f)));

    // A change that every file of the save shows.
    CModuleChannel& channel = g_pConfiguration->GetModule(1)->ChannelTable().Channel(0);
    channel.SetName("Drehzahl");
    channel.SetFlags(static_cast<uint8_t>(channel.GetFlags() | 1u)); // active: in the DBC file
    g_pConfiguration->GetModule(0)->Logger().can[0].pathPrefix = "neu";
    Doc().MarkDocumentModified();
    prompts.Clear();
    FaultyFileSystem disk;
    platform::ScopedFileSystem useDisk(disk);
    if (c.step == OneSetCase::kRename)
        disk.FailRenames(EIO, c.failing);
    else if (c.step == OneSetCase::kFlush)
        disk.FailFlushes(EIO, c.failing);
    else
        disk.FailWrites(EIO, c.failing);
    disk.PlainRenames(c.plainRenames);
    const bool saved = Doc().OnFileSave();
    disk.PlainRenames(false);
    disk.FailRenames(0);
    disk.FailFlushes(0);
    disk.FailWrites(0);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_FALSE(prompts.Boxes().empty());
    EXPECT_EQ(FilesBelow(Path("set")), files); // no temporary left either
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(ReadFile(QDir(Path("set")).filePath(files[static_cast<int>(i)])), before[i])
            << files[static_cast<int>(i)].toStdString();

    // Once the fault is gone, the save writes all of them.
    ASSERT_TRUE(Doc().OnFileSave());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NE(ReadFile(QDir(Path("set")).filePath(files[static_cast<int>(i)])), before[i])
            << files[static_cast<int>(i)].toStdString();
    EXPECT_EQ(ReadFile(path).count("Drehzahl"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OneSaveOneSetTest,
    ::testing::Values(OneSetCase{"write_of_the_logger_file", "vandrel.cfg", OneSetCase::kWrite},
                      OneSetCase{"write_of_the_dbc_file", ".dbc", OneSetCase::kWrite},
                      OneSetCase{"flush_of_the_logger_file", "vandrel.cfg", OneSetCase::kFlush},
                      OneSetCase{"flush_of_the_configuration_file", ".vdr", OneSetCase::kFlush},
                      OneSetCase{"last_rename", "vandrel.cfg", OneSetCase::kRename},
                      OneSetCase{"second_rename", ".dbc", OneSetCase::kRename},
                      OneSetCase{"last_rename_without_exchange", "vandrel.cfg", OneSetCase::kRename, true},
                      OneSetCase{"second_rename_without_exchange", ".dbc", OneSetCase::kRename, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A set-up with a data logger saved onto a stick or share that keeps no Unix
// permissions: every file is written, the first time and over the old ones,
// and no box shows (no WLAN key in the logger's file).
struct MediumCase {
    const char* label;
    mode_t shown;   // the bits everything there shows (0: the bits given)
    int chmodError; // what a change of the bits answers
    bool plainRenames;
};
class SaveOntoMediumTest : public DocumentTest, public ::testing::WithParamInterface<MediumCase> {};

TEST_P(SaveOntoMediumTest, WritesEveryFile)
{
    const MediumCase& c = GetParam();
    StartWithView();
    OpenCopy("logger.vdr", "in/logger.vdr");
    const QByteArray expected = DirectSave();
    QDir().mkpath(Path("stick"));
    FaultyFileSystem disk;
    platform::ScopedFileSystem useDisk(disk);
    disk.ShowModes(c.shown, "/stick");
    disk.FailModeChanges(c.chmodError);
    disk.PlainRenames(c.plainRenames);
    prompts.Clear();
    dialogs.saveNames.push_back(Path("stick/anlage.vdr"));
    const bool first = Doc().OnFileSaveAs();
    Doc().MarkDocumentModified();
    const bool second = Doc().OnFileSave();
    disk.ShowModes(0);
    disk.FailModeChanges(0);
    disk.PlainRenames(false);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    for (const auto& box : prompts.Boxes())
        ADD_FAILURE() << box.text;
    EXPECT_EQ(FilesBelow(Path("stick")), (QStringList{"anlage.dbc", "anlage.vdr", "vandrel/4711/vandrel.cfg"}));
    EXPECT_EQ(ReadFile(Path("stick/anlage.vdr")), expected);
    EXPECT_FALSE(Doc().IsModified());
}

INSTANTIATE_TEST_SUITE_P(Media, SaveOntoMediumTest,
                         ::testing::Values(MediumCase{"exfat_through_fuse", 0777, 0, true},
                                           MediumCase{"share_dir_mode_0777", 0777, 0, false},
                                           MediumCase{"fat_through_fuse", 0, ENOSYS, true},
                                           MediumCase{"vfat_not_quiet", 0, EPERM, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// When not even putting the old files back works, the message says which
// file has the new content and where the old one lies, and never claims
// that the old file stayed.
TEST_F(DocumentTest, FailedRollBackIsReportedAsItIs)
{
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "back/anlage.vdr");
    ASSERT_TRUE(Doc().OnFileSave());
    const QByteArray vdr = ReadFile(path);
    g_pConfiguration->GetModule(0)->Logger().can[0].pathPrefix = "neu";
    Doc().MarkDocumentModified();
    prompts.Clear();
    FaultyFileSystem disk;
    platform::ScopedFileSystem useDisk(disk);
    disk.FailRenames(EIO, "", 1); // the configuration file goes in place, then nothing
    const bool saved = Doc().OnFileSave();
    disk.FailRenames(0);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Doc().IsModified());
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    const std::string shown = prompts.Boxes()[0].text;
    EXPECT_EQ(shown.find("bleibt unver\xE4ndert"), std::string::npos) << shown;
    const std::string said = QFile::encodeName(path).toStdString() + " hat den neuen Inhalt";
    EXPECT_NE(shown.find(said), std::string::npos) << shown;
    const std::string lies = "der bisherige liegt in ";
    const std::size_t at = shown.find(lies);
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string backup = shown.substr(at + lies.size(), shown.find('\n', at) - at - lies.size());
    EXPECT_EQ(ReadFile(QFile::decodeName(QByteArray::fromStdString(backup))), vdr);
}

// In a shared folder (0777, or sticky 1777) a link another user planted at
// the name of the configuration file, its DBC file or the logger folder is
// not followed: the save is refused, naming the link, and the file it points
// at stays as it was. Neither is the user's own link there (others could
// have put it in his way just as well); his own links in his own folder
// save through. The logger folder is never a link, whoever made it.
struct PlantedLinkCase {
    const char* label;
    mode_t mode;         // of the folder saved into
    const char* link;    // in that folder
    const char* target;  // what it points at, below the victim's folder
    const char* written; // the file the save would write there
    bool foreign;        // planted by another user
    bool followed;
    const char* refusal = "gehört einem anderen Benutzer (4242)";
};
class PlantedLinkTest : public DocumentTest, public ::testing::WithParamInterface<PlantedLinkCase> {};

TEST_P(PlantedLinkTest, OnlyLinksTheRuleAllowsAreFollowed)
{
    const PlantedLinkCase& c = GetParam();
    StartWithView();
    OpenCopy("logger.vdr", "in/logger.vdr");
    // Another user reaches the shared folder; the victim's folder is private.
    ASSERT_EQ(chmod(QFile::encodeName(Path("")).constData(), 0755), 0);
    const QString shared = Path("shared");
    const QDir victim(Path("victim"));
    QDir().mkpath(shared);
    QDir().mkpath(victim.filePath("4711"));
    ASSERT_EQ(chmod(QFile::encodeName(shared).constData(), c.mode), 0);
    ASSERT_EQ(chmod(QFile::encodeName(victim.path()).constData(), 0700), 0);
    const QString written = victim.filePath(QString::fromLatin1(c.written));
    WriteFile(written, "meins");
    const QString link = QDir(shared).filePath(QString::fromLatin1(c.link));
    const QByteArray to = QFile::encodeName(victim.filePath(QString::fromLatin1(c.target)));
    const QByteArray at = QFile::encodeName(link);
    if (c.foreign)
        ASSERT_TRUE(testusers::AsOtherUser([&] { return symlink(to.constData(), at.constData()) == 0; }));
    else
        ASSERT_EQ(symlink(to.constData(), at.constData()), 0);

    prompts.Clear();
    dialogs.saveNames.push_back(QDir(shared).filePath("anlage.vdr"));
    const bool saved = Doc().OnFileSaveAs();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    if (c.followed) {
        EXPECT_TRUE(saved);
        EXPECT_NE(ReadFile(written), QByteArray("meins"));
        return;
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(written), QByteArray("meins"));
    if (QString::fromLatin1(c.link) != QStringLiteral("anlage.vdr")) {
        EXPECT_FALSE(QFile::exists(QDir(shared).filePath("anlage.vdr")));
    }
    std::string shown;
    for (const auto& box : prompts.Boxes())
        shown += box.text + "\n";
    EXPECT_NE(shown.find(QFile::encodeName(link).toStdString()), std::string::npos) << shown;
    EXPECT_NE(shown.find(platform::Utf8ToCp1252(c.refusal)), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinkTest,
    ::testing::Values(
        PlantedLinkCase{"foreign_configuration_file_0777", 0777, "anlage.vdr", "anlage.vdr", "anlage.vdr", true, false},
        PlantedLinkCase{"foreign_configuration_file_1777", 01777, "anlage.vdr", "anlage.vdr", "anlage.vdr", true,
                        false},
        PlantedLinkCase{"foreign_dbc_0777", 0777, "anlage.dbc", "anlage.dbc", "anlage.dbc", true, false},
        PlantedLinkCase{"foreign_dbc_1777", 01777, "anlage.dbc", "anlage.dbc", "anlage.dbc", true, false},
        PlantedLinkCase{"foreign_logger_folder_0777", 0777, "vandrel", "", "4711/vandrel.cfg", true, false,
                        "symbolischer Link"},
        PlantedLinkCase{"foreign_logger_folder_1777", 01777, "vandrel", "", "4711/vandrel.cfg", true, false,
                        "symbolischer Link"},
        PlantedLinkCase{"own_dbc_1777", 01777, "anlage.dbc", "anlage.dbc", "anlage.dbc", false, false,
                        "den auch andere Benutzer beschreiben können (Rechte 1777)"},
        PlantedLinkCase{"own_logger_folder_1777", 01777, "vandrel", "", "4711/vandrel.cfg", false, false,
                        "symbolischer Link"},
        PlantedLinkCase{"own_configuration_file_own_folder", 0755, "anlage.vdr", "anlage.vdr", "anlage.vdr", false,
                        true},
        PlantedLinkCase{"own_dbc_own_folder", 0755, "anlage.dbc", "anlage.dbc", "anlage.dbc", false, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A set-up in a shared folder that another user replaced by a link to the
// owner's private set-up: the open refuses it, naming the link, and keeps
// the configuration in use; "Speichern" of the set-up opened from there
// before the swap replaces nothing.
TEST_F(DocumentTest, SetUpSwappedForAnotherUsersLinkIsNeitherOpenedNorSaved)
{
    StartWithView();
    ASSERT_EQ(chmod(QFile::encodeName(Path("")).constData(), 0755), 0);
    const QString opened = OpenCopy("two.vdr", "shared/anlage.vdr");
    const QString secret = OpenCopy("logger.vdr", "private/geheim.vdr");
    ASSERT_EQ(chmod(QFile::encodeName(Path("shared")).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(Path("private")).constData(), 0700), 0);
    const QByteArray secretBytes = ReadFile(secret);
    ASSERT_TRUE(Doc().OpenDocumentFile(opened));
    const int modules = g_pConfiguration->GetModuleCount();
    const QByteArray at = QFile::encodeName(opened);
    const QByteArray to = QFile::encodeName(secret);
    ASSERT_TRUE(testusers::AsOtherUser(
        [&] { return unlink(at.constData()) == 0 && symlink(to.constData(), at.constData()) == 0; }));

    Doc().MarkDocumentModified();
    prompts.Clear();
    EXPECT_FALSE(Doc().OnFileSave());
    EXPECT_EQ(ReadFile(secret), secretBytes);
    EXPECT_TRUE(QFileInfo(opened).isSymLink());
    ASSERT_FALSE(prompts.Boxes().empty());
    EXPECT_NE(prompts.Boxes()[0].text.find(at.toStdString() + " geh\xF6rt einem anderen Benutzer (4242)"),
              std::string::npos)
        << prompts.Boxes()[0].text;

    Doc().SetModifiedFlag(false); // no question about the changes before the open
    prompts.Clear();
    EXPECT_FALSE(Doc().OpenDocumentFile(opened));
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), modules);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("Grund: die symbolische Verkn\xFCpfung " + at.toStdString() +
                                           " geh\xF6rt einem anderen Benutzer (4242); ihr wird nicht gefolgt"),
              std::string::npos)
        << prompts.Boxes()[0].text;
}

// A pipe or a device at the set-up's name is refused at once with its
// reason: the open never waits on it nor reads it without end.
TEST_F(DocumentTest, PipeOrDeviceAtTheSetUpsNameIsRefusedAtOnce)
{
    struct Case {
        const char* label;
        const char* what; // "fifo", "own zero link", "other's zero link"
        const char* reason;
    };
    const Case cases[] = {
        {"fifo", "fifo", "die Datei ist eine Pipe (FIFO), keine gew\xF6hnliche Datei"},
        {"own link to /dev/zero", "own zero link", "die Datei ist ein Ger\xE4t, keine gew\xF6hnliche Datei"},
        {"other's link to /dev/zero", "other's zero link", "geh\xF6rt einem anderen Benutzer (4242)"},
    };
    StartWithView();
    ASSERT_EQ(chmod(QFile::encodeName(Path("")).constData(), 0755), 0);
    OpenCopy("two.vdr", "in/two.vdr");
    QDir().mkpath(Path("shared"));
    ASSERT_EQ(chmod(QFile::encodeName(Path("shared")).constData(), 0777), 0);
    QDir().mkpath(Path("own"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string what = c.what;
        // The user's own link only in his own folder: in the shared one the link alone is refused.
        const QString path = Path(what == "own zero link" ? "own/anlage.vdr" : "shared/anlage.vdr");
        const QByteArray at = QFile::encodeName(path);
        unlink(at.constData());
        if (what == "fifo")
            ASSERT_EQ(mkfifo(at.constData(), 0666), 0);
        else if (what == "own zero link")
            ASSERT_EQ(symlink("/dev/zero", at.constData()), 0);
        else
            ASSERT_TRUE(testusers::AsOtherUser([&] { return symlink("/dev/zero", at.constData()) == 0; }));
        prompts.Clear();
        const testusers::FailInsteadOfHanging guard;
        EXPECT_FALSE(Doc().OpenDocumentFile(path));
        EXPECT_EQ(g_pConfiguration->GetModuleCount(), 2);
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_NE(prompts.Boxes()[0].text.find(at.toStdString()), std::string::npos) << prompts.Boxes()[0].text;
        EXPECT_NE(prompts.Boxes()[0].text.find(c.reason), std::string::npos) << prompts.Boxes()[0].text;
    }
}

// Saving through a symbolic link writes the file it points at, also when that
// file does not exist yet; the link stays a link. A link into a missing folder
// is refused, naming the folder, and stays as it was.
TEST_F(DocumentTest, SaveThroughALinkWritesWhereItPoints)
{
    StartWithView();
    OpenCopy("two.vdr", "in/two.vdr");
    const QByteArray expected = DirectSave();
    QDir().mkpath(Path("real"));
    QDir().mkpath(Path("links"));
    const QString link = Path("links/anlage.vdr");
    ASSERT_TRUE(QFile::link(QStringLiteral("../real/anlage.vdr"), link));
    dialogs.saveNames.push_back(link);
    ASSERT_TRUE(Doc().OnFileSaveAs());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(Path("real/anlage.vdr")), expected);
    EXPECT_TRUE(QFileInfo::exists(Path("links/anlage.dbc"))); // beside the name the user gave

    const QString dangling = Path("links/nirgends.vdr");
    ASSERT_TRUE(QFile::link(Path("missing/nirgends.vdr"), dangling));
    prompts.Clear();
    dialogs.saveNames.push_back(dangling);
    EXPECT_FALSE(Doc().OnFileSaveAs());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("der Ordner " + QFile::encodeName(Path("missing")).toStdString() +
                                           " existiert nicht"),
              std::string::npos)
        << prompts.Boxes()[0].text;
}

// A file cut off in the middle opens with one warning naming the module and
// its channels, and the document counts as modified; a whole file opens
// without a word.
TEST_F(DocumentTest, FileCutOffIsReportedAndMarksTheDocumentModified)
{
    StartWithView();
    OpenCopy("two.vdr", "whole/two.vdr");
    EXPECT_FALSE(Doc().IsModified());
    QByteArray text = ReadFile(TestDataQ("/demo.vdr"));
    text.truncate(text.indexOf("KANALNAME_5 = Kan") + 17);
    QDir().mkpath(Path("cut"));
    WriteFile(Path("cut/demo.vdr"), text);
    prompts.Clear();
    ASSERT_TRUE(Doc().OpenDocumentFile(Path("cut/demo.vdr")));
    std::vector<std::string> warnings;
    for (const auto& box : prompts.Boxes())
        if (box.text.find("unvollst\xE4ndig") != std::string::npos)
            warnings.push_back(box.text);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Modul 4711 QuvenaBox_8: Kan\xE4le 5-8"), std::string::npos) << warnings[0];
    EXPECT_TRUE(Doc().IsModified());
}

// A file cut inside its global section opens with the warning, which also
// says that the modules after the cut may be missing.
TEST_F(DocumentTest, FileCutInTheGlobalSectionIsReported)
{
    StartWithView();
    QByteArray text = ReadFile(TestDataQ("/moduledlgs/demo.vdr"));
    text.truncate(text.indexOf("CAN_BUS_BAUDRATE"));
    QDir().mkpath(Path("cutglobal"));
    WriteFile(Path("cutglobal/demo.vdr"), text);
    prompts.Clear();
    ASSERT_TRUE(Doc().OpenDocumentFile(Path("cutglobal/demo.vdr")));
    std::vector<std::string> warnings;
    for (const auto& box : prompts.Boxes())
        if (box.text.find("unvollst\xE4ndig") != std::string::npos)
            warnings.push_back(box.text);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Globale Einstellungen [TAV_KONF]: Eintr\xE4ge ab CAN_BUS_BAUDRATE"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("Module, die danach standen, fehlen m\xF6glicherweise"), std::string::npos)
        << warnings[0];
    EXPECT_TRUE(Doc().IsModified());
}

// A set-up whose lines end in CR alone opens with all its modules, and
// saving it writes what the same set-up with CR LF gives.
TEST_F(DocumentTest, FileWithCarriageReturnsAloneOpensWhole)
{
    StartWithView();
    const QByteArray text = ReadFile(TestDataQ("/moduledlgs/demo.vdr"));
    QDir().mkpath(Path("crlf"));
    QDir().mkpath(Path("cr"));
    WriteFile(Path("crlf/demo.vdr"), text);
    ASSERT_TRUE(Doc().OpenDocumentFile(Path("crlf/demo.vdr")));
    const int modules = g_pConfiguration->GetModuleCount();
    ASSERT_GT(modules, 10);
    const QByteArray expected = DirectSave();

    QByteArray cr = text;
    cr.replace("\r\n", "\r");
    ASSERT_FALSE(cr.contains('\n'));
    WriteFile(Path("cr/demo.vdr"), cr);
    prompts.Clear();
    ASSERT_TRUE(Doc().OpenDocumentFile(Path("cr/demo.vdr")));
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), modules);
    for (const auto& box : prompts.Boxes())
        EXPECT_EQ(box.text.find("unvollst\xE4ndig"), std::string::npos) << box.text;
    ASSERT_TRUE(Doc().OnFileSave());
    EXPECT_EQ(ReadFile(Path("cr/demo.vdr")), expected);
}

} // namespace

namespace {

// An access point added with a WLAN key while public.key is missing: the
// save fails and says so, naming the key file it tried; the file stays.
TEST_F(DocumentTest, WlanKeyWithoutPublicKeyNamesTheKeyFile)
{
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "wlan/anlage.vdr");
    const QByteArray old = ReadFile(path);
    QDir().mkpath(Path("keys"));
    SetKeyFileFolder(QFile::encodeName(Path("keys")).toStdString());
    VanDrelAccessPoint ap;
    ap.ssid = "Halle";
    ap.key = "Key: geheim";
    g_pConfiguration->GetModule(0)->Logger().accessPoints.push_back(ap);
    Doc().MarkDocumentModified();
    prompts.Clear();
    const bool saved = Doc().OnFileSave();
    SetKeyFileFolder(std::string());
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(ReadFile(path), old);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    const std::string text = prompts.Boxes()[0].text;
    EXPECT_NE(text.find("Grund: Der WLAN-Schl\xFCssel des Accesspoints \"Halle\""), std::string::npos) << text;
    EXPECT_NE(text.find(QFile::encodeName(Path("keys/public.key")).toStdString()), std::string::npos) << text;
}

} // namespace

namespace {

// Saves in a child process whose disk meets `fault` right after the save's
// first rename (killed, or stopped until continued); gives the child.
pid_t SaveInChildUntilFirstRename(CTAV_KonfigDoc& doc, int fault)
{
    return SaveCutInChild(fault, [&doc] { return doc.OnFileSave(); });
}

// A save of the document at `path` killed right after its rename `cut`,
// then the stick mounted at `stick` unplugged (moved to `medium`), its
// mount point left bare. The journal stays.
void CutSaveAndUnplug(CTAV_KonfigDoc& doc, const QString& path, int cut, const QString& stick, const QString& medium)
{
    const pid_t child = SaveCutInChild(
        FaultyFileSystem::kKillAfterRename, [&doc] { return doc.OnFileSave(); }, "", cut - 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_TRUE(QFileInfo::exists(path + ".~journal"));
    ASSERT_TRUE(QDir().rename(stick, medium));
    ASSERT_TRUE(QDir().mkpath(stick));
}

// A save killed right after its first rename leaves the configuration new
// and the DBC and logger files old. Opening the set-up finishes it before
// the file is read, and says so: every file has the new content, nothing
// else is left, and the change is in what was read.
TEST_F(DocumentTest, OpenFinishesASaveCutOffBetweenItsRenames)
{
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "cut/anlage.vdr");
    ASSERT_TRUE(Doc().OnFileSave());
    const QStringList files = FilesBelow(Path("cut"));
    ASSERT_EQ(files, (QStringList{"anlage.dbc", "anlage.vdr", "vandrel/4711/vandrel.cfg"}));
    std::vector<QByteArray> before;
    for (const QString& f : files)
        before.push_back(ReadFile(QDir(Path("cut")).filePath(f)));
    CModuleChannel& channel = g_pConfiguration->GetModule(1)->ChannelTable().Channel(0);
    channel.SetName("Drehzahl");
    channel.SetFlags(static_cast<uint8_t>(channel.GetFlags() | 1u)); // active: in the DBC file
    g_pConfiguration->GetModule(0)->Logger().can[0].pathPrefix = "neu";
    const pid_t child = SaveInChildUntilFirstRename(Doc(), FaultyFileSystem::kKillAfterRename);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_NE(ReadFile(path), before[1]);
    EXPECT_EQ(ReadFile(Path("cut/anlage.dbc")), before[0]); // mixed until the open

    prompts.Clear();
    ASSERT_TRUE(Doc().OnOpenDocument(path));
    std::string shown;
    for (const auto& box : prompts.Boxes())
        shown += box.text + "\n";
    const std::string said = "Das Speichern von " + QFile::encodeName(path).toStdString() +
                             " wurde unterbrochen; es ist jetzt abgeschlossen.";
    EXPECT_NE(shown.find(said), std::string::npos) << shown;
    EXPECT_EQ(FilesBelow(Path("cut")), files);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NE(ReadFile(QDir(Path("cut")).filePath(files[static_cast<int>(i)])), before[i])
            << files[static_cast<int>(i)].toStdString();
    EXPECT_EQ(g_pConfiguration->GetModule(1)->ChannelTable().Channel(0).GetName(), "Drehzahl");
}

// The same while another program writes into the DBC file, through a
// descriptor it opened before the rename there that ends the cut-off save
// (the open's, or the next save's first write): the file that write reached
// is kept beside the set and named, and the user is warned, not merely
// told, for he has to look at it. The set is whole all the same.
class CutOffSaveEndedWhileWrittenTest : public DocumentTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CutOffSaveEndedWhileWrittenTest, KeepsTheWrittenFileAndWarns)
{
    const bool bySave = GetParam();
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "late/anlage.vdr");
    ASSERT_TRUE(Doc().OnFileSave());
    const QString dbc = Path("late/anlage.dbc");
    const QByteArray oldDbc = ReadFile(dbc);
    CModuleChannel& channel = g_pConfiguration->GetModule(1)->ChannelTable().Channel(0);
    channel.SetName("Drehzahl");
    channel.SetFlags(static_cast<uint8_t>(channel.GetFlags() | 1u)); // active: in the DBC file
    const pid_t child = SaveInChildUntilFirstRename(Doc(), FaultyFileSystem::kKillAfterRename);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(ReadFile(dbc), oldDbc);

    FaultyFileSystem disk;
    const platform::ScopedFileSystem useDisk(disk);
    const std::shared_ptr<bool> wrote = disk.WriteLateInto(QFile::encodeName(dbc).toStdString());
    prompts.Clear();
    if (bySave) {
        // The report; then the question whether to write over the set-up
        // the cut-off save wrote.
        prompts.ScriptAnswer(platform::IDOK);
        prompts.ScriptAnswer(platform::IDYES);
        ASSERT_TRUE(Doc().OnFileSave());
    } else {
        ASSERT_TRUE(Doc().OnOpenDocument(path));
    }
    EXPECT_TRUE(*wrote);
    EXPECT_FALSE(QFileInfo::exists(path + ".~journal"));
    EXPECT_NE(ReadFile(dbc), oldDbc);
    EXPECT_NE(ReadFile(dbc).indexOf("Drehzahl"), -1);
    const QStringList kept = QDir(Path("late")).entryList({"anlage.dbc.bisher-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadFile(Path("late/" + kept.front())), "XYZ" + oldDbc.mid(3));
    ASSERT_EQ(prompts.Boxes().size(), bySave ? 2u : 1u);
    const auto box = prompts.Boxes()[0];
    EXPECT_NE(box.text.find("es ist jetzt abgeschlossen"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Nicht gel\xF6scht, damit nichts verloren geht"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(QFile::encodeName(Path("late/" + kept.front())).toStdString()), std::string::npos)
        << box.text;
    EXPECT_EQ(box.type & 0xF0u, platform::MB_ICONWARNING) << box.type;
}

INSTANTIATE_TEST_SUITE_P(OpenOrSave, CutOffSaveEndedWhileWrittenTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "by_the_next_save" : "by_the_open"; });

// The same with the logger's file in a folder of its own outside the
// set-up's: the set-up on disk names that folder, so the journal's name
// there is one of the set's.
TEST_F(DocumentTest, OpenFinishesACutOffSaveWhoseLoggerHasAFolderOfItsOwn)
{
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "own/anlage.vdr");
    QDir().mkpath(Path("loggers"));
    g_pConfiguration->GetModule(0)->Logger().can[0].specialConfigPath =
        QFile::encodeName(Path("loggers")).toStdString();
    ASSERT_TRUE(Doc().OnFileSave());
    const QString cfg = Path("loggers/vandrel/4711/vandrel.cfg");
    const QByteArray oldCfg = ReadFile(cfg);
    ASSERT_FALSE(oldCfg.isEmpty());
    g_pConfiguration->GetModule(0)->Logger().can[0].pathPrefix = "neu";
    const pid_t child = SaveInChildUntilFirstRename(Doc(), FaultyFileSystem::kKillAfterRename);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(ReadFile(cfg), oldCfg);
    prompts.Clear();
    ASSERT_TRUE(Doc().OnOpenDocument(path));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("es ist jetzt abgeschlossen"), std::string::npos) << prompts.Boxes()[0].text;
    EXPECT_NE(ReadFile(cfg), oldCfg);
    EXPECT_FALSE(QFileInfo::exists(path + ".~journal"));
}

// The logger's folder is on a stick mounted at a folder of the user; a save
// is cut off after its first rename, and the stick is unmounted. The next
// save refuses before it makes or writes anything: no logger folder below
// the empty mount point, no word of writing the logger's file elsewhere,
// the journal kept. Folders made again there (as an older version's save
// did) are not the ones the save wrote into: the open changes nothing.
// With the stick back the open finishes the save.
TEST_F(DocumentTest, SaveRefusedForACutOffSaveLeavesNothingBehind)
{
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "mounted/anlage.vdr");
    const QString stick = Path("home/stick");
    QDir().mkpath(stick);
    g_pConfiguration->GetModule(0)->Logger().can[0].specialConfigPath = QFile::encodeName(stick).toStdString();
    ASSERT_TRUE(Doc().OnFileSave());
    const QString cfg = stick + "/vandrel/4711/vandrel.cfg";
    const QByteArray oldCfg = ReadFile(cfg);
    ASSERT_FALSE(oldCfg.isEmpty());
    g_pConfiguration->GetModule(0)->Logger().can[0].pathPrefix = "neu";
    CutSaveAndUnplug(Doc(), path, 1, stick, Path("medium"));
    const QString journal = path + ".~journal";
    // Without the lock file the killed save left: the next save or open takes it over and removes it.
    auto filesOfTheSet = [this] { return FilesBelow(Path("mounted")).filter(QRegularExpression("^(?!\\.).*")); };
    const QStringList setFiles = filesOfTheSet();

    auto shown = [this] { return Shown(); };
    prompts.Clear();
    prompts.ScriptAnswer(platform::IDYES); // the set-up changed on disk since: overwrite
    EXPECT_FALSE(Doc().OnFileSave());
    std::string said = shown();
    EXPECT_TRUE(QDir(stick).isEmpty()) << FilesBelow(stick).join(' ').toStdString();
    EXPECT_EQ(filesOfTheSet(), setFiles);
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_EQ(said.find("stattdessen"), std::string::npos) << said;
    EXPECT_NE(said.find(QFile::encodeName(stick).toStdString() + "/vandrel/4711: der Ordner ist nicht vorhanden"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Es wurde nichts ge\xE4ndert."), std::string::npos) << said;

    ASSERT_TRUE(QDir().mkpath(stick + "/vandrel/4711"));
    prompts.Clear();
    ASSERT_TRUE(Doc().OnOpenDocument(path));
    said = shown();
    EXPECT_NE(said.find("4711: der Ordner ist ein anderer als der, in den gespeichert wurde"), std::string::npos)
        << said;
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(cfg));

    said = PlugInAndOpen(path, stick, Path("medium"));
    EXPECT_NE(said.find("es ist jetzt abgeschlossen"), std::string::npos) << said;
    EXPECT_NE(ReadFile(cfg), oldCfg);
    EXPECT_FALSE(QFileInfo::exists(journal));
}

// A journal someone else put beside the set-up: the open says once which
// and why and goes on; the save refuses before any file changes and says
// the same. Files outside the set are never touched.
TEST_F(DocumentTest, PlantedJournalIsNamedAndNothingIsTouched)
{
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "planted/anlage.vdr");
    ASSERT_TRUE(Doc().OnFileSave());
    QDir().mkpath(Path("victim"));
    const QString victim = Path("victim/secret.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("geheim");
    }
    const QString journal = path + ".~journal";
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MORVALINK-SPEICHERN 1\nprozess\t1\t-\ndatei\t0\t6\t0000000000000000\t" + QFile::encodeName(victim) +
                "\t" + QFile::encodeName(victim) + ".~tmp1-abcdef\nende\n");
    }
    ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), 4242, 4242), 0);
    const QStringList files = FilesBelow(Path("planted"));
    std::vector<QByteArray> before;
    for (const QString& f : files)
        before.push_back(ReadFile(QDir(Path("planted")).filePath(f)));
    auto unchanged = [&] {
        EXPECT_EQ(FilesBelow(Path("planted")), files);
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(ReadFile(QDir(Path("planted")).filePath(files[static_cast<int>(i)])), before[i]);
        EXPECT_EQ(ReadFile(victim), "geheim");
    };
    const std::string named = "Die Datei " + QFile::encodeName(journal).toStdString() +
                              " wird nicht als Journal eines unterbrochenen Speicherns benutzt, weil sie einem "
                              "anderen Benutzer geh\xF6rt.";
    prompts.Clear();
    ASSERT_TRUE(Doc().OnOpenDocument(path));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find(named), std::string::npos) << prompts.Boxes()[0].text;
    unchanged();

    prompts.Clear();
    Doc().SetModifiedFlag(true);
    EXPECT_FALSE(Doc().OnFileSave());
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find(named), std::string::npos) << prompts.Boxes()[0].text;
    EXPECT_TRUE(Doc().IsModified());
    unchanged();
}

// A second instance meets a save of the same set-up held up between its
// renames: its open says that the set-up is being saved and shows nothing,
// its save says the same and changes nothing. Once the first save is done,
// the open shows the whole set.
TEST_F(DocumentTest, SaveHeldUpInAnotherInstanceIsNamedAndWaitedFor)
{
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "held/anlage.vdr");
    ASSERT_TRUE(Doc().OnFileSave());
    const QByteArray oldCfg = ReadFile(Path("held/vandrel/4711/vandrel.cfg"));
    g_pConfiguration->GetModule(0)->Logger().can[0].pathPrefix = "neu";
    const pid_t child = SaveInChildUntilFirstRename(Doc(), FaultyFileSystem::kStopAfterRename);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const QStringList files = FilesBelow(Path("held"));
    std::vector<QByteArray> held;
    for (const QString& f : files)
        held.push_back(ReadFile(QDir(Path("held")).filePath(f)));
    const std::string busy = "Die Einrichtung " + QFile::encodeName(path).toStdString() +
                             " wird gerade von einem anderen Programm gespeichert";
    {
        platform::FakeClock clock;
        const platform::ScopedClock useClock(clock);
        prompts.Clear();
        EXPECT_FALSE(Doc().OnOpenDocument(path));
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_NE(prompts.Boxes()[0].text.find(busy), std::string::npos) << prompts.Boxes()[0].text;
        prompts.Clear();
        Doc().SetModifiedFlag(true);
        // The held-up save has put its configuration in place already, but
        // whether this window's save overwrites it is asked only under the
        // set's lock, which the held-up save still holds: nothing is asked
        // that could not be acted on.
        prompts.ScriptAnswer(platform::IDYES);
        EXPECT_FALSE(Doc().OnFileSave());
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_NE(prompts.Boxes()[0].text.find(busy + "; es wurde keine Datei ge\xE4ndert."), std::string::npos)
            << prompts.Boxes()[0].text;
        EXPECT_TRUE(Doc().IsModified());
    }
    EXPECT_EQ(FilesBelow(Path("held")), files);
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(ReadFile(QDir(Path("held")).filePath(files[static_cast<int>(i)])), held[i]);

    ASSERT_EQ(kill(child, SIGCONT), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    prompts.Clear();
    ASSERT_TRUE(Doc().OnOpenDocument(path));
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
    EXPECT_EQ(FilesBelow(Path("held")), (QStringList{"anlage.dbc", "anlage.vdr", "vandrel/4711/vandrel.cfg"}));
    EXPECT_NE(ReadFile(Path("held/vandrel/4711/vandrel.cfg")), oldCfg); // the held-up save's, whole
}

// Another set-up's journal under this one's name is not this open's business.
TEST_F(DocumentTest, AnotherSetUpsJournalRaisesNoAlarmAtTheOpen)
{
    StartWithView();
    const QString path = OpenCopy("logger.vdr", "other/anlage.vdr");
    {
        QFile f(path + ".~journal");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("MORVALINK-SPEICHERN 1\nprozess\t1\t-\ndatei\t0\t1\t0000000000000000\tb.vdr\t"
                "b.vdr.~tmp1-abcdef\nende\n");
    }
    prompts.Clear();
    ASSERT_TRUE(Doc().OnOpenDocument(path));
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
    EXPECT_TRUE(QFileInfo::exists(path + ".~journal"));
}

// A set-up with two loggers: 4711's folder for vandrel.cfg on a stick
// mounted at a folder of the user, 4712's on a folder that stays. Its save
// is cut off after rename `cut` (configuration, DBC, 4711, 4712 in this
// order) and the stick unplugged, its mount point bare. "Speichern unter"
// into another folder, the way out the wait message names, would write
// 4711's file below the bare mount point and replace 4712's, both files of
// the pending set: it is refused whole, writing nothing anywhere, and says
// which and why. Once the stick is back the open ends the set whole.
class SaveElsewhereWhileCutOffTest : public DocumentTest, public ::testing::WithParamInterface<int> {};

TEST_P(SaveElsewhereWhileCutOffTest, IsRefusedWholeAndTheSetEndsWholeOnceTheStickIsBack)
{
    const int cut = GetParam();
    StartWithView();
    QDir().mkpath(Path("set"));
    const QString path = Path("set/anlage.vdr");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ReadFile(Fixture("logger.vdr")) +
                "[MODUL_4712_VanDrel]\r\nMODUL_NAME = VanDrel\r\nMODUL_VERSIONSNUMMER = 4712\r\nPRODUCT_NUMBER = "
                "0\r\nMEASCALIBPROTOCOLTYPE = 1\r\nTRANSPORTLAYERTYPE = 1\r\n");
    }
    ASSERT_TRUE(Doc().OpenDocumentFile(path));
    ASSERT_EQ(g_pConfiguration->GetModuleCount(), 3);
    const QString stick = Path("home/stick");
    const QString stays = Path("loggers");
    QDir().mkpath(stick);
    QDir().mkpath(stays);
    g_pConfiguration->GetModule(0)->Logger().can[0].specialConfigPath = QFile::encodeName(stick).toStdString();
    g_pConfiguration->GetModule(2)->Logger().can[0].specialConfigPath = QFile::encodeName(stays).toStdString();
    ASSERT_TRUE(Doc().OnFileSave());
    const QString stickCfg = stick + "/vandrel/4711/vandrel.cfg";
    const QString staysCfg = stays + "/vandrel/4712/vandrel.cfg";
    const QByteArray stickOld = ReadFile(stickCfg);
    const QByteArray staysOld = ReadFile(staysCfg);
    ASSERT_FALSE(stickOld.isEmpty() || staysOld.isEmpty());
    g_pConfiguration->GetModule(0)->Logger().can[0].pathPrefix = "neu";
    g_pConfiguration->GetModule(2)->Logger().can[0].pathPrefix = "neu";
    CutSaveAndUnplug(Doc(), path, cut, stick, Path("medium"));
    const QString journal = path + ".~journal";
    auto shown = [this] { return Shown(); };
    auto whole = [](const QString& p) { return QFile::encodeName(p).toStdString(); };

    // The open waits, and says what the way out will and will not write.
    prompts.Clear();
    ASSERT_TRUE(Doc().OnOpenDocument(path));
    std::string said = shown();
    EXPECT_NE(said.find("/vandrel/4711: der Ordner ist nicht vorhanden"), std::string::npos) << said;
    EXPECT_NE(said.find("Dieses Speichern schreibt keine der oben genannten Dateien und legt keinen Ordner an, in dem "
                        "eine von ihnen liegt"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("so wird es ganz abgelehnt und schreibt gar nichts"), std::string::npos) << said;
    const QByteArray staysBefore = ReadFile(staysCfg);
    const QByteArray setBefore = ReadFile(path);

    // "Speichern unter" into another folder: refused whole.
    QDir().mkpath(Path("elsewhere"));
    dialogs.saveNames.push_back(Path("elsewhere/kopie.vdr"));
    prompts.Clear();
    EXPECT_FALSE(Doc().OnFileSaveAs());
    said = shown();
    EXPECT_TRUE(QDir(stick).isEmpty()) << FilesBelow(stick).join(' ').toStdString();
    EXPECT_EQ(ReadFile(staysCfg), staysBefore);
    EXPECT_EQ(ReadFile(path), setBefore);
    EXPECT_TRUE(FilesBelow(Path("elsewhere")).filter(QRegularExpression("(vdr|dbc|cfg)$")).isEmpty())
        << FilesBelow(Path("elsewhere")).join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_EQ(Doc().GetPathName(), path);
    EXPECT_NE(said.find("ganz abgelehnt, und keine Datei wurde geschrieben"), std::string::npos) << said;
    EXPECT_NE(said.find(whole(stick) + "/vandrel: ein Ordner, der anzulegen w\xE4re"), std::string::npos) << said;
    EXPECT_NE(
        said.find(whole(staysCfg) + ": eine Datei des unterbrochenen Speicherns (Journal " + whole(journal) + ")"),
        std::string::npos)
        << said;
    EXPECT_EQ(said.find("stattdessen"), std::string::npos) << said;
    EXPECT_EQ(prompts.Boxes().size(), 1u) << said;

    // The stick back: the open ends the set whole, new in every file.
    said = PlugInAndOpen(path, stick, Path("medium"));
    EXPECT_NE(said.find("es ist jetzt abgeschlossen"), std::string::npos) << said;
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_NE(ReadFile(stickCfg), stickOld);
    EXPECT_NE(ReadFile(staysCfg), staysOld);
}

INSTANTIATE_TEST_SUITE_P(EveryRename, SaveElsewhereWhileCutOffTest, ::testing::Range(1, 5),
                         [](const auto& info) { return "after_rename_" + std::to_string(info.param); });

} // namespace
