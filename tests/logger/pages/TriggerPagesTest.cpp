// Trigger events, terms, channel triggers and the measurement trigger: the
// logger dialog passes them through untouched; the pages (built directly on
// the lists of a fixture file) edit them through scripted dialogs.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <tuple>

#include "LoggerPagesSupport.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "grid/CellGrid.h"
#include "grid/GridParts.h"
#include "logger/qt/VanDrelTriggerPages.h"
#include "model/Configuration.h"

using namespace loggertest;
namespace fs = std::filesystem;

namespace {

// Loaded by each test and used again as the expected content of a file saved without changes.
const std::string kFixture = kData + "triggers.vdr";

// Loads the fixture file and works on a copy of its logger settings. The pages are connected to
// the lists of that copy, so `config` keeps the loaded state for comparison until a test writes
// the copy back.
class TriggerPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dialogs opened by the pages now run the queued scripts. The fake is a member of this
        // fixture, so TearDown has to unregister it before it is destroyed.
        SetAppDialogs(&dialogs);
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        dir = fs::temp_directory_path() / ("triggerpages_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        config = std::make_unique<CConfiguration>(kFixture);
        ASSERT_EQ(config->GetModuleCount(), 1);
        logger = config->GetModule(0)->Logger();
        // What the bus page reads from the .dbc when it is left.
        for (DbcSignal& s : logger.busSignals[0]) {
            // These values drive the range hints checked later: M1.Temp1 covers 0 to 255 times 0.5
            // plus 10, so 10.00 to 137.50 V, and the signed M2.Temp2 covers -128 to 127.
            s.bitLength = 8;
            s.factor = s.signalName == "M1.Temp1" ? 0.5f : 1.0f;
            s.offset = s.signalName == "M1.Temp1" ? 10.0f : 0.0f;
            s.unit = s.signalName == "M1.Temp1" ? "V" : "";
            s.isSigned = s.signalName == "M2.Temp2" ? 1 : 0;
        }
    }
    void TearDown() override
    {
        SetAppDialogs(nullptr);
        fs::remove_all(dir);
    }

    // Scripts the next dialog: `drive` fills it, then OK is pressed.
    template <class Dlg> void Answer(std::function<void(Dlg&)> drive)
    {
        // The cast throws if another dialog than the expected one opens, so a wrong dialog is
        // noticed. OK follows automatically; tests that expect a refusal queue their own script to
        // look at the dialog afterwards.
        dialogs.execScripts.push_back([drive](QDialog& d) {
            auto& dlg = dynamic_cast<Dlg&>(d);
            drive(dlg);
            dlg.accept();
        });
    }
    std::vector<std::string> Texts() const { return BoxTexts(prompts); }

    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    FakeAppDialogs dialogs;
    fs::path dir;
    std::unique_ptr<CConfiguration> config;
    LoggerSettings logger;
};

// Picks an entry as a user would. setCurrentIndex() alone does not emit activated(), so the signal
// is sent by hand for code that reacts to it. A missing entry fails here and returns from this
// helper only; the calling script goes on.
void Choose(QComboBox* box, const QString& text)
{
    const int at = box->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    box->setCurrentIndex(at);
    emit box->activated(at);
}

QString Cell(CCellGrid& grid, int col, int row)
{
    return LoggerGridText(grid, col, row);
}

// Opening the logger dialog and pressing OK must not reorder or rewrite the trigger lists,
// although their pages exist inside it. The proof is a byte comparison of the saved file with the
// fixture.
TEST_F(TriggerPagesTest, LoggerDialogClosedWithOkLeavesTheTriggerListsByteIdentical)
{
    // The sizes make sure the fixture really contains records of each kind; with empty lists the
    // comparison at the end would prove little.
    ASSERT_EQ(logger.triggerEvents.size(), 3u);
    ASSERT_EQ(logger.triggerTerms.size(), 2u);
    ASSERT_EQ(logger.channelTriggers.size(), 3u);
    ASSERT_EQ(logger.channelTriggers[0].channel, kMeasTriggerChannel);
    // The global configuration is swapped for the test's own and put back right after the dialog.
    // This comes before the ASSERT lines, since a failing one would leave the function with the
    // global still changed.
    CConfiguration* before = g_pConfiguration;
    g_pConfiguration = config.get();
    dialogs.execScripts.push_back([](QDialog& d) {
        auto& dlg = static_cast<CVanDrelModuleDlg&>(d);
        // The four pages exist but no sheet shows them.
        for (QWidget* page : std::initializer_list<QWidget*>{dlg.TriggerEventPage(), dlg.TriggerTermsPage(),
                                                             dlg.TriggerChannelPage(), dlg.TriggerMeasPage()}) {
            // A failing ASSERT leaves just this script, so the settings would not be applied and
            // the check of `ok` after the dialog could fail as well.
            ASSERT_NE(page, nullptr);
            EXPECT_FALSE(page->isVisible());
        }
        dlg.OnApplySettings();
    });
    const bool ok = EditVanDrelModule(*config->GetModule(0), nullptr);
    g_pConfiguration = before;
    ASSERT_TRUE(ok);
    // The streamed text is evaluated only when the check fails, and then there is at least one
    // box, so front() does not meet an empty list.
    EXPECT_TRUE(prompts.Boxes().empty()) << Texts().front();
    ASSERT_TRUE(config->SaveAs((dir / "out.vdr").string()));
    EXPECT_EQ(ReadAll((dir / "out.vdr").string()), ReadAll(kFixture));
}

