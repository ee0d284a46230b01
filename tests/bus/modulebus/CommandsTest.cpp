/*
 * Runs the module bus and its CCP jobs against simulated modules and judges them by return codes,
 * the bytes left in simulated memory, the log of writes and the message boxes. A test sets a fault
 * or an answer on the simulation, makes the bus call and then looks at both sides. Offsets count
 * from the module's header address H: read flag at 2, write flag at 3, command word at 70 with its
 * parameters behind it. The control data tests also share global buffers that a read fills and a
 * write sends, so the order of those calls matters. The sensor tests open a session first, because
 * their commands run inside the caller's.
 */
#include <algorithm>
#include <cstring>

#include "ModuleBusFixture.h"
#include "bus/CcpModuleJobs.h"
#include "model/ModuleName.h"
#include "protocol/Crc16.h"

namespace {

// One simulated module and the record that belongs to it, joined by serial number 42 and marked as
// found on the bus.
class CommandsTest : public ModuleBusFixture {
protected:
    void SetUp() override
    {
        ModuleBusFixture::SetUp();
        s = &AddSim(42, "Quvena4HT");
        index = AddRecord(42, "Quvena4HT");
        Record(index).SetFoundOnBus(1);
    }
    // Reads the simulated memory directly, so a check causes no bus traffic and does not disturb
    // the counters or the write log.
    std::vector<uint8_t> At(uint32_t offset, uint32_t count) { return s->Mem().Bytes(s->H() + offset, count); }

    Sim* s = nullptr;
    int index = -1;
};

TEST_F(CommandsTest, ModuleCommandLeavesLow16BitsOfTheWordAndTheParameter)
{
    // 0x123456 does not fit the 16-bit command word: 0x3456 remains and lies low byte first as 56
    // 34. The parameter 7 follows as four bytes, 07 00 00 00.
    EXPECT_EQ(bus->SendModuleCommand(index, 0x123456, 7, 0, nullptr), 1);
    EXPECT_EQ(At(70, 6), (std::vector<uint8_t>{0x56, 0x34, 0x07, 0x00, 0x00, 0x00}));
    // The write flag is 0 again, which is how the module shows that it took the command.
    EXPECT_EQ(At(3, 1)[0], 0);
    ASSERT_FALSE(s->memory->Commands().empty());
    EXPECT_FALSE(s->memory->Commands().back().record);
    EXPECT_EQ(s->memory->Commands().back().command, 0x3456);
}

TEST_F(CommandsTest, ModuleCommandWhoseFlagStaysSetReportsAndFails)
{
    // With -1 the simulated module never clears the flag, however often it is polled.
    s->memory->writeFlag.clearAfterReads = -1;
    // Twenty polls of a millisecond are a time, and the module's time-out is longer.
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(bus->Ccp().SendModuleCommand(index, 5, 0, 1, 20, 0x1234), kJobTimeout);
    // The longer of the two limits decides: the wait lasts at least the record's response
    // time-out, so the flag is read more often than the 20 polls asked for.
    EXPECT_GE(clock.NowMs() - start, static_cast<uint64_t>(Record(index).GetResponseTimeout()));
    EXPECT_GT(s->memory->FlagReads(3), 20);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, ModuleNameOf(&Record(index)) +
                                           ":\nDas Modul hat das Schreibflag nach Kommando 5 nicht zur\xFC"
                                           "ckgesetzt: das Kommando ist nicht best\xE4tigt.");
}

TEST_F(CommandsTest, ModuleCommandWithoutAnswerNamesStationAndTimeout)
{
    s->module->Faults().silent = true;
    // The connect fails first, so the message says that the command was not sent. With a stuck
    // flag it says instead that the command is not confirmed, and the caller gets a different
    // code.
    EXPECT_EQ(bus->SendModuleCommand(index, 5, 0, 0x20, nullptr), kJobNoConnect);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, ModuleNameOf(&Record(index)) +
                                           ":\nDas Kommando 5 wurde nicht gesendet: das Modul antwortet nicht "
                                           "(Timeout 100 ms).");
}

