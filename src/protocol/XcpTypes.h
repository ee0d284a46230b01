#pragma once
// Plain data of an XCP exchange that the module objects and the XCP client
// share: transport kind and descriptor, the seed-to-key routine's type, and
// the answer of the user command 0x80.
#include <cstdint>
#include <functional>
#include <vector>

// Transport kinds of an XCP slave.
constexpr int32_t kXcpTransportCan = 1;

// CAN parameters of a second-family module's transport descriptor.
struct XcpCanParams {
    uint32_t masterToSlaveId = 0;
    uint8_t masterToSlaveExtended = 0;
    uint32_t slaveToMasterId = 0;
    uint8_t slaveToMasterExtended = 0;
};

// Transport kind and its parameters, the part of a descriptor that the client reads.
struct CXcpTransportParams {
    int32_t kind = kXcpTransportCan; // 1 = CAN
    const XcpCanParams* can = nullptr;
};

struct CXcpTransportDesc : CXcpTransportParams {};

using XcpSeedToKeyFn = std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>;

// Result of the user command 0x80: where a module data structure lies.
struct XcpUserCmdResult {
    uint32_t address = 0;
    uint8_t extension = 0;
    bool operator==(const XcpUserCmdResult&) const = default;
};
