#pragma once
// Within the file layer: the lock a save holds on the set-up's folder while
// it puts its files in place, and a recovery takes before it looks.

namespace platform {

// Another program saving the same set-up puts its files in place one after
// the other as well: while one batch renames, the other waits (bounded), so
// that the files in the end come from one save. One that still holds the
// lock after the wait is saving right now (`busy`): nothing may be renamed
// then. Only where the folder cannot be locked at all (`fd` -1, not busy)
// do the renames go ahead unlocked. Taken on the opened folder `folder`.
struct FolderLock {
    explicit FolderLock(int folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd = -1;
    bool busy = false;
};

} // namespace platform