TEST_F(CommandsTest, CommandRecordCarriesItsCrcAndTheCommandWordGoesLast)
{
    uint32_t crc = 0;
    // The CRC covers the first eight bytes of the record, here 0B and seven zeros, and gives
    // 0xDBE0. It is stored at 70 + 8 = 78 as four bytes, low byte first: E0 DB 00 00.
    EXPECT_EQ(bus->SendCommandRecord(index, 11, 0, 0, &crc, 0), 1);
    EXPECT_EQ(crc, 0xDBE0u);
    EXPECT_EQ(At(78, 4), (std::vector<uint8_t>{0xE0, 0xDB, 0x00, 0x00}));
    const auto& log = s->memory->WriteLog();
    ASSERT_GE(log.size(), 4u);
    // The two bytes of the command word are the last write, so parameters and CRC are already in
    // place when the module sees a new command.
    EXPECT_EQ(log.back().address, s->H() + 70);
    EXPECT_EQ(log.back().bytes.size(), 2u);
    ASSERT_EQ(s->memory->Commands().size(), 1u);
    EXPECT_TRUE(s->memory->Commands()[0].crcOk);
    // The record sent also stays in the global g_CommandRecord, its CRC included.
    EXPECT_EQ(g_CommandRecord.command, 11);
    EXPECT_EQ(g_CommandRecord.crc, 0xDBE0u);
}

TEST_F(CommandsTest, RecordWithWrongCrcIsRefusedByTheModule)
{
    // Command 0xFE with parameter 1; the last four bytes are the CRC field and read as 0x3412,
    // which does not match the record.
    uint8_t record[12] = {0xFE, 0, 1, 0, 0, 0, 0, 0, 0x12, 0x34, 0, 0};
    // Sending succeeds all the same: the return value covers only the transfer. The refusal shows
    // up in the result read afterwards.
    EXPECT_EQ(bus->SendCommandWithData(index, record, 0), 1);
    ASSERT_EQ(s->memory->Commands().size(), 1u);
    EXPECT_FALSE(s->memory->Commands()[0].crcOk);
    uint8_t result[4] = {};
    EXPECT_EQ(bus->ReadCommandResult(index, result, 0), 1);
    // The four result bytes are put behind eight zero bytes so that they land in the CRC field of
    // a record. A refusal reads as all ones there.
    EXPECT_EQ(CCommandRecord::FromBytes(
                  std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, result[0], result[1], result[2], result[3]}.data())
                  .crc,
              0xFFFFFFFFu);
}

TEST_F(CommandsTest, HeldSessionSendsNoConnectOrDisconnect)
{
    ASSERT_EQ(bus->Ccp().Connect(42, 100), 1);
    // Counted after the test's own connect, so that a further connect or disconnect can only come
    // from the calls below.
    const int connects = Count(*s, CCP_CONNECT), disconnects = Count(*s, CCP_DISCONNECT);
    uint8_t record[12];
    EXPECT_EQ(bus->SendCommandRecord(index, 0xFE, 1, 0, nullptr, kBusHoldsSession), 1);
    EXPECT_EQ(bus->ReadCommandRecord(index, record, kBusHoldsSession), 1);
    uint8_t bytes[4];
    EXPECT_EQ(bus->ReadMemory(index, s->H(), 0, 4, bytes, kBusHoldsSession), 1);
    EXPECT_EQ(Count(*s, CCP_CONNECT), connects);
    EXPECT_EQ(Count(*s, CCP_DISCONNECT), disconnects);
    // A memory write always opens and ends its own session.
    EXPECT_EQ(bus->WriteMemory(index, s->H() + 100, 0, 4, bytes, kBusHoldsSession), 1);
    EXPECT_EQ(Count(*s, CCP_CONNECT), connects + 1);
    EXPECT_EQ(Count(*s, CCP_DISCONNECT), disconnects + 1);
}

TEST_F(CommandsTest, QueryReturnsTheParameterWordTheModuleLeft)
{
    // On command 0x53 the simulated module puts 0xBEEF into the parameter word, where the query
    // picks it up once the flag is clear.
    s->memory->SetQueryAnswer(0x53, 0xBEEF);
    uint16_t value = 0;
    EXPECT_EQ(bus->QueryCommandValue(index, 0x53, value, 0), 1);
    EXPECT_EQ(value, 0xBEEF);
}

TEST_F(CommandsTest, QueryFailsAtTheStepThatFailed)
{
    uint16_t value = 0;
    s->memory->writeFlag.clearAfterReads = -1;
    EXPECT_EQ(bus->QueryCommandValue(index, 0x53, value, 0), -21);
    s->module->Faults().silent = true;
    // The flag is still stuck here, yet the code changes from -21 to -3: a module that does not
    // answer fails the query before the flag is polled.
    EXPECT_EQ(bus->QueryCommandValue(index, 0x53, value, 0), -3);
}

