// A second-family "Lesen" under faults on the wire: every answer of a read
// lost, cut or with one byte changed. What a read takes is checked against the
// module's own checksums (BUILD_CHECKSUM over the memory read) and read once
// more on a mismatch; a read that reports success holds what the module holds,
// any other leaves the record and its parameters as they were and says so.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bus/vosk/VoskFixture.h"
#include "common/RecordImage.h"
#include "common/WireFaults.h"

using sim::SimXcpModule;

namespace {

using testutil::RecordImage;
using testutil::WireFault;
using testutil::WireFaultInjector;

constexpr uint32_t kSerial = 6301;
constexpr uint32_t kRecords = 4;
constexpr uint8_t kLed = 77;
constexpr uint16_t kStatus = 0x0201;

class XcpGarble : public VoskFixture {
protected:
    // An analog module that holds its own bytes in every field a read takes.
    SimXcpModule& AddModule(const std::string& designation = "Quvena4")
    {
        SimXcpModule& s = AddSim(kSerial, designation, kAnalogProduct);
        s.WriteU16(SimXcpModule::kHeader, 1250); // a version that keeps a status word
        for (uint32_t i = 10; i < CModuleHeader::kSize; ++i) {
            const uint8_t v = static_cast<uint8_t>(i * 3 + 1);
            s.Write(SimXcpModule::kHeader + i, &v, 1);
        }
        s.WriteU16(SimXcpModule::kHeader + 254, kStatus);
        for (uint32_t n = 0; n < kRecords; ++n) {
            DUDChannelParams p;
            p.SetHighWaterMark(static_cast<int32_t>(1000 + n));
            p.SetTimeout(static_cast<uint16_t>(2000 + n));
            p.SetPredivider(static_cast<uint8_t>(2 + n));
            p.SetFilter(static_cast<uint16_t>(3 + n));
            s.Write(ParamsAt(n), p.bytes, DUDChannelParams::kSize);
        }
        s.Write(SimXcpModule::kUserPara + CVoskAnalogModule::kLedOffset, &kLed, 1);
        for (uint32_t i = 0; i < static_cast<uint32_t>(kFilterRecords) * FilterRecord::kSize; ++i) {
            const uint8_t v = static_cast<uint8_t>(i * 11 + 5);
            s.Write(SimXcpModule::kFilterPara + i, &v, 1);
        }
        return s;
    }
    static uint32_t ParamsAt(uint32_t n)
    {
        return SimXcpModule::kUserPara + CVoskAnalogModule::kParamsOffset + n * DUDChannelParams::kSize;
    }
    // A record of the module that differs from it everywhere.
    int AddDifferingRecord(const std::string& designation = "Quvena4")
    {
        const int index = AddXcpRecord(kSerial, designation, kAnalogProduct);
        CModule& m = Record(index);
        m.Header().SetUserName("Vorher");
        m.Header().SetSerialWord(static_cast<uint16_t>(kSerial));
        for (int n = 0; n < 4; ++n)
            m.ChannelTable().Channel(n).SetName("alt" + std::to_string(n));
        m.SetInSync(1);
        return index;
    }
    CVoskAnalogModule& Object(int index) { return dynamic_cast<CVoskAnalogModule&>(*List().GetAt(index)); }

    // What differs between the record (with its parameter object) and the module.
    std::string Differences(int index, SimXcpModule& s)
    {
        const CModule& m = Record(index);
        std::string d;
        if (m.GetDesignation() != s.Config().designation)
            d += " designation " + m.GetDesignation();
        uint8_t bytes[kRecords * 76] = {};
        s.Read(SimXcpModule::kHeader, bytes, CModuleHeader::kSize);
        if (std::memcmp(m.Header().Data(), bytes, CModuleHeader::kSize) != 0)
            d += " header";
        s.Read(SimXcpModule::kChannels, bytes, sizeof bytes);
        if (std::memcmp(m.ChannelTable().RecordData(), bytes, sizeof bytes) != 0)
            d += " table";
        if (static_cast<uint32_t>(m.GetProductNumber()) != s.ReadU32(SimXcpModule::kHeader + 94))
            d += " product " + std::to_string(m.GetProductNumber());
        if (m.GetStatusWord() != static_cast<int16_t>(s.ReadU16(SimXcpModule::kHeader + 254)))
            d += " status";
        CVoskAnalogModule& object = Object(index);
        for (uint32_t n = 0; n < kRecords; ++n) {
            s.Read(ParamsAt(n), bytes, DUDChannelParams::kSize);
            if (std::memcmp(object.ChannelParams()[n].bytes, bytes, DUDChannelParams::kSize) != 0)
                d += " params " + std::to_string(n);
        }
        s.Read(SimXcpModule::kUserPara + CVoskAnalogModule::kLedOffset, bytes, 1);
        if (object.Current().ledIntensity != bytes[0])
            d += " led";
        s.Read(SimXcpModule::kFabPara, bytes, TFabParams::kSize);
        if (std::memcmp(object.Current().fab.bytes, bytes, TFabParams::kSize) != 0)
            d += " fab";
        for (uint32_t f = 0; f < static_cast<uint32_t>(kFilterRecords); ++f) {
            s.Read(SimXcpModule::kFilterPara + f * FilterRecord::kSize, bytes, FilterRecord::kTransferred);
            if (std::memcmp(object.Filters()[f].bytes, bytes, FilterRecord::kTransferred) != 0)
                d += " filter " + std::to_string(f);
        }
        if (m.IsFoundOnBus() != 1 || m.IsInSync() != 1)
            d += " flags";
        return d;
    }
    // The filter table and fab parameters are no part of RecordImage.
    std::vector<uint8_t> ObjectBytes(int index)
    {
        CVoskAnalogModule& object = Object(index);
        std::vector<uint8_t> b(object.Current().fab.bytes, object.Current().fab.bytes + TFabParams::kSize);
        for (const FilterRecord& f : object.Filters())
            b.insert(b.end(), f.bytes, f.bytes + FilterRecord::kSize);
        return b;
    }
};

// ---------------------------------------------------------------- every answer of a read

// The sweep runs in slices (the answers whose number leaves this remainder by
// kSweepSlices), so that ctest spreads it over the cores.
constexpr int kSweepSlices = 8;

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
        if (fault.answer % kSweepSlices != slice)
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

INSTANTIATE_TEST_SUITE_P(Slices, XcpGarbleSweep, ::testing::Range(0, kSweepSlices));

// ---------------------------------------------------------------- single faults

// Changes the byte at `address` in the UPLOAD answers that carry it, `times`
// times (-1: always), after leaving it alone `skip` times.
void GarbleUploadOf(SimXcpModule& s, uint32_t address, int times, int skip = 0)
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
    GarbleUploadOf(s, GetParam().address, 1);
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
    GarbleUploadOf(s, GetParam().address, -1);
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
    GarbleUploadOf(s, SimXcpModule::kIdentification + 32 + 7, 1, 1);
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
