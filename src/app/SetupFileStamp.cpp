#include "app/SetupFileStamp.h"

#include <QFile>
#include <QHashFunctions>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/files/FileErrors.h"

namespace {

// The hash runs over pieces of this size, so that a file read piece by piece
// and one read whole give the same value.
constexpr std::size_t kHashPiece = std::size_t(1) << 20;

// Timestamps of a change right after the stamp may equal the stamp's for this
// long: a file system's clock ticks (FAT keeps even seconds), a file server's
// clock differs from ours.
constexpr int64_t kAmbiguousNs = 3'000'000'000;

uint64_t Seed()
{
    // Random per process: nobody can prepare a file whose bytes differ and
    // whose hash matches.
    static const uint64_t seed = QRandomGenerator::system()->generate64();
    return seed;
}

uint64_t HashPiece(uint64_t hash, const char* data, std::size_t size)
{
    return static_cast<uint64_t>(qHashBits(data, size, static_cast<size_t>(hash)));
}

int64_t Ns(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

timespec (*g_wallClock)() = nullptr;
std::atomic<uint64_t> g_filesRead{0};

timespec Now()
{
    if (g_wallClock != nullptr)
        return g_wallClock();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

std::string StampLocal8(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Reads `fd` (status `st`, the file at `path`) to its end through the file
// system, at most `most` bytes: every piece goes to `piece` as soon as it is
// full (the last one when the file ends). Ok, or why not (a read error, the
// file grew beyond the bound).
template <typename Piece>
platform::GuardedResult ReadPieces(int fd, const struct stat& st, const std::string& path, uint64_t most, Piece piece,
                                   std::string* why)
{
    std::string buffer(std::min<std::size_t>(kHashPiece, static_cast<std::size_t>(st.st_size) + 1), '\0');
    uint64_t total = 0;
    std::size_t filled = 0;
    for (;;) {
        if (filled == buffer.size()) {
            if (buffer.size() == kHashPiece) {
                piece(buffer.data(), filled);
                filled = 0;
            } else {
                buffer.resize(std::min(kHashPiece, buffer.size() * 2 + 4096));
            }
        }
        std::size_t n = 0;
        if (const int err = platform::FileSystem().Read(fd, buffer.data() + filled, buffer.size() - filled, path, n);
            err != 0) {
            if (why != nullptr)
                *why = platform::ReadErrorText(err);
            return platform::GuardedResult::Failed;
        }
        if (n == 0)
            break;
        filled += n;
        total += n;
        if (total > most) {
            if (why != nullptr)
                *why = "die Datei ist zu gro\xDF";
            return platform::GuardedResult::TooLarge;
        }
    }
    if (filled > 0 || total == 0)
        piece(buffer.data(), filled);
    return platform::GuardedResult::Ok;
}

} // namespace

uint64_t SetupContentHash(std::string_view bytes)
{
    uint64_t hash = Seed();
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(kHashPiece, bytes.size() - at);
        hash = HashPiece(hash, bytes.data() + at, size);
        at += size;
    } while (at < bytes.size());
    return hash;
}

void CSetupFileStamp::SetWallClock(timespec (*now)())
{
    g_wallClock = now;
}

uint64_t CSetupFileStamp::FilesRead()
{
    return g_filesRead.load();
}

void CSetupFileStamp::TakeStatus(const QString& path, const struct stat& st, const timespec& before)
{
    m_path = path;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_owner = st.st_uid;
    m_size = st.st_size;
    m_mtime = st.st_mtim;
    m_ctime = st.st_ctim;
    m_takenAt = before;
}

platform::GuardedResult CSetupFileStamp::ReadAndTake(const QString& path, std::string& bytes, std::string* why)
{
    const timespec before = Now();
    struct stat st {};
    std::string content;
    const platform::GuardedResult result =
        platform::ReadGuarded(StampLocal8(path), platform::kMostSetupBytes, content, why, &st);
    if (result != platform::GuardedResult::Ok)
        return result;
    ++g_filesRead;
    bytes = std::move(content);
    TakeStatus(path, st, before);
    // Hashed as read: what the window holds is what the stamp says.
    m_hash = SetupContentHash(bytes);
    m_size = static_cast<off_t>(bytes.size());
    return platform::GuardedResult::Ok;
}

platform::GuardedResult CSetupFileStamp::TakeFromDisk(const QString& path)
{
    const timespec before = Now();
    struct stat st {};
    platform::GuardedResult opened = platform::GuardedResult::Ok;
    const std::string local = StampLocal8(path);
    const int fd = platform::OpenGuarded(local, platform::kMostSetupBytes, nullptr, &st, &opened);
    if (fd < 0)
        return opened;
    ++g_filesRead;
    uint64_t hash = Seed();
    uint64_t size = 0;
    const platform::GuardedResult result = ReadPieces(
        fd, st, local, platform::kMostSetupBytes,
        [&](const char* data, std::size_t n) {
            hash = HashPiece(hash, data, n);
            size += n;
        },
        nullptr);
    close(fd);
    if (result != platform::GuardedResult::Ok)
        return result;
    TakeStatus(path, st, before);
    m_hash = hash;
    m_size = static_cast<off_t>(size);
    return platform::GuardedResult::Ok;
}

void CSetupFileStamp::TakeWritten(const QString& path, const struct stat& st, const timespec& before,
                                  const CSetupFileStamp& written)
{
    TakeStatus(path, st, before);
    m_hash = written.m_hash;
    m_size = written.m_size;
}

CSetupFileStamp CSetupFileStamp::OfContent(std::string_view bytes)
{
    CSetupFileStamp content;
    content.m_hash = SetupContentHash(bytes);
    content.m_size = static_cast<off_t>(bytes.size());
    return content;
}

timespec CSetupFileStamp::WallClock()
{
    return Now();
}

bool CSetupFileStamp::SameStatus(const struct stat& st) const
{
    // Every write and every change of the times moves the change time, which
    // no program can set back: a rewrite that keeps size and modification
    // time shows there.
    return S_ISREG(st.st_mode) && st.st_dev == m_device && st.st_ino == m_inode && st.st_size == m_size &&
           SameTime(st.st_mtim, m_mtime) && SameTime(st.st_ctim, m_ctime);
}

bool CSetupFileStamp::Ambiguous() const
{
    const int64_t latest = std::max(Ns(m_mtime), Ns(m_ctime));
    return Ns(m_takenAt) - latest < kAmbiguousNs;
}

CSetupFileStamp::Disk CSetupFileStamp::CompareWithDisk()
{
    if (!IsKnown())
        return Disk::Same;
    struct stat st {};
    const int err = platform::FileSystem().Stat(StampLocal8(m_path), st, true);
    if (err == ENOENT || err == ENOTDIR)
        return Disk::Missing;
    if (err == 0 && SameStatus(st) && !Ambiguous())
        return Disk::Same;
    CSetupFileStamp now;
    switch (now.TakeFromDisk(m_path)) {
    case platform::GuardedResult::Ok:
        break;
    case platform::GuardedResult::Missing:
        return Disk::Missing;
    case platform::GuardedResult::Refused:
        return Disk::Refused;
    default:
        return Disk::Changed;
    }
    if (now.m_size != m_size || now.m_hash != m_hash)
        return Disk::Changed;
    // The same bytes, as read now: the status they showed then is the one
    // to compare with, and the next compare needs no read while it holds.
    *this = now;
    return Disk::Same;
}
