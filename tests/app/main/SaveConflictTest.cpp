// A save over a set-up file that changed on disk since this window opened or
// last saved it: the question and each of its answers to the end, the file
// changes a stamp must see (and those it must not take for one), another
// program's save while this one writes a big set, what a compare costs, and
// the batch run that refuses.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>

#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/SetupFileStamp.h"
#include "app/TAV_KonfigDoc.h"
#include "common/FaultyFileSystem.h"
#include "common/LoggerSetupText.h"
#include "common/TestPaths.h"
#include "common/WaitWindowProbe.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Clock.h"

namespace {

QStringList FilesIn(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

bool Holds(const QByteArray& file, const char* userName)
{
    return file.contains(QByteArray("MODUL_NAME_USER = ") + userName + "\r\n");
}

class SaveConflictTest : public AppTest {
protected:
    void StartWithView(AppStartOptions options)
    {
        options.createView = [this](CTAV_KonfigApp&) { return &view; };
        Start(std::move(options));
    }
    void StartWithView() { StartWithView(Options()); }
    CTAV_KonfigDoc& Doc() { return *app->GetDocument(); }

    // A copy of the two-module fixture at `relative`, opened.
    QString OpenCopy(const char* relative)
    {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::copy(TestDataQ("/app/two.vdr"), path));
        EXPECT_TRUE(Doc().OpenDocumentFile(path));
        return path;
    }

    // A second window on the same set-up: a process of its own that holds
    // what this one held at the fork, renames the second module and saves.
    static void OtherWindowSaves(const char* userName)
    {
        const pid_t child = fork();
        if (child == 0) {
            g_pConfiguration->GetModule(1)->SetUserName(userName);
            g_pDocument->MarkDocumentModified();
            _exit(g_pDocument->OnFileSave() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // A second program on the same set-up, holding what this window holds
    // now: it renames the second module and saves once told to, from any
    // thread of this one (a hook inside this window's save), and is done
    // when Save returns.
    class OtherProgram {
    public:
        explicit OtherProgram(const char* userName)
        {
            if (pipe(m_go) != 0 || pipe(m_done) != 0)
                return;
            m_pid = fork();
            if (m_pid == 0) {
                char go = 0;
                if (read(m_go[0], &go, 1) != 1)
                    _exit(2);
                g_pConfiguration->GetModule(1)->SetUserName(userName);
                g_pDocument->MarkDocumentModified();
                const char saved = g_pDocument->OnFileSave() ? 1 : 0;
                _exit(write(m_done[1], &saved, 1) == 1 ? 0 : 2);
            }
        }
        ~OtherProgram()
        {
            for (const int fd : {m_go[0], m_go[1], m_done[0], m_done[1]})
                if (fd >= 0)
                    close(fd);
            if (m_pid > 0)
                waitpid(m_pid, nullptr, 0);
        }
        // Whether its save went through.
        bool Save()
        {
            char saved = 0;
            return m_pid > 0 && write(m_go[1], "s", 1) == 1 && read(m_done[0], &saved, 1) == 1 && saved == 1;
        }

    private:
        pid_t m_pid = -1;
        int m_go[2] = {-1, -1};
        int m_done[2] = {-1, -1};
    };

    // This window renames the first module and saves by Ctrl+S's command.
    void SaveRenamed(const char* userName)
    {
        g_pConfiguration->GetModule(0)->SetUserName(userName);
        Doc().MarkDocumentModified();
        app->GetMainFrame()->RunCommand(ID_FILE_SAVE);
    }

    FakeView view;
};

struct SaveConflictAnswerCase {
    const char* label;
    int answer;
    const char* saveAsName; // the name chosen in the file dialog; "" cancels it
    bool saved;             // AAA is on disk somewhere and the document is no longer modified
    bool overwritten;       // anlage.vdr holds AAA (else the other window's BBB)
};

class SaveConflictAnswerTest : public SaveConflictTest, public ::testing::WithParamInterface<SaveConflictAnswerCase> {};

// Two windows on one set-up, each renaming one module: the second save
// asks, and no answer loses a save without the user choosing it.
TEST_P(SaveConflictAnswerTest, SecondWindowsSaveAsksAndEachAnswerEndsAsItSays)
{
    const SaveConflictAnswerCase& c = GetParam();
    StartWithView();
    const QString path = OpenCopy("two/anlage.vdr");
    OtherWindowSaves("BBB");
    const QByteArray theirs = ReadFile(path);
    ASSERT_TRUE(Holds(theirs, "BBB"));
    if (*c.saveAsName)
        dialogs.saveNames.push_back(Path(c.saveAsName));
    else
        dialogs.saveNames.push_back(QString());
    prompts.Clear();
    prompts.ScriptAnswer(c.answer);
    SaveRenamed("AAA");

    ASSERT_FALSE(prompts.Boxes().empty()) << c.label;
    const auto question = prompts.Boxes()[0];
    EXPECT_NE(question.text.find(QFile::encodeName(path).toStdString()), std::string::npos) << question.text;
    EXPECT_NE(question.text.find("wurde ge\xE4ndert, seit dieses Fenster sie ge\xF6"
                                 "ffnet"),
              std::string::npos)
        << question.text;
    EXPECT_EQ(question.type & 0xF, platform::MB_YESNOCANCEL);
    // Enter keeps the other window's save.
    EXPECT_EQ(platform::DefaultAnswer(question.type), platform::IDCANCEL);
    EXPECT_EQ(prompts.Boxes().size(), 1u) << prompts.Boxes().back().text;

    const QByteArray onDisk = ReadFile(path);
    if (c.overwritten) {
        EXPECT_TRUE(Holds(onDisk, "AAA")) << c.label;
        EXPECT_TRUE(Holds(onDisk, "Z\xE4hler")) << c.label; // this window's second module
    } else {
        EXPECT_EQ(onDisk, theirs) << c.label;
    }
    EXPECT_EQ(Doc().IsModified(), !c.saved) << c.label;
    EXPECT_EQ(dialogs.saveDialogs, c.answer == platform::IDNO ? 1 : 0) << c.label;
    QStringList expected{"anlage.dbc", "anlage.vdr"};
    if (c.saved && !c.overwritten) {
        EXPECT_TRUE(Holds(ReadFile(Path(c.saveAsName)), "AAA")) << c.label;
        EXPECT_EQ(Doc().GetPathName(), Path(c.saveAsName)) << c.label;
        expected << "kopie.dbc"
                 << "kopie.vdr";
    } else {
        EXPECT_EQ(Doc().GetPathName(), path) << c.label;
    }
    expected.sort();
    EXPECT_EQ(FilesIn(Path("two")), expected) << c.label;

    // Whatever was saved is what this window now holds: its next save asks
    // nothing. What was not saved still differs and asks again.
    prompts.Clear();
    prompts.ScriptAnswer(platform::IDCANCEL);
    SaveRenamed("CCC");
    EXPECT_EQ(prompts.Boxes().size(), c.saved ? 0u : 1u) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SaveConflictAnswerTest,
    ::testing::Values(SaveConflictAnswerCase{"yes overwrites", platform::IDYES, "", true, true},
                      SaveConflictAnswerCase{"no saves under another name", platform::IDNO, "two/kopie.vdr", true,
                                             false},
                      SaveConflictAnswerCase{"no, file dialog cancelled", platform::IDNO, "", false, false},
                      SaveConflictAnswerCase{"cancel writes nothing", platform::IDCANCEL, "", false, false}));

// One window saving twice, or a file nobody else touched, asks nothing;
// neither does a new document saved under a name.
TEST_F(SaveConflictTest, OwnSavesAndNewDocumentsAskNothing)
{
    StartWithView();
    const QString path = OpenCopy("own/anlage.vdr");
    prompts.Clear();
    SaveRenamed("AAA");
    SaveRenamed("BBB");
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
    EXPECT_TRUE(Holds(ReadFile(path), "BBB"));

    ASSERT_TRUE(Doc().OnFileNew());
    // Another program makes the file the new document is then saved to.
    WriteFile(Path("own/neu.vdr"), "[TAV_KONF]\r\nTIME_OUT = 50\r\n");
    dialogs.saveNames.push_back(Path("own/neu.vdr"));
    Doc().MarkDocumentModified();
    app->GetMainFrame()->RunCommand(ID_FILE_SAVE);
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(Doc().GetPathName(), Path("own/neu.vdr"));
}

// A set of 400 loggers takes its save seconds to write before its commit
// begins. Another program's save in that time changes the set-up after the
// question would have been asked up front: the commit compares under the
// set's lock, so this save asks, and cancelled keeps the other one whole.
TEST_F(SaveConflictTest, AnotherProgramSavingWhileThisOneWritesABigSetIsAskedAbout)
{
    StartWithView();
    const QString path = Path("big/anlage.vdr");
    QDir().mkpath(Path("big"));
    WriteFile(path, QByteArray::fromStdString(
                        SetupWithLoggers(ReadFile(TestDataQ("/moduledlgs/demo.vdr")).toStdString(), 400)));
    ASSERT_TRUE(Doc().OpenDocumentFile(path));
    ASSERT_EQ(g_pConfiguration->GetModuleCount(), 400);

    OtherProgram other("BBB");
    FaultyFileSystem disk;
    platform::ScopedFileSystem useDisk(disk);
    bool otherSaved = false;
    QByteArray theirs;
    // The commit's first step, before its lock: this window's files are written.
    disk.WhenFlushing("big/anlage.vdr", [&](const std::string&) {
        otherSaved = other.Save();
        theirs = ReadFile(path);
    });
    prompts.Clear();
    prompts.ScriptAnswer(platform::IDCANCEL);
    SaveRenamed("AAA");

    ASSERT_TRUE(otherSaved);
    ASSERT_TRUE(Holds(theirs, "BBB"));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("wurde ge\xE4ndert, seit dieses Fenster"), std::string::npos)
        << prompts.Boxes()[0].text;
    EXPECT_EQ(ReadFile(path), theirs);
    EXPECT_TRUE(Doc().IsModified());
    // Its loggers' files are the other save's too: no temporary of this one stays.
    EXPECT_FALSE(FilesIn(Path("big")).join(QLatin1Char(' ')).contains(QStringLiteral(".~tmp")));

    // Overwriting is the user's choice now, and asked once.
    prompts.Clear();
    prompts.ScriptAnswer(platform::IDYES);
    SaveRenamed("CCC");
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_TRUE(Holds(ReadFile(path), "CCC"));
    EXPECT_FALSE(Holds(ReadFile(path), "BBB"));
    EXPECT_FALSE(Doc().IsModified());
}

// What happened to the file on disk meanwhile, and whether the save must ask.
struct DiskChangeCase {
    const char* label;
    void (*change)(const QString& path);
    bool asks;
};

void RewriteInPlaceKeepingSizeAndTimes(const QString& path)
{
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 at = file.readAll().indexOf("KANALNAME_1 = Druck");
    ASSERT_GE(at, 0);
    file.seek(at + 14);
    file.write("Drxck");
    file.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

void ReplaceWith(const QString& path, const QByteArray& bytes)
{
    const QString temp = path + QStringLiteral(".anderes");
    QFile file(temp);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()), 0);
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const DiskChangeCase kDiskChanges[] = {
    {"rewritten in place, same size and times", RewriteInPlaceKeepingSizeAndTimes, true},
    {"replaced by other bytes", [](const QString& p) { ReplaceWith(p, Bytes(p).replace("Druck", "Other")); }, true},
    {"replaced by a copy of its bytes", [](const QString& p) { ReplaceWith(p, Bytes(p)); }, false},
    {"touched",
     [](const QString& p) { ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), nullptr, 0), 0); }, false},
    {"removed", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, false},
    // Outside input: compared without waiting on it or reading it whole.
    {"replaced by a pipe",
     [](const QString& p) {
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0);
     },
     true},
    {"grown beyond any set-up",
     [](const QString& p) { ASSERT_EQ(truncate(QFile::encodeName(p).constData(), platform::kMostSetupBytes + 1), 0); },
     true},
};

