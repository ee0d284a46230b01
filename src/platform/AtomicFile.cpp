#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"

namespace platform {

namespace {

std::atomic<int> g_writeFault{0};
std::atomic<int> g_renameFault{0};
std::mutex g_faultMutex;
std::string g_faultPathEnd;
std::string g_renameFaultPathEnd;

thread_local AtomicFileBatch* t_batch = nullptr;

bool EndsWith(const std::string& path, const std::string& end)
{
    return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
}

int WriteFaultFor(const std::string& path)
{
    if (g_writeFault.load() == 0)
        return 0;
    std::lock_guard lock(g_faultMutex);
    return EndsWith(path, g_faultPathEnd) ? g_writeFault.load() : 0;
}

int RenameFaultFor(const std::string& path)
{
    if (g_renameFault.load() == 0)
        return 0;
    std::lock_guard lock(g_faultMutex);
    return EndsWith(path, g_renameFaultPathEnd) ? g_renameFault.load() : 0;
}

bool Fail(std::string* error, int err)
{
    if (error != nullptr)
        *error = FileErrorText(err);
    return false;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
}

// The file a symbolic link finally points at, so that saving through a link
// updates the real file instead of replacing the link. A link to a file that
// does not exist yet is followed too (realpath refuses it): its target is
// created. Gives false (ELOOP) when the links go round in a circle, and
// (EPERM) when a link the rule does not let us follow is met.
bool ResolveLink(const std::string& path, std::string& target, LinkRule links, int& err)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (links == LinkRule::Protected && !MayFollowLink(target)) {
            err = EPERM;
            return false;
        }
        std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(target.c_str(), buffer.data(), buffer.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buffer.size())
            return true; // changed meanwhile: write the path itself
        const std::string next(buffer.data(), static_cast<std::size_t>(n));
        target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
    }
    err = ELOOP;
    return false;
}

// A name beside `target` for a second link to its old file (the pattern of
// the temporaries, so that an interrupted save's leftovers are removed).
bool LinkBackup(const std::string& target, std::string& backup)
{
    for (int tries = 0; tries < 8; ++tries) {
        std::string pattern = target + std::string(kTempMarker) + "XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0)
            return false;
        close(fd);
        unlink(name.data());
        if (link(target.c_str(), name.data()) == 0) {
            backup = name.data();
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::string LinkRefusedText(const std::string& path)
{
    return "die symbolische Verknüpfung "_cp + Utf8ToCp1252(path) +
           " gehört einem anderen Benutzer und liegt in einem gemeinsamen Ordner; ihr wird nicht gefolgt"_cp;
}

// Removes what an interrupted save of `target` left: regular files named
// target + marker + six characters of mkstemp's alphabet, owned by us.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::size_t cut = target.find_last_of('/');
    const std::string folder = FolderOf(target);
    const std::string prefix = (cut == std::string::npos ? target : target.substr(cut + 1)) + std::string(kTempMarker);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view tail = name.substr(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        const std::string full = folder + "/" + std::string(name);
        struct stat st {};
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlink(full.c_str());
    }
    closedir(dir);
}

} // namespace

std::string FileErrorText(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return "keine Schreibberechtigung";
    case ENOSPC:
    case EDQUOT:
        return "der Datenträger ist voll"_cp;
    case EROFS:
        return "das Dateisystem ist schreibgeschützt"_cp;
    case ENOENT:
        return "der Ordner existiert nicht";
    case ENOTDIR:
        return "ein Teil des Pfades ist kein Ordner";
    case EISDIR:
        return "der Name gehört einem Ordner"_cp;
    case ENAMETOOLONG:
        return "der Name ist zu lang";
    case ELOOP:
        return "symbolische Verknüpfungen zeigen im Kreis"_cp;
    case EFBIG:
        return "die Datei ist zu groß"_cp;
    case EIO:
        return "Ein-/Ausgabefehler des Datenträgers"_cp;
    case EMFILE:
    case ENFILE:
        return "zu viele offene Dateien";
    case ENOMEM:
        return "zu wenig Arbeitsspeicher";
    case EBUSY:
    case ETXTBSY:
        return "die Datei ist in Benutzung";
    case EXDEV:
        return "die Datei liegt auf einem anderen Dateisystem";
    default:
        return "Systemfehler " + std::to_string(err) + " (" + std::strerror(err) + ")";
    }
}

void SetFileWriteFaultForTests(int err, const std::string& pathEnd)
{
    std::lock_guard lock(g_faultMutex);
    g_faultPathEnd = pathEnd;
    g_writeFault = err;
}

void SetFileRenameFaultForTests(int err, const std::string& pathEnd)
{
    std::lock_guard lock(g_faultMutex);
    g_renameFaultPathEnd = pathEnd;
    g_renameFault = err;
}

