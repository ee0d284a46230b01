// The main view on the simulated bus: buttons, module list, batch switches.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <cctype>
#include <thread>

#include "SimBus.h"
#include "app/AppTestSupport.h"
#include "app/CommandLine.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/ModuleListGrid.h"
#include "app/TAV_KonfigDoc.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "common/ExtraKinds.h"
#include "common/ProgramThreadClock.h"
#include "common/TestPaths.h"
#include "grid/GridCell.h"
#include "grid/GridParts.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "platform/ShellServices.h"
#include "platform/qt/QtText.h"
#include "widgets/HelpWindow.h"

namespace {

// Channel records lie 76 bytes apart, as the test on station 99 spells out: an OUT byte is at
// 0x81C00 + channel * 76 + 41. Channel 0 gives 0x81C29. A change of the record layout in the
// simulated modules has to be followed here and there.
constexpr uint32_t kOutAddress = 0x81C00 + 41; // channel 0's OUT byte of the sparse set-up's modules

// Runs the real view and application against a private copy of the sparse set-up. A test picks its
// world before it starts the program: without SimulateDemo() there is no hardware, with it the
// modules of the file answer on a virtual bus. StartView() then performs the whole start, batch
// switches included, so clocks, write hooks and faults must be in place before it.
class ViewTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Called on the class because no view exists yet. The command line is to be taken from the
        // switches each test hands to its own start, not from those an earlier test in the same
        // process used.
        CTAV_KonfigView::ParseCommandLineAgain();
        // QFile::copy neither creates missing folders nor overwrites an existing target, so the
        // folder has to come first and the copy must be the first file of that name. Working on a
        // copy lets tests save to it or patch it without touching the shared test data.
        QDir().mkpath(Path("cfg"));
        ASSERT_TRUE(QFile::copy(TestDataQ("/sparse_fixture.vdr"), DemoPath()));
    }
    void TearDown() override
    {
        AppTest::TearDown();
        ResetTestWorld();
    }

    QString DemoPath() const { return Path("cfg/demo.vdr"); }

    // The sparse set-up's modules join the virtual bus, as "make run" does.
    void SimulateDemo()
    {
        // Builds the same text the MORVALINK_CAN variable takes, for example "vectorxl:sim="
        // followed by the demo's path, but hands it straight to the parser, so this process's
        // environment stays as it is. Both the parser and the attaching step report failure as a
        // text; an empty one means success.
        const std::string value = "vectorxl:sim=" + DemoPath().toStdString();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    }

    // Finds a module by its station number, which in these set-ups equals the serial number. The
    // pointer is borrowed from the bus, and null means that no such station was attached, usually
    // because SimulateDemo() has not run or the file lacks it.
    sim::SimCcpModule* SimModule(uint16_t station)
    {
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            if (m->Config().station == station)
                return m;
        return nullptr;
    }

    // Appends the switches to the default options and starts the program. The callers' char
    // pointers often belong to temporary byte arrays that live only until the call expression
    // ends; copying them into QStrings here keeps the options valid on their own. The start file
    // and the batch switches have been dealt with when this returns.
    CTAV_KonfigView& StartView(std::initializer_list<const char*> args)
    {
        AppStartOptions options = Options();
        for (const char* a : args)
            options.arguments << QString::fromUtf8(a);
        // The application makes the view in the middle of its start, so the pointer is caught
        // inside the callback. Until then the fixture's view is null, and helpers such as
        // CellText() may not be used.
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        return *view;
    }

    // Reads through the grid's display path, so it returns what the list shows and not what the
    // module record holds. The column comes first, then the row. A cell without a text pointer
    // counts as empty.
    QString CellText(int col, int row)
    {
        CGridCell cell;
        view->Grid()->ReadCellForDisplay(col, row, &cell);
        return cell.GetTextPtr() ? *cell.GetTextPtr() : QString();
    }
    GridColor CellColor(int col, int row)
    {
        CGridCell cell;
        view->Grid()->ReadCellForDisplay(col, row, &cell);
        return cell.GetBackColor();
    }
    bool Enabled(int id) { return view->Button(id)->isEnabled(); }
    // Searches all boxes since the last prompts.Clear(), byte by byte. Box texts are in a
    // single-byte character set, so an expected umlaut has to be written as one byte, for example
    // \xFC, and not as UTF-8.
    bool BoxSaid(const std::string& part)
    {
        for (const auto& b : prompts.Boxes())
            if (b.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    // The bus in fake time: flag polls and silent stations pass at once. A
    // test that counts what the program waited installs its own clock inside.
    ProgramThreadClock busClock;
    // Declared after busClock, so it is built on a finished clock and destroyed before it. As both
    // are members of the fixture, the fake time already holds in SetUp() and still holds in
    // TearDown().
    platform::ScopedClock scopedBusClock{busClock};
    CTAV_KonfigView* view = nullptr;
};

TEST_F(ViewTest, FormHasTheButtonsAndHidesConfigureAndExitWithoutOverride)
{
    StartView({});
    // Only the first entry spells out std::pair; the element type is deduced from it, and the bare
    // braces that follow convert to that type. Taking the first std::pair away would stop this
    // from compiling.
    for (auto [id, text] : {std::pair{IDC_SEARCH, "Suchen"},
                            {IDC_READ, "Lesen"},
                            {IDC_READ_ALL, "Alle Lesen"},
                            {IDC_WRITE, "Schreiben"},
                            {IDC_WRITE_ALL, "Alle Schreiben"},
                            {IDC_UPDATE_MODULES, "Update Module"},
                            {IDC_GLOBAL_SETTINGS, "Globale Einstellungen"},
                            {IDC_CHANNEL_SETTINGS, "Kanaleinstellungen"},
                            {IDC_MODULE_SETTINGS, "Moduleinstellungen"},
                            {IDC_HELP, "Hilfe"}}) {
        ASSERT_NE(view->Button(id), nullptr) << id;
        EXPECT_EQ(view->Button(id)->text(), QString::fromUtf8(text));
    }
    // isHidden() asks whether the button itself was hidden. isVisible() would be no use here,
    // since it is also false for a button whose window has not been shown.
    EXPECT_TRUE(view->Button(IDC_CONFIGURE_AND_EXIT)->isHidden());
    ASSERT_NE(view->Grid(), nullptr);
    EXPECT_EQ(g_pModuleListGrid, view->Grid());
}

TEST_F(ViewTest, WithoutHardwareBusButtonsAreOffAndModulesShowWhite)
{
    StartView({});
    ASSERT_NE(g_pConfiguration, nullptr);
    // These commands all need the bus, so they stay off without hardware. The buttons in the next
    // loop work on the set-up alone or open the manual, and are on even before a file is opened.
    for (int id : {IDC_SEARCH, IDC_READ, IDC_READ_ALL, IDC_WRITE, IDC_WRITE_ALL, IDC_UPDATE_MODULES})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {IDC_GLOBAL_SETTINGS, IDC_MODULE_SETTINGS, IDC_CHANNEL_SETTINGS, IDC_HELP})
        EXPECT_TRUE(Enabled(id)) << id;

    ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(DemoPath()));
    ASSERT_EQ(view->GetRowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        // A module that was not found on the bus shows -2 in column 0 and a white row. The test on
        // the simulated bus checks the opposite for the same file, so the two together pin the
        // meaning of the value.
        EXPECT_EQ(CellText(0, row), QStringLiteral("-2"));
        EXPECT_EQ(ToQColor(CellColor(1, row)), QColor(255, 255, 255));
    }
    EXPECT_FALSE(Enabled(IDC_READ));
}

