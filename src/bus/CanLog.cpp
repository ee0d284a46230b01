#include "bus/CanLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "platform/Cp1252.h"

namespace {

std::mutex g_logMutex;
int g_logCalls = 0;
std::string g_logPath = "CCP_Protokoll.log";
int g_logFd = -1;

void CloseLog()
{
    if (g_logFd >= 0)
        ::close(g_logFd);
    g_logFd = -1;
}

// The file has a fixed name in the working folder, which others may share:
// the old file (or a link planted in its place) is removed, and the new one
// is created afresh without following a link, so no line ever lands in a
// file someone else chose. Opened once for the whole run.
void OpenLog()
{
    ::unlink(g_logPath.c_str());
    g_logFd = ::open(g_logPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
}

} // namespace

void WriteCanLog(const char* format, ...)
{
    if (!format)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Lines are Windows-1252 like every text of the bus code; the file is
    // read with the tools of this system, so it is written as UTF-8.
    std::string line = platform::Cp1252ToUtf8(text);
    line += '\n';

    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_logCalls++ == 0)
        OpenLog();
    if (g_logFd < 0)
        return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(g_logFd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

int CanLogCallCount()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logCalls;
}

void ResetCanLog(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    CloseLog();
    g_logCalls = 0;
    g_logPath = path;
}

const std::string& CanLogPath()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logPath;
}
