/*
 * Supplies the calendar time through a replaceable source and splits epoch seconds into UTC
 * fields. A null pointer stands for the system source. An installed source is not owned here and
 * must outlive its use.
 */
#include "platform/UtcClock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {

class SystemUtcSource : public IUtcSource {
public:
    int64_t NowUtcSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
};

SystemUtcSource g_system;
std::atomic<IUtcSource*> g_source{nullptr};

} // namespace

IUtcSource& UtcSource()
{
    IUtcSource* s = g_source.load();
    return s ? *s : g_system;
}

IUtcSource* InstalledUtcSource()
{
    return g_source.load();
}

void SetUtcSource(IUtcSource* source)
{
    g_source.store(source);
}

UtcDateTime ToUtcDateTime(int64_t secondsSinceEpoch)
{
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    UtcDateTime out;
    // A time that gmtime_r cannot convert gives the default, 1970-01-01 00:00:00.
    if (gmtime_r(&t, &tm) == nullptr)
        return out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    return out;
}

} // namespace platform
