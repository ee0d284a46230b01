#pragma once
// Whole-or-nothing file writes: the bytes go to a temporary file in the
// target's folder, are flushed to disk and then renamed over the target, so a
// failed save never leaves a half-written or emptied file behind. Writes,
// flushes, renames and permission bits go through platform::FileSystem().
// The save's file layer, each concern in a file of its own in this folder:
// this (the atomic write and a batch's commit), Journal.h and JournalDetail.h (the commit's
// journal and the recovery of a cut-off save), FolderLock.h, GuardedFile.h
// (the guarded way to a file, and who else may write), Folders.h (folders
// acted in through descriptors, temporaries), Medium.h, FileErrors.h,
// Readers.h (who may read what a file carries).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "platform/files/FileErrors.h"
#include "platform/files/Journal.h"

namespace platform {

class FolderLock;
class OpenedFolders;
struct PendingFile;

enum class FileAccess {
    Usual,    // a new file gets 0666 less the umask; a replaced file keeps its permission bits
    OwnerOnly // always 0600: the file holds a secret in clear
};

// Which symbolic links on the path are followed. Both follow one rule (see
// GuardedFile.h): a link of the user (or root) lying in a folder of the user
// (or root) that nobody else may write; any other link fails the write.
enum class LinkRule {
    Follow,   // a path the user chose
    Protected // a file named after another one
};

// Writes `bytes` as the new content of `path`. False (and the old file, if
// any, unchanged) when the temporary file cannot be created, written, flushed
// or renamed; `error` then receives the reason in German (Windows-1252 text,
// FileErrorText, naming the folder where that is what is missing). A
// replaced file keeps its permission bits (not set-user-ID, set-group-ID or
// sticky); the folder is synced after the rename.
// When `path` is a symbolic link the file it finally points at is written,
// also when that does not exist yet; the link itself stays. Temporary
// files that an earlier, interrupted save of the same file left beside it
// are removed after the write; those of a save still running (the process id
// in their name) stay.
// A link on the path (at its end, or a folder on the way) that the rule
// does not let us follow fails the write, naming the link.
// While an AtomicFileBatch is open on this thread, the new content only goes
// to the temporary file; the batch's Commit flushes it and puts it in place.
// A medium that cannot keep the permission bits (refuses them, or accepts and
// forgets them) gets the file all the same; `modeShown` (when given) receives
// the bits the written file shows there.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     FileAccess access = FileAccess::Usual, LinkRule links = LinkRule::Follow,
                     mode_t* modeShown = nullptr);

// A folder made for the files of the batch open on this thread: `name` in
// the folder open at `parent`, `made` its status once made. A batch that
// ends without its files in place (refused, failed, put back, closed
// without a commit) removes it again when it is still that folder and empty,
// the last made first, through the parent's descriptor: a folder another
// program put at its name, or one holding a file, stays. Nothing without an
// open batch.
void NoteFolderMadeForBatch(int parent, const std::string& name, const struct stat& made);

class Readers;

// What a write may be told beyond its path.
struct WriteExtras {
    // The new file's permission bits are also capped by these (a bit not in
    // it is cleared).
    mode_t modeCap = 0777;
    // Who may read the content of the files the new one carries (Readers.h,
    // all of them narrowed into one); null: it carries none. Nobody else may
    // read the new file: its bits and the ACL it inherits are narrowed
    // (NarrowedForReaders).
    const Readers* readers = nullptr;
    // The folder the file goes into, opened and checked by the caller and
    // named by the path's folder; the write takes the descriptor over (it,
    // or the batch at its end, closes it). -1: opened by that name. A batch
    // that already acts in another folder of that name fails the write.
    int folder = -1;
};
// WriteFileAtomic with extras.
bool WriteFileAtomicWith(const std::string& path, std::string_view bytes, const WriteExtras& extras,
                         std::string* error = nullptr, FileAccess access = FileAccess::Usual,
                         mode_t* modeShown = nullptr);

// The files of one save as one set: while the batch is open on its thread,
// every WriteFileAtomic writes its file to a temporary beside the target
// only. Commit then renames them one after the other; a rename that fails
// puts back the files renamed before it. Before the first rename a journal
// beside the first file (its name + kJournalMarker) names the set, its
// temporaries and its copies of old files, all flushed: a commit cut off
// between its renames (a crash, a power cut, a stick pulled) is finished or
// undone by RecoverInterruptedBatch, or by the next commit of a set with the
// same first file, never left mixed. A journal there that this program did
// not write for this set fails the commit before any file changes. A batch closed without a Commit removes
// its temporaries: no file has changed. A file written twice takes the later
// content.
class AtomicFileBatch {
public:
    AtomicFileBatch();
    ~AtomicFileBatch();
    AtomicFileBatch(const AtomicFileBatch&) = delete;
    AtomicFileBatch& operator=(const AtomicFileBatch&) = delete;