TEST_F(ViewTest, HelpButtonOpensTheManualAtItsStart)
{
    StartView({});
    view->Button(IDC_HELP)->click();
    CHelpWindow* help = OpenHelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->Chapter(), QString());
    EXPECT_EQ(help->Browser()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Benutzerhandbuch")));
    EXPECT_TRUE(dialogs.opened.isEmpty()) << "no outside viewer";
    help->close();
}

TEST_F(ViewTest, StartFileOnSimulatedBusFindsModulesAndEnablesButtons)
{
    // The modules must be on the bus before the start, because the start file is opened and its
    // modules are looked for inside StartView(). Attached later, they would still be shown as not
    // found.
    SimulateDemo();
    StartView({"-i", DemoPath().toUtf8().constData()});
    ASSERT_EQ(view->GetRowCount(), 3);
    for (int id : {IDC_SEARCH, IDC_READ, IDC_READ_ALL, IDC_WRITE, IDC_WRITE_ALL, IDC_UPDATE_MODULES,
                   IDC_GLOBAL_SETTINGS, IDC_MODULE_SETTINGS, IDC_CHANNEL_SETTINGS})
        EXPECT_TRUE(Enabled(id)) << id;
    // Sorted by serial: 12, 27, 4711; found modules are coloured, not white.
    EXPECT_EQ(CellText(4, 0).left(2), QStringLiteral("12"));
    EXPECT_NE(CellText(0, 0), QStringLiteral("-2"));
    EXPECT_NE(ToQColor(CellColor(1, 0)), QColor(255, 255, 255));
    EXPECT_FALSE(app->QuitPosted());
}

// The demo set-up wants Vector hardware (ACTIVE_CAN_HARDWARE = 1); without any,
// the start file still is the document's file: "Speichern" writes to it.
TEST_F(ViewTest, StartFileWithoutHardwareIsSavedToItsOwnPath)
{
    StartView({"-i", DemoPath().toUtf8().constData()});
    EXPECT_TRUE(BoxSaid(AppString(61248)));
    EXPECT_EQ(app->GetDocument()->GetPathName(), DemoPath());
    ASSERT_NE(g_pConfiguration, nullptr);
    ASSERT_GT(g_pConfiguration->GetModuleCount(), 0);
    // The name is set directly on the module, past the list's editing code, so the document has to
    // be told separately that it changed. After saving, the missing save dialog shows that the
    // path was known, and the file line shows that the new name went to that very path.
    g_pConfiguration->GetModule(0)->SetUserName("Gespeichert");
    app->GetDocument()->MarkDocumentModified();
    app->GetMainFrame()->RunCommand(ID_FILE_SAVE);
    EXPECT_EQ(dialogs.saveDialogs, 0);
    EXPECT_FALSE(app->GetDocument()->IsModified());
    EXPECT_TRUE(ReadFile(DemoPath()).contains("MODUL_NAME_USER = Gespeichert\r\n"));
}

TEST_F(ViewTest, RowColoursAreTheGridsColourForm)
{
    StartView({});
    ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(DemoPath()));
    CModule& m = *g_pConfiguration->GetModule(0);
    // The steps show which state wins. Not found gives white; once found, a set status state gives
    // red; with the status cleared, in sync gives blue and out of sync orange. The last two are
    // compared as 0x536BE2 and 0xFF7F3F, which also catches red and blue being swapped in the
    // grid's colour number.
    m.SetFoundOnBus(0);
    EXPECT_EQ(ToQColor(ModuleRowColor(m)), QColor(255, 255, 255));
    m.SetFoundOnBus(1);
    m.SetStatusState(1);
    EXPECT_EQ(ToQColor(ModuleRowColor(m)), QColor(255, 0, 0));
    m.SetStatusState(0);
    m.SetInSync(1);
    EXPECT_EQ(ToQColor(ModuleRowColor(m)), QColor(0x53, 0x6B, 0xE2));
    m.SetInSync(0);
    EXPECT_EQ(ToQColor(ModuleRowColor(m)), QColor(0xFF, 0x7F, 0x3F));
}

TEST_F(ViewTest, BatchFlagSetsOutInTwoStepsThenQuitsWithCodeTwo)
{
    SimulateDemo();
    sim::SimCcpModule* sim12 = SimModule(12);
    ASSERT_NE(sim12, nullptr);
    // A known start value makes the two steps visible: from 0x83 the byte must go to 0x85 first
    // and to 0x87 second. The vector compares order and number as well, so a skipped, repeated or
    // merged step fails.
    sim12->Memory().Write8(kOutAddress, 0x83);
    std::vector<uint8_t> outWrites;
    int otherWrites = 0;
    sim12->SetWriteHook([&](sim::SimCcpModule& m, uint32_t address, uint32_t length) {
        // One download may cover several bytes, so the question is whether the OUT byte lies in
        // the half-open range from address to address + length. The hook runs after the memory was
        // changed, which is why reading it back yields the new value.
        if (address <= kOutAddress && kOutAddress < address + length)
            outWrites.push_back(m.Memory().Read8(kOutAddress));
        else
            ++otherWrites;
    });
    // A clock of its own, installed over the fixture's one, so that only the waiting of this run
    // is added up. The 35 seconds checked below are slept in fake time and cost the test nothing.
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    StartView({"-i", DemoPath().toUtf8().constData(), "-sn", "12", "-ch", "0", "-A", "1", "-Q"});
    EXPECT_EQ(outWrites, (std::vector<uint8_t>{0x85, 0x87}));
    EXPECT_GE(otherWrites, 2); // the write flag after each step
    EXPECT_GE(clock.TotalSleptMs(), 35000u);
    EXPECT_TRUE(app->QuitPosted());
    EXPECT_EQ(app->ExitInstance(), 2);
}

// "-A" speaks to the station itself: a module the set-up does not hold gets
// the two steps at KANAL_ADRESSE like any other.
TEST_F(ViewTest, BatchFlagReachesAStationTheSetUpDoesNotHold)
{
    SimulateDemo();
    sim::SimCcpConfig config;
    // Station 99 is built by hand because the set-up file must not know it; the test asserts later
    // that no module with this serial was added. Its local object has to exist before the start
    // and outlive the batch run.
    config.station = 99;
    config.designation = "Quvena8";
    sim::SimCcpModule sim99(config);
    // Channel 5 gives 0x81C00 + 380 + 41 = 0x81DA5. A channel other than 0 is used so that an
    // address computed without the channel number would show up as a missing write.
    const uint32_t out = 0x81C00 + 5 * 76 + 41;
    sim99.Memory().Write8(out, 0x83);
    std::vector<uint8_t> outWrites;
    int writeFlags = 0;
    sim99.SetWriteHook([&](sim::SimCcpModule& m, uint32_t address, uint32_t length) {
        if (address <= out && out < address + length)
            outWrites.push_back(m.Memory().Read8(out));
        // The write flag sits three bytes into the module's header and has to be written on its
        // own after each step, so two steps give exactly two of these writes.
        if (address == config.headerAddress + 3)
            ++writeFlags;
    });
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    StartView({"-i", DemoPath().toUtf8().constData(), "-sn", "99", "-ch", "5", "-A", "-Q"});
    ASSERT_EQ(FindModuleBySerial(99), -1);
    EXPECT_EQ(outWrites, (std::vector<uint8_t>{0x85, 0x87}));
    EXPECT_EQ(writeFlags, 2);
    EXPECT_GE(clock.TotalSleptMs(), 35000u);
    EXPECT_TRUE(BatchOutput().isEmpty()) << BatchOutput().toStdString();
    EXPECT_EQ(app->ExitInstance(), 2);
}

