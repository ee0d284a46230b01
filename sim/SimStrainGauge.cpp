/*
 * Turns a channel's input voltage into the signed 16-bit count its measurement frames carry, with
 * error, correction and noise applied on the way. OnCommand files supply settings and corrections
 * in maps; SupplyVoltage and Count look them up by the code the channel's record in module memory
 * holds at that moment. m_mutex guards this state and is not recursive, so calls to other locking
 * methods come before it is taken. Where both locks are held, the module's mutex comes first.
 */
#include "SimStrainGauge.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "SimHandShake.h"

namespace sim {

namespace {
constexpr uint32_t kGaugeRecordSize = 76;
constexpr uint32_t kRangeByte = 39;
constexpr uint32_t kGaugeSupplyByte = 42;
constexpr uint16_t kMeasureRaw = 16;
constexpr uint16_t kAnswerAddress = 32;
constexpr uint16_t kTakeBlock = 48;
} // namespace

// Zero doubles as the mark for an unknown code: SupplyVoltage tests for it and reports 0 V.
int SimStrainGauge::StartSetting(uint8_t supplyCode)
{
    switch (supplyCode) {
    case 12:
        return 8090;
    case 25:
        return 16286;
    case 50:
        return 32673;
    case 100:
        return 51881;
    default:
        return 0;
    }
}

SimStrainGauge::SimStrainGauge(SimModuleMemory& memory)
    : m_module(memory.Module()), m_frames(std::make_unique<SimLiveFrames>(memory.Module()))
{
    Init();
    memory.SetCommandHook(
        [this](SimModuleMemory&, const SimCommand& command) { OnCommand(command.command, command.parameterWord); });
}

SimStrainGauge::SimStrainGauge(SimCcpModule& module)
    : m_module(module), m_watching(true), m_frames(std::make_unique<SimLiveFrames>(module))
{
    Init();
    WatchModuleCommands(module, [this](uint16_t command, uint16_t parameter) { OnCommand(command, parameter); });
}

SimStrainGauge::~SimStrainGauge()
{
    if (m_watching)
        m_module.SetWriteHook(nullptr);
}

void SimStrainGauge::Init()
{
    // The errors differ per channel and are the same on each run: channel 0 gets gain -0.005,
    // offset -0.03 mV and supply -0.011 V, channel 7 gets 0.009, 0.04 mV and 0.017 V.
    for (int c = 0; c < kChannels; ++c) {
        const size_t i = static_cast<size_t>(c);
        m_gain[i] = 0.002 * (c + 1) - 0.007;
        m_offset[i] = 0.01 * (c - 3);
        m_supplyError[i] = 0.004 * (c + 1) - 0.015;
    }
    // The block starts as the identity: a slot nobody writes corrects nothing.
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    // A slot is four floats, highest power first, so byte 8 is the linear term.
    for (int c = 0; c < 16; ++c)
        m_module.Memory().Write32(kCoefficientBlock + 16u * static_cast<uint32_t>(c) + 8u,
                                  std::bit_cast<uint32_t>(1.0f));
}

void SimStrainGauge::SetInput(Input input)
{
    std::lock_guard lock(m_mutex);
    m_input = std::move(input);
}

void SimStrainGauge::SetChannelError(int channel, double gain, double offsetMv)
{
    std::lock_guard lock(m_mutex);
    if (channel < 0 || channel >= kChannels)
        return;
    m_gain[static_cast<size_t>(channel)] = gain;
    m_offset[static_cast<size_t>(channel)] = offsetMv;
}

void SimStrainGauge::SetNoise(int channel, std::vector<int> pattern)
{
    std::lock_guard lock(m_mutex);
    if (channel >= 0 && channel < kChannels)
        m_noise[static_cast<size_t>(channel)] = std::move(pattern);
}

void SimStrainGauge::SetStuck(int channel, std::optional<int16_t> count)
{
    std::lock_guard lock(m_mutex);
    if (channel >= 0 && channel < kChannels)
        m_stuck[static_cast<size_t>(channel)] = count;
}

uint8_t SimStrainGauge::ChannelByte(int channel, uint32_t offset) const
{
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    return m_module.Memory().Read8(m_module.Config().channelAddress +
                                   kGaugeRecordSize * static_cast<uint32_t>(channel) + offset);
}

int SimStrainGauge::SupplySetting(int channel, uint8_t supplyCode) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_settings.find({channel, supplyCode});
    return it == m_settings.end() ? StartSetting(supplyCode) : it->second;
}

double SimStrainGauge::SupplyVoltage(int channel, bool loaded) const
{
    if (channel < 0 || channel >= kChannels)
        return 0.0;
    const uint8_t code = ChannelByte(channel, kGaugeSupplyByte);
    if (StartSetting(code) == 0)
        return 0.0;
    const int setting = SupplySetting(channel, code);
    std::lock_guard lock(m_mutex);
    // Code 12 stands for 1.25 V, which whole tenths of a volt cannot express; the other codes
    // divide directly, 25 to 2.5 V.
    const double nominal = code == 12 ? 1.25 : code / 10.0;
    // With code 50 on channel 0, a setting 44 steps above 32673 gives 5.0 - 0.011 + 0.01 = 4.999
    // V.
    const double volts =
        nominal + m_supplyError[static_cast<size_t>(channel)] + (setting - StartSetting(code)) * kVoltsPerStep;
    // The load of the calibration module pulls the output down a little.
    return loaded ? volts : volts * (1.0 + (20.0 + 10.0 * channel) * 1e-6);
}

