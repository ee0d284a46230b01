// What a newcomer meets first: the frame on the screen, the manual, files that
// hold no configuration.
#include <QAbstractButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextBrowser>
#include <QTreeView>

#include "app/AboutDlg.h"
#include "app/AppHooks.h"
#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "common/RecordingShellServices.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "platform/qt/QtText.h"
#include "widgets/AppStrings.h"
#include "widgets/HelpWindow.h"
#include "widgets/ShellWindow.h"

namespace {

// Runs the real application against faked dialogs and recorded message boxes and compares what a
// user would see or be told. Tests on the AppTest fixture share its temporary folder, reached
// through Path(), and its `app`, `prompts` and `dialogs`; Start() has to come before `app` is
// used. Many of them call prompts.Clear() after Start(), so that the boxes counted later belong to
// the step under test and not to start-up. The remaining tests need no running application and
// check a dialog, the hooks, the content check or the manual's source directly.
TEST_F(AppTest, FrameWithItsBordersFitsTheAvailableArea)
{
    Start();
    CMainFrame* frame = app->GetMainFrame();
    frame->ShowFitted();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // frameGeometry() includes the title bar and borders that the window system adds, while
    // geometry() would leave them out and let a frame pass whose border lies off the screen.
    const QRect outer = frame->frameGeometry();
    EXPECT_TRUE(available.contains(outer))
        << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height() << " in " << available.width()
        << "x" << available.height();
    // Fitting alone would also hold for a tiny window, so the frame must also use at least nine
    // tenths of the width: with 1366 pixels available the integer division gives 1229 as the lower
    // limit.
    EXPECT_GE(frame->frameGeometry().width(), available.width() * 9 / 10);
    frame->hide();
}

TEST_F(AppTest, ShellWindowIsTheRunningApplications)
{
    // The shell window is already there before Start(), but it has no main window to hand out
    // until the application runs.
    ASSERT_NE(ShellWindow(), nullptr);
    EXPECT_EQ(ShellMainWindow(), nullptr);
    Start();
    EXPECT_EQ(ShellMainWindow(), app->GetMainFrame());
    EXPECT_EQ(ShellProgramDir(), Path("bin"));
    // Destroying the application takes its frame along; the shell must then answer null again, or
    // later callers would get a pointer to a deleted window.
    app.reset();
    EXPECT_EQ(ShellMainWindow(), nullptr);
}

TEST(AppHooks, PutBackTheShellServicesThatWereInstalledBefore)
{
    // Declared outside the inner block so that it outlives the hooks, whose destructor makes it
    // the current shell services again.
    RecordingShellServices before;
    {
        const std::unique_ptr<CAppHooks> hooks = InstallAppHooks(AppFront::Caller);
        // The cast puts both sides on the interface pointer, so the comparison is about the same
        // part of the object.
        EXPECT_NE(&ShellServices(), static_cast<IShellServices*>(&before));
        EXPECT_NE(ShellWindow(), nullptr);
        // Without a frame there is no module list to ask, and -1 stands for no selection.
        EXPECT_EQ(ShellServices().GetSelectedModule(), -1);
    }
    EXPECT_EQ(&ShellServices(), static_cast<IShellServices*>(&before));
    EXPECT_EQ(ShellWindow(), nullptr);
}

TEST(AboutDlg, ShowsTheVersionUnderItsCaption)
{
    CAboutDlg dialog;
    // The literal is split after \xFC because a hex escape takes every hex digit that follows: in
    // one piece, the b and e of "ber" would be read as part of the character.
    EXPECT_EQ(platform::FromQString(dialog.windowTitle()), "Info \xFC"
                                                           "ber Morvalink");
    // Looks the label up by object name and type; renaming it or changing its class makes this
    // null, which the next line catches before the pointer is used.
    auto* version = dialog.findChild<QLabel*>(QStringLiteral("about1253"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Morvalink Version 3.6.5"));
}

// Where the manual lies decides what help opens, or that it says the manual is missing.
struct ManualCase {
    const char* label;
    bool besideProgram;
    bool inWorkingFolder;
    const char* opened; // folder of the manual opened; null: reported missing
};

// Sets up a working folder apart from the program folder, so that each can hold a manual or not.
// The current directory belongs to the whole process, so it is saved and put back around every
// case; otherwise later tests would resolve relative paths in a deleted folder.
class ManualTest : public AppTest, public ::testing::WithParamInterface<ManualCase> {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_oldCurrent = QDir::currentPath();
        QDir(m_tmp.path()).mkpath(QStringLiteral("work"));
        QDir::setCurrent(Path("work"));
    }
    void TearDown() override
    {
        // Leaves the temporary folder before the base class cleans up, since some systems refuse
        // to remove a directory that is a process's current one.
        QDir::setCurrent(m_oldCurrent);
        AppTest::TearDown();
    }
    QString m_oldCurrent;
};

// "Online Hilfe" shows the chapter of the module table in the help window,
// which needs no PDF file; its PDF button opens the manual for printing.
TEST_P(ManualTest, OnlineHelpShowsTheModuleTableAndThePdfOpensOrIsReported)
{
    const ManualCase& c = GetParam();
    // A bare header line is enough, because the faked dialogs only record which document was to be
    // opened.
    if (c.besideProgram)
        WriteFile(Path("bin/Morvalink.pdf"), "%PDF-1.4\n");
    if (c.inWorkingFolder)
        WriteFile(Path("work/Morvalink.pdf"), "%PDF-1.4\n");
    Start();
    prompts.Clear(); // start-up reports the missing CAN hardware
    app->GetMainFrame()->RunCommand(ID_HELP_ONLINE);
    CHelpWindow* help = OpenHelpWindow();
    ASSERT_NE(help, nullptr) << c.label;
    EXPECT_EQ(help->Chapter(), QStringLiteral("Modultabelle"));
    // Checks that the window really scrolled to the chapter: the top left corner of its heading
    // must lie within the visible part of the browser.
    EXPECT_TRUE(
        help->Browser()->viewport()->rect().contains(help->ChapterRect(QStringLiteral("Modultabelle")).topLeft()));
    // Holds in every case, also with a manual in place: showing the help must neither open the PDF
    // nor complain that it is missing.
    EXPECT_TRUE(dialogs.opened.isEmpty()) << c.label;
    EXPECT_TRUE(prompts.Boxes().empty()) << c.label;

    QAbstractButton* pdf = PdfButton(help);
    ASSERT_NE(pdf, nullptr);
    pdf->click();
    if (c.opened) {
        ASSERT_EQ(dialogs.opened.size(), 1) << c.label;
        EXPECT_EQ(dialogs.opened[0], Path(QString::fromUtf8(c.opened) + "/Morvalink.pdf#")) << c.label;
        EXPECT_TRUE(prompts.Boxes().empty()) << c.label;
    } else {
        EXPECT_TRUE(dialogs.opened.isEmpty()) << c.label;
        // With no manual in either folder the one message names the path beside the program, not
        // the one in the working folder.
        ASSERT_EQ(prompts.Boxes().size(), 1u) << c.label;
        const QString text = platform::ToQString(prompts.Boxes()[0].text);
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(Path("bin/Morvalink.pdf")))) << text.toStdString();
        EXPECT_EQ(prompts.Boxes()[0].caption, "Morvalink");
    }
    help->close();
}

