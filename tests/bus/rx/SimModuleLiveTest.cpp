// The measurement frames of the simulated modules of a configuration file:
// their rate by the channels' sample rates (bounded), values that move inside
// each channel's range and decode as the program decodes the module's kind,
// settings written to the module taking effect at once, and the second family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SimBus.h"
#include "SimModuleLive.h"
#include "bus/LiveValues.h"
#include "bus/backends/BusFixture.h"
#include "candrv/VirtualCanBus.h"
#include "model/Module.h"
#include "platform/Profile.h"

namespace {

// An analog module with four rates (one channel inactive, two sharing a
// frame), a thermocouple module, and a second-family flow module.
constexpr const char* kFixture =
    "[TAV_KONF]\r\nMODUL_ADRESSE = 81b00\r\nKANAL_ADRESSE = 81c00\r\n"
    "[MODUL_12_Quvena4]\r\nMODUL_NAME = Quvena4\r\nMODUL_VERSIONSNUMMER = 12\r\nPRODUCT_NUMBER = 0\r\n"
    "MEASCALIBPROTOCOLTYPE = 1\r\nTRANSPORTLAYERTYPE = 1\r\nVERSION = 3\r\n"
    "IDENTIFIER_1 = 512\r\nOUT_1 = 1\r\nSAMPL_1 = 1\r\nRANGE_1 = 17\r\nSKALIERUNG_1 = 1\r\nOFFSET_1 = 0\r\n"
    "IDENTIFIER_2 = 513\r\nOUT_2 = 1\r\nSAMPL_2 = 4\r\nRANGE_2 = 1\r\nSKALIERUNG_2 = 2\r\nOFFSET_2 = 1\r\n"
    "IDENTIFIER_3 = 514\r\nOUT_3 = 1\r\nSAMPL_3 = 10\r\nRANGE_3 = 18\r\nSKALIERUNG_3 = 1\r\nOFFSET_3 = 0\r\n"
    "IDENTIFIER_4 = 514\r\nBITOFFSET_4 = 16\r\nOUT_4 = 1\r\nSAMPL_4 = 1\r\nRANGE_4 = 17\r\n"
    "[MODUL_27_Dobrix8]\r\nMODUL_NAME = Dobrix8\r\nMODUL_VERSIONSNUMMER = 27\r\nPRODUCT_NUMBER = 0\r\n"
    "MEASCALIBPROTOCOLTYPE = 1\r\nTRANSPORTLAYERTYPE = 1\r\nVERSION = 3\r\n"
    "IDENTIFIER_1 = 768\r\nOUT_1 = 1\r\nSAMPL_1 = 7\r\nRANGE_1 = 1\r\n"
    "IDENTIFIER_2 = 768\r\nBITOFFSET_2 = 16\r\nOUT_2 = 1\r\nSAMPL_2 = 7\r\nRANGE_2 = 1\r\n"
    "[MODUL_4720_FlowRate]\r\nMODUL_NAME = FlowRate\r\nMODUL_VERSIONSNUMMER = 4720\r\nPRODUCT_NUMBER = 731620\r\n"
    "MEASCALIBPROTOCOLTYPE = 2\r\nTRANSPORTLAYERTYPE = 1\r\nVERSION = 3\r\n"
    "IDENTIFIER_1 = 1568\r\nOUT_1 = 1\r\nSAMPL_1 = 6\r\nSKALIERUNG_1 = 60000\r\nEINHEIT_1 = l/min\r\n";

class SimModuleLiveTest : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        path = m_dir + "/live.vdr";
        std::ofstream(path, std::ios::binary) << kFixture;
        std::string error;
        ASSERT_TRUE(sim::SimBus::Instance().LoadConfigurationFile(path, &error)) << error;
        ASSERT_TRUE(profile.Load(path));
        port = std::make_unique<candrv::VirtualPort>(0);
    }
    void TearDown() override
    {
        port.reset();
        sim::SimBus::Instance().Clear();
        BusFixture::TearDown();
    }
    sim::SimModuleLive& Live(int serial)
    {
        sim::SimModuleLive* live = sim::SimBus::Instance().LiveFramesOf(serial);
        EXPECT_NE(live, nullptr) << serial;
        return *live;
    }
    // The program's view of a module of the file (its record as read), section 1, 2, 3.
    std::unique_ptr<CModule> Record(size_t section) { return std::make_unique<CModule>(profile, section); }
    std::vector<candrv::VirtualFrame> Received() { return Drain(*port); }
    static CCanFrame ToCan(const candrv::VirtualFrame& f)
    {
        CCanFrame c;
        c.tag = 1;
        c.id = f.extended ? (f.id | kLiveExtendedId) : f.id;
        c.length = f.dlc;
        std::memcpy(c.data, f.data, 8);
        return c;
    }

    std::string path;
    platform::ProfileFile profile;
    std::unique_ptr<candrv::VirtualPort> port;
};