class DiskChangeTest : public SaveConflictTest, public ::testing::WithParamInterface<DiskChangeCase> {};

TEST_P(DiskChangeTest, SaveAsksExactlyWhenTheFileIsNoLongerWhatThisWindowRead)
{
    const DiskChangeCase& c = GetParam();
    StartWithView();
    const QString path = OpenCopy("disk/anlage.vdr");
    c.change(path);
    struct stat before {};
    const bool existed = lstat(QFile::encodeName(path).constData(), &before) == 0;
    const QByteArray old = S_ISREG(before.st_mode) && before.st_size < 100000 ? Bytes(path) : QByteArray();
    prompts.Clear();
    prompts.ScriptAnswer(platform::IDCANCEL);
    SaveRenamed("AAA");
    EXPECT_EQ(prompts.Boxes().size(), c.asks ? 1u : 0u) << c.label;
    EXPECT_EQ(Doc().IsModified(), c.asks) << c.label;
    if (c.asks) {
        // Cancelled: the file is as the other side left it.
        struct stat after {};
        ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &after), 0) << c.label;
        ASSERT_TRUE(existed);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.label;
        EXPECT_EQ(after.st_size, before.st_size) << c.label;
        if (!old.isEmpty()) {
            EXPECT_EQ(Bytes(path), old) << c.label;
        }
    } else {
        EXPECT_TRUE(Holds(Bytes(path), "AAA")) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, DiskChangeTest, ::testing::ValuesIn(kDiskChanges));

