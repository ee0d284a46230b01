#include "platform/files/JournalDetail.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/FileSystem.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileErrors.h"
#include "platform/files/FolderLock.h"
#include "platform/files/Folders.h"
#include "platform/files/GuardedFile.h"
#include "platform/files/Medium.h"

namespace platform {

namespace {

// What lies at a name of the set: whether anything is there, whether it is
// this user's, and whether it is a regular file holding the new content or
// the old one (both where the save left them alike).
struct NameLook {
    bool there = false;
    bool ours = false;
    bool holdsNew = false;
    bool holdsOld = false;
    // There, but we may not read it (another user's, mode 000): which
    // content it holds cannot be told.
    bool unreadable = false;
    int readError = 0;
    uid_t owner = 0;
    mode_t mode = 0;
    // What was seen, to know it again when the recovery acts on the name: a
    // file written or put there since is no longer it.
    FileId id;
    off_t size = 0;
    struct timespec modified {};
    // The content's mark, where it was read: a file the recovery renamed
    // is known again by it on a medium whose renames set the time.
    bool hashed = false;
    uint64_t hash = 0;
};

// Takes what `st` shows of the entry seen.
void Seen(NameLook& look, const struct stat& st)
{
    look.id = FileId{st.st_dev, st.st_ino};
    look.size = st.st_size;
    look.modified = st.st_mtim;
    look.owner = st.st_uid;
    look.mode = st.st_mode;
}

// Looks at `name` in the opened folder `folder` for the new or the old
// content of `f` (the old one only where the journal marks it); `self`:
// this user. Read only where the size is one of theirs; never through a
// link, and a pipe or device met there is not waited on.
NameLook LookAt(int folder, const std::string& name, const JournalFile& f, uid_t self)
{
    NameLook look;
    if (folder < 0)
        return look;
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd < 0) {
        const int err = errno;
        look.there = err != ENOENT && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        look.ours = look.there && st.st_uid == self;
        look.unreadable = look.there && S_ISREG(st.st_mode) && (err == EACCES || err == EPERM);
        look.readError = err;
        if (look.there)
            Seen(look, st);
        return look;
    }
    look.there = true;
    const bool old = f.oldKnown && f.hasOld;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    Seen(look, st);
    look.ours = st.st_uid == self;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // A journal without the old content's mark: what is there is read
    // too, to know it again after a rename.
    if (!regular || (size != f.size && !(old && size == f.oldSize) && f.oldKnown)) {
        close(fd);
        return look;
    }
    uint64_t hash = 0;
    const bool read = HashOpenFile(fd, size, hash);
    close(fd);
    look.hashed = read;
    look.hash = hash;
    look.holdsNew = read && size == f.size && hash == f.hash;
    look.holdsOld = read && old && size == f.oldSize && hash == f.oldHash;
    return look;
}

// Version 2 marks the old content of each file too; version 1 (older
// programs) only the new one.
constexpr std::string_view kJournalHeader = "MORVALINK-SPEICHERN 2";
constexpr std::string_view kJournalHeaderMarkless = "MORVALINK-SPEICHERN 1";

} // namespace

std::string JournalPathFor(const std::string& firstTarget)
{
    return firstTarget + std::string(kJournalMarker);
}

std::string BootId()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id.empty() ? "-" : id;
}

