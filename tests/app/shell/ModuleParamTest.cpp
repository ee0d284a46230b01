// The module parameter dialog against a simulated module: read at opening,
// entries checked, groups written with module commands.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "ShellDlgSupport.h"
#include "app/AppTestSupport.h"
#include "app/ModuleParamDlg.h"
#include "bus/modulebus/ModuleBusFixture.h"

namespace {

using shelltest::Click;
using shelltest::Item;

// Opens the parameter dialog on a record backed by a simulated module, operates its widgets by
// their numbers and compares the commands that reached the module. SetUp creates module 0 with a
// hook that answers the identifier query; tests then break the read or the write through the
// simulator's flags. Opening the dialog already sends the query, so message boxes and commands
// from that moment count in every test that looks at them.
class ModuleParams : public ModuleBusFixture {
protected:
    void SetUp() override
    {
        ModuleBusFixture::SetUp();
        // The fake is a member of this fixture, so TearDown takes the pointer back before the
        // object is gone.
        SetAppDialogs(&dialogs);
        Sim& s = AddSim(31, "Quvena8");
        const int i = AddRecord(31, "Quvena8");
        Record(i).Header().SetVersion(1300);
        Record(i).SetFoundOnBus(1);
        ASSERT_TRUE(Record(i).IsNewAnalog());
        // The module answers the identifier query once with 0x123, extended.
        s.memory->SetCommandHook([this](sim::SimModuleMemory& m, const sim::SimCommand& c) {
            if (c.command == 176 && c.parameter == 0 && answers-- > 0)
                m.Module().Memory().Write32(m.Header() + 74, 0x80000123u);
        });
        prompts.Clear();
    }
    void TearDown() override
    {
        SetAppDialogs(nullptr);
        ModuleBusFixture::TearDown();
    }
    // Lists the commands of the first simulated module as "command:parameter" in the order they
    // were sent. Modules added later do not appear.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        for (const sim::SimCommand& c : sims[0].memory->Commands())
            out.push_back(std::to_string(c.command) + ":" + std::to_string(c.parameter));
        return out;
    }

    // Number of identifier queries the hook will still answer. It is lowered only when a 176:0
    // arrives, so setting it to 0 before opening leaves the query without an answer.
    int answers = 1;
    FakeAppDialogs dialogs;
};

TEST_F(ModuleParams, ReadsTheIdentifierAndWritesTheNewOneThenStores)
{
    CModuleParamDlg dlg(0);
    dlg.show();
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_TRUE(Item<QCheckBox>(dlg, 1230)->isChecked());
    EXPECT_TRUE(Item<QCheckBox>(dlg, 1152)->isChecked());
    // The module answered 0x80000123: bit 31 marks an extended identifier and checks box 1152, and
    // the remaining 0x123 is shown as decimal 291.
    EXPECT_EQ(Item<QLineEdit>(dlg, 1154)->text(), QStringLiteral("291"));
    EXPECT_TRUE(Item<QWidget>(dlg, 1368)->isVisible());
    EXPECT_FALSE(Item<QWidget>(dlg, 1370)->isVisible()) << "no LED group on a first-family module";
    EXPECT_FALSE(Item<QWidget>(dlg, 1369)->isVisible());

    Click(dlg, 1152); // not extended any more
    // 2047 is the largest standard identifier, 11 bits, so it is accepted only because the
    // extended box was cleared first.
    Item<QLineEdit>(dlg, 1154)->setText(QStringLiteral("2047"));
    Click(dlg, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"176:0", "176:2047", "0:0"}))
        << "read, write (a standard identifier: bit 31 clear), store";
    EXPECT_EQ(clock.TotalSleptMs() >= 3000, true);
}

