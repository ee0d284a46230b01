// The analog dialog of a module spoken to over XCP: its counter grid below
// the analog grid, the row exclusivity of analog and counter channels, and
// the compact layout of a single-sensor module.
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "SimBus.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "common/PicturesForALook.h"
#include "common/TestPaths.h"
#include "grid/GridCell.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"
#include "moduledlgs/AnalogModuleDlg.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/ExtCounterGrid.h"
#include "modulegrids/TransferTestSupport.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"
#include "widgets/DialogControls.h"

namespace {

constexpr int kSerial = 4711;

// The dialog drawn to a PNG under the temporary folder, where it can be looked at.
void GrabToTemp(QWidget& dialog, const char* file)
{
    EXPECT_TRUE(SaveGrab(dialog, QLatin1String(file)));
}

TEST(CompactSensorLayoutTest, GridShrinksButKeepsWhatItNeedsAndButtonsSitBelowIt)
{
    // The arranged grid and the template's buttons at this program's dialog units.
    const QRect grid(20, 20, 1000, 300);
    const QRect apply(14, 574, 184, 26), cancel(224, 574, 148, 26), write(654, 576, 234, 24), help(912, 576, 100, 24);
    CompactSensorLayout l = ArrangeCompactSensor(grid, QSize(700, 60), apply, cancel, write, help);
    EXPECT_EQ(l.grid, QRect(20, 20, 850, 60));
    const int below = l.grid.bottom() + 1 + 30;
    for (const QRect& r : {l.apply, l.cancel, l.write, l.help})
        EXPECT_EQ(r.bottom() + 1, below);
    EXPECT_EQ(l.help.width(), 70);
    EXPECT_EQ(l.help.right() + 1, 870 - 35);
    EXPECT_EQ(l.write.width(), 184);
    EXPECT_EQ(l.write.right() + 1, 870 - 105);
    EXPECT_EQ(l.apply, QRect(20, below - 26, 184, 26));
    EXPECT_EQ(l.cancel.width(), 184);
    EXPECT_EQ(l.client, QSize(880, below + 10));
    // A grid that needs more than the shrunk size keeps it; buttons never overlap.
    l = ArrangeCompactSensor(QRect(20, 20, 800, 150), QSize(780, 90), apply, cancel, write, help);
    EXPECT_EQ(l.grid.size(), QSize(780, 90));
    const QRect row[] = {l.apply, l.cancel, l.write, l.help};
    for (size_t i = 0; i + 1 < std::size(row); ++i)
        EXPECT_LT(row[i].right(), row[i + 1].left()) << i;
    for (const QRect& r : row)
        EXPECT_LE(r.right() + 1, l.client.width());
}

class AnalogCounterDlgTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        ASSERT_TRUE(QFile::copy(Source(), DemoPath()));
        QFile::setPermissions(DemoPath(), QFile::ReadOwner | QFile::WriteOwner);
        const std::string value = "vectorxl:sim=" + DemoPath().toStdString();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << DemoPath();
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        index = FindModuleBySerial(kSerial);
        ASSERT_GE(index, 0);
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(index));
        ASSERT_EQ(view->GetSelectedModule(), index);
        prompts.Clear();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        ResetTestWorld();
    }
    QString DemoPath() const { return Path("cfg/xcp_analog.vdr"); }
    // The set-up the program opens; its module kSerial has a counter grid.
    virtual QString Source() const { return TestDataQ("/moduledlgs/xcp_analog.vdr"); }
    // Opens the selected module's dialog with button 1009 and runs `script` in it.
    void OpenWith(std::function<void(CAnalogModuleDlg&)> script)
    {
        dialogs.execScripts.push_back([script](QDialog& d) {
            auto* dlg = qobject_cast<CAnalogModuleDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            script(*dlg);
        });
        view->Button(IDC_CHANNEL_SETTINGS)->click();
    }
    static std::string Text(CCellGrid& grid, int32_t col, int32_t row)
    {
        QString t;
        grid.GetCellText(col, row, &t);
        return platform::FromQString(t);
    }
    static bool Greyed(CCellGrid& grid, int32_t col, int32_t row)
    {
        CGridCell cell;
        grid.ReadCell(col, row, &cell);
        return cell.IsPropertySet(GCP_BACKCOLOR) && cell.GetBackColor() == kDisabledCellColor;
    }
    CModule& Module() { return *g_pConfiguration->GetModule(index); }

    CTAV_KonfigView* view = nullptr;
    int index = -1;
};

