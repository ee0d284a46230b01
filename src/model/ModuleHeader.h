/*
 * Keeps the header as one flat byte array and gives each field a getter and setter that work on
 * fixed offsets in it. No decoded copy exists, so a change through a setter or through Data()
 * shows in the next getter call, and the setters can run in any order. Single bytes are stored as
 * given; 16-bit words and texts go through the model_detail helpers.
 */
#pragma once
// Image of a first-family module's 42-byte on-board header, byte for byte as
// it lies in the module's memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "model/ByteImage.h"

class CModuleHeader {
public:
    static constexpr size_t kSize = 42;
    static constexpr size_t kTypeTextSize = 8;
    static constexpr size_t kUserNameSize = 24; // 23 characters kept
    // Follows the type text, 10 + 8 = 18, and the name then ends the image exactly: 18 + 24 = 42 =
    // kSize.
    static constexpr size_t kUserNameOffset = 18;

    uint8_t bytes[kSize] = {};

    void Clear() { std::memset(bytes, 0, kSize); }
    // Gives access to all kSize bytes; the pointer is valid only as long as this object lives.
    uint8_t* Data() { return bytes; }
    const uint8_t* Data() const { return bytes; }

    uint16_t GetVersion() const { return model_detail::LoadU16(bytes + 0); }
    void SetVersion(uint16_t v) { model_detail::StoreU16(bytes + 0, v); }
    uint8_t GetReadFlag() const { return bytes[2]; }
    void SetReadFlag(uint8_t v) { bytes[2] = v; }
    uint8_t GetWriteFlag() const { return bytes[3]; }
    void SetWriteFlag(uint8_t v) { bytes[3] = v; }
    uint8_t GetBaudRateCode() const { return bytes[4]; }
    void SetBaudRateCode(uint8_t v) { bytes[4] = v; }
    uint8_t GetByteOrder() const { return bytes[5]; }
    void SetByteOrder(uint8_t v) { bytes[5] = v; }
    uint8_t GetSendMode() const { return bytes[6]; }
    void SetSendMode(uint8_t v) { bytes[6] = v; }
    uint8_t GetDummyByte() const { return bytes[7]; }
    void SetDummyByte(uint8_t v) { bytes[7] = v; }
    uint16_t GetSerialWord() const { return model_detail::LoadU16(bytes + 8); }
    void SetSerialWord(uint16_t v) { model_detail::StoreU16(bytes + 8, v); }
    // 8 bytes, zero-padded; all 8 may be characters (no terminator).
    std::string GetTypeText() const { return model_detail::LoadText(bytes + 10, kTypeTextSize); }
    void SetTypeText(std::string_view t) { model_detail::StoreText(bytes + 10, kTypeTextSize, kTypeTextSize, t); }
    std::string GetUserName() const { return model_detail::LoadText(bytes + kUserNameOffset, kUserNameSize); }
    void SetUserName(std::string_view t)
    {
        // The character limit is one below the field size, 24 - 1 = 23, whereas the type text may
        // fill its whole field.
        model_detail::StoreText(bytes + kUserNameOffset, kUserNameSize, kUserNameSize - 1, t);
    }
};
// A further data member or a virtual function would enlarge the object beyond the 42-byte image
// and stop the build here.
static_assert(sizeof(CModuleHeader) == CModuleHeader::kSize);