namespace {

std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// The text Escaped gave, or false for one it cannot have given (a "%" not
// followed by two hexadecimal digits, a zero byte).
bool Unescaped(const std::string& text, std::string& out)
{
    if (text.find('%') == std::string::npos) {
        out = text;
        return out.find('\0') == std::string::npos;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out.find('\0') == std::string::npos;
}

// A path as the journal holds it: below the journal's folder relative to it,
// so that a stick mounted elsewhere next time still finds its files.
std::string ForJournal(const std::string& path, const std::string& folder)
{
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return Escaped(path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path);
}

// False for a field Escaped cannot have given or an empty one.
bool FromJournal(const std::string& field, const std::string& folder, std::string& path)
{
    if (!Unescaped(field, path) || path.empty())
        return false;
    if (path.front() != '/')
        path = (folder == "/" ? folder : folder + "/") + path;
    return true;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    return fields;
}

std::string HexHash(uint64_t hash)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool IsHexHash(const std::string& field)
{
    return field.size() == 16 && std::all_of(field.begin(), field.end(),
                                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Writes `text` into the new file `fd` (at `path`), flushes and closes it; 0 or the error.
int WriteFlushed(int fd, const std::string& path, const std::string& text)
{
    if (fd < 0)
        return errno;
    int err = FileSystem().WriteAll(fd, text, path);
    if (err == 0)
        err = FileSystem().Flush(fd, path);
    if (close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

} // namespace

int WriteJournal(int at, const std::string& path, Journal& journal, bool replace)
{
    const std::string folder = FolderOf(path);
    const std::string leaf = LeafOf(path);
    std::string text = std::string(kJournalHeader) + "\n";
    text += "prozess\t" + std::to_string(journal.pid) + "\t" + journal.boot + "\n";
    for (const JournalFile& f : journal.files) {
        // The old content's mark: "-" for a file the save makes, or one it
        // could not read (judged by the new content alone).
        const bool oldMarked = f.hasOld && f.oldKnown;
        text += std::string("datei\t") + (f.hasOld ? "1" : "0") + "\t" + std::to_string(f.size) + "\t" +
                HexHash(f.hash) + "\t" + (oldMarked ? std::to_string(f.oldSize) : "-") + "\t" +
                (oldMarked ? HexHash(f.oldHash) : "-") + "\t" + ForJournal(f.target, folder) + "\t" +
                ForJournal(f.temp, folder) + "\n";
    }
    text += "ende\n";
    for (std::size_t i = 0; i < journal.files.size(); ++i)
        if (const JournalFile& f = journal.files[i]; f.folderKnown)
            text += "ordner\t" + std::to_string(i) + "\t" + std::to_string(f.folder.dev) + "\t" +
                    std::to_string(f.folder.ino) + "\n";
    for (std::size_t i = 0; i < journal.files.size(); ++i)
        if (!journal.files[i].backup.empty())
            text += "kopie\t" + std::to_string(i) + "\t" + ForJournal(journal.files[i].backup, folder) + "\n";
    if (journal.undoing)
        text += "rueckgaengig\n";
    auto idOf = [&journal](int fd) {
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0)
            journal.id = FileId{st.st_dev, st.st_ino};
    };
    if (!replace) {
        const int fd = openat(at, leaf.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd < 0)
            return errno;
        idOf(fd);
        if (const int err = WriteFlushed(fd, path, text); err != 0) {
            unlinkat(at, leaf.c_str(), 0);
            return err;
        }
    } else {
        if (!StillTheFileAt(at, leaf, journal.id))
            return EEXIST;
        std::string temp;
        const int fd = MakeTemporaryAt(at, leaf, temp);
        if (fd < 0)
            return errno;
        idOf(fd);
        int err = WriteFlushed(fd, Beside(path, temp), text);
        if (err == 0)
            err = FileSystem().RenameAt(at, temp, leaf, path);
        if (err != 0) {
            unlinkat(at, temp.c_str(), 0);
            return err;
        }
    }
    SyncFolderAt(at, folder);
    return 0;
}

namespace {

// A journal is never larger than this: a save of thousands of files with
// long names stays far below it.
constexpr off_t kMostJournalBytes = 1 << 20;

// What was found at a journal's name.
enum class JournalFound {
    None,   // nothing
    CutOff, // ours, cut off while being written: no file of its save was renamed yet
    Whole,  // ours and complete; its names still to be checked (JournalNamesProblem)
    Refused // not acted on; `why` says why
};

bool AllDigits(const std::string& text, std::size_t most)
{
    return !text.empty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the journal at `path`, in the opened folder `at`: only a regular
// file of this user that no other user may write, of bounded size, opened
// without following a link or waiting on a pipe or device. Every line must
// be one a commit writes.
JournalFound ReadJournal(int at, const std::string& path, Journal& journal, std::string& why, MediumLook& medium)
{
    const int fd = openat(at, LeafOf(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return JournalFound::None;
        why = err == ELOOP ? "eine symbolische Verknüpfung ist"_cp
                           : "sich nicht lesen lässt ("_cp + ReadErrorText(err) + ")";
        return JournalFound::Refused;
    }
    struct stat st {};
    if (const int err = FileSystem().FileStat(fd, path, st); err != 0) {
        close(fd);
        why = "sich nicht lesen lässt ("_cp + ReadErrorText(err) + ")";
        return JournalFound::Refused;
    }
    if (st.st_nlink == 0) {
        // Removed since the open (its save finished meanwhile; where the
        // medium has no locks, nothing waits for that): no journal any more.
        close(fd);
        return JournalFound::None;
    }
    journal.id = FileId{st.st_dev, st.st_ino};
    why = NotOwnFileReason(st, fd, path, false, medium, at, geteuid());
    if (why.empty() && st.st_size > kMostJournalBytes)
        why = "zu groß ist ("_cp + std::to_string(st.st_size) + " Bytes)";
    std::string text;
    if (why.empty()) {
        // Never more than the bound, should the file grow meanwhile.
        text.resize(static_cast<std::size_t>(std::min(st.st_size, kMostJournalBytes)) + 1);
        std::size_t got = 0;
        for (ssize_t n; got < text.size(); got += static_cast<std::size_t>(n)) {
            n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) {
                n = 0;
                continue;
            }
            if (n < 0) {
                why = "sich nicht lesen lässt ("_cp + ReadErrorText(errno) + ")";
                break;
            }
            if (n == 0)
                break;
        }
        text.resize(got);
        if (why.empty() && got > static_cast<std::size_t>(kMostJournalBytes))
            why = "zu groß ist"_cp;
    }
    close(fd);
    if (!why.empty())
        return JournalFound::Refused;

    // Written in one go and flushed before the first rename: a journal cut
    // off while being written is a beginning of one, its last line unended.
    // One an older version wrote carries no marks of the old content.
    const std::string header = std::string(kJournalHeader) + "\n";
    const std::string markless = std::string(kJournalHeaderMarkless) + "\n";
    if (text.size() < header.size()) {
        if (header.compare(0, text.size(), text) == 0 || markless.compare(0, text.size(), text) == 0)
            return JournalFound::CutOff;
        why = "kein Journal dieses Programms ist";
        return JournalFound::Refused;
    }
    const bool marksOld = text.compare(0, header.size(), header) == 0;
    if (!marksOld && text.compare(0, markless.size(), markless) != 0) {
        why = "kein Journal dieses Programms ist";
        return JournalFound::Refused;
    }
    const std::string folder = FolderOf(path);
    bool complete = false;
    std::vector<char> copied;
    std::size_t lineNumber = 1;
    auto broken = [&] {
        why = "beschädigt ist (Zeile "_cp + std::to_string(lineNumber) + ")";
        return JournalFound::Refused;
    };
    for (std::size_t from = header.size(), end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        ++lineNumber;
        const std::vector<std::string> f = Fields(text.substr(from, end - from));
        if (f[0] == "prozess" && f.size() == 3 && journal.pid == 0 && journal.files.empty()) {
            if (!AllDigits(f[1], 9) || f[2].empty() || f[2].size() > 64)
                return broken();
            journal.pid = std::stol(f[1]);
            journal.boot = f[2];
            if (journal.pid <= 0)
                return broken();
        } else if (f[0] == "datei" && f.size() == (marksOld ? 8u : 6u) && journal.pid > 0 && !complete) {
            JournalFile file;
            // Version 2: the old content's size and hash after the new one's,
            // both "-" where there is no mark.
            const std::size_t names = marksOld ? 6 : 4;
            if ((f[1] != "0" && f[1] != "1") || !AllDigits(f[2], 19) || !IsHexHash(f[3]) ||
                !FromJournal(f[names], folder, file.target) || !FromJournal(f[names + 1], folder, file.temp))
                return broken();
            file.hasOld = f[1] == "1";
            file.size = std::stoull(f[2]);
            file.hash = std::stoull(f[3], nullptr, 16);
            if (marksOld) {
                const bool none = f[4] == "-" && f[5] == "-";
                if (!none && (!file.hasOld || !AllDigits(f[4], 19) || !IsHexHash(f[5])))
                    return broken();
                // A file the save makes had no old content: its absence is the mark.
                file.oldKnown = !none || !file.hasOld;
                if (!none) {
                    file.oldSize = std::stoull(f[4]);
                    file.oldHash = std::stoull(f[5], nullptr, 16);
                }
            }
            journal.files.push_back(std::move(file));
        } else if (f[0] == "ende" && f.size() == 1 && !complete && !journal.files.empty()) {
            complete = true;
            copied.assign(journal.files.size(), 0);
        } else if (f[0] == "ordner" && f.size() == 4 && complete) {
            if (!AllDigits(f[1], 9) || !AllDigits(f[2], 20) || !AllDigits(f[3], 20))
                return broken();
            const std::size_t index = std::stoul(f[1]);
            if (index >= journal.files.size() || journal.files[index].folderKnown)
                return broken();
            errno = 0;
            const unsigned long long dev = std::strtoull(f[2].c_str(), nullptr, 10);
            const unsigned long long ino = std::strtoull(f[3].c_str(), nullptr, 10);
            if (errno == ERANGE)
                return broken();
            journal.files[index].folder = FileId{static_cast<dev_t>(dev), static_cast<ino_t>(ino)};
            journal.files[index].folderKnown = true;
        } else if (f[0] == "kopie" && f.size() == 3 && complete) {
            if (!AllDigits(f[1], 9))
                return broken();
            const std::size_t index = std::stoul(f[1]);
            if (index >= journal.files.size() || copied[index] != 0 || !journal.files[index].hasOld ||
                !FromJournal(f[2], folder, journal.files[index].backup))
                return broken();
            copied[index] = 1;
        } else if (f[0] == "rueckgaengig" && f.size() == 1 && complete && !journal.undoing) {
            journal.undoing = true;
        } else {
            return broken();
        }
    }
    return complete ? JournalFound::Whole : JournalFound::CutOff;
}

// Whether `name` is a temporary of `target` made by process `pid`:
// target + kTempMarker + pid + "-" + six letters or digits (MakeTemporary).
bool IsTemporaryOf(const std::string& name, const std::string& target, long pid)
{
    const std::string lead = target + std::string(kTempMarker) + std::to_string(pid) + "-";
    return name.size() == lead.size() + 6 && name.compare(0, lead.size(), lead) == 0 &&
           AllOf(std::string_view(name).substr(lead.size()), std::isalnum);
}

// Opens the folder `folder` below the opened folder `base` (whose path
// `folder` begins with) step by step, never through a link, and adds every
// step to `folders`; gives its index. A step that is no folder (a link, a
// file) goes to `bad` (kNone given); a missing one is added as missing.
std::size_t OpenBelow(OpenedFolders& folders, std::size_t base, const std::string& folder, std::string& bad)
{
    if (const std::size_t known = folders.Find(folder); known != OpenedFolders::kNone)
        return known;
    const std::string parentPath = FolderOf(folder);
    const std::size_t parent = parentPath.size() < folders.Path(base).size() || parentPath == folder
                                   ? base
                                   : OpenBelow(folders, base, parentPath, bad);
    if (parent == OpenedFolders::kNone)
        return parent;
    int err = 0;
    const int at = folders.Fd(parent, err);
    if (at < 0)
        return folders.Add(folder, -1, err);
    const int fd = OpenStepAt(at, LeafOf(folder));
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        bad = folder;
        return OpenedFolders::kNone;
    }
    return folders.Add(folder, fd, fd < 0 ? errno : 0);
}

// Why the names in `journal`, found beside `first`, are not the ones a save
// of this set-up gives; empty when they are. `otherSet` is set when the
// journal is another set-up's (its first file is not `first`). The folder
// of each file is opened into `folders` (the first file's already there),
// its index in `where`: from where the set's names begin, every step below
// without following a link. `look(i, at)` is called for each file while its
// folder is open (`at`; -1 when missing), so that a set of more folders than
// stay open is not opened twice.
std::string JournalNamesProblem(const Journal& journal, const std::string& first, const SaveSetNames& names,
                                bool& otherSet, MediumLook& medium, OpenedFolders& opened,
                                std::vector<std::size_t>& where, const std::function<void(std::size_t, int)>& look)
{
    otherSet = journal.files.front().target != first;
    if (otherSet)
        return "zum Speichern von " + Utf8ToCp1252(journal.files.front().target) + " gehört"_cp;
    std::set<std::string> exact;
    for (const std::string& file : names.files) {
        if (file.empty())
            continue;
        exact.insert(Absolute(file));
        std::string target;
        if (std::string why; ResolveLink(file, target, why))
            exact.insert(Absolute(target));
    }
    std::vector<std::string> folders;
    for (const std::string& folder : names.folders)
        if (!folder.empty())
            folders.push_back(Absolute(folder));
    if (names.folders.empty())
        folders.push_back(FolderOf(first));
    std::set<std::string> seen;
    const uid_t self = geteuid();
    where.clear();
    for (const JournalFile& f : journal.files) {
        const auto name = [&f] { return Utf8ToCp1252(f.target); }; // needed only for a refusal
        if (!IsPlainAbsolute(f.target))
            return "die Datei " + name() + " nennt, die nicht zu dieser Einrichtung gehört"_cp;
        if (!seen.insert(f.target).second)
            return "die Datei " + name() + " zweimal nennt";
        // Below which folder the name lies; its steps there must be real folders.
        std::string base;
        bool member = f.target == first || exact.count(f.target) != 0;
        for (std::size_t i = 0; !member && i < folders.size(); ++i) {
            const std::string lead = folders[i] == "/" ? "/" : folders[i] + "/";
            if (f.target.compare(0, lead.size(), lead) != 0)
                continue;
            if (!names.inFolder || names.inFolder(std::string_view(f.target).substr(lead.size()))) {
                member = true;
                base = lead;
            }
        }
        if (!member)
            return "die Datei " + name() + " nennt, die nicht zu dieser Einrichtung gehört"_cp;
        const std::string folder = FolderOf(f.target);
        std::size_t in = opened.Find(folder);
        if (in == OpenedFolders::kNone && base.empty()) {
            in = opened.Open(folder);
        } else if (in == OpenedFolders::kNone) {
            std::string bad;
            const std::string start = base.size() > 1 ? base.substr(0, base.size() - 1) : base;
            in = OpenBelow(opened, opened.Open(start), folder, bad);
            if (in == OpenedFolders::kNone)
                return "auf dem Weg zu " + name() + " " + Utf8ToCp1252(bad) + " nennt, das kein Ordner ist";
        }
        where.push_back(in);
        int err = 0;
        const int at = opened.Fd(in, err);
        struct stat st {};
        if (at >= 0 && fstatat(at, LeafOf(f.target).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
            return "die Datei " + name() + " nennt, die keine gewöhnliche Datei ist"_cp;
        for (const std::string* temp : {&f.temp, &f.backup}) {
            if (temp->empty())
                continue;
            if (!IsTemporaryOf(*temp, f.target, journal.pid) || (temp == &f.backup && f.backup == f.temp))
                return "für "_cp + name() + " die Datei " + Utf8ToCp1252(*temp) +
                       " nennt, die keine temporäre Datei dieses Speicherns ist"_cp;
            // One removed during the look (no name left) is gone, as one not found.
            if (at >= 0 && fstatat(at, LeafOf(*temp).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_nlink != 0) {
                if (std::string why = NotOwnFileReason(st, -1, *temp, true, medium, at, self); !why.empty())
                    return "die temporäre Datei "_cp + Utf8ToCp1252(*temp) + " nennt, die " + why;
            }
        }
        look(where.size() - 1, at);
    }
    return {};
}

// Whether the process that wrote a journal has ended (in this boot or an earlier one).
bool WriterEnded(const Journal& journal)
{
    if (journal.boot != BootId())
        return true;
    if (journal.pid == static_cast<long>(getpid()))
        return false;
    return kill(static_cast<pid_t>(journal.pid), 0) != 0 && errno == ESRCH;
}

} // namespace

std::string CutOffPendingText(const std::string& path)
{
    return "\nEin Speichern dieser Einrichtung wurde unterbrochen und ist weder abgeschlossen noch rückgängig "
           "gemacht (sein Journal: "_cp +
           Utf8ToCp1252(path) +
           "): Ihre Dateien gehören womöglich nicht zusammen, teils mit neuem, teils mit bisherigem Inhalt. Das "
           "nächste Öffnen der Einrichtung schließt es ab oder macht es rückgängig, sobald das möglich ist."_cp;
}

std::string SavingElsewhereText(const std::string& first, bool saving)
{
    return "Die Einrichtung " + Utf8ToCp1252(first) + " wird gerade von einem anderen Programm gespeichert" +
           (saving ? "; es wurde keine Datei geändert. Speichern Sie erneut, wenn jenes Speichern beendet ist."_cp
                   : "; ihre Dateien gehören erst danach wieder zusammen. Öffnen Sie sie erneut, wenn jenes Speichern "
                     "beendet ist."_cp);
}

namespace {

// The names of a set for a message: the first ones, and how many more.
std::string NamedFiles(const std::vector<std::string>& names)
{
    constexpr std::size_t kMostNamed = 20;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kMostNamed; ++i)
        text += "\n" + names[i];
    if (names.size() > kMostNamed)
        text += "\n... und " + std::to_string(names.size() - kMostNamed) + " weitere";
    return text;
}

// What a recovery says where a folder it acted in was moved meanwhile and
// something else now lies at its path.
std::string FolderMovedText(OpenedFolders& folders, std::size_t i)
{
    return "\n" + Utf8ToCp1252(folders.Path(i)) +
           " ist währenddessen durch etwas anderes ersetzt worden; was dort umbenannt wurde, liegt jetzt in "_cp +
           Utf8ToCp1252(folders.WhereNow(i));
}

// Why acting in a folder of the journal failed: one replaced meanwhile is no
// missing one.
std::string ActErrorText(int err, OpenedFolders& folders, std::size_t i)
{
    if (err == ESTALE)
        return "der Ordner " + Utf8ToCp1252(folders.Path(i)) + " ist währenddessen ersetzt worden"_cp;
    return FolderErrorText(err, folders.Path(i));
}

// What the recovery found of one file of the set while its folder was open.
struct FileFound {
    std::size_t folder = OpenedFolders::kNone; // in the opened folders
    NameLook target;
    NameLook temp;
    NameLook backup;
    bool New() const { return target.holdsNew || temp.holdsNew; }
};

// What a file we may not read is, for a message: why, whose, its rights.
std::string UnreadableStateText(const NameLook& look)
{
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(look.mode & 07777));
    return "lässt sich nicht lesen ("_cp + ReadErrorText(look.readError) + "; sie gehört "_cp + UserText(look.owner) +
           ", Rechte " + mode + ")";
}

// Whether the file at the set's name holds neither its old nor its new
// content (changed by hand or by another save since, or removed): judged
// only where the journal marks the old content.
bool HoldsThird(const JournalFile& f, const FileFound& s)
{
    if (!f.oldKnown || s.target.holdsNew || s.target.unreadable)
        return false;
    return s.target.there ? !(f.hasOld && s.target.holdsOld) : f.hasOld;
}

// Whether the new content of `f` is its old one as well (the save wrote
// the file unchanged): holding it then shows nothing of the save.
bool NewIsOld(const JournalFile& f)
{
    return f.oldKnown && f.hasOld && f.oldSize == f.size && f.oldHash == f.hash;
}

// Whether a file of the set holds a new content that differs from its
// old one: a rename of the save was made.
bool ShowsNewInPlace(const Journal& journal, const std::vector<FileFound>& found)
{
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].target.holdsNew && !NewIsOld(journal.files[i]))
            return true;
    return false;
}

// Whether a file of the set still waits for its rename (its new content
// in its temporary only): the renames, made in the journal's order,
// stopped there.
bool RenamesStoppedWithin(const std::vector<FileFound>& found)
{
    return std::any_of(found.begin(), found.end(),
                       [](const FileFound& f) { return !f.target.holdsNew && f.temp.holdsNew; });
}

// Step "read" (after the journal itself): checks the names of the journal
// (JournalNamesProblem), opening every folder of the set once, and looks at
// each file and its temporary there. The refusal's reason, or empty.
std::string LookAtSet(const Journal& journal, const std::string& first, const SaveSetNames& names, bool& otherSet,
                      MediumLook& medium, OpenedFolders& folders, std::vector<FileFound>& found)
{
    found.assign(journal.files.size(), FileFound{});
    std::vector<std::size_t> where;
    const uid_t self = geteuid();
    std::string why =
        JournalNamesProblem(journal, first, names, otherSet, medium, folders, where, [&](std::size_t i, int at) {
            const JournalFile& f = journal.files[i];
            found[i].target = LookAt(at, LeafOf(f.target), f, self);
            found[i].temp = LookAt(at, LeafOf(f.temp), f, self);
            if (!f.backup.empty())
                found[i].backup = LookAt(at, LeafOf(f.backup), f, self);
        });
    for (std::size_t i = 0; i < where.size(); ++i)
        found[i].folder = where[i];
    return why;
}

// Why folder `i` of the set cannot be acted in now; empty when it can. The
// set-up's own folder is where the user opened it; any other one another
// user owns counts as the save's only where a file of the set there is ours
// (else it is not the folder the save wrote into, which then lies elsewhere).
std::string OutOfReachText(OpenedFolders& folders, std::size_t i, bool holdsOurs, MediumLook& medium)
{
    // A folder of ours needs no new look (a set of thousands of folders is
    // not opened again); one replaced while acting is found then.
    int err = folders.KnownError(i);
    const int fd = err != 0 || i == 0 || holdsOurs ? -1 : folders.Fd(i, err);
    if (err == ESTALE)
        return "der Ordner ist durch einen anderen ersetzt worden";
    if (err == ENOENT || err == ENOTDIR)
        return "der Ordner ist nicht vorhanden (liegt er auf einem Wechseldatenträger, so stecken Sie diesen ein)"_cp;
    if (err != 0)
        return "der Ordner ist nicht erreichbar (" + FolderErrorText(err, folders.Path(i)) + ")";
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || TrustedOwner(st.st_uid, geteuid()))
        return {};
    // Whether the medium shows owners at all is probed with a file of ours:
    // on the set-up's medium in the set-up's folder, never in the other
    // user's folder where we have no business writing.
    int setErr = 0;
    const int setFd = folders.Fd(0, setErr);
    struct stat setSt {};
    const bool setMedium = setFd >= 0 && fstat(setFd, &setSt) == 0 && setSt.st_dev == st.st_dev;
    if (!(setMedium ? medium.In(folders.Path(0), setFd) : medium.In(folders.Path(i), fd)).owners)
        return {};
    return "der Ordner gehört nicht Ihnen, sondern "_cp + UserText(st.st_uid) +
           ", und enthält keine Datei dieses Speicherns"_cp;
}

// The folders of the set (but the set-up's own, where the journal lies)
// that are not the ones the save wrote into: another folder (device and
// inode) than the journal names, holding nothing of the save. Made again at
// the path (by hand, or a save while a medium was away), a mount point
// without its medium, one put where the real one was moved away: acting
// there would undo or finish the set without the files that were really
// written. A medium mounted again may give its folders new numbers (FAT
// does): only what no save of another set-up can put there proves it is
// the folder: the save's own temporary, under the name only this save
// made, holding its new content, or a file at the set's name holding the
// new content (a stick written for the first time and cut after its last
// rename keeps nothing else). The old content proves nothing: another
// set-up sharing the logger (an earlier copy of this one) writes exactly
// it there, and so does a new content equal to the old one.
std::set<std::size_t> NotTheSavesFolders(const Journal& journal, const std::vector<FileFound>& found,
                                         OpenedFolders& folders)
{
    std::map<std::size_t, const FileId*> named;
    std::set<std::size_t> proven;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::size_t folder = found[i].folder;
        if (folder == 0 || folder == OpenedFolders::kNone)
            continue;
        const JournalFile& f = journal.files[i];
        if (f.folderKnown)
            named.emplace(folder, &f.folder);
        const bool newIsOld = f.oldKnown && f.hasOld && f.oldSize == f.size && f.oldHash == f.hash;
        if (found[i].temp.holdsNew || (found[i].target.holdsNew && !newIsOld))
            proven.insert(folder);
    }
    std::set<std::size_t> others;
    for (const auto& [folder, id] : named) {
        FileId now;
        if (proven.count(folder) == 0 && folders.IdOf(folder, now) && (now.dev != id->dev || now.ino != id->ino))
            others.insert(folder);
    }
    return others;
}

// A medium plugged in and mounted again with new numbers whose files show
// nothing of the save's new content is possible too: the user is not told
// to plug it in.
std::string NotTheSavesFolderText()
{
    return "der Ordner ist ein anderer als der, in den gespeichert wurde, und nichts darin zeigt, dass er es ist: "
           "keine Datei darin hat den neuen Inhalt dieses Speicherns (den bisherigen kann auch das Speichern einer "
           "anderen Einrichtung dorthin geschrieben haben) (neu angelegt, ein Einhängepunkt ohne seinen "
           "Datenträger, an die Stelle eines verschobenen getreten, oder ein wieder eingehängter Datenträger, "
           "dessen Dateien seither geändert wurden); der Ordner des Speicherns ist nicht erreichbar"_cp;
}

// How the recovery ends a cut-off save.
enum class Decision {
    Finish,     // every new content is there: the renames are finished
    Undo,       // not all: the renames are undone (and go on being undone)
    Wait,       // a folder of the set is out of reach: nothing is changed
    Changed,    // a file holds neither of its contents: nothing is changed
    Unreadable, // a file may not be read, its content cannot be told: nothing is changed
    CutShort,   // the journal is cut short after files all renamed: nothing is changed
    Nothing,    // no new content anywhere and no undo begun: no save of these files
};

// The rule for the whole set, in one place: finished or undone only when
// every folder the journal names can be reached, for a set half of which
// is out of sight would else be made mixed for good (old files here, new
// ones on a stick plugged in later). `outOfReach` then names each folder
// out of reach and why (by folder index).
Decision DecideForWholeSet(const Journal& journal, const std::vector<FileFound>& found, OpenedFolders& folders,
                           MediumLook& medium, std::map<std::size_t, std::string>& outOfReach)
{
    std::map<std::size_t, bool> holdsOurs;
    for (std::size_t i = 0; i < found.size(); ++i)
        holdsOurs[found[i].folder] |= found[i].target.ours || found[i].temp.ours || found[i].backup.ours;
    for (const auto& [folder, ours] : holdsOurs)
        if (std::string why = OutOfReachText(folders, folder, ours, medium); !why.empty())
            outOfReach.emplace(folder, std::move(why));
    for (std::size_t folder : NotTheSavesFolders(journal, found, folders))
        if (outOfReach.count(folder) == 0)
            outOfReach.emplace(folder, NotTheSavesFolderText());
    if (!outOfReach.empty())
        return Decision::Wait;
    // Neither content can be told of a file we may not read: never taken for a change by hand.
    for (const FileFound& f : found)
        if (f.target.unreadable || f.temp.unreadable || f.backup.unreadable)
            return Decision::Unreadable;
    // Finishing would overwrite, undoing would put back over, what someone
    // wrote since: the user decides.
    for (std::size_t i = 0; i < found.size(); ++i)
        if (HoldsThird(journal.files[i], found[i]))
            return Decision::Changed;
    const bool all = std::all_of(found.begin(), found.end(), [](const FileFound& f) { return f.New(); });
    const bool any = std::any_of(found.begin(), found.end(), [](const FileFound& f) { return f.New(); });
    if (journal.undoing)
        return Decision::Undo;
    if (all)
        return Decision::Finish;
    return any ? Decision::Undo : Decision::Nothing;
}

// Giving up a cut-off save. No command does: removing its journal by hand
// does, and leaves the files as the message lists them.
std::string GiveUpText(const std::string& path)
{
    return "Das unterbrochene Speichern geben Sie auf, indem Sie die Datei "_cp + Utf8ToCp1252(path) +
           " löschen: Die Dateien behalten dann den oben genannten Inhalt, auch wo er nicht zusammengehört, und "
           "nichts meldet das mehr. Das nächste Speichern an dieser Stelle schreibt die Dateien der Einrichtung neu, "
           "deren Ordner es erreicht, und entfernt dort die temporären Dateien des unterbrochenen."_cp;
}

// The ways out where the folder will not come back, and what the save
// elsewhere will and will not write.
std::string WaysOutText(const std::string& path)
{
    return "\nKommt der Ordner nicht wieder: Mit \"Speichern unter\" speichern Sie die Einrichtung in einen anderen "
           "Ordner. Dieses Speichern schreibt keine der oben genannten Dateien und legt keinen Ordner an, in dem "
           "eine von ihnen liegt: Müsste es das (etwa die vandrel.cfg eines Datenloggers, dessen Ordner für "
           "vandrel.cfg einer der oben genannten ist), so wird es ganz abgelehnt und schreibt gar nichts; geben Sie "
           "dem Datenlogger dann zuerst einen anderen Ordner für vandrel.cfg. Die Dateien hier bleiben dabei, wie "
           "sie sind. "_cp +
           GiveUpText(path);
}

// What one file of the set holds now, for a message: by the marks of its
// contents where the journal has them. `reached`: its folder is in reach.
std::string StateText(const JournalFile& f, const FileFound& s, bool reached)
{
    if (!reached)
        return "nicht erreichbar";
    if (s.target.holdsNew)
        return "hat den neuen Inhalt";
    std::string state;
    if (s.target.unreadable)
        state =
            UnreadableStateText(s.target) + "; ob sie den bisherigen oder den neuen Inhalt hat, ist nicht zu erkennen";
    else if (HoldsThird(f, s))
        state = s.target.there ? "hat einen dritten Inhalt, weder den bisherigen noch den neuen (seither von Hand "
                                 "oder von einem anderen Speichern geändert)"_cp
                               : "ist nicht mehr vorhanden (seither entfernt)"_cp;
    else if (s.temp.holdsNew)
        state = s.target.there ? "hat den bisherigen Inhalt" : "ist noch nicht angelegt";
    else
        state = s.target.there ? "hat den bisherigen Inhalt" : "ist nicht vorhanden";
    // Where the contents lie; a temporary holding both (the save left the
    // file as it was) is named once.
    const bool oldInTemp = HoldsThird(f, s) && !s.backup.holdsOld && s.temp.holdsOld;
    if (s.temp.holdsNew)
        state += (oldInTemp ? "; der neue, gleich dem bisherigen, liegt in " : "; der neue liegt in ") +
                 Utf8ToCp1252(f.temp);
    for (const auto& [look, name] : {std::pair{&s.temp, &f.temp}, std::pair{&s.backup, &f.backup}})
        if (look->unreadable)
            state += "; die temporäre Datei "_cp + Utf8ToCp1252(*name) + " " + UnreadableStateText(*look);
    if (HoldsThird(f, s) && (s.backup.holdsOld || (oldInTemp && !s.temp.holdsNew)))
        state += "; der bisherige liegt in " + Utf8ToCp1252(s.backup.holdsOld ? f.backup : f.temp);
    return state;
}

std::vector<std::string> StateLines(const Journal& journal, const std::vector<FileFound>& found,
                                    const std::map<std::size_t, std::string>& outOfReach)
{
    std::vector<std::string> states;
    for (std::size_t i = 0; i < found.size(); ++i)
        states.push_back(Utf8ToCp1252(journal.files[i].target) + ": " +
                         StateText(journal.files[i], found[i], outOfReach.count(found[i].folder) == 0));
    return states;
}

// The one message of a recovery that waits: which folders are out of
// reach, what each file holds, and what the next open does.
std::string WaitText(const std::string& path, const Journal& journal, const std::vector<FileFound>& found,
                     const std::map<std::size_t, std::string>& outOfReach, OpenedFolders& folders)
{
    std::string missing;
    for (const auto& [folder, why] : outOfReach)
        missing += "\n" + Utf8ToCp1252(folders.Path(folder)) + ": " + why;
    return "Das Speichern von " + Utf8ToCp1252(journal.files.front().target) +
           " wurde unterbrochen und lässt sich erst abschließen oder rückgängig machen, wenn alle seine Dateien "
           "erreichbar sind. Es wurde nichts geändert. Nicht erreichbar:"_cp +
           missing + "\nDie Dateien jetzt:" + NamedFiles(StateLines(journal, found, outOfReach)) +
           "\nÖffnen Sie die Einrichtung erneut, sobald der Ordner wieder da ist: dann wird das Speichern "
           "abgeschlossen oder rückgängig gemacht. Bis dahin lässt sich die Einrichtung an dieser Stelle nicht "
           "speichern."_cp +
           WaysOutText(path);
}

// The message of a recovery that found a file of the set changed since the
// save was cut off: nothing was changed or deleted, the journal stays.
std::string ChangedText(const std::string& path, const Journal& journal, const std::vector<FileFound>& found)
{
    return "Das Speichern von " + Utf8ToCp1252(journal.files.front().target) +
           " wurde unterbrochen, und seither wurden Dateien geändert, die es geschrieben hat oder schreiben sollte. "
           "Es wird weder abgeschlossen noch rückgängig gemacht, denn das überschriebe diese Änderungen; es wurde "
           "nichts geändert oder gelöscht, das Journal des Speicherns bleibt erhalten. Die Dateien jetzt:"_cp +
           NamedFiles(StateLines(journal, found, {})) +
           "\nPrüfen Sie die geänderten Dateien. Bis das unterbrochene Speichern beendet ist, lässt sich die "
           "Einrichtung an dieser Stelle nicht speichern. "_cp +
           GiveUpText(path);
}

// A journal cut short (its "ende" line missing) names only the files before
// the cut.
std::string CutNoteText()
{
    return "\nDas Journal des Speicherns ist unvollständig (es endet vor seiner Zeile \"ende\"): es nennt nur die "
           "Dateien oben."_cp;
}

// The message of a recovery that found the journal cut short after files
// that all hold their new content: whether the save had further files, and
// what they hold, cannot be told. Nothing was changed, the journal stays.
std::string CutShortText(const std::string& path, const Journal& journal, const std::vector<FileFound>& found)
{
    return "Das Speichern von " + Utf8ToCp1252(journal.files.front().target) +
           " wurde unterbrochen, und sein Journal " + Utf8ToCp1252(path) +
           " ist unvollständig (es endet vor seiner Zeile \"ende\"). Die Dateien, die es nennt, haben schon den neuen "
           "Inhalt; ob das Speichern weitere Dateien hatte und welchen Inhalt diese haben, ist nicht zu erkennen. Es "
           "wird deshalb weder abgeschlossen noch rückgängig gemacht; es wurde nichts geändert oder gelöscht, das "
           "Journal des Speicherns bleibt erhalten. Die Dateien jetzt:"_cp +
           NamedFiles(StateLines(journal, found, {})) +
           "\nPrüfen Sie die übrigen Dateien der Einrichtung (etwa die vandrel.cfg der Datenlogger). Bis das "
           "unterbrochene Speichern beendet ist, lässt sich die Einrichtung an dieser Stelle nicht speichern. "_cp +
           GiveUpText(path);
}

// The message of a recovery that found a file of the set it may not read:
// which content it holds cannot be told. Nothing was changed, the journal stays.
std::string UnreadableText(const std::string& path, const Journal& journal, const std::vector<FileFound>& found)
{
    return "Das Speichern von " + Utf8ToCp1252(journal.files.front().target) +
           " wurde unterbrochen und lässt sich weder abschließen noch rückgängig machen, denn Dateien, die es "
           "geschrieben hat oder schreiben sollte, lassen sich nicht lesen: welchen Inhalt sie haben, ist nicht zu "
           "erkennen. Es wurde nichts geändert oder gelöscht, das Journal des Speicherns bleibt erhalten. Die Dateien "
           "jetzt:"_cp +
           NamedFiles(StateLines(journal, found, {})) +
           "\nSorgen Sie dafür, dass Sie diese Dateien lesen dürfen, und öffnen Sie die Einrichtung erneut. Bis "
           "dahin lässt sich die Einrichtung an dieser Stelle nicht speichern. "_cp +
           GiveUpText(path);
}

// Step "undo", before any file changes: the journal records the decision,
// so that a later look goes on undoing even once no new content is left
// anywhere (this one may be cut off or find a folder replaced meanwhile).
int RecordUndo(const std::string& path, Journal& journal, OpenedFolders& folders)
{
    if (journal.undoing)
        return 0;
    journal.undoing = true;
    int err = 0;
    const int at = folders.Fd(0, err);
    return at < 0 ? err : WriteJournal(at, path, journal, true);
}

// Whether the entry at `name` in the opened folder `at` is still what
// `seen` describes (never through a link): none where none was, else the
// same file, of the same size, not written since.
bool StillAsSeen(int at, const std::string& name, const NameLook& seen)
{
    struct stat st {};
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return !seen.there && errno == ENOENT;
    return seen.there && st.st_dev == seen.id.dev && st.st_ino == seen.id.ino && st.st_size == seen.size &&
           st.st_mtim.tv_sec == seen.modified.tv_sec && st.st_mtim.tv_nsec == seen.modified.tv_nsec;
}

// The regular file at `name` in the opened folder `at` (never through a
// link) and what it holds: `size` bytes of mark `hash`.
bool HoldsContentAt(int at, const std::string& name, uint64_t size, uint64_t hash)
{
    const int fd = openat(at, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    uint64_t read = 0;
    const bool holds = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size &&
                       HashOpenFile(fd, size, read) && read == hash;
    close(fd);
    return holds;
}

// Whether the entry at `name`, where a rename of the recovery's own put
// what the look saw (`seen`), is still that: where the medium keeps a
// file's time across a rename, the same file not written since
// (StillAsSeen); where a rename sets the time (FAT through FUSE), the same
// content, size and mark: the time the medium gave it is no change.
bool SeenAgain(int at, const std::string& name, const NameLook& seen, const MediumRenames& renames)
{
    if (renames.timesKept || !seen.there || !seen.hashed)
        return StillAsSeen(at, name, seen);
    return HoldsContentAt(at, name, static_cast<uint64_t>(seen.size), seen.hash);
}

// A content a file of the set may hold: size and mark.
struct ContentMark {
    uint64_t size = 0;
    uint64_t hash = 0;
};

// Whether the open file `fd` holds one of `contents` now.
bool HoldsOneOf(int fd, const std::vector<ContentMark>& contents)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || lseek(fd, 0, SEEK_SET) != 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (std::none_of(contents.begin(), contents.end(), [size](const ContentMark& c) { return c.size == size; }))
        return false;
    uint64_t hash = 0;
    if (!HashOpenFile(fd, size, hash))
        return false;
    return std::any_of(contents.begin(), contents.end(),
                       [size, hash](const ContentMark& c) { return c.size == size && c.hash == hash; });
}

// A lease on a file we remove tells us of another program opening it; the
// kernel says so with SIGIO, whose default ends the program. Nobody here
// asks for it otherwise: ignored where nobody handles it.
void IgnoreLeaseSignals()
{
    static const bool ignored = [] {
        struct sigaction now {};
        if (sigaction(SIGIO, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
            signal(SIGIO, SIG_IGN);
        return true;
    }();
    static_cast<void>(ignored);
}

// Writes what the open file `fd` holds into the new file `name` in the
// opened folder `at`, flushed; 0 or the error.
int CopyOpenFileAt(int fd, int at, const std::string& name)
{
    const int out = openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    int err = 0;
    std::vector<char> buffer(64 * 1024);
    for (off_t from = 0;;) {
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), from);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : 0;
            break;
        }
        if (write(out, buffer.data(), static_cast<std::size_t>(n)) != n) {
            err = errno != 0 ? errno : EIO;
            break;
        }
        from += n;
    }
    if (err == 0 && fsync(out) != 0)
        err = errno;
    close(out);
    if (err != 0)
        unlinkat(at, name.c_str(), 0);
    return err;
}

// What the recovery did not remove of a leftover of the set, one line:
// another program had it open or wrote into it (it lay at the set's name
// until the recovery's rename, and a write begun before can land after).
std::string KeptLeftoverText(const std::string& kept, const std::string& target, bool open)
{
    return "\n" + Utf8ToCp1252(kept) +
           (open ? ": war beim Aufräumen von einem anderen Programm geöffnet; was es hineinschreibt, ginge mit dem "
                   "Löschen verloren (sie lag zuvor als "_cp
                 : ": wurde währenddessen von einem anderen Programm geändert, sie hat weder den bisherigen noch den "
                   "neuen Inhalt (sie lag zuvor als "_cp) +
           Utf8ToCp1252(target) + " an ihrem Platz)";
}

// Removes `name` (a leftover of the file `target`: a temporary, a copy,
// what an exchange brought out) from the opened folder `at` only after it
// was looked at past the last moment a write could reach it, and only
// while it holds one of `contents`. A write begun through the set's name
// before the recovery's rename can land after it: where the medium grants
// a lease, nobody else may have the file open, and nobody may open it
// while it is looked at and taken off its name, else it stays; without
// one, it is looked at once more after it has no name left, and what a
// write brought in is kept in a copy. What stays lies under a name no
// clean-up removes; the line for the report goes to `kept`.
void RemoveLooked(int at, const std::string& name, const std::string& target, const std::vector<ContentMark>& contents,
                  std::string& kept)
{
    const std::string path = Beside(target, name);
    const int fd = openat(at, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Gone, or nothing this recovery put there: left as it is.
        if (fd >= 0)
            close(fd);
        return;
    }
    IgnoreLeaseSignals();
    const int leaseErr = FileSystem().SetLease(fd, path, F_WRLCK);
    const bool leased = leaseErr == 0;
    const bool openElsewhere = leaseErr == EAGAIN;
    std::string keptAt;
    bool open = openElsewhere;
    if (openElsewhere || !HoldsOneOf(fd, contents)) {
        keptAt = KeepOldContentAt(at, path, target);
    } else if (leased) {
        // Off its name first, under the lease; an open begun before shows.
        std::string aside = KeepOldContentAt(at, path, target);
        if (aside.empty()) {
            keptAt = path; // the kept name is taken: it stays where it is
        } else if (fcntl(fd, F_GETLEASE) != F_WRLCK || !HoldsOneOf(fd, contents)) {
            open = fcntl(fd, F_GETLEASE) != F_WRLCK;
            keptAt = aside;
        } else {
            FileSystem().UnlinkAt(at, LeafOf(aside), aside);
        }
    } else if (FileSystem().UnlinkAt(at, name, path) == 0 && !HoldsOneOf(fd, contents)) {
        // Written into until its name went: what it holds now is kept.
        const std::string copy = KeptNameOf(path, target);
        keptAt = CopyOpenFileAt(fd, at, LeafOf(copy)) == 0 ? copy : std::string();
    }
    if (leased)
        FileSystem().SetLease(fd, path, F_UNLCK);
    close(fd);
    if (!keptAt.empty() || open)
        kept += KeptLeftoverText(keptAt.empty() ? path : keptAt, target, open);
}

// What acting on a name of the set met: done (err 0), failed, or the name
// no longer held what the look saw (a write landed there since): then the
// name is left as that write made it. `keptAt`: where that write's content
// lies where it could not be put back at its name. `kept`: the leftovers
// not removed (RemoveLooked).
struct Checked {
    int err = 0;
    bool changed = false;
    std::string keptAt;
    std::string kept;
};

// Puts the entry moved aside to `aside` back at `name` while nothing has
// taken the name; where that fails, keeps it under a name no clean-up
// removes (`keptAt`).
int PutBackAside(int at, const std::string& aside, const std::string& name, const std::string& path,
                 std::string& keptAt)
{
    int err = FileSystem().RenameNoReplaceAt(at, aside, name, path);
    if (CannotExchange(err))
        err = ExistsAt(at, name) ? EEXIST : FileSystem().RenameAt(at, aside, name, path);
    if (err != 0)
        keptAt = KeepOldContentAt(at, Beside(path, aside), path);
    return err;
}

// Moves the entry at `name` aside (to a new temporary's name beside it,
// `aside`) and keeps it there only while it is what `seen` describes; a
// write that landed since goes back to its name (changed).
Checked MoveAside(int at, const std::string& name, const std::string& path, const NameLook& seen,
                  const MediumRenames& renames, std::string& aside)
{
    Checked result;
    const int fd = MakeTemporaryAt(at, name, aside);
    if (fd < 0) {
        result.err = errno;
        return result;
    }
    close(fd);
    if ((result.err = FileSystem().RenameAt(at, name, aside, path)) != 0) {
        unlinkat(at, aside.c_str(), 0);
        return result;
    }
    if (!SeenAgain(at, aside, seen, renames)) {
        result.changed = true;
        result.err = PutBackAside(at, aside, name, path, result.keptAt);
    }
    return result;
}

// What was seen at a name, as a content a leftover of it may hold.
std::vector<ContentMark> ContentSeen(const NameLook& seen)
{
    if (!seen.hashed)
        return {};
    return {ContentMark{static_cast<uint64_t>(seen.size), seen.hash}};
}

// Puts `from` in place at `to` (in the opened folder `at`; `toPath` the
// whole path), where `seen` is what the look found at `to`: a write that
// lands there between the look and this is neither overwritten nor
// removed. By an exchange, after which what came out is looked at and
// exchanged back when it is no longer what was seen; a name that was free
// is taken only while it still is. Where names cannot be exchanged, what
// lies at `to` is moved aside and looked at first. What was at `to` ends
// at `from` (exchanged) or is removed (RemoveLooked). `renames`: what the
// medium can (asked once, RenameTraitsAt); what it cannot is not tried.
Checked PutInPlaceChecked(int at, const std::string& from, const std::string& to, const std::string& toPath,
                          const NameLook& seen, const MediumRenames& renames)
{
    Checked result;
    // Onto a name that must be free: refused by the medium where it can
    // tell, else looked at right before.
    auto ontoFree = [&] {
        int err = renames.noReplace ? FileSystem().RenameNoReplaceAt(at, from, to, toPath) : EINVAL;
        if (CannotExchange(err))
            err = ExistsAt(at, to) ? EEXIST : FileSystem().RenameAt(at, from, to, toPath);
        return err;
    };
    if (!seen.there) {
        result.err = ontoFree();
        if (result.err == EEXIST) {
            result.err = 0;
            result.changed = true;
        }
        return result;
    }
    result.err = renames.exchange ? FileSystem().ExchangeAt(at, from, to, toPath) : EINVAL;
    if (result.err == 0) {
        if (SeenAgain(at, from, seen, renames))
            return result;
        result.changed = true;
        if ((result.err = FileSystem().ExchangeAt(at, from, to, toPath)) != 0)
            result.keptAt = KeepOldContentAt(at, Beside(toPath, from), toPath);
        return result;
    }
    if (!CannotExchange(result.err))
        return result;
    std::string aside;
    result = MoveAside(at, to, toPath, seen, renames, aside);
    if (result.err != 0 || result.changed)
        return result;
    result.err = ontoFree();
    if (result.err == 0 || result.err == EEXIST) {
        // In place, or a write took the name meanwhile (it stays): what was
        // seen there is done with either way.
        result.changed = result.err == EEXIST;
        result.err = 0;
        RemoveLooked(at, aside, toPath, ContentSeen(seen), result.kept);
        return result;
    }
    PutBackAside(at, aside, to, toPath, result.keptAt);
    return result;
}

// Removes the entry at `name` where `seen` is what the look found there: a
// write that lands there since stays.
Checked RemoveChecked(int at, const std::string& name, const std::string& path, const NameLook& seen,
                      const MediumRenames& renames)
{
    std::string aside;
    Checked result = MoveAside(at, name, path, seen, renames, aside);
    if (result.err == 0 && !result.changed)
        RemoveLooked(at, aside, path, ContentSeen(seen), result.kept);
    return result;
}

// One line of a step's problems for a file written meanwhile: that write
// stays; where the content the step meant for the file lies.
std::string WrittenMeanwhileText(const std::string& name, const Checked& put, const std::string& lies)
{
    return "\n" + name + " wurde währenddessen geändert (von einem anderen Programm?); diese Änderung bleibt"_cp +
           (put.keptAt.empty() ? std::string() : " und liegt in " + Utf8ToCp1252(put.keptAt)) + lies;
}

// Step "finish": the renames not yet done, each only over what the look
// saw there. What failed, one line each; leftovers not removed go to `kept`.
std::string FinishRenames(const Journal& journal, const std::vector<FileFound>& found, OpenedFolders& folders,
                          std::string& kept)
{
    std::string problems;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const JournalFile& f = journal.files[i];
        if (found[i].target.holdsNew)
            continue;
        int folderErr = 0;
        const int at = folders.Fd(found[i].folder, folderErr);
        Checked put;
        if (at < 0)
            put.err = folderErr;
        else
            put = PutInPlaceChecked(at, LeafOf(f.temp), LeafOf(f.target), f.target, found[i].target,
                                    RenameTraitsAt(at, folders.Path(found[i].folder)));
        kept += put.kept;
        const std::string lies = "; der neue Inhalt liegt in " + Utf8ToCp1252(f.temp);
        if (put.changed)
            problems += WrittenMeanwhileText(Utf8ToCp1252(f.target), put, lies);
        else if (put.err != 0)
            problems += "\n" + Utf8ToCp1252(f.target) + ": " + ActErrorText(put.err, folders, found[i].folder) + lies;
    }
    return problems;
}

