#pragma once
// The calibration block of a single-channel flow-rate module: five records of
// 776 bytes, characteristic 1 first, little-endian:
//   0    512  info text (key TAB value LF lines), NUL-terminated when shorter
//   512    4  point count (u32, at most 32 meant)
//   516  256  32 slots {frequency x 10 (u32), flow in m^3/s (float)}
//   772    4  CRC-16 of bytes 0-771, zero-extended
// Both the single-sensor dialog (labels and full scale) and the
// characteristic editor (points) read it through this codec. Qt-free; every
// field is read with explicit offsets, never through a struct overlay.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/FlowCharacteristicHeader.h"

namespace flowblock {
inline constexpr size_t kRecordCount = 5;
inline constexpr size_t kRecordSize = 776;
inline constexpr size_t kBlockSize = kRecordCount * kRecordSize; // 3880
inline constexpr size_t kInfoSize = 512;
inline constexpr size_t kInfoMaxLength = kInfoSize - 1;
inline constexpr size_t kCountOffset = 512;
inline constexpr size_t kPointsOffset = 516;
inline constexpr size_t kPointSize = 8;
inline constexpr size_t kMaxPoints = 32;
inline constexpr size_t kCrcOffset = 772;
} // namespace flowblock

// One point of a characteristic.
struct FlowCurvePoint {
    float flow = 0.0f;      // m^3/s
    uint16_t frequency = 0; // Hz x 10
};

// The fields of the info text.
struct CharacteristicInfo {
    std::string serialNumber;    // "SerNr"
    float viscosity = 0.0f;      // "FlowVisc"
    std::string info;            // "Info"
    std::string calibrationDate; // "CalDate"
    std::string maximum;         // "MaxRange"
};

// One record as it stands in the block.
struct FlowCalibrationRecord {
    std::string infoText;               // up to the first NUL, at most 512 bytes (8-bit, unterminated allowed)
    uint32_t storedCount = 0;           // the count field as stored
    std::vector<FlowCurvePoint> points; // min(storedCount, 32) slots
    uint16_t crc = 0;                   // low half of the CRC field
};

// Record k (0-4) of a block of `size` bytes. A block shorter than the record
// yields an empty record (count 0, no points).
FlowCalibrationRecord DecodeFlowCalibrationRecord(const uint8_t* block, size_t size, size_t k);

// Writes the info text (cut to 511 bytes, rest of the 512 zero-filled), the
// first 32 points and their count into record k of a 3880-byte block. Slots
// beyond the count keep what they held; the CRC is left for SealFlowCalibrationBlock.
void EncodeFlowCalibrationRecord(uint8_t* block, size_t k, const std::string& infoText,
                                 const std::vector<FlowCurvePoint>& points);

// Fills each record's CRC field (bytes 772-775) from its bytes 0-771.
void SealFlowCalibrationBlock(uint8_t* block);
// True when record k's CRC field matches its contents.
bool FlowCalibrationRecordSealed(const uint8_t* block, size_t k);

// Splits the info text into key TAB value LF lines and sets the fields whose
// keys occur (exact, case-sensitive); a last line without LF and lines
// without TAB are ignored, other fields keep their values.
void ParseCharacteristicInfo(const std::string& text, CharacteristicInfo& info);
// The info text in its fixed key order; "FlowVisc" with six decimals.
std::string FormatCharacteristicInfo(const CharacteristicInfo& info);

// The five headers of the single-sensor dialog from a flow-rate module's
// block: serial text, viscosity, info and date from the info text, the count
// (its low 16 bits; above 32 taken as empty) and the full scale, the largest
// of 0 and the first count flow values.
void FlowHeadersFromBlock(const uint8_t* block, size_t size,
                          std::array<FlowCharacteristicHeader, FlowCharacteristicHeader::kCount>& headers);
