// "Zeitschrieb": time-record groups made, changed and deleted through the
// group dialog, each acting on the group behind its row; the dialog's checks
// of the store rate and the two times; exact trigger presets.

#include "LoggerPagesSupport.h"
#include "common/TestPaths.h"
#include "logger/qt/VanDrelTimeGroup.h"

using namespace loggertest;

namespace {

// The dialog's fields as typed text, so that a test can also enter numbers the dialog has to
// refuse.
struct Group {
    const char* name;
    const char* start;
    const char* stop;
    const char* pre;
    const char* post;
    const char* rate;
};

// The page works directly on `working.timeGroups`. Tests drive it through its commands and compare
// both the grid cells and the list behind them.
class TimeGroupPageTest : public LoggerDialogTest {
protected:
    void SetUp() override
    {
        LoggerDialogTest::SetUp();
        // "T10" stands before "T1" on purpose: a preset lookup that accepts a longer name with the
        // same beginning would hit the wrong formula first.
        working.triggerFormulas = {{"T10", "a>10"}, {"T1", "a>1"}};
        page.SetData(working.triggerFormulas, working.timeGroups);
    }
    static void Fill(CTimeGroupDlg& d, const Group& g)
    {
        d.NameEdit()->setText(QString::fromLatin1(g.name));
        d.StartBox()->setEditText(QString::fromLatin1(g.start));
        d.StopBox()->setEditText(QString::fromLatin1(g.stop));
        d.PreEdit()->setText(QString::fromLatin1(g.pre));
        d.PostEdit()->setText(QString::fromLatin1(g.post));
        d.RateEdit()->setText(QString::fromLatin1(g.rate));
    }
    // "Neu" or "Bearbeiten" with the dialog filled in and ended with OK.
    void Run(void (CVanDrelProppageTimeGroup::*command)(), const Group& g)
    {
        // The script must be queued before the command, because OnNew and OnEdit run the dialog
        // before they return. The group is captured by value; its pointers refer to string
        // literals, which outlive the script.
        dialogs.execScripts.push_back([g](QDialog& dlg) {
            auto& d = static_cast<CTimeGroupDlg&>(dlg);
            Fill(d, g);
            d.accept();
        });
        (page.*command)();
    }
    // The column comes first and the row second, as in the grid's own call.
    QString Cell(int32_t col, int32_t row)
    {
        QString t;
        page.Grid()->GetCellText(col, row, &t);
        return t;
    }
    // Name and both triggers in one string, in list order. Groups with equal names can so be told
    // apart once one of them has been changed.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const LogTimeGroup& g : working.timeGroups)
            out.push_back(g.name + "/" + g.startTrigger + "/" + g.stopTrigger);
        return out;
    }

    CVanDrelProppageTimeGroup page;
};

using TimeGroupGolden = InLocale<TimeGroupPageTest>;

// Two identical groups are created so that a page looking up its record by content would change or
// delete the wrong one. The chosen row alone must decide.
TEST_P(TimeGroupGolden, SameNamesActOnTheChosenRowOnly)
{
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    EXPECT_TRUE(page.EditButton()->isEnabled());
    Run(&CVanDrelProppageTimeGroup::OnNew, {"G", "T1", "", "100", "200", "5"});
    Run(&CVanDrelProppageTimeGroup::OnNew, {"G", "T1", "", "100", "200", "5"});
    // Limits that are accepted: 4294967295 is the largest unsigned 32-bit time, and 1000.0 is the
    // highest store rate.
    Run(&CVanDrelProppageTimeGroup::OnNew, {"H", "T10", "T1", "0", "4294967295", "1000.0"});
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_TRUE(page.DeleteButton()->isEnabled());
    // The rate was typed as "5" and is shown with one decimal.
    EXPECT_EQ(Cell(5, 0), QStringLiteral("5.0"));
    EXPECT_EQ(Cell(4, 2), QStringLiteral("4294967295"));

    // The second of two equal rows: only its group changes.
    page.Grid()->MoveToRow(1);
    std::string shownRate;
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& d = static_cast<CTimeGroupDlg&>(dlg);
        // The text is read before the script overwrites it, to show that the dialog opened with
        // the formatted rate of the chosen row.
        shownRate = platform::FromQString(d.RateEdit()->text());
        d.StopBox()->setEditText(QStringLiteral("T10"));
        d.RateEdit()->setText(QStringLiteral("0.1"));
        d.accept();
    });
    page.OnEdit();
    EXPECT_EQ(shownRate, "5.0");
    EXPECT_EQ(Names(), (std::vector<std::string>{"G/T1/", "G/T1/T10", "H/T10/T1"}));

    // Deleting the first row leaves the changed group.
    page.Grid()->MoveToRow(0);
    page.OnDelete();
    EXPECT_EQ(Names(), (std::vector<std::string>{"G/T1/T10", "H/T10/T1"}));
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    // The remaining first row must show the edited stop trigger, so the grid and the list moved up
    // together.
    EXPECT_EQ(Cell(2, 0), QStringLiteral("T10"));

    auto module = LoggerModule();
    module->Logger() = working;
    // The generated configuration is compared as a whole with one reference file for both
    // parameter values, so the decimal separator of the rates must not follow the locale.
    EXPECT_EQ(BuildVanDrelConfig(*module), ReadAll(TestData() + "/vandrel/timegroups.cfg"));

    page.Grid()->MoveToRow(1);
    page.OnDelete();
    page.Grid()->MoveToRow(0);
    page.OnDelete();
    EXPECT_TRUE(working.timeGroups.empty());
    EXPECT_FALSE(page.DeleteButton()->isEnabled());
    // Edit is disabled after the last group was deleted, although it was enabled on the fresh page
    // that had no rows either.
    EXPECT_FALSE(page.EditButton()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Locales, TimeGroupGolden, ::testing::Values(false, true));