TEST_F(CommandsTest, WriteFlagByteWaitsBoundedForTheModule)
{
    s->memory->writeFlag.clearAfterReads = 3; // three polls see 1, the fourth 0
    EXPECT_EQ(bus->SetWriteFlagByte(index, 1, kBusWaitForFlag), 1);
    EXPECT_EQ(s->memory->FlagReads(3), 4);
    s->memory->writeFlag.clearAfterReads = -1;
    // A stuck flag: 10 s on the clock, each poll's exchange counted in them
    // (counted in polls, the exchanges stretched it past 100 s).
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(bus->SetWriteFlagByte(index, 1, kBusWaitForFlag), -1);
    EXPECT_GE(clock.NowMs() - start, 10000u);
    EXPECT_LT(clock.NowMs() - start, 10100u);
    // At least 10000 ms with fewer than 10000 reads: a poll costs more than a millisecond on
    // average, so a limit counted in polls would not be a time limit.
    EXPECT_LT(s->memory->FlagReads(3), 10000);
    EXPECT_EQ(bus->SetWriteFlagByte(index, 1, 0), 1); // without waiting
}

TEST_F(CommandsTest, ReadFlagByteWaitsUntilTheModuleTookTheFlag)
{
    // Two reads see 1 and the third sees 0, hence three reads in all.
    s->memory->readFlag.clearAfterReads = 2;
    EXPECT_EQ(bus->SetReadFlagByte(index, 1, kBusWaitForFlag), 1);
    EXPECT_EQ(s->memory->FlagReads(2), 3);
    EXPECT_EQ(At(2, 1)[0], 0);
}

TEST_F(CommandsTest, ReadMemoryThatFailsLeavesTheDestination)
{
    s->module->Faults().shortUploads = true;
    // The nines are a marker: data copied before the failure was noticed would overwrite them.
    uint8_t bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(bus->ReadMemory(index, s->H(), 0, 8, bytes, 0), -1);
    EXPECT_TRUE(std::all_of(bytes, bytes + 8, [](uint8_t b) { return b == 9; }));
}

TEST_F(CommandsTest, OtherProtocolsReportNothingDone)
{
    // The last argument gives this record another protocol. The results below differ from call to
    // call, so a caller cannot test for one common "not supported" value; the write flag call
    // reports 0, the read flag call -2.
    const int other = AddRecord(43, "Quvena4HT", 0);
    uint8_t bytes[4] = {};
    EXPECT_EQ(bus->ReadMemory(other, 0, 0, 4, bytes, 0), -1);
    EXPECT_EQ(bus->ReadModuleInfo(other, 0), -1);
    EXPECT_EQ(bus->SetWriteFlagByte(other, 1, 0), 0);
    EXPECT_EQ(bus->SetReadFlagByte(other, 1, 0), -2);
    uint8_t flag = 0;
    EXPECT_EQ(bus->ReadWriteFlag(other, flag, 0), kBusNoFlagPath);
}

// ---------------------------------------------------------------- buffers

class ControlDataTest : public CommandsTest {
protected:
    // Gives the module 10 header bytes from 0xA0 up and channel bytes in steps of three, which
    // wrap at 256 (byte 86 is 258 - 256 = 2). The record's designation is set as well, because the
    // number of channel bytes transferred depends on it, not on channelLength alone.
    void Place(const std::string& designation, uint32_t channelLength)
    {
        header.resize(10);
        channels.resize(channelLength);
        for (size_t i = 0; i < header.size(); ++i)
            header[i] = static_cast<uint8_t>(0xA0 + i);
        for (size_t i = 0; i < channels.size(); ++i)
            channels[i] = static_cast<uint8_t>(i * 3);
        Record(index).SetDesignation(designation);
        s->memory->SetControlData(header.data(), channels.data(), channelLength);
    }
    std::vector<uint8_t> header, channels;
};

