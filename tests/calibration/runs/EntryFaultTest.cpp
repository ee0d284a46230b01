// Every calibration run enters calibration mode the same way: a write that
// fails after the read passed ends the run with one message, and the record,
// a save right after and the module keep the user's values.
#include <algorithm>
#include <memory>
#include <tuple>

#include "CalibrationFixture.h"
#include "ProgressProbe.h"
#include "RecordHost.h"
#include "SimCounterSupplies.h"
#include "SimPt100Module.h"
#include "SimSensorModule.h"
#include "SimStrainGauge.h"
#include "SimUniversal.h"
#include "calibration/AnalogCalibration.h"
#include "calibration/CounterCalibration.h"
#include "calibration/DmsCalibration.h"
#include "calibration/Pt100Calibration.h"
#include "calibration/SensorCalibration.h"
#include "calibration/UniversalCalibration.h"
#include "model/ModuleName.h"
#include "platform/Clock.h"
#include "platform/WaitLook.h"

namespace {

enum class Kind { Analog, Counter, StrainGauge, Pt100, Universal, Sensor };

struct KindCase {
    const char* name;
    Kind kind;
    const char* designation;
    uint16_t version;
    int channel; // the channel holding the user's values
};

const KindCase kKinds[] = {
    {"Analog", Kind::Analog, "Quvena8", 1012, 2},          {"Counter", Kind::Counter, "Wembrok8", 100, 2},
    {"StrainGauge", Kind::StrainGauge, "DMS8", 1010, 2},   {"Pt100", Kind::Pt100, "PT100_8", 1012, 2},
    {"Universal", Kind::Universal, "Universal7", 1012, 2}, {"Sensor", Kind::Sensor, "SensorQJ", 1012, 0},
};

using EntryCase = std::tuple<KindCase, EntryWriteFault>;

class EntryFixture : public CalibrationFixture {
protected:
    void SetUp() override
    {
        CalibrationFixture::SetUp();
        // The instruments see only the look at the bench; that is covered elsewhere.
        compareCommandLog = false;
    }
    void TearDown() override
    {
        extras.clear();
        CalibrationFixture::TearDown();
    }

    // `extendedParameters`: the module keeps extended channel parameters
    // (blocks of 8 bytes), which its read takes in and its write sends first.
    void Start(const KindCase& k, bool extendedParameters = false)
    {
        dut = &AddModule(kStation, k.designation, k.version);
        if (extendedParameters) {
            dut->memory->SetExtendedParameters(kExtendedAt, 8);
            // The user's own sensor values of the channel.
            const CSensorParams own{-120, 2.5f};
            dut->module->Memory().Write(kExtendedAt + 8u * static_cast<uint32_t>(k.channel),
                                        reinterpret_cast<const uint8_t*>(&own), sizeof own);
        }
        index = AddRecord(kStation, k.designation);
        bus->CheckAllModules(0);
        // What answers the run's queries of this kind, as its own tests have it.
        switch (k.kind) {
        case Kind::Counter:
            Keep(std::make_shared<sim::SimCounterSupplies>(*dut->memory));
            break;
        case Kind::StrainGauge:
            Keep(std::make_shared<sim::SimStrainGauge>(*dut->memory));
            break;
        case Kind::Pt100:
            Keep(std::make_shared<sim::SimPt100Channels>(*dut->module, *calib, 8));
            break;
        case Kind::Universal:
            Keep(std::make_shared<sim::SimUniversal>(*dut->memory));
            break;
        case Kind::Sensor: {
            auto sensor = std::make_shared<sim::SimSensorModule>(*dut->module, *calib);
            sensor->AttachTo(*dut->memory);
            Keep(sensor);
            break;
        }
        case Kind::Analog:
            break;
        }
        ownChannel = k.channel;
        GiveChannelOwnValues(*dut->memory, index);
        prompts.Clear();
    }

    void Run(const KindCase& k)
    {
        RecordHost host(*bus, index);
        CCcpMaster master;
        const std::string report = m_dir + "/Bericht.html";
        const auto ask = [&](const std::string&) { return report; };
        switch (k.kind) {
        case Kind::Analog:
            CAnalogCalibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, false, ask);
            break;
        case Kind::Counter:
            CCounterCalibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, ask);
            break;
        case Kind::StrainGauge:
            CDmsCalibration(*bus, master, host, index, kMeterCom, kSourceCom).Calibrate(kNewSerial, false, ask);
            break;
        case Kind::Pt100:
            CPt100Calibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, ask);
            break;
        case Kind::Universal:
            CUniversalCalibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, ask);
            break;
        case Kind::Sensor:
            CSensorCalibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, false, ask);
            break;
        }
        ASSERT_FALSE(host.log.empty());
        // Nothing was measured or written after the entry; the module measures again.
        EXPECT_EQ(host.log.back().rfind("start ", 0), 0u) << ::testing::PrintToString(host.log);
        EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "write"), 0);
    }

    template <class T> void Keep(std::shared_ptr<T> extra) { extras.push_back(std::move(extra)); }

    static constexpr uint32_t kExtendedAt = 0x00FC0000;
    static constexpr uint16_t kStation = 37;
    static constexpr uint16_t kNewSerial = 4712;
    Sim* dut = nullptr;
    int index = -1;
    std::vector<std::shared_ptr<void>> extras;
};

