// The service password: kept as salt and hash, checked by the password dialog,
// set from standard input by the command-line switch.
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <cstdio>
#include <sys/stat.h>

#include "ShellAppFixture.h"
#include "app/PasswordDlg.h"
#include "app/ServicePassword.h"
#include "common/RecordingPrompts.h"
#include "common/TestPaths.h"

namespace {

using shelltest::Click;

// RunSwitch stores a password by calling the switch's own function in this process, and Ask then
// types one into the dialog that checks it. A test that needs a password has to call RunSwitch
// first; the others count on starting with none stored.
class ServicePasswordTest : public shelltest::ShellAppTest {
protected:
    // Runs the switch with `input` as standard input.
    int RunSwitch(const char* input, QStringList args = {"morvalink", "-set_service_password"})
    {
        std::FILE* in = std::tmpfile();
        std::fputs(input, in);
        // After fputs the position is at the end of the file; without the rewind the switch would
        // read end-of-file instead of the input.
        std::rewind(in);
        std::FILE* err = std::tmpfile();
        const int code = RunSetServicePasswordSwitch(args, in, err);
        std::fclose(in);
        std::fclose(err);
        return code;
    }
    // The password dialog as the callers run it, typing `typed`.
    bool Ask(const char* typed, bool cancel = false)
    {
        // The script has to be queued before AskServicePassword, which does not return until its
        // dialog has closed. It captures by value, so it holds its own copies of `typed` and
        // `cancel`.
        Script([=](QDialog& d) {
            auto* edit = shelltest::Item<QLineEdit>(d, 1154);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            edit->setText(QString::fromUtf8(typed));
            Click(d, cancel ? 2 : 1);
        });
        return AskServicePassword(nullptr);
    }
};

TEST_F(ServicePasswordTest, SwitchStoresOnlyASaltedHash)
{
    // The result tells three cases apart: -1 when the switch is not among the arguments, so the
    // input is not stored, 1 for a refused password and 0 for a stored one.
    EXPECT_EQ(RunSwitch("x\n", {"morvalink", "-i", "a.vdr"}), -1) << "not given";
    EXPECT_FALSE(HasServicePassword());
    EXPECT_EQ(RunSwitch("\n"), 1) << "an empty password is refused";
    EXPECT_FALSE(HasServicePassword());
    // The line ending, here CR LF, is not part of the password, while the blank inside it is: the
    // check below passes with exactly "Geheim 7".
    EXPECT_EQ(RunSwitch("Geheim 7\r\n"), 0);
    EXPECT_TRUE(HasServicePassword());
    EXPECT_TRUE(CheckServicePassword(QStringLiteral("Geheim 7")));

    // Reads every file below the settings folder, so the search for the clear text depends on no
    // file name or key.
    QByteArray all;
    QDirIterator it(Path("settings"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += ReadFile(it.next());
    // With no file found, the search below would pass without having proved anything.
    EXPECT_FALSE(all.isEmpty());
    EXPECT_FALSE(all.contains("Geheim")) << "never stored in clear";

    // A fresh salt each time: the same password gives another hash.
    const QByteArray first = all;
    EXPECT_EQ(RunSwitch("Geheim 7\n"), 0);
    QByteArray again;
    QDirIterator it2(Path("settings"), QDir::Files, QDirIterator::Subdirectories);
    while (it2.hasNext())
        again += ReadFile(it2.next());
    EXPECT_NE(again, first);
}

struct TypedCase {
    const char* typed;
    bool accepted;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one the fixture already has.
class PasswordDialog : public ServicePasswordTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(PasswordDialog, OnlyTheExactTextPasses)
{
    // Stops here on failure: with no password stored no dialog opens, and the result would say
    // nothing about the comparison.
    ASSERT_EQ(RunSwitch("Geheim\n"), 0);
    const TypedCase& c = GetParam();
    EXPECT_EQ(Ask(c.typed), c.accepted);
    const auto boxes = prompts.Boxes();
    if (c.accepted) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Passwort falsch");
        EXPECT_EQ(boxes[0].caption, "Fehler");
    }
}

// One accepted text and three near misses: "geheim" differs in case only, "Geheim " shows that a
// trailing blank is not trimmed away, and "" that an empty entry is no way past.
INSTANTIATE_TEST_SUITE_P(Typed, PasswordDialog,
                         ::testing::Values(TypedCase{"Geheim", true}, TypedCase{"geheim", false},
                                           TypedCase{"Geheim ", false}, TypedCase{"", false}));

TEST_F(ServicePasswordTest, CancelAsksNothingAndNoPasswordSaysHowToSetOne)
{
    // Called directly and not through Ask, because no dialog opens here and a queued script would
    // be left over for the next one.
    EXPECT_FALSE(AskServicePassword(nullptr));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("-set_service_password"), std::string::npos);
    EXPECT_TRUE(dialogs.execTitles.isEmpty()) << "no dialog without a password";

    ASSERT_EQ(RunSwitch("Geheim\n"), 0);
    // Drops the box of the first half, so that the last check sees only what the cancelled dialog
    // showed.
    prompts.Clear();
    // The typed text is the right one, so the false result can come only from the Cancel button.
    EXPECT_FALSE(Ask("Geheim", true));
    EXPECT_TRUE(prompts.Boxes().empty());
}

// Mode bits of a file or folder.
unsigned Mode(const QString& path)
{
    struct stat st {};
    // The mask removes the file type bits: a regular file's 0100600 becomes 0600. A path that
    // cannot be read gives 0, which equals none of the expected modes, so a missing file fails the
    // test.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

TEST_F(ServicePasswordTest, ProgramWritesTheSettingsFileForItsOwnerOnly)
{
    // A first start (no settings yet), and settings written before by a
    // version that left them readable for everyone: the file ends up 0600,
    // a folder the program makes 0700, a folder that was there stays.
    struct Case {
        const char* home;
        bool existing;
        unsigned folderMode;
    };
    for (const Case& c : {Case{"fresh", false, 0700u}, Case{"old", true, 0755u}}) {
        const QString config = Path(QString::fromLatin1(c.home) + "/.config");
        const QString folder = config + "/VELDRA Konfigurationstool";
        const QString file = folder + "/Morvalink.conf";
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(folder));
            // Set explicitly because the mode mkpath gives depends on the umask; these flags add
            // up to 0755. The file below gets 0644 in the same way, so the 0600 expected later
            // must come from the program.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            WriteFile(file, "[Settings]\nSerialDevicePrefix=/dev/ttyUSB\n");
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), Path(c.home));
        // HOME and the configuration folder both point into the test's own directory, so the
        // started program neither reads nor changes the settings of the user running the tests.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        process.setProcessEnvironment(env);
        process.start(BinPathQ("/morvalink"), {QStringLiteral("-set_service_password")});
        ASSERT_TRUE(process.waitForStarted(20000));
        process.write("Geheim 7\n");
        // Ends the program's standard input once the password is written, so a read past that line
        // meets end-of-file and does not wait.
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000)) << c.home;
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_EQ(Mode(file), 0600u) << c.home;
        EXPECT_EQ(Mode(folder), c.folderMode) << c.home;
        const QByteArray text = ReadFile(file);
        EXPECT_TRUE(text.contains("PasswordHash")) << c.home;
        // Checks both directions: the old file must still have its prefix line, and the fresh one
        // must not have gained it.
        EXPECT_EQ(text.contains("ttyUSB"), c.existing) << "other settings are kept";
    }
}

