// What "Suchen" does to the records it knows: a second-family record is in
// sync after a search exactly where the module check keeps it, a record whose
// module is unplugged costs its family's one CONNECT time-out and is marked
// as the check marks it, each family's search judges only its own records,
// and a record the search cannot ask is no failure.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bus/CcpMaster.h"
#include "bus/garble/XcpGarbleFixture.h"
#include "common/CancellingProgress.h"

namespace {

using garble::XcpGarble;

constexpr uint32_t kSerial = garble::kSerial;

class SearchRecords : public XcpGarble {
protected:
    void SetUp() override
    {
        XcpGarble::SetUp();
        g_GlobalSettings.ccpSearchEnabled = 0;
    }
    int RecordOf(uint32_t serial, int32_t protocol = kProtocolXcp) const
    {
        for (int i = 0; i < config->GetModuleCount(); ++i) {
            const CModule* m = config->GetModule(i);
            if (static_cast<uint32_t>(m->GetSerialNumber()) == serial && m->GetProtocolType() == protocol)
                return i;
        }
        return -1;
    }
    // A first-family record (no module behind it unless a test adds one).
    int AddCcpRecord(int32_t serial)
    {
        uint8_t ident[48] = {};
        std::memcpy(ident + 32, "Quvena4", 7);
        config->AddModule(
            std::make_unique<CModule>(ident, sizeof ident, serial, 0, kProtocolCcp, kTransportCan, nullptr, nullptr),
            false);
        const int index = config->GetModuleCount() - 1;
        Record(index).SetFoundOnBus(1); // as an earlier check left it
        Record(index).SetInSync(1);
        return index;
    }
    // Fake time one search takes.
    uint64_t SearchMs()
    {
        const uint64_t before = clock.NowMs();
        bus->SearchModules();
        return clock.NowMs() - before;
    }
    // CONNECT requests on the wire: second family to `xcpId`, first family to `station`.
    struct Connects {
        std::map<uint32_t, int> xcp;
        std::map<uint16_t, int> ccp;
    };
    static void CountConnects(Connects& c)
    {
        candrv::VirtualCanBus::Channel(0).SetGarbleFilter([&c](candrv::VirtualFrame& f) {
            if (f.extended && f.dlc >= 2 && f.data[0] == 0xFF && f.data[1] == 0x00 && f.id != 0)
                ++c.xcp[f.id];
            if (!f.extended && f.id == g_GlobalSettings.croId && f.data[0] == CCP_CONNECT)
                ++c.ccp[static_cast<uint16_t>(f.data[2] | (f.data[3] << 8))];
            return false;
        });
    }
};

struct ChangeCase {
    const char* name;
    std::function<void(sim::SimXcpModule&)> change;
    int inSync; // what the module check says of the record afterwards
};

class SearchAgreesWithCheck : public SearchRecords, public ::testing::WithParamInterface<ChangeCase> {};

// The module taken by a search, then changed as another tool would change
// it: the next search leaves the record in sync exactly where the module
// check does.
TEST_P(SearchAgreesWithCheck, InSyncAfterASearchIsWhatTheCheckSays)
{
    sim::SimXcpModule& s = AddModule();
    bus->SearchModules();
    const int index = RecordOf(kSerial);
    ASSERT_GE(index, 0);
    ASSERT_EQ(Differences(index, s), "");
    GetParam().change(s);

    Record(index).SetInSync(1);
    bus->SearchModules();
    EXPECT_EQ(Record(index).IsInSync(), GetParam().inSync) << "search";
    EXPECT_EQ(Record(index).IsFoundOnBus(), 1);

    Record(index).SetInSync(1);
    bus->CheckAllModules(0);
    EXPECT_EQ(Record(index).IsInSync(), GetParam().inSync) << "module check";
}

void SetParams(sim::SimXcpModule& s, uint32_t channel, const std::function<void(DUDChannelParams&)>& edit)
{
    DUDChannelParams p;
    s.Read(XcpGarble::ParamsAt(channel), p.bytes, DUDChannelParams::kSize);
    edit(p);
    s.Write(XcpGarble::ParamsAt(channel), p.bytes, DUDChannelParams::kSize);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SearchAgreesWithCheck,
    ::testing::Values(
        ChangeCase{"Nothing", [](sim::SimXcpModule&) {}, 1},
        ChangeCase{"FilterOfChannel0",
                   [](sim::SimXcpModule& s) { SetParams(s, 0, [](DUDChannelParams& p) { p.SetFilter(9); }); }, 0},
        ChangeCase{"TimeoutOfLastChannel",
                   [](sim::SimXcpModule& s) { SetParams(s, 3, [](DUDChannelParams& p) { p.SetTimeout(77); }); }, 0},
        ChangeCase{"UserName", [](sim::SimXcpModule& s) { XcpGarble::SetUserName(s, "Anders"); }, 0},
        ChangeCase{"ChannelRecord",
                   [](sim::SimXcpModule& s) {
                       const uint8_t b = 0x5A;
                       s.Write(sim::SimXcpModule::kChannels + 76 + 30, &b, 1);
                   },
                   0},
        // Compared by neither: the check covers header, channel table and
        // channel parameters.
        ChangeCase{"LedIntensity",
                   [](sim::SimXcpModule& s) {
                       const uint8_t led = garble::kLed + 1;
                       s.Write(sim::SimXcpModule::kUserPara + CVoskAnalogModule::kLedOffset, &led, 1);
                   },
                   1},
        ChangeCase{"FilterTable",
                   [](sim::SimXcpModule& s) {
                       const uint8_t percent = 99;
                       s.Write(sim::SimXcpModule::kFilterPara, &percent, 1);
                   },
                   1}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Unplugged modules of both families: each record costs its family's one
// CONNECT time-out (first family: the CONNECT after the station's own, with
// TIME_OUT; second family: one CONNECT with T1), no repeats, and ends as
// the module check leaves it: not on the bus, status -2.
TEST_F(SearchRecords, AnUnpluggedModuleCostsOneConnectTimeOut)
{
    g_GlobalSettings.ccpSearchEnabled = 1;
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 10;
    const uint64_t empty = SearchMs();

    NewConfiguration();
    const int ccp3 = AddCcpRecord(3);
    const int ccp7 = AddCcpRecord(7);
    const int xcpA = AddXcpRecord(6001, "Quvena4", kAnalogProduct);
    const int xcpB = AddXcpRecord(6002, "Quvena4", kAnalogProduct);
    for (int i : {xcpA, xcpB}) {
        Record(i).SetFoundOnBus(1);
        Record(i).SetInSync(1);
    }
    Connects connects;
    CountConnects(connects);
    prompts.Clear();
    const uint64_t withRecords = SearchMs();
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);

    const uint64_t timeOut = static_cast<uint64_t>(g_GlobalSettings.timeOut);
    const uint64_t t1 = 50;
    EXPECT_EQ(withRecords - empty, 2 * timeOut + 2 * t1);
    EXPECT_EQ(connects.ccp[3], 2);
    EXPECT_EQ(connects.ccp[7], 2);
    EXPECT_EQ(connects.ccp[5], 1);
    EXPECT_EQ(connects.xcp[0x0C000000u + 6001], 1);
    EXPECT_EQ(connects.xcp[0x0C000000u + 6002], 1);
    for (int i : {ccp3, ccp7, xcpA, xcpB}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Record(i).IsFoundOnBus(), 0);
        EXPECT_EQ(Record(i).GetStatusState(), -2);
    }
    EXPECT_EQ(Record(xcpA).IsInSync(), 0);
    EXPECT_EQ(Record(xcpB).IsInSync(), 0);
    // Nothing answered: no module is named.
    EXPECT_EQ(AllText().find("fehlgeschlagen"), std::string::npos) << AllText();
}

// A search cancelled while it takes the second family's modules one by one:
// the records it did not ask yet keep what the last check left, and the
// message says how far it came.
TEST_F(SearchRecords, ACancelLeavesTheRecordsNotAskedYet)
{
    AddModule("Quvena4", kSerial);
    const int xcpA = AddXcpRecord(6001, "Quvena4", kAnalogProduct);
    const int xcpB = AddXcpRecord(6002, "Quvena4", kAnalogProduct);
    for (int i : {xcpA, xcpB}) {
        Record(i).SetFoundOnBus(1);
        Record(i).SetInSync(1);
        Record(i).SetStatusState(0);
    }
    prompts.Clear();
    {
        CancellingProgress progress("XCP-Module werden aufgenommen", 1);
        bus->SearchModules();
    }
    EXPECT_GE(RecordOf(kSerial), 0); // heard first, taken before the cancel
    for (int i : {xcpA, xcpB}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Record(i).IsFoundOnBus(), 1);
        EXPECT_EQ(Record(i).IsInSync(), 1);
        EXPECT_EQ(Record(i).GetStatusState(), 0);
    }
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Die Suche wurde abgebrochen.\n\nXCP: 1 von 3 Modulen abgefragt, die \xFC"
                                       "brigen nicht.\n\nBis dahin 1 neues Modul gefunden.");
}

