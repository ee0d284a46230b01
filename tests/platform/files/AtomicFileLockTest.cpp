// The lock a save holds while it puts its files in place can be taken only
// by who may write the set: another user who can merely read the set-up's
// folder blocks neither a save nor an open, whatever he locks; a file he
// planted at the lock's name is never used, and the refusal names it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/FaultyFileSystem.h"
#include "common/FileText.h"
#include "common/SaveSetFiles.h"
#include "common/ScratchFolder.h"
#include "common/Users.h"
#include "platform/Clock.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testusers::AsOtherUser;
using testusers::kOtherUser;

const char* const kLockSet[] = {"anlage.vdr", "anlage.dbc", "vandrel/4711/vandrel.cfg"};

class SetupLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "vandrel" / "4711");
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        ASSERT_TRUE(Save("old"));
    }
    void TearDown() override { Release(); }
    std::string P(const char* name) const { return (dir / name).string(); }
    std::string LockPath() const { return P(".anlage.vdr") + std::string(kLockFileMarker); }

    bool Save(const std::string& content, std::string* error = nullptr)
    {
        return SaveOfSet(dir, kLockSet, content, error);
    }
    std::string SetHolds() const { return SetOfSavesHolds(dir, kLockSet); }
    // A save of "new" killed after its first rename: the open has a journal to act on.
    void Interrupt()
    {
        const int status = SaveCutAndWait(FaultyFileSystem::kKillAfterRename, [this] { return Save("new"); });
        ASSERT_NE(status, -1);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
    }

    // As the other user, in a process of his own: `take` (locks he keeps
    // while the process lives) until Release.
    bool HoldAsOtherUser(const std::function<bool()>& take)
    {
        int ready[2];
        if (pipe(m_control) != 0 || pipe(ready) != 0)
            return false;
        m_holder = fork();
        if (m_holder == 0) {
            close(m_control[1]);
            close(ready[0]);
            if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)
                _exit(3);
            const char said = take() ? 'y' : 'n';
            if (write(ready[1], &said, 1) != 1)
                _exit(4);
            char stop;
            while (read(m_control[0], &stop, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(m_control[0]);
        close(ready[1]);
        char said = 0;
        const bool held = m_holder > 0 && read(ready[0], &said, 1) == 1 && said == 'y';
        close(ready[0]);
        return held;
    }
    void Release()
    {
        if (m_holder <= 0)
            return;
        close(m_control[1]);
        waitpid(m_holder, nullptr, 0);
        m_holder = -1;
    }

    EmptyScratchFolder dir{"morvalink_setup_lock"};
    pid_t m_holder = -1;
    int m_control[2] = {-1, -1};
};

// Everything a reader of the folder and of the set-up can lock: the old
// kind of lock (flock on the folder), a record lock on the folder, flock and
// record read locks on the set-up file. None of it makes the save or the
// open wait: both go ahead at once.
TEST_F(SetupLock, WhatAReaderCanLockBlocksNothing)
{
    const std::string folder = dir.string(), setup = P("anlage.vdr");
    ASSERT_TRUE(HoldAsOtherUser([&] {
        const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        const int d2 = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        const int f = ::open(setup.c_str(), O_RDONLY);
        const int f2 = ::open(setup.c_str(), O_RDONLY);
        struct flock read {};
        read.l_type = F_RDLCK;
        read.l_whence = SEEK_SET;
        return d >= 0 && f >= 0 && ::flock(d, LOCK_EX | LOCK_NB) == 0 && ::flock(f, LOCK_EX | LOCK_NB) == 0 &&
               ::fcntl(d2, F_OFD_SETLK, &read) == 0 && ::fcntl(f2, F_OFD_SETLK, &read) == 0;
    }));
    FakeClock clock;
    const ScopedClock useClock(clock);
    std::string error;
    EXPECT_TRUE(Save("new", &error)) << error;
    EXPECT_EQ(SetHolds(), "new");
    EXPECT_EQ(clock.TotalSleptMs(), 0u);

    Interrupt();
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(setup, &report), RecoveryResult::Finished) << report;
    EXPECT_EQ(SetHolds(), "new");
    EXPECT_EQ(clock.TotalSleptMs(), 0u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(LockPath())));
}

