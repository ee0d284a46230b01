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

constexpr uint32_t kFirst = 6301;
constexpr uint32_t kSecond = 6302;

class XcpSearch : public XcpGarble {
protected:
    void SetUp() override
    {
        XcpGarble::SetUp();
        g_GlobalSettings.ccpSearchEnabled = 0; // the second family alone
    }
    void AddModules()
    {
        first = &AddModule("Quvena4", kFirst);
        second = &AddModule("Quvena4", kSecond);
    }
    int RecordOf(uint32_t serial) const
    {
        for (int i = 0; i < config->GetModuleCount(); ++i) {
            if (static_cast<uint32_t>(config->GetModule(i)->GetSerialNumber()) == serial)
                return i;
        }
        return -1;
    }
    std::string AllText() const
    {
        std::string all;
        for (const auto& box : prompts.Boxes())
            all += box.text + "\n";
        return all;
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
    EXPECT_EQ(RecordOf(kFirst), -1);
    const int taken = RecordOf(kSecond);
    ASSERT_GE(taken, 0);
    EXPECT_EQ(config->GetModuleCount(), 1);
    EXPECT_EQ(Differences(taken, *second), "");
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, FailedText(kFirst));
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
    ASSERT_GE(RecordOf(kFirst), 0);
    ASSERT_GE(RecordOf(kSecond), 0);
    ASSERT_EQ(Differences(RecordOf(kFirst), *first), "");
    ASSERT_EQ(Differences(RecordOf(kSecond), *second), "");
    ASSERT_TRUE(prompts.Boxes().empty()) << AllText();
    int cases = 0, taken = 0, named = 0, unseen = 0;
    const std::vector<WireFault> faults =
        testutil::ExhaustiveFaults() ? testutil::EveryFault(clean) : testutil::FaultsPerAnswerKind(kinds->ofAnswer);
    for (const WireFault& fault : faults) {
        NewConfiguration();
        kinds->addressed.clear();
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
        for (uint32_t serial : {kFirst, kSecond}) {
            sim::SimXcpModule& s = serial == kFirst ? *first : *second;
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

} // namespace