TEST_F(ModuleParams, ModuleWithoutParametersSaysSoAndOffersOnlyCancel)
{
    // A first-family counter module has none of the groups.
    AddSim(32, "Wembrok8");
    const int i = AddRecord(32, "Wembrok8");
    Record(i).SetFoundOnBus(1);
    CModuleParamDlg dlg(i);
    dlg.show();
    for (int group : {1368, 1369, 1370, 1406})
        EXPECT_FALSE(Item<QWidget>(dlg, group)->isVisible()) << group;
    QWidget* note = Item<QWidget>(dlg, CModuleParamDlg::kIdNoParameters);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(note)->text(), QStringLiteral("Dieses Modul hat keine Modulparameter."));
    // Widget 1 confirms the dialog and widget 2 cancels it. With no group to write, confirming is
    // disabled and only the way out remains.
    EXPECT_FALSE(Item<QWidget>(dlg, 1)->isEnabled());
    EXPECT_FALSE(Item<QWidget>(dlg, 1383)->isEnabled());
    EXPECT_TRUE(Item<QWidget>(dlg, 2)->isEnabled());

    // A module with a group shows no such note.
    CModuleParamDlg analog(0);
    analog.show();
    EXPECT_FALSE(Item<QWidget>(analog, CModuleParamDlg::kIdNoParameters)->isVisible());
}

// An entry to be refused, together with the identifier kind that decides the upper limit.
struct BadId {
    const char* text;
    bool extended;
};

class ModuleParamEntries : public ModuleParams, public ::testing::WithParamInterface<BadId> {};

TEST_P(ModuleParamEntries, OutOfRangeIdentifierIsRefusedAndNothingIsSent)
{
    CModuleParamDlg dlg(0);
    dlg.show();
    // The dialog opens with the extended box checked, since the module's answer has bit 31 set. A
    // click therefore clears it for the standard cases.
    if (!GetParam().extended)
        Click(dlg, 1152);
    Item<QLineEdit>(dlg, 1154)->setText(QString::fromLatin1(GetParam().text));
    // Opening has already sent the query, so the test compares counts instead of expecting an
    // empty list.
    const auto before = Sent().size();
    Click(dlg, 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Sent().size(), before);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // Searching backwards from position 0 can match only at the start. The upper limit follows in
    // the text and differs between the two kinds, so only the common beginning is compared.
    EXPECT_EQ(prompts.Boxes()[0].text.rfind("Geben Sie f\xFCr \"CAN-ID\" eine ganze Zahl zwischen 0 und ", 0), 0u);
    EXPECT_EQ(Item<QLineEdit>(dlg, 1154)->text(), QString::fromLatin1(GetParam().text)) << "the entry stays";
}

// 2048 and 536870912 (2 to the power of 29) are each one above the largest 11-bit and 29-bit
// identifier; the other two are no number and a negative one.
INSTANTIATE_TEST_SUITE_P(Ids, ModuleParamEntries,
                         ::testing::Values(BadId{"2048", false}, BadId{"536870912", true}, BadId{"abc", false},
                                           BadId{"-1", true}));

TEST_F(ModuleParams, RefusedWriteIsReportedAndTheDialogStaysOpen)
{
    CModuleParamDlg dlg(0);
    dlg.show();
    sims[0].memory->writeFlag.clearAfterReads = -1; // the module never takes the command
    Click(dlg, 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(BoxTexts().back(), AppString(32804));
}

TEST_F(ModuleParams, FailedReadIsReportedAndThatGroupIsNotWritten)
{
    answers = 0;
    sims[0].memory->readFlag.clearAfterReads = -1; // the query never completes
    CModuleParamDlg dlg(0);
    dlg.show();
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("CAN-ID f\xFCr Abtastratenumstellung"), std::string::npos);
    // The read flag works again before confirming, so the missing write comes from the dialog
    // remembering the failed read.
    sims[0].memory->readFlag.clearAfterReads = 0;
    Click(dlg, 1);
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "0:0");
    // Writing identifier 0 would log the same text "176:0" as the query, so a count of one
    // excludes that write too.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "176:0"), 1) << "only the failed read; no write with defaults";
}

} // namespace
