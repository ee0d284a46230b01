// The adjustment dialog as the operator uses it: modal through the
// application's dialogs, its timer periods, its grids, a bad COM field and
// closing it in the middle of a run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/AppTestSupport.h"
#include "calibration/runs/ProgressProbe.h"
#include "calibration/thermo/ThermoAutoAdjustFixture.h"
#include "common/PicturesForALook.h"
#include "grid/CellGrid.h"
#include "moduledlgs/ThermoAutoAdjustDlg.h"
#include "moduledlgs/ThermoServiceDlg.h"
#include "widgets/DialogControls.h"

namespace {

// Drives the adjustment dialog as an operator would, without real waiting. A test queues a script
// before it calls DoModal; the fake application dialogs run the script on the opened dialog, where
// it clicks buttons, advances the fake clock and calls OnTimer1 itself. The dialog's timer period
// shows how far a run has come, and 0 means that none is active. Once DoModal has returned, the
// tests look at the simulated module, the source and the message boxes to see what the run left
// behind.
template <class W> W* Item(QDialog& dialog, int id)
{
    return qobject_cast<W*>(FindDialogItem(&dialog, id));
}

class ThermoAdjustDialog : public ThermoAdjustFixture {
protected:
    void SetUp() override
    {
        ThermoAdjustFixture::SetUp();
        // The application keeps a pointer to this member, so TearDown has to take it back before
        // the fixture is destroyed.
        SetAppDialogs(&dialogs);
        AddThermo("Dobrix8L");
        // Answers the file dialog that asks where to save a finished run's HTML report.
        dialogs.saveNames.push_back(QString::fromStdString(m_dir + "/dialog.html"));
    }
    void TearDown() override
    {
        SetAppDialogs(nullptr);
        ThermoAdjustFixture::TearDown();
    }

    // Ticks timer 1 as Qt would, in fake time.
    static int Tick(CThermoAutoAdjustDlg& dlg, platform::FakeClock& clock, int maxTicks = 5000)
    {
        int ticks = 0;
        // A run ends by setting its period to 0. The cap on the ticks turns a run that never ends
        // into a failed check instead of a hanging test.
        while (dlg.TimerPeriod() > 0 && ticks < maxTicks) {
            // The clock moves before the tick, so that the run finds its requested wait already
            // over when OnTimer1 looks at the time.
            clock.Advance(static_cast<uint64_t>(dlg.TimerPeriod()));
            dlg.OnTimer1();
            ++ticks;
        }
        return ticks;
    }

    // Row -1 is the heading line, rows from 0 hold the data. The text stays empty if the grid
    // supplies none.
    static QString Cell(CCellGrid* grid, int col, int row)
    {
        QString text;
        grid->GetCellText(col, row, &text);
        return text;
    }

