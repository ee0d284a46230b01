/*
 * Turns the switch positions of the calibration hardware into temperatures and sends them as
 * live-frame words. On each Update, Temperature picks the reference line or the channel's own
 * sensor, and RawOf packs the result for the frame. The calibration hardware is held by reference
 * and must outlive the channels. Channel errors belong before Start, as no lock guards them here.
 */
#include "SimPt100Module.h"

#include <algorithm>
#include <cmath>

#include "SimBus.h"
#include "model/ModuleKinds.h"

namespace sim {

namespace {
constexpr double kStep = 0.00762939453125;
constexpr double kBottom = -50.0;
constexpr double kOpenInput = 450.0;
constexpr double kRoomTemperature = 22.0;
constexpr int kFirstResistor = 17;
} // namespace

SimPt100Channels::SimPt100Channels(SimCcpModule& module, SimCalibHardware& calib, int channels)
    : SimBenchFrames(module), m_calib(calib), m_errors(static_cast<size_t>(std::max(channels, 0)), 0.0)
{
    for (int p = 0; p < 5; ++p)
        calib.SetResistance(kFirstResistor + p, kReferences[p], kMeterSwitch);
}

SimPt100Channels::~SimPt100Channels()
{
    // Ends the updates here, while m_errors and the Update override still exist.
    Stop();
}

void SimPt100Channels::SetChannelError(int channel, double celsius)
{
    if (channel >= 0 && channel < static_cast<int>(m_errors.size()))
        m_errors[static_cast<size_t>(channel)] = celsius;
}

double SimPt100Channels::ModuleTemperature(double ohms)
{
    // The module solves R = R0 (1 + A T + B T^2) with the standard's A on the whole range.
    const double a = 3.9083e-3, b = -5.775e-7, r0 = 100.0;
    // This root of the quadratic gives 0 degrees at 100 ohms and about 200 degrees at 175.86 ohms.
    return (-a + std::sqrt(a * a - 4.0 * b * (1.0 - ohms / r0))) / (2.0 * b);
}

double SimPt100Channels::Temperature(int channel) const
{
    if (channel < 0 || channel >= static_cast<int>(m_errors.size()))
        return kOpenInput;
    // Switch c puts input c + 1 on the reference line instead of its own
    // sensor; the line without one resistor (or with the meter's leads on it) is open.
    if (!m_calib.IsOn(channel))
        return SensorTemperature(channel);
    const double ohms = m_calib.SwitchedResistance();
    if (ohms <= 0.0 || m_calib.IsOn(kMeterSwitch))
        return kOpenInput;
    // The channel error applies to the reference path only; a sensor reading is returned without
    // it.
    return ModuleTemperature(ohms) + m_errors[static_cast<size_t>(channel)];
}

double SimPt100Channels::SensorTemperature(int channel)
{
    return kRoomTemperature + 0.25 * channel;
}

uint16_t SimPt100Channels::RawOf(double celsius)
{
    // An open input gives (450 + 50) / kStep = 65536, one more than a word holds, so the clamp
    // makes it 65535.
    const double raw = std::round((celsius - kBottom) / kStep);
    return static_cast<uint16_t>(std::clamp(raw, 0.0, 65535.0));
}

void SimPt100Channels::Update(SimLiveFrames& frames)
{
    for (int c = 0; c < static_cast<int>(m_errors.size()); ++c)
        frames.SetChannelSequence(c, {RawOf(Temperature(c))});
}

std::vector<std::shared_ptr<void>> AttachPt100Channels(SimCalibHardware& calib)
{
    std::vector<std::shared_ptr<void>> attached;
    for (SimCcpModule* module : SimBus::Instance().CcpModules()) {
        if (!ModuleKindSet(module->Config().designation, KindAspect::Capabilities).Has(ModuleKind::Pt100))
            continue;
        auto channels = std::make_shared<SimPt100Channels>(*module, calib, module->Config().channelRecords);
        for (int c = 0; c < module->Config().channelRecords; ++c)
            channels->SetChannelError(c, 0.01 * (c + 1));
        channels->Start(50);
        // The void pointer keeps the real destructor, so dropping the returned list stops the
        // frames.
        attached.push_back(channels);
    }
    return attached;
}

} // namespace sim
