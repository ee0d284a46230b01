#pragma once
// Within the file layer: what a medium keeps of what a file is given. FAT,
// exFAT and shares without Unix extensions show every file and folder with
// the mount's permission bits and owner; there those say nothing about who
// made a file or who may write it.
#include <map>
#include <string>

namespace platform {

// What a medium keeps of what a file is given, found out with a file of our
// own in `folder`: FAT, exFAT and shares without Unix extensions show every
// file and folder with the mount's permission bits and owner, whatever they
// were given. `known` is false when no such file can be made there.
struct MediumTraits {
    bool known = false;
    bool modes = true;
    bool owners = true;
};

// Whether a failed change of permission bits only says that the medium keeps
// none (FAT through FUSE answers ENOSYS, the kernel's vfat EPERM for a mode
// it cannot hold): the file is written all the same.
bool MediumKeepsNoModes(int err);

MediumTraits ProbeMediumAt(int folder, const std::string& folderPath);

MediumTraits ProbeMedium(const std::string& folder);

// What a medium keeps, found out once per folder while one journal is looked at.
class MediumLook {
public:
    // `at`: the folder opened, where the probe is made.
    const MediumTraits& In(const std::string& folder, int at)
    {
        auto it = m_seen.find(folder);
        if (it == m_seen.end())
            it = m_seen.emplace(folder, ProbeMediumAt(at, folder)).first;
        return it->second;
    }

private:
    std::map<std::string, MediumTraits> m_seen;
};

} // namespace platform
