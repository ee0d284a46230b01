#include "platform/files/FolderLock.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/BusWork.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Folders.h"
#include "platform/files/Medium.h"

namespace platform {

namespace {

// What OpenLockFile gives for a file removed between two looks.
constexpr int kGone = -2;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

FolderLock::FolderLock(int folder, const std::string& setup, Waiting waiting)
    : m_name("." + LeafOf(setup) + std::string(kLockFileMarker))
{
    m_folder = folder < 0 ? -1 : fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (m_folder < 0)
        return;
    // The holder removes the file before it lets go: a lock won on a file
    // no longer at the name is no lock, and the next try takes the new one.
    constexpr int kMostTries = 100;
    for (int tries = 0; tries < kMostTries; ++tries) {
        const int fd = OpenLockFile(setup);
        if (fd == kGone)
            continue;
        if (fd < 0)
            break;
        if (!Wait(fd, setup, waiting)) {
            // A medium without such locks: no file of ours stays behind.
            struct stat made {};
            struct stat named {};
            if (!m_busy && fstat(fd, &made) == 0 &&
                fstatat(m_folder, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(made, named))
                unlinkat(m_folder, m_name.c_str(), 0);
            close(fd);
            break;
        }
        struct stat named {};
        if (fstat(fd, &m_locked) == 0 && fstatat(m_folder, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(m_locked, named)) {
            m_fd = fd;
            return;
        }
        close(fd);
    }
    close(m_folder);
    m_folder = -1;
}

FolderLock::~FolderLock()
{
    if (m_fd < 0)
        return;
    // Removed while still held (see above); closing lets go.
    struct stat named {};
    if (fstatat(m_folder, m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(m_locked, named))
        unlinkat(m_folder, m_name.c_str(), 0);
    close(m_fd);
    close(m_folder);
}

int FolderLock::OpenLockFile(const std::string& setup)
{
    int fd = openat(m_folder, m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST)
        return fd; // ours, made now; or a folder we may not write: unlocked
    // One there already: another save's, or planted. Never waited on (a
    // pipe), never through a link.
    fd = openat(m_folder, m_name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    const int openErr = errno;
    struct stat st {};
    const bool seen = fd >= 0 ? fstat(fd, &st) == 0 : fstatat(m_folder, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (fd < 0 && !seen)
        return openErr == ENOENT ? kGone : -1; // its holder let go meanwhile
    if (fd >= 0 && seen && st.st_nlink == 0) {
        // Removed by its holder between the open and the look: no second
        // name, but no name at all; the next try makes it anew.
        close(fd);
        return kGone;
    }
    const std::string path = Beside(setup, m_name);
    MediumLook medium;
    std::string why = NotOwnFileReason(st, fd, path, false, medium, m_folder, geteuid());
    if (why.empty() && fd < 0)
        why = "sich nicht öffnen lässt"_cp;
    if (why.empty())
        return fd;
    if (fd >= 0)
        close(fd);
    if (st.st_uid != geteuid() && why == "einem anderen Benutzer gehört"_cp)
        why = UserText(st.st_uid) + " gehört"_cp;
    m_refused = "Die Sperrdatei " + Utf8ToCp1252(path) + " wird nicht benutzt, weil sie " + why +
                "; solange sie dort liegt, wird die Einrichtung " + Utf8ToCp1252(setup) +
                " nicht gespeichert. Es wurde keine Datei geändert. "_cp + WhoMayRemoveText(m_folder, m_name);
    return -1;
}

bool FolderLock::Wait(int fd, const std::string& setup, Waiting waiting)
{
    constexpr uint32_t kMaxWaitMs = 10000;
    // A lock held for a blink (another save's renames) opens no window.
    constexpr uint64_t kWindowAfterMs = 100;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const uint64_t start = NowMs();
    // Declared before the window, which names it from its first look on.
    std::optional<ScopedWaitFor> wait;
    std::optional<ScopedBusWork> window;
    while (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EAGAIN && err != EACCES)
            return false;
        if (!wait) {
            wait.emplace("ein anderes Programm gibt die Einrichtung frei", kMaxWaitMs);
        } else if (!window && NowMs() - start >= kWindowAfterMs) {
            const bool saving = waiting == Waiting::Save;
            window.emplace(saving ? "Speichern" : "Öffnen"_cp,
                           "Die Einrichtung " + Utf8ToCp1252(setup) +
                               " wird gerade von einem anderen Programm gespeichert; " +
                               (saving ? "dieses Speichern" : "das Öffnen"_cp) + " wartet, bis jenes beendet ist.",
                           BusWorkPress::EndsWaits);
        }
        // "Abbrechen" ends the wait at once: no grace in which the lock,
        // come free, would let the save go on after all.
        m_cancelled = window && window->GivenUp();
        if (m_cancelled || wait->Over()) {
            m_busy = true;
            return false;
        }
        SleepMs(2);
    }
    return true;
}

std::string LockWaitCancelledText(const std::string& setup, bool saving)
{
    const std::string named = Utf8ToCp1252(setup);
    return saving ? "Das Speichern von " + named +
                        " wurde abgebrochen, während ein anderes Programm die Einrichtung speicherte; es wurde keine "
                        "Datei geändert. Speichern Sie erneut, wenn jenes Speichern beendet ist."_cp
                  : "Das Öffnen von "_cp + named +
                        " wurde abgebrochen, während ein anderes Programm die Einrichtung speicherte; ihre Dateien "
                        "gehören erst danach wieder zusammen. Öffnen Sie sie erneut, wenn jenes Speichern beendet "
                        "ist."_cp;
}

} // namespace platform
