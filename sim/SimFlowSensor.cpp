/*
 * Answers commands from the module memory's hook out of a map of word pairs. A write command
 * copies two 32-bit words from the header area into the map, and a read command copies them back
 * to the same addresses. Item and SetItem open the same map to other callers, and each map access
 * goes through them and their mutex.
 */
#include "SimFlowSensor.h"

namespace sim {

namespace {
constexpr int kPointItem = 5;
constexpr int kMaximumItem = 4;
constexpr int kCountItem = 6;
// Bytes 72 and 73 end just before the first 32-bit word at 74, so a 16-bit answer leaves both
// words intact.
constexpr uint32_t kResultWordAt = 72;
constexpr uint32_t kParameterAt = 74;
constexpr uint32_t kSecondWordAt = 78;
} // namespace

SimFlowSensor::SimFlowSensor(SimModuleMemory& memory) : m_memory(memory)
{
    m_memory.SetCommandHook([this](SimModuleMemory&, const SimCommand& command) { OnCommand(command); });
}

std::pair<uint32_t, uint32_t> SimFlowSensor::Item(int k, int item, int index) const
{
    std::lock_guard lock(m_mutex);
    // The index counts for item 5 alone; a key that was never set reads as two zeros.
    auto it = m_items.find({k, item, item == kPointItem ? index : 0});
    return it == m_items.end() ? std::pair<uint32_t, uint32_t>{0, 0} : it->second;
}

void SimFlowSensor::SetItem(int k, int item, int index, uint32_t word1, uint32_t word2)
{
    std::lock_guard lock(m_mutex);
    m_items[{k, item, item == kPointItem ? index : 0}] = {word1, word2};
}

void SimFlowSensor::OnCommand(const SimCommand& command)
{
    const int kind = command.command & 0xF000;
    if (kind != 0x1000 && kind != 0x2000)
        return;
    // Command 0x1205, for example, is a write with k = 2 and item 5.
    const int k = (command.command >> 8) & 0x0F;
    const int item = command.command & 0xFF;
    const int index = item == kPointItem ? command.parameterWord : 0;
    SimMemory& mem = m_memory.Module().Memory();
    const uint32_t h = m_memory.Header();
    if (kind == 0x1000) {
        SetItem(k, item, index, mem.Read32(h + kParameterAt), mem.Read32(h + kSecondWordAt));
        ++m_writes;
        return;
    }
    const auto [word1, word2] = Item(k, item, index);
    mem.Write32(h + kParameterAt, word1);
    mem.Write32(h + kSecondWordAt, word2);
    // The 16-bit items (maximum flow, point count) answer in the 16-bit result word.
    if (item == kMaximumItem || item == kCountItem)
        mem.Write16(h + kResultWordAt, static_cast<uint16_t>(word1));
    ++m_reads;
}

} // namespace sim
