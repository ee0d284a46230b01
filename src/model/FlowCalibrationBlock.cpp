/*
 * Converts between the raw bytes of the calibration block and records, info fields and dialog
 * headers. Reading runs from the record decoder through the info text parser to the headers;
 * writing formats the text, encodes each record and seals the block last, because the checksum
 * covers text, count and slots. Nothing is kept between calls: the caller owns the buffer. Only
 * the reading side takes its size, so the other block functions need the full 3880 bytes.
 */
#include "model/FlowCalibrationBlock.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "model/ByteImage.h"
#include "platform/Numbers.h"
#include "protocol/Crc16.h"

using namespace flowblock;
using model_detail::LoadU32;
using model_detail::StoreU32;

namespace {

float LoadFloat(const uint8_t* p)
{
    // Byte order is settled in the integer; copying its bits then avoids a pointer cast, which
    // would break the aliasing rules.
    const uint32_t bits = LoadU32(p);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void StoreFloat(uint8_t* p, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    StoreU32(p, bits);
}

} // namespace

FlowCalibrationRecord DecodeFlowCalibrationRecord(const uint8_t* block, size_t size, size_t k)
{
    FlowCalibrationRecord record;
    // Only the bytes up to the end of record k are required, so a cut-off block still yields its
    // leading whole records: k = 1 needs 1552 bytes.
    if (block == nullptr || k >= kRecordCount || size < (k + 1) * kRecordSize)
        return record;
    const uint8_t* r = block + k * kRecordSize;
    // The text may fill all 512 bytes without a NUL: never read past the field.
    record.infoText = model_detail::LoadText(r, kInfoSize);
    record.storedCount = LoadU32(r + kCountOffset);
    // A stored count of 40 reads 32 slots, the last ending at byte 772 where the CRC begins;
    // storedCount still says 40, so callers can tell.
    const size_t n = std::min<size_t>(record.storedCount, kMaxPoints);
    record.points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* slot = r + kPointsOffset + i * kPointSize;
        FlowCurvePoint point;
        // The frequency is a 16-bit value stored zero-extended.
        point.frequency = static_cast<uint16_t>(LoadU32(slot));
        point.flow = LoadFloat(slot + 4);
        record.points.push_back(point);
    }
    // The checksum is not verified here; that is left to FlowCalibrationRecordSealed, which
    // compares all 32 bits of the field.
    record.crc = static_cast<uint16_t>(LoadU32(r + kCrcOffset));
    return record;
}

void EncodeFlowCalibrationRecord(uint8_t* block, size_t k, const std::string& infoText,
                                 const std::vector<FlowCurvePoint>& points)
{
    if (block == nullptr || k >= kRecordCount)
        return;
    uint8_t* r = block + k * kRecordSize;
    model_detail::StoreText(r, kInfoSize, kInfoMaxLength, infoText);
    // Count and slots share this limit, so the stored count never exceeds the slots written: 33
    // points are stored as 32.
    const size_t n = std::min(points.size(), kMaxPoints);
    StoreU32(r + kCountOffset, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        uint8_t* slot = r + kPointsOffset + i * kPointSize;
        StoreU32(slot, points[i].frequency);
        StoreFloat(slot + 4, points[i].flow);
    }
}

void SealFlowCalibrationBlock(uint8_t* block)
{
    if (block == nullptr)
        return;
    for (size_t k = 0; k < kRecordCount; ++k) {
        uint8_t* r = block + k * kRecordSize;
        // Slots beyond the count enter the sum too, and any later change to the record requires
        // sealing again.
        StoreU32(r + kCrcOffset, Crc16Continue(r, kCrcOffset, kCrc16Start));
    }
}

bool FlowCalibrationRecordSealed(const uint8_t* block, size_t k)
{
    if (block == nullptr || k >= kRecordCount)
        return false;
    const uint8_t* r = block + k * kRecordSize;
    return LoadU32(r + kCrcOffset) == Crc16Continue(r, kCrcOffset, kCrc16Start);
}

// Fields are assigned as their lines come up, so a key that occurs twice ends with its last usable
// value.
void ParseCharacteristicInfo(const std::string& text, CharacteristicInfo& info)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break; // a last line without LF is not taken
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, tab);
        // Only the first TAB splits the line; later ones stay in the value, so "Info TAB a TAB b"
        // gives "a TAB b".
        const std::string value(line.substr(tab + 1));
        if (key == "SerNr") {
            info.serialNumber = value;
        } else if (key == "FlowVisc") {
            size_t used = 0;
            const double v = platform::ParseLeadingDouble(value, &used);
            // No number, or none a float can hold, keeps the old value.
            if (used > 0 && std::fabs(v) <= FLT_MAX)
                info.viscosity = static_cast<float>(v);
        } else if (key == "Info") {
            info.info = value;
        } else if (key == "CalDate") {
            info.calibrationDate = value;
        } else if (key == "MaxRange") {
            info.maximum = value;
        }
    }
}

// The last line needs its LF as well, or the parser would drop it. Values must not contain LF,
// which would end them early on reading.
std::string FormatCharacteristicInfo(const CharacteristicInfo& info)
{
    std::string text;
    text += "SerNr\t" + info.serialNumber + "\n";
    text += "FlowVisc\t" + platform::FormatDoubleF(info.viscosity) + "\n";
    text += "Info\t" + info.info + "\n";
    text += "CalDate\t" + info.calibrationDate + "\n";
    text += "MaxRange\t" + info.maximum + "\n";
    return text;
}

void FlowHeadersFromBlock(const uint8_t* block, size_t size,
                          std::array<FlowCharacteristicHeader, FlowCharacteristicHeader::kCount>& headers)
{
    for (size_t k = 0; k < headers.size(); ++k) {
        const FlowCalibrationRecord record = DecodeFlowCalibrationRecord(block, size, k);
        FlowCharacteristicHeader& h = headers[k];
        // A fresh object for each record keeps a missing key from inheriting the previous
        // characteristic's value.
        CharacteristicInfo info;
        ParseCharacteristicInfo(record.infoText, info);
        h.serialText = info.serialNumber;
        h.viscosity = info.viscosity;
        h.additionalInfo = info.info;
        h.calibrationDate = info.calibrationDate;
        // The dialog's count is the low half of the stored one; more than 32
        // points cannot be in the record, so such a count means empty.
        uint16_t count = static_cast<uint16_t>(record.storedCount);
        // Without this, a stored 33 or 34 would be taken for kNotRead or kReadFailed.
        if (count > kMaxPoints)
            count = 0;
        h.pointCount = count;
        // Starting from 0 means that a curve without positive finite flows gets full scale 0.
        float full = 0.0f;
        for (size_t i = 0; i < count && i < record.points.size(); ++i) {
            const float v = record.points[i].flow;
            if (v > full && v <= FLT_MAX) // NaN and infinity never win
                full = v;
        }
        h.SetFullScaleFloat(full);
    }
}
