#include "platform/files/Medium.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/Cp1252Literal.h"
#include "platform/FileSystem.h"
#include "platform/files/Folders.h"
#include "platform/files/GuardedFile.h"

namespace platform {

bool MediumKeepsNoModes(int err)
{
    return err == ENOSYS || err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL;
}

MediumTraits ProbeMediumAt(int folder, const std::string& folderPath)
{
    MediumTraits traits;
    std::string leaf;
    const int fd = folder < 0 ? -1 : MakeTemporaryAt(folder, ".morvalink", leaf);
    if (fd < 0)
        return traits;
    const std::string name = folderPath + "/" + leaf;
    struct stat st {};
    if (FileSystem().FileStat(fd, name, st) == 0) {
        traits.known = true;
        traits.owners = st.st_uid == geteuid();
        // Made 0600: a medium that shows more for it keeps no bits at all.
        if ((st.st_mode & 0077) != 0) {
            traits.modes = false;
        } else if (const int err = FileSystem().ChangeMode(fd, name, 0640); err != 0) {
            traits.modes = !MediumKeepsNoModes(err);
        } else {
            traits.modes = FileSystem().FileStat(fd, name, st) == 0 && (st.st_mode & 0070) == 0040;
        }
    }
    close(fd);
    unlinkat(folder, leaf.c_str(), 0);
    return traits;
}

MediumTraits ProbeMedium(const std::string& folder)
{
    const int fd = OpenFolderPath(folder);
    const MediumTraits traits = ProbeMediumAt(fd, folder);
    if (fd >= 0)
        close(fd);
    return traits;
}

namespace {

// Asks the medium of `folder` how it renames, with two files of ours: a
// rename onto a free name that must not replace one, whether that rename
// kept the file's time, and an exchange of the two.
MediumRenames AskHowMediumRenames(int folder, const std::string& folderPath)
{
    MediumRenames traits;
    std::string first;
    std::string second;
    std::string free;
    const int a = MakeTemporaryAt(folder, ".morvalink", first);
    if (a < 0)
        return traits;
    // An old time, in whole even seconds (FAT keeps two-second steps).
    const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
    const bool timeSet = futimens(a, old) == 0;
    close(a);
    const int b = MakeTemporaryAt(folder, ".morvalink", second);
    const int c = b < 0 ? -1 : MakeTemporaryAt(folder, ".morvalink", free);
    if (b >= 0)
        close(b);
    if (c >= 0) {
        close(c);
        unlinkat(folder, free.c_str(), 0);
        traits.known = true;
        IFileSystem& disk = FileSystem();
        std::string at = free;
        int err = disk.RenameNoReplaceAt(folder, first, free, folderPath + "/" + free);
        traits.noReplace = err == 0;
        if (err != 0 && CannotExchange(err))
            err = disk.RenameAt(folder, first, free, folderPath + "/" + free);
        if (err != 0)
            at = first;
        struct stat st {};
        traits.timesKept = err == 0 && timeSet && disk.StatAt(folder, at, folderPath + "/" + at, st) == 0 &&
                           st.st_mtim.tv_sec == old[0].tv_sec && st.st_mtim.tv_nsec == 0;
        traits.exchange = disk.ExchangeAt(folder, at, second, folderPath + "/" + second) == 0;
        unlinkat(folder, at.c_str(), 0);
    }
    unlinkat(folder, first.c_str(), 0);
    unlinkat(folder, second.c_str(), 0);
    return traits;
}

} // namespace

MediumRenames RenameTraitsAt(int folder, const std::string& folderPath)
{
    struct stat dir {};
    if (folder < 0 || fstat(folder, &dir) != 0)
        return {};
    // Per device, for the file system installed as it behaves now: a stick
    // is asked once per run, however many folders of it a save writes.
    static std::mutex s_mutex;
    static std::map<std::pair<unsigned long, dev_t>, MediumRenames> s_known;
    const auto key = std::make_pair(FileSystemGeneration(), dir.st_dev);
    {
        std::lock_guard lock(s_mutex);
        if (const auto it = s_known.find(key); it != s_known.end())
            return it->second;
    }
    const MediumRenames traits = AskHowMediumRenames(folder, folderPath);
    // One that could not be asked (no file may be made there) is asked again next time.
    if (traits.known) {
        std::lock_guard lock(s_mutex);
        s_known[key] = traits;
    }
    return traits;
}

const MediumTraits& MediumLook::In(const std::string& folder, int at)
{
    auto it = m_seen.find(folder);
    if (it == m_seen.end())
        it = m_seen.emplace(folder, ProbeMediumAt(at, folder)).first;
    return it->second;
}

namespace {

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

std::string NotOwnFileReason(const struct stat& st, int fd, const std::string& path, bool othersMayWrite,
                             MediumLook& medium, int at, uid_t self)
{
    if (S_ISLNK(st.st_mode))
        return "eine symbolische Verknüpfung ist"_cp;
    if (!S_ISREG(st.st_mode))
        return "keine gewöhnliche Datei ist"_cp;
    if (st.st_nlink != 1)
        return "weitere Namen hat (harte Verknüpfung)"_cp;
    if (st.st_uid != self && medium.In(FolderOf(path), at).owners)
        return "einem anderen Benutzer gehört"_cp;
    if (othersMayWrite)
        return {};
    // The group's members are looked up only where it matters.
    const bool othersWrite = OthersMayWrite(fd, path, st, self);
    if (othersWrite && medium.In(FolderOf(path), at).modes)
        return "auch von anderen Benutzern beschrieben werden kann (Rechte " + ModeText(st.st_mode) + ")";
    return {};
}

std::string UserText(uid_t user)
{
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(user, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && *pw.pw_name != '\0')
        return "dem Benutzer " + std::string(pw.pw_name);
    return "dem Benutzer mit der Kennung " + std::to_string(user);
}

std::string WhoMayRemoveText(int folder, const std::string& name)
{
    struct stat file {};
    struct stat dir {};
    const uid_t self = geteuid();
    if (folder >= 0 && fstatat(folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && fstat(folder, &dir) == 0 &&
        (dir.st_mode & S_ISVTX) != 0 && file.st_uid != self && dir.st_uid != self && self != 0)
        return "Prüfen Sie die Dateien der Einrichtung. Diese Datei gehört "_cp + UserText(file.st_uid) +
               "; in diesem gemeinsamen Ordner können nur er oder ein Administrator sie entfernen."_cp;
    return "Prüfen Sie die Dateien der Einrichtung, und entfernen Sie diese Datei, wenn sie nicht von diesem Programm "
           "stammt."_cp;
}

} // namespace platform
