#pragma once
// The XCP protocol layer of the master: command table, request packets,
// answer patterns, accepted error codes, answer decoders and the recovery plan.
// It sends nothing itself; the session runs the requests it builds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "protocol/XcpSlaveInfo.h"
#include "protocol/XcpTypes.h"

// XCP command codes the program sends.
enum : uint8_t {
    kXcpConnect = 0xFF,
    kXcpDisconnect = 0xFE,
    kXcpGetStatus = 0xFD,
    kXcpSynch = 0xFC,
    kXcpGetId = 0xFA,
    kXcpGetSeed = 0xF8,
    kXcpUnlock = 0xF7,
    kXcpSetMta = 0xF6,
    kXcpUpload = 0xF5,
    kXcpBuildChecksum = 0xF3,
    kXcpTransportLayerCmd = 0xF2,
    kXcpUserCmd = 0xF1,
    kXcpDownload = 0xF0,
};

// XCP error codes named by the program.
enum : uint8_t {
    kXcpErrCmdSynch = 0x00,
    kXcpErrCmdBusy = 0x10,
    kXcpErrPgmActive = 0x12,
    kXcpErrCmdUnknown = 0x20,
    kXcpErrCmdSyntax = 0x21,
    kXcpErrOutOfRange = 0x22,
    kXcpErrWriteProtected = 0x23,
    kXcpErrAccessDenied = 0x24,
    kXcpErrAccessLocked = 0x25,
    kXcpErrSequence = 0x29,
    kXcpErrMemoryOverflow = 0x30,
};

// Answer modes of a request.
enum XcpAnswerMode : int32_t {
    kXcpAnswerError = -1,    // the expected answer is an error packet (SYNCH)
    kXcpAnswerNone = 0,      // no answer pattern (transport-layer and user command)
    kXcpAnswerPositive = 1,  // first pattern = positive answer
    kXcpAnswerWithError = 2, // as 1, second pattern = an error answer the slave may send
};

// Longest identification the master takes from GET_ID (outside input never
// sizes a buffer unchecked).
constexpr uint32_t kXcpMaxIdLength = 256;

struct CXcpRequest {
    std::vector<uint8_t> bytes; // byte 0 = command code
    int32_t answerMode = kXcpAnswerNone;
    uint32_t timeoutMs = 0;
    // One entry per answer byte: high byte mask, low byte value.
    std::vector<std::vector<uint16_t>> patterns;
};

// Builds (phase 0) and reads (phase 1) the user command. Phase 0 gets the
// request already holding F1 00, answer mode 0, time-out T1 and no pattern.
class IXcpUserCommandHandler {
public:
    virtual ~IXcpUserCommandHandler() = default;
    virtual int32_t Handle(int32_t phase, uint8_t code, uint8_t parameter, CXcpRequest* request,
                           const std::vector<uint8_t>* answer, XcpUserCmdResult* result,
                           const CXcpSlaveInfo& slave) = 0;
};

// Recovery plan of a failed request.
struct XcpRecoveryPlan {
    int32_t result = 1;
    std::vector<CXcpRequest> queue;
    int32_t repeatCount = 0; // 0 = ten tries, negative = no repeat
    bool wait = false;       // sleep T7 before each queued request
};

class CXcpMaster {
public:
    CXcpMaster();

    void SetDefaultTimeouts();
    uint32_t GetTimeout(int n) const; // n = 1..7; 0 otherwise
    void SetSlaveInfo(CXcpSlaveInfo* slave) { m_slave = slave; }
    CXcpSlaveInfo* SlaveInfo() const { return m_slave; }
    void SetUserCommandHandler(IXcpUserCommandHandler* handler) { m_handler = handler; }
    const CXcpRequest& Template(uint8_t code) const { return m_table[code]; }

