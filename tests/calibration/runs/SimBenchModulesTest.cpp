// MORVALINK_INSTRUMENTS=sim with a simulated bus: the PT100 and "SensorQJ"
// modules of the bus follow the bench's calibration module, and the bench
// stops their senders before the bus's modules go.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimInstruments.h"
#include "SimModuleUnderTest.h"
#include "SimPt100Module.h"
#include "candrv/VirtualCanBus.h"
#include "common/RecordingPrompts.h"
#include "common/TestPaths.h"
#include "platform/PromptHooks.h"
#include "platform/SerialDevice.h"

namespace {

TEST(SimulatedBench, FollowsThePt100AndSensorModulesOfTheBus)
{
    platform::RecordingPrompts prompts;
    candrv::VirtualCanBus::ResetAll();
    std::string error;
    ASSERT_TRUE(sim::SimBus::Instance().LoadConfigurationFile(TestData("/calibration/pt100_sensor.vdr"), &error))
        << error;
    setenv("MORVALINK_INSTRUMENTS", "sim", 1);
    auto bench = sim::StartSimulatedInstrumentsFromEnvironment(&error);
    unsetenv("MORVALINK_INSTRUMENTS");
    ASSERT_NE(bench, nullptr) << error;
    // "PT100_8", "PT100" and "SensorQJ".
    EXPECT_EQ(bench->modulesUnderTest.size(), 3u);
    // The reference resistors and voltages are in the bench; none is switched in yet.
    EXPECT_EQ(bench->calib->MeterResistance(), 0.0);
    EXPECT_EQ(bench->calib->MeterVoltage(), 0.0);
    bench.reset();
    sim::SimBus::Instance().Clear();
    candrv::VirtualCanBus::ResetAll();
    EXPECT_TRUE(prompts.Boxes().empty());
}

// A PT100 channel reads the reference resistor only while its input switch
// puts it on the reference line; with the switch off it reads its own sensor
// (before and after a check), and the line without one resistor is open.
TEST(SimulatedBench, Pt100InputsFollowTheirSwitches)
{
    candrv::VirtualCanBus::ResetAll();
    sim::SimCcpConfig config;
    config.station = 48;
    config.designation = "PT100_8";
    sim::SimCcpModule module(config);
    sim::SimCalibHardware calib;
    sim::SimPt100Channels channels(module, calib, 8);
    constexpr double kOpen = 450.0;
    const double at100Ohm = sim::SimPt100Channels::ModuleTemperature(100.0);
    struct Case {
        const char* name;
        std::vector<int> on;
        int channel;
        double reads;
    };
    const Case cases[] = {
        {"nothing switched", {}, 0, sim::SimPt100Channels::SensorTemperature(0)},
        {"another input on the line", {0, 18}, 3, sim::SimPt100Channels::SensorTemperature(3)},
        {"100 ohm on input 1", {0, 18}, 0, at100Ohm},
        {"100 ohm on input 4", {3, 18}, 3, at100Ohm},
        {"input on the line without resistor", {2}, 2, kOpen},
        {"two resistors on the line", {1, 17, 18}, 1, kOpen},
        {"meter leads on the line", {1, 16, 18}, 1, kOpen},
        {"no such input", {8, 18}, 8, kOpen},
    };
    for (const Case& c : cases) {
        for (int n = 0; n < sim::SimCalibHardware::kSwitches; ++n)
            calib.Set(n, false);
        for (int n : c.on)
            calib.Set(n, true);
        EXPECT_NEAR(channels.Temperature(c.channel), c.reads, 1e-9) << c.name;
    }
    // What the module shows before and after a check: a room temperature.
    for (int n = 0; n < 8; ++n)
        EXPECT_NEAR(sim::SimPt100Channels::SensorTemperature(n), 23.0, 2.0) << n;
}

// The bench serves the module the program wrote to last; modules it only
// reads (a bus check, live values) do not take it over.
TEST(SimulatedBench, ModuleUnderTestIsTheOneWrittenLast)
{
    candrv::VirtualCanBus::ResetAll();
    sim::SimCcpConfig config;
    config.station = 12;
    config.designation = "Quvena8";
    sim::SimCcpModule analog(config);
    config.station = 51;
    config.designation = "DMS8";
    sim::SimCcpModule gauge(config);
    sim::SimModuleUnderTest underTest({&analog, &gauge});
    auto write = [](sim::SimCcpModule& m) { m.Memory().Write8(m.Config().headerAddress + 8, 1); };
    write(gauge); // the bench's own set-up
    underTest.Settle();
    EXPECT_EQ(underTest.Current(), nullptr) << "none written yet";
    uint8_t header[42];
    gauge.Memory().Read(gauge.Config().headerAddress, header, sizeof header);
    EXPECT_EQ(underTest.Current(), nullptr) << "a read takes nothing over";
    write(gauge);
    EXPECT_TRUE(underTest.Is(gauge));
    write(analog);
    EXPECT_TRUE(underTest.Is(analog));
    write(analog);
    EXPECT_TRUE(underTest.Is(analog)) << "written again, still the one";
    // Both written since the last look: the newly written one takes the bench.
    write(analog);
    write(gauge);
    EXPECT_TRUE(underTest.Is(gauge));
}

} // namespace
