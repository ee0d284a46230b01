// Language choice at start-up: English library first, then the user's and the
// system's language; German built in; libraries only from the program folder.
#include <QCoreApplication>
#include <QFile>

#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "common/TestPaths.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

// Checks which language the program speaks after start-up. The first tests call the file naming,
// the locale mapping and the library parser directly, without starting the program. The later ones
// put library files into the temporary program folder, start the application and read texts back
// through the string table, the menu, the status line and Qt's own translator. Files and language
// ids must be in place before Start, since the choice is made there. Destroying the application
// has to undo the choice, because the string table and Qt's translations outlive it within the
// test process.
QString EnglishLibrarySource()
{
    return TestDataQ("/../../src/res/Morvalink09.lng");
}

TEST(LanguageLibraryName, LowerCaseHexWithAtLeastTwoDigits)
{
    // The id is padded to two hex digits but not to four: 9 gives "09", while 0x0409 loses its
    // leading zero and gives "409".
    EXPECT_EQ(CLanguageLibrary::FileName(9), QStringLiteral("Morvalink09.lng"));
    EXPECT_EQ(CLanguageLibrary::FileName(0x0409), QStringLiteral("Morvalink409.lng"));
    EXPECT_EQ(CLanguageLibrary::FileName(0x0C07), QStringLiteral("Morvalinkc07.lng"));
}

struct LocaleCase {
    const char* name;
    uint16_t id;
};
class LocaleIdTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleIdTest, MapsToWindowsLanguageId)
{
    EXPECT_EQ(LanguageIdFromLocaleName(QString::fromLatin1(GetParam().name)), GetParam().id) << GetParam().name;
}

// A Windows language id holds the language in its low ten bits and the region above them: German
// is 7, so Austria is 3 * 1024 + 7 = 0x0C07. Encoding and "@" suffixes do not change the result,
// and "-" separates as well as "_". A bare "fr" gets its default region; names without a known
// language give 0.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleIdTest,
                         ::testing::Values(LocaleCase{"de_DE.UTF-8", 0x0407}, LocaleCase{"de_AT", 0x0C07},
                                           LocaleCase{"de_CH.UTF-8@euro", 0x0807}, LocaleCase{"en_US.UTF-8", 0x0409},
                                           LocaleCase{"en-GB", 0x0809}, LocaleCase{"fr", 0x040C}, LocaleCase{"C", 0},
                                           LocaleCase{"POSIX", 0}, LocaleCase{"C.UTF-8", 0}, LocaleCase{"", 0},
                                           LocaleCase{"xx_YY", 0}));

TEST(LanguageLibraryParse, KeysEscapesAndJunk)
{
    CLanguageLibrary lib;
    // The doubled backslashes put a literal backslash and letter into the library text, so the
    // parser has to turn them into tab, newline and backslash. Line ends are mixed on purpose, and
    // the malformed lines must not make Parse fail while usable entries exist.
    ASSERT_TRUE(lib.Parse("# comment\r\nS61248=No hardware\r\nS1=a\\tb\\nc\\\\d\nM57600=&New\\tCtrl+N\nP0=&File\n"
                          "X5=ignored\nS=empty key\nS12a=bad\nnoequals\nS99999999999=too big\n"));
    ASSERT_NE(lib.Text(61248), nullptr);
    EXPECT_EQ(*lib.Text(61248), "No hardware");
    EXPECT_EQ(*lib.Text(1), "a\tb\nc\\d");
    EXPECT_EQ(*lib.MenuText(57600), "&New\tCtrl+N");
    // Zero is a valid popup key, so it cannot double as a mark for "no entry".
    EXPECT_EQ(*lib.PopupText(0), "&File");
    // S, M and P entries are kept apart: 57600 was given as a menu text only, so the string lookup
    // must not find it.
    EXPECT_EQ(lib.Text(57600), nullptr);
    EXPECT_EQ(lib.Text(5), nullptr);
    // A text without a single entry is refused, so a file of comments does not count as a library.
    EXPECT_FALSE(CLanguageLibrary().Parse("# nothing\n\n"));
}