// A stamp taken long after the file's last change: an unchanged file costs
// the save one stat, no read (the one read is of the file it wrote); a
// rewrite that kept size and times is seen all the same.
timespec InTenSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec += 10;
    return now;
}

class StampClockTest : public SaveConflictTest {
protected:
    void SetUp() override
    {
        SaveConflictTest::SetUp();
        CSetupFileStamp::SetWallClock(InTenSeconds);
    }
    void TearDown() override
    {
        CSetupFileStamp::SetWallClock(nullptr);
        SaveConflictTest::TearDown();
    }
};

TEST_F(StampClockTest, UnchangedFileIsNotReadAgainAndARewriteIsStillSeen)
{
    StartWithView();
    const QString path = OpenCopy("cost/anlage.vdr");
    uint64_t reads = CSetupFileStamp::FilesRead();
    prompts.Clear();
    SaveRenamed("AAA");
    EXPECT_TRUE(prompts.Boxes().empty());
    // The file written is stamped from what was written, not read back.
    EXPECT_EQ(CSetupFileStamp::FilesRead() - reads, 0u);

    RewriteInPlaceKeepingSizeAndTimes(path);
    reads = CSetupFileStamp::FilesRead();
    prompts.ScriptAnswer(platform::IDCANCEL);
    SaveRenamed("BBB");
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(CSetupFileStamp::FilesRead() - reads, 1u); // the compare's
    EXPECT_TRUE(Doc().IsModified());
}

