/*
 * Carries XCP commands over CAN from request to decoded answer. A command is built by the master,
 * turned into a frame by the adapter, sent through the transport and then judged by the runner,
 * which repeats or recovers it when the answer does not fit. Transfers, identification, seed and
 * key and the slave search are built on that one path. The parts must be bound before use and a
 * driver set before anything reaches the bus; a slave's byte order, granularity and payload sizes
 * come from its connect answer, so connecting precedes the transfers. With verified reads on,
 * memory blocks are compared with the module's own checksum and short answers are read until two
 * agree. Blocks that passed can be kept in a journal and checked again later.
 */
#include "bus/XcpSession.h"

#include <algorithm>

#include "platform/Clock.h"
#include "protocol/Crc16.h"

namespace {

// The checksum type the modules report for their CRC-16.
constexpr uint8_t kXcpChecksumCrc16 = 8;

} // namespace

// ---- frame adapter ----

void CXcpFrameAdapter::Bind(CXcpMaster* master, CXcpCanTransport* transport)
{
    m_master = master;
    m_transport = transport;
}

// Also stores the request's timeout in the address. Exchange sees only frames and the address, so
// this must run first or it would wait with the timeout of the previous command. Callers take 0 as
// success.
int32_t CXcpFrameAdapter::RequestToFrame(const CXcpRequest& request, CXcpCanAddress& address, XcpCanFrame& frame) const
{
    CXcpCanTransport::ClearFrame(frame);
    address.answerTimeoutMs = request.timeoutMs;
    return CXcpCanTransport::BuildFrame(frame, address.masterToSlaveId, request.bytes, address.masterToSlaveFlags);
}

// Turns the transport's result into 1 exchanged, -1 failed, -2 silent and -3 anything else.
// Callers give up at once only on -1; after -2 or -3 they still let EvaluateExchange judge the
// driver status held in the answer frame.
int32_t CXcpFrameAdapter::Exchange(XcpCanFrame& request, XcpCanFrame& answer, const CXcpCanAddress& address) const
{
    if (!m_transport)
        return -1;
    switch (m_transport->Request(request, answer, address.slaveToMasterId, address.answerTimeoutMs,
                                 address.slaveToMasterFlags, 0)) {
    case 0:
        return 1;
    case -1:
        return -1;
    case -2:
        return -2;
    default:
        return -3;
    }
}

int32_t CXcpFrameAdapter::ExchangeMany(XcpCanFrame& request, std::deque<XcpCanFrame>& answers, uint32_t ms,
                                       const CXcpCanAddress& address) const
{
    if (!m_transport)
        return -1;
    return m_transport->RequestCollect(request, answers, ms, address.slaveToMasterFlags, 0);
}

void CXcpFrameAdapter::FramesToAnswer(const XcpCanFrame& frame, std::vector<uint8_t>& answer)
{
    answer = CXcpCanTransport::FramePayload(frame);
}

void CXcpFrameAdapter::CollectSlaves(const XcpCanFrame& frame, const std::vector<uint8_t>& answer,
                                     std::vector<uint32_t>& masterToSlave, std::vector<uint32_t>& slaveToMaster)
{
    // The identifier is read from bytes 4 to 7, so a shorter answer names no slave and is dropped.
    if (answer.size() < 8)
        return;
    // The top bit is cleared, so 0x80000123 is stored as 0x00000123. Both lists grow together:
    // equal positions in them describe one slave, whose sending identifier is that of the frame
    // itself.
    const uint32_t id = CXcpMaster::ReadU32(answer, 4, false) & 0x7FFFFFFFu;
    masterToSlave.push_back(id);
    slaveToMaster.push_back(frame.id);
}

// ---- request runner ----

void CXcpRequestRunner::Bind(CXcpMaster* master, CXcpFrameAdapter* adapter, CXcpCanTransport* transport)
{
    m_master = master;
    m_adapter = adapter;
    m_transport = transport;
}

void CXcpRequestRunner::Reset()
{
    m_exchange = XcpExchangeStatus{};
    m_answer = XcpAnswerStatus{};
}

