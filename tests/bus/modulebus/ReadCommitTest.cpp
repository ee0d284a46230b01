// What a first-family read takes over: every record the module holds, and
// only what the module holds. A read that fails at any answer, or whose image
// disagrees with the module's own checksum, leaves the record as it was.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ModuleBusFixture.h"
#include "bus/CcpModuleJobs.h"
#include "common/ModuleKindCases.h"
#include "common/RecordImage.h"
#include "model/GridCodeTables.h"
#include "model/ModuleKinds.h"
#include "model/VoskModule.h"

namespace {

constexpr uint32_t kDto = 0x7E1;
constexpr uint32_t kTable = 32 * 76;

using testutil::RecordImage;

class ReadCommit : public ModuleBusFixture {
protected:
    // A record that differs from the module in every record byte it carries.
    int AddDifferingRecord(uint16_t station, const std::string& designation)
    {
        const int index = AddRecord(station, designation);
        CModule& m = Record(index);
        m.Header().SetUserName("Vorher");
        for (uint32_t i = 0; i < kTable; ++i)
            m.ChannelTable().RecordData()[i] = static_cast<uint8_t>(i * 7 + 3);
        m.SetFoundOnBus(1);
        m.SetInSync(1);
        return index;
    }
    // Distinct bytes in every record of the module's table.
    static void FillModuleTable(Sim& s, int records)
    {
        for (uint32_t i = 0; i < static_cast<uint32_t>(records) * 76; ++i)
            s.Mem().Write8(s.K() + i, static_cast<uint8_t>(i * 13 + 1));
        s.memory->StoreImageCrcs();
    }
    static bool TableMatchesModule(const CModule& m, Sim& s, int records)
    {
        const uint32_t bytes = static_cast<uint32_t>(records) * 76;
        return std::memcmp(m.ChannelTable().RecordData(), s.Mem().Bytes(s.K(), bytes).data(), bytes) == 0;
    }
};

// ---------------------------------------------------------------- mixed module

class MixedRecords : public ReadCommit, public ::testing::WithParamInterface<const char*> {};

TEST_P(MixedRecords, CountersTravelInRecordsFiveToEightOnEveryPath)
{
    const std::string designation = GetParam();
    ASSERT_EQ(KindBusRecords(designation), 8);
    Sim& s = AddSim(52, designation);
    const int index = AddRecord(52, designation);
    CModule& m = Record(index);
    for (int n = 4; n < 8; ++n)
        m.ChannelTable().Channel(n).SetName("Zaehler" + std::to_string(n));

    // "Schreiben": the counters reach the module.
    ASSERT_EQ(bus->WriteModuleConfiguration(index, 0), 1);
    EXPECT_TRUE(TableMatchesModule(m, s, 8));
    EXPECT_EQ(m.IsInSync(), 1);

    // The check sees a counter record that differs.
    s.Mem().Write8(s.K() + 6 * 76 + 1, 'X');
    bus->CheckAllModules(0);
    EXPECT_EQ(m.IsInSync(), 0);

    // "Lesen" brings the counters back.
    m.ChannelTable().Channel(6).SetName("anders");
    ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    EXPECT_TRUE(TableMatchesModule(m, s, 8));
    EXPECT_EQ(m.ChannelTable().Channel(6).GetName(), "ZXehler6");
    EXPECT_EQ(m.IsInSync(), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, MixedRecords,
                         ::testing::Values("MixQuv4Wmb4", "MixQuv4Wmb4HP", "MixQuv4Wmb4HT", "MixQuv4Wmb4-16p"));

TEST_F(ReadCommit, ScanReadsTheMixedModulesEightRecords)
{
    g_GlobalSettings.searchModulStartId = 52;
    g_GlobalSettings.searchModulEndId = 52;
    g_GlobalSettings.ccpSearchEnabled = 1;
    Sim& s = AddSim(52, "MixQuv4Wmb4");
    FillModuleTable(s, 8);
    CScanFailures failures;
    ASSERT_EQ(bus->Ccp().ScanBus(failures), 1);
    EXPECT_TRUE(failures.Empty()) << failures.Text();
    ASSERT_EQ(config->GetModuleCount(), 1);
    EXPECT_TRUE(TableMatchesModule(Record(0), s, 8));
}

// ---------------------------------------------------------------- a failed read changes nothing

// A plain first-family module, and an analog one whose read ends with its
// extended channel parameters.
struct LossCase {
    const char* designation;
    uint16_t version;
    int records;
};

class LostAnswers : public ReadCommit, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LostAnswers, LeaveTheRecordOrTakeTheWholeImage)
{
    const LossCase& c = GetParam();
    Sim& s = AddSim(42, c.designation, 48, c.version);
    s.memory->SetExtendedParameters(0x00FC0000, 8);
    for (uint32_t i = 0; i < 8u * static_cast<uint32_t>(c.records); ++i)
        s.Mem().Write8(0x00FC0000 + i, static_cast<uint8_t>(i + 5));
    FillModuleTable(s, c.records);
    const int index = AddDifferingRecord(42, c.designation);
    const RecordImage before(Record(index), index);