// A save's compare reads the set-up once where the file's times cannot tell
// (its stamp taken right after a change), never again what it found
// unchanged: saves one after the other read it once each (none to stamp the
// file written), and a save that failed after its compare leaves no read
// for the next one.
TEST_F(SaveConflictTest, CompareReadsTheFileOncePerSave)
{
    StartWithView();
    const QString path = OpenCopy("reads/anlage.vdr");
    const std::string local = QFile::encodeName(path).toStdString();
    FaultyFileSystem disk;
    platform::ScopedFileSystem useDisk(disk);
    prompts.Clear();
    for (const char* name : {"AAA", "BBB", "CCC"}) {
        const uint64_t before = disk.BytesRead(local);
        const uint64_t files = CSetupFileStamp::FilesRead();
        const auto size = static_cast<uint64_t>(QFileInfo(path).size());
        SaveRenamed(name);
        EXPECT_EQ(disk.BytesRead(local) - before, size) << name;
        EXPECT_EQ(CSetupFileStamp::FilesRead() - files, 1u) << name;
        EXPECT_TRUE(Holds(ReadFile(path), name));
    }
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;

    // Later, a save fails once its compare found the file unchanged.
    static timespec later{};
    later = CSetupFileStamp::WallClock();
    later.tv_sec += 10;
    CSetupFileStamp::SetWallClock([] { return later; });
    disk.FailRenames(EIO, "reads/anlage.vdr");
    SaveRenamed("DDD");
    EXPECT_TRUE(Doc().IsModified());
    disk.FailRenames(0);
    const uint64_t before = disk.BytesRead(local);
    const uint64_t files = CSetupFileStamp::FilesRead();
    SaveRenamed("EEE");
    CSetupFileStamp::SetWallClock(nullptr);
    EXPECT_EQ(disk.BytesRead(local), before);
    EXPECT_EQ(CSetupFileStamp::FilesRead(), files);
    EXPECT_TRUE(Holds(ReadFile(path), "EEE"));
    EXPECT_FALSE(Doc().IsModified());
}

