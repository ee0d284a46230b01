// Designation vocabulary: type codes, channel counts, variants, names, box
// devices and kind comparison, table by table.
#include <gtest/gtest.h>

#include "ModuleTestUtil.h"
#include "model/Configuration.h"
#include "model/Module.h"

using testutil::MakeCcp;
using testutil::MakeXcp;

namespace {

// One designation with what the module must derive from it; -1 stands for no type or no count
// found.
struct DesignationCase {
    const char* designation;
    int32_t typeCode;
    int32_t channels;
    int32_t variant;
    // The number as it stands in the name, which need not be the channel count: DRK73 gives 73
    // with one channel, PT100_8 gives 100 with eight.
    int32_t descriptorCount;
};

class DesignationCases : public ::testing::TestWithParam<DesignationCase> {};

TEST_P(DesignationCases, Tables)
{
    const DesignationCase& c = GetParam();
    auto m = MakeCcp(c.designation);
    EXPECT_EQ(m->GetTypeCode(), c.typeCode);
    EXPECT_EQ(m->GetChannelCount(), c.channels);
    EXPECT_EQ(m->GetThermoVariant(), c.variant);
    EXPECT_EQ(m->GetDescriptorChannelCount(), c.descriptorCount);
    // A CCP module gets the prefix ZEB_ in its full designation, while the display name stays as
    // it was set.
    EXPECT_EQ(m->GetFullDesignation(), std::string("ZEB_") + c.designation);
    EXPECT_EQ(m->GetDisplayName(), c.designation);
}

// The rows fix choices that are easy to upset. Quvena and Dobrix names without a usable number get
// 16 channels. An L after the digits gives variant 0, an R variant 2, and other Dobrix names
// variant 3, so DobrixL8 is 3 and Dobrix8L is 0. DobrixBox 128 has 32 channels, although 128 is
// the number in its name.
INSTANTIATE_TEST_SUITE_P(
    Designation, DesignationCases,
    ::testing::Values(DesignationCase{"SensorKQ", 6, 1, 4, -1}, DesignationCase{"SensorQJ", 6, 1, 4, -1},
                      DesignationCase{"Sensor", 6, 1, 4, -1}, DesignationCase{"DRK73", 11, 1, 4, 73},
                      DesignationCase{"Gateway27", 9, 16, 4, 27}, DesignationCase{"", -1, 16, 4, -1},
                      DesignationCase{"QuvenaBox 32+8", 0, 8, 4, 32}, DesignationCase{"Universal7", 3, 6, 4, 7},
                      DesignationCase{"Uni", -1, 6, 4, -1}, DesignationCase{"Dobrix8HTL", 1, 8, 0, 8},
                      DesignationCase{"Dobrix8L", 1, 8, 0, 8}, DesignationCase{"Dobrix32R", 1, 32, 2, 32},
                      DesignationCase{"Dobrix16", 1, 16, 3, 16}, DesignationCase{"Dobrix", 1, 16, 3, -1},
                      DesignationCase{"DobrixBox 128", 1, 32, 3, 128}, DesignationCase{"DobrixL8", 1, 8, 3, 8},
                      DesignationCase{"Quvena4HT", 0, 4, 4, 4}, DesignationCase{"Nastiku32", 2, 32, 4, 32},
                      DesignationCase{"Wembrok8", 4, 8, 4, 8}, DesignationCase{"PT100_8", 5, 8, 1, 100},
                      DesignationCase{"DMS4", 8, 4, 4, 4}, DesignationCase{"VanDrel", -1, 0, 4, -1},
                      DesignationCase{"FlowRate", -1, 1, 4, -1}, DesignationCase{"CAN_Clock", -1, 1, 4, -1},
                      // a run of digits that is no count must not overflow
                      DesignationCase{"Quvena99999999999999999999", 0, 16, 4, -1},
                      DesignationCase{"4Quvena", 0, 4, 4, -1},
                      // four analog channels and four counters, with a sensor designation too
                      DesignationCase{"MixQuv4Wmb4", -1, 8, 4, 4}, DesignationCase{"MixQuv4Wmb4Sensor", 6, 8, 4, 4}));

// A name without digits must clear the count of the previous one, otherwise the 4 of Quvena4HT
// would stay with Quvena.
TEST(Designation, DescriptorCountResetsOnResync)
{
    auto m = MakeCcp("Quvena4HT");
    EXPECT_EQ(m->GetDescriptorChannelCount(), 4);
    m->SetDesignation("Quvena");
    EXPECT_EQ(m->GetDescriptorChannelCount(), -1);
}

// Two tables lead to a designation, one by product number and one by type name. For the box
// products the last digit of the serial chooses the device.
TEST(Designation, ProductAndTypeNameTables)
{
    EXPECT_EQ(DesignationFromProductNumber(730418, 5), "VOSK_Quvena4");
    EXPECT_EQ(DesignationFromProductNumber(730658, 70001), "VOSK_Dobrix32_JuganBox3");
    EXPECT_EQ(DesignationFromProductNumber(730662, 70002), "VOSK_Quvena8_JuganBox3_2");
    // Last digit 7 matches no device of this product, so the name of the box alone is returned.
    EXPECT_EQ(DesignationFromProductNumber(730658, 70007), "JuganBox3");
    // The full serial decides: 70001 taken to 16 bits (4465) would end in 5.
    EXPECT_EQ(DesignationFromProductNumber(736327, 70001), "VOSK_Dobrix32_JuganBox3_5");
    EXPECT_EQ(DesignationFromProductNumber(123456, 1), "");
    EXPECT_EQ(DesignationFromTypeName("Dobrix8KXHTL"), "VOSK_KX_Dobrix_8L_CAN");
    EXPECT_EQ(DesignationFromTypeName("QuvenaBox8"), "QuvenaBox_8");
    // The type name is compared with upper and lower case told apart, so this spelling finds
    // nothing.
    EXPECT_EQ(DesignationFromTypeName("quvenabox8"), "");
}

// One XCP module described by product, serial text and designation, followed by the names and box
// data expected from it.
struct XcpNameCase {
    int32_t product;
    const char* serial;
    const char* designation;
    const char* full;
    const char* display;
    const char* serialText;
    // The same serial text with the channel range added, which only the multi-device boxes have.
    const char* serialTextWithChannels;
    // Number of channels on the box that come before this device's first one.
    int32_t boxOffset;
    bool boxDevice;
};

class XcpNameCases : public ::testing::TestWithParam<XcpNameCase> {};

TEST_P(XcpNameCases, Names)
{
    const XcpNameCase& c = GetParam();
    auto m = MakeXcp(c.designation, 1, c.product);
    // Replaces the serial 1 given at creation. Set as text, because some rows hold serials that
    // are empty or not numeric.
    m->SetSerialNumberText(c.serial);
    EXPECT_EQ(m->GetFullDesignation(), c.full);
    EXPECT_EQ(m->GetDisplayName(), c.display);
    EXPECT_EQ(m->GetSerialText(false), c.serialText);
    EXPECT_EQ(m->GetSerialText(true), c.serialTextWithChannels);
    EXPECT_EQ(m->GetBoxChannelOffset(), c.boxOffset);
    EXPECT_EQ(m->IsBoxDevice(), c.boxDevice);
}

// The last character of a box serial is the device number. For 70003 the device is 3 with 32
// channels each, so the offset is (3 - 1) * 32 = 64 and the range 65 to 96. A last character of 0
// or x gives offset 0. A JuganBox shows the device after a dash instead, as 7000-1; with the
// single digit 7 nothing is left in front, hence -7.
INSTANTIATE_TEST_SUITE_P(
    Designation, XcpNameCases,
    ::testing::Values(
        XcpNameCase{730418, "4465", "VOSK_Quvena4", "VOSK_Quvena4", "VOSK Quvena4", "4465", "4465", 0, false},
        XcpNameCase{730662, "70001", "Dobrix32", "VOSK_Dobrix32_JuganBox3_2", "Dobrix32 (Pelma JuganBox3.2)", "7000-1",
                    "7000-1", 0, true},
        XcpNameCase{730662, "70002", "Quvena8", "VOSK_Quvena8_JuganBox3_2", "Quvena8 (Pelma JuganBox3.2)", "7000-2",
                    "7000-2", 0, true},
        XcpNameCase{730662, "70000", "Quvena8", "JuganBox3_2", "", "7000-0", "7000-0", 0, true},
        XcpNameCase{730812, "70003", "DobrixBox 128", "DobrixBox_128", "DobrixBox 128", "7000", "7000 (Ch 65-96)", 64,
                    true},
        XcpNameCase{730815, "9001", "QuvenaBox 32+8", "QuvenaBox_32_8", "QuvenaBox 32+8", "900", "900 (Ch 1-8)", 0,
                    true},
        // odd serial texts of box devices: no crash, pinned results
        XcpNameCase{730812, "", "DobrixBox 128", "DobrixBox_128", "DobrixBox 128", "", "", 0, true},
        XcpNameCase{730812, "7", "DobrixBox 128", "DobrixBox_128", "DobrixBox 128", "", " (Ch 193-224)", 192, true},
        XcpNameCase{730812, "70", "DobrixBox 128", "DobrixBox_128", "DobrixBox 128", "7", "7 (Ch 1-32)", 0, true},
        XcpNameCase{730812, "12x", "DobrixBox 128", "DobrixBox_128", "DobrixBox 128", "12", "12 (Ch 1-32)", 0, true},
        XcpNameCase{730662, "", "Quvena8", "JuganBox3_2", "", "", "", 0, true},
        XcpNameCase{730662, "7", "Quvena8", "JuganBox3_2", "", "-7", "-7", 0, true},
        // unknown product: type-name table, else empty
        XcpNameCase{999999, "5", "Dobrix8L", "VOSK_Dobrix_8L_CAN", "Dobrix8L", "5", "5", 0, false},
        XcpNameCase{999999, "5", "Whatever", "", "Whatever", "5", "5", 0, false}));

// The product number makes it a multi-device box, but being a box device also takes XCP. The XCP
// product number therefore reads 0 although 730812 is stored.
TEST(Designation, MultiDeviceBoxWithoutXcp)
{
    auto m = MakeCcp("DobrixBox 128");
    m->SetProductNumber(730812);
    EXPECT_TRUE(m->IsMultiDeviceBox());
    EXPECT_FALSE(m->IsBoxDevice());
    EXPECT_FALSE(m->UsesXcp());
    EXPECT_EQ(m->GetXcpProductNumber(), 0);
}

// The predicates combine the designation with the protocol: a DMS4 or FlowRate on CCP must not
// pass for its XCP counterpart.
TEST(Designation, KindPredicates)
{
    auto dms = MakeCcp("DMS4");
    EXPECT_TRUE(dms->IsDmsModule());
    EXPECT_FALSE(dms->IsXcpDmsModule());
    auto xdms = MakeXcp("VOSK_DMS4", 1, 777777);
    EXPECT_TRUE(xdms->IsXcpDmsModule());
    auto flow = MakeXcp("VOSK_FlowRate", 1, 731620);
    EXPECT_TRUE(flow->IsXcpFlowModule());
    EXPECT_FALSE(MakeCcp("FlowRate")->IsXcpFlowModule());
    EXPECT_TRUE(MakeCcp("PT100_8")->HasMeasurementChannels());
    EXPECT_TRUE(MakeCcp("MixQuv4Wmb4")->HasMeasurementChannels());
    EXPECT_FALSE(MakeCcp("VanDrel")->HasMeasurementChannels());
    EXPECT_FALSE(MakeCcp("Gateway27")->HasMeasurementChannels());

    auto q = MakeCcp("Quvena4");
    // Sets the two type values 2 and 3 that the channels below are given. Type 2 can be scaled and
    // type 3 cannot, while a channel left at type 0 can.
    q->ChannelTable().SetTypeValues(2, 3);
    q->ChannelTable().SetChannelType(0, 2);
    q->ChannelTable().SetChannelType(1, 3);
    EXPECT_TRUE(q->IsScalableChannel(0));
    EXPECT_FALSE(q->IsScalableChannel(1));
    EXPECT_TRUE(q->IsScalableChannel(2)); // type 0
    // Channel 0 of a Dobrix is refused whatever its type, since the kind of module counts as well.
    EXPECT_FALSE(MakeCcp("Dobrix8")->IsScalableChannel(0));
}

// The bus reports just the low 16 bits of a serial, so either form must match: 70001 - 65536 =
// 4465. Another module may really have serial 4465, and the product number then keeps the two
// apart.
TEST(Designation, MatchesTheSixteenBitSerialOfTheBus)
{
    auto a = MakeXcp("Quvena8", 70001, 730662);
    auto b = MakeXcp("VOSK_Quvena4", 4465, 730418);
    EXPECT_TRUE(a->Matches(4465, 730662)); // 70001 & 0xFFFF == 4465: what the module reports
    EXPECT_TRUE(a->Matches(70001, 730662));
    EXPECT_FALSE(a->Matches(4466, 730662));
    EXPECT_FALSE(a->Matches(4465, 730418)); // same serial word, other product
    EXPECT_TRUE(b->Matches(4465, 730418));
    EXPECT_FALSE(b->Matches(4465, 730662));
    EXPECT_EQ(a->GetSerialNumber(), 70001); // the record keeps the full serial
}

// Two modules to compare; a product number of 0 stands for a CCP module.
struct DesignationKindCase {
    const char* a;
    int32_t productA;
    const char* b;
    int32_t productB;
    // A combination of the bits for same kind and same link, or 0 when neither holds.
    int32_t expected;
};

class CompareKindCases : public ::testing::TestWithParam<DesignationKindCase> {};

TEST_P(CompareKindCases, Bits)
{
    const DesignationKindCase& c = GetParam();
    // Chooses the protocol by the product number, so one table can hold CCP pairs, XCP pairs and
    // mixed ones.
    auto make = [](const char* d, int32_t p) { return p ? MakeXcp(d, 1, p) : MakeCcp(d); };
    auto a = make(c.a, c.productA);
    auto b = make(c.b, c.productB);
    EXPECT_EQ(a->CompareKind(*b), c.expected);
    // The comparison must give the same answer from either side, so each row is also checked with
    // the modules exchanged.
    EXPECT_EQ(b->CompareKind(*a), c.expected);
}

// On CCP the designation decides. Dobrix without a number equals Dobrix16, but Quvena without one
// does not equal Quvena16. On XCP the product number decides: A and B with the same product are
// one kind, A with two products is not. A CCP and an XCP module share neither bit, even under the
// same name.
INSTANTIATE_TEST_SUITE_P(Designation, CompareKindCases,
                         ::testing::Values(DesignationKindCase{"Quvena4", 0, "Quvena4", 0, kKindSame | kKindSameLink},
                                           DesignationKindCase{"Dobrix", 0, "Dobrix16", 0, kKindSame | kKindSameLink},
                                           DesignationKindCase{"Dobrix8", 0, "Dobrix16", 0, kKindSameLink},
                                           DesignationKindCase{"Quvena", 0, "Quvena16", 0, kKindSameLink},
                                           DesignationKindCase{"Dobrix", 0, "Dobrix16L", 0, kKindSameLink},
                                           DesignationKindCase{"A", 730418, "B", 730418, kKindSame | kKindSameLink},
                                           DesignationKindCase{"A", 730418, "A", 730426, kKindSameLink},
                                           DesignationKindCase{"Quvena4", 0, "Quvena4", 730418, 0}));

} // namespace
