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

int PosixFileSystem::Rename(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::Exchange(const std::string& from, const std::string& to)
{
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

bool PosixFileSystem::MayExchange(const std::string&)
{
    // Found out by the first try: a medium without it answers EINVAL or ENOSYS.
    return true;
}

void PosixFileSystem::SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd); // some file systems cannot sync a folder; the renames themselves stand
    close(fd);
}

namespace {
PosixFileSystem g_posix;
std::atomic<IFileSystem*> g_fileSystem{nullptr};
} // namespace

IFileSystem& FileSystem()
{
    IFileSystem* fs = g_fileSystem.load();
    return fs ? *fs : g_posix;
}

IFileSystem* InstalledFileSystem()
{
    return g_fileSystem.load();
}

void SetFileSystem(IFileSystem* fileSystem)
{
    g_fileSystem.store(fileSystem);
}

} // namespace platform
