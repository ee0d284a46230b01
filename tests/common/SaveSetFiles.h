#pragma once
// The files of a set-up's save as tests of the journal and of folders swapped
// by another user look at them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "common/FileText.h"
#include "platform/files/AtomicFile.h"

// The names the saves of a set-up in `folder` give: its DBC file and its
// loggers' files (vandrel/<serial>/vandrel.cfg).
inline platform::SaveSetNames LoggerSetNames(const std::string& folder)
{
    platform::SaveSetNames names;
    names.files = {folder + "/anlage.dbc"};
    names.folders = {folder};
    names.inFolder = [](std::string_view relative) {
        return relative.substr(0, 8) == "vandrel/" && relative.size() > 19 &&
               relative.substr(relative.size() - 12) == "/vandrel.cfg";
    };
    return names;
}

// Saves the files `names` (below `dir`) as one set, each holding `content`,
// a blank and its name: what SetOfSavesHolds reads back.
inline bool SaveOfSet(const std::filesystem::path& dir, std::span<const char* const> names, const std::string& content,
                      std::string* error = nullptr)
{
    platform::AtomicFileBatch batch;
    for (const char* name : names)
        if (!platform::WriteFileAtomic((dir / name).string(), content + " " + name, error))
            return false;
    return batch.Commit(error);
}

// Another program holding the lock of the set-up `setup` in `dir` (a write
// lock of a description of its own on the lock file): the descriptor, which
// lets go once closed; -1 when it could not be taken.
inline int HoldSetLock(const std::filesystem::path& dir, const std::string& setup)
{
    const std::string lock = (dir / ("." + setup + std::string(platform::kLockFileMarker))).string();
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether `name` is a set-up's lock file ("." + set-up + ".~lock"): one a
// killed save left is taken over and removed by the next save or open.
inline bool IsLockFileName(const std::string& name)
{
    constexpr std::string_view marker = platform::kLockFileMarker;
    return name.size() > marker.size() + 1 && name.front() == '.' &&
           name.compare(name.size() - marker.size(), marker.size(), marker) == 0;
}

// Every entry below `folder` but the set-ups' lock files: its kind and bits,
// its owner, and its content (or where it points).
inline std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> seen;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (IsLockFileName(e.path().filename().string()))
            continue;
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string& entry = seen[fs::relative(e.path(), folder).string()];
        entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
        if (S_ISLNK(st.st_mode))
            entry += fs::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode))
            entry += ReadAll(e.path());
    }
    return seen;
}
