#pragma once
// Shared set-up of the bus tests: fake time, recording prompts, the protocol
// log in a temporary folder, fresh stand-ins and closed back-ends.
#include <gtest/gtest.h>

#include "common/BusTestSupport.h"
#include "common/TestPaths.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/RecordingPrompts.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "platform/PromptHooks.h"

class BusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = StartBusTestWorld("bus");
        ASSERT_FALSE(m_dir.empty());
        UseSetup(NoHardware());
    }
    void TearDown() override { ResetBusTestWorld(m_dir); }

    // A setup with no hardware whose CANlib stand-in lies in the build's bin folder.
    static candrv::StandInSetup NoHardware()
    {
        candrv::StandInSetup s;
        s.canlibDir = BinPath();
        return s;
    }
    // Every back-end of the table present, each through its stand-in's word.
    static candrv::StandInSetup AllPresent()
    {
        candrv::StandInSetup s = NoHardware();
        for (const CCanBackend* backend : CanBackendTable())
            s.Driver(backend->StandIn())->present = true;
        return s;
    }
    // Only the stand-in of that back-end present.
    static candrv::StandInSetup OnlyPresent(CanBackendKind kind)
    {
        candrv::StandInSetup s = NoHardware();
        if (const CCanBackend* backend = CanBackendOf(kind))
            s.Driver(backend->StandIn())->present = true;
        return s;
    }
    void UseSetup(const candrv::StandInSetup& s)
    {
        CloseCanBackends();
        candrv::SetStandInSetup(s);
    }

    // Every frame waiting at the port, oldest first.
    static std::vector<candrv::VirtualFrame> Drain(candrv::VirtualPort& port)
    {
        std::vector<candrv::VirtualFrame> out;
        candrv::VirtualFrame f;
        while (port.Receive(f))
            out.push_back(f);
        return out;
    }
    // The log's lines as the program's Windows-1252 texts (the file holds UTF-8).
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(CanLogPath());
        std::string line;
        while (std::getline(in, line))
            lines.push_back(platform::Utf8ToCp1252(line));
        return lines;
    }
    bool LogHas(const std::string& line) const
    {
        for (const std::string& l : LogLines()) {
            if (l == line)
                return true;
        }
        return false;
    }
    // True when the recorder holds exactly this call ("name(args)").
    static bool Called(const candrv::CallScript& script, const std::string& call)
    {
        const auto calls = script.Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    std::vector<std::string> BoxTexts() const { return prompts.BoxTexts(); }

    platform::FakeClock clock{1000};
    platform::ScopedClock scopedClock{clock};
    platform::RecordingPrompts prompts;
    std::string m_dir;
};
