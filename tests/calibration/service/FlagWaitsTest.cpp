// Every wait for a module that keeps its write flag set: bounded on the
// program's clock by the module's time-out, named in the window that answers
// meanwhile, reported by one message, and ended within a second of
// "Abbrechen" without a word about the flag; a command that did not go
// through leaves module and record as they were. One row per wait: the
// strain-gauge zero query, a flow sensor's read and write command, a module
// command through the CCP master and through the bus facade, the service's
// relays, serial number, EEPROM erase and command answer, a calibration's
// switching, serial-number step and write-flag wait, and the second family's
// identifier write.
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
#include "calibration/CalibrationCommon.h"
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
    int FlagWaits::*module; // the module the row waits for
    // Starts the wait on the module the fixture set up for it; its result.
    std::function<int(FlagWaits&)> run;
    int failed;           // the result once the wait ends unconfirmed
    const char* waitsFor; // the wait's name after the module's
    uint32_t extraMs;     // bound beyond the module's time-out
    const char* box;      // the message when the bound passed ("": none)
    // What must stay as it was (the command did not go through); empty: nothing.
    std::function<std::string(FlagWaits&)> state = nullptr;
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
        calib = AddCcp(29, "CalibHw");
        Record(calib).SetFoundOnBus(1);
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
    using VoskFixture::Record;
    // The stuck analog module's serial: in its record, its header image and its memory.
    std::string AnalogSerial()
    {
        const sim::SimMemory& memory = ccp[2].module->Memory();
        return Record(analog).GetSerialNumberText() + "/" + std::to_string(Record(analog).Header().GetSerialWord()) +
               "/" + std::to_string(memory.Read16(kCalibSerialWordAddress));
    }
    // A command the user wrote into the module, its write flag raised by hand.
    int RaiseAnalogFlag() { return bus->SetWriteFlag(analog, 1, 0); }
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
    int dms = -1, sensor = -1, analog = -1, calib = -1, xcp = -1;
};

// The message of a command whose flag stays set: the module by its serial, the command.
#define STUCK(module, command)                                                                                         \
    "Modul " module ":\nDas Modul hat das Schreibflag nach Kommando " command " nicht zur\xFC"                         \
    "ckgesetzt: das Kommando ist nicht best\xE4tigt."