// Step "undo": every file that has its new content gets its old one back
// (a file the save made goes), each only where it still holds what the
// look saw. What failed, one line each; leftovers not removed go to `kept`.
std::string UndoRenames(const Journal& journal, const std::vector<FileFound>& found, OpenedFolders& folders,
                        std::string& kept)
{
    std::string problems;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const JournalFile& f = journal.files[i];
        if (!found[i].target.holdsNew || found[i].temp.holdsNew)
            continue; // still (or again) the old content
        const std::string name = Utf8ToCp1252(f.target);
        const std::string leaf = LeafOf(f.target);
        int folderErr = 0;
        const int at = folders.Fd(found[i].folder, folderErr);
        if (!f.hasOld) {
            Checked removed;
            if (at < 0)
                removed.err = folderErr;
            else
                removed = RemoveChecked(at, leaf, f.target, found[i].target,
                                        RenameTraitsAt(at, folders.Path(found[i].folder)));
            kept += removed.kept;
            if (removed.changed)
                problems += WrittenMeanwhileText(name, removed, "; die Datei war neu angelegt");
            else if (removed.err != 0 && removed.err != ENOENT)
                problems += "\n" + name + " ist neu angelegt und lässt sich nicht entfernen ("_cp +
                            ActErrorText(removed.err, folders, found[i].folder) + ")";
            continue;
        }
        // The old content: in the copy where one was made, else in the
        // temporary it was exchanged with; where the journal marks it, only
        // a file holding exactly it.
        const bool inBackup = f.oldKnown ? found[i].backup.holdsOld : !f.backup.empty() && found[i].backup.there;
        const std::string& old = inBackup ? f.backup : f.temp;
        if (f.oldKnown ? !inBackup && !found[i].temp.holdsOld : !ExistsAt(at, LeafOf(old))) {
            problems += "\n" + name + " hat den neuen Inhalt; der bisherige ist nicht mehr vorhanden";
            continue;
        }
        Checked put;
        if (at < 0)
            put.err = folderErr;
        else
            put = PutInPlaceChecked(at, LeafOf(old), leaf, f.target, found[i].target,
                                    RenameTraitsAt(at, folders.Path(found[i].folder)));
        kept += put.kept;
        if (put.changed) {
            problems += WrittenMeanwhileText(name, put, "; der bisherige Inhalt liegt in " + Utf8ToCp1252(old));
        } else if (put.err != 0) {
            const std::string reason = ActErrorText(put.err, folders, found[i].folder);
            const std::string kept = at < 0 ? std::string() : KeepOldContentAt(at, old, f.target);
            problems += "\n" + name + " hat den neuen Inhalt (" + reason + "); der bisherige liegt in " +
                        Utf8ToCp1252(kept.empty() ? old : kept);
        }
    }
    return problems;
}

