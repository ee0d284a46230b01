#pragma once
// Within the file layer: the lock a save holds on its set-up while it puts
// its files in place, and a recovery takes before it acts.
#include <string>
#include <sys/stat.h>

namespace platform {

// Another program saving the same set-up puts its files in place one after
// the other as well: while one batch renames, the other waits (bounded), so
// that the files in the end come from one save. One that still holds the
// lock after the wait is saving right now (`busy`): nothing may be renamed
// then. Only where the folder cannot be locked at all (`fd` -1, not busy,
// nothing refused: a folder we may not write, a medium without locks) do
// the renames go ahead unlocked.
// The lock is a write lock of the open file description (F_OFD_SETLK) on a
// file of this user beside the set-up ("." + its name + kLockFileMarker; its
// folder opened as `folder`, the set-up's path `setup`): only who may write there can take it, so a
// reader of the folder blocks nothing. A file at the lock's name that this
// program does not use (another user's, a link, a pipe, one others may
// write) is never locked: `refused` says why, naming it, and nothing may be
// renamed then.
class FolderLock {
public:
    FolderLock(int folder, const std::string& setup);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    bool Busy() const { return m_busy; }
    const std::string& Refused() const { return m_refused; }

private:
    // One try at the file there: opens (or makes) it, checks it; -1 when
    // refused (m_refused) or impossible, -2 when it went meanwhile.
    int OpenLockFile(const std::string& setup);
    // Waits (bounded) for the lock on `fd`; false when another holds it still.
    bool Wait(int fd);

    int m_folder = -1; // our own descriptor of the set-up's folder
    int m_fd = -1;
    struct stat m_locked {}; // the file held
    bool m_busy = false;
    std::string m_name;
    std::string m_refused;
};

} // namespace platform