// ---- events -------------------------------------------------------------------------------------

class TriggerEventPageTest : public TriggerPagesTest {
protected:
    // Connects the page to the lists of `logger` and fills the grid. A new event is in the list as
    // soon as OnNew returns; a delete changes only the rows until OnKillActive() writes them back.
    void Open()
    {
        page.SetData(logger.triggerEvents, &logger.triggerTerms, logger.busSignals, logger.can);
        page.OnSetActive();
    }
    CVandrelTriggerEvent page;
};

// The file holds the ids in the order 2, 1, 5. The grid shows this order first, and leaving the
// page stores the list as 1, 2, 5.
TEST_F(TriggerEventPageTest, RowsShowTheListAndALeaveSortsItById)
{
    Open();
    CCellGrid& g = *page.Grid();
    ASSERT_EQ(g.GetRowCount(), 3);
    EXPECT_EQ(Cell(g, 0, 0), QStringLiteral("M1.Temp1"));
    EXPECT_EQ(Cell(g, 2, 0), QStringLiteral("gr\u00f6\u00dfer"));
    EXPECT_EQ(Cell(g, 3, 0), QStringLiteral("20.500000"));
    EXPECT_EQ(Cell(g, 4, 0), QStringLiteral("10.00  137.50 V")); // unsigned 8 bit, factor 0.5, offset 10
    // A raw channel shows "Error Frame" whatever its stored type.
    EXPECT_EQ(Cell(g, 1, 1), QStringLiteral("Error Frame"));
    // An error frame has neither condition nor value, so the cell stays empty whatever the record
    // holds.
    EXPECT_EQ(Cell(g, 2, 1), QString());
    EXPECT_EQ(Cell(g, 1, 2), QStringLiteral("Timeout"));
    // The meaning of a condition number depends on the event type: 1 reads "größer" for a value
    // event but "falsch" for a timeout.
    EXPECT_EQ(Cell(g, 2, 2), QStringLiteral("falsch"));
    EXPECT_EQ(Cell(g, 3, 2), QString());
    ASSERT_TRUE(page.OnKillActive());
    const std::vector<LogTriggerEvent>& e = logger.triggerEvents;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].id, 1);
    EXPECT_EQ(e[0].channel, "RAWCAN1");
    EXPECT_EQ(e[0].type, 4); // stored as what it shows
    EXPECT_EQ(e[1].id, 2);
    EXPECT_EQ(e[1].type, 1);
    // This is the record shown in row 0 before. Sorting moved it behind id 1 with its condition
    // and value intact.
    EXPECT_EQ(e[1].condition, 1);
    EXPECT_EQ(e[1].value, 20.5);
    EXPECT_EQ(e[2].id, 5);
    EXPECT_EQ(e[2].type, 3);
    EXPECT_EQ(e[2].condition, 1);
}

TEST_F(TriggerEventPageTest, NewEditAndDeleteThroughTheDialog)
{
    Open();
    Answer<CTriggerEventDlg>([](CTriggerEventDlg& d) {
        Choose(d.ChannelBox(), QStringLiteral("M2.Temp2"));
        Choose(d.TypeBox(), QStringLiteral("Wert"));
        // Inserted as a sorting list shows them.
        EXPECT_EQ(d.ConditionBox()->itemText(0), QStringLiteral("gleich"));
        EXPECT_EQ(d.ConditionBox()->itemText(3), QStringLiteral("ungleich"));
        Choose(d.ConditionBox(), QStringLiteral("kleiner"));
        // The hint follows the chosen channel: signed, 8 bits, factor 1 and offset 0. The trailing
        // blank is there because this signal has no unit.
        EXPECT_EQ(d.RangeLabel()->text(), QStringLiteral("-128.00  127.00 "));
        d.ValueEdit()->setText(QStringLiteral("-3.25"));
    });
    page.OnNew();
    ASSERT_EQ(logger.triggerEvents.size(), 4u);
    // A copy and not a reference, so the checks look at the record exactly as OnNew added it.
    const LogTriggerEvent added = logger.triggerEvents.back();
    EXPECT_EQ(added.id, 6); // the largest id + 1, though the file held 2, 1, 5
    EXPECT_EQ(added.channel, "M2.Temp2");
    EXPECT_EQ(added.type, 1);
    // "kleiner" is stored as 2 although the box lists its entries alphabetically, so the number
    // does not come from the position in the list.
    EXPECT_EQ(added.condition, 2);
    EXPECT_EQ(added.value, -3.25);

    // Edit the row of id 5: an update of the raw channel.
    CCellGrid& g = *page.Grid();
    // The grid is still in file order with the new event at the end, so row 2 is id 5.
    g.MoveToRow(2);
    Answer<CTriggerEventDlg>([](CTriggerEventDlg& d) {
        EXPECT_EQ(d.ChannelBox()->currentText(), QStringLiteral("M2.Temp2"));
        EXPECT_EQ(d.TypeBox()->currentText(), QStringLiteral("Timeout"));
        Choose(d.ChannelBox(), QStringLiteral("RAWCAN1"));
        // Choosing a raw channel switches the type to "Error Frame" by itself. This relies on the
        // activated() signal that Choose() sends.
        EXPECT_EQ(d.TypeBox()->currentText(), QStringLiteral("Error Frame"));
    });
    page.OnEdit();
    // The edit is checked after the leave, which also sorts: ids 1, 2, 5, 6 put the edited event
    // at index 2.
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(logger.triggerEvents[2].id, 5);
    EXPECT_EQ(logger.triggerEvents[2].channel, "RAWCAN1");
    EXPECT_EQ(logger.triggerEvents[2].type, 4);

    // Id 6 is used by no term: it goes.
    page.OnSetActive();
    // The page was activated again and shows the sorted list, so the event with id 6 is in the
    // last row.
    g.MoveToRow(3);
    page.OnDelete();
    EXPECT_TRUE(prompts.Boxes().empty());
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(logger.triggerEvents.size(), 3u);
    EXPECT_EQ(logger.triggerEvents.back().id, 5);
}

