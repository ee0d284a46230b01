#pragma once
// The simulated modules of a configuration file on the virtual bus: every
// module section with protocol 1 becomes a CCP slave, with protocol 2 an
// XCP-on-CAN slave, each with the header and channel table the file holds
// (so a module checked against that file is consistent), and sends the
// measurement frames of its active channels while the program reads online.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimCcpModule.h"
#include "SimModuleLive.h"
#include "SimModuleMemory.h"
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
    // The thermocouple modules (the designation behaves like "Dobrix" in its
    // capabilities) answer the service commands.
    std::vector<SimThermoModule*> ThermoModules() const;
    std::vector<SimXcpModule*> XcpModules() const;
    // The module side (flags, commands) of a plain analog module; null for others.
    SimModuleMemory* ModuleSideOf(const SimCcpModule& module) const;
    // A fault asked for by whoever runs the program on the simulation
    // (MORVALINK_SIM_FAULT), as "NAME:SERIAL". "silent-calibration-read":
    // a second-family module connects and answers, but falls silent in the
    // read of its calibration block. "stuck-write-flag": an
    // analog module with extended channel parameters:
    // once they were written (as the module's configuration write does, a
    // calibration's entry too), the module never clears the write flag that
    // follows; commands still run. Any other first-family module never
    // clears a raised write flag and runs no hand-shake command (a strain-
    // gauge module's zero query, a flow sensor's commands). Empty when
    // applied, else what is wrong with the text; nothing changes then.
    // "silent": the module (every module for "silent:all") answers nothing.
    std::string ApplyFault(const std::string& fault);

    // Measurement frames: while the program reads online (its receive thread
    // runs), every module sends the frames due by the platform clock, unless
    // another sender has claimed it (the calibration bench): then that
    // sender's pump runs instead, when it gave one. The number sent.
    // The program calls it from its event loop; tests after advancing fake time.
    int PumpLiveFrames();
    // The same at a given time of the platform clock's scale.
    int PumpLiveFrames(uint64_t nowMs);
    using LivePump = std::function<int()>;
    void ClaimLiveFrames(const candrv::IVirtualNode* module, bool claimed, LivePump pump = {});
    // The frames of the module with this serial number; null when none.
    SimModuleLive* LiveFramesOf(int32_t serial);

private:
    std::string MakeSilent(const std::string& which);
    void AddLive(std::unique_ptr<CModule> record, SimModuleLive::Source source);

    std::vector<std::unique_ptr<SimCcpModule>> m_ccp;
    std::vector<std::unique_ptr<SimXcpModule>> m_xcp;
    std::vector<std::unique_ptr<SimThermoModule>> m_thermo;
    // The module side of plain analog modules (command records, flags, the
    // extended channel parameters); ends before the modules it serves.
    std::vector<std::unique_ptr<SimModuleMemory>> m_memories;
    std::mutex m_liveLock;
    std::vector<std::unique_ptr<SimModuleLive>> m_live; // before the modules they read
    std::map<const candrv::IVirtualNode*, LivePump> m_claimed;
};

// Puts the modules of MORVALINK_CAN's "sim=FILE" on the bus, with the fault
// MORVALINK_SIM_FAULT names. Returns the message for a malformed
// MORVALINK_CAN, an unreadable file or a fault that cannot be applied, empty
// when fine.
std::string AttachSimulatedModulesFromEnvironment();

} // namespace sim
