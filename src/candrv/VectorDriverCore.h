#pragma once
// What the Vector CAN and Vector XL stand-ins share: driver open state, the
// application registration, one hardware channel, ports on the virtual bus
// and the call recorder. Each library wraps it with its own records and
// status values.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "candrv/DriverPort.h"
#include "candrv/StandIns.h"

namespace candrv {

struct VectorStatusCodes {
    int16_t driverNotOpen;
    int16_t invalidPort;
    int16_t hardwareNotPresent;
    int16_t wrongParameter;
    int16_t registrationMissing;
};

class VectorDriverCore {
public:
    struct Port {
        explicit Port(int channel) : port(channel) {}
        DriverPort port;
        uint64_t mask = 0;
        uint32_t bitrate = 0;
    };

    VectorDriverCore(CallScript& script, DriverSetup StandInSetup::*setup, const VectorStatusCodes& codes)
        : m_script(script), m_setup(setup), m_codes(codes)
    {
    }

    std::recursive_mutex& Mutex() { return m_mutex; }
    // Records the call; its scripted status, or "driver not open", ends it (non-zero).
    int16_t Enter(const char* name, const std::string& args, bool needsDriver = true);
    // Enter, then the port's lookup: status and port (null unless the status is 0).
    int16_t EnterPort(const char* name, const std::string& args, int32_t port, Port*& found, bool needsDriver = true);

    int16_t OpenDriver(const char* name);
    int16_t CloseDriver(const char* name);
    int16_t GetApplConfig(const char* name, const std::string& args, uint32_t* hwType, uint32_t* hwIndex,
                          uint32_t* hwChannel);
    int16_t SetApplConfig(const char* name, const std::string& args, uint32_t hwType, uint32_t hwIndex,
                          uint32_t hwChannel);
    uint64_t ChannelMask(const char* name, int32_t hwType, int32_t hwIndex, int32_t hwChannel);
    // Opens a port for `accessMask`; the caller sets the permission mask.
    int16_t OpenPort(const char* name, const std::string& args, int32_t* port, uint64_t accessMask, bool valid);
    int16_t ClosePort(const char* name, int32_t port);
    int16_t SetBitrate(const char* name, int32_t port, uint64_t mask, uint32_t bitrate);
    int16_t SetActive(const char* name, int32_t port, uint64_t mask, const std::string& extra, bool active);
    // A call that only needs a valid port (timer rate, reset clock, flush transmit).
    int16_t PortCall(const char* name, const std::string& args, int32_t port);
    int16_t FlushReceive(const char* name, int32_t port);
    // Sends one frame whose identifier carries bit 31 for 29 bits.
    bool Send(Port& port, uint32_t id, bool remote, uint8_t dlc, const uint8_t* data);

    int OpenPorts();
    bool DriverOpen();
    void Reset();

private:
    CallScript& m_script;
    DriverSetup StandInSetup::*m_setup;
    VectorStatusCodes m_codes;
    std::recursive_mutex m_mutex;
    bool m_driverOpen = false;
    bool m_registered = false;
    uint32_t m_hwType = 0, m_hwIndex = 0, m_hwChannel = 0;
    int32_t m_nextPort = 0;
    std::map<int32_t, std::unique_ptr<Port>> m_ports;
};

} // namespace candrv
