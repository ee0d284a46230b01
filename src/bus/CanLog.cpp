#include "bus/CanLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_logMutex;
int g_logCalls = 0;
std::string g_logPath = "CCP_Protokoll.log";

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

    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_logCalls++ == 0)
        std::remove(g_logPath.c_str());
    FILE* file = std::fopen(g_logPath.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", text);
    std::fflush(file);
    std::fclose(file);
}

int CanLogCallCount()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logCalls;
}

void ResetCanLog(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logCalls = 0;
    g_logPath = path;
}

const std::string& CanLogPath()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logPath;
}
