#pragma once
// The PEAK back-end: the client library VCANW32, a client on the net "KorVin"
// that hears only the identifiers it registered. It carries no XCP.
#include <vector>

#include "bus/CanBackends.h"
#include "candrv/PeakDriver.h"

class CPeakBackend : public CCanBackend {
public:
    constexpr CPeakBackend()
        : CCanBackend(CanBackendKind::Peak, "Peak", "peak", {3, 62009, "PeakCAN", "Hardware: PeakCAN", 1}, g_UsePeak,
                      g_PeakReady)
    {
    }

    int32_t Open(const CanBackendSettings& settings) override;
    void Close() override;
    // The bit rate is fixed when the net is registered: always fails.
    int32_t SetBitrate(uint32_t bitrate) override;
    bool Transmit(const CanWireFrame& frame) override;
    bool FlushReceiveQueue() override;
    int32_t ReceiveAnswer(uint32_t id, const std::function<bool(const CCanFrame&)>& isAnswer,
                          CCanFrame& answer) override;
    bool BeginReceiving(const std::vector<uint32_t>& ids) override;
    void EndReceiving(uint32_t answerId) override;
    bool ReceivePass(const std::function<void(const CCanFrame&)>& take) override;
    bool DecodesWithoutDispatch() const override { return true; }

    uint8_t client = 0; // 0 = none registered
    uint8_t net = 0;    // 0 = not connected
    candrv::TPCANMsg sendMsg;

private:
    // Registers the client anew for `ids`; see PeakBackend.cpp.
    bool Reregister(const std::vector<uint32_t>& ids, bool tolerant);
    std::vector<uint32_t> m_receiving; // identifiers registered for the receive thread
};

extern CPeakBackend g_Peak;
