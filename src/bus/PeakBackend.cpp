/*
 * Drives a PEAK CAN adapter through a registered client that is connected to a named net. Open
 * finds or registers the net, then registers and connects the client; Transmit and the receive
 * methods work on the resulting client and net handles, which Close gives back. For a measurement,
 * BeginReceiving swaps the client for one that hears the channel identifiers, ReceivePass is then
 * called repeatedly, and EndReceiving swaps back to the CCP answer identifier. Because both swaps
 * replace the handles, they must not be kept elsewhere.
 */
#include "bus/PeakBackend.h"

#include <algorithm>
#include <cstring>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "bus/CcpMaster.h"
#include "platform/Clock.h"

using namespace candrv;

constinit CPeakBackend g_Peak;

namespace {

constexpr const char* kPeakNet = "KorVin";
constexpr const char* kPeakClient = "Korvin_Peak_Konfiguration";
// Bounds one ReceivePass, so that the receive thread gets back to its run flag even on a busy bus.
// With 40 frames waiting, one pass reads 32 and the next one the remaining 8.
constexpr int kReadsPerPass = 32;

CanWireFrame WireFrame(const TPCANMsg& msg, uint32_t time)
{
    return ReceivedWireFrame(msg.ID, msg.MSGTYPE & MSGTYPE_EXTENDED, msg.MSGTYPE & MSGTYPE_RTR, false, false, msg.LEN,
                             msg.DATA, time);
}

// Always returns false, so a caller can log and fail in one return statement.
bool PeakFailed(const char* line, PeakStatus status)
{
    WriteCanLog("%s", line);
    WriteCanLog("ERROR: Peak: %d!\n", static_cast<int>(status));
    return false;
}

} // namespace

int32_t CPeakBackend::Open(const CanBackendSettings& settings)
{
    // Cleared first and set again only at the very end, so every early return leaves the back-end
    // marked as not ready.
    ReadyFlag() = 0;
    uint16_t btr = 0x001C; // 500 kbit/s
    switch (settings.peakBaudrate) {
    case 1:
        btr = 0x031C;
        break; // 125 kbit/s
    case 2:
        btr = 0x011C;
        break; // 250 kbit/s
    case 4:
        btr = 0x0014;
        break; // 1 Mbit/s
    default:
        break;
    }
    bool found = false;
    for (uint32_t number = 1; number <= 32 && !found; ++number) {
        char name[kPeakNetNameSize] = {};
        const PeakStatus status = CAN_GetNetName(number, name, sizeof name);
        // CAN_ERR_ILLNET only means that this number names no net, so the search goes on; any
        // other error ends Open.
        if (status != CAN_ERR_OK && status != CAN_ERR_ILLNET) {
            WriteCanLog("ERROR: Peak: CAN_GetNetName failed\n");
            return static_cast<int32_t>(status);
        }
        found = status == CAN_ERR_OK && std::strcmp(name, kPeakNet) == 0;
    }
    PeakStatus status = CAN_ERR_OK;
    // The bit rate chosen above is used only here. When a net of this name already exists, it is
    // joined as it is and btr has no effect.
    if (!found) {
        status = CAN_RegisterNet(10, kPeakNet, static_cast<uint32_t>(settings.peakHardwareHandle), btr);
        if (status != CAN_ERR_OK) {
            WriteCanLog("ERROR: Peak: CAN_RegisterNet failed\n");
            return static_cast<int32_t>(status);
        }
    }
    // The new handles stay in locals until every step has succeeded. Each failing step undoes the
    // earlier client steps in reverse order, so the members never hold a handle that was given
    // back here.
    uint8_t newClient = 0;
    status = CAN_RegisterClient(kPeakClient, 10, &newClient);
    if (status != CAN_ERR_OK) {
        WriteCanLog("ERROR: Peak: ClientRegistration failed\n");
        return static_cast<int32_t>(status);
    }
    uint8_t newNet = 0;
    status = CAN_ConnectToNet(newClient, kPeakNet, &newNet);
    if (status != CAN_ERR_OK) {
        WriteCanLog("ERROR: Peak: ConnectToNet failed\n");
        CAN_RemoveClient(newClient);
        return static_cast<int32_t>(status);
    }
    // The client hears only registered identifiers; without this one the CCP answers would not
    // reach ReceiveAnswer.
    status = CAN_RegisterMsg(newClient, newNet, settings.dtoId);
    if (status != CAN_ERR_OK) {
        WriteCanLog("ERROR: Peak: RegisterMsg failed\n");
        CAN_DisconnectFromNet(newClient, newNet);
        CAN_RemoveClient(newClient);
        return static_cast<int32_t>(status);
    }
    client = newClient;
    net = newNet;
    ReadyFlag() = 1;
    return 0;
}

void CPeakBackend::Close()
{
    // A client of 0 means nothing is registered, which makes a second Close do nothing. The net is
    // left before its client is removed.
    if (client != 0) {
        if (net != 0)
            CAN_DisconnectFromNet(client, net);
        CAN_RemoveClient(client);
        client = 0;
        net = 0;
    }
}

int32_t CPeakBackend::SetBitrate(uint32_t)
{
    return 0xFF;
}

