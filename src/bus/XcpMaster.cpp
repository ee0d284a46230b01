/*
 * Turns XCP commands into request packets, and judges, decodes and recovers from the slave's
 * answers, without any bus access of its own. The constructor fills a table of request templates
 * and the error lists per command; each builder copies its template and patches parameter bytes,
 * time-out or answer patterns. MatchResponse holds an answer against those patterns, the decoders
 * read accepted answers into the caller's variables, and PlanRecovery lists what to send after a
 * failure. The slave info set from outside is shared state: UpdateMta keeps the slave's memory
 * pointer there, and PlanRecovery needs it to repeat a transfer at the right address.
 */
#include "bus/XcpMaster.h"

#include <algorithm>

namespace {

// With mask 0 the byte's value does not matter, but the byte must still be present in the answer.
constexpr uint16_t kAny = 0x0000;
constexpr uint16_t Byte(uint8_t v)
{
    return static_cast<uint16_t>(0xFF00u | v);
}

// The number of entries is also the shortest answer that fits: Pattern({Byte(0xFF)}, 7) has eight
// entries, so the answer must start with FF and have at least 8 bytes.
std::vector<uint16_t> Pattern(std::initializer_list<uint16_t> head, size_t anyCount)
{
    std::vector<uint16_t> p(head);
    p.insert(p.end(), anyCount, kAny);
    return p;
}

// The pattern is matched as a prefix, so a longer answer still fits, and an empty pattern would
// fit every answer.
bool Fits(const std::vector<uint16_t>& pattern, const std::vector<uint8_t>& answer)
{
    if (pattern.size() > answer.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const uint8_t mask = static_cast<uint8_t>(pattern[i] >> 8);
        const uint8_t value = static_cast<uint8_t>(pattern[i]);
        if ((answer[i] & mask) != (value & mask))
            return false;
    }
    return true;
}

// The buffer must already reach at + 4, since nothing is resized here. 0x12345678 becomes 78 56 34
// 12 in Intel order and 12 34 56 78 otherwise.
void PutMasterU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value, bool intel)
{
    for (int i = 0; i < 4; ++i) {
        const int shift = intel ? 8 * i : 8 * (3 - i);
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> shift);
    }
}

} // namespace

CXcpMaster::CXcpMaster()
{
    // The time-outs must be set first, because the command table copies them.
    SetDefaultTimeouts();
    BuildCommandTable();
    BuildErrorLists();
}

void CXcpMaster::SetDefaultTimeouts()
{
    m_timeouts = {50, 200, 50, 50, 50, 200, 200};
}

uint32_t CXcpMaster::GetTimeout(int n) const
{
    // The time-outs are numbered from 1, the array from 0: GetTimeout(6) reads element 5, by
    // default 200.
    return n >= 1 && n <= 7 ? m_timeouts[static_cast<size_t>(n - 1)] : 0;
}

