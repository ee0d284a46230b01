#pragma once
// The automatic thermocouple adjustment on the calibration bench in fake
// time: a simulated thermocouple module on the virtual bus whose channels see
// the calibration source's thermocouple voltage against their cold junction,
// the source on COM2 in-process, a fixed "now" and time zone, and a host that
// records the timer periods the sequence asks for.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "SimThermoModule.h"
#include "calibration/SensorTables.h"
#include "calibration/ThermoAutoAdjust.h"
#include "calibration/runs/CalibrationFixture.h"
#include "calibration/runs/FakeTimerLoop.h"
#include "instruments/DigistantCalibrator.h"
#include "platform/StringTable.h"

class RecordingAdjustHost : public IThermoAdjustHost {
public:
    // Timer 1's id in a FakeTimerLoop, where it ticks as the dialog's does.
    enum { kTimer1 = 1 };

    void SetTimer(uint32_t periodMs) override
    {
        period = periodMs;
        periods.push_back(periodMs);
        if (loop)
            loop->Start(kTimer1, std::min(periodMs, CThermoAutoAdjust::kTickMs));
    }
    void KillTimer() override
    {
        period = 0;
        if (loop)
            loop->Kill(kTimer1);
    }
    void Show() override { ++shows; }
    std::string AskReportPath(const std::string& suggestedName) override
    {
        suggested = suggestedName;
        ++asked;
        return reportPath;
    }

    uint32_t period = 0;
    std::vector<uint32_t> periods;
    int shows = 0;
    int asked = 0;
    std::string suggested;
    std::string reportPath;        // empty: the save dialog is cancelled
    FakeTimerLoop* loop = nullptr; // or the timers only record their periods
};

class ThermoAdjustFixture : public CalibrationFixture {
protected:
    static constexpr uint16_t kStation = 5;
    static constexpr int kType = 1; // J

    void SetUp() override
    {
        CalibrationFixture::SetUp();
        g_DigistantCalibrator.Close();
        ThermoAdjustState() = ThermoAdjustGlobals{};
        SetProductionDataFolder(m_dir + "/production");
    }
    void TearDown() override
    {
        engine.reset();
        g_DigistantCalibrator.Close();
        SetProductionDataFolder("");
        thermo.reset();
        CalibrationFixture::TearDown();
    }

    // The module under test and its record (every channel type J, K1 0x123).
    void AddThermo(const std::string& designation, const sim::SimThermoConfig& base = {})
    {
        sim::SimThermoConfig c = base;
        c.station = kStation;
        c.designation = designation;
        thermo = std::make_unique<sim::SimThermoModule>(c);
        index = AddRecord(kStation, designation);
        EXPECT_GE(bus->ReadModuleConfiguration(index, 0), 0);
        CModule& record = Record(index);
        for (int ch = 0; ch < thermo->Channels(); ++ch)
            record.ChannelTable().Channel(ch).SetInputMode(kType);
        record.ChannelTable().Channel(0).SetCanId(0x123);
        // The channels see the source's thermocouple voltage against the cold
        // junction of their PT100 group, as a module at the source's terminals
        // would; groups take the PT100s in the order 1, 0, 3, 2.
        Pt100BuildTable(c.r0, c.alpha);
        for (size_t k = 0; k < 4; ++k) {
            int32_t centi = 0;
            Pt100ResistanceToTemperature(c.pt100[k], &centi);
            coldJunction[k] = centi * 0.01;
        }
        thermo->SetInput([this](int ch) {
            static constexpr int kSensorOfGroup[4] = {1, 0, 3, 2};
            const int perGroup = thermo->Channels() / pt100Groups;
            const auto sensor = static_cast<size_t>(kSensorOfGroup[std::min(ch / perGroup, 3)]);
            double hot = 0, cold = 0;
            ThermocoupleVoltage(kType, source.Temperature(), &hot);
            ThermocoupleVoltage(kType, coldJunction[sensor], &cold);
            return hot - cold;
        });
    }

    // Opens the dialog's engine on the module (channels from the designation).
    CThermoAutoAdjust& OpenEngine(int channels, bool compatibility = false)
    {
        engine = std::make_unique<CThermoAutoAdjust>(host, kSourceCom);
        engine->SetPortParser(
            [](const std::string& text) { return text.rfind("COM", 0) == 0 ? std::atoi(text.c_str() + 3) : -1; });
        EXPECT_TRUE(engine->Setup(config.get(), index, channels, compatibility));
        engine->Open();
        return *engine;
    }

    // Ticks timer 1 until the sequence stops asking for it.
    int RunToEnd(int maxTicks = 5000)
    {
        int ticks = 0;
        while (host.period != 0 && ticks < maxTicks) {
            clock.Advance(host.period);
            engine->OnTimer();
            ++ticks;
        }
        return ticks;
    }

    RecordingAdjustHost host;
    std::unique_ptr<sim::SimThermoModule> thermo;
    std::unique_ptr<CThermoAutoAdjust> engine;
    int index = -1;
    int pt100Groups = 4;
    std::array<double, 4> coldJunction{};
};
