// Files beside the user's data are reached only through links the user
// trusts, read only when regular and of bounded size, and never waited on.
// What another user plants is planted by a second user of the machine.
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/FileText.h"
#include "common/ScratchFolder.h"
#include "common/Users.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"

namespace fs = std::filesystem;
using namespace platform;
using testusers::AsOtherUser;
using testusers::kOtherUser;

namespace {

class GuardedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "own");
        fs::create_directories(root / "private");
        ::chmod(root.c_str(), 0755);
        ::chmod((root / "private").c_str(), 0700);
        std::ofstream(root / "own" / "file.vdr") << "[Allgemein]\r\n";
        std::ofstream(root / "private" / "notes.txt") << "geheim";
    }
    std::string P(const std::string& name) const { return (root / name).string(); }

    // A folder below the root with the mode given (and an extended ACL, in
    // the text form of acl_from_text, where given).
    void Folder(const std::string& name, mode_t mode, const char* acl = nullptr) const
    {
        fs::create_directories(root / name);
        ASSERT_EQ(::chmod(P(name).c_str(), mode), 0);
        if (acl != nullptr) {
            acl_t entries = acl_from_text(acl);
            ASSERT_NE(entries, nullptr) << acl;
            ASSERT_EQ(acl_set_file(P(name).c_str(), ACL_TYPE_ACCESS, entries), 0) << acl;
            acl_free(entries);
        }
    }

    EmptyScratchFolder root{"morvalink_guarded"};
};

// A link as another user plants it: made by that user in a folder it may write.
bool PlantLinkAsOtherUser(const std::string& target, const std::string& link)
{
    return AsOtherUser([&] { return ::symlink(target.c_str(), link.c_str()) == 0; });
}

} // namespace

// What lies at the name, who put it there and in which folder decide
// whether it is read; each refusal says why, naming the link or the kind.
TEST_F(GuardedFileTest, ReadsOnlyWhatTheRuleLetsThrough)
{
    struct Case {
        const char* label;
        const char* folder; // below the root, made with `mode` (and `acl`)
        mode_t mode;
        const char* acl;
        const char* what; // "own link", "other's link", "fifo", "own link to /dev/zero", "file"
        GuardedResult result;
        const char* why; // part of the reason
    };
    const Case cases[] = {
        {"own link in own folder", "mine", 0755, nullptr, "own link", GuardedResult::Ok, ""},
        {"own link in own folder of the private group", "group", 0775, nullptr, "own link", GuardedResult::Ok, ""},
        {"other's link in 0777 folder", "open", 0777, nullptr, "other's link", GuardedResult::Refused,
         "geh\xF6rt einem anderen Benutzer (4242)"},
        {"other's link in 1777 folder", "sticky", 01777, nullptr, "other's link", GuardedResult::Refused,
         "geh\xF6rt einem anderen Benutzer (4242)"},
        {"own link in 1777 folder", "sticky", 01777, nullptr, "own link", GuardedResult::Refused,
         "beschreiben k\xF6nnen (Rechte 1777)"},
        {"own link in folder another user may write by ACL", "acl", 0755, "u::rwx,u:4242:rwx,g::r-x,m::rwx,o::r-x",
         "own link", GuardedResult::Refused, "(Zugriffsliste: Benutzer 4242 darf schreiben)"},
        {"own link in folder another group may write by ACL", "aclgroup", 0755,
         "u::rwx,g::r-x,g:4242:rwx,m::rwx,o::r-x", "own link", GuardedResult::Refused, "Gruppe 4242 darf schreiben"},
        // The mask takes the write from every named entry: nobody else may write.
        {"ACL entry without write under its mask", "masked", 0755, "u::rwx,u:4242:rwx,g::r-x,m::r-x,o::r-x", "own link",
         GuardedResult::Ok, ""},
        {"fifo", "mine", 0755, nullptr, "fifo", GuardedResult::NotRegular, "Pipe (FIFO)"},
        {"own link to /dev/zero", "mine", 0755, nullptr, "own link to /dev/zero", GuardedResult::NotRegular,
         "ein Ger\xE4t"},
        {"other's link to /dev/zero in 0777 folder", "open", 0777, nullptr, "other's link to /dev/zero",
         GuardedResult::Refused, "geh\xF6rt einem anderen Benutzer"},
    };
    const std::string target = P("own/file.vdr");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Folder(c.folder, c.mode, c.acl);
        const std::string name = P(std::string(c.folder) + "/anlage.vdr");
        fs::remove(name);
        const std::string what = c.what;
        if (what == "own link") {
            fs::create_symlink(target, name);
        } else if (what == "own link to /dev/zero") {
            fs::create_symlink("/dev/zero", name);
        } else if (what == "other's link") {
            ASSERT_TRUE(PlantLinkAsOtherUser(target, name));
        } else if (what == "other's link to /dev/zero") {
            ASSERT_TRUE(PlantLinkAsOtherUser("/dev/zero", name));
        } else if (what == "fifo") {
            ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
        }
        const testusers::FailInsteadOfHanging guard;
        std::string bytes;
        std::string why;
        EXPECT_EQ(ReadGuarded(name, kMostSetupBytes, bytes, &why), c.result) << why;
        if (c.result == GuardedResult::Ok) {
            EXPECT_EQ(bytes, "[Allgemein]\r\n");
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_EQ(bytes, "");
        }
        if (c.result == GuardedResult::Refused) {
            EXPECT_NE(why.find(name), std::string::npos) << why; // the link is named
        }
    }
}

