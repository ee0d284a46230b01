/*
 * Models a one-channel sensor whose gain and offset errors an adjust command can remove. The
 * switches decide the input voltage, Reading applies gain and offset to it, and Update sends the
 * result as a word. OnCommand changes the same two values, so m_mutex guards them. The zero has to
 * be adjusted before the gain, because the gain is computed with the offset of that moment.
 */
#include "SimSensorModule.h"

#include <algorithm>
#include <cmath>

#include "SimBus.h"
#include "SimHandShake.h"
#include "model/ModuleKinds.h"

namespace sim {

namespace {
constexpr int kSensorZeroSwitch = 5;
constexpr int kReferenceSwitch = 6;
constexpr int kReferenceGate = 1;
constexpr int kSensorSupplySwitch = 4;
constexpr uint16_t kAdjustCommand = 32;
constexpr double kGainSteps = 13107.0;
} // namespace

SimSensorModule::SimSensorModule(SimCcpModule& module, SimCalibHardware& calib)
    : SimBenchFrames(module), m_module(module), m_calib(calib)
{
    calib.SetReference(kReferenceSwitch, kReference);
    calib.SetReferenceGate(kReferenceSwitch, kReferenceGate);
    calib.SetReference(kSensorSupplySwitch, kSupply);
}

SimSensorModule::~SimSensorModule()
{
    Stop();
    // The hook captures this object, so it has to go before the members do.
    if (m_watching)
        m_module.SetWriteHook(nullptr);
}

void SimSensorModule::AttachTo(SimModuleMemory& memory)
{
    memory.SetCommandHook(
        [this](SimModuleMemory&, const SimCommand& command) { OnCommand(command.command, command.parameterWord); });
}

void SimSensorModule::WatchHandShake()
{
    m_watching = true;
    WatchModuleCommands(m_module, [this](uint16_t command, uint16_t parameter) { OnCommand(command, parameter); });
}

void SimSensorModule::OnCommand(uint16_t command, uint16_t parameter)
{
    if (command != kAdjustCommand)
        return;
    // Taken before the lock, so m_mutex is not held while the calibration hardware is asked.
    const double input = InputVolts();
    std::lock_guard lock(m_mutex);
    if (parameter == 0) {
        // Zero: whatever the shorted input reads becomes the new zero.
        m_offset -= m_gain * input + m_offset;
    } else if (input > 0.0) {
        // With 4 V at the input and offset 0, parameter 52428 means 52428 / 13107 = 4 V and gives
        // gain 1. Without input the gain stays as it is, which avoids a division by zero.
        m_gain = (parameter / kGainSteps - m_offset) / input;
    }
}

double SimSensorModule::InputVolts() const
{
    // The short wins over the reference, even with switches 6 and 1 both on.
    if (m_calib.IsOn(kSensorZeroSwitch))
        return 0.0;
    return m_calib.IsOn(kReferenceSwitch) && m_calib.IsOn(kReferenceGate) ? kReference : 0.0;
}

double SimSensorModule::Reading() const
{
    const double input = InputVolts();
    std::lock_guard lock(m_mutex);
    return m_gain * input + m_offset;
}

double SimSensorModule::Gain() const
{
    std::lock_guard lock(m_mutex);
    return m_gain;
}

double SimSensorModule::Offset() const
{
    std::lock_guard lock(m_mutex);
    return m_offset;
}

uint16_t SimSensorModule::RawOf(double volts)
{
    // Clamped before the cast: 4 V gives 52428, a reading below 0 V gives 0.
    return static_cast<uint16_t>(std::clamp(std::round(volts / kFullScale * 65535.0), 0.0, 65535.0));
}

void SimSensorModule::Update(SimLiveFrames& frames)
{
    frames.SetChannelSequence(0, {RawOf(Reading())});
}

std::vector<std::shared_ptr<void>> AttachSensorModules(SimCalibHardware& calib)
{
    std::vector<std::shared_ptr<void>> attached;
    for (SimCcpModule* module : SimBus::Instance().CcpModules()) {
        if (!ModuleKindSet(module->Config().designation, KindAspect::Capabilities).Has(ModuleKind::AnalogSensor))
            continue;
        auto sensor = std::make_shared<SimSensorModule>(*module, calib);
        sensor->WatchHandShake();
        sensor->Start(50);
        attached.push_back(sensor);
    }
    return attached;
}

} // namespace sim
