// How a calibration run of every kind ends early in the running program, on
// the bench MORVALINK_INSTRUMENTS=sim starts: "Abbrechen" in the progress
// window at three steps, and a bus that falls silent in the middle of a run.
#include <QApplication>
#include <QProgressDialog>
#include <mutex>

#include "calibration/runs/ProgressProbe.h"
#include "moduledlgs/calibration/BenchKindsFixture.h"
#include "platform/qt/QtProgressHooks.h"

namespace {

constexpr uint32_t kChannelRecordBytes = 76;

// One kind of calibration on its bench set-up.
struct Kind {
    const char* name;
    const char* setUp;
    int station;
    const char* designation; // as the one message names it
    int cancelSteps[3];      // steps (from 0) at which "Abbrechen" is pressed
    int silentStep;          // the step at which the bus falls silent
};

const Kind kKinds[] = {
    {"Analog", "/calibration/bench.vdr", 12, "Quvena8", {1, 6, 20}, 5},
    {"AnalogMillivolt", "/calibration/bench.vdr", 24, "Quvena4HT", {1, 9, 20}, 9},
    {"Counter", "/calibration/bench.vdr", 22, "Wembrok8", {1, 12, 40}, 20},
    {"Pt100", "/calibration/pt100_sensor.vdr", 48, "PT100_8", {4, 13, 18}, 13},
    {"Sensor", "/calibration/pt100_sensor.vdr", 61, "SensorQJ", {0, 1, -1}, 1},
    {"Universal", "/moduledlgs/demo.vdr", 44, "Universal7", {1, 5, 12}, 6},
    {"Mixed", "/moduledlgs/demo.vdr", 52, "MixQuv4Wmb4", {1, 5, 12}, 6},
    {"StrainGauge", "/moduledlgs/demo.vdr", 51, "DMS8", {1, 9, 30}, 9},
};

struct Point {
    const Kind* kind;
    int step;
};

std::vector<Point> CancelPoints()
{
    std::vector<Point> points;
    for (const Kind& k : kKinds)
        for (int step : k.cancelSteps)
            if (step >= 0)
                points.push_back({&k, step});
    return points;
}

std::string PointName(const ::testing::TestParamInfo<Point>& info)
{
    return std::string(info.param.kind->name) + "_Step" + std::to_string(info.param.step + 1);
}

// The commands the module under test takes (command word, then its write
// flag), seen beside whatever companion of the bench already watches it.
class CommandLog {
public:
    void Watch(sim::SimCcpModule& module)
    {
        constexpr uint32_t kCommandWord = 70, kParameterWord = 72, kWriteFlag = 3;
        auto previous = module.GetWriteHook();
        module.SetWriteHook([this, previous](sim::SimCcpModule& m, uint32_t address, uint32_t length) {
            if (previous)
                previous(m, address, length);
            const uint32_t h = m.Config().headerAddress;
            auto covers = [&](uint32_t at) { return at >= address && at < address + length; };
            std::lock_guard lock(m_mutex);
            if (covers(h + kCommandWord))
                m_pending = true;
            if (covers(h + kWriteFlag) && m_pending) {
                m_pending = false;
                m_commands.emplace_back(m.Memory().Read16(h + kCommandWord), m.Memory().Read16(h + kParameterWord));
            }
        });
    }
    std::vector<std::pair<uint16_t, uint16_t>> Commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    // The commands taken and the one under way (its word written, its flag not yet).
    size_t Started() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands.size() + (m_pending ? 1 : 0);
    }

private:
    mutable std::mutex m_mutex;
    bool m_pending = false;
    std::vector<std::pair<uint16_t, uint16_t>> m_commands;
};

