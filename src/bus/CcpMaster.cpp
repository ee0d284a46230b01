/*
 * Builds eight-byte command frames in g_CroBuffer and runs each command as one exchange: the
 * method fills the buffer, Command passes it to WaitForAnswer, and that flushes, sends, waits and
 * judges the answer. Larger transfers are loops of such exchanges. Upload, Download and
 * BuildChecksum work at the module's memory pointer, so SetMta has to come first; m_mta follows
 * that pointer here as long as m_mtaKnown holds. The buffer, the answer deadline and the connected
 * flag are shared by all masters, so two exchanges must not overlap.
 */
#include "bus/CcpMaster.h"

#include <algorithm>
#include <cstring>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "model/GlobalSettings.h"
#include "platform/Clock.h"
#include "protocol/Crc16.h"

// SendCro sends all eight bytes, so bytes a command does not set go out with what an earlier
// command left there.
uint8_t g_CroBuffer[8] = {};
// Set only by an answered CONNECT. Silence, a missing back-end or a DISCONNECT clears it; an error
// code or a wrong counter does not, since the station did answer.
int32_t g_CcpConnected = 0;

namespace {

// 64-bit monotonic milliseconds: no wrap after 49.7 days.
uint64_t g_answerDeadline = 0;
uint32_t g_lastTimeout = 0;

// A command return message: a standard data frame on DTO_ID whose first byte
// is 0xFF. A 29-bit frame of the same number or a remote frame is none, on
// every back-end alike.
bool IsReturnMessage(const CCanFrame& frame)
{
    return frame.id == g_GlobalSettings.dtoId && !(frame.flags & kCanFlagRemote) && frame.data[0] == 0xFF;
}

} // namespace

uint32_t CCcpMaster::AnswerTimeLeft()
{
    const uint64_t now = platform::NowMs();
    // The comparison comes first because the difference is unsigned: with the deadline at 1500, a
    // clock of 1200 gives 300, but 1600 would give a huge number instead of 0.
    return g_answerDeadline > now ? static_cast<uint32_t>(std::min<uint64_t>(g_answerDeadline - now, UINT32_MAX)) : 0;
}

namespace {

// Low byte first unless swapped: 0x1234 becomes 34 12, and with swap 12 34.
void PutWord16(uint8_t* at, uint16_t value, bool swap)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    if (swap)
        SwapBytes(at, 2);
}

void PutWord32(uint8_t* at, uint32_t value, bool swap)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    if (swap)
        SwapBytes(at, 4);
}

// Only the station number depends on the CCP version. With MOTOROLA set and version 201, station
// 0x0102 still goes out as 02 01, while addresses and block sizes go out high byte first.
bool SwapStation()
{
    return g_GlobalSettings.motorola != 0 && g_GlobalSettings.ccpVersion < 201;
}

} // namespace

CCcpMaster::CCcpMaster() = default;

CCcpMaster::~CCcpMaster()
{
    m_valueHistory.clear();
    m_timeHistory.clear();
}

void CCcpMaster::SetAnswerTimeout(uint32_t timeoutMs)
{
    g_lastTimeout = timeoutMs;
    // The deadline belongs to the program, not to one master: any call moves it for whoever is
    // waiting.
    g_answerDeadline = platform::NowMs() + timeoutMs;
}

bool CCcpMaster::AnswerTimedOut()
{
    // At the exact millisecond of the deadline this is still false, although AnswerTimeLeft
    // already returns 0.
    return g_answerDeadline < platform::NowMs();
}

int32_t CCcpMaster::SendCro()
{
    return CanTransmit(g_GlobalSettings.croId, 0, 8, g_CroBuffer);
}

