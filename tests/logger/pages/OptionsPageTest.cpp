// "Optionen": the module-wide fields, the clock buttons against a fake
// logger, the folder chooser and the dynamic comments dialog.
#include "FakeUdpLogger.h"
#include "LoggerPagesSupport.h"
#include "logger/qt/DynamicCommentsDlg.h"
#include "logger/qt/VanDrelDataTransfer.h"
#include "logger/qt/VanDrelOption.h"
#include "platform/UtcClock.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>

using namespace loggertest;

namespace {

// The page is tested without a dialog around it. A test puts values into `working`, calls Show()
// to load them into the controls, acts on those controls, and calls OnKillActive() to have them
// written back to `working`.
class OptionsPageTest : public LoggerDialogTest {
protected:
    void SetUp() override
    {
        LoggerDialogTest::SetUp();
        // Known starting values that the expectations below rely on: format 1 must survive stray
        // key presses, and the timeout field must open with the text "30".
        General().motorolaFormat = 1;
        General().globalTimeout = 30;
    }
    // The module-wide fields live in the first CAN entry. This returns a reference, so a test sees
    // at once what the page has stored there, and can change a value behind the page's back.
    LogCanSettings& General() { return working.can[0]; }
    // SetData comes first because OnSetActive fills the controls from the lists given there.
    // Values a test wants displayed must be in `working` before OnSetActive runs.
    void Show()
    {
        page.SetData(working.can, working.busSignals);
        page.OnSetActive();
    }
    // Signals count as selected unless 0 is passed, so a test has to mark only the ones that
    // should be left out.
    static DbcSignal Signal(const char* name, uint8_t selected = 1)
    {
        DbcSignal s;
        s.signalName = name;
        s.selected = selected;
        return s;
    }
    // Runs "Einstellungen" with `script` driving the dialog.
    void Comments(std::function<void(CDynamicCommentsDlg&)> script)
    {
        // The script is queued before the command because the dialog runs inside
        // OnCommentSettings, and the test gets no other chance to act while it is open. The
        // static_cast is unchecked, so this helper fits only commands that open
        // CDynamicCommentsDlg.
        dialogs.execScripts.push_back([script](QDialog& d) { script(static_cast<CDynamicCommentsDlg&>(d)); });
        page.OnCommentSettings();
    }

