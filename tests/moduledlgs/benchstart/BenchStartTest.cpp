// How a calibration begins and what stays behind when the operator stops
// early: the start dialog, the new serial number, a cancelled report dialog,
// on the bench the running program starts with MORVALINK_INSTRUMENTS=sim.
#include <QDir>
#include <QFileInfo>

#include "app/KonfigViewForm.h"
#include "bus/CcpMaster.h"
#include "model/GlobalSettings.h"
#include "moduledlgs/calibration/BenchKindsFixture.h"

namespace {

class BenchStartTest : public BenchKindsFixture {
protected:
    static bool Answers(uint16_t station)
    {
        CCcpMaster master;
        const bool answers = master.Connect(station, g_GlobalSettings.timeOut) == 1;
        if (answers)
            master.DisconnectStation(station, 0);
        return answers;
    }
    // The operator gives the module another serial number in the start dialog.
    void EnterSerial(const char* serial)
    {
        startDialog = [serial](QDialog& start) {
            start.findChild<QLineEdit*>(QString::number(IDC_CALSTART_SERIAL))->setText(QString::fromLatin1(serial));
        };
    }
    CModule& Record(int serial) { return *g_pConfiguration->GetModule(FindModuleBySerial(serial)); }
    void Search() { view->Button(IDC_SEARCH)->click(); }
};

constexpr uint32_t kHeader = 0x81B00;

// The demo's analog module 12 takes 14 by command 158 and answers there only:
// the record follows, and a cancelled report dialog leaves module and record
// agreeing (a search finds no second module).
TEST_F(BenchStartTest, NewSerialNumberIsTakenWhenTheModuleAnswersAtIt)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 12);
    sim::SimCcpModule* module = SimModule(12);
    ASSERT_NE(module, nullptr);
    const int modules = g_pConfiguration->GetModuleCount();
    EnterSerial("14");
    RunJustierung(QString()); // the report dialog cancelled
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Calibration Cancelled"});
    EXPECT_EQ(FindModuleBySerial(12), -1);
    ASSERT_GE(FindModuleBySerial(14), 0);
    EXPECT_EQ(Record(14).Header().GetSerialWord(), 14);
    EXPECT_TRUE(Answers(14));
    EXPECT_FALSE(Answers(12));
    EXPECT_TRUE(app->GetDocument()->IsModified());
    prompts.Clear();
    Search();
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), modules);
    EXPECT_EQ(FindModuleBySerial(12), -1);
}

// The module dialog the run started from shows the new number in its title
// once the run is over, not the old one until it is opened again.
TEST_F(BenchStartTest, DialogTitleFollowsTheNewSerialNumber)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 12);
    EnterSerial("14");
    QDialog* dialog = nullptr;
    QString before, after;
    RunJustierung(
        QString(), QStringLiteral("Justierung"), [&] { after = dialog->windowTitle(); },
        [&](QDialog& d) {
            dialog = &d;
            before = d.windowTitle();
        });
    ASSERT_GE(FindModuleBySerial(14), 0);
    EXPECT_TRUE(before.contains(QStringLiteral("SerNr. 12 "))) << before.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("SerNr. 14 "))) << after.toStdString();
}

// A module that keeps its old number: the record keeps it too, the module's
// header gets it back, one message says so, and no report is asked for.
TEST_F(BenchStartTest, NewSerialNumberTheModuleDoesNotTakeIsNotRecorded)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 12);
    sim::SimCcpModule* module = SimModule(12);
    ASSERT_NE(module, nullptr);
    sim::SimModuleMemory* side = sim::SimBus::Instance().ModuleSideOf(*module);
    ASSERT_NE(side, nullptr);
    side->SetCommandHook([](sim::SimModuleMemory& m, const sim::SimCommand& c) {
        if (c.command == 158)
            m.Module().SetStation(12);
    });
    const int modules = g_pConfiguration->GetModuleCount();
    EnterSerial("14");
    RunJustierung(Path("never.html"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Modul 12 (Quvena8):\nDas Modul antwortet nicht unter der neuen "
                                                "Seriennummer 14.\nEs beh\xE4lt die Seriennummer 12; die "
                                                "Kalibrierung beginnt nicht."});
    EXPECT_EQ(dialogs.saveDialogs, 0);
    EXPECT_EQ(FindModuleBySerial(14), -1);
    ASSERT_GE(FindModuleBySerial(12), 0);
    EXPECT_EQ(Record(12).Header().GetSerialWord(), 12);
    EXPECT_TRUE(Answers(12));
    EXPECT_FALSE(Answers(14));
    {
        std::lock_guard<std::recursive_mutex> lock(module->Mutex());
        EXPECT_EQ(module->Memory().Read16(kHeader + 8), 12);
    }
    EXPECT_FALSE(app->GetDocument()->IsModified());
    prompts.Clear();
    Search();
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), modules);
    EXPECT_TRUE(bench->calib->SwitchesOn().empty());
}