// Step "sync": makes the names in every folder acted in durable, and says
// where a folder was replaced meanwhile (what was renamed there went with
// it; never claimed to be in place).
std::string SyncFolders(const std::vector<FileFound>& found, OpenedFolders& folders)
{
    std::set<std::size_t> acted;
    for (const FileFound& f : found)
        acted.insert(f.folder);
    const std::vector<std::size_t> synced(acted.begin(), acted.end());
    InEachFolder(folders, synced, [&](std::size_t k, int fd) {
        if (fd >= 0)
            SyncFolderAt(fd, folders.Path(synced[k]));
    });
    std::string problems;
    for (const std::size_t i : synced)
        if (!folders.StillThere(i))
            problems += FolderMovedText(folders, i);
    return problems;
}

// The contents a leftover of file `f` may hold when the recovery removes
// it: its new and its old one; for a journal without the old content's
// mark, what the look found at its name and in its copy.
std::vector<ContentMark> ContentsOfSet(const JournalFile& f, const FileFound& s)
{
    std::vector<ContentMark> contents{{f.size, f.hash}};
    if (f.oldKnown && f.hasOld)
        contents.push_back({f.oldSize, f.oldHash});
    if (!f.oldKnown)
        for (const NameLook* look : {&s.target, &s.backup})
            if (look->hashed)
                contents.push_back({static_cast<uint64_t>(look->size), look->hash});
    return contents;
}

