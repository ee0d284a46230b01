/*
 * Models four analog inputs with gain and offset errors that an adjustment can remove, and four
 * sensor supplies set by code. Commands arrive through either constructor's hook and end in
 * OnCommand, which changes the zero, gain and supply codes under the mutex. Readings are computed
 * on demand: the switches give Reference, Input passes it to a channel, Raw adds the errors and
 * Reading applies the correction.
 */
#include "SimMixed.h"

#include "SimHandShake.h"
#include "SimUniversal.h"

namespace sim {

namespace {
constexpr uint16_t kAdjust = 64;
constexpr uint16_t kFirstSupply = 48;
} // namespace

SimMixed::SimMixed(SimModuleMemory& memory, SimCalibHardware& hardware)
    : m_module(memory.Module()), m_hardware(hardware)
{
    // The errors are in place before the hook is set, so no command can adjust against a channel
    // without them.
    SetErrors();
    memory.SetCommandHook(
        [this](SimModuleMemory&, const SimCommand& command) { OnCommand(command.command, command.parameterWord); });
}

SimMixed::SimMixed(SimCcpModule& module, SimCalibHardware& hardware)
    : m_module(module), m_watching(true), m_hardware(hardware)
{
    SetErrors();
    WatchModuleCommands(module, [this](uint16_t command, uint16_t parameter) { OnCommand(command, parameter); });
}

SimMixed::~SimMixed()
{
    if (m_watching)
        m_module.SetWriteHook(nullptr);
}

void SimMixed::SetErrors()
{
    const double gainErrors[kAnalogChannels] = {0.0031, -0.0022, 0.0014, -0.0009};
    const double offsets[kAnalogChannels] = {0.011, -0.007, 0.004, 0.015};
    for (int c = 0; c < kAnalogChannels; ++c) {
        m_cal[c].gainError = gainErrors[c];
        m_cal[c].offset = offsets[c];
    }
}

double SimMixed::Reference() const
{
    // Input relays and 18 carry the reference; 20 shorts it. The first range
    // needs no more; the higher ones 17 and their own switch.
    if (!On(22) || !On(18) || On(20))
        return 0.0;
    if (!On(17))
        return 4.00013;
    // The first switch found on decides: 23 wins over 21, and 21 over 19.
    if (On(23))
        return 7.99982;
    if (On(21))
        return 16.00041;
    if (On(19))
        return 47.9987;
    return 0.0;
}

double SimMixed::Input(int channel) const
{
    return On(2 * channel) ? Reference() : 0.0;
}

double SimMixed::Raw(int channel) const
{
    const Cal& c = m_cal[channel];
    // Channel 0 at 4.00013 V gives 4.00013 * 1.0031 + 0.011 = 4.02353 V.
    return Input(channel) * (1.0 + c.gainError) + c.offset;
}

void SimMixed::OnCommand(uint16_t command, uint16_t parameter)
{
    std::lock_guard lock(m_mutex);
    const int supply = static_cast<int>(command) - kFirstSupply;
    if (supply >= 0 && supply < kAnalogChannels) {
        m_supplyCodes[supply] = parameter;
        return;
    }
    if (command != kAdjust)
        return;
    const double fs = RangeFullScale(ChannelRangeCode(m_module, 0));
    for (int c = 0; c < kAnalogChannels; ++c) {
        Cal& cal = m_cal[c];
        const double raw = Raw(c);
        if (parameter == 0) {
            // Taking the zero also discards the old gain, so the zero has to come before the gain
            // step.
            cal.zero = raw;
            cal.gain = 1.0;
        } else if (fs > 0.0 && raw != cal.zero) {
            // The signed count allows a negative reference. With full scale 10, count 13107 means
            // 4.00006 V; channel 0 at 4.02353 raw and zero 0.011 gets a gain of about 0.99689.
            // Without a range or a difference from the zero, the old gain stays.
            cal.gain = static_cast<int16_t>(parameter) * fs / 32767.0 / (raw - cal.zero);
        }
    }
}

double SimMixed::Reading(int channel) const
{
    std::lock_guard lock(m_mutex);
    if (channel < 0 || channel >= kAnalogChannels)
        return 0.0;
    // What the adjustment cannot take out: a small linearity error per channel.
    static constexpr double kResidual[kAnalogChannels] = {3e-6, -5e-6, 8e-6, -2e-6};
    const double input = Input(channel);
    // The error grows with the square of the input: channel 2 at 16 V is about 2 mV off.
    return (Raw(channel) - m_cal[channel].zero) * m_cal[channel].gain + kResidual[channel] * input * input;
}

double SimMixed::SupplyVoltage(int channel) const
{
    std::lock_guard lock(m_mutex);
    if (channel < 0 || channel >= kAnalogChannels)
        return 0.0;
    // Code 16384 is nominally 10 V; channel 0 then puts out 10 * 1.0007 - 0.002 = 10.005 V.
    return m_supplyCodes[channel] / 1638.4 * (1.0 + 0.0007 * (channel + 1)) - 0.002;
}

double SimMixed::MeterValue(const std::string& function) const
{
    if (function != "VOLT:DC")
        return 0.0;
    // c counts from 1 here, so channel 2 needs switches 3 and 2. The lowest channel routed wins,
    // and a routed supply hides the reference.
    for (int c = 1; c <= kAnalogChannels; ++c)
        if (On(22) && On(2 * c - 1) && On(2 * c - 2))
            return SupplyVoltage(c - 1);
    return Reference();
}

} // namespace sim
