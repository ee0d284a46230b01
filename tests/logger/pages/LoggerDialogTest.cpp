// The data-logger dialog end to end: bus settings and .dbc files, signals
// chosen on the signal page, apply, and the vandrel.cfg the settings give.
#include "LoggerPagesSupport.h"
#include "common/ColumnWidthCheck.h"
#include "common/TestPaths.h"
#include "logger/qt/PageSheet.h"
#include "widgets/HelpWindow.h"
#include <QTabBar>
#include <map>

using namespace loggertest;

namespace {

// Chooses two signals of bus n on its signal page, as a user does with the
// tree's "Einfügen".
void ChooseTwo(CTAV_Vandrel_Can* page)
{
    // The signals are in the tree only once the bus's files have been read, so callers load a .dbc
    // file and switch to "Signale" first. A failed ASSERT leaves just this helper; the calling
    // test goes on.
    for (const char* name : {"Temp1", "Temp2"}) {
        QTreeWidgetItem* item = Find(page->FilesItem(), QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        page->Tree()->setCurrentItem(item);
        page->OnInsert();
    }
}

std::string Config(const LoggerSettings& settings)
{
    // The settings are copied into a fresh module, so the text depends on them alone and the
    // caller's settings stay as they are.
    auto module = LoggerModule();
    module->Logger() = settings;
    return BuildVanDrelConfig(*module);
}

TEST_F(LoggerDialogTest, FirstBusBitRateFileAndTwoSignalsGiveTheGoldenFile)
{
    // Set before the first call of Dialog(), so that the dialog opens with this value.
    working.can[0].canCount = 1;
    CVanDrelModuleDlg& d = Dialog();
    d.BusPage(0)->BitRate()->setCurrentIndex(2); // 250
    LoadDbc(0, "bus.dbc");
    ASSERT_TRUE(d.Sheet()->SetActivePage(1)); // "Signale": the bus page is left, its files read
    ChooseTwo(d.SignalPage(0));
    d.OnApplySettings();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.Boxes().empty());
    // Compares the whole generated text with the stored file, so any change to the output format
    // shows up here too.
    EXPECT_EQ(Config(working), ReadAll(TestData() + "/vandrel/pages_can1.cfg"));
}

// Every page of the dialog, nested ones too: no grid cuts a heading or a list entry.
void CheckPages(CPageSheet& sheet, const std::string& where, int& grids)
{
    // Walks the sheet by really activating each page, because a grid on a page that is not shown
    // is not visible and would be passed over. Hidden tabs and pages that refuse activation are
    // skipped. The walk leaves the last page it could activate in front.
    for (int i = 0; i < sheet.Count(); ++i) {
        if (!sheet.TabBar()->isTabVisible(i) || !sheet.SetActivePage(i))
            continue;
        const std::string page = where + "/" + sheet.TabBar()->tabText(i).toStdString();
        for (CCellGrid* grid : sheet.Page(i)->findChildren<CCellGrid*>()) {
            if (!grid->isVisible())
                continue;
            // Counts looks, not distinct grids: findChildren() searches all levels, so a visible
            // grid on a nested sheet is met from the outer page and again from the inner one.
            ++grids;
            EXPECT_EQ(gridtest::CutColumns(*grid, page), std::vector<std::string>{});
        }
        // Nested sheets get the same walk, with the outer tab's text put before theirs, so a
        // failure names the path to the page, such as "/Signale/CAN1".
        for (CPageSheet* inner : sheet.Page(i)->findChildren<CPageSheet*>())
            CheckPages(*inner, page, grids);
    }
}

TEST_F(LoggerDialogTest, NoPageCutsAHeadingOrAListEntry)
{
    CVanDrelModuleDlg& d = Dialog();
    // Children of a dialog that is not shown are never visible, so without this every grid would
    // be skipped.
    d.show();
    LoadDbc(0, "bus.dbc");
    ASSERT_TRUE(d.Sheet()->SetActivePage(1));
    ChooseTwo(d.SignalPage(0));
    int grids = 0;
    CheckPages(*d.Sheet(), "", grids);
    // Guards against an empty success: if the walk found no visible grids, the loop would have had
    // nothing to complain about.
    EXPECT_GE(grids, 5);
}

TEST_F(LoggerDialogTest, ThirdBusActiveAtApplyStoresItsEdits)
{
    CVanDrelModuleDlg& d = Dialog();
    ASSERT_EQ(d.BusCount(), 3);
    EXPECT_EQ(d.BusesPage()->GetChildTabCtrl()->count(), 3);
    EXPECT_EQ(d.BusesPage()->GetChildTabCtrl()->tabText(2), QStringLiteral("CAN3"));
    // Each of the two outer pages has its own nested sheet, so the third bus must be chosen here
    // and once more under "Signale".
    ASSERT_TRUE(d.BusesPage()->SetActiveChildPage(2));
    d.BusPage(2)->BitRate()->setCurrentIndex(4); // 1000
    LoadDbc(2, "bus.dbc");
    ASSERT_TRUE(d.Sheet()->SetActivePage(1));
    ASSERT_TRUE(d.SignalsPage()->SetActiveChildPage(2));
    ChooseTwo(d.SignalPage(2));
    d.OnApplySettings();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The bus page was already left when the settings were applied, so its bit rate must have
    // survived both the page change and the apply.
    EXPECT_EQ(working.can[2].baud, 1000);
    EXPECT_EQ(Config(working), ReadAll(TestData() + "/vandrel/pages_can3.cfg"));
    // After the apply the nested sheets show their first bus again.
    EXPECT_EQ(d.SignalsPage()->ChildSheet()->ActiveIndex(), 0);
}

TEST_F(LoggerDialogTest, ActiveFirstBusIsStoredOnATabChangeAndOnApply)
{
    // No page is left between the edit and the apply, so the apply itself has to take in the page
    // that is still shown.
    CVanDrelModuleDlg& d = Dialog();
    d.BusPage(0)->Timeout()->setText(QStringLiteral("2500"));
    d.OnApplySettings();
    EXPECT_EQ(working.can[0].busTimeout, 2500);
}

TEST_F(LoggerDialogTest, CancelLeavesTheModuleAndTheModifiedFlagAlone)
{
    auto module = LoggerModule();
    module->Logger().can[0].canCount = 2;
    module->Logger().busFiles[1].push_back({kData + "bus.dbc", "bus.dbc", 0});
    // A full copy, so that the comparison after the cancel covers every setting and not just the
    // two edited here.
    const LoggerSettings before = module->Logger();
    // EditVanDrelModule() runs the dialog modally, so the user's actions are queued beforehand and
    // played while it runs. The cast relies on this being the dialog that gets the script.
    dialogs.execScripts.push_back([this](QDialog& dlg) {
        auto& d = static_cast<CVanDrelModuleDlg&>(dlg);
        d.BusPage(0)->BitRate()->setCurrentIndex(0);
        d.BusPage(1)->Timeout()->setText(QStringLiteral("7"));
        // Leaving the bus page makes the dialog take in the edits. The cancel that follows must
        // therefore drop data already taken over, not merely unread input fields.
        d.Sheet()->SetActivePage(1);
        d.CancelButton()->click();
    });
    EXPECT_FALSE(EditVanDrelModule(*module, nullptr));
    EXPECT_TRUE(module->Logger() == before);
    EXPECT_EQ(shell.modifiedMarks, 0);

    // The counterpart: the same edit with apply must reach the module. Because the cancelled run
    // left no mark, the count is exactly one afterwards.
    dialogs.execScripts.push_back([](QDialog& dlg) {
        auto& d = static_cast<CVanDrelModuleDlg&>(dlg);
        d.BusPage(0)->BitRate()->setCurrentIndex(0);
        d.ApplyButton()->click();
    });
    EXPECT_TRUE(EditVanDrelModule(*module, nullptr));
    EXPECT_EQ(module->Logger().can[0].baud, 83);
    EXPECT_EQ(shell.modifiedMarks, 1);
    EXPECT_EQ(shell.loggerMarks, 1); // as logger data
}

// An input the dialog must refuse, the box it must show, and a correction after which the same
// dialog must accept.
struct RefusedCase {
    const char* label;
    std::function<void(CVanDrelChannel*)> edit;
    const char* message;
    std::function<void(CVanDrelChannel*)> fix;
};

class RefusedInput : public LoggerDialogTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedInput, ApplyStopsOnThePageWithTheEntriesKept)
{
    const RefusedCase& c = GetParam();
    CVanDrelModuleDlg& d = Dialog();
    // A valid entry beside the bad one. It shows below that a refusal neither resets the page nor
    // keeps the good values from being stored: index 1 gives 125 in the working settings.
    d.BusPage(0)->BitRate()->setCurrentIndex(1);
    c.edit(d.BusPage(0));
    d.OnApplySettings();
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], c.message);
    EXPECT_EQ(d.Sheet()->ActiveIndex(), 0);
    EXPECT_EQ(d.BusesPage()->ChildSheet()->ActiveIndex(), 0);
    EXPECT_EQ(d.BusPage(0)->BitRate()->currentIndex(), 1); // entries kept
    EXPECT_EQ(working.can[0].baud, 125);                   // and the others stored

    c.fix(d.BusPage(0));
    d.OnApplySettings();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Still the one box from the first attempt, so the corrected apply went through without a
    // further message.
    EXPECT_EQ(Texts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedInput,
    ::testing::Values(RefusedCase{"wake data of nine digits",
                                  [](CVanDrelChannel* p) {
                                      // Nine digits are one too many, and the correction uses
                                      // exactly eight, so both sides of the limit are tried. In
                                      // the next case the correction is 0, which shows that zero
                                      // passes although the message asks for a positive number.
                                      p->WakeOn()->setChecked(true);
                                      p->Extended()->click();
                                      p->WakeData()->setText(QStringLiteral("123456789"));
                                  },
                                  "Geben Sie bitte nicht mehr als 8 Zeichen ein.",
                                  [](CVanDrelChannel* p) { p->WakeData()->setText(QStringLiteral("12345678")); }},
                      RefusedCase{"negative time-out",
                                  [](CVanDrelChannel* p) { p->Timeout()->setText(QStringLiteral("-1")); },
                                  "Geben Sie bitte eine positive ganze Zahl ein.",
                                  [](CVanDrelChannel* p) { p->Timeout()->setText(QStringLiteral("0")); }},
                      RefusedCase{"time-out no number",
                                  [](CVanDrelChannel* p) { p->Timeout()->setText(QStringLiteral("10s")); },
                                  "Geben Sie bitte eine ganze Zahl ein.",
                                  [](CVanDrelChannel* p) { p->Timeout()->setText(QStringLiteral("10")); }}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so "time-out no
        // number" becomes "time_out_no_number". The cast is needed because isalnum() is undefined
        // for negative char values.
        std::string n;
        for (char ch : std::string(info.param.label))
            n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST_F(LoggerDialogTest, MissingDbcFileIsReportedAndTheOtherSettingsStored)
{
    CVanDrelModuleDlg& d = Dialog();
    // The missing file comes first in the list, so this also shows that the reading goes on to the
    // next file after a failure.
    LoadDbc(0, "missing.dbc");
    LoadDbc(0, "bus.dbc");
    d.BusPage(0)->BitRate()->setCurrentIndex(0);
    d.OnApplySettings();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("missing.dbc"), std::string::npos) << Texts()[0];
    EXPECT_EQ(working.can[0].baud, 83);
    EXPECT_EQ(working.busSignals[0].size(), 3u);
    // The missing file stays in the list, while all three signals come from the file that could be
    // read.
    EXPECT_EQ(working.busFiles[0].size(), 2u);
}

// Leaving "Busse" with a file that is missing or cannot be read: the box
// names the folder it was looked in, keeps the recorded signals and says
// what to do, one sentence per case.
TEST_F(LoggerDialogTest, UnreadableDbcFileNamesItsFolderAndTheRemedy)
{
    // The message names the resolved folder, so the expected text needs the canonical path as
    // well, without links or relative parts.
    const std::string folder = std::filesystem::canonical(kData).string();
    std::string tmpl = (std::filesystem::temp_directory_path() / "dbcdirXXXXXX").string();
    // mkdtemp() replaces the six X in place, so it needs the writable buffer of a string that is
    // not const.
    const std::filesystem::path other = mkdtemp(tmpl.data());
    // A directory with the name of a .dbc file exists but cannot be read as a file. That gives the
    // second kind of failure without depending on access rights, which would not stop a privileged
    // user.
    std::filesystem::create_directory(other / "ordner.dbc");
    const std::string inOther = (other / "ordner.dbc").string();
    struct Case {
        std::string entry;
        std::string says;
    };
    // The second entry goes through a subfolder and back: the box repeats the entry as written but
    // names the folder it resolves to.
    const Case cases[] = {
        {"fehlt.dbc", "Die Datei \"fehlt.dbc\" wurde im Ordner \"" + folder + "\" nicht gefunden."},
        {"sub/../fehlt.dbc", "Die Datei \"sub/../fehlt.dbc\" wurde im Ordner \"" + folder + "\" nicht gefunden."},
        {inOther, "Die Datei \"" + inOther + "\" im Ordner \"" + other.string() + "\" konnte nicht gelesen werden."}};
    for (const Case& c : cases) {
        // Each case starts afresh. The settings are changed before the old dialog is dropped and a
        // new one built from them, and the boxes are cleared so that exactly one can be expected.
        working.busFiles[0] = {DbcFileRef{c.entry, c.entry, 0}};
        working.busSignals[0].clear();
        dialog.reset();
        prompts.Clear();
        CVanDrelModuleDlg& d = Dialog();
        // The file cannot be read, yet the page change must succeed: the box informs the user and
        // does not hold them on the bus page.
        EXPECT_TRUE(d.Sheet()->SetActivePage(1)) << c.entry;
        ASSERT_EQ(Texts().size(), 1u) << c.entry;
        const std::string text = Texts()[0];
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("Ihre Signale stehen nicht zur Auswahl; aufgezeichnete Signale der Datei bleiben in der "
                            "Konfiguration"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Legen Sie die Datei in diesen Ordner oder w\xE4hlen Sie sie auf der Seite des Busses mit "
                            "\"Lade .dbc\" neu "
                            "aus."),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Signale fehlen"), std::string::npos) << text;
    }
    std::filesystem::remove_all(other);
}

// F1 and "Hilfe" open the manual at the row of the page shown; every such
// row is in the manual.
TEST_F(LoggerDialogTest, HelpOpensThePageShown)
{
    CVanDrelModuleDlg& d = Dialog();
    const char* const rows[] = {"DatenloggerBusse",    "DatenloggerSignale",      "DatenloggerBerechnung",
                                "DatenloggerTrigger",  "DatenloggerZeitschrieb",  "DatenloggerKlassierung",
                                "DatenloggerOptionen", "DatenloggerDatentransfer"};
    // The table above is indexed by page number, so a page added or removed must stop the test
    // before the loop reads a wrong row.
    ASSERT_EQ(d.Sheet()->Count(), 8);
    EXPECT_EQ(HelpChapterOf(&d), QStringLiteral("DatenloggerBusse"));
    // Runs backwards because the dialog opens on page 0. Each step is then a real change of page,
    // including the last one back to the first.
    for (int page = 7; page >= 0; --page) {
        ASSERT_TRUE(d.Sheet()->SetActivePage(page)) << page;
        EXPECT_EQ(HelpChapterOf(&d), QString::fromLatin1(rows[page])) << page;
        QPushButton* help = nullptr;
        for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Hilfe"))
                help = b;
        ASSERT_NE(help, nullptr);
        help->click();
        CHelpWindow* window = OpenHelpWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Chapter(), QString::fromLatin1(rows[page]));
        // A chapter name can be set without such a row existing. Only a valid rectangle shows that
        // the manual really contains it.
        EXPECT_TRUE(window->ChapterRect(QString::fromLatin1(rows[page])).isValid()) << rows[page];
        window->close();
    }
}

