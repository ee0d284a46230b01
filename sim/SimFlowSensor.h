#pragma once
// The characteristic store of a simulated flow sensor (single-channel sensor
// module, header at 0xF800): read commands 0x2000 + 256 x k + item answer
// with the item's words, write commands 0x1000 + 256 x k + item keep them;
// item 5 is indexed by the parameter word. Attach it to the module memory of
// a SimCcpModule (it takes over the command hook).
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "SimModuleMemory.h"

namespace sim {

class SimFlowSensor {
public:
    explicit SimFlowSensor(SimModuleMemory& memory);

    // The two words of an item (index: the point of item 5, else 0).
    std::pair<uint32_t, uint32_t> Item(int k, int item, int index = 0) const;
    void SetItem(int k, int item, int index, uint32_t word1, uint32_t word2 = 0);
    int Reads() const { return m_reads; }
    int Writes() const { return m_writes; }

private:
    void OnCommand(const SimCommand& command);

    SimModuleMemory& m_memory;
    mutable std::mutex m_mutex;
    std::map<std::tuple<int, int, int>, std::pair<uint32_t, uint32_t>> m_items;
    int m_reads = 0;
    int m_writes = 0;
};

} // namespace sim
