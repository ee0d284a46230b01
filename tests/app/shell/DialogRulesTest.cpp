// Rules of the single dialogs: version lists and version texts of the new
// module, the multi-copy table's targets, the identifier check's options.
#include <QComboBox>
#include <QLineEdit>

#include "ShellAppFixture.h"
#include "app/IdCheckOptionsDlg.h"
#include "app/MultiCopyDlg.h"
#include "app/NewModuleDlg.h"
#include "model/Module.h"
#include "platform/StringTable.h"

namespace {

using shelltest::Click;
using shelltest::Item;

// Drives three dialogs through their numbered controls and compares what they show and what they
// leave in the modules and the configuration. The version rule and the lists per type are checked
// on a bare dialog. The other cases load commands.vdr, queue a script with Script and then start
// the menu command with Run. The script must be queued first, since it acts while the dialog is
// open. Answers to message boxes are queued the same way, and the box texts are read back
// afterwards.
TEST(NewModuleDlg, VersionTextsAreDigitsWithInnerPoints)
{
    // "3..4" passes: points may follow each other, as long as a digit stands at both ends.
    for (const char* good : {"3.4.16", "3..4", "7", "1.0.13"})
        EXPECT_TRUE(CNewModuleDlg::IsWellFormedVersion(QString::fromLatin1(good))) << good;
    // One reason per text: a point in front, a point at the end, a comma, a letter, a leading
    // blank.
    for (const char* bad : {".3", "3.", "3,4", "3.a", " 3"})
        EXPECT_FALSE(CNewModuleDlg::IsWellFormedVersion(QString::fromLatin1(bad))) << bad;
}

TEST(NewModuleDlg, TypeChoosesTheSortedVersionListWithTheLastSelected)
{
    CNewModuleDlg dlg;
    dlg.show();
    auto* versions = Item<QComboBox>(dlg, 1002);
    // No type is preselected, so the version list has nothing to follow until one is chosen.
    EXPECT_EQ(Item<QComboBox>(dlg, 1104)->currentIndex(), -1);
    EXPECT_EQ(Item<QLineEdit>(dlg, 1001)->text(), QStringLiteral("1"));
    Item<QComboBox>(dlg, 1104)->setCurrentText(QStringLiteral("QjDobrix8HT"));
    ASSERT_EQ(versions->count(), 17); // the second family's thermocouple list
    // First and last of the sorted list: 4.0.6 on top, and 6.0.6 as the selected entry.
    EXPECT_EQ(versions->itemText(0), QStringLiteral("4.0.6"));
    EXPECT_EQ(versions->currentText(), QStringLiteral("6.0.6"));
    Item<QComboBox>(dlg, 1104)->setCurrentText(QStringLiteral("JuganBox3"));
    // A type without versions must also clear the text, or 6.0.6 of the type before would stay in
    // the field.
    EXPECT_EQ(versions->count(), 0);
    EXPECT_EQ(versions->currentText(), QString());
}

// Each line of the type list offers its own firmware versions: the suffixes
// of the first family, the boxes and typed modules of the second family, none
// for a combined box.
TEST(NewModuleDlg, EachTypeOffersItsLinesVersions)
{
    using List = FirmwareVersionTable::List;
    // The expected lists come from the table itself, so this fixes which list a type gets and not
    // what the list holds.
    const FirmwareVersionTable table;
    const std::pair<const char*, List> cases[] = {
        {"Quvena4HT", table.GetAnalogHtVersions()},
        {"Quvena8p", table.GetAnalogPVersions()},
        {"Quvena8HP", table.GetAnalogVersions()},
        {"QuvenaBox8.1", table.GetVoskAnalogVersions()},
        {"QjKxQuvena4HTp", table.GetVoskAnalogVersions()},
        {"Dobrix8HT", table.GetThermoHtVersions()},
        {"Dobrix16L", table.GetThermoVersions()},
        {"DobrixBox128", table.GetVoskThermoVersions()},
        {"JuganBox3.5", {}},
    };
    // One dialog serves all cases, so entries left from the type before would show up as a
    // mismatch. The empty list comes last, after a filled one.
    CNewModuleDlg dlg;
    auto* versions = Item<QComboBox>(dlg, 1002);
    for (const auto& [type, expected] : cases) {
        Item<QComboBox>(dlg, 1104)->setCurrentText(QString::fromLatin1(type));
        QStringList shown;
        for (int i = 0; i < versions->count(); ++i)
            shown << versions->itemText(i);
        QStringList wanted;
        for (const std::string& v : expected)
            wanted << QString::fromStdString(v);
        // Both sides are sorted as text, so only the content is compared and not the order in the
        // box.
        shown.sort();
        wanted.sort();
        EXPECT_EQ(shown, wanted) << type;
    }
}

class NewModuleDialog : public shelltest::ShellAppTest {};

TEST_F(NewModuleDialog, MissingTypeOrVersionKeepsTheDialogOpen)
{
    StartWith("commands.vdr", false);
    // Holds the visibility after each refused OK; the fourth click, which is accepted, is not
    // recorded.
    std::vector<bool> open;
    Script([&](QDialog& d) {
        Click(d, 1);
        open.push_back(d.isVisible());
        // This type has no versions, so the next OK gets past the type check and stops at the
        // empty version.
        SetText(d, 1104, "JuganBox3");
        Click(d, 1);
        open.push_back(d.isVisible());
        SetText(d, 1104, "Dobrix16");
        Item<QComboBox>(d, 1002)->setEditText(QStringLiteral("3."));
        Click(d, 1);
        open.push_back(d.isVisible());
        Item<QComboBox>(d, 1002)->setEditText(QStringLiteral("3.5")); // typed, not in a list
        SetText(d, 1001, "0");
        Click(d, 1);
    });
    // Answers are listed in the order of the boxes: three refusals, then the question about new
    // identifiers.
    prompts.ScriptAnswer(platform::IDOK);
    prompts.ScriptAnswer(platform::IDOK);
    prompts.ScriptAnswer(platform::IDOK);
    prompts.ScriptAnswer(platform::IDNO); // no renumbering
    Run(ID_MODULE_NEW);
    EXPECT_EQ(open, (std::vector<bool>{true, true, true}));
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 4u) << ::testing::PrintToString(boxes);
    // The box text is Windows-1252, \xE4 being one byte. The escape ends by itself here because
    // "h" is no hex digit.
    EXPECT_EQ(boxes[0], "Bitte w\xE4hlen Sie den Modultyp.");
    EXPECT_EQ(boxes[1], "Bitte geben Sie die Firmware-Versionsnummer des Moduls ein.");
    // rfind with position 0 tests the beginning only; the rest of the message is left open.
    EXPECT_EQ(boxes[2].rfind("Die Versionsnummer darf nur aus Zahlen  - mit Punkten", 0), 0u);
    ASSERT_EQ(ModuleCount(), 5) << "serial 0 is accepted";
    EXPECT_EQ(M(4).GetDesignation(), "Dobrix16");
    EXPECT_EQ(M(4).GetSerialNumberText(), "0");
    EXPECT_TRUE(Modified());
}

