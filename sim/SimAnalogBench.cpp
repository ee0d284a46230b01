/*
 * Works out, from the relay states of the calibration hardware, the voltages that an analog
 * module's inputs and the meter see. Each bench installs a value source in its module's live
 * frames, so a channel value is computed from the relays at the moment it is asked for. The sensor
 * supply takes the other path, from the module's channel record to the meter. Module, live frames
 * and calibration hardware are held by reference and must outlive the bench.
 */
#include "SimAnalogBench.h"

#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimModuleLive.h"
#include "SimModuleUnderTest.h"
#include "model/ModuleKinds.h"

namespace sim {

double AnalogBenchFullScale(const SimCalibHardware& calib)
{
    auto on = [&calib](int n) { return calib.IsOn(n); };
    // The pairs come before the single relays: 17 with 21 means 20 V here, while the test below
    // would see 21 and give 0.1 V or, with 16, 10 V.
    if (on(17) && (on(19) || on(21) || on(23)))
        return on(23) ? 10.0 : on(21) ? 20.0 : 60.0;
    if (on(17) || on(19) || on(21) || on(23)) {
        const double millivolt[4] = {0.025, 0.1, 0.5, 1.0};
        const double volt[4] = {5.0, 10.0, 20.0, 60.0};
        const int pos = on(19) ? 0 : on(21) ? 1 : on(23) ? 2 : 3;
        return on(16) ? volt[pos] : millivolt[pos];
    }
    return 5.0;
}

bool AnalogBenchRouted(const SimCalibHardware& calib)
{
    return calib.IsOn(18);
}

double AnalogBenchVolts(const SimCalibHardware& calib)
{
    // The short wins over the route: with 18 and 20 both on the inputs read 0.
    if (calib.IsOn(20) || !calib.IsOn(18))
        return 0.0;
    return 0.8 * AnalogBenchFullScale(calib);
}

} // namespace sim

namespace sim {

namespace {
constexpr int kSupplyRoute = 22;
constexpr uint32_t kRecordSize = 76;
constexpr uint32_t kSupplyByte = 42;

// The range codes whose live values the program reads in millivolts.
bool Millivolt(const LiveModulePlan& plan, int channel)
{
    const uint8_t range = plan.channels[static_cast<size_t>(channel)].range;
    return range >= 13 && range <= 16 && !plan.forceSiUnits;
}
} // namespace

SimAnalogModuleBench::SimAnalogModuleBench(SimCcpModule& module, SimModuleLive& live, const SimCalibHardware& calib,
                                           std::shared_ptr<SimModuleUnderTest> underTest)
    : m_module(module), m_live(live), m_calib(calib), m_underTest(std::move(underTest))
{
    // The module under test is asked for on each call, so a change takes effect without attaching
    // again. On false the output stays unwritten.
    m_live.SetValueSource([this](const LiveModulePlan& plan, int channel, double* electrical) {
        if (channel < 0 || channel >= 32 || !m_underTest->Is(m_module))
            return false;
        const double volts = InputVolts(m_calib, channel);
        *electrical = Millivolt(plan, channel) ? volts * 1000.0 : volts;
        return true;
    });
}

SimAnalogModuleBench::~SimAnalogModuleBench()
{
    // The source holds this object's address and would be called after its end.
    m_live.SetValueSource(nullptr);
}

double SimAnalogModuleBench::InputVolts(const SimCalibHardware& calib, int channel)
{
    // At a reference of 8 V channel 0 reads 8.0008 V and channel 31 reads 8.0256 V.
    return AnalogBenchVolts(calib) * (1.0 + (channel + 1) * 1e-4);
}

double SimAnalogModuleBench::SupplyVolts(int channel) const
{
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    const uint8_t code = m_module.Memory().Read8(m_module.Config().channelAddress +
                                                 kRecordSize * static_cast<uint32_t>(channel) + kSupplyByte);
    // Code 120 on channel 0 gives 12.01 V. Code 0 is a supply switched off and gets no offset.
    return code == 0 ? 0.0 : code / 10.0 + 0.01 * (channel + 1);
}

bool SimAnalogModuleBench::SupplyAtMeter(double* volts)
{
    // Relay 18 must be off, so reference and supply are not on the meter together.
    if (!m_calib.IsOn(kSupplyRoute) || AnalogBenchRouted(m_calib) || !m_underTest->Is(m_module))
        return false;
    for (int k = 0; k < 8; ++k) {
        // Switches 4 and 5 select channel 2; with several pairs on, the lowest channel wins.
        if (m_calib.IsOn(2 * k + 1) && m_calib.IsOn(2 * k)) {
            *volts = SupplyVolts(k);
            return true;
        }
    }
    return false;
}

std::vector<std::shared_ptr<SimAnalogModuleBench>>
AttachAnalogModules(const SimCalibHardware& calib, const std::shared_ptr<SimModuleUnderTest>& underTest)
{
    std::vector<std::shared_ptr<SimAnalogModuleBench>> attached;
    for (SimCcpModule* module : SimBus::Instance().CcpModules()) {
        const ModuleKindSet kinds(module->Config().designation, KindAspect::Capabilities);
        if (!kinds.Has(ModuleKind::Analog) || kinds.Has(ModuleKind::Mixed))
            continue;
        // The benches refer to modules owned by SimBus, so they must be gone before its Clear.
        if (SimModuleLive* live = SimBus::Instance().LiveFramesOf(module->Config().station))
            attached.push_back(std::make_shared<SimAnalogModuleBench>(*module, *live, calib, underTest));
    }
    return attached;
}

bool AnalogSupplyAtMeter(const std::vector<std::shared_ptr<SimAnalogModuleBench>>& modules, double* volts)
{
    for (const auto& m : modules)
        if (m->SupplyAtMeter(volts))
            return true;
    return false;
}

} // namespace sim
