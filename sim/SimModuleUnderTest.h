#pragma once
// The running program's bench is wired to one module at a time: the module of
// the bus the program wrote to last (a run writes the serial number, the
// calibration set-up and the ranges of the module it calibrates; the
// calibration module "CalibHw" is not one of the bus's modules). Before any
// write no module is on the bench.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "SimCcpModule.h"

namespace sim {

class SimModuleUnderTest {
public:
    explicit SimModuleUnderTest(const std::vector<SimCcpModule*>& modules);

    // The bench's own set-up (its models' first writes) counts as no write.
    void Settle();
    // The module written last; null while none was written.
    const SimCcpModule* Current();
    bool Is(const SimCcpModule& module) { return Current() == &module; }

private:
    std::mutex m_mutex;
    std::vector<std::pair<SimCcpModule*, uint64_t>> m_seen; // module, memory generation
    const SimCcpModule* m_current = nullptr;
};

} // namespace sim