// Step "clean up", once the set is whole: what is left holds no content of
// the set (the old ones of a finished save, the new ones of an undone one)
// but what another program wrote into it (RemoveLooked keeps that, and
// `kept` names it), and the journal goes last.
void CleanUp(const std::string& path, const Journal& journal, const std::vector<FileFound>& found,
             OpenedFolders& folders, std::string& kept)
{
    int err = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const JournalFile& f = journal.files[i];
        const int at = folders.Fd(found[i].folder, err);
        if (at < 0)
            continue;
        const std::vector<ContentMark> contents = ContentsOfSet(f, found[i]);
        RemoveLooked(at, LeafOf(f.temp), f.target, contents, kept);
        if (!f.backup.empty())
            RemoveLooked(at, LeafOf(f.backup), f.target, contents, kept);
    }
    if (const int at = folders.Fd(0, err); StillTheFileAt(at, LeafOf(path), journal.id))
        unlinkat(at, LeafOf(path).c_str(), 0);
}

// What a recovery that acted says; `kept` names the leftovers it did not
// remove, for another program wrote into them or had them open.
std::string ActedText(const Journal& journal, Decision decision, const std::string& problems, bool cut,
                      const std::string& kept)
{
    const std::string set = Utf8ToCp1252(journal.files.front().target);
    std::vector<std::string> listed;
    for (const JournalFile& f : journal.files)
        listed.push_back(Utf8ToCp1252(f.target));
    const std::string keptText =
        kept.empty()
            ? std::string()
            : "\nNicht gelöscht, damit nichts verloren geht, was ein anderes Programm geschrieben hat:"_cp + kept +
                  "\nPrüfen Sie, ob diese Änderungen in die Dateien der Einrichtung gehören, und löschen Sie "
                  "diese Dateien danach."_cp;
    if (!problems.empty())
        return "Das Speichern von " + set + " wurde unterbrochen; beim "_cp +
               (decision == Decision::Finish ? "Abschließen"_cp : "Rückgängigmachen"_cp) +
               " ist nicht alles gelungen:"_cp + problems +
               "\nDas Journal des Speicherns bleibt erhalten: beim nächsten Öffnen der Einrichtung wird es erneut "
               "versucht. Bis dahin lässt sich die Einrichtung nicht speichern."_cp +
               keptText;
    if (decision == Decision::Finish)
        return "Das Speichern von " + set +
               " wurde unterbrochen; es ist jetzt abgeschlossen. Diese Dateien haben den neuen Inhalt:"_cp +
               NamedFiles(listed) + keptText;
    return "Das Speichern von " + set + " wurde unterbrochen und ist jetzt rückgängig gemacht ("_cp +
           (cut ? "sein Journal war unvollständig; die Dateien nach dem Abbruch waren noch nicht ersetzt"_cp
                : "nicht alle neuen Dateien waren erhalten"_cp) +
           "). Diese Dateien haben wieder den bisherigen Inhalt:"_cp + NamedFiles(listed) + keptText;
}

