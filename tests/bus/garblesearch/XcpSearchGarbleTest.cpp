// The second family's bus search under faults on the wire: two new modules,
// every answer of the search lost, cut or with one byte changed. A module is
// either in the set-up holding what it holds (record and parameter object),
// or named as failed in the one message at the search's end.
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bus/garble/XcpGarbleFixture.h"

namespace {

using garble::XcpGarble;
using testutil::WireFault;
using testutil::WireFaultInjector;

constexpr uint32_t kXcpSearchGarbleFirst = 6301;
constexpr uint32_t kXcpSearchGarbleSecond = 6302;

class XcpSearch : public XcpGarble {
protected:
    void SetUp() override
    {
        XcpGarble::SetUp();
        g_GlobalSettings.ccpSearchEnabled = 0; // the second family alone
    }
    void AddModules()
    {
        first = &AddModule("Quvena4", kXcpSearchGarbleFirst);
        second = &AddModule("Quvena4", kXcpSearchGarbleSecond);
    }
    int RecordOf(uint32_t serial) const
    {
        for (int i = 0; i < config->GetModuleCount(); ++i) {
            if (static_cast<uint32_t>(config->GetModule(i)->GetSerialNumber()) == serial)
                return i;
        }
        return -1;
    }
    static std::string FailedText(uint32_t serial)
    {
        return "Modul mit Seriennummer " + std::to_string(serial) + ": Lesen fehlgeschlagen";
    }
    // The kind of every answer of the clean search: who answers, and which command.
    struct Kinds {
        int code = 0;
        bool record = true;
        std::vector<int> ofAnswer;
        std::set<uint32_t> addressed; // command identifiers the search spoke to: the module answered the search
    };
    // Every answer of the modules, the slave search's included.
    WireFaultInjector Answers(std::shared_ptr<Kinds> kinds)
    {
        const uint32_t a = first->CommandId();
        const uint32_t b = second->CommandId();
        return WireFaultInjector([a, b, kinds](const candrv::VirtualFrame& f) {
            if (!f.extended)
                return false;
            if (f.id == 0 || f.id == a || f.id == b) {
                kinds->code = f.data[0];
                if (f.id != 0)
                    kinds->addressed.insert(f.id);
                return false;
            }
            if (kinds->record)
                kinds->ofAnswer.push_back(static_cast<int>((f.id & 0xFFFF) << 8) | kinds->code);
            return true;
        });
    }
    sim::SimXcpModule* first = nullptr;
    sim::SimXcpModule* second = nullptr;
};

TEST_F(XcpSearch, AModuleWhoseReadFailsIsNamedAndTheSearchGoesOn)
{
    AddModules();
    first->Faults().errorFor[0xF3] = 0x20; // BUILD_CHECKSUM refused: no read can be checked
    EXPECT_EQ(bus->SearchModules(), 1);
    EXPECT_EQ(RecordOf(kXcpSearchGarbleFirst), -1);
    const int taken = RecordOf(kXcpSearchGarbleSecond);
    ASSERT_GE(taken, 0);
    EXPECT_EQ(config->GetModuleCount(), 1);
    EXPECT_EQ(Differences(taken, *second), "");
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, FailedText(kXcpSearchGarbleFirst));
}