// "Lade .dbc" appends every file chosen in the dialog, in the dialog's
// order, a file chosen twice twice; leaving the page reads the signals of
// both files.
TEST_F(LoggerDialogTest, LoadDbcAppendsEveryFileChosenAtOnce)
{
    CVanDrelModuleDlg& d = Dialog();
    const QString bus = QString::fromStdString(kData + "bus.dbc");
    const QString other = QString::fromStdString(kData + "other.dbc");
    // One entry of this queue answers one file dialog, here with three names of which the first
    // and last are the same. The order is not alphabetical, so sorting would be noticed.
    dialogs.openNameLists.push_back({other, bus, other});
    d.BusPage(0)->LoadButton()->click();
    EXPECT_EQ(dialogs.lastOpenFilter, QStringLiteral(".dbc Daten (*.dbc)"));
    QStringList shown;
    for (int i = 0; i < d.BusPage(0)->FileList()->count(); ++i)
        shown << d.BusPage(0)->FileList()->item(i)->text();
    EXPECT_EQ(shown, (QStringList{"other.dbc", "bus.dbc", "other.dbc"}));
    // The list on the page shows bare file names. The full paths have to be checked in the
    // settings, where the double entry must be kept as well.
    std::vector<std::string> paths;
    for (const DbcFileRef& f : working.busFiles[0])
        paths.push_back(f.fullPath);
    EXPECT_EQ(paths, (std::vector<std::string>{other.toStdString(), bus.toStdString(), other.toStdString()}));

    ASSERT_TRUE(d.Sheet()->SetActivePage(1));
    std::map<std::string, int> perFile;
    for (const DbcSignal& s : working.busSignals[0])
        ++perFile[std::string(s.filePath)];
    // Checked before the two lookups below, because operator[] adds a missing key and would change
    // the size. The count is two although three entries are listed, as the repeated file has the
    // same path.
    EXPECT_EQ(perFile.size(), 2u);
    EXPECT_GT(perFile[bus.toStdString()], 0);
    EXPECT_GT(perFile[other.toStdString()], 0);

    // A cancelled dialog adds nothing.
    d.BusPage(0)->LoadButton()->click();
    // The only queued list of names was used up by the first click, so the second dialog returns
    // none and the three entries remain.
    EXPECT_EQ(working.busFiles[0].size(), 3u);
}

} // namespace
