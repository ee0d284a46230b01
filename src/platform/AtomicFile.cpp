#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/FileSystem.h"
#include "platform/GuardedFile.h"

namespace platform {

namespace {

thread_local AtomicFileBatch* t_batch = nullptr;

// Whether a failed change of permission bits only says that the medium keeps
// none (FAT through FUSE answers ENOSYS, the kernel's vfat EPERM for a mode
// it cannot hold): the file is written all the same.
bool MediumKeepsNoModes(int err)
{
    return err == ENOSYS || err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL;
}

bool Fail(std::string* error, int err)
{
    if (error != nullptr)
        *error = FileErrorText(err);
    return false;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
}

// The file a symbolic link finally points at, so that saving through a link
// updates the real file instead of replacing the link. A link to a file that
// does not exist yet is followed too: its target is created. Links are
// followed only by the guarded rule (ResolveGuarded); a link it refuses, or
// links going round in a circle, give false and `why`. A path without a
// link at its end stays as given; a folder missing on the way is left to
// the write to name.
bool ResolveLink(const std::string& path, std::string& target, std::string& why)
{
    target = path;
    std::string resolved;
    switch (ResolveGuarded(path, resolved, &why)) {
    case GuardedResult::Ok:
        break;
    case GuardedResult::Missing:
        // A link into a missing folder: the write names that folder.
        if (resolved.empty())
            return true;
        break;
    case GuardedResult::Refused:
    case GuardedResult::Failed:
        return false;
    default:
        return true; // what comes next fails on its own, with its own message
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        target = resolved;
    return true;
}

std::string LeafOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The path of `name` beside the file at `path`.
std::string Beside(const std::string& path, const std::string& name)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? name : path.substr(0, cut + 1) + name;
}

// A new file `lead` + six letters or digits in the opened folder `folder`,
// never through a link there; gives the open descriptor (the name's end in
// `name`), or -1 (errno set).
int MakeUniqueAt(int folder, const std::string& lead, std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{
        std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32) ^
        static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()))};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = lead;
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A new temporary beside the file `targetName` in the opened folder
// `folder`: target + marker + our process id + "-" + six characters, so
// that another program saving the same files can tell whether its owner
// still runs. Gives the open descriptor (its name in `name`), or -1 (errno set).
int MakeTemporaryAt(int folder, const std::string& targetName, std::string& name)
{
    return MakeUniqueAt(folder, targetName + std::string(kTempMarker) + std::to_string(::getpid()) + "-", name);
}

// --- folders acted in through a descriptor ---
//
// Each folder a save or a recovery acts in is opened once and checked on its
// descriptor; files are then created, renamed, exchanged, removed and synced
// there through it, never by a path looked up again: a folder another user
// swaps for a link meanwhile changes nothing elsewhere.

// Opens the folder at `path` as its user named it, by the guarded rule for
// links on the way (the check and this open see one folder). One we may
// pass through but not list is opened for passing (creating, renaming,
// removing work). -1 and errno when it cannot be.
int OpenFolderPath(const std::string& path)
{
    int err = 0;
    const int fd = OpenFolderGuarded(path, err);
    if (fd < 0)
        errno = err;
    return fd;
}

// Opens the folder `name` in the opened folder `folder`, never through a
// link (ELOOP or ENOTDIR then, as for a file there).
int OpenStepAt(int folder, const std::string& name)
{
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Makes the names an opened folder holds durable (new files, renames,
// removals): without it a power loss right after a save may bring back the
// old names.
void SyncFolderAt(int folder, const std::string& path)
{
    FileSystem().SyncFolderAt(folder, path);
}

} // namespace

// The folders one save or recovery acts in, each opened once. The open ones
// are bounded (a set-up may have hundreds of logger folders): beyond the
// bound the one used longest ago is closed and opened again by its path when
// needed, and must then still be the same folder (device and inode); one
// replaced meanwhile is not acted in (ESTALE).
class OpenedFolders {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    OpenedFolders() = default;
    ~OpenedFolders()
    {
        for (const Entry& e : m_entries)
            if (e.fd >= 0)
                close(e.fd);
    }
    OpenedFolders(const OpenedFolders&) = delete;
    OpenedFolders& operator=(const OpenedFolders&) = delete;

    std::size_t Find(const std::string& path) const
    {
        const auto it = m_index.find(path);
        return it == m_index.end() ? kNone : it->second;
    }
    // Takes over `fd`, the folder opened at `path`; -1 when it could not be
    // opened (`err`): nothing is acted in there then.
    std::size_t Add(const std::string& path, int fd, int err = 0)
    {
        Entry e{path, 0, 0, -1, err != 0 ? err : ENOENT, 0};
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0) {
            e = Entry{path, st.st_dev, st.st_ino, fd, 0, ++m_clock};
            ++m_open;
        } else if (fd >= 0) {
            e.err = errno;
            close(fd);
        }
        m_entries.push_back(std::move(e));
        m_index.emplace(path, m_entries.size() - 1);
        CloseSurplus(m_entries.size() - 1);
        return m_entries.size() - 1;
    }
    // Finds the folder at `path`, or opens and adds it.
    std::size_t Open(const std::string& path)
    {
        if (const std::size_t known = Find(path); known != kNone)
            return known;
        const int fd = OpenFolderPath(path);
        return Add(path, fd, fd < 0 ? errno : 0);
    }
    // The descriptor of folder `i`, valid until the next call; -1 and `err`
    // when it is missing or was replaced.
    int Fd(std::size_t i, int& err)
    {
        Entry& e = m_entries[i];
        if (e.err != 0) {
            err = e.err;
            return -1;
        }
        if (e.fd < 0) {
            const int fd = OpenFolderPath(e.path);
            struct stat st {};
            if (fd < 0 || fstat(fd, &st) != 0 || st.st_dev != e.dev || st.st_ino != e.ino) {
                e.err = fd < 0 ? errno : ESTALE;
                if (e.err == ENOENT || e.err == ENOTDIR || e.err == ELOOP || e.err == EPERM)
                    e.err = ESTALE;
                if (fd >= 0)
                    close(fd);
                err = e.err;
                return -1;
            }
            e.fd = fd;
            ++m_open;
        }
        e.used = ++m_clock;
        CloseSurplus(i);
        return e.fd;
    }
    const std::string& Path(std::size_t i) const { return m_entries[i].path; }
    std::size_t OpenCount() const { return m_open; }
    // Whether the folder could not be opened when it was added.
    bool Missing(std::size_t i) const { return m_entries[i].err != 0 && m_entries[i].err != ESTALE; }
    // Whether the folder's path still leads to the folder opened there (one
    // that could not be opened: whether it still cannot).
    bool StillThere(std::size_t i) const
    {
        const Entry& e = m_entries[i];
        struct stat st {};
        if (stat(e.path.c_str(), &st) != 0)
            return e.err != 0 && e.err != ESTALE;
        return e.err == 0 && st.st_dev == e.dev && st.st_ino == e.ino;
    }
    // Where the folder opened as folder `i` lies now, as the system names it.
    std::string WhereNow(std::size_t i)
    {
        int err = 0;
        const int fd = Fd(i, err);
        std::string where(4096, '\0');
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = fd < 0 ? -1 : readlink(link.c_str(), where.data(), where.size());
        return n > 0 ? where.substr(0, static_cast<std::size_t>(n)) : std::string("?");
    }

private:
    struct Entry {
        std::string path;
        dev_t dev;
        ino_t ino;
        int fd;
        int err;
        uint64_t used;
    };
    static constexpr std::size_t kMostOpen = 64;

    void CloseSurplus(std::size_t keep)
    {
        while (m_open > kMostOpen) {
            std::size_t oldest = kNone;
            for (std::size_t i = 0; i < m_entries.size(); ++i)
                if (i != keep && m_entries[i].fd >= 0 &&
                    (oldest == kNone || m_entries[i].used < m_entries[oldest].used))
                    oldest = i;
            if (oldest == kNone)
                return;
            close(m_entries[oldest].fd);
            m_entries[oldest].fd = -1;
            --m_open;
        }
    }

    std::vector<Entry> m_entries;
    std::map<std::string, std::size_t> m_index;
    std::size_t m_open = 0;
    uint64_t m_clock = 0;
};

namespace {

// Runs `work(i)` for every i below `count`, on up to four threads: each
// flush waits for the disk, and the disk serves several waits at once much
// sooner than one after the other.
template <class Work> void SideBySide(std::size_t count, const Work& work)
{
    constexpr std::size_t kMostThreads = 4;
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            work(i);
    };
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < std::min(count, kMostThreads); ++t)
            helpers.emplace_back(run);
    } catch (const std::system_error&) {
        // No further thread now: this one does the rest.
    }
    run();
    for (std::thread& t : helpers)
        t.join();
}

