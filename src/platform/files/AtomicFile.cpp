#include "platform/files/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/FileSystem.h"
#include "platform/files/FolderLock.h"
#include "platform/files/Folders.h"
#include "platform/files/JournalDetail.h"
#include "platform/files/Medium.h"

namespace platform {

namespace {

thread_local AtomicFileBatch* t_batch = nullptr;

bool Fail(std::string* error, int err)
{
    if (error != nullptr)
        *error = FileErrorText(err);
    return false;
}

// Whether a failed exchange of two names only says that the file system
// cannot exchange them (FAT, exFAT, many shares).
bool CannotExchange(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

// Why putting `temp` in place at `target` in the opened folder `at` failed:
// a temporary that has gone is no missing folder (another program may have
// removed it).
std::string PutInPlaceErrorText(int at, const std::string& temp, const std::string& target, int err)
{
    struct stat st {};
    if (err == ENOENT && at >= 0 && fstatat(at, LeafOf(temp).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        fstat(at, &st) == 0 && st.st_nlink > 0)
        return "die temporäre Datei "_cp + Utf8ToCp1252(temp) +
               " ist verschwunden (von einem anderen Programm entfernt?)";
    if (err == ENOENT)
        return "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " existiert nicht";
    if (err == ESTALE)
        return "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " ist währenddessen ersetzt worden"_cp;
    return FileErrorText(err);
}

} // namespace

AtomicFileBatch::AtomicFileBatch() : m_folders(std::make_unique<OpenedFolders>()), m_outer(t_batch)
{
    t_batch = this;
}

AtomicFileBatch::~AtomicFileBatch()
{
    Discard();
    t_batch = m_outer;
}

bool AtomicFileBatch::HasRoomForOpenFile() const
{
    // A save of hundreds of files must not run out of descriptors: beyond
    // this many, a file is flushed as it is written. Where the descriptor
    // limit lets the folders stay open up to their full bound, it leaves
    // room for these files beside them; elsewhere the folders' descriptors
    // count as well, up to the share they had before their own bound grew.
    constexpr std::size_t kMostOpen = 128;
    const std::size_t folders = OpenedFolders::MostOpen() >= OpenedFolders::kMostOpenBound
                                    ? 0
                                    : std::min<std::size_t>(m_folders->OpenCount(), 64);
    return m_openFiles + folders < kMostOpen;
}

void AtomicFileBatch::Stage(const std::string& target, const std::string& temp, std::size_t folder, int fd,
                            std::string_view bytes)
{
    const uint64_t size = bytes.size();
    const uint64_t hash = HashBytes(bytes);
    for (Staged& s : m_staged) {
        if (s.target == target) {
            if (s.fd >= 0) {
                close(s.fd);
                --m_openFiles;
            }
            if (int err = 0, at = m_folders->Fd(s.folder, err); at >= 0)
                unlinkat(at, LeafOf(s.temp).c_str(), 0);
            s.temp = temp;
            s.folder = folder;
            s.fd = fd;
            s.size = size;
            s.hash = hash;
            m_openFiles += fd >= 0 ? 1 : 0;
            return;
        }
    }
    m_staged.push_back(Staged{target, temp, folder, fd, size, hash});
    m_openFiles += fd >= 0 ? 1 : 0;
}

void AtomicFileBatch::Discard()
{
    for (const Staged& s : m_staged) {
        if (s.fd >= 0)
            close(s.fd);
        if (int err = 0, at = m_folders->Fd(s.folder, err); at >= 0)
            unlinkat(at, LeafOf(s.temp).c_str(), 0);
    }
    m_staged.clear();
    m_openFiles = 0;
}

std::string AtomicFileBatch::ReplacedFolderText(OpenedFolders& folders) const
{
    std::set<std::size_t> looked;
    for (const Staged& s : m_staged) {
        if (looked.insert(s.folder).second && !folders.StillThere(s.folder))
            return Utf8ToCp1252(s.target) + ": " + PutInPlaceErrorText(-1, s.temp, s.target, ESTALE);
    }
    return {};
}

bool AtomicFileBatch::Commit(std::string* error)
{
    m_oldFilesKept = true;
    if (m_staged.empty())
        return true;
    // Every new content is on the disk before the first file is replaced: a
    // file that cannot be flushed fails the save while no file has changed.
    // Each through the descriptor that wrote it, so that a failed write-back
    // is reported to us.
    std::vector<int> flushErrors(m_staged.size(), 0);
    SideBySide(m_staged.size(), [&](std::size_t i) {
        Staged& s = m_staged[i];
        if (s.fd < 0)
            return;
        flushErrors[i] = FileSystem().Flush(s.fd, s.target);
        if (close(s.fd) != 0 && flushErrors[i] == 0)
            flushErrors[i] = errno;
        s.fd = -1;
    });
    m_openFiles = 0;
    OpenedFolders& folders = *m_folders;
    for (std::size_t i = 0; i < m_staged.size(); ++i) {
        if (flushErrors[i] != 0) {
            int err = 0;
            if (error != nullptr)
                *error = Utf8ToCp1252(m_staged[i].target) + ": " +
                         PutInPlaceErrorText(folders.Fd(m_staged[i].folder, err), m_staged[i].temp, m_staged[i].target,
                                             flushErrors[i]);
            Discard();
            return false;
        }
    }
    // The journal holds whole names: the next look may come from another
    // working folder.
    for (Staged& s : m_staged) {
        s.target = Absolute(s.target);
        s.temp = Absolute(s.temp);
    }
    const std::size_t count = m_staged.size();
    const std::string journalPath = JournalPathFor(m_staged.front().target);
    const std::size_t setFolder = m_staged.front().folder;
    int folderErr = 0;
    const FolderLock lock(folders.Fd(setFolder, folderErr));
    if (lock.busy) {
        if (error != nullptr)
            *error = SavingElsewhereText(m_staged.front().target, true);
        Discard();
        return false;
    }
    // A save of this set that was cut off earlier is finished or undone
    // first: its temporaries hold half of its files, and the clean-up after
    // this save would remove them. One that cannot be (a journal this
    // program did not write, a recovery that failed) stops this save before
    // anything changes: the user must learn what lies where.
    if (int at = folders.Fd(setFolder, folderErr); ExistsAt(at, LeafOf(journalPath))) {
        std::optional<SaveSetNames> names;
        if (m_names)
            names = m_names();
        OpenedFolders recovering;
        at = folders.Fd(setFolder, folderErr);
        recovering.Add(FolderOf(m_staged.front().target), at < 0 ? -1 : fcntl(at, F_DUPFD_CLOEXEC, 0));
        std::string report;
        const RecoveryResult earlier = RecoverLocked(journalPath, m_staged.front().target, names ? &*names : nullptr,
                                                     recovering, lock.fd >= 0, &report);
        if (earlier == RecoveryResult::Running)
            report = SavingElsewhereText(m_staged.front().target, true);
        if (earlier == RecoveryResult::Refused || earlier == RecoveryResult::Foreign ||
            earlier == RecoveryResult::Failed || earlier == RecoveryResult::Running) {
            if (error != nullptr)
                *error = report;
            Discard();
            return false;
        }
    }

    // A folder another program replaced since the files were written into it
    // (moved away, something else put at its name) gets none of them.
    if (const std::string replaced = ReplacedFolderText(folders); !replaced.empty()) {
        if (error != nullptr)
            *error = replaced;
        Discard();
        return false;
    }

    // Each old file is kept under a name of its own until every file is in
    // place, so that a failed one lets the ones before it be put back: by
    // exchanging names where the file system can (the target never goes
    // missing, no hard link needed), else in a copy. Every name is acted on
    // in the folder the file was written into, through its descriptor.
    Journal journal{static_cast<long>(getpid()), BootId(), {}, {}};
    std::vector<mode_t> oldModes(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const Staged& s = m_staged[i];
        struct stat st {};
        const int at = folders.Fd(s.folder, folderErr);
        const bool hasOld =
            at >= 0 && fstatat(at, LeafOf(s.target).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        if (hasOld && FileSystem().StatAt(at, LeafOf(s.target), s.target, st) == 0)
            oldModes[i] = st.st_mode & 0777;
        journal.files.push_back(JournalFile{s.target, s.temp, {}, hasOld, s.size, s.hash});
    }
    std::vector<std::string> backups(count);
    // FAT, exFAT and many shares: neither exchange nor hard links. Copies of
    // the old files from `from` on; 0, or the error (then `failed` names the file).
    std::size_t failed = 0;
    auto copyOldFiles = [&](std::size_t from) {
        for (std::size_t i = from; i < count; ++i) {
            if (!journal.files[i].hasOld)
                continue;
            const Staged& s = m_staged[i];
            std::string copy;
            const int at = folders.Fd(s.folder, folderErr);
            const int err = at < 0 ? folderErr : CopyFileAt(at, LeafOf(s.target), s.target, oldModes[i], copy);
            if (err != 0) {
                failed = i;
                return err;
            }
            backups[i] = Beside(s.target, copy);
            journal.files[i].backup = backups[i];
        }
        return 0;
    };
    // Removes the copies made (no file has changed).
    auto removeCopies = [&] {
        for (std::size_t i = 0; i < count; ++i)
            if (!backups[i].empty())
                if (const int at = folders.Fd(m_staged[i].folder, folderErr); at >= 0)
                    unlinkat(at, LeafOf(backups[i]).c_str(), 0);
    };
    bool exchange = FileSystem().MayExchange(FolderOf(m_staged.front().target));
    bool journalReplaced = false;
    int err = exchange ? 0 : copyOldFiles(0);
    std::string failedName = err != 0 ? m_staged[failed].target : journalPath;
    if (err == 0) {
        const int at = folders.Fd(setFolder, folderErr);
        err = at < 0 ? folderErr : WriteJournal(at, journalPath, journal);
    }
    std::size_t done = 0;
    if (err != 0) {
        // No file has changed.
        if (error != nullptr)
            *error = Utf8ToCp1252(failedName) + ": " + FileErrorText(err);
        removeCopies();
        Discard();
        return false;
    }
    for (; done < count; ++done) {
        const Staged& s = m_staged[done];
        const int at = folders.Fd(s.folder, folderErr);
        err = at < 0 ? folderErr : 0;
        if (err == 0 && exchange && journal.files[done].hasOld) {
            if (const int exchangeErr = FileSystem().ExchangeAt(at, LeafOf(s.temp), LeafOf(s.target), s.target);
                exchangeErr == 0) {
                backups[done] = s.temp;
            } else if (!CannotExchange(exchangeErr)) {
                err = exchangeErr;
            } else {
                // Found out only now: the copies of this file and the ones
                // after it join the journal before this file is replaced.
                exchange = false;
                err = copyOldFiles(done);
                if (err == 0) {
                    const int setAt = folders.Fd(setFolder, folderErr);
                    err = setAt < 0 ? folderErr : WriteJournal(setAt, journalPath, journal, true);
                }
                journalReplaced = true;
            }
        }
        if (err == 0 && backups[done] != s.temp) {
            const int renameAt = folders.Fd(s.folder, folderErr);
            err =
                renameAt < 0 ? folderErr : FileSystem().RenameAt(renameAt, LeafOf(s.temp), LeafOf(s.target), s.target);
        }
        if (err != 0)
            break;
    }
    std::vector<std::size_t> touched;
    for (std::size_t i = 0; i < done; ++i)
        touched.push_back(m_staged[i].folder);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    const auto syncTouched = [&] {
        InEachFolder(folders, touched, [&](std::size_t k, int fd) {
            if (fd >= 0)
                SyncFolderAt(fd, folders.Path(touched[k]));
        });
    };
    const auto removeJournal = [&] {
        if (const int at = folders.Fd(setFolder, folderErr); StillTheFileAt(at, LeafOf(journalPath), journal.id))
            unlinkat(at, LeafOf(journalPath).c_str(), 0);
    };
    if (err == 0) {
        syncTouched();
        removeJournal();
        if (journalReplaced)
            RemoveStaleTemporariesAt(folders.Fd(setFolder, folderErr), LeafOf(journalPath));
        std::vector<std::size_t> each(count);
        for (std::size_t i = 0; i < count; ++i)
            each[i] = m_staged[i].folder;
        InEachFolder(folders, each, [&](std::size_t i, int fd) {
            if (fd < 0)
                return;
            if (!backups[i].empty())
                unlinkat(fd, LeafOf(backups[i]).c_str(), 0);
            RemoveStaleTemporariesAt(fd, LeafOf(m_staged[i].target));
        });
        m_staged.clear();
        return true;
    }
    std::string text = Utf8ToCp1252(m_staged[done].target) + ": " +
                       PutInPlaceErrorText(folders.Fd(m_staged[done].folder, folderErr), m_staged[done].temp,
                                           m_staged[done].target, err);
    // Back in the reverse order; every step is checked, and what could not
    // be put back is named with where its old content is, under a name no
    // clean-up removes.
    std::string notBack;
    for (std::size_t i = done; i-- > 0;) {
        const Staged& s = m_staged[i];
        const std::string name = Utf8ToCp1252(s.target);
        const int at = folders.Fd(s.folder, folderErr);
        if (!backups[i].empty()) {
            const int restoreErr =
                at < 0 ? folderErr : FileSystem().RenameAt(at, LeafOf(backups[i]), LeafOf(s.target), s.target);
            if (restoreErr != 0) {
                const std::string kept = at < 0 ? std::string() : KeepOldContentAt(at, backups[i], s.target);
                notBack += "\n" + name + " hat den neuen Inhalt (" + FileErrorText(restoreErr) +
                           "); der bisherige liegt in " + Utf8ToCp1252(kept.empty() ? backups[i] : kept);
            }
        } else if (const int unlinkErr = at < 0 ? folderErr : FileSystem().UnlinkAt(at, LeafOf(s.target), s.target);
                   unlinkErr != 0 && unlinkErr != ENOENT) {
            notBack +=
                "\n" + name + " ist neu angelegt und lässt sich nicht entfernen ("_cp + FileErrorText(unlinkErr) + ")";
        }
    }
    syncTouched();
    for (std::size_t i = done; i < count; ++i) {
        const int at = folders.Fd(m_staged[i].folder, folderErr);
        if (at < 0)
            continue;
        unlinkat(at, LeafOf(m_staged[i].temp).c_str(), 0);
        if (!backups[i].empty() && backups[i] != m_staged[i].temp)
            unlinkat(at, LeafOf(backups[i]).c_str(), 0);
    }
    // The message says what lies where; no later look undoes it.
    removeJournal();
    m_staged.clear();
    if (!notBack.empty()) {
        m_oldFilesKept = false;
        text += "\nNicht alle bisherigen Dateien konnten wiederhergestellt werden:"_cp + notBack;
    }
    if (error != nullptr)
        *error = text;
    return false;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error, FileAccess access,
                     LinkRule links, mode_t* modeShown)
{
    // Both rules follow only the user's own links in folders nobody else may write.
    static_cast<void>(links);
    return WriteFileAtomicWith(path, bytes, WriteExtras{}, error, access, modeShown);
}

mode_t ModeCapOf(const struct stat& source)
{
    mode_t cap = S_IRWXU | (source.st_mode & S_IRWXO);
    if (source.st_gid == getegid())
        cap |= source.st_mode & S_IRWXG;
    return cap;
}

bool WriteFileAtomicWith(const std::string& path, std::string_view bytes, const WriteExtras& extras, std::string* error,
                         FileAccess access, mode_t* modeShown)
{
    if (path.empty()) {
        if (extras.folder >= 0)
            close(extras.folder);
        return Fail(error, ENOENT);
    }
    // The temporary is made, and later put in place, in the folder opened
    // now: a batch keeps it open (or knows it again) until its commit. The
    // folder is opened by the guarded rule; only a link at the file's own
    // name needs a walk of its own (ResolveLink), which also names what
    // fails on the way.
    OpenedFolders alone;
    OpenedFolders& folders = t_batch != nullptr ? *t_batch->m_folders : alone;
    std::string target;
    std::size_t folder = OpenedFolders::kNone;
    int folderErr = 0;
    int at = -1;
    {
        const std::string folderPath = t_batch != nullptr ? Absolute(FolderOf(path)) : FolderOf(path);
        std::size_t tried = OpenedFolders::kNone;
        if (extras.folder >= 0) {
            // The caller's folder, checked by him: acted in, never one found by its name again.
            tried = folders.Find(folderPath);
            if (tried == OpenedFolders::kNone) {
                tried = folders.Add(folderPath, extras.folder);
            } else {
                struct stat given {};
                struct stat known {};
                const int knownFd = folders.Fd(tried, folderErr);
                const bool same = knownFd >= 0 && fstat(knownFd, &known) == 0 && fstat(extras.folder, &given) == 0 &&
                                  known.st_dev == given.st_dev && known.st_ino == given.st_ino;
                close(extras.folder);
                if (!same) {
                    if (error != nullptr)
                        *error = PutInPlaceErrorText(-1, path, path, ESTALE);
                    return false;
                }
            }
        } else {
            tried = folders.Open(folderPath);
        }
        const int fd = folders.Fd(tried, folderErr);
        struct stat leaf {};
        if (fd >= 0 && !(fstatat(fd, LeafOf(path).c_str(), &leaf, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(leaf.st_mode))) {
            target = path;
            folder = tried;
            at = fd;
        }
    }
    if (folder == OpenedFolders::kNone) {
        if (std::string why; !ResolveLink(path, target, why)) {
            if (error != nullptr)
                *error = why;
            return false;
        }
        folder = folders.Open(t_batch != nullptr ? Absolute(FolderOf(target)) : FolderOf(target));
        at = folders.Fd(folder, folderErr);
    }
    const std::string targetName = LeafOf(target);
    std::string tempName;
    const int fd = at < 0 ? -1 : MakeTemporaryAt(at, targetName, tempName);
    if (fd < 0) {
        const int err = at < 0 ? folderErr : errno;
        // The user needs to know which folder is missing (a link may point elsewhere).
        if (err == ENOENT && error != nullptr) {
            *error = "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " existiert nicht";
            return false;
        }
        return Fail(error, err);
    }
    const std::string temp = Beside(target, tempName);
    auto abandon = [&](int err) {
        close(fd);
        if (int e = 0; folders.Fd(folder, e) >= 0)
            unlinkat(folders.Fd(folder, e), tempName.c_str(), 0);
        return Fail(error, err);
    };

    // mkstemp creates 0600; give the file the mode it would have had.
    struct stat st {};
    mode_t mode;
    if (access == FileAccess::OwnerOnly) {
        mode = 0600;
    } else if (FileSystem().StatAt(at, targetName, target, st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
        // Permission bits only: a set-user-ID or sticky bit is no part of the
        // content. Only the user's own file: another user's bits (0666 in a
        // shared folder) are no choice of his.
        mode = st.st_mode & 0777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    mode &= extras.modeCap;
    // Where the medium keeps no permissions the file is written all the same;
    // the caller learns what it shows.
    if (const int err = FileSystem().ChangeMode(fd, target, mode); err != 0 && !MediumKeepsNoModes(err))
        return abandon(err);
    if (modeShown != nullptr)
        *modeShown = FileSystem().FileStat(fd, target, st) == 0 ? (st.st_mode & 07777) : mode;

    if (const int err = FileSystem().WriteAll(fd, bytes, target); err != 0)
        return abandon(err);
    if (t_batch != nullptr && t_batch->HasRoomForOpenFile()) {
        // The batch flushes its files side by side when it commits: waiting
        // for the disk file after file costs a save of many files far more.
        // The disk may start writing this one now.
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        t_batch->Stage(target, temp, folder, fd, bytes);
        return true;
    }
    if (const int err = FileSystem().Flush(fd, target); err != 0)
        return abandon(err);
    if (close(fd) != 0) {
        const int err = errno;
        if (int e = 0; folders.Fd(folder, e) >= 0)
            unlinkat(folders.Fd(folder, e), tempName.c_str(), 0);
        return Fail(error, err);
    }
    if (t_batch != nullptr) {
        t_batch->Stage(target, temp, folder, -1, bytes);
        return true;
    }
    if (const int err = FileSystem().RenameAt(at, tempName, targetName, target); err != 0) {
        if (error != nullptr)
            *error = PutInPlaceErrorText(at, temp, target, err);
        unlinkat(at, tempName.c_str(), 0);
        return false;
    }
    SyncFolderAt(at, FolderOf(target));
    RemoveStaleTemporariesAt(at, targetName);
    return true;
}

} // namespace platform
