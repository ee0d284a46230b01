#pragma once
// The file operations of a save whose outcome the disk and the medium decide
// (writing, flushing, renaming, what permission bits a file keeps), behind
// one interface: tests play a full or failing disk, a FAT stick or a crash
// between two renames by installing their own, as they play time with the
// clock.
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/ScopedInstall.h"

namespace platform {

// Every operation gives 0 or the error number (errno) it met.
class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // Writes all of `bytes` to the open file `fd`, the file at `path`.
    virtual int WriteAll(int fd, std::string_view bytes, const std::string& path) = 0;
    // Flushes the open file `fd`, written for `path`, to the disk.
    virtual int Flush(int fd, const std::string& path) = 0;
    // Gives the open file `fd`, which lies on the medium of `path`, the
    // permission bits `mode`.
    virtual int ChangeMode(int fd, const std::string& path, mode_t mode) = 0;
    // stat (lstat when `follow` is false) of `path`, as the medium shows it.
    virtual int Stat(const std::string& path, struct stat& st, bool follow) = 0;
    // fstat of the open file `fd` at `path`, as the medium shows it.
    virtual int FileStat(int fd, const std::string& path, struct stat& st) = 0;
    // Renames `from` to `to`, replacing a file there.
    virtual int Rename(const std::string& from, const std::string& to) = 0;
    // Puts `from` in place at `to` and the file that was at `to` at `from`,
    // in one step; EINVAL, ENOSYS, EOPNOTSUPP where the file system cannot.
    virtual int Exchange(const std::string& from, const std::string& to) = 0;
    // Whether Exchange is worth a try in `folder`: false where the medium is
    // known to lack it, so that old files are copied before the first rename.
    virtual bool MayExchange(const std::string& folder) = 0;
    // Makes the names `folder` holds durable (new files, renames, removals).
    virtual void SyncFolder(const std::string& folder) = 0;
};

// The system's own calls.
class PosixFileSystem : public IFileSystem {
public:
    int WriteAll(int fd, std::string_view bytes, const std::string& path) override;
    int Flush(int fd, const std::string& path) override;
    int ChangeMode(int fd, const std::string& path, mode_t mode) override;
    int Stat(const std::string& path, struct stat& st, bool follow) override;
    int FileStat(int fd, const std::string& path, struct stat& st) override;
    int Rename(const std::string& from, const std::string& to) override;
    int Exchange(const std::string& from, const std::string& to) override;
    bool MayExchange(const std::string& folder) override;
    void SyncFolder(const std::string& folder) override;
};

// The file system in use: the system's own unless a test installed another.
IFileSystem& FileSystem();
// Installs a file system (nullptr restores the system's own). The caller keeps ownership.
void SetFileSystem(IFileSystem* fileSystem);
// The file system installed, nullptr while the system's own is in use.
IFileSystem* InstalledFileSystem();

// Installs a file system for the lifetime of the scope (tests).
using ScopedFileSystem = ScopedInstall<IFileSystem, InstalledFileSystem, SetFileSystem>;

} // namespace platform
