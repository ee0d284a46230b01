// MORVALINK_INSTRUMENTS=sim with a simulated bus: the PT100 and "SensorQJ"
// modules of the bus follow the bench's calibration module, and the bench
// stops their senders before the bus's modules go.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimInstruments.h"
#include "candrv/VirtualCanBus.h"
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

} // namespace
