// The thermo service dialog and its calibration-point grid headless: the
// grid's layout and edit limits, the dialog's controls, its timers (ticked by
// hand) and a whole automatic adjustment through its buttons.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/AppTestSupport.h"
#include "calibration/runs/ProgressProbe.h"
#include "calibration/thermo/ThermoServiceFixture.h"
#include "common/PicturesForALook.h"
#include "common/RecordingPrompts.h"
#include "grid/GridCell.h"
#include "model/GridColumns.h"
#include "moduledlgs/ThermoServiceDlg.h"
#include "modulegrids/ThermoCalPointGrid.h"
#include "platform/qt/QtProgressHooks.h"
#include "widgets/AppDialogs.h"
#include "widgets/DialogControls.h"

namespace {

QString Text(CCellGrid& grid, int col, int row)
{
    QString text;
    grid.GetCellText(col, row, &text);
    return text;
}

// The grid on a placeholder, with its edit check reachable.
class GridHost : public QWidget {
public:
    struct Grid : CThermoCalPointGrid {
        using CThermoCalPointGrid::CThermoCalPointGrid;
        using CThermoCalPointGrid::OnEndCellEdit;
    };
    explicit GridHost(int rows)
    {
        auto* layout = new QVBoxLayout(this);
        auto* placeholder = new QWidget(this);
        placeholder->setProperty("controlId", 1025);
        layout->addWidget(placeholder);
        resize(1100, 300);
        grid = new Grid(rows);
        grid->AttachToDialogItem(this, 1025);
    }
    Grid* grid;
};

class ThermoGridTest : public ::testing::Test {
protected:
    platform::RecordingPrompts prompts;
};

TEST_F(ThermoGridTest, HeadingsStandOverWhatTheDialogWrites)
{
    GridHost host(8);
    CThermoCalPointGrid& g = *host.grid;
    ASSERT_EQ(g.GetColumnCount(), 17);
    ASSERT_EQ(g.GetRowCount(), 8);
    const QStringList headings = {
        QStringLiteral("ON"),         QStringLiteral("Kanal"),      QStringLiteral("ThRef Lo"),
        QStringLiteral("ThRef Hi"),   QStringLiteral("Güte"),       QStringLiteral("Status"),
        QStringLiteral("1150°C µV"),  QStringLiteral("1150°C ADC"), QStringLiteral("245°C µV"),
        QStringLiteral("245°C ADC"),  QStringLiteral("62°C uµV"),   QStringLiteral("62°C ADC"),
        QStringLiteral("-44°C µV"),   QStringLiteral("-44°C ADC"),  QStringLiteral("Delta 100"),
        QStringLiteral("Delta Avg."), QStringLiteral("Kommentar")};
    for (int col = 0; col < 17; ++col)
        EXPECT_EQ(Text(g, col, -1), headings[col]) << col;
    EXPECT_EQ(Text(g, 0, 7), QStringLiteral("1"));
    EXPECT_EQ(Text(g, 1, 7), QStringLiteral("8"));
    EXPECT_EQ(Text(g, 2, 0), QStringLiteral("0"));
    EXPECT_EQ(Text(g, 3, 0), QString());
    EXPECT_EQ(Text(g, 13, 0), QStringLiteral("0"));
    EXPECT_EQ(Text(g, 15, 0), QString());
    EXPECT_TRUE(SaveGrab(host, "grid.png"));

    GridHost empty(0);
    EXPECT_EQ(empty.grid->GetRowCount(), 0);
    EXPECT_EQ(Text(*empty.grid, 16, -1), QStringLiteral("Kommentar"));
}

// The service writes and reads the grid by these names; each stands under
// the heading of what it holds.
TEST_F(ThermoGridTest, NamedColumnsStandUnderTheirHeadings)
{
    GridHost host(1);
    using C = ThermoCalPointGridColumns;
    ASSERT_EQ(host.grid->GetColumnCount(), C::kColumns);
    const std::pair<int32_t, QString> named[] = {{C::kColOn, QStringLiteral("ON")},
                                                 {C::kColChannel, QStringLiteral("Kanal")},
                                                 {C::kColRefLow, QStringLiteral("ThRef Lo")},
                                                 {C::kColRefHigh, QStringLiteral("ThRef Hi")},
                                                 {C::kColResidual, QStringLiteral("Güte")},
                                                 {C::kColStatus, QStringLiteral("Status")},
                                                 {C::ReferenceColumn(1), QStringLiteral("1150°C µV")},
                                                 {C::ReadingColumn(1), QStringLiteral("1150°C ADC")},
                                                 {C::ReferenceColumn(2), QStringLiteral("245°C µV")},
                                                 {C::ReadingColumn(3), QStringLiteral("62°C ADC")},
                                                 {C::ReferenceColumn(C::kPoints), QStringLiteral("-44°C µV")},
                                                 {C::ReadingColumn(C::kPoints), QStringLiteral("-44°C ADC")},
                                                 {C::kColNoise, QStringLiteral("Delta 100")},
                                                 {C::kColChange, QStringLiteral("Delta Avg.")},
                                                 {C::kColComment, QStringLiteral("Kommentar")}};
    for (const auto& [col, heading] : named)
        EXPECT_EQ(Text(*host.grid, col, -1), heading) << col;
    // The on/off box is the one column with a kind.
    EXPECT_EQ(host.grid->OnOffColumn(), C::kColOn);
}

TEST_F(ThermoGridTest, TextLengthLimitsOfColumnsTwoToFour)
{
    GridHost host(2);
    struct Case {
        int col;
        int length;
        int cancelled;
        int accepted;
        const char* message;
    };
    for (const Case& c :
         {Case{2, 63, 0, 1, nullptr}, Case{2, 64, 0, 0, "Maximal 63 Zeichen"}, Case{3, 127, 0, 1, nullptr},
          Case{3, 128, 0, 0, "Maximal 127 Zeichen"}, Case{4, 11, 0, 1, nullptr},
          Case{4, 12, 0, 0, "Maximal 11 Zeichen"}, Case{2, 64, 1, 1, nullptr}, Case{16, 500, 0, 1, nullptr}}) {
        prompts.Clear();
        EXPECT_EQ(host.grid->OnEndCellEdit(c.col, 0, nullptr, QString(c.length, QLatin1Char('x')), c.cancelled),
                  c.accepted)
            << c.col << " " << c.length;
        if (c.message) {
            ASSERT_EQ(prompts.Boxes().size(), 1u);
            EXPECT_EQ(prompts.Boxes()[0].text, c.message);
        } else {
            EXPECT_TRUE(prompts.Boxes().empty());
        }
    }
}

// The dialog's timers are QTimers on the wall clock; the tests tick them by
// hand in fake time. Wherever events are processed (the progress window's
// paint, a click) a timer whose period had passed in real time would tick
// once more on its own - on a loaded machine the 100 ms cancel look ended a
// run inside a test's click. Their timer events are dropped.
class HandTicksOnly : public QObject {
public:
    HandTicksOnly() { qApp->installEventFilter(this); }
    ~HandTicksOnly() override { qApp->removeEventFilter(this); }
    HandTicksOnly(const HandTicksOnly&) = delete;
    HandTicksOnly& operator=(const HandTicksOnly&) = delete;
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        return event->type() == QEvent::Timer && qobject_cast<QTimer*>(receiver) != nullptr &&
               qobject_cast<CThermoServiceDlg*>(receiver->parent()) != nullptr;
    }
};

