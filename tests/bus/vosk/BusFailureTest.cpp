// Second-family bus jobs whose failures must not read as success: strain-gauge
// values, box devices with long serials, the extended-parameter transfer, the
// control-data write, and channel records beyond the module's room.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "VoskFixture.h"
#include "model/TypedDesignation.h"

using sim::SimXcpModule;

namespace {

// Each test pairs a simulated module with a record of the same serial, plants a fault in the
// simulator through its write hook or fault settings, runs a bus job and checks both sides: the
// job's return code and prompts, and what reached the module's memory or the record. Write hooks
// are chained, so the simulator's own reaction to a command still runs before the fault is set.
// Other tests cover serials above 16 bits, control data without an address, and channel parameters
// that must survive a file or an upload.
constexpr uint8_t kDownload = 0xF0;
constexpr uint8_t kAccessDenied = 0x24;
constexpr uint32_t kCommandWord = SimXcpModule::kHeader + 70;

class BusFailures : public VoskFixture {
protected:
    // The module answers the first DOWNLOAD after `command` arrived with an error.
    static void FailDownloadAfterCommand(SimXcpModule& s, uint16_t command)
    {
        // SetWriteHook replaces the hook, so the one in place is kept by value and called first;
        // without it the simulator would no longer react to commands as before.
        SimXcpModule::WriteHook inner = s.GetWriteHook();
        s.SetWriteHook([inner, command](SimXcpModule& m, uint32_t address, size_t elements) {
            if (inner)
                inner(m, address, elements);
            // The hook sees the memory after the write, so the command can be read back from it.
            // Only a write that starts exactly at the command word counts.
            if (address == kCommandWord && m.ReadU16(kCommandWord) == command) {
                m.Faults().errorFor[kDownload] = kAccessDenied;
                // One error only: the command itself was already accepted, the next DOWNLOAD is
                // refused and later ones work again.
                m.Faults().errorForCount = 1;
            }
        });
    }
    // A strain-gauge module whose channel 0 is of kind 8.
    SimXcpModule& AddStrainGaugeSim(uint32_t serial)
    {
        SimXcpModule& s = AddSim(serial, "DMS4", kDmsProduct);
        const uint8_t kind = 8;
        // The kind is byte 41 of a channel record. Records lie 76 bytes apart and channel 0 is the
        // first, so no further offset is needed.
        s.Write(SimXcpModule::kChannels + 41, &kind, 1);
        return s;
    }
};

// The download following command 0x50 fails, so the read must return -1 and show exactly one box
// naming the serial, although the earlier parts of the image could be read.
TEST_F(BusFailures, FailedStrainGaugeQueryFailsTheRead)
{
    SimXcpModule& s = AddStrainGaugeSim(6911);
    const int i = AddXcpRecord(6911, "DMS4", kDmsProduct);
    FailDownloadAfterCommand(s, 0x50);
    EXPECT_EQ(bus->ReadModuleConfiguration(i, 0), -1);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].caption, "Lesefehler");
    EXPECT_EQ(prompts.Boxes()[0].text,
              "Lesen von Modul fehlgeschlagen! Modulseriennummer: " + Record(i).GetSerialNumberText());
}

// A clean read comes first, so the new name of channel 1 is the one deliberate change and no box
// is left over from the read. The fault after command 0x60 then hits the strain-gauge step, not
// the image.
TEST_F(BusFailures, FailedStrainGaugeSettingIsReportedAfterTheWrite)
{
    SimXcpModule& s = AddStrainGaugeSim(6912);
    const int i = AddXcpRecord(6912, "DMS4", kDmsProduct);
    ASSERT_EQ(bus->ReadModuleConfiguration(i, 0), 1);
    ASSERT_TRUE(prompts.Boxes().empty());
    Record(i).ChannelTable().Channel(1).SetName("neu");
    FailDownloadAfterCommand(s, 0x60);
    EXPECT_EQ(bus->WriteModuleConfiguration(i, 0), -1);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].caption, "Schreibfehler");
    // The image itself went over.
    uint8_t name[4] = {};
    // The name stands at the start of channel 1's record. Three bytes are read into four zeroed
    // ones, which leaves the terminator for the string comparison.
    s.Read(SimXcpModule::kChannels + 76, name, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(name), "neu");
}

