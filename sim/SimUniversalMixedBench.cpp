/*
 * Connects the universal and mixed modules found on the bus to the calibration bench. Each gets a
 * holder with its simulated module and a frame source that turns the module's readings into
 * channel words, using the range code read from the channel record. MeterValue works from the same
 * switches and module objects, so the meter and the live frames follow one bench state. The
 * holders capture their own address in callbacks and depend on the order of their members, so they
 * live behind shared pointers and are not moved.
 */
#include "SimUniversalMixedBench.h"

#include <functional>

#include "SimBenchFrames.h"
#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimMixed.h"
#include "SimUniversal.h"
#include "bus/LiveValues.h"
#include "model/ModuleKinds.h"

namespace sim {

namespace {

constexpr uint32_t kMixedRecordSize = 76;
constexpr uint32_t kMixedSupplyByte = 42;
constexpr uint8_t kPt100Range = 3;
constexpr int kUniversalPt100 = 2;
constexpr int kMixedSupplyRoute = 22;

// The 16-bit word of `value` (in the range's unit) as the host decodes
// channels of `kind` with this range code (analog channel type for the mixed module).
uint16_t RangeWord(uint16_t kind, uint8_t range, double value)
{
    // Encoding goes through a plan with a single active channel, so the word is formed from the
    // same kind and range data the host uses to decode it. A value that cannot be encoded becomes
    // 0.
    LiveModulePlan plan;
    LiveChannelPlan& c = plan.channels[0];
    c.active = true;
    c.range = range;
    c.channelType = 2;
    c.gain = 1.0;
    plan.channelCount = 1;
    uint8_t data[8] = {};
    if (!EncodeChannelValue(kind, plan, 0, value, data))
        return 0;
    // Low byte first: the bytes 0x34, 0x12 make 0x1234.
    return static_cast<uint16_t>(data[0] | (data[1] << 8));
}

bool SupplyOn(SimCcpModule& module, int channel)
{
    std::lock_guard lock(module.Mutex());
    // The supply byte of channel 1 lies at the table address + 76 + 42 = 118.
    return module.Memory().Read8(module.Config().channelAddress + kMixedRecordSize * static_cast<uint32_t>(channel) +
                                 kMixedSupplyByte) != 0;
}

// Live frames whose channel words follow the module's readings.
class ReadingFrames : public SimBenchFrames {
public:
    ReadingFrames(SimCcpModule& module, uint16_t kind, int channels, std::function<double(int, uint8_t)> reading)
        : SimBenchFrames(module), m_module(module), m_kind(kind), m_channels(channels), m_reading(std::move(reading))
    {
    }
    // Stopped here because the base destructor would run only after m_reading, which Update calls,
    // is gone.
    ~ReadingFrames() override { Stop(); }

protected:
    void Update(SimLiveFrames& frames) override
    {
        for (int c = 0; c < m_channels; ++c) {
            // Read anew on each update, so a range changed in the channel table takes effect with
            // the next update.
            const uint8_t range = ChannelRangeCode(m_module, c);
            frames.SetChannelSequence(c, {RangeWord(m_kind, range, m_reading(c, range))});
        }
    }

private:
    SimCcpModule& m_module;
    uint16_t m_kind;
    int m_channels;
    std::function<double(int, uint8_t)> m_reading;
};

} // namespace

struct SimUniversalMixedBench::Universal {
    Universal(SimCcpModule& m, SimCalibHardware& calib)
        : dut(m), module(m), bench(calib, module),
          frames(m, kLiveAnalogRange, SimUniversal::kChannels, [this](int c, uint8_t range) {
              const double reading = module.Reading(c);
              // The word counts from the low end of the range: -50 °C is sent as 0 and 450 °C as
              // 500.
              return c == kUniversalPt100 && range == kPt100Range ? reading + 50.0 : reading;
          })
    {
        module.SetInput([this](int c) { return bench.Input(c); });
    }
    ~Universal()
    {
        // The frames stop first because their callback reads the module. The input is dropped next
        // because bench, declared after module, is destroyed before it.
        frames.Stop();
        module.SetInput(nullptr);
    }
    SimCcpModule& dut;
    SimUniversal module;
    SimUniversalBench bench;
    ReadingFrames frames;
};

struct SimUniversalMixedBench::Mixed {
    Mixed(SimCcpModule& m, SimCalibHardware& calib)
        : dut(m), module(m, calib),
          frames(m, kLiveAnalog, SimMixed::kAnalogChannels, [this](int c, uint8_t) { return module.Reading(c); })
    {
    }
    SimCcpModule& dut;
    SimMixed module;
    // Declared last so that it is destroyed first, while the module its callback reads still
    // exists.
    ReadingFrames frames;
};

SimUniversalMixedBench::SimUniversalMixedBench(SimCalibHardware& calib) : m_calib(calib)
{
    for (SimCcpModule* module : SimBus::Instance().CcpModules()) {
        const ModuleKindSet kinds(module->Config().designation, KindAspect::Capabilities);
        // Universal is tested first, so a designation that has both kinds is attached once, as a
        // universal module.
        if (kinds.Has(ModuleKind::Universal)) {
            m_universal.push_back(std::make_shared<Universal>(*module, calib));
            // Started only when the holder is complete, since the callback uses its module and
            // bench.
            m_universal.back()->frames.Start(50);
        } else if (kinds.Has(ModuleKind::Mixed)) {
            m_mixed.push_back(std::make_shared<Mixed>(*module, calib));
            m_mixed.back()->frames.Start(50);
        }
    }
}

SimUniversalMixedBench::~SimUniversalMixedBench() = default;

std::vector<std::shared_ptr<void>> SimUniversalMixedBench::Modules() const
{
    // The entries share ownership: a module stays attached and keeps sending until the last holder
    // lets go, and the calibration hardware must outlive it.
    std::vector<std::shared_ptr<void>> modules(m_universal.begin(), m_universal.end());
    modules.insert(modules.end(), m_mixed.begin(), m_mixed.end());
    return modules;
}

bool SimUniversalMixedBench::MeterValue(const std::string& function, double* value) const
{
    auto on = [this](int n) { return m_calib.IsOn(n); };
    if (m_universal.empty() && m_mixed.empty())
        return false;
    if (function == "CURR:DC") {
        // The universal module's 15 mA current reference (18, 20 and 16).
        if (m_universal.empty())
            return false;
        *value = m_universal.front()->bench.MeterValue(function);
        return true;
    }
    if (function != "VOLT:DC")
        return false;
    // A module's sensor supply, while its record has it switched on: the
    // universal module's through 24 and 22, channel c of a mixed module's
    // through 2c - 1, 2c - 2 and 22.
    if (on(kMixedSupplyRoute) && on(24)) {
        // A supply that is switched off does not end the search; the routes below are still tried.
        for (const auto& u : m_universal)
            if (SupplyOn(u->dut, 0)) {
                *value = u->module.SupplyVoltage();
                return true;
            }
    }
    for (int c = 1; c <= SimMixed::kAnalogChannels; ++c) {
        // Channel 2, for example, needs switches 3, 2 and 22.
        if (!on(kMixedSupplyRoute) || !on(2 * c - 1) || !on(2 * c - 2))
            continue;
        for (const auto& m : m_mixed)
            if (SupplyOn(m->dut, c - 1)) {
                *value = m->module.SupplyVoltage(c - 1);
                return true;
            }
    }
    if (m_universal.empty())
        return false;
    // The universal module's range references (22 with 17, without the
    // analog modules' 18) and its millivolt references (31).
    if ((on(kMixedSupplyRoute) && on(17) && !on(18)) || (!on(kMixedSupplyRoute) && on(31))) {
        *value = m_universal.front()->bench.MeterValue(function);
        return true;
    }
    // No route matched: *value is left untouched.
    return false;
}

} // namespace sim
