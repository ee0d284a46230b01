// A first-family "Lesen" under faults on the wire: every answer of a read lost,
// cut or with one byte changed. A read that reports success holds what the
// module holds; any other leaves the record as it was and says so. A garbled
// identification is no new module type, and a status word that cannot be
// read fails the read.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "bus/garble/CcpGarbleFixture.h"

namespace {

using garble::CcpGarble;
using garble::kCro;
using garble::kDto;
using testutil::RecordImage;
using testutil::WireFault;
using testutil::WireFaultInjector;

// ---------------------------------------------------------------- every answer of a read

struct GarbleCase {
    const char* designation;
    uint16_t version;
};

// The sweep runs in slices (the answers whose number leaves this remainder by
// kSweepSlices), so that ctest spreads it over the cores.
constexpr int kSweepSlices = 2;

class EveryAnswer : public CcpGarble, public ::testing::WithParamInterface<std::tuple<GarbleCase, int>> {};

TEST_P(EveryAnswer, ASuccessfulReadHoldsWhatTheModuleHolds)
{
    const GarbleCase& c = std::get<0>(GetParam());
    const int slice = std::get<1>(GetParam());
    Sim& s = AddModule(c.designation, c.version);
    WireFaultInjector wire = Answers();
    int clean = 0;
    {
        const int copy = AddDifferingRecord(c.designation);
        wire.Disarm();
        ASSERT_EQ(bus->ReadModuleConfiguration(copy, 0), 1);
        clean = wire.Seen();
        ASSERT_EQ(Differences(Record(copy), s), "");
        config->RemoveModule(copy);
    }
    ASSERT_GT(clean, 100);

    const int index = AddDifferingRecord(c.designation);
    const CModule original(Record(index));
    const RecordImage before(Record(index), index);
    int cases = 0, unharmed = 0, reread = 0, failed = 0;
    for (const WireFault& fault : testutil::EveryFault(clean)) {
        if (fault.answer % kSweepSlices != slice)
            continue;
        wire.Arm(fault);
        prompts.Clear();
        const int result = bus->ReadModuleConfiguration(index, 0);
        const bool hit = wire.Applied();
        const int seen = wire.Seen();
        wire.Disarm();
        s.Mem().Write8(s.H() + 2, 0); // a flag the lost answer left raised
        s.Mem().Write8(s.H() + 3, 0);
        if (!hit)
            continue;
        ++cases;
        SCOPED_TRACE(fault.Name());
        if (result == 1 || result == 0) {
            EXPECT_EQ(Differences(Record(index), s), "") << "result " << result;
            ++(seen > clean ? reread : unharmed);
            Record(index).RestoreAfterFailedRead(original);
            continue;
        }
        ++failed;
        EXPECT_TRUE(RecordImage(Record(index), index) == before) << "result " << result;
        EXPECT_FALSE(prompts.Boxes().empty()) << "result " << result;
    }
    std::printf("%s, slice %d: %d answers, %d faults: %d unharmed, %d read again and right, %d failed with a message\n",
                c.designation, slice, clean, cases, unharmed, reread, failed);
    EXPECT_GT(reread, 0);
}

INSTANTIATE_TEST_SUITE_P(Reads, EveryAnswer,
                         ::testing::Combine(::testing::Values(GarbleCase{"Quvena4HT", 1150},
                                                              GarbleCase{"Quvena8", 1300}),
                                            ::testing::Range(0, kSweepSlices)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).designation) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------- identification

// Changes the byte at `address` in the UPLOAD answers that carry it, `times` times.
void GarbleUploadOf(SimSlot& s, uint32_t address, int times, uint8_t mask = 0x01)
{
    auto lastUpload = std::make_shared<uint8_t>(0);
    auto left = std::make_shared<int>(times);
    sim::SimCcpModule* module = s.module.get();
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter([=](candrv::VirtualFrame& f) {
        if (f.id == kCro)
            *lastUpload = f.data[0] == 0x04 ? f.data[2] : 0;
        if (f.id != kDto || *lastUpload == 0 || *left == 0)
            return false;
        const uint32_t from = module->Mta() - *lastUpload;
        if (address >= from && address < from + *lastUpload) {
            f.data[3 + (address - from)] ^= mask;
            --*left;
        }
        return false;
    });
}

constexpr uint32_t kTypeAt = 0x00FE0000 + 32; // the identification's type text

TEST_F(CcpGarble, AGarbledIdentificationOnceIsReadAgainAndNoNewType)
{
    Sim& s = AddModule("Quvena4HT", 100);
    const int index = AddDifferingRecord("Quvena4HT");
    // 'H' (0x48) becomes 'I': "Quvena4IT" names the analog kind too.
    GarbleUploadOf(s, kTypeAt + 7, 1);
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    EXPECT_EQ(Record(index).GetDesignation(), "Quvena4HT");
    EXPECT_EQ(Differences(Record(index), s), "");
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(CcpGarble, ADesignationOfNoKindFailsTheReadAndNamesIt)
{
    // 'v' (0x76) becomes 'w' in every read: the module reports "Quwena4HT".
    Sim& s = AddModule("Quvena4HT", 100);
    const int index = AddDifferingRecord("Quvena4HT");
    const RecordImage before(Record(index), index);
    GarbleUploadOf(s, kTypeAt + 2, -1);
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), kBusUnknownKind);
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    EXPECT_TRUE(RecordImage(Record(index), index) == before);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Das Modul mit Seriennummer 42 meldet den Typ \"Quwena4HT\", den das Programm "
                                       "nicht kennt. Lesen von Modul fehlgeschlagen, nichts wurde \xFC"
                                       "bernommen.");
}