const WaitCase kWaits[] = {
    {"ZeroQuery", &FlagWaits::dms,
     [](FlagWaits& f) {
         uint32_t answer = 0;
         return static_cast<int>(f.bus->Ccp().QueryModuleValue(f.dms, 0x50, answer));
     },
     kJobTimeout, " beantwortet die Abfrage 80 (Schreibflag)", 0, ""},
    {"SensorRead", &FlagWaits::sensor, [](FlagWaits& f) { return f.SensorCommand(false); }, kJobTimeout,
     " f\xFChrt Sensorkommando 0x2006 aus (Schreibflag)", 0, ""},
    {"SensorWrite", &FlagWaits::sensor, [](FlagWaits& f) { return f.SensorCommand(true); }, kJobTimeout,
     " f\xFChrt Sensorkommando 0x1006 aus (Schreibflag)", 0, ""},
    // Whatever count of polls a caller passes (the calibrations passed
    // 60000, a minute), the wait is the module's time-out.
    {"ModuleCommand", &FlagWaits::analog,
     [](FlagWaits& f) { return static_cast<int>(f.bus->Ccp().SendModuleCommand(f.analog, 5, 0, 1, 60000, 7)); },
     kJobTimeout, " f\xFChrt Kommando 5 aus (Schreibflag)", 0, STUCK("42 (Quvena4HT)", "5")},
    // The bus facade: the analog and strain-gauge calibrations' commands.
    {"FacadeCommand", &FlagWaits::analog,
     [](FlagWaits& f) { return f.bus->SendModuleCommand(f.analog, 64, 0, 0, nullptr); }, kJobTimeout,
     " f\xFChrt Kommando 64 aus (Schreibflag)", 0, STUCK("42 (Quvena4HT)", "64")},
    // "Setze": both paths of each step and every further step end with the first wait.
    {"ServiceRelays", &FlagWaits::analog,
     [](FlagWaits& f) { return service::SwitchRelays(*f.bus, f.analog, 100, true).confirmed; }, 0,
     " f\xFChrt Kommando 16 aus (Schreibflag)", 0, STUCK("42 (Quvena4HT)", "16")},
    {"ServiceSerialNumber", &FlagWaits::analog,
     [](FlagWaits& f) { return service::ChangeSerialNumber(*f.bus, f.analog, 777) == service::Outcome::Done ? 1 : 0; },
     0, " f\xFChrt Kommando 158 aus (Schreibflag)", 0, STUCK("42 (Quvena4HT)", "158"),
     [](FlagWaits& f) { return f.AnalogSerial(); }},
    {"ServiceEeprom", &FlagWaits::analog,
     [](FlagWaits& f) { return service::EraseEeprom(*f.bus, f.analog) == service::Outcome::Done ? 1 : 0; }, 0,
     " f\xFChrt Kommando 153 aus (Schreibflag)", 0, STUCK("42 (Quvena4HT)", "153")},
    // "Kommando senden und write flag setzen": its answer line says it, no box.
    {"ServiceCommandAnswer", &FlagWaits::analog,
     [](FlagWaits& f) {
         CCommandRecord answer;
         return f.RaiseAnalogFlag() == 1 &&
                        service::AwaitCommandAnswer(*f.bus, f.analog, answer) == service::Outcome::Done
                    ? 1
                    : 0;
     },
     0, " beantwortet das Kommando (Schreibflag)", 0, ""},
    {"CalibrationSwitch", &FlagWaits::calib,
     [](FlagWaits& f) {
         CCalibSwitches switches(*f.bus);
         return switches.Find() && switches.Switch(3, 1) ? 1 : 0;
     },
     0, " f\xFChrt Kommando 16 aus (Schreibflag)", 0, STUCK("29 (CalibHw)", "16")},
    {"CalibrationSerialStep", &FlagWaits::analog,
     [](FlagWaits& f) {
         CCcpMaster master;
         return ChangeSerialWithCommand(*f.bus, master, f.analog, 777) ? 1 : 0;
     },
     0, " f\xFChrt Kommando 158 aus (Schreibflag)", 0, STUCK("42 (Quvena4HT)", "158"),
     [](FlagWaits& f) { return f.AnalogSerial(); }},
    {"CalibrationWriteFlag", &FlagWaits::analog,
     [](FlagWaits& f) {
         CCcpMaster master;
         return f.RaiseAnalogFlag() == 1 && WaitForModuleWriteFlag(*f.bus, master, f.analog) ? 1 : 0;
     },
     0,
     " setzt das Schreibflag zur\xFC"
     "ck",
     0,
     "Modul 42: Das Schreibflag wurde nicht zur\xFC"
     "ckgesetzt."},
    {"XcpIdentifiers", &FlagWaits::xcp,
     [](FlagWaits& f) {
         return service::TakeXcpIdentifiers(*f.bus, f.xcp, 0x0C000000u + 4711, 0x14000000u + 4711) ? 1 : 0;
     },
     0,
     " \xFC"
     "bernimmt die Identifier (Schreibflag)",
     4000, "Modul best\xE4tigt Schreibevorgang nicht! Write-Flag ist weiterhin auf 1"},
};

// What the window names: "Warten: Modul 42 (Quvena4HT) <what>".
std::string WaitName(const WaitCase& c, int index)
{
    return "Warten: " + ModuleNameAt(index) + c.waitsFor;
}

TEST_P(FlagWaits, AStuckFlagIsWaitedForTheModulesTimeOutNamedInTheWindow)
{
    const WaitCase& c = GetParam();
    const int index = this->*c.module;
    const std::string before = c.state ? c.state(*this) : std::string();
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
    if (c.state) {
        EXPECT_EQ(c.state(*this), before) << "changed by a command that did not go through";
    }
}

TEST_P(FlagWaits, AbbrechenEndsTheWaitWithinASecondWithoutAWordAboutTheFlag)
{
    const WaitCase& c = GetParam();
    const std::string before = c.state ? c.state(*this) : std::string();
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
    if (c.state) {
        EXPECT_EQ(c.state(*this), before) << "changed by a command that did not go through";
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, FlagWaits, ::testing::ValuesIn(kWaits),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

} // namespace