TEST_F(ControlDataTest, ReadChecksBothBlocksAndWriteHasThemAdopted)
{
    Place("Quvena4HT", 32);
    ASSERT_EQ(bus->ReadControlData(index, 0, 0), 1);
    EXPECT_EQ(g_ControlDataValid, 1);
    EXPECT_EQ(0, std::memcmp(g_ControlHeader, header.data(), 10));
    EXPECT_EQ(0, std::memcmp(g_ChannelControlData, channels.data(), 32));

    // Changes the global buffer between read and write. The 0x99 found in the module afterwards
    // proves that the write sends this buffer.
    g_ChannelControlData[0] = 0x99;
    ASSERT_EQ(bus->WriteControlData(index, 0, 0), 1);
    EXPECT_EQ(s->Mem().Read8(sim::SimModuleMemory::kChannelControlAt), 0x99);
    EXPECT_EQ(s->memory->ControlDataAdopted(), 1);
    // Command 11 comes after both blocks and their CRCs.
    const auto& log = s->memory->WriteLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().address, s->H() + 70);
    EXPECT_EQ(At(70, 2), (std::vector<uint8_t>{0x0B, 0x00}));
}

TEST_F(ControlDataTest, ThirtyTwoChannelsStayInsideTheBuffer)
{
    // The module offers 256 channel bytes, but the transfer must stop at 128.
    Place("Nastiku32", 256);
    ASSERT_EQ(bus->ReadControlData(index, 0, 0), 1); // 128 bytes read and summed
    ASSERT_EQ(bus->WriteControlData(index, 0, 0), 1);
    for (const sim::SimWrite& w : s->memory->WriteLog()) {
        // Picks the writes that start in the channel block, which lies below the information
        // block; each must end within its first 128 bytes.
        if (w.address >= sim::SimModuleMemory::kChannelControlAt && w.address < sim::SimModuleMemory::kInfoBlockAt) {
            EXPECT_LE(w.address + w.bytes.size(), sim::SimModuleMemory::kChannelControlAt + 128u);
        }
    }
}

TEST_F(ControlDataTest, MissingBlockKeepsTheBufferAndWritesNothing)
{
    Place("Quvena4HT", 32);
    s->memory->SetControlData(nullptr, channels.data(), 32);
    // A known pattern, so that a failed read that touched the buffer would show.
    std::memset(g_ControlHeader, 0x11, sizeof g_ControlHeader);
    EXPECT_EQ(bus->ReadControlData(index, 0, 0), -4);
    EXPECT_EQ(g_ControlDataValid, 0);
    EXPECT_EQ(g_ControlHeader[0], 0x11);
    // Marks the buffer as valid data of this record. Without it the write would end early with 0
    // and never reach the missing block, which gives -4.
    TakeControlDataFor(Record(index), 32);
    const size_t writes = s->memory->WriteLog().size();
    EXPECT_EQ(bus->WriteControlData(index, 0, 0), -4);
    EXPECT_EQ(s->memory->WriteLog().size(), writes);
    EXPECT_TRUE(s->memory->Commands().empty());
}

// Control data belongs to the module it was read from, and only the bytes read go back.
TEST_F(ControlDataTest, DataOfAnotherModuleIsNotWritten)
{
    Place("Quvena4HT", 32);
    ASSERT_EQ(bus->ReadControlData(index, 0, 0), 1);
    Sim& other = AddSim(43, "Quvena4HT");
    const int otherIndex = AddRecord(43, "Quvena4HT");
    const int connects = Count(other, CCP_CONNECT);
    // The refusal comes before any connect, so the other module sees no traffic.
    EXPECT_EQ(bus->WriteControlData(otherIndex, 0, 0), 0);
    EXPECT_EQ(Count(other, CCP_CONNECT), connects);
    EXPECT_EQ(bus->WriteControlData(index, 1, 0), 0); // 128 bytes, 32 read
    // The two refusals leave the data valid: its own module still gets it, in the length that was
    // read.
    EXPECT_EQ(bus->WriteControlData(index, 0, 0), 1);
}

TEST_F(ControlDataTest, WriteWithoutValidDataDoesNothing)
{
    Place("Quvena4HT", 32);
    g_ControlDataValid = 0;
    const int connects = Count(*s, CCP_CONNECT);
    EXPECT_EQ(bus->WriteControlData(index, 0, 0), 0);
    EXPECT_EQ(Count(*s, CCP_CONNECT), connects);
}