TEST_F(ServicePasswordTest, ProgramSetsThePasswordWithoutADisplay)
{
    // A server without any display: the switch only reads standard input, so
    // it must not ask for a window system (which would abort the program).
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Names the X11 plugin on purpose. With DISPLAY removed it cannot start, so a program that
    // creates a GUI application here aborts, whereas "offscreen" would let that pass unnoticed.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), Path("headless"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("headless/.config"));
    process.setProcessEnvironment(env);
    process.start(BinPathQ("/morvalink"), {QStringLiteral("-set_service_password")});
    ASSERT_TRUE(process.waitForStarted(20000));
    process.write("Geheim 8\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    // An abort shows up as CrashExit; the exit code below has a meaning only after a normal exit.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(ReadFile(Path("headless/.config/VELDRA Konfigurationstool/Morvalink.conf")).contains("PasswordHash"));
}

TEST(PasswordDlg, DefaultFailureMessageIsEnglish)
{
    platform::RecordingPrompts prompts;
    CPasswordDlg dlg;
    // The dialog is given a test function and not the password itself; here only "a" passes.
    dlg.SetExpected([](const QString& t) { return t == QStringLiteral("a"); });
    // show() returns at once where exec() would block, so the test can fill in the field and click
    // without a script.
    dlg.show();
    dlg.Edit()->setText(QStringLiteral("b"));
    Click(dlg, 1);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Wrong Password");
    EXPECT_EQ(prompts.Boxes()[0].caption, "Error");
}

} // namespace
