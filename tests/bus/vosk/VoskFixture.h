#pragma once
// End-to-end set-up of the second-family tests: fake time, recorded prompts
// and shell calls, the Kvaser stand-in as the active back-end (so that XCP
// runs), a configuration with the real module bus, XCP module access and
// second-family list, and simulated second-family modules on the virtual bus.
#include <gtest/gtest.h>

#include "common/BusTestSupport.h"
#include "common/TestPaths.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SimXcpCommandResponder.h"
#include "SimXcpModule.h"
#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "bus/ExtendedChannelParams.h"
#include "bus/ModuleBus.h"
#include "bus/XcpModuleAccess.h"
#include "bus/XcpSession.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/VoskModuleList.h"
#include "platform/Clock.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"

class VoskFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kAnalogProduct = 730418;
    static constexpr uint32_t kDmsProduct = 730500;
    static constexpr uint32_t kFlowProduct = 730600;

    // The order matters: hardware choice and factory have to be in place before NewConfiguration,
    // which asserts that the new configuration has a bus with XCP access.
    void SetUp() override
    {
        m_dir = StartBusTestWorld("vosk");
        ASSERT_FALSE(m_dir.empty());
        candrv::StandInSetup s;
        s.canlibDir = BinPath();
        s.kvaser.present = true;
        candrv::SetStandInSetup(s);
        g_GlobalSettings = GlobalSettings{};
        g_GlobalSettings.activeCanHardware = 4;
        InstallModuleBusFactory();
        NewConfiguration();
    }

    // Simulated modules and configuration go first, while the factory and the directory still
    // exist; the global pointer is cleared so that it does not dangle.
    void TearDown() override
    {
        sims.clear();
        config.reset();
        g_pConfiguration = nullptr;
        SetModuleBusFactory(nullptr);
        ResetBusTestWorld(m_dir);
    }

    void NewConfiguration(const std::string& path = std::string())
    {
        // The old configuration is destroyed before the new one is built, so the two do not
        // overlap. References to old records, list objects, bus or access are invalid afterwards.
        config.reset();
        config = std::make_unique<CConfiguration>(path);
        g_pConfiguration = config.get();
        bus = ModuleBusOf(config.get());
        // A failed assertion leaves just this helper; the calling test carries on, possibly with a
        // null bus or access.
        ASSERT_NE(bus, nullptr);
        access = dynamic_cast<CXcpModuleAccess*>(bus->XcpPath());
        ASSERT_NE(access, nullptr);
    }

    // The responder is constructed on the module, so it is declared second and therefore destroyed
    // first.
    struct Slot {
        std::unique_ptr<sim::SimXcpModule> module;
        std::unique_ptr<sim::SimXcpCommandResponder> responder;
        sim::SimXcpModule* operator->() { return module.get(); }
    };

    sim::SimXcpModule& AddSim(uint32_t serial, const std::string& designation, uint32_t product, uint16_t channels = 4)
    {
        sim::SimXcpConfig c;
        c.serial = serial;
        c.designation = designation;
        c.productNumber = product;
        c.channelCount = channels;
        c.userName = "Messstelle " + std::to_string(serial);
        Slot slot;
        slot.module = std::make_unique<sim::SimXcpModule>(c);
        slot.responder = std::make_unique<sim::SimXcpCommandResponder>(*slot.module);
        // Moving the slot moves the pointers and not the module itself, so the responder's module
        // and the returned reference stay at the same address while sims grows.
        sims.push_back(std::move(slot));
        return *sims.back().module;
    }
    sim::SimXcpCommandResponder& Responder(size_t i) { return *sims[i].responder; }

    // A second-family record as the bus search would make it.
    int AddXcpRecord(uint32_t serial, const std::string& designation, uint32_t product)
    {
        uint8_t ident[48] = {};
        // The designation sits at offset 32 of the identification and is cut to 16 bytes; shorter
        // names leave zeros behind them.
        std::memcpy(ident + 32, designation.data(), std::min<size_t>(16, designation.size()));
        // Both CAN identifiers derive from the serial number: 8001 is 0x1F41, which gives
        // 0x0C001F41 and 0x14001F41.
        CXcpCanAddress address(0x0C000000u + serial, 0x14000000u + serial, kXcpFlagExtendedId, kXcpFlagExtendedId);
        CXcpSlaveInfo slave;
        config->AddModule(std::make_unique<CModule>(ident, sizeof ident, static_cast<int32_t>(serial),
                                                    static_cast<int32_t>(product), kProtocolXcp, kTransportCan,
                                                    &address, &slave),
                          false);
        // The record just added is the last one. Removing a record later shifts the indices behind
        // it.
        const int index = config->GetModuleCount() - 1;
        config->GetModule(index)->SetFoundOnBus(0);
        return index;
    }

    CModule& Record(int index) { return *config->GetModule(index); }
    CVoskModuleList& List() { return *config->GetVoskModuleList(); }

    std::vector<std::string> Captions() const
    {
        std::vector<std::string> c;
        for (const auto& box : prompts.Boxes())
            c.push_back(box.caption);
        return c;
    }

    platform::FakeClock clock{1000};
    // Refers to clock and so has to be declared after it.
    platform::ScopedClock scopedClock{clock};
    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    std::unique_ptr<CConfiguration> config;
    CModuleBus* bus = nullptr;
    CXcpModuleAccess* access = nullptr;
    std::deque<Slot> sims;
    std::string m_dir;
};
