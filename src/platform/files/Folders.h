#pragma once
// Within the file layer: the names of a save's files and the folders it acts
// in. Each folder is opened once and acted in through its descriptor
// (OpenedFolders); temporaries are made, and old ones cleaned up, beside
// their targets. Used by the atomic write and the journal's recovery.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

// Which file a name led to: device and inode.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
};

// 64-bit FNV-1a: tells the new content of a file from the old one after a
// save was cut off.
inline constexpr uint64_t kHashStart = 14695981039346656037ull;

std::string FolderOf(const std::string& path);

// The file a symbolic link finally points at, so that saving through a link
// updates the real file instead of replacing the link. A link to a file that
// does not exist yet is followed too: its target is created. Links are
// followed only by the guarded rule (ResolveGuarded); a link it refuses, or
// links going round in a circle, give false and `why`. A path without a
// link at its end stays as given; a folder missing on the way is left to
// the write to name.
bool ResolveLink(const std::string& path, std::string& target, std::string& why);

std::string LeafOf(const std::string& path);

// The path of `name` beside the file at `path`.
std::string Beside(const std::string& path, const std::string& name);

// This process's id, asked of the system once (and once again in the child
// of a fork).
pid_t OwnProcessId();

// A new temporary beside the file `targetName` in the opened folder
// `folder`: target + marker + our process id + "-" + six characters, so
// that another program saving the same files can tell whether its owner
// still runs. Gives the open descriptor (its name in `name`), or -1 (errno set).
int MakeTemporaryAt(int folder, const std::string& targetName, std::string& name);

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
int OpenFolderPath(const std::string& path);

// Opens the folder `name` in the opened folder `folder`, never through a
// link (ELOOP or ENOTDIR then, as for a file there).
int OpenStepAt(int folder, const std::string& name);

// Makes the names an opened folder holds durable (new files, renames,
// removals): without it a power loss right after a save may bring back the
// old names.
void SyncFolderAt(int folder, const std::string& path);

// Whether `name` in the opened folder `folder` is still the file `id` was
// taken of (never through a link).
bool StillTheFileAt(int folder, const std::string& name, const FileId& id);

// Copies the file `sourceName` (at `source`) in the opened folder `folder`
// to a new temporary beside it, or to the new file `toName` there when
// given (mode `mode`, flushed to disk); the copy's name there goes to
// `copyName`. 0, or why not.
int CopyFileAt(int folder, const std::string& sourceName, const std::string& source, mode_t mode, std::string& copyName,
               const std::string* toName = nullptr);

uint64_t HashBytes(std::string_view bytes, uint64_t hash = kHashStart);

// Hashes (HashBytes) what the open file `fd` holds from where it stands;
// true when that is exactly `size` bytes up to its end. A read shorter than
// asked for ends the file (a regular file's read is short only there), so
// a small file costs one read.
bool HashOpenFile(int fd, uint64_t size, uint64_t& hash);

bool ExistsAt(int folder, const std::string& name);

// Whether a failed exchange of two names (or a rename that may replace
// nothing) only says that the file system cannot do it (FAT, exFAT, many
// shares).
bool CannotExchange(int err);

// `path` made absolute (against the working folder) and free of "." and
// ".." steps and doubled separators.
std::string Absolute(const std::string& path);

// The name a temporary `backup` of `target` (beside it) is kept under, one
// the clean-up of temporaries leaves alone: target + kKeptMarker + the
// temporary's process id and characters ("0-000000" for another name).
std::string KeptNameOf(const std::string& backup, const std::string& target);

// Keeps the old content of `target`, left in the temporary `backup`, under
// its kept name (KeptNameOf); both lie in the opened folder `at`. Gives that
// name's path, or empty. A copy where renaming is what fails.
std::string KeepOldContentAt(int at, const std::string& backup, const std::string& target);

bool AllOf(std::string_view text, int (*test)(int));

// Whether `path` is absolute with no empty, "." or ".." step.
bool IsPlainAbsolute(const std::string& path);

// Removes what an interrupted save of the file `targetName` in the opened
// folder `at` left: regular files of ours named after the target and the
// marker whose save no longer runs.
void RemoveStaleTemporariesAt(int at, const std::string& targetName);

// The folders one save or recovery acts in, each opened once. The open ones
// are bounded (a set-up may have hundreds of logger folders): beyond the
// bound the one used longest ago is closed and opened again by its path when
// needed, and must then still be the same folder (device and inode); one
// replaced meanwhile is not acted in (ESTALE).
class OpenedFolders {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // The most folders kept open at all (MostOpen; the usual limit of 1024
    // descriptors allows it).
    static constexpr std::size_t kMostOpenBound = 448;