// The kind stored here steers what follows: Transact plans its recovery from it and Execute
// derives its final state from it. The error code is taken from the answer only for an error
// answer and is 0xFF otherwise.
void CXcpRequestRunner::SetAnswerStatus(int32_t result, const std::vector<uint8_t>& answer, int32_t value)
{
    switch (result) {
    case 1:
        m_answer.kind = kXcpAnswerKindPositive;
        break;
    case 0:
        m_answer.kind = kXcpAnswerKindAccepted;
        break;
    case -2:
        m_answer.kind = kXcpAnswerKindError;
        break;
    case -1:
        m_answer.kind = kXcpAnswerKindUnexpected;
        break;
    case -4:
        m_answer.kind = kXcpAnswerKindNoAnswer;
        break;
    default:
        m_answer.kind = kXcpAnswerKindOther;
        break;
    }
    m_answer.errorCode = m_answer.kind == kXcpAnswerKindError ? CXcpMaster::ErrorCodeOf(answer) : 0xFF;
    m_answer.value = value;
}

// Both 0 (accepted) and 1 (positive) count as a match. The flags handed to the match carry the
// silence bit set by EvaluateExchange, so that method must have run on the same frame before. The
// value stays at -16 unless a recovery succeeds and replaces it.
int32_t CXcpRequestRunner::CheckAnswer(const std::vector<uint8_t>& answer, const CXcpRequest& request)
{
    const int32_t result = m_master->MatchResponse(answer, request, m_answer.flags);
    SetAnswerStatus(result, answer, -16);
    return result == 0 || result == 1 ? 1 : -1;
}

int32_t CXcpRequestRunner::EvaluateExchange(const XcpCanFrame& answer, const CXcpCanAddress& address)
{
    m_exchange.driverKind = answer.driverKind;
    m_exchange.driverStatus = answer.driverStatus;
    // The bit belongs to one exchange only; left over from an earlier one it would make this
    // answer look silent.
    m_answer.flags &= ~1u;
    uint32_t differing = 0;
    const int32_t check =
        CXcpCanTransport::CheckFrame(answer, address.slaveToMasterFlags, address.slaveToMasterFlags, differing);
    // A failed check returns its bits negated: -5 becomes 5, in which the bit 4 tested below is
    // set.
    m_exchange.checkFlags = check < 0 ? -check : 0;
    m_exchange.idDifference = answer.id ^ address.slaveToMasterId;
    // Silence is recorded in bit 0 and the stored status set to 0, so that the exchange can pass
    // and reach the answer check. Otherwise SendReceive would report -2 and Execute would leave
    // before any recovery was tried.
    if ((m_exchange.checkFlags & 4) && (CXcpCanTransport::StatusIs(answer.driverKind, answer.driverStatus, -1) == 1 ||
                                        CXcpCanTransport::StatusIs(answer.driverKind, answer.driverStatus, -2) == 1)) {
        m_answer.flags |= 1u;
        m_exchange.driverStatus = 0;
    }
    m_exchange.kind = CXcpCanTransport::StatusIs(answer.driverKind, m_exchange.driverStatus, 0) == 1 ? 0 : 2;
    return m_exchange.kind == 0 ? 1 : -1;
}

// -1 means the frame itself failed, -2 that its content did not match the request.
int32_t CXcpRequestRunner::RunOne(const XcpCanFrame& answerFrame, const CXcpCanAddress& address,
                                  const CXcpRequest& request, std::vector<uint8_t>& answer)
{
    if (EvaluateExchange(answerFrame, address) != 1)
        return -1;
    answer = CXcpCanTransport::FramePayload(answerFrame);
    return CheckAnswer(answer, request) == 1 ? 1 : -2;
}

// Runs the recovery the master plans for a failed command. It relies on the answer status left by
// the preceding CheckAnswer, because silent and unexpected answers are planned differently from
// error answers. When it fails, the status of the last checked answer remains for Execute to read.
int32_t CXcpRequestRunner::Transact(CXcpCanAddress& address, int32_t kind, const CXcpRequest& request,
                                    std::vector<uint8_t>& answer)
{
    if (kind != kXcpTransportCan)
        return -1;
    XcpRecoveryPlan plan;
    const bool noAnswer = m_answer.kind == kXcpAnswerKindNoAnswer || m_answer.kind == kXcpAnswerKindUnexpected;
    m_master->PlanRecovery(request, answer, plan, noAnswer);
    if (plan.result < 0) {
        m_answer.value = -16;
        return -1;
    }
    if (plan.repeatCount < 0 || plan.queue.empty())
        return -1;
    // A repeat count of 0 stands for ten tries, while 2 means exactly two. Each try runs the queue
    // from its first command, because a later command may depend on the earlier ones.
    const int tries = plan.repeatCount == 0 ? 10 : plan.repeatCount;
    std::vector<uint8_t> reply;
    for (int t = 0; t < tries; ++t) {
        bool ok = true;
        for (const CXcpRequest& queued : plan.queue) {
            // The pause comes before each queued command, not once per try: three commands over
            // ten tries can pause thirty times.
            if (plan.wait)
                platform::SleepMs(m_master->GetTimeout(7));
            XcpCanFrame requestFrame;
            XcpCanFrame answerFrame;
            reply.clear();
            // Only -1 stops at the exchange. Silence goes on to RunOne, which records it in the
            // answer status.
            if (m_adapter->RequestToFrame(queued, address, requestFrame) != 0 ||
                m_adapter->Exchange(requestFrame, answerFrame, address) == -1 ||
                RunOne(answerFrame, address, queued, reply) != 1) {
                ok = false;
                break;
            }
        }
        if (ok) {
            // The reply is cleared before each command, so this is the answer to the last command
            // of the queue, and it is what the caller decodes.
            answer = reply;
            m_answer.kind = kXcpAnswerKindPositive;
            m_answer.errorCode = 0xFF;
            m_answer.value = plan.repeatCount;
            return 1;
        }
    }
    return -1;
}

