#pragma once
// Where a test makes the files it removes again: in memory (/dev/shm) where
// the machine has it, else the system's temporary folder. A save flushes
// every file and folder it writes; on a disk each flush waits for the
// device, in memory it returns at once. Names, contents, owners, permission
// bits and ACLs, what a test of the files proves, hold in memory as on a disk.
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
