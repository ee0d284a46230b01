#pragma once
// Whether two paths name one file, as the medium they lie on tells files
// apart: by device and inode where its numbers are stable, else by the
// whole path with links resolved and every name compared as its medium
// compares names (letter case folded on FAT, exFAT and the like). What each
// medium does is asked of it once (Medium.h), not assumed.
#include <string>
#include <sys/types.h>

namespace platform {

struct FileIdentity {
    std::string path; // as given, made absolute
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    // Its medium shows one inode number per file: device and inode tell it.
    bool byNumber = false;
    // The path with its links resolved (as far as it exists), each step as
    // the medium it lies on compares names; filled where the numbers do not
    // tell (a file missing, a medium without stable numbers).
    std::string nameKey;
};

// `path` as its medium knows it (links followed).
FileIdentity IdentifyFile(const std::string& path);

// Whether `a` and `b` are one file: the same device and inode; on a medium
// whose numbers are not stable, the same device and name key; two files
// not there yet, the same name key (the save would make the one the other
// then names). A file that exists is never one that does not.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The name key of `path` (see FileIdentity), whether or not it exists.
std::string NameKeyOf(const std::string& path);

// `name`, one step of a path in the folder at `folderPath`, as that
// folder's medium compares names.
std::string StepAsComparedIn(const std::string& folderPath, const std::string& name);

// `name` as a medium that folds letter case compares it: to tell quickly
// which names cannot be one file on any medium.
std::string NameAsAnyMediumCompares(const std::string& name);

} // namespace platform