// Neither flushes the queue nor waits for an answer. The log line shows all eight data bytes, also
// those beyond the length that is sent.
int32_t CCcpMaster::SendFrame(const CanTxMessage& message)
{
    if (message.length > 8)
        return 0;
    const int32_t sent = CanTransmit(message.id, message.flags, message.length, message.data);
    const uint8_t* d = message.data;
    WriteCanLog("%s: ID %X, DLC %u, %02X %02X %02X %02X %02X %02X %02X %02X\n",
                sent ? "Frame gesendet" : "Fehler beim Senden", static_cast<unsigned>(message.id),
                static_cast<unsigned>(message.length), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    return sent;
}

int32_t CCcpMaster::WaitForAnswer(CCanFrame& answer, uint32_t timeoutMs, bool log)
{
    // A time-out of 0 would wait for ever on a silent station.
    SetAnswerTimeout(timeoutMs == 0 ? kCcpCommandTimeoutMs : timeoutMs);
    // Cleared before the early returns, so that LastAnswerCame does not report the answer to an
    // earlier command when this one is never sent.
    m_lastAnswerCame = false;
    CCanBackend* backend = ActiveCanBackendObject();
    if (!backend) {
        // Nothing is sent, so nothing can have answered.
        g_CcpConnected = 0;
        return g_CanHardwarePresent ? kCcpNoAnswer : kCcpNoBackend;
    }
    // The queue is emptied before sending, on every back-end: a late answer to
    // an earlier command is dropped, a fast answer to this one is kept.
    if (!backend->FlushReceiveQueue())
        return kCcpSendFailed;
    if (!SendCro()) {
        if (log)
            WriteCanLog("Fehler beim Senden");
        return kCcpSendFailed;
    }
    // The deadline is already running here: of a 50 ms time-out, at most about 45 ms remain for
    // the receive call.
    platform::SleepMs(5);

    const int32_t result = backend->ReceiveAnswer(g_GlobalSettings.dtoId, IsReturnMessage, answer);
    m_lastAnswerCame = result == 0;
    if (result != 0) {
        g_CcpConnected = 0;
        if (log)
            WriteCanLog("%s", backend->NoAnswerText());
        return result;
    }
    // Each command built here puts 0 in its counter byte, so an answer that belongs to it must
    // echo 0.
    if (answer.data[2] != 0) {
        if (log)
            WriteCanLog("Bad ctr received\n");
        return kCcpBadAnswer;
    }
    // The module's own error code becomes the result, so callers have to compare with 0 and not
    // test for a negative value.
    const uint8_t error = answer.data[1];
    if (error != 0) {
        if (log)
            WriteCanLog("Fehlermeldung vom Steuerger\xE4t!\n%s!\n(%s,%02XH)", CcpErrorText(error),
                        CcpCommandName(g_CroBuffer[0]), error);
        return error;
    }
    return 0;
}

bool CCcpMaster::AnotherAnswerWaits()
{
    // Both modules answer at once: the second answer is there as soon as
    // the first one is.
    CCanBackend* backend = ActiveCanBackendObject();
    if (!backend || !m_lastAnswerCame)
        return false;
    // Replaces the deadline of the last command. The frame found is taken from the queue and
    // dropped; call this before the next command, whose flush would discard a waiting second
    // answer.
    SetAnswerTimeout(1);
    CCanFrame frame;
    return backend->ReceiveAnswer(g_GlobalSettings.dtoId, IsReturnMessage, frame) == 0;
}

int32_t CCcpMaster::Command(uint32_t timeoutMs, bool log, CCanFrame* answer)
{
    CCanFrame local;
    return WaitForAnswer(answer ? *answer : local, timeoutMs, log);
}

int32_t CCcpMaster::Connect(uint16_t station, int32_t timeoutMs)
{
    g_CroBuffer[0] = CCP_CONNECT;
    g_CroBuffer[1] = 0;
    PutWord16(&g_CroBuffer[2], station, SwapStation());
    // Checked before the cast: -1 would otherwise become a wait of 4294967295 ms.
    const uint32_t timeout = timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : kCcpCommandTimeoutMs;
    // A pointer known from an earlier session says nothing about this one, so uploads stay
    // unverified until the next SetMta for MTA 0.
    m_mtaKnown = false;
    if (Command(timeout, false) != 0)
        return 0;
    g_CcpConnected = 1;
    // Kept after a disconnect and after a later CONNECT that fails.
    m_connectedStation = station;
    return 1;
}

int32_t CCcpMaster::SendDisconnect(uint16_t station, uint8_t temporary)
{
    g_CroBuffer[0] = CCP_DISCONNECT;
    g_CroBuffer[1] = 0;
    // 0 asks for a temporary disconnect, 1 ends the session. The station follows at byte 4, not at
    // byte 2 as in CONNECT.
    g_CroBuffer[2] = temporary ? 0 : 1;
    g_CroBuffer[3] = 0;
    PutWord16(&g_CroBuffer[4], station, SwapStation());
    g_CroBuffer[6] = 0;
    g_CroBuffer[7] = 0;
    const int32_t result = Command(kCcpCommandTimeoutMs, false);
    // Cleared whatever the answer was; callers learn of a failure only from the result.
    g_CcpConnected = 0;
    return result;
}

int32_t CCcpMaster::Disconnect(uint8_t temporary)
{
    return SendDisconnect(g_GlobalSettings.slaveAddr, temporary);
}

int32_t CCcpMaster::DisconnectStation(uint16_t station, uint8_t temporary)
{
    SendDisconnect(station, temporary);
    return 1;
}

int32_t CCcpMaster::SetMta(uint8_t mta, uint8_t extension, uint32_t address)
{
    g_CroBuffer[0] = CCP_SET_MTA;
    g_CroBuffer[1] = 0;
    g_CroBuffer[2] = mta;
    g_CroBuffer[3] = extension;
    PutWord32(&g_CroBuffer[4], address, g_GlobalSettings.motorola != 0);
    const bool set = Command(kCcpCommandTimeoutMs, true) == 0;
    // Only an acknowledged MTA 0 counts as known. Setting another MTA also drops that knowledge,
    // and the next Upload then runs without the checksum comparison.
    m_mtaKnown = set && mta == 0;
    m_mtaExtension = extension;
    m_mta = address;
    return set ? 1 : 0;
}

int32_t CCcpMaster::UploadPieces(uint32_t count, uint8_t* destination)
{
    uint32_t done = 0;
    while (done < count) {
        // Three of the eight answer bytes are header, which leaves five for data: 12 bytes arrive
        // as 5, 5 and 2. A count of 0 sends nothing and succeeds.
        const uint8_t size = static_cast<uint8_t>(std::min<uint32_t>(5, count - done));
        g_CroBuffer[0] = CCP_UPLOAD;
        g_CroBuffer[1] = 0;
        g_CroBuffer[2] = size;
        CCanFrame answer;
        // A short answer must not turn stale bytes into module data.
        if (Command(kCcpCommandTimeoutMs, true, &answer) != 0 || answer.length < 3 + size) {
            // After a failed piece it is open whether the module moved its pointer, so the tracked
            // address can no longer be relied on.
            m_mtaKnown = false;
            return 0;
        }
        std::memcpy(destination + done, &answer.data[3], size);
        done += size;
        // Follows the module's own advance, so a further Upload without a new SetMta still knows
        // its start address.
        m_mta += size;
    }
    return 1;
}

int32_t CCcpMaster::UploadVerified(uint32_t count, uint8_t* destination)
{
    // Copied because the upload and each SetMta change the members. For 12 bytes from 0x1000 the
    // pointer stands at 0x100C after reading, goes back to 0x1000 for the checksum and ends at
    // 0x100C again.
    const uint32_t start = m_mta;
    const uint8_t extension = m_mtaExtension;
    // The first pass relies on the pointer already standing at the start; the second has to set it
    // again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if ((attempt > 0 && SetMta(0, extension, start) != 1) || UploadPieces(count, destination) != 1)
            return 0;
        uint32_t checksum = 0;
        if (SetMta(0, extension, start) != 1 || BuildChecksum(count, &checksum) != 1)
            return 0;
        if (checksum == Crc16Continue(destination, count, kCrc16Start))
            return SetMta(0, extension, start + count); // where a plain upload leaves the MTA
        WriteCanLog("Upload passt nicht zur Pr\xFC"
                    "fsumme des Moduls (Adresse %X, %u Bytes)\n",
                    static_cast<unsigned>(start), static_cast<unsigned>(count));
    }
    // Reached only after two mismatches. A command that fails returns earlier and leaves this
    // record alone.
    m_uploadGarbled = true;
    return 0;
}

