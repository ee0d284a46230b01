/*
 * Works out the voltage at each supply output on demand from the module's memory and the codes its
 * commands have set. Both constructors feed module commands to OnCommand, which files a code under
 * channel and selected supply; Voltage looks it up for the supply selected now.
 * CounterSupplyAtMeter uses the relay states to choose which voltage the meter reads.
 */
#include "SimCounterSupplies.h"

#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimHandShake.h"
#include "model/ModuleKinds.h"

namespace sim {

namespace {
constexpr int kCounterSupplyRoute = 22;
}

SimCounterSupplies::SimCounterSupplies(SimModuleMemory& memory) : m_module(memory.Module())
{
    // Channel 0 starts -0.029 V off, channel 7 +0.048 V.
    for (int k = 0; k < kChannels; ++k)
        m_errors[static_cast<size_t>(k)] = 0.011 * (k + 1) - 0.04;
    memory.SetCommandHook(
        [this](SimModuleMemory&, const SimCommand& command) { OnCommand(command.command, command.parameterWord); });
}

SimCounterSupplies::SimCounterSupplies(SimCcpModule& module) : m_module(module), m_watching(true)
{
    for (int k = 0; k < kChannels; ++k)
        m_errors[static_cast<size_t>(k)] = 0.011 * (k + 1) - 0.04;
    WatchModuleCommands(module, [this](uint16_t command, uint16_t parameter) { OnCommand(command, parameter); });
}

SimCounterSupplies::~SimCounterSupplies()
{
    // The hook's callback captures this, so it must not outlive the object.
    if (m_watching)
        m_module.SetWriteHook(nullptr);
}

void SimCounterSupplies::OnCommand(uint16_t command, uint16_t parameter)
{
    const int k = static_cast<int>(command) - kSupplyCommand;
    if (k < 0 || k >= kChannels)
        return;
    // The code belongs to the supply selected when the command arrives, so the channel table must
    // be written first.
    const uint8_t supply = Supply(k);
    std::lock_guard lock(m_mutex);
    m_codes[{k, supply}] = parameter & 0xFF;
}

uint8_t SimCounterSupplies::Supply(int channel) const
{
    // With the default table address, channel 2 reads 0x81C00 + 152 + 42 = 0x81CC2.
    return m_module.Memory().Read8(m_module.Config().channelAddress + 76u * static_cast<uint32_t>(channel) + 42u);
}

double SimCounterSupplies::Voltage(int channel) const
{
    if (channel < 0 || channel >= kChannels)
        return 0.0;
    const uint8_t supply = Supply(channel);
    if (supply == 0)
        return 0.0;
    // Fetched before locking: Code takes the same mutex, which is not recursive.
    const int code = Code(channel, supply);
    std::lock_guard lock(m_mutex);
    // Supply 50 on channel 0 with the initial error gives 4.971 V at code 128 and 4.971 * 1.02 =
    // 5.070 V at code 118.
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

std::vector<std::shared_ptr<SimCounterSupplies>> AttachCounterSupplies()
{
    std::vector<std::shared_ptr<SimCounterSupplies>> attached;
    for (SimCcpModule* module : SimBus::Instance().CcpModules())
        if (ModuleKindSet(module->Config().designation, KindAspect::Capabilities).Has(ModuleKind::Counter))
            attached.push_back(std::make_shared<SimCounterSupplies>(*module));
    return attached;
}

bool CounterSupplyAtMeter(const std::vector<std::shared_ptr<SimCounterSupplies>>& supplies,
                          const SimCalibHardware& calib, double* volts)
{
    // Switch 22 routes the supplies; the analog modules' supply steps switch
    // the even relay as well.
    if (!calib.IsOn(kCounterSupplyRoute))
        return false;
    // Channel 3 is at the meter with switch 7 on and 6 off; the first channel with a live supply
    // wins, and without one volts stays untouched.
    for (int k = 0; k < SimCounterSupplies::kChannels; ++k) {
        if (!calib.IsOn(2 * k + 1) || calib.IsOn(2 * k))
            continue;
        // The module under test is the one whose supply is on.
        for (const auto& s : supplies) {
            const double v = s->Voltage(k);
            if (v != 0.0) {
                *volts = v;
                return true;
            }
        }
    }
    return false;
}

} // namespace sim
