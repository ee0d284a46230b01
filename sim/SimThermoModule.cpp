/*
 * Answers a master as a thermocouple module, on top of a SimCcpModule and its memory. OnCommand
 * writes readings or test answers into that memory and calls StartResult, which holds back the
 * result address; PollWatch sees the master's uploads and lets OnUpload publish the address once
 * the field was read often enough. The control data is kept in module memory, so the Control
 * methods show what was last written there. m_mutex guards the inputs, faults, counters and the
 * pending result.
 */
#include "SimThermoModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SimCalibHardware.h"
#include "SimCalibrationSource.h"
#include "calibration/ThermoService.h"
#include "model/ModuleCommandGuards.h"

namespace sim {

namespace {

constexpr uint32_t kResultField = 78; // H+78: CRC of the record, then the result address

// Low byte first, whatever the host's order: -20 is stored as EC FF FF FF. Get32 is the inverse.
void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b)
        bytes[at + b] = static_cast<uint8_t>(v >> (8 * b));
}

int32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b)
        v |= static_cast<uint32_t>(bytes[at + b]) << (8 * b);
    return static_cast<int32_t>(v);
}

} // namespace

double BenchThermoVolts(const SimCalibHardware& calib)
{
    if (!calib.IsOn(7))
        return 0.0;
    constexpr struct {
        int selector;
        double volts;
    } kPoints[] = {{3, 0.046623}, {2, 0.009961}, {1, 0.002516}, {0, -0.001700}};
    // The first selector found on wins, in the order 3, 2, 1, 0, so 3 and 0 together give 0.046623
    // V.
    for (const auto& p : kPoints)
        if (calib.IsOn(p.selector))
            return p.volts;
    return 0.0;
}

void WireThermoInputsToBench(SimThermoModule& thermo, const SimCalibHardware& calib, const SimCalibrationSource& source)
{
    // The callback keeps references, so calib and source must live as long as thermo uses it.
    // ReadingsFor runs it with m_mutex held: ColdJunctionCelsius takes no lock and can be called
    // from here, while IsOn or another locking getter would deadlock.
    thermo.SetInput([&thermo, &calib, &source](int channel) {
        if (calib.IsOn(7))
            return BenchThermoVolts(calib) * 1e6;
        return source.TerminalMicrovolts(thermo.ColdJunctionCelsius(channel));
    });
}

// Sees the master's UPLOADs after the module answered them (it watches the module).
class SimThermoModule::PollWatch : public candrv::IVirtualNode {
public:
    explicit PollWatch(SimThermoModule& owner) : m_owner(owner) { owner.Module().Watch(this); }
    ~PollWatch() override { m_owner.Module().Unwatch(this); }

    void OnFrame(const candrv::VirtualFrame& frame) override
    {
        SimCcpModule& module = m_owner.Module();
        // Passes standard frames on the command id that carry code 4 and are long enough to hold
        // the size in byte 2. The connected test is repeated under the lock because the state can
        // change in between.
        if (frame.extended || frame.id != module.Config().croId || frame.dlc < 3 || frame.data[0] != 0x04 ||
            !module.Connected())
            return;
        std::lock_guard<std::recursive_mutex> lock(module.Mutex());
        // A silent module gave no answer, so the upload must not count as a poll.
        if (!module.Connected() || module.Faults().silent)
            return;
        const uint32_t size = frame.data[2];
        // The module has already moved its address past the bytes it sent, so the block starts
        // size bytes back: with the address at 0x1004 after an upload of 4, it began at 0x1000.
        m_owner.OnUpload(module.Mta() - size, size);
    }

private:
    SimThermoModule& m_owner;
};

namespace {

SimCcpConfig CcpOf(const SimThermoConfig& config)
{
    SimCcpConfig c;
    c.station = config.station;
    c.designation = config.designation;
    c.userName = "Thermo " + std::to_string(config.station);
    c.version = config.version;
    c.headerAddress = config.headerAddress;
    c.channelAddress = config.channelAddress;
    c.busChannel = config.busChannel;
    c.autoClearFlags = false;
    return c;
}

// A caller may pass its own CCP configuration. Copying its identity and addresses back keeps
// m_config, where StartResult and OnUpload get headerAddress, in step with the module.
SimThermoConfig Adopt(SimThermoConfig config, const SimCcpConfig& ccp)
{
    config.station = ccp.station;
    config.designation = ccp.designation;
    config.version = ccp.version;
    config.headerAddress = ccp.headerAddress;
    config.channelAddress = ccp.channelAddress;
    config.busChannel = ccp.busChannel;
    return config;
}

} // namespace

