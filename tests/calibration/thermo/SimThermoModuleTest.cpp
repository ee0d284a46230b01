// The simulated thermocouple module against the real bus jobs: command
// records, the delayed result address, readings and test blocks, control
// data with its checksums and the bootloader guard.
#include "bus/modulebus/ModuleBusFixture.h"

#include <cmath>

#include "SimThermoModule.h"
#include "model/ModuleCommandGuards.h"

namespace {

int32_t Word(const uint8_t* buffer, int index)
{
    // The index counts 32-bit words, not bytes. memcpy reads them from a byte buffer without
    // asking for alignment.
    int32_t v;
    std::memcpy(&v, buffer + 4 * index, 4);
    return v;
}

class SimThermoTest : public ModuleBusFixture {
protected:
    // The simulated module and the record must agree on station and designation, or the jobs sent
    // by index would not reach it. With controlChannels at -1 the PT100 readings of a Dobrix8
    // start at word 8; with 16 they start at word 16.
    void Make(const std::string& designation, int controlChannels = -1)
    {
        sim::SimThermoConfig c;
        c.station = 4711;
        c.designation = designation;
        c.controlChannels = controlChannels;
        thermo = std::make_unique<sim::SimThermoModule>(c);
        index = AddRecord(4711, designation);
    }

    // Polls H+78 until the module leaves an address; the number of polls that read 0.
    int PollResult(uint32_t& address, int limit = 20)
    {
        for (int zeros = 0; zeros < limit; ++zeros) {
            // Cleared before each poll, so an address from the poll before cannot pass for a new
            // one.
            uint8_t field[4] = {};
            EXPECT_EQ(bus->ReadCommandResult(index, field, 0), 1);
            std::memcpy(&address, field, 4);
            if (address != 0)
                return zeros;
        }
        // Reached only when each poll read 0; address is then 0 as well.
        return limit;
    }

    void TearDown() override
    {
        // The module goes before the base fixture tears down its own part; keep this order.
        thermo.reset();
        ModuleBusFixture::TearDown();
    }

