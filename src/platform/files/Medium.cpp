#include "platform/files/Medium.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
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
