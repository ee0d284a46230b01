/*
 * Carries out file operations through the system calls and hands back 0 or the errno of the failed
 * call. Where a descriptor, or a folder with a name, suffices, the path argument stays unnamed.
 * FileSystem() yields the installed object or, while the pointer is null, the built-in g_posix. A
 * counter beside the pointer goes up on each install and each FileSystemChanged, so an answer kept
 * from a medium can be recognised as outdated.
 */
#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int PosixFileSystem::WriteAll(int fd, std::string_view bytes, const std::string&)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // write may take only part of the bytes, so the rest is offered again until none is left; a
    // signal (EINTR) just repeats the call. After an error, what was already written stays in the
    // file.
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

int PosixFileSystem::Flush(int fd, const std::string&)
{
    return fsync(fd) == 0 ? 0 : errno;
}

int PosixFileSystem::Read(int fd, char* data, std::size_t size, const std::string&, std::size_t& got)
{
    got = 0;
    for (;;) {
        const ssize_t n = read(fd, data, size);
        // One successful read ends the loop, so got may be below size before the end of the file;
        // a caller wanting more calls again.
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

int PosixFileSystem::ChangeMode(int fd, const std::string&, mode_t mode)
{
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

int PosixFileSystem::Stat(const std::string& path, struct stat& st, bool follow)
{
    return (follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0 ? 0 : errno;
}

int PosixFileSystem::FileStat(int fd, const std::string&, struct stat& st)
{
    return fstat(fd, &st) == 0 ? 0 : errno;
}

bool PosixFileSystem::MayExchange(const std::string&)
{
    // Found out by the first try: a medium without it answers EINVAL or ENOSYS.
    return true;
}

int PosixFileSystem::RenameAt(int folder, const std::string& fromName, const std::string& toName, const std::string&)
{
    return renameat(folder, fromName.c_str(), folder, toName.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::ExchangeAt(int folder, const std::string& fromName, const std::string& toName, const std::string&)
{
    // An exchange needs both names to exist; a missing one gives ENOENT.
    return renameat2(folder, fromName.c_str(), folder, toName.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int PosixFileSystem::RenameNoReplaceAt(int folder, const std::string& fromName, const std::string& toName,
                                       const std::string&)
{
    // The kernel tests for toName and renames in one step, leaving no gap in which another process
    // could create it.
    return renameat2(folder, fromName.c_str(), folder, toName.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int PosixFileSystem::UnlinkAt(int folder, const std::string& name, const std::string&)
{
    return unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno;
}

int PosixFileSystem::StatAt(int folder, const std::string& name, const std::string&, struct stat& st)
{
    // A link is described itself, not its target.
    return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

void PosixFileSystem::SyncFolderAt(int folder, const std::string&)
{
    fsync(folder); // some file systems cannot sync a folder; the renames themselves stand
}

int PosixFileSystem::SetLease(int fd, const std::string&, int type)
{
    return fcntl(fd, F_SETLEASE, type) == 0 ? 0 : errno;
}

namespace {
PosixFileSystem g_posix;
std::atomic<IFileSystem*> g_fileSystem{nullptr};
std::atomic<unsigned long> g_fileSystemGeneration{0};
} // namespace

IFileSystem& FileSystem()
{
    // Loaded once into a local: a second load could meet a nullptr stored meanwhile by
    // SetFileSystem.
    IFileSystem* fs = g_fileSystem.load();
    return fs ? *fs : g_posix;
}

IFileSystem* InstalledFileSystem()
{
    return g_fileSystem.load();
}

void SetFileSystem(IFileSystem* fileSystem)
{
    // Pointer first, then the count: whoever sees the new count also gets the new file system.
    g_fileSystem.store(fileSystem);
    FileSystemChanged();
}

unsigned long FileSystemGeneration()
{
    return g_fileSystemGeneration.load();
}

void FileSystemChanged()
{
    g_fileSystemGeneration.fetch_add(1);
}

} // namespace platform
