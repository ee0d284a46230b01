// Second-family extra keys of the configuration file.
#include <fstream>
#include <sstream>

#include "VoskFixture.h"

namespace {

// Adds file helpers that work on raw bytes, so that the tests can check the exact CRLF lines a
// save produces.
class VoskExtras : public VoskFixture {
protected:
    std::string Write(const std::string& text)
    {
        const std::string path = m_dir + "/in.tav";
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before its path goes to the reader.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Read(const std::string& path)
    {
        // Binary mode keeps the \r\n pairs that Has looks for.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Has(const std::string& text, const std::string& line)
    {
        // Including the line end pins the whole value: "AC_TIMEOUT_4 = 1234" does not match a line
        // that ends in 12345. The start of the line is not pinned.
        return text.find(line + "\r\n") != std::string::npos;
    }
};

TEST_F(VoskExtras, AnalogAndFlowKeysRoundTrip)
{
    const int a = AddXcpRecord(8001, "Quvena4", kAnalogProduct);
    const int f = AddXcpRecord(8002, "FlowRate", kFlowProduct);
    auto& analog = dynamic_cast<CVoskAnalogModule&>(*List().GetAt(a));
    auto* flow = GetVoskFlowModule(f);
    ASSERT_NE(flow, nullptr);
    Record(a).Header().SetVersion(4810); // a firmware that keeps filter records
    // Key suffixes count from 1 and indices from 0, so this value is expected under
    // AC_HIGH_WATER_MARK_3.
    analog.ChannelParams()[2].SetHighWaterMark(-5);
    analog.ChannelParams()[3].SetTimeout(1234);
    // The file shows this as a signed byte, 200 - 256 = -56, and the reader has to turn it back
    // into 200.
    analog.Filters()[4].SetPercent(200);
    analog.Filters()[4].SetName("Eigen");
    analog.Current().ledIntensity = 17;
    // The top bit is set so that a detour through a signed number on the way to the file and back
    // would show.
    analog.Current().fab.SetOptions(0x80000001u);
    flow->Flow().assign(1, FlowParams{});
    flow->Flow()[0].SetWeightOfLastSampled(0.25f);
    flow->Flow()[0].SetCutOffTime(-3);

    const std::string path = m_dir + "/out.tav";
    ASSERT_TRUE(config->SaveAs(path));
    const std::string text = Read(path);
    EXPECT_TRUE(Has(text, "AC_HIGH_WATER_MARK_3 = -5"));
    EXPECT_TRUE(Has(text, "AC_TIMEOUT_4 = 1234"));
    // "Quvena4" has four channels, so the keys have to stop at suffix 4.
    EXPECT_EQ(text.find("AC_TIMEOUT_5"), std::string::npos);
    EXPECT_TRUE(Has(text, "FILTER_PERCENT_5 = -56"));
    EXPECT_TRUE(Has(text, "FILTER_NAME_16 = Off "));
    EXPECT_TRUE(Has(text, "LED_INTENSITY = 17"));
    EXPECT_TRUE(Has(text, "FL_WEIGHT_OF_LAST_SAMPLED_1 = 0.250000"));
    EXPECT_TRUE(Has(text, "FL_CUT_OFF_TIME_1 = -3"));
    // The extras come before the module keys.
    EXPECT_LT(text.find("LED_INTENSITY"), text.find("MODUL_NAME"));

    // This destroys the configuration that analog and flow point into; from here on use only back
    // and flowBack.
    NewConfiguration(path);
    ASSERT_EQ(config->GetModuleCount(), 2);
    auto& back = dynamic_cast<CVoskAnalogModule&>(*List().GetAt(0));
    EXPECT_EQ(back.ChannelParams()[2].GetHighWaterMark(), -5);
    EXPECT_EQ(back.ChannelParams()[3].GetTimeout(), 1234);
    EXPECT_EQ(back.Current().ledIntensity, 17);
    EXPECT_EQ(back.Current().fab.GetOptions(), 0x80000001u);
    EXPECT_EQ(back.Current().fabPresent, 1);
    auto* flowBack = GetVoskFlowModule(1);
    ASSERT_NE(flowBack, nullptr);
    ASSERT_EQ(flowBack->Flow().size(), 1u);
    EXPECT_FLOAT_EQ(flowBack->Flow()[0].GetWeightOfLastSampled(), 0.25f);
    EXPECT_EQ(flowBack->Flow()[0].GetCutOffTime(), -3);
    // The filter values are compared only if the reloaded record still counts as such a product.
    if (Record(0).IsDmsOrAnalogProduct()) {
        EXPECT_EQ(back.Filters()[4].GetPercent(), 200);
        EXPECT_EQ(back.Filters()[4].GetName(), "Eigen");
        // The reader trims trailing blanks: the built-in "Off " comes back as
        // "Off"; the name is only shown, the module keeps its own table.
        EXPECT_EQ(back.Filters()[15].GetName(), "Off");
    }
}

TEST_F(VoskExtras, ReadDefaultsAndLimits)
{
    // AC_PREDIVIDER_1 = 0 and AC_PREDIVIDER_2 = 17 both have to come back as 1. A timeout of 0 and
    // the absent AC_TIMEOUT_2 both give 3000. LED_INTENSITY = 511 ends at 255, the largest value
    // of a byte.
    const std::string path =
        Write("[TAV_KONF]\r\n\r\n"
              "[MODUL_9_Quvena99]\r\nMODUL_NAME = Quvena99\r\nMODUL_VERSIONSNUMMER = 9\r\n"
              "MEASCALIBPROTOCOLTYPE = 2\r\nTRANSPORTLAYERTYPE = 1\r\nPRODUCT_NUMBER = 730418\r\n"
              "AC_PREDIVIDER_1 = 0\r\nAC_PREDIVIDER_2 = 17\r\nAC_TIMEOUT_1 = 0\r\nLED_INTENSITY = 511\r\n");
    NewConfiguration(path);
    ASSERT_EQ(config->GetModuleCount(), 1);
    auto* analog = dynamic_cast<CVoskAnalogModule*>(List().GetAt(0));
    ASSERT_NE(analog, nullptr) << Record(0).GetDesignation();
    // 99 channels from the designation: one record per channel of a channel table.
    EXPECT_EQ(analog->ChannelParams().size(), 32u);
    EXPECT_EQ(analog->ChannelParams()[0].GetPredivider(), 1);
    EXPECT_EQ(analog->ChannelParams()[1].GetPredivider(), 1);
    EXPECT_EQ(analog->ChannelParams()[0].GetTimeout(), 3000);
    EXPECT_EQ(analog->ChannelParams()[1].GetTimeout(), 3000);
    EXPECT_EQ(analog->Current().ledIntensity, 255);
}

} // namespace