// The start dialog names what it starts, and the strain-gauge calibration's
// source is not offered on the meter's port (both settings default to COM1);
// confirming one port for both is refused.
TEST_F(BenchStartTest, StartDialogHasItsTitleAndNoSourceOnTheMetersPort)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 51);
    ASSERT_EQ(g_GlobalSettings.keithleyComPort, 1);
    ASSERT_EQ(g_GlobalSettings.digistantComPort, 1);
    QString title, meter, source;
    startDialog = [&](QDialog& start) {
        title = start.windowTitle();
        meter = start.findChild<QLineEdit*>(QString::number(IDC_CALSTART_METER_PORT))->text();
        auto* sourceEdit = start.findChild<QLineEdit*>(QString::number(IDC_CALSTART_SOURCE_PORT));
        source = sourceEdit->text();
        EXPECT_TRUE(sourceEdit->isEnabled());
        sourceEdit->setText(QStringLiteral("COM1"));
        start.accept();
        EXPECT_TRUE(start.isVisible());
        start.reject();
    };
    RunJustierung(QString());
    EXPECT_EQ(title, QStringLiteral("Kalibrierung starten"));
    EXPECT_EQ(meter, QStringLiteral("COM1"));
    EXPECT_EQ(source, QString());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Multimeter und Kalibrierquelle brauchen je einen eigenen "
                                                "COM-Port.\nBitte den Anschluss der Kalibrierquelle eingeben."});
    EXPECT_EQ(dialogs.saveDialogs, 0);
}

// A report dialog cancelled where the run still writes its report (under its
// default name in the working folder): the end message names it whole.
TEST_F(BenchStartTest, CancelledReportDialogEndsWithTheReportsWholePath)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 51);
    const QString working = QDir::currentPath();
    QDir().mkpath(Path("work"));
    ASSERT_TRUE(QDir::setCurrent(Path("work")));
    g_nStartMode = 1;
    dialogs.execScripts.push_back([](QDialog& d) {
        QPushButton* verify = d.findChild<QPushButton*>(QStringLiteral("2013"));
        ASSERT_NE(verify, nullptr);
        verify->click();
    });
    view->Button(IDC_CHANNEL_SETTINGS)->click();
    QDir::setCurrent(working);
    const std::string report = Path("work/Ser51_01_03_2026_10_30.html").toStdString();
    EXPECT_EQ(dialogs.saveDialogs, 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Testing Done\nBericht: " + report});
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(report)));
}

// Another module's number is refused in the start dialog, with the message
// the copy and duplicate dialogs give, before anything is sent: the analog
// module 12 cannot take the counter's 22, nor the counter the analog's 12.
struct InUseCase {
    int module;
    const char* other;
};

class BenchStartSerialInUse : public BenchStartTest, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(BenchStartSerialInUse, IsRefusedBeforeAnythingIsSent)
{
    const InUseCase& c = GetParam();
    Start(TestDataQ("/moduledlgs/demo.vdr"), c.module);
    const int modules = g_pConfiguration->GetModuleCount();
    bool stayedOpen = false;
    startDialog = [&](QDialog& start) {
        start.findChild<QLineEdit*>(QString::number(IDC_CALSTART_SERIAL))->setText(QString::fromLatin1(c.other));
        start.accept();
        stayedOpen = start.isVisible();
        start.reject();
    };
    RunJustierung(Path("never.html"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Boxes(), std::vector<std::string>{std::string("Die Seriennummer ") + c.other +
                                                " hat bereits ein anderes Modul der Konfiguration."});
    EXPECT_EQ(dialogs.saveDialogs, 0);
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), modules);
    EXPECT_EQ(Record(12).GetDesignation(), "Quvena8");
    EXPECT_EQ(Record(22).GetDesignation(), "Wembrok8");
    EXPECT_TRUE(Answers(12));
    EXPECT_TRUE(Answers(22));
    sim::SimCcpModule* module = SimModule(c.module);
    ASSERT_NE(module, nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(module->Mutex());
        EXPECT_EQ(module->Memory().Read16(kHeader + 8), c.module) << "nothing written to the module";
    }
    EXPECT_FALSE(app->GetDocument()->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Demo, BenchStartSerialInUse, ::testing::Values(InUseCase{12, "22"}, InUseCase{22, "12"}));

// The demo's counter 22 takes 122 as the device does (the serial word in its
// header; no command 158 for a counter) and answers there only: the record
// follows.
TEST_F(BenchStartTest, CounterTakesItsNewSerialNumber)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 22);
    ASSERT_NE(SimModule(22), nullptr);
    EnterSerial("122");
    RunJustierung(QString()); // the report dialog cancelled
    for (const std::string& box : Boxes())
        EXPECT_EQ(box.find("antwortet nicht"), std::string::npos) << box;
    EXPECT_EQ(FindModuleBySerial(22), -1);
    ASSERT_GE(FindModuleBySerial(122), 0);
    EXPECT_EQ(Record(122).GetDesignation(), "Wembrok8");
    EXPECT_EQ(Record(122).Header().GetSerialWord(), 122);
    EXPECT_TRUE(Answers(122));
    EXPECT_FALSE(Answers(22));
}

} // namespace
