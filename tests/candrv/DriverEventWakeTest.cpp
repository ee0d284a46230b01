// The notification event on the real clock blocks instead of polling: what
// ends a wait early must still end it. A lost wake shows as a wait that runs
// into its (long) time-out and reports it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "candrv/DriverEventWake.h"
#include "candrv/DriverPort.h"
#include "candrv/VirtualCanBus.h"

using namespace candrv;

namespace {

constexpr uint32_t kLongMs = 20000;

class DriverEventWakeTest : public ::testing::Test {
protected:
    void SetUp() override { VirtualCanBus::ResetAll(); }
    void TearDown() override { VirtualCanBus::ResetAll(); }
};

TEST_F(DriverEventWakeTest, ASignalFromAnotherThreadEndsTheWait)
{
    EventHandle event = CreateNotifyEvent();
    // Many rounds: a wake between the waiter's look and its wait must not get lost.
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> waiting{false};
        std::thread signaller([&] {
            while (!waiting)
                std::this_thread::yield();
            SignalEvent(*event);
        });
        waiting = true;
        EXPECT_EQ(WaitForEvent(event, kLongMs), kWaitSignalled) << "round " << round;
        signaller.join();
    }
    EXPECT_EQ(WaitForEvent(event, 0), kWaitTimeout); // auto-reset
}

TEST_F(DriverEventWakeTest, AFrameFromAnotherThreadEndsTheWaitOnThePort)
{
    DriverPort port(0);
    port.SetActive(true);
    port.SetEvent(CreateNotifyEvent());
    VirtualPort peer(0);
    std::thread sender([&] {
        VirtualFrame f;
        f.id = 0x123;
        f.dlc = 1;
        peer.Send(f);
    });
    EXPECT_EQ(WaitForEvent(port.Event(), kLongMs), kWaitSignalled);
    sender.join();
    VirtualFrame got;
    EXPECT_TRUE(port.Receive(got));
    EXPECT_EQ(got.id, 0x123u);
}

TEST_F(DriverEventWakeTest, AFrameQueuedForLaterIsFoundWhenItFallsDue)
{
    DriverPort port(0);
    port.SetActive(true);
    port.SetEvent(CreateNotifyEvent());
    VirtualCanBus::Channel(0).SetDelayMs(30);
    VirtualPort peer(0);
    VirtualFrame f;
    f.id = 0x124;
    f.dlc = 1;
    peer.Send(f);
    // The queueing signalled the event, before the frame fell due. The next
    // wait gets no signal: it must look again when the frame falls due.
    EXPECT_EQ(WaitForEvent(port.Event(), 0), kWaitSignalled);
    VirtualFrame got;
    EXPECT_EQ(WaitForEvent(port.Event(), kLongMs), kWaitSignalled);
    EXPECT_TRUE(port.Receive(got));
}

} // namespace
