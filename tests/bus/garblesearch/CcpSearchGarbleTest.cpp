// The first family's bus search under faults on the wire: two new stations,
// every answer of the search lost, cut or with one byte changed. A station is
// either in the set-up holding what its module holds, or named as failed in
// the one message at the search's end; the search goes on after a failure.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bus/garble/CcpGarbleFixture.h"

namespace {

using garble::CcpGarble;
using testutil::WireFault;
using testutil::WireFaultInjector;

constexpr uint16_t kFirst = 3;
constexpr uint16_t kSecond = 5;

class CcpSearch : public CcpGarble {
protected:
    void SetUp() override
    {
        CcpGarble::SetUp();
        g_GlobalSettings.searchModulStartId = kFirst;
        g_GlobalSettings.searchModulEndId = kSecond; // station 4 stays silent
    }
    void AddStations()
    {
        first = &AddModule("SensorKQ", 100, kFirst);
        second = &AddModule("Quvena4HT", 1150, kSecond);
    }
    int RecordOf(uint16_t station) const
    {
        for (int i = 0; i < config->GetModuleCount(); ++i) {
            if (config->GetModule(i)->GetSerialNumber() == station)
                return i;
        }
        return -1;
    }
    std::string AllText() const
    {
        std::string all;
        for (const std::string& t : BoxTexts())
            all += t + "\n";
        return all;
    }
    static std::string FailedText(uint16_t station)
    {
        return "Modul mit Seriennummer " + std::to_string(station) + ": Lesen fehlgeschlagen";
    }
    void ClearSetUp()
    {
        while (config->GetModuleCount() > 0)
            config->RemoveModule(0);
        for (Sim& s : sims) {
            s.Mem().Write8(s.H() + 2, 0); // a flag a lost answer left raised
            s.Mem().Write8(s.H() + 3, 0);
        }
    }
    Sim* first = nullptr;
    Sim* second = nullptr;
};

// How the first station's read fails.
struct StationFault {
    const char* name;
    void (*apply)(SimSlot& s);
};

class FirstStationFails : public CcpSearch, public ::testing::WithParamInterface<StationFault> {};

TEST_P(FirstStationFails, IsNamedAndTheSearchGoesOn)
{
    AddStations();
    GetParam().apply(*first);
    EXPECT_EQ(bus->SearchModules(), 1);
    EXPECT_EQ(RecordOf(kFirst), -1);
    const int taken = RecordOf(kSecond);
    ASSERT_GE(taken, 0);
    EXPECT_EQ(config->GetModuleCount(), 1);
    EXPECT_EQ(Differences(Record(taken), *second), "");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{FailedText(kFirst)}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FirstStationFails,
    ::testing::Values(
        StationFault{"RefusesTheChecksum", [](SimSlot& s) { s.module->Faults().errorFor[CCP_BUILD_CHKSUM] = 0x30; }},
        StationFault{"RefusesTheIdentification",
                     [](SimSlot& s) { s.module->Faults().errorFor[CCP_EXCHANGE_ID] = 0x30; }},
        // A module that never confirms the read has not copied its settings into the image.
        StationFault{"NeverClearsTheReadFlag", [](SimSlot& s) { s.memory->readFlag.clearAfterReads = -1; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A record of the station set up for the other family is replaced only by a
// read that passed; otherwise it stays as it was.
TEST_F(CcpSearch, AFailedReadKeepsTheRecordItWouldReplace)
{
    AddStations();
    const int index = AddRecord(kFirst, "Quvena4", kProtocolXcp);
    Record(index).Header().SetUserName("Vorher");
    first->module->Faults().errorFor[CCP_BUILD_CHKSUM] = 0x30;
    bus->SearchModules();
    EXPECT_EQ(Record(index).GetProtocolType(), kProtocolXcp);
    EXPECT_EQ(Record(index).Header().GetUserName(), "Vorher");
    EXPECT_NE(AllText().find(FailedText(kFirst)), std::string::npos);
}

TEST_F(CcpSearch, EveryAnswerLostCutOrChanged)
{
    AddStations();
    // The kind of every answer of the clean search: the station and the command it answers.
    struct Kinds {
        int code = 0;
        int station = 0;
        bool record = true;
        std::vector<int> ofAnswer;
        std::map<int, int> identAsked; // EXCHANGE_ID commands sent to a station: it answered its CONNECT
    };
    auto kinds = std::make_shared<Kinds>();
    WireFaultInjector wire([kinds](const candrv::VirtualFrame& f) {
        if (f.id == garble::kCro) {
            kinds->code = f.data[0];
            if (f.data[0] == CCP_CONNECT)
                kinds->station = f.data[2] | (f.data[3] << 8);
            if (f.data[0] == CCP_EXCHANGE_ID)
                ++kinds->identAsked[kinds->station];
            return false;
        }
        if (f.id != garble::kDto)
            return false;
        if (kinds->record)
            kinds->ofAnswer.push_back((kinds->station << 8) | kinds->code);
        return true;
    });
    wire.Disarm();
    ASSERT_EQ(bus->SearchModules(), 1);
    kinds->record = false;
    const int clean = wire.Seen();
    ASSERT_GE(RecordOf(kFirst), 0);
    ASSERT_GE(RecordOf(kSecond), 0);
    ASSERT_EQ(Differences(Record(RecordOf(kFirst)), *first), "");
    ASSERT_EQ(Differences(Record(RecordOf(kSecond)), *second), "");
    ASSERT_TRUE(prompts.Boxes().empty());
    int cases = 0, taken = 0, named = 0, unseen = 0;
    const std::vector<WireFault> faults =
        testutil::ExhaustiveFaults() ? testutil::EveryFault(clean) : testutil::FaultsPerAnswerKind(kinds->ofAnswer);
    for (const WireFault& fault : faults) {
        ClearSetUp();
        kinds->identAsked.clear();
        prompts.Clear();
        wire.Arm(fault);
        bus->SearchModules();
        const bool hit = wire.Applied();
        wire.Disarm();
        if (!hit)
            continue;
        ++cases;
        SCOPED_TRACE(fault.Name());
        const std::string text = AllText();
        int found = 0;
        for (int n = 0; n < 2; ++n) {
            Sim& s = n == 0 ? *first : *second;
            const auto station = static_cast<uint16_t>(s.module->Config().station);
            const int index = RecordOf(station);
            if (index >= 0) {
                EXPECT_EQ(Differences(Record(index), s), "") << "station " << station;
                ++found;
                ++taken;
            } else if (text.find(FailedText(station)) != std::string::npos) {
                ++named;
            } else {
                // Unnamed only when the search never heard the station answer
                // its CONNECT (a lost answer is silence).
                EXPECT_EQ(kinds->identAsked[station], 0) << "station " << station << "\n" << text;
                ++unseen;
            }
        }
        EXPECT_EQ(config->GetModuleCount(), found);
        if (found > 0) {
            EXPECT_EQ(text.find("Keine neuen Module"), std::string::npos) << text;
        }
    }
    std::printf("CCP search over 2 stations: %d answers, %d faults: %d stations taken right, %d named as failed, "
                "%d never heard\n",
                clean, cases, taken, named, unseen);
    EXPECT_GT(named, 0);
}

} // namespace