    VandrelOption page;
};

// One round trip of a field: `stored` prepares the settings before the page loads, `typed` checks
// or changes the controls while it is active, and `check` looks at the settings after it was left.
struct FieldCase {
    const char* name;
    std::function<void(LogCanSettings&)> stored;
    std::function<void(VandrelOption&)> typed;
    std::function<void(const LogCanSettings&)> check;
};

class OptionsFieldTest : public OptionsPageTest, public ::testing::WithParamInterface<FieldCase> {};

// Some rows change nothing by hand and still pin what a mere visit does. A stored Motorola format
// 5 has no matching entry, shows entry 0 and is written back as 0, whereas Intel format 1 survives
// behind its disabled box.
INSTANTIATE_TEST_SUITE_P(
    Fields, OptionsFieldTest,
    ::testing::Values(FieldCase{"motorola_5_shows_and_stores_entry_0", [](LogCanSettings& g) { g.motorolaFormat = 5; },
                                [](VandrelOption& p) { EXPECT_EQ(p.MotorolaBox()->currentIndex(), 0); },
                                [](const LogCanSettings& g) { EXPECT_EQ(g.motorolaFormat, 0); }},
                      FieldCase{"motorola_entry_2", [](LogCanSettings&) {},
                                [](VandrelOption& p) { p.MotorolaBox()->setCurrentIndex(2); },
                                [](const LogCanSettings& g) { EXPECT_EQ(g.motorolaFormat, 2); }},
                      FieldCase{"intel_1_kept", [](LogCanSettings& g) { g.intelFormat = 1; },
                                [](VandrelOption& p) { EXPECT_FALSE(p.IntelBox()->isEnabled()); },
                                [](const LogCanSettings& g) { EXPECT_EQ(g.intelFormat, 1); }},
                      FieldCase{"timeout_12s", [](LogCanSettings&) {},
                                [](VandrelOption& p) {
                                    // The 30 set in SetUp proves that the field was loaded before
                                    // it is overwritten.
                                    EXPECT_EQ(p.TimeoutEdit()->text(), QStringLiteral("30"));
                                    // Leading digits count and the rest is dropped, so "12s"
                                    // becomes 12. Text without leading digits, such as "abc" in
                                    // the next row, is stored as 0 and does not block leaving the
                                    // page.
                                    p.TimeoutEdit()->setText(QStringLiteral("12s"));
                                },
                                [](const LogCanSettings& g) { EXPECT_EQ(g.globalTimeout, 12); }},
                      FieldCase{"timeout_abc", [](LogCanSettings&) {},
                                [](VandrelOption& p) { p.TimeoutEdit()->setText(QStringLiteral("abc")); },
                                [](const LogCanSettings& g) { EXPECT_EQ(g.globalTimeout, 0); }},
                      FieldCase{"comment_7_two_lines", [](LogCanSettings& g) { g.commentList = "x\r\ny"; },
                                [](VandrelOption& p) {
                                    // The settings keep CR LF between lines while the edit control
                                    // works with a bare LF. Both directions are checked: "x\r\ny"
                                    // is shown as "x\ny", and the typed "a\nb" is stored as
                                    // "a\r\nb".
                                    EXPECT_EQ(p.Comment7Edit()->toPlainText(), QStringLiteral("x\ny"));
                                    p.Comment7Edit()->setPlainText(QStringLiteral("a\nb"));
                                },
                                [](const LogCanSettings& g) { EXPECT_EQ(g.commentList, "a\r\nb"); }},
                      FieldCase{"texts_and_flags", [](LogCanSettings& g) { g.comments[5] = "\xC4nderung"; },
                                [](VandrelOption& p) {
                                    // Settings texts are single-byte Latin-1: byte C4 must appear
                                    // as the one character U+00C4.
                                    EXPECT_EQ(p.CommentEdit(5)->text(), QStringLiteral("\u00c4nderung"));
                                    p.PrefixEdit()->setText(QStringLiteral("Fahrt"));
                                    p.CommentEdit(0)->setText(QStringLiteral("eins"));
                                    p.GpsCheck()->setChecked(true);
                                    p.NoMessageNameCheck()->setChecked(true);
                                    p.ConfigFolderEdit()->setText(QStringLiteral("/tmp/cfg"));
                                },
                                [](const LogCanSettings& g) {
                                    EXPECT_EQ(g.pathPrefix, "Fahrt");
                                    EXPECT_EQ(g.comments[0], "eins");
                                    // This comment was only displayed, yet leaving the page writes
                                    // it again. It must come back as the single byte C4 and not as
                                    // a two-byte UTF-8 sequence.
                                    EXPECT_EQ(g.comments[5], "\xC4nderung");
                                    EXPECT_EQ(g.gpsOn, 1);
                                    EXPECT_EQ(g.noMessageName, 1);
                                    EXPECT_EQ(g.specialConfigPath, "/tmp/cfg");
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The order is fixed: the settings must be prepared before Show() reads them, and the check makes
// sense only after OnKillActive() has written the controls back.
TEST_P(OptionsFieldTest, ShownAndStoredOnLeaving)
{
    GetParam().stored(General());
    Show();
    GetParam().typed(page);
    // An assertion and not an expectation, because a refused leave stores nothing and the
    // following check would then judge stale settings.
    ASSERT_TRUE(page.OnKillActive());
    GetParam().check(General());
}

TEST_F(OptionsPageTest, TypingIntoTheBigEndianFormatSelectsNoFreeText)
{
    Show();
    EXPECT_FALSE(page.MotorolaBox()->isEditable());
    for (const char c : {'x', 'y', 'z'}) {
        // The key code is computed from the letter: for 'y' the offset is 1, which gives
        // Qt::Key_Y. The text is passed too, because a combo box that is not editable searches its
        // entries by the typed text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X + (c - 'x'), Qt::NoModifier, QString(QLatin1Char(c)));
        QApplication::sendEvent(page.MotorolaBox(), &press);
    }
    ASSERT_TRUE(page.OnKillActive());
    // The 1 from SetUp must still be there, so the three keys neither moved the selection nor left
    // text behind.
    EXPECT_EQ(General().motorolaFormat, 1);
}

TEST_F(OptionsPageTest, ShiftOnEnablesTheCommentSettings)
{
    Show();
    EXPECT_FALSE(page.CommentSettingsButton()->isEnabled());
    // click() is used because it acts like a user and emits clicked(), which setChecked() does
    // not. The button must follow at once, before the page is left.
    page.ShiftOnCheck()->click();
    EXPECT_TRUE(page.CommentSettingsButton()->isEnabled());
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(General().shiftOn, 1);
    // The setting is changed behind the page and the page activated again, which shows that
    // OnSetActive also recomputes the button state and does not keep the one from the earlier
    // click.
    General().shiftOn = 0;
    page.OnSetActive();
    EXPECT_FALSE(page.CommentSettingsButton()->isEnabled());
}

TEST_F(OptionsPageTest, FolderChooserSetsTheFolderAndCancelKeepsIt)
{
    General().specialConfigPath = "/alt";
    Show();
    const QString chosen = QString::fromStdString(std::filesystem::temp_directory_path().string());
    // Capturing by reference works here because the script runs inside OnBrowseConfigFolder, while
    // `chosen` is still alive.
    dialogs.execScripts.push_back([&](QDialog& d) {
        auto& f = static_cast<QFileDialog&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Please choose a folder."));
        EXPECT_EQ(f.fileMode(), QFileDialog::Directory);
        // The temporary directory is used because it exists on the machine running the test. The
        // chooser is first moved there and then has that folder itself selected, so accepting it
        // returns the folder.
        f.setDirectory(chosen);
        f.selectFile(chosen);
        d.accept();
    });
    page.OnBrowseConfigFolder();
    EXPECT_EQ(page.ConfigFolderEdit()->text(), chosen);
    // The single queued script was used up by the first call, so nothing accepts this chooser and
    // the field has to keep its text.
    page.OnBrowseConfigFolder(); // cancelled
    EXPECT_EQ(page.ConfigFolderEdit()->text(), chosen);
}

// Three buttons share one time field: PC time fills it, the set button sends its content, and the
// read button replaces it with the logger's answer. The steps build on each other, so their order
// matters.
TEST_F(OptionsPageTest, ClockButtonsFillTheTimeField)
{
    platform::FakeUdpLogger logger;
    ASSERT_TRUE(logger.Start());
    platform::FakeLoggerClock clock(logger);
    platform::ScopedClock useClock(clock);
    LoggerClockTarget target;
    target.address = "127.0.0.1";
    // The port is known only once the fake logger has started, which is why Start() comes before
    // the target is filled in.
    target.port = logger.Endpoint().port;
    page.SetClockTarget(target);
    Show();

    // A fixed time source makes the result predictable. The field text is month, day, hour, minute
    // and year run together: 12, 13, 22, 05 and 2026 give "121322052026".
    platform::FixedUtcSource utc(1797199500); // 2026-12-13 22:05:00 UTC
    platform::ScopedUtcSource useUtc(utc);
    page.PcTimeButton()->click();
    EXPECT_EQ(page.TimeEdit()->text(), QStringLiteral("121322052026"));

    // Replies are queued before the click that triggers the request. The set command is answered
    // with an empty reply here.
    logger.ScriptReply("");
    page.SetTimeButton()->click();
    // The logger answers with the day first, and the field wants the month first: "13.12.2026
    // 07:05" must be rearranged to 12, 13, 07, 05, 2026.
    logger.ScriptReply("13.12.2026 07:05");
    page.ReadTimeButton()->click();
    EXPECT_EQ(page.TimeEdit()->text(), QStringLiteral("121307052026"));
    // A reply that is no date must leave the last time read in the field, neither clearing it nor
    // showing the raw text.
    logger.ScriptReply("hello");
    page.ReadTimeButton()->click();
    EXPECT_EQ(page.TimeEdit()->text(), QStringLiteral("121307052026"));
    // Exactly three requests went out, so the PC time button sends nothing. Setting sends "XD"
    // followed by the field text as it stood at that click, and reading sends "D"; both end with a
    // line feed.
    EXPECT_EQ(logger.Requests(), (std::vector<std::string>{"XD121322052026\n", "D\n", "D\n"}));
}

// Signals are gathered bus by bus, leaving out those with `selected` 0. The names are chosen so
// that bus order (B.z, A.a) differs from alphabetical order, which tells collecting and displaying
// apart.
TEST_F(OptionsPageTest, CommentSettingsOfferTheSelectedSignalsOfAllBuses)
{
    working.busSignals[0] = {Signal("B.z"), Signal("B.unused", 0)};
    working.busSignals[2] = {Signal("A.a")};
    Show();
    DbcSignalList collected = page.CollectSelectedSignals();
    ASSERT_EQ(collected.size(), 2u);
    // Bus 2 comes after bus 0, so the collected list is still in bus order and A.a is second.
    EXPECT_EQ(collected[1].signalName, "A.a");
    QStringList offered;
    Comments([&](CDynamicCommentsDlg& d) {
        for (int i = 0; i < d.DistanceBox()->count(); ++i)
            offered << d.DistanceBox()->itemText(i);
    });
    // The dialog's box sorts the same signals by name, so A.a now comes first.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("A.a"), QStringLiteral("B.z")}));
}

// What the distance box shows on opening and what the settings hold after OK are separate columns,
// because a stored name that is not listed leaves the box empty but must still survive.
struct DistanceCase {
    const char* name;
    const char* stored;
    const char* shown; // edit text of the box when the dialog opens
    const char* afterOk;
};

class DistanceSignalTest : public OptionsPageTest, public ::testing::WithParamInterface<DistanceCase> {};

// Only an exact match counts. "Msg.Di" is a prefix of both listed signals and "msg.dist" differs
// only in case, yet neither may select an entry, and OK must not replace them.
INSTANTIATE_TEST_SUITE_P(Stored, DistanceSignalTest,
                         ::testing::Values(DistanceCase{"exact_among_longer", "Msg.Dist", "Msg.Dist", "Msg.Dist"},
                                           DistanceCase{"prefix_only", "Msg.Di", "", "Msg.Di"},
                                           DistanceCase{"other_case", "msg.dist", "", "msg.dist"},
                                           DistanceCase{"empty", "", "", ""},
                                           DistanceCase{"no_longer_listed", "Old.Km", "", "Old.Km"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DistanceSignalTest, OnlyTheStoredSignalItselfIsSelected)
{
    // One name is the beginning of the other, so a lookup by prefix would have two candidates for
    // "Msg.Dist".
    working.busSignals[0] = {Signal("Msg.Distance"), Signal("Msg.Dist")};
    General().distanceSignal = GetParam().stored;
    Show();
    Comments([](CDynamicCommentsDlg& d) {
        EXPECT_EQ(d.DistanceBox()->currentText(), QString::fromLatin1(GetParam().shown));
        d.accept();
    });
    // OK is pressed without touching the box, so its empty text must not be taken as a wish to
    // clear the stored name.
    EXPECT_EQ(General().distanceSignal, GetParam().afterOk);
}

// Three runs of the dialog on the same settings: cancelled, accepted with lists and signal
// changed, and accepted with the other radio button. Each run starts from what the one before
// left.
TEST_F(OptionsPageTest, CommentListsAndShiftModeStoredOnOkOnly)
{
    working.busSignals[0] = {Signal("Msg.Distance")};
    General().shiftMode = 2;
    General().commentOptions1 = "Fr\xFC"
                                "h\r\nSp\xE4t";
    Show();
    Comments([](CDynamicCommentsDlg& d) {
        // Mode 2 is displayed like mode 0, with the evaluation radio button checked. Cancelling
        // keeps the 2, and only OK turns it into 0.
        EXPECT_TRUE(d.AtEvaluationRadio()->isChecked());
        EXPECT_EQ(d.List1Edit()->toPlainText(), QStringLiteral("Fr\u00fch\nSp\u00e4t"));
        d.List1Edit()->setPlainText(QStringLiteral("x"));
        d.reject();
    });
    EXPECT_EQ(General().shiftMode, 2);
    EXPECT_EQ(General().commentOptions1, "Fr\xFCh\r\nSp\xE4t");

    Comments([](CDynamicCommentsDlg& d) {
        d.List2Edit()->setPlainText(QStringLiteral("A1\nB2"));
        // The name is typed into the edit part and not picked from the list, and it still has to
        // be stored.
        d.DistanceBox()->setEditText(QStringLiteral("Msg.Distance"));
        d.accept();
    });
    EXPECT_EQ(General().shiftMode, 0);
    EXPECT_EQ(General().commentOptions2, "A1\r\nB2");
    EXPECT_EQ(General().distanceSignal, "Msg.Distance");

    Comments([](CDynamicCommentsDlg& d) {
        d.AtDisplayRadio()->setChecked(true);
        d.accept();
    });
    // Choosing the display radio button is stored as 1, so the dialog itself writes 0 or 1.
    EXPECT_EQ(General().shiftMode, 1);
}

TEST_F(LoggerDialogTest, OptionsAndDataTransferAreTabsOfTheDialogAndStoreOnApply)
{
    working.can[0].canCount = 1;
    // A value that the data transfer page must hand back unchanged although it is visited and
    // applied.
    working.defaultTransfer = -1;
    CVanDrelModuleDlg& d = Dialog();
    // Finds a page by its pointer and not by its title. A page that is not in the sheet gives -1,
    // which the ASSERT_GE below turns into a failure.
    auto tab = [&](CLoggerPage* page) {
        for (int i = 0; i < d.Sheet()->Count(); ++i)
            if (d.Sheet()->Page(i) == page)
                return i;
        return -1;
    };
    const int options = tab(d.OptionsPage());
    ASSERT_GE(options, 0);
    EXPECT_EQ(tab(d.DataTransferPage()), options + 1);
    EXPECT_EQ(d.Sheet()->TabBar()->tabText(options), QStringLiteral("Optionen"));
    EXPECT_EQ(d.Sheet()->TabBar()->tabText(options + 1), QStringLiteral("Datentransfer"));
    ASSERT_TRUE(d.Sheet()->SetActivePage(options));
    d.OptionsPage()->PrefixEdit()->setText(QStringLiteral("P"));
    // Switching tabs leaves the options page. The prefix typed there is no longer on the active
    // page when the settings are applied.
    ASSERT_TRUE(d.Sheet()->SetActivePage(options + 1));
    d.DataTransferPage()->UsbCheck()->setChecked(true);
    // The data transfer page is still active here, so `usbOn` below shows that applying also
    // stores the page currently open, without a further tab change.
    d.OnApplySettings();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(working.can[0].pathPrefix, "P");
    EXPECT_TRUE(working.usbOn);
    EXPECT_EQ(working.defaultTransfer, -1);
}

} // namespace
