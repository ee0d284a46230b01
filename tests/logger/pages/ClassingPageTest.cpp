// "Klassierung": classings made, changed and deleted on the page, each acting
// on the record behind its list item; exact signal presets, the range hints
// and the checks of "OK".
#include <QComboBox>
#include <QTreeWidget>

#include "LoggerPagesSupport.h"
#include "common/TestPaths.h"
#include "logger/qt/VanDrelCalcTable.h"
#include "logger/qt/VanDrelClassing.h"

using namespace loggertest;

namespace {

// With eight bits the raw value runs from 0 to 255 unsigned and from -128 to 127 signed, and the
// page's range hint shows raw * factor + offset. The signal starts out selected, because the page
// does not offer an unselected one.
DbcSignal Sig(const char* name, bool isSigned, float factor, float offset)
{
    DbcSignal s;
    s.signalName = name;
    s.unit = "V";
    s.bitLength = 8;
    s.isSigned = isSigned ? 1 : 0;
    s.factor = factor;
    s.offset = offset;
    s.selected = 1;
    return s;
}

// channel2 keeps its default, so the text that Records() gives for such a record ends in a bare
// slash.
LogClassing Classing(const char* name, uint8_t type, float rate, const char* signal, uint8_t classes, double start,
                     double end)
{
    LogClassing c;
    c.name = name;
    c.type = type;
    c.sampleRate = rate;
    c.channel1 = {signal, classes, start, end, 0.0, 0.0};
    return c;
}

// The page works directly on the fixture's working settings, so the tests read the outcome of an
// edit from working.classings without copying anything back.
class ClassingPageTest : public LoggerDialogTest {
protected:
    void SetUp() override
    {
        LoggerDialogTest::SetUp();
        // A prefix or case-blind search would pick one of the first two for "M1.Sig".
        working.busSignals[0] = {Sig("M1.Signal", false, 1, 0), Sig("m1.sig", false, 1, 0),
                                 Sig("M1.Sig", false, 0.5f, 10), Sig("M2.S", true, 1, 0)};
        // Two records share the name "D", so a lookup by name alone cannot tell them apart. The
        // stored order A, D, D, C also differs from the list order A, C, D, D, which exposes any
        // mix-up of list row and record index.
        working.classings = {Classing("A", 0, 1, "M1.Sig", 8, 0, 10), Classing("D", 3, 5, "M1.Sig", 4, -1, 1),
                             Classing("D", 9, 2, "M2.S", 0, 0, 0), Classing("C", 8, 1, "M2.S", 3, 0, 1)};
        // SetData() ties the page to both containers. A later change to working.busSignals reaches
        // the controls with the next OnSetActive(), without another SetData().
        page.SetData(working.classings, working.busSignals);
        page.OnSetActive();
    }
    // Qt emits activated() for a choice by the user but not for setCurrentIndex(), so the signal
    // is sent by hand to run the page's handlers. findText() compares the whole text and its case
    // by default, which keeps "M1.Sig" apart from "m1.sig".
    static void Pick(QComboBox* box, const char* text)
    {
        const int at = box->findText(QString::fromLatin1(text));
        // A missing text gives -1. The assertion leaves this helper but not the calling test,
        // which runs on with the failure recorded.
        ASSERT_GE(at, 0) << text;
        box->setCurrentIndex(at);
        emit box->activated(at);
    }
    static void Fields(const CVanDrelClassing::ChannelControls& c, const char* classes, const char* start,
                       const char* end)
    {
        c.classes->setText(QString::fromLatin1(classes));
        c.start->setText(QString::fromLatin1(start));
        c.end->setText(QString::fromLatin1(end));
    }
    // nth counts from 0 among the items of that name, from the top of the list down.
    void ChooseItem(const char* name, int nth = 0)
    {
        page.List()->clearSelection();
        // The name is compared first, so nth goes down on a matching item and on no other. For "D"
        // and 1, the first "D" lowers nth to 0 and the second one is selected.
        for (int i = 0; i < page.List()->topLevelItemCount(); ++i)
            if (page.List()->topLevelItem(i)->text(0) == QLatin1String(name) && nth-- == 0) {
                page.List()->topLevelItem(i)->setSelected(true);
                return;
            }
        FAIL() << name;
    }
    QStringList Shown() const
    {
        QStringList out;
        for (int i = 0; i < page.List()->topLevelItemCount(); ++i)
            out << page.List()->topLevelItem(i)->text(0) + "/" + page.List()->topLevelItem(i)->text(1);
        return out;
    }
    // Gives the records in stored order, unlike Shown(), which follows the list. std::to_string()
    // takes the uint8_t values as numbers, so 8 classes read "8" and not a control character.
    std::vector<std::string> Records() const
    {
        std::vector<std::string> out;
        for (const LogClassing& c : working.classings)
            out.push_back(c.name + "/" + std::to_string(c.type) + "/" + c.channel1.name + "/" +
                          std::to_string(c.channel1.classes) + "/" + c.channel2.name);
        return out;
    }

