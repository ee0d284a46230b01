#pragma once
// The one way to the files the program reads or writes beside the user's
// data: a set-up and the DBC, logger and key files it names, plans, filters,
// templates, the settings. Such a file may lie in a folder others share, so
// the program follows links itself, one step at a time: a link is followed
// only when it is the user's own (or root's) and lies in a folder nobody else
// may write (the kernel's own rule for shared folders never sees these links,
// the program resolves them). Only a regular file is read, opened without
// waiting (a pipe or a device is refused before it is opened), and only up to
// a bound that fits what such a file can hold. Every refusal is one German
// reason (Windows-1252 text) naming the file or link and why.
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// --- who may write ---

// Whether someone besides `user`, root and the owner of the file or folder
// `st` (open at `fd`; -1 when not open: looked up by `path`) may write it:
// write for others, for a group other than the user's private one
// (IsPrivateGroupOf), or an extended ACL entry granting a named user or
// group write (within the ACL's mask). With an extended ACL the group bits of
// the mode show the mask, no group's right, so the entries decide. Empty when
// nobody may, else what grants it, German ("Rechte 0777", "Zugriffsliste:
// Benutzer 4242 darf schreiben"). The owner is the caller's to check.
std::string OthersWriteDetail(int fd, const std::string& path, const struct stat& st, uid_t user);
// The predicate alone.
bool OthersMayWrite(int fd, const std::string& path, const struct stat& st, uid_t user);
// Whether files of `owner` count as the user's own: his, or root's (the
// system's own links, /home -> /srv/home and the like, keep working).
inline bool TrustedOwner(uid_t owner, uid_t user)
{
    return owner == user || owner == 0;
}

// "Benutzer otto (4242)", or the number alone for a user the machine does
// not know (Windows-1252).
std::string UserNameText(uid_t uid);

// --- following links ---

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
// `made`, when given, tells whether this call made the folder (and kept it).
// The folder above is reached by the guarded rule (OpenFolderGuarded), the
// folder itself through it as OpenOwnFolderAt does; the user's own link at
// `path` (by the rule) is followed.
std::string MakeOwnFolder(const std::string& path, std::string_view label, bool* made = nullptr);
// The path of `name` in the folder `folder` ("" or one ending in '/' taken
// as it is), as OpenOwnFolderAt names it.
std::string ChildPath(const std::string& folder, const std::string& name);
// The same step by step: opens the folder `name` in the folder open at
// `parent` (named `parentPath`), making it there first when missing (mkdirat,
// never by a path looked up again). A link at `name` is followed only by the
// rule above; any other name is opened without following a link. The folder
// opened is judged as OwnFolderProblem judges. Empty and `fd` (the caller
// closes it) when it may be written into; else the German reason, `fd` -1,
// and a folder this call made is removed again.
std::string OpenOwnFolderAt(int parent, const std::string& parentPath, const std::string& name, std::string_view label,
                            int& fd, bool* made = nullptr);
// Removes the folder `name` of the folder open at `parent` when it is still
// the (empty) folder `made` (its status when opened): a folder a failed save
// made goes again, while one another program put at its name meanwhile stays.
void RemoveMadeFolderAt(int parent, const std::string& name, const struct stat& made);

// Why the link `linkPath` (owned by `linkOwner`) lying in the folder open at
// `folderFd` (`folder` its status, `folderPath` its name) must not be
// followed by `user`: empty when it may (the link and the folder are the
// user's or root's, and nobody else may write the folder), else the German
// reason naming the link.
std::string LinkRefusal(const std::string& linkPath, uid_t linkOwner, int folderFd, const std::string& folderPath,
                        const struct stat& folder, uid_t user);

// What a guarded walk along a path found.
enum class GuardedResult {
    Ok,         // found (for a write: its last step may not exist yet)
    Missing,    // no such file, or a folder on the way is missing
    Refused,    // a link the rule does not let us follow
    NotRegular, // a folder, a pipe, a device, a socket
    TooLarge,   // larger than the bound given
    Failed      // the system refused (no right to read, too many links, ...)
};

// Resolves every link on `path` by the rule above, step by step (a relative
// path from the working folder). Ok and `target` the absolute path with
// every link replaced (its last step may not exist yet); else `why` (if
// given) the reason in German, naming the link or folder. Where a folder on
// the way is missing (Missing), `target` is the path with the links before
// it replaced.
GuardedResult ResolveGuarded(const std::string& path, std::string& target, std::string* why = nullptr);

// Opens the folder at `path`, reached by the same rule (every step opened
// without following a link, links followed by the rule): a descriptor to act
// in (read-only, or for passing only where it may not be listed), or -1 and
// `err` (ENOENT missing, EPERM a link refused, else the system's) and `why`.
int OpenFolderGuarded(const std::string& path, int& err, std::string* why = nullptr);

// --- reading ---

// Bounds for what the program reads: a set-up of 100,000 modules (the
// largest module section of the demo set-ups holds about 10 KB), the DBC's
// (far above any real CAN database), a key file (an RSA key in hex: a few KB).
inline constexpr uint64_t kMostSetupBytes = 1024ull * 1024 * 1024;
inline constexpr uint64_t kMostDbcBytes = 256ull * 1024 * 1024;
inline constexpr uint64_t kMostKeyBytes = 64ull * 1024;
// A plan, a filter list, a report template, a calibration's .sav file.
inline constexpr uint64_t kMostTextFileBytes = 64ull * 1024 * 1024;

// Opens the regular file at `path` for reading, reached by ResolveGuarded's
// rule, never waiting on it, at most `most` bytes large. The descriptor
// (close it), `st` its status; or -1, `result` (if given) and `why` the reason.
int OpenGuarded(const std::string& path, uint64_t most, std::string* why = nullptr, struct stat* st = nullptr,
                GuardedResult* result = nullptr);
class Readers;

// Reads the whole file so: Ok and `bytes` its content, or why not. A file
// that grows beyond the bound while read is refused as too large. `st`
// (when given) receives the status of the file read; `readers` (when given)
// who else can read it (ReadersOfOpened): who may read what is copied from it.
GuardedResult ReadGuarded(const std::string& path, uint64_t most, std::string& bytes, std::string* why = nullptr,
                          struct stat* st = nullptr, Readers* readers = nullptr);
// The same for a file whose content decides who learns a secret (a key
// file): it must also be the user's own (or root's), and nobody else may
// write it; else Refused and why.
GuardedResult ReadOwnGuarded(const std::string& path, uint64_t most, std::string& bytes, std::string* why = nullptr);

// "Die Datei <path> wird nicht gelesen: <why>." (Windows-1252.)
std::string NotReadText(const std::string& path, const std::string& why);

} // namespace platform