int32_t CXcpRequestRunner::CheckOrRecover(CXcpCanAddress& address, int32_t kind, const CXcpRequest& request,
                                          std::vector<uint8_t>& answer)
{
    if (CheckAnswer(answer, request) == 1)
        return 1;
    return Transact(address, kind, request, answer);
}

// ---- session ----

CXcpSession::CXcpSession()
{
    // Resetting leaves the parts unbound, so binding has to come second. The runner uses its
    // master and adapter without a null check.
    ResetParts();
    BindParts();
}

CXcpSession::~CXcpSession()
{
    m_transport.SetDriver(kXcpDriverNone, XcpDriverHandles{});
}

void CXcpSession::ResetParts()
{
    m_transport.SetDriver(kXcpDriverNone, XcpDriverHandles{});
    m_runner.Bind(nullptr, nullptr, nullptr);
    m_runner.Reset();
    m_adapter.Bind(nullptr, nullptr);
}

void CXcpSession::BindParts()
{
    m_adapter.Bind(&m_master, &m_transport);
    m_runner.Bind(&m_master, &m_adapter, &m_transport);
}

int32_t CXcpSession::BindDriver(int32_t transportKind, uint32_t driverKind, const XcpDriverHandles& handles)
{
    if (transportKind != kXcpTransportCan)
        return transportKind - 1;
    return m_transport.SetDriver(driverKind, handles);
}

int32_t CXcpSession::FlushReceiveQueue()
{
    int32_t status = 0;
    return m_transport.FlushReceiveQueue(status) == 1 ? 1 : -1;
}

// Returns 1 when there is something to judge, -1 when the exchange could not be made and -2 when
// the driver status was bad. Silence can also end in 1, with the silent flag set, because
// EvaluateExchange lets it through for recovery.
int32_t CXcpSession::SendReceive(const CXcpRequest& request, std::vector<uint8_t>& answer, int32_t kind,
                                 CXcpCanAddress& address)
{
    answer.clear();
    m_lastSilent = false;
    XcpCanFrame requestFrame;
    XcpCanFrame answerFrame;
    if (kind != kXcpTransportCan || m_adapter.RequestToFrame(request, address, requestFrame) != 0) {
        m_lastResult = -1;
        return -1;
    }
    const int32_t exchanged = m_adapter.Exchange(requestFrame, answerFrame, address);
    if (exchanged == -1) {
        m_lastResult = -1;
        return -1;
    }
    // Taken from the exchange result before the evaluation, which may hide the silence by setting
    // the stored status to 0.
    m_lastSilent = exchanged == -2;
    if (m_runner.EvaluateExchange(answerFrame, address) == -1) {
        m_lastResult = -2;
        return -2;
    }
    CXcpFrameAdapter::FramesToAnswer(answerFrame, answer);
    m_lastResult = 1;
    return 1;
}

int32_t CXcpSession::ExecuteRequest(CXcpRequest& request, std::vector<uint8_t>& answer, int32_t kind,
                                    CXcpCanAddress& address, CXcpSlaveInfo& slave)
{
    return Execute(request, answer, kind, address, slave, true);
}