// The README tells users what copying the library translates: its counts
// must be the library's, so that the promise stays exact when lines are added.
TEST(LanguageLibraryReadme, NamesWhatTheEnglishLibraryCovers)
{
    QFile lng(EnglishLibrarySource());
    ASSERT_TRUE(lng.open(QIODevice::ReadOnly));
    int popups = 0, items = 0, texts = 0;
    // Only the first character of a line decides, so comment lines drop out and a carriage return
    // left at the end does no harm.
    for (const QByteArray& line : lng.readAll().split('\n')) {
        popups += line.startsWith('P') ? 1 : 0;
        items += line.startsWith('M') ? 1 : 0;
        texts += line.startsWith('S') ? 1 : 0;
    }
    QFile readme(TestDataQ("/../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // Line breaks and runs of blanks become single blanks, so the sentence is found however the
    // README wraps it.
    const QString text = QString::fromUtf8(readme.readAll()).simplified();
    const char* const kNumbers[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    // Guards the index into the ten number words below; the test stops here before reading past
    // them.
    ASSERT_LT(popups, 10);
    const QString menus = QStringLiteral("its %1 menus and %2 commands) and %3 texts of the string table")
                              .arg(QString::fromLatin1(kNumbers[popups]))
                              .arg(items)
                              .arg(texts);
    EXPECT_TRUE(text.contains(menus)) << menus.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Everything else stays German")));
    EXPECT_FALSE(text.contains(QStringLiteral("switches the program to English")));
}

// Which library start-up takes, by the files beside the program and the locale ids.
struct ChoiceCase {
    const char* label;
    std::vector<uint16_t> libraries; // present in the program folder
    uint16_t user;
    uint16_t system;
    uint16_t expected; // 0: built-in German
};

// AppTest is already a test fixture, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class LanguageChoiceTest : public AppTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LanguageChoiceTest, FirstSuccessWins)
{
    const ChoiceCase& c = GetParam();
    // Each library's text carries its own id in hex, so the text read back shows which file was
    // taken: 0x409 writes "S61248=lib 409".
    for (uint16_t id : c.libraries)
        WriteFile(QDir(Path("bin")).filePath(CLanguageLibrary::FileName(id)),
                  QByteArray("S61248=lib ") + QByteArray::number(id, 16) + "\n");
    AppStartOptions options = Options();
    options.userLanguageId = c.user;
    options.systemLanguageId = c.system;
    Start(std::move(options));
    // Qt's own buttons and file dialogs follow: German with the built-in texts only.
    const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
    if (c.expected == 0) {
        EXPECT_FALSE(LanguageResources().IsLoaded()) << c.label;
        EXPECT_EQ(AppString(61248), "ACHTUNG: Keine CAN-Hardware vorhanden!") << c.label;
        EXPECT_EQ(yes, QStringLiteral("&Ja")) << c.label;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&Nein")) << c.label;
    } else {
        EXPECT_EQ(LanguageResources().LanguageId(), c.expected) << c.label;
        EXPECT_EQ(AppString(61248), "lib " + QByteArray::number(c.expected, 16).toStdString()) << c.label;
        EXPECT_EQ(yes, QStringLiteral("&Yes")) << c.label;
    }
    // With the application gone, Qt must return its source text again; a translation left
    // installed would leak into later tests.
    app.reset();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes")) << c.label;
}

// In the fall-through case 09 and c07 are both missing, so the system's 0x0409 finds its library.
// With no library present, a system id of 0x0407 ends at the built-in German. An id of 0 asks for
// no library, so the 409 file lying there stays unused.
INSTANTIATE_TEST_SUITE_P(Choices, LanguageChoiceTest,
                         ::testing::Values(ChoiceCase{"german user, no library", {}, 0x0407, 0x0407, 0},
                                           ChoiceCase{"english library wins over german user", {9}, 0x0407, 0x0407, 9},
                                           ChoiceCase{"austrian user without c07 and 09", {}, 0x0C07, 0x0407, 0},
                                           ChoiceCase{"austrian user with c07", {0xC07}, 0x0C07, 0x0407, 0xC07},
                                           ChoiceCase{
                                               "falls through to the system language", {0x409}, 0x0C07, 0x0409, 0x409},
                                           ChoiceCase{"C locale has no id", {0x409}, 0, 0, 0},
                                           ChoiceCase{"swiss german is not german", {0x807}, 0x0807, 0x0407, 0x807}));

TEST_F(AppTest, LibraryOnlyFromTheProgramFolder)
{
    // A library in the working directory is never used.
    const QString old = QDir::currentPath();
    // The working directory becomes the parent of the program folder "bin", so the two differ. It
    // is process-wide and is therefore put back before the checks.
    QDir::setCurrent(m_tmp.path());
    WriteFile(Path("Morvalink09.lng"), "S61248=planted\n");
    Start();
    QDir::setCurrent(old);
    EXPECT_FALSE(LanguageResources().IsLoaded());
    EXPECT_EQ(AppString(61248), "ACHTUNG: Keine CAN-Hardware vorhanden!");
}

TEST_F(AppTest, EnglishLibraryFromResourcesTranslatesStringsAndMenu)
{
    // QFile::copy does not overwrite and fails if the target exists; without the copy the checks
    // below would only see German.
    ASSERT_TRUE(QFile::copy(EnglishLibrarySource(), QDir(Path("bin")).filePath(QStringLiteral("Morvalink09.lng"))));
    Start();
    EXPECT_EQ(LanguageResources().LanguageId(), 9);
    EXPECT_EQ(AppString(61248), "WARNING: No CAN hardware available!");
    EXPECT_EQ(AppString(32802), "Save changes to %s?");
    // An id the library lacks stays German.
    EXPECT_EQ(AppString(61250), "L\xF6schen");
    EXPECT_EQ(app->GetMainFrame()->Action(ID_FILE_NEW)->text(), QStringLiteral("&New...\tCtrl+N"));
    // The status line is read only after an idle pass.
    app->OnIdle();
    EXPECT_EQ(app->GetMainFrame()->StatusText(), QStringLiteral("WARNING: No CAN hardware available!"));
    // The other layers read the string table: they speak the library's language too.
    EXPECT_EQ(platform::LoadStringResource(61377), "Error");
    app.reset();
    // The string table is back to German once the application is destroyed.
    EXPECT_EQ(platform::LoadStringResource(61377), "Fehler");
}

TEST_F(AppTest, GermanMenuTextsAreTheProgramsOwn)
{
    Start();
    CMainFrame* frame = app->GetMainFrame();
    EXPECT_EQ(frame->Action(ID_FILE_OPEN)->text(), platform::ToQString("\xD6&ffnen...\tStrg+O"));
    EXPECT_EQ(frame->Action(ID_FILE_SAVE_AS)->text(), QStringLiteral("Speichern &unter... \tStrg+U"));
    // The literal is split because a hex escape swallows every hex digit after it: "\xFCbe" would
    // be read as one escape.
    EXPECT_EQ(frame->Action(ID_TOOLS_ID_OVERLAP)->text(), platform::ToQString("&ID Signalaufteilung \xFC"
                                                                              "berpr\xFC"
                                                                              "fen"));
    EXPECT_EQ(frame->Action(ID_APP_ABOUT)->text(), platform::ToQString("Inf&o \xFC"
                                                                       "ber Morvalink..."));
}

// A command the main menu and the module list's context menu both offer is
// named alike in both, so the user knows it for the same. The letter case
// follows each menu's own text: the context menu's "Kopieren Nach", the main
// menu's "&Kopieren nach".
TEST_F(AppTest, MenuAndContextMenuNameACommandAlike)
{
    Start();
    CMainFrame* frame = app->GetMainFrame();
    const std::pair<int, uint32_t> both[] = {
        {32774, 61251}, {32778, 61252}, {32783, 61253}, {32785, 61254}, {32797, 61421}};
    for (const auto& [command, text] : both) {
        ASSERT_NE(frame->Action(command), nullptr) << command;
        // Cuts the shortcut after the tab and the mnemonic mark, so "&Kopieren nach\tStrg+K"
        // becomes "kopieren nach" and equals the lowered "Kopieren Nach".
        const QString menu = frame->Action(command)->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        EXPECT_EQ(menu.trimmed().toLower().toStdString(),
                  platform::ToQString(platform::LoadStringResource(text)).toLower().toStdString())
            << command;
    }
    // The loop ignores case, mnemonics and shortcuts, so these lines pin some exact texts.
    EXPECT_EQ(frame->Action(32785)->text(), QStringLiteral("&ID Nummerieren"));
    EXPECT_EQ(frame->Action(32778)->text(), QStringLiteral("&Kopieren nach\tStrg+K"));
    EXPECT_EQ(platform::LoadStringResource(61252), "Kopieren Nach");
}

} // namespace