// A folder on the way that another user swapped for a link of his counts
// as much as a link at the file's own name.
TEST_F(GuardedFileTest, LinkOfAnotherUserForAFolderOnTheWayIsRefused)
{
    Folder("open", 0777);
    ASSERT_TRUE(PlantLinkAsOtherUser(P("private"), P("open/vandrel")));
    std::string bytes;
    std::string why;
    EXPECT_EQ(ReadGuarded(P("open/vandrel/notes.txt"), kMostKeyBytes, bytes, &why), GuardedResult::Refused);
    EXPECT_NE(why.find(P("open/vandrel") + " geh\xF6rt einem anderen Benutzer"), std::string::npos) << why;
    std::string target;
    EXPECT_EQ(ResolveGuarded(P("open/vandrel/notes.txt"), target, &why), GuardedResult::Refused);
    // The user's own link to his own folder leads there, also relative.
    fs::create_symlink("../private", root / "own" / "mine");
    EXPECT_EQ(ResolveGuarded(P("own/mine/notes.txt"), target, &why), GuardedResult::Ok) << why;
    EXPECT_EQ(target, P("private/notes.txt"));
    EXPECT_EQ(ReadGuarded(P("own/mine/notes.txt"), kMostKeyBytes, bytes, &why), GuardedResult::Ok) << why;
    EXPECT_EQ(bytes, "geheim");
    // A folder to act in is opened by the same rule: the planted link (also
    // as the folder itself) is refused, the user's own followed.
    for (const char* planted : {"open/vandrel", "open/vandrel/"}) {
        SCOPED_TRACE(planted);
        int err = 0;
        EXPECT_EQ(OpenFolderGuarded(P(planted), err, &why), -1);
        EXPECT_EQ(err, EPERM);
        EXPECT_NE(why.find(P("open/vandrel") + " geh\xF6rt einem anderen Benutzer"), std::string::npos) << why;
    }
    int err = 0;
    EXPECT_EQ(OpenFolderGuarded(P("open/missing"), err, &why), -1);
    EXPECT_EQ(err, ENOENT);
    const int fd = OpenFolderGuarded(P("own/mine"), err, &why);
    ASSERT_GE(fd, 0) << why;
    struct stat opened {
    }, real{};
    ASSERT_EQ(fstat(fd, &opened), 0);
    ::close(fd);
    ASSERT_EQ(::stat(P("private").c_str(), &real), 0);
    EXPECT_EQ(opened.st_ino, real.st_ino);
}

// A file is read up to its bound and no further: a larger one is refused by
// its size; links going round in a circle end.
TEST_F(GuardedFileTest, BoundAndCircle)
{
    std::ofstream(root / "own" / "key") << std::string(100, 'a');
    std::string bytes;
    std::string why;
    EXPECT_EQ(ReadGuarded(P("own/key"), 99, bytes, &why), GuardedResult::TooLarge);
    EXPECT_NE(why.find("zu gro\xDF (100 Bytes, h\xF6"
                       "chstens 99)"),
              std::string::npos)
        << why;
    EXPECT_EQ(ReadGuarded(P("own/key"), 100, bytes, &why), GuardedResult::Ok) << why;
    EXPECT_EQ(bytes.size(), 100u);
    fs::create_symlink("b", root / "own" / "a");
    fs::create_symlink("a", root / "own" / "b");
    EXPECT_EQ(ReadGuarded(P("own/a"), 99, bytes, &why), GuardedResult::Failed);
    EXPECT_NE(why.find("im Kreis"), std::string::npos) << why;
    EXPECT_EQ(ReadGuarded(P("own/none"), 99, bytes, &why), GuardedResult::Missing);
}

