/*
 * Checks the module record of the model down to the byte: the header and channel images,
 * construction from an identification image, copying, serial numbers, status words and snapshots.
 * The image tests set fields and look at the raw bytes, or the other way round, so that both
 * directions of the layout are held fixed. The record tests mostly start from MakeCcp or MakeXcp,
 * which differ in whether the record has an XCP address and slave info. The copy tests then change
 * one record and look at what the other took over. Two parameterised suites run the copy flags and
 * the status bits from tables of cases.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ModuleTestUtil.h"
#include "model/Module.h"

using testutil::Identification;
using testutil::MakeCcp;
using testutil::MakeXcp;

namespace {

// ---------------------------------------------------------------- byte images

TEST(ModuleImages, HeaderOffsets)
{
    CModuleHeader h;
    h.SetVersion(0x1234);
    h.SetReadFlag(1);
    h.SetWriteFlag(2);
    h.SetBaudRateCode(3);
    h.SetByteOrder(4);
    h.SetSendMode(5);
    h.SetDummyByte(6);
    h.SetSerialWord(0xBEEF);
    h.SetTypeText("Quvena4H"); // all 8 bytes used, no terminator
    h.SetUserName("abcdefghijklmnopqrstuvwxyz");
    // The two 16-bit values lie low byte first: version 0x1234 as 34 12 at byte 0, serial word
    // 0xBEEF as EF BE at byte 8. The six single bytes between them are numbered 1 to 6 so that a
    // swapped pair shows.
    const uint8_t expectHead[] = {0x34, 0x12, 1, 2, 3, 4, 5, 6, 0xEF, 0xBE};
    EXPECT_EQ(std::memcmp(h.bytes, expectHead, sizeof expectHead), 0);
    EXPECT_EQ(std::memcmp(h.bytes + 10, "Quvena4H", 8), 0);
    // The user name field spans bytes 18 to 41. The setter keeps 23 characters and leaves the last
    // byte zero, whereas the type text before it may fill its whole width, so its getter has to
    // stop after 8 bytes.
    EXPECT_EQ(std::memcmp(h.bytes + 18, "abcdefghijklmnopqrstuvw", 23), 0);
    EXPECT_EQ(h.bytes[41], 0);
    EXPECT_EQ(h.GetTypeText(), "Quvena4H");
    EXPECT_EQ(h.GetUserName(), "abcdefghijklmnopqrstuvw");
}

TEST(ModuleImages, ChannelFromHandBuiltBytes)
{
    // A full 32-character name and 16-character unit without terminator, as a module may send them.
    uint8_t raw[76];
    std::memset(raw, 'N', 32);
    // Bytes 32 to 43 of the record: four of CAN identifier and two of bit offset, both low byte
    // first, then one each for sample rate, range, input mode, flags, sensor supply and aux. The
    // offset follows at 44, the scale at 52 and the unit at 60, which makes 76 bytes.
    const uint8_t mid[] = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 7, 8, 9, 0xC3, 25, 11};
    std::memcpy(raw + 32, mid, sizeof mid);
    const double offset = -1.2345678, scale = 1.0 / 3.0;
    uint64_t bits;
    // Shifting the bits out of an integer puts the lowest byte first without relying on the
    // CModuleChannel code under test.
    std::memcpy(&bits, &offset, 8);
    for (int i = 0; i < 8; ++i)
        raw[44 + i] = static_cast<uint8_t>(bits >> (8 * i));
    std::memcpy(&bits, &scale, 8);
    for (int i = 0; i < 8; ++i)
        raw[52 + i] = static_cast<uint8_t>(bits >> (8 * i));
    std::memset(raw + 60, 'U', 16);

    CModuleChannel ch;
    std::memcpy(ch.bytes, raw, 76);
    EXPECT_EQ(ch.GetName(), std::string(32, 'N')); // stops at the field width
    EXPECT_EQ(ch.GetCanId(), 0x12345678);
    EXPECT_EQ(ch.GetBitOffset(), 0x1234);
    EXPECT_EQ(ch.GetSampleRateCode(), 7);
    EXPECT_EQ(ch.GetRangeCode(), 8);
    EXPECT_EQ(ch.GetInputMode(), 9);
    EXPECT_EQ(ch.GetFlags(), 0xC3);
    EXPECT_EQ(ch.GetSensorSupply(), 25);
    EXPECT_EQ(ch.GetAux(), 11);
    // Exact comparison is right here: the eight bytes are only moved, never calculated with, so
    // even 1/3 must come back bit for bit.
    EXPECT_EQ(ch.GetOffset(), offset);
    EXPECT_EQ(ch.GetScale(), scale);
    EXPECT_EQ(ch.GetUnit(), std::string(16, 'U'));

    // Writing through the setters gives the same bytes back (names cut to 31/15).
    CModuleChannel out;
    std::memcpy(out.bytes, raw, 76);
    out.SetOffset(offset);
    out.SetScale(scale);
    out.SetCanId(0x12345678);
    EXPECT_EQ(std::memcmp(out.bytes, raw, 76), 0);
    out.SetName(std::string(40, 'x'));
    EXPECT_EQ(out.GetName(), std::string(31, 'x'));
    // The cut name ends with a zero in the last byte of its own field. A setter writing 32
    // characters and then a terminator would hit byte 32, the low byte of the CAN identifier.
    EXPECT_EQ(out.bytes[31], 0);
    EXPECT_EQ(out.GetCanId(), 0x12345678); // the neighbour field is untouched
    out.SetUnit(std::string(20, 'u'));
    EXPECT_EQ(out.GetUnit(), std::string(15, 'u'));
}

TEST(ModuleImages, TableRecordsAreContiguous)
{
    CModuleChannelTable t;
    t.Channel(1).SetCanId(0x01020304);
    // Channel 1 starts at byte 76 and its identifier 32 bytes further on, so 0x01020304 has its
    // low byte 0x04 at 108 and its high byte 0x01 at 111. Padding between the records would move
    // both.
    EXPECT_EQ(t.RecordData()[76 + 32], 0x04);
    EXPECT_EQ(t.RecordData()[76 + 35], 0x01);
}

// ---------------------------------------------------------------- constructors

TEST(ModuleRecord, NewModuleFromIdentification)
{
    // The user name has 26 characters and fits the 32 bytes of the identification image; it is the
    // record that shortens it to 23.
    auto id = Identification("Quvena4HT", "Pruefstand links 123456789");
    CModule m(id.data(), id.size(), 4465, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    EXPECT_EQ(m.GetDesignation(), "Quvena4HT");
    EXPECT_EQ(m.GetUserName(), "Pruefstand links 123456"); // 23 characters
    EXPECT_EQ(m.GetSerialNumberText(), "4465");
    EXPECT_EQ(m.Header().GetSerialWord(), 4465);
    EXPECT_EQ(m.Header().GetTypeText(), "THERMO");
    EXPECT_EQ(m.IsFoundOnBus(), 1);
    EXPECT_EQ(m.IsInSync(), 1);
    // The state is -1 until a status is set, which keeps it apart from 0, the state after a word
    // without error bits.
    EXPECT_EQ(m.GetStatusState(), -1);
    EXPECT_EQ(m.GetModuleCanBaudrate(), 500000);
    EXPECT_EQ(m.GetCopyTargetSerial(), "---");
    EXPECT_EQ(m.GetCopyTargetMark(), 0);
    EXPECT_EQ(m.GetCopyTargetNumber(), 0);
    EXPECT_EQ(m.GetDescriptorDesignation(), "Quvena4HT");
    EXPECT_EQ(m.GetDescriptorChannelCount(), 4);
    EXPECT_EQ(m.GetDescriptorValueA(), -1);
    EXPECT_EQ(m.GetXcpAddress(), nullptr);
    EXPECT_EQ(m.GetXcpSlaveInfo(), nullptr);
    EXPECT_FALSE(m.IsXcpModule());
    EXPECT_EQ(m.ChannelTable().GetLiveValue(0).GetText(), "0");
}

TEST(ModuleRecord, ShortIdentificationLeavesDesignationEmpty)
{
    // The type text occupies bytes 32 to 47. An image of 40 bytes holds only half of that field,
    // and the constructor then takes no designation at all instead of a partial one.
    auto id = Identification("Quvena4HT", "x", 40);
    CModule m(id.data(), id.size(), 1, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    EXPECT_EQ(m.GetDesignation(), "");
    EXPECT_EQ(m.GetDescriptorChannelCount(), -1);
}

TEST(ModuleRecord, IdentificationOperations)
{
    auto m = MakeCcp("Dobrix8");
    auto same = Identification("Dobrix8");
    auto other = Identification("Dobrix16L");
    // One byte less than the 48 needed. The answer is -1 and not 0, so a caller can tell an image
    // that is too short from one of another type.
    auto shortImage = Identification("Dobrix16L", "", 47);
    EXPECT_EQ(m->MatchesIdentification(same.data(), same.size()), 1);
    EXPECT_EQ(m->MatchesIdentification(other.data(), other.size()), 0);
    EXPECT_EQ(m->MatchesIdentification(shortImage.data(), shortImage.size()), -1);
    EXPECT_EQ(m->SetDesignationFromIdentification(shortImage.data(), shortImage.size()), -1);
    EXPECT_EQ(m->GetDesignation(), "Dobrix8");
    // The return value tells whether the designation changed: 0 for the same one, 1 for a new one,
    // and the descriptor's channel count follows the new one.
    EXPECT_EQ(m->SetDesignationFromIdentification(same.data(), same.size()), 0);
    EXPECT_EQ(m->SetDesignationFromIdentification(other.data(), other.size()), 1);
    EXPECT_EQ(m->GetDesignation(), "Dobrix16L");
    EXPECT_EQ(m->GetDescriptorChannelCount(), 16);

    // A 16-character type text without terminator.
    auto full = Identification("ABCDEFGHIJKLMNOP");
    // 16 characters and the terminator need 17 bytes. A buffer of 16 is refused with -2 instead of
    // receiving a shortened text.
    char out[17];
    EXPECT_EQ(ExtractTypeFromIdentification(full.data(), full.size(), out, sizeof out), 1);
    EXPECT_STREQ(out, "ABCDEFGHIJKLMNOP");
    char small[16];
    EXPECT_EQ(ExtractTypeFromIdentification(full.data(), full.size(), small, sizeof small), -2);
    EXPECT_EQ(ExtractTypeFromIdentification(full.data(), 47, out, sizeof out), -1);
}

TEST(ModuleRecord, XcpRecordOwnsAddressAndSlaveInfo)
{
    auto m = MakeXcp("VOSK_Quvena4", 4465, 730418);
    ASSERT_NE(m->GetXcpAddress(), nullptr);
    ASSERT_NE(m->GetXcpSlaveInfo(), nullptr);
    // The address and slave info passed to the constructor are locals of MakeXcp and gone by now,
    // so the record must hold copies of its own for these reads to work.
    EXPECT_EQ(m->GetXcpAddress()->masterToSlaveId, 0x0C000000u + 4465);
    EXPECT_EQ(m->GetXcpAddress()->slaveToMasterFlags, 4u);
    EXPECT_TRUE(m->IsXcpModule());

    CModule copy(*m);
    ASSERT_NE(copy.GetXcpAddress(), nullptr);
    // Differing pointers with equal contents: two records sharing one address would affect each
    // other when a serial number is set.
    EXPECT_NE(copy.GetXcpAddress(), m->GetXcpAddress());
    EXPECT_EQ(copy.GetXcpAddress()->masterToSlaveId, m->GetXcpAddress()->masterToSlaveId);
    EXPECT_EQ(copy.GetXcpAddress()->slaveToMasterId, m->GetXcpAddress()->slaveToMasterId);
    EXPECT_NE(copy.GetXcpSlaveInfo(), m->GetXcpSlaveInfo());
}

TEST(ModuleRecord, CopyConstructorTakesImagesNotCompanions)
{
    // Serial 70002 does not fit the header's 16-bit serial word, so the copy can only show it if
    // the full number is copied beside the header image.
    auto m = MakeXcp("VOSK_Quvena4", 70002, 730418, 4800);
    m->SetUserName("Links");
    m->SetFoundOnBus(0);
    m->SetExtraVersion(7);
    m->ChannelTable().Channel(3).SetName("Druck");
    m->ChannelTable().SetComment(3, "Kommentar");
    m->ChannelTable().SetCalibrationValue(3, 1.5);
    m->ChannelTable().SetChannelType(3, 3);
    m->SetCopyTargetSerial("1234");
    m->SetStatusWord(0x05);

    CModule copy(*m);
    EXPECT_EQ(copy.GetDesignation(), "VOSK_Quvena4");
    EXPECT_EQ(copy.GetSerialNumberText(), "70002");
    EXPECT_EQ(copy.GetUserName(), "Links");
    EXPECT_EQ(copy.GetDescriptorUserName(), "Links");
    EXPECT_EQ(copy.IsFoundOnBus(), 0);
    EXPECT_EQ(copy.GetExtraVersion(), 7);
    EXPECT_EQ(copy.Header().GetVersion(), 4800);
    EXPECT_EQ(std::memcmp(copy.Header().bytes, m->Header().bytes, CModuleHeader::kSize), 0);
    EXPECT_EQ(copy.ChannelTable().Channel(3).GetName(), "Druck");
    EXPECT_EQ(copy.ChannelTable().GetChannelType(3), 3);
    // Comment, calibration value and copy target are not carried over; the copy answers as a
    // record on which they were never set.
    EXPECT_EQ(copy.ChannelTable().GetComment(3), "");
    EXPECT_EQ(copy.ChannelTable().GetCalibrationValue(3), nullptr);
    EXPECT_EQ(copy.GetCopyTargetSerial(), "---");
    EXPECT_EQ(copy.GetStatusState(), 1);
    // The copy knows the module's two channel types, so bit 0x40 stays right.
    EXPECT_EQ(copy.ChannelTable().GetSecondType(), 3);
    copy.ChannelTable().SetChannelType(4, 3);
    EXPECT_TRUE(copy.ChannelTable().Channel(4).GetFlags() & 0x40);
}

TEST(ModuleRecord, NewXcpAnalogRecordKeepsSecondTypeFlag)
{
    auto m = MakeXcp("VOSK_Quvena4", 4465, 730418);
    m->ChannelTable().SetChannelType(1, 3);
    EXPECT_TRUE(m->ChannelTable().Channel(1).GetFlags() & 0x40);
}

// ---------------------------------------------------------------- CopyParts

struct CopyPartsCase {
    const char* name;
    bool targetXcp;
    bool sourceXcp;
    // Sum of the parts the target keeps: 1 the header, 2 the channels, 4 the protocol. With 0 it
    // takes all three from the source.
    uint32_t flags;
    int32_t expectProtocol;
    bool expectAddress;
    bool expectHeaderCopied;
    bool expectChannelsCopied;
};

class CopyPartsCases : public ::testing::TestWithParam<CopyPartsCase> {};

TEST_P(CopyPartsCases, ProtocolAndBlocksStayConsistent)
{
    const CopyPartsCase& c = GetParam();
    // Serials 100 and 200 and versions 11 and 22 mark each side, so the checks can tell where a
    // value came from.
    auto target = c.targetXcp ? MakeXcp("VOSK_Quvena4", 100, 730418, 11) : MakeCcp("Quvena4", 100, 11);
    auto source = c.sourceXcp ? MakeXcp("VOSK_Quvena4", 200, 730418, 22) : MakeCcp("Quvena4", 200, 22);
    source->ChannelTable().Channel(0).SetName("src");
    target->CopyParts(*source, c.flags);

    EXPECT_EQ(target->GetProtocolType(), c.expectProtocol);
    EXPECT_EQ(target->GetXcpAddress() != nullptr, c.expectAddress);
    // Slave info must be there exactly when the resulting protocol is XCP, whichever record it
    // came from.
    EXPECT_EQ(target->GetXcpSlaveInfo() != nullptr, c.expectProtocol == kProtocolXcp);
    EXPECT_EQ(target->Header().GetVersion(), c.expectHeaderCopied ? 22 : 11);
    EXPECT_EQ(target->ChannelTable().Channel(0).GetName() == "src", c.expectChannelsCopied);
    // A protocol taken from an XCP source brings the source's address with it, hence serial 200; a
    // kept one leaves the target's address for serial 100.
    if (c.expectAddress && c.sourceXcp && !(c.flags & CModule::kKeepProtocol)) {
        EXPECT_EQ(target->GetXcpAddress()->masterToSlaveId, 0x0C000000u + 200);
    }
    if (c.expectAddress && (c.flags & CModule::kKeepProtocol)) {
        EXPECT_EQ(target->GetXcpAddress()->masterToSlaveId, 0x0C000000u + 100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ModuleRecord, CopyPartsCases,
    ::testing::Values(CopyPartsCase{"CcpTakesXcp", false, true, 0, kProtocolXcp, true, true, true},
                      CopyPartsCase{"XcpTakesCcp", true, false, 0, kProtocolCcp, false, true, true},
                      CopyPartsCase{"XcpTakesXcp", true, true, 0, kProtocolXcp, true, true, true},
                      CopyPartsCase{"CcpKeepsProtocol", false, true, 4, kProtocolCcp, false, true, true},
                      CopyPartsCase{"XcpKeepsProtocol", true, false, 4, kProtocolXcp, true, true, true},
                      CopyPartsCase{"KeepHeader", false, false, 1, kProtocolCcp, false, false, true},
                      CopyPartsCase{"KeepChannels", false, false, 2, kProtocolCcp, false, true, false},
                      CopyPartsCase{"KeepAll", true, true, 7, kProtocolXcp, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- serial number

TEST(ModuleRecord, SetSerialNumberKeepsFullSerial)
{
    auto m = MakeXcp("VOSK_Quvena4", 1, 730418);
    EXPECT_TRUE(m->SetSerialNumber(70000));
    // The header has room for the low 16 bits only: 70000 - 65536 = 4464. The serial text and both
    // identifiers use the full number.
    EXPECT_EQ(m->Header().GetSerialWord(), 4464);
    EXPECT_EQ(m->GetSerialNumberText(), "70000");
    EXPECT_EQ(m->GetXcpAddress()->masterToSlaveId, 0x0C000000u + 70000);
    EXPECT_EQ(m->GetXcpAddress()->slaveToMasterId, 0x14000000u + 70000);

    // Identifiers beyond 29 bits are refused and change nothing.
    EXPECT_FALSE(m->SetSerialNumber(0x0C000000));
    EXPECT_FALSE(m->SetSerialNumber(-1));
    EXPECT_EQ(m->GetSerialNumberText(), "70000");
    // The largest serial accepted: 0x14000000 + 0x0BFFFFFF = 0x1FFFFFFF, the highest 29-bit
    // identifier. One more gives 0x20000000, which was refused above.
    EXPECT_TRUE(m->SetSerialNumber(0x0BFFFFFF));
    EXPECT_EQ(m->GetXcpAddress()->slaveToMasterId, 0x1FFFFFFFu);

    auto c = MakeCcp("Quvena4");
    EXPECT_TRUE(c->SetSerialNumber(70000));
    EXPECT_EQ(c->GetSerialNumberText(), "70000");
    EXPECT_EQ(c->Header().GetSerialWord(), 4464);
}

// ---------------------------------------------------------------- status

struct StatusWordCase {
    int32_t word;
    int32_t state;
    // Expected error numbers in ascending order; bit n of the word stands for error n + 1.
    std::vector<int32_t> errors;
};

class StatusWordCases : public ::testing::TestWithParam<StatusWordCase> {};

TEST_P(StatusWordCases, BitsToErrors)
{
    const StatusWordCase& c = GetParam();
    auto m = MakeCcp("Quvena4");
    m->SetStatusWord(c.word);
    EXPECT_EQ(m->GetStatusState(), c.state);
    // The word is kept as a signed 16-bit value, so 0xFF40 reads back as -192.
    EXPECT_EQ(m->GetStatusWord(), static_cast<int16_t>(c.word));
    ASSERT_EQ(m->GetStatusErrorCount(), static_cast<int>(c.errors.size()));
    for (size_t i = 0; i < c.errors.size(); ++i)
        EXPECT_EQ(m->GetStatusError(static_cast<int>(i)), c.errors[i]);
    // An index outside the list gives 0, which cannot be mistaken for an error because their
    // numbers start at 1.
    EXPECT_EQ(m->GetStatusError(-1), 0);
    EXPECT_EQ(m->GetStatusError(static_cast<int>(c.errors.size())), 0);
}

// Only bits 0 to 6 count as errors: 0x0005 gives 1 and 3, 0x0080 gives none, and 0xFF40 gives 7
// alone although its whole high byte is set.
INSTANTIATE_TEST_SUITE_P(ModuleRecord, StatusWordCases,
                         ::testing::Values(StatusWordCase{0x0005, 1, {1, 3}}, StatusWordCase{0x0080, 0, {}},
                                           StatusWordCase{0x0000, 0, {}},
                                           StatusWordCase{0x007F, 1, {1, 2, 3, 4, 5, 6, 7}},
                                           StatusWordCase{0xFF40, 1, {7}}));

TEST(ModuleRecord, StatusState)
{
    auto m = MakeCcp("Quvena4");
    m->SetStatusWord(0x03);
    m->SetStatusState(1); // keeps the list, word 0
    EXPECT_EQ(m->GetStatusErrorCount(), 2);
    EXPECT_EQ(m->GetStatusWord(), 0);
    // Unlike 1, the state -2 empties the error list and appears in the word too.
    m->SetStatusState(-2);
    EXPECT_EQ(m->GetStatusWord(), -2);
    EXPECT_EQ(m->GetStatusErrorCount(), 0);
    m->SetStatusWord(0x10);
    m->SetStatusState(5); // other values leave the word
    EXPECT_EQ(m->GetStatusWord(), 0x10);
    EXPECT_EQ(m->GetStatusState(), 5);
}

// ---------------------------------------------------------------- snapshot

TEST(ModuleSnapshot, TakeAndRestore)
{
    CModuleHeader h;
    h.SetVersion(77);
    CModuleChannel ch[2];
    ch[1].SetName("B");
    CModuleSnapshot s;
    // With a count of 0 nothing is taken, even though both pointers are valid.
    EXPECT_EQ(s.Take(&h, ch, 0), 0);
    EXPECT_FALSE(s.HasChannels());
    EXPECT_EQ(s.Take(&h, ch, 2), 1);
    EXPECT_EQ(s.GetCount(), 2);

    CModuleHeader h2;
    CModuleChannel out[2];
    // Restore is given no size, so the destination needs room for as many channels as GetCount
    // reports.
    EXPECT_EQ(s.Restore(&h2, out), 1);
    EXPECT_EQ(h2.GetVersion(), 77);
    EXPECT_EQ(out[1].GetName(), "B");
}

TEST(ModuleSnapshot, NullPartsAreNotCopied)
{
    CModuleHeader h;
    h.SetVersion(5);
    CModuleChannel ch[3];
    CModuleSnapshot s;
    // No header given: only the channels, no read through a null pointer.
    EXPECT_EQ(s.Take(nullptr, ch, 3), 1);
    EXPECT_FALSE(s.HasHeader());
    EXPECT_TRUE(s.HasChannels());
    // No channels given: the old channel copy is released.
    EXPECT_EQ(s.Take(&h, nullptr, 3), 1);
    EXPECT_TRUE(s.HasHeader());
    EXPECT_FALSE(s.HasChannels());
    CModuleHeader back;
    // A null channel destination is accepted here, as the snapshot holds a header only.
    EXPECT_EQ(s.Restore(&back, nullptr), 1);
    EXPECT_EQ(back.GetVersion(), 5);

    CModuleSnapshot empty;
    // A snapshot that was never taken has nothing to give back and reports 0.
    EXPECT_EQ(empty.Restore(&back, ch), 0);
}

} // namespace