// An event that a term refers to must stay, otherwise the term would point to an id that no longer
// exists.
TEST_F(TriggerEventPageTest, DeletingAnEventATermUsesIsRefusedAndTheNextIdIsFresh)
{
    Open();
    const std::vector<LogTriggerEvent> before = logger.triggerEvents;
    page.Grid()->MoveToRow(2); // id 5, the highest, second event of "Heiß oder kalt"
    page.OnDelete();
    ASSERT_EQ(Texts().size(), 1u);
    // The message has to name the term that uses the event, so the user knows where to remove it
    // first.
    EXPECT_NE(Texts()[0].find("Hei\xDF oder kalt"), std::string::npos) << Texts()[0];
    EXPECT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_EQ(logger.triggerEvents, before);
    Answer<CTriggerEventDlg>([](CTriggerEventDlg& d) {
        Choose(d.ChannelBox(), QStringLiteral("M1.Temp1"));
        Choose(d.TypeBox(), QStringLiteral("Update"));
    });
    page.OnNew();
    // The refused delete left id 5 in place, so the next id is 5 + 1.
    EXPECT_EQ(logger.triggerEvents.back().id, 6);
}

// The choices and the value entered for one refused event. An empty choice means that its box is
// not touched.
struct EventBadInput {
    const char* name;
    const char* channel;
    const char* type;
    const char* condition;
    const char* value;
    std::string message;
};

class EventDialogBadInput : public TriggerEventPageTest, public ::testing::WithParamInterface<EventBadInput> {};

TEST_P(EventDialogBadInput, IsRefusedAndTheDialogKeepsItsEntries)
{
    const EventBadInput& c = GetParam();
    Open();
    const std::vector<LogTriggerEvent> before = logger.triggerEvents;
    bool stayedOpen = false;
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& d = dynamic_cast<CTriggerEventDlg&>(dlg);
        // Empty names are skipped because Choose() would fail on a text that the box does not
        // contain.
        if (*c.channel)
            Choose(d.ChannelBox(), QString::fromUtf8(c.channel));
        if (*c.type)
            Choose(d.TypeBox(), QString::fromUtf8(c.type));
        if (*c.condition)
            Choose(d.ConditionBox(), QString::fromUtf8(c.condition));
        d.ValueEdit()->setText(QString::fromUtf8(c.value));
        // accept() must refuse and return, after which the script can see whether the dialog is
        // still open and whether the entries survived.
        d.accept();
        stayedOpen = d.isVisible();
        EXPECT_EQ(d.ValueEdit()->text(), QString::fromUtf8(c.value));
        // With an empty channel this also checks that no channel is preselected in a new event.
        EXPECT_EQ(d.ChannelBox()->currentText(), QString::fromUtf8(c.channel));
    });
    page.OnNew();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(logger.triggerEvents, before);
    EXPECT_EQ(page.Grid()->GetRowCount(), 3);
}

// Message texts as Latin-1 bytes. This one is also expected from the channel trigger dialog and
// the measurement trigger page.
const std::string kFillAll = "Bitte alle Felder ausf\xFCllen";
const std::string kNumber = "Geben Sie bitte eine Zahl ein.";