void CXcpMaster::BuildCommandTable()
{
    // The templates take copies, so a later change of m_timeouts does not reach them until the
    // table is built again.
    const uint32_t t1 = m_timeouts[0];
    const uint32_t t2 = m_timeouts[1];
    auto set = [this](uint8_t code, std::vector<uint8_t> bytes, int32_t mode, uint32_t timeout,
                      std::vector<std::vector<uint16_t>> patterns) {
        // The order of the patterns counts: for the modes that expect a positive answer,
        // MatchResponse accepts index 0 and takes a fit at a later index as an error answer.
        m_table[code] = CXcpRequest{std::move(bytes), mode, timeout, std::move(patterns)};
    };
    set(kXcpConnect, {0xFF, 0x00}, kXcpAnswerPositive, t1, {Pattern({Byte(0xFF)}, 7)});
    set(kXcpDisconnect, {0xFE}, kXcpAnswerWithError, t1, {{Byte(0xFF)}, {Byte(0xFE), Byte(0x10)}});
    set(kXcpGetStatus, {0xFD}, kXcpAnswerPositive, t1, {Pattern({Byte(0xFF)}, 5)});
    set(kXcpSynch, {0xFC}, kXcpAnswerError, t1, {{Byte(0xFE), Byte(0x00)}});
    set(kXcpGetId, {0xFA, 0x00}, kXcpAnswerPositive, t1, {Pattern({Byte(0xFF)}, 7)});
    set(kXcpGetSeed, {0xF8, 0x00, 0x00}, kXcpAnswerPositive, t1, {Pattern({Byte(0xFF)}, 5)});
    set(kXcpUnlock, {0xF7, 0x00}, kXcpAnswerPositive, t1, {Pattern({Byte(0xFF)}, 1)});
    set(kXcpSetMta, {0xF6, 0, 0, 0, 0, 0, 0, 0}, kXcpAnswerPositive, t1, {{Byte(0xFF)}});
    set(kXcpUpload, {0xF5, 0x00}, kXcpAnswerPositive, t1, {{Byte(0xFF)}});
    set(kXcpBuildChecksum, {0xF3, 0, 0, 0, 0, 0, 0, 0}, kXcpAnswerWithError, t2,
        {Pattern({Byte(0xFF)}, 7), Pattern({Byte(0xFE)}, 7)});
    set(kXcpTransportLayerCmd, {0xF2}, kXcpAnswerNone, t1, {});
    set(kXcpUserCmd, {0xF1, 0x00}, kXcpAnswerNone, t1, {});
    set(kXcpDownload, {0xF0, 0x00}, kXcpAnswerPositive, t1, {{Byte(0xFF)}});
}

void CXcpMaster::BuildErrorList(uint8_t command, std::initializer_list<uint8_t> codes)
{
    m_errors[command] = codes;
}

void CXcpMaster::BuildErrorLists()
{
    // Commands without a list here, such as CONNECT and GET_STATUS, keep an empty one, so
    // PlanRecovery gives up with -1 on an error packet for them.
    BuildErrorList(kXcpDisconnect, {0x10, 0x12});
    BuildErrorList(kXcpSynch, {0x00, 0x20});
    BuildErrorList(kXcpGetId, {0x10, 0x20, 0x21, 0x22});
    BuildErrorList(kXcpGetSeed, {0x10, 0x12, 0x20, 0x21, 0x22});
    BuildErrorList(kXcpSetMta, {0x10, 0x12, 0x20, 0x21, 0x22});
    BuildErrorList(kXcpUnlock, {0x10, 0x12, 0x20, 0x21, 0x22, 0x25, 0x29});
    BuildErrorList(kXcpUpload, {0x10, 0x12, 0x20, 0x21, 0x22, 0x24, 0x25});
    BuildErrorList(kXcpBuildChecksum, {0x10, 0x12, 0x20, 0x21, 0x22, 0x24, 0x25});
    BuildErrorList(kXcpTransportLayerCmd, {0x10, 0x12, 0x21, 0x22});
    BuildErrorList(kXcpDownload, {0x10, 0x12, 0x21, 0x22, 0x24, 0x25, 0x23, 0x30});
}

bool CXcpMaster::IsDocumentedError(uint8_t command, uint8_t error) const
{
    const auto& list = m_errors[command];
    return std::find(list.begin(), list.end(), error) != list.end();
}

void CXcpMaster::BuildConnect(CXcpRequest& r, uint8_t mode) const
{
    FromTemplate(r, kXcpConnect);
    r.bytes[1] = mode;
    // A non-zero mode waits for the sixth time-out, by default 200 ms, instead of the template's
    // 50 ms.
    if (mode != 0)
        r.timeoutMs = GetTimeout(6);
}

void CXcpMaster::BuildDisconnect(CXcpRequest& r) const
{
    FromTemplate(r, kXcpDisconnect);
}
void CXcpMaster::BuildGetStatus(CXcpRequest& r) const
{
    FromTemplate(r, kXcpGetStatus);
}
void CXcpMaster::BuildSynch(CXcpRequest& r) const
{
    FromTemplate(r, kXcpSynch);
}
void CXcpMaster::BuildTransportLayerCmd(CXcpRequest& r) const
{
    FromTemplate(r, kXcpTransportLayerCmd);
}