// The common path of the commands that address one slave. Returns 1 when the answer matched or was
// recovered, -2 when the exchange failed, and -1 when the answer stayed unusable. The state tells
// more: 1 done, -4 silent, -2 otherwise rejected, and 0 when the exchange itself failed.
int32_t CXcpSession::Execute(CXcpRequest& request, std::vector<uint8_t>& answer, int32_t kind, CXcpCanAddress& address,
                             CXcpSlaveInfo& slave, bool recoverSilence)
{
    m_master.SetSlaveInfo(&slave);
    m_state = 0;
    // Only reads leave the slave's identification as it was confirmed.
    if (!request.bytes.empty()) {
        switch (request.bytes[0]) {
        case kXcpGetId:
        case kXcpUpload:
        case kXcpSetMta:
        case kXcpBuildChecksum:
        case kXcpGetStatus:
            break;
        default:
            // Dropped before sending, so the next GetId asks the slave again even if this command
            // fails. A connect, for example, may reach a different module at the same identifier.
            m_confirmedId.valid = false;
        }
    }
    const int32_t sent = SendReceive(request, answer, kind, address);
    // Leaves before CheckOrRecover, which would answer the silence with repeats. ConnectOnce uses
    // this to ask just once.
    if (!recoverSilence && m_lastSilent) {
        m_state = -4;
        return -1;
    }
    if (sent < 0)
        return -2;
    // Must precede the check, since the answer is matched against the request as this call leaves
    // it.
    m_master.ExtendGetIdPattern(request, answer);
    if (m_runner.CheckOrRecover(address, kind, request, answer) == 1) {
        m_state = 1;
        // The master follows the slave's memory transfer address, so it may move only after a
        // command that succeeded.
        m_master.UpdateMta(request, answer);
        return 1;
    }
    m_state = m_runner.AnswerStatus().kind == kXcpAnswerKindNoAnswer ? -4 : -2;
    return -1;
}

// Sends one search and gathers the answers of many slaves, so there is no recovery: a bad frame or
// an answer that does not match is skipped and the others still count. The result is 1 even when
// no slave answered.
int32_t CXcpSession::Broadcast(CXcpRequest& request, int32_t kind, CXcpCanAddress& address, uint8_t mode,
                               std::vector<uint32_t>& masterToSlave, std::vector<uint32_t>& slaveToMaster)
{
    if (kind != kXcpTransportCan)
        return -1;
    XcpBuildSlaveSearch(mode, request);
    XcpCanFrame requestFrame;
    if (m_adapter.RequestToFrame(request, address, requestFrame) != 0)
        return -1;
    std::deque<XcpCanFrame> frames;
    if (m_adapter.ExchangeMany(requestFrame, frames, request.timeoutMs, address) == -1)
        return -1;
    std::vector<uint8_t> answer;
    for (const XcpCanFrame& frame : frames) {
        if (m_runner.EvaluateExchange(frame, address) != 1)
            continue;
        CXcpFrameAdapter::FramesToAnswer(frame, answer);
        if (m_runner.CheckAnswer(answer, request) == 1)
            CXcpFrameAdapter::CollectSlaves(frame, answer, masterToSlave, slaveToMaster);
    }
    return 1;
}

int32_t CXcpSession::Connect(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t mode)
{
    CXcpRequest request;
    m_master.BuildConnect(request, mode);
    std::vector<uint8_t> answer;
    if (ExecuteRequest(request, answer, kind, address, slave) != 1)
        return -1;
    // Fills in the byte order, granularity and size limits that later commands use to build
    // requests and cut transfers into pieces. Before a successful connect they do not describe
    // this slave.
    CXcpMaster::DecodeConnect(answer, slave, kind);
    return 1;
}

// Connects in mode 0 without repeats after silence, so an absent module costs one timeout. An
// answer that arrives but does not match still goes through recovery.
int32_t CXcpSession::ConnectOnce(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave)
{
    CXcpRequest request;
    m_master.BuildConnect(request, 0);
    std::vector<uint8_t> answer;
    if (Execute(request, answer, kind, address, slave, false) != 1)
        return -1;
    CXcpMaster::DecodeConnect(answer, slave, kind);
    return 1;
}

int32_t CXcpSession::Disconnect(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave)
{
    CXcpRequest request;
    m_master.BuildDisconnect(request);
    std::vector<uint8_t> answer;
    return ExecuteRequest(request, answer, kind, address, slave) == 1 ? 1 : -1;
}

int32_t CXcpSession::GetStatus(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave)
{
    CXcpRequest request;
    m_master.BuildGetStatus(request);
    std::vector<uint8_t> answer;
    if (ExecuteRequest(request, answer, kind, address, slave) != 1)
        return -1;
    CXcpMaster::DecodeGetStatus(answer, slave);
    return 1;
}