// Runs `work(k, fd)` side by side for every k below `which.size()`, with a
// descriptor of the folder `which[k]` of its own (folders that cannot be
// opened get -1); a few dozen at a time, for descriptors are bounded.
template <class Work> void InEachFolder(OpenedFolders& folders, const std::vector<std::size_t>& which, const Work& work)
{
    constexpr std::size_t kChunk = 32;
    for (std::size_t from = 0; from < which.size(); from += kChunk) {
        const std::size_t count = std::min(kChunk, which.size() - from);
        std::vector<int> fds(count, -1);
        for (std::size_t k = 0; k < count; ++k) {
            int err = 0;
            const int fd = which[from + k] == OpenedFolders::kNone ? -1 : folders.Fd(which[from + k], err);
            fds[k] = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
        }
        SideBySide(count, [&](std::size_t k) { work(from + k, fds[k]); });
        for (const int fd : fds)
            if (fd >= 0)
                close(fd);
    }
}

// Another program saving the same set-up puts its files in place one after
// the other as well: while one batch renames, the other waits (bounded), so
// that the files in the end come from one save. One that still holds the
// lock after the wait is saving right now (`busy`): nothing may be renamed
// then. Only where the folder cannot be locked at all (`fd` -1, not busy)
// do the renames go ahead unlocked. Taken on the opened folder `folder`.
struct FolderLock {
    explicit FolderLock(int folder)
    {
        constexpr uint64_t kMaxWaitMs = 10000;
        fd = folder < 0 ? -1 : fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return;
        const uint64_t start = NowMs();
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            if (err != EWOULDBLOCK || NowMs() - start >= kMaxWaitMs) {
                busy = err == EWOULDBLOCK;
                close(fd);
                fd = -1;
                return;
            }
            SleepMs(2);
        }
    }
    ~FolderLock()
    {
        // The folder's other descriptors share the lock: given up explicitly.
        if (fd >= 0) {
            flock(fd, LOCK_UN);
            close(fd);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd = -1;
    bool busy = false;
};

// The file at `path` is still the one `id` was taken of (device and inode).
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
};

bool StillTheFileAt(int folder, const std::string& name, const FileId& id)
{
    struct stat st {};
    return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == id.dev && st.st_ino == id.ino;
}

// Copies the file `sourceName` (at `source`) in the opened folder `folder`
// to a new temporary beside it, or to the new file `toName` there when
// given (mode `mode`, flushed to disk); the copy's name there goes to
// `copyName`. 0, or why not.
int CopyFileAt(int folder, const std::string& sourceName, const std::string& source, mode_t mode, std::string& copyName,
               const std::string* toName = nullptr)
{
    const int in = openat(folder, sourceName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0)
        return errno;
    std::string name;
    int out;
    if (toName != nullptr) {
        name = *toName;
        out = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } else {
        out = MakeTemporaryAt(folder, sourceName, name);
    }
    if (out < 0) {
        const int err = errno;
        close(in);
        return err;
    }
    const std::string copyPath = Beside(source, name);
    int err = FileSystem().ChangeMode(out, source, mode);
    if (MediumKeepsNoModes(err))
        err = 0;
    std::vector<char> buffer(64 * 1024);
    while (err == 0) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : 0;
            break;
        }
        err = FileSystem().WriteAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)), copyPath);
    }
    if (err == 0)
        err = FileSystem().Flush(out, copyPath);
    if (close(out) != 0 && err == 0)
        err = errno;
    close(in);
    if (err != 0) {
        unlinkat(folder, name.c_str(), 0);
        return err;
    }
    copyName = name;
    return 0;
}

// Whether a failed exchange of two names only says that the file system
// cannot exchange them (FAT, exFAT, many shares).
bool CannotExchange(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

// 64-bit FNV-1a: tells the new content of a file from the old one after a
// save was cut off.
constexpr uint64_t kHashStart = 14695981039346656037ull;

uint64_t HashBytes(std::string_view bytes, uint64_t hash = kHashStart)
{
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Whether the regular file at `path` holds `size` bytes hashing to `hash`.
// Never through a link, and a pipe or device met there is not waited on.
bool HoldsContentAt(int folder, const std::string& name, uint64_t size, uint64_t hash)
{
    if (folder < 0)
        return false;
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size) {
        close(fd);
        return false;
    }
    uint64_t h = kHashStart;
    uint64_t total = 0;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return n == 0 && total == size && h == hash;
        }
        h = HashBytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)), h);
        total += static_cast<uint64_t>(n);
    }
}