// Box serial 9000 gives devices 90001 and 90002. Cut to 16 bits the second would be 24466, which
// would yield a wrong identifier on connecting and make the scan miss the existing record.
TEST_F(BusFailures, BoxDevicesWithSerialsAbove16BitsAreFoundAndNotAddedTwice)
{
    const auto records = CreateModulesFromDesignation("JuganBox3.2", "Halle", 9000, 0);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[1]->GetSerialNumber(), 90002);
    AddSim(90001, "Dobrix32R", 730662, 8);
    AddSim(90002, "Quvena8", 730662, 8);
    EXPECT_EQ(access->Connect(1, 0), 1);
    EXPECT_EQ(Record(1).GetXcpAddress()->masterToSlaveId, 0x0C000000u + 90002);

    CScanFailures failures;
    EXPECT_EQ(access->ScanBus(failures), 0);
    EXPECT_TRUE(failures.Empty()) << failures.Text();
    ASSERT_EQ(config->GetModuleCount(), 2);
    EXPECT_EQ(Record(0).GetSerialNumber(), 90001); // the records keep the full serials
    EXPECT_EQ(Record(1).GetSerialNumber(), 90002);
    EXPECT_EQ(Record(0).IsFoundOnBus(), 1);
    EXPECT_EQ(Record(1).IsFoundOnBus(), 1);
}

TEST_F(BusFailures, ExtendedParameterWriteAlwaysEndsTheTransfer)
{
    SimXcpModule& s = AddSim(6811, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6811, "Quvena4", kAnalogProduct);
    auto* ext = dynamic_cast<CModuleBusExtensions*>(bus->Extensions());
    ASSERT_NE(ext, nullptr);
    for (int n = 0; n < 4; ++n)
        Record(i).ChannelTable().SetExtendedParamsFlag(n, 1);
    // The transfer counts as closed when the command word holds 254 and the word after it holds 1.
    const auto closed = [&] { return s.ReadU16(kCommandWord) == 254 && s.ReadU16(kCommandWord + 2) == 1; };

    // The module refuses the second block.
    const uint32_t firstBlock = Responder(0).blockAddress;
    SimXcpModule::WriteHook inner = s.GetWriteHook();
    // The fault is armed once the first block has been stored, so the next DOWNLOAD is refused. As
    // the error is used up by that one, the closing command can still get through.
    s.SetWriteHook([inner, firstBlock](SimXcpModule& m, uint32_t address, size_t elements) {
        inner(m, address, elements);
        if (address == firstBlock) {
            m.Faults().errorFor[kDownload] = kAccessDenied;
            m.Faults().errorForCount = 1;
        }
    });
    EXPECT_EQ(ext->WriteExtendedParameters(i, 0), -6);
    EXPECT_TRUE(closed());

    // The module announces no block: located no further, but closed as well.
    s.SetWriteHook(inner);
    // Clears the 254 left by the first run; otherwise closed() would hold even if the second run
    // never ended its transfer.
    s.WriteU16(kCommandWord, 0);
    Responder(0).announce = 0;
    EXPECT_EQ(ext->WriteExtendedParameters(i, 0), -21);
    EXPECT_TRUE(closed());
}

TEST_F(BusFailures, ControlDataIsNeverWrittenToAddressZero)
{
    SimXcpModule& s = AddSim(6621, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6621, "Quvena4", kAnalogProduct);
    ASSERT_EQ(access->EnsureConnected(i), 1);
    // Forgets the requests made while connecting, so the check below covers only the control-data
    // calls.
    s.ClearRequests();
    // The module keeps no control data: both pointers read 0, no read can
    // succeed, and nothing is written.
    EXPECT_EQ(access->ReadControlData(i, 0, 0), -1);
    EXPECT_NE(access->WriteControlData(i, 0, 0), 1);
    const auto& requests = s.Requests();
    // The first byte of a request is its command code; the test for an empty request keeps r[0]
    // valid.
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                             [](const std::vector<uint8_t>& r) { return !r.empty() && r[0] == kDownload; }));
}

