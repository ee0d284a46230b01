// A batch run ("-i FILE -Q") on the simulated bus: modules of the set-up that
// do not answer are named in one line on the error stream, and the run ends
// with 1; a run whose modules all answer ends with 2 and says nothing.
#include "SimBus.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "candrv/StandIns.h"
#include "common/ExtraKinds.h"
#include "common/TestPaths.h"
#include "platform/Clock.h"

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

class BatchAbsentTest : public AppTest, public ::testing::WithParamInterface<AbsentCase> {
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
};

TEST_P(BatchAbsentTest, NamesTheModulesThatDoNotAnswerInOneLine)
{
    const AbsentCase& c = GetParam();
    if (c.simulated) {
        const std::string value = "vectorxl:sim=" + TestData() + "/app/" + c.simulated;
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    }
    const QString path = Path("anlage.vdr");
    QByteArray text = ReadFile(TestDataQ("/app/") + QString::fromUtf8(c.setUp));
    text.replace("ACTIVE_CAN_HARDWARE = 6", "ACTIVE_CAN_HARDWARE = 1");
    if (c.loggerWord)
        text.replace("VanDrel", c.loggerWord);
    WriteFile(path, text);
    platform::FakeClock clock;
    const platform::ScopedClock useClock(clock);
    AppStartOptions options = Options();
    options.arguments << QStringLiteral("-i") << path << QStringLiteral("-Q");
    options.createView = [](CTAV_KonfigApp& a) -> IKonfigView* { return new CTAV_KonfigView(a); };
    Start(std::move(options));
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

} // namespace
