#include "platform/files/Medium.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/files/Folders.h"

namespace platform {

bool MediumKeepsNoModes(int err)
{
    return err == ENOSYS || err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL;
}

MediumTraits ProbeMediumAt(int folder, const std::string& folderPath)
{
    MediumTraits traits;
    std::string leaf;
    const int fd = folder < 0 ? -1 : MakeTemporaryAt(folder, ".morvalink", leaf);
    if (fd < 0)
        return traits;
    const std::string name = folderPath + "/" + leaf;
    struct stat st {};
    if (FileSystem().FileStat(fd, name, st) == 0) {
        traits.known = true;
        traits.owners = st.st_uid == geteuid();
        // Made 0600: a medium that shows more for it keeps no bits at all.
        if ((st.st_mode & 0077) != 0) {
            traits.modes = false;
        } else if (const int err = FileSystem().ChangeMode(fd, name, 0640); err != 0) {
            traits.modes = !MediumKeepsNoModes(err);
        } else {
            traits.modes = FileSystem().FileStat(fd, name, st) == 0 && (st.st_mode & 0070) == 0040;
        }
    }
    close(fd);
    unlinkat(folder, leaf.c_str(), 0);
    return traits;
}

MediumTraits ProbeMedium(const std::string& folder)
{
    const int fd = OpenFolderPath(folder);
    const MediumTraits traits = ProbeMediumAt(fd, folder);
    if (fd >= 0)
        close(fd);
    return traits;
}

} // namespace platform