// Temporaries of the set's files below the opened folder `at` (whose
// name below the set's folder begins with `relative`), down to `depth`
// folder levels more, never through a link: each file name there made of
// a name `names` accepts, the marker and a process id (MakeTemporaryAt)
// has its abandoned temporaries removed (RemoveStaleTemporariesAt). At
// most `budget` folders are listed.
void RemoveSetTemporariesBelow(int at, const std::string& relative, int depth, const SaveSetNames& names, int& budget)
{
    const int listing = at < 0 || budget-- <= 0 ? -1 : openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0)
            close(listing);
        return;
    }
    std::set<std::string> leaves;
    std::vector<std::string> below;
    for (const dirent* e; (e = readdir(dir)) != nullptr;) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::size_t marker = name.find(kTempMarker);
        const std::string tail =
            marker == std::string::npos || marker == 0 ? std::string() : name.substr(marker + kTempMarker.size());
        const std::size_t dash = tail.find('-');
        const bool temporary =
            dash != std::string::npos && AllDigits(tail.substr(0, dash), 9) && tail.size() == dash + 7;
        // Only what may be a folder or a temporary is looked at: a logger's
        // folder on a stick holds its measurements too.
        if (!temporary && e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)
            continue;
        struct stat st {};
        if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            below.push_back(name);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !temporary)
            continue;
        const std::string leaf = name.substr(0, marker);
        if (!names.inFolder || names.inFolder(relative + leaf))
            leaves.insert(leaf);
    }
    closedir(dir);
    for (const std::string& leaf : leaves)
        RemoveStaleTemporariesAt(at, leaf);
    if (depth <= 0)
        return;
    for (const std::string& name : below) {
        const int fd = OpenStepAt(at, name);
        RemoveSetTemporariesBelow(fd, relative + name + "/", depth - 1, names, budget);
        if (fd >= 0)
            close(fd);
    }
}

