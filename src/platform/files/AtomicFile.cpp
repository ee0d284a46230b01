#include "platform/files/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/FileSystem.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/FolderLock.h"
#include "platform/files/Folders.h"
#include "platform/files/GuardedFile.h"
#include "platform/files/JournalDetail.h"
#include "platform/files/Medium.h"
#include "platform/files/Readers.h"

namespace platform {

namespace {

thread_local AtomicFileBatch* t_batch = nullptr;

bool FailAtomic(std::string* error, int err)
{
    if (error != nullptr)
        *error = FileErrorText(err);
    return false;
}

// Why replacing `target`, another user's file in the opened folder `at`,
// was refused where the folder's sticky bit is the reason (a shared 1777
// folder: only a file's owner, or the folder's, may replace it); else empty.
std::string StickyRefusalText(int at, const std::string& target, int err)
{
    struct stat folder {};
    struct stat file {};
    const uid_t self = geteuid();
    if ((err != EPERM && err != EACCES) || at < 0 || fstat(at, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0 ||
        folder.st_uid == self || fstatat(at, LeafOf(target).c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 ||
        file.st_uid == self)
        return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.st_mode & 07777));
    return "die Datei gehört "_cp + UserText(file.st_uid) + ", und im Ordner " + Utf8ToCp1252(FolderOf(target)) +
           " (Rechte " + mode +
           ") darf wegen des Sticky-Bits nur der Eigentümer einer Datei sie ersetzen oder löschen"_cp;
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
    if (std::string sticky = StickyRefusalText(at, target, err); !sticky.empty())
        return sticky;
    if (err == ESTALE)
        return "der Ordner " + Utf8ToCp1252(FolderOf(target)) + " ist währenddessen ersetzt worden"_cp;
    return FileErrorText(err);
}

// Why the journal or a copy of an old file (`name`) could not be made: a
// file that cannot be read is no folder that cannot be written.
std::string CopyErrorText(int err, const std::string& name)
{
    if ((err == EACCES || err == EPERM) && access(name.c_str(), F_OK) == 0 &&
        faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS) != 0)
        return ReadErrorText(err) + " (die bisherige Datei wird vor dem Ersetzen kopiert)";
    if (err == EACCES || err == EPERM || err == ENOENT)
        return FolderErrorText(err, FolderOf(name));
    return FileErrorText(err);
}

bool AmongOwnGroups(gid_t group)
{
    if (group == getegid())
        return true;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    return count > 0 && getgroups(count, groups.data()) == count &&
           std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The permission bits the new file `fd` takes over from the file `old` it
// replaces (`usual`: what a new file gets). The group's bits go only to the
// group they were given to: the new file gets the old one's group where its
// folder gives it (set-group-ID) or the user is a member; else another
// user's bits are no choice of the user (his default), and his own file's
// group gets no more than his default gives it.
mode_t KeptModeOf(int fd, const struct stat& old, mode_t usual, uid_t self)
{
    const mode_t bits = old.st_mode & 0777;
    struct stat made {};
    bool sameGroup = fstat(fd, &made) == 0 && made.st_gid == old.st_gid;
    if (!sameGroup && AmongOwnGroups(old.st_gid) && fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0)
        sameGroup = true;
    if (sameGroup)
        return bits;
    if (old.st_uid != self)
        return usual;
    return (bits & ~static_cast<mode_t>(070)) | (bits & usual & 070);
}

} // namespace

AtomicFileBatch::AtomicFileBatch() : m_folders(std::make_unique<OpenedFolders>()), m_outer(t_batch), m_self(geteuid())
{
    t_batch = this;
}

AtomicFileBatch::~AtomicFileBatch()
{
    Discard();
    ForgetMadeFolders();
    t_batch = m_outer;
}

void NoteFolderMadeForBatch(int parent, const std::string& name, const struct stat& made)
{
    AtomicFileBatch* batch = t_batch;
    struct stat st {};
    if (batch == nullptr || parent < 0 || fstat(parent, &st) != 0)
        return;
    // Hundreds of loggers' folders share one parent: one descriptor of it.
    std::size_t in = 0;
    while (in < batch->m_madeIn.size() &&
           !(batch->m_madeIn[in].dev == st.st_dev && batch->m_madeIn[in].ino == st.st_ino))
        ++in;
    if (in == batch->m_madeIn.size()) {
        const int fd = fcntl(parent, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return;
        batch->m_madeIn.push_back({fd, st.st_dev, st.st_ino});
    }
    batch->m_made.push_back({in, name, made});
}

void AtomicFileBatch::RemoveMadeFolders()
{
    // The temporaries are gone: a folder the save made holds nothing of it now.
    for (std::size_t i = m_made.size(); i-- > 0;)
        RemoveMadeFolderAt(m_madeIn[m_made[i].parent].fd, m_made[i].name, m_made[i].made);
    ForgetMadeFolders();
}

void AtomicFileBatch::ForgetMadeFolders()
{
    for (const MadeIn& in : m_madeIn)
        close(in.fd);
    m_madeIn.clear();
    m_made.clear();
}

void AtomicFileBatch::LookAtCutOffSaves()
{
    if (m_lookedAtCutOff)
        return;
    m_lookedAtCutOff = true;
    for (const CutOffSave& save : m_keepOff) {
        // The batch's own set: its first write ends (or refuses) that one.
        if (!m_firstTarget.empty() && Absolute(save.firstFile) == m_firstTarget)
            continue;
        std::string journal;
        std::vector<PendingFile> files;
        if (!PendingSaveFiles(save.firstFile, save.names, journal, files))
            continue;
        m_cutOffFound.push_back(save.firstFile);
        for (PendingFile& file : files) {
            file.journal = journal;
            m_keptOffFiles.push_back(std::move(file));
        }
    }
}

std::string AtomicFileBatch::KeptOff(const std::string& path, int at, bool folder)
{
    LookAtCutOffSaves();
    if (m_keptOffFiles.empty())
        return m_keptOffText;
    const std::string whole = Absolute(path);
    const std::string lead = whole == "/" ? whole : whole + "/";
    // Known by what it is as well as by its path: the folder written into
    // (or the one a folder would be made in) by device and inode.
    struct stat in {};
    const bool inKnown = at >= 0 && fstat(at, &in) == 0;
    const auto same = [&in](const FileId& id) { return id.dev == in.st_dev && id.ino == in.st_ino; };
    const std::string leaf = LeafOf(whole);
    // Names as the medium written into compares them (FAT: "VT.DBC" is
    // "vt.dbc"); folders by what they are, or by name where the medium's
    // numbers do not tell.
    const MediumNames medium = inKnown ? NamesOfMediumAt(at, FolderOf(whole)) : MediumNames{};
    const std::string leafCompared = NameAsMediumCompares(leaf, medium.foldsCase);
    const std::string leadFolded = NameAsMediumCompares(lead, true);
    std::optional<FileIdentity> wholeId;
    std::optional<std::string> wholeKey;
    for (PendingFile& pending : m_keptOffFiles) {
        const std::string& file = pending.path;
        // A folder is kept off where a file of the pending set lies in it or below it.
        bool kept = folder ? file.compare(0, lead.size(), lead) == 0 : file == whole;
        if (!kept && inKnown && folder)
            kept = pending.stepKnown && NameAsMediumCompares(pending.stepName, medium.foldsCase) == leafCompared &&
                   same(pending.stepParent);
        if (!kept && inKnown && !folder)
            kept = NameAsMediumCompares(LeafOf(file), medium.foldsCase) == leafCompared &&
                   std::any_of(pending.folders.begin(), pending.folders.end(), same);
        // Under another spelling the medium resolves to it.
        if (!kept && folder && NameAsMediumCompares(file, true).compare(0, leadFolded.size(), leadFolded) == 0) {
            if (!wholeKey)
                wholeKey = NameKeyOf(whole) + "/";
            kept = NameKeyOf(file).compare(0, wholeKey->size(), *wholeKey) == 0;
        }
        if (!kept && !folder && NameAsMediumCompares(LeafOf(file), true) == NameAsMediumCompares(leaf, true)) {
            if (!wholeId)
                wholeId = IdentifyFile(whole);
            // Every logger's file has the same name: each pending one is
            // asked once, not again for every file this batch writes.
            if (!pending.identity)
                pending.identity = IdentifyFile(file);
            kept = SameFile(*pending.identity, *wholeId);
        }
        if (!kept)
            continue;
        // Reached by another spelling: both are named.
        const std::string spelled =
            Utf8ToCp1252(whole) + (folder || file == whole ? "" : " (" + Utf8ToCp1252(file) + ")");
        const std::string named =
            spelled +
            (folder ? ": ein Ordner, der anzulegen wäre und in dem "_cp + Utf8ToCp1252(file) +
                          " liegt (sein Datenträger fehlt oder er wurde entfernt)"_cp
                    : ": eine Datei des unterbrochenen Speicherns (Journal "_cp + Utf8ToCp1252(pending.journal) + ")");
        if (std::find(m_keptOffNamed.begin(), m_keptOffNamed.end(), named) == m_keptOffNamed.end())
            m_keptOffNamed.push_back(named);
        std::string list;
        for (const std::string& n : m_keptOffNamed)
            list += "\n" + n;
        std::string journals;
        for (const PendingFile& p : m_keptOffFiles)
            if (journals.find(Utf8ToCp1252(p.journal)) == std::string::npos)
                journals += (journals.empty() ? "" : ", ") + Utf8ToCp1252(p.journal);
        m_keptOffText =
            "Ein früheres Speichern dieser Einrichtung wurde unterbrochen und ist weder abgeschlossen noch "
            "rückgängig gemacht (Journal: "_cp +
            journals +
            "). Dieses Speichern hätte Dateien jenes Speicherns überschrieben oder einen Ordner angelegt, in dem "
            "eine davon liegt; es wird deshalb ganz abgelehnt, und keine Datei wurde geschrieben:"_cp +
            list +
            "\nGeben Sie den Datenloggern, deren vandrel.cfg dort läge, einen anderen Ordner für vandrel.cfg, oder "
            "öffnen Sie die Einrichtung erneut, sobald alle Ordner jenes Speicherns erreichbar sind: dann wird es "
            "abgeschlossen oder rückgängig gemacht."_cp;
        return m_keptOffText;
    }
    return m_keptOffText;
}

std::string KeptOffFolder(int parent, const std::string& path)
{
    return t_batch == nullptr ? std::string() : t_batch->KeptOff(path, parent, true);
}

uid_t WritingUser()
{
    return t_batch != nullptr ? t_batch->m_self : geteuid();
}

std::string KeptOffBatchText()
{
    return t_batch == nullptr ? std::string() : t_batch->m_keptOffText;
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
    if (m_watch.staged && (m_staged.empty() || m_staged.front().target == target))
        m_watch.staged(bytes);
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
    RemoveMadeFolders();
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

// What the commit knows while it puts the files in place.
struct AtomicFileBatch::Swap {
    std::string journalPath;   // beside the first file
    std::size_t setFolder = 0; // the first file's folder, in m_folders
    Journal journal;
    std::vector<mode_t> oldModes;     // of the files replaced
    std::vector<std::string> backups; // where each old file is kept until the end
    bool exchange = true;             // names are exchanged, not copied
    bool journalReplaced = false;     // written again once copies were needed
};

bool AtomicFileBatch::Failed(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
    Discard();
    return false;
}

// Stage: every new content is on the disk before the first file is
// replaced, so that a file that cannot be flushed fails the save while no
// file has changed. Each through the descriptor that wrote it, so that a
// failed write-back is reported to us.
std::string AtomicFileBatch::FlushStaged()
{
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
    for (std::size_t i = 0; i < m_staged.size(); ++i) {
        if (flushErrors[i] != 0) {
            int err = 0;
            const Staged& s = m_staged[i];
            return Utf8ToCp1252(s.target) + ": " +
                   PutInPlaceErrorText(m_folders->Fd(s.folder, err), s.temp, s.target, flushErrors[i]);
        }
    }
    // The journal holds whole names: the next look may come from another
    // working folder.
    for (Staged& s : m_staged) {
        s.target = Absolute(s.target);
        s.temp = Absolute(s.temp);
    }
    return {};
}

// Ready: a save of this set that was cut off earlier is finished or undone
// first: its temporaries hold half of its files, and the clean-up after
// this save would remove them. One that cannot be (a journal this program
// did not write, a folder of its set out of reach, a recovery that failed)
// stops this save before anything changes: the user must learn what lies
// where. A folder another program replaced since the files were written
// into it (moved away, something else put at its name) gets none of them.
std::string AtomicFileBatch::ReadyToSwap(const FolderLock& lock)
{
    if (std::string refused = EndEarlierSave(m_staged.front().folder, m_staged.front().target, &lock); !refused.empty())
        return refused;
    return ReplacedFolderText(*m_folders);
}

std::string AtomicFileBatch::BusyText(const FolderLock& lock, const std::string& first)
{
    m_cancelled = m_cancelled || lock.Cancelled();
    return lock.Cancelled() ? LockWaitCancelledText(first, true) : SavingElsewhereText(first, true);
}

std::string AtomicFileBatch::EndEarlierSave(std::size_t folder, const std::string& first, const FolderLock* lock)
{
    OpenedFolders& folders = *m_folders;
    const std::string journalPath = JournalPathFor(first);
    int folderErr = 0;
    if (!ExistsAt(folders.Fd(folder, folderErr), LeafOf(journalPath)))
        return {};
    std::optional<FolderLock> own;
    if (lock == nullptr) {
        own.emplace(folders.Fd(folder, folderErr), first);
        if (own->Busy())
            return BusyText(*own, first);
        if (!own->Refused().empty())
            return own->Refused() + CutOffPendingText(journalPath);
        lock = &*own;
    }
    std::optional<SaveSetNames> names;
    if (m_names)
        names = m_names();
    OpenedFolders recovering;
    const int at = folders.Fd(folder, folderErr);
    recovering.Add(FolderOf(first), at < 0 ? -1 : fcntl(at, F_DUPFD_CLOEXEC, 0));
    std::string report;
    bool keptWrites = false;
    const RecoveryResult earlier =
        RecoverLocked(journalPath, first, names ? &*names : nullptr, recovering, lock->Held(), &report, &keptWrites);
    switch (earlier) {
    case RecoveryResult::None:
        return {};
    case RecoveryResult::Running:
        return SavingElsewhereText(first, true);
    case RecoveryResult::Finished:
    case RecoveryResult::Undone:
        // Said to the user whatever this save does next.
        m_earlier = earlier;
        m_earlierReport = report;
        m_earlierKeptWrites = keptWrites;
        return {};
    case RecoveryResult::Refused:
    case RecoveryResult::Foreign:
    case RecoveryResult::Failed:
        break;
    }
    return report;
}

// Journal: each old file is kept under a name of its own until every file
// is in place, so that a failed one lets the ones before it be put back: by
// exchanging names where the file system can (the target never goes
// missing, no hard link needed), else in a copy (FAT, exFAT and many
// shares: neither exchange nor hard links). The journal names the set, its
// temporaries and those copies, flushed, before the first rename.
std::string AtomicFileBatch::WriteCommitJournal(Swap& swap)
{
    OpenedFolders& folders = *m_folders;
    const std::size_t count = m_staged.size();
    int folderErr = 0;
    swap.journal = Journal{static_cast<long>(OwnProcessId()), BootId(), {}, false, {}};
    swap.oldModes.assign(count, 0);
    swap.backups.assign(count, {});
    for (std::size_t i = 0; i < count; ++i) {
        const Staged& s = m_staged[i];
        const int at = folders.Fd(s.folder, folderErr);
        JournalFile file;
        file.target = s.target;
        file.temp = s.temp;
        file.size = s.size;
        file.hash = s.hash;
        // The old content's mark, read under the set's lock: the next look
        // tells it from a third one. Never through a link, never waiting on
        // a pipe; one that cannot be read gets no mark.
        // The open takes the place of a look at the name: a missing file
        // costs no more than before, an old one a read.
        const int old =
            at < 0 ? -1
                   : openat(at, LeafOf(s.target).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        const int openErr = old < 0 ? errno : 0;
        struct stat st {};
        if (old >= 0)
            file.hasOld = FileSystem().FileStat(old, s.target, st) == 0 && S_ISREG(st.st_mode);
        else if (at >= 0 && openErr != ENOENT) // a link (not followed), or one we may not read
            file.hasOld = fstatat(at, LeafOf(s.target).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                          FileSystem().StatAt(at, LeafOf(s.target), s.target, st) == 0;
        file.oldSize = static_cast<uint64_t>(st.st_size);
        file.oldKnown = !file.hasOld || (old >= 0 && HashOpenFile(old, file.oldSize, file.oldHash));
        if (old >= 0)
            close(old);
        if (file.hasOld)
            swap.oldModes[i] = st.st_mode & 0777;
        file.folderKnown = folders.IdOf(s.folder, file.folder);
        swap.journal.files.push_back(std::move(file));
    }
    // Names are exchanged only where every medium of the set can (asked of
    // each once): else the copies join the journal before the first rename.
    swap.exchange = FileSystem().MayExchange(FolderOf(m_staged.front().target));
    std::set<std::size_t> asked;
    for (std::size_t i = 0; i < count && swap.exchange; ++i) {
        if (!asked.insert(m_staged[i].folder).second)
            continue;
        const int at = folders.Fd(m_staged[i].folder, folderErr);
        swap.exchange = at >= 0 && RenameTraitsAt(at, folders.Path(m_staged[i].folder)).exchange;
    }
    std::size_t failed = 0;
    int err = swap.exchange ? 0 : CopyOldFiles(swap, 0, failed);
    std::string failedName = err != 0 ? m_staged[failed].target : swap.journalPath;
    if (err == 0) {
        const int at = folders.Fd(swap.setFolder, folderErr);
        err = at < 0 ? folderErr : WriteJournal(at, swap.journalPath, swap.journal);
    }
    if (err == 0)
        return {};
    // No file has changed: the copies made go.
    for (std::size_t i = 0; i < count; ++i)
        if (!swap.backups[i].empty())
            if (const int at = folders.Fd(m_staged[i].folder, folderErr); at >= 0)
                unlinkat(at, LeafOf(swap.backups[i]).c_str(), 0);
    return Utf8ToCp1252(failedName) + ": " + CopyErrorText(err, failedName);
}

// Copies of the old files from `from` on, joining the journal; 0, or the
// error (then `failed` names the file).
int AtomicFileBatch::CopyOldFiles(Swap& swap, std::size_t from, std::size_t& failed)
{
    int folderErr = 0;
    for (std::size_t i = from; i < m_staged.size(); ++i) {
        if (!swap.journal.files[i].hasOld)
            continue;
        const Staged& s = m_staged[i];
        std::string copy;
        const int at = m_folders->Fd(s.folder, folderErr);
        const int err = at < 0 ? folderErr : CopyFileAt(at, LeafOf(s.target), s.target, swap.oldModes[i], copy);
        if (err != 0) {
            failed = i;
            return err;
        }
        swap.backups[i] = Beside(s.target, copy);
        swap.journal.files[i].backup = swap.backups[i];
    }
    return 0;
}

// Swap: the files are put in place one after the other, every name acted
// on in the folder the file was written into, through its descriptor.
// Gives how many are in place; `err` why the next one is not.
std::size_t AtomicFileBatch::SwapFiles(Swap& swap, int& err)
{
    OpenedFolders& folders = *m_folders;
    int folderErr = 0;
    std::size_t done = 0;
    for (err = 0; done < m_staged.size(); ++done) {
        const Staged& s = m_staged[done];
        const int at = folders.Fd(s.folder, folderErr);
        err = at < 0 ? folderErr : 0;
        if (err == 0 && swap.exchange && swap.journal.files[done].hasOld) {
            if (const int exchangeErr = FileSystem().ExchangeAt(at, LeafOf(s.temp), LeafOf(s.target), s.target);
                exchangeErr == 0) {
                swap.backups[done] = s.temp;
            } else if (!CannotExchange(exchangeErr)) {
                err = exchangeErr;
            } else {
                // Found out only now: the copies of this file and the ones
                // after it join the journal before this file is replaced.
                swap.exchange = false;
                std::size_t failed = 0;
                err = CopyOldFiles(swap, done, failed);
                if (err == 0) {
                    const int setAt = folders.Fd(swap.setFolder, folderErr);
                    err = setAt < 0 ? folderErr : WriteJournal(setAt, swap.journalPath, swap.journal, true);
                }
                swap.journalReplaced = true;
            }
        }
        if (err == 0 && swap.backups[done] != s.temp) {
            const int renameAt = folders.Fd(s.folder, folderErr);
            err =
                renameAt < 0 ? folderErr : FileSystem().RenameAt(renameAt, LeafOf(s.temp), LeafOf(s.target), s.target);
        }
        if (err != 0)
            break;
    }
    return done;
}

// Sync: the names in every folder a file was put in place (or back) are
// made durable.
void AtomicFileBatch::SyncFolders(const Swap& swap, std::size_t done)
{
    static_cast<void>(swap);
    OpenedFolders& folders = *m_folders;
    std::vector<std::size_t> touched;
    for (std::size_t i = 0; i < done; ++i)
        touched.push_back(m_staged[i].folder);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    InEachFolder(folders, touched, [&](std::size_t k, int fd) {
        if (fd >= 0)
            SyncFolderAt(fd, folders.Path(touched[k]));
    });
}

// Clean up after every file is in place: the journal goes first (the set
// is whole), then the old files kept and what earlier, ended saves left.
void AtomicFileBatch::CleanUp(const Swap& swap)
{
    OpenedFolders& folders = *m_folders;
    int folderErr = 0;
    if (const int at = folders.Fd(swap.setFolder, folderErr);
        StillTheFileAt(at, LeafOf(swap.journalPath), swap.journal.id))
        unlinkat(at, LeafOf(swap.journalPath).c_str(), 0);
    if (swap.journalReplaced)
        RemoveStaleTemporariesAt(folders.Fd(swap.setFolder, folderErr), LeafOf(swap.journalPath));
    std::vector<std::size_t> each(m_staged.size());
    for (std::size_t i = 0; i < m_staged.size(); ++i)
        each[i] = m_staged[i].folder;
    InEachFolder(folders, each, [&](std::size_t i, int fd) {
        if (fd < 0)
            return;
        if (!swap.backups[i].empty())
            unlinkat(fd, LeafOf(swap.backups[i]).c_str(), 0);
        RemoveStaleTemporariesAt(fd, LeafOf(m_staged[i].target));
    });
    m_staged.clear();
}

// Put back, after the swap failed at file `done` (`err`): the files before
// it in the reverse order, every step checked; what could not be put back
// is named with where its old content is, under a name no clean-up
// removes. The journal goes: the message says what lies where, and no
// later look may undo that. Gives the message.
std::string AtomicFileBatch::PutBack(const Swap& swap, std::size_t done, int err)
{
    OpenedFolders& folders = *m_folders;
    int folderErr = 0;
    std::string text = Utf8ToCp1252(m_staged[done].target) + ": " +
                       PutInPlaceErrorText(folders.Fd(m_staged[done].folder, folderErr), m_staged[done].temp,
                                           m_staged[done].target, err);
    std::string notBack;
    for (std::size_t i = done; i-- > 0;) {
        const Staged& s = m_staged[i];
        const std::string name = Utf8ToCp1252(s.target);
        const int at = folders.Fd(s.folder, folderErr);
        if (!swap.backups[i].empty()) {
            const int restoreErr =
                at < 0 ? folderErr : FileSystem().RenameAt(at, LeafOf(swap.backups[i]), LeafOf(s.target), s.target);
            if (restoreErr != 0) {
                const std::string kept = at < 0 ? std::string() : KeepOldContentAt(at, swap.backups[i], s.target);
                notBack += "\n" + name + " hat den neuen Inhalt (" + FileErrorText(restoreErr) +
                           "); der bisherige liegt in " + Utf8ToCp1252(kept.empty() ? swap.backups[i] : kept);
            }
        } else if (const int unlinkErr = at < 0 ? folderErr : FileSystem().UnlinkAt(at, LeafOf(s.target), s.target);
                   unlinkErr != 0 && unlinkErr != ENOENT) {
            notBack +=
                "\n" + name + " ist neu angelegt und lässt sich nicht entfernen ("_cp + FileErrorText(unlinkErr) + ")";
        }
    }
    SyncFolders(swap, done);
    for (std::size_t i = done; i < m_staged.size(); ++i) {
        const int at = folders.Fd(m_staged[i].folder, folderErr);
        if (at < 0)
            continue;
        unlinkat(at, LeafOf(m_staged[i].temp).c_str(), 0);
        if (!swap.backups[i].empty() && swap.backups[i] != m_staged[i].temp)
            unlinkat(at, LeafOf(swap.backups[i]).c_str(), 0);
    }
    if (const int at = folders.Fd(swap.setFolder, folderErr);
        StillTheFileAt(at, LeafOf(swap.journalPath), swap.journal.id))
        unlinkat(at, LeafOf(swap.journalPath).c_str(), 0);
    m_staged.clear();
    if (!notBack.empty()) {
        m_oldFilesKept = false;
        text += "\nNicht alle bisherigen Dateien konnten wiederhergestellt werden:"_cp + notBack;
    }
    return text;
}

bool AtomicFileBatch::Commit(std::string* error)
{
    m_oldFilesKept = true;
    if (!m_keptOffText.empty())
        return Failed(error, m_keptOffText);
    if (m_staged.empty())
        return true;
    if (const std::string failed = FlushStaged(); !failed.empty())
        return Failed(error, failed);
    Swap swap;
    swap.journalPath = JournalPathFor(m_staged.front().target);
    swap.setFolder = m_staged.front().folder;
    int folderErr = 0;
    const FolderLock lock(m_folders->Fd(swap.setFolder, folderErr), m_staged.front().target);
    if (lock.Busy())
        return Failed(error, BusyText(lock, m_staged.front().target));
    if (!lock.Refused().empty()) {
        const bool pending = ExistsAt(m_folders->Fd(swap.setFolder, folderErr), LeafOf(swap.journalPath));
        return Failed(error, lock.Refused() + (pending ? CutOffPendingText(swap.journalPath) : std::string()));
    }
    if (const std::string failed = ReadyToSwap(lock); !failed.empty())
        return Failed(error, failed);
    if (m_watch.beforeSwap && !m_watch.beforeSwap())
        return Failed(error, {});
    if (const std::string failed = WriteCommitJournal(swap); !failed.empty())
        return Failed(error, failed); // no file has changed
    int err = 0;
    const std::size_t done = SwapFiles(swap, err);
    if (err == 0) {
        SyncFolders(swap, done);
        if (m_watch.afterSwap) {
            const Staged& first = m_staged.front();
            struct stat inPlace {};
            if (const int at = m_folders->Fd(first.folder, folderErr);
                at >= 0 && FileSystem().StatAt(at, LeafOf(first.target), first.target, inPlace) == 0)
                m_watch.afterSwap(inPlace);
        }
        CleanUp(swap);
        ForgetMadeFolders();
        return true;
    }
    const std::string text = PutBack(swap, done, err);
    RemoveMadeFolders();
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

bool WriteFileAtomicWith(const std::string& path, std::string_view bytes, const WriteExtras& extras, std::string* error,
                         FileAccess access, mode_t* modeShown)
{
    if (path.empty()) {
        if (extras.folder >= 0)
            close(extras.folder);
        return FailAtomic(error, ENOENT);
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
    std::size_t tried = OpenedFolders::kNone;
    {
        const std::string folderPath = t_batch != nullptr ? Absolute(FolderOf(path)) : FolderOf(path);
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
    if (folder == OpenedFolders::kNone && folders.KnownError(tried) == EACCES) {
        // A folder on the way we may not enter: named as the folder, not
        // as a file we may not read.
        if (error != nullptr)
            *error = folders.ErrorText(tried);
        return false;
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
    // A batch's first file is the set's: a save of it cut off earlier is
    // ended before this save makes, writes or changes anything, and one that
    // cannot be ends this save here (no folder made, no file written).
    if (t_batch != nullptr && t_batch->m_staged.empty() && !t_batch->m_lookedForEarlier && at >= 0) {
        t_batch->m_lookedForEarlier = true;
        t_batch->m_firstTarget = Absolute(target);
        if (std::string refused = t_batch->EndEarlierSave(folder, Absolute(target), nullptr); !refused.empty()) {
            if (error != nullptr)
                *error = refused;
            return false;
        }
        at = folders.Fd(folder, folderErr);
    }
    // Nothing of another set-up's cut-off save is written (and once one
    // file is kept off, the batch writes nothing more).
    if (t_batch != nullptr) {
        if (std::string kept = t_batch->KeptOff(target, at, false); !kept.empty()) {
            if (error != nullptr)
                *error = kept;
            return false;
        }
    }
    std::string tempName;
    const int fd = at < 0 ? -1 : MakeTemporaryAt(at, targetName, tempName);
    if (fd < 0) {
        const int err = errno;
        // The user needs to know which folder it is (a link may point
        // elsewhere) and what keeps us out: missing, a right, a refused link.
        if (error != nullptr)
            *error = at < 0 ? folders.ErrorText(folder) : FolderErrorText(err, FolderOf(target));
        return false;
    }
    const std::string temp = Beside(target, tempName);
    auto abandon = [&](int err) {
        close(fd);
        if (int e = 0; folders.Fd(folder, e) >= 0)
            unlinkat(folders.Fd(folder, e), tempName.c_str(), 0);
        return FailAtomic(error, err);
    };

    // mkstemp creates 0600; give the file the mode it would have had.
    struct stat st {};
    mode_t mode;
    if (access == FileAccess::OwnerOnly) {
        mode = 0600;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
        // A replaced file keeps its permission bits, as editors keep them (a
        // team's set-up its group write), but not set-user-ID or sticky: no
        // part of the content.
        if (FileSystem().StatAt(at, targetName, target, st) == 0 && S_ISREG(st.st_mode))
            mode = KeptModeOf(fd, st, mode, WritingUser());
    }
    mode &= extras.modeCap;
    if (extras.readers != nullptr && access != FileAccess::OwnerOnly)
        mode = NarrowedForReaders(fd, mode, *extras.readers);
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
        return FailAtomic(error, err);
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
