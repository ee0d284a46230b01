/*
 * Tells which module was written last by comparing each module's memory generation with the one
 * remembered for it. Settle accepts the present generations and forgets the current module;
 * Current looks for changes since then.
 */
#include "SimModuleUnderTest.h"

namespace sim {

namespace {
uint64_t GenerationOf(SimCcpModule& module)
{
    std::lock_guard<std::recursive_mutex> lock(module.Mutex());
    return module.Memory().Generation();
}
} // namespace

SimModuleUnderTest::SimModuleUnderTest(const std::vector<SimCcpModule*>& modules)
{
    for (SimCcpModule* module : modules)
        m_seen.emplace_back(module, GenerationOf(*module));
}

void SimModuleUnderTest::Settle()
{
    std::lock_guard lock(m_mutex);
    for (auto& [module, generation] : m_seen)
        generation = GenerationOf(*module);
    m_current = nullptr;
}

const SimCcpModule* SimModuleUnderTest::Current()
{
    std::lock_guard lock(m_mutex);
    const SimCcpModule* other = nullptr;
    for (auto& [module, generation] : m_seen) {
        const uint64_t now = GenerationOf(*module);
        if (now == generation)
            continue;
        // Stored for every changed module, so that one write is not found twice.
        generation = now;
        // Another module wins over the current one; among several, the first in the list.
        if (module != m_current && other == nullptr)
            other = module;
    }
    // Written together since the last look: the one newly written takes the bench.
    if (other != nullptr)
        m_current = other;
    return m_current;
}

} // namespace sim
