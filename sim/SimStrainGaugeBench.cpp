/*
 * Works out from the switch states what the strain-gauge inputs and the meter see, and ties a
 * gauge on the bus to that wiring for demo runs. Count calls the input callback, which asks the
 * wiring while the module is the one under test; the meter takes the other path, through AtMeter
 * to MeterVolts. Switches and source are read at each call, so no routing is stored.
 */
#include "SimStrainGaugeBench.h"

#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimCalibrationSource.h"
#include "SimModuleUnderTest.h"
#include "model/ModuleKinds.h"

namespace sim {

namespace {
constexpr int kSupplySwitch = 21;
constexpr int kZeroSwitch = 22;
constexpr int kCommonSwitch = 23;
constexpr int kLoadSwitch = 24;
constexpr int kPolaritySwitch = 26;
constexpr int kSourceSwitch = 27;
constexpr int kFirstInputSwitch = 8;
} // namespace

double SimStrainGaugeWiring::Reference(int number)
{
    switch (number) {
    case 16:
        return 0.0800031;
    case 17:
        return 0.0399987;
    case 18:
        return 0.0200012;
    case 19:
        return 0.1599962;
    case 20:
        return 0.0060004;
    default:
        return 0.0;
    }
}

SimStrainGaugeWiring::SimStrainGaugeWiring(const SimCalibHardware& calib, const SimCalibrationSource& source,
                                           SimStrainGauge& gauge)
    : m_calib(calib), m_source(source), m_gauge(gauge)
{
}

bool SimStrainGaugeWiring::On(int n) const
{
    return m_calib.IsOn(n);
}

double SimStrainGaugeWiring::RoutedVolts() const
{
    // The source takes over the line: the references and the reversing switch have no effect then,
    // and a source in a mode other than 1 gives 0 V.
    if (On(kSourceSwitch))
        return m_source.Mode() == 1 ? m_source.Voltage() : 0.0;
    double v = 0.0;
    for (int n = 16; n <= 20; ++n)
        if (On(n))
            v += Reference(n);
    return On(kPolaritySwitch) ? -v : v;
}

double SimStrainGaugeWiring::InputMv(int channel) const
{
    if (!On(kCommonSwitch) || !On(kFirstInputSwitch + channel) || On(kZeroSwitch))
        return 0.0;
    return RoutedVolts() * 1000.0;
}

double SimStrainGaugeWiring::MeterVolts() const
{
    if (On(kSupplySwitch)) {
        // The supply switch goes before the short on 22, and the lowest channel switch that is on
        // wins.
        for (int c = 0; c < SimStrainGauge::kChannels; ++c)
            if (On(c))
                return m_gauge.SupplyVoltage(c, On(kLoadSwitch));
        return 0.0;
    }
    return On(kZeroSwitch) ? 0.0 : RoutedVolts();
}

SimStrainGaugeBench::SimStrainGaugeBench(SimCcpModule& module, const SimCalibHardware& calib,
                                         const SimCalibrationSource& source,
                                         std::shared_ptr<SimModuleUnderTest> underTest)
    : SimBenchFrames(module), m_gauge(module), m_wiring(calib, source, m_gauge), m_underTest(std::move(underTest))
{
    // Off the bench its inputs are open: they read 0.
    m_gauge.SetInput([this](int channel) { return OnBench() ? m_wiring.InputMv(channel) : 0.0; });
    // The six values add up to 1, 0 or -1 depending on c % 3, so averaging over whole patterns
    // shifts a channel by at most a sixth of a count.
    for (int c = 0; c < SimStrainGauge::kChannels; ++c)
        m_gauge.SetNoise(c, {0, 1, -1, 2, 0, -(c % 3) - 1});
}

SimStrainGaugeBench::~SimStrainGaugeBench()
{
    // Stopped here because the base destructor runs when m_gauge and this class's Update are
    // already gone.
    Stop();
}

bool SimStrainGaugeBench::OnBench()
{
    return m_underTest && m_underTest->Is(m_gauge.Module());
}

bool SimStrainGaugeBench::AtMeter(double* volts)
{
    // The output stays untouched on false, and StrainGaugeAtMeter goes on to the next gauge.
    if (!OnBench())
        return false;
    *volts = m_wiring.MeterVolts();
    return true;
}

void SimStrainGaugeBench::Update(SimLiveFrames& frames)
{
    m_gauge.SetCounts(frames);
}

std::vector<std::shared_ptr<SimStrainGaugeBench>>
AttachStrainGauges(const SimCalibHardware& calib, const SimCalibrationSource& source,
                   const std::shared_ptr<SimModuleUnderTest>& underTest)
{
    std::vector<std::shared_ptr<SimStrainGaugeBench>> attached;
    for (SimCcpModule* module : SimBus::Instance().CcpModules()) {
        if (!ModuleKindSet(module->Config().designation, KindAspect::Capabilities).Has(ModuleKind::Dms))
            continue;
        auto bench = std::make_shared<SimStrainGaugeBench>(*module, calib, source, underTest);
        bench->Start(50);
        attached.push_back(bench);
    }
    return attached;
}

bool StrainGaugeAtMeter(const std::vector<std::shared_ptr<SimStrainGaugeBench>>& gauges, double* volts)
{
    for (const auto& g : gauges)
        if (g->AtMeter(volts))
            return true;
    return false;
}

} // namespace sim
