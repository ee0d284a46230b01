// First-family modules share one CRO identifier: the bus hands a command only
// to the modules it can concern, and what answers, in which order, stays as if
// every module heard every frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BusFixture.h"
#include "SimCcpModule.h"

using namespace candrv;

namespace {

constexpr uint8_t kConnect = 0x01, kUpload = 0x04, kTest = 0x05, kDisconnect = 0x07;

// Counts what reaches it, then handles it as every simulated module does.
class CountingModule : public sim::SimCcpModule {
public:
    using SimCcpModule::SimCcpModule;
    void OnFrame(const VirtualFrame& frame) override
    {
        ++heard;
        SimCcpModule::OnFrame(frame);
    }
    int heard = 0;
};

class SimCcpRoutingTest : public BusFixture {
protected:
    // A module at `station` that answers on its own DTO identifier, so that
    // the answers show who sent them.
    CountingModule& Add(uint16_t station, uint32_t dtoId)
    {
        sim::SimCcpConfig c;
        c.station = station;
        c.dtoId = dtoId;
        modules.push_back(std::make_unique<CountingModule>(c));
        return *modules.back();
    }
    // Sends a command and gives the identifiers of the answers, in bus order.
    std::vector<uint32_t> Command(uint8_t code, uint16_t word, uint8_t size = 0)
    {
        VirtualFrame f;
        f.id = sim::SimCcpConfig{}.croId;
        f.dlc = 8;
        f.data[0] = code;
        f.data[1] = counter++;
        f.data[2] = code == kUpload ? size : static_cast<uint8_t>(word);
        f.data[3] = static_cast<uint8_t>(word >> 8);
        f.data[4] = static_cast<uint8_t>(word); // DISCONNECT names the station here
        f.data[5] = static_cast<uint8_t>(word >> 8);
        master->Send(f);
        std::vector<uint32_t> ids;
        for (const VirtualFrame& a : Drain(*master))
            ids.push_back(a.id);
        return ids;
    }
    void SetUp() override
    {
        BusFixture::SetUp();
        master = std::make_unique<VirtualPort>(0);
    }
    void TearDown() override
    {
        master.reset();
        modules.clear();
        BusFixture::TearDown();
    }

    std::unique_ptr<VirtualPort> master;
    std::vector<std::unique_ptr<CountingModule>> modules;
    uint8_t counter = 0;
};

} // namespace

TEST_F(SimCcpRoutingTest, ACommandReachesOnlyTheModulesItConcerns)
{
    CountingModule& a = Add(10, 0x701);
    CountingModule& b = Add(11, 0x702);
    CountingModule& c = Add(12, 0x703);
    EXPECT_EQ(Command(kConnect, 11), std::vector<uint32_t>{0x702});
    EXPECT_EQ(Command(kUpload, 0, 4), std::vector<uint32_t>{0x702});
    EXPECT_EQ(Command(kTest, 12), std::vector<uint32_t>{0x703});
    EXPECT_EQ(Command(kUpload, 0, 4), std::vector<uint32_t>{0x702});
    // b in session heard the CONNECT and both UPLOADs; c only its TEST; a nothing.
    EXPECT_EQ(a.heard, 0);
    EXPECT_EQ(b.heard, 3);
    EXPECT_EQ(c.heard, 1);
    // Every module still counts every command on the identifier since it joined.
    for (CountingModule* m : {&a, &b, &c}) {
        EXPECT_EQ(m->CommandCount(kConnect), 1);
        EXPECT_EQ(m->CommandCount(kUpload), 2);
        EXPECT_EQ(m->CommandCount(kTest), 1);
    }
    EXPECT_EQ(Add(13, 0x704).CommandCount(kUpload), 0);
}

TEST_F(SimCcpRoutingTest, AnotherStationsConnectEndsTheSession)
{
    CountingModule& a = Add(10, 0x701);
    Add(11, 0x702);
    EXPECT_EQ(Command(kConnect, 10), std::vector<uint32_t>{0x701});
    EXPECT_TRUE(a.Connected());
    EXPECT_EQ(Command(kConnect, 99), std::vector<uint32_t>{});
    EXPECT_FALSE(a.Connected());
    EXPECT_EQ(Command(kUpload, 0, 4), std::vector<uint32_t>{});
    // DISCONNECT ends it too, by the station or by SLAVE_ADDR.
    EXPECT_EQ(Command(kConnect, 11), std::vector<uint32_t>{0x702});
    EXPECT_EQ(Command(kDisconnect, sim::SimCcpConfig{}.slaveAddr), std::vector<uint32_t>{0x702});
    EXPECT_EQ(Command(kUpload, 0, 4), std::vector<uint32_t>{});
}

TEST_F(SimCcpRoutingTest, ModulesAtOneStationAnswerInTheOrderTheyJoined)
{
    Add(20, 0x703);
    Add(21, 0x700);
    Add(20, 0x701);
    EXPECT_EQ(Command(kConnect, 20), (std::vector<uint32_t>{0x703, 0x701}));
    EXPECT_EQ(Command(kUpload, 0, 2), (std::vector<uint32_t>{0x703, 0x701}));
    modules.front().reset();
    EXPECT_EQ(Command(kUpload, 0, 2), std::vector<uint32_t>{0x701});
}

TEST_F(SimCcpRoutingTest, AModuleAnswersAtItsNewStationOrSerialWord)
{
    CountingModule& a = Add(30, 0x701);
    a.SetStation(31);
    EXPECT_EQ(Command(kConnect, 30), std::vector<uint32_t>{});
    EXPECT_EQ(Command(kConnect, 31), std::vector<uint32_t>{0x701});

    // Following its serial word, it answers wherever the header's word points.
    sim::SimCcpConfig c;
    c.station = 40;
    c.dtoId = 0x702;
    c.followSerialWord = true;
    modules.push_back(std::make_unique<CountingModule>(c));
    CountingModule& b = *modules.back();
    b.Memory().Write16(b.Config().headerAddress + 8, 44);
    EXPECT_EQ(Command(kTest, 44), std::vector<uint32_t>{0x702});
    EXPECT_EQ(Command(kConnect, 40), std::vector<uint32_t>{0x702});
}

TEST_F(SimCcpRoutingTest, ModulesLeftOnTheBusByAResetStayDeaf)
{
    Add(50, 0x701);
    VirtualCanBus::ResetAll();
    master = std::make_unique<VirtualPort>(0);
    EXPECT_EQ(Command(kConnect, 50), std::vector<uint32_t>{});
    Add(50, 0x702);
    EXPECT_EQ(Command(kConnect, 50), std::vector<uint32_t>{0x702});
}
