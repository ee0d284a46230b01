// A set-up another user wrote names the owner's private DBC file under
// "Anhängen an .dbc": opening it says so, and neither "Speichern" nor
// "Speichern unter" lets the private messages reach a file the other user
// can read (also where the DBC's own bits are open but its folder is not).
// A file the save replaces keeps its bits only when it is the user's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "app/AppTestSupport.h"
#include "app/TAV_KonfigDoc.h"
#include "common/TestPaths.h"
#include "common/Users.h"
#include "platform/Cp1252.h"

namespace {

class ForeignSetupTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_EQ(geteuid(), 0u) << "another user's set-up needs root to be made";
        ASSERT_EQ(chmod(QFile::encodeName(Path("")).constData(), 0755), 0);
        QDir().mkpath(Path("privat"));
        ASSERT_EQ(chmod(QFile::encodeName(Path("privat")).constData(), 0700), 0);
        secret = Path("privat/geheim.dbc");
        WriteFile(secret,
                  "VERSION \"\"\r\n\r\nBO_ 1900 Geheim: 8 X\r\n SG_ Geheimsignal : 0|8@1+ (1,0) [0|0] \"\" X\r\n");
        ASSERT_EQ(chmod(QFile::encodeName(secret).constData(), 0600), 0);
        AppStartOptions options = Options();
        options.createView = [this](CTAV_KonfigApp&) { return &view; };
        Start(std::move(options));
    }
    CTAV_KonfigDoc& Doc() { return *app->GetDocument(); }

    // The other user writes a set-up naming the owner's private DBC into
    // `folder` (made with `mode`), as `name`.
    QString PlantSetup(const char* folder, mode_t mode, const char* name)
    {
        QDir().mkpath(Path(folder));
        EXPECT_EQ(chmod(QFile::encodeName(Path(folder)).constData(), mode), 0);
        QByteArray text = ReadFile(TestDataQ("/app/two.vdr"));
        const QByteArray global = "[TAV_KONF]\r\n";
        EXPECT_TRUE(text.startsWith(global));
        text.insert(global.size(), "DBC_FILENAME_COUNT = 1\r\nDBC_FILENAME_0 = " + QFile::encodeName(secret) + "\r\n");
        const QString path = QDir(Path(folder)).filePath(QString::fromLatin1(name));
        const QByteArray at = QFile::encodeName(path);
        EXPECT_TRUE(testusers::AsOtherUser([&] {
            const int fd = open(at.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            return fd >= 0 && write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size() &&
                   close(fd) == 0;
        }));
        return path;
    }
    // The DBC written: carries the private messages, readable by nobody else.
    void ExpectPrivateDbc(const QString& dbc)
    {
        EXPECT_TRUE(ReadFile(dbc).contains("Geheimsignal"));
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(dbc).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << (st.st_mode & 07777);
        const QByteArray at = QFile::encodeName(dbc);
        EXPECT_FALSE(testusers::AsOtherUser([&] {
            const int fd = open(at.constData(), O_RDONLY);
            return fd >= 0;
        })) << "the other user reads the private messages";
    }
    void ExpectUsersDefaultMode(const QString& file)
    {
        const mode_t mask = umask(0);
        umask(mask);
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << (st.st_mode & 07777);
    }
    // The one warning of the open: owner and the file outside named.
    void ExpectOpenWarning()
    {
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        const std::string text = prompts.Boxes()[0].text;
        EXPECT_NE(text.find("Benutzer 4242"), std::string::npos) << text;
        EXPECT_NE(text.find(QFile::encodeName(secret).toStdString()), std::string::npos) << text;
    }

    QString secret;
    FakeView view;
};

TEST_F(ForeignSetupTest, OpenAndSaveInASharedFolderKeepsThePrivateDbcPrivate)
{
    // Private by its own bits, and by its 0700 folder alone (the usual 0644).
    for (const mode_t mode : {0600, 0644}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(QFile::encodeName(secret).constData(), mode), 0);
        const std::string name = "anlage" + std::to_string(mode);
        const QString setup = PlantSetup("shared", 0777, (name + ".vdr").c_str());
        prompts.Clear();
        ASSERT_TRUE(Doc().OpenDocumentFile(setup));
        ExpectOpenWarning();
        prompts.Clear();
        ASSERT_TRUE(Doc().OnSaveDocument(setup));
        ExpectPrivateDbc(Path(QString::fromStdString("shared/" + name + ".dbc")));
        // The set-up the other user owned is now the user's, with his default bits.
        ExpectUsersDefaultMode(setup);
    }
}

TEST_F(ForeignSetupTest, SaveAsFromAStickyFolderKeepsThePrivateDbcPrivate)
{
    const QString setup = PlantSetup("sticky", 01777, "seine.vdr");
    // Another file of the other user, open to all, where the user saves to.
    const QString over = PlantSetup("sticky", 01777, "ziel.vdr");
    ASSERT_EQ(chmod(QFile::encodeName(over).constData(), 0666), 0);
    prompts.Clear();
    ASSERT_TRUE(Doc().OpenDocumentFile(setup));
    ExpectOpenWarning();
    for (const char* name : {"sticky/kopie.vdr", "sticky/ziel.vdr"}) {
        SCOPED_TRACE(name);
        dialogs.saveNames.push_back(Path(name));
        ASSERT_TRUE(Doc().OnFileSaveAs());
        QString dbc = Path(name);
        dbc.replace(QStringLiteral(".vdr"), QStringLiteral(".dbc"));
        ExpectPrivateDbc(dbc);
        ExpectUsersDefaultMode(Path(name));
    }
}

// The user's own set-up names files outside its folder without a word.
TEST_F(ForeignSetupTest, OwnSetUpOpensSilently)
{
    QDir().mkpath(Path("own"));
    QByteArray text = ReadFile(TestDataQ("/app/two.vdr"));
    text.insert(12, "DBC_FILENAME_COUNT = 1\r\nDBC_FILENAME_0 = " + QFile::encodeName(secret) + "\r\n");
    WriteFile(Path("own/anlage.vdr"), text);
    prompts.Clear();
    ASSERT_TRUE(Doc().OpenDocumentFile(Path("own/anlage.vdr")));
    EXPECT_TRUE(prompts.Boxes().empty());
}

} // namespace
