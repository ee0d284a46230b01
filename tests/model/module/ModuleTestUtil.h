/*
 * Builds identification images and, from them, ready CModule records for either protocol, so that
 * tests need no module on a bus. MakeCcp and MakeXcp run the image through the real constructor,
 * then set the full designation and the version, which the image does not supply that way. Callers
 * own the returned record.
 */
#pragma once
// Module records built in code for the model tests.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/Module.h"

namespace testutil {

// Identification image as a module sends it: user name at byte 0, type text at byte 32.
inline std::vector<uint8_t> Identification(const std::string& type, const std::string& userName = "",
                                           size_t length = 48)
{
    std::vector<uint8_t> image(length, 0);
    std::memcpy(image.data(), userName.data(), std::min(userName.size(), std::min<size_t>(32, length)));
    // Without this check, length - 32 would wrap round to a huge unsigned value for shorter images
    // and the copy would run past the buffer.
    if (length > 32)
        std::memcpy(image.data() + 32, type.data(), std::min(type.size(), std::min<size_t>(16, length - 32)));
    return image;
}

inline std::unique_ptr<CModule> MakeCcp(const std::string& designation, int32_t serial = 1234, uint16_t version = 3)
{
    auto id = Identification(designation);
    auto m = std::make_unique<CModule>(id.data(), id.size(), serial, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    m->SetDesignation(designation); // designations longer than 16 characters
    m->Header().SetVersion(version);
    return m;
}

inline std::unique_ptr<CModule> MakeXcp(const std::string& designation, int32_t serial, int32_t product,
                                        uint16_t version = 3)
{
    auto id = Identification(designation);
    // Both identifiers are base plus serial, which the serial number tests rely on.
    CXcpCanAddress addr(CModule::kXcpMasterIdBase + static_cast<uint32_t>(serial),
                        CModule::kXcpSlaveIdBase + static_cast<uint32_t>(serial), 4, 4);
    CXcpSlaveInfo info;
    auto m =
        std::make_unique<CModule>(id.data(), id.size(), serial, product, kProtocolXcp, kTransportCan, &addr, &info);
    m->SetDesignation(designation);
    m->Header().SetVersion(version);
    return m;
}

} // namespace testutil
