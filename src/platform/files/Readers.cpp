#include "platform/files/Readers.h"

#include <acl/libacl.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr unsigned kRead = 4;   // the read bit of a class of the mode
constexpr unsigned kSearch = 1; // a folder's search (execute) bit
constexpr const char* kAccessAcl = "system.posix_acl_access";

// This user (`self`) and root read whatever they like: they are no others.
bool IsOthers(uid_t user, uid_t self)
{
    return user != self && user != 0;
}

template <class T> void Keep(std::vector<T>& kept, const std::vector<T>& also)
{
    std::erase_if(kept, [&also](T id) { return std::find(also.begin(), also.end(), id) == also.end(); });
}

bool Unsupported(int err)
{
    return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

// The extended ACL of the file or folder open at `fd`, null where it has
// none (or its file system keeps none); false where it could not be read.
// A descriptor that only names its file (O_PATH) is reached through /proc.
bool ExtendedAclOf(int fd, bool pathOnly, acl_t& acl)
{
    acl = nullptr;
    // Asked for the access ACL alone: libacl's test asks for the default one too.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size =
        pathOnly ? getxattr(name.c_str(), kAccessAcl, nullptr, 0) : fgetxattr(fd, kAccessAcl, nullptr, 0);
    if (size < 0)
        return errno == ENODATA || Unsupported(errno);
    acl = pathOnly ? acl_get_file(name.c_str(), ACL_TYPE_ACCESS) : acl_get_fd(fd);
    return acl != nullptr;
}

bool Grants(acl_permset_t perms, unsigned bit)
{
    return acl_get_perm(perms, bit == kRead ? ACL_READ : ACL_EXECUTE) == 1;
}

// Who besides the user passes the right `bit` (kRead, kSearch) of the file
// or folder `st` with the extended ACL `acl` (null: the mode bits alone).
// The kernel asks in this order: owner, named user, the groups (any entry
// of a group the user is in that grants), others.
Readers AllowedBy(const struct stat& st, acl_t acl, unsigned bit, uid_t self)
{
    std::vector<uid_t> users;
    std::vector<gid_t> groups;
    const bool ownerMay = ((st.st_mode >> 6) & bit) != 0;
    const bool ownerOk = !IsOthers(st.st_uid, self) || ownerMay;
    if (IsOthers(st.st_uid, self) && ownerMay)
        users.push_back(st.st_uid);
    bool othersMay = (st.st_mode & bit) != 0;
    bool everyNamedMay = true;
    bool everyGroupMay = true;
    if (acl == nullptr) {
        if (((st.st_mode >> 3) & bit) != 0)
            groups.push_back(st.st_gid);
        else
            everyGroupMay = false;
    } else {
        bool maskMay = true;
        acl_entry_t entry;
        for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
            acl_tag_t tag;
            acl_permset_t perms;
            if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK && acl_get_permset(entry, &perms) == 0)
                maskMay = Grants(perms, bit);
        }
        for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
            acl_tag_t tag;
            acl_permset_t perms;
            if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &perms) != 0)
                return Readers::Unknown();
            const bool may = Grants(perms, bit);
            if (tag == ACL_OTHER) {
                othersMay = may;
            } else if (tag == ACL_USER) {
                const auto* uid = static_cast<const uid_t*>(acl_get_qualifier(entry));
                if (uid == nullptr)
                    return Readers::Unknown();
                // The owner's own named entry is never asked: the owner's comes first.
                if (IsOthers(*uid, self) && *uid != st.st_uid) {
                    if (may && maskMay)
                        users.push_back(*uid);
                    else
                        everyNamedMay = false;
                }
                acl_free(const_cast<uid_t*>(uid));
            } else if (tag == ACL_GROUP || tag == ACL_GROUP_OBJ) {
                gid_t gid = st.st_gid;
                if (tag == ACL_GROUP) {
                    const auto* q = static_cast<const gid_t*>(acl_get_qualifier(entry));
                    if (q == nullptr)
                        return Readers::Unknown();
                    gid = *q;
                    acl_free(const_cast<gid_t*>(q));
                }
                if (may && maskMay)
                    groups.push_back(gid);
                else
                    everyGroupMay = false;
            }
        }
    }
    if (ownerOk && everyNamedMay && everyGroupMay && othersMay)
        return Readers();
    // A group's members pass unless one is the owner or named without the right.
    if (!ownerOk || !everyNamedMay)
        groups.clear();
    return Readers::Only(std::move(groups), std::move(users));
}

