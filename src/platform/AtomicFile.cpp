#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"

namespace platform {

namespace {

// A test's fault: every file whose path ends in `pathEnd` fails with `err`.
struct PathFault {
    std::atomic<int> err{0};
    std::string pathEnd;
};
PathFault g_writeFault;
PathFault g_flushFault;
PathFault g_modeFault;
// Here `err` holds the permission bits a medium without any shows, and
// `pathEnd` ends the folder it is mounted at.
PathFault g_modelessMedium;
std::atomic<int> g_renameFault{0};
std::mutex g_faultMutex;
std::string g_renameFaultPathEnd;
int g_renameFaultSkip = 0;
std::atomic<unsigned> g_folderSyncs{0};

thread_local AtomicFileBatch* t_batch = nullptr;

bool EndsWith(const std::string& path, const std::string& end)
{
    return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
}

int FaultFor(const PathFault& fault, const std::string& path)
{
    if (fault.err.load() == 0)
        return 0;
    std::lock_guard lock(g_faultMutex);
    return EndsWith(path, fault.pathEnd) ? fault.err.load() : 0;
}

void SetFault(PathFault& fault, int err, const std::string& pathEnd)
{
    std::lock_guard lock(g_faultMutex);
    fault.pathEnd = pathEnd;
    fault.err = err;
}

// Whether `path` lies on the medium of a test that shows no permissions:
// the folder it is mounted at or anything below it.
bool OnModelessMediumForTests(const std::string& path)
{
    if (g_modelessMedium.err.load() == 0)
        return false;
    std::lock_guard lock(g_faultMutex);
    const std::string& mount = g_modelessMedium.pathEnd;
    return EndsWith(path, mount) || path.find(mount + "/") != std::string::npos;
}

// stat (or lstat when `follow` is false) as the medium shows it.
int StatAsShown(const std::string& path, struct stat& st, bool follow = true)
{
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
        return errno;
    if (!S_ISLNK(st.st_mode) && OnModelessMediumForTests(path))
        st.st_mode = (st.st_mode & S_IFMT) | static_cast<mode_t>(g_modelessMedium.err.load());
    return 0;
}

// fstat of the open file `fd` (at `path`) as the medium shows it.
int FileStatAsShown(int fd, const std::string& path, struct stat& st)
{
    if (fstat(fd, &st) != 0)
        return errno;
    if (OnModelessMediumForTests(path))
        st.st_mode = (st.st_mode & S_IFMT) | static_cast<mode_t>(g_modelessMedium.err.load());
    return 0;
}

// Gives the open file `fd` (at `path`) the permission bits `mode`; 0 or the error.
int ChangeMode(int fd, const std::string& path, mode_t mode)
{
    if (const int fault = FaultFor(g_modeFault, path); fault != 0)
        return fault;
    if (OnModelessMediumForTests(path))
        return 0; // accepted and forgotten, as exFAT does
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

// Whether a failed change of permission bits only says that the medium keeps
// none (FAT through FUSE answers ENOSYS, the kernel's vfat EPERM for a mode
// it cannot hold): the file is written all the same.
bool MediumKeepsNoModes(int err)
{
    return err == ENOSYS || err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL;
}

// Flushes the file `fd` (written for `target`) to the disk; 0 or the error.
int Flush(int fd, const std::string& target)
{
    if (const int fault = FaultFor(g_flushFault, target); fault != 0)
        return fault;
    return fsync(fd) == 0 ? 0 : errno;
}

int RenameFaultFor(const std::string& path)
{
    if (g_renameFault.load() == 0)
        return 0;
    std::lock_guard lock(g_faultMutex);
    if (!EndsWith(path, g_renameFaultPathEnd))
        return 0;
    if (g_renameFaultSkip > 0) {
        --g_renameFaultSkip;
        return 0;
    }
    return g_renameFault.load();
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
// does not exist yet is followed too (realpath refuses it): its target is
// created. Gives false (ELOOP) when the links go round in a circle, and
// (EPERM) when a link the rule does not let us follow is met.
bool ResolveLink(const std::string& path, std::string& target, LinkRule links, int& err)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (links == LinkRule::Protected && !MayFollowLink(target)) {
            err = EPERM;
            return false;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(target.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size())
            return true; // changed meanwhile: write the path itself
        const std::string next(buffer.data(), static_cast<std::size_t>(n));
        target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
    }
    err = ELOOP;
    return false;
}

// A new temporary beside `target`: target + marker + our process id + "-" +
// six characters, so that another program saving the same files can tell
// whether its owner still runs. Gives the open descriptor, or -1 (errno set).
int MakeTemporary(const std::string& target, std::string& name)
{
    std::string pattern = target + std::string(kTempMarker) + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd >= 0)
        name = buffer.data();
    return fd;
}

// Makes the names a folder holds durable (renames, removals): without it a
// power loss right after a save may bring back the old names.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd); // some file systems cannot sync a folder; the renames themselves stand
    close(fd);
    ++g_folderSyncs;
}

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

std::atomic<bool> g_plainRenames{false};

// Another program saving the same set-up puts its files in place one after
// the other as well: while one batch renames, the other waits (bounded), so
// that the files in the end come from one save. Gives the descriptor that
// holds the lock, or -1 where the folder cannot be locked (then the renames
// go ahead unlocked, as before).
int LockFolder(const std::string& folder)
{
    constexpr uint64_t kMaxWaitMs = 10000;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const uint64_t start = NowMs();
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || NowMs() - start > kMaxWaitMs) {
            close(fd);
            return -1;
        }
        SleepMs(2);
    }
    return fd;
}