    // Answers of a clean read, counted on a copy of the record.
    int answers = 0;
    candrv::VirtualCanBus::Channel(0).SetLossFilter([&answers](const candrv::VirtualFrame& f) {
        answers += f.id == kDto;
        return false;
    });
    {
        const int copy = AddDifferingRecord(42, c.designation);
        ASSERT_EQ(bus->ReadModuleConfiguration(copy, 0), 1);
        EXPECT_EQ(Record(copy).IsCcpAnalogPlain(), c.version > 1199);
        config->RemoveModule(copy);
    }
    ASSERT_GT(answers, 20);

    const CModule original(Record(index));
    int failures = 0;
    for (int k = 1; k <= answers; ++k) {
        SCOPED_TRACE("answer " + std::to_string(k));
        int seen = 0;
        candrv::VirtualCanBus::Channel(0).SetLossFilter(
            [&seen, k](const candrv::VirtualFrame& f) { return f.id == kDto && ++seen == k; });
        prompts.Clear();
        const int result = bus->ReadModuleConfiguration(index, 0);
        candrv::VirtualCanBus::Channel(0).SetLossFilter(nullptr);
        s.Mem().Write8(s.H() + 2, 0); // a read flag the lost answer left raised
        s.Mem().Write8(s.H() + 3, 0);
        if (result == 1) {
            // Only a lost answer the job repeats (the session's end) may pass.
            EXPECT_TRUE(TableMatchesModule(Record(index), s, c.records));
            Record(index).RestoreAfterFailedRead(original);
            continue;
        }
        ++failures;
        EXPECT_TRUE(RecordImage(Record(index), index) == before) << "result " << result;
        EXPECT_FALSE(prompts.Boxes().empty());
    }
    EXPECT_GT(failures, answers / 2);
}

INSTANTIATE_TEST_SUITE_P(Reads, LostAnswers,
                         ::testing::Values(LossCase{"Quvena4HT", 100, 4}, LossCase{"Quvena8", 1300, 8}),
                         [](const auto& info) { return std::string(info.param.designation); });

// ---------------------------------------------------------------- only what the module holds

// UPLOAD answers carry one flipped bit in the piece at `offset` of the table,
// `times` times.
void FlipTableUpload(SimSlot& s, uint32_t offset, int times)
{
    const uint32_t at = s.K() + offset;
    auto left = std::make_shared<int>(times);
    s.module->SetCommandHandler(0x04, [at, left](sim::SimCcpModule& m, const uint8_t* cro, uint8_t* a) {
        const uint32_t from = m.Mta();
        m.Memory().Read(from, &a[3], cro[2]);
        if (at >= from && at < from + cro[2] && *left != 0) {
            --*left;
            a[3 + (at - from)] ^= 0x10;
        }
        m.SetMta(from + cro[2]);
        return true;
    });
}

TEST_F(ReadCommit, AGarbledUploadIsReadOnceMore)
{
    Sim& s = AddSim(42, "Quvena4HT");
    FillModuleTable(s, 4);
    const int index = AddDifferingRecord(42, "Quvena4HT");
    FlipTableUpload(s, 100, 1);
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
    EXPECT_TRUE(TableMatchesModule(Record(index), s, 4));
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(ReadCommit, AnUploadGarbledTwiceFailsAndTakesNothing)
{
    Sim& s = AddSim(42, "Quvena4HT");
    FillModuleTable(s, 4);
    const int index = AddDifferingRecord(42, "Quvena4HT");
    const RecordImage before(Record(index), index);
    FlipTableUpload(s, 100, -1);
    EXPECT_EQ(bus->ReadModuleConfiguration(index, 0), kBusImageCorrupt);
    EXPECT_TRUE(RecordImage(Record(index), index) == before);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Die gelesenen Daten passen nicht zur Pr\xFC"
                                       "fsumme des Moduls. Lesen von Modul fehlgeschlagen! Modulseriennummer: 42");
}

} // namespace

