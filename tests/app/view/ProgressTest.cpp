// Long bus work under the progress window: shown after half a second of
// program time, naming the module, cancelable between modules; start-up shows
// the main window first and checks the bus once.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>

#include "SimBus.h"
#include "SimCcpModule.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "bench/config_bench_data.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "common/CancellingProgress.h"
#include "common/PostedClick.h"
#include "common/RecordingPrompts.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "platform/ProgressHooks.h"
#include "platform/WaitLook.h"
#include "platform/qt/QtProgressHooks.h"
#include "platform/qt/QtText.h"

namespace {

// ----- the progress window itself -----

class QtProgressTest : public ::testing::Test {
protected:
    platform::FakeClock clock;
    platform::ScopedClock scoped{clock};
    platform::QtProgressHooks hooks;
};

TEST_F(QtProgressTest, BusJobShowsItsWindowAtOnceAndNamesTheModule)
{
    platform::ProgressJob job("Module werden gepr\xFC"
                              "ft",
                              10);
    // The first module's exchanges may take seconds: the window stands before them.
    ASSERT_NE(hooks.Dialog(), nullptr);
    EXPECT_TRUE(hooks.Dialog()->isVisible());
    // It takes no key: what the user types goes to his window, kept there
    // until the check has ended; the hooks, not a modality, hold the rest.
    EXPECT_FALSE(hooks.Dialog()->isModal());
    EXPECT_TRUE(hooks.Dialog()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(hooks.Dialog()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(hooks.Dialog()->windowTitle(), QStringLiteral("Morvalink"));
    EXPECT_EQ(hooks.Dialog()->labelText(), QStringLiteral("Module werden gepr\u00FCft\n"));
    EXPECT_TRUE(job.Step(2, "Dobrix32 (1002)"));
    EXPECT_EQ(hooks.Dialog()->labelText(), QStringLiteral("Module werden gepr\u00FCft\n3 von 10: Dobrix32 (1002)"));
    EXPECT_EQ(hooks.Dialog()->value(), 2);
    EXPECT_EQ(hooks.Dialog()->findChild<QPushButton*>()->text(), QStringLiteral("Abbrechen"));
}

// Other work shows its window only once it has lasted half a second.
TEST_F(QtProgressTest, PlainProgressShowsOnlyAfterHalfASecond)
{
    platform::Progress().BeginProgress("Module werden gelesen", 10);
    EXPECT_TRUE(platform::Progress().StepProgress(0, "Dobrix32 (1000)"));
    clock.Advance(platform::QtProgressHooks::kShowAfterMs - 1);
    EXPECT_TRUE(platform::Progress().StepProgress(1, "Dobrix32 (1001)"));
    EXPECT_EQ(hooks.Dialog(), nullptr); // quick work shows no window
    clock.Advance(1);
    EXPECT_TRUE(platform::Progress().StepProgress(2, "Dobrix32 (1002)"));
    ASSERT_NE(hooks.Dialog(), nullptr);
    EXPECT_EQ(hooks.Dialog()->labelText(), QStringLiteral("Module werden gelesen\n3 von 10: Dobrix32 (1002)"));
    platform::Progress().EndProgress();
}

TEST_F(QtProgressTest, CancelStopsEveryFollowingStepUntilTheJobEnds)
{
    {
        platform::ProgressJob job("Module werden gelesen", 5);
        clock.Advance(1000);
        ASSERT_TRUE(job.Step(0, "a"));
        ASSERT_NE(hooks.Dialog(), nullptr);
        hooks.Dialog()->findChild<QPushButton*>()->click();
        EXPECT_FALSE(job.Step(1, "b"));
        {
            // An inner job (the station scan of a search) is cancelled as well.
            platform::ProgressJob inner("CCP-Stationen werden gesucht", 30);
            EXPECT_FALSE(inner.Step(0, "Station 1"));
        }
        EXPECT_FALSE(job.Step(2, "c"));
    }
    EXPECT_EQ(hooks.Dialog(), nullptr);
    platform::ProgressJob next("Module werden geschrieben", 2);
    EXPECT_TRUE(next.Step(0, "a")); // the next job starts afresh
}

// The work after a cancel (an early end writing a module back) takes seconds:
// the window shows at once that it ends and takes no second press.
TEST_F(QtProgressTest, CancelShowsAtOnceThatTheWorkEnds)
{
    platform::Progress().BeginSteps("Kalibrierung Quvena8", 12);
    ASSERT_TRUE(platform::Progress().StepProgress(3, "Bereich 5 V"));
    QProgressDialog* dialog = hooks.Dialog();
    ASSERT_NE(dialog, nullptr);
    auto* button = dialog->findChild<QPushButton*>();
    button->click();
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Kalibrierung Quvena8\nWird abgebrochen \u2026"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(platform::Progress().StepProgress(4, "Bereich 10 V"));
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Kalibrierung Quvena8\nWird abgebrochen \u2026"))
        << "later steps leave the text";
    platform::Progress().EndProgress();
}

TEST_F(QtProgressTest, InnerJobTakesOverTheTextAndTheWindowStays)
{
    platform::ProgressJob outer("Module werden gesucht", 0);
    clock.Advance(1000);
    ASSERT_TRUE(outer.Step(0, "XCP-Module"));
    QProgressDialog* dialog = hooks.Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Module werden gesucht\nXCP-Module"));
    {
        platform::ProgressJob inner("CCP-Stationen werden gesucht", 30);
        ASSERT_TRUE(inner.Step(4, "Station 5"));
        EXPECT_EQ(dialog->labelText(), QStringLiteral("CCP-Stationen werden gesucht\n5 von 30: Station 5"));
    }
    EXPECT_EQ(hooks.Dialog(), dialog);
}

TEST_F(QtProgressTest, CalibrationStepsAreCountedAndEscapeCancels)
{
    platform::Progress().BeginSteps("Kalibrierung Quvena8", 12);
    clock.Advance(1000);
    ASSERT_TRUE(platform::Progress().StepProgress(2, "Bereich \xB1"
                                                     "10 V, Kanal 4"));
    QProgressDialog* dialog = hooks.Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(),
              QStringLiteral("Kalibrierung Quvena8\nSchritt 3 von 12: Bereich \u00B110 V, Kanal 4"));
    EXPECT_TRUE(dialog->isModal());
    // A run takes the keyboard, and its button says that Escape ends it.
    EXPECT_EQ(dialog->findChild<QPushButton*>()->text(), QStringLiteral("Abbrechen (Esc)"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &escape);
    EXPECT_FALSE(platform::Progress().StepProgress(3, "Bereich \xB1"
                                                      "20 V, Kanal 1"))
        << "Escape ends the run as the button does";
    platform::Progress().EndProgress();
    EXPECT_EQ(hooks.Dialog(), nullptr);
}

// A run of up to a quarter of an hour takes the keyboard: a key typed into
// its window by mistake (a space, Enter) does not press its focused button
// and leaves the run going; Escape still ends it.
TEST_F(QtProgressTest, StrayKeyInTheRunWindowDoesNotEndTheRun)
{
    platform::Progress().BeginSteps("Kalibrierung Quvena8", 12);
    ASSERT_TRUE(platform::Progress().StepProgress(0, "Bereich 5 V"));
    QProgressDialog* dialog = hooks.Dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    QCoreApplication::processEvents();
    // Typed where the keyboard is: the window's focused control, else the window.
    const auto type = [dialog](Qt::Key key, const QString& text) {
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(focused, &press);
        QCoreApplication::sendEvent(focused, &release);
    };
    int step = 1;
    for (const auto& [key, text] :
         {std::pair{Qt::Key_Space, QStringLiteral(" ")}, std::pair{Qt::Key_Return, QStringLiteral("\r")},
          std::pair{Qt::Key_Enter, QStringLiteral("\r")}}) {
        type(key, text);
        EXPECT_TRUE(platform::Progress().StepProgress(step++, "Bereich 10 V")) << text.toStdString();
        EXPECT_EQ(dialog->labelText().toStdString(),
                  QStringLiteral("Kalibrierung Quvena8\nSchritt %1 von 12: Bereich 10 V").arg(step).toStdString());
    }
    type(Qt::Key_Escape, QString());
    EXPECT_FALSE(platform::Progress().StepProgress(step, "Bereich 20 V")) << "Escape ends the run";
    platform::Progress().EndProgress();
}

// A calibration run lasts long: its window shows at its first announcement,
// also the work before the first step (no step counted), and is painted then.
TEST_F(QtProgressTest, CalibrationRunShowsItsWindowAtOnce)
{
    platform::Progress().BeginSteps("Kalibrierung Quvena8", 12);
    ASSERT_TRUE(platform::Progress().StepProgress(-1, "Kalibriermodus"));
    QProgressDialog* dialog = hooks.Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Kalibrierung Quvena8\nKalibriermodus"));
    ASSERT_TRUE(platform::Progress().StepProgress(0, "Bereich 5 V"));
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Kalibrierung Quvena8\nSchritt 1 von 12: Bereich 5 V"));
    platform::Progress().EndProgress();
}

TEST_F(QtProgressTest, RunDrivenByTimersLeavesTheOtherWindowsUsable)
{
    platform::Progress().BeginTimedSteps("Automatische Justierung Dobrix8", 4);
    clock.Advance(1000);
    ASSERT_TRUE(platform::Progress().StepProgress(0, "Messpunkt 1"));
    ASSERT_NE(hooks.Dialog(), nullptr);
    EXPECT_FALSE(hooks.Dialog()->isModal());
    EXPECT_EQ(hooks.Dialog()->labelText(),
              QStringLiteral("Automatische Justierung Dobrix8\nSchritt 1 von 4: Messpunkt 1"));
    hooks.Dialog()->findChild<QPushButton*>()->click();
    EXPECT_FALSE(platform::Progress().StepProgress(0, "Messpunkt 1"));
    platform::Progress().EndProgress();
}

// Bus work inside a tick of a run driven by timers (48 switchings of a point
// change) holds the thread: between its commands the window paints and takes
// the press at once, while a press on another window waits as under a modal one.
TEST_F(QtProgressTest, RunDrivenByTimersAnswersInsideItsWork)
{
    QPushButton other(QStringLiteral("Control laden"));
    other.show();
    int otherClicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++otherClicks; });
    platform::Progress().BeginTimedSteps("Automatische Justierung Dobrix8", 4);
    ASSERT_TRUE(platform::Progress().StepProgressInWork(-1, "Kalibriermodus"));
    QProgressDialog* dialog = hooks.Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Automatische Justierung Dobrix8\nKalibriermodus"));
    ASSERT_TRUE(platform::Progress().StepProgress(0, "Messpunkt 1"));
    PostClick(&other);
    PostClick(dialog->findChild<QPushButton*>());
    // A tick's own look leaves the events to the event loop that follows it.
    EXPECT_TRUE(platform::Progress().StepProgress(0, "Messpunkt 1"));
    EXPECT_FALSE(platform::Progress().StepProgressInWork(0, "Messpunkt 1"));
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Automatische Justierung Dobrix8\nWird abgebrochen \u2026"));
    EXPECT_EQ(otherClicks, 0);
    platform::Progress().EndProgress();
    QCoreApplication::processEvents();
    EXPECT_EQ(otherClicks, 0) << "the press on the other window is not replayed later";
}

// A module's exchange of a nested job (a station of the search's scan)
// waits for its answer: meanwhile the window keeps the inner job's step and
// takes the press, which stops the job at its next step.
TEST_F(QtProgressTest, JobAnswersFromInsideItsWaitsWithTheInnermostStep)
{
    platform::ProgressJob outer("Module werden gesucht", 0);
    ASSERT_TRUE(outer.Step(0, "CCP-Module"));
    platform::ProgressJob inner("CCP-Stationen werden gesucht", 30);
    ASSERT_TRUE(inner.Step(4, "Station 5"));
    QProgressDialog* dialog = hooks.Dialog();
    ASSERT_NE(dialog, nullptr);
    platform::SleepMs(250);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("CCP-Stationen werden gesucht\n5 von 30: Station 5"));
    PostClick(dialog->findChild<QPushButton*>());
    // Taken within the longest stretch the look leaves.
    platform::SleepMs(platform::ScopedWaitLook::kLongestSilenceMs);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("CCP-Stationen werden gesucht\nWird abgebrochen \u2026"));
    EXPECT_FALSE(dialog->findChild<QPushButton*>()->isEnabled());
    EXPECT_FALSE(inner.Step(5, "Station 6"));
}