int32_t CCcpMaster::Upload(uint32_t count, uint8_t* destination)
{
    if (count > 0 && !destination)
        return 0;
    // The module's checksum covers at most 64 KiB from a known address.
    if (m_verifyUploads && m_mtaKnown && count > 0 && count <= 0xFFFF)
        return UploadVerified(count, destination);
    // Also the way for a count of 0, for more than 65535 bytes and for an unknown start address,
    // even while verifying is on.
    return UploadPieces(count, destination);
}

bool CCcpMaster::SetVerifiedUploads(bool on)
{
    const bool previous = m_verifyUploads;
    m_verifyUploads = on;
    // Only the change from off to on clears the record, so a nested caller that finds verifying on
    // keeps what was noted before. Turning it off leaves the record readable.
    if (on && !previous)
        m_uploadGarbled = false;
    return previous;
}

int32_t CCcpMaster::Download(uint32_t count, const uint8_t* source)
{
    if (count > 0 && !source)
        return 0;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t rest = count - done;
        g_CroBuffer[1] = 0;
        // DNLOAD_6 has no size byte and so carries six bytes; the remainder of up to five goes
        // with DNLOAD, which names its size. 14 bytes go out as 6, 6 and 2.
        if (rest >= 6) {
            g_CroBuffer[0] = CCP_DNLOAD_6;
            std::memcpy(&g_CroBuffer[2], source + done, 6);
            done += 6;
        } else {
            g_CroBuffer[0] = CCP_DNLOAD;
            g_CroBuffer[2] = static_cast<uint8_t>(rest);
            std::memcpy(&g_CroBuffer[3], source + done, rest);
            done += rest;
        }
        if (Command(kCcpCommandTimeoutMs, true) != 0) {
            m_mtaKnown = false;
            return 0;
        }
    }
    // Added once at the end: a failed piece has already marked the address as unknown.
    m_mta += count;
    return 1;
}

