// The calibration bench: switches of the simulated calibration module over
// the virtual bus decide what the simulated multimeter reads; and the bench
// that MORVALINK_INSTRUMENTS=sim starts inside the program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CalibBenchFixture.h"
#include "InstrumentFixtures.h"
#include "SimInstruments.h"
#include "common/RecordingPrompts.h"
#include "instruments/DigistantCalibrator.h"
#include "instruments/KeithleyMeter.h"

namespace {

// The suite and test names select the golden command log, so renaming either one needs the log
// renamed too.
class CalibBench : public CalibBenchFixture {};

TEST_F(CalibBench, Relay22GivesItsReferenceAtTheMeter)
{
    calib->SetReference(22, 4.9995);
    calib->SetReference(29, 0.5);
    // Hides the fixture's simulated `meter`; this is the program's driver, which reaches the
    // simulated one through COM1.
    CKeithleyMeter meter(kMeterCom);
    ASSERT_TRUE(meter.Configure({0, 1, 2}));
    auto off = meter.Measure();
    ASSERT_TRUE(off.has_value());
    EXPECT_DOUBLE_EQ(*off, 0.0);

    // Switch packs number and state into one value: 22 * 256 + 1 = 5633.
    ASSERT_EQ(Switch(22, 1), 1);
    auto on = meter.Measure();
    ASSERT_TRUE(on.has_value());
    EXPECT_DOUBLE_EQ(*on, 4.9995);

    ASSERT_EQ(Switch(29, 1), 1);
    // With 22 off again, only 29 is left on, and the meter has to fall to its 0.5.
    ASSERT_EQ(Switch(22, 0), 1);
    // A failed measurement becomes -1 and so cannot pass for the expected voltage.
    EXPECT_DOUBLE_EQ(meter.Measure().value_or(-1), 0.5);
    auto log = calib->Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].number, 22);
    EXPECT_EQ(log[0].state, 1);
    EXPECT_EQ(log[2].number, 22);
    EXPECT_EQ(log[2].state, 0);
    EXPECT_EQ(calib->SwitchesOn(), std::vector<int>{29});
    EXPECT_TRUE(prompts.Boxes().empty());
}

// The switches are off already; each command still has to reach the module and be logged, in
// ascending order.
TEST_F(CalibBench, AllSwitchesOffInOrder)
{
    for (int n = 0; n < sim::SimCalibHardware::kSwitches; ++n)
        ASSERT_EQ(Switch(n, 0), 1);
    auto log = calib->Log();
    ASSERT_EQ(log.size(), 48u);
    for (int n = 0; n < 48; ++n)
        EXPECT_EQ(log[n].number, n);
}

// The voltage set through the driver is read from the simulated source itself, which proves that
// the command arrived.
TEST_F(CalibBench, SourceIsReachableOnItsPort)
{
    CDigistantCalibrator driver;
    ASSERT_EQ(driver.Open(kSourceCom), 0);
    EXPECT_EQ(driver.SetVoltage(0.01), 0);
    EXPECT_DOUBLE_EQ(source.Voltage(), 0.01);
}

TEST(InstrumentsFromEnvironment, StartsBothInstrumentsOnTheirComPorts)
{
    platform::RecordingPrompts prompts;
    // Has to exist before the bench, whose pseudo-terminals are served in fake time only then.
    PtyFakeTime fakeTime;
    candrv::VirtualCanBus::ResetAll();
    setenv("MORVALINK_INSTRUMENTS", "sim", 1);
    std::string error;
    auto bench = sim::StartSimulatedInstrumentsFromEnvironment(&error);
    // Unset before the first assertion, so that a failure does not leave the variable to later
    // tests.
    unsetenv("MORVALINK_INSTRUMENTS");
    ASSERT_NE(bench, nullptr) << error;
    EXPECT_EQ(platform::ComDevicePath(sim::SimInstrumentBench::kMeterCom).rfind("/dev/pts/", 0), 0u);

    CDigistantCalibrator source;
    ASSERT_EQ(source.Open(sim::SimInstrumentBench::kSourceCom), 0);
    EXPECT_EQ(source.Identify(), "SIM,Kalibrierquelle,0,1.0");
    source.Close();

    CKeithleyMeter meter(sim::SimInstrumentBench::kMeterCom);
    ASSERT_TRUE(meter.Configure({0, 1, 2}));
    EXPECT_DOUBLE_EQ(meter.Measure().value_or(-1), 0.0); // no switch on yet
    EXPECT_TRUE(prompts.Boxes().empty());
    bench.reset();
    candrv::VirtualCanBus::ResetAll();
    // With the bench gone, COM1 leads to its regular device again.
    EXPECT_EQ(platform::ComDevicePath(1), "/dev/ttyS0");
}

// Both cases return null; only the error text tells an unknown value from a variable that is not
// set, where it stays empty.
TEST(InstrumentsFromEnvironment, UnknownValueIsReported)
{
    setenv("MORVALINK_INSTRUMENTS", "echt", 1);
    std::string error;
    EXPECT_EQ(sim::StartSimulatedInstrumentsFromEnvironment(&error), nullptr);
    unsetenv("MORVALINK_INSTRUMENTS");
    EXPECT_EQ(error, "MORVALINK_INSTRUMENTS: unbekannter Wert \"echt\" (erlaubt: sim)");
    unsetenv("MORVALINK_INSTRUMENTS");
    error.clear();
    EXPECT_EQ(sim::StartSimulatedInstrumentsFromEnvironment(&error), nullptr);
    EXPECT_EQ(error, "");
}

} // namespace
