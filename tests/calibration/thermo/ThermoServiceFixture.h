#pragma once
// The thermo service logic on the calibration bench in fake time: a simulated
// "Dobrix8" at station 4711, the calibration module with the four reference
// voltages behind switches 3, 2, 1 and 0, the multimeter on COM1, a fixed
// wall clock and time zone, and a view whose grid, fields and timers live in
// memory so the tests tick the timers themselves.
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "SimThermoModule.h"
#include "calibration/ThermoService.h"
#include "calibration/runs/CalibrationFixture.h"
#include "calibration/runs/FakeTimerLoop.h"

class FakeThermoView : public IThermoServiceView {
public:
    explicit FakeThermoView(int rows) : cells(rows, std::vector<std::string>(17))
    {
        for (int row = 0; row < rows; ++row) {
            cells[row][0] = "1";
            cells[row][1] = std::to_string(row + 1);
            for (int col = 2; col <= 14; ++col)
                cells[row][col] = col == 3 ? "" : "0";
        }
    }

    void ReadControls() override { ++reads; }
    void ShowFields() override { ++shows; }
    int GridRows() override { return static_cast<int>(cells.size()); }
    std::string Cell(int col, int row) override
    {
        // A box the user unticked and ticked again holds the value as the
        // grid's check box writes it.
        if (col == 0 && reTicked && cells.at(row).at(0) == "1")
            return "1.000000";
        return cells.at(row).at(col);
    }
    void SetCell(int col, int row, const std::string& text) override { cells.at(row).at(col) = text; }
    void RepaintGrid() override { ++repaints; }
    void SetProgress(int position, bool visible) override
    {
        progress = position;
        progressVisible = visible;
    }
    void StartTimer(int id, int periodMs) override
    {
        timers[id] = periodMs;
        periods.push_back({id, periodMs});
        if (loop)
            loop->Start(id, static_cast<uint32_t>(periodMs));
    }
    void KillTimer(int id) override
    {
        timers.erase(id);
        if (loop)
            loop->Kill(id);
    }
    int ParseComPort(const std::string& text) override
    {
        parsed.push_back(text);
        return comPortAnswer;
    }
    std::optional<std::string> AskTablePath(const std::string& proposed) override
    {
        proposedNames.push_back(proposed);
        return tablePath;
    }

    // The first running timer, 0 when none.
    int Running() const { return timers.empty() ? 0 : timers.begin()->first; }

    std::vector<std::vector<std::string>> cells;
    std::map<int, int> timers;
    std::vector<std::pair<int, int>> periods;
    std::vector<std::string> parsed;
    std::vector<std::string> proposedNames;
    std::optional<std::string> tablePath;
    int comPortAnswer = 1;
    FakeTimerLoop* loop = nullptr; // or the tests tick the timers themselves
    int progress = -1;
    bool progressVisible = false;
    int reads = 0, shows = 0, repaints = 0;
    bool reTicked = false; // every on/off box ticked again by the user
};

inline std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the test in a folder of its own (reports without a chosen path land there).
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& dir)
    {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer))
            m_old = buffer;
        if (chdir(dir.c_str()) != 0)
            ADD_FAILURE() << "chdir " << dir;
    }
    ~ScopedWorkingDirectory()
    {
        if (!m_old.empty() && chdir(m_old.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
    }

private:
    std::string m_old;
};

class ThermoServiceFixture : public CalibrationFixture {
protected:
    static constexpr uint16_t kStation = 4711;
    // Reference voltages of the four points (1150, 245, 62, -44 °C), volts.
    static constexpr double kReferences[4] = {0.0466231, 0.0099612, 0.0025160, -0.0017001};

    void SetUp() override
    {
        CalibrationFixture::SetUp();
        for (int point = 0; point < 4; ++point)
            calib->SetReference(3 - point, kReferences[point]);
    }

    void TearDown() override
    {
        service.reset();
        thermo.reset();
        g_bThermoStopRepeat = false;
        CalibrationFixture::TearDown();
    }

    // The module under test; its channels see the references while switch 7 is on.
    void MakeModule(const std::string& designation = "Dobrix8", int controlChannels = -1)
    {
        sim::SimThermoConfig c;
        c.station = kStation;
        c.designation = designation;
        c.controlChannels = controlChannels;
        thermo = std::make_unique<sim::SimThermoModule>(c);
        sim::SimCalibHardware* hw = calib.get();
        thermo->SetInput([hw](int) { return hw->IsOn(7) ? hw->MeterVoltage() * 1e6 : 0.0; });
        for (int ch = 0; ch < 16; ++ch)
            thermo->SetChannelError(ch, 12.5 * ch - 40.0, 1.0 + 0.0004 * ch - 0.001);
        index = AddRecord(kStation, designation);
        Record(index).Header().SetSerialWord(kStation);
        // Firmware 100 keeps control data for its own channels; old firmware (below 23) for 16.
        Record(index).Header().SetVersion(controlChannels == 16 ? 3 : 100);
        shell.selectedModule = index;
        view = std::make_unique<FakeThermoView>(ThermoChannelCount(designation));
        service = std::make_unique<CThermoService>(*view, config.get(), index, kMeterCom, kSourceCom);
        view->loop = &timers;
        timers.fire = [this](int id) { service->OnTimer(id); };
    }

    // Runs the timers as the event loop would, each at its period on the
    // clock, until none runs (or `until` holds); the number of ticks.
    int RunTimers(const std::function<bool()>& until = nullptr)
    {
        const int before = timers.Ticks();
        timers.Run(kRunLimitMs, until);
        if (!until && !timers.Idle())
            ADD_FAILURE() << "timers still running after " << kRunLimitMs << " ms";
        return timers.Ticks() - before;
    }

    // Opening: fields and timer 11, whose first tick loads the control data.
    void Open()
    {
        service->Init();
        ASSERT_EQ(view->timers.count(CThermoService::kTimerOpening), 1u);
        service->OnTimer(CThermoService::kTimerOpening);
    }

    std::vector<std::string> Captions() const
    {
        std::vector<std::string> c;
        for (const auto& box : prompts.Boxes())
            c.push_back(box.caption);
        return c;
    }

    std::unique_ptr<sim::SimThermoModule> thermo;
    static constexpr uint64_t kRunLimitMs = 3600000;
    FakeTimerLoop timers{clock};
    std::unique_ptr<FakeThermoView> view;
    std::unique_ptr<CThermoService> service;
    int index = -1;
};
