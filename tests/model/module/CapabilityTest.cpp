// Capability predicates, firmware versions and the Ethernet switch.
#include <gtest/gtest.h>

#include "ModelFakes.h"
#include "ModuleTestUtil.h"
#include "model/Module.h"
#include "platform/StringTable.h"

using testutil::MakeCcp;
using testutil::MakeXcp;

namespace {

// One module and the answers expected from it. The version goes into the header word, and a case
// stands at one side of a limit so that a shifted comparison shows up.
struct QueryCase {
    const char* designation;
    uint16_t version;
    bool status;
    bool baudrate;
    bool baud83k;
};

class StatusBaudrateCases : public ::testing::TestWithParam<QueryCase> {};

// Builds a first-family module with serial number 1 and asks the three predicates independently,
// because they don't switch on together: at 1009 a Quvena8 answers the status query but neither of
// the baud rate questions.
TEST_P(StatusBaudrateCases, Thresholds)
{
    const QueryCase& c = GetParam();
    auto m = MakeCcp(c.designation, 1, c.version);
    EXPECT_EQ(m->SupportsStatusQuery(), c.status);
    EXPECT_EQ(m->SupportsCanBaudrateChange(), c.baudrate);
    EXPECT_EQ(m->Supports83kBaud(), c.baud83k);
}

// The limits depend on the designation and aren't simple minimums. Quvena8 passes at 1050 and 1200
// but not at 1100 in between. Dobrix8 fails at 47, passes at 48, fails again at 1000, allows just
// the baud rate change at 4010 and passes everything at 4011. DMS4 gains 83k between 1016 and
// 1019, later than the other two answers. FlowRate and CAN_Clock pass even with version 0, while
// Wembrok16 and Gateway27 fail with high numbers, so a new version rule must be tried against each
// designation it touches.
INSTANTIATE_TEST_SUITE_P(
    Capability, StatusBaudrateCases,
    ::testing::Values(QueryCase{"Quvena8", 1100, false, false, false}, QueryCase{"Quvena8", 1050, true, true, true},
                      QueryCase{"Quvena8", 1200, true, true, true}, QueryCase{"Quvena8", 1009, true, false, false},
                      QueryCase{"Quvena8", 1011, true, true, true}, QueryCase{"Quvena4p", 1014, true, false, false},
                      QueryCase{"Quvena4p", 1016, true, true, true}, QueryCase{"Quvena4HT", 1100, true, true, true},
                      QueryCase{"Quvena4HT", 1099, false, false, false}, QueryCase{"DMS4", 1016, true, true, false},
                      QueryCase{"DMS4", 1019, true, true, true}, QueryCase{"PT100_8", 1006, true, false, false},
                      QueryCase{"DRK73", 1100, true, true, true}, QueryCase{"SensorKQ", 1099, false, false, false},
                      QueryCase{"FlowRate", 0, true, true, true}, QueryCase{"CAN_Clock", 0, true, true, true},
                      QueryCase{"SensorQJ", 1101, true, true, true}, QueryCase{"Wembrok4", 1105, true, true, true},
                      QueryCase{"Wembrok8", 1013, true, true, true}, QueryCase{"Wembrok16", 5000, false, false, false},
                      QueryCase{"Nastiku8", 1102, true, true, true}, QueryCase{"Universal7", 1019, true, true, true},
                      QueryCase{"Dobrix8", 47, false, false, false}, QueryCase{"Dobrix8", 48, true, true, true},
                      QueryCase{"Dobrix8", 1000, false, false, false}, QueryCase{"Dobrix8", 4010, false, true, false},
                      QueryCase{"Dobrix8", 4011, true, true, true}, QueryCase{"Gateway27", 9999, false, false, false}));

// A header word of 1 on a Dobrix8 hands over to the extra version, which is signed when stored but
// read back as unsigned.
TEST(Capability, VersionIsUnsigned)
{
    auto m = MakeCcp("Dobrix8", 1, 1);
    m->SetExtraVersion(-1);
    EXPECT_EQ(m->GetFirmwareVersion(), 4294967295u);
    EXPECT_TRUE(m->SupportsStatusQuery()); // passes every "V >" test
    // The text is made from the low 16 bits: 4294967295 becomes 65535, shown with one decimal as
    // 6553.5.
    EXPECT_EQ(m->GetFirmwareVersionText(), "6553.5");
    // With a header word other than 1 the extra version is ignored, so 1234 must not show through.
    m->Header().SetVersion(5);
    m->SetExtraVersion(1234);
    EXPECT_EQ(m->GetFirmwareVersion(), 5u);
}

TEST(Capability, FirmwareVersionText)
{
    struct {
        uint32_t v;
        const char* designation;
        const char* text;
    } cases[] = {{54, "Dobrix8", "5.4"},       {7, "Dobrix8", "0.7"},          {7, "Dobrix8HT", "0.0.07"},
                 {1013, "Quvena4", "1.0.13"},  {4005, "Dobrix8HT", "4.0.05"},  {482, "Quvena4", "0.4.82"},
                 {54, "VOSK_Dobrix8L", "5.4"}, {54, "Dobrix8Jugan", "0.0.54"}, {70000, "Quvena4", "4.4.64"},
                 {54, "VoskDobrix8", "0.0.54"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatFirmwareVersion(c.v, c.designation), c.text) << c.v << " " << c.designation;
    // The plain Dobrix8 uses the extra number and its HT variant doesn't; the HT word is
    // recognised in lower case too.
    EXPECT_TRUE(UsesExtraVersionNumber("Dobrix8"));
    EXPECT_TRUE(UsesExtraVersionNumber("JuganBox3"));
    EXPECT_FALSE(UsesExtraVersionNumber("Dobrix8HT"));
    EXPECT_FALSE(UsesExtraVersionNumber("Dobrix8ht"));
    EXPECT_FALSE(UsesExtraVersionNumber("Quvena4"));
}

// The nine flags are filled by position and share one type, so a row with two of them swapped
// still compiles. Keep their order in step with the table and the checks below.
struct AnalogCase {
    const char* designation;
    int32_t product; // 0: first family
    // Set as text after the module is built. It matters for boxes that hold several devices, where
    // the last digit tells which device is meant.
    const char* serial;
    uint16_t version;
    bool dmsOrAnalog, xcpAnalog, xcpAnalogAlt, ccpPlain, firmwareAbove, sensorSupply, currentIcp, analogProduct,
        withScaling;
};

class AnalogCases : public ::testing::TestWithParam<AnalogCase> {};

TEST_P(AnalogCases, Predicates)
{
    const AnalogCase& c = GetParam();
    // The product number chooses the family: 0 builds a CCP module, anything else an XCP module
    // that also carries that number.
    auto m = c.product ? MakeXcp(c.designation, 1, c.product, c.version) : MakeCcp(c.designation, 1, c.version);
    // Replaces the serial number 1 given at construction. It has to happen before the predicates
    // run, since some of them read the serial number.
    m->SetSerialNumberText(c.serial);
    EXPECT_EQ(m->IsDmsOrAnalogProduct(), c.dmsOrAnalog);
    EXPECT_EQ(m->IsXcpAnalogProduct(), c.xcpAnalog);
    EXPECT_EQ(m->IsXcpAnalogProductAlt(), c.xcpAnalogAlt);
    EXPECT_EQ(m->IsCcpAnalogPlain(), c.ccpPlain);
    EXPECT_EQ(m->HasFirmwareAbove(), c.firmwareAbove);
    EXPECT_EQ(m->HasSensorSupply(), c.sensorSupply);
    EXPECT_EQ(m->SupportsCurrentAndIcpInputs(), c.currentIcp);
    EXPECT_EQ(m->IsAnalogProduct(), c.analogProduct);
    EXPECT_EQ(m->IsAnalogWithScaling(), c.withScaling);
}

// Neighbouring rows differ in one input to pin a limit. Quvena4 turns plain and firmware-above at
// 1200, Quvena4HT gets firmware-above at 1202 and DMS4 at 1026. In the second family 4799 to 4800
// switches on the XCP analog answer, and at 6402 the alternative test and the current and ICP
// inputs hold as well. Scaling holds for Quvena4HT but not for Quvena4pHT or Quvena4HP.
INSTANTIATE_TEST_SUITE_P(
    Capability, AnalogCases,
    ::testing::Values(
        // first family
        AnalogCase{"Quvena4", 0, "5", 1200, false, false, false, true, true, true, false, true, true},
        AnalogCase{"Quvena4", 0, "5", 1199, false, false, false, false, false, true, false, true, true},
        AnalogCase{"Quvena4HT", 0, "5", 1202, false, false, false, false, true, true, false, true, true},
        AnalogCase{"Quvena4HT", 0, "5", 1201, false, false, false, false, false, true, false, true, true},
        AnalogCase{"Quvena4pHT", 0, "5", 1200, false, false, false, true, true, true, false, true, false},
        AnalogCase{"Quvena4p", 0, "5", 1200, false, false, false, true, true, false, false, true, true},
        AnalogCase{"Quvena4HP", 0, "5", 1200, false, false, false, true, true, true, false, true, false},
        AnalogCase{"DMS4", 0, "5", 1026, true, false, false, false, true, true, false, false, false},
        AnalogCase{"DMS4", 0, "5", 1025, true, false, false, false, false, true, false, false, false},
        AnalogCase{"Wembrok8", 0, "5", 2000, false, false, false, false, false, true, false, false, false},
        AnalogCase{"Dobrix8", 0, "5", 2000, false, false, false, false, false, false, false, false, false},
        // second family analog product
        AnalogCase{"VOSK_Quvena4", 730418, "5", 4800, true, true, false, false, false, true, false, true, true},
        AnalogCase{"VOSK_Quvena4", 730418, "5", 4799, false, false, false, false, false, true, false, true, true},
        AnalogCase{"VOSK_Quvena4", 730418, "5", 6402, true, true, true, false, false, true, true, true, true},
        // combined box: analog half (serial ends in 2) only
        AnalogCase{"Quvena8", 730662, "70002", 4800, true, true, false, false, false, true, false, true, true},
        AnalogCase{"Quvena8", 730662, "70001", 4800, false, false, false, false, false, false, false, false, false},
        // multi-device analog box: sensor supply from the second device on
        AnalogCase{"QuvenaBox 32+8", 730815, "9001", 4800, true, true, false, false, false, false, false, true, true},
        AnalogCase{"QuvenaBox 32+8", 730815, "9002", 4800, true, true, false, false, false, true, false, true, true},
        // a non-analog product
        AnalogCase{"VOSK_Dobrix8HTL", 730421, "5", 9000, false, false, false, false, false, false, false, false,
                   false}));

// A variant can be reached by its word in the designation or by version alone: a Quvena4 without
// HP or HT counts as both new variants from 2000 on, but not at 1999. The word isn't enough
// without the right module kind, as DMS4LV and Dobrix8HT show.
TEST(Capability, AnalogVariants)
{
    EXPECT_TRUE(MakeCcp("Quvena4HP", 1, 1000)->IsAnalogHpNew());
    EXPECT_TRUE(MakeCcp("Quvena4", 1, 2000)->IsAnalogHpNew());
    EXPECT_FALSE(MakeCcp("Quvena4", 1, 1999)->IsAnalogHpNew());
    EXPECT_TRUE(MakeCcp("Quvena4LV", 1, 1)->IsAnalogLv());
    EXPECT_FALSE(MakeCcp("DMS4LV", 1, 1)->IsAnalogLv());
    EXPECT_TRUE(MakeCcp("Quvena4HT", 1, 1)->IsAnalogHtNew());
    EXPECT_TRUE(MakeCcp("Quvena4", 1, 2000)->IsAnalogHtNew());
    EXPECT_FALSE(MakeCcp("Dobrix8HT", 1, 2000)->IsAnalogHtNew());
    // Plain analog modules pass here at 1300 while the HP variant with the same version doesn't.
    // The second family has its own limit, 4602.
    EXPECT_TRUE(MakeCcp("Quvena4", 1, 1300)->IsNewAnalog());
    EXPECT_FALSE(MakeCcp("Quvena4HP", 1, 1300)->IsNewAnalog());
    EXPECT_TRUE(MakeXcp("VOSK_Quvena4", 1, 730418, 4602)->IsNewAnalog());
    EXPECT_FALSE(MakeXcp("VOSK_Quvena4", 1, 730418, 4601)->IsNewAnalog());
    // This isn't a single minimum either: 22 and 4010 pass for Dobrix8, but 999 between them
    // fails.
    EXPECT_TRUE(MakeCcp("Dobrix8", 1, 22)->IsNewFirmware8or4());
    EXPECT_TRUE(MakeCcp("Dobrix8", 1, 4010)->IsNewFirmware8or4());
    EXPECT_FALSE(MakeCcp("Dobrix8", 1, 999)->IsNewFirmware8or4());
    EXPECT_TRUE(MakeCcp("Dobrix4", 1, 28)->IsNewFirmware8or4());
    EXPECT_FALSE(MakeCcp("Dobrix48", 1, 28)->IsNewFirmware8or4()); // "8" decides first
}

// Product numbers sort modules into lines: 730757 is outside the standard line and still a known
// product.
TEST(Capability, ProductLines)
{
    EXPECT_TRUE(MakeXcp("X", 1, 730409)->IsStandardLineProduct());
    EXPECT_FALSE(MakeXcp("X", 1, 730757)->IsStandardLineProduct());
    EXPECT_TRUE(MakeXcp("X", 1, 730757)->IsKnownProductOrSl());
    // The product number alone isn't enough. A first-family module given a standard-line number
    // stays outside the line.
    auto ccp = MakeCcp("X");
    ccp->SetProductNumber(730409);
    EXPECT_FALSE(ccp->IsStandardLineProduct());
    // The firmware limit follows the product: 4600 for the analog 730418 and 7000 for 730409, each
    // tried at the limit and one below.
    EXPECT_TRUE(MakeXcp("VOSK_Quvena4", 1, 730418, 4600)->HasNewAnalogOrThermoFirmware());
    EXPECT_FALSE(MakeXcp("VOSK_Quvena4", 1, 730418, 4599)->HasNewAnalogOrThermoFirmware());
    EXPECT_TRUE(MakeXcp("VOSK_Dobrix8", 1, 730409, 7000)->HasNewAnalogOrThermoFirmware());
    EXPECT_FALSE(MakeXcp("VOSK_Dobrix8", 1, 730409, 6999)->HasNewAnalogOrThermoFirmware());
}

// The waiting time in milliseconds goes up and down with the version: Quvena4 needs 2000 at 1005,
// nothing at 1011 and 4000 at 1150. HT needs 2000 even at version 1, and the p variant nothing at
// 1150.
TEST(Capability, SettleTime)
{
    struct {
        const char* d;
        uint16_t v;
        int32_t ms;
    } cases[] = {{"Quvena4HT", 1, 2000}, {"Quvena4", 1150, 4000}, {"Quvena4", 1005, 2000},
                 {"Quvena4", 1011, 0},   {"Quvena4p", 1150, 0},   {"Dobrix8", 1150, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MakeCcp(c.d, 1, c.v)->GetCommandSettleTime(), c.ms) << c.d << " " << c.v;
}

// The timeout of a DMS4 depends on its channel settings. With mode 2, changing the input mode of
// channel 0 from 0 to 10 brings it from 62000 down to 24000 ms.
TEST(Capability, ResponseTimeout)
{
    struct {
        uint8_t mode; // byte 41 & 0x0E of channel 0
        uint8_t tck;  // byte 40 of channel 0
        int32_t expected;
    } cases[] = {{2, 0, 62000}, {10, 0, 122000}, {2, 10, 24000}, {0, 0, 10000}, {4, 1, 42000}};
    for (const auto& c : cases) {
        auto m = MakeCcp("DMS4", 1, 1100);
        // Puts the four channels into a known state first. Channel 0 is overwritten afterwards, so
        // this loop has to stay ahead of the two calls below it.
        for (int n = 0; n < 4; ++n)
            m->ChannelTable().Channel(n).SetInputMode(10);
        // Bit 0 is set as well and lies outside the 0x0E mask: mode 2 is stored as 3, and 3 & 0x0E
        // is 2 again.
        m->ChannelTable().Channel(0).SetFlags(c.mode | 1);
        m->ChannelTable().Channel(0).SetInputMode(c.tck);
        EXPECT_EQ(m->GetResponseTimeout(), c.expected) << int(c.mode) << " " << int(c.tck);
    }
    // Other kinds get the plain 10000 ms, whatever their firmware.
    EXPECT_EQ(MakeCcp("Dobrix8", 1, 5000)->GetResponseTimeout(), 10000);
    EXPECT_EQ(MakeCcp("Quvena4HT", 1, 5000)->GetResponseTimeout(), 10000);
}

// Maps a designation to the versions offered for it. The more specific word has to win: Quvena4pHT
// gets the HT list although it contains the p as well, and Wembrok4 has a list apart from
// Wembrok8. A trailing blank doesn't matter, and an unknown kind yields an empty list. The sizes
// are fixed here, so adding a version means changing them too.
TEST(Capability, KnownVersionLists)
{
    FirmwareVersionTable t;
    EXPECT_EQ(t.GetVoskAnalogVersions().size(), 20u);
    EXPECT_EQ(t.GetDmsVersions().size(), 21u);
    EXPECT_EQ(t.GetThermoVersions().front(), "2.1");
    EXPECT_EQ(t.GetVersionsFor("QuvenaBox 8"), t.GetVoskAnalogVersions());
    EXPECT_EQ(t.GetVersionsFor("QjDobrix8"), t.GetVoskThermoVersions());
    EXPECT_EQ(t.GetVersionsFor("Quvena4pHT"), t.GetAnalogHtVersions());
    EXPECT_EQ(t.GetVersionsFor("Quvena4p"), t.GetAnalogPVersions());
    EXPECT_EQ(t.GetVersionsFor("Wembrok4"), t.GetCounter4Versions());
    EXPECT_EQ(t.GetVersionsFor("Wembrok4 "), t.GetCounter4Versions());
    EXPECT_EQ(t.GetVersionsFor("Wembrok8"), t.GetCounterVersions());
    EXPECT_EQ(t.GetVersionsFor("Pt100"), t.GetPt100Versions());
    // The PT100 modules' own word offers none; only the new-module list's spelling does.
    EXPECT_TRUE(t.GetVersionsFor("PT100_8").empty());
    EXPECT_TRUE(t.GetVersionsFor("Gateway27").empty());
}

// ---------------------------------------------------------------- with a configuration

using FirmwareOnBus = testutil::ConfigurationFixture;

TEST_F(FirmwareOnBus, HeaderWordPathEvenWithWordOne)
{
    // Word 1 on an "HT" designation: V is VERSION_EXTRA, but the bus read takes the header word.
    int i = Add(MakeCcp("Quvena8HT", 1234, 1));
    CModule* m = config->GetModule(i);
    // Same number as on the bus. A comparison with the extra version would report a match, so the
    // 0 expected below proves that the header word was used.
    m->SetExtraVersion(1300);
    // Low byte first: 0x14 + 0x05 * 256 = 1300.
    bus->memory = {0x14, 0x05}; // 1300
    uint16_t v = 0;
    ASSERT_TRUE(m->ReadFirmwareVersionFromModule(v));
    EXPECT_EQ(v, 1300);
    EXPECT_EQ(bus->lastAddress, 0x81B00u);
    ASSERT_EQ(bus->calls.size(), 1u);
    EXPECT_STREQ(bus->calls[0].what, "ReadMemory");
    EXPECT_EQ(bus->calls[0].index, i);
    // Compared with the header word (1), not with the extra version.
    EXPECT_EQ(m->IsFirmwareVersionInSync(), 0);
    // The update writes to the place the comparison read from, here the header word.
    EXPECT_TRUE(m->UpdateFirmwareVersionFromModule());
    EXPECT_EQ(m->Header().GetVersion(), 1300);
}

TEST_F(FirmwareOnBus, ExtraVersionPath)
{
    // Takes index 0, so the module under test sits at 1 and a call sent to the wrong index is
    // noticed.
    Add(MakeCcp("Quvena4", 1, 1200));
    int i = Add(MakeCcp("Dobrix8", 77, 1));
    CModule* m = config->GetModule(i);
    m->SetExtraVersion(54);
    // 0x10036 is 65590; its low 16 bits are 0x36 = 54, the extra version set above.
    bus->firmwareVersion = 0x10036; // cut to 16 bits: 54
    EXPECT_EQ(m->IsFirmwareVersionInSync(), 1);
    ASSERT_FALSE(bus->calls.empty());
    EXPECT_STREQ(bus->calls.back().what, "GetFirmwareVersion");
    EXPECT_EQ(bus->calls.back().index, i);
    bus->firmwareVersion = 60;
    // The result has three states: 1 for equal, 0 for different and -1 when nothing could be read.
    // Don't treat it as a bool, because -1 would count as true.
    EXPECT_EQ(m->IsFirmwareVersionInSync(), 0);
    EXPECT_TRUE(m->UpdateFirmwareVersionFromModule());
    // The new number goes into the extra version, and the header word stays 1. That 1 is what
    // makes the extra version count.
    EXPECT_EQ(m->GetExtraVersion(), 60);
    EXPECT_EQ(m->Header().GetVersion(), 1);
}

// Sensor modules keep their version word at another address than the 0x81B00 read for the
// Quvena8HT above.
TEST_F(FirmwareOnBus, SensorHeaderAddress)
{
    int i = Add(MakeCcp("SensorKQ", 5, 1100));
    bus->memory = {0x4D, 0x04};
    uint16_t v = 0;
    ASSERT_TRUE(config->GetModule(i)->ReadFirmwareVersionFromModule(v));
    EXPECT_EQ(bus->lastAddress, 0xF800u);
}

// A failed read has to stay distinguishable from a version: the comparison gives -1, the update
// leaves the header word alone and no version question is put to the user.
TEST_F(FirmwareOnBus, FailedReadIsNoVersion)
{
    int i = Add(MakeCcp("Quvena4", 1, 1200));
    CModule* m = config->GetModule(i);
    bus->memoryResult = -1;
    uint16_t v = 0;
    EXPECT_FALSE(m->ReadFirmwareVersionFromModule(v));
    EXPECT_EQ(m->IsFirmwareVersionInSync(), -1);
    EXPECT_FALSE(m->UpdateFirmwareVersionFromModule());
    EXPECT_EQ(m->Header().GetVersion(), 1200); // never 0xFFFF
    EXPECT_FALSE(m->ShowFirmwareVersionInfo());
    EXPECT_TRUE(prompts.Boxes().empty() || prompts.Boxes().back().text.find("Versionsnummer") == std::string::npos);
}

// A copy of a module has no place in the configuration, so it has no index to address the bus
// with. Module 0 is a different one, which makes a fallback to index 0 visible as a bus call.
TEST_F(FirmwareOnBus, WorkingCopyIsNotModuleZero)
{
    Add(MakeCcp("Quvena4", 1, 1200));
    int i = Add(MakeXcp("VOSK_Quvena4", 2, 730418, 4800));
    CModule copy(*config->GetModule(i));
    uint16_t v = 0;
    EXPECT_FALSE(copy.ReadFirmwareVersionFromModule(v));
    EXPECT_FALSE(copy.SetSwitchBit0On());
    EXPECT_TRUE(bus->calls.empty());
    // The lookup goes by the object itself, not by its contents: the copy has equal data and still
    // isn't found.
    EXPECT_EQ(IndexOfModule(&copy), -1);
    EXPECT_EQ(IndexOfModule(config->GetModule(i)), i);
}

TEST_F(FirmwareOnBus, ShowVersionInfoAsksWithBothTexts)
{
    int i = Add(MakeCcp("Quvena4", 4465, 1013));
    bus->memory = {0xF6, 0x03}; // 1014
    // The answer must be scripted before the call, because the question is asked and answered
    // inside it.
    prompts.ScriptAnswer(platform::IDYES);
    EXPECT_TRUE(config->GetModule(i)->ShowFirmwareVersionInfo());
    auto boxes = prompts.Boxes();
    ASSERT_FALSE(boxes.empty());
    const std::string& text = boxes.back().text;
    EXPECT_NE(text.find("Modul: Quvena4 Seriennummer: \t4465"), std::string::npos);
    EXPECT_NE(text.find("Versionsnummer in Morvalink: \t1.0.13"), std::string::npos);
    EXPECT_NE(text.find("Versionsnummer am Bus: \t\t1.0.14"), std::string::npos);
    // The low four bits of a message box type hold the button set; masking them out keeps an icon
    // flag from mattering.
    EXPECT_EQ(boxes.back().type & 0xF, platform::MB_YESNO);
    prompts.ScriptAnswer(platform::IDNO);
    EXPECT_FALSE(config->GetModule(i)->ShowFirmwareVersionInfo());
}

TEST_F(FirmwareOnBus, EthernetSwitch)
{
    int i = Add(MakeXcp("VOSK_Quvena4", 1, 730418, 4600));
    CModule* m = config->GetModule(i);
    EXPECT_EQ(m->GetSwitchBit0(), 1); // no object: 1
    EXPECT_FALSE(m->SetSwitchBit0On());
    // Bit 0 is clear and bit 4 set, so the steps below also show that switching bit 0 leaves the
    // other bits alone: 0x10 to 0x11 and back.
    vosk.objects[i].switches = 0x10;
    EXPECT_EQ(m->GetSwitchBit0(), 0);
    EXPECT_TRUE(m->SetSwitchBit0On());
    EXPECT_EQ(vosk.objects[i].switches, 0x11u);
    EXPECT_EQ(m->GetSwitchBit0(), 1);
    EXPECT_TRUE(m->SetSwitchBit0Off());
    EXPECT_EQ(vosk.objects[i].switches, 0x10u);
    // A failed read reports 0, unlike a missing object, which reports 1. Setting the bit fails
    // too, since the old switches are needed to keep the other bits.
    vosk.readFails = true;
    EXPECT_EQ(m->GetSwitchBit0(), 0);
    EXPECT_FALSE(m->SetSwitchBit0On());
    vosk.readFails = false;
    vosk.writeFails = true;
    EXPECT_FALSE(m->SetSwitchBit0On());

    auto old = MakeXcp("VOSK_Quvena4", 2, 730418, 4599);
    int j = Add(std::move(old));
    // The bit is set in the object, yet the answer is 0: firmware 4599 is one below the 4600 used
    // above.
    vosk.objects[j].switches = 1;
    EXPECT_EQ(config->GetModule(j)->GetSwitchBit0(), 0);
    EXPECT_FALSE(config->GetModule(j)->SetSwitchBit0On());
}

// Options must come from the right module even for a copy that has no index. The two serial
// numbers agree in their low 16 bits, so a lookup that cut them would land on module 0, which has
// no option.
TEST_F(FirmwareOnBus, FactoryOptionOnWorkingCopy)
{
    Add(MakeXcp("VOSK_Quvena4", 4465, 730418, 4900));
    int i = Add(MakeXcp("Quvena8", 70001, 730662, 4900)); // 70001 & 0xFFFF == 4465
    vosk.objects[i].options = 0x1;
    CModule copy(*config->GetModule(i));
    EXPECT_TRUE(copy.HasFactoryOption(1));
    EXPECT_FALSE(copy.HasFactoryOption(2));
    EXPECT_FALSE(config->GetModule(0)->HasFactoryOption(1)); // its own object has none
    // Serial numbers are compared in full; 70001 and 4465 find different modules, and an unknown
    // one gives -1.
    EXPECT_EQ(FindModuleBySerial(70001), i);
    EXPECT_EQ(FindModuleBySerial(4465), 0);
    EXPECT_EQ(FindModuleBySerial(5), -1);

    // Early combined boxes answer from the analog-product test.
    int k = Add(MakeXcp("Quvena8", 80002, 730658, 4809));
    // No options were stored for this module, so the yes comes from the serial number ending in 2,
    // the analog half. Changing it to end in 1 turns the same module's answer to no.
    EXPECT_TRUE(config->GetModule(k)->HasFactoryOption(1));
    config->GetModule(k)->SetSerialNumberText("80001");
    EXPECT_FALSE(config->GetModule(k)->HasFactoryOption(1));
}

} // namespace