TEST_F(CommandsTest, FirmwareVersionComesOnlyFromAFreshInformationBlock)
{
    uint8_t block[34] = {};
    // Bytes 10 and 11 hold the two digits of the version: 2 * 10 + 7 = 27.
    block[10] = 2;
    block[11] = 7;
    s->memory->SetInfoBlock(block);
    uint32_t version = 0;
    EXPECT_EQ(bus->GetFirmwareVersion(index, version, 0), 1);
    EXPECT_EQ(version, 27u);

    // The next read fails: the record's own version, not the stale block.
    s->module->Faults().silent = true;
    Record(index).Header().SetVersion(105);
    // The return value 0 marks the fallback; version is filled in either way, so a caller who
    // needs the module's own answer must check the result.
    EXPECT_EQ(bus->GetFirmwareVersion(index, version, 0), 0);
    EXPECT_EQ(version, Record(index).GetFirmwareVersion());
}

TEST_F(CommandsTest, CalibrationAndTestBlocksAreCommittedWhole)
{
    std::vector<uint8_t> readings(208);
    for (size_t i = 0; i < readings.size(); ++i)
        readings[i] = static_cast<uint8_t>(i);
    s->Mem().Write(0x90000, readings.data(), 208);
    ASSERT_EQ(bus->ReadCalibrationReadings(index, 0x90000, 0), 1);
    EXPECT_EQ(0, std::memcmp(g_CalibrationReadings, readings.data(), 208));
    // The source bytes count up from 0, so a block read from 16 bytes further on starts with 16.
    ASSERT_EQ(bus->ReadTestBlock32(index, 0x90000 + 16, 0), 1);
    EXPECT_EQ(g_TestBlock32[0], 16);

    std::memset(g_TestBlock128, 0x55, sizeof g_TestBlock128);
    s->module->Faults().dropAnswers = 0;
    int n = 0;
    // Loses just the tenth frame with identifier 0x7E1, so the read breaks off after part of the
    // data has arrived.
    candrv::VirtualCanBus::Channel(0).SetLossFilter(
        [&n](const candrv::VirtualFrame& f) { return f.id == 0x7E1 && ++n == 10; });
    EXPECT_EQ(bus->ReadTestBlock128(index, 0x90000, 0), -1);
    // The source starts with 0, so 0x55 shows that no part of the broken read reached the buffer.
    EXPECT_EQ(g_TestBlock128[0], 0x55);
}

TEST_F(CommandsTest, BatchChannelAccessChecksCountAndOffset)
{
    const uint64_t frames = candrv::VirtualCanBus::Channel(0).FramesSent();
    EXPECT_EQ(bus->Ccp().WriteChannelData(42, 0, 1, 0), -1);
    EXPECT_EQ(bus->Ccp().WriteChannelData(42, 0, 1, 5), -1);
    // The table has 32 * 76 = 2432 bytes. Two bytes from offset 2431 would end one byte past it.
    EXPECT_EQ(bus->Ccp().WriteChannelData(42, 32 * 76 - 1, 1, 2), -1);
    EXPECT_EQ(candrv::VirtualCanBus::Channel(0).FramesSent(), frames);

    // Offset 76 + 4 = 80 is byte 4 of the second record. A count of 3 sends the low three bytes 04
    // 03 02; the 01 is dropped and the fourth byte in memory stays 0.
    EXPECT_EQ(bus->Ccp().WriteChannelData(42, 76 + 4, 0x01020304, 3), 1);
    EXPECT_EQ(s->Mem().Bytes(s->K() + 80, 4), (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x00}));
    // The data first, then the write flag.
    ASSERT_FALSE(s->memory->WriteLog().empty());
    EXPECT_EQ(s->memory->WriteLog().back().address, s->H() + 3);
    EXPECT_EQ(s->memory->WriteLog().back().bytes, std::vector<uint8_t>{1});
    uint8_t back[3] = {};
    EXPECT_EQ(bus->Ccp().ReadChannelData(42, 80, back, 3), 1);
    EXPECT_EQ(back[2], 0x02);
    EXPECT_EQ(bus->Ccp().ReadChannelData(42, 80, nullptr, 3), -1);
    // A station that does not answer: -2 and nothing read or written; the
    // batch run that called says so once for its whole sequence.
    prompts.Clear();
    back[0] = 0x77;
    EXPECT_EQ(bus->Ccp().ReadChannelData(99, 0, back, 1), -2);
    EXPECT_EQ(back[0], 0x77);
    EXPECT_EQ(bus->Ccp().WriteChannelData(99, 0, 1, 1), -2);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(CommandsTest, FindOperationsTakeTheLastMatchingRow)
{
    AddSim(43, "CalibBox");
    const int second = AddRecord(43, "CalibBox");
    // Despite its name this is the later row, and the search takes the last match.
    const int first = AddRecord(44, "CalibBox");
    Record(second).SetFoundOnBus(1);
    Record(first).SetFoundOnBus(1);
    EXPECT_EQ(bus->Ccp().FindModuleByName("Calib"), first);
    // A record not found on the bus no longer counts, so the earlier row is the match now.
    Record(first).SetFoundOnBus(0);
    EXPECT_EQ(bus->Ccp().FindModuleByName("Calib"), second);
    EXPECT_EQ(bus->Ccp().FindModuleByNumber(42), index);
    EXPECT_EQ(bus->Ccp().FindModuleByNumber(99), -1);
    const CModule& m = Record(second);
    EXPECT_EQ(bus->Ccp().FindModuleByTypeAndName(m.GetDisplayName(), m.GetSerialText(false), false), second);
    // Both texts must match: a right type with a wrong number finds nothing, nor does an empty
    // type with the right number.
    EXPECT_EQ(bus->Ccp().FindModuleByTypeAndName(m.GetDisplayName(), "99", false), -1);
    EXPECT_EQ(bus->Ccp().FindModuleByTypeAndName("", m.GetSerialText(false), false), -1);
}

} // namespace