void CXcpMaster::BuildGetId(CXcpRequest& r, uint8_t type) const
{
    FromTemplate(r, kXcpGetId);
    r.bytes[1] = type;
}

void CXcpMaster::BuildGetSeed(CXcpRequest& r, uint8_t mode, uint8_t resource) const
{
    FromTemplate(r, kXcpGetSeed);
    r.bytes[1] = mode;
    // The resource travels only with mode 0; for other modes the template's third byte is cut off,
    // leaving a two-byte request.
    if (mode == 0)
        r.bytes[2] = resource;
    else
        r.bytes.resize(2);
}

void CXcpMaster::BuildUnlock(CXcpRequest& r, const uint8_t* key, size_t count) const
{
    FromTemplate(r, kXcpUnlock);
    // The length byte takes the low 8 bits of count while the whole key is appended, so count must
    // not exceed 255.
    r.bytes[1] = static_cast<uint8_t>(count);
    r.bytes.insert(r.bytes.end(), key, key + count);
}

void CXcpMaster::BuildSetMta(CXcpRequest& r, uint8_t extension, uint32_t address, bool intel) const
{
    FromTemplate(r, kXcpSetMta);
    r.bytes[3] = extension;
    PutMasterU32(r.bytes, 4, address, intel);
}

void CXcpMaster::BuildUpload(CXcpRequest& r, uint16_t byteCount, uint8_t granularity) const
{
    FromTemplate(r, kXcpUpload);
    // The slave counts in elements, not bytes: 6 bytes at granularity 4 are requested as 2
    // elements.
    r.bytes[1] = static_cast<uint8_t>(CeilDiv(granularity, byteCount));
    const size_t g = granularity ? granularity : 1;
    // Data starts one element into the answer, at index g. For 4 bytes at granularity 4 this adds
    // 7 entries to the leading FF: 3 filler bytes and 4 data bytes, 8 in all.
    r.patterns[0].insert(r.patterns[0].end(), byteCount + g - 1, kAny);
}

void CXcpMaster::BuildDownload(CXcpRequest& r, const uint8_t* data, size_t count, uint8_t granularity) const
{
    FromTemplate(r, kXcpDownload);
    r.bytes[1] = static_cast<uint8_t>(CeilDiv(granularity, static_cast<uint32_t>(count)));
    // With 32-bit elements the data starts at the next element boundary.
    if (granularity == 4)
        r.bytes.insert(r.bytes.end(), 2, 0x00);
    r.bytes.insert(r.bytes.end(), data, data + count);
}

void CXcpMaster::BuildBuildChecksum(CXcpRequest& r, uint32_t byteCount, uint8_t granularity, bool intel) const
{
    FromTemplate(r, kXcpBuildChecksum);
    // Rounded up to whole elements, 10 bytes at granularity 4 giving 3; granularity 0 gives 0
    // instead of a division by zero.
    const uint32_t elements = granularity ? (byteCount + granularity - 1u) / granularity : 0;
    PutMasterU32(r.bytes, 4, elements, intel);
}

int32_t CXcpMaster::BuildUserCmd(CXcpRequest& r, uint8_t code, uint8_t parameter, XcpUserCmdResult* result,
                                 const CXcpSlaveInfo& slave) const
{
    FromTemplate(r, kXcpUserCmd);
    // Without a handler the request is left as the bare template and the caller gets -1.
    if (!m_handler)
        return -1;
    return m_handler->Handle(0, code, parameter, &r, nullptr, result, slave);
}

int32_t CXcpMaster::DecodeUserCmd(const std::vector<uint8_t>& a, uint8_t code, uint8_t parameter,
                                  XcpUserCmdResult* result, const CXcpSlaveInfo& slave) const
{
    if (!m_handler)
        return -1;
    return m_handler->Handle(1, code, parameter, nullptr, &a, result, slave);
}

