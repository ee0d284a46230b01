#pragma once
// Forced into every file of this suite (extra.cmake): the table of CAN
// back-ends gains a fifth, "FrobCAN", the way a new back-end is added: its
// class, its driver stand-in and one line of CanBackendTable().
#include <vector>

#include "bus/CanBackend.h"
#include "bus/CcpMaster.h"

// The stand-in of its driver library: present or not, and what it was given.
struct FrobDriver {
    bool present = false;
    bool open = false;
    std::vector<CanWireFrame> sent;
};
inline FrobDriver g_FrobDriver;

inline uint8_t g_UseFrob = 0;
inline uint8_t g_FrobReady = 0;

class CFrobBackend : public CCanBackend {
public:
    constexpr CFrobBackend()
        : CCanBackend(static_cast<CanBackendKind>(5), "Frob", {5, 0, "FrobCAN", "Hardware: FrobCAN", 5}, g_UseFrob,
                      g_FrobReady)
    {
    }
    int32_t Open(const CanBackendSettings&) override
    {
        ReadyFlag() = 0;
        if (!g_FrobDriver.present)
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

#define MORVALINK_EXTRA_BACKEND &g_FrobBackend
