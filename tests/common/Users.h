#pragma once
// Users and groups of the machine the tests run on, for folders handed to
// another user or group.
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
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

// A user id the machine does not know: another user of a shared folder.
inline constexpr uid_t kOtherUser = 4242;

// Runs `work` as kOtherUser (group 4242, no further groups) in a child
// process, as another user of the machine would; true when it returned true.
template <class Work> bool AsOtherUser(const Work& work)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)
            _exit(3);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// While it lives, a read that waits on a pipe or reads a device without
// end ends the test process (SIGALRM) instead of hanging it: a broken guard
// fails the test. The bound is far above what a refusal takes.
class FailInsteadOfHanging {
public:
    explicit FailInsteadOfHanging(unsigned seconds = 60) { alarm(seconds); }
    ~FailInsteadOfHanging() { alarm(0); }
    FailInsteadOfHanging(const FailInsteadOfHanging&) = delete;
    FailInsteadOfHanging& operator=(const FailInsteadOfHanging&) = delete;
};

} // namespace testusers