// The second row fixes the order of the search: with a PDF in both folders, bin/Morvalink.pdf is
// opened and the copy in work is ignored.
INSTANTIATE_TEST_SUITE_P(Places, ManualTest,
                         ::testing::Values(ManualCase{"beside the program", true, false, "bin"},
                                           ManualCase{"beside the program wins", true, true, "bin"},
                                           ManualCase{"working folder", false, true, "work"},
                                           ManualCase{"nowhere", false, false, nullptr}));

// Stands for a system without a PDF viewer: every request to open a document fails.
class RefusingOpener : public FakeAppDialogs {
public:
    bool OpenDocument(const QString&, const QString&, std::function<void()>) override { return false; }
};

TEST_F(AppTest, ManualThatNoViewerOpensIsReported)
{
    RefusingOpener refusing;
    SetAppDialogs(&refusing);
    WriteFile(Path("bin/Morvalink.pdf"), "%PDF-1.4\n");
    Start();
    prompts.Clear();
    // The PDF exists, so the false result and the single box come from the refused opening and not
    // from a failed search.
    EXPECT_FALSE(OpenManualPdf());
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("Morvalink.pdf"), std::string::npos);
}

// ----- files that hold no configuration -----

struct ContentCase {
    const char* label;
    // Cases with zero bytes pass their length explicitly, as the constructor would otherwise stop
    // at the first zero: "[TAV_KONF]" has 10 characters, plus three bytes makes 13.
    QByteArray bytes;
    bool configuration;
};

class ConfigurationContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ConfigurationContentTest, TextWithASectionLine)
{
    EXPECT_EQ(LooksLikeConfiguration(GetParam().bytes), GetParam().configuration) << GetParam().label;
}

// A section needs a closed, non-empty bracket pair at the start of a line, blanks aside. A lone CR
// ends a line too, or "; Anlage\r[TAV_KONF]" would be one line starting with a semicolon. A
// section by itself passes, but one followed by text lines of which none is a key does not.
INSTANTIATE_TEST_SUITE_P(
    Contents, ConfigurationContentTest,
    ::testing::Values(ContentCase{"empty", QByteArray(), false},
                      ContentCase{"only blanks and lines", QByteArray(" \r\n\r\n"), false},
                      ContentCase{"keys without section", QByteArray("A = 1\r\nB = 2\r\n"), false},
                      ContentCase{"binary", QByteArray("[TAV_KONF]\0\x01\x02", 13), false},
                      ContentCase{"UTF-16", QByteArray("\xFF\xFE[\0T\0]\0", 8), false},
                      ContentCase{"empty section name", QByteArray("[]\r\n"), false},
                      ContentCase{"bracket inside a value", QByteArray("X = [a]\r\n"), false},
                      ContentCase{"unclosed", QByteArray("[TAV_KONF\r\nA]\r\n"), false},
                      ContentCase{"section", QByteArray("[TAV_KONF]\r\nA = 1\r\n"), true},
                      ContentCase{"indented, after keys", QByteArray("A = 1\n  [M1]\n"), true},
                      ContentCase{"byte-order mark", QByteArray("\xEF\xBB\xBF[TAV_KONF]\n"), true},
                      ContentCase{"no line end", QByteArray("[TAV_KONF]"), true},
                      ContentCase{"CR line ends", QByteArray("[TAV_KONF]\rA = 1\r"), true},
                      ContentCase{"CR, section in a later line", QByteArray("; Anlage\r[TAV_KONF]\rA = 1\r"), true},
                      ContentCase{"lines without one key", QByteArray("[TAV_KONF]\r\nCCP_VERSION 201\r\nzeile\r\n"),
                                  false}));

// Takes the same case type as the content test, but reads only the label and the bytes.
class UnreadableFileTest : public AppTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(UnreadableFileTest, IsNotOpenedAndTheOpenConfigurationStays)
{
    // A copy, because the save at the end writes to it.
    const QString demo = Path("demo.vdr");
    ASSERT_TRUE(QFile::copy(TestDataQ("/sparse_fixture.vdr"), demo));
    const QString bad = Path("kaputt.vdr");
    WriteFile(bad, GetParam().bytes);
    Start();
    CTAV_KonfigDoc* doc = app->GetDocument();
    ASSERT_TRUE(doc->OpenDocumentFile(demo));
    const int modules = appconfig::ModuleCount();
    // With no modules loaded, the unchanged count checked later would prove nothing.
    ASSERT_GT(modules, 0);
    prompts.Clear();

    EXPECT_FALSE(doc->OpenDocumentFile(bad)) << GetParam().label;
    ASSERT_EQ(prompts.Boxes().size(), 1u) << GetParam().label;
    const QString text = platform::ToQString(prompts.Boxes()[0].text);
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(bad))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("keine lesbare Konfiguration"))) << text.toStdString();
    // The file is left alone and a save still goes to the configuration that is open.
    EXPECT_EQ(doc->GetPathName(), QFileInfo(demo).absoluteFilePath());
    EXPECT_EQ(appconfig::ModuleCount(), modules);
    ASSERT_TRUE(doc->OnFileSave());
    // Had the failed opening switched the document's path, the save just made would have
    // overwritten this file.
    EXPECT_EQ(ReadFile(bad), GetParam().bytes);
}

// In the binary case the literal is split after \x7F so that the E of "ELF" is not read as a hex
// digit; the 11 bytes include the zeros and the bracketed name after them.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableFileTest,
                         ::testing::Values(ContentCase{"empty", QByteArray(), false},
                                           ContentCase{"binary",
                                                       QByteArray("\x7F"
                                                                  "ELF\0\0\x01\x02[x]",
                                                                  11),
                                                       false},
                                           ContentCase{"no section", QByteArray("Hallo Welt\r\n"), false},
                                           ContentCase{"no key", QByteArray("[TAV_KONF]\r\nHallo Welt\r\n"), false}));