// The same read made for a bus search leaves naming the module to the
// search's end message.
TEST_F(CcpGarble, ASearchsReadOfADesignationOfNoKindLeavesTheMessageToTheSearch)
{
    Sim& s = AddModule("Quvena4HT", 100);
    const int index = AddDifferingRecord("Quvena4HT");
    const RecordImage before(Record(index), index);
    GarbleUploadOf(s, kTypeAt + 2, -1);
    CScanFailures search;
    EXPECT_EQ(bus->ReadFoundModule(index, search), kBusUnknownKind);
    candrv::VirtualCanBus::Channel(0).SetGarbleFilter(nullptr);
    EXPECT_TRUE(RecordImage(Record(index), index) == before);
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
    EXPECT_TRUE(search.Empty()) << search.Text();
}

TEST_F(CcpGarble, ARealTypeChangeStillGoesThrough)
{
    Sim& s = AddModule("Quvena8", 100);
    const int index = AddDifferingRecord("Quvena4HT");
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), 0);
    EXPECT_EQ(Record(index).GetDesignation(), "Quvena8");
    EXPECT_EQ(Differences(Record(index), s), "");
}

// ---------------------------------------------------------------- status word

TEST_F(CcpGarble, AStatusWordThatCannotBeReadFailsTheRead)
{
    Sim& s = AddModule("Quvena4HT", 1150);
    const int index = AddDifferingRecord("Quvena4HT");
    const RecordImage before(Record(index), index);
    const uint32_t status = s.H() + 254;
    s.module->SetCommandHandler(0x04, [status](sim::SimCcpModule& m, const uint8_t* cro, uint8_t* a) {
        if (m.Mta() == status) {
            a[1] = 0x33; // No Access
            return true;
        }
        m.Memory().Read(m.Mta(), &a[3], cro[2]);
        m.SetMta(m.Mta() + cro[2]);
        return true;
    });
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), kBusStatusFailed);
    EXPECT_TRUE(RecordImage(Record(index), index) == before);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Der Status des Moduls konnte nicht gelesen werden. Lesen von Modul "
                                       "fehlgeschlagen! Modulseriennummer: 42");
}

} // namespace
