#pragma once
// Whole-or-nothing file writes: the bytes go to a temporary file in the
// target's folder, are flushed to disk and then renamed over the target, so a
// failed save never leaves a half-written or emptied file behind. Writes,
// flushes, renames and permission bits go through platform::FileSystem().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

class OpenedFolders;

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

// The rule by owners and permission bits alone: may `follower` follow a link
// owned by `linkOwner` in a folder of `folderOwner` with mode `folderMode`?
// Group write counts as others' here; MayFollowLink also knows the user's
// private group and the folder's ACL.
bool LinkFollowAllowed(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower);
// True when `path` is no symbolic link, or one the rule lets this process
// follow (LinkRefusal); else false and `error` (if given) gets why in German.
bool MayFollowLink(const std::string& path, std::string* error = nullptr);

// A folder the program writes files into that others must not redirect or
// fill: empty when `path` is a folder of this user that no other user may
// write into, and no symbolic link; else the German reason,
// `label` + " " + path + why ("Der Ordner /x/vandrel gehört einem anderen
// Benutzer; ...").
// On a medium that keeps no permissions (FAT, exFAT, a share mounted with
// dir_mode=0777) every folder shows the mount's bits, and where it keeps no
// owners the mount's owner: there only a link is refused.
// Who else may write it is judged by OthersWriteDetail (GuardedFile.h):
// group write counts only where the folder's group is not the user's
// private group (IsPrivateGroupOf), an extended ACL by its entries.
std::string OwnFolderProblem(const std::string& path, std::string_view label);
// Whether `group` is the login group of `user` and nobody else's: no other
// user has it as login group or is listed as its member.
bool IsPrivateGroupOf(gid_t group, uid_t user);
// Creates the folder `path` (one level) when missing, without write
// permission for group and others whatever the umask (0755), and checks it
// by OwnFolderProblem; a folder it made and the check refuses is removed again.
std::string MakeOwnFolder(const std::string& path, std::string_view label);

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

// The names a save of one set-up gives besides its first file. A journal
// found beside the first file is acted on only when every file it names is
// the first file, one of `files` (or where a link there leads), or a file
// below one of `folders` whose name there (relative, with "/") `inFolder`
// accepts; with no folders given, the first file's folder with every name
// below it. No step below such a folder may be a link.
struct SaveSetNames {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::function<bool(std::string_view relative)> inFolder; // empty: every name
};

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

private:
    friend bool WriteFileAtomic(const std::string&, std::string_view, std::string*, FileAccess, LinkRule, mode_t*);
    struct Staged {
        std::string target;
        std::string temp;
        std::size_t folder; // in m_folders: the folder both lie in, opened once
        int fd;             // still open, flushed at the commit; -1 when flushed as written
        uint64_t size;
        uint64_t hash; // of the new content: tells it from the old one after a cut-off commit
    };
    // Whether the batch may keep one more file open until its commit.
    bool HasRoomForOpenFile() const;
    void Stage(const std::string& target, const std::string& temp, std::size_t folder, int fd, std::string_view bytes);
    void Discard();
    // Names a folder of the batch whose path no longer leads to it; empty when none.
    std::string ReplacedFolderText(OpenedFolders& folders) const;

    std::unique_ptr<OpenedFolders> m_folders; // every folder the batch writes into
    std::vector<Staged> m_staged;
    std::function<SaveSetNames()> m_names;
    std::size_t m_openFiles = 0; // staged files whose descriptor is still open
    AtomicFileBatch* m_outer;
    bool m_oldFilesKept = true;
};

// What RecoverInterruptedBatch found and did.
enum class RecoveryResult {
    None,     // no commit of that set was cut off
    Running,  // another program is saving the set-up right now (holds its lock
              // after a bounded wait): left alone; the report says so
    Finished, // the cut-off commit's renames are done now: every file has the new content
    Undone,   // its new files were no longer all there: every file has the old content again
    Failed,   // neither worked for every file; the report says what lies where
    Refused,  // a journal is there that this program did not write for this set-up
              // (a link, a pipe, too large, another user's, writable by others,
              // a name outside the set): nothing was renamed or deleted; the
              // report names it and why
    Foreign   // the journal there is another set-up's: left alone; the report says so
};

// Waits (bounded) for a save of the set-up whose first file is `firstFile`
// (a link there is followed) that is putting its files in place, and looks
// for the journal of a commit cut off before; finishes its renames
// where every new file is still there, else undoes them, and removes what
// is left of it. `report` (for every result but None) says which, in
// German (Windows-1252), naming the files. The
// journal is acted on only as a save of this set-up leaves it: a regular
// file of this user that no other user may write, of bounded size, every
// name in it one of `names` (see SaveSetNames) with its temporaries beside it.
// `names` is asked only when a journal is there.
RecoveryResult RecoverInterruptedBatch(const std::string& firstFile, std::string* report = nullptr,
                                       const std::function<SaveSetNames()>& names = {});

// Why a file operation failed, in German for the user (Windows-1252 text):
// "keine Schreibberechtigung", "der Datenträger ist voll", ... ; the
// system's own text with its number for reasons without a German one.
std::string FileErrorText(int err);

// The name pattern of this file's temporaries (and of the old files a batch
// keeps until its end): target + kTempMarker + process id + "-" + six characters.
inline constexpr std::string_view kTempMarker = ".~tmp";
// The journal of a commit under way: first file + this.
inline constexpr std::string_view kJournalMarker = ".~journal";
// Old contents a failed commit could not put back: target + this + the
// temporary's process id and characters. Left alone by every clean-up.
inline constexpr std::string_view kKeptMarker = ".bisher-";

} // namespace platform
