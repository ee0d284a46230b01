// A batch of many files is flushed, synced and cleaned up by several threads
// at once: under ThreadSanitizer, with and without a file that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/FaultyFileSystem.h"
#include "platform/files/AtomicFile.h"

namespace fs = std::filesystem;

// Rewrites 24 files through one atomic batch, first with working flushes and then with one file's
// flush failing. The result of Commit must match the disk: every file holds the new text, or every
// file still holds the old.
TEST(AtomicBatchTsan, ManyFilesCommitTogetherOrNotAtAll)
{
    const fs::path dir = fs::temp_directory_path() / ("morvalink_tsan_batch_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    auto file = [&](int i) { return dir / std::to_string(i % 6) / ("f" + std::to_string(i)); };
    auto content = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    FaultyFileSystem disk;
    platform::ScopedFileSystem useDisk(disk);
    for (int i = 0; i < 6; ++i)
        fs::create_directories(dir / std::to_string(i));
    for (const char* failing : {"", "/f7"}) {
        // Puts every file back to "old", since the first round leaves "new" behind.
        for (int i = 0; i < 24; ++i)
            ASSERT_TRUE(platform::WriteFileAtomic(file(i).string(), "old"));
        platform::AtomicFileBatch batch;
        for (int i = 0; i < 24; ++i)
            ASSERT_TRUE(platform::WriteFileAtomic(file(i).string(), "new"));
        // Armed only after the writes, so that they still succeed and the error meets Commit.
        // Among f0 to f23 the slash singles out f7, in directory 7 % 6 = 1; f17 does not match.
        if (*failing != '\0')
            disk.FailFlushes(EIO, failing);
        const bool committed = batch.Commit();
        disk.FailFlushes(0);
        EXPECT_EQ(committed, *failing == '\0');
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(content(file(i)), committed ? "new" : "old") << i;
    }
    fs::remove_all(dir);
}
