// A second-family "Lesen" under faults on the wire: every answer of a read
// lost, cut or with one byte changed. What a read takes is checked against the
// module's own checksums (BUILD_CHECKSUM over the memory read) and read once
// more on a mismatch; a read that reports success holds what the module holds,
// any other leaves the record and its parameters as they were and says so.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bus/garble/XcpGarbleFixture.h"

using sim::SimXcpModule;

namespace {

using garble::kRecords;
using garble::XcpGarble;
using testutil::RecordImage;
using testutil::WireFault;
using testutil::WireFaultInjector;

// ---------------------------------------------------------------- every answer of a read

// The sweep runs in slices (the answers whose number leaves this remainder by
// kXcpGarbleSweepSlices), so that ctest spreads it over the cores.
constexpr int kXcpGarbleSweepSlices = 8;

class XcpGarbleSweep : public XcpGarble, public ::testing::WithParamInterface<int> {};

TEST_P(XcpGarbleSweep, ASuccessfulReadHoldsWhatTheModuleHolds)
{
    const int slice = GetParam();
    SimXcpModule& s = AddModule();
    WireFaultInjector wire([&s](const candrv::VirtualFrame& f) { return f.extended && f.id == s.AnswerId(); });
    int index = AddDifferingRecord();
    wire.Disarm();
    ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    const int clean = wire.Seen();
    ASSERT_EQ(Differences(index, s), "");
    ASSERT_GT(clean, 100);

    NewConfiguration();
    index = AddDifferingRecord();
    int cases = 0, unharmed = 0, reread = 0, failed = 0;
    for (const WireFault& fault : testutil::EveryFault(clean, false)) {
        if (fault.answer % kXcpGarbleSweepSlices != slice)
            continue;
        const RecordImage before(Record(index), index);
        const std::vector<uint8_t> objectBefore = ObjectBytes(index);
        wire.Arm(fault);
        prompts.Clear();
        const int result = bus->ReadModuleConfiguration(index, 0);
        const bool hit = wire.Applied();
        const int seen = wire.Seen();
        wire.Disarm();
        if (!hit)
            continue;
        ++cases;
        SCOPED_TRACE(fault.Name());
        if (result == 1 || result == 0) {
            EXPECT_EQ(Differences(index, s), "") << "result " << result;
            ++(seen > clean ? reread : unharmed);
            NewConfiguration();
            index = AddDifferingRecord();
            continue;
        }
        ++failed;
        EXPECT_TRUE(RecordImage(Record(index), index) == before) << "result " << result;
        EXPECT_EQ(ObjectBytes(index), objectBefore) << "result " << result;
        EXPECT_FALSE(prompts.Boxes().empty()) << "result " << result;
    }
    std::printf("Quvena4, slice %d: %d answers, %d faults: %d unharmed, %d read again and right, %d failed with a "
                "message\n",
                slice, clean, cases, unharmed, reread, failed);
    EXPECT_GT(reread, 0);
}

INSTANTIATE_TEST_SUITE_P(Slices, XcpGarbleSweep, ::testing::Range(0, kXcpGarbleSweepSlices));

// ---------------------------------------------------------------- a module that changes while read

// The module's user name, a byte of channel 1's record and channel 0's filter
// parameter change together before answer k of a "Lesen": a read that
// reports success holds one state of the module, never a mix of the two; a
// failed one leaves the record as it was.
TEST_F(XcpGarble, AModuleThatChangesWhileReadIsTakenInOneOfItsStates)
{
    SimXcpModule& s = AddModule();
    SetState(s, false);
    testutil::WireChangeAt change([&s](const candrv::VirtualFrame& f) { return f.extended && f.id == s.AnswerId(); },
                                  [&s] { SetState(s, true); });
    int index = AddDifferingRecord();
    change.Arm(0);
    ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    const int clean = change.Seen();
    int runs = 0, oldState = 0, newState = 0, failed = 0;
    for (int k : testutil::ChangePoints(clean, 5)) {
        NewConfiguration();
        index = AddDifferingRecord();
        SetState(s, false);
        const RecordImage before(Record(index), index);
        prompts.Clear();
        change.Arm(k);
        const int result = bus->ReadModuleConfiguration(index, 0);
        ++runs;
        SCOPED_TRACE("change before answer " + std::to_string(k));
        if (result != 1) {
            EXPECT_TRUE(RecordImage(Record(index), index) == before) << "result " << result;
            ++failed;
            continue;
        }
        const bool old = Record(index).Header().GetUserName() != "Nachher";
        SetState(s, !old);
        EXPECT_EQ(Differences(index, s), "") << (old ? "old" : "new") << " user name";
        SetState(s, true);
        ++(old ? oldState : newState);
    }
    std::printf("Quvena4 \"Lesen\", module changing before answer k of %d: %d runs: %d taken old, %d taken new, %d "
                "failed\n",
                clean, runs, oldState, newState, failed);
}

// ---------------------------------------------------------------- single faults

// Changes the byte at `address` in the UPLOAD answers that carry it, `times`
// times (-1: always), after leaving it alone `skip` times.
void XcpGarbleUploadOf(SimXcpModule& s, uint32_t address, int times, int skip = 0)
{
    const uint8_t mask = 0x01;
    auto lastUpload = std::make_shared<uint8_t>(0);
    auto left = std::make_shared<int>(times);
    auto skipped = std::make_shared<int>(skip);
    SimXcpModule* module = &s;
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter([=](candrv::VirtualFrame& f) {
        if (f.extended && f.id == module->CommandId())
            *lastUpload = f.data[0] == 0xF5 ? f.data[1] : 0;
        if (!f.extended || f.id != module->AnswerId() || *lastUpload == 0 || *left == 0 || f.data[0] != 0xFF)
            return false;
        const uint32_t from = module->Mta() - *lastUpload;
        if (address >= from && address < from + *lastUpload) {
            if (*skipped > 0) {
                --*skipped;
                return false;
            }
            f.data[1 + (address - from)] ^= mask;
            --*left;
        }
        return false;
    });
}

struct SingleFault {
    const char* name;
    uint32_t address;
};

class GarbledOnce : public XcpGarble, public ::testing::WithParamInterface<SingleFault> {};

// One garbled UPLOAD answer in what the read takes: read once more, taken right.
TEST_P(GarbledOnce, IsReadAgainAndTakenRight)
{
    SimXcpModule& s = AddModule();
    const int index = AddDifferingRecord();
    XcpGarbleUploadOf(s, GetParam().address, 1);
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    EXPECT_EQ(Differences(index, s), "");
    EXPECT_TRUE(prompts.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Reads, GarbledOnce,
                         ::testing::Values(SingleFault{"Table", SimXcpModule::kChannels + 100},
                                           SingleFault{"UserName", SimXcpModule::kHeader + 20},
                                           SingleFault{"ProductNumber", SimXcpModule::kHeader + 96},
                                           SingleFault{"ChannelParameters",
                                                       SimXcpModule::kUserPara + CVoskAnalogModule::kParamsOffset + 4},
                                           SingleFault{"Led", SimXcpModule::kUserPara + CVoskAnalogModule::kLedOffset},
                                           SingleFault{"Filters", SimXcpModule::kFilterPara + 41}),
                         [](const auto& info) { return std::string(info.param.name); });

// Garbled every time it is read: the read fails, says so, and puts back what
// it took (the filter table, which the read may otherwise do without, comes
// after the parameter object took the rest).
class GarbledAlways : public XcpGarble, public ::testing::WithParamInterface<SingleFault> {};

TEST_P(GarbledAlways, FailsTheReadAndTakesNothing)
{
    SimXcpModule& s = AddModule();
    const int index = AddDifferingRecord();
    const RecordImage before(Record(index), index);
    const std::vector<uint8_t> objectBefore = ObjectBytes(index);
    XcpGarbleUploadOf(s, GetParam().address, -1);
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), kBusImageCorrupt);
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    EXPECT_TRUE(RecordImage(Record(index), index) == before);
    EXPECT_EQ(ObjectBytes(index), objectBefore);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Die gelesenen Daten passen nicht zur Pr\xFC"
                                       "fsumme des Moduls. Lesen von Modul fehlgeschlagen! Modulseriennummer: 6301");
}