uint32_t CXcpMaster::ReadU32(const std::vector<uint8_t>& a, size_t at, bool intel)
{
    // A short buffer reads as 0, which the caller cannot tell from a stored 0 unless it checks the
    // length itself.
    if (a.size() < at + 4)
        return 0;
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | a[at + (intel ? 3 - i : i)];
    return v;
}

void CXcpMaster::DecodeConnect(const std::vector<uint8_t>& a, CXcpSlaveInfo& s, int32_t transportKind)
{
    if (a.size() < 8)
        return;
    s.calPagAvailable = a[1] & 0x01;
    s.daqAvailable = (a[1] >> 2) & 1;
    s.stimAvailable = (a[1] >> 3) & 1;
    s.pgmAvailable = (a[1] >> 4) & 1;
    // The bit is set for most significant byte first, hence the inversion. This must be known
    // before maxDto is read: 08 00 is 8 in Intel order but 2048 otherwise.
    s.intelByteOrder = (a[2] & 0x01) ? 0 : 1;
    const int ag = (a[2] >> 1) & 0x03;
    // The two-bit code 0, 1 or 2 stands for 1, 2 or 4 bytes per element; code 3 is treated as 1.
    s.addressGranularity = ag == 1 ? 2 : ag == 2 ? 4 : 1;
    s.slaveBlockMode = (a[2] >> 6) & 1;
    s.optionalCommMode = (a[2] >> 7) & 1;
    s.maxCto = a[3];
    s.maxDto = s.intelByteOrder ? (a[4] | (a[5] << 8)) : ((a[4] << 8) | a[5]);
    // For transport kind 1 larger reported sizes are cut to 8, the payload of a classic CAN frame.
    if (transportKind == 1) {
        s.maxCto = std::min(s.maxCto, 8);
        s.maxDto = std::min(s.maxDto, 8);
    }
    s.protocolLayerVersion = a[6];
    s.transportLayerVersion = a[7];
}

void CXcpMaster::DecodeGetStatus(const std::vector<uint8_t>& a, CXcpSlaveInfo& s)
{
    if (a.size() < 6)
        return;
    s.storeCalRequested = a[1] & 1;
    s.storeDaqRequested = (a[1] >> 2) & 1;
    s.clearDaqRequested = (a[1] >> 3) & 1;
    s.daqRunning = (a[1] >> 6) & 1;
    s.resumeMode = (a[1] >> 7) & 1;
    s.calPagProtected = a[2] & 1;
    s.daqProtected = (a[2] >> 2) & 1;
    s.stimProtected = (a[2] >> 3) & 1;
    s.pgmProtected = (a[2] >> 4) & 1;
    s.sessionConfigId = static_cast<uint16_t>((a[4] << 8) | a[5]);
}

void CXcpMaster::DecodeUpload(const std::vector<uint8_t>& a, uint16_t byteCount, size_t firstData,
                              std::deque<uint8_t>& out)
{
    // The result has the requested length even when the answer is shorter; the loop stops at the
    // answer's end and leaves the remaining positions alone.
    out.resize(byteCount);
    for (size_t i = 0; i < byteCount && firstData + i < a.size(); ++i)
        out[i] = a[firstData + i];
}

void CXcpMaster::DecodeBuildChecksum(const std::vector<uint8_t>& a, uint8_t& type, uint32_t& checksum)
{
    if (a.size() < 8)
        return;
    type = a[1];
    checksum = ReadU32(a, 4, true);
}

void CXcpMaster::DecodeGetId(const std::vector<uint8_t>& a, bool intel, uint8_t& mode, uint32_t& length,
                             std::vector<uint8_t>& identification)
{
    if (a.size() < 8)
        return;
    mode = a[1];
    length = ReadU32(a, 4, intel);
    // Only mode 1 carries the identification in the answer itself; for other modes the vector is
    // not touched. The copy is bounded by the bytes present, the reported length and
    // kXcpMaxIdLength.
    if (mode == 1) {
        const size_t take = std::min<size_t>(a.size() - 8, std::min<uint32_t>(length, kXcpMaxIdLength));
        identification.assign(a.begin() + 8, a.begin() + 8 + static_cast<std::ptrdiff_t>(take));
    }
}

