#pragma once
// The program's access to XCP: one client per configuration, holding the one
// session that every second-family module uses, the user command 0x80 and
// the seed-to-key routine. Operations take the caller's transport descriptor.
#include <cstdint>
#include <map>
#include <vector>

#include "bus/XcpSession.h"
#include "model/XcpClientAccess.h"
#include "protocol/XcpSeedKey.h"

// Reverses the byte order inside each group of `group` bytes.
void ReverseByteGroups(uint8_t* buffer, size_t length, size_t group);

// Builds and reads the user command 0x80 (address of a module data structure).
class XcpUserCommandHandler : public IXcpUserCommandHandler {
public:
    explicit XcpUserCommandHandler(const uint32_t* hostByteOrder) : m_hostByteOrder(hostByteOrder) {}
    int32_t Handle(int32_t phase, uint8_t code, uint8_t parameter, CXcpRequest* request,
                   const std::vector<uint8_t>* answer, XcpUserCmdResult* result, const CXcpSlaveInfo& slave) override;

private:
    const uint32_t* m_hostByteOrder; // 0 = little-endian host
};

// Answers every user command with -1 (a client without a handler).
class XcpNullUserCommandHandler : public IXcpUserCommandHandler {
public:
    int32_t Handle(int32_t, uint8_t, uint8_t, CXcpRequest*, const std::vector<uint8_t>*, XcpUserCmdResult*,
                   const CXcpSlaveInfo&) override
    {
        return -1;
    }
};

// Driver channels a client may own. Nothing in the program registers one, so
// the driver handles reach the session through CXcpSession::BindDriver.
struct XcpChannelHolder {
    int32_t channelKind = 0; // 1 Vector CAN, 2 Vector XL, 3 Kvaser
    XcpDriverHandles handles;
    int32_t valid = 0;
};

class XcpChannelRegistry {
public:
    virtual ~XcpChannelRegistry() = default;
    void Register(int32_t key, const XcpChannelHolder& holder) { m_channels[key] = holder; }

protected:
    int32_t m_key = 0;
    uint8_t m_flags[2] = {};
    std::map<int32_t, XcpChannelHolder> m_channels;
};

class CXcpClientBase : public XcpChannelRegistry {
public:
    explicit CXcpClientBase(IXcpUserCommandHandler* handler);
    CXcpSession& Session() { return m_session; }

protected:
    uint32_t m_byteOrder = 0; // 0: the host is little-endian
    CXcpSession m_session;
    XcpNullUserCommandHandler m_nullHandler;
};

class CXcpClient : public CXcpClientBase, public IXcpClientAccess {
public:
    CXcpClient();
    ~CXcpClient() override = default;

    // Binds a registered driver channel to the session's transport (none is
    // ever registered, so this normally leaves the transport unchanged).
    virtual void BindRegisteredChannel();

    // Each returns the session's result, or -1 when the descriptor is not CAN.
    int32_t Connect(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t mode) override;
    int32_t Disconnect(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave) override;
    int32_t GetStatus(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave) override;
    int32_t Upload(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint32_t moduleAddress, uint8_t extension,
                   uint32_t length, uint8_t* buffer) override;
    int32_t Download(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint32_t moduleAddress, uint8_t extension,
                     uint32_t length, const uint8_t* data) override;
    int32_t BuildChecksum(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                          uint8_t extension, uint32_t blockSize, uint32_t& checksum, uint8_t& type) override;
    int32_t GetId(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t type,
                  std::vector<uint8_t>& identification) override;
    int32_t Unlock(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t resource,
                   const XcpSeedToKeyFn& seedToKey) override;
    // User command 0x80; -100 when the descriptor is not CAN.
    int32_t UserCommand(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t parameter,
                        XcpUserCmdResult& result) override;

private:
    XcpUserCommandHandler m_userHandler;
};