INSTANTIATE_TEST_SUITE_P(Reads, GarbledAlways,
                         ::testing::Values(SingleFault{"Table", SimXcpModule::kChannels + 100},
                                           SingleFault{"Filters", SimXcpModule::kFilterPara + 41}),
                         [](const auto& info) { return std::string(info.param.name); });

// The identification garbled once, into a designation that names a kind
// ("Quvena4IT"): the second read decides, no new module type.
TEST_F(XcpGarble, AGarbledIdentificationOnceIsNoNewType)
{
    SimXcpModule& s = AddModule("Quvena4HT");
    const int index = AddDifferingRecord("Quvena4HT");
    // The first identification answers come while the module is located:
    // the second time the byte passes is garbled.
    XcpGarbleUploadOf(s, SimXcpModule::kIdentification + 32 + 7, 1, 1);
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    EXPECT_EQ(Record(index).GetDesignation(), "Quvena4HT");
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(XcpGarble, ADesignationOfNoKindFailsTheReadAndNamesIt)
{
    SimXcpModule& s = AddModule("Quwena4");
    (void)s;
    const int index = AddDifferingRecord();
    const RecordImage before(Record(index), index);
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), kBusUnknownKind);
    EXPECT_TRUE(RecordImage(Record(index), index) == before);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Das Modul mit Seriennummer 6301 meldet den Typ \"Quwena4\", den das Programm "
                                       "nicht kennt. Lesen von Modul fehlgeschlagen, nichts wurde \xFC"
                                       "bernommen.");
}

