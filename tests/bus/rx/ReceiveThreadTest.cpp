// The receive thread on every back-end against a simulated module sending its
// measurement frames: start and stop, decoding into the live slots, the
// dispatch flag, averaging across restarts, PEAK's registrations, and the
// live slots read by the user-interface thread while the thread writes.
// Time is fake; waits are on conditions, bounded generously.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "SimCcpModule.h"
#include "SimLiveFrames.h"
#include "bus/CcpMaster.h"
#include "bus/LiveValues.h"
#include "bus/ModuleBus.h"
#include "bus/ReceiveThread.h"
#include "bus/backends/BusFixture.h"
#include "candrv/PeakDriver.h"
#include "candrv/StandIns.h"
#include "common/RecordingShellServices.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/module/ModuleTestUtil.h"
#include "platform/ShellServices.h"

using namespace candrv;

namespace {

constexpr uint16_t kStation = 42;
constexpr uint16_t kTemperature = 5; // decode kind: raw x 0.00762939453125 - 50, unit degrees C

double ReceiveThreadTemperature(uint16_t raw)
{
    return raw * 0.00762939453125 - 50.0;
}

// Waits until `done` holds; the bound only keeps a broken build from hanging.
bool WaitFor(const std::function<bool()>& done, const std::function<void()>& each = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (each)
            each();
        if (done())
            return true;
        std::this_thread::yield();
    }
    return done();
}

class RxFixture : public BusFixture {
protected:
    void Activate(CanBackendKind kind, const std::string& designation = "Quvena4HT")
    {
        UseSetup(OnlyPresent(kind));
        g_GlobalSettings = GlobalSettings{};
        CanBackendSettings settings;
        settings.activeCanHardware = 6;
        ChooseCanBackend(settings);
        ASSERT_EQ(ActiveCanBackend(), kind);
        sim::SimCcpConfig config;
        config.station = kStation;
        config.designation = designation;
        simModule = std::make_unique<sim::SimCcpModule>(config);
        frames = std::make_unique<sim::SimLiveFrames>(*simModule);
        record = testutil::MakeCcp(designation);
        CopyChannelTable();
        master.m_measuredModule = record.get();
        g_RxDispatchEnabled = 1;
    }
    // The record holds what the module holds (as after a read).
    void CopyChannelTable()
    {
        std::lock_guard<std::recursive_mutex> lock(simModule->Mutex());
        simModule->Memory().Read(simModule->Config().channelAddress, record->ChannelTable().RecordData(), 32 * 76);
    }
    void SetChannelId(int n, uint32_t id)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(simModule->Mutex());
            simModule->Memory().Write32(simModule->Config().channelAddress + 76u * static_cast<uint32_t>(n) + 32, id);
        }
        CopyChannelTable();
    }
    void TearDown() override
    {
        StopMeasurement();
        g_RxDispatchEnabled = 1;
        frames.reset();
        simModule.reset();
        record.reset();
        g_GlobalSettings = GlobalSettings{};
        BusFixture::TearDown();
    }
    int32_t Start(int32_t averaging = 1, uint16_t kind = kTemperature)
    {
        m_kind = kind;
        m_passesAtStart = ReceiveThreadPasses();
        return StartMeasurement(master, &m_kind, averaging, false, nullptr);
    }
    CLiveValue Live(int n) const { return record->ChannelTable().GetLiveValue(n); }
    // Sends rounds of frames until channel n shows the raw value.
    bool SendUntilRaw(int n, int32_t raw)
    {
        // The stand-ins' ports must not be built (PEAK registration) while frames are sent.
        if (!WaitInLoop())
            return false;
        return WaitFor([&] { return Live(n).raw == raw; }, [&] { frames->SendFrames(); });
    }
    // Waits until the thread has made its first pass (PEAK: is registered).
    bool WaitInLoop()
    {
        return WaitFor([&] { return ReceiveThreadPasses() > m_passesAtStart || !IsReceiveThreadAlive(); });
    }
    // Waits for `passes` complete passes of the receive loop.
    bool WaitPasses(uint64_t passes)
    {
        const uint64_t from = ReceiveThreadPasses();
        return WaitFor([&] { return ReceiveThreadPasses() >= from + passes || !IsReceiveThreadAlive(); });
    }

    CCcpMaster master;
    std::unique_ptr<sim::SimCcpModule> simModule;
    std::unique_ptr<sim::SimLiveFrames> frames;
    std::unique_ptr<CModule> record;
    uint16_t m_kind = kTemperature;
    uint64_t m_passesAtStart = 0;
};

