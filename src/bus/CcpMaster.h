#pragma once
// The CCP master: one command (CRO) on CRO_ID, one answer (command return
// message) on DTO_ID, over the active CAN back-end. Identifiers, SLAVE_ADDR,
// CCP_VERSION and MOTOROLA come from the global settings. All masters share one
// program-wide protocol state; only one exchange may run at a time.
#include <cstdint>
#include <vector>

#include "bus/CanBackend.h"
#include "bus/LiveHistory.h"

class CModule;

// Program-wide protocol state.
extern uint8_t g_CroBuffer[8];
extern int32_t g_CcpConnected;

// CCP command codes.
enum : uint8_t {
    CCP_CONNECT = 0x01,
    CCP_SET_MTA = 0x02,
    CCP_DNLOAD = 0x03,
    CCP_UPLOAD = 0x04,
    CCP_TEST = 0x05,
    CCP_DISCONNECT = 0x07,
    CCP_BUILD_CHKSUM = 0x0E,
    CCP_EXCHANGE_ID = 0x17,
    CCP_GET_CCP_VERSION = 0x1B,
    CCP_DNLOAD_6 = 0x23,
};

// Answer-wait results besides 0 (positive) and the module's error codes.
enum : int32_t {
    kCcpNoBackend = 9,    // no back-end active and no CAN hardware present
    kCcpSendFailed = 253, // flushing the receive queue or sending failed
    kCcpBadAnswer = 254,  // wrong counter, or the deadline passed
    kCcpNoAnswer = 255,   // no answer (where the library reports its own time-out), a receive error, or no back-end
};

constexpr uint32_t kCcpCommandTimeoutMs = 500;

// Where online measurement writes its trace text (Part of the receive thread).
class ICcpTraceSink {
public:
    virtual ~ICcpTraceSink() = default;
    virtual void Write(const char* text, int length) = 0;
};

class CCcpMaster {
public:
    CCcpMaster();
    ~CCcpMaster();
    CCcpMaster(const CCcpMaster&) = delete;
    CCcpMaster& operator=(const CCcpMaster&) = delete;

    // 1 connected, 0 not. A time-out of 0 or below is bounded by 500 ms.
    int32_t Connect(uint16_t station, int32_t timeoutMs);
    // The station of the last CONNECT that was answered (0: none yet).
    uint16_t ConnectedStation() const { return m_connectedStation; }
    // 0 on a positive answer, else the answer-wait result; station SLAVE_ADDR.
    int32_t Disconnect(uint8_t temporary);
    // Always 1.
    int32_t DisconnectStation(uint16_t station, uint8_t temporary);
    // 1 acknowledged, 0 not.
    int32_t SetMta(uint8_t mta, uint8_t extension, uint32_t address);
    // 1 all bytes read, 0 a piece failed (earlier pieces are copied).
    int32_t Upload(uint32_t count, uint8_t* destination);
    // 1 all bytes written, 0 a piece failed.
    int32_t Download(uint32_t count, const uint8_t* source);
    // 1 with the identification NUL-terminated in the buffer (cleared first),
    // its announced length in *length; 0 on failure.
    int32_t ExchangeId(char* buffer, uint32_t size, uint8_t* availability, uint8_t* protection,
                       uint32_t* length = nullptr);
    // 1 with the checksum, 0 on failure.
    int32_t BuildChecksum(uint32_t blockSize, uint32_t* checksum);

    // While on, an UPLOAD from an address this master set is compared with the
    // module's own checksum over the same bytes and read once more on a
    // mismatch; a second mismatch fails it. Returns the previous setting.
    bool SetVerifiedUploads(bool on);
    // Whether an upload failed since verifying was turned on because its
    // bytes disagreed with the module's checksum twice.
    bool UploadStayedGarbled() const { return m_uploadGarbled; }
    // Starts the garbled record anew (one module of a scan after another).
    void ClearUploadGarbled() { m_uploadGarbled = false; }
    // Whether the last command got a frame on the answer identifier at all
    // (one that came garbled), as opposed to silence.
    bool LastAnswerCame() const { return m_lastAnswerCame; }
    // Whether a further answer follows the one the last command took: two
    // modules answer at one station. Waits 1 ms at most.
    bool AnotherAnswerWaits();

    // Sends the frame once on the active back-end and logs it: 1 sent, 0
    // refused (also: no back-end active, length above 8).
    int32_t SendFrame(const CanTxMessage& message);
    int32_t SendCro();
    // The single exchange: flush, send g_CroBuffer, wait for the answer.
    int32_t WaitForAnswer(CCanFrame& answer, uint32_t timeoutMs, bool log);

    static void SetAnswerTimeout(uint32_t timeoutMs);
    static bool AnswerTimedOut();
    // Milliseconds until the answer deadline; 0 once it has come.
    static uint32_t AnswerTimeLeft();

    // Online measurement state (receive thread).
    int32_t m_averagingCount = 1;
    int32_t m_channelCount = 0;
    std::vector<CLiveHistory<double>> m_valueHistory;
    std::vector<CLiveHistory<uint32_t>> m_timeHistory;
    ICcpTraceSink* m_traceSink = nullptr; // not owned
    CModule* m_measuredModule = nullptr;  // not owned

private:
    // Where the module's MTA 0 points, as far as this master knows.
    bool m_mtaKnown = false;
    uint8_t m_mtaExtension = 0;
    uint32_t m_mta = 0;
    bool m_verifyUploads = false;
    bool m_uploadGarbled = false;
    bool m_lastAnswerCame = false;
    uint16_t m_connectedStation = 0;

protected:
    // An UPLOAD from the MTA without the check above, for bytes the caller
    // compares with the module's checksums itself.
    int32_t UploadPieces(uint32_t count, uint8_t* destination);

private:
    int32_t SendDisconnect(uint16_t station, uint8_t temporary);
    int32_t UploadVerified(uint32_t count, uint8_t* destination);
    int32_t Command(uint32_t timeoutMs, bool log, CCanFrame* answer = nullptr);
};

const char* CcpErrorText(uint8_t code);
const char* CcpCommandName(uint8_t code);
// Reverses 2 or 4 bytes in place; other sizes leave them.
void SwapBytes(void* data, int size);
