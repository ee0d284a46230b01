// Bus work started from a button ("Einstellungen schreiben" of a module
// dialog, the bus buttons of the main window, "Schreiben" and "Lesen" of the
// flow-rate module's characteristics, "Übernehmen und Schließen" and
// "Übernehmen" of the module parameters) takes seconds on the bus: its
// progress window stands before the first bus exchange and says what is
// done, and the program's event loop runs at least every tenth of a second of
// the program's clock until the work has ended. Work that ends whole takes no
// press; "Schreiben", "Lesen" and "Einstellungen schreiben" of one module take
// "Abbrechen" for their waits, and a job over all modules takes it from inside
// the first module's exchanges and does no further module.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>

#include "SimBus.h"
#include "app/ModuleParamDlg.h"
#include "common/EventLoopHeartbeat.h"
#include "common/PostedClick.h"
#include "model/FlowCalibrationBlock.h"
#include "model/GlobalSettings.h"
#include "moduledlgs/CharacteristicDlg.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/SingleSensorModuleDlg.h"
#include "moduledlgs/ThermoModuleDlg.h"
#include "moduledlgs/ThermoServiceDlg.h"
#include "platform/WaitLook.h"
#include "platform/qt/QtProgressHooks.h"
#include "platform/qt/QtText.h"
#include "widgets/DialogControls.h"

using namespace moduledlgs_test;

namespace {

enum class Work {
    DialogWrite,
    MainWrite,
    MainRead,
    CharacteristicWrite,
    CharacteristicRead,
    ParametersOk,
    ParametersApply,
    Search,
    ReadAll,
    WriteAll,
    UpdateModules,
    ThermoLoadControl,
    ThermoInit,
    ThermoAdjustWindow
};

struct Case {
    const char* name;
    Work work;
    const char* title;
    // What the window says first; nullptr: a job over all modules, which
    // names each module as it comes to it.
    const char* text;
    // A one-module job whose wait takes "Abbrechen".
    bool cancellable = false;
};

constexpr int kFlowRate = 4720;
constexpr int kThermo = 27;

const Case kCases[] = {
    {"EinstellungenSchreiben", Work::DialogWrite, "Einstellungen schreiben", "Modul 12 (Quvena8) wird geschrieben",
     true},
    {"Schreiben", Work::MainWrite, "Schreiben", "Modul 12 (Quvena8) wird geschrieben", true},
    {"Lesen", Work::MainRead, "Lesen", "Modul 12 (Quvena8) wird gelesen", true},
    {"KennlinienSchreiben", Work::CharacteristicWrite, "Kennlinien schreiben", "Modul 4720 (FlowRate) wird geschrieben",
     true},
    {"KennlinienLesen", Work::CharacteristicRead, "Kennlinien lesen", "Modul 4720 (FlowRate) wird gelesen"},
    {"ModuleinstellungenOk", Work::ParametersOk,
     "\xDC"
     "bernehmen und Schlie\xDF"
     "en",
     "Modul 4720 (FlowRate): Modulparameter werden \xFC"
     "bernommen",
     true},
    {"ModuleinstellungenUebernehmen", Work::ParametersApply,
     "\xDC"
     "bernehmen",
     "Modul 4720 (FlowRate): Modulparameter werden \xFC"
     "bernommen",
     true},
    {"Suchen", Work::Search, "Module werden gesucht", nullptr},
    {"AlleLesen", Work::ReadAll, "Module werden gelesen", nullptr},
    {"AlleSchreiben", Work::WriteAll, "Module werden geschrieben", nullptr},
    {"UpdateModule", Work::UpdateModules,
     "Module werden gepr\xFC"
     "ft",
     nullptr},
    {"ControlLaden", Work::ThermoLoadControl, "Control laden", "Modul 27 (Dobrix8): Kontrolldaten werden gelesen"},
    {"InitEeCtl", Work::ThermoInit, "INIT EE+CTL",
     "Modul 27 (Dobrix8): EEPROM wird gel\xF6"
     "scht und mit Kontrolldaten beschrieben"},
    {"AutomatikjustierungNeuesFenster", Work::ThermoAdjustWindow, "Automatikjustierung",
     "Modul 27 (Dobrix8) wird gelesen"},
};

// CONNECT commands on the first-family modules' bus so far.
int CcpContacts()
{
    int sum = 0;
    for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
        sum += Contacts(*m);
    return sum;
}

// The program's progress window, noting which steps its jobs were let start.
class StepRecordingHooks : public platform::QtProgressHooks {
public:
    bool StepProgress(int index, const std::string& text) override
    {
        const bool go = QtProgressHooks::StepProgress(index, text);
        started += go ? 1 : 0;
        return go;
    }
    int started = 0;
};

sim::SimXcpModule* Xcp(int serial)
{
    for (sim::SimXcpModule* m : sim::SimBus::Instance().XcpModules())
        if (m->Config().serial == static_cast<uint32_t>(serial))
            return m;
    return nullptr;
}

class BusWorkAnswers : public ModuleDlgViewTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override
    {
        g_nStartMode = 0;
        ModuleDlgViewTest::TearDown();
    }
};