TEST_F(SimModuleLiveTest, FramesFollowTheSampleRatesUpToAHundredASecond)
{
    sim::SimModuleLive& live = Live(12);
    std::map<uint32_t, int> perId;
    for (int ms = 0; ms < 1000; ++ms) {
        live.Pump(clock.NowMs());
        for (const auto& f : Received())
            ++perId[f.id];
        clock.Advance(1);
    }
    // 1 Hz, 10 Hz, and 1 kHz bounded to 100 (its frame shared with a 1 Hz channel).
    EXPECT_EQ(perId, (std::map<uint32_t, int>{{512, 1}, {513, 10}, {514, 100}}));
    EXPECT_EQ(sim::SimModuleLive::FramePeriodMs(13), 10u);
    EXPECT_EQ(sim::SimModuleLive::FramePeriodMs(65), 100u); // "Periode"
    EXPECT_EQ(sim::SimModuleLive::FramePeriodMs(0), 100u);
}

TEST_F(SimModuleLiveTest, LatePumpsSendOneFramePerIdentifierNotTheBacklog)
{
    sim::SimModuleLive& live = Live(12);
    EXPECT_EQ(live.Pump(clock.NowMs()), 3);
    clock.Advance(60000);
    EXPECT_EQ(live.Pump(clock.NowMs()), 3);
    EXPECT_EQ(live.Pump(clock.NowMs()), 0);
}

TEST_F(SimModuleLiveTest, ValuesMoveInsideEachChannelsRangeAndDifferByChannel)
{
    struct Module {
        int serial;
        size_t section;
        std::vector<int> channels;
        double plausibleLo, plausibleHi; // what a bench shows (electrical); equal: none given
        double swing;                    // at least so far apart, the lowest and highest value
    };
    for (const Module& m : {Module{12, 1, {0, 1, 2, 3}, 0.0, 0.0, 1.5}, Module{27, 2, {0, 1}, 15.0, 100.0, 8.0},
                            // The flow-rate module's volume flow in m^3/s (12-48 l/min).
                            Module{4720, 3, {0}, 0.0001, 0.001, 0.0004}}) {
        std::unique_ptr<CModule> record = Record(m.section);
        sim::SimModuleLive& live = Live(m.serial);
        const uint16_t kind = live.Kind();
        ASSERT_EQ(kind, LiveDecodeKindFor(record->GetDesignation()));
        LiveModulePlan plan;
        plan.Capture(*record, -1, {}, false);
        std::map<int, std::vector<double>> seen;
        for (int round = 0; round < 120; ++round) {
            live.Pump(clock.NowMs());
            for (const auto& f : Received()) {
                for (int n : m.channels) {
                    double phys = 0.0, elec = 0.0;
                    int32_t raw = 0;
                    if (DecodeChannelValue(kind, ToCan(f), phys, elec, raw, plan, n) != 1)
                        continue;
                    double lo = 0.0, hi = 0.0;
                    ASSERT_TRUE(ChannelElectricalRange(kind, plan, n, lo, hi));
                    // Given bounds, else the middle 80 % of the range.
                    const bool given = m.plausibleLo < m.plausibleHi;
                    EXPECT_GE(elec, std::max(lo, given ? m.plausibleLo : lo + 0.1 * (hi - lo))) << m.serial << "/" << n;
                    EXPECT_LE(elec, std::min(hi, given ? m.plausibleHi : hi - 0.1 * (hi - lo))) << m.serial << "/" << n;
                    // What the module meant, up to one count of the raw form.
                    EXPECT_NEAR(elec, live.LastSent(n).electrical, (hi - lo) / 65535.0 + 1e-4) << m.serial;
                    seen[n].push_back(elec);
                }
            }
            clock.Advance(250);
        }
        for (int n : m.channels) {
            const std::vector<double>& v = seen[n];
            // 30 s: thirty frames even at one a second, nearly all different.
            ASSERT_GE(v.size(), 30u) << m.serial << "/" << n;
            EXPECT_GE(std::set<double>(v.begin(), v.end()).size(), 4u) << m.serial << "/" << n;
            // Each sine is seen over several of its periods: nearly the whole band.
            EXPECT_GE(*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()), m.swing)
                << m.serial << "/" << n;
            if (n > 0) {
                EXPECT_NE(v, seen[m.channels.front()]) << m.serial << "/" << n;
            }
        }
    }
}

TEST_F(SimModuleLiveTest, SettingsWrittenToTheModuleTakeEffectAtTheNextFrame)
{
    sim::SimModuleLive& live = Live(12);
    live.Pump(clock.NowMs());
    Received();
    sim::SimCcpModule* module = nullptr;
    for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules()) {
        if (m->Config().station == 12)
            module = m;
    }
    ASSERT_NE(module, nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(module->Mutex());
        const uint32_t records = module->Config().channelAddress;
        module->Memory().Write32(records + 76 * 1 + 32, 0x300); // channel 2 moves to 0x300
        module->Memory().Write8(records + 76 * 0 + 41, 0x00);   // channel 1 off
    }
    clock.Advance(1000);
    live.Pump(clock.NowMs());
    std::set<uint32_t> ids;
    for (const auto& f : Received())
        ids.insert(f.id);
    EXPECT_EQ(ids, (std::set<uint32_t>{0x300, 514}));
}

} // namespace