// One refused input and the message expected for it. The tested time is the pre time; the post
// time stays valid in these cases.
struct BadGroup {
    const char* pre;
    const char* rate;
    const char* message;
};

class TimeGroupBadInput : public TimeGroupPageTest, public ::testing::WithParamInterface<BadGroup> {};

TEST_P(TimeGroupBadInput, RefusedAndNothingStored)
{
    const BadGroup& c = GetParam();
    // The group is put into the list directly, so FillGrid() must be called before there is a row
    // to select.
    working.timeGroups.push_back({"G", 7, 8, "T1", "", 2.0});
    page.FillGrid();
    page.Grid()->MoveToRow(0);
    QString rateAfter;
    bool stillOpen = false;
    dialogs.execScripts.push_back([&](QDialog& dlg) {
        auto& d = static_cast<CTimeGroupDlg&>(dlg);
        // The other fields are valid and differ from the stored group, so a partial store would
        // show up in the checks at the end.
        Fill(d, {"Neu", "T10", "T1", c.pre, "1", c.rate});
        d.accept();
        // The state has to be taken inside the script, after accept() was refused and before
        // reject() closes the dialog.
        stillOpen = d.isVisible() && d.result() != QDialog::Accepted;
        rateAfter = d.RateEdit()->text();
        d.reject();
    });
    page.OnEdit();
    EXPECT_EQ(Texts(), std::vector<std::string>{c.message});
    EXPECT_TRUE(stillOpen);
    // A search limited to position 0 tests whether the message starts with this text. Only the
    // store rate message does, and only for it is the field reset to the old value.
    if (std::string(c.message).rfind("F\xFCr", 0) == 0) {
        EXPECT_EQ(rateAfter, QStringLiteral("2.0")); // the old text returns
    }
    ASSERT_EQ(working.timeGroups.size(), 1u);
    EXPECT_EQ(working.timeGroups[0].name, "G");
    EXPECT_EQ(working.timeGroups[0].preTime, 7u);
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);
}

// Messages are compared as Latin-1 bytes, so umlauts are written as single-byte escapes.
const char* const kRate = "F\xFCr die Speicherrate sind nur Werte von 0.1 Hz-1000.0 Hz m\xF6glich";
const char* const kPositive = "Geben Sie bitte eine positive ganze Zahl ein.";

// The rates lie just outside 0.1 to 1000.0 or are no number at all. For the time, 4294967296 is
// one more than 32 bits can hold, and "1a" is refused as a whole instead of being read as 1.
INSTANTIATE_TEST_SUITE_P(Cases, TimeGroupBadInput,
                         ::testing::Values(BadGroup{"0", "0.09", kRate}, BadGroup{"0", "1000.1", kRate},
                                           BadGroup{"0", "", kRate}, BadGroup{"0", "abc", kRate},
                                           BadGroup{"4294967296", "1", kPositive}, BadGroup{"-1", "1", kPositive},
                                           BadGroup{"1a", "1", kPositive}, BadGroup{"", "1", kPositive}));

TEST_F(TimeGroupPageTest, TriggerPresetsMatchExactlyAndKeepUnknownNames)
{
    // The second group names triggers that are not on offer: "t1" differs from "T1" in case, and
    // "Gone" does not exist.
    working.timeGroups = {{"A", 0, 0, "T1", "", 1.0}, {"B", 0, 0, "t1", "Gone", 1.0}};
    page.FillGrid();
    struct Shown {
        int startIndex;
        QString start;
        int stopIndex;
        QString stop;
    };
    std::vector<Shown> shown;
    for (int32_t row = 0; row < 2; ++row) {
        page.Grid()->MoveToRow(row);
        // Each pass queues one script and uses it up in OnEdit, so the captured references are
        // still valid when it runs.
        dialogs.execScripts.push_back([&](QDialog& dlg) {
            auto& d = static_cast<CTimeGroupDlg&>(dlg);
            shown.push_back({d.StartBox()->currentIndex(), d.StartBox()->currentText(), d.StopBox()->currentIndex(),
                             d.StopBox()->currentText()});
            d.accept();
        });
        page.OnEdit();
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].startIndex, 1); // "T1", not "T10" before it
    // The empty stop trigger must open as an empty text and not fall back to the first formula.
    EXPECT_EQ(shown[0].stop, QString());
    EXPECT_EQ(shown[1].start, QStringLiteral("t1"));
    EXPECT_EQ(shown[1].stop, QStringLiteral("Gone"));
    // OK keeps every trigger as it was, the missing stop trigger too.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A/T1/", "B/t1/Gone"}));
}

TEST_F(TimeGroupPageTest, EditWithoutRowMakesANewGroupAndNameCellIsReadOnly)
{
    // With no row to act on, OnEdit behaves like OnNew and appends the group. Empty triggers are
    // accepted, hence the two bare slashes in the result.
    Run(&CVanDrelProppageTimeGroup::OnEdit, {"X", "", "", "0", "0", "10"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"X//"}));
    // A direct attempt to edit the name cell must not start an editor; groups are changed through
    // the dialog.
    page.Grid()->BeginEditAt(0, 0, 0);
    EXPECT_FALSE(page.Grid()->IsEditing());
}

} // namespace