// Missing choices are reported before the value is looked at: "NoCondition" has an empty value
// too, yet gets the message about unfilled fields. A timeout also needs a condition. "1e999" is
// well formed but too large for a double, so it counts as no number.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventDialogBadInput,
    ::testing::Values(EventBadInput{"NoChannel", "", "", "", "", kFillAll},
                      EventBadInput{"NoType", "M1.Temp1", "", "", "", kFillAll},
                      EventBadInput{"NoCondition", "M1.Temp1", "Flanke", "", "", kFillAll},
                      EventBadInput{"TimeoutWithoutCondition", "M1.Temp1", "Timeout", "", "", kFillAll},
                      EventBadInput{"ValueAbc", "M1.Temp1", "Wert", "gleich", "abc", kNumber},
                      EventBadInput{"ValueOutOfRange", "M1.Temp1", "Wert", "gleich", "1e999", kNumber},
                      EventBadInput{"ValueEmpty", "M1.Temp1", "Flanke", "steigend", "", kNumber}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- terms --------------------------------------------------------------------------------------

class TriggerTermsPageTest : public TriggerPagesTest {
protected:
    // The terms page needs the events to show channel names for event ids, and the channel
    // triggers to find out whether a term is in use.
    void Open()
    {
        page.SetData(logger.triggerEvents, logger.triggerTerms, &logger.channelTriggers);
        page.OnSetActive();
    }
    CVandrelTriggerTerms page;
};

// One term is created, edited and deleted in turn, with the stored record checked after each step.
// Rows show the channels of the linked events, while the records hold event ids.
TEST_F(TriggerTermsPageTest, NewEditAndDeleteThroughTheDialog)
{
    Open();
    CCellGrid& g = *page.Grid();
    ASSERT_EQ(g.GetRowCount(), 2);
    EXPECT_EQ(Cell(g, 2, 0), QStringLiteral("M1.Temp1"));
    EXPECT_EQ(Cell(g, 3, 0), QStringLiteral("oder"));
    EXPECT_EQ(Cell(g, 4, 0), QStringLiteral("M2.Temp2"));
    EXPECT_EQ(Cell(g, 3, 1), QStringLiteral("keine"));
    // A term of type "keine" has a single event, so the cell of the second one stays empty.
    EXPECT_EQ(Cell(g, 4, 1), QString());

    Answer<CTriggerTermDlg>([](CTriggerTermDlg& d) {
        d.NameEdit()->setText(QStringLiteral("Beide"));
        // Sorted by channel, each item carrying its event id.
        ASSERT_EQ(d.Event1Box()->count(), 3);
        EXPECT_EQ(d.Event1Box()->itemText(0), QStringLiteral("M1.Temp1"));
        EXPECT_EQ(d.Event1Box()->itemText(2), QStringLiteral("RAWCAN1"));
        Choose(d.Event1Box(), QStringLiteral("RAWCAN1"));
        Choose(d.TypeBox(), QStringLiteral("und"));
        Choose(d.Event2Box(), QStringLiteral("M2.Temp2"));
    });
    page.OnNew();
    ASSERT_EQ(logger.triggerTerms.size(), 3u);
    // Term id 3, event 1 (RAWCAN1), type 0 for "und", event 5 (M2.Temp2). The event numbers are
    // ids and not positions in the sorted box, where RAWCAN1 is last.
    EXPECT_EQ(logger.triggerTerms[2], (LogTriggerTerm{3, 1, 0, 5, "Beide"}));

    // Edit "Beide" to a single event; its own name is no clash.
    g.MoveToRow(2);
    Answer<CTriggerTermDlg>([](CTriggerTermDlg& d) {
        EXPECT_EQ(d.Event1Box()->currentText(), QStringLiteral("RAWCAN1"));
        Choose(d.TypeBox(), QStringLiteral("keine"));
        // "keine" switches the second event off at once, while the dialog is still open.
        EXPECT_FALSE(d.Event2Box()->isEnabled());
    });
    page.OnEdit();
    EXPECT_TRUE(prompts.Boxes().empty());
    ASSERT_TRUE(page.OnKillActive());
    // Type 3 is "keine". The second event, which was 5 before, must be stored as 0 so that no
    // unused reference to that event remains.
    EXPECT_EQ(logger.triggerTerms[2], (LogTriggerTerm{3, 1, 3, 0, "Beide"}));

    // Term 3 is used by no channel trigger: it goes.
    page.OnSetActive();
    g.MoveToRow(2);
    page.OnDelete();
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(logger.triggerTerms.size(), 2u);
}

// Two refusals in a row on the second term. Neither may change the list, not even when the page is
// left afterwards.
TEST_F(TriggerTermsPageTest, RenamingToAnotherTermsNameAndDeletingATermInUseAreRefused)
{
    Open();
    const std::vector<LogTriggerTerm> before = logger.triggerTerms;
    page.Grid()->MoveToRow(1);
    bool stayedOpen = false;
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& d = dynamic_cast<CTriggerTermDlg&>(dlg);
        // This is the name of the first term. The duplicate check has to skip the edited term
        // itself but find the other one.
        d.NameEdit()->setText(QStringLiteral("Hei\u00df oder kalt"));
        d.accept();
        stayedOpen = d.isVisible();
    });
    page.OnEdit();
    EXPECT_TRUE(stayedOpen);
    page.Grid()->MoveToRow(1);
    page.OnDelete(); // used by the channel trigger on M1.Temp1
    // The messages are recorded in order: the duplicate name first, then the refused delete, which
    // names the channel whose trigger uses the term.
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], "Der Name der Trigger Verkn\xFCpfung existiert bereits!");
    EXPECT_NE(Texts()[1].find("M1.Temp1"), std::string::npos) << Texts()[1];
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(logger.triggerTerms, before);
}

// ---- channel triggers and the measurement trigger -----------------------------------------------

