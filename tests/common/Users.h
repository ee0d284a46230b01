#pragma once
// Users and groups of the machine the tests run on, for folders handed to
// another user or group.
#include <atomic>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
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

namespace detail {

// Makes the calling thread alone `user` (group `group`, no further groups):
// the kernel keeps the ids per thread, and the bare system calls change only
// the caller's (the C library's setuid changes every thread of the process).
// A thread is as much another user to the files as a process, without the
// copy of the test process a fork makes.
inline bool BecomeOnThisThread(uid_t user, gid_t group)
{
    return syscall(SYS_setgroups, 0, nullptr) == 0 && syscall(SYS_setresgid, group, group, group) == 0 &&
           syscall(SYS_setresuid, user, user, user) == 0;
}

// A change of ids makes the process undumpable; it is the test process
// again once the thread has ended.
inline void DumpableAgain()
{
    prctl(PR_SET_DUMPABLE, 1);
}

} // namespace detail

// Runs `work` as `user` (group `group`, no further groups) on a thread of
// its own and waits for it; true when it returned true.
template <class Work> bool AsUser(uid_t user, gid_t group, const Work& work)
{
    bool done = false;
    std::thread([&] { done = detail::BecomeOnThisThread(user, group) && work(); }).join();
    detail::DumpableAgain();
    return done;
}

// Runs `work` as kOtherUser (group 4242, no further groups), as another user
// of the machine would; true when it returned true.
template <class Work> bool AsOtherUser(const Work& work)
{
    return AsUser(kOtherUser, kOtherUser, work);
}

// As kOtherUser, without pause until Stop(): `step(started)` over and over,
// racing what the test does meanwhile. The constructor returns once the
// first step has called `started()` (the race is on).
class OtherUserLoop {
public:
    template <class Step> explicit OtherUserLoop(Step step) : m_thread([this, step]() mutable { Run(step); })
    {
        m_started.wait(false);
    }
    OtherUserLoop(const OtherUserLoop&) = delete;
    OtherUserLoop& operator=(const OtherUserLoop&) = delete;
    ~OtherUserLoop() { Stop(); }
    // True when it ran as the other user until told, its last step whole.
    bool Stop()
    {
        if (!m_thread.joinable())
            return false;
        m_stop.store(true);
        m_thread.join();
        detail::DumpableAgain();
        return m_ran;
    }

private:
    template <class Step> void Run(Step& step)
    {
        const auto started = [this] {
            if (!m_started.exchange(true))
                m_started.notify_all();
        };
        if (!detail::BecomeOnThisThread(kOtherUser, kOtherUser)) {
            started();
            return;
        }
        do
            step(started);
        while (!m_stop.load(std::memory_order_relaxed));
        m_ran = m_started.load();
    }

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stop{false};
    bool m_ran = false;
    std::thread m_thread; // last: it runs once the flags are there
};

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
