#pragma once
// Who besides the user can read a file, as the other users really can: the
// search right of every folder on its way (a 0700 folder keeps its files
// private whatever their bits), its owner, its group and its other bits, and
// the entries of its extended ACL within the mask. A file the program writes
// from the content of others (the DBC beside the set-up takes the messages
// of further DBC files) is narrowed to the readers of all of them.
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace platform {

// Other users who can read a file (or every file of a set): never more than
// really can. This user and root are no others. A group counts only when all
// its members can; membership is not looked up, so a user who reads by one
// group only (not named, not in a group that counts) is left out.
class Readers {
public:
    // Everyone: what a file that carries no other file's content allows.
    Readers() = default;
    // Nobody else: what could not be judged.
    static Readers Unknown();
    // The members of `groups` and `users` alone.
    static Readers Only(std::vector<gid_t> groups, std::vector<uid_t> users);
    // Keeps only who is among both.
    void Narrow(const Readers& other);

    bool Everyone() const { return m_judged && m_everyone; }
    bool Judged() const { return m_judged; }
    // Whether every member of `group` reads.
    bool Group(gid_t group) const;
    // Whether `user` reads (this user and root always).
    bool User(uid_t user) const;
    // Nobody else reads.
    bool Nobody() const { return !Everyone() && m_groups.empty() && m_users.empty(); }

private:
    bool m_judged = true;
    bool m_everyone = true;
    std::vector<gid_t> m_groups; // while not everyone
    std::vector<uid_t> m_users;
};

// Who can read the regular file open at `fd` (`st` its status), along the
// path the kernel knows it by; where that path no longer leads to it (moved,
// removed) or a folder or ACL cannot be looked at: Unknown.
Readers ReadersOfOpened(int fd, const struct stat& st);

// While one lives on its thread, ReadersOfOpened keeps the folders it went
// through open, and a further file in them is judged without walking them
// again (the further DBC files of one save mostly lie side by side). Their
// rights count as they were when first looked at.
class KeepFoldersWalked {
public:
    KeepFoldersWalked();
    ~KeepFoldersWalked();
    KeepFoldersWalked(const KeepFoldersWalked&) = delete;
    KeepFoldersWalked& operator=(const KeepFoldersWalked&) = delete;

private:
    struct Kept;
    std::unique_ptr<Kept> m_kept;
};

// The permission bits the new file open at `fd` (made in its folder, not yet
// in place) is to get instead of `mode`, so that nobody reads it who is not
// among `readers`: others' bits go unless everyone reads, the group's unless
// every member of the group the file really got (a set-group-ID folder gives
// its own) reads. Entries of the ACL it inherited from its folder (named
// users and groups, its group's) that would let others read are emptied
// here, before the bits are set. Where that cannot be judged or done: the
// owner's bits alone, and no entries.
mode_t NarrowedForReaders(int fd, mode_t mode, const Readers& readers);

} // namespace platform
