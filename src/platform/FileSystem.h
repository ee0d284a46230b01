#pragma once
// The file operations of a save whose outcome the disk and the medium decide
// (writing, flushing, renaming, what permission bits a file keeps), behind
// one interface: tests play a full or failing disk, a FAT stick or a crash
// between two renames by installing their own, as they play time with the
// clock.
#include <cstddef>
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
    // Reads up to `size` bytes of the open file `fd`, the file at `path`,
    // into `data`; `got` receives how many (0 at its end).
    virtual int Read(int fd, char* data, std::size_t size, const std::string& path, std::size_t& got) = 0;
    // Gives the open file `fd`, which lies on the medium of `path`, the
    // permission bits `mode`.
    virtual int ChangeMode(int fd, const std::string& path, mode_t mode) = 0;
    // stat (lstat when `follow` is false) of `path`, as the medium shows it.
    virtual int Stat(const std::string& path, struct stat& st, bool follow) = 0;
    // fstat of the open file `fd` at `path`, as the medium shows it.
    virtual int FileStat(int fd, const std::string& path, struct stat& st) = 0;
    // Whether ExchangeAt is worth a try in `folder`: false where the medium
    // is known to lack it, so that old files are copied before the first rename.
    virtual bool MayExchange(const std::string& folder) = 0;

    // The names of a folder opened once and checked (`folder`, a
    // descriptor) are acted on through it, never looked up again by path: a
    // folder swapped for a link meanwhile changes nothing elsewhere. `to` and
    // `path` are the whole paths the names were reached by (messages, tests).
    // Renames `fromName` to `toName` in `folder`, replacing a file there.
    virtual int RenameAt(int folder, const std::string& fromName, const std::string& toName, const std::string& to) = 0;
    // Puts `fromName` in place at `toName` and the file that was there at
    // `fromName`, in one step; EINVAL, ENOSYS, EOPNOTSUPP where the file
    // system cannot.
    virtual int ExchangeAt(int folder, const std::string& fromName, const std::string& toName,
                           const std::string& to) = 0;
    // Renames `fromName` to `toName` in `folder` only while no name `toName`
    // is there (EEXIST else); EINVAL, ENOSYS, EOPNOTSUPP where the file
    // system cannot tell.
    virtual int RenameNoReplaceAt(int folder, const std::string& fromName, const std::string& toName,
                                  const std::string& to) = 0;
    // Removes the file `name` (no folder) from `folder`.
    virtual int UnlinkAt(int folder, const std::string& name, const std::string& path) = 0;
    // lstat of `name` in `folder`, as the medium shows it.
    virtual int StatAt(int folder, const std::string& name, const std::string& path, struct stat& st) = 0;
    // Makes the names the folder `folder` (at `path`) holds durable (new
    // files, renames, removals).
    virtual void SyncFolderAt(int folder, const std::string& path) = 0;
    // Takes (F_WRLCK) or lets go of (F_UNLCK) a lease on the open file `fd`
    // at `path` (fcntl F_SETLEASE): EAGAIN while another has it open;
    // EINVAL and the like where the medium grants none.
    virtual int SetLease(int fd, const std::string& path, int type) = 0;
};

// The system's own calls.
class PosixFileSystem : public IFileSystem {
public:
    int WriteAll(int fd, std::string_view bytes, const std::string& path) override;
    int Flush(int fd, const std::string& path) override;
    int Read(int fd, char* data, std::size_t size, const std::string& path, std::size_t& got) override;
    int ChangeMode(int fd, const std::string& path, mode_t mode) override;
    int Stat(const std::string& path, struct stat& st, bool follow) override;
    int FileStat(int fd, const std::string& path, struct stat& st) override;
    bool MayExchange(const std::string& folder) override;
    int RenameAt(int folder, const std::string& fromName, const std::string& toName, const std::string& to) override;
    int ExchangeAt(int folder, const std::string& fromName, const std::string& toName, const std::string& to) override;
    int RenameNoReplaceAt(int folder, const std::string& fromName, const std::string& toName,
                          const std::string& to) override;
    int UnlinkAt(int folder, const std::string& name, const std::string& path) override;
    int StatAt(int folder, const std::string& name, const std::string& path, struct stat& st) override;
    void SyncFolderAt(int folder, const std::string& path) override;
    int SetLease(int fd, const std::string& path, int type) override;
};

// The file system in use: the system's own unless a test installed another.
IFileSystem& FileSystem();
// Installs a file system (nullptr restores the system's own). The caller keeps ownership.
void SetFileSystem(IFileSystem* fileSystem);
// The file system installed, nullptr while the system's own is in use.
IFileSystem* InstalledFileSystem();
// Counts the installs, and the changes a test makes to how the installed
// file system behaves (FileSystemChanged): what was asked of a medium once
// is asked again after either.
unsigned long FileSystemGeneration();
void FileSystemChanged();

// Installs a file system for the lifetime of the scope (tests).
using ScopedFileSystem = ScopedInstall<IFileSystem, InstalledFileSystem, SetFileSystem>;

} // namespace platform
