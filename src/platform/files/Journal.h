#pragma once
// The journal of a batch's commit and the recovery of a save cut off
// between its renames: what callers use. JournalDetail.h holds what the
// commit itself uses of it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The journal of a commit under way: first file + this.
inline constexpr std::string_view kJournalMarker = ".~journal";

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

// What RecoverInterruptedBatch found and did.
enum class RecoveryResult {
    None,     // no commit of that set was cut off
    Running,  // another program is saving the set-up right now (holds its lock
              // after a bounded wait): left alone; the report says so
    Finished, // the cut-off commit's renames are done now: every file has the new content
    Undone,   // its new files were no longer all there: every file has the old content again
    Failed,   // the set was not made whole: a folder of it is out of reach (nothing
              // was changed), or finishing or undoing failed for a file; the
              // journal stays, so the next look (and no save before it) ends
              // the save; the report says what lies where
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
// is left of it. It decides for the whole set: only when every folder the
// journal names can be reached (a logger folder on a stick not plugged in,
// one moved away or replaced by another user's is not), else it changes
// nothing and keeps the journal. `report` (for every result but None) says which, in
// German (Windows-1252), naming the files. The
// journal is acted on only as a save of this set-up leaves it: a regular
// file of this user that no other user may write, of bounded size, every
// name in it one of `names` (see SaveSetNames) with its temporaries beside it.
// `names` is asked only when a journal is there. `keptWrites` (where given)
// says whether it left a file another program wrote into (or had open)
// under a name no clean-up removes, which the report names: whatever the
// result, the user has to look at that file.
RecoveryResult RecoverInterruptedBatch(const std::string& firstFile, std::string* report = nullptr,
                                       const std::function<SaveSetNames()>& names = {}, bool* keptWrites = nullptr);

} // namespace platform