    CVanDrelClassing page;
};

using ClassingGolden = InLocale<ClassingPageTest>;

// Runs once per locale setting; the decimal points in "10.00 V" and "5.0" must come out the same
// in both.
TEST_P(ClassingGolden, CreateEditDeleteActOnTheChosenItem)
{
    EXPECT_EQ(Shown(), (QStringList{"A/Stichprobe", "C/Rainflow", "D/MinMax", "D/Klassendurchgang"}));
    EXPECT_FALSE(page.EditButton()->isEnabled());

    ChooseItem("C");
    EXPECT_TRUE(page.DeleteButton()->isEnabled());
    page.OnDelete();
    // "C" is row 1 in the list but record 3 in storage. Deleting by row number would have removed
    // the first "D" instead.
    EXPECT_EQ(Records(), (std::vector<std::string>{"A/0/M1.Sig/8/", "D/3/M1.Sig/4/", "D/9/M2.S/0/"}));

    // The second "D" in the list stands for the first record of that name
    // (loaded items follow the first in reverse): only that record changes.
    ChooseItem("D", 1);
    page.OnEdit();
    EXPECT_TRUE(page.IsEditing());
    EXPECT_TRUE(page.OkButton()->isEnabled());
    EXPECT_EQ(page.Channel(1).signal->currentText(), QStringLiteral("M1.Sig"));
    // M1.Sig is unsigned with factor 0.5 and offset 10: 0 * 0.5 + 10 = 10 and 255 * 0.5 + 10 =
    // 137.5. Any of its near namesakes would give 0 to 255.
    EXPECT_EQ(page.Channel(1).range->text(), QStringLiteral("Min:10.00 V Max:137.50 V"));
    EXPECT_EQ(page.Channel(1).classes->text(), QStringLiteral("4"));
    EXPECT_EQ(page.RateEdit()->text(), QStringLiteral("5.0"));
    Fields(page.Channel(1), "6", "-2", "2");
    page.OnClassingOK();
    EXPECT_FALSE(page.IsEditing());
    // The edit is written into the record in place: its position and type stay, and the other "D"
    // is untouched.
    EXPECT_EQ(Records(), (std::vector<std::string>{"A/0/M1.Sig/8/", "D/3/M1.Sig/6/", "D/9/M2.S/0/"}));

    page.OnNew();
    EXPECT_FALSE(page.OkButton()->isEnabled());
    page.NameEdit()->setText(QStringLiteral("K"));
    page.RateEdit()->setText(QStringLiteral("10"));
    // The box spells this type with a space, while the list below shows "Klassendurchgang2D".
    Pick(page.TypeBox(), "Klassendurchgang 2D");
    EXPECT_TRUE(page.OkButton()->isEnabled());
    Pick(page.Channel(1).signal, "M1.Sig");
    Fields(page.Channel(1), "10", "0", "100");
    Pick(page.Channel(2).signal, "M2.S");
    // M2.S is signed with factor 1 and offset 0, so the raw limits -128 and 127 appear unchanged.
    EXPECT_EQ(page.Channel(2).range->text(), QStringLiteral("Min:-128.00 V Max:127.00 V"));
    Fields(page.Channel(2), "5", "-50", "50");
    page.OnClassingOK();
    EXPECT_EQ(Shown(), (QStringList{"A/Stichprobe", "K/Klassendurchgang2D", "D/MinMax", "D/Klassendurchgang"}));
    // Three records were left after the deletion, so the new one is the fourth, at index 3. The
    // assertion guards the index access that follows.
    ASSERT_EQ(working.classings.size(), 4u);
    // Nobody typed these two values: the page took them from the offset and factor of the picked
    // M1.Sig.
    EXPECT_FLOAT_EQ(static_cast<float>(working.classings[3].channel1.further1), 10.0f); // offset
    EXPECT_FLOAT_EQ(static_cast<float>(working.classings[3].channel1.further2), 0.5f);  // scale

    auto module = LoggerModule();
    module->Logger() = working;
    EXPECT_EQ(BuildVanDrelConfig(*module), ReadAll(TestData() + "/vandrel/classings.cfg"));
}

INSTANTIATE_TEST_SUITE_P(Locales, ClassingGolden, ::testing::Values(false, true));

TEST_F(ClassingPageTest, RefusedInputKeepsTheEntries)
{
    struct Case {
        const char* name;
        const char* type;
        const char* classes;
        const char* message;
    };
    // The first two cases leave out the name or the class count. 300 and -1 lie on either side of
    // the 0 to 255 that the uint8_t class count can hold, and get a message of their own.
    for (const Case& c : {Case{"", "Stichprobe", "5", "Bitte alle Felder ausf\xFCllen"},
                          Case{"N", "Stichprobe", "", "Bitte alle Felder ausf\xFCllen"},
                          Case{"N", "Stichprobe", "300", "Geben Sie bitte eine ganze Zahl zwischen 0 und 255 ein."},
                          Case{"N", "Stichprobe", "-1", "Geben Sie bitte eine ganze Zahl zwischen 0 und 255 ein."}}) {
        // Messages pile up across rounds, so they are cleared before the exact comparison.
        prompts.Clear();
        page.OnNew();
        page.NameEdit()->setText(QString::fromLatin1(c.name));
        Pick(page.TypeBox(), c.type);
        Pick(page.Channel(1).signal, "M1.Sig");
        Fields(page.Channel(1), c.classes, "0", "1");
        page.OnClassingOK();
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.classes;
        EXPECT_TRUE(page.IsEditing());
        EXPECT_EQ(page.Channel(1).classes->text(), QString::fromLatin1(c.classes));
        EXPECT_EQ(working.classings.size(), 4u);
        // Leaving the page now would drop the classing: refused.
        prompts.Clear();
        EXPECT_FALSE(page.OnKillActive());
        EXPECT_EQ(Texts().size(), 1u);
        // Closes the entry without storing it, so the next round starts from a page that is not
        // editing.
        page.EndEditing();
    }
    EXPECT_TRUE(page.OnKillActive());
    // "MinMax" needs a name and a signal only.
    page.OnNew();
    page.NameEdit()->setText(QStringLiteral("M"));
    Pick(page.TypeBox(), "MinMax");
    Pick(page.Channel(1).signal, "M2.S");
    page.OnClassingOK();
    ASSERT_EQ(working.classings.size(), 5u);
    // The class count was left blank and is stored as 0.
    EXPECT_EQ(Records().back(), "M/9/M2.S/0/");
}

// The first "D", type 3, turns into type 10 at the same position. The second "D" stays, and the
// list still has four items.
TEST_F(ClassingPageTest, NewWithAnExistingNameReplacesItsFirstClassing)
{
    page.OnNew();
    page.NameEdit()->setText(QStringLiteral("D"));
    Pick(page.TypeBox(), "Travel");
    Pick(page.Channel(1).signal, "m1.sig");
    page.OnClassingOK();
    EXPECT_EQ(Records(), (std::vector<std::string>{"A/0/M1.Sig/8/", "D/10/m1.sig/0/", "D/9/M2.S/0/", "C/8/M2.S/3/"}));
    EXPECT_EQ(page.List()->topLevelItemCount(), 4);
}

// An edit whose stored signal is no longer offered must not wipe that signal: the box has no
// current entry, OK is refused, and the record keeps "M1.Sig".
TEST_F(ClassingPageTest, UnselectedSignalLeavesTheChannelEmpty)
{
    working.busSignals[0][2].selected = 0; // "M1.Sig"
    page.OnSetActive();
    ChooseItem("A");
    page.OnEdit();
    EXPECT_EQ(page.Channel(1).signal->currentIndex(), -1);
    EXPECT_TRUE(page.Channel(1).range->text().isEmpty());
    page.OnClassingOK();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Bitte alle Felder ausf\xFCllen"});
    EXPECT_EQ(working.classings[0].channel1.name, "M1.Sig");
}

} // namespace