TEST_F(ViewTest, SilentModuleGetsNoWrite)
{
    SimulateDemo();
    sim::SimCcpModule* sim12 = SimModule(12);
    ASSERT_NE(sim12, nullptr);
    int writes = 0;
    sim12->SetWriteHook([&](sim::SimCcpModule&, uint32_t, uint32_t) { ++writes; });
    // The fault is set before the start because the batch switch is carried out during it. This
    // run has no "-Q", so it is not an unattended one and its complaint appears as a box, where
    // the runs with "-Q" write to the error stream.
    sim12->Faults().silent = true;
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    StartView({"-i", DemoPath().toUtf8().constData(), "-sn", "12", "-A", "1"});
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(prompts.Boxes().empty());
}

// One refused command line. The arguments go between the start file and "-A -Q", so each case
// differs only in the serial and channel it names.
struct BadBatchCase {
    const char* label;
    std::vector<const char*> args;
    // What the error stream must say (nothing checked when null): a refused
    // number names the numbers that would have been taken.
    const char* says = nullptr;
};

class BadBatchTest : public ViewTest, public ::testing::WithParamInterface<BadBatchCase> {};

TEST_P(BadBatchTest, RefusedWithAMessageAndNoWrite)
{
    SimulateDemo();
    int writes = 0;
    // Every module gets the counter, not only the one addressed, so a refused number that ends up
    // at some other station is noticed too.
    for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
        m->SetWriteHook([&](sim::SimCcpModule&, uint32_t, uint32_t) { ++writes; });
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    AppStartOptions options = Options();
    options.arguments << QStringLiteral("-i") << DemoPath();
    for (const char* a : GetParam().args)
        options.arguments << QString::fromUtf8(a);
    options.arguments << QStringLiteral("-A") << QStringLiteral("-Q");
    options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* { return view = new CTAV_KonfigView(a); };
    Start(std::move(options));
    EXPECT_EQ(writes, 0) << GetParam().label;
    // A batch run reports on the error stream and never waits for a click.
    EXPECT_TRUE(prompts.Boxes().empty()) << GetParam().label;
    EXPECT_FALSE(BatchOutput().isEmpty()) << GetParam().label;
    EXPECT_TRUE(app->QuitPosted()) << GetParam().label;
    EXPECT_EQ(app->ExitInstance(), kBatchFailedExitCode) << GetParam().label;
    if (GetParam().says != nullptr) {
        EXPECT_TRUE(BatchOutput().contains(QString::fromUtf8(GetParam().says))) << BatchOutput().toStdString();
    }
}

// Channel numbers are refused at two levels. -1 fails the general range of 0 to 31 before any
// module matters; 4 passes that range but not module 12, whose 4 channels are numbered 0 to 3. The
// last case gives no serial at all, which is treated as serial 0, and the set-up has no such
// module.
INSTANTIATE_TEST_SUITE_P(
    Table, BadBatchTest,
    ::testing::Values(BadBatchCase{"serial 7x", {"-sn", "7x"}, "Ungültige Seriennummer: 7x (erlaubt: 0 bis 65535)"},
                      BadBatchCase{"serial 70000", {"-sn", "70000"}},
                      BadBatchCase{
                          "channel -1", {"-sn", "12", "-ch", "-1"}, "Ungültige Kanalnummer: -1 (erlaubt: 0 bis 31)"},
                      BadBatchCase{"channel past the count",
                                   {"-sn", "12", "-ch", "4"},
                                   "Ungültige Kanalnummer: 4 (das Modul 12 hat 4 Kanäle, erlaubt: 0 bis 3)"},
                      BadBatchCase{"second-family module", {"-sn", "4711"}},
                      BadBatchCase{"no module with serial 0", {}}));

TEST_F(ViewTest, MissingStartFileEndsTheBatchRunAsFailed)
{
    SimulateDemo();
    // The file is missing, so nothing may run, but the program still holds a configuration. The
    // checks at the end ask for an empty one instead of a null pointer, as other code relies on it
    // being there.
    StartView({"-i", Path("cfg/fehlt.vdr").toUtf8().constData(), "-A", "-Q"});
    EXPECT_TRUE(app->QuitPosted());
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_TRUE(BatchOutput().contains(QStringLiteral("fehlt.vdr"))) << BatchOutput().toStdString();
    EXPECT_TRUE(BatchOutput().contains(QStringLiteral("Grund: die Datei existiert nicht")))
        << BatchOutput().toStdString();
    EXPECT_EQ(app->ExitInstance(), kBatchFailedExitCode);
    ASSERT_NE(g_pConfiguration, nullptr);
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 0);
}