// Ends a LockFolder (closing the descriptor releases the lock).
struct FolderLock {
    explicit FolderLock(const std::string& folder) : fd(LockFolder(folder)) {}
    ~FolderLock()
    {
        if (fd >= 0)
            close(fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd;
};

// Copies the file at `source` to a new temporary beside it (mode `mode`,
// flushed to disk); its name goes to `copy`. 0, or why not.
int CopyFile(const std::string& source, mode_t mode, std::string& copy)
{
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    std::string name;
    const int out = MakeTemporary(source, name);
    if (out < 0) {
        const int err = errno;
        close(in);
        return err;
    }
    int err = ChangeMode(out, source, mode);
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
        for (ssize_t at = 0; at < n && err == 0;) {
            const ssize_t w = write(out, buffer.data() + at, static_cast<std::size_t>(n - at));
            if (w < 0 && errno != EINTR)
                err = errno;
            else if (w > 0)
                at += w;
        }
    }
    if (err == 0 && fsync(out) != 0)
        err = errno;
    if (close(out) != 0 && err == 0)
        err = errno;
    close(in);
    if (err != 0) {
        unlink(name.c_str());
        return err;
    }
    copy = name;
    return 0;
}

// Puts `temp` at `target` and keeps the old file (a regular one) under the
// name `backup`: by exchanging the two names where the file system can
// (the target never goes missing, no hard link needed), else by copying the
// old file first. `backup` stays empty when there was no old file.
int PutInPlace(const std::string& temp, const std::string& target, std::string& backup)
{
    backup.clear();
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (!g_plainRenames.load()) {
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            backup = temp;
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP)
            return errno;
    }
    // FAT, exFAT and many shares: neither exchange nor hard links.
    if (const int err = CopyFile(target, st.st_mode & 0777, backup); err != 0)
        return err;
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(backup.c_str());
        backup.clear();
        return err;
    }
    return 0;
}