// Uses a status request as a sign of life and decodes it into a scratch record, leaving the
// caller's slave data untouched. Silence is repeated here, unlike in ConnectOnce.
int32_t CXcpSession::Ping(int32_t kind, CXcpCanAddress& address)
{
    CXcpSlaveInfo scratch;
    return GetStatus(kind, address, scratch);
}

int32_t CXcpSession::SetMta(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t extension,
                            uint32_t moduleAddress)
{
    CXcpRequest request;
    m_master.BuildSetMta(request, extension, moduleAddress, slave.intelByteOrder != 0);
    std::vector<uint8_t> answer;
    return ExecuteRequest(request, answer, kind, address, slave) == 1 ? 1 : -1;
}

int32_t CXcpSession::UploadChunk(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint16_t count,
                                 std::deque<uint8_t>& list)
{
    CXcpRequest request;
    m_master.BuildUpload(request, count, slave.addressGranularity);
    std::vector<uint8_t> answer;
    if (ExecuteRequest(request, answer, kind, address, slave) != 1)
        return -1;
    std::deque<uint8_t> piece;
    // Byte 0 of the answer is its identifier and the data starts at the next element boundary:
    // index 1 for granularity 1, index 4 for granularity 4. A granularity of 0 is treated as 1.
    const size_t firstData = slave.addressGranularity ? slave.addressGranularity : 1;
    CXcpMaster::DecodeUpload(answer, count, firstData, piece);
    list.insert(list.end(), piece.begin(), piece.end());
    return 1;
}

// Reads on from the slave's current transfer address, which advances with each upload, so the
// address must be set beforehand and no other command may come between the pieces. Returns 1, 254
// when no payload fits and 255 when a piece failed. With 7 bytes per piece, a length of 20 is read
// as 7, 7 and 6.
int32_t CXcpSession::UploadData(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t length,
                                uint8_t* buffer)
{
    const uint16_t n = CXcpMaster::MaxPayload(kXcpUpload, slave);
    if (n == 0)
        return 254;
    std::deque<uint8_t> piece;
    for (uint32_t done = 0; done < length;) {
        const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(n, length - done));
        piece.clear();
        if (UploadChunk(kind, address, slave, count, piece) != 1)
            return 255;
        // Keeps a piece longer than requested from running past the end of the buffer.
        const size_t take = std::min<size_t>(piece.size(), count);
        std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take), buffer + done);
        done += count;
    }
    return 1;
}

int32_t CXcpSession::UploadToList(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t length,
                                  std::vector<uint8_t>& list)
{
    // Sized first because UploadData writes through a plain pointer. On failure the list is
    // emptied, so no partly filled block reaches the caller.
    list.assign(length, 0);
    const int32_t r = UploadData(kind, address, slave, length, list.data());
    if (r == 1)
        return 1;
    list.clear();
    return r == 254 ? -2 : -1;
}

// Returns -1 when the address could not be set and -2 when the data did not arrive.
int32_t CXcpSession::UploadOnce(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                                uint8_t extension, uint32_t length, uint8_t* buffer)
{
    if (SetMta(kind, address, slave, extension, moduleAddress) != 1)
        return -1;
    return UploadData(kind, address, slave, length, buffer) == 1 ? 1 : -2;
}

// With verified reads on, a block counts only if the module's checksum over the same range equals
// the one computed here. The first mismatch causes one new read; a second sets the garbled flag
// and returns -3. At most two reads and two checksums are made.
int32_t CXcpSession::Upload(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                            uint8_t extension, uint32_t length, uint8_t* buffer)
{
    if (!buffer && length)
        return -2;
    int32_t result = UploadOnce(kind, address, slave, moduleAddress, extension, length, buffer);
    // The checksum covers whole address elements only.
    const uint32_t granularity = std::max<uint32_t>(slave.addressGranularity, 1);
    // These cases return the plain read result. With granularity 4, a length of 10 is not checked
    // because it ends inside an element.
    if (result != 1 || !m_verifyReads || length == 0 || length % granularity != 0)
        return result;
    for (int attempt = 0;; ++attempt) {
        uint32_t checksum = 0;
        uint8_t type = 0;
        if (BuildChecksum(kind, address, slave, moduleAddress, extension, length, checksum, type) != 1)
            return -2;
        // Another checksum type cannot be compared and is handled like a mismatch. Only a block
        // that passes here enters the journal.
        if (type == kXcpChecksumCrc16 && checksum == Crc16Continue(buffer, length, kCrc16Start)) {
            Note(address, slave, moduleAddress, extension, length, static_cast<uint16_t>(checksum));
            return 1;
        }
        if (attempt == 1) {
            m_readGarbled = true;
            return -3;
        }
        result = UploadOnce(kind, address, slave, moduleAddress, extension, length, buffer);
        if (result != 1)
            return result;
    }
}

