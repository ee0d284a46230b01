// The XCP module access end to end against simulated second-family modules.
#include "VoskFixture.h"
#include "bus/LiveValues.h"
#include "bus/ModuleMemoryMap.h"
#include "platform/StringTable.h"

namespace {

using sim::SimXcpModule;

class XcpAccess : public VoskFixture {
protected:
    // Counts the CONNECT requests, command code 0xFF, that the slave has seen. An empty request is
    // skipped before its first byte is read.
    static int ConnectCount(const SimXcpModule& s)
    {
        int n = 0;
        for (const auto& r : s.Requests())
            n += !r.empty() && r[0] == 0xFF;
        return n;
    }
};

TEST_F(XcpAccess, ScanAddsNewModulesWithIdentifiersAndObjectsOnce)
{
    AddSim(4001, "Quvena4", kAnalogProduct);
    // This module answers the search twice and still has to give one record, so the scan reports
    // four new modules and not five.
    AddSim(4002, "Quvena8", kAnalogProduct, 8).Faults().searchTwice = true;
    AddSim(4003, "DMS4", kDmsProduct);
    AddSim(4004, "FlowRate", kFlowProduct, 1);
    // Responder indices follow the order of the AddSim calls, so 2 is the DMS4 module.
    Responder(2).values[0] = 0x1234;
    CScanFailures failures;
    ASSERT_EQ(access->ScanBus(failures), 4);
    EXPECT_TRUE(failures.Empty()) << failures.Text();
    ASSERT_EQ(config->GetModuleCount(), 4);
    EXPECT_EQ(List().TypeAt(2), kVoskDms);
    EXPECT_EQ(List().TypeAt(3), kVoskFlow);
    EXPECT_EQ(Record(3).IsInSync(), 1);
    EXPECT_EQ(List().GetCount(), 4);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CModule& m = Record(i);
        const uint32_t serial = 4001u + static_cast<uint32_t>(i);
        EXPECT_EQ(m.GetSerialNumber(), static_cast<int32_t>(serial));
        EXPECT_EQ(m.GetProtocolType(), kProtocolXcp);
        // For serial 4001, which is 0xFA1, the identifiers are 0x0C000FA1 and 0x14000FA1.
        EXPECT_EQ(m.GetXcpAddress()->masterToSlaveId, 0x0C000000u + serial);
        EXPECT_EQ(m.GetXcpAddress()->slaveToMasterId, 0x14000000u + serial);
        EXPECT_EQ(m.IsFoundOnBus(), 1);
        EXPECT_EQ(m.IsInSync(), 1);
        EXPECT_EQ(List().TypeAt(i), kVoskAnalog);
    }
    // The channel table came from the module.
    EXPECT_EQ(Record(1).ChannelTable().Channel(7).bytes[0], 7 * 16);
    EXPECT_EQ(List().GetCount(), config->GetModuleCount());
}

// Neither module counts as new, so the scan returns 0. The known one is only compared, while the
// first-family record is exchanged at its own index and filled from the module.
TEST_F(XcpAccess, KnownModuleIsComparedAndFirstFamilyRecordReplacedInPlace)
{
    AddSim(5001, "Quvena4", kAnalogProduct);
    AddSim(5002, "Quvena4", kAnalogProduct);
    const int known = AddXcpRecord(5001, "Quvena4", kAnalogProduct);
    // A first-family record of the second slave (same serial and product number).
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, "Quvena4", 7);
    // The record has the CCP protocol and no XCP address, so it gets an empty list entry until the
    // scan replaces it.
    config->AddModule(std::make_unique<CModule>(ident, sizeof ident, 5002, static_cast<int32_t>(kAnalogProduct),
                                                kProtocolCcp, kTransportCan, nullptr, nullptr),
                      false);
    ASSERT_EQ(List().GetAt(1), nullptr);
    sims[0]->ClearRequests();

    CScanFailures failures;
    EXPECT_EQ(access->ScanBus(failures), 0);
    EXPECT_TRUE(failures.Empty()) << failures.Text();
    ASSERT_EQ(config->GetModuleCount(), 2);
    EXPECT_EQ(Record(known).IsFoundOnBus(), 1);
    // Compared by checksums (the record never saw the module's header): not read.
    EXPECT_EQ(Record(known).IsInSync(), 0);
    EXPECT_EQ(Record(1).GetProtocolType(), kProtocolXcp);
    EXPECT_EQ(Record(1).IsInSync(), 1);
    ASSERT_NE(List().GetAt(1), nullptr);
    EXPECT_EQ(List().TypeAt(1), kVoskAnalog);
    // The replaced record's object received the module's parameters.
    EXPECT_EQ(List().GetAt(1)->Current().fabPresent, 1);
}

