// Every bus command of the main view on one module and every service command,
// with a module that keeps its write flag set and with one that does not
// answer, in fake time: the window stands named from the press on, a wait for
// the module lasts its time-out at most and "Abbrechen" ends it; what follows
// is no box after the user's own "Abbrechen", else exactly one, naming the
// module by its serial and what failed. A run over all modules of a silent
// bus says so in one box that lists them.
#include <QLineEdit>

#include "SimBus.h"
#include "app/ModuleParamDlg.h"
#include "app/shell/ShellDlgSupport.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/service/ServiceDialogIds.h"
#include "moduledlgs/service/WindowProbe.h"
#include "platform/Numbers.h"

namespace {

using moduledlgs_test::ModuleDlgViewTest;
using moduledlgs_test::WindowProbe;
using shelltest::Click;
using shelltest::Item;
using namespace servicetest;

enum : int {
    kCommandWord = 1122,
    kSendAndFlag = 1334,
};

class BusWaits;

struct WaitCase {
    const char* name;
    const char* fault; // MORVALINK_SIM_FAULT
    int serial;        // the module the fault is on
    bool run;          // over all modules (module 12 selected), else on the module
    std::function<void(BusWaits&)> press;
    const char* title;
    bool waits; // a wait for the module that "Abbrechen" ends
    // Each a part of the one box that follows.
    std::vector<std::string> said;
    bool writtenFirst = false; // "Schreiben" ran before (and left the flag set)
    uint32_t settleMs = 0;     // the work's own pause after the wait
    // After "Abbrechen": the one box that says what the cut left (a write
    // half done), or none.
    const char* givenUpSays = nullptr;
};

void SetText(QDialog& d, int id, const char* text)
{
    auto* edit = Item<QLineEdit>(d, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(QString::fromUtf8(text));
}

class BusWaits : public ModuleDlgViewTest, public ::testing::WithParamInterface<WaitCase> {
public:
    void ViewButton(int id) { view->Button(id)->click(); }
    void Service(std::function<void(QDialog&)> script)
    {
        g_nStartMode = 1;
        dialogs.execScripts.push_back(std::move(script));
        CMainFrame::ExecuteModuleCommand(ID_TOOLS_SERVICE);
    }
    void Queue(std::function<void(QDialog&)> script) { dialogs.execScripts.push_back(std::move(script)); }
    // The press that starts the work, in a dialog the command opened.
    void MarkPress() { pressedAt = platform::NowMs(); }

protected:
    QString SourceFile() const override { return TestDataQ("/moduledlgs/demo.vdr"); }
    uint32_t Bound(int serial) { return static_cast<uint32_t>(Module(serial).GetResponseTimeout()); }
    void Prepare(const WaitCase& c)
    {
        ASSERT_EQ(sim::SimBus::Instance().ApplyFault(c.fault), "");
        Select(c.serial);
        if (c.writtenFirst) {
            WindowProbe window;
            ViewButton(IDC_WRITE);
        }
        Select(c.run ? 12 : c.serial);
    }
    void Run(const WaitCase& c)
    {
        prompts.Clear();
        pressedAt = platform::NowMs();
        c.press(*this);
    }
    uint64_t pressedAt = 0;
};

std::function<void(BusWaits&)> View(int id)
{
    return [id](BusWaits& t) { t.ViewButton(id); };
}

std::function<void(BusWaits&)> InService(std::function<void(QDialog&)> press)
{
    return [press](BusWaits& t) { t.Service(press); };
}

const auto kSetRelay = InService([](QDialog& d) {
    SetText(d, kChannel, "1");
    Click(d, kSet);
});
const auto kChangeTo123 = InService([](QDialog& d) {
    SetText(d, kNewSerial, "123");
    Click(d, kChangeSerial);
});
const auto kEraseE2prom = InService([](QDialog& d) { Click(d, kErase); });
std::function<void(BusWaits&)> SendAndFlag()
{
    return [](BusWaits& t) {
        t.Service([&t](QDialog& d) {
            t.Queue([](QDialog& c) {
                SetText(c, kCommandWord, "30");
                Click(c, kSendAndFlag);
            });
            Click(d, kCommand);
        });
    };
}

// "Moduleinstellungen", then "Übernehmen".
std::function<void(BusWaits&)> ParametersApply()
{
    return [](BusWaits& t) {
        t.Queue([&t](QDialog& d) {
            t.MarkPress();
            Click(d, CModuleParamDlg::IDC_PARAM_APPLY);
        });
        t.ViewButton(IDC_MODULE_SETTINGS);
    };
}

const std::string kAllSerials = "12, 31, 40, 51, 61, 62, 27, 44, 48, 52, 22, 4720";

const char* const kWriteCut = "Das Schreiben wurde abgebrochen: Modul 12 (Quvena8) hat die Einstellungen nicht "
                              "vollst\xE4ndig \xFC"
                              "bernommen.";

const WaitCase kCases[] = {
    // A plain analog module keeps the flag that follows its extended parameters.
    {"SchreibenStuck",
     "stuck-write-flag:12",
     12,
     false,
     View(IDC_WRITE),
     "Schreiben",
     true,
     {"Fehler beim Download der erweiterten Parameter: 12"},
     false,
     0,
     kWriteCut},
    {"AlleSchreibenStuck",
     "stuck-write-flag:12",
     12,
     true,
     View(IDC_WRITE_ALL),
     "Module werden geschrieben",
     true,
     {"Fehler beim Download der erweiterten Parameter: 12"},
     false,
     0,
     kWriteCut},
    // Read after a write that left the flag set: the module is busy.
    {"LesenStuck",
     "stuck-write-flag:12",
     12,
     false,
     View(IDC_READ),
     "Lesen",
     false,
     {"Das Modul ist besch\xE4"
      "ftigt.",
      ": 12"},
     true},
    {"AlleLesenStuck",
     "stuck-write-flag:12",
     12,
     true,
     View(IDC_READ_ALL),
     "Module werden gelesen",
     false,
     {"Das Modul ist besch\xE4"
      "ftigt.",
      ": 12"},
     true},
    {"SchreibenSilent",
     "silent:12",
     12,
     false,
     View(IDC_WRITE),
     "Schreiben",
     false,
     {"Keine Verbindung zum Modul mit Seriennummer: 12"}},
    {"LesenSilent",
     "silent:12",
     12,
     false,
     View(IDC_READ),
     "Lesen",
     false,
     {"Keine Verbindung zum Modul mit Seriennummer: 12"}},
    {"AlleSchreibenSilentBus",
     "silent:all",
     12,
     true,
     View(IDC_WRITE_ALL),
     "Module werden geschrieben",
     false,
     {"Keine Verbindung zu den Modulen mit den Seriennummern: " + kAllSerials}},
    {"AlleLesenSilentBus",
     "silent:all",
     12,
     true,
     View(IDC_READ_ALL),
     "Module werden gelesen",
     false,
     {"Keine Verbindung zu den Modulen mit den Seriennummern: " + kAllSerials}},
    {"SetzeSilent",
     "silent:22",
     22,
     false,
     kSetRelay,
     "Relais schalten",
     false,
     {"Modul 22 (Wembrok8):\nDas Kommando 16 wurde nicht gesendet: das Modul antwortet nicht"}},
    {"SerienNrAendernStuck",
     "stuck-write-flag:22",
     22,
     false,
     kChangeTo123,
     "SerienNr. \xE4ndern",
     true,
     {"Modul 22 (Wembrok8):\nDas Modul hat das Schreibflag nach Kommando 158 nicht zur\xFC"
      "ckgesetzt"}},
    // "Schreiben" left the flag set: the parameters' store waits for it.
    {"ModuleinstellungenUebernehmenStuck",
     "stuck-write-flag:12",
     12,
     false,
     ParametersApply(),
     "\xDC"
     "bernehmen",
     true,
     {"Setzen der CAN ID f\xFCr den Abtastratenwechsel fehlgeschlagen."},
     true,
     CModuleParamDlg::kSettleMs},
    {"SerienNrAendernSilent",
     "silent:22",
     22,
     false,
     kChangeTo123,
     "SerienNr. \xE4ndern",
     false,
     {"Modul 22 (Wembrok8):\nDie Seriennummer wurde nicht ge\xE4ndert: das Modul antwortet nicht."}},
    {"E2promLoeschenSilent",
     "silent:22",
     22,
     false,
     kEraseE2prom,
     "E2PROM l\xF6schen",
     false,
     {"Modul 22 (Wembrok8):\nDas E2PROM wurde nicht gel\xF6scht: das Modul antwortet nicht."}},
    {"KommandoSilent",
     "silent:22",
     22,
     false,
     SendAndFlag(),
     "",
     false,
     {"Modul 22 (Wembrok8):\nKommando Download fehlgeschlagen!"}},
};

TEST_P(BusWaits, ANamedWindowBoundByTheModulesTimeOutThenOneBoxNamingModuleAndCause)
{
    const WaitCase& c = GetParam();
    Prepare(c);
    WindowProbe window;
    Run(c);
    if (*c.title) {
        ASSERT_FALSE(window.titles.empty()) << "no window";
        EXPECT_EQ(window.titles.front(), c.title);
        EXPECT_LE(window.openedAtMs - pressedAt, 100u) << "the window stood only after bus work";
        EXPECT_LE(window.longestSilenceMs, 150u) << "the window went unanswered";
        EXPECT_EQ(window.open, 0);
    }
    if (c.waits && !c.run) {
        EXPECT_EQ(window.named.rfind("Warten: Modul " + std::to_string(c.serial) + " (", 0), 0u) << window.named;
        const std::string bound = platform::FormatC("von h\xF6"
                                                    "chstens %u s",
                                                    Bound(c.serial) / 1000);
        EXPECT_NE(window.waitText.find(bound), std::string::npos) << window.waitText;
        EXPECT_GE(window.endedAtMs - window.openedAtMs, Bound(c.serial));
    }
    if (!c.run) {
        EXPECT_LT(window.endedAtMs - window.openedAtMs, Bound(c.serial) + 1000u + c.settleMs)
            << "more than the module's time-out";
    }
    const std::vector<std::string> boxes = prompts.BoxTexts();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    for (const std::string& part : c.said)
        EXPECT_NE(boxes.front().find(part), std::string::npos) << boxes.front() << "\nlacks: " << part;
}

class BusWaitsGivenUp : public BusWaits {};

// No code of the step the press cut follows; a write cut short says so once.
TEST_P(BusWaitsGivenUp, AbbrechenEndsTheWaitWithinASecondAndNoBoxFollows)
{
    const WaitCase& c = GetParam();
    Prepare(c);
    WindowProbe window;
    window.pressAfterS = 2;
    Run(c);
    EXPECT_EQ(window.named.rfind("Warten: Modul " + std::to_string(c.serial) + " (", 0), 0u) << window.named;
    ASSERT_TRUE(window.pressed) << "the wait was never named, or took no press";
    EXPECT_LT(window.endedAtMs - window.pressedAtMs, 1000u) << "the window outlasted the press";
    EXPECT_EQ(window.open, 0);
    if (c.givenUpSays) {
        EXPECT_EQ(prompts.BoxTexts(), std::vector<std::string>{c.givenUpSays});
        EXPECT_EQ(Module(c.serial).IsInSync(), 0) << "the record claims a write the module never confirmed";
    } else {
        EXPECT_EQ(prompts.BoxTexts(), std::vector<std::string>{});
    }
}

std::vector<WaitCase> Waiting()
{
    std::vector<WaitCase> out;
    for (const WaitCase& c : kCases)
        if (c.waits)
            out.push_back(c);
    return out;
}

std::string CaseName(const ::testing::TestParamInfo<WaitCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Commands, BusWaits, ::testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Commands, BusWaitsGivenUp, ::testing::ValuesIn(Waiting()), CaseName);

} // namespace
