/*
 * Translates CAN frames between the program's form, where bit 31 of the identifier marks a 29-bit
 * frame, and the form the driver libraries take, and keeps the table of back-ends. Sending passes
 * through ToWireFrame before the back-end's Transmit; received fields pass through
 * ReceivedWireFrame and FromWireFrame. Lookups by kind or active flag walk one table, built on its
 * first read, so registrations must come before that.
 */
#include "bus/CanBackend.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "bus/KvaserBackend.h"
#include "bus/PeakBackend.h"
#include "bus/VectorCanBackend.h"
#include "bus/VectorXlBackend.h"

bool ToWireFrame(uint32_t id, uint8_t flags, uint8_t length, const uint8_t* data, CanWireFrame& out)
{
    if (length > 8 || (length > 0 && !data))
        return false;
    // From here on a refusal leaves `out` overwritten; the check above leaves it untouched.
    out = CanWireFrame{};
    out.extended = (id & kCanExtendedId) != 0;
    // 0x80000123 becomes extended with identifier 0x123; a plain 0x800 exceeds 11 bits and is
    // refused below.
    out.id = id & ~kCanExtendedId;
    // An identifier wider than its frame kind goes out on no library.
    if (out.id > (out.extended ? 0x1FFFFFFFu : 0x7FFu))
        return false;
    // Status flags of a received event are no part of a sent frame.
    out.remote = (flags & kCanFlagRemote) != 0;
    out.wakeup = (flags & kCanFlagWakeup) != 0;
    out.errorFrame = (flags & kCanFlagErrorFrame) != 0;
    out.length = length;
    if (length)
        std::memcpy(out.data, data, length);
    return true;
}

CanWireFrame ReceivedWireFrame(uint32_t id, bool extended, bool remote, bool wakeup, bool errorFrame, uint32_t length,
                               const uint8_t* data, uint32_t timeStamp)
{
    CanWireFrame w;
    w.extended = extended;
    w.id = id & (extended ? 0x1FFFFFFFu : 0x7FFu);
    w.remote = remote;
    w.wakeup = wakeup;
    w.errorFrame = errorFrame;
    // Clamped before the cast: a length of 256 would otherwise narrow to 0.
    w.length = static_cast<uint8_t>(length > 8 ? 8 : length);
    // Copies 8 bytes whatever `length` says, so `data` must not be null or shorter, even for an
    // empty frame.
    std::memcpy(w.data, data, 8);
    w.timeStamp = timeStamp;
    return w;
}

CCanFrame FromWireFrame(const CanWireFrame& w)
{
    CCanFrame frame;
    frame.tag = 1;
    frame.timeStamp = w.timeStamp;
    frame.id = w.extended ? ((w.id & 0x1FFFFFFFu) | kCanExtendedId) : (w.id & 0x7FFu);
    frame.flags = static_cast<uint8_t>((w.remote ? kCanFlagRemote : 0) | (w.wakeup ? kCanFlagWakeup : 0) |
                                       (w.errorFrame ? kCanFlagErrorFrame : 0));
    frame.length = w.length > 8 ? 8 : w.length;
    std::memcpy(frame.data, w.data, 8);
    return frame;
}

int32_t CCanBackend::Send(uint32_t id, uint8_t flags, uint8_t length, const uint8_t* data)
{
    CanWireFrame frame;
    // A frame that fails translation never reaches Transmit; both failures give 0.
    return ToWireFrame(id, flags, length, data, frame) && Transmit(frame) ? 1 : 0;
}

namespace {

// One line per back-end, whatever their number.
// clang-format off
CCanBackend* const kBuiltInBackends[] = {
    &g_Kvaser,
    &g_Peak,
    &g_VectorCan,
    &g_VectorXl,
};
// clang-format on

// Back-ends a test adds (RegisterCanBackend), taken into the table when it is first read.
struct BackendRegistrations {
    std::vector<CCanBackend*> backends;
    bool closed = false;
};

BackendRegistrations& RegisteredBackends()
{
    // Built on first call, so a registration during another source file's static initialisation
    // finds it constructed.
    static BackendRegistrations registrations;
    return registrations;
}

} // namespace

std::span<CCanBackend* const> CanBackendTable()
{
    // Filled once and never changed afterwards, which keeps every returned span valid.
    static const std::vector<CCanBackend*> table = [] {
        std::vector<CCanBackend*> backends(std::begin(kBuiltInBackends), std::end(kBuiltInBackends));
        BackendRegistrations& registered = RegisteredBackends();
        registered.closed = true;
        backends.insert(backends.end(), registered.backends.begin(), registered.backends.end());
        return backends;
    }();
    return table;
}

bool RegisterCanBackend(CCanBackend& backend)
{
    BackendRegistrations& registered = RegisteredBackends();
    if (registered.closed || backend.Kind() == CanBackendKind::None)
        return false;
    // Walks the built-in array directly, because CanBackendTable() would close registration.
    for (const CCanBackend* taken : kBuiltInBackends)
        if (taken->Kind() == backend.Kind())
            return false;
    for (const CCanBackend* taken : registered.backends)
        if (taken->Kind() == backend.Kind())
            return false;
    // Only the address is kept: the back-end must outlive every use of the table.
    registered.backends.push_back(&backend);
    return true;
}

CCanBackend* CanBackendOf(CanBackendKind kind)
{
    if (kind == CanBackendKind::None)
        return nullptr;
    for (CCanBackend* backend : CanBackendTable()) {
        if (backend->Kind() == kind)
            return backend;
    }
    return nullptr;
}

CCanBackend* ActiveCanBackendObject()
{
    // With several flags set, the earliest table entry wins.
    for (CCanBackend* backend : CanBackendTable()) {
        if (backend->Active())
            return backend;
    }
    return nullptr;
}