class RunEntryFault : public EntryFixture, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(RunEntryFault, EndsWithOneMessageAndTheUsersValues)
{
    const auto& [kind, fault] = GetParam();
    Start(kind);
    ArmEntryWriteFault(*dut->memory, fault);
    Run(kind);
    ExpectOneEntryFaultMessage(fault);
    EXPECT_TRUE(calib->SwitchesOn().empty());
    ExpectEntryFaultLeftTheUsersValues(*dut->memory, index, fault);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunEntryFault,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kEntryWriteFaults)),
                         [](const ::testing::TestParamInfo<EntryCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A module that never confirms the calibration defaults (its write flag stays
// set). The window says what the entry waits for and for how long at most;
// "Abbrechen" ends that wait within a second, and the module is put back as
// after the wait's own end: the record's values again, one restore write (the
// module, still busy, refuses it). One message says what the module may hold.
// The entry waits on the flag of its configuration image, or, for an analog
// module with extended channel parameters (firmware from 1200), on the flag
// after those parameters, before the image goes out: that module still holds
// the user's channels.
struct CancelCase {
    const char* name;
    KindCase kind;
    bool extendedParameters;
};

const CancelCase kCancelCases[] = {
    {"Image", kKinds[0], false},
    {"ExtendedParameters", {"AnalogExtended", Kind::Analog, "Quvena8", 1300, 2}, true},
};

class EntryCancel : public EntryFixture, public ::testing::WithParamInterface<CancelCase> {
protected:
    const KindCase& kind = GetParam().kind;
    const EntryWriteFault& stuck = kEntryWriteFaults[0];

    void SetUp() override
    {
        EntryFixture::SetUp();
        ASSERT_TRUE(stuck.stuckWriteFlag);
        Start(kind, GetParam().extendedParameters);
        ASSERT_EQ(Record(index).IsCcpAnalogPlain(), GetParam().extendedParameters);
        ArmEntryWriteFault(*dut->memory, stuck);
    }
    // What the window showed while the entry waited for the module to take
    // the defaults (after its wait for the read).
    static std::vector<std::string> WaitTexts(const ProgressProbe& probe)
    {
        std::vector<std::string> texts;
        for (const std::string& text : probe.prepared)
            if (text.find("\nWarten: ") != std::string::npos && text.find("(Schreibflag)") != std::string::npos)
                texts.push_back(text);
        return texts;
    }
    std::string WaitLine() const
    {
        return "Kalibriermodus\nWarten: " + ModuleNameAt(index) + " \xFC" +
               "bernimmt die Konfiguration (Schreibflag), ";
    }
};

TEST_P(EntryCancel, StuckFlagIsLeftWithinASecondOfThePress)
{
    ProgressProbe probe;
    probe.pressWhen = [&] {
        const auto texts = WaitTexts(probe);
        return !texts.empty() && texts.back().find(", 3 s von h\xF6"
                                                   "chstens ") != std::string::npos;
    };
    const int images = dut->memory->ImagesAccepted();
    const std::vector<uint8_t> extendedBefore = dut->module->Memory().Bytes(kExtendedAt, 8 * 8);
    Run(kind);
    ASSERT_TRUE(probe.cancelled) << ::testing::PrintToString(probe.prepared);
    const auto texts = WaitTexts(probe);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().rfind(WaitLine() + "0 s von h\xF6"
                                               "chstens ",
                                  0),
              0u)
        << texts.front();
    EXPECT_LE(probe.endedAtMs - probe.pressedAtMs, 1000u) << "the press was taken late";
    EXPECT_TRUE(probe.lines.empty()) << "no step after the cancel";
    EXPECT_TRUE(calib->Log().empty()) << "nothing switched";
    EXPECT_TRUE(RunReports().empty());
    // The module kept the defaults it never confirmed, and refused the write back.
    EXPECT_EQ(dut->memory->ImagesAccepted(), images);
    ASSERT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
    const std::string box = BoxTexts()[0];
    EXPECT_EQ(box.rfind(ModuleNameAt(index) + ":\nKalibrierung abgebrochen.\n", 0), 0u) << box;
    EXPECT_NE(box.find("Konfiguration kann nicht wieder hergestellt werden. Fehler: -2"), std::string::npos) << box;
    EXPECT_EQ(box.find("Kalibrierungsmodus versetzt"), std::string::npos) << box;
    ExpectEntryFaultLeftTheUsersValues(*dut->memory, index, stuck, !GetParam().extendedParameters);
    if (GetParam().extendedParameters) {
        EXPECT_EQ(dut->module->Memory().Bytes(kExtendedAt, 8 * 8), extendedBefore);
        const CSensorParams& own = Record(index).ChannelTable().SensorParams(kind.channel);
        EXPECT_EQ(own.offset, -120);
        EXPECT_EQ(own.gain, 2.5f);
    }
}

// Without a press the wait ends at the module's own time-out, measured on the
// clock: the bound the window names, not stretched by each poll's exchange.
TEST_P(EntryCancel, WithoutAPressTheWaitLastsTheBoundItNames)
{
    ProgressProbe probe;
    std::vector<uint64_t> at;
    probe.pressWhen = [&] {
        if (!probe.prepared.empty() && probe.prepared.back().find("(Schreibflag)") != std::string::npos)
            at.push_back(platform::NowMs());
        return false;
    };
    dut->module->Faults().answerDelayMs = 40;
    Run(kind);
    const auto texts = WaitTexts(probe);
    ASSERT_FALSE(texts.empty());
    const std::string bound = texts.front().substr(texts.front().rfind("chstens ") + 8);
    const uint64_t boundMs = std::stoull(bound) * 1000;
    for (const std::string& text : texts)
        EXPECT_EQ(text.rfind(WaitLine(), 0), 0u) << text;
    ASSERT_GE(at.size(), 2u);
    EXPECT_GE(at.back() - at.front(), boundMs - 1000);
    EXPECT_LE(at.back() - at.front(), boundMs + 200);
    ExpectOneEntryFaultMessage(stuck);
}

// Also counts the bus-work windows of a run and their looks.
class WorkProbe : public ProgressProbe {
public:
    bool BeginWork(const std::string& title, const std::string& text) override
    {
        works.push_back(title + ": " + text);
        ++open;
        times.push_back(platform::NowMs());
        return true;
    }
    // The windows whose "Abbrechen" ends a wait for the module count alike.
    bool BeginWaitingWork(const std::string& title, const std::string& text) override { return BeginWork(title, text); }
    std::vector<std::string> works;
};

// A module whose write flag is stuck from the start holds the run already at
// its new serial number, before the run's own window: a window says so and
// answers throughout that wait (a minute on the clock), and the run then
// ends as a silent module's does.
class SerialStepWindow : public EntryFixture, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SerialStepWindow, AStuckFlagAtTheNewNumberIsWaitedForUnderAWindow)
{
    const KindCase& k = GetParam();
    Start(k);
    dut->memory->writeFlag.clearAfterReads = -1;
    const std::string name = ModuleNameAt(index);
    WorkProbe probe;
    const uint64_t from = platform::NowMs();
    Run(k);
    EXPECT_GE(platform::NowMs() - from, 5000u) << "the module was not waited for";
    if (k.kind != Kind::StrainGauge) { // its run's window stands before the step
        EXPECT_NE(std::find(probe.works.begin(), probe.works.end(),
                            "Justierung: " + name + ": Seriennummer " + std::to_string(kNewSerial) +
                                " wird \xFC"
                                "bernommen"),
                  probe.works.end())
            << ::testing::PrintToString(probe.works);
    }
    EXPECT_LE(probe.LongestSilenceMs(), platform::ScopedWaitLook::kLongestSilenceMs);
    EXPECT_EQ(Record(index).ChannelTable().Channel(k.channel).GetScale(), 2.5);
}