class BenchKindsEnd : public BenchKindsFixture {
protected:
    void StartKind(const Kind& kind)
    {
        Start(TestDataQ(kind.setUp), kind.station);
        dut = SimModule(kind.station);
        ASSERT_NE(dut, nullptr);
        commands.Watch(*dut);
        table = Table();
    }
    std::vector<uint8_t> Table() const
    {
        return dut->Memory().Bytes(dut->Config().channelAddress,
                                   static_cast<uint32_t>(dut->Config().channelRecords) * kChannelRecordBytes);
    }
    void Silence(bool silent)
    {
        for (sim::SimCcpModule* m : AllModules()) {
            std::lock_guard lock(m->Mutex());
            m->Faults().silent = silent;
        }
    }
    std::vector<sim::SimCcpModule*> AllModules() const
    {
        std::vector<sim::SimCcpModule*> modules = sim::SimBus::Instance().CcpModules();
        modules.push_back(&bench->calib->Module());
        return modules;
    }
    // The next answer on the bus is lost, whichever module gives it; then the
    // bus is back (checked while the program waits for that answer).
    void LoseNextAnswer()
    {
        for (sim::SimCcpModule* m : AllModules()) {
            std::lock_guard lock(m->Mutex());
            m->Faults().dropAnswers = 1;
        }
        clock.onUiSleep = [this] {
            bool lost = false;
            for (sim::SimCcpModule* m : AllModules()) {
                std::lock_guard lock(m->Mutex());
                lost = lost || m->Faults().dropAnswers == 0;
            }
            if (!lost)
                return;
            for (sim::SimCcpModule* m : AllModules()) {
                std::lock_guard lock(m->Mutex());
                m->Faults().dropAnswers = 0;
            }
            clock.onUiSleep = nullptr;
        };
    }
    // The module as the run found it: its own configuration (no calibration
    // state) in the module and in sync with the set-up, every switch off,
    // online reading running again.
    void ExpectModuleAsItWas(bool online)
    {
        EXPECT_TRUE(online);
        EXPECT_TRUE(bench->calib->SwitchesOn().empty());
        EXPECT_EQ(Table(), table) << "channel table restored";
        const CModule* module = g_pConfiguration->GetModule(FindModuleBySerial(dut->Config().station));
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(module->IsInSync());
    }

    // The reports of a run to `chosen` (the strain-gauge kind writes one per
    // four channels, "_1" and "_2" before the extension) say they are incomplete.
    static void ExpectReportsIncomplete(const QString& chosen)
    {
        QStringList written;
        for (const QString& path : {chosen, QString(chosen).replace(QStringLiteral(".html"), QStringLiteral("_1.html")),
                                    QString(chosen).replace(QStringLiteral(".html"), QStringLiteral("_2.html"))})
            if (QFile::exists(path))
                written << path;
        ASSERT_FALSE(written.isEmpty());
        for (const QString& path : written)
            EXPECT_NE(ReadWholeFile(path.toStdString()).find("Bericht unvollst&auml;ndig"), std::string::npos)
                << path.toStdString();
    }

    sim::SimCcpModule* dut = nullptr;
    CommandLog commands;
    std::vector<uint8_t> table;
};

// "Abbrechen" at a step: the run ends within a second, with at most one
// message, the report marked incomplete and the module as it was.
class BenchKindsCancel : public BenchKindsEnd, public ::testing::WithParamInterface<Point> {};