bool CPeakBackend::Transmit(const CanWireFrame& frame)
{
    // PEAK sends data and remote frames only.
    if (frame.wakeup || frame.errorFrame)
        return false;
    uint32_t time = 0;
    CAN_GetSystemTime(&time);
    sendMsg.ID = frame.id;
    sendMsg.MSGTYPE =
        static_cast<uint8_t>((frame.extended ? MSGTYPE_EXTENDED : MSGTYPE_STANDARD) | (frame.remote ? MSGTYPE_RTR : 0));
    sendMsg.LEN = frame.length;
    // All 8 bytes are copied whatever the length; LEN tells how many of them count.
    std::memcpy(sendMsg.DATA, frame.data, 8);
    return CAN_Write(client, net, &sendMsg, time) == CAN_ERR_OK;
}

bool CPeakBackend::FlushReceiveQueue()
{
    return CAN_ResetClient(client) == CAN_ERR_OK;
}

int32_t CPeakBackend::ReceiveAnswer(uint32_t, const std::function<bool(const CCanFrame&)>& isAnswer, CCanFrame& answer)
{
    for (;;) {
        TPCANMsg msg;
        uint8_t type = 0;
        uint32_t time = 0;
        const PeakStatus status = CAN_Read(client, &msg, &type, &time);
        if (status == CAN_ERR_QRCVEMPTY) {
            // The time limit is looked at only when the queue is empty, so an answer already
            // queued is still taken after the limit has passed.
            if (CCcpMaster::AnswerTimedOut())
                return kCcpBadAnswer;
            platform::SleepMs(1); // poll through the platform clock
            continue;
        }
        if (status != CAN_ERR_OK)
            return kCcpNoAnswer;
        // Each frame read overwrites the output, so after a failure it may hold a frame that
        // isAnswer turned down.
        answer = FromWireFrame(WireFrame(msg, time));
        if (isAnswer(answer))
            return 0;
    }
}

// Registers the client anew for `ids`. The first two steps may fail when the
// client is already gone; `tolerant` goes on then, so that a restore always
// ends with a registered client.
bool CPeakBackend::Reregister(const std::vector<uint32_t>& ids, bool tolerant)
{
    PeakStatus s = CAN_DisconnectFromNet(client, net);
    // The comma expression logs the failure first and then yields !tolerant: a strict call returns
    // false here, a tolerant one carries on with the next step.
    if (s != CAN_ERR_OK && (PeakFailed("ERROR: Peak: CAN_DisconnectFromNet failed\n", s), !tolerant))
        return false;
    // Each handle is zeroed as soon as its step is done and set again once its successor exists.
    // If a later step fails, Close then releases just what is still held.
    net = 0;
    s = CAN_RemoveClient(client);
    if (s != CAN_ERR_OK && (PeakFailed("ERROR: Peak: CAN_RemoveClient failed\n", s), !tolerant))
        return false;
    client = 0;
    uint8_t newClient = 0;
    if ((s = CAN_RegisterClient(kPeakClient, 10, &newClient)) != CAN_ERR_OK)
        return PeakFailed("ERROR: Peak: CAN_RegisterClient failed\n", s);
    client = newClient;
    uint8_t newNet = 0;
    if ((s = CAN_ConnectToNet(newClient, kPeakNet, &newNet)) != CAN_ERR_OK)
        return PeakFailed("ERROR: Peak: CAN_ConnectToNet failed\n", s);
    net = newNet;
    for (uint32_t id : ids) {
        if ((s = CAN_RegisterMsg(newClient, newNet, id)) != CAN_ERR_OK)
            return PeakFailed("ERROR: Peak: CAN_RegisterMsg failed\n", s);
    }
    // Starts the new client with an empty receive queue.
    CAN_ResetClient(newClient);
    return true;
}

bool CPeakBackend::BeginReceiving(const std::vector<uint32_t>& ids)
{
    // The PEAK record registers 11-bit identifiers only: a 29-bit one can
    // never arrive, and registering it would fail the whole measurement.
    m_receiving.clear();
    for (uint32_t id : ids) {
        if (!(id & kCanExtendedId))
            m_receiving.push_back(id);
    }
    // Strict, so a failure at any step is reported. The receive thread then skips its loop but
    // still calls EndReceiving, which restores the client.
    return Reregister(m_receiving, false);
}

void CPeakBackend::EndReceiving(uint32_t answerId)
{
    // On every way out: the client hears the CCP answers again.
    Reregister({answerId}, true);
    m_receiving.clear();
}

bool CPeakBackend::ReceivePass(const std::function<void(const CCanFrame&)>& take)
{
    // Waiting before the reads keeps the receive thread from spinning when the queue is empty.
    platform::SleepMs(1);
    for (int i = 0; i < kReadsPerPass; ++i) {
        TPCANMsg msg;
        uint8_t type = 0;
        uint32_t time = 0;
        // An empty queue and a read error both just end the pass. The result is true either way,
        // so this back-end never stops the measurement by itself.
        if (CAN_Read(client, &msg, &type, &time) != CAN_ERR_OK)
            return true;
        const CCanFrame frame = FromWireFrame(WireFrame(msg, time));
        // Only what was registered for the measurement.
        if (std::find(m_receiving.begin(), m_receiving.end(), frame.id) != m_receiving.end())
            take(frame);
    }
    return true;
}

int32_t InitPeakCan(const CanBackendSettings& settings)
{
    return g_Peak.Open(settings);
}