// Indices 12 and 15 lie beyond the first ten records. Keys in the file count from 1, so index 12
// is written as AC_TIMEOUT_13, and with 16 channels no key 17 may appear. The value -16 shows that
// the sign survives as well.
TEST_F(BusFailures, AnalogRecordsBeyondTenChannelsSurviveSaveAndLoad)
{
    const int a = AddXcpRecord(8101, "Quvena16", kAnalogProduct);
    auto& analog = dynamic_cast<CVoskAnalogModule&>(*List().GetAt(a));
    ASSERT_EQ(analog.ChannelParams().size(), 16u);
    analog.ChannelParams()[12].SetTimeout(4321);
    analog.ChannelParams()[15].SetHighWaterMark(-16);
    const std::string path = m_dir + "/out.tav";
    ASSERT_TRUE(config->SaveAs(path));
    // Binary mode keeps the line ends as written, since the search below expects \r\n.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("AC_TIMEOUT_13 = 4321\r\n"), std::string::npos);
    EXPECT_EQ(text.str().find("AC_TIMEOUT_17"), std::string::npos);

    // The saved file is loaded as a new configuration, so the record is looked up again instead of
    // using the earlier reference.
    NewConfiguration(path);
    auto& back = dynamic_cast<CVoskAnalogModule&>(*List().GetAt(0));
    ASSERT_EQ(back.ChannelParams().size(), 16u);
    EXPECT_EQ(back.ChannelParams()[12].GetTimeout(), 4321);
    EXPECT_EQ(back.ChannelParams()[15].GetHighWaterMark(), -16);
}

TEST_F(BusFailures, AnalogUploadKeepsTheRecordsBeyondTheModulesRoom)
{
    SimXcpModule& s = AddSim(8102, "Quvena16", kAnalogProduct, 16);
    const int a = AddXcpRecord(8102, "Quvena16", kAnalogProduct);
    ASSERT_EQ(access->EnsureConnected(a), 1);
    ASSERT_EQ(config->InitXcpModule(a), 1);
    auto& analog = dynamic_cast<CVoskAnalogModule&>(*List().GetAt(a));
    // Set in the record only. The upload must leave this value alone while it replaces those the
    // module does hold.
    analog.ChannelParams()[13].SetTimeout(777);
    // Parameter records are 16 bytes long and start at 688, with the time-out at byte 10: index 2
    // gives 688 + 32 + 10 = 730.
    s.WriteU16(SimXcpModule::kUserPara + 688 + 16 * 2 + 10, 2500); // channel 3's time-out in the module
    ASSERT_EQ(config->ReadXcpModuleParameters(a), 1);
    ASSERT_EQ(analog.ChannelParams().size(), 16u);
    EXPECT_EQ(analog.ChannelParams()[2].GetTimeout(), 2500);
    EXPECT_EQ(analog.ChannelParams()[13].GetTimeout(), 777);
}

} // namespace

namespace {

TEST_F(BusFailures, WriteBrokenOffMidwayLeavesTheModuleInconsistent)
{
    SimXcpModule& s = AddSim(6931, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6931, "Quvena4", kAnalogProduct);
    ASSERT_EQ(access->ReadModuleConfiguration(i, 0), 1);
    // Starts from in sync, so the 0 expected later can only come from the broken write.
    Record(i).SetInSync(1);
    // The bus goes away once the header is written.
    SimXcpModule::WriteHook inner = s.GetWriteHook();
    s.SetWriteHook([inner](SimXcpModule& m, uint32_t address, size_t elements) {
        if (inner)
            inner(m, address, elements);
        // Compares the end of the written block with the end of the header, so it fires however
        // many blocks the header is split into.
        if (address + elements == SimXcpModule::kHeader + CModuleHeader::kSize)
            m.Faults().silent = true;
    });
    EXPECT_LT(access->WriteModuleConfiguration(i, 0), 0);
    EXPECT_EQ(Record(i).IsInSync(), 0);

    // A confirmed write makes them agree again.
    s.Faults().silent = false;
    s.SetWriteHook(inner);
    EXPECT_EQ(access->WriteModuleConfiguration(i, 0), 1);
    EXPECT_EQ(Record(i).IsInSync(), 1);
}

} // namespace
