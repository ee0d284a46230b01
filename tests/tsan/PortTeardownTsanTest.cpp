// A driver port is closed on one thread while another thread's send is
// delivering on the same virtual bus (a receive thread ending while the
// user interface talks to a module). Built with -fsanitize=thread, a port
// torn down while still reachable from the bus fails this test.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "candrv/DriverEvent.h"
#include "candrv/DriverPort.h"
#include "candrv/VirtualCanBus.h"

using namespace candrv;

TEST(PortTeardownTsan, PortClosedWhileAnotherThreadSends)
{
    VirtualCanBus::ResetAll();
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    std::thread sender([&] {
        VirtualPort master(0);
        VirtualFrame f;
        f.id = 0x123;
        f.dlc = 8;
        while (!done)
            master.Send(f);
    });
    for (int i = 0; i < 2000; ++i) {
        auto port = std::make_unique<DriverPort>(0);
        port->SetAccept([&accepted](const VirtualFrame&) {
            ++accepted;
            return true;
        });
        port->SetEvent(CreateNotifyEvent());
        port->SetActive(true);
        std::this_thread::yield();
        port->SetActive(i % 2 == 0);
        port.reset();
    }
    // Under heavy load the sender may not have run while any of those ports
    // listened: one last port waits for its frame, so the count below does not
    // depend on how the threads were scheduled.
    {
        DriverPort last(0);
        last.SetAccept([&accepted](const VirtualFrame&) {
            ++accepted;
            return true;
        });
        last.SetEvent(CreateNotifyEvent());
        last.SetActive(true);
        while (accepted.load() == 0)
            std::this_thread::yield();
    }
    done = true;
    sender.join();
    VirtualCanBus::ResetAll();
    EXPECT_GT(accepted.load(), 0);
}