TEST_F(XcpAccess, ReadWriteAndCheckWithFlagHandshakes)
{
    SimXcpModule& s = AddSim(6001, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6001, "Quvena4", kAnalogProduct);
    ASSERT_EQ(access->ReadModuleConfiguration(i, kBusShowFailure), 1);
    EXPECT_EQ(Record(i).IsFoundOnBus(), 1);
    EXPECT_EQ(Record(i).GetProductNumber(), static_cast<int32_t>(kAnalogProduct));
    // The simulated table holds channel * 16 + byte position, here 3 * 16 + 5 = 53, so a shifted
    // or swapped record would show.
    EXPECT_EQ(Record(i).ChannelTable().Channel(3).bytes[5], 3 * 16 + 5);

    Record(i).ChannelTable().Channel(2).SetName("Druck");
    ASSERT_EQ(access->WriteModuleConfiguration(i, kBusShowFailure), 1);
    uint8_t name[6] = {};
    // Channel records are 76 bytes long with the name at the start. Only five bytes are read, so
    // the sixth stays zero and ends the string.
    s.Read(SimXcpModule::kChannels + 2 * 76, name, 5);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "Druck");
    uint32_t crc = 0;
    ASSERT_TRUE(bus->MemoryMap().HeaderCrc(i, 0, crc));
    // The checksum computed from the configuration's own header has to be the one stored in the
    // module, which ties the written header to the record.
    EXPECT_EQ(s.ReadU32(SimXcpModule::kHeader + 42), crc);
    // Starts at 1 so that a read that delivers nothing cannot pass as a cleared flag.
    uint8_t flag = 1;
    s.Read(SimXcpModule::kHeader + 3, &flag, 1);
    EXPECT_EQ(flag, 0); // the module took the configuration

    // The flag is lowered first, so the 1 found afterwards has to come from the check itself.
    Record(i).SetInSync(0);
    EXPECT_EQ(access->CheckModule(i, 0), 1);
    EXPECT_EQ(Record(i).IsInSync(), 1);
    // A differing header: consistent 0, the status word is still read.
    Record(i).Header().SetSendMode(7);
    EXPECT_EQ(access->CheckModule(i, 0), 1);
    EXPECT_EQ(Record(i).IsInSync(), 0);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(XcpAccess, PartialReadKeepsTheRecord)
{
    SimXcpModule& s = AddSim(6101, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6101, "Quvena4", kAnalogProduct);
    // A name that is not in the module marks the local table; it would be lost if a partly
    // finished read were taken over.
    Record(i).ChannelTable().Channel(0).SetName("alt");
    Record(i).SetInSync(0);
    // The channel table upload fails: header and table stay, the flag is not set.
    s.Faults().errorFor[0xF5] = 0x22;
    sims[0]->ClearRequests();
    EXPECT_LT(access->ReadModuleConfiguration(i, 0), 0);
    EXPECT_EQ(Record(i).ChannelTable().Channel(0).GetName(), "alt");
    EXPECT_EQ(Record(i).IsInSync(), 0);
}

TEST_F(XcpAccess, CheckOfASilentModuleClearsBothFlags)
{
    SimXcpModule& s = AddSim(6201, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6201, "Quvena4", kAnalogProduct);
    ASSERT_EQ(access->EnsureConnected(i), 1);
    Record(i).SetInSync(1);
    // The module falls silent only after the connection is made, so the check meets a lost module
    // and not a failed first connect.
    s.Faults().silent = true;
    // The check returns 1 although nothing answers: it could reach a verdict, and that verdict is
    // in the flags and the status state.
    EXPECT_EQ(access->CheckModule(i, 0), 1);
    EXPECT_EQ(Record(i).IsFoundOnBus(), 0);
    EXPECT_EQ(Record(i).IsInSync(), 0);
    EXPECT_EQ(Record(i).GetStatusState(), -2);
}

