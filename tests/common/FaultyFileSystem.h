#pragma once
// A file system that fails where a test says, as a full, read-only or failing
// disk, a medium without Unix permissions (FAT, exFAT, a share mounted with
// dir_mode=0777) or a crash right after a rename would; everything else is
// the system's own. Install it with platform::ScopedFileSystem.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

class FaultyFileSystem : public platform::PosixFileSystem {
public:
    // With FailRenames: the rename is made, and the process is killed right
    // after it, as a crash would end it (for a child process).
    static constexpr int kKillAfterRename = -9;
    // With FailRenames: the rename is made, and the process stops right
    // after it (SIGSTOP) until it is continued, as a save held up between
    // its renames (for a child process).
    static constexpr int kStopAfterRename = -19;

    // Every write of a file whose path ends in `pathEnd` (any path when
    // empty) fails with `err`, as a full disk (ENOSPC) or a read-only file
    // system (EROFS) would; 0 ends it.
    void FailWrites(int err, const std::string& pathEnd = {}) { Set(m_write, err, pathEnd); }
    // Every flush to the disk of such a file fails with `err`, as a failing
    // disk (EIO) would; 0 ends it.
    void FailFlushes(int err, const std::string& pathEnd = {}) { Set(m_flush, err, pathEnd); }
    // Every change of the permission bits of such a file fails with `err`,
    // as FAT through FUSE (ENOSYS) or the kernel's vfat for a mode it cannot
    // hold (EPERM) answer; 0 ends it.
    void FailModeChanges(int err, const std::string& pathEnd = {}) { Set(m_mode, err, pathEnd); }
    // Every rename or exchange onto a path ending in `pathEnd` fails with
    // `err`, once `skip` such renames have passed; 0 ends it.
    void FailRenames(int err, const std::string& pathEnd = {}, int skip = 0)
    {
        std::lock_guard lock(m_mutex);
        m_rename = {err, pathEnd};
        m_renameSkip = skip;
    }
    // The folder whose path ends in `mountEnd`, and everything below it, is a
    // medium without permissions, as exFAT: every file and folder there shows
    // the bits `shown`, and a change of them is accepted and has no effect;
    // 0 ends it.
    void ShowModes(mode_t shown, const std::string& mountEnd = {})
    {
        Set(m_modeless, static_cast<int>(shown), mountEnd);
    }
    // Names cannot be exchanged, as on FAT or a share; false ends it.
    void PlainRenames(bool on)
    {
        {
            std::lock_guard lock(m_mutex);
            m_plainRenames = on;
        }
        platform::FileSystemChanged();
    }
    // A FAT medium through FUSE: names cannot be exchanged, a rename that
    // must not replace a name answers EINVAL where the name is free (EEXIST
    // where it is taken: the kernel looks itself), and a rename gives the
    // file the time of the rename as its modification time; false ends it.
    void RenamesLikeFatThroughFuse(bool on)
    {
        {
            std::lock_guard lock(m_mutex);
            m_fatRenames = on;
        }
        platform::FileSystemChanged();
    }
    // No lease is granted (as on a share): false ends it.
    void GrantsNoLeases(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_noLeases = on;
    }
    // Every symbolic link belongs to `owner`, as if another user had planted
    // it (no root needed to hand a link over); kOwnLinks ends it.
    static constexpr uid_t kOwnLinks = static_cast<uid_t>(-1);
    void LinksOwnedBy(uid_t owner)
    {
        std::lock_guard lock(m_mutex);
        m_linkOwner = owner;
    }
    // What happened to names so far, in order: "rename <to>" (an exchange
    // or a rename that replaces nothing too) and "sync <folder>".
    std::vector<std::string> NameEvents() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    int WriteAll(int fd, std::string_view bytes, const std::string& path) override
    {
        if (const int err = FaultFor(m_write, path); err != 0)
            return err;
        return PosixFileSystem::WriteAll(fd, bytes, path);
    }
    int Flush(int fd, const std::string& path) override
    {
        BeforeFlush(path);
        if (const int err = FaultFor(m_flush, path); err != 0)
            return err;
        return PosixFileSystem::Flush(fd, path);
    }
    int Read(int fd, char* data, std::size_t size, const std::string& path, std::size_t& got) override
    {
        const int err = PosixFileSystem::Read(fd, data, size, path, got);
        std::lock_guard lock(m_mutex);
        m_bytesRead[path] += got;
        return err;
    }
    // How many bytes were read so far through Read of the file at `path`.
    uint64_t BytesRead(const std::string& path) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_bytesRead.find(path);
        return it == m_bytesRead.end() ? 0 : it->second;
    }
    int ChangeMode(int fd, const std::string& path, mode_t mode) override
    {
        if (const int err = FaultFor(m_mode, path); err != 0)
            return err;
        if (ShownModes(path) != 0)
            return 0; // accepted and forgotten, as exFAT does
        return PosixFileSystem::ChangeMode(fd, path, mode);
    }
    int Stat(const std::string& path, struct stat& st, bool follow) override
    {
        if (const int err = PosixFileSystem::Stat(path, st, follow); err != 0)
            return err;
        Shown(path, st);
        return 0;
    }
    int FileStat(int fd, const std::string& path, struct stat& st) override
    {
        BeforeStat(path);
        if (const int err = PosixFileSystem::FileStat(fd, path, st); err != 0)
            return err;
        if (const mode_t shown = ShownModes(path); shown != 0)
            st.st_mode = (st.st_mode & S_IFMT) | shown;
        return 0;
    }
    int RenameAt(int folder, const std::string& fromName, const std::string& toName, const std::string& to) override
    {
        auto rename = [&] {
            return StampedByFat(folder, toName, PosixFileSystem::RenameAt(folder, fromName, toName, to));
        };
        return IsProbe(toName) ? rename() : Renamed(to, rename);
    }
    int ExchangeAt(int folder, const std::string& fromName, const std::string& toName, const std::string& to) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_plainRenames || m_fatRenames)
                return EINVAL; // what FAT answers
        }
        auto exchange = [&] { return PosixFileSystem::ExchangeAt(folder, fromName, toName, to); };
        return IsProbe(toName) ? exchange() : Renamed(to, exchange);
    }
    int RenameNoReplaceAt(int folder, const std::string& fromName, const std::string& toName,
                          const std::string& to) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_fatRenames) {
                struct stat st {};
                return ::fstatat(folder, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : EINVAL;
            }
        }
        auto rename = [&] { return PosixFileSystem::RenameNoReplaceAt(folder, fromName, toName, to); };
        return IsProbe(toName) ? rename() : Renamed(to, rename);
    }
    int UnlinkAt(int folder, const std::string& name, const std::string& path) override
    {
        BeforeChange("unlink " + path);
        return PosixFileSystem::UnlinkAt(folder, name, path);
    }
    int StatAt(int folder, const std::string& name, const std::string& path, struct stat& st) override
    {
        if (const int err = PosixFileSystem::StatAt(folder, name, path, st); err != 0)
            return err;
        Shown(path, st);
        return 0;
    }
    bool MayExchange(const std::string& folder) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_plainRenames || m_fatRenames)
                return false;
        }
        return PosixFileSystem::MayExchange(folder);
    }
    void SyncFolderAt(int folder, const std::string& path) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back("sync " + path);
        }
        PosixFileSystem::SyncFolderAt(folder, path);
    }
    int SetLease(int fd, const std::string& path, int type) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_noLeases)
                return EINVAL;
        }
        return PosixFileSystem::SetLease(fd, path, type);
    }
    // `change(event)` runs right before each rename, exchange ("rename
    // <to>") or removal ("unlink <path>") of a name until it answers true,
    // as another program acting between the check of a folder and what is
    // done in it would.
    void WhenChanging(std::function<bool(const std::string& event)> change)
    {
        std::lock_guard lock(m_mutex);
        m_beforeChange = std::move(change);
    }

    // Another program writing "XYZ" over the start of `path` in place: it
    // opens the file at that name right before the next rename onto it, and
    // its write lands (then it closes the file) right before the change
    // after that one: a write begun before a rename that lands after it.
    // The flag turns true once the write is made.
    std::shared_ptr<bool> WriteLateInto(const std::string& path)
    {
        auto wrote = std::make_shared<bool>(false);
        auto writer = std::make_shared<int>(-1);
        WhenChanging([path, wrote, writer](const std::string& event) {
            if (*writer < 0) {
                if (event != "rename " + path)
                    return false;
                *writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                return *writer < 0;
            }
            *wrote = ::pwrite(*writer, "XYZ", 3, 0) == 3;
            ::close(*writer);
            return true;
        });
        return wrote;
    }

    // `look(path)` runs once, right before the next look at an opened file
    // whose path ends in `pathEnd` (FileStat), as another program acting
    // between the open and the look would.
    void WhenStatting(const std::string& pathEnd, std::function<void(const std::string& path)> look)
    {
        std::lock_guard lock(m_mutex);
        m_beforeStat = {pathEnd, std::move(look)};
    }

    // `flush(path)` runs once, right before the next flush of a file whose
    // path ends in `pathEnd` (in whichever thread flushes it), as another
    // program acting while a save's commit begins would.
    void WhenFlushing(const std::string& pathEnd, std::function<void(const std::string& path)> flush)
    {
        std::lock_guard lock(m_mutex);
        m_beforeFlush = {pathEnd, std::move(flush)};
    }