TEST_P(BusWorkAnswers, WindowFirstAndTheProgramAnswersThroughout)
{
    const Work work = GetParam().work;
    const bool characteristics = work == Work::CharacteristicWrite || work == Work::CharacteristicRead;
    const bool parameters = work == Work::ParametersOk || work == Work::ParametersApply;
    const bool thermo = work == Work::ThermoLoadControl || work == Work::ThermoInit || work == Work::ThermoAdjustWindow;
    const bool allModules = GetParam().text == nullptr;
    sim::SimXcpModule* flow = Xcp(kFlowRate);
    ASSERT_NE(flow, nullptr);
    // The module's exchanges so far: answers of the flow-rate module, or
    // contacts of the first-family ones.
    const auto contacts = [&] {
        if (characteristics || parameters)
            return flow->AnswersSent();
        return CcpContacts();
    };
    if (characteristics) {
        // The characteristics' editor opens from the module dialog's "Justierung".
        g_nStartMode = 1;
        RegisterCharacteristicEditors();
        std::vector<uint8_t> block(flowblock::kBlockSize, 0);
        EncodeFlowCalibrationRecord(block.data(), 0, "SerNr\tEIGEN\n", {{0.5f, 1}, {0.75f, 2}});
        ASSERT_TRUE(flow->Write(sim::SimXcpModule::kCalPara, block.data(), block.size()));
        // A busy bus: the block's many exchanges take seconds.
        flow->Faults().answerDelayMs = 10;
        Select(kFlowRate);
    } else if (parameters) {
        Select(kFlowRate);
    } else if (thermo) {
        // The service dialog opens from the thermocouple dialog's "Justierung".
        g_nStartMode = 1;
        Select(kThermo);
        // A busy bus: the control data's exchanges take seconds.
        Sim(kThermo)->Faults().answerDelayMs = 10;
    } else {
        Select(12);
    }
    if (allModules) {
        // A busy bus: every module's exchanges take their time.
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            m->Faults().answerDelayMs = 10;
    }
    StepRecordingHooks hooks;
    int contactsBefore = contacts();
    int startedAtPress = 0;
    bool windowBeforeBus = false, windowSeen = false, pressTaken = false, pressed = false, running = false;
    QString firstLabel, label, labelAfterPress;
    QStringList labels;
    EventLoopHeartbeat heartbeat;
    heartbeat.onBeat = [&] {
        QProgressDialog* dialog = hooks.Dialog();
        // Only what the button starts (the check after a dialog closes is bus work of its own).
        if (!running || !dialog || !dialog->isVisible())
            return;
        if (!windowSeen) {
            windowBeforeBus = contacts() == contactsBefore;
            firstLabel = dialog->labelText();
        }
        windowSeen = true;
        label = dialog->labelText();
        if (!labels.contains(label))
            labels.append(label);
        if (pressed && labelAfterPress.isEmpty())
            labelAfterPress = label;
        auto* button = dialog->findChild<QPushButton*>();
        if (button)
            pressTaken = pressTaken || button->isEnabled();
        // "Abbrechen" while the first module is at work.
        if (allModules && !pressed && button && button->isEnabled() && contacts() > contactsBefore) {
            startedAtPress = hooks.started;
            PostClick(button);
            pressed = true;
        }
    };
    uint64_t from = 0, to = 0;
    const auto run = [&](const std::function<void()>& press) {
        contactsBefore = contacts();
        hooks.started = 0;
        from = clock.NowMs();
        running = true;
        press();
        running = false;
        to = clock.NowMs();
    };
    const auto openParameters = [&](int button) {
        dialogs.execScripts.push_back([&, button](QDialog& d) {
            ASSERT_NE(qobject_cast<CModuleParamDlg*>(&d), nullptr);
            run([&] { Button(d, button)->click(); });
            if (d.isVisible())
                d.reject();
        });
        view->Button(IDC_MODULE_SETTINGS)->click();
        EXPECT_TRUE(dialogs.execScripts.empty()) << "the dialog did not open";
    };
    switch (work) {
    case Work::DialogWrite:
        OpenWith([&](QDialog& d) { run([&] { Button(d, IDC_MODDLG_WRITE)->click(); }); });
        break;
    case Work::MainWrite:
        run([&] { view->Button(IDC_WRITE)->click(); });
        break;
    case Work::MainRead:
        run([&] { view->Button(IDC_READ)->click(); });
        break;
    case Work::CharacteristicWrite:
    case Work::CharacteristicRead: {
        const int button = work == Work::CharacteristicWrite ? IDC_CHAR_WRITE : IDC_CHAR_READ;
        dialogs.execScripts.push_back([&](QDialog& d) { Button(d, IDC_SINGLE_ADJUST)->click(); });
        dialogs.execScripts.push_back([&, button](QDialog& d) {
            ASSERT_NE(qobject_cast<CCharacteristicDlg*>(&d), nullptr);
            // Only what the button starts: the editor's own first read is over.
            windowSeen = false;
            run([&] { Button(d, button)->click(); });
        });
        view->Button(IDC_CHANNEL_SETTINGS)->click();
        EXPECT_TRUE(dialogs.execScripts.empty()) << "the editor did not open";
        break;
    }
    case Work::ParametersOk:
        openParameters(kIdOk);
        break;
    case Work::ParametersApply:
        openParameters(CModuleParamDlg::IDC_PARAM_APPLY);
        break;
    case Work::Search:
        run([&] { view->Button(IDC_SEARCH)->click(); });
        break;
    case Work::ReadAll:
        run([&] { view->Button(IDC_READ_ALL)->click(); });
        break;
    case Work::WriteAll:
        run([&] { view->Button(IDC_WRITE_ALL)->click(); });
        break;
    case Work::UpdateModules:
        run([&] { view->Button(IDC_UPDATE_MODULES)->click(); });
        break;
    case Work::ThermoLoadControl:
    case Work::ThermoInit:
    case Work::ThermoAdjustWindow: {
        const int button = work == Work::ThermoLoadControl ? IDC_TS_LOAD_CONTROL
                           : work == Work::ThermoInit      ? IDC_TS_INIT
                                                           : IDC_TS_AUTO_WINDOW;
        dialogs.execScripts.push_back([&](QDialog& d) { Button(d, IDC_THERMO_SERVICE)->click(); });
        dialogs.execScripts.push_back([&, button](QDialog& d) {
            auto* service = qobject_cast<CThermoServiceDlg*>(&d);
            ASSERT_NE(service, nullptr);
            // The control data read at the opening: INIT may write them.
            service->Tick(CThermoService::kTimerOpening);
            windowSeen = false;
            if (button == IDC_TS_AUTO_WINDOW)
                dialogs.execScripts.push_back([](QDialog&) {});
            run([&] { Button(d, button)->click(); });
        });
        view->Button(IDC_CHANNEL_SETTINGS)->click();
        EXPECT_TRUE(dialogs.execScripts.empty()) << "a dialog did not open";
        break;
    }
    }
    EXPECT_GT(contacts(), contactsBefore) << "no bus work";
    // A job over all modules ends at the press.
    if (!allModules) {
        EXPECT_GT(to - from, platform::ScopedWaitLook::kLongestSilenceMs) << "the work is too short to show anything";
    }
    EXPECT_TRUE(windowBeforeBus);
    EXPECT_LE(heartbeat.LongestSilenceMs(from, to), platform::ScopedWaitLook::kLongestSilenceMs);
    EXPECT_EQ(hooks.Dialog(), nullptr) << "the window closes with the work";
    const QString title = platform::ToQString(GetParam().title);
    if (!allModules) {
        const QString said = title + QLatin1Char('\n') + platform::ToQString(GetParam().text);
        if (GetParam().cancellable) {
            // A write or read of one module may wait on its flag for seconds:
            // it names the module first and takes "Abbrechen" as a run over all does.
            EXPECT_EQ(firstLabel, title + QLatin1Char('\n'));
            EXPECT_TRUE(labels.contains(said)) << labels.join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(pressTaken) << "the wait takes \"Abbrechen\"";
        } else {
            EXPECT_EQ(label, said);
            EXPECT_FALSE(pressTaken) << "the work ends whole: no cancel";
        }
        // Only the question before the work.
        for (const auto& box : prompts.Boxes())
            EXPECT_EQ(box.text, "Sicher ?");
        return;
    }
    EXPECT_EQ(firstLabel, title + QLatin1Char('\n'));
    ASSERT_TRUE(pressed) << "the window took no press during the first module's work";
    EXPECT_TRUE(labelAfterPress.endsWith(QStringLiteral("Wird abgebrochen \u2026"))) << labelAfterPress.toStdString();
    // The module at work when the press came ends its exchange; no other is begun.
    // Taken during the first module's (or station's) exchanges: no step starts after it.
    EXPECT_LE(startedAtPress, 1);
    EXPECT_EQ(hooks.started, startedAtPress);
}

INSTANTIATE_TEST_SUITE_P(Buttons, BusWorkAnswers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
