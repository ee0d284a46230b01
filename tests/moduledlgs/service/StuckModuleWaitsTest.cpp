// The program on the demo set-up with one module that keeps its write flag
// set (as MORVALINK_SIM_FAULT=stuck-write-flag:N makes it), in fake time:
// every service command on it, "Alle Schreiben" and the flow sensor's read on
// opening its dialog stand in a window from the press on, the window names
// the module and what it waits for, the wait lasts the module's time-out and
// is said once, and "Abbrechen" ends it within a second, without a word and
// with module and record as they were.
#include <QLabel>
#include <QLineEdit>

#include "SimBus.h"
#include "app/shell/ShellDlgSupport.h"
#include "grid/GridCell.h"
#include "model/FlowCharacteristicHeader.h"
#include "model/ModuleName.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/SingleSensorModuleDlg.h"
#include "moduledlgs/service/ServiceDialogIds.h"
#include "moduledlgs/service/WindowProbe.h"
#include "modulegrids/FlowRateGrid.h"
#include "platform/Numbers.h"
#include "platform/WaitLook.h"

namespace {

using moduledlgs_test::ModuleDlgViewTest;
using shelltest::Click;
using shelltest::Item;

using moduledlgs_test::CharacteristicsShown;
using moduledlgs_test::WindowProbe;
using namespace servicetest;

enum : int {
    kStuckCommandWord = 1122,
    kStuckSendAndFlag = 1334,
};

constexpr int kStuck = 22; // Modul 22 (Wembrok8)

class StuckModuleWaits;

struct ServiceCase {
    const char* name;
    std::function<void(StuckModuleWaits&, QDialog&)> press; // in the service dialog
    const char* title;
    const char* waitsFor; // after "Warten: Modul 22 (Wembrok8)"
    // The command whose flag stays set, said in one message at the bound's
    // end (0: said in the answer line). A counter module answers at a new
    // serial word at once, before command 158, but keeps its serial, and the
    // window and the message name it by that.
    unsigned box;
};

void StuckModuleWaitsSetText(QDialog& d, int id, const char* text)
{
    auto* edit = Item<QLineEdit>(d, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromUtf8(text));
}

class StuckModuleWaits : public ModuleDlgViewTest {
public:
    // The next dialog that opens runs `script`.
    void Queue(std::function<void(QDialog&)> script) { dialogs.execScripts.push_back(std::move(script)); }

protected:
    QString SourceFile() const override { return TestDataQ("/moduledlgs/demo.vdr"); }
    void Stick(int serial)
    {
        ASSERT_EQ(sim::SimBus::Instance().ApplyFault("stuck-write-flag:" + std::to_string(serial)), "");
    }
    // What must stay as it was when no command went through: the record's
    // serial text, header image and table, and the module's memory header.
    std::string State(int serial)
    {
        // The write flag (byte 3) is raised by every command, taken or not.
        const CModule& m = Module(serial);
        std::string header(reinterpret_cast<const char*>(m.Header().Data()), CModuleHeader::kSize);
        const std::vector<uint8_t> bytes = Sim(serial)->Memory().Bytes(0x81B00, 70);
        std::string memory(bytes.begin(), bytes.end());
        header[3] = memory[3] = '-';
        return m.GetSerialNumberText() + "|" + header + "|" + memory;
    }
    void RunService(std::function<void(QDialog&)> script)
    {
        g_nStartMode = 1;
        dialogs.execScripts.push_back(std::move(script));
        CMainFrame::ExecuteModuleCommand(ID_TOOLS_SERVICE);
    }
    uint32_t Bound(int serial) { return static_cast<uint32_t>(Module(serial).GetResponseTimeout()); }
};

const ServiceCase kServiceCases[] = {
    {"Setze",
     [](StuckModuleWaits&, QDialog& d) {
         StuckModuleWaitsSetText(d, kChannel, "1");
         Click(d, kSet);
         EXPECT_EQ(Item<QLabel>(d, kAnswer)->text(),
                   QStringLiteral("Relais Kanal 1 aus: Modul 22 hat 0 von 2 Kommandos best\u00E4tigt."));
     },
     "Relais schalten", " f\xFChrt Kommando 16 aus (Schreibflag)", 16},
    {"SerienNrAendern",
     [](StuckModuleWaits&, QDialog& d) {
         StuckModuleWaitsSetText(d, kNewSerial, "123");
         Click(d, kChangeSerial);
     },
     "SerienNr. \xE4ndern", " f\xFChrt Kommando 158 aus (Schreibflag)", 158},
    {"E2promLoeschen", [](StuckModuleWaits&, QDialog& d) { Click(d, kErase); }, "E2PROM l\xF6schen",
     " f\xFChrt Kommando 153 aus (Schreibflag)", 153},
    {"KommandoAusfuehren",
     [](StuckModuleWaits& t, QDialog& d) {
         // The command dialog opens over the service dialog.
         t.Queue([](QDialog& c) {
             StuckModuleWaitsSetText(c, kStuckCommandWord, "30");
             Click(c, kStuckSendAndFlag);
         });
         Click(d, kCommand);
     },
     "Kommando ausf\xFChren", " beantwortet das Kommando (Schreibflag)", 0},
};

class ServiceCommandWaits : public StuckModuleWaits, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceCommandWaits, TheModulesTimeOutInANamedWindowSaidOnce)
{
    const ServiceCase& c = GetParam();
    Stick(kStuck);
    Select(kStuck);
    const std::string before = State(kStuck);
    WindowProbe window;
    uint64_t pressedAt = 0;
    RunService([&](QDialog& d) {
        pressedAt = platform::NowMs();
        c.press(*this, d);
    });
    ASSERT_EQ(window.titles, std::vector<std::string>{c.title});
    EXPECT_LE(window.openedAtMs - pressedAt, 100u) << "the window stood only after bus work";
    EXPECT_LE(window.longestSilenceMs, 150u) << "the window went unanswered";
    EXPECT_EQ(window.named, "Warten: Modul 22 (Wembrok8)" + std::string(c.waitsFor));
    const uint64_t took = window.endedAtMs - window.openedAtMs;
    EXPECT_GE(took, Bound(kStuck));
    EXPECT_LT(took, Bound(kStuck) + 1000u) << "more than the module's time-out";
    if (c.box)
        EXPECT_EQ(prompts.BoxTexts(),
                  std::vector<std::string>{platform::FormatC(
                      "Modul 22 (Wembrok8):\nDas Modul hat das Schreibflag nach Kommando %u nicht zur\xFC"
                      "ckgesetzt: das Kommando ist nicht best\xE4tigt.",
                      c.box)});
    else
        EXPECT_EQ(prompts.BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(State(kStuck), before);
}

TEST_P(ServiceCommandWaits, AbbrechenEndsTheWaitWithinASecondWithoutAWord)
{
    const ServiceCase& c = GetParam();
    Stick(kStuck);
    Select(kStuck);
    const std::string before = State(kStuck);
    WindowProbe window;
    window.pressAfterS = 2;
    RunService([&](QDialog& d) { c.press(*this, d); });
    ASSERT_TRUE(window.pressed) << "the wait was never named";
    EXPECT_LT(window.endedAtMs - window.pressedAtMs, 1000u) << "the window outlasted the press";
    EXPECT_EQ(prompts.BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(State(kStuck), before);
}

INSTANTIATE_TEST_SUITE_P(Service, ServiceCommandWaits, ::testing::ValuesIn(kServiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "Alle Schreiben" reaches the stuck module after the others: its window
// names the wait for it, and "Abbrechen" ends the job within a second.
// What the press left is said: that module's write was cut short.
TEST_F(StuckModuleWaits, AlleSchreibenNamesTheWaitAndEndsSoonAfterAbbrechen)
{
    Stick(kStuck);
    Select(12);
    WindowProbe window;
    window.pressAfterS = 2;
    view->Button(IDC_WRITE_ALL)->click();
    ASSERT_TRUE(window.pressed) << "the wait was never named";
    EXPECT_EQ(window.named.rfind("Warten: " + ModuleNameOf(&Module(kStuck)) + " ", 0), 0u) << window.named;
    EXPECT_LT(window.endedAtMs - window.pressedAtMs, 1000u) << "the window outlasted the press";
    EXPECT_LE(window.longestSilenceMs, 150u);
    EXPECT_EQ(window.open, 0);
    // The module whose write the press cut is named once, without a code.
    EXPECT_EQ(prompts.BoxTexts(),
              std::vector<std::string>{"Das Schreiben wurde abgebrochen: " + ModuleNameOf(&Module(kStuck)) +
                                       " hat die Einstellungen nicht vollst\xE4ndig \xFC"
                                       "bernommen."});
}

// The flow sensor's characteristics read on opening its dialog: a sensor that
// keeps the first command's flag set is said once, and the characteristics
// show as unread, not under their list names or as empty.
TEST_F(StuckModuleWaits, FlowSensorReadOnOpeningSaysItOnceAndShowsTheCurvesUnread)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        Stick(62);
        Select(62);
        prompts.Clear();
        WindowProbe window;
        window.pressAfterS = cancel ? 2 : -1;
        QString entries;
        std::vector<uint16_t> counts;
        OpenWith([&](QDialog& d) { CharacteristicsShown(d, counts, entries); });
        EXPECT_EQ(window.named,
                  "Warten: " + ModuleNameOf(&Module(62)) + " f\xFChrt Sensorkommando 0x2006 aus (Schreibflag)");
        EXPECT_EQ(counts, std::vector<uint16_t>(5, FlowCharacteristicHeader::kReadFailed));
        EXPECT_EQ(entries, QStringLiteral("- nicht gelesen -\n- nicht gelesen -\n- nicht gelesen -\n- nicht gelesen "
                                          "-\n- nicht gelesen -\n"));
        if (cancel) {
            EXPECT_LT(window.endedAtMs - window.pressedAtMs, 1000u);
            EXPECT_EQ(prompts.BoxTexts(), std::vector<std::string>{});
        } else {
            EXPECT_GE(window.endedAtMs - window.openedAtMs, Bound(62));
            EXPECT_EQ(prompts.BoxTexts(),
                      std::vector<std::string>{"Modul 62 (SensorKQ):\nDie Kennlinien wurden nicht gelesen: das "
                                               "Modul hat das Schreibflag nicht zur\xFC"
                                               "ckgesetzt."});
        }
    }
}

} // namespace