TEST_F(AnalogCounterDlgTest, CounterGridOpensBelowTheAnalogGridWithOneOpenRowPerChannel)
{
    bool opened = false;
    OpenWith([&](CAnalogModuleDlg& dlg) {
        opened = true;
        ASSERT_NE(dlg.CounterGrid(), nullptr);
        EXPECT_EQ(g_pExtCounterGrid, dlg.CounterGrid());
        EXPECT_TRUE(dlg.findChild<QWidget*>(QStringLiteral("1366")) != nullptr);
        EXPECT_GT(dlg.CounterGrid()->geometry().top(), dlg.Grid()->geometry().bottom());
        for (int id : {int{IDC_MODDLG_NOTE}, int{IDC_MODDLG_APPLY}, int{IDC_MODDLG_HELP}})
            EXPECT_GT(dlg.Control(id)->geometry().top(), dlg.CounterGrid()->geometry().bottom()) << id;
        EXPECT_LE(dlg.CounterGrid()->geometry().right(), dlg.width());
        EXPECT_TRUE(dlg.CounterGrid()->isVisible());
        CAnalogGrid& analog = *dlg.Grid();
        CExtCounterGrid& counter = *dlg.CounterGrid();
        ASSERT_EQ(counter.GetRowCount(), 4);
        // Channel 1 analog, 2 and 3 counters, 4 off: the other grid's row is greyed.
        const bool analogGrey[] = {false, true, true, true};
        const bool counterGrey[] = {true, false, false, true};
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(Greyed(analog, 2, row), analogGrey[row]) << row;
            EXPECT_EQ(Greyed(counter, CExtCounterGrid::kColName, row), counterGrey[row]) << row;
        }
        EXPECT_EQ(Text(counter, CExtCounterGrid::kColType, 1), "Z\xE4hler");
        EXPECT_EQ(Text(counter, CExtCounterGrid::kColType, 2), "UP/down");
        EXPECT_EQ(Text(counter, CExtCounterGrid::kColTrigger, 0), "1000");
        EXPECT_EQ(Text(counter, CExtCounterGrid::kColHysteresis, 0), "200");
        // The live column of both grids is repainted on each tick.
        dlg.LiveTick();
        GrabToTemp(dlg, "analog_xcp.png");
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(g_pExtCounterGrid, nullptr);
    EXPECT_EQ(g_pAnalogGrid, nullptr);
}

// The exclusivity of OnChannelSwitched: which row is greyed after a switch.
TEST_F(AnalogCounterDlgTest, ChannelSwitchGreysTheOtherGridsRow)
{
    struct Case {
        int placeholder;
        bool analogOn, counterOn;
        bool analogGrey, counterGrey;
        const char* analogAfter;
        const char* counterAfter;
    };
    const Case cases[] = {
        {IDC_MODDLG_GRID, true, false, false, true, "1", "0"},  {IDC_MODDLG_GRID, false, false, true, true, "0", "0"},
        {IDC_MODDLG_GRID, false, true, true, false, "0", "1"},  {IDC_MODDLG_GRID, true, true, false, true, "1", "0"},
        {IDC_MODDLG_GRID2, false, true, true, false, "0", "1"}, {IDC_MODDLG_GRID2, false, false, true, true, "0", "0"},
        {IDC_MODDLG_GRID2, true, false, false, true, "1", "0"}, {IDC_MODDLG_GRID2, true, true, true, false, "0", "1"},
    };
    OpenWith([&](CAnalogModuleDlg& dlg) {
        CAnalogGrid& analog = *dlg.Grid();
        CExtCounterGrid& counter = *dlg.CounterGrid();
        for (const Case& c : cases) {
            analog.SetCellText(0, 3, c.analogOn ? QStringLiteral("1") : QStringLiteral("0"));
            counter.SetCellText(0, 3, c.counterOn ? QStringLiteral("1") : QStringLiteral("0"));
            CAnalogModuleDlg::OnChannelSwitched(c.placeholder, 3, true);
            const std::string what =
                std::to_string(c.placeholder) + " " + std::to_string(c.analogOn) + std::to_string(c.counterOn);
            EXPECT_EQ(Greyed(analog, 2, 3), c.analogGrey) << what;
            EXPECT_EQ(Greyed(counter, CExtCounterGrid::kColName, 3), c.counterGrey) << what;
            EXPECT_EQ(Text(analog, 0, 3), c.analogAfter) << what;
            EXPECT_EQ(Text(counter, 0, 3), c.counterAfter) << what;
        }
    });
}

TEST_F(AnalogCounterDlgTest, ApplyStoresCounterRowsAndTheirParameters)
{
    OpenWith([&](CAnalogModuleDlg& dlg) {
        CExtCounterGrid& counter = *dlg.CounterGrid();
        counter.SetCellText(CExtCounterGrid::kColHysteresis, 1, QStringLiteral("400"));
        counter.SetCellText(CExtCounterGrid::kColName, 2, QStringLiteral("Richtung"));
        qobject_cast<QPushButton*>(dlg.Control(IDC_MODDLG_APPLY))->click();
    });
    EXPECT_EQ(dialogs.execTitles.size(), 1);
    const CModuleChannelTable& t = Module().ChannelTable();
    const int types[] = {2, 3, 3, 2};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(t.GetChannelType(n), types[n]) << n;
    EXPECT_EQ(t.Channel(2).GetName(), "Richtung");
    EXPECT_EQ(t.Channel(2).GetInputMode(), 6);
    auto* vosk = dynamic_cast<CVoskAnalogModule*>(g_pConfiguration->GetVoskModuleList()->GetAt(index));
    ASSERT_NE(vosk, nullptr);
    EXPECT_EQ(vosk->ChannelParams()[1].GetHighWaterMark(), 1500 + 200);
    EXPECT_EQ(vosk->ChannelParams()[1].GetLowWaterMark(), 1500 - 200);
    EXPECT_EQ(vosk->ChannelParams()[0].GetHighWaterMark(), 1100);
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
}

// The small demo's eight-channel box, which the simulated bus takes writes
// for; bus work in fake time (the write's flag polls and the read's).
class AnalogCounterRoundTrip : public AnalogCounterDlgTest {
protected:
    QString Source() const override { return TestDataQ("/demo.vdr"); }
    // Trigger and hysteresis the counter grid shows for `row` (the dialog is cancelled).
    std::pair<std::string, std::string> Shown(int row)
    {
        std::pair<std::string, std::string> shown;
        OpenWith([&](CAnalogModuleDlg& dlg) {
            shown = {Text(*dlg.CounterGrid(), CExtCounterGrid::kColTrigger, row),
                     Text(*dlg.CounterGrid(), CExtCounterGrid::kColHysteresis, row)};
            dlg.reject();
        });
        return shown;
    }
    // The value of the first line "key = value" of a saved file.
    static std::string KeyValue(const std::string& text, const std::string& key)
    {
        const size_t at = text.find("\n" + key + " = ");
        if (at == std::string::npos)
            return "(none)";
        const size_t from = at + key.size() + 4;
        return text.substr(from, text.find_first_of("\r\n", from) - from);
    }
    CVoskAnalogModule& Params()
    {
        return dynamic_cast<CVoskAnalogModule&>(*g_pConfiguration->GetVoskModuleList()->GetAt(index));
    }

    moduledlgs_test::ProgramThreadClock clock;
    platform::ScopedClock scopedClock{clock};
};

// The levels of the module keep every whole trigger and hysteresis the grid
// takes: written to the module, saved, read back from either, the grid shows
// what was typed (an odd hysteresis used to lose one, 1 became none).
TEST_F(AnalogCounterRoundTrip, TypedThresholdsComeBackFromModuleAndFile)
{
    struct Case {
        int64_t trigger, hysteresis;
    };
    std::vector<Case> cases;
    for (int64_t h = 1; h <= 9; ++h)
        cases.push_back({1000, h});
    for (const Case c : {Case{-1001, 3}, Case{7, 0}, Case{0, 1}, Case{-5, 2}, Case{int64_t{INT32_MAX} - 5, 9},
                         Case{int64_t{INT32_MIN} + 4, 9}, Case{int64_t{INT32_MIN} + 1, 1}})
        cases.push_back(c);
    if (cases.size() % 2 != 0)
        cases.push_back(cases.front());
    sim::SimXcpModule* sim = nullptr;
    for (sim::SimXcpModule* m : sim::SimBus::Instance().XcpModules())
        if (m->Config().serial == static_cast<uint32_t>(kSerial))
            sim = m;
    ASSERT_NE(sim, nullptr);
    // Rows 1 and 2 made counter channels, each in a message of its own (in
    // the analog rows' slots their 24 bits would overlap, which the dialog refuses).
    const int rows[] = {1, 2};
    for (size_t at = 0; at < cases.size(); at += 2) {
        for (int row : rows) {
            Module().ChannelTable().SetChannelType(row, 3);
            Module().ChannelTable().Channel(row).SetCanId(600 + row);
            Module().ChannelTable().Channel(row).SetBitOffset(0);
        }
        const Case pair[] = {cases[at], cases[at + 1]};
        std::string what;
        for (const Case& c : pair)
            what += std::to_string(c.trigger) + "/" + std::to_string(c.hysteresis) + " ";
        SCOPED_TRACE(what);
        prompts.Clear();
        OpenWith([&](CAnalogModuleDlg& dlg) {
            CExtCounterGrid& counter = *dlg.CounterGrid();
            for (int i = 0; i < 2; ++i) {
                counter.SetCellText(CExtCounterGrid::kColTrigger, rows[i], QString::number(pair[i].trigger));
                counter.SetCellText(CExtCounterGrid::kColHysteresis, rows[i], QString::number(pair[i].hysteresis));
            }
            qobject_cast<QPushButton*>(dlg.Control(IDC_MODDLG_WRITE))->click();
            qobject_cast<QPushButton*>(dlg.Control(IDC_MODDLG_APPLY))->click();
        });
        for (const auto& box : prompts.Boxes())
            ADD_FAILURE() << box.text;
        const QString saved = Path("cfg/saved.vdr");
        ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(saved));
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string text = file.readAll().toStdString();
        for (int i = 0; i < 2; ++i) {
            const Case& c = pair[i];
            // Half the hysteresis, rounded up, above the trigger; all of it below the upper level.
            const int64_t upper = c.trigger + (c.hysteresis + 1) / 2;
            const int64_t lower = upper - c.hysteresis;
            const uint32_t address =
                sim::SimXcpModule::kUserPara + CVoskAnalogModule::kParamsOffset + 16u * static_cast<uint32_t>(rows[i]);
            EXPECT_EQ(static_cast<int32_t>(sim->ReadU32(address)), upper) << rows[i];
            EXPECT_EQ(static_cast<int32_t>(sim->ReadU32(address + 4)), lower) << rows[i];
            const std::string n = std::to_string(rows[i] + 1);
            EXPECT_EQ(KeyValue(text, "AC_HIGH_WATER_MARK_" + n), std::to_string(upper));
            EXPECT_EQ(KeyValue(text, "AC_LOW_WATER_MARK_" + n), std::to_string(lower));
        }
        auto expectTyped = [&](const char* from) {
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(Shown(rows[i]),
                          std::make_pair(std::to_string(pair[i].trigger), std::to_string(pair[i].hysteresis)))
                    << from << " row " << rows[i];
        };
        // From the module: the record's levels cleared, then read.
        for (DUDChannelParams& p : Params().ChannelParams())
            p = DUDChannelParams{};
        // The bus of the configuration open now (each pass opens the file again).
        CModuleBus* bus = ModuleBusOf(g_pConfiguration);
        ASSERT_NE(bus, nullptr);
        ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
        expectTyped("module");
        // From the file.
        theApp->GetDocument()->SetModifiedFlag(false);
        ASSERT_TRUE(theApp->GetDocument()->OpenDocumentFile(saved));
        index = FindModuleBySerial(kSerial);
        ASSERT_GE(index, 0);
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(index));
        expectTyped("file");
    }
}

