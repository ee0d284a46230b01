#pragma once
// What a window knows of its set-up file as it last read or wrote it: which
// file it was (device and inode), its size and times, and a hash of its
// bytes. Before a save overwrites the file it compares the file on disk with
// this: another window or program may have saved over it meanwhile, and
// overwriting would lose that save without a word. A rewrite in place changes
// the content, a rename over it the file; both are seen.
#include <QString>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/files/GuardedFile.h"

class CSetupFileStamp {
public:
    // Empty when nothing is known (a new document): nothing to compare.
    bool IsKnown() const { return !m_path.isEmpty(); }
    // The absolute path the stamp was taken of.
    const QString& Path() const { return m_path; }
    // The owner the file showed when the stamp was taken.
    uid_t Owner() const { return m_owner; }
    void Clear() { *this = CSetupFileStamp(); }

    // Reads the whole set-up at `path` by the guarded way (as ReadGuarded
    // does, up to platform::kMostSetupBytes) and stamps the bytes read with
    // the status the opened file showed before the read.
    platform::GuardedResult ReadAndTake(const QString& path, std::string& bytes, std::string* why = nullptr);
    // The same without keeping the bytes.
    platform::GuardedResult TakeFromDisk(const QString& path);
    // A stamp of the content alone (no file): what a save writes.
    static CSetupFileStamp OfContent(std::string_view bytes);
    // After a save, without reading the file again: the file at `path` has
    // the status `st` (taken after the wall clock showed `before`) and the
    // content stamped in `written` (OfContent).
    void TakeWritten(const QString& path, const struct stat& st, const timespec& before,
                     const CSetupFileStamp& written);
    // The wall clock stamps take their time from.
    static timespec WallClock();

    enum class Disk {
        Same,    // the bytes this window read or wrote
        Changed, // another file, other bytes, or bytes that cannot be read to compare
        Missing, // no file there: writing it loses nothing
        Refused  // a link the program does not follow: the save refuses it on its own
    };
    // The file at Path() against the stamp: one stat; the file is read (and
    // hashed) only when its status differs or cannot tell a change apart (the
    // stamp was taken within the file system's timestamp tick of its last change).
    // The file is read through platform::FileSystem(). Same after such a
    // read takes the status then seen: the next compare needs no read.
    Disk CompareWithDisk();

    // Tests: the wall clock stamps take their time from (nullptr: the
    // system's), and how many files stamps have read so far in this process.
    static void SetWallClock(timespec (*now)());
    static uint64_t FilesRead();

private:
    bool SameStatus(const struct stat& st) const;
    // True when a change right after the stamp could carry the same times.
    bool Ambiguous() const;
    void TakeStatus(const QString& path, const struct stat& st, const timespec& before);

    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    uid_t m_owner = 0;
    off_t m_size = 0;
    timespec m_mtime{};
    timespec m_ctime{};
    timespec m_takenAt{}; // wall clock just before the file's status was taken
    uint64_t m_hash = 0;
};

// The content hash the stamps compare (per process: only a running program's
// stamps are compared with each other).
uint64_t SetupContentHash(std::string_view bytes);