size_t CXcpMaster::DecodeGetSeed(const std::vector<uint8_t>& a, uint8_t& remaining, std::vector<uint8_t>& seed)
{
    if (a.size() < 2) {
        remaining = 0;
        seed.clear();
        return 0;
    }
    remaining = a[1];
    seed.assign(a.begin() + 2, a.end());
    return seed.size();
}

uint16_t CXcpMaster::MaxPayload(uint8_t code, const CXcpSlaveInfo& slave)
{
    // Counts below the packet overhead give 0, so the transfer loops refuse
    // to build a request longer than one frame. Results are whole elements.
    const int p = slave.maxDto & 0xFFFF;
    const int g = slave.addressGranularity ? slave.addressGranularity : 1;
    // The overhead may exceed the frame: a download with p = 1 and g = 1 gives -1, returned as 0.
    // For p = 8 and g = 1, a download carries 6 bytes and an upload 7; for g = 4 both carry 4.
    auto clamp = [](int v) { return static_cast<uint16_t>(v > 0 ? v : 0); };
    switch (code) {
    case kXcpDownload:
        return clamp(g == 4 ? (p - 4) / 4 * 4 : (p - 2) / g * g);
    case kXcpUpload:
        return clamp((p - g) / g * g);
    case kXcpUnlock:
        return clamp(p - 2);
    case kXcpGetSeed:
        return clamp(p - 3);
    default:
        return 0xFFFF;
    }
}

uint16_t CXcpMaster::CeilDiv(uint16_t granularity, uint32_t byteCount)
{
    if (granularity == 0)
        return 0;
    return static_cast<uint16_t>((byteCount + granularity - 1u) / granularity);
}