class RxBackendTest : public RxFixture, public ::testing::WithParamInterface<CanBackendKind> {
protected:
    void SetUp() override
    {
        RxFixture::SetUp();
        Activate(GetParam());
    }
};

TEST_P(RxBackendTest, StartThenStopAtOnceEndsTheThread)
{
    ASSERT_EQ(Start(), 0);
    StopMeasurement();
    EXPECT_FALSE(IsReceiveThreadAlive());
    EXPECT_EQ(g_RxThreadRun.load(), 0);
    EXPECT_EQ(MeasuredModuleIndex(), -1);
    StopMeasurement(); // a second stop does nothing
    EXPECT_FALSE(IsReceiveThreadAlive());
}

TEST_P(RxBackendTest, LiveValuesFollowTheModulesFrames)
{
    frames->SetChannelSequence(0, {0x4000});
    frames->SetChannelSequence(2, {0x6000});
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(IsReceiveThreadAlive());
    EXPECT_EQ(Live(0).GetText(), ""); // cleared at the start
    ASSERT_TRUE(SendUntilRaw(0, 0x4000));
    ASSERT_TRUE(SendUntilRaw(2, 0x6000));
    EXPECT_EQ(Live(0).GetText(), "75.00 \xB0"
                                 "C");
    // The electrical value stays a number: only the text the displays read is formatted.
    EXPECT_DOUBLE_EQ(Live(0).value2, ReceiveThreadTemperature(0x4000));
    EXPECT_DOUBLE_EQ(Live(2).value, ReceiveThreadTemperature(0x6000));
    StopMeasurement();
    EXPECT_FALSE(IsReceiveThreadAlive());
}

// The PEAK record carries 11-bit identifiers only, so it has no extended case.
class RxExtendedIdTest : public RxBackendTest {};

TEST_P(RxExtendedIdTest, ExtendedIdentifierChannelDecodes)
{
    SetChannelId(1, 0x18FF0001u);
    frames->SetChannelSequence(1, {0x5000});
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(SendUntilRaw(1, 0x5000));
    EXPECT_DOUBLE_EQ(Live(1).value, ReceiveThreadTemperature(0x5000));
}

// A remote frame on a channel's identifier asks for data and carries none: it
// changes no live value, on every back-end alike.
TEST_P(RxBackendTest, RemoteFramesOnAChannelIdentifierAreNoValues)
{
    SetChannelId(1, 0x123); // a frame of its own: once it shows, the frames sent before it were read
    frames->SetChannelSequence(0, {0x4000});
    frames->SetChannelSequence(1, {0x1000});
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(SendUntilRaw(0, 0x4000));

    frames->SetChannelSequence(0, {0x5000});
    VirtualCanBus::Channel(0).SetGarbleFilter([](VirtualFrame& f) {
        f.rtr = f.id != 0x123;
        return false;
    });
    ASSERT_GT(frames->SendFrames(), 1);
    frames->SetChannelSequence(1, {0x7000});
    ASSERT_TRUE(SendUntilRaw(1, 0x7000));
    EXPECT_EQ(Live(0).raw, 0x4000);
}

TEST_P(RxBackendTest, DispatchFlagGatesKvaserAndVectorButNotPeak)
{
    g_RxDispatchEnabled = 0;
    frames->SetChannelSequence(0, {0x4000});
    ASSERT_EQ(Start(), 0);
    if (GetParam() == CanBackendKind::Peak) {
        ASSERT_TRUE(SendUntilRaw(0, 0x4000));
        return;
    }
    // A single pass reads what is queued; Kvaser reads one frame per pass.
    ASSERT_TRUE(WaitInLoop());
    frames->SendFrames();
    ASSERT_TRUE(WaitPasses(10));
    EXPECT_EQ(Live(0).GetText(), "");
    EXPECT_EQ(Live(0).raw, 0);
    g_RxDispatchEnabled = 1;
    ASSERT_TRUE(SendUntilRaw(0, 0x4000));
}

