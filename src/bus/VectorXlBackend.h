/*
 * Declares the XL counterpart of the Vector CAN back-end on the same base class, which does the
 * waiting and queue draining. Its one global instance holds the port, the 64-bit masks and the
 * hardware numbers that Init fills in.
 */
#pragma once
// The Vector XL back-end: the Vector XL driver library (bound by name).
#include "bus/CanBackends.h"
#include "bus/VectorBackendBase.h"

class CVectorXlBackend : public CVectorBackendBase {
public:
    constexpr CVectorXlBackend()
        : CVectorBackendBase(CanBackendKind::VectorXl, "VectorXl", "vectorxl", kVectorChoice, g_UseVectorXl,
                             g_VectorXlReady)
    {
    }

    // 0 = open; 0xFF = failed (the library's status is only logged).
    int32_t Init(const CanBackendSettings& settings) override;
    int32_t Activate() override;
    void Deactivate() override;
    void Close() override;
    int32_t SetBitrate(uint32_t bitrate) override;
    bool Transmit(const CanWireFrame& frame) override;
    bool FlushReceiveQueue() override;
    const char* NoAnswerText() const override { return "No response from ECU\n"; }
    uint32_t XcpDriverKind() const override { return kXcpDriverVectorXl; }
    void BindXcpCalls(XcpDriverCalls& calls) override;

    // 0 until Init has resolved the channel; Init treats a mask of 0 as failure.
    uint64_t channelMask = 0;
    uint64_t permissionMask = 0;
    // Registered by Init if the driver has no stored assignment, otherwise overwritten by it.
    uint32_t hwType = 15, hwIndex = 0, hwChannel = 1;

protected:
    uint64_t ChannelMask() const override { return channelMask; }
    CanTake TakeEvent(CCanFrame& frame, bool eventText, const char*& text) override;
};

extern CVectorXlBackend g_VectorXl;