TEST_F(XcpSearch, EveryAnswerLostCutOrChanged)
{
    AddModules();
    auto kinds = std::make_shared<Kinds>();
    WireFaultInjector wire = Answers(kinds);
    wire.Disarm();
    ASSERT_EQ(bus->SearchModules(), 1);
    kinds->record = false;
    const int clean = wire.Seen();
    ASSERT_GE(RecordOf(kXcpSearchGarbleFirst), 0);
    ASSERT_GE(RecordOf(kXcpSearchGarbleSecond), 0);
    ASSERT_EQ(Differences(RecordOf(kXcpSearchGarbleFirst), *first), "");
    ASSERT_EQ(Differences(RecordOf(kXcpSearchGarbleSecond), *second), "");
    ASSERT_TRUE(prompts.Boxes().empty()) << AllText();
    int cases = 0, taken = 0, named = 0, unseen = 0;
    const std::vector<WireFault> faults =
        testutil::ExhaustiveFaults() ? testutil::EveryFault(clean) : testutil::FaultsPerAnswerKind(kinds->ofAnswer);
    for (const WireFault& fault : faults) {
        NewConfiguration();
        kinds->addressed.clear();
        prompts.Clear();
        if (!wire.HitBy(fault, [&] { bus->SearchModules(); }))
            continue;
        ++cases;
        SCOPED_TRACE(fault.Name());
        const std::string text = AllText();
        // The reads leave their failures to the end message.
        EXPECT_EQ(text.find("Lesen von Modul fehlgeschlagen"), std::string::npos) << text;
        int found = 0;
        for (uint32_t serial : {kXcpSearchGarbleFirst, kXcpSearchGarbleSecond}) {
            sim::SimXcpModule& s = serial == kXcpSearchGarbleFirst ? *first : *second;
            const int index = RecordOf(serial);
            if (index >= 0) {
                EXPECT_EQ(Differences(index, s), "") << "module " << serial;
                ++found;
                ++taken;
            } else if (text.find(FailedText(serial)) != std::string::npos) {
                ++named;
            } else {
                // Unnamed only when its answer to the slave search was lost;
                // else named by its identifier when its serial number could not be read.
                if (kinds->addressed.count(s.CommandId()) > 0) {
                    char named[64];
                    std::snprintf(named, sizeof named, "XCP-Modul mit Kennung 0x%X", s.CommandId());
                    EXPECT_NE(text.find(named), std::string::npos) << "module " << serial << "\n" << text;
                }
                ++unseen;
            }
        }
        EXPECT_EQ(config->GetModuleCount(), found);
        if (found > 0) {
            EXPECT_EQ(text.find("Keine neuen Module"), std::string::npos) << text;
        }
    }
    std::printf("XCP search over 2 modules: %d answers, %d faults: %d modules taken right, %d named by serial, "
                "%d named by identifier or not heard\n",
                clean, cases, taken, named, unseen);
    EXPECT_GT(named, 0);
}

// What changed in both modules after the search took them.
struct ModuleChange {
    const char* name;
    void (*apply)(sim::SimXcpModule& s);
};

class XcpSearchOfChanged : public XcpSearch, public ::testing::WithParamInterface<ModuleChange> {};

// Records read from their modules, the modules changed since: a search
// marks both out of sync. Under a fault on any answer a record is never left
// in sync with a module it differs from; a module named as failed says that
// its record no longer counts as agreeing.
TEST_P(XcpSearchOfChanged, ARecordOfAChangedModuleIsNeverLeftInSync)
{
    AddModules();
    ASSERT_EQ(bus->SearchModules(), 1);
    ASSERT_GE(RecordOf(kXcpSearchGarbleFirst), 0);
    ASSERT_GE(RecordOf(kXcpSearchGarbleSecond), 0);
    GetParam().apply(*first);
    GetParam().apply(*second);
    auto kinds = std::make_shared<Kinds>();
    WireFaultInjector wire = Answers(kinds);
    const auto reset = [&] {
        for (int i = 0; i < config->GetModuleCount(); ++i) {
            Record(i).SetFoundOnBus(1); // as the read left them
            Record(i).SetInSync(1);
        }
        prompts.Clear();
    };
    reset();
    wire.Disarm();
    bus->SearchModules();
    kinds->record = false;
    const int clean = wire.Seen();
    ASSERT_EQ(Record(RecordOf(kXcpSearchGarbleFirst)).IsInSync(), 0);
    ASSERT_EQ(Record(RecordOf(kXcpSearchGarbleSecond)).IsInSync(), 0);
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
        for (uint32_t serial : {kXcpSearchGarbleFirst, kXcpSearchGarbleSecond}) {
            sim::SimXcpModule& s = serial == kXcpSearchGarbleFirst ? *first : *second;
            const int index = RecordOf(serial);
            ASSERT_GE(index, 0);
            if (Record(index).IsInSync())
                EXPECT_EQ(Differences(index, s), "") << "module " << serial << "\n" << text;
            else
                ++unsynced;
            // Named by serial number or by its identifier, the line says so of its record.
            char byId[64];
            std::snprintf(byId, sizeof byId, "XCP-Modul mit Kennung 0x%X: Lesen fehlgeschlagen", s.CommandId());
            for (const std::string& failed : {FailedText(serial), std::string(byId)}) {
                const size_t at = text.find(failed);
                if (at == std::string::npos)
                    continue;
                ++named;
                EXPECT_NE(text.substr(at, text.find('\n', at) - at)
                              .find(", \334bereinstimmung mit der Konfiguration unbekannt"),
                          std::string::npos)
                    << text;
            }
        }
    }
    std::printf("XCP search over 2 modules with changed %s: %d answers, %d faults: %d records out of sync, %d named "
                "as failed\n",
                GetParam().name, clean, cases, unsynced, named);
    EXPECT_EQ(unsynced, 2 * cases);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, XcpSearchOfChanged,
    ::testing::Values(ModuleChange{"UserName",
                                   [](sim::SimXcpModule& s) {
                                       XcpGarble::SetUserName(s, "Nachher " + std::to_string(s.Config().serial));
                                   }},
                      // The channel parameters lie outside header and channel
                      // table: only the module check's parameter comparison sees them.
                      ModuleChange{"ChannelParameter",
                                   [](sim::SimXcpModule& s) {
                                       DUDChannelParams p;
                                       s.Read(XcpGarble::ParamsAt(0), p.bytes, DUDChannelParams::kSize);
                                       p.SetFilter(9);
                                       s.Write(XcpGarble::ParamsAt(0), p.bytes, DUDChannelParams::kSize);
                                   }}),
    [](const ::testing::TestParamInfo<ModuleChange>& info) { return std::string(info.param.name); });