TEST_P(RxBackendTest, AveragingOverSixFramesThenRestartWithCountOne)
{
    frames->SetChannelSequence(0, {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000});
    ASSERT_EQ(Start(4), 0);
    ASSERT_TRUE(WaitInLoop());
    for (int i = 0; i < 6; ++i)
        frames->SendFrames();
    ASSERT_TRUE(WaitFor([&] { return Live(0).raw == 0x6000; }));
    const double mean = (ReceiveThreadTemperature(0x3000) + ReceiveThreadTemperature(0x4000) +
                         ReceiveThreadTemperature(0x5000) + ReceiveThreadTemperature(0x6000)) /
                        4;
    EXPECT_DOUBLE_EQ(Live(0).value, mean);
    StopMeasurement();

    frames->SetChannelSequence(0, {0x0800});
    ASSERT_EQ(Start(1), 0);
    ASSERT_TRUE(SendUntilRaw(0, 0x0800));
    EXPECT_DOUBLE_EQ(Live(0).value, ReceiveThreadTemperature(0x0800));
}

TEST_P(RxBackendTest, UserInterfaceReadsWholeValuesWhileTheThreadWrites)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitInLoop());
    int torn = 0;
    int changes = 0;
    int32_t lastRaw = -1;
    for (int round = 0; round < 300; ++round) {
        frames->SendFrames();
        const CLiveValue live = Live(1);
        if (live.raw != lastRaw) {
            ++changes;
            lastRaw = live.raw;
        }
        // Text, value and raw always belong to one frame.
        if (live.raw != 0 || live.GetText() != "") {
            char expected[64];
            FormatChannelValue(expected, sizeof expected, ReceiveThreadTemperature(static_cast<uint16_t>(live.raw)), 2,
                               "\xB0"
                               "C",
                               false);
            if (live.GetText() != expected || live.value != ReceiveThreadTemperature(static_cast<uint16_t>(live.raw)))
                ++torn;
        }
    }
    StopMeasurement();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RxExtendedIdTest,
                         ::testing::Values(CanBackendKind::Kvaser, CanBackendKind::VectorCan, CanBackendKind::VectorXl),
                         [](const ::testing::TestParamInfo<CanBackendKind>& info) {
                             return std::string(BackendName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Backends, RxBackendTest, ::testing::ValuesIn(TableBackends()),
                         [](const ::testing::TestParamInfo<CanBackendKind>& info) {
                             return std::string(BackendName(info.param));
                         });

class RxPeakTest : public RxFixture {
protected:
    void SetUp() override
    {
        RxFixture::SetUp();
        Activate(CanBackendKind::Peak, "Quvena32");
    }
};

TEST_F(RxPeakTest, ChannelSeventeenOfThirtyTwoNeverUpdates)
{
    frames->SetChannelSequence(0, {0x1000, 0x2000});
    frames->SetChannelSequence(16, {0x3000});
    frames->SetChannelSequence(15, {0x3000});
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitInLoop());
    frames->SendFrames();
    ASSERT_TRUE(WaitFor([&] { return Live(0).raw == 0x1000; }));
    frames->SendFrames(); // channel 0 now 0x2000, after channel 16's frame of the first round
    ASSERT_TRUE(WaitFor([&] { return Live(0).raw == 0x2000; }));
    EXPECT_EQ(Live(15).raw, 0x3000);
    EXPECT_EQ(Live(16).raw, 0);
    EXPECT_EQ(Live(16).GetText(), "");
}

TEST_F(RxPeakTest, CcpAnswersAfterTheStop)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitPasses(1));
    StopMeasurement();
    EXPECT_EQ(master.Connect(kStation, 500), 1);
}

TEST_F(RxPeakTest, FailedRegistrationEndsTheThreadAndRestoresTheClient)
{
    PeakScript().FailNth("CAN_RegisterMsg", CAN_ERR_ILLPARAMVAL, 3);
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitFor([] { return !IsReceiveThreadAlive(); }));
    StopMeasurement();
    EXPECT_TRUE(LogHas("ERROR: Peak: CAN_RegisterMsg failed"));
    EXPECT_TRUE(LogHas("ERROR: Peak: 32768!"));
    EXPECT_EQ(master.Connect(kStation, 500), 1);
}