// A command key of the window the work runs for, pressed while the work
// holds the program, runs once the work has ended, from the event loop, and
// waits for a question that opened after the work; the other keys typed
// meanwhile follow it in order.
TEST_F(QtProgressTest, CommandKeyPressedDuringTheWorkRunsAfterIt)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    int saves = 0;
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &window);
    QObject::connect(save, &QShortcut::activated, [&saves] { ++saves; });
    window.show();
    window.activateWindow();
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &window);
    auto press = [edit](Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, key, mods, text));
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
    };
    {
        platform::ProgressJob job("Module werden gepr\xFC"
                                  "ft",
                                  2);
        press(Qt::Key_S, Qt::ControlModifier, QString());
        press(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        ASSERT_TRUE(job.Step(0, "Dobrix8 (27)"));
        ASSERT_TRUE(job.Step(1, "Nastiku16 (31)"));
        EXPECT_EQ(saves, 0); // never inside the work
    }
    EXPECT_EQ(saves, 0); // the work's caller ends first
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("x")); // after the command, as typed

    // A question that opened after the work is answered first.
    window.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &window);
    {
        platform::ProgressJob job("Module werden gepr\xFC"
                                  "ft",
                                  1);
        press(Qt::Key_S, Qt::ControlModifier, QString());
        ASSERT_TRUE(job.Step(0, "Dobrix8 (27)"));
    }
    QDialog question(&window);
    question.setModal(true);
    question.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, 1);
    question.hide();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, 2);
}