// What another user can plant at the lock's name in a folder he may write
// into (here 1777, as /tmp): the save and the open use none of it, change
// no file, and name it and why.
TEST_F(SetupLock, PlantedLockFileIsNamedAndNeverUsed)
{
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    const std::string lock = LockPath();
    struct Plant {
        const char* label;
        std::function<bool()> plant; // as the other user
        const char* why;
    };
    const Plant plants[] = {
        {"his file",
         [&] {
             const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             return fd >= 0 && ::close(fd) == 0;
         },
         "dem Benutzer mit der Kennung 4242 geh\xF6rt"},
        {"his file anyone may write",
         [&] {
             const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
             return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
         },
         "dem Benutzer mit der Kennung 4242 geh\xF6rt"},
        {"his link to the set-up", [&] { return ::symlink(P("anlage.vdr").c_str(), lock.c_str()) == 0; },
         "eine symbolische Verkn\xFCpfung ist"},
        {"his pipe", [&] { return ::mkfifo(lock.c_str(), 0666) == 0; }, "keine gew\xF6hnliche Datei ist"},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.label);
        fs::remove(lock);
        ASSERT_TRUE(AsOtherUser(p.plant));
        const auto before = TreeSnapshot(dir);
        const std::string named = "Die Sperrdatei " + lock + " wird nicht benutzt, weil sie " + p.why;
        // Named whenever a save of the set is cut off midway, and only then.
        const std::string pending = "Ein Speichern dieser Einrichtung wurde unterbrochen und ist weder abgeschlossen "
                                    "noch r\xFC"
                                    "ckg\xE4ngig gemacht (sein Journal: " +
                                    P("anlage.vdr") + std::string(kJournalMarker) +
                                    "): Ihre Dateien geh\xF6ren wom\xF6glich nicht zusammen";
        std::string error;
        EXPECT_FALSE(Save("new", &error));
        EXPECT_EQ(error.rfind(named, 0), 0u) << error;
        EXPECT_NE(error.find("Es wurde keine Datei ge\xE4ndert."), std::string::npos) << error;
        EXPECT_EQ(error.find(pending), std::string::npos) << error;
        EXPECT_TRUE(TreeSnapshot(dir) == before);
        EXPECT_EQ(SetHolds(), "old");
        struct stat st {};
        ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOtherUser);

        // The open of a set-up with a cut-off save says the same and acts on nothing.
        fs::remove(lock);
        Interrupt();
        fs::remove(lock); // the one the killed save left
        ASSERT_TRUE(AsOtherUser(p.plant));
        const auto cut = TreeSnapshot(dir);
        std::string report;
        EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report), RecoveryResult::Refused) << report;
        EXPECT_EQ(report.rfind(named, 0), 0u) << report;
        EXPECT_NE(report.find(pending), std::string::npos) << report;
        EXPECT_TRUE(TreeSnapshot(dir) == cut);
        EXPECT_FALSE(Save("newer", &error));
        EXPECT_EQ(error.rfind(named, 0), 0u) << error;
        EXPECT_NE(error.find(pending), std::string::npos) << error;
        EXPECT_TRUE(TreeSnapshot(dir) == cut);
        // Gone again, the next open ends the cut-off save.
        fs::remove(lock);
        EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report), RecoveryResult::Finished) << report;
        ASSERT_TRUE(Save("old"));
    }
}

// The lock file is the user's own, beside the set-up, and there only while
// held: a save leaves none behind, and one a killed save left is taken over
// (no wait) and removed.
TEST_F(SetupLock, LockFileIsThereOnlyWhileHeld)
{
    FaultyFileSystem disk;
    ScopedFileSystem useDisk(disk);
    bool seen = false;
    disk.WhenChanging([&](const std::string&) {
        struct stat st {};
        seen = ::lstat(LockPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
               (st.st_mode & 07777) == 0600;
        return true;
    });
    FakeClock clock;
    const ScopedClock useClock(clock);
    ASSERT_TRUE(Save("new"));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(fs::exists(fs::symlink_status(LockPath())));
    Interrupt();
    EXPECT_TRUE(fs::exists(LockPath()));
    std::string report;
    EXPECT_EQ(RecoverInterruptedBatch(P("anlage.vdr"), &report), RecoveryResult::Finished) << report;
    EXPECT_FALSE(fs::exists(fs::symlink_status(LockPath())));
    EXPECT_EQ(clock.TotalSleptMs(), 0u);
}

} // namespace
