#include "platform/files/FolderLock.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace platform {

FolderLock::FolderLock(int folder)
{
    constexpr uint64_t kMaxWaitMs = 10000;
    fd = folder < 0 ? -1 : fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    const uint64_t start = NowMs();
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EWOULDBLOCK || NowMs() - start >= kMaxWaitMs) {
            busy = err == EWOULDBLOCK;
            close(fd);
            fd = -1;
            return;
        }
        SleepMs(2);
    }
}

FolderLock::~FolderLock()
{
    // The folder's other descriptors share the lock: given up explicitly.
    if (fd >= 0) {
        flock(fd, LOCK_UN);
        close(fd);
    }
}

} // namespace platform