void CXcpSession::Note(const CXcpCanAddress& address, const CXcpSlaveInfo& slave, uint32_t moduleAddress,
                       uint8_t extension, uint32_t length, uint16_t crc)
{
    if (!m_journalOn)
        return;
    // A block read again replaces its checksum instead of adding an entry; a stale one would make
    // the recheck report a change.
    for (JournalEntry& e : m_journal) {
        if (e.address.masterToSlaveId == address.masterToSlaveId && e.moduleAddress == moduleAddress &&
            e.extension == extension && e.length == length) {
            e.crc = crc;
            return;
        }
    }
    // The address and slave data are stored as copies, so the recheck does not depend on the
    // caller's objects still existing.
    m_journal.push_back({address, slave, moduleAddress, extension, length, crc});
}

// Drops journal blocks that a write touches, since their change is intended. For a block of 16
// bytes at 0x100, one byte written at 0x10F drops it, while one at 0x110 does not.
void CXcpSession::Forget(const CXcpCanAddress& address, uint32_t moduleAddress, uint8_t extension, uint32_t length)
{
    if (!m_journalOn || length == 0)
        return;
    // The end is computed in 64 bits: 0xFFFFFFF0 plus 0x20 gives 0x100000010 instead of wrapping
    // to 0x10, which would hide the overlap.
    const uint64_t end = static_cast<uint64_t>(moduleAddress) + length;
    std::erase_if(m_journal, [&](const JournalEntry& e) {
        return e.address.masterToSlaveId == address.masterToSlaveId && e.extension == extension &&
               e.moduleAddress < end && moduleAddress < static_cast<uint64_t>(e.moduleAddress) + e.length;
    });
}

// Waits briefly for one more frame with the slave's identifier, as when two modules share it. A
// frame that arrives is received and discarded, so call this only when no expected answer is
// outstanding.
bool CXcpSession::AnotherAnswerWaits(const CXcpCanAddress& address)
{
    XcpCanFrame frame;
    return m_transport.ReceiveIdWithTimeout(1, address.slaveToMasterId, frame, address.slaveToMasterFlags, 0) == 0;
}

void CXcpSession::BeginReadJournal()
{
    m_journalOn = true;
    m_journal.clear();
}

void CXcpSession::EndReadJournal()
{
    m_journalOn = false;
    m_journal.clear();
}

// Asks the module for the checksum of each noted block without reading the data again. Returns 1
// when all agree or the journal is empty, 0 at the first changed block and -1 when a checksum
// could not be had.
int32_t CXcpSession::RecheckJournal(int32_t kind)
{
    for (JournalEntry& e : m_journal) {
        uint32_t checksum = 0;
        uint8_t type = 0;
        if (BuildChecksum(kind, e.address, e.slave, e.moduleAddress, e.extension, e.length, checksum, type) != 1 ||
            type != kXcpChecksumCrc16)
            return -1;
        if (checksum != e.crc)
            return 0;
    }
    return 1;
}

// Returns the former setting so that a caller can restore it. The garbled flag is cleared only
// when going from off to on, so nested use does not lose it and it can still be read after
// switching off. The kept identification is dropped on every call.
bool CXcpSession::SetVerifiedReads(bool on)
{
    const bool previous = m_verifyReads;
    m_verifyReads = on;
    m_confirmedId.valid = false;
    if (on && !previous)
        m_readGarbled = false;
    return previous;
}

// Accepts a value once two reads agree, for answers that no checksum covers. Reads A, B, A give A
// on the third; A, B, C set the garbled flag and return -3. A repeat that fails ends the attempt
// with its own code, and with verification off the first read is taken as it is.
template <typename Result, typename Read> int32_t CXcpSession::Confirmed(Result& result, Read read)
{
    const int32_t first = read(result);
    if (first != 1 || !m_verifyReads)
        return first;
    std::vector<Result> earlier{result};
    for (int run = 0; run < 2; ++run) {
        Result again{};
        const int32_t next = read(again);
        if (next != 1)
            return next;
        // Compared with all earlier reads, not just the previous one, so a single disturbed read
        // in the middle does no harm.
        if (std::find(earlier.begin(), earlier.end(), again) != earlier.end()) {
            result = again;
            return 1;
        }
        earlier.push_back(again);
    }
    m_readGarbled = true;
    return -3;
}