// Every row of the box switched to a frequency counter where its analog row
// lay (bit offsets 0/16/32/48): 24 bits each cannot share a message that way.
// "Einstellungen übernehmen" and "Einstellungen schreiben" refuse it, naming
// the rows; nothing is stored or written. Two counters a message, as the
// identifier numbering lays them out, are taken.
TEST_F(AnalogCounterRoundTrip, CounterRowsTheModuleCannotSendAreRefusedNamingTheRow)
{
    sim::SimXcpModule* sim = nullptr;
    for (sim::SimXcpModule* m : sim::SimBus::Instance().XcpModules())
        if (m->Config().serial == static_cast<uint32_t>(kSerial))
            sim = m;
    ASSERT_NE(sim, nullptr);
    // The module's channel records.
    const auto simChannels = [&] {
        std::vector<uint8_t> bytes(8 * sim::SimXcpModule::kChannelSize);
        EXPECT_TRUE(sim->Read(sim::SimXcpModule::kChannels, bytes.data(), bytes.size()));
        return bytes;
    };
    const std::vector<uint8_t> before = simChannels();
    std::vector<std::string> refusals;
    bool stillOpen = false;
    OpenWith([&](CAnalogModuleDlg& dlg) {
        CExtCounterGrid& counter = *dlg.CounterGrid();
        for (int r = 0; r < 8; ++r)
            counter.SetCellText(CExtCounterGrid::kColOn, r, QStringLiteral("1"));
        for (int button : {int{IDC_MODDLG_APPLY}, int{IDC_MODDLG_WRITE}}) {
            prompts.Clear();
            qobject_cast<QPushButton*>(dlg.Control(button))->click();
            for (const auto& box : prompts.Boxes())
                refusals.push_back(box.text);
        }
        stillOpen = dlg.result() == 0;
        // As the identifier numbering lays them out: two counters a message.
        for (int r = 0; r < 8; ++r) {
            counter.SetCellText(CExtCounterGrid::kColId, r, QString::number(520 + r / 2));
            counter.SetCellText(CExtCounterGrid::kColBitOffset, r, QString::number((r % 2) * 32));
        }
        prompts.Clear();
        qobject_cast<QPushButton*>(dlg.Control(IDC_MODDLG_APPLY))->click();
        for (const auto& box : prompts.Boxes())
            ADD_FAILURE() << box.text;
    });
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(refusals.size(), 2u);
    for (const std::string& text : refusals)
        EXPECT_EQ(text, "Kanal 1 (Zähler, 24 Bit ab Bit 0) überschneidet sich in der Botschaft 515 mit Kanal 2 "
                        "(Zähler, 24 Bit ab Bit 16). Bitte einen anderen Identifier oder Bitoffset wählen."_cp);
    // The refused write sent nothing.
    EXPECT_EQ(simChannels(), before);
    const CModuleChannelTable& t = Module().ChannelTable();
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(t.GetChannelType(n), 3) << n;
        EXPECT_EQ(t.Channel(n).GetCanId(), 520 + n / 2) << n;
        EXPECT_EQ(t.Channel(n).GetBitOffset(), (n % 2) * 32) << n;
    }
}

