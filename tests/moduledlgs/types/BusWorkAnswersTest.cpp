// Bus work started from a button ("Einstellungen schreiben" of a module
// dialog, "Lesen" and "Schreiben" of the main window) takes seconds on the
// bus: its progress window stands before the first bus exchange, says what is
// done, takes no press, and the program's event loop runs at least every
// tenth of a second of the program's clock until the work has ended.
#include <QProgressDialog>
#include <QPushButton>

#include "common/EventLoopHeartbeat.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "platform/WaitLook.h"
#include "platform/qt/QtProgressHooks.h"

using namespace moduledlgs_test;

namespace {

enum class Work { DialogWrite, MainWrite, MainRead };

struct Case {
    const char* name;
    Work work;
    const char* title;
    const char* text;
};

const Case kCases[] = {
    {"EinstellungenSchreiben", Work::DialogWrite, "Einstellungen schreiben", "Modul 12 (Quvena8) wird geschrieben"},
    {"Schreiben", Work::MainWrite, "Schreiben", "Modul 12 (Quvena8) wird geschrieben"},
    {"Lesen", Work::MainRead, "Lesen", "Modul 12 (Quvena8) wird gelesen"},
};

class BusWorkAnswers : public ModuleDlgViewTest, public ::testing::WithParamInterface<Case> {};

TEST_P(BusWorkAnswers, WindowFirstAndTheProgramAnswersThroughout)
{
    Select(12);
    platform::QtProgressHooks hooks;
    const int contactsBefore = Contacts(*sim12);
    bool windowBeforeBus = false, windowSeen = false, pressTaken = false;
    QString label;
    EventLoopHeartbeat heartbeat;
    heartbeat.onBeat = [&] {
        QProgressDialog* dialog = hooks.Dialog();
        if (!dialog || !dialog->isVisible())
            return;
        if (!windowSeen)
            windowBeforeBus = Contacts(*sim12) == contactsBefore;
        windowSeen = true;
        label = dialog->labelText();
        if (auto* button = dialog->findChild<QPushButton*>())
            pressTaken = pressTaken || button->isEnabled();
    };
    uint64_t from = 0, to = 0;
    const auto run = [&](const std::function<void()>& press) {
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
    }
    EXPECT_GT(Contacts(*sim12), contactsBefore) << "no bus work";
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