class MultiCopyTable : public shelltest::ShellAppTest {};

TEST_F(MultiCopyTable, ContestedTargetStaysWithTheEarlierModuleAndChoicesSurviveReopening)
{
    StartWith("commands.vdr", true);
    // A global that outlives a single opening, so it is set here for the first Run and
    // deliberately not again before the second.
    g_bMultiCopyFirstOpening = true;
    M(1).SetCopyTargetSerial("14"); // left over from before: the first opening resets it
    Script([this](QDialog& d) {
        auto* grid = static_cast<CMultiCopyDlg&>(d).Grid();
        EXPECT_EQ(M(1).GetCopyTargetSerial(), "---");
        // Row 0 is serial 12, which is missing from its own list. The entry for no target has a
        // leading blank, while the module stores "---" without it.
        EXPECT_EQ(CMultiCopyGrid::BuildTargetList(0), " ---\n13\n14\n77\n");
        grid->ChooseTarget(2, QStringLiteral("13"));
        // 13 is taken now: no other row offers it.
        EXPECT_EQ(CMultiCopyGrid::BuildTargetList(0), " ---\n14\n77\n");
        // Set past the grid, so that modules 0 and 2 both claim 13 and ApplyCopyTargets has a
        // contest to settle.
        M(0).SetCopyTargetSerial("13");
        CMultiCopyGrid::ApplyCopyTargets();
        EXPECT_EQ(M(0).GetCopyTargetSerial(), "13") << "the earlier module in array order wins";
        EXPECT_EQ(M(2).GetCopyTargetSerial(), "---");
        EXPECT_EQ(M(0).GetCopyTargetNumber(), 13);
        grid->ChooseTarget(3, QStringLiteral(" ---"));
        EXPECT_EQ(M(3).GetCopyTargetSerial(), "---");
        // Cancel leaves the document unmodified, yet the targets stay in the modules for the next
        // opening.
        Click(d, 2);
    });
    Run(ID_TOOLS_MULTICOPY);
    EXPECT_FALSE(Modified()) << "cancelled";
    Script([this](QDialog&) { EXPECT_EQ(M(0).GetCopyTargetSerial(), "13"); });
    Run(ID_TOOLS_MULTICOPY);
    // An empty queue proves that both dialogs opened; otherwise the checks inside the scripts
    // would have been skipped without notice.
    EXPECT_TRUE(dialogs.execScripts.empty());
}