// A record that already holds a clash (rows 1 and 2 counters at 0 and 16 of
// one message) is taken as it is; a clash made in the dialog beside it is
// still refused, naming its rows.
TEST_F(AnalogCounterRoundTrip, ClashMadeBesideOneOfTheFileIsRefused)
{
    CModuleChannelTable& t = Module().ChannelTable();
    for (int n = 0; n < 2; ++n) {
        t.SetChannelType(n, 3);
        t.Channel(n).SetFlags(static_cast<uint8_t>(t.Channel(n).GetFlags() | CModuleChannel::kFlagOn));
        t.Channel(n).SetCanId(515);
        t.Channel(n).SetBitOffset(static_cast<uint16_t>(n * 16));
    }
    const int32_t id5 = t.Channel(4).GetCanId();
    std::vector<std::string> untouched, beside;
    OpenWith([&](CAnalogModuleDlg& dlg) {
        qobject_cast<QPushButton*>(dlg.Control(IDC_MODDLG_APPLY))->click();
        for (const auto& box : prompts.Boxes())
            untouched.push_back(box.text);
        prompts.Clear();
        // Row 5 a counter where its analog row lay: 24 bits over row 6's.
        dlg.CounterGrid()->SetCellText(CExtCounterGrid::kColOn, 4, QStringLiteral("1"));
        for (int button : {int{IDC_MODDLG_APPLY}, int{IDC_MODDLG_WRITE}}) {
            prompts.Clear();
            qobject_cast<QPushButton*>(dlg.Control(button))->click();
            for (const auto& box : prompts.Boxes())
                beside.push_back(box.text);
        }
        dlg.reject();
    });
    EXPECT_TRUE(untouched.empty()) << untouched.front();
    ASSERT_EQ(beside.size(), 2u);
    for (const std::string& text : beside)
        EXPECT_EQ(text.rfind("Kanal 5 (Zähler, 24 Bit ab Bit 0) überschneidet sich in der Botschaft "_cp +
                                 platform::FormatInt32(id5) + " mit Kanal 6 (Analog, 16 Bit ab Bit 16)."_cp,
                             0),
                  0u)
            << text;
    EXPECT_NE(t.GetChannelType(4), 3) << "the refused row was stored";
}