SimThermoModule::SimThermoModule(const SimThermoConfig& config) : SimThermoModule(config, CcpOf(config)) {}

SimThermoModule::SimThermoModule(const SimThermoConfig& config, SimCcpConfig ccp) : m_config(Adopt(config, ccp))
{
    // Zero or less means not given: the channel count then follows from the designation and the
    // control channels from the channel count, so this order matters.
    m_channels = m_config.channels > 0 ? m_config.channels : ThermoChannelCount(m_config.designation);
    m_controlChannels = m_config.controlChannels > 0 ? m_config.controlChannels : m_channels;
    m_offsets.assign(16, 0.0);
    m_gains.assign(16, 1.0);
    m_addressAnswers.resize(16);
    for (int i = 0; i < 16; ++i)
        m_addressAnswers[i] = i + 1;

    // The memory side clears the flags.
    ccp.autoClearFlags = false;
    m_module = std::make_unique<SimCcpModule>(ccp);
    m_memory = std::make_unique<SimModuleMemory>(*m_module);
    m_memory->StoreImageCrcs();
    m_watch = std::make_unique<PollWatch>(*this);

    // Bytes 0 to 3 carry r0 and 4 to 7 alpha, where ControlR0 and ControlAlpha look for them; the
    // last two stay 0.
    uint8_t header[10] = {};
    std::memcpy(header, &config.r0, 4);
    std::memcpy(header + 4, &config.alpha, 4);
    std::vector<uint8_t> channels(8u * static_cast<uint32_t>(m_controlChannels));
    for (int ch = 0; ch < m_controlChannels; ++ch) {
        const std::array<int32_t, 2> words =
            config.initialControl ? config.initialControl(ch) : std::array<int32_t, 2>{-20 + ch, 51020 + 3 * ch};
        Put32(channels, 8u * ch, words[0]);
        Put32(channels, 8u * ch + 4, words[1]);
    }
    WriteControlData(header, channels);

    uint8_t info[34] = {};
    info[0] = static_cast<uint8_t>(config.errorWord);
    info[1] = static_cast<uint8_t>(config.errorWord >> 8);
    const auto putS16 = [&](int at, int16_t v) {
        info[at] = static_cast<uint8_t>(v);
        info[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    };
    putS16(2, config.temperature);
    putS16(4, static_cast<int16_t>(config.temperature + 350));
    putS16(6, static_cast<int16_t>(config.temperature - 420));
    info[8] = 2; // reset count
    info[10] = config.firmwareVersion;
    info[11] = config.firmwareRevision;
    info[12] = 24;
    info[13] = 5;
    info[14] = 17;
    m_memory->SetInfoBlock(info);

    m_memory->SetCommandHook([this](SimModuleMemory&, const SimCommand& command) { OnCommand(command); });
}

SimThermoModule::~SimThermoModule()
{
    // PollWatch signs off through m_module, and the command hook holds this, so both go while the
    // module and its memory still exist.
    m_watch.reset();
    m_memory->SetCommandHook(nullptr);
}

void SimThermoModule::WriteControlData(const uint8_t* header, const std::vector<uint8_t>& channels)
{
    m_memory->SetControlData(header, channels.data(), static_cast<uint32_t>(channels.size()));
}

void SimThermoModule::SetInput(std::function<double(int channel)> microvolts)
{
    std::lock_guard lock(m_mutex);
    m_input = std::move(microvolts);
}

double SimThermoModule::ColdJunctionCelsius(int channel) const
{
    static constexpr int kSensorOfGroup[4] = {1, 0, 3, 2};
    const int groups = std::clamp(m_config.coldJunctionGroups, 1, 4);
    // Channels are split evenly and a remainder goes to the last group: 10 channels in 4 groups
    // give 2 each, and channel 9 is clamped to group 3, which uses sensor 2.
    const int perGroup = std::max(m_channels / groups, 1);
    const auto sensor = static_cast<size_t>(kSensorOfGroup[std::clamp(channel / perGroup, 0, groups - 1)]);
    // R = R0 (1 + A t + B t^2) with the coefficients the modules' tables use.
    const double a = m_config.alpha * 1e-6;
    const double A = a * 1.01507, B = -a * 1.507e-4;
    const double ratio = static_cast<double>(m_config.pt100[sensor]) / m_config.r0;
    if (a <= 0.0 || m_config.r0 <= 0)
        return 0.0;
    // Of the two roots this is the one that gives 0 at ratio 1. With alpha 3850, A is about
    // 0.003908 and B about -5.802e-7, and a ratio of 1.385 gives 100 degrees.
    return (-A + std::sqrt(A * A - 4.0 * B * (1.0 - ratio))) / (2.0 * B);
}

void SimThermoModule::SetChannelError(int channel, double offsetMicrovolts, double gain)
{
    std::lock_guard lock(m_mutex);
    if (channel < 0 || channel >= 16)
        return;
    m_offsets[channel] = offsetMicrovolts;
    m_gains[channel] = gain;
}

void SimThermoModule::SetJitter(std::function<int32_t(int channel, int measurement)> jitter)
{
    std::lock_guard lock(m_mutex);
    m_jitter = std::move(jitter);
}

void SimThermoModule::SetAddressFault(int channel, int32_t answer)
{
    std::lock_guard lock(m_mutex);
    if (channel >= 0 && channel < 16)
        m_addressAnswers[channel] = answer;
}

void SimThermoModule::SetNeverFinishes(bool never)
{
    std::lock_guard lock(m_mutex);
    m_neverFinishes = never;
}

// Takes no lock, because OnCommand calls it with m_mutex held. Channel values start at word 0, the
// upper values at 20 and the lower ones at 36, so kReadingWords must be at least 52 for 16
// channels.
std::vector<int32_t> SimThermoModule::ReadingsFor(int measurement) const
{
    std::vector<int32_t> words(kReadingWords, 0);
    for (int ch = 0; ch < m_channels && ch < 16; ++ch) {
        const double uv = m_input ? m_input(ch) : 0.0;
        const double counts = (uv - m_offsets[ch]) * kCountsPerMicrovolt * m_gains[ch];
        int32_t reading = static_cast<int32_t>(std::llround(counts));
        if (m_jitter)
            reading += m_jitter(ch, measurement);
        words[ch] = reading;
        // The module's 100 samples scatter a little around their mean.
        words[20 + ch] = reading + 3;
        words[36 + ch] = reading - 2;
    }
    // The four Pt100 words follow the control channels, at 16 to 19 when there are 16 of them, and
    // must stop short of the upper values at word 20.
    for (int k = 0; k < 4; ++k)
        if (m_controlChannels + k < 20)
            words[m_controlChannels + k] = m_config.pt100[k];
    return words;
}

void SimThermoModule::OnCommand(const SimCommand& command)
{
    SimMemory& mem = m_module->Memory();
    std::lock_guard lock(m_mutex);
    switch (command.command) {
    case 1:
        m_on = command.parameterWord == 1;
        m_statusId = command.parameter;
        break;
    case 5: {
        ++m_erases;
        const uint8_t zeros[10] = {};
        WriteControlData(zeros, std::vector<uint8_t>(8u * static_cast<uint32_t>(m_controlChannels), 0));
        break;
    }
    case 9: {
        const std::vector<int32_t> words = ReadingsFor(m_measurements++);
        for (int i = 0; i < kReadingWords; ++i)
            mem.Write32(kReadingsAt + 4u * i, static_cast<uint32_t>(words[i]));
        // The readings are in memory before their address can be published.
        StartResult(kReadingsAt);
        break;
    }
    case 48:
        // Recorded before it is decoded, so TestCodes also lists codes that do nothing here.
        m_testCodes.push_back(command.parameterWord);
        if (command.parameterWord == 2) {
            for (int i = 0; i < 32; ++i)
                mem.Write32(kTest128At + 4u * i, 0);
            for (int i = 0; i < m_channels && i < 16; ++i) {
                // With 8 channels, words 0 to 7 hold 0x40 to 0x47 and words 8 to 15 the address
                // answers, 1 to 8 unless SetAddressFault changed one.
                mem.Write32(kTest128At + 4u * i, static_cast<uint32_t>(0x40 + i));
                if (m_channels + i < 32)
                    mem.Write32(kTest128At + 4u * (m_channels + i), static_cast<uint32_t>(m_addressAnswers[i]));
            }
            StartResult(kTest128At);
        } else if (command.parameterWord == 3) {
            for (int k = 0; k < 4; ++k) {
                mem.Write32(kTest32At + 8u * k, static_cast<uint32_t>(m_config.pt100[k] - 4));
                mem.Write32(kTest32At + 8u * k + 4, static_cast<uint32_t>(m_config.pt100[k] + 5));
            }
            StartResult(kTest32At);
        }
        break;
    case kCmdSwitchToBootloader:
        if (command.parameter == kGuardBootloader)
            m_bootloader = true;
        else
            ++m_bootloaderRefusals;
        break;
    default:
        break;
    }
}

void SimThermoModule::StartResult(uint32_t address)
{
    // The record's CRC gives way to "not finished" until the result is there.
    m_module->Memory().Write32(m_config.headerAddress + kResultField, 0);
    // A new command replaces a result still pending and starts the poll count afresh.
    m_pendingAddress = address;
    m_pendingPolls = 0;
    if (m_config.resultPolls <= 0 && !m_neverFinishes) {
        m_module->Memory().Write32(m_config.headerAddress + kResultField, address);
        m_pendingAddress = 0;
    }
}

void SimThermoModule::OnUpload(uint32_t from, uint32_t size)
{
    const uint32_t field = m_config.headerAddress + kResultField;
    std::lock_guard lock(m_mutex);
    // A pending address of 0 means nothing is waiting. An upload counts as a poll when it covers
    // the first byte of the field, even as part of a larger block.
    if (m_pendingAddress == 0 || field < from || field >= from + size)
        return;
    // The upload counted here has already been answered, so with resultPolls at 3 the master reads
    // 0 three times and the address on the fourth. Polls are still counted while m_neverFinishes
    // is set, so a later one can finish the result once the flag is cleared.
    if (++m_pendingPolls >= m_config.resultPolls && !m_neverFinishes) {
        m_module->Memory().Write32(field, m_pendingAddress);
        m_pendingAddress = 0;
    }
}

bool SimThermoModule::IsOn() const
{
    std::lock_guard lock(m_mutex);
    return m_on;
}

uint32_t SimThermoModule::StatusId() const
{
    std::lock_guard lock(m_mutex);
    return m_statusId;
}

int SimThermoModule::Measurements() const
{
    std::lock_guard lock(m_mutex);
    return m_measurements;
}

int SimThermoModule::Erases() const
{
    std::lock_guard lock(m_mutex);
    return m_erases;
}

bool SimThermoModule::InBootloader() const
{
    std::lock_guard lock(m_mutex);
    return m_bootloader;
}

int SimThermoModule::BootloaderRefusals() const
{
    std::lock_guard lock(m_mutex);
    return m_bootloaderRefusals;
}

std::vector<uint16_t> SimThermoModule::TestCodes() const
{
    std::lock_guard lock(m_mutex);
    return m_testCodes;
}

std::vector<uint8_t> SimThermoModule::ControlHeaderBytes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_module->Mutex());
    return m_module->Memory().Bytes(SimModuleMemory::kControlHeaderAt, 10);
}

std::vector<uint8_t> SimThermoModule::ChannelControlBytes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_module->Mutex());
    return m_module->Memory().Bytes(SimModuleMemory::kChannelControlAt, 8u * static_cast<uint32_t>(m_controlChannels));
}

int32_t SimThermoModule::ControlR0() const
{
    // Comes from module memory, not from m_config, so it reads 0 after command 5 has erased the
    // control data.
    return Get32(ControlHeaderBytes(), 0);
}

int32_t SimThermoModule::ControlAlpha() const
{
    return Get32(ControlHeaderBytes(), 4);
}

std::array<int32_t, 2> SimThermoModule::ControlWords(int channel) const
{
    const std::vector<uint8_t> bytes = ChannelControlBytes();
    if (channel < 0 || channel >= m_controlChannels)
        return {0, 0};
    // Each channel takes 8 bytes, so channel 2 has its words at bytes 16 and 20; the bounds test
    // above keeps such offsets inside the control block.
    return {Get32(bytes, 8u * channel), Get32(bytes, 8u * channel + 4)};
}

} // namespace sim
