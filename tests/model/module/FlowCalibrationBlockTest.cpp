// The flow-rate module's 3880-byte calibration block: decoding, encoding, the
// info text and the headers the single-sensor dialog takes from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "SimXcpModule.h"
#include "model/FlowCalibrationBlock.h"

namespace {

// Builds a block the way a module holds it: five little-endian records.
class BlockBuilder {
public:
    // A zeroed block already reads as five records with empty text and count 0, so a test fills in
    // only what it checks.
    BlockBuilder() : m_bytes(flowblock::kBlockSize, 0) {}

    // Copies at most 512 bytes and adds no NUL itself. On a fresh builder the zeros behind a
    // shorter text end it; a text of 512 bytes or more leaves the field without a terminator.
    BlockBuilder& Text(size_t k, const std::string& text)
    {
        std::memcpy(Record(k), text.data(), std::min(text.size(), flowblock::kInfoSize));
        return *this;
    }
    // The count goes in unchecked, as all 32 bits behind the 512-byte text, so a test can store
    // values such as 33 or 0x10005 that exceed the 32 slots.
    BlockBuilder& Count(size_t k, uint32_t count)
    {
        Put32(Record(k) + 512, count);
        return *this;
    }
    // Fills all 32 slots: frequency (i + 1) * 10, flow from `flows` (0 past its end).
    BlockBuilder& Slots(size_t k, std::vector<float> flows)
    {
        for (size_t i = 0; i < 32; ++i) {
            // Slot 0 starts at 516, right behind the count, and slot 31 at 516 + 8 * 31 = 764, so
            // the slots end at 772, where the checksum begins.
            uint8_t* slot = Record(k) + 516 + 8 * i;
            Put32(slot, static_cast<uint32_t>((i + 1) * 10));
            const float f = i < flows.size() ? flows[i] : 0.0f;
            uint32_t bits = 0;
            // Copying the bytes keeps the bit pattern of NaN and infinity and lets Put32 lay it
            // out like any other 32-bit value.
            std::memcpy(&bits, &f, 4);
            Put32(slot + 4, bits);
        }
        return *this;
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    // The index is not checked: records lie 776 bytes apart, so only 0 to 4 are inside the block,
    // the last one at 3104.
    uint8_t* Record(size_t k) { return m_bytes.data() + k * 776; }

private:
    // Shifting puts the low byte first whatever the host's byte order: 0x10005 is stored as 05 00
    // 01 00.
    static void Put32(uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t> m_bytes;
};

using Headers = std::array<FlowCharacteristicHeader, FlowCharacteristicHeader::kCount>;

// ---------------------------------------------------------------- counts

struct CountCase {
    uint32_t stored;
    size_t pointsDecoded;  // what the editor gets
    uint16_t headerCount;  // what the single-sensor dialog shows
    float headerFullScale; // largest of the first headerCount flows and 0
};

class FlowBlockCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(FlowBlockCount, NeverReadsPastTheRecord)
{
    const CountCase c = GetParam();
    std::vector<float> flows(32);
    for (size_t i = 0; i < 32; ++i)
        flows[i] = static_cast<float>(i + 1) * 0.5f; // rising: the last point taken is the largest
    BlockBuilder b;
    // The last record: any read past its points would leave the block.
    b.Slots(4, flows).Count(4, c.stored);
    // An exactly sized copy, so that a read past the end is a fault the sanitiser sees.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[flowblock::kBlockSize]);
    std::memcpy(exact.get(), b.Bytes().data(), flowblock::kBlockSize);

    const FlowCalibrationRecord record = DecodeFlowCalibrationRecord(exact.get(), flowblock::kBlockSize, 4);
    EXPECT_EQ(record.storedCount, c.stored);
    ASSERT_EQ(record.points.size(), c.pointsDecoded);
    if (!record.points.empty()) {
        // Slot i holds frequency (i + 1) * 10 and flow (i + 1) * 0.5, so the last of 32 points
        // must read 320 and 16.0.
        EXPECT_EQ(record.points.back().frequency, c.pointsDecoded * 10);
        EXPECT_FLOAT_EQ(record.points.back().flow, c.pointsDecoded * 0.5f);
    }

    Headers headers;
    FlowHeadersFromBlock(exact.get(), flowblock::kBlockSize, headers);
    EXPECT_EQ(headers[4].pointCount, c.headerCount);
    EXPECT_FLOAT_EQ(headers[4].FullScaleFloat(), c.headerFullScale);
}

// In the last case 0x10005 is 65541, which the decoder caps at 32 points, while its low 16 bits
// are 5, so the header's full scale is the fifth flow, 5 * 0.5 = 2.5.
INSTANTIATE_TEST_SUITE_P(Counts, FlowBlockCount,
                         ::testing::Values(CountCase{0, 0, 0, 0.0f}, CountCase{1, 1, 1, 0.5f},
                                           CountCase{32, 32, 32, 16.0f},
                                           // More than a record holds: the editor keeps 32, the
                                           // dialog shows the characteristic as empty.
                                           CountCase{33, 32, 0, 0.0f}, CountCase{40, 32, 0, 0.0f},
                                           CountCase{0xFFFF, 32, 0, 0.0f},
                                           // The dialog reads the low half of the count.
                                           CountCase{0x10005, 32, 5, 2.5f}));

// ---------------------------------------------------------------- headers

TEST(FlowBlockHeaders, TakeTextsViscosityAndFullScaleOfEachRecord)
{
    BlockBuilder b;
    b.Text(0, "SerNr\tT-4711\nFlowVisc\t1.250000\nInfo\tOel\nCalDate\t01.02.24\nMaxRange\t99\n")
        .Slots(0, {0.001f, 0.004f, 0.002f, 0.009f})
        .Count(0, 3);                       // 0.009 is past the count
    b.Slots(1, {-1.0f, -2.0f}).Count(1, 2); // no positive flow: full scale 0
    b.Text(2, "SerNr\tX\n")
        .Slots(2, {std::numeric_limits<float>::quiet_NaN(), 0.5f, std::numeric_limits<float>::infinity()})
        .Count(2, 3); // neither NaN nor infinity wins
    Headers headers;
    // Header 3 is filled beforehand because its record stays all zero: only a reader that
    // overwrites the fields with empty results can remove "old" and 7.0.
    headers[3].serialText = "old";
    headers[3].viscosity = 7.0f;
    FlowHeadersFromBlock(b.Bytes().data(), b.Bytes().size(), headers);

    EXPECT_EQ(headers[0].serialText, "T-4711");
    EXPECT_FLOAT_EQ(headers[0].viscosity, 1.25f);
    EXPECT_EQ(headers[0].additionalInfo, "Oel");
    EXPECT_EQ(headers[0].calibrationDate, "01.02.24");
    EXPECT_EQ(headers[0].pointCount, 3);
    EXPECT_FLOAT_EQ(headers[0].FullScaleFloat(), 0.004f);
    EXPECT_EQ(FlowCharacteristicLabel(headers[0], 0, 2), "SN:T-4711 - 1.25 [Oel]");

    EXPECT_FLOAT_EQ(headers[1].FullScaleFloat(), 0.0f);
    EXPECT_FLOAT_EQ(headers[2].FullScaleFloat(), 0.5f);
    // An empty record is read as such: nothing of the old header stays.
    EXPECT_EQ(headers[3].serialText, "");
    EXPECT_FLOAT_EQ(headers[3].viscosity, 0.0f);
    EXPECT_EQ(headers[3].pointCount, 0);
    EXPECT_EQ(FlowCharacteristicLabel(headers[3], 3, 2), "- leer -");
}

TEST(FlowBlockHeaders, ShortBlockReadsAsEmpty)
{
    std::vector<uint8_t> part(flowblock::kRecordSize * 2, 0);
    Headers headers;
    FlowHeadersFromBlock(part.data(), part.size(), headers); // records 2-4 are missing
    for (const auto& h : headers)
        EXPECT_EQ(h.pointCount, 0);
    // Nothing is compared here; the call has to return without reading through the null pointer.
    FlowHeadersFromBlock(nullptr, 0, headers);
}

// ---------------------------------------------------------------- info text

struct InfoCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    std::string text;
    std::string serial, info, date, maximum;
    float viscosity;
};

class FlowInfoText : public ::testing::TestWithParam<InfoCase> {};

TEST_P(FlowInfoText, Parses)
{
    const InfoCase& c = GetParam();
    CharacteristicInfo info;
    // Preset to show that a text without MaxRange leaves the field alone. The other fields start
    // at their defaults, so the "old" viscosity in the cases below is 0.
    info.maximum = "kept";
    ParseCharacteristicInfo(c.text, info);
    EXPECT_EQ(info.serialNumber, c.serial);
    EXPECT_EQ(info.info, c.info);
    EXPECT_EQ(info.calibrationDate, c.date);
    EXPECT_EQ(info.maximum, c.maximum);
    EXPECT_FLOAT_EQ(info.viscosity, c.viscosity);
}

// A line counts only when a line feed ends it, and its value starts after the first tab, so
// "Info\ta\tb" gives "a\tb". 1e300 is a valid number but beyond a float's limit of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Lines, FlowInfoText,
    ::testing::Values(InfoCase{"AllKeys", "SerNr\tA1\nFlowVisc\t0.500000\nInfo\tI\nCalDate\tD\nMaxRange\t12\n", "A1",
                               "I", "D", "12", 0.5f},
                      InfoCase{"CarriageReturnStaysInTheValue", "SerNr\tA1\r\n", "A1\r", "", "", "kept", 0.0f},
                      InfoCase{"KeyCaseMatters", "serNr\tA1\nINFO\tx\n", "", "", "", "kept", 0.0f},
                      InfoCase{"LastLineWithoutLineFeedIgnored", "Info\tx\nSerNr\tA1", "", "x", "", "kept", 0.0f},
                      InfoCase{"LineWithoutTabIgnored", "SerNr A1\n\nInfo\ty\n", "", "y", "", "kept", 0.0f},
                      InfoCase{"ValueKeepsFurtherTabs", "Info\ta\tb\n", "", "a\tb", "", "kept", 0.0f},
                      InfoCase{"ViscosityNotANumberKeepsOld", "FlowVisc\tabc\n", "", "", "", "kept", 0.0f},
                      InfoCase{"ViscosityBeyondFloatKeepsOld", "FlowVisc\t1e300\n", "", "", "", "kept", 0.0f},
                      InfoCase{"LastOccurrenceWins", "SerNr\t1\nSerNr\t2\n", "2", "", "", "kept", 0.0f},
                      InfoCase{"EightBitBytesKept", "Info\t\xD6l\xFC\n", "", "\xD6l\xFC", "", "kept", 0.0f}),
    [](const ::testing::TestParamInfo<InfoCase>& p) { return std::string(p.param.name); });

TEST(FlowInfoText, FormatsInFixedOrderWithSixDecimals)
{
    CharacteristicInfo info{"S1", 1.5f, "I", "D", "M"};
    EXPECT_EQ(FormatCharacteristicInfo(info), "SerNr\tS1\nFlowVisc\t1.500000\nInfo\tI\nCalDate\tD\nMaxRange\tM\n");
}

TEST(FlowInfoText, TextFillingTheWholeFieldStopsAtIt)
{
    BlockBuilder b;
    std::string text = "Info\t" + std::string(600, 'x'); // no NUL in the 512 bytes
    b.Text(1, text);
    // A reader that looked for a NUL without stopping at 512 would take this 7 as one more
    // character and return 513 of them.
    b.Record(1)[512] = 7; // the count right behind the text
    const FlowCalibrationRecord r = DecodeFlowCalibrationRecord(b.Bytes().data(), b.Bytes().size(), 1);
    EXPECT_EQ(r.infoText.size(), 512u);
    EXPECT_EQ(r.infoText, text.substr(0, 512));
}

// ---------------------------------------------------------------- encoding

TEST(FlowBlockEncode, WrittenCharacteristicReadsBackTheSame)
{
    BlockBuilder b;
    CharacteristicInfo in{"T-9", 1.234567f, "Wasser", "12.03.24", "250"};
    // A point takes its flow first, whereas a slot stores the frequency first. 65535 is the
    // largest 16-bit frequency, and the flows are out of order so that an encoder that sorted them
    // would fail.
    std::vector<FlowCurvePoint> points{{0.001f, 123}, {0.002f, 456}, {0.0005f, 65535}};
    EncodeFlowCalibrationRecord(b.Bytes().data(), 2, FormatCharacteristicInfo(in), points);

    const FlowCalibrationRecord r = DecodeFlowCalibrationRecord(b.Bytes().data(), b.Bytes().size(), 2);
    CharacteristicInfo out;
    ParseCharacteristicInfo(r.infoText, out);
    EXPECT_EQ(out.serialNumber, in.serialNumber);
    // The viscosity travels as text with six decimals, so it is compared with a tolerance; the
    // flows below are stored as raw float bits and must match exactly.
    EXPECT_NEAR(out.viscosity, in.viscosity, 1e-6);
    EXPECT_EQ(out.info, in.info);
    EXPECT_EQ(out.calibrationDate, in.calibrationDate);
    EXPECT_EQ(out.maximum, in.maximum);
    ASSERT_EQ(r.points.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(r.points[i].frequency, points[i].frequency);
        EXPECT_EQ(r.points[i].flow, points[i].flow);
    }
    // The neighbours are untouched.
    EXPECT_EQ(DecodeFlowCalibrationRecord(b.Bytes().data(), b.Bytes().size(), 1).infoText, "");
    EXPECT_EQ(DecodeFlowCalibrationRecord(b.Bytes().data(), b.Bytes().size(), 3).infoText, "");
}

TEST(FlowBlockEncode, KeepsAtMost32PointsAndTheSlotsBeyondTheCount)
{
    BlockBuilder b;
    std::vector<float> old(32, 9.0f);
    b.Slots(0, old);
    std::vector<FlowCurvePoint> many(40);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {static_cast<float>(i), static_cast<uint16_t>(i)};
    EncodeFlowCalibrationRecord(b.Bytes().data(), 0, "", many);
    FlowCalibrationRecord r = DecodeFlowCalibrationRecord(b.Bytes().data(), b.Bytes().size(), 0);
    EXPECT_EQ(r.storedCount, 32u);
    // Each frequency equals its index, so 31 at the end means points 0 to 31 were kept and 32 to
    // 39 dropped.
    EXPECT_EQ(r.points.back().frequency, 31);

    EncodeFlowCalibrationRecord(b.Bytes().data(), 0, "", {{1.0f, 1}});
    r = DecodeFlowCalibrationRecord(b.Bytes().data(), b.Bytes().size(), 0);
    EXPECT_EQ(r.storedCount, 1u);
    // Slot 1 still holds what the 40-point write left there.
    float second = 0.0f;
    // 516 + 8 + 4 = 528 is the flow of slot 1. It is read from the raw bytes because the decoder
    // now stops after one point.
    std::memcpy(&second, b.Record(0) + 516 + 8 + 4, 4);
    EXPECT_EQ(second, 1.0f);
}

TEST(FlowBlockEncode, LongInfoTextIsCutTo511AndTerminated)
{
    BlockBuilder b;
    // Leaves no zero in the field, so the terminator found at 511 must come from the encoder.
    std::memset(b.Record(0), 'y', 512);
    EncodeFlowCalibrationRecord(b.Bytes().data(), 0, std::string(700, 'z'), {});
    EXPECT_EQ(b.Record(0)[510], 'z');
    EXPECT_EQ(b.Record(0)[511], 0);
    EncodeFlowCalibrationRecord(b.Bytes().data(), 0, "short", {});
    EXPECT_EQ(b.Record(0)[5], 0);
    EXPECT_EQ(b.Record(0)[511], 0); // the rest of the field is zero-filled
}

TEST(FlowBlockEncode, SealAgreesWithTheModulesChecksum)
{
    BlockBuilder b;
    b.Text(0, "SerNr\t1\n").Slots(0, {1.0f}).Count(0, 1).Text(4, "Info\tz\n");
    // One call seals all five records, the empty ones included. It gets no length, so the buffer
    // must hold the whole block.
    SealFlowCalibrationBlock(b.Bytes().data());
    for (size_t k = 0; k < 5; ++k) {
        // 772 bytes are the text (512), the count (4) and the slots (256). The checksum field
        // stays out, since storing the result there would otherwise change it.
        const uint16_t expected = sim::SimXcpModule::Crc16(b.Record(k), 772);
        const FlowCalibrationRecord r = DecodeFlowCalibrationRecord(b.Bytes().data(), b.Bytes().size(), k);
        EXPECT_EQ(r.crc, expected) << k;
        EXPECT_EQ(b.Record(k)[774], 0); // zero-extended
        EXPECT_EQ(b.Record(k)[775], 0);
        EXPECT_TRUE(FlowCalibrationRecordSealed(b.Bytes().data(), k));
    }
    // One flipped bit turns the 'o' of "Info" into 'n' and must break the seal of record 4, while
    // record 3 has its own checksum and stays sealed.
    b.Record(4)[3] ^= 1;
    EXPECT_FALSE(FlowCalibrationRecordSealed(b.Bytes().data(), 4));
    EXPECT_TRUE(FlowCalibrationRecordSealed(b.Bytes().data(), 3));
}

} // namespace