TEST_F(ViewTest, BatchRunWithASilentModuleEndsAsFailedWithItsMessageOnTheStream)
{
    SimulateDemo();
    SimModule(12)->Faults().silent = true;
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    StartView({"-i", DemoPath().toUtf8().constData(), "-sn", "12", "-ch", "0", "-A", "-Q"});
    EXPECT_TRUE(app->QuitPosted());
    EXPECT_TRUE(prompts.Boxes().empty());
    const QString out = BatchOutput();
    // Both steps find no station; the run says so once, naming it.
    EXPECT_EQ(out.count(QStringLiteral("Keine Verbindung")), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Keine Verbindung zum Modul mit Seriennummer: 12\n"))) << out.toStdString();
    // Compares the number of line ends with the number of non-empty lines, which are equal only if
    // each message ends its line and no blank line slips in. "a\nb\n" gives 2 and 2, while "a\n\n"
    // gives 2 and 1.
    EXPECT_EQ(out.count(QLatin1Char('\n')), out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    EXPECT_EQ(app->ExitInstance(), kBatchFailedExitCode);
}

// The bus switches act only after a start file opened ("-i", or the most
// recent file); what a run cannot act on is said on the stream and the run
// ends with 1. Only a run that did all it was asked ends with 2.
struct BatchRunCase {
    // Also becomes the test's name, with every character that is not a letter or digit turned into
    // an underscore. Labels must therefore still differ after that change, or the test suite
    // cannot be registered.
    const char* label;
    bool recentFile;               // the demo is the user's most recent file; else a new user's empty settings
    std::vector<const char*> args; // "DEMO" stands for the demo's path
    int exitCode;
    const char* says; // the whole error stream
    bool flagSet;     // the two steps reached station 12
};

class BatchRunTest : public ViewTest, public ::testing::WithParamInterface<BatchRunCase> {};

TEST_P(BatchRunTest, ActsOnlyOnAnOpenedStartFileAndSaysWhatItDidNot)
{
    const BatchRunCase& c = GetParam();
    SimulateDemo();
    sim::SimCcpModule* sim12 = SimModule(12);
    ASSERT_NE(sim12, nullptr);
    sim12->Memory().Write8(kOutAddress, 0x83);
    std::vector<uint8_t> outWrites;
    sim12->SetWriteHook([&](sim::SimCcpModule& m, uint32_t address, uint32_t length) {
        if (address <= kOutAddress && kOutAddress < address + length)
            outWrites.push_back(m.Memory().Read8(kOutAddress));
    });
    // The list of recent files is written to the user's settings before the start, because the
    // program reads it there when no "-i" is given. Without this step the settings are those of a
    // new user and no file is opened.
    if (c.recentFile) {
        CRecentFileList recent;
        recent.Add(DemoPath());
        recent.Write();
    }
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    AppStartOptions options = Options();
    // The table is built before any test has its folder, so it cannot hold the real path. "DEMO"
    // is swapped for it here; the comparison goes through std::string because comparing the char
    // pointers would compare addresses.
    for (const char* a : c.args)
        options.arguments << (std::string(a) == "DEMO" ? DemoPath() : QString::fromUtf8(a));
    options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* { return view = new CTAV_KonfigView(a); };
    Start(std::move(options));
    EXPECT_TRUE(app->QuitPosted());
    EXPECT_TRUE(prompts.Boxes().empty());
    // Compares the whole stream, not a part of it, so an empty expectation means that the run said
    // nothing at all, and an extra line fails the case.
    EXPECT_EQ(BatchOutput(), QString::fromUtf8(c.says));
    const std::vector<uint8_t> expected = c.flagSet ? std::vector<uint8_t>{0x85, 0x87} : std::vector<uint8_t>{};
    EXPECT_EQ(outWrites, expected);
    EXPECT_EQ(app->ExitInstance(), c.exitCode);
}

// The cases separate what was done from what was asked. "-Q" alone asks for nothing and ends with
// 2 even without a file, while "-sn 12 -Q" opens the recent file but has nothing to write, so it
// is reported and ends with 1. With "-i" last and no name after it, both the switch and the "-A"
// left without a file are reported.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchRunTest,
    ::testing::Values(
        BatchRunCase{"new user, no start file",
                     false,
                     {"-sn", "12", "-ch", "0", "-A", "-Q"},
                     1,
                     "Fehler: Die Schalter -sn, -ch, -A wurden nicht ausgeführt: es wurde keine Startdatei "
                     "geöffnet (-i DATEI).\n",
                     false},
        BatchRunCase{"new user, nothing asked but the end", false, {"-Q"}, 2, "", false},
        BatchRunCase{
            "the most recent file is the start file", true, {"-sn", "12", "-ch", "0", "-A", "-Q"}, 2, "", true},
        BatchRunCase{"start file given", false, {"-i", "DEMO", "-sn", "12", "-ch", "0", "-A", "-Q"}, 2, "", true},
        BatchRunCase{"unknown switch",
                     false,
                     {"-i", "DEMO", "-bogus", "-Q"},
                     1,
                     "Fehler: Unbekannter Schalter \"-bogus\": er wird nicht beachtet.\n",
                     false},
        BatchRunCase{"mistyped start mode",
                     false,
                     {"-i", "DEMO", "/intern", "-Q"},
                     1,
                     "Fehler: Unbekannter Schalter \"/intern\": er wird nicht beachtet.\n",
                     false},
        BatchRunCase{"serial without -A",
                     true,
                     {"-sn", "12", "-Q"},
                     1,
                     "Fehler: Der Schalter -sn wirkt nur zusammen mit -A; es wurde nichts geschrieben.\n",
                     false},
        BatchRunCase{"-i without its file",
                     false,
                     {"-A", "-Q", "-i"},
                     1,
                     "Fehler: Der Schalter -i braucht einen Dateinamen; er wird nicht beachtet.\n"
                     "Fehler: Der Schalter -A wurde nicht ausgeführt: es wurde keine Startdatei geöffnet (-i DATEI).\n",
                     false}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores. "-i without its file" becomes
        // "_i_without_its_file". The cast to unsigned char is needed because std::isalnum is
        // undefined for negative values.
        std::string name;
        for (const char* p = info.param.label; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// "-A" writes a module after the start's module check: its row then says what
// the check finds now (the module holds another OUT byte than the record:
// orange, no longer blue).
TEST_F(ViewTest, AfterTheFlagSwitchTheRowShowsWhatTheCheckFinds)
{
    SimulateDemo();
    sim::SimCcpModule* sim12 = SimModule(12);
    ASSERT_NE(sim12, nullptr);
    // The byte is remembered before the start so that the test can prove the switch really changed
    // the module. If it had not, an unchanged colour would prove nothing about the row being
    // brought up to date.
    const uint8_t before = sim12->Memory().Read8(kOutAddress);
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    StartView({"-i", DemoPath().toUtf8().constData(), "-sn", "12", "-ch", "0", "-A", "-Q"});
    ASSERT_EQ(BatchOutput(), QString());
    ASSERT_NE(sim12->Memory().Read8(kOutAddress), before);
    const int index = FindModuleBySerial(12);
    ASSERT_GE(index, 0);
    const int row = view->Grid()->ModuleToRow(index);
    EXPECT_EQ(appconfig::Module(index)->IsFoundOnBus(), 1);
    EXPECT_EQ(appconfig::Module(index)->IsInSync(), 0);
    const GridColor shown = CellColor(1, row);
    EXPECT_EQ(shown, GridRgb(0xFF, 0x7F, 0x3F)); // found, not consistent
    // A full check of all modules now must leave the colour alone. If the row had kept a result
    // from before the write, this check would change it and the comparison would fail.
    ModuleBusOf(g_pConfiguration)->CheckAllModules(0);
    EXPECT_EQ(CellColor(1, row), shown);
}

// A set-up naming an interface whose driver is missing runs on the one
// there: the note goes to the stream, and the run, which did its work,
// still ends as done.
TEST_F(ViewTest, BatchRunOnAStandInInterfaceEndsDoneWithTheNoteOnTheStream)
{
    QByteArray text = ReadFile(DemoPath());
    // Makes sure the text to be replaced is there. QByteArray::replace does nothing when it finds
    // no match, and the run would then quietly test the ordinary interface.
    ASSERT_TRUE(text.contains("ACTIVE_CAN_HARDWARE = 1"));
    text.replace("ACTIVE_CAN_HARDWARE = 1", "ACTIVE_CAN_HARDWARE = 3");
    WriteFile(DemoPath(), text);
    SimulateDemo();
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    StartView({"-i", DemoPath().toUtf8().constData(), "-Q"});
    EXPECT_TRUE(app->QuitPosted());
    EXPECT_EQ(BatchOutput(), QString::fromUtf8("ACHTUNG: Die gewählte CAN-Hardware \"PeakCAN\" ist nicht vorhanden, es "
                                               "wird \"Vector XL\" verwendet.\n"));
    // The setting itself has moved from 3 back to 1, the interface in use, and the exit code stays
    // 2 because a note is not a failure.
    EXPECT_EQ(g_GlobalSettings.activeCanHardware, 1);
    EXPECT_EQ(app->ExitInstance(), 2);
}

// A simulation file that could not be read leaves the hardware without
// modules: the user is told at start, not only on the error stream.
TEST_F(ViewTest, AnUnreadableSimulationFileIsShownAtStart)
{
    AppStartOptions options = Options();
    // The warning comes in as UTF-8, where the umlaut is the two bytes C3 BC, and the box must
    // show the single byte FC. Both literals are cut in two after the escape, since the "f" that
    // follows is a hex digit and would otherwise be read as part of it.
    options.startWarning = "MORVALINK_CAN: Simulationsdatei \"/tmp/Pr\xC3\xBC"
                           "fstand.vdr\" nicht lesbar oder ohne Abschnitte";
    Start(std::move(options));
    const auto boxes = prompts.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "MORVALINK_CAN: Simulationsdatei \"/tmp/Pr\xFC"
                             "fstand.vdr\" nicht lesbar oder ohne Abschnitte");
    EXPECT_EQ(boxes[0].caption, "Achtung");
    EXPECT_EQ(boxes[0].type, platform::MB_OK | platform::MB_ICONWARNING);
}

TEST_F(ViewTest, BatchRunWithoutHardwareEndsAsFailed)
{
    StartView({"-i", DemoPath().toUtf8().constData(), "-Q"});
    EXPECT_TRUE(app->QuitPosted());
    EXPECT_TRUE(BatchOutput().contains(platform::ToQString(AppString(61248)))) << BatchOutput().toStdString();
    // The caption "Achtung" is not put before a text that begins with it.
    EXPECT_FALSE(BatchOutput().contains(QStringLiteral("Achtung: ACHTUNG"))) << BatchOutput().toStdString();
    EXPECT_EQ(app->ExitInstance(), kBatchFailedExitCode);
}

// ----- module list -----

class ModuleListTest : public ViewTest {
protected:
    // Opens the set-up without any bus, which is enough for sorting and renaming, and puts the
    // cursor on row 0 so that every list test starts from the same selection.
    void OpenDemo()
    {
        StartView({});
        ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(DemoPath()));
        grid = view->Grid();
        grid->MoveToRow(0);
    }
    // Lists the module index shown in each row, from the top. {2, 1, 0} means that row 0 shows
    // module 2, the reverse of the order in the configuration.
    std::vector<int> Order()
    {
        std::vector<int> order;
        for (int r = 0; r < grid->GetRowCount(); ++r)
            order.push_back(grid->RowToModule(r));
        return order;
    }
    CModuleListGrid* grid = nullptr;
};

TEST_F(ModuleListTest, RowToModuleAndModuleToRowFollowTheOrder)
{
    OpenDemo();
    EXPECT_EQ(grid->RowToModule(2), 2); // empty order: identity
    EXPECT_EQ(grid->ModuleToRow(2), 2);
    // The list starts out sorted by this column in ascending order, so a single press on its
    // heading already turns the direction round.
    grid->PressSortHeading(4); // same heading: descending by serial
    EXPECT_FALSE(grid->Ascending());
    EXPECT_EQ(Order(), (std::vector<int>{2, 1, 0}));
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(grid->RowToModule(grid->ModuleToRow(m)), m);
    // A row past the end is handed back unchanged, neither clamped nor reported. Callers that need
    // a real module have to check the index themselves.
    EXPECT_EQ(grid->RowToModule(7), 7);
}

TEST_F(ModuleListTest, SelectedModuleStaysCurrentAndIsPublished)
{
    OpenDemo();
    grid->MoveToRow(0);
    ASSERT_EQ(grid->GetSelectedModule(), 0);
    // Sorting descending moves module 0 from row 0 to row 2. The selection belongs to the module,
    // so the index stays 0 while the current row becomes 2.
    grid->PressSortHeading(4);
    EXPECT_EQ(grid->GetSelectedModule(), 0);
    EXPECT_EQ(grid->GetCurrentRow(), 2);
    EXPECT_EQ(ShellServices().GetSelectedModule(), 0);
    // Off the GUI thread (the receive thread) the answer is the published copy.
    int offThread = -2;
    // The lambda writes a local variable from another thread; joining at once makes that write
    // complete and visible before the next line reads it. The start value -2 could not be mistaken
    // for either expected answer.
    std::thread([&] { offThread = ShellServices().GetSelectedModule(); }).join();
    EXPECT_EQ(offThread, 0);
    // Row 0 now shows module 2, so moving there has to renew the published copy. The second thread
    // must see 2, not the 0 published earlier.
    grid->MoveToRow(0);
    std::thread([&] { offThread = ShellServices().GetSelectedModule(); }).join();
    EXPECT_EQ(offThread, 2);
}

TEST_F(ModuleListTest, NameSortIsByteWiseAndStable)
{
    OpenDemo();
    // The umlaut is byte 0xC4, which is greater than 'Z' at 0x5A, so this name sorts last although
    // a dictionary would put it near A. The two equal names check stability: module 1 has to stay
    // before module 2.
    g_pConfiguration->GetModule(0)->SetUserName("\xC4nderung");
    g_pConfiguration->GetModule(1)->SetUserName("Zeta");
    g_pConfiguration->GetModule(2)->SetUserName("Zeta");
    grid->PressSortHeading(2);
    // Sort keys are numbered apart from columns: heading 2 sorts by key 4, and heading 3 by key 1.
    EXPECT_EQ(grid->SortKey(), 4);
    EXPECT_TRUE(grid->Ascending());
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 0}));
}

