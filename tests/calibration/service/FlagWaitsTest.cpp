// Every wait for a module that keeps its write flag set: bounded on the
// program's clock by the module's time-out, named in the window that answers
// meanwhile, and ended within a second of "Abbrechen" without a word about
// the flag. One row per wait: the strain-gauge zero query, a flow sensor's
// read and write command, a module command with a short poll count and the
// second family's identifier write.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SimCcpModule.h"
#include "SimModuleMemory.h"
#include "bus/CcpModuleJobs.h"
#include "bus/vosk/VoskFixture.h"
#include "calibration/ModuleService.h"
#include "calibration/runs/ProgressProbe.h"
#include "model/ModuleName.h"
#include "platform/BusWork.h"
#include "platform/Numbers.h"
#include "platform/WaitLook.h"

namespace {

class FlagWaits;

struct WaitCase {
    const char* name;
    // Starts the wait on the module the fixture set up for it; its result.
    std::function<int(FlagWaits&)> run;
    int failed;           // the result once the wait ends unconfirmed
    const char* waitsFor; // the wait's name after the module's
    uint32_t extraMs;     // bound beyond the module's time-out
    const char* box;      // the message when the bound passed ("": none)
};

class FlagWaits : public VoskFixture, public ::testing::WithParamInterface<WaitCase> {
protected:
    void SetUp() override
    {
        VoskFixture::SetUp();
        // Modules whose write flag never clears, of both families.
        dms = AddCcp(51, "DMS8");
        sensor = AddCcp(62, "SensorKQ");
        analog = AddCcp(42, "Quvena4HT");
        AddSim(4711, "VOSK-AI8", kAnalogProduct, 8);
        sims[0]->Faults().flagClearReads = -1;
        xcp = AddXcpRecord(4711, "VOSK-AI8", kAnalogProduct);
    }
    void TearDown() override
    {
        ccp.clear();
        VoskFixture::TearDown();
    }

    int AddCcp(uint16_t station, const std::string& designation)
    {
        sim::SimCcpConfig c;
        c.station = station;
        c.designation = designation;
        c.autoClearFlags = false;
        auto module = std::make_unique<sim::SimCcpModule>(c);
        auto memory = std::make_unique<sim::SimModuleMemory>(*module);
        memory->writeFlag.clearAfterReads = -1;
        ccp.push_back({std::move(module), std::move(memory)});
        uint8_t ident[48] = {};
        std::memcpy(ident + 32, designation.data(), std::min<size_t>(16, designation.size()));
        config->AddModule(
            std::make_unique<CModule>(ident, sizeof ident, station, 0, kProtocolCcp, kTransportCan, nullptr, nullptr),
            false);
        return config->GetModuleCount() - 1;
    }

public:
    using VoskFixture::bus;
    // The module the row's wait is for.
    int ModuleOf(const WaitCase& c) const
    {
        const std::string n = c.name;
        return n == "ZeroQuery" ? dms : n.rfind("Sensor", 0) == 0 ? sensor : n == "ModuleCommand" ? analog : xcp;
    }
    int SensorCommand(bool write)
    {
        EXPECT_EQ(bus->Ccp().Connect(62, 100), 1); // the caller holds the session
        uint16_t word = 0;
        uint32_t first = 0;
        const int result = write ? bus->Ccp().SensorWriteCommand(0x1006, &word, &first, nullptr)
                                 : bus->Ccp().SensorCommand(0x2006, &word, &first, nullptr);
        bus->Ccp().DisconnectStation(62, 0);
        return result;
    }

