// A batch run ("-i FILE -Q") on the simulated bus: modules of the set-up that
// do not answer are named in one line on the error stream, and the run ends
// with 1; a run whose modules all answer ends with 2 and says nothing. An
// open that finishes a cut-off save of the set-up is a note (still 2); one
// that had to undo it reports a lost save (1), and so does one that kept a
// file another program wrote into meanwhile, which the user must look at.
#include <sys/wait.h>

#include "SimBus.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "candrv/StandIns.h"
#include "common/ExtraKinds.h"
#include "common/FaultyFileSystem.h"
#include "common/TestPaths.h"
#include "platform/Clock.h"
#include "platform/files/AtomicFile.h"

namespace {

struct AbsentCase {
    const char* label;
    const char* setUp;     // fixture in tests/data/app, its CAN interface set to Vector
    const char* simulated; // fixture whose modules answer; null: no CAN hardware
    int exitCode;
    const char* says; // the whole error stream
    // The data logger's word in the set-up replaced by this one (a kind whose row names the logger); null: kept.
    const char* loggerWord = nullptr;
};

class BatchRunTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CTAV_KonfigView::ParseCommandLineAgain();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        ResetTestWorld();
    }
    // The modules of the set-up `fixture` (tests/data/app) answer on the simulated bus.
    void Simulate(const char* fixture)
    {
        const std::string value = "vectorxl:sim=" + TestData() + "/app/" + fixture;
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    }
    void StartBatch(const QString& path)
    {
        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << path << QStringLiteral("-Q");
        options.createView = [](CTAV_KonfigApp& a) -> IKonfigView* { return new CTAV_KonfigView(a); };
        Start(std::move(options));
    }
};

class BatchAbsentTest : public BatchRunTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(BatchAbsentTest, NamesTheModulesThatDoNotAnswerInOneLine)
{
    const AbsentCase& c = GetParam();
    if (c.simulated)
        Simulate(c.simulated);
    const QString path = Path("anlage.vdr");
    QByteArray text = ReadFile(TestDataQ("/app/") + QString::fromUtf8(c.setUp));
    text.replace("ACTIVE_CAN_HARDWARE = 6", "ACTIVE_CAN_HARDWARE = 1");
    if (c.loggerWord)
        text.replace("VanDrel", c.loggerWord);
    WriteFile(path, text);
    platform::FakeClock clock;
    const platform::ScopedClock useClock(clock);
    StartBatch(path);
    EXPECT_TRUE(app->QuitPosted()) << c.label;
    EXPECT_TRUE(prompts.Boxes().empty()) << c.label;
    EXPECT_EQ(BatchOutput(), QString::fromUtf8(c.says)) << c.label;
    EXPECT_EQ(app->ExitInstance(), c.exitCode) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchAbsentTest,
    ::testing::Values(
        AbsentCase{"one of two absent", "two.vdr", "sim77.vdr", 1,
                   "Fehler: 1 von 2 Modulen antwortet nicht auf dem CAN-Bus: Modul 1234 (Quvena8)\n"},
        AbsentCase{"both absent", "two.vdr", "wants_vector.vdr", 1,
                   "Fehler: 2 von 2 Modulen antworten nicht auf dem CAN-Bus: Modul 1234 (Quvena8), Modul 77 "
                   "(Wembrok4 \xC3\x84)\n"},
        AbsentCase{"every module answers", "two.vdr", "two.vdr", 2, ""},
        // A data logger is never asked on the bus: it is not missing.
        AbsentCase{"data logger not counted", "logger.vdr", "sim77.vdr", 1,
                   "Fehler: 1 von 1 Modul antwortet nicht auf dem CAN-Bus: Modul 1234 (Quvena8)\n"},
        // Nor is a kind whose row says it behaves like the logger.
        AbsentCase{"logger-like kind not counted", "logger.vdr", "sim77.vdr", 1,
                   "Fehler: 1 von 1 Modul antwortet nicht auf dem CAN-Bus: Modul 1234 (Quvena8)\n", "Schreiber"}));