// A read the bus search makes leaves naming the module to the search (one
// message at its end): what a "Lesen" says in a message of its own shows
// none there, and the record stays as it was either way.
struct SearchReadFault {
    const char* name;
    const char* designation;
    bool foreign; // another module answers at the record's address
    int result;
};

class SearchRead : public XcpGarble, public ::testing::WithParamInterface<SearchReadFault> {};

TEST_P(SearchRead, LeavesTheMessageToTheSearch)
{
    SimXcpModule& s = AddModule(GetParam().designation);
    const int index = AddDifferingRecord();
    if (GetParam().foreign) {
        // Found and read at its address, where another module answers since.
        ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
        s.WriteU16(SimXcpModule::kHeader + 8, static_cast<uint16_t>(garble::kSerial + 1));
    }
    const RecordImage before(Record(index), index);
    CScanFailures search;
    EXPECT_EQ(bus->ReadFoundModule(index, search), GetParam().result);
    EXPECT_TRUE(RecordImage(Record(index), index) == before);
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
    EXPECT_TRUE(search.Empty()) << search.Text(); // named by the search, which knows how it found the module

    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), GetParam().result);
    EXPECT_TRUE(RecordImage(Record(index), index) == before);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("Seriennummer 6301"), std::string::npos) << prompts.Boxes()[0].text;
}

INSTANTIATE_TEST_SUITE_P(Faults, SearchRead,
                         ::testing::Values(SearchReadFault{"DesignationOfNoKind", "Quwena4", false, kBusUnknownKind},
                                           SearchReadFault{"AnotherModuleAtTheAddress", "Quvena4", true,
                                                           kBusForeignModule}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XcpGarble, ARealTypeChangeStillGoesThrough)
{
    SimXcpModule& s = AddModule("Quvena4HT");
    const int index = AddDifferingRecord();
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), 0);
    EXPECT_EQ(Record(index).GetDesignation(), "Quvena4HT");
    uint8_t table[kRecords * 76] = {};
    s.Read(SimXcpModule::kChannels, table, sizeof table);
    EXPECT_EQ(std::memcmp(Record(index).ChannelTable().RecordData(), table, sizeof table), 0);
}

} // namespace

// ---------------------------------------------------------------- control data