class TriggerChannelPageTest : public TriggerPagesTest {
protected:
    // The channel triggers and the measurement trigger share one list. This page leaves the
    // measurement trigger out of its rows but has to keep it when it writes the list back.
    void Open()
    {
        page.SetData(logger.channelTriggers, logger.triggerTerms, logger.busSignals, logger.can);
        page.OnSetActive();
    }
    CVandrelTriggerChannel page;
};

// Times are stored as signed 32-bit numbers but shown and typed as unsigned, so 4294967295 and -1
// are the same bits. New, edit and delete run in one sequence, followed by a single leave that
// stores them.
TEST_F(TriggerChannelPageTest, NewEditDeleteKeepTheMeasurementTriggerAndTheTimesBitPattern)
{
    Open();
    CCellGrid& g = *page.Grid();
    ASSERT_EQ(g.GetRowCount(), 2); // the measurement trigger is not shown
    EXPECT_EQ(Cell(g, 3, 0), QStringLiteral("4294967295"));
    // The id is shown with leading zeros to six digits, here for id 1.
    EXPECT_EQ(Cell(g, 5, 1), QStringLiteral("000001"));
    ASSERT_TRUE(page.OnKillActive()); // a leave without changes keeps everything, -1 included
    const std::vector<LogChannelTrigger> loaded = logger.channelTriggers;
    // `config` still holds the loaded list, so this compares the result of the leave with the
    // file's content.
    EXPECT_EQ(loaded, config->GetModule(0)->Logger().channelTriggers);

    Answer<CChannelTriggerDlg>([](CChannelTriggerDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Kanaltrigger"));
        Choose(d.ChannelBox(), QStringLiteral("M2.Temp2"));
        Choose(d.TermBox(), QStringLiteral("Fehler"));
        // The largest value the field takes. It must end up as -1 in the record checked below.
        d.PreEdit()->setText(QStringLiteral("4294967295"));
        d.PostEdit()->setText(QStringLiteral("250"));
    });
    page.OnNew();
    g.MoveToRow(0);
    Answer<CChannelTriggerDlg>([](CChannelTriggerDlg& d) {
        EXPECT_EQ(d.TermBox()->currentText(), QStringLiteral("Fehler"));
        Choose(d.TermBox(), QStringLiteral("Hei\u00df oder kalt"));
    });
    page.OnEdit();
    // Row 1 is the loaded trigger with id 1. Deleting it leaves a gap in the ids, and the new
    // trigger must not fill it.
    g.MoveToRow(1);
    page.OnDelete();
    ASSERT_TRUE(page.OnKillActive());
    const std::vector<LogChannelTrigger>& t = logger.channelTriggers;
    ASSERT_EQ(t.size(), 3u);
    // The measurement trigger stays at the head, unchanged, although this page did not show it.
    EXPECT_EQ(t[0], loaded[0]);
    // Only the term was changed: its id and its name are updated together, while the post time
    // keeps its stored -1.
    EXPECT_EQ(t[1], (LogChannelTrigger{0, 1, "M1.Temp1", "Hei\xDF oder kalt", 100, -1}));
    // The largest id + 1, not the row index (which would repeat id 1).
    EXPECT_EQ(t[2], (LogChannelTrigger{2, 2, "M2.Temp2", "Fehler", -1, 250}));
}

struct TimeCase {
    const char* name;
    const char* pre;
    const char* post;
};

class ChannelDialogBadInput : public TriggerChannelPageTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(ChannelDialogBadInput, IsRefusedAndTheListStays)
{
    Open();
    const std::vector<LogChannelTrigger> before = logger.channelTriggers;
    bool stayedOpen = false;
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& d = dynamic_cast<CChannelTriggerDlg&>(dlg);
        // Channel and term are valid, so a refusal can only come from the times.
        Choose(d.ChannelBox(), QStringLiteral("RAWCAN1"));
        Choose(d.TermBox(), QStringLiteral("Fehler"));
        d.PreEdit()->setText(QString::fromUtf8(GetParam().pre));
        d.PostEdit()->setText(QString::fromUtf8(GetParam().post));
        d.accept();
        stayedOpen = d.isVisible();
    });
    page.OnNew();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Texts().size(), 1u);
    // The page is left afterwards to show that no trace of the refused trigger reaches the list.
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(logger.channelTriggers, before);
}

// "-1" is refused as input although 4294967295 is stored as that number. 4294967296 needs a 33rd
// bit, and an empty field does not count as 0.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelDialogBadInput,
                         ::testing::Values(TimeCase{"PreMinusOne", "-1", "0"},
                                           TimeCase{"PostTooLarge", "0", "4294967296"}, TimeCase{"PreEmpty", "", "0"},
                                           TimeCase{"PostAbc", "0", "abc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A channel alone is not enough: without a term the dialog reports unfilled fields and stays open.
TEST_F(TriggerChannelPageTest, ChannelAndTermMustBeChosen)
{
    Open();
    bool stayedOpen = false;
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& d = dynamic_cast<CChannelTriggerDlg&>(dlg);
        Choose(d.ChannelBox(), QStringLiteral("RAWCAN1"));
        d.accept();
        stayedOpen = d.isVisible();
    });
    page.OnNew();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Texts(), std::vector<std::string>{kFillAll});
    EXPECT_EQ(page.Grid()->GetRowCount(), 2);
}

