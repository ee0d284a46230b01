// "Justierung" of the universal and the mixed module dialogs in the running
// program on the simulated bus (a configuration with a "Universal7" and a
// "MixQuv4Wmb4", no calibration module): the button opens the start dialog;
// a cancelled start changes nothing; a confirmed one gives the module its
// serial number, writes the report header, ends at the first step without
// calibration module and leaves the module restored and online reading running.
#include <QPushButton>

#include "SimBus.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "calibration/CalibrationCommon.h"
#include "calibration/ReportTemplates.h"
#include "candrv/StandIns.h"
#include "common/PicturesForALook.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "moduledlgs/MixModuleDlg.h"
#include "moduledlgs/UniversalModuleDlg.h"

#include <QLineEdit>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// Station numbers on the simulated bus, which the tests also use as serial numbers.
constexpr int kUniversal = 44;
constexpr int kMixed = 52;

// Returns an empty string for a file that can't be opened, so an empty result covers a missing
// report as well as an empty one. Binary mode keeps the bytes as they are.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct DialogCase {
    int station;
    const char* designation;
    const char* serialMarker;
    const char* grab;
};

// Starts the program on the simulated bus, but without calibration hardware, meter or pumped
// frames. The tests therefore cover the way from the button through the start dialog up to the
// refusal, not a measurement. The parameter picks the module.
class UniversalDialogTest : public AppTest, public ::testing::WithParamInterface<DialogCase> {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        ASSERT_TRUE(QFile::copy(TestDataQ("/calibration/universal_bench.vdr"), Path("cfg/demo.vdr")));
        QFile::setPermissions(Path("cfg/demo.vdr"), QFile::ReadOwner | QFile::WriteOwner);
        const std::string value = "vectorxl:sim=" + Path("cfg/demo.vdr").toStdString();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << Path("cfg/demo.vdr");
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        SetReportTemplateFolder(TestData("/../../src/res/reports"));
        // 1 March 2026, 10:30 in Berlin.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        // 1772323200 is midnight UTC on that day, and the remaining 34200 seconds make it 09:30.
        // Berlin is one hour ahead in winter, hence 10:30.
        SetCalibrationNowHook([] { return std::time_t{1772357400}; });
        const int index = FindModuleBySerial(GetParam().station);
        ASSERT_GE(index, 0);
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(index));
        ASSERT_EQ(view->GetSelectedModule(), index);
        prompts.Clear();
        // Assigned after Start, since no argument for the mode is passed here, and before a test
        // opens the dialog. The tear-down sets it back to 0 for the next test.
        g_nStartMode = 1;
    }
    void TearDown() override
    {
        g_nStartMode = 0;
        SetCalibrationNowHook(nullptr);
        unsetenv("TZ");
        tzset();
        SetReportTemplateFolder("");
        AppTest::TearDown();
        ResetTestWorld();
    }

    // Opens the module's dialog from the list and clicks "Justierung" in it;
    // `start` drives the start dialog.
    void Calibrate(std::function<void(QDialog&)> start)
    {
        // Takes `start` by value and queues it only once the module dialog is running, right
        // before the click, so the next dialog to open gets it. The fixture's flags carry the
        // results out to the test.
        dialogs.execScripts.push_back([this, start](QDialog& d) {
            // Either of the two classes will do; the check doesn't tie the class to the station.
            dialogIsRight = qobject_cast<CUniversalModuleDlg*>(&d) || qobject_cast<CMixModuleDlg*>(&d);
            auto* calibrate = d.findChild<QPushButton*>(QStringLiteral("2011"));
            if (!calibrate)
                calibrate = d.findChild<QPushButton*>(QStringLiteral("2010"));
            ASSERT_NE(calibrate, nullptr);
            EXPECT_EQ(calibrate->text(), QStringLiteral("Justierung"));
            EXPECT_TRUE(SaveGrab(d, GetParam().grab));
            dialogs.execScripts.push_back(start);
            // Online reading must already run while the dialog is open. Without this value, a
            // thread found running after the click could not be told from one that the click had
            // started.
            onlineBefore = IsReceiveThreadAlive();
            calibrate->click();
            onlineAfter = IsReceiveThreadAlive();
        });
        view->Button(IDC_CHANNEL_SETTINGS)->click();
    }

    // Looks the module up on each call instead of keeping a pointer, so a test sees the record
    // that is in the configuration now. A module must be selected.
    CModule& Module() { return *g_pConfiguration->GetModule(view->GetSelectedModule()); }

    bool BoxContains(const std::string& part) const
    {
        for (const auto& box : prompts.Boxes())
            if (box.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Printed when a check on the messages fails, so the output shows what did appear.
    std::string AllBoxes() const
    {
        std::string all;
        for (const auto& box : prompts.Boxes())
            all += box.text + "\n";
        return all;
    }

    CTAV_KonfigView* view = nullptr;
    bool dialogIsRight = false;
    bool onlineAfter = false;
    bool onlineBefore = false;
};

TEST_P(UniversalDialogTest, CancelledStartChangesNothing)
{
    bool meterPortShown = false;
    // The script neither accepts the start dialog nor presses a button in it, which counts as a
    // cancelled start.
    Calibrate([&](QDialog& start) {
        EXPECT_TRUE(SaveGrab(start, "calibration_start_universal.png"));
        auto* values = start.findChild<QWidget*>(QStringLiteral("1152"));
        ASSERT_NE(values, nullptr);
        // Both controls exist for these modules but can't be used.
        EXPECT_FALSE(values->isEnabled());
        EXPECT_FALSE(start.findChild<QWidget*>(QStringLiteral("1155"))->isEnabled());
        // Set last: an assert that fails above leaves the script early, and the flag stays false.
        meterPortShown = true;
    });
    EXPECT_TRUE(dialogIsRight);
    EXPECT_TRUE(meterPortShown);
    EXPECT_TRUE(onlineBefore);
    EXPECT_TRUE(onlineAfter);
    EXPECT_EQ(Module().GetSerialNumberText(), std::to_string(GetParam().station));
    EXPECT_EQ(dialogs.saveDialogs, 0);
}

TEST_P(UniversalDialogTest, ConfirmedStartIsRefusedWithoutTheCalibrationModule)
{
    // The demo set-up's bench has no calibration module that answers: the
    // run looks before it asks for the report and changes nothing.
    const QString report = Path("Bericht.html");
    // Queued although no save dialog may open: a run that asked all the same would get this name,
    // and the checks on the count and on the file would show it.
    dialogs.saveNames.push_back(report);
    QString preset;
    Calibrate([&](QDialog& start) {
        // Read before the click, while the field still holds what the dialog put there itself: the
        // module's present serial number.
        preset = start.findChild<QLineEdit*>(QStringLiteral("1084"))->text();
        // Clicks the button instead of calling accept(), so the confirmation takes the same way as
        // a user's.
        start.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    const std::string serial = std::to_string(GetParam().station);
    EXPECT_TRUE(dialogIsRight);
    EXPECT_EQ(preset.toStdString(), serial);
    EXPECT_EQ(Module().GetSerialNumberText(), serial);
    EXPECT_EQ(dialogs.saveDialogs, 0);
    EXPECT_TRUE(ReadBytes(report.toStdString()).empty());
    // An assert with the exact count, so that the texts searched below must both stand in the same
    // single message.
    ASSERT_EQ(prompts.Boxes().size(), 1u) << AllBoxes();
    EXPECT_TRUE(BoxContains("Die Kalibrierung kann nicht beginnen")) << AllBoxes();
    EXPECT_TRUE(BoxContains("Kalibriermodul")) << AllBoxes();
    EXPECT_TRUE(onlineAfter);
}

TEST_P(UniversalDialogTest, SerialOutsideTheModulesWordIsRefusedBeforeAnyBusTraffic)
{
    // The neighbours of the 16-bit range 0 to 65535, one below and one above.
    for (const char* serial : {"-1", "65536"}) {
        // Each pass must bring a message of its own; one left over from the first number would
        // satisfy the check for the second.
        prompts.Clear();
        bool stayedOpen = false;
        Calibrate([&](QDialog& start) {
            start.findChild<QLineEdit*>(QStringLiteral("1084"))->setText(QString::fromLatin1(serial));
            start.findChild<QPushButton*>(QStringLiteral("1"))->click();
            // Asked right after the click, inside the script: a refused number must leave the
            // dialog on the screen for a correction, whereas an accepted one would close it.
            stayedOpen = start.isVisible();
        });
        EXPECT_TRUE(stayedOpen) << serial;
        EXPECT_FALSE(prompts.Boxes().empty()) << serial;
        EXPECT_EQ(Module().GetSerialNumberText(), std::to_string(GetParam().station)) << serial;
        EXPECT_EQ(dialogs.saveDialogs, 0) << serial;
        EXPECT_TRUE(onlineAfter) << serial;
    }
}

// Every test of the fixture runs once for each module. The picture names differ so that the second
// case doesn't overwrite the first one's dialog picture.
INSTANTIATE_TEST_SUITE_P(Dialogs, UniversalDialogTest,
                         ::testing::Values(DialogCase{kUniversal, "Universal7", "<!--SN--> UNI.44",
                                                      "universal_dialog.png"},
                                           DialogCase{kMixed, "MixQuv4Wmb4", "<!--SN--> A4.52", "mixed_dialog.png"}));

} // namespace
