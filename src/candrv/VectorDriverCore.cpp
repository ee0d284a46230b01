/*
 * Keeps the state of one simulated driver: whether it is open, its registration and its ports by
 * handle. Calls pass through Enter, which records them and may end them early, and those on an
 * open port go on through EnterPort to find it; only then does state change. The library-facing
 * methods take no lock themselves, so the caller holds Mutex() across the call and any use of the
 * returned port. The state queries and Reset lock on their own.
 */
#include "candrv/VectorDriverCore.h"

#include <cstring>

namespace candrv {

namespace {
constexpr uint32_t kExtendedBit = 0x80000000u;
}

int16_t VectorDriverCore::Enter(const char* name, const std::string& args, bool needsDriver)
{
    // The script is asked before any check, so a scripted failure wins over a closed driver or bad
    // handle, and the call leaves the driver's state unchanged.
    const int32_t scripted = m_script.Enter(name, args);
    if (scripted != 0)
        return static_cast<int16_t>(scripted);
    if (needsDriver && !m_driverOpen)
        return m_codes.driverNotOpen;
    return 0;
}

int16_t VectorDriverCore::EnterPort(const char* name, const std::string& args, int32_t port, Port*& found,
                                    bool needsDriver)
{
    // Cleared first, so no early return leaves the caller with a stale pointer.
    found = nullptr;
    if (int16_t s = Enter(name, args, needsDriver))
        return s;
    auto it = m_ports.find(port);
    if (it == m_ports.end())
        return m_codes.invalidPort;
    found = it->second.get();
    return 0;
}

int16_t VectorDriverCore::OpenDriver(const char* name)
{
    // Passing false skips the open check, which would otherwise make the first opening impossible.
    if (int16_t s = Enter(name, "", false))
        return s;
    // The member pointer selects this library's part of the setup. It is read at each opening, not
    // copied at construction, so a replaced setup counts from the next call.
    if (!(CurrentSetup().*m_setup).present)
        return m_codes.hardwareNotPresent;
    m_driverOpen = true;
    return 0;
}

int16_t VectorDriverCore::CloseDriver(const char* name)
{
    if (int16_t s = Enter(name, "", false))
        return s;
    // Ports stay in the table and can still be closed afterwards, since ClosePort does not ask for
    // an open driver. Opening an already open driver is no error and there is no count: one close
    // ends it.
    m_driverOpen = false;
    return 0;
}

int16_t VectorDriverCore::GetApplConfig(const char* name, const std::string& args, uint32_t* hwType, uint32_t* hwIndex,
                                        uint32_t* hwChannel)
{
    if (int16_t s = Enter(name, args))
        return s;
    // Until SetApplConfig has run there are no values to hand out, and a null output pointer gets
    // the same status as a missing registration.
    if (!m_registered || !hwType || !hwIndex || !hwChannel)
        return m_codes.registrationMissing;
    *hwType = m_hwType;
    *hwIndex = m_hwIndex;
    *hwChannel = m_hwChannel;
    return 0;
}

int16_t VectorDriverCore::SetApplConfig(const char* name, const std::string& args, uint32_t hwType, uint32_t hwIndex,
                                        uint32_t hwChannel)
{
    if (int16_t s = Enter(name, args))
        return s;
    m_registered = true;
    m_hwType = hwType;
    m_hwIndex = hwIndex;
    m_hwChannel = hwChannel;
    return 0;
}

uint64_t VectorDriverCore::ChannelMask(const char* name, int32_t hwType, int32_t hwIndex, int32_t hwChannel)
{
    // A scripted failure or a closed driver becomes 0, the same answer as for a channel that does
    // not exist.
    if (Enter(name, std::to_string(hwType) + "," + std::to_string(hwIndex) + "," + std::to_string(hwChannel)) != 0)
        return 0;
    // One channel on the stand-in's hardware: index 0, channel 1.
    if (!(CurrentSetup().*m_setup).channelAvailable || hwIndex != 0 || hwChannel != 1)
        return 0;
    return 1;
}

int16_t VectorDriverCore::OpenPort(const char* name, const std::string& args, int32_t* port, uint64_t accessMask,
                                   bool valid)
{
    if (int16_t s = Enter(name, args))
        return s;
    // The wrapper passes its own argument checks in as `valid`, so they are judged after the call
    // is recorded and the driver state checked.
    if (!port || !valid || accessMask == 0)
        return m_codes.wrongParameter;
    // Handles count up from 0, so 0 is a valid port. A closed port's number is not given out again
    // before Reset.
    const int32_t handle = m_nextPort++;
    auto state = std::make_unique<Port>((CurrentSetup().*m_setup).busChannel);
    state->mask = accessMask;
    m_ports[handle] = std::move(state);
    *port = handle;
    return 0;
}

int16_t VectorDriverCore::ClosePort(const char* name, int32_t port)
{
    if (int16_t s = Enter(name, std::to_string(port), false))
        return s;
    // Erasing destroys the port, so pointers to it from EnterPort become invalid. Closing the same
    // handle twice gives the invalid-port status the second time.
    return m_ports.erase(port) ? 0 : m_codes.invalidPort;
}

int16_t VectorDriverCore::SetBitrate(const char* name, int32_t port, uint64_t mask, uint32_t bitrate)
{
    Port* p = nullptr;
    if (int16_t s = EnterPort(name, std::to_string(port) + "," + Hex(mask) + "," + std::to_string(bitrate), port, p))
        return s;
    // Accepts 1 to 1000000 bit/s: 500000 is stored, while 0 and 1000001 are refused and leave the
    // earlier rate in place.
    if (bitrate == 0 || bitrate > 1000000)
        return m_codes.wrongParameter;
    p->bitrate = bitrate;
    return 0;
}

int16_t VectorDriverCore::SetActive(const char* name, int32_t port, uint64_t mask, const std::string& extra,
                                    bool active)
{
    Port* p = nullptr;
    // Deactivating works while the driver is closing.
    if (int16_t s = EnterPort(name, std::to_string(port) + "," + Hex(mask) + extra, port, p, active))
        return s;
    p->port.SetActive(active);
    return 0;
}

int16_t VectorDriverCore::PortCall(const char* name, const std::string& args, int32_t port)
{
    Port* p = nullptr;
    return EnterPort(name, args, port, p);
}

int16_t VectorDriverCore::FlushReceive(const char* name, int32_t port)
{
    Port* p = nullptr;
    if (int16_t s = EnterPort(name, "", port, p))
        return s;
    p->port.Flush();
    return 0;
}

bool VectorDriverCore::Send(Port& port, uint32_t id, bool remote, uint8_t dlc, const uint8_t* data)
{
    // The frame holds eight data bytes, so a longer length is refused before anything is built.
    if (dlc > 8)
        return false;
    VirtualFrame f;
    // 0x80000123 becomes extended identifier 0x123; plain 0x123 stays a standard one.
    f.extended = (id & kExtendedBit) != 0;
    f.id = id & ~kExtendedBit;
    f.rtr = remote;
    f.dlc = dlc;
    // Copies eight bytes whatever the length, so `data` must point to eight readable bytes even
    // for a two-byte frame.
    std::memcpy(f.data, data, 8);
    return port.port.Send(f);
}

int VectorDriverCore::OpenPorts()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<int>(m_ports.size());
}

bool VectorDriverCore::DriverOpen()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_driverOpen;
}

void VectorDriverCore::Reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_ports.clear();
    m_driverOpen = false;
    // Clearing the flag is enough: the old hardware values cannot be read until a new registration
    // overwrites them.
    m_registered = false;
    m_nextPort = 0;
}

} // namespace candrv