TEST_F(AnalogCounterDlgTest, BadCounterNameKeepsTheDialogOpen)
{
    bool stillOpen = false;
    OpenWith([&](CAnalogModuleDlg& dlg) {
        dlg.CounterGrid()->SetCellText(CExtCounterGrid::kColName, 1, QStringLiteral("1abc"));
        qobject_cast<QPushButton*>(dlg.Control(IDC_MODDLG_APPLY))->click();
        stillOpen = dlg.result() == 0 && !prompts.Boxes().empty();
        dlg.reject();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Module().ChannelTable().Channel(1).GetName(), "Zaehler");
}

// A single-sensor analog module: the compact layout leaves nothing outside the window.
TEST_F(AnalogCounterDlgTest, SensorLayoutFitsItsControls)
{
    g_pConfiguration->AddModule(transfertest::MakeModule("QuvenaSensor"), false);
    const int sensor = g_pConfiguration->GetModuleCount() - 1;
    CAnalogModuleDlg dlg(sensor, QStringLiteral("QuvenaSensor"), QStringLiteral("Sensor"), QStringLiteral("12"), 1);
    EXPECT_EQ(dlg.ModuleKind(), 6);
    EXPECT_EQ(dlg.CounterGrid(), nullptr);
    const QRect client(QPoint(0, 0), dlg.size());
    const QRect grid = dlg.Grid()->geometry();
    EXPECT_TRUE(client.contains(grid)) << grid.right() << " " << client.right();
    EXPECT_GE(grid.height(), dlg.Grid()->GetNeededRect().height());
    for (int id : {int{IDC_MODDLG_APPLY}, int{kIdCancel}, int{IDC_MODDLG_WRITE}, int{IDC_MODDLG_HELP}}) {
        const QRect r = dlg.Control(id)->geometry();
        EXPECT_TRUE(client.contains(r)) << id;
        EXPECT_EQ(r.bottom() + 1, grid.bottom() + 1 + 30) << id;
    }
    GrabToTemp(dlg, "analog_sensor.png");
}

// The counter rows' clash check of the dialog holds for the product of a kind
// that names the analog kind (tests/common/ExtraKinds.h) as for the product of
// ours it copies: the same set-up with the module's designation and product
// swapped, two counter rows laid over each other.
class CounterClashOfANamedKind : public AnalogCounterDlgTest, public ::testing::WithParamInterface<bool> {
protected:
    QString Source() const override
    {
        const testutil::ProductPair pair = AnalogProducts();
        const KindProduct& product = GetParam() ? *pair.mine : *pair.ours;
        QFile file(TestDataQ("/moduledlgs/xcp_analog.vdr"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        text.replace("VOSK_Quvena4HTL_UKA", product.internal);
        text.replace("PRODUCT_NUMBER = 731344", "PRODUCT_NUMBER = " + QByteArray::number(product.number));
        const QString path = Path("named.vdr");
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return path;
    }
    // A single device of a row that names the analog kind, and the product of ours it copies.
    static testutil::ProductPair AnalogProducts()
    {
        for (const testutil::ResemblingPair& rows : testutil::RowsResemblingAnother())
            if (rows.theirs && rows.theirs->kind == ModuleKind::Analog)
                for (const testutil::ProductPair& pair : testutil::ProductsNaming(rows))
                    if (pair.ours && pair.mine->box == ProductBox::None)
                        return pair;
        ADD_FAILURE() << "no product of a kind that names the analog kind";
        return {&extrakinds::kFrobnikProducts[0], &extrakinds::kFrobnikProducts[0]};
    }
};

TEST_P(CounterClashOfANamedKind, IsRefusedAsForTheKindItNames)
{
    std::vector<std::string> refusals;
    int rows = 0;
    OpenWith([&](CAnalogModuleDlg& dlg) {
        ASSERT_NE(dlg.CounterGrid(), nullptr);
        CExtCounterGrid& counter = *dlg.CounterGrid();
        rows = counter.GetRowCount();
        // Rows 1 and 2 counters in one message, 16 bits apart: 24 bits each overlap.
        for (int r = 0; r < 2; ++r) {
            counter.SetCellText(CExtCounterGrid::kColOn, r, QStringLiteral("1"));
            counter.SetCellText(CExtCounterGrid::kColId, r, QStringLiteral("515"));
            counter.SetCellText(CExtCounterGrid::kColBitOffset, r, QString::number(16 * r));
        }
        for (int button : {int{IDC_MODDLG_APPLY}, int{IDC_MODDLG_WRITE}}) {
            prompts.Clear();
            qobject_cast<QPushButton*>(dlg.Control(button))->click();
            for (const auto& box : prompts.Boxes())
                refusals.push_back(box.text);
        }
        dlg.reject();
    });
    EXPECT_GE(rows, 2);
    ASSERT_EQ(refusals.size(), 2u) << Module().GetDesignation();
    for (const std::string& text : refusals)
        EXPECT_EQ(text.rfind("Kanal 1 (Z\xE4hler, 24 Bit ab Bit 0) \xFC"
                             "berschneidet sich in der Botschaft ",
                             0),
                  0u)
            << text;
    EXPECT_NE(Module().ChannelTable().GetChannelType(0), 3) << "the refused row was stored";
}

INSTANTIATE_TEST_SUITE_P(OursAndTheNewcomers, CounterClashOfANamedKind, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Newcomer" : "Ours"); });

} // namespace