void CXcpMaster::SwapBytes(uint32_t& v)
{
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void CXcpMaster::UpdateMta(const CXcpRequest& r, const std::vector<uint8_t>& answer) const
{
    if (!m_slave || r.bytes.empty())
        return;
    CXcpSlaveInfo& s = *m_slave;
    switch (r.bytes[0]) {
    case kXcpSetMta:
        if (r.bytes.size() >= 8) {
            s.mtaExtension = r.bytes[3];
            // The address is read back in the slave's byte order, so the request must have been
            // built with that same order.
            s.mtaAddress = ReadU32(r.bytes, 4, s.intelByteOrder != 0);
            s.mtaKnown = 1;
        }
        break;
    case kXcpUpload:
    case kXcpDownload:
        if (r.bytes.size() >= 2) {
            const uint32_t old = s.mtaAddress;
            // The slave moves its pointer by the number of elements transferred, which is the
            // request's count byte. A sum below the old value means the 32-bit address wrapped,
            // and the carry goes into the extension.
            s.mtaAddress += r.bytes[1];
            if (s.mtaAddress < old)
                ++s.mtaExtension;
        }
        break;
    case kXcpGetId:
        // In mode 0 the slave points its MTA at the identification, so the tracked address no
        // longer holds until the next SET_MTA.
        if (answer.size() >= 2 && answer[1] == 0)
            s.mtaKnown = 0;
        break;
    default:
        break;
    }
}

// Lengthens the first pattern by the reported identification length, so that MatchResponse accepts
// the answer only when all of it is there. A length of 20 turns the template's 8 entries into 28.
void CXcpMaster::ExtendGetIdPattern(CXcpRequest& r, const std::vector<uint8_t>& answer) const
{
    if (r.bytes.empty() || r.bytes[0] != kXcpGetId || answer.size() <= 7 || answer[0] != 0xFF || answer[1] != 1 ||
        r.patterns.empty())
        return;
    const bool intel = m_slave ? m_slave->intelByteOrder != 0 : true;
    const uint32_t length = ReadU32(answer, 4, intel);
    // Bounded: a longer identification cannot be in one CAN answer anyway,
    // and any entries beyond the answer make it fail the check.
    r.patterns[0].insert(r.patterns[0].end(), std::min(length, kXcpMaxIdLength + 1), kAny);
}

// 1 means no error packet, 0 the acknowledgement of SYNCH (FE 00), and -1 another error, including
// an FE without a code.
int32_t CXcpMaster::ClassifyErrorPacket(const std::vector<uint8_t>& answer)
{
    if (answer.empty() || answer[0] != 0xFE)
        return 1;
    if (answer.size() >= 2 && answer[1] == kXcpErrCmdSynch)
        return 0;
    return -1;
}

uint8_t CXcpMaster::ErrorCodeOf(const std::vector<uint8_t>& answer)
{
    return answer.size() >= 2 ? answer[1] : 0xFF;
}

// Returns 1 for an accepted answer, 0 for a fitting answer outside the positive modes, such as FE
// 00 to SYNCH, -2 for an error packet, -1 for no or an unknown answer, and -4 when the status flag
// is set.
int32_t CXcpMaster::MatchResponse(const std::vector<uint8_t>& answer, const CXcpRequest& r, uint32_t statusFlags) const
{
    if (statusFlags & 1u)
        return -4;
    if (r.answerMode != kXcpAnswerNone && answer.empty())
        return -1;
    for (size_t i = 0; i < r.patterns.size(); ++i) {
        if (!Fits(r.patterns[i], answer))
            continue;
        if (r.answerMode == kXcpAnswerPositive || r.answerMode == kXcpAnswerWithError)
            return i == 0 ? 1 : -2;
        return ClassifyErrorPacket(answer) == -1 ? -2 : 0;
    }
    // Reached with an empty answer only in mode kXcpAnswerNone, where silence is success.
    if (answer.empty())
        return 1;
    if (ClassifyErrorPacket(answer) == -1)
        return -2;
    return -1;
}

void CXcpMaster::PlanRecovery(const CXcpRequest& r, const std::vector<uint8_t>& answer, XcpRecoveryPlan& plan,
                              bool noAnswer) const
{
    // The plan is emptied before r and answer are read, so neither may be part of the plan passed
    // in.
    plan = XcpRecoveryPlan{};
    const uint8_t code = r.bytes.empty() ? 0 : r.bytes[0];
    if (noAnswer) {
        CXcpRequest synch;
        BuildSynch(synch);
        plan.repeatCount = 2;
        if (code == kXcpConnect) {
            // CONNECT is repeated by itself, without a SYNCH before it, and repeatCount 0 gives it
            // ten tries.
            plan.queue = {r};
            plan.repeatCount = 0;
            plan.wait = r.bytes.size() >= 2 && r.bytes[1] == 1;
        } else if (code == kXcpUpload || code == kXcpDownload || code == kXcpBuildChecksum) {
            // The slave's MTA is set back to the failed transfer; without a known
            // MTA (after GET_ID moved it) there is nothing sound to set it to.
            if (!m_slave || !m_slave->mtaKnown) {
                plan.result = -1;
                return;
            }
            CXcpRequest setMta;
            BuildSetMta(setMta, m_slave->mtaExtension, m_slave->mtaAddress, m_slave->intelByteOrder != 0);
            plan.queue = {synch, setMta, r};
        } else {
            // SYNCH goes before the repeated request so that both sides agree again on where the
            // exchange stands.
            plan.queue = {synch, r};
        }
        return;
    }
    if (answer.size() < 2) {
        plan.result = -3;
        return;
    }
    const uint8_t error = answer[1];
    if (!IsDocumentedError(code, error)) {
        plan.result = -1;
        return;
    }
    // A busy slave has not carried out the command, so the same request is queued again, with a
    // pause before each try.
    if (error == kXcpErrCmdBusy || error == kXcpErrPgmActive) {
        plan.queue = {r};
        plan.repeatCount = 0;
        plan.wait = true;
    } else {
        plan.repeatCount = -1;
    }
}