namespace {
std::atomic<uid_t> g_linkOwnerOverride{kNoLinkOwnerOverride};
} // namespace

void SetLinkOwnerForTests(uid_t owner)
{
    g_linkOwnerOverride = owner;
}

bool LinkFollowAllowed(uid_t linkOwner, uid_t folderOwner, mode_t folderMode, uid_t follower)
{
    const bool shared = (folderMode & S_ISVTX) != 0 && (folderMode & S_IWOTH) != 0;
    return !shared || linkOwner == follower || linkOwner == folderOwner;
}

bool MayFollowLink(const std::string& path, std::string* error)
{
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return true;
    struct stat folder {};
    if (stat(FolderOf(path).c_str(), &folder) != 0)
        return true; // what comes next fails on its own
    const uid_t forced = g_linkOwnerOverride;
    const uid_t owner = forced == kNoLinkOwnerOverride ? link.st_uid : forced;
    if (LinkFollowAllowed(owner, folder.st_uid, folder.st_mode, geteuid()))
        return true;
    if (error != nullptr)
        *error = LinkRefusedText(path);
    return false;
}

AtomicFileBatch::AtomicFileBatch() : m_outer(t_batch)
{
    t_batch = this;
}

AtomicFileBatch::~AtomicFileBatch()
{
    Discard();
    t_batch = m_outer;
}

void AtomicFileBatch::Stage(const std::string& target, const std::string& temp)
{
    for (Staged& s : m_staged) {
        if (s.target == target) {
            unlink(s.temp.c_str());
            s.temp = temp;
            return;
        }
    }
    m_staged.push_back(Staged{target, temp});
}

void AtomicFileBatch::Discard()
{
    for (const Staged& s : m_staged)
        unlink(s.temp.c_str());
    m_staged.clear();
}

bool AtomicFileBatch::Commit(std::string* error)
{
    // A second link to each old file lets a failed rename put back the ones
    // renamed before it; a file that was not there is removed again.
    std::vector<std::string> backups(m_staged.size());
    std::size_t done = 0;
    int err = 0;
    for (; done < m_staged.size(); ++done) {
        const Staged& s = m_staged[done];
        struct stat st {};
        if (lstat(s.target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            LinkBackup(s.target, backups[done]);
        err = RenameFaultFor(s.target);
        if (err == 0 && rename(s.temp.c_str(), s.target.c_str()) != 0)
            err = errno;
        if (err != 0)
            break;
    }
    if (err == 0) {
        for (std::size_t i = 0; i < m_staged.size(); ++i) {
            if (!backups[i].empty())
                unlink(backups[i].c_str());
            RemoveStaleTemporaries(m_staged[i].target);
        }
        m_staged.clear();
        return true;
    }
    if (error != nullptr)
        *error = Utf8ToCp1252(m_staged[done].target) + ": " + FileErrorText(err);
    for (std::size_t i = done + 1; i-- > 0;) {
        const Staged& s = m_staged[i];
        if (i < done) {
            if (!backups[i].empty())
                rename(backups[i].c_str(), s.target.c_str());
            else
                unlink(s.target.c_str());
        } else if (!backups[i].empty()) {
            unlink(backups[i].c_str());
        }
    }
    for (std::size_t i = done; i < m_staged.size(); ++i)
        unlink(m_staged[i].temp.c_str());
    m_staged.clear();
    return false;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, FileAccess access,
                     LinkRule links)
{
    if (path.empty())
        return Fail(error, ENOENT);
    std::string target;
    if (int linkErr = 0; !ResolveLink(path, target, links, linkErr)) {
        if (linkErr == EPERM) {
            if (error != nullptr)
                *error = LinkRefusedText(target);
            return false;
        }
        return Fail(error, linkErr);
    }

    std::string pattern = target + std::string(kTempMarker) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        const int err = errno;
        // The user needs to know which folder is missing (a link may point elsewhere).
        if (err == ENOENT && error != nullptr) {
            *error = "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " existiert nicht";
            return false;
        }
        return Fail(error, err);
    }
    const std::string temp(name.data());

    auto abandon = [&](int err) {
        close(fd);
        unlink(temp.c_str());
        return Fail(error, err);
    };

    // mkstemp creates 0600; give the file the mode it would have had.
    struct stat st {};
    mode_t mode;
    if (access == FileAccess::OwnerOnly) {
        mode = 0600;
    } else if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0)
        return abandon(errno);

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    if (const int fault = WriteFaultFor(target); fault != 0)
        return abandon(fault);
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0)
        return abandon(errno);
    if (close(fd) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return Fail(error, err);
    }
    if (t_batch != nullptr) {
        t_batch->Stage(target, temp);
        return true;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return Fail(error, err);
    }
    RemoveStaleTemporaries(target);
    return true;
}

} // namespace platform
