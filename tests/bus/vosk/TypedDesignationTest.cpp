// Typed designations: renaming, product numbers, devices, version texts and
// the records they create.
#include "model/TypedDesignation.h"
#include "VoskFixture.h"

namespace {

// Checks the way from a typed designation to module records: the text gives a new name and a
// product number, the product number gives a count of devices, and each device becomes a record in
// the configuration. The first two groups run tables of cases through the plain functions; the
// later ones create records in the fixture's configuration and look them up or connect to them. A
// box with several devices numbers them as box serial times ten plus 1, 2 and so on, while a
// single device keeps the typed serial.
struct DesignationCase {
    const char* typed;
    const char* renamed;
    int32_t product;
    int32_t devices;
};
class TypedDesignation : public ::testing::TestWithParam<DesignationCase> {};

// The device count is taken from the product number in the table, not from the function's result,
// so a wrong product number does not also fail the count.
TEST_P(TypedDesignation, RenameProductAndDevices)
{
    const DesignationCase& c = GetParam();
    EXPECT_EQ(RenameTypedDesignation(c.typed), c.renamed);
    EXPECT_EQ(ProductNumberFromTypedDesignation(c.typed), c.product);
    EXPECT_EQ(BoxDeviceCount(c.product), c.devices);
}
// QjQuvena4HTF and QjQuvena4HTL both become Quvena4HT but have different product numbers, so the
// number has to come from the typed text, not the new name. A designation without a known product
// gives 0, which still counts as one device.
INSTANTIATE_TEST_SUITE_P(Cases, TypedDesignation,
                         ::testing::Values(DesignationCase{"QjDobrix8HT", "Dobrix8HTL", 730421, 1},
                                           DesignationCase{"QjDobrix8", "Dobrix8L", 730409, 1},
                                           DesignationCase{"QjKxDobrix8L", "Dobrix8KXL", 730873, 1},
                                           DesignationCase{"QjKxDobrix8HTL", "Dobrix8KXHTL", 730757, 1},
                                           DesignationCase{"QjQuvena4HTF", "Quvena4HT", 730426, 1},
                                           DesignationCase{"QjQuvena4HTL", "Quvena4HT", 730930, 1},
                                           DesignationCase{"QjKxQuvena4HTp", "Quvena4pHT", 730948, 1},
                                           DesignationCase{"QjKxQuvena4p", "Quvena4p", 730945, 1},
                                           DesignationCase{"JuganBox3.2", "JuganBox3.2", 730662, 2},
                                           DesignationCase{"JuganBox3", "JuganBox3", 730658, 2},
                                           DesignationCase{"DobrixBox 128", "DobrixBox 128", 730812, 4},
                                           DesignationCase{"DobrixBox32.1", "DobrixBox32.1", 736114, 1},
                                           DesignationCase{"QuvenaBox 32+8", "QuvenaBox 32+8", 730815, 5},
                                           DesignationCase{"QuvenaBox 32", "QuvenaBox 32", 737051, 4},
                                           DesignationCase{"QuvenaBox8.1", "QuvenaBox8.1", 736102, 1},
                                           DesignationCase{"CAN_Clock", "CAN_Clock", 730409, 1},
                                           DesignationCase{"Quvena8HT", "Quvena8HT", 0, 1}));

// The designation decides how the parts are joined. For Qj, box and clock names the version is
// major * 1000 + minor * 100 + patch: 4.8.2 gives 4802. For the others the digits are strung
// together: 4.8.2 gives 482 and 1.0.13 gives 1013.
struct VersionCase {
    const char* text;
    const char* designation;
    uint16_t version;
};
class VersionText : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionText, Parses)
{
    EXPECT_EQ(ParseFirmwareVersionText(GetParam().text, GetParam().designation), GetParam().version);
}
// Empty text and text without digits give 0. The clock's 99.9 comes to 99900, which does not fit
// 16 bits and wraps to 34364; the cast in the table expects just that.
INSTANTIATE_TEST_SUITE_P(Cases, VersionText,
                         ::testing::Values(VersionCase{"4.8.2", "QjQuvena4L", 4802},
                                           VersionCase{"1.0.13", "QuvenaBox8", 1013},
                                           VersionCase{"4.8.2", "Quvena8HT", 482}, VersionCase{"5.4", "Dobrix8", 54},
                                           VersionCase{"1.0.13", "Dobrix8", 1013}, VersionCase{"", "Dobrix8", 0},
                                           VersionCase{"abc", "Dobrix8", 0},
                                           VersionCase{"99.9", "CAN_Clock", static_cast<uint16_t>(99900)}));

// The device index counts from 0, so index 1 of box 6554 gives 65540 + 2. For 214748364, index 3
// gives 2147483644, which still fits 32 bits signed, while index 7 gives 2147483648, one too many.
// A negative box serial is refused too.
TEST(BoxSerial, DeviceSerialsThatDoNotFitAreRefused)
{
    int32_t s = 0;
    EXPECT_TRUE(BoxDeviceSerial(6554, 1, s));
    EXPECT_EQ(s, 65542);
    EXPECT_TRUE(BoxDeviceSerial(214748364, 3, s));
    EXPECT_FALSE(BoxDeviceSerial(214748364, 7, s));
    EXPECT_FALSE(BoxDeviceSerial(-5, 0, s));
}

class CreateModules : public VoskFixture {};

