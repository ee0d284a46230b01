#include "SimCounterSupplies.h"

namespace sim {

SimCounterSupplies::SimCounterSupplies(SimModuleMemory& memory) : m_memory(memory)
{
    for (int k = 0; k < kChannels; ++k)
        m_errors[static_cast<size_t>(k)] = 0.011 * (k + 1) - 0.04;
    m_memory.SetCommandHook([this](SimModuleMemory&, const SimCommand& command) { OnCommand(command); });
}

void SimCounterSupplies::OnCommand(const SimCommand& command)
{
    const int k = static_cast<int>(command.command) - kSupplyCommand;
    if (k < 0 || k >= kChannels)
        return;
    const uint8_t supply = Supply(k);
    std::lock_guard lock(m_mutex);
    m_codes[{k, supply}] = command.parameterWord & 0xFF;
}

uint8_t SimCounterSupplies::Supply(int channel) const
{
    SimCcpModule& module = m_memory.Module();
    return module.Memory().Read8(module.Config().channelAddress + 76u * static_cast<uint32_t>(channel) + 42u);
}

double SimCounterSupplies::Voltage(int channel) const
{
    if (channel < 0 || channel >= kChannels)
        return 0.0;
    const uint8_t supply = Supply(channel);
    if (supply == 0)
        return 0.0;
    const int code = Code(channel, supply);
    std::lock_guard lock(m_mutex);
    return (supply / 10.0 + m_errors[static_cast<size_t>(channel)]) * (1.0 + (kStartCode - code) * kSlope);
}

int SimCounterSupplies::Code(int channel, uint8_t supply) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_codes.find({channel, supply});
    return it == m_codes.end() ? kStartCode : it->second;
}

void SimCounterSupplies::SetError(int channel, double volts)
{
    std::lock_guard lock(m_mutex);
    if (channel >= 0 && channel < kChannels)
        m_errors[static_cast<size_t>(channel)] = volts;
}

} // namespace sim