// ----- bus jobs, cancelled between modules -----

class BusProgressTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        ASSERT_TRUE(QFile::copy(TestDataQ("/sparse_fixture.vdr"), Path("cfg/demo.vdr")));
    }
    void TearDown() override
    {
        AppTest::TearDown();
        ResetTestWorld();
    }
    void SetUpBus(const std::string& value)
    {
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    }
    void StartOnDemo()
    {
        SetUpBus("vectorxl:sim=" + Path("cfg/demo.vdr").toStdString());
        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << Path("cfg/demo.vdr");
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* { return view = new CTAV_KonfigView(a); };
        Start(std::move(options));
        ASSERT_EQ(appconfig::ModuleCount(), 3);
    }
    std::vector<int> FoundFlags()
    {
        std::vector<int> flags;
        for (int i = 0; i < appconfig::ModuleCount(); ++i)
            flags.push_back(appconfig::Module(i)->IsFoundOnBus());
        return flags;
    }

    platform::FakeClock clock;
    platform::ScopedClock scoped{clock};
    CTAV_KonfigView* view = nullptr;
};

TEST_F(BusProgressTest, CancelledCheckLeavesTheRemainingModulesAsTheyWere)
{
    StartOnDemo();
    for (int i = 0; i < 3; ++i)
        appconfig::Module(i)->SetFoundOnBus(0);
    CancellingProgress progress("Module werden gepr\xFC"
                                "ft",
                                1);
    view->OnUpdateModules();
    EXPECT_EQ(FoundFlags(), (std::vector<int>{1, 0, 0}));
    ASSERT_EQ(progress.steps.size(), 1u);
    EXPECT_NE(progress.steps[0].find(appconfig::Module(0)->GetSerialNumberText()), std::string::npos);
}

