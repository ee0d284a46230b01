/*
 * Declares the back-end that fills in the driver-specific steps of CVectorBackendBase, which
 * supplies the waiting and queue draining. Its one global instance keeps the port, channel mask
 * and hardware numbers that Init determines and the later calls use.
 */
#pragma once
// The Vector CAN back-end: the Vector CAN driver library (bound by ordinal).
#include "bus/CanBackends.h"
#include "bus/VectorBackendBase.h"

class CVectorCanBackend : public CVectorBackendBase {
public:
    constexpr CVectorCanBackend()
        : CVectorBackendBase(CanBackendKind::VectorCan, "VectorCan", "vector", kVectorChoice, g_UseVectorCan,
                             g_VectorCanReady)
    {
    }

    int32_t Init(const CanBackendSettings& settings) override;
    int32_t Activate() override;
    void Deactivate() override;
    void Close() override;
    int32_t SetBitrate(uint32_t bitrate) override;
    bool Transmit(const CanWireFrame& frame) override;
    bool FlushReceiveQueue() override;
    uint32_t XcpDriverKind() const override { return kXcpDriverVectorCan; }
    void BindXcpCalls(XcpDriverCalls& calls) override;

    uint32_t channelMask = 0;
    uint32_t permissionMask = 0;
    // Starting values for the driver's registration: Init replaces them with a stored assignment
    // or, if there is none, registers them.
    int32_t hwType = 2, hwIndex = 0, hwChannel = 1;

protected:
    uint64_t ChannelMask() const override { return channelMask; }
    CanTake TakeEvent(CCanFrame& frame, bool eventText, const char*& text) override;
};

extern CVectorCanBackend g_VectorCan;