class IdCheckCommand : public shelltest::ShellAppTest {};

TEST_F(IdCheckCommand, OptionsAreStoredAndTheCheckReportsTheFirstConflictInRowOrder)
{
    StartWith("commands.vdr", false);
    // Steps of 10 keep the first ten channels of the four modules apart: channel index 3 of module
    // index 2 gets 1023.
    for (int m = 0; m < 4; ++m)
        for (int n = 0; n < 32; ++n) {
            M(m).ChannelTable().Channel(n).SetCanId(1000 + 10 * m + n);
            M(m).ChannelTable().Channel(n).SetBitOffset(0);
        }
    M(0).ChannelTable().Channel(0).SetCanId(300);
    // Modules 12 (300 at 0 and 16) and 13 (400): make 13's channel 1 conflict with 12's channel 2.
    M(1).ChannelTable().Channel(0).SetCanId(300);
    // The two first channels now share identifier 300 but start at different bits, 0 and 20.
    M(1).ChannelTable().Channel(0).SetBitOffset(20);
    // Serial 13 is shown above serial 12, which is why the message names 13 first.
    view.order = {1, 0, 2, 3};
    view.rows = 4;
    Script([](QDialog& d) {
        EXPECT_TRUE(Item<QAbstractButton>(d, 1082)->isChecked());
        EXPECT_TRUE(Item<QAbstractButton>(d, 1361)->isChecked());
        EXPECT_FALSE(Item<QWidget>(d, 1361)->isEnabled());
        Click(d, 1360);
        Click(d, 1082);
        Click(d, 1230);
        // 1359 stores the options and runs the check, while button 1 further down only stores
        // them.
        Click(d, 1359);
    });
    Run(ID_TOOLS_ID_OVERLAP);
    EXPECT_EQ(g_pConfiguration->GetCheckScope(), 0);
    EXPECT_EQ(g_pConfiguration->GetCheckRawIdentifiers(), 1);
    EXPECT_TRUE(Modified());
    // Comparing the whole list also proves that a single box appeared.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Modul Seriennummer 13 Kanal 1 hat Konflikt mit Modul Seriennummer "
                                                   "12 Kanal 1. "});

    // OK alone stores without checking; after a repair the check finds nothing.
    prompts.Clear();
    M(1).ChannelTable().Channel(0).SetCanId(401);
    Script([](QDialog& d) {
        // The stored 1 comes back as a checked box, so one click turns it to 0.
        EXPECT_TRUE(Item<QAbstractButton>(d, 1230)->isChecked());
        Click(d, 1230);
        Click(d, 1);
    });
    Run(ID_TOOLS_ID_OVERLAP);
    EXPECT_EQ(g_pConfiguration->GetCheckRawIdentifiers(), 0);
    EXPECT_TRUE(prompts.Boxes().empty());
    // Nothing is changed this time: the check runs with the stored options and reports even an
    // empty result in a box.
    Script([](QDialog& d) { Click(d, 1359); });
    Run(ID_TOOLS_ID_OVERLAP);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{platform::LoadStringResource(61425)});
}

} // namespace