TEST_F(BusProgressTest, CancelledWriteAllWritesOnlyTheModulesBefore)
{
    StartOnDemo();
    std::map<uint16_t, int> writes;
    for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
        m->SetWriteHook([&writes](sim::SimCcpModule& s, uint32_t, uint32_t) { ++writes[s.Config().station]; });
    view->Grid()->MoveToRow(0);
    CancellingProgress progress("Module werden geschrieben", 1);
    view->OnWriteAll();
    const auto first = static_cast<uint16_t>(appconfig::Module(0)->GetSerialNumber());
    for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
        EXPECT_EQ(writes[m->Config().station] > 0, m->Config().station == first) << m->Config().station;
}

TEST_F(BusProgressTest, EveryLongJobReportsItsModulesAndStopsOnCancel)
{
    StartOnDemo();
    view->Grid()->MoveToRow(0);
    struct Job {
        const char* title;
        std::function<void()> run;
    };
    const Job jobs[] = {{"Module werden gelesen", [this] { view->OnReadAll(); }},
                        {"CCP-Stationen werden gesucht", [this] { view->OnSearch(); }}};
    for (const Job& job : jobs) {
        CancellingProgress progress(job.title, 1);
        job.run();
        EXPECT_EQ(std::count(progress.titles.begin(), progress.titles.end(), job.title), 1) << job.title;
        EXPECT_EQ(progress.steps.size(), 1u) << job.title; // the step before the cancel only
    }
}

