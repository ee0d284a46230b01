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
    // What the module holds changes (its user name), not the record of it.
    static void ChangeUserName(Sim& s, const std::string& name)
    {
        uint8_t field[CModuleHeader::kUserNameSize] = {};
        std::copy(name.begin(), name.end(), field);
        s.Mem().Write(s.H() + CModuleHeader::kUserNameOffset, field, sizeof field);
    }
    // The kind of every answer of a search: the station and the command it answers.
    struct Kinds {
        int code = 0;
        int station = 0;
        bool record = true;
        std::vector<int> ofAnswer;
        std::map<int, int> identAsked; // EXCHANGE_ID commands sent to a station: it answered its CONNECT
    };
    static WireFaultInjector Injector(std::shared_ptr<Kinds> kinds)
    {
        return WireFaultInjector([kinds](const candrv::VirtualFrame& f) {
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
    auto kinds = std::make_shared<Kinds>();
    WireFaultInjector wire = Injector(kinds);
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
        if (!wire.HitBy(fault, [&] { bus->SearchModules(); }))
            continue;
        ++cases;
        SCOPED_TRACE(fault.Name());
        const std::string text = AllText();
        // The reads leave their failures to the end message.
        EXPECT_EQ(text.find("Lesen von Modul fehlgeschlagen"), std::string::npos) << text;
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

// Records read from their modules, the modules changed since: a search
// marks both out of sync. Under a fault on any answer a record is never left
// in sync with a module it differs from; a station named as failed says that
// its record no longer counts as agreeing.
TEST_F(CcpSearch, ARecordOfAChangedModuleIsNeverLeftInSync)
{
    AddStations();
    ASSERT_EQ(bus->SearchModules(), 1);
    ASSERT_EQ(config->GetModuleCount(), 2);
    ChangeUserName(*first, "Nachher eins");
    ChangeUserName(*second, "Nachher zwei");
    auto kinds = std::make_shared<Kinds>();
    WireFaultInjector wire = Injector(kinds);
    const auto reset = [&] {
        for (int i = 0; i < config->GetModuleCount(); ++i) {
            Record(i).SetFoundOnBus(1); // as the read left them
            Record(i).SetInSync(1);
        }
        for (Sim& s : sims) {
            s.Mem().Write8(s.H() + 2, 0);
            s.Mem().Write8(s.H() + 3, 0);
        }
        prompts.Clear();
    };
    reset();
    wire.Disarm();
    bus->SearchModules();
    kinds->record = false;
    const int clean = wire.Seen();
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Record(i).IsInSync(), 0);
    int cases = 0, unsynced = 0, named = 0;
    const std::vector<WireFault> faults =
        testutil::ExhaustiveFaults() ? testutil::EveryFault(clean) : testutil::FaultsPerAnswerKind(kinds->ofAnswer);
    for (const WireFault& fault : faults) {
        reset();
        if (!wire.HitBy(fault, [&] { bus->SearchModules(); }))
            continue;
        ++cases;
        SCOPED_TRACE(fault.Name());
        const std::string text = AllText();
        // The reads leave their failures to the end message.
        EXPECT_EQ(text.find("Lesen von Modul fehlgeschlagen"), std::string::npos) << text;
        ASSERT_EQ(config->GetModuleCount(), 2);
        for (Sim* s : {first, second}) {
            const auto station = static_cast<uint16_t>(s->module->Config().station);
            const int index = RecordOf(station);
            ASSERT_GE(index, 0);
            if (Record(index).IsInSync())
                EXPECT_EQ(Differences(Record(index), *s), "") << "station " << station << "\n" << text;
            else
                ++unsynced;
            if (text.find(FailedText(station)) != std::string::npos) {
                ++named;
                EXPECT_NE(text.find(FailedText(station) + ", \334bereinstimmung mit der Konfiguration unbekannt"),
                          std::string::npos)
                    << text;
            }
        }
    }
    std::printf("CCP search over 2 changed stations: %d answers, %d faults: %d records out of sync, %d named as "
                "failed\n",
                clean, cases, unsynced, named);
    EXPECT_EQ(unsynced, 2 * cases);
}

// The second station's module changes while the search reads it (user name
// and a byte of channel 1's record together), before answer k: what the
// search takes is one state of the module, never a mix of the two.
TEST_F(CcpSearch, AModuleThatChangesWhileReadIsTakenInOneOfItsStates)
{
    AddStations();
    const auto setState = [this](bool changed) {
        ChangeUserName(*second, changed ? "Nachher" : "Vorher");
        second->Mem().Write8(second->K() + 76 + 30, changed ? 0x5A : 0x21);
    };
    setState(false);
    testutil::WireChangeAt change([](const candrv::VirtualFrame& f) { return f.id == garble::kDto; },
                                  [&] { setState(true); });
    change.Arm(0);
    ASSERT_EQ(bus->SearchModules(), 1);
    const int clean = change.Seen();
    int runs = 0, oldState = 0, newState = 0, untaken = 0;
    for (int k : testutil::ChangePoints(clean, 5)) {
        ClearSetUp();
        setState(false);
        prompts.Clear();
        change.Arm(k);
        bus->SearchModules();
        ++runs;
        SCOPED_TRACE("change before answer " + std::to_string(k));
        const int index = RecordOf(kSecond);
        if (index < 0) {
            EXPECT_NE(AllText().find(FailedText(kSecond)), std::string::npos) << AllText();
            ++untaken;
            continue;
        }
        const bool old = Record(index).Header().GetUserName() != "Nachher";
        setState(!old);
        EXPECT_EQ(Differences(Record(index), *second), "") << (old ? "old" : "new") << " user name";
        setState(true);
        ++(old ? oldState : newState);
    }
    std::printf("CCP search, module changing before answer k of %d: %d runs: %d taken old, %d taken new, %d named\n",
                clean, runs, oldState, newState, untaken);
}

// Two modules on one station: the search names the station, takes neither
// and leaves its record as it was, out of sync; the other station is taken.
TEST_F(CcpSearch, TwoModulesOnOneStationAreNamed)
{
    AddStations();
    AddModule("Quvena4HT", 1150, kFirst); // a second module at the first station
    EXPECT_EQ(bus->SearchModules(), 1);
    EXPECT_EQ(RecordOf(kFirst), -1);
    ASSERT_GE(RecordOf(kSecond), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Modul mit Seriennummer 3: zwei Module antworten"}));

    // A record of the station stays as it was and no longer counts as agreeing.
    const int index = AddRecord(kFirst, "SensorKQ");
    Record(index).Header().SetUserName("Vorher");
    Record(index).SetFoundOnBus(1);
    Record(index).SetInSync(1);
    const std::string designation = Record(index).GetDesignation();
    const std::vector<uint8_t> header(Record(index).Header().Data(),
                                      Record(index).Header().Data() + CModuleHeader::kSize);
    prompts.Clear();
    bus->SearchModules();
    EXPECT_EQ(config->GetModuleCount(), 2);
    EXPECT_EQ(Record(index).GetDesignation(), designation);
    EXPECT_EQ(std::vector<uint8_t>(Record(index).Header().Data(), Record(index).Header().Data() + CModuleHeader::kSize),
              header);
    EXPECT_EQ(Record(index).IsInSync(), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Modul mit Seriennummer 3: zwei Module antworten"}));
}

} // namespace