TEST_F(ModuleListTest, DoublePressOnHeadingKeepsDirectionAndNewHeadingDescends)
{
    OpenDemo();
    // Two presses on the current heading go to descending and back to ascending. On a new heading
    // the first press sorts ascending and only the second turns it, so the same two presses end
    // descending.
    grid->PressSortHeading(4);
    grid->PressSortHeading(4);
    EXPECT_TRUE(grid->Ascending());
    grid->PressSortHeading(3);
    grid->PressSortHeading(3);
    EXPECT_FALSE(grid->Ascending());
    EXPECT_EQ(grid->SortColumn(), 3);
    EXPECT_EQ(grid->SortKey(), 1);
}

struct EditCase {
    const char* label;
    const char* text;
    int cancelled;
    bool accepted;
    // An empty text means that the name has to stay as it was before the edit; the test then
    // compares with the name it read at the beginning.
    const char* stored;
    bool modified;
    const char* message; // part of the box text, or ""
};

class NameEditTest : public ModuleListTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(NameEditTest, AppliesTheRenamingRules)
{
    const EditCase& c = GetParam();
    OpenDemo();
    // Opening a file may leave the document marked, so the flag is cleared first. Otherwise the
    // later check could not tell whether the edit had set it.
    app->GetDocument()->SetModifiedFlag(false);
    const std::string before = g_pConfiguration->GetModule(grid->RowToModule(0))->GetUserName();
    prompts.Clear();
    ASSERT_EQ(grid->BeginEditAt(2, 0, 0), 0);
    // Calls the end of the edit directly with the text, which is how pasted characters get in that
    // the key filter would refuse. A non-zero result means the edit may close, which also holds
    // for a cancelled one.
    const int done = grid->FinishCellEdit(platform::ToQString(c.text), c.cancelled, 0, 2, 0);
    EXPECT_EQ(done != 0, c.accepted) << c.label;
    const std::string expected = *c.stored ? std::string(c.stored) : before;
    EXPECT_EQ(g_pConfiguration->GetModule(grid->RowToModule(0))->GetUserName(), expected) << c.label;
    EXPECT_EQ(app->GetDocument()->IsModified(), c.modified) << c.label;
    if (*c.message)
        EXPECT_TRUE(BoxSaid(c.message)) << c.label;
    else
        EXPECT_TRUE(prompts.Boxes().empty()) << c.label;
    // FinishCellEdit() was called by the test and not by the control, so the edit opened by
    // BeginEditAt() is closed here by hand.
    grid->CancelCellEdit();
}

// The escape case uses "9Neu", a name that would be refused for its digit: cancelling has to skip
// the checks, so no box appears and the result still counts as accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, NameEditTest,
    ::testing::Values(EditCase{"new name", "Neu_1", 0, true, "Neu_1", true, ""},
                      EditCase{"escape keeps the name", "9Neu", 1, true, "", false, ""},
                      EditCase{"leading digit refused", "1abc", 0, false, "", false, "erste Zeichen"},
                      EditCase{"pasted blank refused", "a b", 0, false, "", false, "Ung\xFCltiges Zeichen"},
                      EditCase{"pasted umlaut refused",
                               "Pr\xFC"
                               "f",
                               0, false, "", false, "Ung\xFCltiges Zeichen"}));

TEST_F(ModuleListTest, SameNameChangesNothing)
{
    OpenDemo();
    g_pConfiguration->GetModule(grid->RowToModule(0))->SetUserName("Alt_1");
    app->GetDocument()->SetModifiedFlag(false);
    const std::string name = "Alt_1";
    ASSERT_EQ(grid->BeginEditAt(2, 0, 0), 0);
    // Confirming the name that is already there closes the edit normally but must not mark the
    // document, or the user would be asked to save a change that was not made.
    EXPECT_NE(grid->FinishCellEdit(platform::ToQString(name), 0, 0, 2, 0), 0);
    EXPECT_FALSE(app->GetDocument()->IsModified());
}

