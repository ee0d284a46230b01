#pragma once
// The progress window of a calibration run as a test sees it: the run's
// title and step count, each step's line as the window shows it ("Schritt 3
// von 12: ..."), and a press on "Abbrechen" when a chosen step is announced,
// with a look at the bench at that moment.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>

#include "RecordHost.h"
#include "SimCalibHardware.h"
#include "SimCalibrationSource.h"
#include "SimMultimeter.h"
#include "bus/modulebus/ModuleBusFixture.h"
#include "platform/Clock.h"
#include "platform/ProgressHooks.h"
#include "platform/PromptHooks.h"

class ProgressProbe : public platform::IProgressHooks {
public:
    // `cancelAt`: the step (from 0) whose announcement is cancelled; -1 never.
    explicit ProgressProbe(int cancelAt = -1) : m_cancelAt(cancelAt) {}
    ProgressProbe(const ProgressProbe&) = delete;
    ProgressProbe& operator=(const ProgressProbe&) = delete;

    void BeginProgress(const std::string& title, int total) override
    {
        if (open == 0)
            times.push_back(platform::NowMs());
        titles.push_back(title);
        totals.push_back(total);
        ++open;
    }
    void BeginSteps(const std::string& title, int total) override
    {
        BeginProgress(title, total);
        counted = true;
    }
    bool StepProgress(int index, const std::string& text) override
    {
        if (open > 0)
            times.push_back(platform::NowMs());
        if (!cancelled && pressWhen && pressWhen()) {
            // "Abbrechen" pressed while the window answers in the middle of some work.
            cancelled = true;
            pressedAtMs = platform::NowMs();
            if (onCancel)
                onCancel();
            return false;
        }
        if (index < 0) {
            // The work before the first step, shown in the window.
            prepared.push_back(text);
            return !cancelled;
        }
        if (cancelled)
            return false;
        ++calls;
        if (index == actAt && !acted) {
            acted = true;
            if (onAct)
                onAct();
        }
        if (lines.size() <= static_cast<size_t>(index) && open > 0)
            lines.push_back("Schritt " + std::to_string(index + 1) + " von " + std::to_string(totals.back()) + ": " +
                            text);
        if (index == m_cancelAt || calls == cancelAtCall || cancelRequested) {
            cancelled = true;
            if (onCancel)
                onCancel();
            return false;
        }
        return true;
    }
    void EndProgress() override
    {
        --open;
        ++ended;
        if (open == 0) {
            times.push_back(platform::NowMs());
            endedAtMs = platform::NowMs();
        }
    }

    // The longest time (on the program's clock) the open window went without
    // a look: without one it neither repaints nor takes a press.
    uint64_t LongestSilenceMs() const
    {
        uint64_t longest = 0;
        for (size_t i = 1; i < times.size(); ++i)
            longest = std::max(longest, times[i] - times[i - 1]);
        return longest;
    }

    std::vector<std::string> titles;
    std::vector<int> totals;
    std::vector<std::string> lines;    // one per announced step
    std::vector<std::string> prepared; // what the window showed before the first step
    bool counted = false;              // the run asked for "Schritt n von N"
    bool cancelled = false;
    int calls = 0; // answered step and pause checks: the window repainted this often
    int open = 0;
    int ended = 0;
    std::function<void()> onCancel;
    int cancelAtCall = -1; // or cancel at this call (from 1), a pause or tick inside a step
    // Or "Abbrechen" was pressed meanwhile: the next look at the window takes it.
    bool cancelRequested = false;
    // Something that happens to the bench as step `actAt` (from 0) is announced, once.
    int actAt = -1;
    bool acted = false;
    std::function<void()> onAct;
    // Or "Abbrechen" is pressed at the first look at the window for which this holds.
    std::function<bool()> pressWhen;
    uint64_t pressedAtMs = 0;
    uint64_t endedAtMs = 0;
    std::vector<uint64_t> times; // of every look at the open window, its opening and its end

private:
    int m_cancelAt;
    platform::ScopedProgressHooks m_installed{*this};
};

// As ProgressProbe, and a window of bus work whose waits a press may end
// stands too (its title among the titles, its text and waits as `prepared`).
class WaitingWorkProbe : public ProgressProbe {
public:
    using ProgressProbe::ProgressProbe;
    bool BeginWaitingWork(const std::string& title, const std::string&) override
    {
        BeginProgress(title, 0); // the text comes with the first look
        return true;
    }
};

// As ProgressProbe, and `inWork` runs at each look from inside work, where
// the program's event loop runs (a timer's tick or a close can arrive there).
class InWorkProbe : public ProgressProbe {
public:
    using ProgressProbe::ProgressProbe;
    std::function<void()> inWork;
    bool once = false; // at the first such look only
    bool StepProgressInWork(int index, const std::string& text) override
    {
        if (inWork) {
            const std::function<void()> act = inWork;
            if (once)
                inWork = nullptr;
            act();
        }
        return ProgressProbe::StepProgressInWork(index, text);
    }
};

