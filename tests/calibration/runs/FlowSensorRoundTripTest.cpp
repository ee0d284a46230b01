// A flow sensor's characteristic through its sensor commands against a
// simulated sensor module: rows of a bench file written as characteristic 2
// and read back; a module reporting more than 32 points reads as empty.
#include "SimFlowSensor.h"
#include "bus/modulebus/ModuleBusFixture.h"
#include "calibration/FlowCharacteristicIo.h"

namespace {

// Puts one simulated sensor on the bus in three layers: a CCP module, the memory working on it,
// and the sensor commands on top of that memory.
class FlowSensorRoundTrip : public ModuleBusFixture {
protected:
    void SetUp() override
    {
        ModuleBusFixture::SetUp();
        sim::SimCcpConfig c;
        c.station = kStation;
        c.designation = "SensorKQ";
        c.headerAddress = 0xF800;
        c.channelAddress = 0xF900;
        c.autoClearFlags = false; // the module memory runs the command hand-shake
        Sim s;
        s.module = std::make_unique<sim::SimCcpModule>(c);
        s.memory = std::make_unique<sim::SimModuleMemory>(*s.module);
        // Moving the Sim moves just its pointers; module and memory stay where they are, so the
        // references handed out remain valid.
        sims.push_back(std::move(s));
        sensor = std::make_unique<sim::SimFlowSensor>(*sims.back().memory);
        AddRecord(kStation, "SensorKQ");
    }
    void TearDown() override
    {
        // The sensor was built on memory owned by `sims`, so it goes before the base class tears
        // down.
        sensor.reset();
        ModuleBusFixture::TearDown();
    }

    static constexpr uint16_t kStation = 61;
    std::unique_ptr<sim::SimFlowSensor> sensor;
};

TEST_F(FlowSensorRoundTrip, CharacteristicTwoComesBackAsWritten)
{
    SavFile file;
    std::string error, note;
    ASSERT_TRUE(ParseSavText(
        "Data fields:\n3\nP\nFLOW_VOL_RATE\nFLOW_FREQ\nCalibration data:\n2\n1\n10\n123.45\n2\n5\n60\n", file, error))
        << error;
    std::vector<std::pair<double, double>> rows;
    // The two bench rows become four: zero, 18.93, 37.85 and 100 l/min, the last with about 326.1
    // Hz by extension.
    ASSERT_TRUE(SavToSensorRows(file, 100, rows, error, note)) << error;
    FlowSensorCharacteristic c;
    c.serialNumber = 815;
    c.viscosity = 2.5f;
    c.info = "Oel";
    c.calibrationDate = "01.02.26";
    c.maximumFlow = 100;
    // The full scale given to FlowCode must equal maximumFlow, or the stored codes would stand for
    // other flows.
    for (const auto& [flow, hz] : rows)
        c.points.push_back(PackSensorPoint(FlowCode(flow, 100), FrequencyCode(hz)));
    c.pointCount = static_cast<uint16_t>(c.points.size());
    // Characteristics count from 0 here, so 1 is the second.
    ASSERT_EQ(WriteSensorCharacteristic(bus->Ccp(), kStation, 1, c), 1);
    // Item 6 holds the number of points.
    EXPECT_EQ(sensor->Item(1, 6).first, 4u);

    FlowSensorCharacteristic back;
    ASSERT_EQ(ReadSensorCharacteristic(bus->Ccp(), kStation, 1, back), 1);
    EXPECT_EQ(back.serialNumber, 815u);
    EXPECT_FLOAT_EQ(back.viscosity, 2.5f);
    EXPECT_EQ(back.info, "Oel");
    EXPECT_EQ(back.calibrationDate, "01.02.26");
    EXPECT_EQ(back.maximumFlow, 100);
    EXPECT_EQ(back.pointCount, 4);
    EXPECT_EQ(back.points, c.points);
    // 10 US gal/min at 100 l/min full scale and 123.45 Hz.
    EXPECT_NE(std::find(back.points.begin(), back.points.end(), PackSensorPoint(24807, 1234)), back.points.end());
}

TEST_F(FlowSensorRoundTrip, MoreThanThirtyTwoPointsReadAsEmpty)
{
    // 40 points exceed the limit of 32. The read still returns 1, with a count of 0, and leaves
    // the serial number in item 0 unread.
    sensor->SetItem(0, 6, 0, 40);
    sensor->SetItem(0, 0, 0, 4711);
    FlowSensorCharacteristic back;
    back.serialNumber = 1;
    ASSERT_EQ(ReadSensorCharacteristic(bus->Ccp(), kStation, 0, back), 1);
    EXPECT_EQ(back.pointCount, 0);
    EXPECT_EQ(back.serialNumber, 1u); // nothing else was read
}

TEST_F(FlowSensorRoundTrip, SilentSensorChangesNothing)
{
    // Silenced after the set-up, so the module is known but does not answer. Read and write both
    // give -1, and the caller's text must survive.
    sims.back().module->Faults().silent = true;
    FlowSensorCharacteristic back;
    back.info = "bleibt";
    EXPECT_EQ(ReadSensorCharacteristic(bus->Ccp(), kStation, 0, back), -1);
    EXPECT_EQ(back.info, "bleibt");
    EXPECT_EQ(WriteSensorCharacteristic(bus->Ccp(), kStation, 0, back), -1);
}

} // namespace
