#pragma once
// Command-interface behaviour of a simulated second-family module: when the
// read or write flag of its header is raised, the module runs the command
// record at header + 70 (the extended-parameter location 254/253 and the
// strain-gauge value queries 0x50 + n / settings 0x60 + n) before it clears
// the flag. Installed as the module's write hook.
#include <cstdint>
#include <map>
#include <vector>

#include "SimXcpModule.h"

namespace sim {

class SimXcpCommandResponder {
public:
    explicit SimXcpCommandResponder(SimXcpModule& module);
    ~SimXcpCommandResponder();
    SimXcpCommandResponder(const SimXcpCommandResponder&) = delete;
    SimXcpCommandResponder& operator=(const SimXcpCommandResponder&) = delete;

    // Extended-parameter area: announced word of command 254 (0: none), block size and address.
    uint16_t announce = 1;
    uint16_t blockSize = 8;
    uint32_t blockAddress = 0x96000;
    // Strain-gauge values by channel (command 0x50 + n answers, 0x60 + n sets).
    std::map<int, uint16_t> values;
    // Every command word run, in order.
    std::vector<uint16_t> commands;

private:
    void Run(SimXcpModule& module);
    SimXcpModule& m_module;
};

} // namespace sim
