// After "Abbrechen" the program answers until the run's window is gone: the
// early end that follows (the write under way, the switches off, the
// module's configuration written back) lets the event loop run at least every
// tenth of a second of the program's clock, with the window's cancel button
// disabled and its text saying what is being done.
#include <QProgressDialog>
#include <QPushButton>

#include "common/EventLoopHeartbeat.h"
#include "moduledlgs/calibration/BenchKindsFixture.h"
#include "platform/WaitLook.h"
#include "platform/qt/QtProgressHooks.h"

namespace {

struct EarlyEndAnswersKind {
    const char* name;
    const char* setUp;
    int station;
};

const EarlyEndAnswersKind kEarlyEndAnswersKinds[] = {
    {"Analog", "/calibration/bench.vdr", 12},
    {"StrainGauge", "/moduledlgs/demo.vdr", 51},
};

class EarlyEndAnswers : public BenchKindsFixture, public ::testing::WithParamInterface<EarlyEndAnswersKind> {};

TEST_P(EarlyEndAnswers, CancelWhileGoingIntoCalibrationMode)
{
    Start(TestDataQ(GetParam().setUp), GetParam().station);
    platform::QtProgressHooks hooks;
    std::optional<uint64_t> pressedAt, goneAt;
    QStringList texts;
    bool buttonEnabledAfterPress = false;
    EventLoopHeartbeat heartbeat;
    // The press as soon as the window shows that the module goes into
    // calibration mode: the run's first bus work after the report's choice.
    clock.onUiSleep = [&] {
        QProgressDialog* dialog = hooks.Dialog();
        if (!pressedAt) {
            if (dialog && dialog->labelText().contains(QStringLiteral("Kalibriermodus"))) {
                pressedAt = clock.NowMs();
                QObject::connect(dialog, &QObject::destroyed, [&] { goneAt = clock.NowMs(); });
                dialog->findChild<QPushButton*>()->click();
            }
            return;
        }
        // Only the run's window (a check of the modules may follow).
        if (!dialog || goneAt)
            return;
        if (texts.isEmpty() || texts.back() != dialog->labelText())
            texts << dialog->labelText();
        buttonEnabledAfterPress = buttonEnabledAfterPress || dialog->findChild<QPushButton*>()->isEnabled();
    };
    RunJustierung(Path("Bericht.html"));
    clock.onUiSleep = nullptr;
    ASSERT_TRUE(pressedAt.has_value()) << "no window in calibration mode";
    ASSERT_TRUE(goneAt.has_value());
    EXPECT_GT(*goneAt - *pressedAt, platform::ScopedWaitLook::kLongestSilenceMs)
        << "the early end is too short to show anything";
    EXPECT_LE(heartbeat.LongestSilenceMs(*pressedAt, *goneAt), platform::ScopedWaitLook::kLongestSilenceMs);
    EXPECT_FALSE(buttonEnabledAfterPress);
    EXPECT_TRUE(texts.filter(QStringLiteral("Konfiguration des Moduls wird wiederhergestellt")).size() > 0)
        << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EarlyEndAnswers, ::testing::ValuesIn(kEarlyEndAnswersKinds),
                         [](const ::testing::TestParamInfo<EarlyEndAnswersKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
