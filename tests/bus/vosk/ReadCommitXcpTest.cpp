// A second-family "Lesen" takes the module's image only when every step
// (header, table, product number, status, strain-gauge values, parameters)
// came in, and never from another module answering at the record's address.
#include <cstdio>
#include <string>
#include <vector>

#include "VoskFixture.h"
#include "common/RecordImage.h"

using sim::SimXcpModule;

namespace {

using testutil::RecordImage;

class XcpReadCommit : public VoskFixture {
protected:
    // A record of the analog module that differs from the module everywhere.
    int AddDifferingRecord(uint32_t serial)
    {
        const int index = AddXcpRecord(serial, "Quvena4", kAnalogProduct);
        CModule& m = Record(index);
        m.Header().SetUserName("Vorher");
        m.Header().SetSerialWord(static_cast<uint16_t>(serial));
        for (int n = 0; n < 4; ++n)
            m.ChannelTable().Channel(n).SetName("alt" + std::to_string(n));
        m.SetInSync(1);
        return index;
    }
};

TEST_F(XcpReadCommit, LosingAnyAnswerOfTheReadLeavesTheRecordOrTakesTheWholeImage)
{
    SimXcpModule& s = AddSim(6301, "Quvena4", kAnalogProduct);
    const int index = AddDifferingRecord(6301);
    // Answers of a clean read, on a second record of the same module.
    const int copy = AddDifferingRecord(6301);
    const int start = s.AnswersSent();
    ASSERT_EQ(bus->ReadModuleConfiguration(copy, 0), 1);
    const int answers = s.AnswersSent() - start;
    config->RemoveModule(copy);
    ASSERT_GT(answers, 20);

    int failures = 0;
    for (int k = 1; k <= answers; ++k) {
        SCOPED_TRACE("answer " + std::to_string(k));
        Record(index).SetFoundOnBus(0);
        const RecordImage start(Record(index), index);
        s.Faults().dropAnswers = {s.AnswersSent() + k};
        prompts.Clear();
        const int result = bus->ReadModuleConfiguration(index, 0);
        s.Faults().dropAnswers.clear();
        if (result == 1) {
            // A lost answer the transfer repeated: the whole image came in.
            EXPECT_EQ(Record(index).ChannelTable().Channel(0).GetName(), std::string());
            NewConfiguration();
            AddDifferingRecord(6301);
            continue;
        }
        ++failures;
        EXPECT_TRUE(RecordImage(Record(index), index) == start) << "result " << result;
    }
    EXPECT_GT(failures, 0) << answers << " answers";
    std::printf("%d of %d lost answers failed the read\n", failures, answers);
}

TEST_F(XcpReadCommit, AnotherModuleAtTheAddressIsNotTakenForThisOne)
{
    SimXcpModule& s = AddSim(4711, "Quvena4", kAnalogProduct);
    const int index = AddDifferingRecord(4711);
    ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    // Now module 4712 answers at the address the record of 4711 was found at.
    s.WriteU16(SimXcpModule::kHeader + 8, 4712);
    s.WriteU16(SimXcpModule::kHeader + 20, 0x4242); // settings of its own

    bus->CheckAllModules(0);
    EXPECT_EQ(Record(index).IsInSync(), 0);
    EXPECT_EQ(Record(index).GetStatusState(), kStatusForeignModule);

    Record(index).SetInSync(1);
    const RecordImage before(Record(index), index);
    prompts.Clear();
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), kBusForeignModule);
    EXPECT_TRUE(RecordImage(Record(index), index) == before);
    EXPECT_EQ(Record(index).GetSerialNumberText(), "4711");
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    const std::string text = prompts.Boxes()[0].text;
    EXPECT_NE(text.find("4711"), std::string::npos) << text;
    EXPECT_NE(text.find("4712"), std::string::npos) << text;
}

// A module whose channel parameters were never set reports predivider 0;
// the read takes it as 1, as the file's loader does.
TEST_F(XcpReadCommit, APredividerOfZeroFromTheModuleCountsAsOne)
{
    SimXcpModule& s = AddSim(6401, "Quvena4", kAnalogProduct);
    const int index = AddXcpRecord(6401, "Quvena4", kAnalogProduct);
    DUDChannelParams set;
    set.SetPredivider(5);
    s.Write(SimXcpModule::kUserPara + CVoskAnalogModule::kParamsOffset + DUDChannelParams::kSize, set.bytes,
            DUDChannelParams::kSize);
    ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    const std::vector<DUDChannelParams> params = AnalogChannelParamsOf(index);
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].GetPredivider(), 1);
    EXPECT_EQ(params[1].GetPredivider(), 5);
    EXPECT_EQ(params[3].GetPredivider(), 1);
}

} // namespace