// ----- the program itself -----

TEST_F(ViewTest, ProgramQuitsAfterStartFileWithCodeTwo)
{
    // Starts the built program as a separate process. The simulated bus and fake clocks of this
    // process do not reach it, so the bus is set up through its environment and it runs in real
    // time, which is why the waits below have generous limits.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Home and settings folders point into the test's own folder, so the child neither reads nor
    // changes the settings of the user who runs the tests. The offscreen platform lets it run
    // without a display.
    env.insert(QStringLiteral("HOME"), Path("home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("home/.config"));
    env.insert(QStringLiteral("MORVALINK_CAN"), QStringLiteral("vectorxl:sim=") + DemoPath());
    process.setProcessEnvironment(env);
    // The program writes its protocol log into the working folder: the test's own.
    process.setWorkingDirectory(Path("."));
    process.start(BinPathQ("/morvalink"),
                  {QStringLiteral("-i"), DemoPath(), QStringLiteral("-SA"), QStringLiteral("-Q")});
    ASSERT_TRUE(process.waitForStarted(20000));
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        FAIL() << "the program did not end";
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
}

} // namespace

namespace {

// CCP command codes counted on the simulated modules.
int Downloads(sim::SimCcpModule& m)
{
    // Adds both commands that write to a module, so the count rises whichever of them the program
    // picks. It is a running total, and tests compare it with a value taken beforehand. Uploads()
    // does the same for reading.
    return m.CommandCount(0x03) + m.CommandCount(0x23);
}
int Uploads(sim::SimCcpModule& m)
{
    return m.CommandCount(0x04) + m.CommandCount(0x0F);
}

// Starts on the simulated demo with module 12 selected. Its row is looked up from the serial, so
// the tests do not depend on the sort order, and boxes shown during the start are cleared so that
// each test sees only its own.
class BusButtonTest : public ViewTest {
protected:
    void StartOnDemo()
    {
        SimulateDemo();
        StartView({"-i", DemoPath().toUtf8().constData()});
        sim12 = SimModule(12);
        sim27 = SimModule(27);
        ASSERT_TRUE(sim12 && sim27);
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(FindModuleBySerial(12)));
        ASSERT_EQ(view->GetSelectedModule(), FindModuleBySerial(12));
        prompts.Clear();
    }
    sim::SimCcpModule* sim12 = nullptr;
    sim::SimCcpModule* sim27 = nullptr;
};

TEST_F(BusButtonTest, ReadWriteAndUpdateTalkToTheSelectedModule)
{
    StartOnDemo();
    const int uploads = Uploads(*sim12);
    view->Button(IDC_READ)->click();
    EXPECT_GT(Uploads(*sim12), uploads);

    const int downloads = Downloads(*sim12);
    view->Button(IDC_WRITE)->click();
    EXPECT_GT(Downloads(*sim12), downloads);

    view->Button(IDC_UPDATE_MODULES)->click();
    EXPECT_EQ(g_pConfiguration->GetModule(FindModuleBySerial(12))->IsFoundOnBus(), 1);
    // This check stands before the search on purpose, since a search that finds nothing new
    // reports it in a box. Reading, writing and updating a healthy module must stay silent.
    for (const auto& b : prompts.Boxes())
        ADD_FAILURE() << "unexpected box: " << b.text;
    // A search on a bus whose modules are all known adds none and says so.
    view->Button(IDC_SEARCH)->click();
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 3);
    EXPECT_TRUE(Enabled(IDC_WRITE_ALL));
}

TEST_F(BusButtonTest, WritingASilentModuleSaysItDoesNotAnswer)
{
    StartOnDemo();
    sim12->Faults().silent = true;
    CTAV_KonfigView::WriteSelectedModule();
    ASSERT_FALSE(prompts.Boxes().empty());
    EXPECT_EQ(prompts.Boxes()[0].text, AppString(61244) + "12");
    EXPECT_EQ(prompts.Boxes()[0].caption, AppString(61377));
}

TEST_F(BusButtonTest, WriteAllWritesTheOthersWhenOneIsOffTheBus)
{
    StartOnDemo();
    // The module falls silent only after the start, so the program still believes it is on the
    // bus. Module 27 must nevertheless be written, which shows that the failure of one module does
    // not end the round, and the failure still has to be reported.
    sim12->Faults().silent = true;
    const int downloads27 = Downloads(*sim27);
    view->Button(IDC_WRITE_ALL)->click();
    EXPECT_GT(Downloads(*sim27), downloads27);
    EXPECT_FALSE(prompts.Boxes().empty());
}

TEST_F(BusButtonTest, NameKeysRefuseOnlyForbiddenCharacters)
{
    StartOnDemo();
    CModuleListGrid* grid = view->Grid();
    ASSERT_EQ(grid->BeginEditAt(2, 0, 0), 0);
    QWidget* edit = grid->GetActiveEdit();
    ASSERT_NE(edit, nullptr);
    // sendEvent() delivers the key at once and does not take ownership, so the event can live on
    // the stack and the boxes can be counted straight after. Keys such as Left, Delete or Tab
    // carry no text and have to pass the filter.
    const auto press = [&](int key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(edit, &event);
    };
    press(Qt::Key_A, QStringLiteral("a"));
    press(Qt::Key_Left);
    press(Qt::Key_Delete);
    press(Qt::Key_Backspace);
    press(Qt::Key_Underscore, QStringLiteral("_"));
    EXPECT_TRUE(prompts.Boxes().empty());
    press(Qt::Key_Adiaeresis, QStringLiteral("\u00C4"));
    press(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(prompts.Boxes().size(), 2u);
    prompts.Clear();
    press(Qt::Key_Tab);
    EXPECT_TRUE(prompts.Boxes().empty());
    grid->CancelCellEdit();
}

} // namespace

namespace {

struct VersionCase {
    const char* label;
    int answer;
    bool takesModuleVersion;
};

class VersionMismatchTest : public BusButtonTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionMismatchTest, WritesNothingAndOffersTheModulesVersion)
{
    StartOnDemo();
    CModule& module = *g_pConfiguration->GetModule(FindModuleBySerial(12));
    auto moduleVersion = module.Header().GetVersion();
    // Only the record's version is raised, so it no longer matches the one in the simulated
    // module. The cast is needed because adding 1 to a small integer type yields an int.
    module.Header().SetVersion(static_cast<decltype(moduleVersion)>(moduleVersion + 1));
    const int downloads = Downloads(*sim12);
    // The answer is laid ready before the click because the box opens and is answered inside it.
    prompts.ScriptAnswer(GetParam().answer);
    view->Button(IDC_WRITE)->click();
    EXPECT_EQ(Downloads(*sim12), downloads) << GetParam().label;
    EXPECT_EQ(prompts.Boxes().size(), 1u) << GetParam().label;
    // With "yes" the record takes the module's version, so the value is back where it started;
    // with "no" it stays one higher. Neither answer writes anything in this click.
    EXPECT_EQ(module.Header().GetVersion(), GetParam().takesModuleVersion ? moduleVersion : moduleVersion + 1)
        << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Answers, VersionMismatchTest,
                         ::testing::Values(VersionCase{"no", platform::IDNO, false},
                                           VersionCase{"yes", platform::IDYES, true}));

