/*
 * Plays the part of a CAN client library on a virtual bus. A net has to exist first, either
 * registered or preset by the setup; a client is then registered, connected to the net by name and
 * told which identifiers to accept. From then on its port's filter lets matching frames through to
 * CAN_Read, and CAN_Write sends on the net it is connected to. The calls share one PeakState
 * behind a recursive mutex, and each client has a second mutex for the fields its filter reads.
 */
#include "candrv/PeakDriver.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "candrv/DriverPort.h"
#include "candrv/StandIns.h"
#include "platform/Clock.h"

namespace candrv {
namespace {

struct Net {
    std::string name;
    uint32_t hardware = 0;
    uint16_t btr = 0;
};

// A client hears only the standard identifiers it registered for on its net.
struct Client {
    explicit Client(int channel) : port(channel)
    {
        // The filter captures `this`, so a client must stay at one address; PeakState holds it by
        // unique_ptr for that. With 0x100 registered, a standard frame 0x100 passes and an
        // extended frame 0x100 does not.
        port.SetAccept([this](const VirtualFrame& f) {
            std::lock_guard<std::mutex> lock(mutex);
            return net != 0 && !f.extended && registered.count(f.id) != 0;
        });
        // Activated only after the filter is in place, so no frame can slip in unfiltered. Until a
        // net is connected the filter rejects everything.
        port.SetActive(true);
    }
    // Off the bus before anything the filter reads goes away.
    ~Client() { port.Detach(); }
    std::string name;
    // Guards net and registered. Changes to them hold both this mutex and the library's, so code
    // that holds the library's mutex may read net without this one, while the filter needs only
    // this one.
    std::mutex mutex;
    int net = 0; // net number connected to, 0 = none
    std::set<uint32_t> registered;
    DriverPort port; // last: destroyed first, before the filter's members
};

struct PeakState {
    // Recursive because PeakNetBitTiming calls PeakNetNumber while already holding it.
    std::recursive_mutex mutex;
    bool netsInitialised = false;
    std::map<int, Net> nets; // number 1-32
    std::map<uint8_t, std::unique_ptr<Client>> clients;
    uint8_t nextClient = 1;
};

PeakState& Peak()
{
    static PeakState state;
    return state;
}

// Call with the library's mutex held, and use this instead of the `nets` member: the first call
// after a reset adds the net the setup declares as existing. A peakExistingNet of 3 creates net 3,
// while 0 or 33 creates none.
std::map<int, Net>& Nets()
{
    PeakState& s = Peak();
    if (!s.netsInitialised) {
        s.netsInitialised = true;
        const int existing = CurrentSetup().peakExistingNet;
        if (existing >= 1 && existing <= 32)
            s.nets[existing] = Net{"KorVin", 1, 0x001C};
    }
    return s.nets;
}

PeakStatus EnterPeak(const char* name, const std::string& args)
{
    // A scripted status wins over the check for hardware, so a planned failure shows even when the
    // driver is set up as absent.
    const int32_t scripted = PeakScript().Enter(name, args);
    if (scripted != 0)
        return static_cast<PeakStatus>(scripted);
    return CurrentSetup().peak.present ? CAN_ERR_OK : CAN_ERR_NODRIVER;
}

// The pointer is valid only while the caller holds the library's mutex, since CAN_RemoveClient
// destroys the client.
Client* FindClient(uint8_t client)
{
    auto it = Peak().clients.find(client);
    return it == Peak().clients.end() ? nullptr : it->second.get();
}

} // namespace

PeakStatus CAN_GetNetName(uint32_t net, char* name, uint32_t nameSize)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    if (PeakStatus s = EnterPeak("CAN_GetNetName", std::to_string(net)))
        return s;
    if (!name || nameSize == 0)
        return CAN_ERR_ILLPARAMVAL;
    // Emptied before the lookup, so a caller that ignores CAN_ERR_ILLNET sees an empty name and
    // not old buffer contents.
    name[0] = '\0';
    auto it = Nets().find(static_cast<int>(net));
    if (it == Nets().end())
        return CAN_ERR_ILLNET;
    snprintf(name, nameSize, "%s", it->second.name.c_str());
    return CAN_ERR_OK;
}