// A second-family module whose serial number lies in the first family's
// range: the first-family search does not ask its station twice, and
// leaves its record as the second family's search left it.
TEST_F(SearchRecords, TheFirstFamilyLeavesSecondFamilyRecordsAlone)
{
    g_GlobalSettings.ccpSearchEnabled = 1;
    g_GlobalSettings.searchModulStartId = 1;
    g_GlobalSettings.searchModulEndId = 8;
    AddModule("Quvena4", 5);
    bus->SearchModules();
    const int index = RecordOf(5);
    ASSERT_GE(index, 0);
    ASSERT_EQ(Record(index).IsInSync(), 1);

    Connects connects;
    CountConnects(connects);
    bus->SearchModules();
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    EXPECT_EQ(connects.ccp[5], 1);
    EXPECT_EQ(Record(index).IsFoundOnBus(), 1);
    EXPECT_EQ(Record(index).IsInSync(), 1);
    EXPECT_EQ(Record(index).GetProtocolType(), kProtocolXcp);
}

// A record with no identifiers of its own (none in the file: 0xFFFFFFFF)
// cannot be asked at them: its module is found by the slave search or is
// not there, and neither is a failed read.
TEST_F(SearchRecords, ARecordWithoutIdentifiersIsNoFailure)
{
    for (const bool plugged : {false, true}) {
        SCOPED_TRACE(plugged);
        NewConfiguration();
        sims.clear();
        if (plugged)
            AddSim(kSerial, "Quvena4", kAnalogProduct);
        const int index = AddXcpRecord(kSerial, "Quvena4", kAnalogProduct);
        Record(index).GetXcpAddress()->masterToSlaveId = 0xFFFFFFFFu;
        Record(index).GetXcpAddress()->slaveToMasterId = 0xFFFFFFFFu;
        prompts.Clear();
        bus->SearchModules();
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_EQ(AllText().find("fehlgeschlagen"), std::string::npos) << AllText();
        EXPECT_NE(AllText().find("Keine neuen Module gefunden"), std::string::npos) << AllText();
        EXPECT_EQ(config->GetModuleCount(), 1);
        EXPECT_EQ(Record(index).IsFoundOnBus(), plugged ? 1 : 0);
        if (plugged) {
            EXPECT_EQ(Record(index).GetXcpAddress()->masterToSlaveId, 0x0C000000u + kSerial);
        }
    }
}

} // namespace
