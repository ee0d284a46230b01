#pragma once
// A fifth CAN back-end, "FrobCAN", added the way a new back-end is: its class,
// its driver stand-in with its word in MORVALINK_CAN ("frob") and one line of
// the table, here registered (RegisterStandIn, RegisterCanBackend) instead of
// written into the program's files. Its kind and ACTIVE_CAN_HARDWARE value
// lie far beyond the program's own, so that a back-end added to the program
// (the next free value, 5) takes neither.
#include <vector>

#include "bus/CanBackend.h"
#include "bus/CcpMaster.h"
#include "candrv/StandIns.h"

// The stand-in of its driver library: present as MORVALINK_CAN says, and what it was given.
struct FrobDriver {
    bool open = false;
    std::vector<CanWireFrame> sent;
};
inline FrobDriver g_FrobDriver;

inline uint8_t g_UseFrob = 0;
inline uint8_t g_FrobReady = 0;

inline constexpr auto kFrobKind = static_cast<CanBackendKind>(100);
inline constexpr int32_t kFrobValue = 100;

class CFrobBackend : public CCanBackend {
public:
    constexpr CFrobBackend()
        : CCanBackend(kFrobKind, "Frob", "frob", {kFrobValue, 0, "FrobCAN", "Hardware: FrobCAN", kFrobValue}, g_UseFrob,
                      g_FrobReady)
    {
    }
    int32_t Open(const CanBackendSettings&) override
    {
        ReadyFlag() = 0;
        const candrv::DriverSetup* driver = candrv::CurrentSetup().Driver(StandIn());
        if (!driver || !driver->present)
            return -1;
        g_FrobDriver.open = true;
        ReadyFlag() = 1;
        return 0;
    }
    void Close() override { g_FrobDriver.open = false; }
    int32_t SetBitrate(uint32_t) override { return 1; }
    bool Transmit(const CanWireFrame& frame) override
    {
        if (!g_FrobDriver.open)
            return false;
        g_FrobDriver.sent.push_back(frame);
        return true;
    }
    bool FlushReceiveQueue() override { return true; }
    // Nothing answers on its bus.
    int32_t ReceiveAnswer(uint32_t, const std::function<bool(const CCanFrame&)>&, CCanFrame&) override
    {
        return kCcpNoAnswer;
    }
    bool ReceivePass(const std::function<void(const CCanFrame&)>&) override { return false; }
};
inline constinit CFrobBackend g_FrobBackend;

inline const bool g_FrobStandInRegistered = candrv::RegisterStandIn("frob");
inline const bool g_FrobBackendRegistered = RegisterCanBackend(g_FrobBackend);
