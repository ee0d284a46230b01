#include "platform/files/GuardedFile.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <string_view>
#include <sys/acl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/FileSystem.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileErrors.h"
#include "platform/files/Folders.h"
#include "platform/files/JournalDetail.h"
#include "platform/files/Medium.h"
#include "platform/files/Readers.h"

namespace platform {

namespace {

// "otto, 4242", or the number alone for a user the machine does not know.
std::string UserName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return Utf8ToCp1252(pw.pw_name) + ", " + std::to_string(uid);
    return std::to_string(uid);
}

std::string GroupText(gid_t gid)
{
    std::vector<char> buffer(65536);
    struct group gr {};
    struct group* found = nullptr;
    if (getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return "Gruppe " + Utf8ToCp1252(gr.gr_name) + " (" + std::to_string(gid) + ")";
    return "Gruppe " + std::to_string(gid);
}

// A group's write is others' write unless the group is the user's private one.
bool GroupIsOthers(gid_t group, uid_t user)
{
    return !IsPrivateGroupOf(group, user);
}

// The extended ACL of the file or folder: by its descriptor, or for a
// descriptor that only names it (O_PATH) through /proc; by name without one.
// Null where it has none beyond the mode bits, or the file system keeps none.
acl_t ExtendedAcl(int fd, const std::string& path)
{
    int extended;
    std::string name = path;
    if (fd >= 0) {
        extended = acl_extended_fd(fd);
        if (extended < 0 && errno == EBADF) {
            name = "/proc/self/fd/" + std::to_string(fd);
            extended = acl_extended_file(name.c_str());
        } else if (extended == 1) {
            return acl_get_fd(fd);
        }
    } else {
        extended = acl_extended_file_nofollow(name.c_str());
    }
    if (extended != 1)
        return nullptr;
    return acl_get_file(name.c_str(), ACL_TYPE_ACCESS);
}

// Who besides the owner may write by the ACL's entries: named users and
// groups, the owning group, others (each within the mask where it applies).
std::string AclWriteDetail(acl_t acl, const struct stat& st, uid_t user)
{
    bool maskWrites = true;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t perms;
        if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK && acl_get_permset(entry, &perms) == 0)
            maskWrites = acl_get_perm(perms, ACL_WRITE) == 1;
    }
    std::string detail;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1 && detail.empty();
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t perms;
        if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &perms) != 0)
            return "Zugriffsliste nicht lesbar";
        if (acl_get_perm(perms, ACL_WRITE) != 1)
            continue;
        if (tag == ACL_OTHER) {
            detail = "alle Benutzer";
        } else if (tag == ACL_USER && maskWrites) {
            const auto* uid = static_cast<const uid_t*>(acl_get_qualifier(entry));
            if (uid != nullptr && !TrustedOwner(*uid, user) && *uid != st.st_uid)
                detail = UserNameText(*uid);
            acl_free(const_cast<uid_t*>(uid));
        } else if (tag == ACL_GROUP && maskWrites) {
            const auto* gid = static_cast<const gid_t*>(acl_get_qualifier(entry));
            if (gid != nullptr && GroupIsOthers(*gid, user))
                detail = GroupText(*gid);
            acl_free(const_cast<gid_t*>(gid));
        } else if (tag == ACL_GROUP_OBJ && maskWrites && GroupIsOthers(st.st_gid, user)) {
            detail = GroupText(st.st_gid);
        }
    }
    return detail.empty() ? detail : "Zugriffsliste: " + detail + " darf schreiben";
}