// Removes what the save that left a journal cut before its first rename
// left beside the files it names, beside the set-up and beside the set's
// files in its folder, and beside the files the set's names accept in
// the folders below its folders (two levels: the loggers'), which a
// journal cut short does not name: temporaries of ours, regular files,
// whose process has ended (RemoveStaleTemporariesAt).
void RemoveCutSavesTemporaries(const Journal& journal, const std::string& first, const SaveSetNames* names,
                               const std::vector<FileFound>& found, OpenedFolders& folders)
{
    int err = 0;
    std::set<std::pair<std::size_t, std::string>> done;
    auto clean = [&](std::size_t folder, const std::string& leaf) {
        if (folder == OpenedFolders::kNone || !done.insert({folder, leaf}).second)
            return;
        if (const int at = folders.Fd(folder, err); at >= 0)
            RemoveStaleTemporariesAt(at, leaf);
    };
    clean(0, LeafOf(first));
    if (names != nullptr)
        for (const std::string& file : names->files)
            if (!file.empty() && FolderOf(Absolute(file)) == FolderOf(first))
                clean(0, LeafOf(Absolute(file)));
    for (std::size_t i = 0; i < found.size() && i < journal.files.size(); ++i)
        clean(found[i].folder, LeafOf(journal.files[i].target));
    if (names == nullptr)
        return;
    // A set-up of hundreds of loggers lists as many folders; no more.
    int budget = 4096;
    for (const std::string& folder : names->folders) {
        if (folder.empty())
            continue;
        const std::size_t in = folders.Open(Absolute(folder));
        RemoveSetTemporariesBelow(folders.Fd(in, err), {}, 2, *names, budget);
    }
}

// What a look says that found the journal of a save of the set cut off
// before its first rename (a save writes it whole first).
std::string CutBeforeRenamesText(const std::string& path, const std::string& first)
{
    return "Das Speichern von " + Utf8ToCp1252(first) +
           " wurde unterbrochen, bevor es eine Datei ersetzt hatte (sein Journal war unvollständig: "_cp +
           Utf8ToCp1252(path) +
           "; ein Speichern schreibt es ganz, bevor es die erste Datei ersetzt). Die Dateien der "
           "Einrichtung haben deshalb den Inhalt von vor jenem Speichern; was es speichern sollte, ist nicht "
           "gespeichert. Das Journal wurde entfernt, ebenso die temporären Dateien jenes Speicherns."_cp;
}

} // namespace

