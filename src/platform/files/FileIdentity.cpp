#include "platform/files/FileIdentity.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/files/Folders.h"
#include "platform/files/Medium.h"

namespace platform {

namespace {

// `whole` with its links resolved as far as it exists (the rest as given).
std::string LinksResolved(const std::string& whole)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(whole, error);
    return error ? whole : resolved.string();
}

// The deepest folder of `whole` (absolute, "/" separated) that exists, and
// what its medium answers.
MediumNames MediumAbove(const std::string& whole)
{
    std::string folder = FolderOf(whole);
    for (;;) {
        struct stat st {};
        if (folder == "/" || folder == "." || (FileSystem().Stat(folder, st, true) == 0 && S_ISDIR(st.st_mode)))
            return NamesOfMedium(folder);
        folder = FolderOf(folder);
    }
}

} // namespace

std::string NameKeyOf(const std::string& path)
{
    const std::string resolved = LinksResolved(Absolute(path));
    // Step by step from the root: each step as the medium of the folder it
    // lies in compares names; below the last folder there, as that one's.
    std::string key;
    std::string walked;
    MediumNames medium = NamesOfMedium("/");
    struct stat root {};
    dev_t device = FileSystem().Stat("/", root, true) == 0 ? root.st_dev : 0;
    bool inReach = true;
    std::size_t at = 1;
    while (at <= resolved.size()) {
        std::size_t end = resolved.find('/', at);
        if (end == std::string::npos)
            end = resolved.size();
        const std::string step = resolved.substr(at, end - at);
        at = end + 1;
        if (step.empty())
            continue;
        key += "/" + NameAsMediumCompares(step, medium.foldsCase);
        walked += "/" + step;
        if (inReach && at <= resolved.size()) {
            struct stat st {};
            if (FileSystem().Stat(walked, st, true) == 0 && S_ISDIR(st.st_mode)) {
                // A medium answers for all of it: asked again only where another begins.
                if (st.st_dev != device)
                    medium = NamesOfMedium(walked);
                device = st.st_dev;
            } else
                inReach = false;
        }
    }
    return key.empty() ? "/" : key;
}

std::string StepAsComparedIn(const std::string& folderPath, const std::string& name)
{
    return NameAsMediumCompares(name, NamesOfMedium(folderPath).foldsCase);
}

FileIdentity IdentifyFile(const std::string& path)
{
    FileIdentity id;
    id.path = Absolute(path);
    struct stat st {};
    id.exists = FileSystem().Stat(id.path, st, true) == 0;
    if (id.exists) {
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    // The medium of the folder it lies in (a link's end: of the folder there).
    id.byNumber = id.exists && MediumAbove(LinksResolved(id.path)).stableNumbers;
    if (!id.byNumber)
        id.nameKey = NameKeyOf(id.path);
    return id;
}

std::string NameAsAnyMediumCompares(const std::string& name)
{
    return NameAsMediumCompares(name, true);
}

bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    if (a.exists != b.exists)
        return false;
    if (a.exists) {
        if (a.dev != b.dev)
            return false;
        if (a.ino == b.ino)
            return true;
        return !a.byNumber && !b.byNumber && a.nameKey == b.nameKey;
    }
    return a.nameKey == b.nameKey;
}

} // namespace platform
