#pragma once
// Within the file layer: what a medium keeps of what a file is given. FAT,
// exFAT and shares without Unix extensions show every file and folder with
// the mount's permission bits and owner; there those say nothing about who
// made a file or who may write it. And, judged by that, whether a file is
// one this user's program left there.
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// What a medium keeps of what a file is given, found out with a file of our
// own in `folder`: FAT, exFAT and shares without Unix extensions show every
// file and folder with the mount's permission bits and owner, whatever they
// were given. `known` is false when no such file can be made there.
struct MediumTraits {
    bool known = false;
    bool modes = true;
    bool owners = true;
};

// Whether a failed change of permission bits only says that the medium keeps
// none (FAT through FUSE answers ENOSYS, the kernel's vfat EPERM for a mode
// it cannot hold): the file is written all the same.
bool MediumKeepsNoModes(int err);

MediumTraits ProbeMediumAt(int folder, const std::string& folderPath);

MediumTraits ProbeMedium(const std::string& folder);

// What a medium keeps, found out once per folder while one journal is looked at.
class MediumLook {
public:
    // `at`: the folder opened, where the probe is made.
    const MediumTraits& In(const std::string& folder, int at);

private:
    std::map<std::string, MediumTraits> m_seen;
};

// --- how a medium renames ---
//
// What the save and the recovery rely on when they put files in place,
// asked of the medium once per device (the first time a folder on it is
// acted in), never assumed. Without each the program does this:
// - exchange (two names swapped in one step): the old files are copied
//   before the first rename and the journal names the copies; the recovery
//   moves what lies at a name aside before it puts another file there.
// - noReplace (a rename onto a name only while it is free): the recovery
//   looks at the name right before the rename instead.
// - timesKept (a rename leaves the file's modification time as it was; FAT
//   through FUSE sets it to the time of the rename): the recovery knows a
//   file it renamed again by its content (size and the journal's content
//   mark), not by its time, so that its own rename is no change.
struct MediumRenames {
    bool known = false; // false: no file could be made there to ask; all three taken as missing
    bool exchange = false;
    bool noReplace = false;
    bool timesKept = false;
};

// How the medium of the opened folder `folder` (at `folderPath`) renames:
// asked with two files of our own there through FileSystem(), which are
// removed again, and kept for the device (and the file system installed).
MediumRenames RenameTraitsAt(int folder, const std::string& folderPath);

// Why the file `st` shows at `path` (in the opened folder `at`) is none this
// user's save left there: empty for a regular file with one name that
// belongs to this user (where `othersMayWrite` is false also: that no other
// user may write). On a medium that keeps no owners or permissions what it
// shows for every file is no reason. `fd`: the file, opened, whose extended
// ACL is read (-1 where `othersMayWrite`). `self`: this user.
std::string NotOwnFileReason(const struct stat& st, int fd, const std::string& path, bool othersMayWrite,
                             MediumLook& medium, int at, uid_t self);

// --- how a medium tells names and files apart ---
//
// Asked of the medium itself, never assumed from its kind: FAT and exFAT
// (also through FUSE), NTFS through FUSE and many shares take a name in
// other letter case for the same file, and through FUSE a file may show
// another inode number under each spelling of its name (or after the
// kernel forgot it), so that device and inode no longer tell two names of
// one file.
struct MediumNames {
    // The medium could be asked. When not, both answers are the careful
    // ones (case folded, numbers not trusted): a name is then taken for a
    // file the set-up reads rather than written over.
    bool known = false;
    bool foldsCase = false;    // "VT.DBC" names the file "vt.dbc"
    bool stableNumbers = true; // a file shows one inode number under every name of it
};

// A name in the opened folder `folder` to ask the medium about: an entry
// with a letter in its name whose spelling in other case is no entry of its
// own; empty when there is none.
std::string ProbeNameIn(int folder);

// Whether the medium of the opened folder `folder` (at `folderPath`) finds
// the entry `name` under its name in other letter case: 1 it does, 0 it
// does not, -1 it could not be asked.
int ProbeFoldsCase(int folder, const std::string& folderPath, const std::string& name);

// Whether the medium shows the entry `name` of the opened folder `folder`
// with one inode number however it is reached: looked at twice by name, by
// its name in other case where the medium folds case, and opened.
bool ProbeStableNumbers(int folder, const std::string& folderPath, const std::string& name, bool foldsCase);

// What the medium of the folder at `folderPath` answers, asked once per
// medium (its device and mount) for the life of the process. Asked with an
// entry the folder holds; where it holds none to ask about, with a file of
// our own made there for the moment.
MediumNames NamesOfMedium(const std::string& folderPath);
// The same for the opened folder `folder` at `folderPath`.
MediumNames NamesOfMediumAt(int folder, const std::string& folderPath);

// `name` as a medium that folds case compares it: letters (ASCII and the
// Latin-1 letters of UTF-8) in lower case; unchanged where it does not fold.
std::string NameAsMediumCompares(const std::string& name, bool foldsCase);

// A user for a message: "dem Benutzer <name>", or his number where he has none.
std::string UserText(uid_t user);

// What a message on a file the program does not use asks of the user: to
// remove the file `name` (in the opened folder `folder`) where he can; in a
// shared folder with the sticky bit only its owner, the folder's owner or an
// administrator can, so there it names whose it is.
std::string WhoMayRemoveText(int folder, const std::string& name);

} // namespace platform
