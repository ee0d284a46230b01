// Bus work started from a button ("Einstellungen schreiben" of a module
// dialog, "Lesen" and "Schreiben" of the main window, "Schreiben" and "Lesen"
// of the flow-rate module's characteristics) takes seconds on the
// bus: its progress window stands before the first bus exchange, says what is
// done, takes no press, and the program's event loop runs at least every
// tenth of a second of the program's clock until the work has ended.
#include <QProgressDialog>
#include <QPushButton>

#include "SimBus.h"
#include "common/EventLoopHeartbeat.h"
#include "model/FlowCalibrationBlock.h"
#include "model/GlobalSettings.h"
#include "moduledlgs/CharacteristicDlg.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/SingleSensorModuleDlg.h"
#include "platform/WaitLook.h"
#include "platform/qt/QtProgressHooks.h"

using namespace moduledlgs_test;

namespace {

enum class Work { DialogWrite, MainWrite, MainRead, CharacteristicWrite, CharacteristicRead };

struct Case {
    const char* name;
    Work work;
    const char* title;
    const char* text;
};

constexpr int kFlowRate = 4720;

const Case kCases[] = {
    {"EinstellungenSchreiben", Work::DialogWrite, "Einstellungen schreiben", "Modul 12 (Quvena8) wird geschrieben"},
    {"Schreiben", Work::MainWrite, "Schreiben", "Modul 12 (Quvena8) wird geschrieben"},
    {"Lesen", Work::MainRead, "Lesen", "Modul 12 (Quvena8) wird gelesen"},
    {"KennlinienSchreiben", Work::CharacteristicWrite, "Kennlinien schreiben",
     "Modul 4720 (FlowRate) wird geschrieben"},
    {"KennlinienLesen", Work::CharacteristicRead, "Kennlinien lesen", "Modul 4720 (FlowRate) wird gelesen"},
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
    const bool characteristics =
        GetParam().work == Work::CharacteristicWrite || GetParam().work == Work::CharacteristicRead;
    sim::SimXcpModule* flow = Xcp(kFlowRate);
    ASSERT_NE(flow, nullptr);
    // The module's exchanges so far: answers of the flow-rate module, or
    // contacts of the analog one.
    const auto contacts = [&] { return characteristics ? flow->AnswersSent() : Contacts(*sim12); };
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
    } else {
        Select(12);
    }
    platform::QtProgressHooks hooks;
    int contactsBefore = contacts();
    bool windowBeforeBus = false, windowSeen = false, pressTaken = false;
    QString label;
    EventLoopHeartbeat heartbeat;
    heartbeat.onBeat = [&] {
        QProgressDialog* dialog = hooks.Dialog();
        if (!dialog || !dialog->isVisible())
            return;
        if (!windowSeen)
            windowBeforeBus = contacts() == contactsBefore;
        windowSeen = true;
        label = dialog->labelText();
        if (auto* button = dialog->findChild<QPushButton*>())
            pressTaken = pressTaken || button->isEnabled();
    };
    uint64_t from = 0, to = 0;
    const auto run = [&](const std::function<void()>& press) {
        contactsBefore = contacts();
        from = clock.NowMs();
        press();
        to = clock.NowMs();
    };
    switch (GetParam().work) {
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
        const int button = GetParam().work == Work::CharacteristicWrite ? IDC_CHAR_WRITE : IDC_CHAR_READ;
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
    }
    EXPECT_GT(contacts(), contactsBefore) << "no bus work";
    EXPECT_GT(to - from, platform::ScopedWaitLook::kLongestSilenceMs) << "the work is too short to show anything";
    EXPECT_TRUE(windowBeforeBus);
    EXPECT_EQ(label, QString::fromLatin1(GetParam().title) + QLatin1Char('\n') + QString::fromLatin1(GetParam().text));
    EXPECT_FALSE(pressTaken) << "the work ends whole: no cancel";
    EXPECT_LE(heartbeat.LongestSilenceMs(from, to), platform::ScopedWaitLook::kLongestSilenceMs);
    EXPECT_EQ(hooks.Dialog(), nullptr) << "the window closes with the work";
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
}

INSTANTIATE_TEST_SUITE_P(Buttons, BusWorkAnswers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