TEST_F(XcpAccess, SilentTransferReconnectsOnceThenReportsOnce)
{
    SimXcpModule& s = AddSim(6301, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6301, "Quvena4", kAnalogProduct);
    ASSERT_EQ(access->EnsureConnected(i), 1);
    uint8_t b[4] = {};
    // SET_MTA and the two SYNCHs of its recovery go unanswered (the slave is
    // silent): one reconnect, then the repeated upload succeeds.
    for (int n = 1; n <= 3; ++n)
        s.Faults().dropAnswers.insert(s.AnswersSent() + n);
    // Taken after the first connect, so that a higher count at the end can only come from the
    // reconnect.
    const int connects = ConnectCount(s);
    // The read fetches the product number from header offset 94, least significant byte first. A
    // real value is compared, so a repeat that returned empty data would not pass.
    EXPECT_EQ(access->ReadMemory(i, SimXcpModule::kHeader + 94, 0, 4, b, kBusRetryAfterReconnect | kBusShowFailure), 1);
    EXPECT_EQ(b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24), static_cast<int>(kAnalogProduct));
    EXPECT_GT(ConnectCount(s), connects);

    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(XcpAccess, ErrorAnswerGivesNoReconnectAndOneXcpBox)
{
    SimXcpModule& s = AddSim(6401, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6401, "Quvena4", kAnalogProduct);
    ASSERT_EQ(access->EnsureConnected(i), 1);
    // An error answer shows that the slave is alive, so the transfer is not repeated over a new
    // connection, even though the retry flag is passed. The failure is shown in one box.
    s.Faults().errorFor[0xF5] = 0x24;
    uint8_t b[4] = {};
    EXPECT_EQ(access->ReadMemory(i, SimXcpModule::kHeader, 0, 4, b, kBusRetryAfterReconnect | kBusShowFailure), -1);
    EXPECT_NE(access->Session().State(), -4);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].caption, "XCP Fehler!");
    EXPECT_EQ(prompts.Boxes()[0].text, "Upload fehlgeschlagen!");
}

TEST_F(XcpAccess, FlagNeverClearedUsesTheWholeBudget)
{
    SimXcpModule& s = AddSim(6501, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6501, "Quvena4", kAnalogProduct);
    ASSERT_EQ(access->EnsureConnected(i), 1);
    // With -1 the simulated module does not clear the flag, however often it is read.
    s.Faults().flagClearReads = -1;
    const uint64_t start = platform::NowMs();
    // The wait ends with -1 after at least 3000 ms of fake time. Without kBusWaitForFlag, as
    // below, setting a flag succeeds at once although it stays set.
    EXPECT_EQ(access->SetReadFlag(i, 1, kBusWaitForFlag), -1);
    EXPECT_GE(platform::NowMs() - start, 3000u);
    EXPECT_EQ(access->SetWriteFlag(i, 1, 0), 1); // without waiting
}

TEST_F(XcpAccess, ModuleCommandOverlaysTheSecondWord)
{
    SimXcpModule& s = AddSim(6601, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6601, "Quvena4", kAnalogProduct);
    // Both words are stored low byte first, the second one starting at byte 2. The first gives 02
    // 00 01 00, then 03 00 00 00 covers its upper half, which leaves 02 00 03 00 00 00.
    EXPECT_EQ(access->SendModuleCommand(i, 0x00010002u, 0x00000003u, 0, nullptr), 1);
    uint8_t bytes[6] = {};
    s.Read(SimXcpModule::kHeader + 70, bytes, 6);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0x02, 0x00, 0x03, 0x00, 0x00, 0x00}));
    uint32_t crc = 0;
    // The record holds 11 at byte 0, 5 at byte 2 and the 32-bit value from byte 4, whose lowest
    // byte is 0x04. The checksum returned through crc is found at bytes 8 and 9, low byte first.
    ASSERT_EQ(access->SendCommandRecord(i, 11, 5, 0x01020304u, &crc, 0), 1);
    uint8_t record[12] = {};
    ASSERT_EQ(access->ReadCommandRecord(i, record, 0), 1);
    EXPECT_EQ(record[0], 11);
    EXPECT_EQ(record[2], 5);
    EXPECT_EQ(record[4], 0x04);
    EXPECT_EQ(record[8] | (record[9] << 8), static_cast<int>(crc));
}

TEST_F(XcpAccess, WithoutXcpDriverEveryConnectFails)
{
    AddSim(6701, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6701, "Quvena4", kAnalogProduct);
    g_GlobalSettings.activeCanHardware = 3;
    // The changed setting takes effect through this call; the record and the simulated module are
    // otherwise ready to connect.
    access->BindCanDriver();
    EXPECT_EQ(access->Connect(i, kBusShowFailure), -1);
    EXPECT_TRUE(prompts.Boxes().empty()); // not located: no box
}

