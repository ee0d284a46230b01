#pragma once
// Where a test makes the files it removes again: in memory (/dev/shm) where
// the machine has it, else the system's temporary folder. A save flushes
// every file and folder it writes; on a disk each flush waits for the
// device, in memory it returns at once. Names, contents, owners, permission
// bits and ACLs, what a test of the files proves, hold in memory as on a disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <linux/magic.h>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>

inline const std::filesystem::path& ScratchBase()
{
    static const std::filesystem::path base = [] {
        struct statfs st {};
        if (statfs("/dev/shm", &st) == 0 && st.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK | X_OK) == 0)
            return std::filesystem::path("/dev/shm");
        return std::filesystem::temp_directory_path();
    }();
    return base;
}

// The folder `name`_<process id> there: one of this test process's own.
inline std::filesystem::path ScratchFolder(const std::string& name)
{
    return ScratchBase() / (name + "_" + std::to_string(::getpid()));
}

// ScratchFolder(name) made empty for a test and removed with all it holds
// when the test is done, whichever way it ends: a fixture's folder, used as
// the path it is. A forked child that ends with _exit leaves it alone.
class EmptyScratchFolder : public std::filesystem::path {
public:
    explicit EmptyScratchFolder(const std::string& name) : std::filesystem::path(ScratchFolder(name))
    {
        std::filesystem::remove_all(*this);
        std::filesystem::create_directories(*this);
    }
    ~EmptyScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(*this, error);
        EXPECT_FALSE(error) << string() << ": " << error.message();
    }
    EmptyScratchFolder(const EmptyScratchFolder&) = delete;
    EmptyScratchFolder& operator=(const EmptyScratchFolder&) = delete;
};