// A first window's save stands at its changed-on-disk question, holding the
// set's lock, while the user saves in a second window on the same set-up:
// the second one's wait for the lock stands under a window that names it and
// takes "Abbrechen". Pressed, the save ends at once as cancelled; waited
// out, the save ends after the wait's bound naming the other save. Either
// way nothing is written and the document stays modified.
class FirstWindowAsks {
public:
    // Forks the first window (holding what this one holds now); it renames
    // the first module and saves, and the constructor returns once its
    // question stands.
    FirstWindowAsks()
    {
        if (pipe(m_asked) != 0 || pipe(m_answer) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // Its question ends with this program: no answer comes after it.
            close(m_asked[0]);
            close(m_answer[1]);
            Blocking prompts(m_asked[1], m_answer[0]);
            g_pConfiguration->GetModule(0)->SetUserName("ERST");
            g_pDocument->MarkDocumentModified();
            _exit(g_pDocument->OnFileSave() ? 0 : 1);
        }
        // Only the first window writes that it asks: its end (a save that
        // asked nothing) reads as no question.
        close(m_asked[1]);
        m_asked[1] = -1;
        char asked = 0;
        m_standing = m_pid > 0 && read(m_asked[0], &asked, 1) == 1;
        if (!m_standing && m_pid > 0) {
            waitpid(m_pid, &m_ended, 0);
            m_pid = -1;
        }
    }
    ~FirstWindowAsks()
    {
        Answer();
        for (const int fd : {m_asked[0], m_asked[1], m_answer[0], m_answer[1]})
            if (fd >= 0)
                close(fd);
    }
    bool Standing() const { return m_standing; }
    // How the first window ended when its question never stood.
    int Ended() const { return m_ended; }
    // "Abbrechen" to the question: the first window ends its save unwritten.
    void Answer()
    {
        if (m_pid <= 0)
            return;
        const char cancel = static_cast<char>(platform::IDCANCEL);
        if (write(m_answer[1], &cancel, 1) == 1)
            waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    // The first window's boxes: each says it stands and waits for its answer.
    class Blocking : public platform::IPromptHooks {
    public:
        Blocking(int asked, int answer) : m_askedFd(asked), m_answerFd(answer) {}
        int MessageBox(const std::string&, const std::string&, unsigned) override
        {
            char answer = 0;
            if (write(m_askedFd, "q", 1) != 1 || read(m_answerFd, &answer, 1) != 1)
                return platform::IDCANCEL;
            return answer;
        }
        void BeginWaitCursor() override {}
        void EndWaitCursor() override {}

    private:
        int m_askedFd;
        int m_answerFd;
        platform::ScopedPrompts m_installed{*this};
    };

    pid_t m_pid = -1;
    bool m_standing = false;
    int m_ended = 0;
    int m_asked[2] = {-1, -1};
    int m_answer[2] = {-1, -1};
};

class SecondWindowWaitTest : public SaveConflictTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondWindowWaitTest, SaveWaitsUnderTheNamedWindowAndAbbrechenEndsItUnwritten)
{
    const bool press = GetParam();
    StartWithView();
    const QString path = OpenCopy("wait/anlage.vdr");
    OtherWindowSaves("BBB"); // the first window's question has a reason to stand
    const QByteArray theirs = ReadFile(path);
    const QStringList files = FilesIn(Path("wait"));
    FirstWindowAsks first;
    ASSERT_TRUE(first.Standing()) << first.Ended();