// ----- start-up -----

class WatchingProgress : public platform::QtProgressHooks {
public:
    void BeginProgress(const std::string& title, int total) override
    {
        titles.push_back(title);
        QtProgressHooks::BeginProgress(title, total);
    }
    bool StepProgress(int index, const std::string& text) override
    {
        const bool go = QtProgressHooks::StepProgress(index, text);
        ++steps;
        CMainFrame* frame = theApp ? theApp->GetMainFrame() : nullptr;
        stepsWithWindow += frame && frame->isVisible() ? 1 : 0;
        if (Dialog() && Dialog()->isVisible()) {
            ++stepsWithDialog;
            lastLabel = Dialog()->labelText();
        }
        return go;
    }
    std::vector<std::string> titles;
    int steps = 0;
    int stepsWithWindow = 0;
    int stepsWithDialog = 0;
    QString lastLabel;
};

TEST_F(BusProgressTest, StartWindowFirstThenOneCheckUnderTheProgressWindow)
{
    // Forty modules that do not answer: each costs its full pause on the (fake) clock.
    const QString path = Path("cfg/many.vdr");
    QByteArray text = QByteArray::fromStdString(GenerateConfigurationText(40));
    text.replace("TIME_OUT = 10\r\n", "TIME_OUT = 100\r\n");
    WriteFile(path, text);
    SetUpBus("vectorxl");
    WatchingProgress progress;
    AppStartOptions options = Options();
    options.showWindow = true;
    options.arguments << QStringLiteral("-i") << path;
    options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* { return view = new CTAV_KonfigView(a); };
    Start(std::move(options));
    ASSERT_EQ(appconfig::ModuleCount(), 40);
    EXPECT_EQ(std::count(progress.titles.begin(), progress.titles.end(),
                         "Module werden gepr\xFC"
                         "ft"),
              1);
    EXPECT_EQ(progress.stepsWithWindow, progress.steps);
    EXPECT_GT(progress.stepsWithDialog, 0);
    EXPECT_TRUE(progress.lastLabel.contains(QStringLiteral("Dobrix32"))) << progress.lastLabel.toStdString();
    EXPECT_EQ(progress.Dialog(), nullptr); // closed when the check is done
    app->GetMainFrame()->hide();
}

// ----- the search's result -----

// Counts the running jobs; the prompts note how many ran when a box showed.
class DepthProgress : public platform::IProgressHooks {
public:
    void BeginProgress(const std::string&, int) override { ++depth; }
    bool StepProgress(int, const std::string&) override { return true; }
    void EndProgress() override { --depth; }
    int depth = 0;

private:
    platform::ScopedProgressHooks m_installed{*this};
};

class DepthPrompts : public platform::RecordingPrompts {
public:
    explicit DepthPrompts(const DepthProgress& progress) : m_progress(progress) {}
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override
    {
        depthAtBox.push_back(m_progress.depth);
        return RecordingPrompts::MessageBox(text, caption, type);
    }
    std::vector<int> depthAtBox;

private:
    const DepthProgress& m_progress;
};

TEST_F(BusProgressTest, SearchResultShowsAfterTheProgressWindowClosed)
{
    // No module answers: the search ends with its "nothing found" box.
    SetUpBus("vectorxl");
    AppStartOptions options = Options();
    options.arguments << QStringLiteral("-i") << Path("cfg/demo.vdr");
    options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* { return view = new CTAV_KonfigView(a); };
    Start(std::move(options));
    DepthProgress progress;
    DepthPrompts boxes(progress);
    view->OnSearch();
    ASSERT_FALSE(boxes.depthAtBox.empty());
    EXPECT_EQ(boxes.depthAtBox.back(), 0);
    EXPECT_EQ(progress.depth, 0);
}

} // namespace