private:
    struct PathFault {
        int err = 0;
        std::string pathEnd;
    };

    // The file layer asks a medium how it renames with files of its own
    // (".morvalink..."): answered as the medium would, but no event, no
    // hook, no fault counted.
    static bool IsProbe(const std::string& name) { return name.rfind(".morvalink", 0) == 0; }
    // A rename made (`renamed` 0) on FAT through FUSE: the file at `toName` gets the time now.
    int StampedByFat(int folder, const std::string& toName, int renamed) const
    {
        bool fat = false;
        {
            std::lock_guard lock(m_mutex);
            fat = m_fatRenames;
        }
        if (renamed == 0 && fat)
            ::utimensat(folder, toName.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
        return renamed;
    }
    static bool EndsWith(const std::string& path, const std::string& end)
    {
        return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
    }
    void Set(PathFault& fault, int err, const std::string& pathEnd)
    {
        std::lock_guard lock(m_mutex);
        fault = {err, pathEnd};
    }
    int FaultFor(const PathFault& fault, const std::string& path) const
    {
        std::lock_guard lock(m_mutex);
        return fault.err != 0 && EndsWith(path, fault.pathEnd) ? fault.err : 0;
    }
    // The bits everything shows where `path` lies on the medium without
    // permissions (the folder it is mounted at or anything below), else 0.
    mode_t ShownModes(const std::string& path) const
    {
        std::lock_guard lock(m_mutex);
        const std::string& mount = m_modeless.pathEnd;
        const bool there = EndsWith(path, mount) || path.find(mount + "/") != std::string::npos;
        return m_modeless.err != 0 && there ? static_cast<mode_t>(m_modeless.err) : 0;
    }
    // What the medium shows of an entry: a link's faked owner, the mount's bits.
    void Shown(const std::string& path, struct stat& st) const
    {
        if (S_ISLNK(st.st_mode)) {
            std::lock_guard lock(m_mutex);
            if (m_linkOwner != kOwnLinks)
                st.st_uid = m_linkOwner;
        } else if (const mode_t shown = ShownModes(path); shown != 0) {
            st.st_mode = (st.st_mode & S_IFMT) | shown;
        }
    }
    void BeforeChange(const std::string& event)
    {
        std::function<bool(const std::string&)> change;
        {
            std::lock_guard lock(m_mutex);
            change.swap(m_beforeChange);
        }
        if (!change || change(event))
            return;
        std::lock_guard lock(m_mutex);
        if (!m_beforeChange)
            m_beforeChange = std::move(change);
    }
    using PathHook = std::pair<std::string, std::function<void(const std::string&)>>; // path end, what runs
    // Runs `hook` once, for a path that ends as it says.
    void RunOnce(PathHook& hook, const std::string& path)
    {
        std::function<void(const std::string&)> run;
        {
            std::lock_guard lock(m_mutex);
            if (!hook.second || !EndsWith(path, hook.first))
                return;
            run.swap(hook.second);
        }
        run(path);
    }
    void BeforeFlush(const std::string& path) { RunOnce(m_beforeFlush, path); }
    void BeforeStat(const std::string& path) { RunOnce(m_beforeStat, path); }
    template <class Rename> int Renamed(const std::string& to, const Rename& rename)
    {
        BeforeChange("rename " + to);
        int err = 0;
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back("rename " + to);
            if (m_rename.err != 0 && EndsWith(to, m_rename.pathEnd)) {
                if (m_renameSkip > 0)
                    --m_renameSkip;
                else
                    err = m_rename.err;
            }
        }
        if (err != 0 && err != kKillAfterRename && err != kStopAfterRename)
            return err;
        const int renamed = rename();
        if (err == kKillAfterRename)
            kill(getpid(), SIGKILL);
        if (err == kStopAfterRename) {
            std::lock_guard lock(m_mutex);
            m_rename = {};
            kill(getpid(), SIGSTOP);
        }
        return renamed;
    }

    mutable std::mutex m_mutex;
    PathFault m_write, m_flush, m_mode;
    PathFault m_modeless; // err: the bits shown; pathEnd: where the medium is mounted
    PathFault m_rename;
    int m_renameSkip = 0;
    bool m_plainRenames = false;
    bool m_fatRenames = false;
    bool m_noLeases = false;
    uid_t m_linkOwner = kOwnLinks;
    std::vector<std::string> m_events;
    std::function<bool(const std::string&)> m_beforeChange;
    PathHook m_beforeStat;  // a look
    PathHook m_beforeFlush; // a flush
    std::map<std::string, uint64_t> m_bytesRead;
};

// Runs `save` in a child process on a FaultyFileSystem whose renames onto a
// path ending in `pathEnd` fail with `fault` once `skip` have passed: with
// kKillAfterRename a save cut off between its renames, with
// kStopAfterRename one held up there. The child's id (-1: none was made);
// it exits with 0 when `save` returned true.
template <class Save> pid_t SaveCutInChild(int fault, const Save& save, const std::string& pathEnd = {}, int skip = 0)
{
    const pid_t child = fork();
    if (child == 0) {
        FaultyFileSystem disk;
        platform::ScopedFileSystem useDisk(disk);
        disk.FailRenames(fault, pathEnd, skip);
        _exit(save() ? 0 : 1);
    }
    return child;
}

// SaveCutInChild, waited for: the child's wait status (-1: no child was made
// or the wait failed).
template <class Save> int SaveCutAndWait(int fault, const Save& save, const std::string& pathEnd = {}, int skip = 0)
{
    const pid_t child = SaveCutInChild(fault, save, pathEnd, skip);
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return status;
}
