/*
 * Holds a channel record as one raw byte array and gives typed access to it. Getters and setters
 * load or store a field at its fixed offset, single bytes directly and wider fields through the
 * model_detail helpers. Values pass through as stored, without range checks, and the channel table
 * interprets the range, supply and flag codes.
 */
#pragma once
// One 76-byte channel record, byte for byte as in the module's channel table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "model/ByteImage.h"

class CModuleChannel {
public:
    static constexpr size_t kSize = 76;
    static constexpr size_t kNameSize = 32; // 31 characters kept
    static constexpr size_t kUnitSize = 16; // 15 characters kept

    // Flag byte (offset 41) bits.
    static constexpr uint8_t kFlagOn = 0x01;
    // Bits 1 to 3. The counter width mask covers bits 1 and 2 of the same field, so writing one
    // reading changes the other.
    static constexpr uint8_t kFlagAveragingMask = 0x0E;
    static constexpr uint8_t kFlagCounterWidthMask = 0x06;
    static constexpr uint8_t kFlagSecondType = 0x40;
    static constexpr uint8_t kFlagAverageBetweenPoints = 0x80;

    uint8_t bytes[kSize] = {};

    void Clear() { std::memset(bytes, 0, kSize); }
    uint8_t* Data() { return bytes; }
    const uint8_t* Data() const { return bytes; }

    std::string GetName() const { return model_detail::LoadText(bytes + 0, kNameSize); }
    void SetName(std::string_view t) { model_detail::StoreText(bytes + 0, kNameSize, kNameSize - 1, t); }
    // An id with bit 31 set reads back negative: 0x80000001 becomes -2147483647, and SetCanId
    // stores the same bits again.
    int32_t GetCanId() const { return static_cast<int32_t>(model_detail::LoadU32(bytes + 32)); }
    void SetCanId(int32_t v) { model_detail::StoreU32(bytes + 32, static_cast<uint32_t>(v)); }
    uint16_t GetBitOffset() const { return model_detail::LoadU16(bytes + 36); }
    void SetBitOffset(uint16_t v) { model_detail::StoreU16(bytes + 36, v); }
    uint8_t GetSampleRateCode() const { return bytes[38]; }
    void SetSampleRateCode(uint8_t v) { bytes[38] = v; }
    uint8_t GetRangeCode() const { return bytes[39]; }
    void SetRangeCode(uint8_t v) { bytes[39] = v; }
    uint8_t GetInputMode() const { return bytes[40]; }
    void SetInputMode(uint8_t v) { bytes[40] = v; }
    uint8_t GetFlags() const { return bytes[41]; }
    void SetFlags(uint8_t v) { bytes[41] = v; }
    uint8_t GetSensorSupply() const { return bytes[42]; }
    void SetSensorSupply(uint8_t v) { bytes[42] = v; }
    uint8_t GetAux() const { return bytes[43]; }
    void SetAux(uint8_t v) { bytes[43] = v; }
    // Offset 44 is not a multiple of 8, so this field must not be read through a cast double
    // pointer.
    double GetOffset() const { return model_detail::LoadDouble(bytes + 44); }
    void SetOffset(double v) { model_detail::StoreDouble(bytes + 44, v); }
    double GetScale() const { return model_detail::LoadDouble(bytes + 52); }
    void SetScale(double v) { model_detail::StoreDouble(bytes + 52, v); }
    std::string GetUnit() const { return model_detail::LoadText(bytes + 60, kUnitSize); }
    void SetUnit(std::string_view t) { model_detail::StoreText(bytes + 60, kUnitSize, kUnitSize - 1, t); }
};
// A further data member or a virtual method would shift the following records in the table's
// contiguous image.
static_assert(sizeof(CModuleChannel) == CModuleChannel::kSize);