// What the bench had received when "Abbrechen" was pressed, and the early end
// that must follow: no further command to the meter, the source or the
// module under test (but the meter's release and the source back to 0 V), the calibration module's switches only
// switched off (all off at the end), the module's configuration written back with its channel table as before the run,
// and the report marked incomplete.
class CancelWatch {
public:
    CancelWatch(ProgressProbe& probe, sim::SimMultimeter& meter, sim::SimCalibrationSource& source, SimSlot& dut,
                sim::SimCalibHardware& calib, uint32_t tableBytes)
        : m_meter(meter), m_source(source), m_dut(dut), m_calib(calib), m_tableBytes(tableBytes),
          m_table(dut.Mem().Bytes(dut.K(), tableBytes))
    {
        probe.onCancel = [this] {
            m_meterCommands = m_meter.Commands().size();
            m_sourceCommands = m_source.Commands().size();
            m_dutCommands = m_dut.memory->Commands().size();
            m_switchings = m_calib.Log().size();
            m_images = m_dut.memory->ImagesAccepted();
            m_marked = true;
        };
    }

    void ExpectEarlyEnd(const std::vector<std::string>& reports)
    {
        ASSERT_TRUE(m_marked) << "the run was not cancelled";
        // The meter only goes back to local control.
        const auto meterCommands = m_meter.Commands();
        for (size_t i = m_meterCommands; i < meterCommands.size(); ++i)
            EXPECT_TRUE(IsRelease(meterCommands[i])) << "meter command after the cancel: " << meterCommands[i];
        // The source only goes back to 0 V.
        const auto sourceCommands = m_source.Commands();
        for (size_t i = m_sourceCommands; i < sourceCommands.size(); ++i)
            EXPECT_NE(sourceCommands[i].find("SV 0.000000"), std::string::npos)
                << "source command after the cancel: " << sourceCommands[i];
        // Only the module's plain command 0 (it takes the written configuration) may follow.
        const auto& commands = m_dut.memory->Commands();
        for (size_t i = m_dutCommands; i < commands.size(); ++i)
            EXPECT_TRUE(commands[i].command == 0 && commands[i].parameter == 0)
                << "module command " << commands[i].command << " after the cancel";

        const auto log = m_calib.Log();
        for (size_t i = m_switchings; i < log.size(); ++i)
            EXPECT_EQ(log[i].state, 0) << "switch " << log[i].number << " switched on after the cancel";
        EXPECT_TRUE(m_calib.SwitchesOn().empty());
        EXPECT_LE(m_dut.memory->ImagesAccepted(), m_images + 1) << "the configuration written back once at most";
        EXPECT_EQ(m_dut.Mem().Bytes(m_dut.K(), m_tableBytes), m_table) << "channel table restored";
        for (const std::string& report : reports) {
            std::ifstream in(report, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find("Bericht unvollst&auml;ndig"), std::string::npos) << report;
        }
    }

private:
    static bool IsRelease(const std::string& command)
    {
        return command.find("AVER:STAT OFF") != std::string::npos || command.find("SYST:LOC") != std::string::npos;
    }

    sim::SimMultimeter& m_meter;
    sim::SimCalibrationSource& m_source;
    SimSlot& m_dut;
    sim::SimCalibHardware& m_calib;
    uint32_t m_tableBytes;
    std::vector<uint8_t> m_table;
    size_t m_meterCommands = 0, m_sourceCommands = 0, m_dutCommands = 0, m_switchings = 0;
    int m_images = 0;
    bool m_marked = false;
};

// "Abbrechen" pressed while step `step` (from 0) writes the module (the
// window answers in the write's waits), and what must follow: the write ends
// whole, then no further step and no module command but the plain 0, the
// configuration written back once, the switches off, no message.
class WriteCancelWatch {
public:
    WriteCancelWatch(ProgressProbe& probe, RecordHost& host, SimSlot& dut, size_t step)
        : m_probe(probe), m_host(host), m_dut(dut)
    {
        probe.pressWhen = [this, step] { return m_host.writing && m_probe.lines.size() == step + 1; };
        probe.onCancel = [this] {
            m_lines = m_probe.lines.size();
            m_commands = m_dut.memory->Commands().size();
            m_writes = m_host.writes.size();
            m_images = m_dut.memory->ImagesAccepted();
        };
    }

    void ExpectTakenWhenTheWriteEnded(sim::SimCalibHardware& calib, const std::vector<std::string>& boxes)
    {
        ASSERT_TRUE(m_probe.cancelled) << "the window did not answer while the module was written";
        EXPECT_EQ(m_probe.lines.size(), m_lines) << "no step after the cancel";
        ASSERT_EQ(m_host.writes.size(), m_writes + 1);
        EXPECT_EQ(m_host.writes.back(), 1) << "the write under way ended whole";
        EXPECT_EQ(m_dut.memory->ImagesAccepted(), m_images + 2) << "that write, then the configuration written back";
        const auto& commands = m_dut.memory->Commands();
        for (size_t i = m_commands; i < commands.size(); ++i)
            EXPECT_TRUE(commands[i].command == 0 && commands[i].parameter == 0)
                << "module command " << commands[i].command << " after the cancel";
        EXPECT_TRUE(calib.SwitchesOn().empty());
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
    }

private:
    ProgressProbe& m_probe;
    RecordHost& m_host;
    SimSlot& m_dut;
    size_t m_lines = 0, m_commands = 0, m_writes = 0;
    int m_images = 0;
};
