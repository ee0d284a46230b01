// The frame's module commands with their dialogs, run as the menu and the
// module list's popup run them, on simulated modules.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <functional>

#include "ShellAppFixture.h"
#include "app/MultiCopyDlg.h"
#include "app/NewModuleDlg.h"
#include "common/TestPaths.h"

namespace {

using shelltest::Click;
using shelltest::Item;
using shelltest::ShellAppTest;

class FrameCommands : public ShellAppTest {};

const std::string kRenumber = "Sollen alle CAN-Identifier automatisch neu gesetzt werden?";
// Module 40, the duplicate of 12, sends on 12's identifiers.
const std::string kDuplicateConflict =
    "Modul Seriennummer 40 Kanal 1 hat Konflikt mit Modul Seriennummer 12 Kanal 1. \n" + kRenumber;

TEST_F(FrameCommands, DuplicateCopyMultiCopyAndNewThenSaveGiveTheExpectedFile)
{
    StartWith("commands.vdr", true);
    ASSERT_EQ(ModuleCount(), 4);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(M(i).IsFoundOnBus(), 1) << i;
    g_bMultiCopyFirstOpening = true;

    // Duplicate module 12 as "Kopie_A" with serial 40.
    view.current = 0;
    Script([](QDialog& d) {
        EXPECT_EQ(Item<QLineEdit>(d, 1000)->text(), QStringLiteral("Links"));
        EXPECT_EQ(Item<QLineEdit>(d, 1001)->text(), QStringLiteral("15")); // the next serial free
        SetText(d, 1000, "Kopie_A");
        SetText(d, 1001, "40");
        Click(d, 1);
    });
    prompts.ScriptAnswer(platform::IDNO); // no new identifiers yet
    Run(ID_MODULE_DUPLICATE);
    ASSERT_EQ(ModuleCount(), 5);
    EXPECT_TRUE(Modified());

    // Copy module 12 onto 13 and keep the source.
    view.current = 0;
    Script([](QDialog& d) {
        auto* combo = Item<QComboBox>(d, 1007);
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        // Same kind and on the bus, never the source itself; the last one preselected.
        EXPECT_EQ(offered, (QStringList{"13", "14"}));
        EXPECT_EQ(combo->currentText(), QStringLiteral("14"));
        SetText(d, 1007, "13");
        Click(d, 1);
    });
    prompts.ScriptAnswer(platform::IDNO);
    Run(ID_MODULE_COPY_TO);
    ASSERT_EQ(ModuleCount(), 5);
    EXPECT_EQ(M(1).ChannelTable().Channel(0).GetName(), "Druck");
    EXPECT_EQ(M(1).GetSerialNumberText(), "13");

    // Multi-copy: the counter's settings cannot go onto an analog module; 14 takes 12's.
    Script([this](QDialog& d) {
        auto* grid = static_cast<CMultiCopyDlg&>(d).Grid();
        grid->ChooseTarget(0, QStringLiteral("14"));
        grid->ChooseTarget(1, QStringLiteral("14")); // taken by row 0 already
        EXPECT_EQ(M(1).GetCopyTargetSerial(), "---");
        Click(d, 1);
    });
    Run(ID_TOOLS_MULTICOPY);
    EXPECT_EQ(M(2).ChannelTable().Channel(0).GetName(), "Druck");
    EXPECT_EQ(M(2).GetSerialNumberText(), "14");

    // New module, then the identifiers of all modules are numbered again.
    Script([](QDialog& d) {
        SetText(d, 1104, "Dobrix8HT");
        SetText(d, 1000, "Neu_1");
        SetText(d, 1001, "50");
        Click(d, 1);
    });
    Run(ID_MODULE_NEW);
    ASSERT_EQ(ModuleCount(), 6);
    EXPECT_EQ(M(5).GetDesignation(), "Dobrix8HT");

    EXPECT_TRUE(dialogs.execScripts.empty());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{kDuplicateConflict, "Wollen Sie das Ausgangsmodul l\xF6schen ?", kRenumber}));
    const QString saved = Path("cfg/saved.vdr");
    ASSERT_TRUE(app->GetDocument()->OnSaveDocument(saved));
    EXPECT_EQ(ReadFile(saved), ReadFile(TestDataQ("/shelldlg/commands_golden.vdr")));
}

// A command the user confirmed but that had nothing to work on says so
// instead of ending without a visible result.
TEST_F(FrameCommands, ConfirmedCommandsThatChangeNothingSaySo)
{
    StartWith("commands.vdr", true);
    g_bMultiCopyFirstOpening = true;
    struct Case {
        int command;
        std::function<void(QDialog&)> script;
        const char* says;
    };
    const Case cases[] = {
        {ID_TOOLS_MULTICOPY, [](QDialog& d) { Click(d, 1); }, "kein Ziel eingetragen"},
        {ID_MODULE_COPY_TO,
         [](QDialog& d) {
             SetText(d, 1007, "99"); // no module of the set-up
             Click(d, 1);
         },
         "kein Zielmodul gew"},
        {ID_TOOLS_ID_NUMBERING,
         [](QDialog& d) {
             Click(d, 1040); // the selected modules: none is
             Click(d, 1);
         },
         "kein Modul numeriert"},
    };
    for (const Case& c : cases) {
        view.current = 0;
        view.marked.clear();
        prompts.Clear();
        app->GetDocument()->SetModifiedFlag(false);
        Script(c.script);
        Run(c.command);
        ASSERT_EQ(BoxTexts().size(), 1u) << c.command;
        EXPECT_NE(BoxTexts()[0].find(c.says), std::string::npos) << BoxTexts()[0];
        EXPECT_FALSE(Modified()) << c.command;
    }
    EXPECT_TRUE(dialogs.execScripts.empty());
}