// A file that cannot be opened is named with the reason, as a failed save is.
struct OpenFailureCase {
    const char* label;
    const char* path; // below the test folder
    const char* reason;
};

class OpenFailureTest : public AppTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, NamesFileAndReason)
{
    const OpenFailureCase& c = GetParam();
    // Creates a directory that carries a configuration's file name, for the case where the path
    // exists but is no file.
    ASSERT_TRUE(QDir(Path("")).mkpath(QStringLiteral("ordner.vdr")));
    Start();
    prompts.Clear();
    const QString path = Path(c.path);
    EXPECT_FALSE(app->GetDocument()->OpenDocumentFile(path)) << c.label;
    ASSERT_EQ(prompts.Boxes().size(), 1u) << c.label;
    const QString text = platform::ToQString(prompts.Boxes()[0].text);
    // Both values go into one arg() call, which replaces the markers in a single pass. Chained
    // calls would break on "a%1b.vdr": the second would find the %1 inside the inserted path and
    // put the reason there.
    EXPECT_EQ(text, QStringLiteral("Die Datei %1 konnte nicht ge\u00f6ffnet werden.\nGrund: %2")
                        .arg(QDir::toNativeSeparators(path), QString::fromUtf8(c.reason)))
        << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenFailureTest,
    ::testing::Values(OpenFailureCase{"missing file", "fehlt.vdr", "die Datei existiert nicht"},
                      OpenFailureCase{"missing folder", "kein/fehlt.vdr", "der Ordner existiert nicht"},
                      OpenFailureCase{"a folder", "ordner.vdr", "der Name geh\u00f6rt einem Ordner"},
                      OpenFailureCase{"%1 in the name", "a%1b.vdr", "die Datei existiert nicht"}));

// The file dialogs are Qt's own, with Qt's German texts: no English word shows.
TEST_F(AppTest, FileDialogsSpeakGerman)
{
    Start();
    // A native dialog would have no Qt child widgets, and the searches below would find no text to
    // check.
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    for (const bool save : {false, true}) {
        QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("VDR-Datei (*.vdr);;Alle Dateien (*)"));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.show();
        QStringList texts;
        // The ampersand marks the keyboard shortcut and can stand in the middle of a word, where
        // it would spoil the comparison.
        for (const QLabel* l : dialog.findChildren<QLabel*>())
            texts << l->text().remove(QLatin1Char('&'));
        // Tool tips count as well, since buttons that show just an icon have their wording there.
        for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
            texts << b->text().remove(QLatin1Char('&')) << b->toolTip();
        // Column titles are no labels; they come from the header data of the tree's model.
        if (const auto* tree = dialog.findChild<QTreeView*>())
            for (int c = 0; c < tree->model()->columnCount(); ++c)
                texts << tree->model()->headerData(c, Qt::Horizontal).toString();
        const QString all = texts.join(QLatin1Char('|'));
        for (const char* german : {"Dateiname:", "Dateien des Typs:", "Abbrechen", "Größe", "Änderungsdatum"})
            EXPECT_TRUE(all.contains(QString::fromUtf8(german))) << german << " in " << all.toStdString();
        EXPECT_TRUE(all.contains(save ? QStringLiteral("Speichern") : QStringLiteral("Öffnen"))) << all.toStdString();
        // An English word counts when it is a whole text or is followed by a colon, as in "File
        // name:". A plain substring search could also hit the same letters inside a longer,
        // harmless text.
        for (const char* english :
             {"Look in", "File name", "Files of type", "Cancel", "Size", "Date Modified", "Open", "Save", "Back",
              "Forward", "Parent Directory", "Create New Folder", "List View", "Detail View"})
            EXPECT_FALSE(texts.contains(QString::fromLatin1(english)) ||
                         all.contains(QString::fromLatin1(english) + QLatin1Char(':')))
                << english << " in " << all.toStdString();
    }
}

// The manual has the section that "Online Hilfe" jumps to.
TEST(Manual, HasTheModuleTableSection)
{
    // Reads the manual from the source tree, relative to the test data folder.
    QFile html(TestDataQ("/../../src/res/manual/Handbuch.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    // The anchor must match to the letter: its name is the chapter that the help window test
    // expects after the menu command.
    EXPECT_TRUE(text.contains(QStringLiteral("<a name=\"Modultabelle\"></a>")));
}

} // namespace
