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
// The wait stands under a window that names it and takes "Abbrechen" (the
// program's bus-work window, where one can show): a press ends it at once
// as `Cancelled` (busy as well, so nothing is renamed), and the caller says
// so instead of the other program's save.
class FolderLock {
public:
    // What waits, for the window's title and text.
    enum class Waiting { Save, Open };
    FolderLock(int folder, const std::string& setup, Waiting waiting = Waiting::Save);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    bool Busy() const { return m_busy; }
    const std::string& Refused() const { return m_refused; }
    // The user ended the wait ("Abbrechen"); Busy() too.
    bool Cancelled() const { return m_cancelled; }

private:
    // One try at the file there: opens (or makes) it, checks it; -1 when
    // refused (m_refused) or impossible, -2 when it went meanwhile.
    int OpenLockFile(const std::string& setup);
    // Waits (bounded) for the lock on `fd`; false when another holds it still.
    bool Wait(int fd, const std::string& setup, Waiting waiting);

    int m_folder = -1; // our own descriptor of the set-up's folder
    int m_fd = -1;
    struct stat m_locked {}; // the file held
    bool m_busy = false;
    bool m_cancelled = false;
    std::string m_name;
    std::string m_refused;
};

// What a look at the set-up `setup` says when the user ended its wait for
// another program's save of it (`saving`: a save, else an open).
std::string LockWaitCancelledText(const std::string& setup, bool saving);

} // namespace platform