// The duplicate's name field offers the source's name as the name rule takes
// it, so OK without an edit always goes through.
TEST_F(FrameCommands, DuplicateOffersANameThatItsOkTakes)
{
    struct Case {
        const char* stored; // Windows-1252
        const char* offered;
    };
    const Case cases[] = {
        {"Pruefstand links", "Pruefstand_links"},
        {"Pr\xFC"
         "fstand 2",
         "Pr_fstand_2"},
        {"Motor-Bremse.vorne", "Motor_Bremse_vorne"},
        {"12Rack", "Rack"},
        {"Ein_sehr_langer_Modulname_fuer_den_Pruefstand", "Ein_sehr_langer_Modulna"},
        {"", ""},
    };
    StartWith("commands.vdr", false);
    int serial = 41;
    for (const Case& c : cases) {
        view.current = 0;
        M(0).SetUserName(c.stored);
        Script([&](QDialog& d) {
            EXPECT_EQ(Item<QLineEdit>(d, 1000)->text(), QString::fromLatin1(c.offered)) << c.stored;
            // A changed name says so, with the rule; an unchanged one has no note.
            auto* note = d.findChild<QLabel*>(QStringLiteral("1002"));
            const QString stored = QString::fromLatin1(M(0).GetUserName().c_str()); // as the record keeps it
            if (stored == QString::fromLatin1(c.offered)) {
                EXPECT_EQ(note, nullptr) << c.stored;
            } else if (note == nullptr) {
                ADD_FAILURE() << "no note for " << c.stored;
            } else {
                EXPECT_TRUE(note->text().startsWith(QStringLiteral("\u201E%1\u201C wird zu \u201E%2\u201C: ")
                                                        .arg(stored, QString::fromLatin1(c.offered))))
                    << note->text().toStdString();
                EXPECT_TRUE(note->text().contains(QStringLiteral("keine Umlaute, keine Leerzeichen")));
            }
            SetText(d, 1001, std::to_string(serial).c_str());
            Click(d, 1);
            EXPECT_FALSE(d.isVisible()) << c.stored;
        });
        const int before = ModuleCount();
        Run(ID_MODULE_DUPLICATE);
        ASSERT_EQ(ModuleCount(), before + 1) << c.stored;
        // An empty name keeps the source's.
        EXPECT_EQ(M(before).GetUserName(), *c.offered ? std::string(c.offered) : M(0).GetUserName());
        EXPECT_EQ(M(before).GetSerialNumber(), serial);
        ++serial;
    }
    // Each duplicate overlapped its source and offered new identifiers (taken each time).
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (const std::string& box : boxes)
        EXPECT_TRUE(box.size() > kRenumber.size() && box.ends_with("\n" + kRenumber)) << box;
}

// The serial offered is the next one no module has (12, 13 and 14 are
// taken), and OK takes it as it stands.
TEST_F(FrameCommands, DuplicateOffersAFreeSerialThatItsOkTakes)
{
    StartWith("commands.vdr", false);
    view.current = 0;
    QString offered;
    Script([&](QDialog& d) {
        offered = Item<QLineEdit>(d, 1001)->text();
        Click(d, 1);
        EXPECT_FALSE(d.isVisible()) << "the offered serial is refused";
    });
    const int before = ModuleCount();
    Run(ID_MODULE_DUPLICATE);
    EXPECT_EQ(offered, QStringLiteral("15"));
    ASSERT_EQ(ModuleCount(), before + 1);
    EXPECT_EQ(M(before).GetSerialNumber(), 15);
}

// After a duplicate the identifier check runs: Yes numbers every identifier
// anew, so the save writes each identifier once; No keeps the overlap, and
// the save warns that the DBC file holds one identifier twice, naming both modules.
class DuplicateIdentifiers : public ShellAppTest, public ::testing::WithParamInterface<int> {};

TEST_P(DuplicateIdentifiers, AreOfferedNewNumbersAndWarnedOfOnSave)
{
    const int answer = GetParam();
    StartWith("commands.vdr", false);
    view.current = 0;
    Script([](QDialog& d) {
        SetText(d, 1001, "40");
        Click(d, 1);
    });
    prompts.ScriptAnswer(answer);
    Run(ID_MODULE_DUPLICATE);
    ASSERT_EQ(ModuleCount(), 5);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{kDuplicateConflict});
    EXPECT_EQ(g_pConfiguration->CheckIdOverlaps(-1, false, nullptr, -1).HasConflict(), answer == platform::IDNO);
    prompts.Clear();
    ASSERT_TRUE(app->GetDocument()->OnSaveDocument(Path("cfg/anlage.vdr")));
    const std::vector<std::string> boxes = BoxTexts();
    if (answer == platform::IDYES) {
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("BO_ 300: Modul 12 (Quvena4), Modul 40 (Quvena4)"), std::string::npos) << boxes[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DuplicateIdentifiers, ::testing::Values(platform::IDYES, platform::IDNO),
                         [](const auto& info) { return std::string(info.param == platform::IDYES ? "Yes" : "No"); });

} // namespace