int32_t CCcpMaster::ExchangeId(char* buffer, uint32_t size, uint8_t* availability, uint8_t* protection,
                               uint32_t* length)
{
    if (!buffer || size == 0)
        return 0;
    std::memset(buffer, 0, size);
    if (length)
        *length = 0;
    g_CroBuffer[0] = CCP_EXCHANGE_ID;
    g_CroBuffer[1] = 0;
    g_CroBuffer[2] = 0;
    CCanFrame answer;
    if (Command(kCcpCommandTimeoutMs, true, &answer) != 0 || answer.length < 7)
        return 0;
    const uint32_t announced = answer.data[3];
    // Equality is refused too, because the terminating NUL needs one byte more than the announced
    // length.
    if (announced >= size)
        return 0;
    if (availability)
        *availability = answer.data[5];
    if (protection)
        *protection = answer.data[6];
    if (length)
        *length = announced;
    // The module moved its MTA to the identification itself.
    m_mtaKnown = false;
    // With the address unknown this read is not compared with a checksum, so a caller that depends
    // on the text has to confirm it. The length is already stored if the read fails.
    if (!Upload(announced, reinterpret_cast<uint8_t*>(buffer)))
        return 0;
    buffer[announced] = '\0';
    return 1;
}

// The module sums from its MTA 0, so SetMta must have put that at the start of the block, also
// after an upload has moved it.
int32_t CCcpMaster::BuildChecksum(uint32_t blockSize, uint32_t* checksum)
{
    g_CroBuffer[0] = CCP_BUILD_CHKSUM;
    g_CroBuffer[1] = 0;
    PutWord32(&g_CroBuffer[2], blockSize, g_GlobalSettings.motorola != 0);
    CCanFrame answer;
    if (Command(kCcpCommandTimeoutMs, true, &answer) != 0)
        return 0;
    const uint8_t* d = answer.data;
    // A cut answer holds no checksum: its missing bytes are not the module's.
    if (answer.length < 4 + (d[3] == 1 ? 1 : d[3] == 2 ? 2 : 4))
        return 0;
    const bool swap = g_GlobalSettings.motorola != 0;
    uint32_t value = 0;
    // Byte 3 gives the checksum's size; anything but 1 or 2 is taken as four bytes. With size 2,
    // bytes 12 34 give 0x1234 when swapped and 0x3412 when not.
    if (d[3] == 1) {
        value = d[4];
    } else if (d[3] == 2) {
        uint8_t bytes[2] = {d[4], d[5]};
        if (swap)
            SwapBytes(bytes, 2);
        value = static_cast<uint32_t>(bytes[0] | (bytes[1] << 8));
    } else {
        uint8_t bytes[4] = {d[4], d[5], d[6], d[7]};
        if (swap)
            SwapBytes(bytes, 4);
        value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    }
    if (checksum)
        *checksum = value;
    return 1;
}