    platform::FakeClock clock;
    const platform::ScopedClock useClock(clock);
    WaitWindowProbe window;
    if (press)
        window.PressAfterTwoSeconds();
    prompts.Clear();
    const uint64_t from = clock.NowMs();
    SaveRenamed("ZWEI");
    const uint64_t took = clock.NowMs() - from;

    // What the user saw: the wait's window, named, and one message after it.
    ASSERT_EQ(window.titles, std::vector<std::string>{"Speichern"});
    ASSERT_FALSE(window.shown.empty());
    const std::string local = QFile::encodeName(path).toStdString();
    EXPECT_NE(
        window.shown.back().find("Die Einrichtung " + local + " wird gerade von einem anderen Programm gespeichert"),
        std::string::npos)
        << window.shown.back();
    EXPECT_NE(window.shown.back().find("\nWarten: ein anderes Programm gibt die Einrichtung frei, "), std::string::npos)
        << window.shown.back();
    EXPECT_EQ(window.open, 0);
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const auto& box = boxes[0];
    if (press) {
        EXPECT_LT(window.endedAtMs - window.pressedAtMs, 100u);
        EXPECT_EQ(box.text.rfind("Das Speichern von " + local + " wurde abgebrochen", 0), 0u) << box.text;
        EXPECT_EQ(box.type & 0xF0, platform::MB_ICONINFORMATION);
    } else {
        EXPECT_GE(took, 10000u);
        EXPECT_LT(took, 10500u);
        EXPECT_NE(box.text.find("wird gerade von einem anderen Programm gespeichert; es wurde keine Datei ge\xE4ndert"),
                  std::string::npos)
            << box.text;
    }
    // Nothing written: the other window's save stands, and once the first
    // window's question is answered no temporary of either stays.
    EXPECT_EQ(ReadFile(path), theirs);
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(Doc().GetPathName(), path);
    first.Answer();
    EXPECT_EQ(FilesIn(Path("wait")), files);

    // Now the second window's save asks its own question.
    prompts.Clear();
    prompts.ScriptAnswer(platform::IDYES);
    SaveRenamed("ZWEI");
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_TRUE(Holds(ReadFile(path), "ZWEI"));
    EXPECT_FALSE(Doc().IsModified());
}

INSTANTIATE_TEST_SUITE_P(Press, SecondWindowWaitTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "abbrechen" : "waited_out"); });

// Nobody answers a batch run: a save over a changed file refuses with one
// line on the error stream, leaves the file and ends the run with 1.
TEST_F(SaveConflictTest, BatchRunRefusesToSaveOverAChangedFile)
{
    const QString override = Path("batch/anlage.vdr");
    g_strOverrideConfigPath = QFile::encodeName(override).toStdString();
    AppStartOptions options = Options();
    options.arguments << QStringLiteral("-override_konf") << override << QStringLiteral("-Q");
    StartWithView(std::move(options));
    ASSERT_TRUE(app->IsBatchRun());
    QDir().mkpath(Path("batch"));
    ASSERT_TRUE(QFile::copy(TestDataQ("/app/two.vdr"), override));
    ASSERT_TRUE(Doc().OpenDocumentFile(override));
    OtherWindowSaves("BBB");
    const QByteArray theirs = ReadFile(override);
    const QString before = BatchOutput();
    g_pConfiguration->GetModule(0)->SetUserName("AAA");
    Doc().MarkDocumentModified();
    app->GetMainFrame()->RunCommand(ID_FILE_CONFIGURE_AND_EXIT);
    const QString said = BatchOutput().mid(before.size());
    EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(override)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("nicht gespeichert"))) << said.toStdString();
    EXPECT_EQ(ReadFile(override), theirs);
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_FALSE(app->QuitPosted());
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_EQ(app->ExitInstance(), kBatchFailedExitCode);
    g_strOverrideConfigPath.clear();
}

} // namespace
