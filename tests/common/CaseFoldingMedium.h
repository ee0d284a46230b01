#pragma once
// A medium mounted at one folder that folds letter case, as FAT, exFAT and
// NTFS sticks do, and (as FAT through FUSE does) shows each spelling of a
// name with an inode number of its own: below the mount a name in any case
// reaches the entry the folder holds, and everything there shows a device
// of its own. The folder itself stays the system's (case-sensitive): only
// what the medium shows through platform::FileSystem() is played, so a save
// that would write over a file there under another spelling shows as a new
// file beside it. Every other fault of FaultyFileSystem stays at hand.
#include <atomic>
#include <cctype>
#include <dirent.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "common/FaultyFileSystem.h"

class CaseFoldingMedium : public FaultyFileSystem {
public:
    // `mount`: the whole path of the folder the medium is mounted at.
    // `numberPerSpelling`: each spelling shows its own inode number (FAT
    // through FUSE); false: the entry's own (the kernel's vfat).
    explicit CaseFoldingMedium(std::string mount, bool numberPerSpelling = true)
        : m_mount(std::move(mount)), m_numberPerSpelling(numberPerSpelling), m_dev(NewDevice())
    {
    }

    int Stat(const std::string& path, struct stat& st, bool follow) override
    {
        if (!OnMedium(path))
            return FaultyFileSystem::Stat(path, st, follow);
        if (const int err = FaultyFileSystem::Stat(Entry(path), st, follow); err != 0)
            return err;
        Shown(path, st);
        return 0;
    }
    int StatAt(int folder, const std::string& name, const std::string& path, struct stat& st) override
    {
        if (!OnMedium(path))
            return FaultyFileSystem::StatAt(folder, name, path, st);
        const std::string entry = Entry(path);
        const std::size_t cut = entry.find_last_of('/');
        if (const int err = FaultyFileSystem::StatAt(folder, entry.substr(cut + 1), entry, st); err != 0)
            return err;
        Shown(path, st);
        return 0;
    }
    int FileStat(int fd, const std::string& path, struct stat& st) override
    {
        if (const int err = FaultyFileSystem::FileStat(fd, path, st); err != 0)
            return err;
        if (OnMedium(path))
            Shown(path, st);
        return 0;
    }

    // The device everything on the medium shows.
    dev_t Device() const { return m_dev; }
    // The inode number the medium shows for `path` as spelled.
    ino_t NumberOf(const std::string& path)
    {
        std::lock_guard lock(m_numbersMutex);
        return m_numbers.try_emplace(Normal(path), 1000 + m_numbers.size()).first->second;
    }

private:
    // A device no other medium of the process shows: a medium's answers
    // are kept per device for the life of the process.
    static dev_t NewDevice()
    {
        static std::atomic<unsigned> next{1};
        return makedev(4000, next++);
    }
    static std::string Normal(const std::string& path)
    {
        std::string normal;
        for (std::size_t i = 0; i < path.size(); ++i)
            if (!(path[i] == '/' && !normal.empty() && normal.back() == '/'))
                normal += path[i];
        while (normal.size() > 1 && normal.back() == '/')
            normal.pop_back();
        return normal;
    }
    bool OnMedium(const std::string& path) const
    {
        const std::string normal = Normal(path);
        return normal == m_mount || normal.compare(0, m_mount.size() + 1, m_mount + "/") == 0;
    }
    static bool SameLetters(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    // The entry `path` reaches on the medium: each step below the mount the
    // one of the folder whose name matches, in whatever case.
    std::string Entry(const std::string& path) const
    {
        const std::string normal = Normal(path);
        std::string entry = m_mount;
        std::size_t at = m_mount.size() + 1;
        while (at <= normal.size()) {
            std::size_t end = normal.find('/', at);
            if (end == std::string::npos)
                end = normal.size();
            const std::string step = normal.substr(at, end - at);
            at = end + 1;
            std::string found = step;
            if (step != "." && step != "..") {
                struct stat st {};
                if (::lstat((entry + "/" + step).c_str(), &st) != 0) {
                    if (DIR* dir = ::opendir(entry.c_str())) {
                        while (const dirent* e = ::readdir(dir))
                            if (SameLetters(e->d_name, step)) {
                                found = e->d_name;
                                break;
                            }
                        ::closedir(dir);
                    }
                }
            }
            entry += "/" + found;
        }
        return entry;
    }
    void Shown(const std::string& path, struct stat& st)
    {
        st.st_dev = m_dev;
        if (m_numberPerSpelling)
            st.st_ino = NumberOf(path);
    }

    std::string m_mount;
    bool m_numberPerSpelling;
    dev_t m_dev;
    std::mutex m_numbersMutex;
    std::map<std::string, ino_t> m_numbers;
};