RecoveryResult RecoverLocked(const std::string& path, const std::string& first, const SaveSetNames* names,
                             OpenedFolders& folders, bool locked, std::string* report, bool* keptWrites)
{
    if (keptWrites != nullptr)
        *keptWrites = false;
    MediumLook medium;
    Journal journal;
    std::string why;
    int err = 0;
    bool cut = false;
    const int setFolder = folders.Fd(0, err);
    auto say = [report](std::string text) {
        if (report != nullptr)
            *report = std::move(text);
    };
    auto refuse = [&](RecoveryResult result) {
        say("Die Datei " + Utf8ToCp1252(path) +
            " wird nicht als Journal eines unterbrochenen Speicherns benutzt, weil sie " + why +
            ". Es wurde keine Datei umbenannt oder gelöscht. "_cp + WhoMayRemoveText(folders.Fd(0, err), LeafOf(path)));
        return result;
    };
    // Read.
    switch (setFolder < 0 ? JournalFound::None : ReadJournal(setFolder, path, journal, why, medium)) {
    case JournalFound::None:
        return RecoveryResult::None;
    case JournalFound::CutOff:
        cut = true;
        break;
    case JournalFound::Refused:
        return refuse(RecoveryResult::Refused);
    case JournalFound::Whole:
        break;
    }
    bool otherSet = false;
    const SaveSetNames below;
    std::vector<FileFound> found;
    if (!journal.files.empty())
        why = LookAtSet(journal, first, names != nullptr ? *names : below, otherSet, medium, folders, found);
    // Cut off while being written, which a save does before its first
    // rename: every file is as it was. Unless the marks of its complete
    // lines show a new content in place: then the set may be mixed, and it
    // is judged as a whole one.
    if (cut && (otherSet || !why.empty() || !ShowsNewInPlace(journal, found))) {
        // One being written right now (a folder without a lock) is no cut one.
        if (!otherSet && why.empty() && !locked && journal.pid > 0 && !WriterEnded(journal))
            return RecoveryResult::Running;
        if (StillTheFileAt(setFolder, LeafOf(path), journal.id))
            unlinkat(setFolder, LeafOf(path).c_str(), 0);
        if (otherSet || !why.empty())
            return RecoveryResult::None;
        // This set's save, which the user believes done: he learns that it
        // is not, and its temporaries go where they are provably its own.
        RemoveCutSavesTemporaries(journal, first, names, found, folders);
        say(CutBeforeRenamesText(path, first));
        return RecoveryResult::Undone;
    }
    if (otherSet)
        return refuse(RecoveryResult::Foreign);
    if (!why.empty())
        return refuse(RecoveryResult::Refused);
    if (!locked && !WriterEnded(journal))
        return RecoveryResult::Running;

    // Decide.
    std::map<std::size_t, std::string> outOfReach;
    Decision decision = DecideForWholeSet(journal, found, folders, medium, outOfReach);
    // A journal cut short names only the files before the cut: the renames
    // are undone only where they provably stopped within them (renames go in
    // the journal's order), for no file after the cut can be finished.
    if (cut && (decision == Decision::Finish || decision == Decision::Undo))
        decision = RenamesStoppedWithin(found) ? Decision::Undo : Decision::CutShort;
    const std::string cutNote = cut ? CutNoteText() : std::string();
    switch (decision) {
    case Decision::Wait:
        say(WaitText(path, journal, found, outOfReach, folders) + cutNote);
        return RecoveryResult::Failed;
    case Decision::Changed:
        say(ChangedText(path, journal, found) + cutNote);
        return RecoveryResult::Failed;
    case Decision::Unreadable:
        say(UnreadableText(path, journal, found) + cutNote);
        return RecoveryResult::Failed;
    case Decision::CutShort:
        say(CutShortText(path, journal, found));
        return RecoveryResult::Failed;
    case Decision::Nothing:
        // A save leaves every new content in its temporary before the first
        // rename: a journal none of whose contents is anywhere describes no
        // save of these files.
        why = "eine Datei beschreibt, deren neuer Inhalt nirgends vorhanden ist";
        return refuse(RecoveryResult::Refused);
    case Decision::Undo:
        if (const int recordErr = RecordUndo(path, journal, folders); recordErr != 0) {
            say("Das Speichern von " + Utf8ToCp1252(journal.files.front().target) +
                " wurde unterbrochen und ist rückgängig zu machen, doch sein Journal "_cp + Utf8ToCp1252(path) +
                " lässt sich nicht ändern ("_cp + FileErrorText(recordErr) + "). Es wurde nichts geändert."_cp);
            return RecoveryResult::Failed;
        }
        break;
    case Decision::Finish:
        break;
    }

    // Finish or undo, sync; clean up only a set made whole.
    std::string kept;
    std::string problems = decision == Decision::Finish ? FinishRenames(journal, found, folders, kept)
                                                        : UndoRenames(journal, found, folders, kept);
    problems += SyncFolders(found, folders);
    if (problems.empty())
        CleanUp(path, journal, found, folders, kept);
    say(ActedText(journal, decision, problems, cut, kept));
    if (keptWrites != nullptr)
        *keptWrites = !kept.empty();
    if (!problems.empty())
        return RecoveryResult::Failed;
    return decision == Decision::Finish ? RecoveryResult::Finished : RecoveryResult::Undone;
}

namespace {

// The set-up's folder, as the user named it (opened by the guarded rule),
// is where the walk to every file of the set begins; only a link at the
// set-up's own name needs a walk of its own. False for a link refused.
bool OpenSetFolder(const std::string& firstFile, std::string& target, std::unique_ptr<OpenedFolders>& opened)
{
    target = Absolute(firstFile);
    opened = std::make_unique<OpenedFolders>();
    opened->Open(FolderOf(target));
    int err = 0;
    struct stat leaf {};
    if (const int at = opened->Fd(0, err);
        at < 0 || (fstatat(at, LeafOf(target).c_str(), &leaf, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(leaf.st_mode))) {
        std::string resolved;
        if (std::string why; !ResolveLink(firstFile, resolved, why))
            return false;
        if (resolved = Absolute(resolved); resolved != target) {
            target = resolved;
            opened = std::make_unique<OpenedFolders>();
            opened->Open(FolderOf(target));
        }
    }
    return true;
}

} // namespace

namespace {

// What `file` of a pending save is (PendingFile): the folder the journal
// records, the one at its path now, or the missing step on its way.
PendingFile WhatItIs(const JournalFile& file)
{
    PendingFile pending;
    pending.path = file.target;
    if (file.folderKnown)
        pending.folders.push_back(file.folder);
    std::string child;
    for (std::string folder = FolderOf(file.target);; folder = FolderOf(folder)) {
        struct stat st {};
        if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            const FileId id{st.st_dev, st.st_ino};
            if (child.empty()) {
                if (!file.folderKnown || id.dev != file.folder.dev || id.ino != file.folder.ino)
                    pending.folders.push_back(id);
            } else {
                pending.stepKnown = true;
                pending.stepParent = id;
                pending.stepName = child;
            }
            break;
        }
        if (folder.size() <= 1 || FolderOf(folder) == folder)
            break;
        child = LeafOf(folder);
    }
    return pending;
}

} // namespace

bool PendingSaveFiles(const std::string& firstFile, const std::function<SaveSetNames()>& names,
                      std::string& journalPath, std::vector<PendingFile>& files)
{
    files.clear();
    std::string target;
    std::unique_ptr<OpenedFolders> opened;
    if (firstFile.empty() || !OpenSetFolder(firstFile, target, opened))
        return false;
    int err = 0;
    const int at = opened->Fd(0, err);
    journalPath = JournalPathFor(target);
    if (!ExistsAt(at, LeafOf(journalPath)))
        return false;
    Journal journal;
    std::string why;
    MediumLook medium;
    // One cut short is pending too where its lines name files: the open
    // removes one that shows no new content in place.
    if (const JournalFound got = ReadJournal(at, journalPath, journal, why, medium);
        got != JournalFound::Whole && !(got == JournalFound::CutOff && !journal.files.empty()))
        return false;
    std::optional<SaveSetNames> given;
    if (names)
        given = names();
    const SaveSetNames below;
    bool otherSet = false;
    std::vector<std::size_t> where;
    if (!JournalNamesProblem(journal, target, given ? *given : below, otherSet, medium, *opened, where,
                             [](std::size_t, int) {})
             .empty())
        return false;
    for (const JournalFile& f : journal.files)
        files.push_back(WhatItIs(f));
    return true;
}

RecoveryResult RecoverInterruptedBatch(const std::string& firstFile, std::string* report,
                                       const std::function<SaveSetNames()>& names, bool* keptWrites)
{
    if (keptWrites != nullptr)
        *keptWrites = false;
    std::string target;
    std::unique_ptr<OpenedFolders> opened;
    if (firstFile.empty() || !OpenSetFolder(firstFile, target, opened))
        return RecoveryResult::None;
    int err = 0;
    OpenedFolders& folders = *opened;
    const std::string journalPath = JournalPathFor(target);
    // No journal, no save cut off or putting its files in place (it writes
    // its journal before the first rename): the lock is taken only where
    // there is one. A save putting its files in place holds the lock until
    // it is done: waited for (bounded); one that still holds it is named,
    // for its files do not belong together yet.
    if (!ExistsAt(folders.Fd(0, err), LeafOf(journalPath)))
        return RecoveryResult::None;
    const FolderLock lock(folders.Fd(0, err), target, FolderLock::Waiting::Open);
    if (!lock.Refused().empty()) {
        if (report != nullptr)
            *report = lock.Refused() + CutOffPendingText(journalPath);
        return RecoveryResult::Refused;
    }
    RecoveryResult result = RecoveryResult::Running;
    if (!lock.Busy()) {
        std::optional<SaveSetNames> given;
        if (names)
            given = names();
        result =
            RecoverLocked(journalPath, target, given ? &*given : nullptr, folders, lock.Held(), report, keptWrites);
    }
    if (result == RecoveryResult::Running && report != nullptr)
        *report = lock.Cancelled() ? LockWaitCancelledText(target, false) : SavingElsewhereText(target, false);
    return result;
}

} // namespace platform
