#pragma once
// One XCP master on CAN: runs the master's requests through the transport,
// judges the answers, recovers (SYNCH, SET_MTA, BUSY repeats after T7) and
// offers connect, status, identification, seed and unlock, upload, download,
// checksum, user command and the slave search. The slave is given with every
// call, so one session serves every module. Nothing here throws or shows a
// message; every operation returns 1 on success.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "bus/XcpCanTransport.h"
#include "bus/XcpMaster.h"
#include "protocol/XcpTypes.h"

struct XcpExchangeStatus {
    int32_t kind = 0; // 0 a frame came or nothing came, 2 the driver reported an error
    int32_t checkFlags = 0;
    uint32_t driverKind = 0;
    int32_t driverStatus = 0;
    uint32_t idDifference = 0;
};

// Answer status kinds.
enum : int32_t {
    kXcpAnswerKindPositive = 0,
    kXcpAnswerKindAccepted = 1,
    kXcpAnswerKindError = 2,
    kXcpAnswerKindNoAnswer = 3,
    kXcpAnswerKindUnexpected = 4,
    kXcpAnswerKindOther = 5,
};

struct XcpAnswerStatus {
    uint32_t flags = 0; // bit 0: no answer in the last exchange
    int32_t kind = 0;
    uint8_t errorCode = 0xFF;
    int32_t value = 0;
};

class CXcpFrameAdapter {
public:
    void Bind(CXcpMaster* master, CXcpCanTransport* transport);
    // 0; -1 when the request does not fit one frame. Sets the address's answer wait.
    int32_t RequestToFrame(const CXcpRequest& request, CXcpCanAddress& address, XcpCanFrame& frame) const;
    // 1 answer received, -1 transmission failed, -2 no answer, -3 a queue flush failed.
    int32_t Exchange(XcpCanFrame& request, XcpCanFrame& answer, const CXcpCanAddress& address) const;
    // 0 or the collection's result; -1 when the transmission failed.
    int32_t ExchangeMany(XcpCanFrame& request, std::deque<XcpCanFrame>& answers, uint32_t ms,
                         const CXcpCanAddress& address) const;
    static void FramesToAnswer(const XcpCanFrame& frame, std::vector<uint8_t>& answer);
    static void CollectSlaves(const XcpCanFrame& frame, const std::vector<uint8_t>& answer,
                              std::vector<uint32_t>& masterToSlave, std::vector<uint32_t>& slaveToMaster);

private:
    CXcpMaster* m_master = nullptr;
    CXcpCanTransport* m_transport = nullptr;
};

class CXcpRequestRunner {
public:
    void Bind(CXcpMaster* master, CXcpFrameAdapter* adapter, CXcpCanTransport* transport);
    void Reset();

    int32_t CheckAnswer(const std::vector<uint8_t>& answer, const CXcpRequest& request);
    int32_t Transact(CXcpCanAddress& address, int32_t kind, const CXcpRequest& request, std::vector<uint8_t>& answer);
    int32_t CheckOrRecover(CXcpCanAddress& address, int32_t kind, const CXcpRequest& request,
                           std::vector<uint8_t>& answer);
    int32_t EvaluateExchange(const XcpCanFrame& answer, const CXcpCanAddress& address);
    int32_t RunOne(const XcpCanFrame& answerFrame, const CXcpCanAddress& address, const CXcpRequest& request,
                   std::vector<uint8_t>& answer);
    void SetAnswerStatus(int32_t result, const std::vector<uint8_t>& answer, int32_t value);

    const XcpAnswerStatus& AnswerStatus() const { return m_answer; }
    const XcpExchangeStatus& ExchangeStatus() const { return m_exchange; }

private:
    XcpExchangeStatus m_exchange;
    XcpAnswerStatus m_answer;
    CXcpMaster* m_master = nullptr;
    CXcpFrameAdapter* m_adapter = nullptr;
    CXcpCanTransport* m_transport = nullptr;
};

class CXcpSession {
public:
    CXcpSession();
    ~CXcpSession();
    CXcpSession(const CXcpSession&) = delete;
    CXcpSession& operator=(const CXcpSession&) = delete;

    // Operations (1 = success; see each for its failure codes).
    int32_t Connect(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t mode);
    // CONNECT (mode 0) whose silence costs one time-out: a slave that does not
    // answer is not asked again (State() -4). An answer that came is judged
    // and recovered as Connect does.
    int32_t ConnectOnce(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave);
    int32_t Disconnect(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave);
    int32_t GetStatus(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave);
    int32_t Ping(int32_t kind, CXcpCanAddress& address);
    int32_t SetMta(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t extension,
                   uint32_t moduleAddress);
    // -1 SET_MTA failed, -2 upload failed.
    int32_t Upload(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                   uint8_t extension, uint32_t length, uint8_t* buffer);
    // -1 SET_MTA failed, -2 download failed.
    int32_t Download(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                     uint8_t extension, uint32_t length, const uint8_t* data);
    // -2 SET_MTA failed, -3 BUILD_CHECKSUM failed.
    int32_t BuildChecksum(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                          uint8_t extension, uint32_t blockSize, uint32_t& checksum, uint8_t& type);
    // -1 GET_ID failed, -2 upload of the identification failed.
    int32_t GetId(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t type,
                  std::vector<uint8_t>& identification);
    // -1 seed failed, -2 unlock failed.
    int32_t SeedAndUnlock(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t resource,
                          const XcpSeedToKeyFn& seedToKey);
    // Always 1 (empty lists when nobody answers).
    int32_t SearchSlaves(int32_t kind, CXcpCanAddress& address, uint8_t mode, std::vector<uint32_t>& masterToSlave,
                         std::vector<uint32_t>& slaveToMaster);
    int32_t UserCommand(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t code, uint8_t parameter,
                        XcpUserCmdResult& result);
    int32_t FlushReceiveQueue();
    int32_t BindDriver(int32_t transportKind, uint32_t driverKind, const XcpDriverHandles& handles);
    void RegisterUserCommandHandler(IXcpUserCommandHandler* handler) { m_master.SetUserCommandHandler(handler); }