TEST_P(BenchKindsCancel, EndsWithinASecondWithTheModuleAsItWas)
{
    StartKind(*GetParam().kind);
    const QString report = Path("Bericht.html");
    ProgressProbe probe(GetParam().step);
    uint64_t cancelledAt = 0, endedAt = 0;
    size_t commandsAtCancel = 0;
    probe.onCancel = [&] {
        cancelledAt = clock.uiSleptMs;
        commandsAtCancel = commands.Commands().size();
    };
    bool online = false;
    RunJustierung(report, QStringLiteral("Justierung"), [&] {
        endedAt = clock.uiSleptMs;
        online = IsReceiveThreadAlive();
    });
    ASSERT_TRUE(probe.cancelled) << "the run has fewer steps";
    EXPECT_LT(endedAt - cancelledAt, 1000u);
    EXPECT_LE(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
    // Only the plain command 0 (the module takes its written configuration) may follow a cancel.
    const auto after = commands.Commands();
    for (size_t i = commandsAtCancel; i < after.size(); ++i)
        EXPECT_EQ(after[i], std::make_pair(uint16_t{0}, uint16_t{0}))
            << "command " << after[i].first << " " << after[i].second << " after the cancel";
    ExpectModuleAsItWas(online);
    ExpectReportsIncomplete(report);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BenchKindsCancel, ::testing::ValuesIn(CancelPoints()), PointName);

// "Abbrechen" pressed in the middle of a step, just after a switching of
// the calibration module or a command to the meter: the run looks at the
// cancel before its next bus or meter command, so nothing but the early end
// follows (switching off what is on, the meter back to local control, the
// module's configuration written back).
enum class Trigger { Switching, Meter };
struct MidStep {
    const Kind* kind;
    Trigger trigger;
};

class BenchKindsCancelMidStep : public BenchKindsEnd, public ::testing::WithParamInterface<MidStep> {};

TEST_P(BenchKindsCancelMidStep, NoCommandButTheEarlyEndFollows)
{
    const Kind& kind = *GetParam().kind;
    StartKind(kind);
    sim::SimMultimeter& meter = *bench->meter;
    sim::SimCalibHardware& hw = *bench->calib;
    CommandLog switchings;
    switchings.Watch(hw.Module());
    ProgressProbe probe;
    probe.actAt = kind.cancelSteps[1];
    struct {
        size_t switchings = 0, meterCommands = 0, moduleCommands = 0, on = 0;
        bool pressed = false;
    } at;
    probe.onAct = [&] {
        const size_t switched = hw.Log().size(), measured = meter.Commands().size();
        // The press comes while the program waits after the first such command of the step.
        clock.onUiSleep = [&, switched, measured] {
            const bool sent = GetParam().trigger == Trigger::Switching ? hw.Log().size() > switched
                                                                       : meter.Commands().size() > measured;
            if (!sent)
                return;
            probe.cancelRequested = true;
            // A command already under way is finished (the one the program
            // waits for may not have reached the module yet: one such is
            // passed over below); none may start after the press.
            at = {switchings.Started(), meter.Commands().size(), commands.Started(), hw.SwitchesOn().size(), true};
            clock.onUiSleep = nullptr;
        };
    };
    bool online = false;
    RunJustierung(Path("Bericht.html"), QStringLiteral("Justierung"), [&] { online = IsReceiveThreadAlive(); });
    clock.onUiSleep = nullptr;
    ASSERT_TRUE(at.pressed) << "no such command in the step";
    ASSERT_TRUE(probe.cancelled);
    const auto switched = switchings.Commands();
    for (size_t i = at.switchings + 1; i < switched.size(); ++i)
        EXPECT_EQ(switched[i].second & 0xFF, 0)
            << "switch " << switched[i].second / 256 << " switched on after the cancel";
    EXPECT_LE(switched.size() - at.switchings, at.on + 1) << "only what was on is switched off";
    const auto meterCommands = meter.Commands();
    for (size_t i = at.meterCommands; i < meterCommands.size(); ++i)
        EXPECT_TRUE(meterCommands[i].find("SYST:LOC") != std::string::npos ||
                    meterCommands[i].find("AVER:STAT OFF") != std::string::npos)
            << "meter command after the cancel: " << meterCommands[i];
    const auto after = commands.Commands();
    for (size_t i = at.moduleCommands + 1; i < after.size(); ++i)
        EXPECT_EQ(after[i], std::make_pair(uint16_t{0}, uint16_t{0}))
            << "command " << after[i].first << " " << after[i].second << " after the cancel";
    EXPECT_LE(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
    ExpectModuleAsItWas(online);
}

std::vector<MidStep> MidSteps()
{
    std::vector<MidStep> points;
    for (const Kind& k : kKinds)
        for (Trigger t : {Trigger::Switching, Trigger::Meter})
            points.push_back({&k, t});
    return points;
}

INSTANTIATE_TEST_SUITE_P(Kinds, BenchKindsCancelMidStep, ::testing::ValuesIn(MidSteps()),
                         [](const ::testing::TestParamInfo<MidStep>& info) {
                             return std::string(info.param.kind->name) + (info.param.trigger == Trigger::Switching
                                                                              ? "_AfterASwitching"
                                                                              : "_AfterAMeterCommand");
                         });

// Once the report file is chosen, the progress window stands before the
// run's first bus work: the program does not sit there frozen with the
// closed file dialog still painted.
class BenchKindsProgressWindow : public BenchKindsEnd, public ::testing::WithParamInterface<Kind> {};

TEST_P(BenchKindsProgressWindow, ShowsBeforeTheFirstBusWorkAfterTheReportIsChosen)
{
    StartKind(GetParam());
    platform::QtProgressHooks hooks;
    bool looked = false, shown = false;
    // The first wait of the program's thread after the save dialog is the first bus work.
    clock.onUiSleep = [&] {
        if (looked || dialogs.saveDialogs == 0)
            return;
        looked = true;
        shown = hooks.Dialog() != nullptr && hooks.Dialog()->isVisible();
    };
    RunJustierung(Path("Bericht.html"));
    clock.onUiSleep = nullptr;
    ASSERT_TRUE(looked);
    EXPECT_TRUE(shown);
    EXPECT_EQ(hooks.Dialog(), nullptr) << "the window closes with the run";
}

INSTANTIATE_TEST_SUITE_P(Kinds, BenchKindsProgressWindow, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// The bus falls silent at a step in the middle of a run: for a moment (the
// next answer is lost, then every module answers again), or for good.
// Exactly one message names the module, the step and what failed (and a
// configuration that could not be written back); the run writes no
// correction after the fault, and a bus that came back gets the module's own
// configuration again.
struct Silence {
    const Kind* kind;
    bool comesBack;
};

class BenchKindsSilentBus : public BenchKindsEnd, public ::testing::WithParamInterface<Silence> {};

TEST_P(BenchKindsSilentBus, ShowsOneMessageAndWritesNoCorrection)
{
    const Kind& kind = *GetParam().kind;
    StartKind(kind);
    const QString report = Path("Bericht.html");
    ProgressProbe probe;
    probe.actAt = kind.silentStep;
    size_t commandsAtSilence = 0;
    probe.onAct = [&] {
        if (GetParam().comesBack)
            LoseNextAnswer();
        else
            Silence(true);
        commandsAtSilence = commands.Commands().size();
    };
    bool online = false;
    RunJustierung(report, QStringLiteral("Justierung"), [&] { online = IsReceiveThreadAlive(); });
    clock.onUiSleep = nullptr;
    Silence(false);
    ASSERT_TRUE(probe.acted);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find(std::string("Modul ") + std::to_string(kind.station) + " (" + kind.designation + ")"),
              std::string::npos)
        << boxes[0];
    const std::string& line = probe.lines.at(static_cast<size_t>(kind.silentStep));
    EXPECT_NE(boxes[0].find("Kalibrierung abgebrochen im Schritt: " + line.substr(line.find(": ") + 2)),
              std::string::npos)
        << boxes[0];
    EXPECT_EQ(boxes[0].find("Konfiguration kann nicht wieder hergestellt werden") == std::string::npos,
              GetParam().comesBack)
        << boxes[0];
    const auto after = commands.Commands();
    for (size_t i = commandsAtSilence; i < after.size(); ++i)
        EXPECT_EQ(after[i], std::make_pair(uint16_t{0}, uint16_t{0}))
            << "command " << after[i].first << " " << after[i].second << " after the bus fell silent";
    EXPECT_TRUE(online);
    if (GetParam().comesBack)
        ExpectModuleAsItWas(online);
    ExpectReportsIncomplete(report);
}

std::vector<Silence> Silences()
{
    std::vector<Silence> silences;
    for (const Kind& k : kKinds)
        for (bool comesBack : {true, false})
            silences.push_back({&k, comesBack});
    return silences;
}

std::string SilenceName(const ::testing::TestParamInfo<Silence>& info)
{
    return std::string(info.param.kind->name) + (info.param.comesBack ? "_ComesBack" : "_StaysSilent");
}

INSTANTIATE_TEST_SUITE_P(Kinds, BenchKindsSilentBus, ::testing::ValuesIn(Silences()), SilenceName);

} // namespace