PeakStatus CAN_RegisterNet(uint32_t reserved, const char* name, uint32_t hardwareHandle, uint16_t btr0btr1)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    if (PeakStatus s = EnterPeak("CAN_RegisterNet", std::to_string(reserved) + "," + (name ? name : "") + "," +
                                                        std::to_string(hardwareHandle) + "," + Hex(btr0btr1)))
        return s;
    // The limit includes the terminator, so the longest accepted name has 20 characters.
    if (!name || !*name || std::strlen(name) >= kPeakNetNameSize)
        return CAN_ERR_ILLPARAMVAL;
    if (hardwareHandle == 0)
        return CAN_ERR_ILLHW;
    // Takes the lowest free number: if only net 1 exists, the next one becomes net 2. With all 32
    // taken the call ends in CAN_ERR_RESOURCE.
    for (int n = 1; n <= 32; ++n) {
        if (!Nets().count(n)) {
            Nets()[n] = Net{name, hardwareHandle, btr0btr1};
            return CAN_ERR_OK;
        }
    }
    return CAN_ERR_RESOURCE;
}

PeakStatus CAN_RegisterClient(const char* name, uint32_t reserved, uint8_t* client)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    if (PeakStatus s = EnterPeak("CAN_RegisterClient", std::string(name ? name : "") + "," + std::to_string(reserved)))
        return s;
    if (!client)
        return CAN_ERR_ILLPARAMVAL;
    const uint8_t handle = Peak().nextClient++;
    // The port's bus comes from the setup and not from a net, so it is fixed before the client
    // connects to anything.
    auto c = std::make_unique<Client>(CurrentSetup().peak.busChannel);
    c->name = name ? name : "";
    Peak().clients[handle] = std::move(c);
    *client = handle;
    return CAN_ERR_OK;
}

PeakStatus CAN_ConnectToNet(uint8_t client, const char* netName, uint8_t* net)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    if (PeakStatus s = EnterPeak("CAN_ConnectToNet", std::to_string(client) + "," + (netName ? netName : "")))
        return s;
    Client* c = FindClient(client);
    if (!c)
        return CAN_ERR_ILLCLIENT;
    if (!net || !netName)
        return CAN_ERR_ILLPARAMVAL;
    for (auto& [number, n] : Nets()) {
        if (n.name == netName) {
            // The filter may be reading net at this moment, so the change also needs the client's
            // own mutex.
            std::lock_guard<std::mutex> clientLock(c->mutex);
            c->net = number;
            *net = static_cast<uint8_t>(number);
            return CAN_ERR_OK;
        }
    }
    return CAN_ERR_ILLNET;
}

PeakStatus CAN_RegisterMsg(uint8_t client, uint8_t net, uint32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    if (PeakStatus s = EnterPeak("CAN_RegisterMsg", std::to_string(client) + "," + std::to_string(net) + "," + Hex(id)))
        return s;
    Client* c = FindClient(client);
    if (!c)
        return CAN_ERR_ILLCLIENT;
    // The caller has to name the very net the client is on: a client on net 2 that passes 1 gets
    // CAN_ERR_ILLNET.
    if (c->net == 0 || c->net != net)
        return CAN_ERR_ILLNET;
    // 0x7FF is the highest 11-bit identifier; the filter rejects extended frames anyway.
    if (id > 0x7FF)
        return CAN_ERR_ILLPARAMVAL;
    std::lock_guard<std::mutex> clientLock(c->mutex);
    // Registering an identifier twice changes nothing, because the set holds it once.
    c->registered.insert(id);
    return CAN_ERR_OK;
}

PeakStatus CAN_DisconnectFromNet(uint8_t client, uint8_t net)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    if (PeakStatus s = EnterPeak("CAN_DisconnectFromNet", std::to_string(client) + "," + std::to_string(net)))
        return s;
    Client* c = FindClient(client);
    if (!c)
        return CAN_ERR_ILLCLIENT;
    if (c->net == 0 || c->net != net)
        return CAN_ERR_ILLNET;
    // Both fields change under one lock, so the filter sees them either before or after. A later
    // connection starts with no identifiers registered.
    std::lock_guard<std::mutex> clientLock(c->mutex);
    c->net = 0;
    c->registered.clear();
    return CAN_ERR_OK;
}