    std::unique_ptr<sim::SimThermoModule> thermo;
    int index = -1;
};

TEST_F(SimThermoTest, MeasurementAppearsAfterThePollsWithChannelsPt100AndSpread)
{
    Make("Dobrix8");
    thermo->SetInput([](int ch) { return 1000.0 * (ch + 1); });
    thermo->SetChannelError(2, 50.0, 1.001);
    ASSERT_EQ(bus->SendCommandRecord(index, 9, 100, 0, nullptr, 0), 1);
    uint32_t address = 0;
    // The command is accepted at once, but the address field reads 0 three times before it points
    // at the readings.
    EXPECT_EQ(PollResult(address), 3);
    ASSERT_EQ(address, sim::SimThermoModule::kReadingsAt);
    ASSERT_EQ(bus->ReadCalibrationReadings(index, address, 0), 1);
    // Counts per input unit: 1000 on channel 0 becomes 5138.
    const double k = 262144.0 / 51020.0;
    EXPECT_EQ(Word(g_CalibrationReadings, 0), std::llround(1000.0 * k));
    // The offset is taken off before the gain applies: 2950 * k * 1.001 gives 15172 for channel 2.
    EXPECT_EQ(Word(g_CalibrationReadings, 2), std::llround((3000.0 - 50.0) * k * 1.001));
    // PT100 readings follow the control channels: index 8 on an eight-channel module.
    EXPECT_EQ(Word(g_CalibrationReadings, 8), 10975);
    EXPECT_EQ(Word(g_CalibrationReadings, 11), 10987);
    // Words 20 and 36 each start a block with one word per channel; for channel 7 the two differ
    // by 5.
    EXPECT_EQ(Word(g_CalibrationReadings, 20 + 7) - Word(g_CalibrationReadings, 36 + 7), 5);
    EXPECT_EQ(thermo->Measurements(), 1);
}

TEST_F(SimThermoTest, OldFirmwarePutsPt100BehindSixteenChannels)
{
    Make("Dobrix8", 16);
    ASSERT_EQ(bus->SendCommandRecord(index, 9, 100, 0, nullptr, 0), 1);
    uint32_t address = 0;
    PollResult(address);
    ASSERT_EQ(bus->ReadCalibrationReadings(index, address, 0), 1);
    // The words behind the eight real channels stay 0, since sixteen places are kept free before
    // the PT100 readings.
    EXPECT_EQ(Word(g_CalibrationReadings, 8), 0);
    EXPECT_EQ(Word(g_CalibrationReadings, 16), 10975);
}

TEST_F(SimThermoTest, AddressAndPt100TestBlocks)
{
    Make("Dobrix4");
    // Channel 1 will answer with 7 instead of its own number. Channels without a fault report
    // their index plus one, so channel 3 gives 4.
    thermo->SetAddressFault(1, 7);
    ASSERT_EQ(bus->SendCommandRecord(index, 48, 2, 0, nullptr, 0), 1);
    uint32_t address = 0;
    PollResult(address);
    ASSERT_EQ(bus->ReadTestBlock128(index, address, 0), 1);
    EXPECT_EQ(Word(g_TestBlock128, 4 + 0), 1);
    EXPECT_EQ(Word(g_TestBlock128, 4 + 1), 7);
    EXPECT_EQ(Word(g_TestBlock128, 4 + 3), 4);

    ASSERT_EQ(bus->SendCommandRecord(index, 48, 3, 0, nullptr, 0), 1);
    PollResult(address);
    // The field has to lead to the 32-byte block now, not to the block of the address test before
    // it.
    ASSERT_EQ(address, sim::SimThermoModule::kTest32At);
    ASSERT_EQ(bus->ReadTestBlock32(index, address, 0), 1);
    // The first two words enclose the PT100 reading of 10975: 10971 and 10980.
    EXPECT_EQ(Word(g_TestBlock32, 0), 10975 - 4);
    EXPECT_EQ(Word(g_TestBlock32, 1), 10975 + 5);
    EXPECT_EQ(thermo->TestCodes(), (std::vector<uint16_t>{2, 3}));
}

TEST_F(SimThermoTest, ControlDataReadAndWrittenBackWithChecksums)
{
    Make("Dobrix8");
    ASSERT_EQ(bus->ReadControlData(index, 0, 0), 1);
    EXPECT_EQ(g_ControlDataValid, 1);
    EXPECT_EQ(Word(g_ControlHeader, 0), 10000);
    EXPECT_EQ(Word(g_ControlHeader, 1), 3850);
    // Each channel holds two words, so this is the second word of channel 5.
    EXPECT_EQ(Word(g_ChannelControlData, 2 * 5 + 1), 51020 + 15);

    const int32_t low = -321, high = 51111;
    // A pair takes 8 bytes, so channel 3 starts at byte 24. The two values differ from what was
    // read, so finding them in the module proves that the write arrived.
    std::memcpy(g_ChannelControlData + 8 * 3, &low, 4);
    std::memcpy(g_ChannelControlData + 8 * 3 + 4, &high, 4);
    ASSERT_EQ(bus->WriteControlData(index, 0, 0), 1);
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    EXPECT_EQ(thermo->ControlWords(3), (std::array<int32_t, 2>{low, high}));
    // Eight channels of 8 bytes make the 64 bytes compared; this also shows that the other
    // channels went back unchanged.
    EXPECT_EQ(thermo->ChannelControlBytes(), std::vector<uint8_t>(g_ChannelControlData, g_ChannelControlData + 64));
}

TEST_F(SimThermoTest, EraseOnOffAndBootloaderGuard)
{
    Make("Dobrix8");
    ASSERT_EQ(bus->SendCommandRecord(index, 1, 1, 200, nullptr, 0), 1);
    EXPECT_TRUE(thermo->IsOn());
    EXPECT_EQ(thermo->StatusId(), 200u);
    ASSERT_EQ(bus->SendCommandRecord(index, 5, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(thermo->Erases(), 1);
    // Erasing leaves both control words of a channel at 0.
    EXPECT_EQ(thermo->ControlWords(0), (std::array<int32_t, 2>{0, 0}));

    // The job itself still returns 1 with a wrong guard value. The refusal shows only in the
    // module, which stays out of the bootloader and counts it.
    ASSERT_EQ(bus->SendCommandRecord(index, kCmdSwitchToBootloader, 0, kGuardBootloader + 1, nullptr, 0), 1);
    EXPECT_FALSE(thermo->InBootloader());
    EXPECT_EQ(thermo->BootloaderRefusals(), 1);
    ASSERT_EQ(bus->SendCommandRecord(index, kCmdSwitchToBootloader, 0, kGuardBootloader, nullptr, 0), 1);
    EXPECT_TRUE(thermo->InBootloader());
}

TEST_F(SimThermoTest, NeverFinishingModuleKeepsTheFieldZero)
{
    Make("Dobrix8");
    thermo->SetNeverFinishes(true);
    ASSERT_EQ(bus->SendCommandRecord(index, 9, 100, 0, nullptr, 0), 1);
    // Starts as 1, so the 0 at the end must come from the polls.
    uint32_t address = 1;
    EXPECT_EQ(PollResult(address, 50), 50);
    EXPECT_EQ(address, 0u);
}

} // namespace