class TriggerMeasPageTest : public TriggerPagesTest {
protected:
    // This page edits the one record of the shared list whose channel is kMeasTriggerChannel. Its
    // checkbox tells whether the record exists.
    void Open()
    {
        page.SetData(logger.channelTriggers, logger.triggerTerms);
        page.OnSetActive();
    }
    CVandrelTriggerMeas page;
};

TEST_F(TriggerMeasPageTest, ShowsTheHeadRecordAndStoresTheEditedOne)
{
    Open();
    EXPECT_TRUE(page.CheckBox()->isChecked());
    EXPECT_EQ(page.PostEdit()->text(), QStringLiteral("500"));
    // The entries combine the term's id and name, so terms can be told apart by number as well.
    EXPECT_EQ(page.TermBox()->currentText(), QStringLiteral("1 Hei\u00df oder kalt"));
    // The page itself is not shown here, so isVisible() would be false for any control.
    // isVisibleTo() asks whether the field would appear together with the page.
    EXPECT_FALSE(page.PreEdit()->isVisibleTo(&page));
    page.TermBox()->setCurrentIndex(1);
    page.PostEdit()->setText(QStringLiteral("750"));
    ASSERT_TRUE(page.OnKillActive());
    ASSERT_EQ(logger.channelTriggers.size(), 3u);
    // Index 1 in the box is the term with id 2. The pre time is stored as 0, as its field is
    // hidden.
    EXPECT_EQ(logger.channelTriggers[0], (LogChannelTrigger{0, 2, kMeasTriggerChannel, "", 0, 750}));

    // Cleared: the measurement trigger goes, the channel triggers stay.
    page.OnSetActive();
    // click() both clears the box and sends clicked(), so the term box is disabled at once. The
    // record itself goes when the page is left.
    page.CheckBox()->click();
    EXPECT_FALSE(page.TermBox()->isEnabled());
    ASSERT_TRUE(page.OnKillActive());
    ASSERT_EQ(logger.channelTriggers.size(), 2u);
    // With the head record gone, the first channel trigger has moved up to index 0.
    EXPECT_EQ(logger.channelTriggers[0].channel, "M1.Temp1");
}

TEST_F(TriggerMeasPageTest, CheckedWithoutTermRefusesTheLeave)
{
    // Removing the head record gives a list without a measurement trigger, so the page opens with
    // the checkbox cleared.
    logger.channelTriggers.erase(logger.channelTriggers.begin());
    Open();
    EXPECT_FALSE(page.CheckBox()->isChecked());
    page.CheckBox()->click();
    EXPECT_TRUE(page.TermBox()->isEnabled());
    const std::vector<LogChannelTrigger> before = logger.channelTriggers;
    // The checkbox is set but no term is chosen. The leave has to be refused, with the list
    // untouched and the box still checked so that the user can complete the entry.
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(Texts(), std::vector<std::string>{kFillAll});
    EXPECT_EQ(logger.channelTriggers, before);
    EXPECT_TRUE(page.CheckBox()->isChecked());
}

TEST_F(TriggerMeasPageTest, ARecordNotAtTheHeadEndsUpAsTheOnlyOneAtTheHead)
{
    // Rotating by one moves the measurement trigger from the head to index 2 and keeps the order
    // of the two channel triggers.
    std::rotate(logger.channelTriggers.begin(), logger.channelTriggers.begin() + 1, logger.channelTriggers.end());
    ASSERT_EQ(logger.channelTriggers[2].channel, kMeasTriggerChannel);
    Open();
    EXPECT_TRUE(page.CheckBox()->isChecked());
    ASSERT_TRUE(page.OnKillActive());
    ASSERT_EQ(logger.channelTriggers.size(), 3u);
    EXPECT_EQ(logger.channelTriggers[0].channel, kMeasTriggerChannel);
    EXPECT_EQ(logger.channelTriggers[0].postTime, 500);
    // Counting shows that the record was moved and not copied; one left at its old place would
    // make this 2.
    EXPECT_EQ(std::count_if(logger.channelTriggers.begin(), logger.channelTriggers.end(),
                            [](const LogChannelTrigger& t) { return t.channel == kMeasTriggerChannel; }),
              1);
}

// ---- popup commands of the three list grids -----------------------------------------------------

struct PopupCase {
    // `first` and `last` are inclusive row numbers in the order the page has after its first
    // leave. `removes` and `refused` tell the two outcomes of a delete apart; both are false when
    // the command changes no rows.
    const char* name;
    int page; // 0 events, 1 terms, 2 channel triggers
    uint32_t command;
    int first, last;       // selected rows (first -1: none)
    const char* clipboard; // afterwards (UTF-8)
    bool removes;          // the selected rows go
    bool refused;          // a message says why nothing goes
};

