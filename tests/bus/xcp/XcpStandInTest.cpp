// The session over the program's CAN back-ends and driver stand-ins, with the
// simulated module on the virtual bus.
#include <memory>

#include "SimXcpModule.h"
#include "TwinBackend.h"
#include "bus/KvaserBackend.h"
#include "bus/VectorCanBackend.h"
#include "bus/XcpClient.h"
#include "bus/XcpSession.h"
#include "bus/backends/BusFixture.h"

namespace {

using sim::SimXcpConfig;
using sim::SimXcpModule;
using XcpStandInBytes = std::vector<uint8_t>;

// The parameter picks the one back-end that SetUp makes present, so each test body runs once per
// back-end. A body starts with the session's transport bound to that back-end's driver and a
// simulated module listening on the bus.
class XcpOverBackend : public BusFixture, public ::testing::WithParamInterface<CanBackendKind> {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        const CanBackendKind kind = GetParam();
        UseSetup(OnlyPresent(kind));
        CanBackendSettings settings;
        settings.activeCanHardware = 6;
        ChooseCanBackend(settings);
        // A failed assertion ends SetUp here, so no driver is bound for a back-end other than the
        // one under test.
        ASSERT_EQ(ActiveCanBackend(), kind);
        // Must follow the choice above: the binding takes its driver from the back-ends that are
        // ready by then.
        XcpBindBackendDriver(session.Transport(), settings.activeCanHardware);
        module = std::make_unique<SimXcpModule>(SimXcpConfig{.serial = 4321});
        // The module supplies both identifiers, so it has to exist first.
        address = CXcpCanAddress(module->CommandId(), module->AnswerId(), kXcpFlagExt, kXcpFlagExt);
    }
    void TearDown() override
    {
        // The module and the driver binding go before the base fixture tears down, so the session
        // holds no back-end handles by then.
        module.reset();
        session.BindDriver(kXcpTransportCan, kXcpDriverNone, XcpDriverHandles{});
        BusFixture::TearDown();
    }

    CXcpSession session;
    std::unique_ptr<SimXcpModule> module;
    CXcpCanAddress address;
};

// Adds nothing to the fixture. Its own suite name lets it be instantiated for the back-ends that
// carry XCP, apart from those that do not.
class XcpOverDriver : public XcpOverBackend {};

TEST_P(XcpOverDriver, SearchConnectIdentifyUnlockTransferAndChecksum)
{
    // Both identifiers start at 0 because the search has to find them. The return value 1 alone
    // proves little, since a search without a driver returns it too; the two lists are the real
    // check.
    CXcpCanAddress search(0, 0, kXcpFlagExt, kXcpFlagExt);
    std::vector<uint32_t> m2s, s2m;
    ASSERT_EQ(session.SearchSlaves(kXcpTransportCan, search, 1, m2s, s2m), 1);
    EXPECT_EQ(m2s, std::vector<uint32_t>{module->CommandId()});
    EXPECT_EQ(s2m, std::vector<uint32_t>{module->AnswerId()});

    // Connect fills this record and each later call up to Disconnect takes it, so the steps depend
    // on their order and an ASSERT stops at the first that fails.
    CXcpSlaveInfo s;
    ASSERT_EQ(session.Connect(kXcpTransportCan, address, s, 0), 1);
    XcpStandInBytes id;
    ASSERT_EQ(session.GetId(kXcpTransportCan, address, s, 0, id), 1);
    EXPECT_EQ(id.size(), 48u);
    ASSERT_EQ(session.SeedAndUnlock(kXcpTransportCan, address, s, 1, XcpSeedToKey), 1);

    // 30 bytes do not fit one 8-byte CAN frame, so the transfers need several. The pattern runs 0,
    // 7, 14 up to 29 * 7 = 203, all different, so a lost or swapped byte shows up.
    XcpStandInBytes data(30);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(session.Download(kXcpTransportCan, address, s, SimXcpModule::kCalPara, 0, 30, data.data()), 1);
    XcpStandInBytes back(30);
    ASSERT_EQ(session.Upload(kXcpTransportCan, address, s, SimXcpModule::kCalPara, 0, 30, back.data()), 1);
    EXPECT_EQ(back, data);
    uint32_t sum = 0;
    uint8_t type = 0;
    ASSERT_EQ(session.BuildChecksum(kXcpTransportCan, address, s, SimXcpModule::kCalPara, 0, 30, sum, type), 1);
    EXPECT_EQ(type, 8);
    // The expected sum is computed from the bytes sent, not from those read back, so it checks the
    // module's memory independently of Upload.
    EXPECT_EQ(sum, SimXcpModule::Crc16(data.data(), data.size()));
    EXPECT_EQ(session.Disconnect(kXcpTransportCan, address, s), 1);
}

TEST_P(XcpOverDriver, SilentModuleEndsAfterTheTimeOutsAndSaysSo)
{
    module->Faults().silent = true;
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(session.Ping(kXcpTransportCan, address), -1);
    EXPECT_EQ(session.State(), -4);
    // Ping returns -1 here just as Connect does without a driver; the last result tells them
    // apart, 1 for a silent module and -1 for no driver.
    EXPECT_EQ(session.LastResult(), 1);
    // The lower bound fails if the session gives up early, the upper one if it waits on beyond the
    // time-outs.
    EXPECT_GE(clock.NowMs() - start, 150u);
    EXPECT_LE(clock.NowMs() - start, 160u);
}