    // Single-command steps (1 / -1).
    int32_t UploadChunk(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint16_t count,
                        std::deque<uint8_t>& list);
    int32_t DownloadChunk(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, const uint8_t* data,
                          size_t count);
    int32_t GetSeedCmd(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t mode, uint8_t resource,
                       uint8_t& length, std::vector<uint8_t>& part);
    int32_t UnlockCmd(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, const uint8_t* key, size_t count);
    // Loops: 1, -1 a step failed, -2 payload 0 (UploadData: 1, 255, 254).
    int32_t UploadData(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t length, uint8_t* buffer);
    int32_t UploadToList(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t length,
                         std::vector<uint8_t>& list);
    int32_t DownloadData(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t length,
                         const uint8_t* data);
    int32_t GetSeed(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t resource,
                    std::vector<uint8_t>& seed);
    int32_t SendKey(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, const std::vector<uint8_t>& key);

    // Request execution.
    int32_t ExecuteRequest(CXcpRequest& request, std::vector<uint8_t>& answer, int32_t kind, CXcpCanAddress& address,
                           CXcpSlaveInfo& slave);
    int32_t SendReceive(const CXcpRequest& request, std::vector<uint8_t>& answer, int32_t kind,
                        CXcpCanAddress& address);
    int32_t Broadcast(CXcpRequest& request, int32_t kind, CXcpCanAddress& address, uint8_t mode,
                      std::vector<uint32_t>& masterToSlave, std::vector<uint32_t>& slaveToMaster);

    // While on, an upload is compared with the module's own checksum over the
    // same memory (BUILD_CHECKSUM) and read once more on a mismatch; a second
    // mismatch fails it with -3. GET_ID and the user command count only when
    // two answers agree (a third decides a disagreement). Returns the previous setting.
    bool SetVerifiedReads(bool on);
    // Whether a read failed since verifying was turned on because it stayed garbled.
    bool ReadStayedGarbled() const { return m_readGarbled; }
    // Starts that record anew (one slave of a search after another).
    void ClearReadGarbled() { m_readGarbled = false; }
    // Whether a further answer follows the one the last exchange with this
    // slave took: two modules answer on its identifiers. Waits 1 ms at most.
    bool AnotherAnswerWaits(const CXcpCanAddress& address);
    // While a journal is kept, every checked upload is noted (slave, memory,
    // checksum; a block read again replaces its note), and a download drops
    // the notes of the memory it writes. RecheckJournal asks
    // each slave for each block's checksum once more: 1 every block still
    // holds what was read, 0 one changed since, -1 an exchange failed.
    // Begin starts an empty journal.
    void BeginReadJournal();
    void EndReadJournal();
    int32_t RecheckJournal(int32_t kind);

    // 1 after a successful exchange, negative when the CAN exchange failed.
    int32_t LastResult() const { return m_lastResult; }
    // 0 running, 1 success, -4 the slave was silent, -2 other failure.
    int32_t State() const { return m_state; }
    CXcpCanTransport& Transport() { return m_transport; }
    CXcpMaster& Master() { return m_master; }
    const CXcpRequestRunner& Runner() const { return m_runner; }

private:
    int32_t Execute(CXcpRequest& request, std::vector<uint8_t>& answer, int32_t kind, CXcpCanAddress& address,
                    CXcpSlaveInfo& slave, bool recoverSilence);
    void ResetParts();
    void BindParts();
    int32_t UploadOnce(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                       uint8_t extension, uint32_t length, uint8_t* buffer);
    int32_t GetIdOnce(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t type,
                      std::vector<uint8_t>& identification);
    int32_t UserCommandOnce(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t code,
                            uint8_t parameter, XcpUserCmdResult& result);
    // Runs `read` until two of its results agree, at most three times: 1,
    // the read's own failure, or -3 when all three differed.
    template <typename Result, typename Read> int32_t Confirmed(Result& result, Read read);
    void Note(const CXcpCanAddress& address, const CXcpSlaveInfo& slave, uint32_t moduleAddress, uint8_t extension,
              uint32_t length, uint16_t crc);
    // What the journal's read writes itself (a flag it raises) is no part of
    // the module's configuration: the blocks read before that overlap it are
    // not asked again.
    void Forget(const CXcpCanAddress& address, uint32_t moduleAddress, uint8_t extension, uint32_t length);

    bool m_verifyReads = false;
    bool m_readGarbled = false;
    struct JournalEntry {
        CXcpCanAddress address;
        CXcpSlaveInfo slave;
        uint32_t moduleAddress = 0;
        uint8_t extension = 0;
        uint32_t length = 0;
        uint16_t crc = 0;
    };
    bool m_journalOn = false;
    std::vector<JournalEntry> m_journal;
    // The identification confirmed last while verifying: asked again of the
    // same slave with nothing sent in between that could change it, it is not
    // read and confirmed a second time.
    struct ConfirmedId {
        bool valid = false;
        uint32_t masterToSlaveId = 0;
        uint8_t type = 0;
        std::vector<uint8_t> identification;
    };
    ConfirmedId m_confirmedId;

    int32_t m_lastResult = 0;
    int32_t m_state = 0;
    bool m_lastSilent = false; // the last exchange's answer did not come
    CXcpCanTransport m_transport;
    CXcpRequestRunner m_runner;
    CXcpFrameAdapter m_adapter;
    CXcpMaster m_master;
};