TEST_F(CreateModules, CombinedBoxMakesTwoDevicesAndConnectFindsThem)
{
    const auto records = CreateModulesFromDesignation("JuganBox3.2", "Halle", 1234, 0);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_EQ(prompts.Boxes()[0].text, "730662");
    // Records come back in device order, thermocouple half first; the references are used again
    // after the simulated modules are added.
    CModule& thermo = *records[0];
    CModule& analog = *records[1];
    EXPECT_EQ(thermo.GetDesignation(), "Dobrix32R");
    EXPECT_EQ(analog.GetDesignation(), "Quvena8");
    EXPECT_EQ(thermo.GetSerialNumber(), 12341);
    EXPECT_EQ(analog.GetSerialNumber(), 12342);
    EXPECT_EQ(thermo.GetProductNumber(), 730662);
    EXPECT_EQ(thermo.Header().GetVersion(), 1);
    EXPECT_EQ(thermo.GetExtraVersion(), 53);
    EXPECT_EQ(thermo.ChannelTable().Channel(0).GetRangeCode(), 2);
    EXPECT_EQ(analog.ChannelTable().Channel(0).GetRangeCode(), 21);
    EXPECT_EQ(analog.ChannelTable().Channel(0).GetSampleRateCode(), 7);
    EXPECT_EQ(thermo.GetUserName(), "Halle");
    EXPECT_EQ(thermo.Header().GetBaudRateCode(), 244);
    // A new record has the default identifier 100; only connecting replaces it with one made from
    // the serial.
    EXPECT_EQ(thermo.GetXcpAddress()->masterToSlaveId, 100u);
    EXPECT_EQ(config->GetModuleCount(), 2);
    EXPECT_EQ(List().TypeAt(1), kVoskAnalog);
    // The analog half's defaults came from its object.
    auto& object = dynamic_cast<CVoskAnalogModule&>(*List().GetAt(1));
    EXPECT_EQ(object.ChannelParams()[0].GetTimeout(), 3000);

    AddSim(12341, "Dobrix32R", 730662, 8);
    AddSim(12342, "Quvena8", 730662, 8);
    EXPECT_EQ(access->Connect(1, 0), 1);
    // The serial is added to a fixed base for each direction, and analog sees the change because
    // it refers to the record held by the configuration.
    EXPECT_EQ(analog.GetXcpAddress()->masterToSlaveId, 0x0C000000u + 12342);
    EXPECT_EQ(analog.GetXcpAddress()->slaveToMasterId, 0x14000000u + 12342);
}

TEST_F(CreateModules, ThermoBoxNumbersDevicesAndCountsBitOffsetsAcrossThem)
{
    const auto records = CreateModulesFromDesignation("DobrixBox 128", "", 77, 0);
    ASSERT_EQ(records.size(), 4u);
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(records[j]->GetDesignation(), "Dobrix32L");
        EXPECT_EQ(records[j]->GetSerialNumber(), 771 + static_cast<int32_t>(j));
        EXPECT_EQ(records[j]->GetProductNumber(), 730812);
    }
    // Each channel takes 16 bits and four share a frame: channel 3 starts at 3 * 16 = 48, channel
    // 4 opens the next frame at 0. A device's 32 channels fill whole frames, so the next device
    // starts at 0 again.
    EXPECT_EQ(records[0]->ChannelTable().Channel(3).GetBitOffset(), 48);
    EXPECT_EQ(records[0]->ChannelTable().Channel(4).GetBitOffset(), 0);
    EXPECT_EQ(records[1]->ChannelTable().Channel(1).GetBitOffset(), 16);
    // Names and identifiers start over in each device: the last channel of the fourth is kanal_32
    // with identifier 1032, not number 128.
    EXPECT_EQ(records[3]->ChannelTable().Channel(31).GetName(), "kanal_32");
    EXPECT_EQ(records[3]->ChannelTable().Channel(31).GetCanId(), 1032);
}

TEST_F(CreateModules, SingleRecordsAndFirstFamily)
{
    auto r = CreateModulesFromDesignation("QuvenaBox8.1", "", 55, 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->GetDesignation(), "Quvena8");
    // One device only, so no digit is appended to the serial.
    EXPECT_EQ(r[0]->GetSerialNumber(), 55);
    EXPECT_EQ(r[0]->GetProductNumber(), 736102);

    r = CreateModulesFromDesignation("Quvena8-T-langer-Name", "", 56, 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->GetProtocolType(), kProtocolCcp);
    // The designation is cut to 15 characters.
    EXPECT_EQ(r[0]->GetDesignation(), "Quvena8-T-lange");
    EXPECT_EQ(r[0]->ChannelTable().Channel(0).GetRangeCode(), 2); // thermocouple tested first
    EXPECT_EQ(r[0]->Header().GetBaudRateCode(), 3);

    // Times ten this serial exceeds the 32-bit range, so no records are created at all.
    EXPECT_TRUE(CreateModulesFromDesignation("DobrixBox 128", "", 214748365, 0).empty());
}

TEST_F(CreateModules, IndexAndSerialLookupOfBoxDevices)
{
    const auto r = CreateModulesFromDesignation("DobrixBox 128", "", 6554, 0);
    ASSERT_EQ(r.size(), 4u);
    // 65543 is the third device of box 6554, at index 2.
    EXPECT_EQ(FindModuleBySerial(65543), 2);
    CModule copy(*r[1]);
    // The lookup goes by the object itself: a copy with the same serial is not found.
    EXPECT_EQ(IndexOfModule(&copy), -1);
    EXPECT_EQ(IndexOfModule(r[1]), 1);
}

} // namespace
