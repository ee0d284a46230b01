#pragma once
// The Kvaser back-end: CANlib, loaded at run time with its 30 entry points.
#include "bus/CanBackends.h"
#include "candrv/CanlibApi.h"

class CKvaserBackend : public CCanBackend {
public:
    constexpr CKvaserBackend()
        : CCanBackend(CanBackendKind::Kvaser, "Kvaser", "kvaser", {4, 62006, "KvaserCAN", "Hardware: KvaserCAN", 4},
                      g_UseKvaser, g_KvaserReady)
    {
    }

    int32_t Open(const CanBackendSettings& settings) override;
    void Close() override;
    int32_t SetBitrate(uint32_t bitrate) override;
    bool Transmit(const CanWireFrame& frame) override;
    bool FlushReceiveQueue() override;
    int32_t ReceiveAnswer(uint32_t id, const std::function<bool(const CCanFrame&)>& isAnswer,
                          CCanFrame& answer) override;
    bool ReceivePass(const std::function<void(const CCanFrame&)>& take) override;
    uint32_t XcpDriverKind() const override { return kXcpDriverKvaser; }
    XcpDriverHandles XcpHandles() const override;
    void BindXcpCalls(XcpDriverCalls& calls) override;

    // 0 = loaded and all 30 entry points bound; -1 library or an entry point missing.
    int32_t LoadLibrary();
    // 0; -2 when freeing the library failed.
    int32_t UnloadLibrary();

    bool channelOpen = false; // tracked apart from the handle: a library may hand out handle 0
    int32_t handle = 0;
    void* module = nullptr;   // the loaded CANlib library
    candrv::CanlibApi canlib; // its 30 entry points
};

extern CKvaserBackend g_Kvaser;