namespace {

constexpr uint32_t kControlHeaderAt = 0x96000;
constexpr uint32_t kChannelControlAt = 0x96100;

class XcpControlData : public XcpGarble {
protected:
    // A module whose control data lies at its own place, bytes of its own.
    void PlaceControlData(sim::SimXcpModule& s, uint8_t seed)
    {
        s.WriteU32(sim::SimXcpModule::kHeader + 58, kControlHeaderAt);
        s.WriteU32(sim::SimXcpModule::kHeader + 62, kChannelControlAt);
        for (uint32_t i = 0; i < 10; ++i) {
            const uint8_t v = static_cast<uint8_t>(seed + i);
            s.Write(kControlHeaderAt + i, &v, 1);
        }
        for (uint32_t i = 0; i < 8 * kRecords; ++i) {
            const uint8_t v = static_cast<uint8_t>(seed * 3 + i * 7);
            s.Write(kChannelControlAt + i, &v, 1);
        }
    }
    static bool Downloads(const sim::SimXcpModule& s)
    {
        for (const std::vector<uint8_t>& r : s.Requests()) {
            if (!r.empty() && (r[0] == 0xF0 || r[0] == 0xEF))
                return true;
        }
        return false;
    }
    // The SET_MTA requests' addresses.
    static std::vector<uint32_t> MtaAddresses(const sim::SimXcpModule& s)
    {
        std::vector<uint32_t> a;
        for (const std::vector<uint8_t>& r : s.Requests()) {
            if (r.size() >= 8 && r[0] == 0xF6)
                a.push_back(static_cast<uint32_t>(r[4] | (r[5] << 8) | (r[6] << 16) | (r[7] << 24)));
        }
        return a;
    }
};

// One changed byte: the buffers keep what they held, and writing them back
// (which would store that byte with a fresh, valid checksum) is refused.
TEST_F(XcpControlData, AGarbledReadChangesNoBufferAndCannotBeWrittenBack)
{
    sim::SimXcpModule& s = AddModule();
    PlaceControlData(s, 0x40);
    const int index = AddDifferingRecord();
    std::memset(g_ChannelControlData, 0x5A, sizeof g_ChannelControlData);
    XcpGarbleUploadOf(s, kChannelControlAt + 3, 1);
    EXPECT_EQ(bus->ReadControlData(index, 0, 0), -1);
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    EXPECT_EQ(g_ChannelControlData[3], 0x5A);
    EXPECT_EQ(g_ControlDataValid, 0);
    s.ClearRequests();
    prompts.Clear();
    EXPECT_NE(bus->WriteControlData(index, 0, 0), 1);
    EXPECT_FALSE(Downloads(s));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Die Controldaten wurden nicht zum Modul mit Seriennummer 6301 geschrieben: sie "
                                       "stammen nicht aus einem vollst\xE4ndigen Lesen dieses Moduls.");
}

TEST_F(XcpControlData, DataReadFromOneModuleIsNotWrittenToAnother)
{
    sim::SimXcpModule& a = AddModule("Quvena4", 6301);
    sim::SimXcpModule& b = AddModule("Quvena4", 6302);
    PlaceControlData(a, 0x40);
    PlaceControlData(b, 0x10);
    const int ia = AddXcpRecord(6301, "Quvena4", kAnalogProduct);
    const int ib = AddXcpRecord(6302, "Quvena4", kAnalogProduct);
    ASSERT_EQ(bus->ReadControlData(ia, 0, 0), 1);
    EXPECT_EQ(g_ControlHeader[0], 0x40);
    b.ClearRequests();
    EXPECT_NE(bus->WriteControlData(ib, 0, 0), 1);
    EXPECT_FALSE(Downloads(b));
    EXPECT_EQ(b.ReadU32(kControlHeaderAt) & 0xFF, 0x10u);
    // Back to the module it came from, it goes.
    g_ChannelControlData[0] = 0x99;
    ASSERT_EQ(bus->WriteControlData(ia, 0, 0), 1);
    uint8_t first = 0;
    a.Read(kChannelControlAt, &first, 1);
    EXPECT_EQ(first, 0x99);
    // No more channels than were read.
    EXPECT_NE(bus->WriteControlData(ia, 1, 0), 1);
}

TEST_F(XcpControlData, AModuleWithoutControlDataIsNotReadAtAddressZero)
{
    sim::SimXcpModule& s = AddModule();
    const int index = AddDifferingRecord();
    ASSERT_EQ(access->EnsureConnected(index), 1);
    s.ClearRequests();
    EXPECT_EQ(bus->ReadControlData(index, 0, 0), -1);
    for (uint32_t address : MtaAddresses(s))
        EXPECT_NE(address, 0u);
    EXPECT_EQ(g_ControlDataValid, 0);
}

} // namespace
