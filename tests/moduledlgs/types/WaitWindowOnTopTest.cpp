// A press into the dialog whose bus work waits for a module lets the window
// manager raise that dialog: the wait window goes back above it, so that the
// user keeps seeing what is waited for and its "Abbrechen". (The offscreen
// platform stacks nothing; the raise is seen as the window's z-order event.)
// A click on the dialog's title bar reaches the window manager only: the
// program sees the raise as the dialog's covered part being exposed.
#include <QEvent>
#include <QExposeEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegion>
#include <QWindow>

#include "SimBus.h"
#include "common/EventLoopHeartbeat.h"
#include "common/PostedClick.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "platform/qt/QtProgressHooks.h"

using namespace moduledlgs_test;

namespace {

class RaiseCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        raises += event->type() == QEvent::ZOrderChange ? 1 : 0;
        return false;
    }
    int raises = 0;
};

enum class Raise { PressIntoDialog, DialogExposed };

class WaitWindowOnTop : public ModuleDlgViewTest, public ::testing::WithParamInterface<Raise> {};

void RaiseDialog(QDialog& dialog, Raise how)
{
    if (how == Raise::PressIntoDialog) {
        PostClick(&dialog);
        return;
    }
    QExposeEvent exposed(QRegion(0, 0, dialog.width(), dialog.height()));
    QCoreApplication::sendEvent(dialog.windowHandle(), &exposed);
}

TEST_P(WaitWindowOnTop, TheWaitingDialogRaisedByTheUserGetsItsWaitWindowBackOnTop)
{
    ASSERT_EQ(sim::SimBus::Instance().ApplyFault("stuck-write-flag:12"), "");
    Select(12);
    platform::QtProgressHooks hooks;
    RaiseCounter counter;
    QProgressDialog* watched = nullptr;
    int raisesBeforePress = -1;
    bool pressed = false;
    EventLoopHeartbeat heartbeat;
    QDialog* dialog = nullptr;
    heartbeat.onBeat = [&] {
        QProgressDialog* wait = hooks.Dialog();
        if (!wait || !wait->isVisible() || !dialog)
            return;
        if (wait != watched) {
            watched = wait;
            wait->installEventFilter(&counter);
        }
        // Once the window names the module's wait: the user raises the dialog.
        if (!pressed && wait->labelText().contains(QStringLiteral("Warten: "))) {
            raisesBeforePress = counter.raises;
            RaiseDialog(*dialog, GetParam());
            pressed = true;
        }
    };
    OpenWith([&](QDialog& d) {
        dialog = &d;
        Button(d, IDC_MODDLG_WRITE)->click();
    });
    ASSERT_TRUE(pressed) << "the wait was never named";
    EXPECT_GT(counter.raises, raisesBeforePress) << "the wait window stayed below the dialog";
}

INSTANTIATE_TEST_SUITE_P(ByPressOrTitleBar, WaitWindowOnTop,
                         ::testing::Values(Raise::PressIntoDialog, Raise::DialogExposed));

} // namespace