TEST_F(ViewTest, UserNameWithLeadingDigitIsCleanedWhenLoaded)
{
    StartView({});
    QByteArray text = ReadFile(DemoPath());
    text.replace("MODUL_NAME_USER = Pruefstand links", "MODUL_NAME_USER = 12abc");
    WriteFile(Path("cfg/digit.vdr"), text);
    prompts.Clear();
    ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(Path("cfg/digit.vdr")));
    EXPECT_EQ(g_pConfiguration->GetModule(FindModuleBySerial(12))->GetUserName(), "abc");
    EXPECT_TRUE(BoxSaid("erste Zeichen"));
    // Drawing changes nothing more.
    prompts.Clear();
    // Reads every name cell as drawing does. No new box may appear: the name was put right once
    // while loading, and a check made on drawing would bother the user at every repaint.
    for (int row = 0; row < view->GetRowCount(); ++row)
        CellText(2, row);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(ViewTest, WithoutHardwareRowZeroIsCurrentAfterOpen)
{
    StartView({});
    ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(DemoPath()));
    EXPECT_EQ(view->Grid()->GetCurrentRow(), 0);
    EXPECT_EQ(view->GetSelectedModule(), view->RowToModule(0));
    EXPECT_EQ(ShellServices().GetSelectedModule(), view->RowToModule(0));
}

} // namespace

namespace {

// Lifts the protected right-press handler into public view, so the menu can be tested on a bare
// grid without parent, document or application start.
class OpenGrid : public CModuleListGrid {
public:
    OpenGrid() : CModuleListGrid(nullptr) {}
    using CModuleListGrid::OnCellRButton;
};

TEST(ModuleListMenuTest, RightPressBuildsTheModuleMenuInOrder)
{
    OpenGrid grid;
    grid.OnCellRButton(-1, 0, 1, nullptr, nullptr, 0); // the row heading gets no menu
    EXPECT_TRUE(!grid.GetPopupMenu() || grid.GetPopupMenu()->actions().isEmpty());
    // Pressed twice because the menu object is kept between presses. If the items were added
    // without emptying it first, the list of texts compared below would have 16 entries instead of
    // 8.
    for (int pass = 0; pass < 2; ++pass)
        grid.OnCellRButton(1, 0, 1, nullptr, nullptr, 0);
    ASSERT_NE(grid.GetPopupMenu(), nullptr);
    QStringList texts;
    for (QAction* a : grid.GetPopupMenu()->actions())
        texts << a->text();
    QStringList expected;
    for (uint32_t id : {61250u, 61251u, 61252u, 61253u, 61254u, 61421u, 61270u, 61365u})
        expected << platform::ToQString(AppString(id));
    EXPECT_EQ(texts, expected); // rebuilt, not appended, on the second press
    // The list's own spelling, not the main menu's "Kopieren nach".
    EXPECT_EQ(texts.value(2), QStringLiteral("Kopieren Nach"));
}

} // namespace

namespace {

TEST_F(BusButtonTest, ButtonsFollowEveryNewAndOpen)
{
    StartOnDemo();
    // A new document has no modules, so every button that needs one goes off although the bus is
    // still there. Searching and the global settings stay on, as they are how a new set-up is
    // filled.
    ASSERT_TRUE(app->GetDocument()->NewDocument());
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 0);
    EXPECT_TRUE(Enabled(IDC_SEARCH));
    EXPECT_TRUE(Enabled(IDC_GLOBAL_SETTINGS));
    for (int id : {IDC_READ, IDC_READ_ALL, IDC_WRITE, IDC_WRITE_ALL, IDC_UPDATE_MODULES, IDC_MODULE_SETTINGS,
                   IDC_CHANNEL_SETTINGS})
        EXPECT_FALSE(Enabled(id)) << id;
    ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(DemoPath()));
    for (int id : {IDC_READ, IDC_WRITE_ALL, IDC_CHANNEL_SETTINGS})
        EXPECT_TRUE(Enabled(id)) << id;
}

} // namespace

namespace {

TEST_F(ModuleListTest, MouseDoublePressOnHeadingTogglesTwice)
{
    OpenDemo();
    CGridColumnHeading* heading = nullptr;
    // The heading has no accessor here, so it is found by its type among the grid's children.
    for (QWidget* w : grid->findChildren<QWidget*>())
        if (auto* h = dynamic_cast<CGridColumnHeading*>(w))
            heading = h;
    ASSERT_NE(heading, nullptr);
    GridRect rc;
    ASSERT_EQ(heading->GetHeadingCellRect(3, -1, &rc), 0);
    const QPointF at((rc.left + rc.right) / 2.0, (rc.top + rc.bottom) / 2.0);
    const auto send = [&](QEvent::Type type) {
        // For a mouse event the last button set is the state after the event, so a release carries
        // no button while a press and a double click carry the left one.
        QMouseEvent event(type, at, heading->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(heading, &event);
    };
    // Qt's double click: press, release, double-click, release.
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(grid->SortColumn(), 3);
    EXPECT_FALSE(grid->Ascending()); // new heading: ascending, then toggled once more
}

} // namespace

namespace {

TEST_F(ViewTest, OverridePathIsOpenedAndShowsConfigureAndExit)
{
    // The start file named here does not exist, so a run that tried it would complain about
    // "fehlt". Three modules and no such box show that the override file was opened in its place.
    QFile::copy(DemoPath(), Path("cfg/override.vdr"));
    StartView({"-i", Path("cfg/fehlt.vdr").toUtf8().constData(), "-override_konf",
               Path("cfg/override.vdr").toUtf8().constData()});
    EXPECT_FALSE(view->Button(IDC_CONFIGURE_AND_EXIT)->isHidden());
    ASSERT_NE(g_pConfiguration, nullptr);
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), 3);
    EXPECT_FALSE(BoxSaid("fehlt")); // the start file is not the one opened
}

} // namespace

namespace {

TEST_F(ModuleListTest, AppendedModuleGetsAFreshOrderAndIsSorted)
{
    OpenDemo();
    grid->PressSortHeading(4); // descending by serial
    ASSERT_EQ(Order(), (std::vector<int>{2, 1, 0}));
    // The copy gets the highest serial and index 3, so in descending order it has to come out in
    // row 0. Its place at the end of the configuration would give a wrong order if the old
    // three-row order were merely extended.
    auto copy = std::make_unique<CModule>(*g_pConfiguration->GetModule(0));
    copy->SetSerialNumber(99999);
    g_pConfiguration->AddModule(std::move(copy), false);
    grid->SetRowCount(4);
    grid->SyncRowCount();
    EXPECT_EQ(grid->RowOrder().size(), 4u);
    EXPECT_EQ(Order(), (std::vector<int>{3, 2, 1, 0}));
}

} // namespace