// Narrows `readers` to who passes the file or folder open at `fd` (`st`).
bool NarrowBy(int fd, bool pathOnly, const struct stat& st, unsigned bit, uid_t self, Readers& readers)
{
    acl_t acl = nullptr;
    if (!ExtendedAclOf(fd, pathOnly, acl))
        return false;
    readers.Narrow(AllowedBy(st, acl, bit, self));
    if (acl != nullptr)
        acl_free(acl);
    return true;
}

// Empties the entries of the ACL that let someone read who must not:
// `mayRead` for each named user, named group and the file's group (`gid`).
// False where the ACL could not be read or changed; `extended` whether the
// file has one, and `groupClass` the rights (rwx as in a class of the mode)
// the entries that stay still grant: the most its mask needs.
template <class MayUser, class MayGroup>
bool EmptyEntries(int fd, gid_t gid, const MayUser& mayUser, const MayGroup& mayGroup, bool& extended,
                  mode_t& groupClass)
{
    acl_t acl = nullptr;
    if (!ExtendedAclOf(fd, false, acl))
        return false;
    extended = acl != nullptr;
    groupClass = 0;
    if (acl == nullptr)
        return true;
    bool changed = false;
    bool ok = true;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ok && acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t perms;
        if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &perms) != 0) {
            ok = false;
            break;
        }
        bool may = true;
        const bool inGroupClass = tag == ACL_USER || tag == ACL_GROUP || tag == ACL_GROUP_OBJ;
        if (tag == ACL_USER || tag == ACL_GROUP) {
            void* q = acl_get_qualifier(entry);
            if (q == nullptr) {
                ok = false;
                break;
            }
            may = tag == ACL_USER ? mayUser(*static_cast<uid_t*>(q)) : mayGroup(*static_cast<gid_t*>(q));
            acl_free(q);
        } else if (tag == ACL_GROUP_OBJ) {
            may = mayGroup(gid);
        }
        const mode_t granted = (acl_get_perm(perms, ACL_READ) == 1 ? 4 : 0) |
                               (acl_get_perm(perms, ACL_WRITE) == 1 ? 2 : 0) |
                               (acl_get_perm(perms, ACL_EXECUTE) == 1 ? 1 : 0);
        if (!may && granted != 0) {
            ok = acl_clear_perms(perms) == 0 && acl_set_permset(entry, perms) == 0;
            changed = true;
        } else if (inGroupClass) {
            groupClass |= granted;
        }
    }
    ok = ok && (!changed || acl_set_fd(fd, acl) == 0);
    acl_free(acl);
    return ok;
}

// Folders walked from "/" down, each open (O_PATH) with who passes every
// folder down to it; kept for the next file while a KeepFoldersWalked lives.
struct FolderChain {
    struct Folder {
        std::string name;
        int fd;
        Readers passedBy;
    };
    std::vector<Folder> folders;
    ~FolderChain() { CutTo(0); }
    void CutTo(std::size_t kept)
    {
        while (folders.size() > kept) {
            close(folders.back().fd);
            folders.pop_back();
        }
    }
};

thread_local FolderChain* t_kept = nullptr;

} // namespace

struct KeepFoldersWalked::Kept {
    FolderChain chain;
    FolderChain* outer;
};

KeepFoldersWalked::KeepFoldersWalked() : m_kept(std::make_unique<Kept>())
{
    m_kept->outer = t_kept;
    t_kept = &m_kept->chain;
}

KeepFoldersWalked::~KeepFoldersWalked()
{
    t_kept = m_kept->outer;
}

Readers Readers::Unknown()
{
    Readers readers;
    readers.m_judged = false;
    readers.m_everyone = false;
    return readers;
}

Readers Readers::Only(std::vector<gid_t> groups, std::vector<uid_t> users)
{
    Readers readers;
    readers.m_everyone = false;
    readers.m_groups = std::move(groups);
    readers.m_users = std::move(users);
    return readers;
}

void Readers::Narrow(const Readers& other)
{
    if (!other.m_judged) {
        *this = Unknown();
        return;
    }
    if (!m_judged || other.m_everyone)
        return;
    if (m_everyone) {
        m_everyone = false;
        m_groups = other.m_groups;
        m_users = other.m_users;
        return;
    }
    Keep(m_groups, other.m_groups);
    Keep(m_users, other.m_users);
}

