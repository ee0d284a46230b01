#pragma once
// The simulated modules of a configuration file on the virtual bus: every
// module section with protocol 1 becomes a CCP slave, with protocol 2 an
// XCP-on-CAN slave, each with the header and channel table the file holds
// (so a module checked against that file is consistent).
#include <memory>
#include <string>
#include <vector>

#include "SimCcpModule.h"
#include "SimThermoModule.h"
#include "SimXcpModule.h"

namespace sim {

class SimBus {
public:
    static SimBus& Instance();

    // False (and a message) when the file cannot be read; the modules it
    // describes are added to those already on the bus.
    bool LoadConfigurationFile(const std::string& path, std::string* error);
    void Clear();

    // Every first-family module, the thermocouple modules among them.
    std::vector<SimCcpModule*> CcpModules() const;
    // Modules whose designation contains "Dobrix" answer the service commands.
    std::vector<SimThermoModule*> ThermoModules() const;
    std::vector<SimXcpModule*> XcpModules() const;

private:
    std::vector<std::unique_ptr<SimCcpModule>> m_ccp;
    std::vector<std::unique_ptr<SimXcpModule>> m_xcp;
    std::vector<std::unique_ptr<SimThermoModule>> m_thermo;
};

// Puts the modules of MORVALINK_CAN's "sim=FILE" on the bus. Returns the
// message for a malformed MORVALINK_CAN or an unreadable file, empty when fine.
std::string AttachSimulatedModulesFromEnvironment();

} // namespace sim
