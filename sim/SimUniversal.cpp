/*
 * Simulates a measuring module whose inputs carry gain and offset errors, and the switch bench
 * that feeds it. A calibration command samples the raw value present at that moment and stores it
 * as a zero, a gain or one of two PT100 points; Reading applies them to a fresh raw value. The
 * right reference must therefore be switched on before its command arrives, and the zero must come
 * before the gain. The bench turns switch states into reference values, which reach the module
 * through its input function and the meter through MeterValue. Commands, settings and readings
 * share the calibration data under one mutex.
 */
#include "SimUniversal.h"

#include <cmath>

#include "SimHandShake.h"

namespace sim {

namespace {
constexpr uint16_t kVoltage = 32;
constexpr uint16_t kMillivolt = 36;
constexpr uint16_t kPt100 = 34;
constexpr uint16_t kSupply = 48;
constexpr uint32_t kUniversalRecordSize = 76;
constexpr uint32_t kUniversalRangeByte = 39;
constexpr double kPt100Low = -50.0;
constexpr double kPt100High = 450.0;

} // namespace

double RangeFullScale(uint8_t code)
{
    static constexpr double kVolts[] = {5.0, 10.0, 20.0, 60.0};
    static constexpr double kMillivoltRanges[] = {0.015, 0.03, 0.06, 0.125, 0.25, 0.5, 1.0, 2.0};
    // Code 18 gives 10 V and code 43 gives 0.06 V; the tables are indexed by the distance from the
    // first code of each block.
    if (code >= 17 && code <= 20)
        return kVolts[code - 17];
    if (code >= 41 && code <= 48)
        return kMillivoltRanges[code - 41];
    return 0.0;
}

uint8_t ChannelRangeCode(SimModuleMemory& memory, int channel)
{
    return ChannelRangeCode(memory.Module(), channel);
}

uint8_t ChannelRangeCode(SimCcpModule& module, int channel)
{
    std::lock_guard lock(module.Mutex());
    // The range code of channel 2 is read at the table address + 2 * 76 + 39 = 191.
    return module.Memory().Read8(module.Config().channelAddress +
                                 kUniversalRecordSize * static_cast<uint32_t>(channel) + kUniversalRangeByte);
}

SimUniversal::SimUniversal(SimModuleMemory& memory) : m_module(memory.Module())
{
    SetErrors();
    memory.SetCommandHook(
        [this](SimModuleMemory&, const SimCommand& command) { OnCommand(command.command, command.parameterWord); });
}

SimUniversal::SimUniversal(SimCcpModule& module) : m_module(module), m_watching(true)
{
    SetErrors();
    WatchModuleCommands(module, [this](uint16_t command, uint16_t parameter) { OnCommand(command, parameter); });
}

SimUniversal::~SimUniversal()
{
    // Only the constructor that watches the module took its write hook, so only then is it
    // released.
    if (m_watching)
        m_module.SetWriteHook(nullptr);
}

void SimUniversal::SetErrors()
{
    // Each error is in the channel's own unit, so channel 0 is off by 0.0123 V and channel 2 by
    // 1.7 °C; channels 3 and 5 read true.
    const double gainErrors[kChannels] = {0.0021, -0.0013, 0.004, 0.0, 0.0017, 0.0};
    const double offsets[kChannels] = {0.0123, 0.00011, 1.7, 0.0, 0.00021, 0.0};
    for (int c = 0; c < kChannels; ++c) {
        m_cal[c].gainError = gainErrors[c];
        m_cal[c].offset = offsets[c];
    }
}

void SimUniversal::SetInput(Input input)
{
    std::lock_guard lock(m_mutex);
    m_input = std::move(input);
}

void SimUniversal::SetMillivoltStubborn(bool on)
{
    std::lock_guard lock(m_mutex);
    m_stubborn = on;
}

double SimUniversal::Raw(int channel) const
{
    // The input function runs with m_mutex held by the caller.
    const double x = m_input ? m_input(channel) : 0.0;
    const Cal& c = m_cal[channel];
    // The PT100 input is not quite linear: two points leave a small error between them.
    const double bend = channel == 2 ? 2e-6 * x * x : 0.0;
    // With both points taken at -50 and 450 °C, the bend leaves a reading about 0.12 °C low at 220
    // °C.
    return x * (1.0 + c.gainError) + c.offset + bend;
}

double SimUniversal::CountsPerUnit(int channel) const
{
    if (channel == 1)
        return 1638350.0; // 32767 counts per 20 mA
    const double fs = RangeFullScale(ChannelRangeCode(m_module, channel));
    // The 10 V range gives 3276.7 counts per volt. An unknown range gives 0, which makes OnCommand
    // keep the old gain.
    return fs > 0.0 ? 32767.0 / fs : 0.0;
}

void SimUniversal::OnCommand(uint16_t command, uint16_t parameter)
{
    std::lock_guard lock(m_mutex);
    if (command == kSupply) {
        m_supplyCode = parameter;
        return;
    }
    if (command < kVoltage || command > kMillivolt)
        return;
    // Commands 32 to 36 map to channels 0 to 4, so 36 adjusts channel 4.
    const int channel = command - kVoltage;
    Cal& c = m_cal[channel];
    const double raw = Raw(channel);
    if (command == kPt100) {
        if (parameter == 0) {
            c.low = raw;
            c.hasLow = true;
        } else {
            c.high = raw;
            c.hasHigh = true;
        }
        return;
    }
    if (parameter == 0) {
        // Taking the zero also resets the gain to 1, so a gain taken earlier is lost.
        c.zero = raw;
        c.gain = 1.0;
        return;
    }
    const double perUnit = CountsPerUnit(channel);
    const double span = raw - c.zero;
    // The parameter is a signed count. In the 10 V range 26214 stands for 8.00012 V; over a raw
    // span of 8.01701 V that makes a gain of 0.99789. A zero span would divide by zero, so the
    // gain stays as it was.
    if (perUnit > 0.0 && span != 0.0)
        c.gain = static_cast<int16_t>(parameter) / perUnit / span;
}

double SimUniversal::Reading(int channel) const
{
    std::lock_guard lock(m_mutex);
    if (channel < 0 || channel >= kChannels)
        return 0.0;
    const Cal& c = m_cal[channel];
    const double raw = Raw(channel);
    if (channel == 2) {
        // Until both points are taken and differ, the uncorrected value is returned.
        if (c.hasLow && c.hasHigh && c.high != c.low)
            return kPt100Low + (raw - c.low) * (kPt100High - kPt100Low) / (c.high - c.low);
        return raw;
    }
    double value = (raw - c.zero) * c.gain;
    // Applied after the gain, so no adjustment can remove it.
    if (channel == 4 && m_stubborn)
        value *= 1.001;
    if (channel == 1 || channel == 4)
        value *= 1000.0;
    return value;
}

double SimUniversal::SupplyVoltage() const
{
    std::lock_guard lock(m_mutex);
    // Code 16384 stands for 10 V and gives 10.015 V, because the output has a small error of its
    // own.
    return m_supplyCode / 1638.4 * 1.0012 + 0.003;
}

// ---------------------------------------------------------------- bench

SimUniversalBench::SimUniversalBench(SimCalibHardware& hardware, SimUniversal& module)
    : m_hardware(hardware), m_module(module)
{
}

double SimUniversalBench::RangeReference() const
{
    // The range references reach the input only through 22 and 17, the
    // higher ones also through 25 and their own switch; 29 shorts the input.
    if (!On(22) || On(29) || !On(17))
        return 0.0;
    if (!On(25))
        return 3.99987;
    if (On(23))
        return 8.00021;
    if (On(21))
        return 15.99968;
    if (On(19))
        return 48.0011;
    return 0.0;
}

double SimUniversalBench::MillivoltReference() const
{
    // 80 % of the range ends, one switch each (8..15); 7 shorts the input.
    static constexpr double kMillivolts[8] = {12.0003, 23.9991, 48.0017, 100.004, 199.993, 400.011, 799.987, 1600.02};
    if (!On(5) || !On(31) || On(7))
        return 0.0;
    // The lowest closed switch wins if several are on.
    for (int r = 0; r < 8; ++r)
        if (On(8 + r))
            return kMillivolts[r] / 1000.0;
    return 0.0;
}

double SimUniversalBench::Current() const
{
    return On(18) && On(20) && On(16) ? 0.0150004 : 0.0;
}

double SimUniversalBench::Pt100Temperature() const
{
    static constexpr double kTemperatures[4] = {-50.0, 0.0, 220.0, 450.0};
    for (int p = 0; p < 4; ++p)
        if (On(p))
            return kTemperatures[p];
    return 0.0;
}

double SimUniversalBench::MeterValue(const std::string& function) const
{
    if (function == "CURR:DC")
        return Current();
    if (function != "VOLT:DC")
        return 0.0;
    // Tested before the range references, because both routes need switch 22.
    if (On(24) && On(22))
        return m_module.SupplyVoltage();
    if (On(22))
        return RangeReference();
    return MillivoltReference();
}

double SimUniversalBench::Input(int channel) const
{
    switch (channel) {
    case 0:
        return RangeReference();
    case 1:
        return Current();
    case 2:
        return Pt100Temperature();
    case 4:
        return MillivoltReference();
    default:
        return 0.0;
    }
}

} // namespace sim