// The first module changes while the search reads it, before answer k. What
// the search takes is one state of the module, never a mix of the two.
TEST_F(XcpSearch, AModuleThatChangesWhileReadIsTakenInOneOfItsStates)
{
    AddModules();
    SetState(*first, false);
    auto kinds = std::make_shared<Kinds>();
    const uint32_t a = first->CommandId();
    const uint32_t b = second->CommandId();
    testutil::WireChangeAt change(
        [a, b](const candrv::VirtualFrame& f) {
            return f.extended && f.id != 0 && f.id != a && f.id != b; // an answer of a module
        },
        [this] { SetState(*first, true); });
    change.Arm(0);
    ASSERT_EQ(bus->SearchModules(), 1);
    const int clean = change.Seen();
    int runs = 0, oldState = 0, newState = 0, untaken = 0;
    for (int k : testutil::ChangePoints(clean, 7)) {
        NewConfiguration();
        SetState(*first, false);
        prompts.Clear();
        change.Arm(k);
        bus->SearchModules();
        ++runs;
        SCOPED_TRACE("change before answer " + std::to_string(k));
        const int index = RecordOf(kXcpSearchGarbleFirst);
        if (index < 0) {
            EXPECT_NE(AllText().find(FailedText(kXcpSearchGarbleFirst)), std::string::npos) << AllText();
            ++untaken;
            continue;
        }
        const bool old = Record(index).Header().GetUserName() != "Nachher";
        SetState(*first, !old);
        EXPECT_EQ(Differences(index, *first), "") << (old ? "old" : "new") << " user name";
        SetState(*first, true);
        ++(old ? oldState : newState);
    }
    std::printf("XCP search, module changing before answer k of %d: %d runs: %d taken old, %d taken new, %d named\n",
                clean, runs, oldState, newState, untaken);
}

// Two modules with one serial number answer on one pair of identifiers: the
// search names them, takes neither and leaves a record of them as it was,
// out of sync; the other module is taken.
TEST_F(XcpSearch, TwoModulesWithOneSerialAreNamed)
{
    AddModules();
    AddModule("Quvena4", kXcpSearchGarbleFirst);
    bus->SearchModules();
    EXPECT_EQ(RecordOf(kXcpSearchGarbleFirst), -1);
    ASSERT_GE(RecordOf(kXcpSearchGarbleSecond), 0);
    EXPECT_EQ(AllText(), "Modul mit Seriennummer 6301: zwei Module antworten\n");

    const int index = AddDifferingRecord();
    Record(index).SetFoundOnBus(1);
    const std::vector<uint8_t> header(Record(index).Header().Data(),
                                      Record(index).Header().Data() + CModuleHeader::kSize);
    prompts.Clear();
    bus->SearchModules();
    EXPECT_EQ(config->GetModuleCount(), 2);
    EXPECT_EQ(std::vector<uint8_t>(Record(index).Header().Data(), Record(index).Header().Data() + CModuleHeader::kSize),
              header);
    EXPECT_EQ(Record(index).IsInSync(), 0);
    EXPECT_EQ(AllText(), "Modul mit Seriennummer 6301: zwei Module antworten\n");
}

} // namespace