// Returns a literal for every code, so the log call can print the result unchecked.
const char* CcpErrorText(uint8_t code)
{
    switch (code) {
    case 0x01:
        return "DAQ Overload";
    case 0x10:
        return "CMD Busy";
    case 0x11:
        return "DAQ Busy";
    case 0x12:
        return "Internal Timeout";
    case 0x18:
        return "Key Request";
    case 0x20:
        return "Cold Start Request";
    case 0x30:
        return "Unknown Command";
    case 0x31:
        return "Command Syntax";
    case 0x32:
        return "Parameter out of Range";
    case 0x33:
        return "No Access";
    case 0x36:
        return "Resource not available";
    default:
        return "Unknown CCP Errorcode";
    }
}

// Knows more commands than this master sends; WaitForAnswer looks up the first byte of
// g_CroBuffer, which still holds the refused command.
const char* CcpCommandName(uint8_t code)
{
    switch (code) {
    case 0x01:
        return "CONNECT";
    case 0x02:
        return "SET_MTA";
    case 0x03:
        return "DNLOAD";
    case 0x04:
        return "UPLOAD";
    case 0x05:
        return "TEST";
    case 0x06:
        return "START_STOP";
    case 0x07:
        return "DISCONNECT";
    case 0x08:
        return "START_STOP_ALL";
    case 0x09:
        return "GET_ACTIVE_CAL_PAGE";
    case 0x0C:
        return "SET_S_STATUS";
    case 0x0D:
        return "GET_S_STATUS";
    case 0x0E:
        return "BUILD_CHECKSUM";
    case 0x0F:
        return "SHORT_UPLOAD";
    case 0x10:
        return "CLEAR_MEMEORY";
    case 0x11:
        return "SELECT_CAL_PAGE";
    case 0x12:
        return "GET_SEED";
    case 0x13:
        return "UNLOCK";
    case 0x14:
        return "GET_DAQ_SIZE";
    case 0x15:
        return "SET_DAQ_PTR";
    case 0x16:
        return "WRITE_DAQ";
    case 0x17:
        return "EXCHANGE_ID";
    case 0x18:
        return "PROGRAM";
    case 0x19:
        return "MOVE_MEMORY";
    case 0x1B:
        return "GET_CCP_VERSION";
    case 0x22:
        return "PROGRAM6";
    case 0x23:
        return "DNLOAD6";
    default:
        return "Unknown CCP Command";
    }
}

// Swapping twice restores the value, so the same function serves numbers being sent and checksums
// being received.
void SwapBytes(void* data, int size)
{
    if (!data || (size != 2 && size != 4))
        return;
    auto* bytes = static_cast<uint8_t*>(data);
    std::reverse(bytes, bytes + size);
}