class ThermoServiceDlgTest : public ThermoServiceFixture {
protected:
    void SetUp() override
    {
        ThermoServiceFixture::SetUp();
        SetAppDialogs(&dialogs);
    }
    void TearDown() override
    {
        SetAppDialogs(nullptr);
        ThermoServiceFixture::TearDown();
    }
    static QPushButton* Button(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }
    static QLineEdit* Edit(QDialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
    // The dialog as it opens: its controls, then the first tick that loads the control data.
    void Open(CThermoServiceDlg& dlg)
    {
        dlg.InitDialog();
        dlg.Tick(CThermoService::kTimerOpening);
        prompts.Clear();
    }

    // The dialog's running timer, 0 when none runs.
    static int Running(CThermoServiceDlg& dlg)
    {
        int running = 0;
        for (int id : {1, 2, 3, 4, 5, 6, 7, 11})
            if (dlg.TimerActive(id))
                running = id;
        return running;
    }
    // The running timer's tick after its period on the clock.
    void TickRunning(CThermoServiceDlg& dlg)
    {
        const int running = Running(dlg);
        clock.Advance(static_cast<uint64_t>(dlg.TimerPeriod(running)));
        dlg.Tick(running);
    }

    // Ticks the dialog's running timers until none runs.
    void RunTimers(CThermoServiceDlg& dlg)
    {
        for (int ticks = 0; ticks < 50000; ++ticks) {
            if (Running(dlg) == 0)
                return;
            TickRunning(dlg);
        }
        ADD_FAILURE() << "timers still running";
    }

    // Ticks the running timers (the adjustment's a tenth of a second apart)
    // until `done` holds.
    void RunTimersUntil(CThermoServiceDlg& dlg, const std::function<bool()>& done)
    {
        for (int ticks = 0; ticks < 50000; ++ticks) {
            if (done())
                return;
            if (Running(dlg) == 0)
                break;
            TickRunning(dlg);
        }
        ASSERT_TRUE(done()) << "the adjustment ended before";
    }

    FakeAppDialogs dialogs;
    HandTicksOnly handTicks;
};

TEST_F(ThermoServiceDlgTest, OpensWithTheModulesControlDataAndItsChannelRows)
{
    MakeModule();
    CThermoServiceDlg dlg(kMeterCom, kSourceCom);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Thermo Service Dialog/Automatikjustierung Souriau"));
    dlg.InitDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Test und Justierung"));
    ASSERT_NE(dlg.Grid(), nullptr);
    EXPECT_EQ(g_pThermoCalPointGrid, dlg.Grid());
    EXPECT_EQ(dlg.Grid()->GetRowCount(), 8);
    EXPECT_EQ(Edit(dlg, IDC_TS_SERIAL)->text(), QStringLiteral("4711"));
    EXPECT_EQ(Edit(dlg, IDC_TS_STATUS_ID)->text(), QStringLiteral("200"));
    EXPECT_EQ(Edit(dlg, IDC_TS_COM_PORT)->text(), QStringLiteral("COM1"));
    EXPECT_TRUE(dlg.TimerActive(CThermoService::kTimerOpening));
    EXPECT_EQ(dlg.TimerPeriod(CThermoService::kTimerOpening), 1000);
    dlg.Tick(CThermoService::kTimerOpening);
    EXPECT_FALSE(dlg.TimerActive(CThermoService::kTimerOpening));
    EXPECT_EQ(Edit(dlg, IDC_TS_R0)->text(), QStringLiteral("10000"));
    EXPECT_EQ(Edit(dlg, IDC_TS_ALPHA)->text(), QStringLiteral("3850"));
    EXPECT_EQ(Text(*dlg.Grid(), 3, 2), QStringLiteral("51026"));
    // The service dialogs' buttons are enabled; the points by hand are hidden.
    for (int id : {IDC_TS_INFO, IDC_TS_COMMAND, IDC_TS_MODULE_DATA, IDC_TS_WRITE_BINARY})
        EXPECT_TRUE(Button(dlg, id)->isEnabled()) << id;
    for (int id : {IDC_TS_POINT1, IDC_TS_POINT2, IDC_TS_POINT3, IDC_TS_POINT4})
        EXPECT_TRUE(Button(dlg, id)->isHidden()) << id;
    EXPECT_TRUE(dlg.findChild<QCheckBox*>(QStringLiteral("1152"))->isHidden());
    EXPECT_TRUE(dlg.findChild<QProgressBar*>(QStringLiteral("1029"))->isHidden());
    dlg.show();
    EXPECT_TRUE(SaveGrab(dlg, "service_dialog.png"));
}

// Run as the program runs it (AppDialogs().Exec fixes the size of a dialog
// that cannot be resized), the grid on control 1025 stands inside the window
// with room for every channel row, and it grows with the window.
TEST_F(ThermoServiceDlgTest, GridHasItsHeightInsideTheDialogAndGrowsWithIt)
{
    MakeModule();
    CThermoServiceDlg dlg(kMeterCom, kSourceCom);
    FixSizeUnlessResizable(dlg);
    dlg.show();
    dlg.layout()->activate();
    CThermoCalPointGrid* grid = dlg.Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(FindDialogItem(&dlg, IDC_TS_GRID), grid);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_GE(grid->height(), 260);
    EXPECT_GE(grid->height(), grid->GetNeededRect().height());
    EXPECT_GE(grid->width(), grid->GetNeededRect().width());
    EXPECT_TRUE(dlg.rect().contains(grid->geometry()))
        << grid->geometry().y() << "+" << grid->height() << " in " << dlg.height();
    EXPECT_LT(dlg.minimumHeight(), dlg.maximumHeight());
    EXPECT_LT(dlg.minimumWidth(), dlg.maximumWidth());
    const int before = grid->height();
    dlg.resize(dlg.width() + 100, dlg.height() + 150);
    dlg.layout()->activate();
    EXPECT_EQ(grid->height(), before + 150);
    EXPECT_TRUE(dlg.rect().contains(grid->geometry()));
    EXPECT_TRUE(SaveGrab(dlg, "service_dialog_grid.png"));
}

TEST_F(ThermoServiceDlgTest, AutomaticAdjustmentThroughTheButtons)
{
    MakeModule();
    CThermoServiceDlg dlg(kMeterCom, kSourceCom);
    Open(dlg);
    const uint64_t start = clock.NowMs();
    Button(dlg, IDC_TS_AUTO_HERE)->click();
    // The reference of the first point settles for a second, then the point
    // is measured; meanwhile the timers tick a tenth of a second apart.
    EXPECT_EQ(dlg.TimerPeriod(CThermoService::kTimerReference), CThermoService::kRunTickMs);
    const uint64_t measured = clock.NowMs();
    RunTimersUntil(dlg, [&dlg] { return dlg.TimerActive(1); });
    EXPECT_GE(clock.NowMs() - measured, 1000u);
    EXPECT_GT(measured, start) << "the bench was checked and the first point set up";
    EXPECT_EQ(dlg.TimerPeriod(1), CThermoService::kRunTickMs);
    EXPECT_FALSE(dlg.findChild<QProgressBar*>(QStringLiteral("1029"))->isHidden());
    RunTimers(dlg);
    EXPECT_EQ(prompts.Boxes().back().text, "OK");
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(Text(*dlg.Grid(), 5, row), QStringLiteral("1")) << row;
    EXPECT_TRUE(dlg.findChild<QProgressBar*>(QStringLiteral("1029"))->isHidden());

    Button(dlg, IDC_TS_ADDRESS_TEST)->click();
    EXPECT_EQ(dlg.TimerPeriod(CThermoService::kTimerAddressTest), 100);
    RunTimers(dlg);
    EXPECT_EQ(prompts.Boxes().back().text, "PIC Adressen OK");

    // A number another module carries is refused, and the dialog stays open.
    AddRecord(816, "Quvena8");
    prompts.Clear();
    Edit(dlg, IDC_TS_SERIAL)->setText(QStringLiteral("816"));
    Button(dlg, kIdOk)->click();
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(Record(index).Header().GetSerialWord(), kStation);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // OK stores the typed serial word in the record.
    Edit(dlg, IDC_TS_SERIAL)->setText(QStringLiteral("815"));
    Button(dlg, kIdOk)->click();
    EXPECT_EQ(Record(index).Header().GetSerialWord(), 815);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// The automatic adjustment ended early in the dialog, by a bus that falls
// silent at the second point or by "Abbrechen" (at the first and third
// point, and on a tick while the first is measured): one message at most,
// naming the module and the point on a fault, and no control data reach
// the module; a cancel leaves every switch off and the module's own
// configuration written back.
struct ThermoEarlyEnd {
    const char* name;
    bool silentBus;
    int cancelAt;        // step (from 0), -1: none
    bool whileMeasuring; // or once the first point's measurement runs
};

class ThermoServiceDlgEarlyEnd : public ThermoServiceDlgTest, public ::testing::WithParamInterface<ThermoEarlyEnd> {};

TEST_P(ThermoServiceDlgEarlyEnd, ShowsOneMessageAtMost)
{
    MakeModule();
    CThermoServiceDlg dlg(kMeterCom, kSourceCom);
    Open(dlg);
    ProgressProbe probe(GetParam().cancelAt);
    if (GetParam().silentBus) {
        probe.actAt = 1;
        probe.onAct = [this] {
            thermo->Module().Faults().silent = true;
            calib->Module().Faults().silent = true;
        };
    }
    const int writesBefore = thermo->Memory().ImagesAccepted();
    Button(dlg, IDC_TS_AUTO_HERE)->click();
    if (GetParam().whileMeasuring) {
        RunTimersUntil(dlg, [this] { return thermo->Measurements() > 0; });
        probe.cancelRequested = true;
    }
    RunTimers(dlg);
    EXPECT_TRUE(probe.acted || probe.cancelled);
    std::vector<std::string> texts;
    for (const auto& box : prompts.Boxes())
        texts.push_back(box.text);
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    if (GetParam().silentBus) {
        ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
        EXPECT_NE(texts[0].find("Modul 4711 (Dobrix8)"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("Kalibrierung abgebrochen im Schritt: Messpunkt 2"), std::string::npos) << texts[0];
    } else {
        EXPECT_LE(texts.size(), 1u) << ::testing::PrintToString(texts);
        EXPECT_TRUE(calib->SwitchesOn().empty());
        // Calibration mode, then the module's own configuration written back.
        EXPECT_EQ(thermo->Memory().ImagesAccepted(), writesBefore + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, ThermoServiceDlgEarlyEnd,
                         ::testing::Values(ThermoEarlyEnd{"SilentBus", true, -1, false},
                                           ThermoEarlyEnd{"CancelAtPoint1", false, 0, false},
                                           ThermoEarlyEnd{"CancelAtPoint3", false, 2, false},
                                           ThermoEarlyEnd{"CancelWhileMeasuring", false, -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Abbrechen" while a point is measured (its timer ticks once a second) is
// taken by the next look at the progress window, a tenth of a second later:
// the run is over at that tick, with its one "Abbruch" and the switches off.
TEST_F(ThermoServiceDlgTest, CancelIsTakenBetweenTheTicksOfAPoint)
{
    MakeModule();
    CThermoServiceDlg dlg(kMeterCom, kSourceCom);
    Open(dlg);
    ProgressProbe probe;
    Button(dlg, IDC_TS_AUTO_HERE)->click();
    RunTimersUntil(dlg, [&dlg] { return dlg.TimerActive(1); });
    EXPECT_LE(dlg.TimerPeriod(1), 100);
    TickRunning(dlg);
    probe.cancelAtCall = probe.calls + 1;
    TickRunning(dlg);
    ASSERT_TRUE(probe.cancelled);
    EXPECT_FALSE(dlg.TimerActive(1));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Abbruch");
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
}

// The service dialog is modal while the adjustment runs: the progress
// window stands over it and its "Abbrechen" takes a click of the mouse (one
// that Qt would drop for a window the modal dialog blocks).
TEST_F(ThermoServiceDlgTest, ProgressWindowTakesAClickBesideTheModalServiceDialog)
{
    compareCommandLog = false;
    MakeModule();
    QWidget mainWindow;
    mainWindow.show();
    platform::QtProgressHooks hooks;
    hooks.SetParentProvider([&mainWindow] { return &mainWindow; });
    CThermoServiceDlg dlg(kMeterCom, kSourceCom, &mainWindow);
    Open(dlg);
    dlg.setWindowModality(Qt::ApplicationModal);
    dlg.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dlg);
    const int writesBefore = thermo->Memory().ImagesAccepted();
    Button(dlg, IDC_TS_AUTO_HERE)->click();
    RunTimersUntil(dlg, [&hooks] { return hooks.Dialog() != nullptr; });
    // Guarded: the run deletes its progress window when it ends.
    const QPointer<QProgressDialog> progress = hooks.Dialog();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(progress->isVisible());
    const QPointer<QPushButton> cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      cancel->mapTo(progress, cancel->rect().center()));
    ASSERT_NE(progress, nullptr) << "the run ended before its next look at the window";
    ASSERT_FALSE(cancel->isEnabled()) << "the click did not reach the progress window";
    EXPECT_TRUE(progress->labelText().endsWith(QStringLiteral("Wird abgebrochen \u2026")))
        << progress->labelText().toStdString();
    TickRunning(dlg);
    EXPECT_FALSE(dlg.Service().AdjustmentRunning());
    for (int id : {1, 2, 3, 4, 7})
        EXPECT_FALSE(dlg.TimerActive(id)) << id;
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Abbruch");
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(thermo->Memory().ImagesAccepted(), writesBefore + 2);
    EXPECT_EQ(hooks.Dialog(), nullptr);
}

// The progress window answers while a step of the adjustment works (the
// calibration mode, a point change's switchings): a close of the service
// dialog that arrives meanwhile waits, and the run goes on to its end.
TEST_F(ThermoServiceDlgTest, CloseWhileAStepWorksWaits)
{
    compareCommandLog = false;
    MakeModule();
    CThermoServiceDlg dlg(kMeterCom, kSourceCom);
    Open(dlg);
    dlg.show();
    InWorkProbe probe;
    probe.once = true;
    probe.inWork = [&dlg] { dlg.reject(); };
    Button(dlg, IDC_TS_AUTO_HERE)->click();
    EXPECT_FALSE(probe.inWork);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_TRUE(dlg.Service().AdjustmentRunning());
    RunTimers(dlg);
    ASSERT_FALSE(prompts.Boxes().empty());
    EXPECT_EQ(prompts.Boxes().back().text, "OK");
    EXPECT_TRUE(calib->SwitchesOn().empty());
}

// Closing the service dialog while the adjustment runs ("Abbruch", Esc, the
// title bar's X; early, and while a point is measured) is its cancel: the
// switches it turned on go off and the module's own configuration is
// written back, with one "Abbruch" at most.
struct ThermoClose {
    const char* name;
    int ticks; // of the running timers before the dialog closes
    std::function<void(QDialog&)> close;
};

class ThermoServiceDlgClose : public ThermoServiceDlgTest, public ::testing::WithParamInterface<ThermoClose> {};

TEST_P(ThermoServiceDlgClose, EndsTheAdjustmentWithTheModuleAsItWas)
{
    compareCommandLog = false;
    MakeModule();
    CThermoServiceDlg dlg(kMeterCom, kSourceCom);
    Open(dlg);
    dlg.show();
    const int writesBefore = thermo->Memory().ImagesAccepted();
    const auto table = thermo->Module().Memory().Bytes(thermo->Config().channelAddress, 8 * 76);
    Button(dlg, IDC_TS_AUTO_HERE)->click();
    int ticks = GetParam().ticks;
    RunTimersUntil(dlg, [&ticks] { return ticks-- <= 0; });
    ASSERT_TRUE(dlg.Service().AdjustmentRunning());
    ASSERT_FALSE(calib->SwitchesOn().empty());
    GetParam().close(dlg);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Service().AdjustmentRunning());
    for (int id : {1, 2, 3, 4, 7})
        EXPECT_FALSE(dlg.TimerActive(id)) << id;
    EXPECT_TRUE(calib->SwitchesOn().empty());
    EXPECT_EQ(thermo->Memory().ImagesAccepted(), writesBefore + 2);
    EXPECT_EQ(thermo->Module().Memory().Bytes(thermo->Config().channelAddress, 8 * 76), table)
        << "channel table restored";
    EXPECT_EQ(thermo->ControlDataAdopted(), 0);
    EXPECT_LE(prompts.Boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, ThermoServiceDlgClose,
                         ::testing::Values(ThermoClose{"AbbruchAtOnce", 0,
                                                       [](QDialog& d) { d.findChild<QPushButton*>("2")->click(); }},
                                           ThermoClose{"EscWhileMeasuring", 3,
                                                       [](QDialog& d) {
                                                           QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape,
                                                                         Qt::NoModifier);
                                                           QApplication::sendEvent(&d, &esc);
                                                       }},
                                           ThermoClose{"TitleBarAtPoint2", 30, [](QDialog& d) { d.close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThermoServiceDlgTest, BootloaderButtonAndCompatibilityBox)
{
    MakeModule();
    CThermoServiceDlg dlg(kMeterCom, kSourceCom);
    dlg.InitDialog();
    auto* compat = dlg.findChild<QCheckBox*>(QStringLiteral("1230"));
    compat->setChecked(!compat->isChecked());
    EXPECT_EQ(dlg.Service().ControlChannelCount(), compat->isChecked() ? 16 : 8);
    Button(dlg, IDC_TS_BOOTLOADER)->click();
    EXPECT_TRUE(thermo->InBootloader());
}

} // namespace