    // Builders.
    void BuildConnect(CXcpRequest& r, uint8_t mode) const;
    void BuildDisconnect(CXcpRequest& r) const;
    void BuildGetStatus(CXcpRequest& r) const;
    void BuildSynch(CXcpRequest& r) const;
    void BuildGetId(CXcpRequest& r, uint8_t type) const;
    void BuildGetSeed(CXcpRequest& r, uint8_t mode, uint8_t resource) const;
    void BuildUnlock(CXcpRequest& r, const uint8_t* key, size_t count) const;
    void BuildSetMta(CXcpRequest& r, uint8_t extension, uint32_t address, bool intel) const;
    void BuildUpload(CXcpRequest& r, uint16_t byteCount, uint8_t granularity) const;
    void BuildDownload(CXcpRequest& r, const uint8_t* data, size_t count, uint8_t granularity) const;
    void BuildBuildChecksum(CXcpRequest& r, uint32_t byteCount, uint8_t granularity, bool intel) const;
    void BuildTransportLayerCmd(CXcpRequest& r) const;
    int32_t BuildUserCmd(CXcpRequest& r, uint8_t code, uint8_t parameter, XcpUserCmdResult* result,
                         const CXcpSlaveInfo& slave) const;

    // Decoders of accepted positive answers; each checks the length it reads.
    static void DecodeConnect(const std::vector<uint8_t>& a, CXcpSlaveInfo& slave, int32_t transportKind);
    static void DecodeGetStatus(const std::vector<uint8_t>& a, CXcpSlaveInfo& slave);
    static void DecodeUpload(const std::vector<uint8_t>& a, uint16_t byteCount, size_t firstData,
                             std::deque<uint8_t>& out);
    static void DecodeBuildChecksum(const std::vector<uint8_t>& a, uint8_t& type, uint32_t& checksum);
    static void DecodeGetId(const std::vector<uint8_t>& a, bool intel, uint8_t& mode, uint32_t& length,
                            std::vector<uint8_t>& identification);
    static size_t DecodeGetSeed(const std::vector<uint8_t>& a, uint8_t& remaining, std::vector<uint8_t>& seed);
    int32_t DecodeUserCmd(const std::vector<uint8_t>& a, uint8_t code, uint8_t parameter, XcpUserCmdResult* result,
                          const CXcpSlaveInfo& slave) const;

    static uint16_t MaxPayload(uint8_t code, const CXcpSlaveInfo& slave);
    static uint16_t CeilDiv(uint16_t granularity, uint32_t byteCount);
    static void SwapBytes(uint32_t& value);
    static void ReverseGroups(uint32_t& value) { SwapBytes(value); }
    // Reads 4 bytes at `at` in the slave's order (Intel = least significant first).
    static uint32_t ReadU32(const std::vector<uint8_t>& a, size_t at, bool intel);

    void UpdateMta(const CXcpRequest& r, const std::vector<uint8_t>& answer) const;
    void ExtendGetIdPattern(CXcpRequest& r, const std::vector<uint8_t>& answer) const;

    // Judging and recovery.
    int32_t MatchResponse(const std::vector<uint8_t>& answer, const CXcpRequest& r, uint32_t statusFlags) const;
    void PlanRecovery(const CXcpRequest& r, const std::vector<uint8_t>& answer, XcpRecoveryPlan& plan,
                      bool noAnswer) const;
    static int32_t ClassifyErrorPacket(const std::vector<uint8_t>& answer);
    static uint8_t ErrorCodeOf(const std::vector<uint8_t>& answer);
    bool IsDocumentedError(uint8_t command, uint8_t error) const;

private:
    void BuildCommandTable();
    void BuildErrorLists();
    void BuildErrorList(uint8_t command, std::initializer_list<uint8_t> codes);
    void FromTemplate(CXcpRequest& r, uint8_t code) const { r = m_table[code]; }

    std::array<uint32_t, 7> m_timeouts{};
    std::array<std::vector<uint8_t>, 256> m_errors;
    IXcpUserCommandHandler* m_handler = nullptr;
    CXcpSlaveInfo* m_slave = nullptr;
    std::array<CXcpRequest, 256> m_table;
};