// The three list pages run on the same settings. The index `page` of the case selects the page,
// its grid and its list, so the helpers below must keep the same order.
class TriggerPopupTest : public TriggerPagesTest, public ::testing::WithParamInterface<PopupCase> {
protected:
    void SetUp() override
    {
        TriggerPagesTest::SetUp();
        events.SetData(logger.triggerEvents, &logger.triggerTerms, logger.busSignals, logger.can);
        terms.SetData(logger.triggerEvents, logger.triggerTerms, &logger.channelTriggers);
        channels.SetData(logger.channelTriggers, logger.triggerTerms, logger.busSignals, logger.can);
    }
    // The array order must match that of Grid() and the branches of ListIds(): events, terms,
    // channel triggers.
    CLoggerPage& Page()
    {
        CLoggerPage* pages[] = {&events, &terms, &channels};
        return *pages[GetParam().page];
    }
    CTriggerListGrid& Grid() const
    {
        CTriggerListGrid* grids[] = {events.Grid(), terms.Grid(), channels.Grid()};
        return *grids[GetParam().page];
    }
    // Ids of the page's list (the measurement trigger left out).
    std::vector<int32_t> ListIds() const
    {
        std::vector<int32_t> ids;
        if (GetParam().page == 0)
            for (const LogTriggerEvent& e : logger.triggerEvents)
                ids.push_back(e.id);
        if (GetParam().page == 1)
            for (const LogTriggerTerm& t : logger.triggerTerms)
                ids.push_back(t.id);
        if (GetParam().page == 2)
            for (const LogChannelTrigger& t : logger.channelTriggers)
                if (t.channel != kMeasTriggerChannel)
                    ids.push_back(t.id);
        return ids;
    }
    // Ties references to the three lists, so comparing two results compares the contents at that
    // moment without copying. The settings passed in must outlive the comparison.
    static auto Lists(const LoggerSettings& l) { return std::tie(l.triggerEvents, l.triggerTerms, l.channelTriggers); }
    // Takes the text of all cells, so the comparison notices changed cells as well as missing
    // rows.
    std::vector<QStringList> Rows() const
    {
        std::vector<QStringList> rows;
        CTriggerListGrid& g = Grid();
        for (int r = 0; r < g.GetRowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < g.GetColumnCount(); ++c)
                row << Cell(g, c, r);
            rows.push_back(row);
        }
        return rows;
    }

    CVandrelTriggerEvent events;
    CVandrelTriggerTerms terms;
    CVandrelTriggerChannel channels;
};

TEST_P(TriggerPopupTest, CommandChangesRowsListAndSavedFileAsGiven)
{
    const PopupCase& c = GetParam();
    // A first leave puts the list in the order the page keeps it.
    Page().OnSetActive();
    // Without this leave and the activation after it, sorting by id would look like a change made
    // by the command.
    ASSERT_TRUE(Page().OnKillActive());
    Page().OnSetActive();
    // A real copy of the settings, needed because the page goes on working on `logger`.
    const LoggerSettings before = logger;
    const std::vector<int32_t> idsBefore = ListIds();
    std::vector<QStringList> rows = Rows();
    std::vector<int32_t> ids = idsBefore;
    // A marker: cases whose command must not touch the clipboard expect exactly this text
    // afterwards.
    QGuiApplication::clipboard()->setText(QStringLiteral("X\tY"));
    CTriggerListGrid& g = Grid();
    // Moving the current cell may select it, so the selection is cleared afterwards. The case
    // without a selection depends on that.
    g.MoveToRow(0);
    g.ClearSelection();
    if (c.first >= 0)
        g.SelectRange(0, c.first, g.GetColumnCount() - 1, c.last);
    g.OnCommand(c.command);

    if (c.removes) {
        // The expected result is built by removing the same rows from the earlier snapshot.
        // erase() excludes its end, hence `last` + 1.
        rows.erase(rows.begin() + c.first, rows.begin() + c.last + 1);
        ids.erase(ids.begin() + c.first, ids.begin() + c.last + 1);
    }
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.clipboard));
    EXPECT_EQ(Texts().size(), c.refused ? 1u : 0u);
    EXPECT_EQ(Lists(logger), Lists(before)); // rows only, until the page is left
    ASSERT_TRUE(Page().OnKillActive());
    // After the leave the list must have followed the rows: for rows 0 to 1 of the channel
    // triggers, both ids are gone.
    EXPECT_EQ(ListIds(), ids);
    if (!c.removes) {
        EXPECT_EQ(Lists(logger), Lists(before));
    }

    // Saved with the module and read back.
    config->GetModule(0)->Logger() = logger;
    ASSERT_TRUE(config->SaveAs((dir / "popup.vdr").string()));
    CConfiguration reread((dir / "popup.vdr").string());
    ASSERT_EQ(reread.GetModuleCount(), 1);
    // Writing and reading must give the same lists, so a row removed through the menu does not
    // come back from the file.
    EXPECT_EQ(Lists(reread.GetModule(0)->Logger()), Lists(logger));
}

// Whole-row selection: the grid hands over the first cell of each selected row.
const char* const kTwoEvents = "RAWCAN1\nM1.Temp1";