// A serial-number step on a module that keeps its write flag set ends the run
// there, before the report file is asked for: one message that says so (none
// after "Abbrechen", which ends the wait within a second), nothing switched
// or measured, and the record at the number the module answers at. The flag
// stays set after the number (as after a first run's entry) or from the
// start, when the number's command never runs.
struct SerialFault {
    const char* name;
    bool commandRuns;
    bool press;
};

const SerialFault kSerialFaults[] = {
    {"FlagStaysAfterTheNumber", true, false},
    {"CommandNeverRuns", false, false},
    {"Cancelled", true, true},
};

class SerialStepFault : public EntryFixture, public ::testing::WithParamInterface<SerialFault> {};

TEST_P(SerialStepFault, EndsTheRunBeforeTheReportWithOneTrueMessage)
{
    const SerialFault& f = GetParam();
    const KindCase k{"AnalogExtended", Kind::Analog, "Quvena8", 1300, 2};
    Start(k, true);
    const std::string name = ModuleNameAt(index);
    if (f.commandRuns) {
        // A first run's entry wrote the extended parameters (the same bytes
        // again) and left the flag that follows them set.
        dut->memory->keepsWriteFlagAfterParameters = true;
        CCcpMaster first;
        ASSERT_EQ(first.Connect(kStation, 100), 1);
        uint8_t block[8] = {};
        ASSERT_EQ(first.SetMta(0, 0, kExtendedAt), 1);
        ASSERT_EQ(first.Upload(8, block), 1);
        ASSERT_EQ(first.SetMta(0, 0, kExtendedAt), 1);
        ASSERT_EQ(first.Download(8, block), 1);
        first.DisconnectStation(kStation, 0);
    } else {
        dut->memory->writeFlag.clearAfterReads = -1;
    }
    const int images = dut->memory->ImagesAccepted();
    WaitingWorkProbe probe;
    if (f.press)
        probe.pressWhen = [] { return platform::WaitingFor().find(", 2 s von") != std::string::npos; };
    int asked = 0;
    RecordHost host(*bus, index);
    CCcpMaster master;
    CAnalogCalibration(*bus, master, host, index, kMeterCom).Run(kNewSerial, false, [&](const std::string&) {
        ++asked;
        return m_dir + "/Bericht.html";
    });
    EXPECT_EQ(asked, 0) << "the report file was asked for";
    // The module answers at the new number (it carries the serial word, also
    // when the command never ran): the record follows it.
    const std::string serial = std::to_string(kNewSerial);
    if (f.press) {
        ASSERT_TRUE(probe.cancelled) << ::testing::PrintToString(probe.prepared);
        EXPECT_LT(probe.endedAtMs - probe.pressedAtMs, 1000u) << "the wait outlasted the press";
        EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
    } else {
        EXPECT_EQ(BoxTexts(),
                  std::vector<std::string>{name + ":\nDas Modul hat das Schreibflag nach der Seriennummer " +
                                           std::to_string(kNewSerial) +
                                           " nicht zur\xFC"
                                           "ckgesetzt.\nEs tr\xE4gt die Seriennummer " +
                                           serial + "; die Kalibrierung beginnt nicht."});
    }
    // Record and module at one number, the user's values kept.
    EXPECT_EQ(Record(index).GetSerialNumberText(), serial);
    CCcpMaster look;
    EXPECT_EQ(look.Connect(static_cast<uint16_t>(std::stoi(serial)), 100), 1) << "the module answers elsewhere";
    look.DisconnectStation(static_cast<uint16_t>(std::stoi(serial)), 0);
    EXPECT_EQ(dut->module->Memory().Read16(kCalibSerialWordAddress), std::stoi(serial));
    EXPECT_EQ(dut->memory->ImagesAccepted(), images) << "the run went into calibration mode";
    EXPECT_EQ(Record(index).ChannelTable().Channel(k.channel).GetScale(), 2.5);
    EXPECT_TRUE(calib->Log().empty()) << "something was switched";
    EXPECT_TRUE(RunReports().empty());
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "write"), 0);
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log.back().rfind("start ", 0), 0u) << ::testing::PrintToString(host.log);
    EXPECT_EQ(probe.open, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, SerialStepFault, ::testing::ValuesIn(kSerialFaults),
                         [](const ::testing::TestParamInfo<SerialFault>& info) {
                             return std::string(info.param.name);
                         });