bool Readers::Group(gid_t group) const
{
    return Everyone() || (m_judged && std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end());
}

bool Readers::User(uid_t user) const
{
    return !IsOthers(user, geteuid()) || Everyone() ||
           (m_judged && std::find(m_users.begin(), m_users.end(), user) != m_users.end());
}

Readers ReadersOfOpened(int fd, const struct stat& st)
{
    const uid_t self = geteuid();
    Readers readers;
    if (!NarrowBy(fd, false, st, kRead, self, readers))
        return Readers::Unknown();
    if (readers.Nobody())
        return readers; // its folders cannot narrow it further
    std::string path(PATH_MAX + 1, '\0');
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size() || path.front() != '/')
        return Readers::Unknown();
    path.resize(static_cast<std::size_t>(n));
    std::vector<std::string> names; // the folders below "/", then the file
    for (std::size_t from = 1; from <= path.size();) {
        const std::size_t cut = std::min(path.find('/', from), path.size());
        names.push_back(path.substr(from, cut - from));
        from = cut + 1;
    }
    const std::string leaf = names.back();
    names.pop_back();
    // Every folder from "/" on, opened one step at a time without following
    // a link; those the file before went through are taken as they are.
    FolderChain alone;
    FolderChain& chain = t_kept != nullptr ? *t_kept : alone;
    std::size_t same = chain.folders.empty() ? 0 : 1;
    while (same < chain.folders.size() && same - 1 < names.size() && chain.folders[same].name == names[same - 1])
        ++same;
    chain.CutTo(same);
    if (chain.folders.empty()) {
        const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat folder {};
        Readers passedBy;
        if (root < 0 || fstat(root, &folder) != 0 || !NarrowBy(root, true, folder, kSearch, self, passedBy)) {
            if (root >= 0)
                close(root);
            return Readers::Unknown();
        }
        chain.folders.push_back({"/", root, std::move(passedBy)});
    }
    for (;;) {
        FolderChain::Folder& last = chain.folders.back();
        if (!last.passedBy.Judged())
            return Readers::Unknown();
        if (last.passedBy.Nobody()) {
            readers.Narrow(last.passedBy);
            return readers;
        }
        if (chain.folders.size() - 1 == names.size())
            break;
        const int next =
            openat(last.fd, names[chain.folders.size() - 1].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        Readers passedBy = last.passedBy;
        struct stat folder {};
        if (next < 0 || fstat(next, &folder) != 0 || !NarrowBy(next, true, folder, kSearch, self, passedBy)) {
            if (next >= 0)
                close(next);
            return Readers::Unknown();
        }
        chain.folders.push_back({names[chain.folders.size() - 1], next, std::move(passedBy)});
    }
    // The last folder must hold this very file.
    struct stat there {};
    if (fstatat(chain.folders.back().fd, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != st.st_dev ||
        there.st_ino != st.st_ino)
        return Readers::Unknown();
    readers.Narrow(chain.folders.back().passedBy);
    return readers;
}

mode_t NarrowedForReaders(int fd, mode_t mode, const Readers& readers)
{
    if (readers.Everyone())
        return mode;
    const mode_t ownerOnly = mode & S_IRWXU;
    struct stat st {};
    bool extended = false;
    mode_t groupClass = 0;
    const bool kept = readers.Judged() && fstat(fd, &st) == 0 &&
                      EmptyEntries(
                          fd, st.st_gid, [&readers](uid_t user) { return readers.User(user); },
                          [&readers](gid_t group) { return readers.Group(group); }, extended, groupClass);
    if (!kept) {
        // With the owner's bits alone the mask hides every entry; gone, they cannot come back with a later chmod.
        fremovexattr(fd, kAccessAcl);
        return ownerOnly;
    }
    mode &= ~static_cast<mode_t>(S_IRWXO);
    // With an extended ACL the group bits are its mask: the entries, emptied
    // above where they must be, decide, and the mask grants no more than
    // they still do (no entry left: no bits). Without, they are the group's.
    if (extended)
        mode &= ~static_cast<mode_t>(S_IRWXG) | (groupClass << 3);
    else if (!readers.Group(st.st_gid))
        mode &= ~static_cast<mode_t>(S_IRWXG);
    return mode;
}

} // namespace platform