    FakeAppDialogs dialogs;
};

TEST_F(ThermoAdjustDialog, RunsModallyWithTheRequestedTimerPeriods)
{
    CThermoAutoAdjustDlg dlg(kSourceCom);
    bool ran = false;
    dialogs.execScripts.push_back([&](QDialog& d) {
        ran = true;
        EXPECT_EQ(Item<QLabel>(d, IDC_AUTO_SERIAL)->text(), QStringLiteral("5"));
        EXPECT_EQ(Item<QLineEdit>(d, IDC_AUTO_COM)->text(), QStringLiteral("COM2"));
        EXPECT_TRUE(Item<QCheckBox>(d, IDC_AUTO_LEMO)->isChecked());
        EXPECT_FALSE(Item<QCheckBox>(d, IDC_AUTO_COMPATIBILITY)->isEnabled());
        auto* start = Item<QPushButton>(d, IDC_AUTO_START);
        ASSERT_TRUE(start->isEnabled());
        start->click();
        EXPECT_FALSE(start->isEnabled());
        // The periods follow the run's states: 100 ms to the first tick, which sets the point and
        // asks for 5000 ms of "Delay"; the tick after that begins "Messung" at 1000 ms.
        EXPECT_EQ(dlg.TimerPeriod(), 100);
        clock.Advance(100);
        dlg.OnTimer1();
        EXPECT_EQ(dlg.TimerPeriod(), 5000);
        EXPECT_EQ(Item<QLabel>(d, IDC_AUTO_STATE)->text(), QStringLiteral("Delay"));
        clock.Advance(5000);
        dlg.OnTimer1();
        EXPECT_EQ(dlg.TimerPeriod(), 1000);
        EXPECT_EQ(Item<QLabel>(d, IDC_AUTO_STATE)->text(), QStringLiteral("Messung"));
        EXPECT_EQ(Cell(dlg.PointGrid(), 0, 0), QStringLiteral("1"));
        // Takes the run from the first point's measurement to its end.
        Tick(dlg, clock);
        EXPECT_EQ(Item<QLabel>(d, IDC_AUTO_RESULT)->text(), QStringLiteral("OK"));
        EXPECT_TRUE(start->isEnabled());
        // The headings change with the content: "Offset" and "Güte Q" stand here because the fit
        // is done; before that the same columns are headed "ADC" and "Diff 1/100".
        EXPECT_EQ(Cell(dlg.ChannelGrid(), 0, -1), QStringLiteral("Offset"));
        EXPECT_EQ(Cell(dlg.ChannelGrid(), 3, -1), QString::fromUtf8("Güte Q"));
        // Rows count from 0, so row 5 is the sixth point.
        EXPECT_EQ(Cell(dlg.PointGrid(), 1, 5), QStringLiteral("1000.0"));
        EXPECT_TRUE(SaveGrab(d, QStringLiteral("auto_adjust_done.png")));
        Item<QPushButton>(d, IDC_AUTO_CLOSE)->click();
    });
    // Closing the window gives Rejected even after a run that ended "OK", so success has to be
    // read from the result field and from the module, not from this value.
    EXPECT_EQ(dlg.DoModal(index, 8, false), QDialog::Rejected);
    EXPECT_TRUE(ran);
    for (uint32_t period : dlg.RequestedPeriods())
        EXPECT_TRUE(period == 100 || period == 1000 || period == 5000) << period;
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    EXPECT_FALSE(g_DigistantCalibrator.IsOpen());
    EXPECT_EQ(dialogs.saveDialogs, 1);
    EXPECT_EQ(dialogs.lastSuffix, QStringLiteral("html"));
}

TEST_F(ThermoAdjustDialog, BadComFieldStopsBeforeAnythingReachesModuleOrSource)
{
    for (const char* text : {"COMX", "COM-3"}) {
        // Each pass expects exactly one box, so the one from the pass before must go first.
        prompts.Clear();
        CThermoAutoAdjustDlg dlg(kSourceCom);
        dialogs.execScripts.push_back([&](QDialog& d) {
            Item<QLineEdit>(d, IDC_AUTO_COM)->setText(QString::fromLatin1(text));
            Item<QPushButton>(d, IDC_AUTO_START)->click();
            // The period is still 0 after the click: the run was refused before its first tick was
            // ever requested.
            EXPECT_EQ(dlg.TimerPeriod(), 0);
            EXPECT_EQ(Item<QLabel>(d, IDC_AUTO_RESULT)->text(), QStringLiteral("Abbruch"));
        });
        dlg.DoModal(index, 8, false);
        ASSERT_EQ(BoxTexts().size(), 1u) << text;
        EXPECT_EQ(BoxTexts()[0], platform::LoadStringResource(61395));
    }
    EXPECT_EQ(thermo->Measurements(), 0);
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    EXPECT_TRUE(source.Commands().empty());
}

TEST_F(ThermoAdjustDialog, ClosingInTheMiddleStopsTheRun)
{
    CThermoAutoAdjustDlg dlg(kSourceCom);
    dialogs.execScripts.push_back([&](QDialog& d) {
        Item<QPushButton>(d, IDC_AUTO_START)->click();
        // The first two ticks use up the 100 ms start and the 5000 ms delay, so the last two fall
        // after the first point's measurement has begun.
        for (int i = 0; i < 4; ++i) {
            clock.Advance(static_cast<uint64_t>(dlg.TimerPeriod()));
            dlg.OnTimer1();
        }
        // The run must still be active here, or the checks after the close would prove nothing.
        ASSERT_GT(dlg.TimerPeriod(), 0);
        Item<QPushButton>(d, IDC_AUTO_CLOSE)->click();
        EXPECT_EQ(dlg.TimerPeriod(), 0);
        EXPECT_FALSE(dlg.Engine().Running());
    });
    EXPECT_EQ(dlg.DoModal(index, 8, false), QDialog::Rejected);
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
}

// "Abbrechen" during a point's five seconds of delay is taken by the run's
// look at its window a tenth of a second later, not at the next tick; a
// close that arrives while a tick works waits.
TEST_F(ThermoAdjustDialog, CancelIsTakenBetweenTheTicksAndACloseWaitsForTheTick)
{
    CThermoAutoAdjustDlg dlg(kSourceCom);
    InWorkProbe probe;
    probe.once = true;
    dialogs.execScripts.push_back([&](QDialog& d) {
        Item<QPushButton>(d, IDC_AUTO_START)->click();
        // Two periods are at work: TimerPeriod is the wait the run asked for, TickPeriod the
        // shorter interval at which the dialog really looks in, so that a cancel need not sit out
        // a long delay.
        EXPECT_EQ(dlg.TickPeriod(), static_cast<int>(CThermoAutoAdjust::kTickMs));
        // Tries both ways out of the dialog while the tick is still working. If either took effect
        // at once, the dialog would end underneath the run that is using it.
        probe.inWork = [&d] {
            d.close();
            d.reject();
        };
        clock.Advance(static_cast<uint64_t>(dlg.TimerPeriod()));
        dlg.OnTimer1();
        // The probe drops the function once it has run, so an empty one shows that the close did
        // arrive during the tick.
        EXPECT_FALSE(probe.inWork) << "the window did not answer while the source was set";
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(dlg.TimerPeriod(), 5000);
        probe.cancelRequested = true;
        // Only 100 of the 5000 ms go by, so the delay is not over and the run can stop here only
        // because of the cancel.
        clock.Advance(100);
        dlg.OnTimer1();
        EXPECT_FALSE(dlg.Engine().Running());
        EXPECT_EQ(dlg.TimerPeriod(), 0);
        EXPECT_EQ(dlg.TickPeriod(), 0);
        EXPECT_EQ(Item<QLabel>(d, IDC_AUTO_RESULT)->text(), QStringLiteral("Abbruch"));
        Item<QPushButton>(d, IDC_AUTO_CLOSE)->click();
    });
    dlg.DoModal(index, 8, false);
    EXPECT_TRUE(probe.cancelled);
    EXPECT_EQ(thermo->Measurements(), 0);
    EXPECT_EQ(probe.open, 0);
}

// The adjustment ended early in its window, by a module that falls silent
// at the second point or by "Abbrechen" (at the first and third point, and
// on a tick while the first is measured): one message at most, none on a
// cancel, and nothing programmed into the module.
struct AdjustEarlyEnd {
    const char* name;
    // The module stops answering from the second point on.
    bool silentModule;
    int cancelAt;        // step (from 0), -1: none
    bool whileMeasuring; // or once the first point's measurement runs
};

class ThermoAdjustDialogEarlyEnd : public ThermoAdjustDialog, public ::testing::WithParamInterface<AdjustEarlyEnd> {};

TEST_P(ThermoAdjustDialogEarlyEnd, ShowsOneMessageAtMostAndProgramsNothing)
{
    CThermoAutoAdjustDlg dlg(kSourceCom);
    // Steps count from 0, so a cancelAt of 2 presses "Abbrechen" at the third point; -1 leaves the
    // press to pressWhen or to nobody.
    ProgressProbe probe(GetParam().cancelAt);
    if (GetParam().whileMeasuring)
        probe.pressWhen = [this] { return thermo->Measurements() > 0; };
    if (GetParam().silentModule) {
        // Step 1 is the second point, so the first one is still measured normally before the
        // module falls silent.
        probe.actAt = 1;
        probe.onAct = [this] { thermo->Module().Faults().silent = true; };
    }
    dialogs.execScripts.push_back([&](QDialog& d) {
        prompts.Clear();
        Item<QPushButton>(d, IDC_AUTO_START)->click();
        Tick(dlg, clock);
        EXPECT_EQ(Item<QLabel>(d, IDC_AUTO_RESULT)->text(), QStringLiteral("Abbruch"));
        EXPECT_TRUE(Item<QPushButton>(d, IDC_AUTO_START)->isEnabled());
        Item<QPushButton>(d, IDC_AUTO_CLOSE)->click();
    });
    dlg.DoModal(index, 8, false);
    // Makes sure that the planned disturbance took place; a run that broke off for some other
    // reason would not count.
    EXPECT_TRUE(probe.acted || probe.cancelled);
    std::vector<std::string> texts;
    for (const auto& box : prompts.Boxes())
        texts.push_back(box.text);
    if (GetParam().silentModule) {
        ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
        // The message counts points from 1: step 1 of the probe appears as "Punkt 2".
        EXPECT_NE(texts[0].find("Punkt 2"), std::string::npos) << texts[0];
    } else {
        EXPECT_TRUE(texts.empty()) << ::testing::PrintToString(texts);
    }
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    EXPECT_FALSE(g_DigistantCalibrator.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Ends, ThermoAdjustDialogEarlyEnd,
                         ::testing::Values(AdjustEarlyEnd{"SilentModule", true, -1, false},
                                           AdjustEarlyEnd{"CancelAtPoint1", false, 0, false},
                                           AdjustEarlyEnd{"CancelAtPoint3", false, 2, false},
                                           AdjustEarlyEnd{"CancelWhileMeasuring", false, -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window shows the run it belongs to: once a new run starts, the
// "Justierung" field and the "Kanal" grid hold nothing of the run before (its
// "OK" or "Abbruch", its fit), while it measures and after a cancel.
TEST_F(ThermoAdjustDialog, ANewRunShowsNothingOfTheRunBefore)
{
    // What the source was told is the runs' own tests'.
    compareCommandLog = false;
    CThermoAutoAdjustDlg dlg(kSourceCom);
    ProgressProbe probe;
    dialogs.execScripts.push_back([&](QDialog& d) {
        auto* result = Item<QLabel>(d, IDC_AUTO_RESULT);
        auto* start = Item<QPushButton>(d, IDC_AUTO_START);
        CCellGrid* channels = dlg.ChannelGrid();
        // What the grid shows of a run that has measured nothing yet.
        const auto expectNoFit = [&](const char* when) {
            SCOPED_TRACE(when);
            // These are the headings of a grid without a fit. Checking them as well as the cells
            // catches a grid that was emptied but kept the headings of the last result.
            EXPECT_EQ(Cell(channels, 0, -1), QStringLiteral("ADC"));
            EXPECT_EQ(Cell(channels, 3, -1), QStringLiteral("Diff 1/100"));
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 4; ++col)
                    EXPECT_TRUE(Cell(channels, col, row).isEmpty()) << row << "," << col;
        };
        start->click();
        Tick(dlg, clock);
        ASSERT_EQ(result->text(), QStringLiteral("OK"));
        ASSERT_EQ(Cell(channels, 0, -1), QStringLiteral("Offset"));
        // The first run must really leave a fit behind, otherwise the empty cells expected later
        // would say nothing.
        ASSERT_FALSE(Cell(channels, 0, 0).isEmpty());

        // The next run, cancelled during its first point's delay.
        start->click();
        // Looked at before any tick: the click on start itself has to clear the old result.
        EXPECT_NE(result->text(), QStringLiteral("OK"));
        EXPECT_NE(result->text(), QStringLiteral("Abbruch"));
        expectNoFit("at its start");
        clock.Advance(static_cast<uint64_t>(dlg.TimerPeriod()));
        dlg.OnTimer1();
        ASSERT_EQ(dlg.TimerPeriod(), 5000);
        // The cancel falls into the first point's delay, before anything is measured, so the grid
        // must still be as empty as at the start.
        probe.cancelRequested = true;
        Tick(dlg, clock);
        ASSERT_TRUE(probe.cancelled);
        EXPECT_EQ(result->text(), QStringLiteral("Abbruch"));
        expectNoFit("after its cancel");

        // And one after that cancel: no "Abbruch" while it runs.
        probe.cancelRequested = false;
        // The probe serves the next run too. A request left standing would cancel that run as
        // well, and an old `cancelled` would no longer tell which run it belongs to.
        probe.cancelled = false;
        start->click();
        EXPECT_NE(result->text(), QStringLiteral("Abbruch"));
        clock.Advance(static_cast<uint64_t>(dlg.TimerPeriod()));
        dlg.OnTimer1();
        EXPECT_NE(result->text(), QStringLiteral("Abbruch"));
        Tick(dlg, clock);
        EXPECT_EQ(result->text(), QStringLiteral("OK"));
        Item<QPushButton>(d, IDC_AUTO_CLOSE)->click();
    });
    dlg.DoModal(index, 8, false);
    // Three runs were started and the second was cancelled, so the module has taken over new data
    // twice.
    EXPECT_EQ(thermo->ControlDataAdopted(), 2);
}

TEST_F(ThermoAdjustDialog, UnusableChannelCountNeverShowsTheDialog)
{
    CThermoAutoAdjustDlg dlg(kSourceCom);
    // -1 differs from QDialog::Rejected, which is 0, so a caller can tell a dialog that was
    // refused from one the operator closed. Both a channel count of 5 and a module index of 99 are
    // refused.
    EXPECT_EQ(dlg.DoModal(index, 5, false), -1);
    EXPECT_EQ(dlg.DoModal(99, 8, false), -1);
    EXPECT_TRUE(dialogs.execTitles.isEmpty());
}

TEST_F(ThermoAdjustDialog, ServiceDialogsNewWindowButtonOpensItForTheModule)
{
    CThermoServiceDlg service(1, kSourceCom);
    bool opened = false;
    // The first script belongs to the service dialog. Its click opens the adjustment dialog, which
    // takes the second script, so `opened` is set before the outer DoModal returns.
    dialogs.execScripts.push_back([&](QDialog& d) {
        auto* button = Item<QPushButton>(d, 1329);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    });
    dialogs.execScripts.push_back([&](QDialog& d) {
        auto* adjust = dynamic_cast<CThermoAutoAdjustDlg*>(&d);
        ASSERT_NE(adjust, nullptr);
        opened = true;
        EXPECT_EQ(adjust->Engine().ChannelCount(), 8);
        EXPECT_EQ(adjust->Engine().PointCount(), 6);
        // The same text as when the dialog is built directly with kSourceCom: the service dialog
        // hands its port on.
        EXPECT_EQ(Item<QLineEdit>(d, IDC_AUTO_COM)->text(), QStringLiteral("COM2"));
        EXPECT_EQ(Item<QLabel>(d, IDC_AUTO_SERIAL)->text(), QStringLiteral("5"));
    });
    service.DoModal(index);
    EXPECT_TRUE(opened);
}

} // namespace
