#pragma once
// Within the file layer: the journal's format and the recovery, as a
// batch's commit uses them (AtomicFile.cpp). Callers use Journal.h.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/files/FileIdentity.h"
#include "platform/files/Folders.h"
#include "platform/files/Journal.h"

namespace platform {

// The journal of a batch's commit, written and flushed before the first
// rename, names every file of the set, its temporary (already flushed), the
// new content's and the old content's size and hash, the folder it lies in
// (device and inode); where names cannot be exchanged, also the copy of each
// old file. A save cut off between its renames (a crash, a power cut, a
// stick pulled) is thus finished or undone by the next look at the set-up,
// never left mixed, and a file changed since (by hand, by another save) is
// told from both contents.
struct JournalFile {
    std::string target;
    std::string temp;
    std::string backup; // the copy of the old file, where one was made
    bool hasOld = false;
    uint64_t size = 0;
    uint64_t hash = 0;
    // The old content's mark. Known where the save could read the old file
    // (and for a file it makes: there was none); journals of older versions
    // carry none, and their files are judged by the new content alone.
    bool oldKnown = false;
    uint64_t oldSize = 0;
    uint64_t oldHash = 0;
    // The folder the file lies in, as the save found or made it: a folder
    // made again at that path (a mount point without its medium, one put
    // where the real one was moved away) is not that folder. Journals of
    // older versions name none; their folders are judged by path alone.
    FileId folder;
    bool folderKnown = false;
};

struct Journal {
    long pid = 0;
    std::string boot;
    std::vector<JournalFile> files;
    // A recovery decided to undo the save: every later look goes on undoing,
    // also once no new content is left anywhere.
    bool undoing = false;
    FileId id; // of the file it was read from or written to
};

std::string JournalPathFor(const std::string& firstTarget);

// Which boot of the machine this is: a process id of an earlier boot says nothing.
std::string BootId();

// Writes the journal of `journal` at `path`, in the opened folder `at`, and
// makes its name durable; 0 or the error; `journal.id` then names the file.
// A new one never takes the place of a file there (EEXIST): another save's
// journal stays. Our own is replaced by a rename (FAT through FUSE cannot
// write into a file that exists), so that it never goes missing.
int WriteJournal(int at, const std::string& path, Journal& journal, bool replace = false);

// A file of a pending save, known by what it is, not by how its path is
// spelled (a link, a bind mount): the folders it lies in (device and inode,
// as the journal records it and as the one at its path now), and, where a
// folder on its way is missing, the folder above the first missing one
// with that one's name (a folder no save may make there).
struct PendingFile {
    std::string path;
    std::vector<FileId> folders;
    bool stepKnown = false;
    FileId stepParent;
    std::string stepName;
    std::string journal; // the one that names it
    // What it is as its medium tells files apart (IdentifyFile): asked once
    // per batch, the first time a file written resembles it by name.
    std::optional<FileIdentity> identity;
};

// Whether a save of the set-up whose first file is `firstFile` is cut off
// (or putting its files in place): its journal, read and checked as the
// recovery does (`names` as for RecoverInterruptedBatch), is one the
// recovery would act on. Then `journalPath` names it and `files` gets
// every file it names (whole paths, and what they are).
bool PendingSaveFiles(const std::string& firstFile, const std::function<SaveSetNames()>& names,
                      std::string& journalPath, std::vector<PendingFile>& files);

// Whether the batch open on this thread keeps off the folder `path`, to be
// made in the opened folder `parent` (one a pending save's file lies in, or
// one above it, by its path or by what it is): a folder it may not make.
// Then the batch is refused (KeptOffText) and so is the return: its text.
std::string KeptOffFolder(int parent, const std::string& path);

// The user this thread writes as: the open batch's, asked once when it
// began (a save of hundreds of folders does not ask for each), else the
// system's answer now.
uid_t WritingUser();

// What a refusal that leaves the journal at `path` alone adds: a save of the
// set-up was cut off midway, and its files may not belong together.
std::string CutOffPendingText(const std::string& path);

// What a look at the set-up whose first file is `first` says while another
// program saves it.
std::string SavingElsewhereText(const std::string& first, bool saving);

// Finishes or undoes the save that left the journal at `path`, beside the
// set-up's first file `first`, when its process has ended. `folders` holds
// the first file's folder, opened (index 0). `locked`: the caller holds the
// folder's lock, which a save holds until its journal is gone: its writer
// has ended whatever its process id (a new process may have the number now).
// Else (a folder that cannot be locked) its process must be gone. A journal
// this program did not write for this set-up (`names`, or any file below the
// first file's folder) is left alone, and so is every file it names. Every
// folder is opened and checked once and acted in through its descriptor.
// Its steps: read the journal, look at the set, decide for the whole set
// (nothing is changed while a folder of it is out of reach), finish or
// undo, sync, clean up; the journal goes only with a set made whole.
// `keptWrites` as for RecoverInterruptedBatch.
RecoveryResult RecoverLocked(const std::string& path, const std::string& first, const SaveSetNames* names,
                             OpenedFolders& folders, bool locked, std::string* report, bool* keptWrites = nullptr);

} // namespace platform