    struct CcpSlot {
        std::unique_ptr<sim::SimCcpModule> module;
        std::unique_ptr<sim::SimModuleMemory> memory;
    };
    std::vector<CcpSlot> ccp;
    int dms = -1, sensor = -1, analog = -1, xcp = -1;
};

const WaitCase kWaits[] = {
    {"ZeroQuery",
     [](FlagWaits& f) {
         uint32_t answer = 0;
         return static_cast<int>(f.bus->Ccp().QueryModuleValue(f.dms, 0x50, answer));
     },
     kJobTimeout, " beantwortet die Abfrage 80 (Schreibflag)", 0, ""},
    {"SensorRead", [](FlagWaits& f) { return f.SensorCommand(false); }, kJobTimeout,
     " f\xFChrt Sensorkommando 0x2006 aus (Schreibflag)", 0, ""},
    {"SensorWrite", [](FlagWaits& f) { return f.SensorCommand(true); }, kJobTimeout,
     " f\xFChrt Sensorkommando 0x1006 aus (Schreibflag)", 0, ""},
    // Twenty polls of a millisecond: the module's time-out is longer.
    {"ModuleCommand",
     [](FlagWaits& f) { return static_cast<int>(f.bus->Ccp().SendModuleCommand(f.analog, 5, 0, 1, 20, 7)); },
     kJobTimeout, "", 0,
     "Writeflag nicht zur\xFC"
     "ckgesetzt Modul 42 (debugInt 7)\n"},
    {"XcpIdentifiers",
     [](FlagWaits& f) {
         return service::TakeXcpIdentifiers(*f.bus, f.xcp, 0x0C000000u + 4711, 0x14000000u + 4711) ? 1 : 0;
     },
     0,
     " \xFC"
     "bernimmt die Identifier (Schreibflag)",
     4000, "Modul best\xE4tigt Schreibevorgang nicht! Write-Flag ist weiterhin auf 1"},
};

// What the window names: "Warten: <module> <what>" (the module command names its station).
std::string WaitName(const WaitCase& c, int index)
{
    return std::string(c.name) == "ModuleCommand" ? "Warten: Modul 42 f\xFChrt Kommando 5 aus (Schreibflag)"
                                                  : "Warten: " + ModuleNameAt(index) + c.waitsFor;
}

TEST_P(FlagWaits, AStuckFlagIsWaitedForTheModulesTimeOutNamedInTheWindow)
{
    const WaitCase& c = GetParam();
    const int index = ModuleOf(c);
    const uint32_t bound = static_cast<uint32_t>(Record(index).GetResponseTimeout()) + c.extraMs;
    WaitingWorkProbe probe;
    std::string named;
    probe.pressWhen = [&] {
        if (const std::string waiting = platform::WaitingFor(); !waiting.empty())
            named = waiting;
        return false;
    };
    const uint64_t from = clock.NowMs();
    int result = 0;
    {
        const platform::ScopedBusWork work("Arbeit", "Modul wird bearbeitet", platform::BusWorkPress::EndsWaits);
        result = c.run(*this);
    }
    const uint64_t took = clock.NowMs() - from;
    EXPECT_EQ(result, c.failed);
    EXPECT_GE(took, bound) << "ended before the module's time-out";
    EXPECT_LT(took, bound + 500u) << "not bounded on the clock";
    EXPECT_EQ(named.rfind(WaitName(c, index) + ", ", 0), 0u) << named;
    EXPECT_NE(named.find(platform::FormatC("von h\xF6"
                                           "chstens %u s",
                                           static_cast<unsigned>(bound / 1000))),
              std::string::npos)
        << named;
    std::vector<std::string> boxes;
    for (const auto& box : prompts.Boxes())
        boxes.push_back(box.text);
    EXPECT_EQ(boxes, *c.box == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(probe.open, 0);
}

TEST_P(FlagWaits, AbbrechenEndsTheWaitWithinASecondWithoutAWordAboutTheFlag)
{
    const WaitCase& c = GetParam();
    WaitingWorkProbe probe;
    probe.pressWhen = [] { return platform::WaitingFor().find(", 2 s von") != std::string::npos; };
    int result = 0;
    bool givenUp = false;
    {
        const platform::ScopedBusWork work("Arbeit", "Modul wird bearbeitet", platform::BusWorkPress::EndsWaits);
        result = c.run(*this);
        givenUp = work.GivenUp();
    }
    ASSERT_TRUE(probe.cancelled) << "the wait was never named";
    EXPECT_TRUE(givenUp);
    EXPECT_EQ(result, c.failed);
    EXPECT_LT(clock.NowMs() - probe.pressedAtMs, 1000u) << "the wait outlasted the press";
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes().front().text;
    EXPECT_EQ(probe.open, 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, FlagWaits, ::testing::ValuesIn(kWaits),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

} // namespace