namespace {

// An apply while a classing or a table is open stops on that page with a
// message, keeps what was typed and stores nothing yet.
TEST_F(LoggerDialogTest, ApplyWhileAClassingOrTableIsOpenIsRefused)
{
    CVanDrelModuleDlg& d = Dialog();
    ASSERT_TRUE(d.Sheet()->SetActivePage(5));
    d.ClassingPage()->OnNew();
    d.ClassingPage()->NameEdit()->setText(QStringLiteral("Offen"));
    d.OnApplySettings();
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Sheet()->ActiveIndex(), 5);
    EXPECT_EQ(d.ClassingPage()->NameEdit()->text(), QStringLiteral("Offen"));
    // Drops the open classing so that the second half tests the open table alone.
    d.ClassingPage()->EndEditing();

    prompts.Clear();
    ASSERT_TRUE(d.Sheet()->SetActivePage(2));
    ASSERT_TRUE(d.CalcPage()->SetActiveChildPage(1));
    // The script answers the dialog that OnNew() opens, so it has to be queued before that call.
    dialogs.execScripts.push_back([](QDialog& dlg) {
        static_cast<CNewTableDlg&>(dlg).PairsEdit()->setText(QStringLiteral("2"));
        dlg.accept();
    });
    d.CalcTablePage()->OnNew();
    ASSERT_TRUE(d.CalcTablePage()->IsEditing());
    d.OnApplySettings();
    EXPECT_EQ(Texts().size(), 1u);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Sheet()->ActiveIndex(), 2);
    EXPECT_TRUE(d.CalcTablePage()->IsEditing());
    EXPECT_EQ(d.CalcTablePage()->Grid()->GetRowCount(), 2);
    d.CalcTablePage()->OnTableOK();
    // With the table closed by its own OK nothing is open any more, and the same apply now goes
    // through and stores the table.
    d.OnApplySettings();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(working.calcTables.size(), 1u);
}

} // namespace