    OpenedFolders() = default;
    ~OpenedFolders();
    OpenedFolders(const OpenedFolders&) = delete;
    OpenedFolders& operator=(const OpenedFolders&) = delete;

    std::size_t Find(const std::string& path) const;
    // Takes over `fd`, the folder opened at `path`; -1 when it could not be
    // opened (`err`; `why` the refusal of a link on the way, where that is
    // the reason): nothing is acted in there then. Its device and inode
    // are taken when first needed (before it is closed, or when asked
    // whether it is still there): most folders never are.
    std::size_t Add(const std::string& path, int fd, int err = 0, std::string why = {});
    // Finds the folder at `path`, or opens (by the guarded rule) and adds it.
    std::size_t Open(const std::string& path);
    // The descriptor of folder `i`, valid until the next call; -1 and `err`
    // when it is missing or was replaced.
    int Fd(std::size_t i, int& err);
    // Why folder `i` cannot be acted in, German (Windows-1252): the refused
    // link on its way, the right that is missing, the folder missing or
    // replaced (FolderErrorText).
    std::string ErrorText(std::size_t i) const;
    // How many folders stay open: every folder of a save of hundreds of
    // loggers where the descriptor limit allows (a save goes over its
    // folders several times; beyond the bound each pass opens them again),
    // leaving room for the batch's files and the program's own.
    static std::size_t MostOpen();
    const std::string& Path(std::size_t i) const { return m_entries[i].path; }
    std::size_t OpenCount() const { return m_open; }
    // Whether the folder could not be opened when it was added.
    bool Missing(std::size_t i) const { return m_entries[i].err != 0 && m_entries[i].err != ESTALE; }
    // Why folder `i` could not be opened (or found again), as far as known
    // without opening it again; 0 when nothing failed so far.
    int KnownError(std::size_t i) const { return m_entries[i].err; }
    // Whether the folder's path still leads to the folder opened there (one
    // that could not be opened: whether it still cannot).
    bool StillThere(std::size_t i);
    // Where the folder opened as folder `i` lies now, as the system names it.
    std::string WhereNow(std::size_t i);
    // Which folder `i` is (device and inode as opened); false for one that
    // could not be opened or was found replaced.
    bool IdOf(std::size_t i, FileId& id);

private:
    struct Entry {
        std::string path;
        dev_t dev;
        ino_t ino;
        int fd;
        int err;
        uint64_t used;
        bool identified; // dev and ino taken
        std::string why; // a refused link on the way
    };
    // Takes the device and inode of an open folder, once; false where it
    // cannot (then it cannot be found again either).
    static bool Identified(Entry& e);
    // Opens `path` below the deepest folder of the table above it, one real
    // folder at a time without following a link (one walk per save instead
    // of one per folder); -1 where that does not reach it (a link, "." or
    // "..", missing): the caller walks by the rule then. The folders passed
    // join the table: the hundreds of logger folders of a set-up share one.
    int OpenBelowKnown(const std::string& path);
    void CloseSurplus(std::size_t keep);

    std::vector<Entry> m_entries;
    std::map<std::string, std::size_t> m_index;
    std::set<std::pair<uint64_t, std::size_t>> m_byUse; // the open ones, longest unused first
    std::size_t m_open = 0;
    uint64_t m_clock = 0;
};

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
// descriptor of the folder `which[k]` (folders that cannot be opened get
// -1); as many at a time as the table keeps open.
template <class Work> void InEachFolder(OpenedFolders& folders, const std::vector<std::size_t>& which, const Work& work)
{
    // Fewer than stay open: a chunk's folders are the ones used last, so
    // none of them is closed while the rest of the chunk is looked up, and
    // the threads may use the table's own descriptors (nothing else asks
    // the table while they run).
    const std::size_t chunk = OpenedFolders::MostOpen() - 1;
    for (std::size_t from = 0; from < which.size(); from += chunk) {
        const std::size_t count = std::min(chunk, which.size() - from);
        std::vector<int> fds(count, -1);
        for (std::size_t k = 0; k < count; ++k) {
            int err = 0;
            fds[k] = which[from + k] == OpenedFolders::kNone ? -1 : folders.Fd(which[from + k], err);
        }
        SideBySide(count, [&](std::size_t k) { work(from + k, fds[k]); });
    }
}

} // namespace platform