namespace {

// Reaches the grid's protected notifications as the grid control calls them.
class ListAccess : public CModuleListGrid {
public:
    using CModuleListGrid::OnCellRButton;
};

TEST_F(ModuleListTest, PopupMenuEnablesExactlyWhatTheMainMenuEnables)
{
    OpenDemo();
    CMainFrame* frame = app->GetMainFrame();
    // The states of the main menu are brought up to date first, because they are the measure for
    // the popup. Each popup item carries its command number as data, and that number finds the
    // matching main menu action.
    frame->UpdateMenus();
    static_cast<ListAccess*>(grid)->OnCellRButton(1, 0, 1, nullptr, nullptr, 0);
    ASSERT_NE(grid->GetPopupMenu(), nullptr);
    const QList<QAction*> items = grid->GetPopupMenu()->actions();
    ASSERT_EQ(items.size(), 8);
    for (QAction* item : items) {
        const int id = item->data().toInt();
        ASSERT_NE(frame->Action(id), nullptr) << id;
        EXPECT_EQ(item->isEnabled(), frame->Action(id)->isEnabled()) << id;
    }
}

TEST_F(ModuleListTest, NameIsEditedInTheSingleLineMaskedEdit)
{
    OpenDemo();
    for (int col = 1; col <= 4; ++col) {
        CGridCell cell;
        grid->ReadCellForDisplay(col, 0, &cell);
        EXPECT_TRUE(cell.GetMask() && cell.GetMask()->isEmpty()) << col;
    }
    ASSERT_EQ(grid->BeginEditAt(2, 0, 0), 0);
    EXPECT_EQ(grid->GetActiveEdit(), static_cast<QWidget*>(grid->GetMaskedEdit()));
    grid->CancelCellEdit();
}

TEST_F(ViewTest, SettingsButtonsShowTheirWholeTextBesideTheList)
{
    StartView({});
    // A fixed size makes the layout the same on each run. A button at least as wide as its size
    // hint shows its text uncut, and its left edge must lie past the right edge of the list.
    view->resize(900, 600);
    for (int id : {IDC_GLOBAL_SETTINGS, IDC_MODULE_SETTINGS, IDC_CHANNEL_SETTINGS, IDC_HELP}) {
        QPushButton* b = view->Button(id);
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        EXPECT_GT(b->x(), view->Grid()->geometry().right()) << b->text().toStdString();
    }
}

// A user's double click on a cell of the module list.
void DoubleClickCell(CCellGrid& grid, int32_t col, int32_t row)
{
    // Sends the four events Qt produces for a double click to the cell area, at the middle of the
    // cell. They are delivered at once, so the caller can check the outcome as soon as this
    // returns.
    CGridCellArea* area = nullptr;
    for (QWidget* w : grid.findChildren<QWidget*>())
        if (auto* a = dynamic_cast<CGridCellArea*>(w))
            area = a;
    ASSERT_NE(area, nullptr);
    GridRect rc;
    ASSERT_EQ(grid.GetCellRect(col, row, &rc), 0);
    const QPointF at((rc.left + rc.right) / 2.0, (rc.top + rc.bottom) / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, area->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &event);
    }
}

// The data logger's settings go into its vandrel.cfg, never over the bus:
// "Lesen" and "Schreiben" on its row say so, and nothing is sent. So for a
// kind whose row says it behaves like the logger ("Schreiber").
class DataLoggerView : public ViewTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The demo set-up with the logger's designation replaced, simulated on the bus.
    void SimulateDemoWithLogger(const std::string& word)
    {
        // Takes another demo file, one with a logger at serial 70, and overwrites the copy made in
        // SetUp(). This has to happen before SimulateDemo(), which reads the modules from that
        // copy. For the word "VanDrel" the replacement changes nothing and the file is used as it
        // is.
        QByteArray text = ReadFile(TestDataQ("/moduledlgs/demo.vdr"));
        text.replace("VanDrel", word.c_str());
        WriteFile(DemoPath(), text);
        SimulateDemo();
    }
};

TEST_P(DataLoggerView, ReadAndWriteOnTheDataLoggerSayWhereItsSettingsGo)
{
    const std::string word = GetParam();
    SimulateDemoWithLogger(word);
    StartView({"-i", DemoPath().toUtf8().constData()});
    const int logger = FindModuleBySerial(70);
    ASSERT_GE(logger, 0);
    ASSERT_EQ(g_pConfiguration->GetModule(logger)->GetDesignation(), word);
    view->Grid()->MoveToRow(view->Grid()->ModuleToRow(logger));
    ASSERT_EQ(view->GetSelectedModule(), logger);
    for (const auto& [id, verb] : {std::pair{IDC_READ, "gelesen"}, std::pair{IDC_WRITE, "geschrieben"}}) {
        prompts.Clear();
        // Adds up the traffic of all modules and not just the logger's, so a request that went to
        // some other station would be caught as well.
        int sent = 0;
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            sent += Uploads(*m) + Downloads(*m);
        view->Button(id)->click();
        ASSERT_EQ(prompts.Boxes().size(), 1u) << verb;
        EXPECT_EQ(prompts.Boxes()[0].text, "Der Datenlogger \"" + word +
                                               "\" (Seriennummer 70) wird nicht \xFC"
                                               "ber den CAN-Bus " +
                                               verb +
                                               ". Seine Einstellungen stehen in der Konfiguration; beim Speichern "
                                               "wird daraus seine Datei vandrel.cfg geschrieben.");
        EXPECT_EQ(prompts.Boxes()[0].caption, "Hinweis");
        int after = 0;
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            after += Uploads(*m) + Downloads(*m);
        EXPECT_EQ(after, sent) << verb;
    }
}

// The channel switch of a batch run ("-sn 70 -ch 0 -A") writes the channel
// table of a first-family module: a data logger keeps none, and the run
// refuses it with that one line.
TEST_P(DataLoggerView, ChannelSwitchOfABatchRunRefusesTheDataLogger)
{
    const std::string word = GetParam();
    SimulateDemoWithLogger(word);
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    StartView({"-i", DemoPath().toUtf8().constData(), "-sn", "70", "-ch", "0", "-A", "-Q"});
    ASSERT_EQ(g_pConfiguration->GetModule(FindModuleBySerial(70))->GetDesignation(), word);
    EXPECT_TRUE(BatchOutput().contains(
        QString::fromUtf8("Dieses Modul unterstützt das Setzen des Kanals über \"-A\" nicht: 70\n")))
        << BatchOutput().toStdString();
    // Exactly one line end: the refusal must not be followed by a second message, such as one
    // about a missing connection, for the same switch.
    EXPECT_EQ(BatchOutput().count(QLatin1Char('\n')), 1) << BatchOutput().toStdString();
    EXPECT_EQ(app->ExitInstance(), kBatchFailedExitCode);
}

INSTANTIATE_TEST_SUITE_P(OursAndALoggerLikeKind, DataLoggerView, ::testing::Values("VanDrel", "Schreiber"));

// A module kind without a channel dialog (the second-family "VOSK-AI8"):
// "Kanaleinstellungen" and the double click say so instead of doing nothing.
TEST_F(ViewTest, ChannelSettingsOfAKindWithoutDialogSaySo)
{
    // Runs without a simulated bus, since the lack of a channel dialog depends only on the
    // module's kind. The box about missing hardware from the start is dropped by the clearing in
    // the loop.
    StartView({"-i", DemoPath().toUtf8().constData()});
    ASSERT_EQ(view->GetRowCount(), 3);
    const int vosk = view->Grid()->ModuleToRow(2);
    ASSERT_EQ(g_pConfiguration->GetModule(2)->GetDesignation(), "VOSK-AI8");
    view->Grid()->MoveToRow(vosk);
    ASSERT_EQ(view->GetSelectedModule(), 2);
    // Button and double click have to lead to the same single hint. The empty list of dialog
    // titles proves that no dialog was opened besides it.
    for (const bool doubleClick : {false, true}) {
        prompts.Clear();
        if (doubleClick)
            DoubleClickCell(*view->Grid(), 1, vosk);
        else
            view->Button(IDC_CHANNEL_SETTINGS)->click();
        ASSERT_EQ(prompts.Boxes().size(), 1u) << doubleClick;
        EXPECT_NE(prompts.Boxes()[0].text.find("\"VOSK-AI8\" hat keinen Dialog f\xFCr Kanaleinstellungen"),
                  std::string::npos)
            << prompts.Boxes()[0].text;
        EXPECT_EQ(prompts.Boxes()[0].caption, "Hinweis");
        EXPECT_TRUE(dialogs.execTitles.isEmpty());
    }
}

} // namespace