std::string ModeDetail(mode_t mode)
{
    char text[24];
    std::snprintf(text, sizeof text, "Rechte %04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string Joined(const std::vector<std::string>& names)
{
    if (names.empty())
        return "/";
    std::string path;
    for (const std::string& name : names)
        path += "/" + name;
    return path;
}

// The folders a walk has opened, the last one the current; closed with it.
struct Walk {
    std::vector<int> fds;
    std::vector<std::string> names; // of fds[1..]: fds[0] is "/"
    ~Walk()
    {
        for (const int fd : fds)
            close(fd);
    }
    int Top() const { return fds.back(); }
    void ToRoot()
    {
        while (fds.size() > 1) {
            close(fds.back());
            fds.pop_back();
        }
        names.clear();
    }
};

// What the walk ends on: the last step's name in the folder open at
// walk.Top(), and its status (st_mode 0: not there).
struct End {
    std::string leaf;
    struct stat st {};
};

GuardedResult Fail(std::string* why, GuardedResult result, std::string text)
{
    if (why != nullptr)
        *why = std::move(text);
    return result;
}

// Opens `path` in one call, refusing any link on the way (-1 and errno then).
int OpenWithoutLinks(const std::string& path, uint64_t flags)
{
    open_how how{};
    how.flags = flags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

// A path without any link needs no rule: the kernel opens its folder (or,
// `toFolder`, the folder it names) in one call and refuses as soon as a step
// is a link. False where that does not apply (a link on the way or at the
// end, ".", "..", a missing folder, an older kernel): the step-by-step walk
// decides then, and names what it finds.
bool WalkWithoutLinks(const std::string& absolute, bool toFolder, Walk& walk, End& end)
{
    std::vector<std::string> parts;
    for (std::size_t from = 1; from <= absolute.size();) {
        std::size_t cut = absolute.find('/', from);
        if (cut == std::string::npos)
            cut = absolute.size();
        std::string part = absolute.substr(from, cut - from);
        if (part.empty() || part == "." || part == "..")
            return false;
        parts.push_back(std::move(part));
        from = cut + 1;
    }
    if (parts.empty())
        return false;
    std::string leaf;
    if (!toFolder) {
        leaf = std::move(parts.back());
        parts.pop_back();
    }
    std::string folder;
    for (const std::string& part : parts)
        folder += "/" + part;
    if (folder.empty())
        folder = "/";
    const int fd = OpenWithoutLinks(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (!toFolder) {
        if (fstatat(fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? errno != ENOENT : S_ISLNK(st.st_mode)) {
            close(fd);
            return false;
        }
        end.leaf = std::move(leaf);
        end.st = st;
    }
    walk.fds.push_back(fd);
    walk.names = std::move(parts);
    return true;
}

// Walks `path` from "/" (a relative path from the working folder), opening
// every folder without following a link and following links by the rule.
// `toFolder`: the path names a folder, opened as the walk's last step.
GuardedResult WalkTo(const std::string& path, Walk& walk, End& end, std::string* why, bool toFolder = false)
{
    if (path.empty())
        return Fail(why, GuardedResult::Missing, "kein Dateiname angegeben");
    std::string absolute = path;
    if (path.front() != '/') {
        std::vector<char> cwd(4096);
        if (getcwd(cwd.data(), cwd.size()) == nullptr)
            return Fail(why, GuardedResult::Failed, ReadErrorText(errno));
        absolute = std::string(cwd.data()) + "/" + path;
    }
    if (absolute.back() != '/' && WalkWithoutLinks(absolute, toFolder, walk, end))
        return GuardedResult::Ok;
    if (toFolder)
        absolute += "/.";
    const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return Fail(why, GuardedResult::Failed, ReadErrorText(errno));
    walk.fds.push_back(root);
    const uid_t user = geteuid();
    std::deque<std::string> steps;
    auto push = [&steps](const std::string& text, bool front) {
        std::vector<std::string> parts;
        for (std::size_t from = 0; from <= text.size();) {
            std::size_t cut = text.find('/', from);
            if (cut == std::string::npos)
                cut = text.size();
            if (cut > from)
                parts.push_back(text.substr(from, cut - from));
            from = cut + 1;
        }
        if (front)
            steps.insert(steps.begin(), parts.begin(), parts.end());
        else
            steps.insert(steps.end(), parts.begin(), parts.end());
    };
    push(absolute, false);
    if (steps.empty() || absolute.back() == '/')
        return Fail(why, GuardedResult::NotRegular, "der Name gehört einem Ordner"_cp);
    int links = 0;
    while (!steps.empty()) {
        const std::string step = steps.front();
        steps.pop_front();
        if (step == ".")
            continue;
        if (step == "..") {
            if (walk.fds.size() > 1) {
                close(walk.fds.back());
                walk.fds.pop_back();
                walk.names.pop_back();
            }
            continue;
        }
        const std::string here = Joined(walk.names);
        const std::string full = (walk.names.empty() ? "" : here) + "/" + step;
        struct stat st {};
        if (fstatat(walk.Top(), step.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            if (err == ENOENT && steps.empty()) {
                end.leaf = step;
                return GuardedResult::Ok;
            }
            if (err == ENOENT) {
                // What the path names from here on, for a write to name the missing folder.
                end.leaf = step;
                for (const std::string& rest : steps)
                    end.leaf += "/" + rest;
                return Fail(why, GuardedResult::Missing, "der Ordner " + Utf8ToCp1252(full) + " existiert nicht");
            }
            return Fail(why, GuardedResult::Failed, ReadErrorText(err));
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40) {
                errno = ELOOP; // for callers that name the error by its number
                return Fail(why, GuardedResult::Failed, FileErrorText(ELOOP));
            }
            struct stat folder {};
            if (fstat(walk.Top(), &folder) != 0)
                return Fail(why, GuardedResult::Failed, ReadErrorText(errno));
            if (std::string refusal = LinkRefusal(full, st.st_uid, walk.Top(), here, folder, user); !refusal.empty())
                return Fail(why, GuardedResult::Refused, std::move(refusal));
            std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
            const ssize_t n = readlinkat(walk.Top(), step.c_str(), buffer.data(), buffer.size());
            if (n < 0)
                return Fail(why, GuardedResult::Failed, ReadErrorText(errno));
            if (static_cast<std::size_t>(n) >= buffer.size() || n == 0) {
                errno = ENAMETOOLONG; // for callers that name the error by its number
                return Fail(why, GuardedResult::Failed, FileErrorText(ENAMETOOLONG));
            }
            const std::string next(buffer.data(), static_cast<std::size_t>(n));
            if (next.front() == '/')
                walk.ToRoot();
            // "dir/" as a link's target names a folder: the walk must not end there.
            if (next.back() == '/' && steps.empty())
                return Fail(why, GuardedResult::NotRegular, "der Name gehört einem Ordner"_cp);
            push(next, true);
            continue;
        }
        if (steps.empty()) {
            end.leaf = step;
            end.st = st;
            return GuardedResult::Ok;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR; // for callers that name the error by its number
            return Fail(why, GuardedResult::Failed, FileErrorText(ENOTDIR));
        }
        const int fd = openat(walk.Top(), step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            // Swapped for a link since the look: refused as one.
            if (err == ELOOP || err == ENOTDIR)
                return Fail(why, GuardedResult::Refused,
                            "der Ordner "_cp + Utf8ToCp1252(full) + " wurde eben gegen eine Verknüpfung getauscht"_cp);
            return Fail(why, GuardedResult::Failed, ReadErrorText(err));
        }
        walk.fds.push_back(fd);
        walk.names.push_back(step);
    }
    if (toFolder)
        return GuardedResult::Ok;
    return Fail(why, GuardedResult::NotRegular, "der Name gehört einem Ordner"_cp);
}

std::string KindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "der Name gehört einem Ordner"_cp;
    if (S_ISFIFO(mode))
        return "die Datei ist eine Pipe (FIFO), keine gewöhnliche Datei; sie wird nicht gelesen"_cp;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "die Datei ist ein Gerät, keine gewöhnliche Datei; sie wird nicht gelesen"_cp;
    return "die Datei ist keine gewöhnliche Datei; sie wird nicht gelesen"_cp;
}

std::string TooLargeText(uint64_t size, uint64_t most)
{
    return "die Datei ist zu groß ("_cp + std::to_string(size) + " Bytes, höchstens "_cp + std::to_string(most) +
           "); sie wird nicht gelesen";
}

} // namespace

std::string UserNameText(uid_t uid)
{
    std::string name = UserName(uid);
    const std::size_t comma = name.find(", ");
    return "Benutzer " +
           (comma == std::string::npos ? name : name.substr(0, comma) + " (" + name.substr(comma + 2) + ")");
}

std::string OthersWriteDetail(int fd, const std::string& path, const struct stat& st, uid_t user)
{
    if ((st.st_mode & S_IWOTH) != 0)
        return ModeDetail(st.st_mode);
    // With an extended ACL the group bits show its mask: where that grants
    // no write, no entry does, and the ACL need not be read.
    if ((st.st_mode & S_IWGRP) == 0)
        return {};
    if (acl_t acl = ExtendedAcl(fd, path); acl != nullptr) {
        std::string detail = AclWriteDetail(acl, st, user);
        acl_free(acl);
        return detail;
    }
    if ((st.st_mode & S_IWGRP) != 0 && GroupIsOthers(st.st_gid, user))
        return ModeDetail(st.st_mode);
    return {};
}

bool OthersMayWrite(int fd, const std::string& path, const struct stat& st, uid_t user)
{
    return !OthersWriteDetail(fd, path, st, user).empty();
}

std::string LinkRefusal(const std::string& linkPath, uid_t linkOwner, int folderFd, const std::string& folderPath,
                        const struct stat& folder, uid_t user)
{
    const std::string link = "die symbolische Verknüpfung "_cp + Utf8ToCp1252(linkPath);
    if (!TrustedOwner(linkOwner, user))
        return link + " gehört einem anderen Benutzer ("_cp + UserName(linkOwner) + "); ihr wird nicht gefolgt";
    if (!TrustedOwner(folder.st_uid, user))
        return link + " liegt in einem Ordner eines anderen Benutzers (" + UserName(folder.st_uid) +
               "); ihr wird nicht gefolgt";
    if (const std::string detail = OthersWriteDetail(folderFd, folderPath, folder, user); !detail.empty())
        return link + " liegt in einem Ordner, den auch andere Benutzer beschreiben können ("_cp + detail +
               "); ihr wird nicht gefolgt";
    return {};
}

GuardedResult ResolveGuarded(const std::string& path, std::string& target, std::string* why)
{
    Walk walk;
    End end;
    const GuardedResult result = WalkTo(path, walk, end, why);
    if (result == GuardedResult::Ok || (result == GuardedResult::Missing && !end.leaf.empty()))
        target = (walk.names.empty() ? "" : Joined(walk.names)) + "/" + end.leaf;
    return result;
}

int OpenFolderGuarded(const std::string& path, int& err, std::string* why)
{
    // The usual case in one call: a whole path without any link, opened
    // readable at once. Anything else (a link on the way, a folder we may
    // only pass, "." or "..") takes the walk, which also names what fails.
    if (IsPlainAbsolute(path)) {
        if (const int fd = OpenWithoutLinks(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0)
            return fd;
    }
    Walk walk;
    End end;
    errno = 0;
    switch (WalkTo(path, walk, end, why, true)) {
    case GuardedResult::Ok:
        break;
    case GuardedResult::Missing:
        err = ENOENT;
        return -1;
    case GuardedResult::Refused:
        err = EPERM;
        return -1;
    default:
        err = errno != 0 ? errno : ENOTDIR;
        return -1;
    }
    // Readable where we may list it (a folder is synced through such a
    // descriptor), else only for passing.
    int fd = openat(walk.Top(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = openat(walk.Top(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        err = errno;
    return fd;
}

int OpenGuarded(const std::string& path, uint64_t most, std::string* why, struct stat* st, GuardedResult* result)
{
    auto refuse = [&](GuardedResult r, std::string text) {
        if (result != nullptr)
            *result = r;
        if (why != nullptr)
            *why = std::move(text);
        return -1;
    };
    Walk walk;
    End end;
    std::string text;
    if (const GuardedResult r = WalkTo(path, walk, end, &text); r != GuardedResult::Ok)
        return refuse(r, text);
    if (end.st.st_mode == 0)
        return refuse(GuardedResult::Missing, "die Datei existiert nicht");
    // Refused before it is opened: opening a device may already act on it.
    if (!S_ISREG(end.st.st_mode))
        return refuse(GuardedResult::NotRegular, KindText(end.st.st_mode));
    if (static_cast<uint64_t>(end.st.st_size) > most)
        return refuse(GuardedResult::TooLarge, TooLargeText(static_cast<uint64_t>(end.st.st_size), most));
    const int fd = openat(walk.Top(), end.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP)
            return refuse(GuardedResult::Refused, "die Datei "_cp + Utf8ToCp1252(path) +
                                                      " wurde eben gegen eine symbolische Verknüpfung getauscht"_cp);
        return refuse(err == ENOENT ? GuardedResult::Missing : GuardedResult::Failed, ReadErrorText(err));
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || static_cast<uint64_t>(opened.st_size) > most) {
        const struct stat seen = opened;
        close(fd);
        if (!S_ISREG(seen.st_mode))
            return refuse(GuardedResult::NotRegular, KindText(seen.st_mode));
        return refuse(GuardedResult::TooLarge, TooLargeText(static_cast<uint64_t>(seen.st_size), most));
    }
    if (st != nullptr)
        *st = opened;
    if (result != nullptr)
        *result = GuardedResult::Ok;
    return fd;
}

namespace {

// Reads the opened file `fd` (status `st`) whole, at most `most` bytes, and closes it.
GuardedResult ReadOpened(int fd, const struct stat& st, uint64_t most, std::string& bytes, std::string* why)
{
    // One byte more than the file shows: a file that grew meanwhile is seen,
    // and never more than the bound is held.
    std::string text;
    const uint64_t room = std::min<uint64_t>(static_cast<uint64_t>(st.st_size), most) + 1;
    text.resize(static_cast<std::size_t>(room));
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > most)
                break;
            text.resize(static_cast<std::size_t>(std::min<uint64_t>(most + 1, text.size() * 2 + 4096)));
        }
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            return Fail(why, GuardedResult::Failed, ReadErrorText(err));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got > most)
        return Fail(why, GuardedResult::TooLarge, TooLargeText(got, most));
    text.resize(got);
    bytes = std::move(text);
    return GuardedResult::Ok;
}

} // namespace

namespace {

// Whether another user owns `st` (`rootTrusted`: root counts as the
// user's own) and who else may write it (OthersWriteDetail; empty: nobody),
// as far as the medium keeps them: one that keeps no owners or permissions
// shows the mount's for every file and folder, which then say nothing.
// `fd`: the file or folder opened, or -1; `mediumFolder` where to probe.
struct OwnLook {
    bool foreign = false;
    std::string othersDetail;
};
// `mediumAt`: that folder opened, or -1.
OwnLook LookOwn(int fd, const std::string& path, const struct stat& st, bool rootTrusted,
                const std::string& mediumFolder, int mediumAt = -1)
{
    const uid_t user = WritingUser();
    OwnLook look;
    look.foreign = rootTrusted ? !TrustedOwner(st.st_uid, user) : st.st_uid != user;
    look.othersDetail = OthersWriteDetail(fd, path, st, user);
    if (look.foreign || !look.othersDetail.empty()) {
        const MediumTraits medium = mediumAt >= 0 ? ProbeMediumAt(mediumAt, mediumFolder) : ProbeMedium(mediumFolder);
        look.foreign = look.foreign && (!medium.known || medium.owners);
        if (medium.known && !medium.modes)
            look.othersDetail.clear();
    }
    return look;
}

// Why the opened file `st` (at `fd`, named `path`) is none the user may rely
// on for a secret: empty when it is his own (or root's) and nobody else may
// write it.
std::string NotOwnReason(int fd, const std::string& path, const struct stat& st)
{
    const OwnLook look = LookOwn(fd, path, st, true, FolderOf(path));
    if (look.foreign)
        return "die Datei gehört einem anderen Benutzer ("_cp + UserName(st.st_uid) + "); sie wird nicht benutzt";
    if (!look.othersDetail.empty())
        return "die Datei kann auch von anderen Benutzern beschrieben werden (" + look.othersDetail +
               "); sie wird nicht benutzt";
    return {};
}

GuardedResult ReadWhole(const std::string& path, uint64_t most, std::string& bytes, std::string* why, bool ownOnly,
                        struct stat* opened = nullptr, Readers* readers = nullptr)
{
    struct stat own {};
    struct stat& st = opened != nullptr ? *opened : own;
    GuardedResult result = GuardedResult::Ok;
    const int fd = OpenGuarded(path, most, why, &st, &result);
    if (fd < 0)
        return result;
    // Judged on the file opened: what is read is what was checked.
    if (std::string refusal = ownOnly ? NotOwnReason(fd, path, st) : std::string(); !refusal.empty()) {
        close(fd);
        return Fail(why, GuardedResult::Refused, std::move(refusal));
    }
    if (readers != nullptr)
        *readers = ReadersOfOpened(fd, st);
    return ReadOpened(fd, st, most, bytes, why);
}

} // namespace

GuardedResult ReadGuarded(const std::string& path, uint64_t most, std::string& bytes, std::string* why, struct stat* st,
                          Readers* readers)
{
    return ReadWhole(path, most, bytes, why, false, st, readers);
}

GuardedResult ReadOwnGuarded(const std::string& path, uint64_t most, std::string& bytes, std::string* why)
{
    return ReadWhole(path, most, bytes, why, true);
}

std::string NotReadText(const std::string& path, const std::string& why)
{
    return "Die Datei " + Utf8ToCp1252(path) + " wird nicht gelesen: " + why + ".";
}

bool LinkFollowAllowed(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower)
{
    return TrustedOwner(linkOwner, follower) && TrustedOwner(folderOwner, follower) &&
           (folderMode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MayFollowLink(const std::string& path, std::string* error)
{
    struct stat link {};
    if (FileSystem().Stat(path, link, false) != 0 || !S_ISLNK(link.st_mode))
        return true;
    const std::string folderPath = FolderOf(path);
    const int folderFd = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat folder {};
    if (folderFd < 0 || fstat(folderFd, &folder) != 0) {
        if (folderFd >= 0)
            close(folderFd);
        return true; // what comes next fails on its own
    }
    std::string refusal = LinkRefusal(path, link.st_uid, folderFd, folderPath, folder, geteuid());
    close(folderFd);
    if (refusal.empty())
        return true;
    if (error != nullptr)
        *error = std::move(refusal);
    return false;
}

bool IsPrivateGroupOf(gid_t group, uid_t user)
{
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(user, &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr || pw.pw_gid != group)
        return false;
    const std::string name = pw.pw_name;
    std::vector<char> groupBuffer(65536);
    struct group gr {};
    struct group* groupFound = nullptr;
    if (getgrgid_r(group, &gr, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 || groupFound == nullptr)
        return false;
    for (char** member = gr.gr_mem; *member != nullptr; ++member)
        if (name != *member)
            return false;
    // Nobody else may have it as their login group either. The user list is
    // walked under a lock: getpwent keeps its place in one shared state.
    static std::mutex walking;
    const std::lock_guard<std::mutex> hold(walking);
    bool alone = true;
    setpwent();
    while (const passwd* other = getpwent()) {
        if (other->pw_gid == group && other->pw_uid != user) {
            alone = false;
            break;
        }
    }
    endpwent();
    return alone;
}

namespace {

// Why the folder `st` (open at `fd`, named `path`; -1: looked up by name)
// is none the program may write its own files into: empty when it is the
// user's and nobody else may write it. Group write is others' write unless
// the group is the user's own private one (a folder made by hand under
// umask 002 is 0775); an extended ACL's entries count as they grant. On a
// medium that keeps no owners or permissions nobody could have prepared the
// folder, and nothing would change it: there it is accepted.
std::string FolderProblemOf(int fd, const std::string& path, const struct stat& st, std::string_view label)
{
    const std::string named = std::string(label) + " " + Utf8ToCp1252(path);
    if (!S_ISDIR(st.st_mode))
        return named + " ist kein Ordner.";
    const OwnLook look = LookOwn(fd, path, st, false, path, fd);
    if (look.foreign)
        return named + " gehört einem anderen Benutzer; er wird nicht benutzt."_cp;
    // Others who may write into it could plant files or links there just as well.
    if (!look.othersDetail.empty()) {
        const bool byAcl = look.othersDetail.rfind("Zugriffsliste", 0) == 0;
        return named + " kann auch von anderen Benutzern beschrieben werden (" + look.othersDetail +
               "); er wird nicht benutzt. Entziehen Sie den anderen das Schreibrecht (" +
               (byAcl ? "setfacl -b" : "chmod go-w") + ").";
    }
    return {};
}

// Why a folder cannot be made in `above`: a right missing there (or on a
// folder on its way) is named where it is missing, with the right that is
// missing, not as the new folder's.
std::string AboveErrorText(int err, const std::string& above)
{
    return err == EACCES || err == EPERM ? FolderErrorText(err, above) : FileErrorText(err);
}

std::string CannotMakeText(const std::string& path, std::string_view label, const std::string& why)
{
    return std::string(label) + " " + Utf8ToCp1252(path) + " kann nicht angelegt werden (" + why + ").";
}

} // namespace

std::string ChildPath(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string OwnFolderProblem(const std::string& path, std::string_view label)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return CannotMakeText(path, label, FileErrorText(errno));
    if (S_ISLNK(st.st_mode))
        return std::string(label) + " " + Utf8ToCp1252(path) + " ist ein symbolischer Link; er wird nicht benutzt.";
    if (S_ISDIR(st.st_mode)) {
        if (const int err = FileSystem().Stat(path, st, false); err != 0)
            return CannotMakeText(path, label, FileErrorText(err));
    }
    return FolderProblemOf(-1, path, st, label);
}

std::string OpenOwnFolderAt(int parent, const std::string& parentPath, const std::string& name, std::string_view label,
                            int& fd, bool* made)
{
    fd = -1;
    if (made != nullptr)
        *made = false;
    const std::string path = ChildPath(parentPath, name);
    bool madeNow = false;
    struct stat st {};
    const auto above = [&parentPath](int err) { return AboveErrorText(err, parentPath); };
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return CannotMakeText(path, label, above(errno));
        // Not in the place of a folder a cut-off save's files lie in.
        if (std::string kept = KeptOffFolder(parent, path); !kept.empty())
            return kept;
        // Never through a link: mkdirat fails on any name already there.
        if (mkdirat(parent, name.c_str(), 0755) == 0)
            madeNow = true;
        else if (errno != EEXIST)
            return CannotMakeText(path, label, above(errno));
        if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return CannotMakeText(path, label, FileErrorText(errno));
    }
    int opened = -1;
    if (S_ISLNK(st.st_mode)) {
        // The user's own link, in a folder nobody else may write, is followed
        // as every other link of his is; the folder it leads to is judged as
        // any other.
        struct stat folder {};
        if (fstat(parent, &folder) != 0)
            return CannotMakeText(path, label, FileErrorText(errno));
        if (std::string refusal = LinkRefusal(path, st.st_uid, parent, parentPath, folder, geteuid()); !refusal.empty())
            return std::string(label) + " " + Utf8ToCp1252(path) +
                   " ist ein symbolischer Link; er wird nicht benutzt (" + refusal + ").";
        int err = 0;
        std::string why;
        opened = OpenFolderGuarded(path, err, &why);
        if (opened < 0)
            return std::string(label) + " " + Utf8ToCp1252(path) + " ist nicht verwendbar (" +
                   (why.empty() ? FileErrorText(err) : why) + ").";
    } else if (S_ISDIR(st.st_mode)) {
        opened = OpenStepAt(parent, name);
        if (opened < 0) {
            const int err = errno;
            // Swapped for a link (or a file) since the look.
            if (err == ELOOP || err == ENOTDIR)
                return std::string(label) + " " + Utf8ToCp1252(path) +
                       " wurde eben gegen eine Verknüpfung getauscht; er wird nicht benutzt."_cp;
            return CannotMakeText(path, label, FileErrorText(err));
        }
    } else {
        return FolderProblemOf(-1, path, st, label);
    }
    std::string problem;
    if (const int err = FileSystem().FileStat(opened, path, st); err != 0)
        problem = CannotMakeText(path, label, FileErrorText(err));
    else
        problem = FolderProblemOf(opened, path, st, label);
    if (!problem.empty()) {
        // Made just now and refused: a refused save leaves no empty folder behind.
        if (madeNow)
            RemoveMadeFolderAt(parent, name, st);
        close(opened);
        return problem;
    }
    fd = opened;
    if (made != nullptr)
        *made = madeNow;
    // Made for a save's files: a save that ends refused takes it away again.
    if (madeNow)
        NoteFolderMadeForBatch(parent, name, st);
    return {};
}

void RemoveMadeFolderAt(int parent, const std::string& name, const struct stat& made)
{
    struct stat now {};
    // Only the folder made and still there: another one put at its name meanwhile stays.
    if (fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(now.st_mode) &&
        now.st_dev == made.st_dev && now.st_ino == made.st_ino)
        unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

std::string MakeOwnFolder(const std::string& path, std::string_view label, bool* made)
{
    if (made != nullptr)
        *made = false;
    // The folder above is reached by the guarded rule; the one below is made
    // and opened through it.
    const std::string above = FolderOf(path);
    int err = 0;
    std::string why;
    const int parent = OpenFolderGuarded(above, err, &why);
    if (parent < 0)
        return CannotMakeText(path, label, why.empty() ? AboveErrorText(err, above) : why);
    int fd = -1;
    std::string problem = OpenOwnFolderAt(parent, above, LeafOf(path), label, fd, made);
    if (fd >= 0)
        close(fd);
    close(parent);
    return problem;
}

} // namespace platform