TEST_F(RxPeakTest, RestoreGoesOnWhenTheClientIsAlreadyGone)
{
    // The thread's own disconnect fails: the registration stops, the restore
    // still ends with a client that hears the answers.
    PeakScript().FailNth("CAN_DisconnectFromNet", CAN_ERR_ILLNET, 1);
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(WaitFor([] { return !IsReceiveThreadAlive(); }));
    StopMeasurement();
    EXPECT_TRUE(LogHas("ERROR: Peak: CAN_DisconnectFromNet failed"));
    EXPECT_EQ(master.Connect(kStation, 500), 1);
}

class RxVectorTest : public RxFixture {
protected:
    void SetUp() override
    {
        RxFixture::SetUp();
        Activate(CanBackendKind::VectorCan);
    }
};

TEST_F(RxVectorTest, ReceiveErrorEndsTheThreadAfterItsLogLine)
{
    ASSERT_EQ(Start(), 0);
    VectorCanScript().Fail("vcanReceive1", 118);
    frames->SendFrames();
    ASSERT_TRUE(WaitFor([] { return !IsReceiveThreadAlive(); }));
    StopMeasurement();
    bool logged = false;
    for (const std::string& line : LogLines())
        logged = logged || (line.rfind("ERROR: ", 0) == 0 && line.back() == '!');
    EXPECT_TRUE(logged);
}

TEST_F(RxVectorTest, NothingToMeasureStartsNothing)
{
    master.m_measuredModule = nullptr; // and no configuration
    EXPECT_EQ(Start(), -1);
    EXPECT_FALSE(IsReceiveThreadAlive());
    EXPECT_EQ(StartMeasurement(master, nullptr, 1, false, nullptr), -1);
}

} // namespace

namespace {

// The dialogs' way: the module selected in the module list of the
// configuration in use, averaged and decoded on the module bus's CCP master.
class RxConfigurationTest : public RxFixture {
protected:
    void SetUp() override
    {
        RxFixture::SetUp();
        Activate(CanBackendKind::VectorXl);
        InstallModuleBusFactory();
        config = std::make_unique<CConfiguration>();
        g_pConfiguration = config.get();
        ASSERT_NE(config->GetBus(), nullptr);
        config->AddModule(std::move(record), false);
        master.m_measuredModule = nullptr;
    }
    void TearDown() override
    {
        StopMeasurement();
        g_pConfiguration = nullptr;
        config.reset();
        RxFixture::TearDown();
    }
    std::unique_ptr<CConfiguration> config;
    RecordingShellServices shell;
};

TEST_F(RxConfigurationTest, SelectedModuleIsMeasuredThroughTheBusMaster)
{
    shell.selectedModule = 0;
    frames->SetChannelSequence(3, {0x4000});
    m_kind = kTemperature;
    m_passesAtStart = ReceiveThreadPasses();
    ASSERT_EQ(StartMeasurement(master, &m_kind, 2, true, nullptr), 0);
    EXPECT_EQ(MeasuredModuleIndex(), 0);
    CModule* measured = config->GetModule(0);
    ASSERT_TRUE(WaitInLoop());
    ASSERT_TRUE(
        WaitFor([&] { return measured->ChannelTable().GetLiveValue(3).raw == 0x4000; }, [&] { frames->SendFrames(); }));
    EXPECT_EQ(ModuleBusOf(config.get())->Ccp().m_averagingCount, 2);
    EXPECT_EQ(ModuleBusOf(config.get())->Ccp().m_channelCount, 4);
    EXPECT_EQ(master.m_channelCount, 0); // the caller's own master is not used
    StopMeasurement();
    EXPECT_FALSE(IsReceiveThreadAlive());
}

TEST_F(RxConfigurationTest, NoSelectionStartsNothing)
{
    shell.selectedModule = -1;
    m_kind = kTemperature;
    EXPECT_EQ(StartMeasurement(master, &m_kind, 1, true, nullptr), -1);
    EXPECT_FALSE(IsReceiveThreadAlive());
}

} // namespace
