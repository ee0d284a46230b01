/*
 * Pins down how the virtual bus carries frames between the ports and nodes of a channel. With no
 * delay set, a sent frame reaches the other participants before Send returns, so a node's answers
 * are already queued for the sender. Loss, delay and identifier filters then narrow what is heard
 * and when. Channels are reached through static calls, hence the reset before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "candrv/VirtualCanBus.h"
#include "platform/Clock.h"

using namespace candrv;

namespace {

// Answers every frame with identifier+1 and the same data, like a tiny slave.
class EchoNode : public IVirtualNode {
public:
    explicit EchoNode(VirtualCanBus& bus) : m_bus(bus) { bus.Attach(this); }
    // Detaching here keeps the bus from calling a node that is gone.
    ~EchoNode() override { m_bus.Detach(this); }
    void OnFrame(const VirtualFrame& f) override
    {
        // Only 0x100 is answered, with 0x101 and then 0x102, so an answer could not set off
        // another one.
        if (f.id == 0x100) {
            VirtualFrame a = f;
            a.id = 0x101;
            m_bus.Send(this, a);
            a.id = 0x102;
            m_bus.Send(this, a);
        }
    }

private:
    VirtualCanBus& m_bus;
};

VirtualFrame Frame(uint32_t id, uint8_t b0 = 0, bool ext = false)
{
    VirtualFrame f;
    f.id = id;
    f.extended = ext;
    f.dlc = 1;
    f.data[0] = b0;
    return f;
}

class VirtualBusTest : public ::testing::Test {
protected:
    void SetUp() override { VirtualCanBus::ResetAll(); }
    void TearDown() override { VirtualCanBus::ResetAll(); }
};

} // namespace

TEST_F(VirtualBusTest, AnswerIsQueuedInOrderBeforeSendReturns)
{
    VirtualPort master(0);
    EchoNode slave(VirtualCanBus::Channel(0));
    ASSERT_TRUE(master.Send(Frame(0x100, 7)));
    VirtualFrame f;
    ASSERT_TRUE(master.Receive(f));
    EXPECT_EQ(f.id, 0x101u);
    ASSERT_TRUE(master.Receive(f));
    EXPECT_EQ(f.id, 0x102u);
    EXPECT_EQ(f.data[0], 7);
    EXPECT_FALSE(master.Receive(f));
}

TEST_F(VirtualBusTest, SenderDoesNotHearItselfAndChannelsAreApart)
{
    VirtualPort a(0), b(0), other(1);
    // The largest 29-bit identifier, which needs the extended flag.
    a.Send(Frame(0x1FFFFFFF, 1, true));
    VirtualFrame f;
    EXPECT_FALSE(a.Receive(f));
    ASSERT_TRUE(b.Receive(f));
    EXPECT_TRUE(f.extended);
    EXPECT_EQ(f.id, 0x1FFFFFFFu);
    EXPECT_FALSE(other.Receive(f));
}

TEST_F(VirtualBusTest, RejectsMalformedFrames)
{
    VirtualPort a(0);
    VirtualFrame f = Frame(0x800);
    EXPECT_FALSE(a.Send(f)); // too wide for 11 bits
    f = Frame(0x10);
    // Classic CAN carries at most 8 data bytes.
    f.dlc = 9;
    EXPECT_FALSE(a.Send(f));
}

TEST_F(VirtualBusTest, LossAndDelayKnobs)
{
    platform::FakeClock clock;
    platform::ScopedClock scope(clock);
    VirtualPort a(0), b(0);
    auto& bus = VirtualCanBus::Channel(0);
    // Drops 0x55 only, so the first frame to arrive after the 20 ms is 0x56.
    bus.SetLossFilter([](const VirtualFrame& f) { return f.id == 0x55; });
    bus.SetDelayMs(20);
    a.Send(Frame(0x55));
    a.Send(Frame(0x56));
    VirtualFrame f;
    EXPECT_FALSE(b.Receive(f)); // not yet due
    clock.Advance(20);
    ASSERT_TRUE(b.Receive(f));
    EXPECT_EQ(f.id, 0x56u);
    EXPECT_FALSE(b.Receive(f));
}

namespace {

// Writes its name into a shared log for every frame it hears.
class LogNode : public IVirtualNode {
public:
    LogNode(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void OnFrame(const VirtualFrame& f) override
    {
        // Identifiers are logged in decimal: 0x10 becomes 16. The entry is written before the hook
        // runs, so it precedes whatever the hook changes on the bus.
        m_log.push_back(m_name + ":" + std::to_string(f.id));
        if (onFrame)
            onFrame(f);
    }
    std::function<void(const VirtualFrame&)> onFrame;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

} // namespace

TEST_F(VirtualBusTest, FilteredAndOpenNodesHearInAttachOrder)
{
    auto& bus = VirtualCanBus::Channel(0);
    std::vector<std::string> log;
    LogNode a("a", log), b("b", log), c("c", log), d("d", log), e("e", log);
    // A filter entry pairs an identifier with its extended flag, so a hears standard 0x10 but not
    // extended 0x10. Nodes attached without a list, b and e, hear all four frames.
    bus.Attach(&a, {{0x10, false}});
    bus.Attach(&b);
    bus.Attach(&c, {{0x10, false}, {0x10, true}, {0x10, false}});
    bus.Attach(&d, {{0x20, false}});
    bus.Attach(&e);
    VirtualPort sender(0);
    sender.Send(Frame(0x10));
    sender.Send(Frame(0x10, 0, true));
    sender.Send(Frame(0x20));
    sender.Send(Frame(0x30));
    // c listed 0x10 twice but hears it once; d hears only its own identifier.
    EXPECT_EQ(log, (std::vector<std::string>{"a:16", "b:16", "c:16", "e:16", "b:16", "c:16", "e:16", "b:32", "d:32",
                                             "e:32", "b:48", "e:48"}));
    // LogNode does not detach itself, and these locals die before TearDown resets the bus.
    for (IVirtualNode* n : std::initializer_list<IVirtualNode*>{&a, &b, &c, &d, &e})
        bus.Detach(n);
}

TEST_F(VirtualBusTest, NodesLeavingOrComingWhileAFrameIsDeliveredMissIt)
{
    auto& bus = VirtualCanBus::Channel(0);
    std::vector<std::string> log;
    LogNode first("first", log), gone("gone", log), late("late", log), again("again", log);
    bus.Attach(&first, {{0x10, false}});
    bus.Attach(&again);
    bus.Attach(&gone, {{0x10, false}});
    // Runs in the middle of the first delivery: gone is still waiting for its turn, late is new,
    // and again gives up its old place.
    first.onFrame = [&](const VirtualFrame&) {
        bus.Detach(&gone);
        bus.Attach(&late, {{0x10, false}});
        bus.Attach(&again); // attached anew: now behind late, and not for this frame
        first.onFrame = nullptr;
    };
    VirtualPort sender(0);
    sender.Send(Frame(0x10));
    EXPECT_EQ(log, (std::vector<std::string>{"first:16"}));
    log.clear();
    // For this second frame again follows late, because it was re-attached after it.
    sender.Send(Frame(0x10));
    EXPECT_EQ(log, (std::vector<std::string>{"first:16", "late:16", "again:16"}));
    // gone is left out, as the hook has already detached it.
    for (IVirtualNode* n : std::initializer_list<IVirtualNode*>{&first, &late, &again})
        bus.Detach(n);
}
