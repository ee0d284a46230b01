#pragma once
// A process id that no process has: a child that has ended and been reaped,
// for leftovers of a program that is gone.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline pid_t EndedProcess()
{
    // The child only ends: vfork spares the copy of the test process a fork makes.
    const pid_t child = vfork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}