// The one predicate: who besides the owner may write, by bits, group and ACL.
TEST_F(GuardedFileTest, OthersWriteByBitsGroupAndAcl)
{
    struct Case {
        const char* label;
        mode_t mode;
        const char* acl;
        bool othersWrite;
    };
    const Case cases[] = {
        {"0755", 0755, nullptr, false},
        {"0775, own private group", 0775, nullptr, false},
        {"0757", 0757, nullptr, true},
        {"ACL user with write", 0755, "u::rwx,u:4242:rwx,g::r-x,m::rwx,o::r-x", true},
        {"ACL user read only", 0755, "u::rwx,u:4242:r-x,g::r-x,m::rwx,o::r-x", false},
        {"ACL names root", 0755, "u::rwx,u:0:rwx,g::r-x,m::rwx,o::r-x", false},
        // The mode shows 0775 here: the group bits are the mask, no right of the group.
        {"ACL mask rwx, group r-x", 0755, "u::rwx,g::r-x,m::rwx,o::r-x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = std::string("p") + std::to_string(&c - cases);
        Folder(name, c.mode, c.acl);
        struct stat st {};
        ASSERT_EQ(::lstat(P(name).c_str(), &st), 0);
        EXPECT_EQ(OthersMayWrite(-1, P(name), st, geteuid()), c.othersWrite);
        const int fd = ::open(P(name).c_str(), O_PATH | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(OthersMayWrite(fd, P(name), st, geteuid()), c.othersWrite);
        ::close(fd);
        EXPECT_EQ(OwnFolderProblem(P(name), "Der Ordner").empty(), !c.othersWrite)
            << OwnFolderProblem(P(name), "Der Ordner");
    }
}

// Saves follow the same rule: a link another user planted, in a 0777 or a
// 1777 folder, at the file's name or for a folder on the way, fails the save
// and changes no file; the user's own links in his own folders save through.
TEST_F(GuardedFileTest, WritesFollowOnlyTrustedLinks)
{
    struct Case {
        const char* label;
        const char* folder;
        mode_t mode;
        const char* name; // below the folder; "<link>" is planted by the other user
        bool planted;
        bool saved;
    };
    const Case cases[] = {
        {"other's link at the name, 0777", "open", 0777, "anlage.vdr", true, false},
        {"other's link at the name, 1777", "sticky", 01777, "neu.vdr", true, false},
        {"other's link for a folder on the way, 0777", "open", 0777, "vandrel/notes.txt", true, false},
        {"own link in own folder", "mine", 0755, "anlage.vdr", false, true},
        {"own link in 1777 folder", "sticky", 01777, "eigen.vdr", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Folder(c.folder, c.mode);
        const std::string name = P(std::string(c.folder) + "/" + c.name);
        const std::string linkName =
            std::string(c.name).find('/') == std::string::npos ? name : P(std::string(c.folder) + "/vandrel");
        const std::string target = linkName == name ? P("private/notes.txt") : P("private");
        fs::remove(linkName);
        if (c.planted)
            ASSERT_TRUE(PlantLinkAsOtherUser(target, linkName));
        else
            fs::create_symlink(target, linkName);
        std::string error;
        EXPECT_EQ(WriteFileAtomic(name, "neu", &error), c.saved) << error;
        EXPECT_EQ(WriteFileAtomic(name, "neu", &error, FileAccess::OwnerOnly, LinkRule::Protected), c.saved) << error;
        EXPECT_EQ(ReadAll(root / "private" / "notes.txt"), c.saved ? "neu" : "geheim");
        EXPECT_TRUE(fs::is_symlink(linkName));
        if (!c.saved) {
            EXPECT_NE(error.find("die symbolische Verkn\xFCpfung " + linkName), std::string::npos) << error;
        }
        std::ofstream(root / "private" / "notes.txt") << "geheim";
    }
}