TEST_F(XcpAccess, ExtendedParametersWithASmallBlock)
{
    SimXcpModule& s = AddSim(6801, "Quvena4", kAnalogProduct);
    const int i = AddXcpRecord(6801, "Quvena4", kAnalogProduct);
    // Blocks of four bytes put channel n's block at blockAddress + 4 * n, so one byte too many
    // written for a channel would hit its neighbour.
    Responder(0).blockSize = 4;
    for (uint32_t n = 0; n < 16; ++n)
        s.WriteU32(Responder(0).blockAddress + 4 * n, 0x1000u + n);
    auto* ext = dynamic_cast<CModuleBusExtensions*>(bus->Extensions());
    ASSERT_NE(ext, nullptr);
    ASSERT_EQ(ext->ReadExtendedParameters(i, 0), 1);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(Record(i).ChannelTable().GetExtendedParamsFlag(n), 1);
        EXPECT_EQ(Record(i).ChannelTable().SensorParams(n).offset, 0x1000 + n);
    }
    Record(i).ChannelTable().SensorParams(1).offset = 0x77;
    // Clearing the flag takes channel 2 out of the write, although its parameters were read
    // before.
    Record(i).ChannelTable().SetExtendedParamsFlag(2, 0);
    // Marks channel 2's block in the module. The marker has to survive both the write of channel 1
    // just before it and the skipped write of channel 2.
    s.WriteU32(Responder(0).blockAddress + 8, 0xABCD);
    ASSERT_EQ(ext->WriteExtendedParameters(i, 0), 1);
    // Four bytes per block: channel 1 leaves channel 2's block alone, channel 2 was skipped.
    EXPECT_EQ(s.ReadU32(Responder(0).blockAddress + 4), 0x77u);
    EXPECT_EQ(s.ReadU32(Responder(0).blockAddress + 8), 0xABCDu);

    // If the module no longer announces the block, the read ends with a code of its own, -21.
    Responder(0).announce = 0;
    EXPECT_EQ(ext->ReadExtendedParameters(i, 0), -21);
}

} // namespace

namespace {

TEST_F(XcpAccess, StrainGaugeValuesOfKind8Channels)
{
    AddSim(6901, "DMS4", kDmsProduct);
    const int i = AddXcpRecord(6901, "DMS4", kDmsProduct);
    ASSERT_TRUE(Record(i).IsDmsModule());
    CModuleChannelTable& table = Record(i).ChannelTable();
    // Channel 1 is the one channel without flag 8, so its announced value 0x2222 must not reach
    // the table.
    for (int n = 0; n < 4; ++n)
        table.Channel(n).SetFlags(n == 1 ? 0 : 8);
    Responder(0).values = {{0, 0x1111}, {1, 0x2222}, {2, 0x3333}};
    ASSERT_EQ(bus->ReadStrainGaugeValues(i, 0), 1);
    EXPECT_EQ(table.GetAutoZeroMode(0), 0x1111);
    EXPECT_NE(table.GetAutoZeroMode(1), 0x2222); // not of kind 8
    EXPECT_EQ(table.GetAutoZeroMode(2), 0x3333);
    // The value is wider than 16 bits; the module receives the low half, so 0x7ABCD arrives as
    // 0xABCD.
    table.SetAutoZeroMode(2, 0x7ABCD);
    ASSERT_EQ(bus->WriteStrainGaugeValues(i, 0), 1);
    EXPECT_EQ(Responder(0).values[2], 0xABCD);
}

TEST_F(XcpAccess, LiveDecoderSeesTheAnalogPredividers)
{
    // No simulated module is added: the predividers have to come from the object held in the list,
    // without any bus traffic.
    const int i = AddXcpRecord(6951, "Quvena4", kAnalogProduct);
    dynamic_cast<CVoskAnalogModule&>(*List().GetAt(i)).ChannelParams()[2].SetPredivider(7);
    const auto records = GetAnalogChannelParams(i);
    ASSERT_EQ(records.size(), 4u);
    // The value was set on index 2 and is found at index 2, so the records keep the channel order.
    EXPECT_EQ(records[2].Predivider(), 7);
}

} // namespace

namespace {

// Writing to a module of another type is refused with -12. Reading adopts the module's type and
// contents and returns 0 where an ordinary read returns 1. After that the types agree and the same
// write succeeds.
TEST_F(XcpAccess, ModuleOfAnotherTypeIsTakenOverOnReadAndRefusedOnWrite)
{
    AddSim(7001, "Quvena8", kAnalogProduct, 8);
    // The serial number is the same as the module's, so the connection works and the difference
    // shows only in designation and channel count.
    const int i = AddXcpRecord(7001, "Quvena4", kAnalogProduct);
    ASSERT_EQ(access->WriteModuleConfiguration(i, 0), -12);
    EXPECT_EQ(access->ReadModuleConfiguration(i, 0), 0);
    EXPECT_EQ(Record(i).GetDesignation(), "Quvena8");
    // Channel 7 does not exist in a four-channel module, so finding 7 * 16 + 1 = 113 here proves
    // that the table now has the size and contents of the eight-channel one.
    EXPECT_EQ(Record(i).ChannelTable().Channel(7).bytes[1], 7 * 16 + 1);
    EXPECT_EQ(access->WriteModuleConfiguration(i, 0), 1);
}

} // namespace