// Twin shares Kvaser's driver kind: each one's exchanges reach its own library only.
TEST_P(XcpOverDriver, ExchangesRunOnTheChosenBackEndsOwnCalls)
{
    ASSERT_TRUE(twin::g_BackendRegistered);
    // Cleared after SetUp, so that only the calls made by Connect count.
    twin::g_Library.calls = 0;
    CXcpSlaveInfo s;
    ASSERT_EQ(session.Connect(kXcpTransportCan, address, s, 0), 1);
    // Checks both directions: with Twin the count must be above 0, with another back-end it must
    // stay 0.
    EXPECT_EQ(twin::g_Library.calls > 0, GetParam() == twin::kKind) << twin::g_Library.calls;
}

INSTANTIATE_TEST_SUITE_P(Backends, XcpOverDriver, ::testing::ValuesIn(TableBackendsCarryingXcp()),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

class XcpOverBackendWithoutXcp : public XcpOverBackend {};

TEST_P(XcpOverBackendWithoutXcp, NoXcpDriverFailsEveryExchangeWithoutTraffic)
{
    CXcpSlaveInfo s;
    EXPECT_EQ(session.Connect(kXcpTransportCan, address, s, 0), -1);
    EXPECT_EQ(session.LastResult(), -1);
    // The module recorded no request, so the failure came before a frame reached it.
    EXPECT_TRUE(module->Requests().empty());
    CXcpCanAddress search(0, 0, kXcpFlagExt, kXcpFlagExt);
    std::vector<uint32_t> m2s, s2m;
    // Finding nobody counts as a completed search, hence 1 with empty lists rather than an error.
    EXPECT_EQ(session.SearchSlaves(kXcpTransportCan, search, 1, m2s, s2m), 1);
    EXPECT_TRUE(m2s.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, XcpOverBackendWithoutXcp, ::testing::ValuesIn(TableBackendsCarryingXcp(false)),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

} // namespace

namespace {

class XcpDriverChoice : public BusFixture {};

TEST_F(XcpDriverChoice, FollowsTheActiveHardwareSettingAndTheReadyBackEnds)
{
    UseSetup(AllPresent());
    CanBackendSettings settings;
    settings.activeCanHardware = 1;
    ChooseCanBackend(settings);
    ASSERT_TRUE(g_VectorCanReady && g_KvaserReady);
    // A preset that shows up in the comparison if the call leaves the kind unwritten.
    uint32_t kind = 99;
    XcpDriverHandles h = XcpBackendDriver(1, kind);
    EXPECT_EQ(kind, kXcpDriverVectorCan); // Vector CAN before Vector XL
    EXPECT_EQ(h.port, g_VectorCan.port);
    EXPECT_EQ(h.channelMask, g_VectorCan.channelMask);
    // The value passed in decides, not the setting chosen above: that one is still 1, yet 4 gives
    // Kvaser.
    h = XcpBackendDriver(4, kind);
    EXPECT_EQ(kind, kXcpDriverKvaser);
    EXPECT_EQ(h.kvaserHandle, g_Kvaser.handle);
    // The kind still holds Kvaser from the call before, so these values must actively write none.
    for (int32_t other : {0, 2, 3, 6}) {
        XcpBackendDriver(other, kind);
        EXPECT_EQ(kind, kXcpDriverNone) << other;
    }
}

// Kvaser and the suite's Twin share one driver kind: each hands over its own
// calls, and the transport's defaults stay the program's own back-end's.
TEST_F(XcpDriverChoice, BackEndsOfOneDriverKindEachBindTheirOwnCalls)
{
    ASSERT_TRUE(twin::g_BackendRegistered);
    UseSetup(AllPresent());
    CanBackendSettings settings;
    ChooseCanBackend(settings);
    ASSERT_TRUE(g_KvaserReady && twin::g_Ready);
    XcpDriverCalls kvaserOwn, twinOwn;
    CanBackendOf(CanBackendKind::Kvaser)->BindXcpCalls(kvaserOwn);
    twin::g_Backend.BindXcpCalls(twinOwn);
    // If both pointers were equal, the cases below could not tell which back-end had answered.
    ASSERT_NE(kvaserOwn.kvaser, twinOwn.kvaser);
    EXPECT_EQ(XcpDefaultDriverCalls().kvaser, kvaserOwn.kvaser);

    const struct {
        int32_t hardwareValue;
        IXcpKvaserCalls* calls;
        int32_t handle;
    } cases[] = {{4, kvaserOwn.kvaser, g_Kvaser.handle}, {twin::kHardwareValue, twinOwn.kvaser, twin::kHandle}};
    for (const auto& c : cases) {
        uint32_t kind = 0;
        XcpDriverCalls calls;
        // With the third argument the call also hands over the driver calls, which must belong to
        // the same back-end as the handle.
        const XcpDriverHandles h = XcpBackendDriver(c.hardwareValue, kind, &calls);
        EXPECT_EQ(kind, kXcpDriverKvaser) << c.hardwareValue;
        EXPECT_EQ(h.kvaserHandle, c.handle) << c.hardwareValue;
        EXPECT_EQ(calls.kvaser, c.calls) << c.hardwareValue;
        // The other kinds keep the program's calls.
        EXPECT_EQ(calls.vectorXl, XcpDefaultDriverCalls().vectorXl) << c.hardwareValue;
        EXPECT_EQ(calls.vectorCan, XcpDefaultDriverCalls().vectorCan) << c.hardwareValue;
    }
}

} // namespace