int32_t CXcpSession::DownloadChunk(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, const uint8_t* data,
                                   size_t count)
{
    CXcpRequest request;
    m_master.BuildDownload(request, data, count, slave.addressGranularity);
    std::vector<uint8_t> answer;
    return ExecuteRequest(request, answer, kind, address, slave) == 1 ? 1 : -1;
}

// Writes from the slave's current transfer address onward, so the address must have been set. With
// 6 bytes per piece, 14 bytes go out as 6, 6 and 2. A failure in between leaves the earlier pieces
// written.
int32_t CXcpSession::DownloadData(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t length,
                                  const uint8_t* data)
{
    const uint16_t n = CXcpMaster::MaxPayload(kXcpDownload, slave);
    if (n == 0)
        return -2;
    for (uint32_t done = 0; done < length;) {
        const uint32_t count = std::min<uint32_t>(n, length - done);
        if (DownloadChunk(kind, address, slave, data + done, count) != 1)
            return -1;
        done += count;
    }
    return 1;
}

int32_t CXcpSession::Download(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                              uint8_t extension, uint32_t length, const uint8_t* data)
{
    if (!data && length)
        return -2;
    // Done before sending, because even a failed download may have changed part of the range.
    Forget(address, moduleAddress, extension, length);
    if (SetMta(kind, address, slave, extension, moduleAddress) != 1)
        return -1;
    return DownloadData(kind, address, slave, length, data) == 1 ? 1 : -2;
}

int32_t CXcpSession::BuildChecksum(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                                   uint8_t extension, uint32_t blockSize, uint32_t& checksum, uint8_t& type)
{
    // The module computes from its transfer address, which earlier transfers have moved, so it is
    // set anew for each checksum.
    if (SetMta(kind, address, slave, extension, moduleAddress) != 1)
        return -2;
    CXcpRequest request;
    m_master.BuildBuildChecksum(request, blockSize, slave.addressGranularity, slave.intelByteOrder != 0);
    std::vector<uint8_t> answer;
    if (ExecuteRequest(request, answer, kind, address, slave) != 1)
        return -3;
    CXcpMaster::DecodeBuildChecksum(answer, type, checksum);
    return 1;
}

// With verified reads on, a confirmed identification is kept and returned without bus traffic
// while the same slave and type are asked. Execute drops it as soon as a command other than the
// listed reads is sent.
int32_t CXcpSession::GetId(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t type,
                           std::vector<uint8_t>& identification)
{
    ConfirmedId& known = m_confirmedId;
    if (m_verifyReads && known.valid && known.masterToSlaveId == address.masterToSlaveId && known.type == type) {
        identification = known.identification;
        return 1;
    }
    const int32_t result =
        Confirmed(identification, [&](std::vector<uint8_t>& id) { return GetIdOnce(kind, address, slave, type, id); });
    // A failed read also invalidates the entry, so an older identification cannot be returned in
    // its place.
    known.valid = result == 1 && m_verifyReads;
    if (known.valid) {
        known.masterToSlaveId = address.masterToSlaveId;
        known.type = type;
        known.identification = identification;
    }
    return result;
}

int32_t CXcpSession::GetIdOnce(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t type,
                               std::vector<uint8_t>& identification)
{
    CXcpRequest request;
    m_master.BuildGetId(request, type);
    std::vector<uint8_t> answer;
    if (ExecuteRequest(request, answer, kind, address, slave) != 1)
        return -1;
    uint8_t mode = 0;
    uint32_t length = 0;
    identification.clear();
    CXcpMaster::DecodeGetId(answer, slave.intelByteOrder != 0, mode, length, identification);
    // A mode other than 0 means the answer itself carried the identification. With mode 0 the
    // slave has pointed its transfer address at the text, so the upload below follows directly,
    // without SetMta.
    if (mode != 0)
        return 1;
    // The slave announces the length; a length no module has is refused
    // instead of sizing a buffer from it.
    if (length > kXcpMaxIdLength)
        return -2;
    return UploadToList(kind, address, slave, length, identification) == 1 ? 1 : -2;
}

int32_t CXcpSession::GetSeedCmd(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t mode,
                                uint8_t resource, uint8_t& length, std::vector<uint8_t>& part)
{
    CXcpRequest request;
    m_master.BuildGetSeed(request, mode, resource);
    std::vector<uint8_t> answer;
    if (ExecuteRequest(request, answer, kind, address, slave) != 1)
        return -1;
    CXcpMaster::DecodeGetSeed(answer, length, part);
    return 1;
}