// The calibration-mode entry of a module that never confirms the defaults
// waits up to the module's time-out: where the run's window opens only after
// it, a window says so and answers throughout.
class EntryWindow : public EntryFixture, public ::testing::WithParamInterface<KindCase> {};

TEST_P(EntryWindow, AStuckFlagAtTheEntryIsWaitedForUnderAWindow)
{
    const KindCase& k = GetParam();
    Start(k);
    ArmEntryWriteFault(*dut->memory, kEntryWriteFaults[0]);
    WorkProbe probe;
    Run(k);
    if (k.kind != Kind::StrainGauge && k.kind != Kind::Analog) { // their run's window stands before it
        EXPECT_NE(std::find(probe.works.begin(), probe.works.end(),
                            "Justierung: " + ModuleNameAt(index) + ": Kalibriermodus"),
                  probe.works.end())
            << ::testing::PrintToString(probe.works);
    }
    EXPECT_LE(probe.LongestSilenceMs(), platform::ScopedWaitLook::kLongestSilenceMs);
    ExpectOneEntryFaultMessage(kEntryWriteFaults[0]);
}

INSTANTIATE_TEST_SUITE_P(Runs, EntryWindow, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Runs, SerialStepWindow, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Entries, EntryCancel, ::testing::ValuesIn(kCancelCases),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

} // namespace