PeakStatus CAN_RemoveClient(uint8_t client)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    if (PeakStatus s = EnterPeak("CAN_RemoveClient", std::to_string(client)))
        return s;
    // Erasing destroys the client, and its destructor detaches the port, so disconnecting from the
    // net first is not required.
    return Peak().clients.erase(client) ? CAN_ERR_OK : CAN_ERR_ILLCLIENT;
}

PeakStatus CAN_ResetClient(uint8_t client)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    if (PeakStatus s = EnterPeak("CAN_ResetClient", ""))
        return s;
    Client* c = FindClient(client);
    if (!c)
        return CAN_ERR_ILLCLIENT;
    // Drops the waiting frames but keeps the net and the registered identifiers.
    c->port.Flush();
    return CAN_ERR_OK;
}

PeakStatus CAN_GetSystemTime(uint32_t* timeMs)
{
    // Takes no library mutex, because neither the nets nor the clients are touched.
    if (PeakStatus s = EnterPeak("CAN_GetSystemTime", ""))
        return s;
    if (!timeMs)
        return CAN_ERR_ILLPARAMVAL;
    *timeMs = static_cast<uint32_t>(platform::NowMs());
    return CAN_ERR_OK;
}

PeakStatus CAN_Write(uint8_t client, uint8_t net, const TPCANMsg* message, uint32_t timeMs)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    (void)timeMs; // "send at once": the virtual bus has no transmit schedule
    if (PeakStatus s = EnterPeak("CAN_Write", ""))
        return s;
    Client* c = FindClient(client);
    if (!c)
        return CAN_ERR_ILLCLIENT;
    if (c->net == 0 || c->net != net)
        return CAN_ERR_ILLNET;
    // The identifier limit follows the message type: 0x800 is refused as a standard frame and
    // accepted as an extended one.
    if (!message || message->LEN > 8 || message->ID > ((message->MSGTYPE & MSGTYPE_EXTENDED) ? 0x1FFFFFFFu : 0x7FFu))
        return CAN_ERR_ILLPARAMVAL;
    VirtualFrame f;
    f.id = message->ID;
    f.extended = (message->MSGTYPE & MSGTYPE_EXTENDED) != 0;
    f.rtr = (message->MSGTYPE & MSGTYPE_RTR) != 0;
    f.dlc = message->LEN;
    // Copies all 8 bytes whatever LEN says; the length field tells the receiver how many of them
    // count.
    std::memcpy(f.data, message->DATA, 8);
    return c->port.Send(f) ? CAN_ERR_OK : CAN_ERR_ILLPARAMVAL;
}

PeakStatus CAN_Read(uint8_t client, TPCANMsg* message, uint8_t* type, uint32_t* timeMs)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    if (PeakStatus s = EnterPeak("CAN_Read", ""))
        return s;
    Client* c = FindClient(client);
    if (!c)
        return CAN_ERR_ILLCLIENT;
    if (!message)
        return CAN_ERR_ILLPARAMVAL;
    VirtualFrame f;
    if (!c->port.Receive(f))
        return CAN_ERR_QRCVEMPTY;
    *message = TPCANMsg{};
    message->ID = f.id;
    message->MSGTYPE = static_cast<uint8_t>((f.rtr ? MSGTYPE_RTR : 0) | (f.extended ? MSGTYPE_EXTENDED : 0));
    message->LEN = f.dlc;
    std::memcpy(message->DATA, f.data, 8);
    if (type)
        *type = 0;
    if (timeMs)
        *timeMs = static_cast<uint32_t>(f.timeMs);
    return CAN_ERR_OK;
}

int PeakClients()
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    return static_cast<int>(Peak().clients.size());
}

int PeakNetNumber(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    for (auto& [number, n] : Nets()) {
        // A null name matches no net and so gives 0, which is never a net number because numbering
        // starts at 1.
        if (name && n.name == name)
            return number;
    }
    return 0;
}

uint16_t PeakNetBitTiming(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    const int number = PeakNetNumber(name);
    return number ? Nets()[number].btr : 0;
}

void ResetPeakStandIn()
{
    std::lock_guard<std::recursive_mutex> lock(Peak().mutex);
    Peak().clients.clear();
    Peak().nets.clear();
    // Makes the next Nets() call read the setup again, so a preset net from a newly stored setup
    // appears in place of the old one.
    Peak().netsInitialised = false;
    Peak().nextClient = 1;
}

} // namespace candrv