// Mode 0 asks for the first part and announces the total, mode 1 asks for the rest. On failure the
// seed is left empty.
int32_t CXcpSession::GetSeed(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t resource,
                             std::vector<uint8_t>& seed)
{
    seed.clear();
    if (CXcpMaster::MaxPayload(kXcpGetSeed, slave) == 0)
        return -2;
    uint8_t total = 0;
    std::vector<uint8_t> part;
    if (GetSeedCmd(kind, address, slave, 0, resource, total, part) != 1)
        return -1;
    // Only the announced length is taken, whatever the answers carry.
    seed.reserve(total);
    auto take = [&seed, total](const std::vector<uint8_t>& bytes) {
        // With 10 bytes announced and 6 taken, a further part of 6 adds only 4. The seed never
        // exceeds the total, so the subtraction cannot wrap.
        const size_t n = std::min<size_t>(bytes.size(), total - seed.size());
        seed.insert(seed.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    };
    take(part);
    while (seed.size() < total) {
        uint8_t remaining = 0;
        // A part without bytes counts as failure; otherwise the loop would never end.
        if (GetSeedCmd(kind, address, slave, 1, resource, remaining, part) != 1 || take(part) == 0) {
            seed.clear();
            return -1;
        }
    }
    return 1;
}

int32_t CXcpSession::UnlockCmd(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, const uint8_t* key,
                               size_t count)
{
    CXcpRequest request;
    m_master.BuildUnlock(request, key, count);
    std::vector<uint8_t> answer;
    return ExecuteRequest(request, answer, kind, address, slave) == 1 ? 1 : -1;
}

// Sends the key in order, in pieces of the size the slave allows. An empty key sends nothing and
// returns 1; -2 means no payload fits.
int32_t CXcpSession::SendKey(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave,
                             const std::vector<uint8_t>& key)
{
    const uint16_t n = CXcpMaster::MaxPayload(kXcpUnlock, slave);
    if (n == 0)
        return -2;
    for (size_t done = 0; done < key.size();) {
        const size_t count = std::min<size_t>(n, key.size() - done);
        if (UnlockCmd(kind, address, slave, key.data() + done, count) != 1)
            return -1;
        done += count;
    }
    return 1;
}

int32_t CXcpSession::SeedAndUnlock(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t resource,
                                   const XcpSeedToKeyFn& seedToKey)
{
    std::vector<uint8_t> seed;
    if (GetSeed(kind, address, slave, resource, seed) != 1)
        return -1;
    const std::vector<uint8_t> key = seedToKey ? seedToKey(seed) : std::vector<uint8_t>{};
    // Without a conversion function or with an empty key no unlock is sent and the result is still
    // 1, so 1 alone does not show that a key was accepted.
    if (key.empty())
        return 1;
    return SendKey(kind, address, slave, key) == 1 ? 1 : -2;
}

int32_t CXcpSession::SearchSlaves(int32_t kind, CXcpCanAddress& address, uint8_t mode,
                                  std::vector<uint32_t>& masterToSlave, std::vector<uint32_t>& slaveToMaster)
{
    masterToSlave.clear();
    slaveToMaster.clear();
    CXcpRequest request;
    m_master.BuildTransportLayerCmd(request);
    // The result is not passed on: a failed search and one nobody answered both leave the lists
    // empty and return 1, so callers must look at the lists.
    Broadcast(request, kind, address, mode, masterToSlave, slaveToMaster);
    return 1;
}

// With verified reads on, the command goes out two or three times until two results agree, so one
// that changes something in the module would take effect each time.
int32_t CXcpSession::UserCommand(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t code,
                                 uint8_t parameter, XcpUserCmdResult& result)
{
    // An address from a garbled answer would point every later transfer elsewhere.
    return Confirmed(result, [&](XcpUserCmdResult& r) {
        return UserCommandOnce(kind, address, slave, code, parameter, r) == 1 ? 1 : -1;
    });
}

int32_t CXcpSession::UserCommandOnce(int32_t kind, CXcpCanAddress& address, CXcpSlaveInfo& slave, uint8_t code,
                                     uint8_t parameter, XcpUserCmdResult& result)
{
    CXcpRequest request;
    if (m_master.BuildUserCmd(request, code, parameter, &result, slave) != 1)
        return -1;
    std::vector<uint8_t> answer;
    if (ExecuteRequest(request, answer, kind, address, slave) != 1)
        return -1;
    return m_master.DecodeUserCmd(answer, code, parameter, &result, slave) == 1 ? 1 : -1;
}
