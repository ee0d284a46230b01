#include "platform/files/Medium.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <tuple>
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

// The mount the opened folder `folder` is reached through: the kernel's
// number for it that is never given again where it has one (6.8 on), else
// the one a later mount may get again; 0 where it says none.
uint64_t MountIdOf(int folder)
{
    constexpr unsigned kMountIdNeverReused = 0x4000; // STATX_MNT_ID_UNIQUE
    struct statx sx {};
    if (statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID | kMountIdNeverReused, &sx) == 0 &&
        (sx.stx_mask & (STATX_MNT_ID | kMountIdNeverReused)) != 0)
        return sx.stx_mnt_id;
    return 0;
}

} // namespace

MediumRenames RenameTraitsAt(int folder, const std::string& folderPath)
{
    struct stat dir {};
    if (folder < 0 || fstat(folder, &dir) != 0)
        return {};
    // Per medium (its device and mount: a stick swapped for another at the
    // same mount point may get the device number the first one gave up),
    // for the file system installed as it behaves now: a stick is asked
    // once per run, however many folders of it a save writes.
    static std::mutex s_mutex;
    static std::map<std::tuple<unsigned long, dev_t, uint64_t>, MediumRenames> s_known;
    const auto key = std::make_tuple(FileSystemGeneration(), dir.st_dev, MountIdOf(folder));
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

bool HasAsciiLetter(const std::string& name)
{
    for (const char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    return false;
}

// `name` with the case of each ASCII letter turned.
std::string OtherCase(std::string name)
{
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// The names the opened folder lists (a copy of the descriptor is read, so
// the caller's stays where it is).
std::set<std::string> NamesListedAt(int folder)
{
    std::set<std::string> names;
    const int copy = folder < 0 ? -1 : openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (dir == nullptr) {
        if (copy >= 0)
            close(copy);
        return names;
    }
    // A folder of thousands of files says no more than its first few hundred.
    for (const dirent* entry = readdir(dir); entry != nullptr && names.size() < 512; entry = readdir(dir))
        names.insert(entry->d_name);
    closedir(dir);
    return names;
}

// One medium: its device as the file system shows it and the mount it is
// reached through (a device number a pulled stick's mount gave up may come
// back for another).
using MediumKey = std::tuple<dev_t, uint64_t>;

std::mutex g_mediumNamesMutex;
std::map<MediumKey, MediumNames> g_mediumNames;

bool MediumKeyOf(int folder, const std::string& folderPath, MediumKey& key)
{
    struct stat st {};
    if (folder < 0 || FileSystem().FileStat(folder, folderPath, st) != 0)
        return false;
    key = {st.st_dev, MountIdOf(folder)};
    return true;
}

} // namespace

std::string ProbeNameIn(int folder)
{
    const std::set<std::string> names = NamesListedAt(folder);
    for (const std::string& name : names)
        if (name != "." && name != ".." && HasAsciiLetter(name) && names.count(OtherCase(name)) == 0)
            return name;
    return {};
}

int ProbeFoldsCase(int folder, const std::string& folderPath, const std::string& name)
{
    if (folder < 0 || !HasAsciiLetter(name))
        return -1;
    const std::string other = OtherCase(name);
    struct stat st {};
    const int err = FileSystem().StatAt(folder, other, folderPath + "/" + other, st);
    if (err == 0)
        return 1;
    return err == ENOENT || err == ENOTDIR ? 0 : -1;
}

bool ProbeStableNumbers(int folder, const std::string& folderPath, const std::string& name, bool foldsCase)
{
    const std::string path = folderPath + "/" + name;
    struct stat first {};
    struct stat again {};
    if (FileSystem().StatAt(folder, name, path, first) != 0 || FileSystem().StatAt(folder, name, path, again) != 0 ||
        again.st_ino != first.st_ino)
        return false;
    if (foldsCase) {
        const std::string other = OtherCase(name);
        struct stat spelled {};
        if (FileSystem().StatAt(folder, other, folderPath + "/" + other, spelled) != 0 ||
            spelled.st_ino != first.st_ino)
            return false;
    }
    // Opened, without waiting on a pipe or following a link.
    const int fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    const bool same = FileSystem().FileStat(fd, path, opened) == 0 && opened.st_ino == first.st_ino;
    close(fd);
    return same;
}

MediumNames NamesOfMediumAt(int folder, const std::string& folderPath)
{
    MediumNames careful;
    careful.foldsCase = true;
    careful.stableNumbers = false;
    MediumKey key;
    if (!MediumKeyOf(folder, folderPath, key))
        return careful;
    {
        std::lock_guard lock(g_mediumNamesMutex);
        if (const auto it = g_mediumNames.find(key); it != g_mediumNames.end())
            return it->second;
    }
    MediumNames names;
    std::string name = ProbeNameIn(folder);
    std::string made;
    int madeFd = -1;
    if (name.empty()) {
        // Nothing there to ask about: a file of our own, gone again at once.
        madeFd = MakeTemporaryAt(folder, ".morvalink", made);
        name = made;
    }
    const int folds = name.empty() ? -1 : ProbeFoldsCase(folder, folderPath, name);
    if (folds >= 0) {
        names.known = true;
        names.foldsCase = folds == 1;
        names.stableNumbers = ProbeStableNumbers(folder, folderPath, name, names.foldsCase);
    }
    if (madeFd >= 0) {
        close(madeFd);
        unlinkat(folder, made.c_str(), 0);
    }
    if (!names.known)
        return careful; // asked again next time: another folder of it may answer
    std::lock_guard lock(g_mediumNamesMutex);
    return g_mediumNames.emplace(key, names).first->second;
}

MediumNames NamesOfMedium(const std::string& folderPath)
{
    const int fd = open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const MediumNames names = NamesOfMediumAt(fd, folderPath);
    if (fd >= 0)
        close(fd);
    return names;
}

std::string NameAsMediumCompares(const std::string& name, bool foldsCase)
{
    if (!foldsCase)
        return name;
    std::string folded = name;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto c = static_cast<unsigned char>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            // U+00C0..U+00DE but the multiplication sign: their small letters lie 0x20 above.
            const auto next = static_cast<unsigned char>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                folded[i + 1] = static_cast<char>(next + 0x20);
            ++i;
        }
    }
    return folded;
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
