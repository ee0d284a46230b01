#include "platform/files/JournalDetail.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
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

// Whether the regular file at `path` holds `size` bytes hashing to `hash`.
// Never through a link, and a pipe or device met there is not waited on.
bool HoldsContentAt(int folder, const std::string& name, uint64_t size, uint64_t hash)
{
    if (folder < 0)
        return false;
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size) {
        close(fd);
        return false;
    }
    uint64_t h = kHashStart;
    uint64_t total = 0;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return n == 0 && total == size && h == hash;
        }
        h = HashBytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)), h);
        total += static_cast<uint64_t>(n);
    }
}

constexpr std::string_view kJournalHeader = "MORVALINK-SPEICHERN 1";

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
        char hash[20];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(f.hash));
        text += std::string("datei\t") + (f.hasOld ? "1" : "0") + "\t" + std::to_string(f.size) + "\t" + hash + "\t" +
                ForJournal(f.target, folder) + "\t" + ForJournal(f.temp, folder) + "\n";
    }
    text += "ende\n";
    for (std::size_t i = 0; i < journal.files.size(); ++i)
        if (!journal.files[i].backup.empty())
            text += "kopie\t" + std::to_string(i) + "\t" + ForJournal(journal.files[i].backup, folder) + "\n";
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

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the file `st` shows at `path` (in the opened folder `at`) is none this
// user's save left there: empty for a regular file with one name that
// belongs to this user (where `othersMayWrite` is false also: that no other
// user may write). On a medium that keeps no owners or permissions what it
// shows for every file is no reason. `fd`: the file, opened, whose extended
// ACL is read (-1 where `othersMayWrite`). `self`: this user.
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
                           : "sich nicht lesen lässt ("_cp + FileErrorText(err) + ")";
        return JournalFound::Refused;
    }
    struct stat st {};
    if (const int err = FileSystem().FileStat(fd, path, st); err != 0) {
        close(fd);
        why = "sich nicht lesen lässt ("_cp + FileErrorText(err) + ")";
        return JournalFound::Refused;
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
                why = "sich nicht lesen lässt ("_cp + FileErrorText(errno) + ")";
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
    const std::string header = std::string(kJournalHeader) + "\n";
    if (text.size() < header.size()) {
        if (header.compare(0, text.size(), text) == 0)
            return JournalFound::CutOff;
        why = "kein Journal dieses Programms ist";
        return JournalFound::Refused;
    }
    if (text.compare(0, header.size(), header) != 0) {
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
        } else if (f[0] == "datei" && f.size() == 6 && journal.pid > 0 && !complete) {
            JournalFile file;
            if ((f[1] != "0" && f[1] != "1") || !AllDigits(f[2], 19) || f[3].size() != 16 ||
                !std::all_of(f[3].begin(), f[3].end(),
                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }) ||
                !FromJournal(f[4], folder, file.target) || !FromJournal(f[5], folder, file.temp))
                return broken();
            file.hasOld = f[1] == "1";
            file.size = std::stoull(f[2]);
            file.hash = std::stoull(f[3], nullptr, 16);
            journal.files.push_back(std::move(file));
        } else if (f[0] == "ende" && f.size() == 1 && !complete && !journal.files.empty()) {
            complete = true;
            copied.assign(journal.files.size(), 0);
        } else if (f[0] == "kopie" && f.size() == 3 && complete) {
            if (!AllDigits(f[1], 9))
                return broken();
            const std::size_t index = std::stoul(f[1]);
            if (index >= journal.files.size() || copied[index] != 0 || !journal.files[index].hasOld ||
                !FromJournal(f[2], folder, journal.files[index].backup))
                return broken();
            copied[index] = 1;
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
            if (at >= 0 && fstatat(at, LeafOf(*temp).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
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

// A user for a message: the name, or the number where he has none.
std::string UserText(uid_t user)
{
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(user, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && *pw.pw_name != '\0')
        return "dem Benutzer " + std::string(pw.pw_name);
    return "dem Benutzer mit der Kennung " + std::to_string(user);
}

// What a refused journal's message asks of the user: to remove the file
// where he can; in a shared folder with the sticky bit only its owner, the
// folder's owner or an administrator can, so there it names whose it is.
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

// What a recovery says where a folder it acted in was moved meanwhile and
// something else now lies at its path.
std::string FolderMovedText(OpenedFolders& folders, std::size_t i)
{
    return "\n" + Utf8ToCp1252(folders.Path(i)) +
           " ist währenddessen durch etwas anderes ersetzt worden (von einem anderen Benutzer?); was dort umbenannt "
           "wurde, liegt jetzt in "_cp +
           Utf8ToCp1252(folders.WhereNow(i));
}

// Why acting in a folder of the journal failed: one replaced meanwhile is no
// missing one.
std::string ActErrorText(int err, OpenedFolders& folders, std::size_t i)
{
    if (err == ESTALE)
        return "der Ordner " + Utf8ToCp1252(folders.Path(i)) + " ist währenddessen ersetzt worden"_cp;
    return FileErrorText(err);
}

} // namespace

RecoveryResult RecoverLocked(const std::string& path, const std::string& first, const SaveSetNames* names,
                             OpenedFolders& folders, bool locked, std::string* report)
{
    MediumLook medium;
    Journal journal;
    std::string why;
    int err = 0;
    const int setFolder = folders.Fd(0, err);
    auto refuse = [&](RecoveryResult result) {
        if (report != nullptr)
            *report = "Die Datei " + Utf8ToCp1252(path) +
                      " wird nicht als Journal eines unterbrochenen Speicherns benutzt, weil sie " + why +
                      ". Es wurde keine Datei umbenannt oder gelöscht. "_cp +
                      WhoMayRemoveText(folders.Fd(0, err), LeafOf(path));
        return result;
    };
    switch (setFolder < 0 ? JournalFound::None : ReadJournal(setFolder, path, journal, why, medium)) {
    case JournalFound::None:
        return RecoveryResult::None;
    case JournalFound::CutOff:
        // Cut off before its first rename: every file is as it was; its
        // temporaries go with the next clean-up.
        if (StillTheFileAt(folders.Fd(0, err), LeafOf(path), journal.id))
            unlinkat(folders.Fd(0, err), LeafOf(path).c_str(), 0);
        return RecoveryResult::None;
    case JournalFound::Refused:
        return refuse(RecoveryResult::Refused);
    case JournalFound::Whole:
        break;
    }
    bool otherSet = false;
    const SaveSetNames below;
    std::vector<std::size_t> where;
    const std::size_t n = journal.files.size();
    // Which of the target and the temporary hold the new content, looked at
    // while the names are checked (each folder open then).
    std::vector<char> targetNew(n), tempNew(n);
    why = JournalNamesProblem(journal, first, names != nullptr ? *names : below, otherSet, medium, folders, where,
                              [&](std::size_t i, int at) {
                                  const JournalFile& f = journal.files[i];
                                  targetNew[i] = HoldsContentAt(at, LeafOf(f.target), f.size, f.hash);
                                  tempNew[i] = HoldsContentAt(at, LeafOf(f.temp), f.size, f.hash);
                              });
    if (otherSet)
        return refuse(RecoveryResult::Foreign);
    if (!why.empty())
        return refuse(RecoveryResult::Refused);
    if (!locked && !WriterEnded(journal))
        return RecoveryResult::Running;
    bool finish = true;
    bool anyNew = false;
    std::set<std::size_t> acted;
    for (std::size_t i = 0; i < n; ++i) {
        finish = finish && (targetNew[i] || tempNew[i]);
        anyNew = anyNew || targetNew[i] || tempNew[i];
        acted.insert(where[i]);
    }
    // A save leaves every new content in its temporary before the first
    // rename: a journal none of whose contents is anywhere describes no save
    // of these files.
    if (!anyNew) {
        why = "eine Datei beschreibt, deren neuer Inhalt nirgends vorhanden ist";
        return refuse(RecoveryResult::Refused);
    }
    std::vector<std::string> listed;
    std::string problems;
    for (std::size_t i = 0; i < n; ++i) {
        const JournalFile& f = journal.files[i];
        const std::string name = Utf8ToCp1252(f.target);
        const std::string leaf = LeafOf(f.target);
        listed.push_back(name);
        int folderErr = 0;
        const int at = folders.Fd(where[i], folderErr);
        if (finish) {
            if (targetNew[i])
                continue;
            const int renameErr = at < 0 ? folderErr : FileSystem().RenameAt(at, LeafOf(f.temp), leaf, f.target);
            if (renameErr != 0)
                problems += "\n" + name + ": " + ActErrorText(renameErr, folders, where[i]) +
                            "; der neue Inhalt liegt in " + Utf8ToCp1252(f.temp);
            continue;
        }
        if (!targetNew[i] || tempNew[i])
            continue; // still (or again) the old content
        if (!f.hasOld) {
            const int unlinkErr = at < 0 ? folderErr : FileSystem().UnlinkAt(at, leaf, f.target);
            if (unlinkErr != 0 && unlinkErr != ENOENT)
                problems += "\n" + name + " ist neu angelegt und lässt sich nicht entfernen ("_cp +
                            ActErrorText(unlinkErr, folders, where[i]) + ")";
            continue;
        }
        // The old content: in the copy where one was made, else in the
        // temporary it was exchanged with.
        const std::string& old = !f.backup.empty() && ExistsAt(at, LeafOf(f.backup)) ? f.backup : f.temp;
        if (!ExistsAt(at, LeafOf(old)))
            problems += "\n" + name + " hat den neuen Inhalt; der bisherige ist nicht mehr vorhanden";
        else if (const int renameErr = FileSystem().RenameAt(at, LeafOf(old), leaf, f.target); renameErr != 0) {
            const std::string reason = ActErrorText(renameErr, folders, where[i]);
            const std::string kept = KeepOldContentAt(at, old, f.target);
            problems += "\n" + name + " hat den neuen Inhalt (" + reason + "); der bisherige liegt in " +
                        Utf8ToCp1252(kept.empty() ? old : kept);
        }
    }
    const std::vector<std::size_t> synced(acted.begin(), acted.end());
    InEachFolder(folders, synced, [&](std::size_t k, int fd) {
        if (fd >= 0)
            SyncFolderAt(fd, folders.Path(synced[k]));
    });
    // What was done went to the folders checked; one another program moved
    // away meanwhile, putting something else at its path, holds it now
    // elsewhere: said, never claimed to be in place.
    for (const std::size_t i : synced) {
        // Missing at the check: the save made its temporaries there, so
        // someone moved it meanwhile; what it holds was not looked at.
        if (folders.Missing(i))
            problems += "\n" + Utf8ToCp1252(folders.Path(i)) +
                        " war nicht da, als die Dateien geprüft wurden (von einem anderen Benutzer verschoben?); darin "
                        "wurde nichts geändert."_cp;
        else if (!folders.StillThere(i))
            problems += FolderMovedText(folders, i);
    }
    // What is left holds no content of the set: the old ones of a finished
    // save, the new ones of an undone one.
    if (problems.empty()) {
        for (std::size_t i = 0; i < n; ++i) {
            const JournalFile& f = journal.files[i];
            const int at = folders.Fd(where[i], err);
            if (at < 0)
                continue;
            unlinkat(at, LeafOf(f.temp).c_str(), 0);
            if (!f.backup.empty())
                unlinkat(at, LeafOf(f.backup).c_str(), 0);
        }
    }
    if (const int at = folders.Fd(0, err); StillTheFileAt(at, LeafOf(path), journal.id))
        unlinkat(at, LeafOf(path).c_str(), 0);
    if (report != nullptr) {
        const std::string set = Utf8ToCp1252(journal.files.front().target);
        if (!problems.empty())
            *report = "Das Speichern von " + set +
                      " wurde unterbrochen und lässt sich weder abschließen noch rückgängig machen:"_cp + problems;
        else if (finish)
            *report = "Das Speichern von " + set +
                      " wurde unterbrochen; es ist jetzt abgeschlossen. Diese Dateien haben den neuen Inhalt:"_cp +
                      NamedFiles(listed);
        else
            *report = "Das Speichern von " + set +
                      " wurde unterbrochen und ist jetzt rückgängig gemacht (nicht alle neuen Dateien waren erhalten). "
                      "Diese Dateien haben wieder den bisherigen Inhalt:"_cp +
                      NamedFiles(listed);
    }
    if (!problems.empty())
        return RecoveryResult::Failed;
    return finish ? RecoveryResult::Finished : RecoveryResult::Undone;
}

namespace {

} // namespace

RecoveryResult RecoverInterruptedBatch(const std::string& firstFile, std::string* report,
                                       const std::function<SaveSetNames()>& names)
{
    if (firstFile.empty())
        return RecoveryResult::None;
    // The set-up's folder, as the user named it (opened by the guarded
    // rule), is where the walk to every file of the set begins; only a link
    // at the set-up's own name needs a walk of its own.
    std::string target = Absolute(firstFile);
    auto opened = std::make_unique<OpenedFolders>();
    opened->Open(FolderOf(target));
    int err = 0;
    struct stat leaf {};
    if (const int at = opened->Fd(0, err);
        at < 0 || (fstatat(at, LeafOf(target).c_str(), &leaf, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(leaf.st_mode))) {
        std::string resolved;
        if (std::string why; !ResolveLink(firstFile, resolved, why))
            return RecoveryResult::None;
        if (resolved = Absolute(resolved); resolved != target) {
            target = resolved;
            opened = std::make_unique<OpenedFolders>();
            opened->Open(FolderOf(target));
        }
    }
    OpenedFolders& folders = *opened;
    const std::string journalPath = JournalPathFor(target);
    // A save putting its files in place holds the lock until it is done:
    // waited for (bounded); one that still holds it is named, for its files
    // do not belong together yet.
    const FolderLock lock(folders.Fd(0, err));
    RecoveryResult result = RecoveryResult::None;
    if (lock.busy) {
        result = RecoveryResult::Running;
    } else if (ExistsAt(folders.Fd(0, err), LeafOf(journalPath))) {
        std::optional<SaveSetNames> given;
        if (names)
            given = names();
        result = RecoverLocked(journalPath, target, given ? &*given : nullptr, folders, lock.fd >= 0, report);
    }
    if (result == RecoveryResult::Running && report != nullptr)
        *report = SavingElsewhereText(target, false);
    return result;
}

} // namespace platform