int16_t SimStrainGauge::Count(int channel)
{
    if (channel < 0 || channel >= kChannels)
        return 0;
    const uint8_t range = ChannelByte(channel, kRangeByte);
    Input input;
    {
        // The callback is copied out and runs without m_mutex, so it may use this gauge's locking
        // methods without a deadlock.
        std::lock_guard lock(m_mutex);
        input = m_input;
    }
    const double u = input ? input(channel) : 0.0;
    std::lock_guard lock(m_mutex);
    const size_t i = static_cast<size_t>(channel);
    // A stuck count wins over everything below: range code 0, correction and noise.
    if (m_stuck[i])
        return *m_stuck[i];
    if (range == 0)
        return 0;
    // At range code 10, 5 mV on channel 3 (gain 0.001, offset 0) becomes 5.005 mV and about
    // 16400.4 counts, rounded to 16400.
    const double measured = u * (1.0 + m_gain[i]) + m_offset[i];
    double count = measured / range * 32768.0;
    auto correction = m_corrections.find({channel, range});
    if (!m_adjusting && correction != m_corrections.end()) {
        // The calibration fits on a scale of 32767 per full scale.
        const auto& c = correction->second;
        const double x = count * 32767.0 / 32768.0;
        // Evaluated from the highest power down, then brought back to the 32768 scale; the
        // coefficients 0, 0, 1, 0 leave the count as it was.
        count = (((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * 32768.0 / 32767.0;
    }
    long long rounded = std::llround(count);
    if (!m_noise[i].empty())
        rounded += m_noise[i][m_round % m_noise[i].size()];
    // Clamping before the cast keeps an overrange from wrapping: 32768 would otherwise turn into
    // -32768.
    return static_cast<int16_t>(std::clamp<long long>(rounded, -32768, 32767));
}

std::optional<std::array<float, 4>> SimStrainGauge::Correction(int channel, uint8_t rangeCode) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_corrections.find({channel, rangeCode});
    if (it == m_corrections.end())
        return std::nullopt;
    return it->second;
}

int SimStrainGauge::SendLiveFrames()
{
    SetCounts(*m_frames);
    return m_frames->SendFrames();
}

void SimStrainGauge::SetCounts(SimLiveFrames& frames)
{
    // Count locks m_mutex itself, so the lock here waits until after the loop. The round moves on
    // once all channels are done, which gives them the same noise position.
    for (int c = 0; c < kChannels; ++c)
        frames.SetChannelSequence(c, {static_cast<uint16_t>(Count(c))});
    std::lock_guard lock(m_mutex);
    ++m_round;
}

void SimStrainGauge::OnCommand(uint16_t command, uint16_t parameter)
{
    SimCcpModule& module = m_module;
    const uint32_t h = module.Config().headerAddress;
    // Commands 48 to 55 address channels 0 to 7, so 50 sets channel 2. The setting is filed under
    // the supply code the record holds now, so that code has to be in memory before the command.
    if (command >= kSupplyCommand && command < kSupplyCommand + kChannels) {
        const int channel = command - kSupplyCommand;
        const uint8_t code = ChannelByte(channel, kGaugeSupplyByte);
        std::lock_guard lock(m_mutex);
        m_settings[{channel, code}] = parameter;
        return;
    }
    if (command != kAdjustCommand)
        return;
    if (parameter == kMeasureRaw) {
        std::lock_guard lock(m_mutex);
        // From here Count skips the stored corrections on every channel until the block is taken.
        m_adjusting = true;
    } else if (parameter == kAnswerAddress) {
        std::lock_guard<std::recursive_mutex> lock(module.Mutex());
        module.Memory().Write32(h + 72, kCoefficientBlock);
    } else if (parameter == kTakeBlock) {
        std::array<uint8_t, kChannels> ranges{};
        for (int c = 0; c < kChannels; ++c)
            ranges[static_cast<size_t>(c)] = ChannelByte(c, kRangeByte);
        std::lock_guard<std::recursive_mutex> moduleLock(module.Mutex());
        std::lock_guard lock(m_mutex);
        for (int c = 0; c < kChannels; ++c) {
            std::array<float, 4> coefficients{};
            for (int j = 0; j < 4; ++j)
                coefficients[static_cast<size_t>(j)] = std::bit_cast<float>(
                    module.Memory().Read32(kCoefficientBlock + 16u * static_cast<uint32_t>(c) + 4u * j));
            // Filed per channel and range: corrections of other ranges stay, one for the same
            // range is replaced.
            m_corrections[{c, ranges[static_cast<size_t>(c)]}] = coefficients;
        }
        m_adjusting = false;
    }
}

} // namespace sim
