#pragma once
// End-to-end set-up of the module-bus tests: fake time, recorded prompts and
// shell calls, the PEAK stand-in as the active back-end, a configuration
// whose bus facade is the real CModuleBus, and simulated first-family modules
// (with the module side of the memory jobs) on the virtual bus.
#include <gtest/gtest.h>

#include "common/BusTestSupport.h"
#include "common/TestPaths.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SimCcpModule.h"
#include "SimModuleMemory.h"
#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "bus/CcpMaster.h"
#include "bus/ModuleBus.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"

// One simulated module with its memory side.
struct SimSlot {
    std::unique_ptr<sim::SimCcpModule> module;
    std::unique_ptr<sim::SimModuleMemory> memory;
    sim::SimMemory& Mem() { return module->Memory(); }
    uint32_t H() const { return module->Config().headerAddress; }
    uint32_t K() const { return module->Config().channelAddress; }
};

class ModuleBusFixture : public ::testing::Test {
protected:
    using Sim = SimSlot;

    void SetUp() override
    {
        m_dir = StartBusTestWorld("modulebus");
        ASSERT_FALSE(m_dir.empty());
        candrv::StandInSetup s;
        s.canlibDir = BinPath();
        s.peak.present = true;
        candrv::SetStandInSetup(s);
        g_GlobalSettings = GlobalSettings{};
        g_configFilePath.clear();
        g_nStartMode = 0;
        InstallModuleBusFactory();
        config = std::make_unique<CConfiguration>();
        g_pConfiguration = config.get();
        ASSERT_EQ(ActiveCanBackend(), CanBackendKind::Peak);
        bus = ModuleBusOf(config.get());
        ASSERT_NE(bus, nullptr);
    }

    void TearDown() override
    {
        sims.clear();
        config.reset();
        g_pConfiguration = nullptr;
        SetModuleBusFactory(nullptr);
        ResetBusTestWorld(m_dir);
    }

    // A simulated module at a station; the module side clears flags at once.
    Sim& AddSim(uint16_t station, const std::string& designation, uint8_t identLength = 48, uint16_t version = 100)
    {
        sim::SimCcpConfig c;
        c.station = station;
        c.designation = designation;
        c.version = version;
        c.userName = "Messstelle " + std::to_string(station);
        c.autoClearFlags = false;
        c.identificationLength = identLength;
        Sim s;
        s.module = std::make_unique<sim::SimCcpModule>(c);
        s.memory = std::make_unique<sim::SimModuleMemory>(*s.module);
        s.memory->StoreImageCrcs();
        sims.push_back(std::move(s));
        return sims.back();
    }

    // A module record of the configuration (first family over CCP unless said).
    int AddRecord(int32_t serial, const std::string& designation, int32_t protocol = kProtocolCcp)
    {
        uint8_t ident[48] = {};
        std::memcpy(ident + 32, designation.data(), std::min<size_t>(16, designation.size()));
        config->AddModule(
            std::make_unique<CModule>(ident, sizeof ident, serial, 0, protocol, kTransportCan, nullptr, nullptr),
            false);
        return config->GetModuleCount() - 1;
    }

    CModule& Record(int index) { return *config->GetModule(index); }

    std::vector<std::string> BoxTexts() const { return prompts.BoxTexts(); }

    // CCP commands of a code the module received.
    static int Count(const Sim& s, uint8_t code) { return s.module->CommandCount(code); }

    platform::FakeClock clock{1000};
    platform::ScopedClock scopedClock{clock};
    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    std::unique_ptr<CConfiguration> config;
    CModuleBus* bus = nullptr;
    std::deque<Sim> sims; // references stay valid
    std::string m_dir;
};