namespace {

// ---------------------------------------------------------------- every channel a dialog shows

// For every designation a module dialog opens for: each channel the dialogs
// show either travels to the module and back, or lies behind the device's
// table, where the grids mark it as kept in the set-up file only.
TEST_F(ReadCommit, EveryChannelTheDialogsShowTravelsOrIsMarked)
{
    uint16_t station = 100;
    for (const testutil::KindCase& c : testutil::kKindCases) {
        // A module reports 16 characters of its type.
        const std::string d = std::string(c.designation).substr(0, 16);
        if (std::string(c.dialogs).empty() || KindXcpObjectType(d) == kVoskFlow || KindXcpObjectType(d) == kVoskClock)
            continue; // no dialog; flow and clock modules are second-family only
        SCOPED_TRACE(d);
        ++station;
        Sim& s = AddSim(station, d);
        const int index = AddRecord(station, d);
        CModule& m = Record(index);
        const uint32_t shown = DialogChannelMask(d);
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n)
            m.ChannelTable().Channel(n).SetName("K" + std::to_string(n));
        ASSERT_EQ(bus->WriteModuleConfiguration(index, 0), 1);
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n)
            m.ChannelTable().Channel(n).SetName("");
        ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
        int travelled = 0;
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            if (!(shown & (1u << n)))
                continue;
            const bool onDevice = ChannelOnDevice(d, n);
            EXPECT_EQ(m.ChannelTable().Channel(n).GetName(), onDevice ? "K" + std::to_string(n) : "") << n;
            // Nothing is ever written past the device's table.
            if (!onDevice) {
                EXPECT_EQ(s.Mem().Read8(s.K() + static_cast<uint32_t>(n) * 76), 0) << n;
            }
            travelled += onDevice;
        }
        EXPECT_EQ(travelled > 0, shown != 0);
        EXPECT_TRUE(prompts.Boxes().empty());
    }
}

TEST(ChannelOnDevice, GatewayRulesAndDigitalOutputsBehindTheTable)
{
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(ChannelOnDevice("Gateway4", n), n < 4) << n;
        EXPECT_EQ(ChannelOnDevice("Gateway8", n), n < 8) << n;
        EXPECT_TRUE(ChannelOnDevice("Gateway16", n)) << n;
        EXPECT_TRUE(ChannelOnDevice("Nastiku16", n)) << n;
        EXPECT_FALSE(ChannelOnDevice("Nastiku16", 16 + n)) << n;
        EXPECT_TRUE(ChannelOnDevice("Nastiku32", 16 + n)) << n;
    }
    EXPECT_FALSE(ChannelOnDevice("Nastiku16", -1));
}

} // namespace
