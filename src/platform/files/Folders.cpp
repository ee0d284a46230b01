/*
 * Handles the names and folders of a save through open folder descriptors: it splits and joins
 * paths, makes, copies, hashes and keeps files beside their targets, and clears temporaries whose
 * owner has ended. The name MakeTemporaryAt builds is a contract: Abandoned parses the same shape
 * to decide on removal, and KeptNameOf carries its tail over. OpenedFolders is a table in which an
 * entry keeps its index for the table's life while its descriptor may be closed and reopened. Open
 * fills the table, Fd hands out descriptors and renews their place in the order of use, and
 * CloseSurplus closes the least recently used beyond the bound. A failure noted in an entry stays
 * there, so a folder found replaced is not acted in later.
 */
#include "platform/files/Folders.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pthread.h>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileErrors.h"
#include "platform/files/GuardedFile.h"
#include "platform/files/Medium.h"

namespace platform {

std::string FolderOf(const std::string& path)
{
    // "/a/b" gives "/a", "/b" gives "/" rather than an empty string, and a bare "b" gives ".", so
    // the result can always be opened as a folder.
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
}

bool ResolveLink(const std::string& path, std::string& target, std::string& why)
{
    // Set first, so that the early returns leave the path as given in `target` and not an empty
    // string.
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
    // Only a link at the last step changes the target. A path that merely passes through a linked
    // folder also resolves to other text, but it keeps the spelling its user gave.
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

std::string Beside(const std::string& path, const std::string& name)
{
    // The slash is kept with the folder part, so beside "/a" the name "b" gives "/b", and beside a
    // bare "a" it stays a bare "b". Joining FolderOf and a slash would give "//b" and "./b"
    // instead.
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? name : path.substr(0, cut + 1) + name;
}

namespace {

// A new file `lead` + six letters or digits in the opened folder `folder`,
// never through a link there; gives the open descriptor (the name's end in
// `name`), or -1 (errno set).
int MakeUniqueAt(int folder, const std::string& lead, std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread needs no lock. A forked child inherits its state and may draw the
    // same letters; the process id in the lead and O_EXCL below still keep the files apart.
    thread_local std::mt19937_64 random{
        std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32) ^
        static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()))};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = lead;
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        // O_EXCL makes the system decide whether the name is free, in one step with creating it.
        // Only EEXIST leads to another draw; a full disk or a missing right would fail the same
        // way for each name and is returned at once.
        const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

pid_t OwnProcessId()
{
    // Asked for every temporary's name (a save of hundreds of files); the
    // child of a fork asks anew.
    static std::atomic<pid_t> cached{0};
    // The static makes the handler register once, however often this is called. Zero stands for
    // "not asked yet"; two threads that both find it store the same id, so relaxed order is
    // enough.
    [[maybe_unused]] static const int registered =
        pthread_atfork(nullptr, nullptr, [] { cached.store(0, std::memory_order_relaxed); });
    pid_t pid = cached.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = ::getpid();
        cached.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

int MakeTemporaryAt(int folder, const std::string& targetName, std::string& name)
{
    // For process 4711 the name ends in something like "4711-Ab3dE9". Abandoned takes exactly this
    // tail apart, so a change of shape here must be made there too, or old temporaries are no
    // longer recognised.
    return MakeUniqueAt(folder, targetName + std::string(kTempMarker) + std::to_string(OwnProcessId()) + "-", name);
}

int OpenFolderPath(const std::string& path)
{
    int err = 0;
    const int fd = OpenFolderGuarded(path, err);
    if (fd < 0)
        errno = err;
    return fd;
}

int OpenStepAt(int folder, const std::string& name)
{
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    // O_PATH needs no right to read the folder. Such a descriptor serves as the base for openat,
    // renameat and unlinkat, but the folder cannot be listed through it.
    return openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void SyncFolderAt(int folder, const std::string& path)
{
    FileSystem().SyncFolderAt(folder, path);
}

bool StillTheFileAt(int folder, const std::string& name, const FileId& id)
{
    struct stat st {};
    // A link now standing at the name is compared by its own inode, not by that of the file it
    // points at, so it does not pass for the file.
    return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == id.dev && st.st_ino == id.ino;
}

int CopyFileAt(int folder, const std::string& sourceName, const std::string& source, mode_t mode, std::string& copyName,
               const std::string* toName)
{
    // O_NONBLOCK keeps the open from hanging should a pipe stand at the name; for a regular file
    // it changes nothing.
    const int in = openat(folder, sourceName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0)
        return errno;
    std::string name;
    int out;
    if (toName != nullptr) {
        name = *toName;
        // A file already at the given name is not overwritten: the open fails with EEXIST, which
        // goes back to the caller.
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
    // The file is created with 0600, so nobody else can open it before it gets its mode here. A
    // medium that keeps no modes is no reason to give up the copy.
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
    // Closing can report a late write error, which must count as a failed copy; an error found
    // earlier is the real cause and is not replaced by it.
    if (close(out) != 0 && err == 0)
        err = errno;
    close(in);
    // No half-written copy stays behind, and `copyName` is set only on success.
    if (err != 0) {
        unlinkat(folder, name.c_str(), 0);
        return err;
    }
    copyName = name;
    return 0;
}

// Feeding the result back in as `hash` continues the same sum: hashing "a" and then "b" gives what
// "ab" gives at once. HashOpenFile relies on this to work block by block.
uint64_t HashBytes(std::string_view bytes, uint64_t hash)
{
    for (const char c : bytes) {
        // Without the cast a byte above 127 would be sign-extended where char is signed and flip
        // the upper bits of the hash as well. The product is meant to wrap at 64 bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool HashOpenFile(int fd, uint64_t size, uint64_t& hash)
{
    constexpr uint64_t kChunk = 64 * 1024;
    // The one byte more than `size` lets a single read prove the end. For 10 bytes the buffer
    // holds 11: a read of 10 is short and ends the file, while a read of 11 shows that it has
    // grown. At 65536 bytes the buffer is capped, the first read fills it, and a second one giving
    // 0 ends the file.
    std::string buffer(static_cast<std::size_t>(std::min(size + 1, kChunk)), '\0');
    uint64_t total = 0;
    hash = kHashStart;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        hash = HashBytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)), hash);
        total += static_cast<uint64_t>(n);
        if (total > size)
            return false;
        if (static_cast<std::size_t>(n) < buffer.size())
            return total == size;
    }
}

bool CannotExchange(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

bool ExistsAt(int folder, const std::string& name)
{
    struct stat st {};
    // A link counts as existing even when it points nowhere, because its name is taken. A look
    // that fails for another reason, such as a missing right, also gives false.
    return folder >= 0 && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string Absolute(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    // This works on the text alone: "/a/./b//c/" becomes "/a/b/c", and "/a/x/../b" becomes "/a/b"
    // even where "x" is a link leading elsewhere. If the working folder cannot be found, the path
    // is tidied but stays relative.
    std::string text = (error ? std::filesystem::path(path) : whole).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string KeptNameOf(const std::string& backup, const std::string& target)
{
    const std::string tempPrefix = target + std::string(kTempMarker);
    const std::string tail =
        backup.compare(0, tempPrefix.size(), tempPrefix) == 0 ? backup.substr(tempPrefix.size()) : "0-000000";
    // A backup named target + kTempMarker + "4711-Ab3dE9" is kept as target + kKeptMarker +
    // "4711-Ab3dE9". The fixed tail gives backups of other names one shared kept name per target,
    // so a second such backup finds it taken.
    return target + std::string(kKeptMarker) + tail;
}

std::string KeepOldContentAt(int at, const std::string& backup, const std::string& target)
{
    const std::string kept = KeptNameOf(backup, target);
    const std::string keptName = LeafOf(kept);
    // A file kept earlier under this name is left as it is. The empty result tells the caller that
    // nothing was moved and the backup still lies where it was.
    if (ExistsAt(at, keptName))
        return {};
    if (FileSystem().RenameAt(at, LeafOf(backup), keptName, kept) == 0)
        return kept;
    struct stat st {};
    std::string copy;
    if (fstatat(at, LeafOf(backup).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        CopyFileAt(at, LeafOf(backup), backup, st.st_mode & 0777, copy, &keptName) != 0)
        return {};
    // Only now, with the copy written and flushed, may the backup go; removed earlier, a failed
    // copy would lose the old content.
    unlinkat(at, LeafOf(backup).c_str(), 0);
    return kept;
}

bool IsPlainAbsolute(const std::string& path)
{
    // The root "/" is refused too, as is a trailing slash, which would otherwise show up as an
    // empty last step.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/' || path.size() > 4096)
        return false;
    // For "/a/b" the steps are "a" (from 1 to 2) and "b" (from 3 to 4); then `from` is 5, beyond
    // the size of 4, and the loop ends.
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

bool AllOf(std::string_view text, int (*test)(int))
{
    // Empty text gives false, so callers need not check separately that a number or a name has
    // characters at all. The cast matters because the ctype functions are undefined for negative
    // values.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

namespace {

// Whether a temporary's name (what follows target + marker) says that no
// running save owns it: "<pid>-XXXXXX" of a process that has ended, or the
// bare "XXXXXX" of an older version of this program.
bool Abandoned(std::string_view tail)
{
    if (tail.size() == 6)
        return AllOf(tail, std::isalnum);
    // In "4711-Ab3dE9" the dash is at 4 and the size is 11, that is 4 + 7: the dash and six
    // characters. At most nine digits are taken, so that the number fits a pid_t and stol cannot
    // overflow.
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || dash > 9 || tail.size() != dash + 7 ||
        !AllOf(tail.substr(0, dash), std::isdigit) || !AllOf(tail.substr(dash + 1), std::isalnum))
        return false;
    // Zero is ruled out below because kill would then address our own process group. Only ESRCH
    // proves that the owner has ended: EPERM means that a process of another user runs under the
    // id. An id in use again merely leaves the temporary lying for a later clean-up.
    const pid_t owner = static_cast<pid_t>(std::stol(std::string(tail.substr(0, dash))));
    // Another save of the same files, in this or another program, may be
    // between writing its temporaries and putting them in place.
    return owner > 0 && kill(owner, 0) != 0 && errno == ESRCH;
}

} // namespace

void RemoveStaleTemporariesAt(int at, const std::string& targetName)
{
    const std::string prefix = targetName + std::string(kTempMarker);
    // A descriptor of its own: the listing moves its position. Read in
    // blocks straight from the system: a save lists hundreds of folders.
    const int listing = at < 0 ? -1 : openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    std::optional<uid_t> self; // asked only where a name matches: most folders hold none
    // The entries are read in place as dirent64, so the block needs that type's alignment.
    alignas(dirent64) char block[32768];
    // Zero marks the end of the listing and a negative value an error; both end the clean-up
    // quietly, as leftovers do no more than take up space.
    for (ssize_t n; (n = getdents64(listing, block, sizeof block)) > 0;) {
        for (ssize_t pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + pos);
            // Entries differ in length. The position moves on before the checks, so that
            // `continue` cannot stay on the same entry.
            pos += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix ||
                !Abandoned(name.substr(prefix.size())))
                continue;
            struct stat st {};
            if (!self)
                self = geteuid();
            // The name alone does not prove whose file it is: a link, a folder or another user's
            // file that happens to match is left alone.
            if (fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == *self)
                unlinkat(at, entry->d_name, 0);
        }
    }
    close(listing);
}

// --- OpenedFolders ---

OpenedFolders::~OpenedFolders()
{
    for (const Entry& e : m_entries)
        if (e.fd >= 0)
            close(e.fd);
}

std::size_t OpenedFolders::Find(const std::string& path) const
{
    // Paths are compared as text, so two spellings of one folder become two entries.
    const auto it = m_index.find(path);
    return it == m_index.end() ? kNone : it->second;
}

std::size_t OpenedFolders::Add(const std::string& path, int fd, int err, std::string why)
{
    // An entry that cannot be used always has a nonzero `err`, which the other methods test; a
    // caller that gives no reason gets ENOENT. Device and inode stay 0 and count for nothing until
    // `identified` is set.
    Entry e{path, 0, 0, fd, fd >= 0 ? 0 : (err != 0 ? err : ENOENT), 0, false, std::move(why)};
    if (fd >= 0) {
        e.used = ++m_clock;
        m_byUse.emplace(e.used, m_entries.size());
        ++m_open;
    }
    m_entries.push_back(std::move(e));
    m_index.emplace(path, m_entries.size() - 1);
    // The new folder is exempt, so the caller can use it at once even when the table is full.
    CloseSurplus(m_entries.size() - 1);
    return m_entries.size() - 1;
}

std::size_t OpenedFolders::Open(const std::string& path)
{
    if (const std::size_t known = Find(path); known != kNone)
        return known;
    // A failure here decides nothing and is not recorded: the walk gives up at a link that the
    // guarded rule below may well allow.
    if (const int fd = OpenBelowKnown(path); fd >= 0)
        return Add(path, fd);
    int err = 0;
    std::string why;
    const int fd = OpenFolderGuarded(path, err, &why);
    // A failure is added too, so asking for the same path again gives the same entry without
    // another walk. The text is kept only for EPERM; for other errors ErrorText builds one from
    // the number.
    return Add(path, fd, err, err == EPERM ? why : std::string());
}

int OpenedFolders::Fd(std::size_t i, int& err)
{
    // The reference stays valid to the end, since nothing called from here adds entries.
    Entry& e = m_entries[i];
    if (e.err != 0) {
        err = e.err;
        return -1;
    }
    if (e.fd < 0) {
        // Whether it is the folder checked is proven by device and inode
        // below; a plain open (a folder only) suffices to find it again.
        int fd = open(e.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES)
            fd = open(e.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_dev != e.dev || st.st_ino != e.ino) {
            e.err = fd < 0 ? errno : ESTALE;
            // This folder was open before, so finding nothing, no folder or a refused way at its
            // path means that it was moved or replaced, not that it was missing from the start.
            // Missing() relies on ESTALE to tell the two apart.
            if (e.err == ENOENT || e.err == ENOTDIR || e.err == ELOOP || e.err == EPERM)
                e.err = ESTALE;
            if (fd >= 0)
                close(fd);
            err = e.err;
            return -1;
        }
        e.fd = fd;
        ++m_open;
    } else {
        // The old place must go while `e.used` still holds the value it was filed under;
        // afterwards it could not be found and the folder would stand in the order twice. A closed
        // folder has no place there.
        m_byUse.erase({e.used, i});
    }
    e.used = ++m_clock;
    m_byUse.emplace(e.used, i);
    CloseSurplus(i);
    return e.fd;
}

std::string OpenedFolders::ErrorText(std::size_t i) const
{
    const Entry& e = m_entries[i];
    return e.why.empty() ? FolderErrorText(e.err, e.path) : e.why;
}

std::size_t OpenedFolders::MostOpen()
{
    static const std::size_t most = [] {
        rlimit limit{};
        const rlim_t soft = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        // A limit of 1024 leaves 640, which is cut to 448; 600 gives 216; 256 gives 64, the least.
        // The comparison comes first because the unsigned subtraction would wrap to a huge number.
        return static_cast<std::size_t>(std::clamp<rlim_t>(soft > 384 ? soft - 384 : 0, 64, kMostOpenBound));
    }();
    return most;
}

bool OpenedFolders::StillThere(std::size_t i)
{
    Entry& e = m_entries[i];
    struct stat st {};
    // Links are followed, as the folder may have been opened through one. When nothing is found,
    // the answer is true only for a folder that could not be opened in the first place.
    if (stat(e.path.c_str(), &st) != 0)
        return e.err != 0 && e.err != ESTALE;
    return e.err == 0 && Identified(e) && st.st_dev == e.dev && st.st_ino == e.ino;
}

std::string OpenedFolders::WhereNow(std::size_t i)
{
    int err = 0;
    const int fd = Fd(i, err);
    std::string where(4096, '\0');
    // The system shows the present path of an open descriptor under this link, even after the
    // folder was renamed. Reading it fails for a folder that cannot be opened, which gives "?".
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = fd < 0 ? -1 : readlink(link.c_str(), where.data(), where.size());
    return n > 0 ? where.substr(0, static_cast<std::size_t>(n)) : std::string("?");
}

bool OpenedFolders::IdOf(std::size_t i, FileId& id)
{
    Entry& e = m_entries[i];
    if (e.err != 0 || !Identified(e))
        return false;
    id = FileId{e.dev, e.ino};
    return true;
}

bool OpenedFolders::Identified(Entry& e)
{
    struct stat st {};
    // This works only while the descriptor is open, so it has to run before the first close; after
    // that there is nothing left to prove a reopened folder by.
    if (!e.identified && e.fd >= 0 && fstat(e.fd, &st) == 0) {
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        e.identified = true;
    }
    return e.identified;
}

int OpenedFolders::OpenBelowKnown(const std::string& path)
{
    std::string up = path;
    std::size_t known = kNone;
    // Cuts one step at a time until a folder in the table is found. For "/s/a/b/c" with "/s"
    // known, `up` ends as "/s" and `rest` becomes "a/b/c". Reaching the root without a match
    // leaves the path to the guarded walk.
    while (known == kNone) {
        const std::size_t cut = up.find_last_of('/');
        if (cut == std::string::npos || cut == 0)
            return -1;
        up.resize(cut);
        known = Find(up);
    }
    int err = 0;
    int at = Fd(known, err);
    const std::string rest = path.substr(up.size() + 1);
    for (std::size_t from = 0; at >= 0 && from <= rest.size();) {
        std::size_t cut = rest.find('/', from);
        if (cut == std::string::npos)
            cut = rest.size();
        const std::string step = rest.substr(from, cut - from);
        if (step.empty() || step == "." || step == "..")
            return -1;
        const int next = OpenStepAt(at, step);
        // The last folder is returned without being added, because Open does that; adding it here
        // too would make a second entry for the path.
        if (next < 0 || cut == rest.size())
            return next;
        up += "/" + step;
        // Add takes over `next`, and Fd then gives it back as the folder used last, so it stays
        // open for the next step. None of these paths is in the table yet, since the search above
        // stopped at the deepest known one.
        at = Fd(Add(up, next), err);
        from = cut + 1;
    }
    return -1;
}

void OpenedFolders::CloseSurplus(std::size_t keep)
{
    while (m_open > MostOpen()) {
        // The set is sorted by time of use, so its first element is the one unused longest. If
        // that is the folder to keep, the next one goes instead; with no other left, the bound is
        // exceeded rather than the caller's descriptor closed.
        auto oldest = m_byUse.begin();
        if (oldest != m_byUse.end() && oldest->second == keep)
            ++oldest;
        if (oldest == m_byUse.end())
            return;
        Entry& e = m_entries[oldest->second];
        m_byUse.erase(oldest);
        // Without device and inode a later open by path could not be proven to reach the same
        // folder, so the entry is given up for good.
        if (!Identified(e))
            e.err = ESTALE;
        close(e.fd);
        e.fd = -1;
        --m_open;
    }
}

} // namespace platform