bool ExistsAt(int folder, const std::string& name)
{
    struct stat st {};
    return folder >= 0 && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// What a medium keeps of what a file is given, found out with a file of our
// own in `folder`: FAT, exFAT and shares without Unix extensions show every
// file and folder with the mount's permission bits and owner, whatever they
// were given. `known` is false when no such file can be made there.
struct MediumTraits {
    bool known = false;
    bool modes = true;
    bool owners = true;
};

MediumTraits ProbeMediumAt(int folder, const std::string& folderPath)
{
    MediumTraits traits;
    std::string leaf;
    const int fd = folder < 0 ? -1 : MakeTemporaryAt(folder, ".morvalink", leaf);
    if (fd < 0)
        return traits;
    const std::string name = folderPath + "/" + leaf;
    struct stat st {};
    if (FileSystem().FileStat(fd, name, st) == 0) {
        traits.known = true;
        traits.owners = st.st_uid == geteuid();
        // Made 0600: a medium that shows more for it keeps no bits at all.
        if ((st.st_mode & 0077) != 0) {
            traits.modes = false;
        } else if (const int err = FileSystem().ChangeMode(fd, name, 0640); err != 0) {
            traits.modes = !MediumKeepsNoModes(err);
        } else {
            traits.modes = FileSystem().FileStat(fd, name, st) == 0 && (st.st_mode & 0070) == 0040;
        }
    }
    close(fd);
    unlinkat(folder, leaf.c_str(), 0);
    return traits;
}

MediumTraits ProbeMedium(const std::string& folder)
{
    const int fd = OpenFolderPath(folder);
    const MediumTraits traits = ProbeMediumAt(fd, folder);
    if (fd >= 0)
        close(fd);
    return traits;
}

// --- the journal of a batch's commit ---
//
// Written and flushed before the first rename, it names every file of the
// set, its temporary (already flushed) and the new content's size and hash;
// where names cannot be exchanged, also the copy of each old file. A save
// cut off between its renames (a crash, a power cut, a stick pulled) is thus
// finished or undone by the next look at the set-up, never left mixed.

constexpr std::string_view kJournalHeader = "MORVALINK-SPEICHERN 1";

struct JournalFile {
    std::string target;
    std::string temp;
    std::string backup; // the copy of the old file, where one was made
    bool hasOld = false;
    uint64_t size = 0;
    uint64_t hash = 0;
};

struct Journal {
    long pid = 0;
    std::string boot;
    std::vector<JournalFile> files;
    FileId id; // of the file it was read from or written to
};

std::string JournalPathFor(const std::string& firstTarget)
{
    return firstTarget + std::string(kJournalMarker);
}

// Which boot of the machine this is: a process id of an earlier boot says nothing.
std::string BootId()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id.empty() ? "-" : id;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// The text Escaped gave, or false for one it cannot have given (a "%" not
// followed by two hexadecimal digits, a zero byte).
bool Unescaped(const std::string& text, std::string& out)
{
    if (text.find('%') == std::string::npos) {
        out = text;
        return out.find('\0') == std::string::npos;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out.find('\0') == std::string::npos;
}

// A path as the journal holds it: below the journal's folder relative to it,
// so that a stick mounted elsewhere next time still finds its files.
std::string ForJournal(const std::string& path, const std::string& folder)
{
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return Escaped(path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path);
}

// False for a field Escaped cannot have given or an empty one.
bool FromJournal(const std::string& field, const std::string& folder, std::string& path)
{
    if (!Unescaped(field, path) || path.empty())
        return false;
    if (path.front() != '/')
        path = (folder == "/" ? folder : folder + "/") + path;
    return true;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    return fields;
}

// Writes `text` into the new file `fd` (at `path`), flushes and closes it; 0 or the error.
int WriteFlushed(int fd, const std::string& path, const std::string& text)
{
    if (fd < 0)
        return errno;
    int err = FileSystem().WriteAll(fd, text, path);
    if (err == 0)
        err = FileSystem().Flush(fd, path);
    if (close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

// Writes the journal of `journal` at `path`, in the opened folder `at`, and
// makes its name durable; 0 or the error; `journal.id` then names the file.
// A new one never takes the place of a file there (EEXIST): another save's
// journal stays. Our own is replaced by a rename (FAT through FUSE cannot
// write into a file that exists), so that it never goes missing.
int WriteJournal(int at, const std::string& path, Journal& journal, bool replace = false)
{
    const std::string folder = FolderOf(path);
    const std::string leaf = LeafOf(path);
    std::string text = std::string(kJournalHeader) + "\n";
    text += "prozess\t" + std::to_string(journal.pid) + "\t" + journal.boot + "\n";
    for (const JournalFile& f : journal.files) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(f.hash));
        text += std::string("datei\t") + (f.hasOld ? "1" : "0") + "\t" + std::to_string(f.size) + "\t" + hash + "\t" +
                ForJournal(f.target, folder) + "\t" + ForJournal(f.temp, folder) + "\n";
    }
    text += "ende\n";
    for (std::size_t i = 0; i < journal.files.size(); ++i)
        if (!journal.files[i].backup.empty())
            text += "kopie\t" + std::to_string(i) + "\t" + ForJournal(journal.files[i].backup, folder) + "\n";
    auto idOf = [&journal](int fd) {
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0)
            journal.id = FileId{st.st_dev, st.st_ino};
    };
    if (!replace) {
        const int fd = openat(at, leaf.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd < 0)
            return errno;
        idOf(fd);
        if (const int err = WriteFlushed(fd, path, text); err != 0) {
            unlinkat(at, leaf.c_str(), 0);
            return err;
        }
    } else {
        if (!StillTheFileAt(at, leaf, journal.id))
            return EEXIST;
        std::string temp;
        const int fd = MakeTemporaryAt(at, leaf, temp);
        if (fd < 0)
            return errno;
        idOf(fd);
        int err = WriteFlushed(fd, Beside(path, temp), text);
        if (err == 0)
            err = FileSystem().RenameAt(at, temp, leaf, path);
        if (err != 0) {
            unlinkat(at, temp.c_str(), 0);
            return err;
        }
    }
    SyncFolderAt(at, folder);
    return 0;
}

bool AllOf(std::string_view text, int (*test)(int));

// A journal is never larger than this: a save of thousands of files with
// long names stays far below it.
constexpr off_t kMostJournalBytes = 1 << 20;

// What was found at a journal's name.
enum class JournalFound {
    None,   // nothing
    CutOff, // ours, cut off while being written: no file of its save was renamed yet
    Whole,  // ours and complete; its names still to be checked (JournalNamesProblem)
    Refused // not acted on; `why` says why
};

// What a medium keeps, found out once per folder while one journal is looked at.
class MediumLook {
public:
    // `at`: the folder opened, where the probe is made.
    const MediumTraits& In(const std::string& folder, int at)
    {
        auto it = m_seen.find(folder);
        if (it == m_seen.end())
            it = m_seen.emplace(folder, ProbeMediumAt(at, folder)).first;
        return it->second;
    }

private:
    std::map<std::string, MediumTraits> m_seen;
};

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the file `st` shows at `path` (in the opened folder `at`) is none this
// user's save left there: empty for a regular file with one name that
// belongs to this user (where `othersMayWrite` is false also: that no other
// user may write). On a medium that keeps no owners or permissions what it
// shows for every file is no reason. `fd`: the file, opened, whose extended
// ACL is read (-1 where `othersMayWrite`).
std::string NotOwnFileReason(const struct stat& st, int fd, const std::string& path, bool othersMayWrite,
                             MediumLook& medium, int at)
{
    if (S_ISLNK(st.st_mode))
        return "eine symbolische Verknüpfung ist"_cp;
    if (!S_ISREG(st.st_mode))
        return "keine gewöhnliche Datei ist"_cp;
    if (st.st_nlink != 1)
        return "weitere Namen hat (harte Verknüpfung)"_cp;
    if (st.st_uid != geteuid() && medium.In(FolderOf(path), at).owners)
        return "einem anderen Benutzer gehört"_cp;
    if (othersMayWrite)
        return {};
    // The group's members are looked up only where it matters.
    const bool othersWrite = OthersMayWrite(fd, path, st, geteuid());
    if (othersWrite && medium.In(FolderOf(path), at).modes)
        return "auch von anderen Benutzern beschrieben werden kann (Rechte " + ModeText(st.st_mode) + ")";
    return {};
}

bool AllDigits(const std::string& text, std::size_t most)
{
    return !text.empty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the journal at `path`, in the opened folder `at`: only a regular
// file of this user that no other user may write, of bounded size, opened
// without following a link or waiting on a pipe or device. Every line must
// be one a commit writes.
JournalFound ReadJournal(int at, const std::string& path, Journal& journal, std::string& why, MediumLook& medium)
{
    const int fd = openat(at, LeafOf(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return JournalFound::None;
        why = err == ELOOP ? "eine symbolische Verknüpfung ist"_cp
                           : "sich nicht lesen lässt ("_cp + FileErrorText(err) + ")";
        return JournalFound::Refused;
    }
    struct stat st {};
    if (const int err = FileSystem().FileStat(fd, path, st); err != 0) {
        close(fd);
        why = "sich nicht lesen lässt ("_cp + FileErrorText(err) + ")";
        return JournalFound::Refused;
    }
    journal.id = FileId{st.st_dev, st.st_ino};
    why = NotOwnFileReason(st, fd, path, false, medium, at);
    if (why.empty() && st.st_size > kMostJournalBytes)
        why = "zu groß ist ("_cp + std::to_string(st.st_size) + " Bytes)";
    std::string text;
    if (why.empty()) {
        // Never more than the bound, should the file grow meanwhile.
        text.resize(static_cast<std::size_t>(std::min(st.st_size, kMostJournalBytes)) + 1);
        std::size_t got = 0;
        for (ssize_t n; got < text.size(); got += static_cast<std::size_t>(n)) {
            n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) {
                n = 0;
                continue;
            }
            if (n < 0) {
                why = "sich nicht lesen lässt ("_cp + FileErrorText(errno) + ")";
                break;
            }
            if (n == 0)
                break;
        }
        text.resize(got);
        if (why.empty() && got > static_cast<std::size_t>(kMostJournalBytes))
            why = "zu groß ist"_cp;
    }
    close(fd);
    if (!why.empty())
        return JournalFound::Refused;

    // Written in one go and flushed before the first rename: a journal cut
    // off while being written is a beginning of one, its last line unended.
    const std::string header = std::string(kJournalHeader) + "\n";
    if (text.size() < header.size()) {
        if (header.compare(0, text.size(), text) == 0)
            return JournalFound::CutOff;
        why = "kein Journal dieses Programms ist";
        return JournalFound::Refused;
    }
    if (text.compare(0, header.size(), header) != 0) {
        why = "kein Journal dieses Programms ist";
        return JournalFound::Refused;
    }
    const std::string folder = FolderOf(path);
    bool complete = false;
    std::vector<char> copied;
    std::size_t lineNumber = 1;
    auto broken = [&] {
        why = "beschädigt ist (Zeile "_cp + std::to_string(lineNumber) + ")";
        return JournalFound::Refused;
    };
    for (std::size_t from = header.size(), end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        ++lineNumber;
        const std::vector<std::string> f = Fields(text.substr(from, end - from));
        if (f[0] == "prozess" && f.size() == 3 && journal.pid == 0 && journal.files.empty()) {
            if (!AllDigits(f[1], 9) || f[2].empty() || f[2].size() > 64)
                return broken();
            journal.pid = std::stol(f[1]);
            journal.boot = f[2];
            if (journal.pid <= 0)
                return broken();
        } else if (f[0] == "datei" && f.size() == 6 && journal.pid > 0 && !complete) {
            JournalFile file;
            if ((f[1] != "0" && f[1] != "1") || !AllDigits(f[2], 19) || f[3].size() != 16 ||
                !std::all_of(f[3].begin(), f[3].end(),
                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }) ||
                !FromJournal(f[4], folder, file.target) || !FromJournal(f[5], folder, file.temp))
                return broken();
            file.hasOld = f[1] == "1";
            file.size = std::stoull(f[2]);
            file.hash = std::stoull(f[3], nullptr, 16);
            journal.files.push_back(std::move(file));
        } else if (f[0] == "ende" && f.size() == 1 && !complete && !journal.files.empty()) {
            complete = true;
            copied.assign(journal.files.size(), 0);
        } else if (f[0] == "kopie" && f.size() == 3 && complete) {
            if (!AllDigits(f[1], 9))
                return broken();
            const std::size_t index = std::stoul(f[1]);
            if (index >= journal.files.size() || copied[index] != 0 || !journal.files[index].hasOld ||
                !FromJournal(f[2], folder, journal.files[index].backup))
                return broken();
            copied[index] = 1;
        } else {
            return broken();
        }
    }
    return complete ? JournalFound::Whole : JournalFound::CutOff;
}

// `path` made absolute (against the working folder) and free of "." and
// ".." steps and doubled separators.
std::string Absolute(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    std::string text = (error ? std::filesystem::path(path) : whole).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Whether `path` is absolute with no empty, "." or ".." step.
bool IsPlainAbsolute(const std::string& path)
{
    if (path.size() < 2 || path.front() != '/' || path.back() == '/' || path.size() > 4096)
        return false;
    for (std::size_t from = 1; from <= path.size();) {
        std::size_t end = path.find('/', from);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view step(path.data() + from, end - from);
        if (step.empty() || step == "." || step == "..")
            return false;
        from = end + 1;
    }
    return true;
}

// Whether `name` is a temporary of `target` made by process `pid`:
// target + kTempMarker + pid + "-" + six letters or digits (MakeTemporary).
bool IsTemporaryOf(const std::string& name, const std::string& target, long pid)
{
    const std::string lead = target + std::string(kTempMarker) + std::to_string(pid) + "-";
    return name.size() == lead.size() + 6 && name.compare(0, lead.size(), lead) == 0 &&
           AllOf(std::string_view(name).substr(lead.size()), std::isalnum);
}

// Opens the folder `folder` below the opened folder `base` (whose path
// `folder` begins with) step by step, never through a link, and adds every
// step to `folders`; gives its index. A step that is no folder (a link, a
// file) goes to `bad` (kNone given); a missing one is added as missing.
std::size_t OpenBelow(OpenedFolders& folders, std::size_t base, const std::string& folder, std::string& bad)
{
    if (const std::size_t known = folders.Find(folder); known != OpenedFolders::kNone)
        return known;
    const std::string parentPath = FolderOf(folder);
    const std::size_t parent = parentPath.size() < folders.Path(base).size() || parentPath == folder
                                   ? base
                                   : OpenBelow(folders, base, parentPath, bad);
    if (parent == OpenedFolders::kNone)
        return parent;
    int err = 0;
    const int at = folders.Fd(parent, err);
    if (at < 0)
        return folders.Add(folder, -1, err);
    const int fd = OpenStepAt(at, LeafOf(folder));
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        bad = folder;
        return OpenedFolders::kNone;
    }
    return folders.Add(folder, fd, fd < 0 ? errno : 0);
}

// Why the names in `journal`, found beside `first`, are not the ones a save
// of this set-up gives; empty when they are. `otherSet` is set when the
// journal is another set-up's (its first file is not `first`). The folder
// of each file is opened into `folders` (the first file's already there),
// its index in `where`: from where the set's names begin, every step below
// without following a link.
std::string JournalNamesProblem(const Journal& journal, const std::string& first, const SaveSetNames& names,
                                bool& otherSet, MediumLook& medium, OpenedFolders& opened,
                                std::vector<std::size_t>& where)
{
    otherSet = journal.files.front().target != first;
    if (otherSet)
        return "zum Speichern von " + Utf8ToCp1252(journal.files.front().target) + " gehört"_cp;
    std::set<std::string> exact;
    for (const std::string& file : names.files) {
        if (file.empty())
            continue;
        exact.insert(Absolute(file));
        std::string target;
        if (std::string why; ResolveLink(file, target, why))
            exact.insert(Absolute(target));
    }
    std::vector<std::string> folders;
    for (const std::string& folder : names.folders)
        if (!folder.empty())
            folders.push_back(Absolute(folder));
    if (names.folders.empty())
        folders.push_back(FolderOf(first));
    std::set<std::string> seen;
    where.clear();
    for (const JournalFile& f : journal.files) {
        const auto name = [&f] { return Utf8ToCp1252(f.target); }; // needed only for a refusal
        if (!IsPlainAbsolute(f.target))
            return "die Datei " + name() + " nennt, die nicht zu dieser Einrichtung gehört"_cp;
        if (!seen.insert(f.target).second)
            return "die Datei " + name() + " zweimal nennt";
        // Below which folder the name lies; its steps there must be real folders.
        std::string base;
        bool member = f.target == first || exact.count(f.target) != 0;
        for (std::size_t i = 0; !member && i < folders.size(); ++i) {
            const std::string lead = folders[i] == "/" ? "/" : folders[i] + "/";
            if (f.target.compare(0, lead.size(), lead) != 0)
                continue;
            if (!names.inFolder || names.inFolder(std::string_view(f.target).substr(lead.size()))) {
                member = true;
                base = lead;
            }
        }
        if (!member)
            return "die Datei " + name() + " nennt, die nicht zu dieser Einrichtung gehört"_cp;
        const std::string folder = FolderOf(f.target);
        std::size_t in = opened.Find(folder);
        if (in == OpenedFolders::kNone && base.empty()) {
            in = opened.Open(folder);
        } else if (in == OpenedFolders::kNone) {
            std::string bad;
            const std::string start = base.size() > 1 ? base.substr(0, base.size() - 1) : base;
            in = OpenBelow(opened, opened.Open(start), folder, bad);
            if (in == OpenedFolders::kNone)
                return "auf dem Weg zu " + name() + " " + Utf8ToCp1252(bad) + " nennt, das kein Ordner ist";
        }
        where.push_back(in);
        int err = 0;
        const int at = opened.Fd(in, err);
        struct stat st {};
        if (at >= 0 && fstatat(at, LeafOf(f.target).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
            return "die Datei " + name() + " nennt, die keine gewöhnliche Datei ist"_cp;
        for (const std::string* temp : {&f.temp, &f.backup}) {
            if (temp->empty())
                continue;
            if (!IsTemporaryOf(*temp, f.target, journal.pid) || (temp == &f.backup && f.backup == f.temp))
                return "für "_cp + name() + " die Datei " + Utf8ToCp1252(*temp) +
                       " nennt, die keine temporäre Datei dieses Speicherns ist"_cp;
            if (at >= 0 && fstatat(at, LeafOf(*temp).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (std::string why = NotOwnFileReason(st, -1, *temp, true, medium, at); !why.empty())
                    return "die temporäre Datei "_cp + Utf8ToCp1252(*temp) + " nennt, die " + why;
            }
        }
    }
    return {};
}

// Whether the process that wrote a journal has ended (in this boot or an earlier one).
bool WriterEnded(const Journal& journal)
{
    if (journal.boot != BootId())
        return true;
    if (journal.pid == static_cast<long>(getpid()))
        return false;
    return kill(static_cast<pid_t>(journal.pid), 0) != 0 && errno == ESRCH;
}

// Keeps the old content of `target`, left in the temporary `backup`, under a
// name the clean-up of temporaries leaves alone (target + kKeptMarker + the
// temporary's process id and characters); both lie in the opened folder
// `at`. Gives that name's path, or empty. A copy where renaming is what fails.
std::string KeepOldContentAt(int at, const std::string& backup, const std::string& target)
{
    const std::string tempPrefix = target + std::string(kTempMarker);
    const std::string tail =
        backup.compare(0, tempPrefix.size(), tempPrefix) == 0 ? backup.substr(tempPrefix.size()) : "0-000000";
    const std::string kept = target + std::string(kKeptMarker) + tail;
    const std::string keptName = LeafOf(kept);
    if (ExistsAt(at, keptName))
        return {};
    if (FileSystem().RenameAt(at, LeafOf(backup), keptName, kept) == 0)
        return kept;
    struct stat st {};
    std::string copy;
    if (fstatat(at, LeafOf(backup).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        CopyFileAt(at, LeafOf(backup), backup, st.st_mode & 0777, copy, &keptName) != 0)
        return {};
    unlinkat(at, LeafOf(backup).c_str(), 0);
    return kept;
}

// What a look at the set-up whose first file is `first` says while another
// program saves it.
std::string SavingElsewhereText(const std::string& first, bool saving)
{
    return "Die Einrichtung " + Utf8ToCp1252(first) + " wird gerade von einem anderen Programm gespeichert" +
           (saving ? "; es wurde keine Datei geändert. Speichern Sie erneut, wenn jenes Speichern beendet ist."_cp
                   : "; ihre Dateien gehören erst danach wieder zusammen. Öffnen Sie sie erneut, wenn jenes Speichern "
                     "beendet ist."_cp);
}

// The names of a set for a message: the first ones, and how many more.
std::string NamedFiles(const std::vector<std::string>& names)
{
    constexpr std::size_t kMostNamed = 20;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kMostNamed; ++i)
        text += "\n" + names[i];
    if (names.size() > kMostNamed)
        text += "\n... und " + std::to_string(names.size() - kMostNamed) + " weitere";
    return text;
}

// A user for a message: the name, or the number where he has none.
std::string UserText(uid_t user)
{
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(user, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && *pw.pw_name != '\0')
        return "dem Benutzer " + std::string(pw.pw_name);
    return "dem Benutzer mit der Kennung " + std::to_string(user);
}

// What a refused journal's message asks of the user: to remove the file
// where he can; in a shared folder with the sticky bit only its owner, the
// folder's owner or an administrator can, so there it names whose it is.
std::string WhoMayRemoveText(int folder, const std::string& name)
{
    struct stat file {};
    struct stat dir {};
    const uid_t self = geteuid();
    if (folder >= 0 && fstatat(folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && fstat(folder, &dir) == 0 &&
        (dir.st_mode & S_ISVTX) != 0 && file.st_uid != self && dir.st_uid != self && self != 0)
        return "Prüfen Sie die Dateien der Einrichtung. Diese Datei gehört "_cp + UserText(file.st_uid) +
               "; in diesem gemeinsamen Ordner können nur er oder ein Administrator sie entfernen."_cp;
    return "Prüfen Sie die Dateien der Einrichtung, und entfernen Sie diese Datei, wenn sie nicht von diesem Programm "
           "stammt."_cp;
}

// What a recovery says where a folder it acted in was moved meanwhile and
// something else now lies at its path.
std::string FolderMovedText(OpenedFolders& folders, std::size_t i)
{
    return "\n" + Utf8ToCp1252(folders.Path(i)) +
           " ist währenddessen durch etwas anderes ersetzt worden (von einem anderen Benutzer?); was dort umbenannt "
           "wurde, liegt jetzt in "_cp +
           Utf8ToCp1252(folders.WhereNow(i));
}

// Why acting in a folder of the journal failed: one replaced meanwhile is no
// missing one.
std::string ActErrorText(int err, OpenedFolders& folders, std::size_t i)
{
    if (err == ESTALE)
        return "der Ordner " + Utf8ToCp1252(folders.Path(i)) + " ist währenddessen ersetzt worden"_cp;
    return FileErrorText(err);
}

// Finishes or undoes the save that left the journal at `path`, beside the
// set-up's first file `first`, when its process has ended. `folders` holds
// the first file's folder, opened (index 0). `locked`: the caller holds the
// folder's lock, which a save holds until its journal is gone: its writer
// has ended whatever its process id (a new process may have the number now).
// Else (a folder that cannot be locked) its process must be gone. A journal
// this program did not write for this set-up (`names`, or any file below the
// first file's folder) is left alone, and so is every file it names. Every
// folder is opened and checked once and acted in through its descriptor.
RecoveryResult RecoverLocked(const std::string& path, const std::string& first, const SaveSetNames* names,
                             OpenedFolders& folders, bool locked, std::string* report)
{
    MediumLook medium;
    Journal journal;
    std::string why;
    int err = 0;
    const int setFolder = folders.Fd(0, err);
    auto refuse = [&](RecoveryResult result) {
        if (report != nullptr)
            *report = "Die Datei " + Utf8ToCp1252(path) +
                      " wird nicht als Journal eines unterbrochenen Speicherns benutzt, weil sie " + why +
                      ". Es wurde keine Datei umbenannt oder gelöscht. "_cp +
                      WhoMayRemoveText(folders.Fd(0, err), LeafOf(path));
        return result;
    };
    switch (setFolder < 0 ? JournalFound::None : ReadJournal(setFolder, path, journal, why, medium)) {
    case JournalFound::None:
        return RecoveryResult::None;
    case JournalFound::CutOff:
        // Cut off before its first rename: every file is as it was; its
        // temporaries go with the next clean-up.
        if (StillTheFileAt(folders.Fd(0, err), LeafOf(path), journal.id))
            unlinkat(folders.Fd(0, err), LeafOf(path).c_str(), 0);
        return RecoveryResult::None;
    case JournalFound::Refused:
        return refuse(RecoveryResult::Refused);
    case JournalFound::Whole:
        break;
    }
    bool otherSet = false;
    const SaveSetNames below;
    std::vector<std::size_t> where;
    why = JournalNamesProblem(journal, first, names != nullptr ? *names : below, otherSet, medium, folders, where);
    if (otherSet)
        return refuse(RecoveryResult::Foreign);
    if (!why.empty())
        return refuse(RecoveryResult::Refused);
    if (!locked && !WriterEnded(journal))
        return RecoveryResult::Running;
    const std::size_t n = journal.files.size();
    std::vector<char> targetNew(n), tempNew(n);
    bool finish = true;
    bool anyNew = false;
    std::set<std::size_t> acted;
    for (std::size_t i = 0; i < n; ++i) {
        const JournalFile& f = journal.files[i];
        const int at = folders.Fd(where[i], err);
        targetNew[i] = HoldsContentAt(at, LeafOf(f.target), f.size, f.hash);
        tempNew[i] = HoldsContentAt(at, LeafOf(f.temp), f.size, f.hash);
        finish = finish && (targetNew[i] || tempNew[i]);
        anyNew = anyNew || targetNew[i] || tempNew[i];
        acted.insert(where[i]);
    }
    // A save leaves every new content in its temporary before the first
    // rename: a journal none of whose contents is anywhere describes no save
    // of these files.
    if (!anyNew) {
        why = "eine Datei beschreibt, deren neuer Inhalt nirgends vorhanden ist";
        return refuse(RecoveryResult::Refused);
    }
    std::vector<std::string> listed;
    std::string problems;
    for (std::size_t i = 0; i < n; ++i) {
        const JournalFile& f = journal.files[i];
        const std::string name = Utf8ToCp1252(f.target);
        const std::string leaf = LeafOf(f.target);
        listed.push_back(name);
        int folderErr = 0;
        const int at = folders.Fd(where[i], folderErr);
        if (finish) {
            if (targetNew[i])
                continue;
            const int renameErr = at < 0 ? folderErr : FileSystem().RenameAt(at, LeafOf(f.temp), leaf, f.target);
            if (renameErr != 0)
                problems += "\n" + name + ": " + ActErrorText(renameErr, folders, where[i]) +
                            "; der neue Inhalt liegt in " + Utf8ToCp1252(f.temp);
            continue;
        }
        if (!targetNew[i] || tempNew[i])
            continue; // still (or again) the old content
        if (!f.hasOld) {
            const int unlinkErr = at < 0 ? folderErr : FileSystem().UnlinkAt(at, leaf, f.target);
            if (unlinkErr != 0 && unlinkErr != ENOENT)
                problems += "\n" + name + " ist neu angelegt und lässt sich nicht entfernen ("_cp +
                            ActErrorText(unlinkErr, folders, where[i]) + ")";
            continue;
        }
        // The old content: in the copy where one was made, else in the
        // temporary it was exchanged with.
        const std::string& old = !f.backup.empty() && ExistsAt(at, LeafOf(f.backup)) ? f.backup : f.temp;
        if (!ExistsAt(at, LeafOf(old)))
            problems += "\n" + name + " hat den neuen Inhalt; der bisherige ist nicht mehr vorhanden";
        else if (const int renameErr = FileSystem().RenameAt(at, LeafOf(old), leaf, f.target); renameErr != 0) {
            const std::string reason = ActErrorText(renameErr, folders, where[i]);
            const std::string kept = KeepOldContentAt(at, old, f.target);
            problems += "\n" + name + " hat den neuen Inhalt (" + reason + "); der bisherige liegt in " +
                        Utf8ToCp1252(kept.empty() ? old : kept);
        }
    }
    const std::vector<std::size_t> synced(acted.begin(), acted.end());
    InEachFolder(folders, synced, [&](std::size_t k, int fd) {
        if (fd >= 0)
            SyncFolderAt(fd, folders.Path(synced[k]));
    });
    // What was done went to the folders checked; one another program moved
    // away meanwhile, putting something else at its path, holds it now
    // elsewhere: said, never claimed to be in place.
    for (const std::size_t i : synced) {
        // Missing at the check: the save made its temporaries there, so
        // someone moved it meanwhile; what it holds was not looked at.
        if (folders.Missing(i))
            problems += "\n" + Utf8ToCp1252(folders.Path(i)) +
                        " war nicht da, als die Dateien geprüft wurden (von einem anderen Benutzer verschoben?); darin "
                        "wurde nichts geändert."_cp;
        else if (!folders.StillThere(i))
            problems += FolderMovedText(folders, i);
    }
    // What is left holds no content of the set: the old ones of a finished
    // save, the new ones of an undone one.
    if (problems.empty()) {
        for (std::size_t i = 0; i < n; ++i) {
            const JournalFile& f = journal.files[i];
            const int at = folders.Fd(where[i], err);
            if (at < 0)
                continue;
            unlinkat(at, LeafOf(f.temp).c_str(), 0);
            if (!f.backup.empty())
                unlinkat(at, LeafOf(f.backup).c_str(), 0);
        }
    }
    if (const int at = folders.Fd(0, err); StillTheFileAt(at, LeafOf(path), journal.id))
        unlinkat(at, LeafOf(path).c_str(), 0);
    if (report != nullptr) {
        const std::string set = Utf8ToCp1252(journal.files.front().target);
        if (!problems.empty())
            *report = "Das Speichern von " + set +
                      " wurde unterbrochen und lässt sich weder abschließen noch rückgängig machen:"_cp + problems;
        else if (finish)
            *report = "Das Speichern von " + set +
                      " wurde unterbrochen; es ist jetzt abgeschlossen. Diese Dateien haben den neuen Inhalt:"_cp +
                      NamedFiles(listed);
        else
            *report = "Das Speichern von " + set +
                      " wurde unterbrochen und ist jetzt rückgängig gemacht (nicht alle neuen Dateien waren erhalten). "
                      "Diese Dateien haben wieder den bisherigen Inhalt:"_cp +
                      NamedFiles(listed);
    }
    if (!problems.empty())
        return RecoveryResult::Failed;
    return finish ? RecoveryResult::Finished : RecoveryResult::Undone;
}

bool AllOf(std::string_view text, int (*test)(int))
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// Whether a temporary's name (what follows target + marker) says that no
// running save owns it: "<pid>-XXXXXX" of a process that has ended, or the
// bare "XXXXXX" of an older version of this program.
bool Abandoned(std::string_view tail)
{
    if (tail.size() == 6)
        return AllOf(tail, std::isalnum);
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || dash > 9 || tail.size() != dash + 7 ||
        !AllOf(tail.substr(0, dash), std::isdigit) || !AllOf(tail.substr(dash + 1), std::isalnum))
        return false;
    const pid_t owner = static_cast<pid_t>(std::stol(std::string(tail.substr(0, dash))));
    // Another save of the same files, in this or another program, may be
    // between writing its temporaries and putting them in place.
    return owner > 0 && kill(owner, 0) != 0 && errno == ESRCH;
}

// Removes what an interrupted save of the file `targetName` in the opened
// folder `at` left: regular files of ours named after the target and the
// marker whose save no longer runs.
void RemoveStaleTemporariesAt(int at, const std::string& targetName)
{
    const std::string prefix = targetName + std::string(kTempMarker);
    // A descriptor of its own: the listing moves its position.
    const int listing = at < 0 ? -1 : openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0)
            close(listing);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix ||
            !Abandoned(name.substr(prefix.size())))
            continue;
        struct stat st {};
        if (fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlinkat(at, entry->d_name, 0);
    }
    closedir(dir);
}

// Why putting `temp` in place at `target` in the opened folder `at` failed:
// a temporary that has gone is no missing folder (another program may have
// removed it).
std::string PutInPlaceErrorText(int at, const std::string& temp, const std::string& target, int err)
{
    struct stat st {};
    if (err == ENOENT && at >= 0 && fstatat(at, LeafOf(temp).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        fstat(at, &st) == 0 && st.st_nlink > 0)
        return "die temporäre Datei "_cp + Utf8ToCp1252(temp) +
               " ist verschwunden (von einem anderen Programm entfernt?)";
    if (err == ENOENT)
        return "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " existiert nicht";
    if (err == ESTALE)
        return "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " ist währenddessen ersetzt worden"_cp;
    return FileErrorText(err);
}

} // namespace

std::string FileErrorText(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return "keine Schreibberechtigung";
    case ENOSPC:
    case EDQUOT:
        return "der Datenträger ist voll"_cp;
    case EROFS:
        return "das Dateisystem ist schreibgeschützt"_cp;
    case ENOENT:
        return "der Ordner existiert nicht";
    case ENOTDIR:
        return "ein Teil des Pfades ist kein Ordner";
    case EISDIR:
        return "der Name gehört einem Ordner"_cp;
    case ENAMETOOLONG:
        return "der Name ist zu lang";
    case ELOOP:
        return "symbolische Verknüpfungen zeigen im Kreis"_cp;
    case EFBIG:
        return "die Datei ist zu groß"_cp;
    case EIO:
        return "Ein-/Ausgabefehler des Datenträgers"_cp;
    case EMFILE:
    case ENFILE:
        return "zu viele offene Dateien";
    case ENOMEM:
        return "zu wenig Arbeitsspeicher";
    case EBUSY:
    case ETXTBSY:
        return "die Datei ist in Benutzung";
    case EXDEV:
        return "die Datei liegt auf einem anderen Dateisystem";
    default:
        return "Systemfehler " + std::to_string(err) + " (" + std::strerror(err) + ")";
    }
}

bool LinkFollowAllowed(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower)
{
    return TrustedOwner(linkOwner, follower) && TrustedOwner(folderOwner, follower) &&
           (folderMode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MayFollowLink(const std::string& path, std::string* error)
{
    struct stat link {};
    if (FileSystem().Stat(path, link, false) != 0 || !S_ISLNK(link.st_mode))
        return true;
    const std::string folderPath = FolderOf(path);
    const int folderFd = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat folder {};
    if (folderFd < 0 || fstat(folderFd, &folder) != 0) {
        if (folderFd >= 0)
            close(folderFd);
        return true; // what comes next fails on its own
    }
    std::string refusal = LinkRefusal(path, link.st_uid, folderFd, folderPath, folder, geteuid());
    close(folderFd);
    if (refusal.empty())
        return true;
    if (error != nullptr)
        *error = std::move(refusal);
    return false;
}

bool IsPrivateGroupOf(gid_t group, uid_t user)
{
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(user, &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr || pw.pw_gid != group)
        return false;
    const std::string name = pw.pw_name;
    std::vector<char> groupBuffer(65536);
    struct group gr {};
    struct group* groupFound = nullptr;
    if (getgrgid_r(group, &gr, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 || groupFound == nullptr)
        return false;
    for (char** member = gr.gr_mem; *member != nullptr; ++member)
        if (name != *member)
            return false;
    // Nobody else may have it as their login group either. The user list is
    // walked under a lock: getpwent keeps its place in one shared state.
    static std::mutex walking;
    const std::lock_guard<std::mutex> hold(walking);
    bool alone = true;
    setpwent();
    while (const passwd* other = getpwent()) {
        if (other->pw_gid == group && other->pw_uid != user) {
            alone = false;
            break;
        }
    }
    endpwent();
    return alone;
}

std::string OwnFolderProblem(const std::string& path, std::string_view label)
{
    const std::string named = std::string(label) + " " + Utf8ToCp1252(path);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return named + " kann nicht angelegt werden (" + FileErrorText(errno) + ").";
    if (S_ISLNK(st.st_mode))
        return named + " ist ein symbolischer Link; er wird nicht benutzt.";
    if (!S_ISDIR(st.st_mode))
        return named + " ist kein Ordner.";
    if (const int err = FileSystem().Stat(path, st, false); err != 0)
        return named + " kann nicht angelegt werden (" + FileErrorText(err) + ").";
    const bool foreign = st.st_uid != geteuid();
    // Group write is others' write unless the group is the user's own
    // private one (a folder made by hand under umask 002 is 0775); an
    // extended ACL's entries count as they grant.
    const std::string othersDetail = OthersWriteDetail(-1, path, st, geteuid());
    const bool othersWrite = !othersDetail.empty();
    // A medium that keeps no owners or no permissions shows the mount's for
    // every folder: nobody could have prepared them, and nothing would change
    // them. Refused there is only a link.
    const MediumTraits medium = foreign || othersWrite ? ProbeMedium(path) : MediumTraits{};
    if (foreign && (!medium.known || medium.owners))
        return named + " gehört einem anderen Benutzer; er wird nicht benutzt."_cp;
    // Others who may write into it could plant files or links there just as well.
    if (othersWrite && (!medium.known || medium.modes)) {
        const bool byAcl = othersDetail.rfind("Zugriffsliste", 0) == 0;
        return named + " kann auch von anderen Benutzern beschrieben werden (" + othersDetail +
               "); er wird nicht benutzt. Entziehen Sie den anderen das Schreibrecht (" +
               (byAcl ? "setfacl -b" : "chmod go-w") + ").";
    }
    return {};
}

std::string MakeOwnFolder(const std::string& path, std::string_view label)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0)
        return OwnFolderProblem(path, label);
    if (mkdir(path.c_str(), 0755) != 0) {
        if (errno == EEXIST)
            return OwnFolderProblem(path, label);
        return std::string(label) + " " + Utf8ToCp1252(path) + " kann nicht angelegt werden (" + FileErrorText(errno) +
               ").";
    }
    std::string problem = OwnFolderProblem(path, label);
    // Made just now and refused: a refused save leaves no empty folder behind.
    if (!problem.empty())
        rmdir(path.c_str());
    return problem;
}

AtomicFileBatch::AtomicFileBatch() : m_folders(std::make_unique<OpenedFolders>()), m_outer(t_batch)
{
    t_batch = this;
}

AtomicFileBatch::~AtomicFileBatch()
{
    Discard();
    t_batch = m_outer;
}

bool AtomicFileBatch::HasRoomForOpenFile() const
{
    // A save of hundreds of files must not run out of descriptors: beyond
    // this many, a file is flushed as it is written.
    // The folders' descriptors count as well.
    constexpr std::size_t kMostOpen = 128;
    return m_openFiles + m_folders->OpenCount() < kMostOpen;
}

void AtomicFileBatch::Stage(const std::string& target, const std::string& temp, std::size_t folder, int fd,
                            std::string_view bytes)
{
    const uint64_t size = bytes.size();
    const uint64_t hash = HashBytes(bytes);
    for (Staged& s : m_staged) {
        if (s.target == target) {
            if (s.fd >= 0) {
                close(s.fd);
                --m_openFiles;
            }
            if (int err = 0, at = m_folders->Fd(s.folder, err); at >= 0)
                unlinkat(at, LeafOf(s.temp).c_str(), 0);
            s.temp = temp;
            s.folder = folder;
            s.fd = fd;
            s.size = size;
            s.hash = hash;
            m_openFiles += fd >= 0 ? 1 : 0;
            return;
        }
    }
    m_staged.push_back(Staged{target, temp, folder, fd, size, hash});
    m_openFiles += fd >= 0 ? 1 : 0;
}

void AtomicFileBatch::Discard()
{
    for (const Staged& s : m_staged) {
        if (s.fd >= 0)
            close(s.fd);
        if (int err = 0, at = m_folders->Fd(s.folder, err); at >= 0)
            unlinkat(at, LeafOf(s.temp).c_str(), 0);
    }
    m_staged.clear();
    m_openFiles = 0;
}

std::string AtomicFileBatch::ReplacedFolderText(OpenedFolders& folders) const
{
    std::set<std::size_t> looked;
    for (const Staged& s : m_staged) {
        if (looked.insert(s.folder).second && !folders.StillThere(s.folder))
            return Utf8ToCp1252(s.target) + ": " + PutInPlaceErrorText(-1, s.temp, s.target, ESTALE);
    }
    return {};
}

bool AtomicFileBatch::Commit(std::string* error)
{
    m_oldFilesKept = true;
    if (m_staged.empty())
        return true;
    // Every new content is on the disk before the first file is replaced: a
    // file that cannot be flushed fails the save while no file has changed.
    // Each through the descriptor that wrote it, so that a failed write-back
    // is reported to us.
    std::vector<int> flushErrors(m_staged.size(), 0);
    SideBySide(m_staged.size(), [&](std::size_t i) {
        Staged& s = m_staged[i];
        if (s.fd < 0)
            return;
        flushErrors[i] = FileSystem().Flush(s.fd, s.target);
        if (close(s.fd) != 0 && flushErrors[i] == 0)
            flushErrors[i] = errno;
        s.fd = -1;
    });
    m_openFiles = 0;
    OpenedFolders& folders = *m_folders;
    for (std::size_t i = 0; i < m_staged.size(); ++i) {
        if (flushErrors[i] != 0) {
            int err = 0;
            if (error != nullptr)
                *error = Utf8ToCp1252(m_staged[i].target) + ": " +
                         PutInPlaceErrorText(folders.Fd(m_staged[i].folder, err), m_staged[i].temp, m_staged[i].target,
                                             flushErrors[i]);
            Discard();
            return false;
        }
    }
    // The journal holds whole names: the next look may come from another
    // working folder.
    for (Staged& s : m_staged) {
        s.target = Absolute(s.target);
        s.temp = Absolute(s.temp);
    }
    const std::size_t count = m_staged.size();
    const std::string journalPath = JournalPathFor(m_staged.front().target);
    const std::size_t setFolder = m_staged.front().folder;
    int folderErr = 0;
    const FolderLock lock(folders.Fd(setFolder, folderErr));
    if (lock.busy) {
        if (error != nullptr)
            *error = SavingElsewhereText(m_staged.front().target, true);
        Discard();
        return false;
    }
    // A save of this set that was cut off earlier is finished or undone
    // first: its temporaries hold half of its files, and the clean-up after
    // this save would remove them. One that cannot be (a journal this
    // program did not write, a recovery that failed) stops this save before
    // anything changes: the user must learn what lies where.
    if (int at = folders.Fd(setFolder, folderErr); ExistsAt(at, LeafOf(journalPath))) {
        std::optional<SaveSetNames> names;
        if (m_names)
            names = m_names();
        OpenedFolders recovering;
        at = folders.Fd(setFolder, folderErr);
        recovering.Add(FolderOf(m_staged.front().target), at < 0 ? -1 : fcntl(at, F_DUPFD_CLOEXEC, 0));
        std::string report;
        const RecoveryResult earlier = RecoverLocked(journalPath, m_staged.front().target, names ? &*names : nullptr,
                                                     recovering, lock.fd >= 0, &report);
        if (earlier == RecoveryResult::Running)
            report = SavingElsewhereText(m_staged.front().target, true);
        if (earlier == RecoveryResult::Refused || earlier == RecoveryResult::Foreign ||
            earlier == RecoveryResult::Failed || earlier == RecoveryResult::Running) {
            if (error != nullptr)
                *error = report;
            Discard();
            return false;
        }
    }

    // A folder another program replaced since the files were written into it
    // (moved away, something else put at its name) gets none of them.
    if (const std::string replaced = ReplacedFolderText(folders); !replaced.empty()) {
        if (error != nullptr)
            *error = replaced;
        Discard();
        return false;
    }

    // Each old file is kept under a name of its own until every file is in
    // place, so that a failed one lets the ones before it be put back: by
    // exchanging names where the file system can (the target never goes
    // missing, no hard link needed), else in a copy. Every name is acted on
    // in the folder the file was written into, through its descriptor.
    Journal journal{static_cast<long>(getpid()), BootId(), {}, {}};
    std::vector<mode_t> oldModes(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const Staged& s = m_staged[i];
        struct stat st {};
        const int at = folders.Fd(s.folder, folderErr);
        const bool hasOld =
            at >= 0 && fstatat(at, LeafOf(s.target).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        if (hasOld && FileSystem().StatAt(at, LeafOf(s.target), s.target, st) == 0)
            oldModes[i] = st.st_mode & 0777;
        journal.files.push_back(JournalFile{s.target, s.temp, {}, hasOld, s.size, s.hash});
    }
    std::vector<std::string> backups(count);
    // FAT, exFAT and many shares: neither exchange nor hard links. Copies of
    // the old files from `from` on; 0, or the error (then `failed` names the file).
    std::size_t failed = 0;
    auto copyOldFiles = [&](std::size_t from) {
        for (std::size_t i = from; i < count; ++i) {
            if (!journal.files[i].hasOld)
                continue;
            const Staged& s = m_staged[i];
            std::string copy;
            const int at = folders.Fd(s.folder, folderErr);
            const int err = at < 0 ? folderErr : CopyFileAt(at, LeafOf(s.target), s.target, oldModes[i], copy);
            if (err != 0) {
                failed = i;
                return err;
            }
            backups[i] = Beside(s.target, copy);
            journal.files[i].backup = backups[i];
        }
        return 0;
    };
    // Removes the copies made (no file has changed).
    auto removeCopies = [&] {
        for (std::size_t i = 0; i < count; ++i)
            if (!backups[i].empty())
                if (const int at = folders.Fd(m_staged[i].folder, folderErr); at >= 0)
                    unlinkat(at, LeafOf(backups[i]).c_str(), 0);
    };
    bool exchange = FileSystem().MayExchange(FolderOf(m_staged.front().target));
    bool journalReplaced = false;
    int err = exchange ? 0 : copyOldFiles(0);
    std::string failedName = err != 0 ? m_staged[failed].target : journalPath;
    if (err == 0) {
        const int at = folders.Fd(setFolder, folderErr);
        err = at < 0 ? folderErr : WriteJournal(at, journalPath, journal);
    }
    std::size_t done = 0;
    if (err != 0) {
        // No file has changed.
        if (error != nullptr)
            *error = Utf8ToCp1252(failedName) + ": " + FileErrorText(err);
        removeCopies();
        Discard();
        return false;
    }
    for (; done < count; ++done) {
        const Staged& s = m_staged[done];
        const int at = folders.Fd(s.folder, folderErr);
        err = at < 0 ? folderErr : 0;
        if (err == 0 && exchange && journal.files[done].hasOld) {
            if (const int exchangeErr = FileSystem().ExchangeAt(at, LeafOf(s.temp), LeafOf(s.target), s.target);
                exchangeErr == 0) {
                backups[done] = s.temp;
            } else if (!CannotExchange(exchangeErr)) {
                err = exchangeErr;
            } else {
                // Found out only now: the copies of this file and the ones
                // after it join the journal before this file is replaced.
                exchange = false;
                err = copyOldFiles(done);
                if (err == 0) {
                    const int setAt = folders.Fd(setFolder, folderErr);
                    err = setAt < 0 ? folderErr : WriteJournal(setAt, journalPath, journal, true);
                }
                journalReplaced = true;
            }
        }
        if (err == 0 && backups[done] != s.temp) {
            const int renameAt = folders.Fd(s.folder, folderErr);
            err =
                renameAt < 0 ? folderErr : FileSystem().RenameAt(renameAt, LeafOf(s.temp), LeafOf(s.target), s.target);
        }
        if (err != 0)
            break;
    }
    std::vector<std::size_t> touched;
    for (std::size_t i = 0; i < done; ++i)
        touched.push_back(m_staged[i].folder);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    const auto syncTouched = [&] {
        InEachFolder(folders, touched, [&](std::size_t k, int fd) {
            if (fd >= 0)
                SyncFolderAt(fd, folders.Path(touched[k]));
        });
    };
    const auto removeJournal = [&] {
        if (const int at = folders.Fd(setFolder, folderErr); StillTheFileAt(at, LeafOf(journalPath), journal.id))
            unlinkat(at, LeafOf(journalPath).c_str(), 0);
    };
    if (err == 0) {
        syncTouched();
        removeJournal();
        if (journalReplaced)
            RemoveStaleTemporariesAt(folders.Fd(setFolder, folderErr), LeafOf(journalPath));
        std::vector<std::size_t> each(count);
        for (std::size_t i = 0; i < count; ++i)
            each[i] = m_staged[i].folder;
        InEachFolder(folders, each, [&](std::size_t i, int fd) {
            if (fd < 0)
                return;
            if (!backups[i].empty())
                unlinkat(fd, LeafOf(backups[i]).c_str(), 0);
            RemoveStaleTemporariesAt(fd, LeafOf(m_staged[i].target));
        });
        m_staged.clear();
        return true;
    }
    std::string text = Utf8ToCp1252(m_staged[done].target) + ": " +
                       PutInPlaceErrorText(folders.Fd(m_staged[done].folder, folderErr), m_staged[done].temp,
                                           m_staged[done].target, err);
    // Back in the reverse order; every step is checked, and what could not
    // be put back is named with where its old content is, under a name no
    // clean-up removes.
    std::string notBack;
    for (std::size_t i = done; i-- > 0;) {
        const Staged& s = m_staged[i];
        const std::string name = Utf8ToCp1252(s.target);
        const int at = folders.Fd(s.folder, folderErr);
        if (!backups[i].empty()) {
            const int restoreErr =
                at < 0 ? folderErr : FileSystem().RenameAt(at, LeafOf(backups[i]), LeafOf(s.target), s.target);
            if (restoreErr != 0) {
                const std::string kept = at < 0 ? std::string() : KeepOldContentAt(at, backups[i], s.target);
                notBack += "\n" + name + " hat den neuen Inhalt (" + FileErrorText(restoreErr) +
                           "); der bisherige liegt in " + Utf8ToCp1252(kept.empty() ? backups[i] : kept);
            }
        } else if (const int unlinkErr = at < 0 ? folderErr : FileSystem().UnlinkAt(at, LeafOf(s.target), s.target);
                   unlinkErr != 0 && unlinkErr != ENOENT) {
            notBack +=
                "\n" + name + " ist neu angelegt und lässt sich nicht entfernen ("_cp + FileErrorText(unlinkErr) + ")";
        }
    }
    syncTouched();
    for (std::size_t i = done; i < count; ++i) {
        const int at = folders.Fd(m_staged[i].folder, folderErr);
        if (at < 0)
            continue;
        unlinkat(at, LeafOf(m_staged[i].temp).c_str(), 0);
        if (!backups[i].empty() && backups[i] != m_staged[i].temp)
            unlinkat(at, LeafOf(backups[i]).c_str(), 0);
    }
    // The message says what lies where; no later look undoes it.
    removeJournal();
    m_staged.clear();
    if (!notBack.empty()) {
        m_oldFilesKept = false;
        text += "\nNicht alle bisherigen Dateien konnten wiederhergestellt werden:"_cp + notBack;
    }
    if (error != nullptr)
        *error = text;
    return false;
}

RecoveryResult RecoverInterruptedBatch(const std::string& firstFile, std::string* report,
                                       const std::function<SaveSetNames()>& names)
{
    std::string target;
    if (std::string why; firstFile.empty() || !ResolveLink(firstFile, target, why))
        return RecoveryResult::None;
    target = Absolute(target);
    const std::string journalPath = JournalPathFor(target);
    // The set-up's folder, as the user named it, is where the walk to every
    // file of the set begins.
    OpenedFolders folders;
    folders.Open(FolderOf(target));
    int err = 0;
    // A save putting its files in place holds the lock until it is done:
    // waited for (bounded); one that still holds it is named, for its files
    // do not belong together yet.
    const FolderLock lock(folders.Fd(0, err));
    RecoveryResult result = RecoveryResult::None;
    if (lock.busy) {
        result = RecoveryResult::Running;
    } else if (ExistsAt(folders.Fd(0, err), LeafOf(journalPath))) {
        std::optional<SaveSetNames> given;
        if (names)
            given = names();
        result = RecoverLocked(journalPath, target, given ? &*given : nullptr, folders, lock.fd >= 0, report);
    }
    if (result == RecoveryResult::Running && report != nullptr)
        *report = SavingElsewhereText(target, false);
    return result;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, FileAccess access,
                     LinkRule links, mode_t* modeShown)
{
    if (path.empty())
        return Fail(error, ENOENT);
    // Both rules follow only the user's own links in folders nobody else may write.
    static_cast<void>(links);
    std::string target;
    if (std::string why; !ResolveLink(path, target, why)) {
        if (error != nullptr)
            *error = why;
        return false;
    }

    // The temporary is made, and later put in place, in the folder opened
    // now: a batch keeps it open (or knows it again) until its commit.
    OpenedFolders alone;
    OpenedFolders& folders = t_batch != nullptr ? *t_batch->m_folders : alone;
    const std::size_t folder = folders.Open(t_batch != nullptr ? Absolute(FolderOf(target)) : FolderOf(target));
    int folderErr = 0;
    const int at = folders.Fd(folder, folderErr);
    const std::string targetName = LeafOf(target);
    std::string tempName;
    const int fd = at < 0 ? -1 : MakeTemporaryAt(at, targetName, tempName);
    if (fd < 0) {
        const int err = at < 0 ? folderErr : errno;
        // The user needs to know which folder is missing (a link may point elsewhere).
        if (err == ENOENT && error != nullptr) {
            *error = "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " existiert nicht";
            return false;
        }
        return Fail(error, err);
    }
    const std::string temp = Beside(target, tempName);
    auto abandon = [&](int err) {
        close(fd);
        if (int e = 0; folders.Fd(folder, e) >= 0)
            unlinkat(folders.Fd(folder, e), tempName.c_str(), 0);
        return Fail(error, err);
    };

    // mkstemp creates 0600; give the file the mode it would have had.
    struct stat st {};
    mode_t mode;
    if (access == FileAccess::OwnerOnly) {
        mode = 0600;
    } else if (FileSystem().Stat(target, st, true) == 0) {
        // Permission bits only: a set-user-ID or sticky bit is no part of the content.
        mode = st.st_mode & 0777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Where the medium keeps no permissions the file is written all the same;
    // the caller learns what it shows.
    if (const int err = FileSystem().ChangeMode(fd, target, mode); err != 0 && !MediumKeepsNoModes(err))
        return abandon(err);
    if (modeShown != nullptr)
        *modeShown = FileSystem().FileStat(fd, target, st) == 0 ? (st.st_mode & 07777) : mode;

    if (const int err = FileSystem().WriteAll(fd, bytes, target); err != 0)
        return abandon(err);
    if (t_batch != nullptr && t_batch->HasRoomForOpenFile()) {
        // The batch flushes its files side by side when it commits: waiting
        // for the disk file after file costs a save of many files far more.
        // The disk may start writing this one now.
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        t_batch->Stage(target, temp, folder, fd, bytes);
        return true;
    }
    if (const int err = FileSystem().Flush(fd, target); err != 0)
        return abandon(err);
    if (close(fd) != 0) {
        const int err = errno;
        if (int e = 0; folders.Fd(folder, e) >= 0)
            unlinkat(folders.Fd(folder, e), tempName.c_str(), 0);
        return Fail(error, err);
    }
    if (t_batch != nullptr) {
        t_batch->Stage(target, temp, folder, -1, bytes);
        return true;
    }
    if (const int err = FileSystem().RenameAt(at, tempName, targetName, target); err != 0) {
        if (error != nullptr)
            *error = PutInPlaceErrorText(at, temp, target, err);
        unlinkat(at, tempName.c_str(), 0);
        return false;
    }
    SyncFolderAt(at, FolderOf(target));
    RemoveStaleTemporariesAt(at, targetName);
    return true;
}

} // namespace platform
