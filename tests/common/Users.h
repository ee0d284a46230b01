#pragma once
// Users and groups of the machine the tests run on, for folders handed to
// another user or group.
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace testusers {

// The login group of some other user: a group with a member besides us.
inline gid_t GroupOfAnotherUser()
{
    gid_t found = static_cast<gid_t>(-1);
    setpwent();
    while (const passwd* pw = getpwent()) {
        if (pw->pw_uid != geteuid()) {
            found = pw->pw_gid;
            break;
        }
    }
    endpwent();
    return found;
}

} // namespace testusers