    // True when every file is flushed to the disk and in place (and the
    // folders synced); else false, and `error` names the file that failed and
    // why (German). A file that cannot be flushed fails it before any file
    // is replaced. The files put in place before a failed one are put back;
    // where that fails too, `error` says so and where the old content lies,
    // and OldFilesKept() is false.
    bool Commit(std::string* error = nullptr);
    // After a failed Commit: whether every file is as it was before it. When
    // not, the old content of a file that could not be put back is kept
    // under target + kKeptMarker + ..., which `error` names and no clean-up
    // of temporaries removes.
    bool OldFilesKept() const { return m_oldFilesKept; }
    // The names this set-up's saves give, against which the journal of an
    // earlier, cut-off save of the same first file is checked before the
    // commit finishes or undoes it; asked only when there is one. Without
    // it every file below the first file's folder counts.
    void SetNames(std::function<SaveSetNames()> names) { m_names = std::move(names); }
    // An earlier, cut-off save of the set that this batch found and finished
    // or undid (its first write looks, before anything is made; the commit
    // looks again): what was done (RecoveryResult::None when nothing) and
    // the report for the user.
    RecoveryResult EarlierSave() const { return m_earlier; }
    const std::string& EarlierSaveReport() const { return m_earlierReport; }
    // Whether ending it left a file another program wrote into, which the
    // report names (as RecoverInterruptedBatch's `keptWrites`).
    bool EarlierSaveKeptWrites() const { return m_earlierKeptWrites; }
    // The user ended a wait of this save for another program's save of the
    // set ("Abbrechen"): no file has changed, and the error says so.
    bool Cancelled() const { return m_cancelled; }

    // Other set-ups' saves that may be cut off, each by its first file and
    // how its names are known (as RecoverInterruptedBatch takes them):
    // while one's journal is pending, this batch writes no file it names
    // and makes no folder in which one of them lies or would lie, so that
    // a save elsewhere neither mixes that set nor puts files below a mount
    // point without its medium. Looked at once, by the first write. A
    // write or folder kept off refuses the whole batch: the write fails,
    // every later one too, and Commit fails with KeptOffText (no file
    // changes).
    struct CutOffSave {
        std::string firstFile;
        std::function<SaveSetNames()> names;
    };
    void KeepOffCutOffSaves(std::vector<CutOffSave> saves) { m_keepOff = std::move(saves); }
    // Whether the first write looked at them, and those whose journal it found pending.
    bool LookedAtCutOffSaves() const { return m_lookedAtCutOff; }
    const std::vector<std::string>& CutOffSavesFound() const { return m_cutOffFound; }
    // Why the batch is refused, naming each file and folder kept off; empty when it is not.
    const std::string& KeptOffText() const { return m_keptOffText; }