// The set-up's last save was cut off after its first rename (the new
// configuration in place, the DBC file not yet): the batch run's open
// finishes it (the DBC file's new content is there) or, with that gone,
// undoes it. Another program may write into the old DBC file through a
// descriptor it opened before the open's rename there: that file is kept.
struct CutOffCase {
    const char* label;
    bool newDbcGone;
    int exitCode;
    const char* dbcHolds;
    bool writtenMeanwhile = false;
};

class BatchCutOffTest : public BatchRunTest, public ::testing::WithParamInterface<CutOffCase> {};

TEST_P(BatchCutOffTest, OpenThatEndsACutOffSaveEndsAsTheReadmeSays)
{
    const CutOffCase& c = GetParam();
    Simulate("two.vdr");
    const QString path = Path("anlage.vdr");
    const QString dbc = Path("anlage.dbc");
    QByteArray text = ReadFile(TestDataQ("/app/two.vdr"));
    text.replace("ACTIVE_CAN_HARDWARE = 6", "ACTIVE_CAN_HARDWARE = 1");
    WriteFile(path, text);
    WriteFile(dbc, "VERSION \"alt\"\n");
    const std::string setup = QFile::encodeName(path).toStdString();
    const std::string dbcName = QFile::encodeName(dbc).toStdString();
    const pid_t child = SaveCutInChild(FaultyFileSystem::kKillAfterRename, [&] {
        platform::AtomicFileBatch batch;
        return platform::WriteFileAtomic(setup, text.toStdString() + "\r\n") &&
               platform::WriteFileAtomic(dbcName, "VERSION \"neu\"\n") && batch.Commit();
    });
    ASSERT_GE(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_TRUE(QFile::exists(path + QStringLiteral(".~journal")));
    if (c.newDbcGone) {
        for (const QString& name : QDir(Path("")).entryList({QStringLiteral("anlage.dbc.~tmp*")}, QDir::Files))
            ASSERT_TRUE(QFile::remove(Path(name)));
    }

    FaultyFileSystem disk;
    const platform::ScopedFileSystem useDisk(disk);
    const std::shared_ptr<bool> wrote = c.writtenMeanwhile ? disk.WriteLateInto(dbcName) : nullptr;
    platform::FakeClock clock;
    const platform::ScopedClock useClock(clock);
    StartBatch(path);
    EXPECT_TRUE(app->QuitPosted());
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".~journal")));
    EXPECT_EQ(ReadFile(dbc), QByteArray(c.dbcHolds));
    // The user learns what the open did, in one line.
    const QString said = BatchOutput();
    EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(path)) << said.toStdString();
    if (wrote) {
        EXPECT_TRUE(*wrote);
        EXPECT_TRUE(said.contains(QStringLiteral("Nicht gel\u00F6scht, damit nichts verloren geht")))
            << said.toStdString();
        const QStringList kept = QDir(Path("")).entryList(
            {QStringLiteral("anlage.dbc") +
             QString::fromLatin1(platform::kKeptMarker.data(), qsizetype(platform::kKeptMarker.size())) + '*'});
        ASSERT_EQ(kept.size(), 1) << said.toStdString();
        EXPECT_EQ(ReadFile(Path(kept.front())), QByteArray("XYZSION \"alt\"\n"));
        EXPECT_TRUE(said.contains(Path(kept.front()))) << said.toStdString();
    }
    EXPECT_EQ(app->ExitInstance(), c.exitCode) << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, BatchCutOffTest,
                         ::testing::Values(CutOffCase{"finished_a_note", false, 2, "VERSION \"neu\"\n"},
                                           CutOffCase{"undone_a_lost_save", true, 1, "VERSION \"alt\"\n"},
                                           CutOffCase{"finished_keeping_a_write_of_another_program", false, 1,
                                                      "VERSION \"neu\"\n", true}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