// The events are in id order here, so rows 0 and 1 are RAWCAN1 and M1.Temp1. Deleting an event or
// a term in use leaves the rows and gives one message, and deleting without a selection does
// nothing and says nothing.
INSTANTIATE_TEST_SUITE_P(
    Commands, TriggerPopupTest,
    ::testing::Values(PopupCase{"EventsCopy", 0, 1002, 0, 1, kTwoEvents, false, false},
                      PopupCase{"EventsCopyToo", 0, 2009, 0, 1, kTwoEvents, false, false},
                      // Read-only cells: cut copies and clears nothing.
                      PopupCase{"EventsCut", 0, 1003, 0, 1, kTwoEvents, false, false},
                      PopupCase{"EventsPaste", 0, 1004, 0, 0, "X\tY", false, false},
                      // Event 2 is the first event of a term, term 2 the term of a channel trigger.
                      PopupCase{"EventsDeleteInUse", 0, 2003, 1, 1, "X\tY", false, true},
                      PopupCase{"TermsDeleteInUse", 1, 2003, 1, 1, "X\tY", false, true},
                      PopupCase{"ChannelsDelete", 2, 2003, 0, 1, "X\tY", true, false},
                      PopupCase{"ChannelsPaste", 2, 1004, 1, 1, "X\tY", false, false},
                      PopupCase{"DeleteWithoutSelection", 2, 2003, -1, -1, "X\tY", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// At the logger dialog's page size every grid of the trigger pages and
// sub-dialogs shows all its columns, and every control lies whole inside
// its window: nothing cut. TRIGGER_PAGES_PNG names a folder to
// grab them into for a look.
TEST_F(TriggerPagesTest, PagesShowEveryColumnAndButton)
{
    // Unset in a normal run, and then no pictures are written. The layout checks run either way.
    const char* out = std::getenv("TRIGGER_PAGES_PNG");
    CVandrelTriggerEvent events;
    events.SetData(logger.triggerEvents, &logger.triggerTerms, logger.busSignals, logger.can);
    CVandrelTriggerTerms terms;
    terms.SetData(logger.triggerEvents, logger.triggerTerms, &logger.channelTriggers);
    CVandrelTriggerChannel channels;
    channels.SetData(logger.channelTriggers, logger.triggerTerms, logger.busSignals, logger.can);
    CVandrelTriggerMeas meas;
    meas.SetData(logger.channelTriggers, logger.triggerTerms);
    // The dialogs are built directly with sample entries instead of through a page, so they can be
    // shown and measured without being run modally.
    CTriggerEventDlg eventDlg(&logger.busSignals, &logger.can, true,
                              {QStringLiteral("M1.Temp1"), QStringLiteral("Wert"), QStringLiteral("gr\u00f6\u00dfer"),
                               QStringLiteral("20.5"), QString()});
    CTriggerTermDlg termDlg(logger.triggerEvents, logger.triggerTerms, 1,
                            {QStringLiteral("Hei\u00df oder kalt"), QStringLiteral("M1.Temp1"), QStringLiteral("oder"),
                             QStringLiteral("M2.Temp2"), 2, 5});
    CChannelTriggerDlg channelDlg(&logger.busSignals, &logger.can, logger.triggerTerms,
                                  {QStringLiteral("M1.Temp1"), QStringLiteral("Fehler"), 2, 100, 4294967295u});
    const std::vector<std::pair<QWidget*, const char*>> all{
        {&events, "events"},     {&terms, "terms"},     {&channels, "channels"},    {&meas, "meas"},
        {&eventDlg, "eventdlg"}, {&termDlg, "termdlg"}, {&channelDlg, "channeldlg"}};
    for (auto [w, name] : all) {
        // Only the pages get a fixed size and an activation that fills their grids. For the
        // dialogs this cast gives null, and they keep the size they choose themselves.
        if (auto* p = qobject_cast<CLoggerPage*>(w)) {
            p->resize(900, 420); // as large as the logger dialog's pages
            p->OnSetActive();
        }
        w->show();
        // Layout and scroll bars settle while events are handled; measuring before this would use
        // outdated positions.
        QApplication::processEvents();
        for (CCellGrid* grid : w->findChildren<CCellGrid*>()) {
            if (grid->isVisible()) {
                // A visible horizontal scroll bar means that the columns are together wider than
                // the grid.
                EXPECT_FALSE(grid->GetHScrollBar()->isVisible()) << name << ": a column behind a scroll bar";
            }
        }
        // Every control (grid, button, field, text) lies whole inside its window.
        for (QWidget* child : w->findChildren<QWidget*>()) {
            // Hidden children have no meaningful position, and child widgets that are windows of
            // their own do not lie inside this one.
            if (child->isVisible() && !child->isWindow()) {
                // A child's position is relative to its direct parent, so it is mapped to the
                // window before the comparison. This also finds controls cut off by a container in
                // between.
                EXPECT_TRUE(w->rect().contains(QRect(child->mapTo(w, QPoint(0, 0)), child->size())))
                    << name << ": " << child->metaObject()->className() << " " << child->objectName().toStdString()
                    << " cut";
            }
        }
        const QPixmap shot = w->grab();
        // Grabbing is checked even when no folder is given, so a widget that cannot be drawn fails
        // in a normal run too.
        EXPECT_FALSE(shot.isNull()) << name;
        if (out != nullptr)
            shot.save(QString::fromLocal8Bit(out) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
}

} // namespace