    // What a caller learns of, and decides about, the set's first file (the
    // one its lock and journal are named after) while the commit holds the
    // set's lock, so that no other save of the set comes in between: another
    // program's save of the set that a check made before the lock would miss
    // is seen, and the status taken afterwards is the one of the file put in
    // place. Each may be empty.
    struct FirstFileWatch {
        // Hears the new content of the first file as it is written to its
        // temporary (again when the file is written again).
        std::function<void(std::string_view bytes)> staged;
        // Asked once an earlier, cut-off save of the set is ended and before
        // any file changes: false stops the commit there (Commit gives
        // false with `error` empty; no file has changed, no temporary stays).
        std::function<bool()> beforeSwap;
        // Told once every file is in place (before the lock is let go): the
        // first file's status there.
        std::function<void(const struct stat& inPlace)> afterSwap;
    };
    void Watch(FirstFileWatch watch) { m_watch = std::move(watch); }

private:
    friend bool WriteFileAtomicWith(const std::string&, std::string_view, const WriteExtras&, std::string*, FileAccess,
                                    mode_t*);
    friend void NoteFolderMadeForBatch(int, const std::string&, const struct stat&);
    struct Staged {
        std::string target;
        std::string temp;
        std::size_t folder; // in m_folders: the folder both lie in, opened once
        int fd;             // still open, flushed at the commit; -1 when flushed as written
        uint64_t size;
        uint64_t hash; // of the new content: tells it from the old one after a cut-off commit
    };
    // What the commit knows while it puts the files in place (AtomicFile.cpp).
    struct Swap;
    // Whether the batch may keep one more file open until its commit.
    bool HasRoomForOpenFile() const;
    void Stage(const std::string& target, const std::string& temp, std::size_t folder, int fd, std::string_view bytes);
    void Discard();
    // Removes the folders made for the batch that are still empty (Discard),
    // or forgets them (the files are in place).
    void RemoveMadeFolders();
    void ForgetMadeFolders();
    // Names a folder of the batch whose path no longer leads to it; empty when none.
    std::string ReplacedFolderText(OpenedFolders& folders) const;
    // The commit's steps, in order (Commit): stage (every new content on
    // the disk), ready (an earlier cut-off save of the set ended, no folder
    // replaced), journal, swap, sync, clean up; or put back what a failed
    // swap had put in place. Each failing one gives the message.
    std::string FlushStaged();
    std::string ReadyToSwap(const FolderLock& lock);
    // Ends the cut-off save whose journal lies beside the first file
    // `first` (in folder `folder`), under `lock` or, without one, under a
    // lock of its own; the refusal's message, or empty.
    std::string EndEarlierSave(std::size_t folder, const std::string& first, const FolderLock* lock);
    // What a save says when `lock` on the set with first file `first` stayed busy.
    std::string BusyText(const FolderLock& lock, const std::string& first);
    std::string WriteCommitJournal(Swap& swap);
    int CopyOldFiles(Swap& swap, std::size_t from, std::size_t& failed);
    std::size_t SwapFiles(Swap& swap, int& err);
    void SyncFolders(const Swap& swap, std::size_t done);
    void CleanUp(const Swap& swap);
    std::string PutBack(const Swap& swap, std::size_t done, int err);
    // Ends a failed commit: `error` gets `text`, no temporary stays.
    bool Failed(std::string* error, const std::string& text);

    // Looks at the saves to keep off (KeepOffCutOffSaves), once.
    void LookAtCutOffSaves();
    // Whether the file or folder `path` (in the opened folder `at`, -1: not
    // known) is kept off: the refusal recorded, its text given.
    std::string KeptOff(const std::string& path, int at, bool folder);
    friend std::string KeptOffFolder(int, const std::string&);
    friend std::string KeptOffBatchText();
    friend uid_t WritingUser();

    std::unique_ptr<OpenedFolders> m_folders; // every folder the batch writes into
    std::vector<CutOffSave> m_keepOff;
    bool m_lookedAtCutOff = false;
    std::string m_firstTarget; // the first write's file, whole
    std::vector<std::string> m_cutOffFound;
    std::vector<PendingFile> m_keptOffFiles; // each with the journal naming it
    std::vector<std::string> m_keptOffNamed; // what was refused, as the message names it
    std::string m_keptOffText;
    std::vector<Staged> m_staged;
    std::function<SaveSetNames()> m_names;
    FirstFileWatch m_watch;
    std::size_t m_openFiles = 0; // staged files whose descriptor is still open
    bool m_lookedForEarlier = false;
    RecoveryResult m_earlier = RecoveryResult::None;
    std::string m_earlierReport;
    bool m_earlierKeptWrites = false;
    AtomicFileBatch* m_outer;
    // The user the batch writes as (its thread's), asked once, not per file.
    uid_t m_self;
    bool m_oldFilesKept = true;
    bool m_cancelled = false;
    struct MadeFolder {
        std::size_t parent; // in m_madeIn
        std::string name;
        struct stat made;
    };
    std::vector<MadeFolder> m_made;
    struct MadeIn {
        int fd; // ours
        dev_t dev;
        ino_t ino;
    };
    std::vector<MadeIn> m_madeIn; // their parents, one entry per folder
};

// The refusal of the batch open on this thread (AtomicFileBatch::KeptOffText):
// a writer that would try elsewhere on a failed write stops instead.
std::string KeptOffBatchText();

// The name pattern of this file's temporaries (and of the old files a batch
// keeps until its end): target + kTempMarker + process id + "-" + six characters.
inline constexpr std::string_view kTempMarker = ".~tmp";
// Old contents a failed commit could not put back: target + this + the
// temporary's process id and characters. Left alone by every clean-up.
inline constexpr std::string_view kKeptMarker = ".bisher-";
// The lock file a save or recovery holds beside the set-up (its first file):
// "." + the set-up's name + this. Hidden, and named after the set-up, so that
// two set-ups in one folder do not wait on each other; it lies there only
// while held (one a killed save left is taken over and removed).
inline constexpr std::string_view kLockFileMarker = ".~lock";

} // namespace platform
