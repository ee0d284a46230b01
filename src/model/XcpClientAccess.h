#pragma once
// The XCP services the second-family module objects use. The bus layer's XCP
// client implements them; the configuration gets its client from the factory
// the bus layer installs (SetXcpClientFactory), so the model never depends on
// the XCP session. Each returns 1 on success.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "protocol/XcpSlaveInfo.h"
#include "protocol/XcpTypes.h"

class IXcpClientAccess {
public:
    virtual ~IXcpClientAccess() = default;
    virtual int32_t Connect(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t mode) = 0;
    virtual int32_t Disconnect(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave) = 0;
    virtual int32_t GetStatus(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave) = 0;
    virtual int32_t Upload(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                           uint8_t extension, uint32_t length, uint8_t* buffer) = 0;
    virtual int32_t Download(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                             uint8_t extension, uint32_t length, const uint8_t* data) = 0;
    virtual int32_t BuildChecksum(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                                  uint8_t extension, uint32_t blockSize, uint32_t& checksum, uint8_t& type) = 0;
    virtual int32_t GetId(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t type,
                          std::vector<uint8_t>& identification) = 0;
    virtual int32_t Unlock(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t resource,
                           const XcpSeedToKeyFn& seedToKey) = 0;
    // User command 0x80; -100 when the descriptor is not CAN.
    virtual int32_t UserCommand(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t parameter,
                                XcpUserCmdResult& result) = 0;
};

// Makes the XCP client of a new configuration. Without one (a model used
// without the bus layer) the configuration has no client and every
// second-family transfer fails.
using XcpClientFactory = std::function<std::unique_ptr<IXcpClientAccess>()>;
void SetXcpClientFactory(XcpClientFactory factory);
