#include <gtest/gtest.h>

#include <dlfcn.h>

#include "candrv/CanlibApi.h"
#include "candrv/DriverEvent.h"
#include "candrv/KvaserCanlib.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/TestPaths.h"
#include "platform/Clock.h"

using namespace candrv;

namespace {

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VirtualCanBus::ResetAll();
        StandInSetup s;
        s.kvaser.present = true;
        s.kvaserChannels = 2;
        s.canlibDir = BinPath();
        SetStandInSetup(s);
    }
    void TearDown() override
    {
        if (library)
            CloseCanlibLibrary(library);
        ResetStandIns();
        VirtualCanBus::ResetAll();
    }
    // Binds the stand-in library as the back-end does, by path and name.
    CanlibApi Bind()
    {
        library = OpenCanlibLibrary(CanlibLibraryPath());
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_NE(library, nullptr);
        CanlibApi api;
// Expanded once per entry of the list: name picks both the CanlibApi field and the exported
// symbol, while result and params form the pointer type. args is not needed here.
#define BIND(result, name, params, args) api.name = reinterpret_cast<result(*) params>(CanlibSymbol(library, #name));
        MORVALINK_CANLIB_ENTRIES(BIND)
#undef BIND
        return api;
    }
    static VirtualFrame Frame(uint32_t id, uint8_t b0)
    {
        VirtualFrame f;
        f.id = id;
        f.dlc = 1;
        f.data[0] = b0;
        return f;
    }

    platform::FakeClock clock{5000};
    platform::ScopedClock scoped{clock};
    void* library = nullptr;
};

} // namespace

TEST_F(StandInTest, NotifyEventWaitsInPlatformTimeAndResets)
{
    EventHandle event = CreateNotifyEvent();
    EXPECT_EQ(WaitForEvent(event, 30), kWaitTimeout);
    EXPECT_EQ(clock.NowMs(), 5030u);
    event->Signal();
    EXPECT_EQ(WaitForEvent(event, 30), kWaitSignalled);
    EXPECT_EQ(clock.NowMs(), 5030u);
    EXPECT_EQ(WaitForEvent(event, 0), kWaitTimeout); // auto-reset
    bool level = true;
    // The single pulse is already used up, so only the level predicate can end the next wait. It
    // reads level by reference.
    event->SetLevel([&level] { return level; });
    EXPECT_EQ(WaitForEvent(event, 10), kWaitSignalled);
    EXPECT_EQ(WaitForEvent(nullptr, 10), kWaitFailed);
}

TEST_F(StandInTest, CanlibReadsByIdentifierAndTimesOutInPlatformTime)
{
    const CanlibApi api = Bind();
    for (int i = 0; i < kCanlibEntryCount; ++i)
        EXPECT_NE(CanlibSymbol(library, kCanlibEntryNames[i]), nullptr) << kCanlibEntryNames[i];
    api.canInitializeLibrary();
    // Two channels are set up, numbered from 0, so 2 is the first that does not exist.
    EXPECT_EQ(api.canOpenChannel(2, 8), canERR_NOTFOUND);
    const int32_t h = api.canOpenChannel(0, 8);
    ASSERT_EQ(h, 1);
    ASSERT_EQ(api.canBusOn(h), canOK);
    VirtualPort peer(0);
    peer.Send(Frame(0x100, 1));
    peer.Send(Frame(0x7E1, 2));
    peer.Send(Frame(0x100, 3));

    uint8_t data[8] = {};
    uint32_t dlc = 0, flags = 0, time = 0;
    ASSERT_EQ(api.canReadSpecific(h, 0x7E1, data, &dlc, &flags, &time), canOK); // others stay queued
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(flags, canMSG_STD);
    // The reads so far found their frame and left the clock at 5000; only this 40 ms wait moves
    // it.
    EXPECT_EQ(api.canReadSyncSpecific(h, 0x7E1, 40), canERR_TIMEOUT);
    EXPECT_EQ(clock.NowMs(), 5040u);
    // The oldest 0x100 frame heads the queue, so skipping to the match drops nothing and the frame
    // with data 3 is left for canReadWait.
    ASSERT_EQ(api.canReadSpecificSkip(h, 0x100, data, &dlc, &flags, &time), canOK);
    EXPECT_EQ(data[0], 1);
    int32_t id = 0;
    ASSERT_EQ(api.canReadWait(h, &id, data, &dlc, &flags, &time, 10), canOK);
    EXPECT_EQ(data[0], 3);
    EXPECT_EQ(api.canRead(h, &id, data, &dlc, &flags, &time), canERR_NOMSG);
    EXPECT_EQ(api.canReadWait(h, &id, data, &dlc, &flags, &time, 25), canERR_TIMEOUT);

    peer.Send(Frame(0x200, 4));
    EXPECT_EQ(api.canIoCtl(h, canIOCTL_FLUSH_RX_BUFFER, nullptr, 0), canOK);
    EXPECT_EQ(api.canReadSync(h, 0), canERR_TIMEOUT);
    ASSERT_EQ(api.canBusOff(h), canOK);
    EXPECT_EQ(api.canWrite(h, 0x10, data, 1, 0), canERR_NOTINITIALIZED); // off the bus
    EXPECT_EQ(api.canClose(h), canOK);
    EXPECT_EQ(api.canClose(h), canERR_INVHANDLE);
    char text[64];
    EXPECT_EQ(api.canGetErrorText(canERR_TIMEOUT, text, sizeof text), canOK);
    EXPECT_STREQ(text, "Timeout occurred");
}

TEST_F(StandInTest, LateFrameIsNotReceivableBeforeItsTime)
{
    VirtualPort a(0), b(0);
    VirtualFrame late = Frame(0x7E1, 9);
    late.extraDelayMs = 100;
    a.Send(late);
    VirtualFrame f;
    EXPECT_FALSE(b.Receive(f));
    EXPECT_FALSE(b.HasReady());
    // Moves the clock from 5000 to 5100, exactly when the frame falls due.
    clock.Advance(100);
    ASSERT_TRUE(b.Receive(f));
    EXPECT_EQ(f.data[0], 9);
}
