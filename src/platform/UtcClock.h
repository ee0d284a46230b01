#pragma once
// The calendar time of the PC, in UTC. platform::Clock is monotonic and says
// nothing about the date; code that needs "now" as a date asks here, so that
// tests can set it.
#include <cstdint>

#include "platform/ScopedInstall.h"

namespace platform {

class IUtcSource {
public:
    virtual ~IUtcSource() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t NowUtcSeconds() = 0;
};

// The source in use: the system's real-time clock unless a test installed another.
IUtcSource& UtcSource();
// Installs a source (nullptr restores the system's). The caller keeps ownership.
void SetUtcSource(IUtcSource* source);
// The source installed, nullptr while the system's own is in use.
IUtcSource* InstalledUtcSource();

inline int64_t NowUtcSeconds()
{
    return UtcSource().NowUtcSeconds();
}

// Broken-down UTC time (never local time).
struct UtcDateTime {
    int year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};
UtcDateTime ToUtcDateTime(int64_t secondsSinceEpoch);

// A fixed time for tests.
class FixedUtcSource : public IUtcSource {
public:
    explicit FixedUtcSource(int64_t seconds) : m_seconds(seconds) {}
    int64_t NowUtcSeconds() override { return m_seconds; }
    void Set(int64_t seconds) { m_seconds = seconds; }

private:
    int64_t m_seconds;
};

// Installs a source for the lifetime of the scope (tests).
using ScopedUtcSource = ScopedInstall<IUtcSource, InstalledUtcSource, SetUtcSource>;

} // namespace platform
