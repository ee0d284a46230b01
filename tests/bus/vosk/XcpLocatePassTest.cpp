// Finding second-family modules in one pass over the set-up (the open's
// connect and the check): modules absent from the bus are reported absent
// without asking again the slaves that finding earlier modules already asked,
// and a module that is found is asked exactly what it was asked before.
#include "VoskFixture.h"

namespace {

using sim::SimXcpModule;

// Every command frame a slave received, without the slave search's broadcast.
std::vector<std::vector<uint8_t>> Commands(const SimXcpModule& s)
{
    std::vector<std::vector<uint8_t>> commands;
    for (const auto& r : s.Requests()) {
        if (!r.empty() && r[0] != 0xF2)
            commands.push_back(r);
    }
    return commands;
}

class XcpLocatePass : public VoskFixture {
protected:
    // The open's connect and one check over records of these serial numbers
    // (the bus holds 6101 and 6102); the commands each slave received.
    std::vector<std::vector<std::vector<uint8_t>>> OpenAndCheck(const std::vector<uint32_t>& records)
    {
        sims.clear();
        NewConfiguration();
        AddSim(6101, "Quvena4", kAnalogProduct);
        AddSim(6102, "Quvena4", kAnalogProduct);
        for (uint32_t serial : records)
            AddXcpRecord(serial, "Quvena4", kAnalogProduct);
        bus->BeginLocatePass(); // as the open does
        bus->ConnectAllXcp(0);
        bus->CheckAllModules(0);
        bus->EndLocatePass();
        for (int i = 0; i < config->GetModuleCount(); ++i) {
            const bool present = Record(i).GetSerialNumber() < 7000;
            EXPECT_EQ(Record(i).IsFoundOnBus(), present ? 1 : 0) << Record(i).GetSerialNumber();
            if (!present) {
                EXPECT_EQ(Record(i).GetStatusState(), -2) << Record(i).GetSerialNumber();
            }
        }
        return {Commands(*sims[0].module), Commands(*sims[1].module)};
    }
};

TEST_F(XcpLocatePass, AbsentModulesAskNoSlaveTwice)
{
    struct Case {
        std::vector<uint32_t> plain;
        std::vector<uint32_t> withAbsent;
    };
    const Case cases[] = {
        // Absent modules behind the found ones: every slave is known by then.
        {{6101, 6102}, {6101, 6102, 7001, 7002, 7003}},
        // The first absent module asks each slave once; the others nothing more.
        {{7001, 6101, 6102}, {7001, 6101, 7002, 6102, 7003, 7004}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withAbsent.size());
        const auto plain = OpenAndCheck(c.plain);
        const auto withAbsent = OpenAndCheck(c.withAbsent);
        ASSERT_FALSE(plain[0].empty());
        EXPECT_EQ(withAbsent, plain);
    }
}

// The open's connect marks what it found: the check right after it searches no more.
TEST_F(XcpLocatePass, TheCheckAfterTheOpenSearchesNoMore)
{
    AddSim(6101, "Quvena4", kAnalogProduct);
    AddSim(6102, "Quvena4", kAnalogProduct);
    AddXcpRecord(6101, "Quvena4", kAnalogProduct);
    AddXcpRecord(6102, "Quvena4", kAnalogProduct);
    const auto searches = [this] {
        size_t n = 0;
        for (const auto& r : sims[0].module->Requests())
            n += !r.empty() && r[0] == 0xF2;
        return n;
    };
    ASSERT_EQ(bus->ConnectAllXcp(0), 1);
    const size_t afterConnect = searches();
    ASSERT_GT(afterConnect, 0u);
    bus->CheckAllModules(0);
    EXPECT_EQ(searches(), afterConnect);
    EXPECT_EQ(Record(0).IsFoundOnBus(), 1);
    EXPECT_EQ(Record(1).IsFoundOnBus(), 1);
}

// Outside a pass every search asks every slave, as finding one module alone always did.
TEST_F(XcpLocatePass, OutsideAPassEachModuleAsksAgain)
{
    AddSim(6101, "Quvena4", kAnalogProduct);
    const int absent = AddXcpRecord(7001, "Quvena4", kAnalogProduct);
    EXPECT_EQ(access->LocateModule(absent), -1);
    const size_t once = Commands(*sims[0].module).size();
    ASSERT_GT(once, 0u);
    EXPECT_EQ(access->LocateModule(absent), -1);
    EXPECT_GT(Commands(*sims[0].module).size(), once);
}

} // namespace