namespace {

// Sensor modules have their header at the fixed address 0xF800, so these tests use absolute
// addresses: 0xF846 is the command word (0xF800 + 70), 0xF848 the 16-bit parameter, 0xF84A and
// 0xF84E the two 32-bit ones.
class SensorCommandTest : public ModuleBusFixture {
protected:
    void SetUp() override
    {
        ModuleBusFixture::SetUp();
        s = &AddSim(7, "SensorKQ");
        ASSERT_EQ(s->H(), 0xF800u);
        ASSERT_EQ(bus->Ccp().Connect(7, 100), 1); // the caller holds the session
    }
    Sim* s = nullptr;
};

TEST_F(SensorCommandTest, WriteCommandPlacesEveryGivenParameter)
{
    const uint16_t word = 0x1234;
    const uint32_t first = 0xA1B2C3D4;
    // A null pointer leaves its parameter out; here the second 32-bit value is not given.
    EXPECT_EQ(bus->Ccp().SensorWriteCommand(0x0040, &word, &first, nullptr), 1);
    EXPECT_EQ(s->Mem().Read16(0xF846), 0x0040);
    EXPECT_EQ(s->Mem().Read16(0xF848), 0x1234);
    EXPECT_EQ(s->Mem().Read32(0xF84A), 0xA1B2C3D4u);
    EXPECT_EQ(s->Mem().Read8(0xF803), 0);
    ASSERT_EQ(s->memory->Commands().size(), 1u);
    EXPECT_EQ(s->memory->Commands()[0].command, 0x0040);
}

TEST_F(SensorCommandTest, CommandReadsTheAnswersBack)
{
    s->memory->SetQueryAnswer(0x0031, 0x0777);
    // Placed as the module's answers. They come back as 11 and 22 although first and second are 0,
    // so the command reads into these two and does not send them.
    s->Mem().Write32(0xF84A, 11);
    s->Mem().Write32(0xF84E, 22);
    uint16_t word = 0;
    uint32_t first = 0, second = 0;
    EXPECT_EQ(bus->Ccp().SensorCommand(0x0031, &word, &first, &second), 1);
    EXPECT_EQ(word, 0x0777);
    EXPECT_EQ(first, 11u);
    EXPECT_EQ(second, 22u);

    // The 0x2005 pattern sends the parameter word and reads nothing back into it.
    word = 0x0102;
    // 0x2105 contains all bits of 0x2005 (0x2105 & 0x2005 = 0x2005), so the direction of the word
    // turns round.
    EXPECT_EQ(bus->Ccp().SensorCommand(0x2105, &word, nullptr, nullptr), 1);
    EXPECT_EQ(s->Mem().Read16(0xF848), 0x0102);
}

TEST_F(SensorCommandTest, FlagThatStaysSetEndsTheWaitWithATimeout)
{
    s->memory->writeFlag.clearAfterReads = -1;
    uint16_t word = 0;
    EXPECT_EQ(bus->Ccp().SensorCommand(0x0031, &word, nullptr, nullptr), kJobTimeout);
    // The wait for the flag is the same with no parameters at all.
    EXPECT_EQ(bus->Ccp().SensorWriteCommand(0x0040, nullptr, nullptr, nullptr), kJobTimeout);
}

} // namespace