std::string LinkRefusedText(const std::string& path)
{
    return "die symbolische Verknüpfung "_cp + Utf8ToCp1252(path) +
           " gehört einem anderen Benutzer und liegt in einem gemeinsamen Ordner; ihr wird nicht gefolgt"_cp;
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

// Removes what an interrupted save of `target` left: regular files of ours
// named after the target and the marker whose save no longer runs.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::size_t cut = target.find_last_of('/');
    const std::string folder = FolderOf(target);
    const std::string prefix = (cut == std::string::npos ? target : target.substr(cut + 1)) + std::string(kTempMarker);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix ||
            !Abandoned(name.substr(prefix.size())))
            continue;
        const std::string full = folder + "/" + std::string(name);
        struct stat st {};
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlink(full.c_str());
    }
    closedir(dir);
}

// Why putting `temp` in place at `target` failed: a temporary that has gone
// is no missing folder (another program may have removed it).
std::string PutInPlaceErrorText(const std::string& temp, const std::string& target, int err)
{
    struct stat st {};
    if (err == ENOENT && lstat(temp.c_str(), &st) != 0 && stat(FolderOf(target).c_str(), &st) == 0)
        return "die temporäre Datei "_cp + Utf8ToCp1252(temp) +
               " ist verschwunden (von einem anderen Programm entfernt?)";
    if (err == ENOENT)
        return "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " existiert nicht";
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

void SetFileWriteFaultForTests(int err, const std::string& pathEnd)
{
    SetFault(g_writeFault, err, pathEnd);
}

void SetFileFlushFaultForTests(int err, const std::string& pathEnd)
{
    SetFault(g_flushFault, err, pathEnd);
}

void SetFileRenameFaultForTests(int err, const std::string& pathEnd, int skip)
{
    std::lock_guard lock(g_faultMutex);
    g_renameFaultPathEnd = pathEnd;
    g_renameFaultSkip = skip;
    g_renameFault = err;
}

void SetFileModeFaultForTests(int err, const std::string& pathEnd)
{
    SetFault(g_modeFault, err, pathEnd);
}

void SetModelessMediumForTests(mode_t shown, const std::string& mountEnd)
{
    SetFault(g_modelessMedium, static_cast<int>(shown), mountEnd);
}

void SetPlainRenamesForTests(bool on)
{
    g_plainRenames = on;
}

unsigned FolderSyncsForTests()
{
    return g_folderSyncs.load();
}

namespace {
std::atomic<uid_t> g_linkOwnerOverride{kNoLinkOwnerOverride};
} // namespace

void SetLinkOwnerForTests(uid_t owner)
{
    g_linkOwnerOverride = owner;
}

bool LinkFollowAllowed(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower)
{
    const bool shared = (folderMode & S_ISVTX) != 0 && (folderMode & S_IWOTH) != 0;
    return !shared || linkOwner == follower || linkOwner == folderOwner;
}

bool MayFollowLink(const std::string& path, std::string* error)
{
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return true;
    struct stat folder {};
    if (stat(FolderOf(path).c_str(), &folder) != 0)
        return true; // what comes next fails on its own
    const uid_t forced = g_linkOwnerOverride;
    const uid_t owner = forced == kNoLinkOwnerOverride ? link.st_uid : forced;
    if (LinkFollowAllowed(owner, folder.st_uid, folder.st_mode, geteuid()))
        return true;
    if (error != nullptr)
        *error = LinkRefusedText(path);
    return false;
}

namespace {

// What a medium keeps of what a file is given, found out with a file of our
// own in `folder`: FAT, exFAT and shares without Unix extensions show every
// file and folder with the mount's permission bits and owner, whatever they
// were given. `known` is false when no such file can be made there.
struct MediumTraits {
    bool known = false;
    bool modes = true;
    bool owners = true;
};

MediumTraits ProbeMedium(const std::string& folder)
{
    MediumTraits traits;
    std::string name;
    const int fd = MakeTemporary(folder + "/.morvalink", name);
    if (fd < 0)
        return traits;
    struct stat st {};
    if (FileStatAsShown(fd, name, st) == 0) {
        traits.known = true;
        traits.owners = st.st_uid == geteuid();
        // Made 0600: a medium that shows more for it keeps no bits at all.
        if ((st.st_mode & 0077) != 0) {
            traits.modes = false;
        } else if (const int err = ChangeMode(fd, name, 0640); err != 0) {
            traits.modes = !MediumKeepsNoModes(err);
        } else {
            traits.modes = FileStatAsShown(fd, name, st) == 0 && (st.st_mode & 0070) == 0040;
        }
    }
    close(fd);
    unlink(name.c_str());
    return traits;
}

} // namespace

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
    if (const int err = StatAsShown(path, st, false); err != 0)
        return named + " kann nicht angelegt werden (" + FileErrorText(err) + ").";
    const bool foreign = st.st_uid != geteuid();
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // A medium that keeps no owners or no permissions shows the mount's for
    // every folder: nobody could have prepared them, and nothing would change
    // them. Refused there is only a link.
    const MediumTraits medium = foreign || othersWrite ? ProbeMedium(path) : MediumTraits{};
    if (foreign && (!medium.known || medium.owners))
        return named + " gehört einem anderen Benutzer; er wird nicht benutzt."_cp;
    // Others who may write into it could plant files or links there just as well.
    if (othersWrite && (!medium.known || medium.modes)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return named + " kann auch von anderen Benutzern beschrieben werden (Rechte " + mode +
               "); er wird nicht benutzt. Entziehen Sie den anderen das Schreibrecht (chmod go-w).";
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

AtomicFileBatch::AtomicFileBatch() : m_outer(t_batch)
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
    constexpr std::size_t kMostOpen = 128;
    return m_openFiles < kMostOpen;
}

void AtomicFileBatch::Stage(const std::string& target, const std::string& temp, int fd)
{
    for (Staged& s : m_staged) {
        if (s.target == target) {
            if (s.fd >= 0) {
                close(s.fd);
                --m_openFiles;
            }
            unlink(s.temp.c_str());
            s.temp = temp;
            s.fd = fd;
            m_openFiles += fd >= 0 ? 1 : 0;
            return;
        }
    }
    m_staged.push_back(Staged{target, temp, fd});
    m_openFiles += fd >= 0 ? 1 : 0;
}

void AtomicFileBatch::Discard()
{
    for (const Staged& s : m_staged) {
        if (s.fd >= 0)
            close(s.fd);
        unlink(s.temp.c_str());
    }
    m_staged.clear();
    m_openFiles = 0;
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
        flushErrors[i] = Flush(s.fd, s.target);
        if (close(s.fd) != 0 && flushErrors[i] == 0)
            flushErrors[i] = errno;
        s.fd = -1;
    });
    m_openFiles = 0;
    for (std::size_t i = 0; i < m_staged.size(); ++i) {
        if (flushErrors[i] != 0) {
            if (error != nullptr)
                *error = Utf8ToCp1252(m_staged[i].target) + ": " +
                         PutInPlaceErrorText(m_staged[i].temp, m_staged[i].target, flushErrors[i]);
            Discard();
            return false;
        }
    }
    const FolderLock lock(FolderOf(m_staged.front().target));
    // Each old file is kept under a name of its own until every file is in
    // place, so that a failed one lets the ones before it be put back.
    std::vector<std::string> backups(m_staged.size());
    std::size_t done = 0;
    int err = 0;
    for (; done < m_staged.size(); ++done) {
        const Staged& s = m_staged[done];
        err = RenameFaultFor(s.target);
        if (err == 0)
            err = PutInPlace(s.temp, s.target, backups[done]);
        if (err != 0)
            break;
    }
    std::set<std::string> folders;
    for (std::size_t i = 0; i < done; ++i)
        folders.insert(FolderOf(m_staged[i].target));
    if (err == 0) {
        const std::vector<std::string> synced(folders.begin(), folders.end());
        SideBySide(synced.size(), [&](std::size_t i) { SyncFolder(synced[i]); });
        SideBySide(m_staged.size(), [&](std::size_t i) {
            if (!backups[i].empty())
                unlink(backups[i].c_str());
            RemoveStaleTemporaries(m_staged[i].target);
        });
        m_staged.clear();
        return true;
    }
    std::string text = Utf8ToCp1252(m_staged[done].target) + ": " +
                       PutInPlaceErrorText(m_staged[done].temp, m_staged[done].target, err);
    unlink(m_staged[done].temp.c_str());
    // Back in the reverse order; every step is checked, and what could not
    // be put back is named with where its old content is.
    std::string notBack;
    for (std::size_t i = done; i-- > 0;) {
        const Staged& s = m_staged[i];
        const std::string name = Utf8ToCp1252(s.target);
        if (!backups[i].empty()) {
            int restoreErr = RenameFaultFor(s.target);
            if (restoreErr == 0 && rename(backups[i].c_str(), s.target.c_str()) != 0)
                restoreErr = errno;
            if (restoreErr != 0)
                notBack += "\n" + name + " hat den neuen Inhalt (" + FileErrorText(restoreErr) +
                           "); der bisherige liegt in " + Utf8ToCp1252(backups[i]);
        } else if (unlink(s.target.c_str()) != 0 && errno != ENOENT) {
            const int unlinkErr = errno;
            notBack +=
                "\n" + name + " ist neu angelegt und lässt sich nicht entfernen ("_cp + FileErrorText(unlinkErr) + ")";
        }
    }
    for (const std::string& folder : folders)
        SyncFolder(folder);
    for (std::size_t i = done + 1; i < m_staged.size(); ++i)
        unlink(m_staged[i].temp.c_str());
    m_staged.clear();
    if (!notBack.empty()) {
        m_oldFilesKept = false;
        text += "\nNicht alle bisherigen Dateien konnten wiederhergestellt werden:"_cp + notBack;
    }
    if (error != nullptr)
        *error = text;
    return false;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, FileAccess access,
                     LinkRule links, mode_t* modeShown)
{
    if (path.empty())
        return Fail(error, ENOENT);
    std::string target;
    if (int linkErr = 0; !ResolveLink(path, target, links, linkErr)) {
        if (linkErr == EPERM) {
            if (error != nullptr)
                *error = LinkRefusedText(target);
            return false;
        }
        return Fail(error, linkErr);
    }

    std::string temp;
    const int fd = MakeTemporary(target, temp);
    if (fd < 0) {
        const int err = errno;
        // The user needs to know which folder is missing (a link may point elsewhere).
        if (err == ENOENT && error != nullptr) {
            *error = "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " existiert nicht";
            return false;
        }
        return Fail(error, err);
    }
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
    } else if (StatAsShown(target, st) == 0) {
        // Permission bits only: a set-user-ID or sticky bit is no part of the content.
        mode = st.st_mode & 0777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Where the medium keeps no permissions the file is written all the same;
    // the caller learns what it shows.
    if (const int err = ChangeMode(fd, target, mode); err != 0 && !MediumKeepsNoModes(err))
        return abandon(err);
    if (modeShown != nullptr)
        *modeShown = FileStatAsShown(fd, target, st) == 0 ? (st.st_mode & 07777) : mode;

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    if (const int fault = FaultFor(g_writeFault, target); fault != 0)
        return abandon(fault);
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
    if (t_batch != nullptr && t_batch->HasRoomForOpenFile()) {
        // The batch flushes its files side by side when it commits: waiting
        // for the disk file after file costs a save of many files far more.
        // The disk may start writing this one now.
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        t_batch->Stage(target, temp, fd);
        return true;
    }
    if (const int err = Flush(fd, target); err != 0)
        return abandon(err);
    if (close(fd) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return Fail(error, err);
    }
    if (t_batch != nullptr) {
        t_batch->Stage(target, temp, -1);
        return true;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        if (error != nullptr)
            *error = PutInPlaceErrorText(temp, target, err);
        unlink(temp.c_str());
        return false;
    }
    SyncFolder(FolderOf(target));
    RemoveStaleTemporaries(target);
    return true;
}

} // namespace platform
