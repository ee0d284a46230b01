#include "platform/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

bool Fail(std::string* error, int err)
{
    if (error != nullptr)
        *error = std::strerror(err);
    return false;
}

// The file a symbolic link finally points at, so that saving through a link
// updates the real file instead of replacing the link.
std::string ResolveLink(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string out(real);
    std::free(real);
    return out;
}

// Removes what an interrupted save of `target` left: regular files named
// target + marker + six characters of mkstemp's alphabet, owned by us.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::size_t cut = target.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : target.substr(0, cut));
    const std::string prefix = (cut == std::string::npos ? target : target.substr(cut + 1)) + std::string(kTempMarker);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view tail = name.substr(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        const std::string full = folder + "/" + std::string(name);
        struct stat st {};
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlink(full.c_str());
    }
    closedir(dir);
}

} // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, FileAccess access)
{
    if (path.empty())
        return Fail(error, ENOENT);
    const std::string target = ResolveLink(path);

    std::string pattern = target + std::string(kTempMarker) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return Fail(error, errno);
    const std::string temp(name.data());

    auto abandon = [&](int err) {
        close(fd);
        unlink(temp.c_str());
        return Fail(error, err);
    };

    // mkstemp creates 0600; give the file the mode it would have had.
    struct stat st {};
    mode_t mode;
    if (access == FileAccess::OwnerOnly) {
        mode = 0600;
    } else if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0)
        return abandon(errno);

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0)
        return abandon(errno);
    if (close(fd) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return Fail(error, err);
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return Fail(error, err);
    }
    RemoveStaleTemporaries(target);
    return true;
}

} // namespace platform
