/*
 * Turns the caller's transport descriptor into a CAN address and passes each operation on to the
 * one session the client holds. An operation on a descriptor that is not CAN ends before the
 * session is reached. The client also registers the handler for user command 0x80 with the
 * session; that handler builds the request in one phase and decodes the answer in another. Driver
 * handles come in separately, either straight through the session or from a registered channel.
 */
#include "bus/XcpClient.h"

#include <algorithm>
#include <optional>

namespace {

constexpr uint8_t kUserCmdStructAddress = 0x80;

// Empty when the descriptor is of another kind or has no CAN parameters, so callers test it before
// dereferencing. The extended markers become kXcpFlagExt or 0, apart from the identifiers.
std::optional<CXcpCanAddress> CanAddressOf(const CXcpTransportDesc& desc)
{
    if (desc.kind != kXcpTransportCan || !desc.can)
        return std::nullopt;
    const XcpCanParams& p = *desc.can;
    return CXcpCanAddress(p.masterToSlaveId, p.slaveToMasterId, p.masterToSlaveExtended ? uint32_t{kXcpFlagExt} : 0u,
                          p.slaveToMasterExtended ? uint32_t{kXcpFlagExt} : 0u);
}

} // namespace

void ReverseByteGroups(uint8_t* buffer, size_t length, size_t group)
{
    if (!buffer || group < 2)
        return;
    // Only whole groups are reversed: with length 10 and group 4, bytes 8 and 9 stay as they are.
    for (size_t at = 0; at + group <= length; at += group)
        std::reverse(buffer + at, buffer + at + group);
}

// Phase 0 fills the request and needs only that pointer; phase 1 decodes and needs answer and
// result. Returns 1 on success and -1 for another code, another phase, a missing pointer or an
// answer that is not exactly 8 bytes. The result is written only on success.
int32_t XcpUserCommandHandler::Handle(int32_t phase, uint8_t code, uint8_t parameter, CXcpRequest* request,
                                      const std::vector<uint8_t>* answer, XcpUserCmdResult* result,
                                      const CXcpSlaveInfo& slave)
{
    if (code != kUserCmdStructAddress)
        return -1;
    if (phase == 0) {
        if (!request)
            return -1;
        request->bytes = {kXcpUserCmd, kUserCmdStructAddress, parameter};
        request->answerMode = kXcpAnswerWithError;
        // The low bytes 0xFF and 0xFE are the XCP packet identifiers for a positive response and
        // an error; 0x22 is the out-of-range error code.
        request->patterns = {{0xFFFF}, {0xFFFE, 0xFF22, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
        return 1;
    }
    if (phase != 1 || !answer || !result || answer->size() != 8)
        return -1;
    uint8_t address[4] = {(*answer)[4], (*answer)[5], (*answer)[6], (*answer)[7]};
    const uint32_t slaveOrder = slave.intelByteOrder ? 0u : 1u; // 0 little-endian
    const uint32_t hostOrder = m_hostByteOrder ? *m_hostByteOrder : 0u;
    // A big-endian slave sends 0x12345678 as 12 34 56 78, which is reversed to 78 56 34 12 for the
    // assembly below. A little-endian slave already sends it in that order, and reversing it would
    // corrupt the address.
    if (slaveOrder != hostOrder)
        ReverseByteGroups(address, 4, 4);
    // The host is little-endian: the bytes now lie least significant first.
    result->address = static_cast<uint32_t>(address[0]) | (static_cast<uint32_t>(address[1]) << 8) |
                      (static_cast<uint32_t>(address[2]) << 16) | (static_cast<uint32_t>(address[3]) << 24);
    result->extension = (*answer)[3];
    return 1;
}

CXcpClientBase::CXcpClientBase(IXcpUserCommandHandler* handler)
{
    m_byteOrder = 0;
    // Without a handler the session gets the null handler, so a user command is answered with -1
    // instead of meeting a null pointer. Both members are constructed by the time this body runs.
    m_session.RegisterUserCommandHandler(handler ? handler : &m_nullHandler);
}

// The base gets nullptr because m_userHandler does not exist yet while the base is constructed;
// the body then replaces the null handler. The pointer to m_byteOrder is valid throughout, since
// base members are built before and destroyed after the handler.
CXcpClient::CXcpClient() : CXcpClientBase(nullptr), m_userHandler(&m_byteOrder)
{
    m_session.RegisterUserCommandHandler(&m_userHandler);
}

void CXcpClient::BindRegisteredChannel()
{
    const auto it = m_channels.find(m_key);
    // A missing key or a holder not marked valid leaves the session's current driver in place;
    // nothing is unbound.
    if (it == m_channels.end() || !it->second.valid)
        return;
    const XcpChannelHolder& holder = it->second;
    // Channel kinds are numbered differently from driver kinds: 1, 2 and 3 here map to driver
    // kinds 2, 3 and 1. Passing the number straight through would select the wrong driver.
    switch (holder.channelKind) {
    case 1:
        m_session.BindDriver(kXcpTransportCan, kXcpDriverVectorCan, holder.handles);
        break;
    case 2:
        m_session.BindDriver(kXcpTransportCan, kXcpDriverVectorXl, holder.handles);
        break;
    case 3:
        m_session.BindDriver(kXcpTransportCan, kXcpDriverKvaser, holder.handles);
        break;
    default:
        break;
    }
}

int32_t CXcpClient::Connect(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t mode)
{
    // The address is built anew on each call and not kept, so a changed descriptor takes effect
    // with the next operation. The other operations follow the same pattern.
    auto address = CanAddressOf(desc);
    return address ? m_session.Connect(kXcpTransportCan, *address, slave, mode) : -1;
}

int32_t CXcpClient::Disconnect(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave)
{
    auto address = CanAddressOf(desc);
    return address ? m_session.Disconnect(kXcpTransportCan, *address, slave) : -1;
}

int32_t CXcpClient::GetStatus(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave)
{
    auto address = CanAddressOf(desc);
    return address ? m_session.GetStatus(kXcpTransportCan, *address, slave) : -1;
}

int32_t CXcpClient::Upload(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                           uint8_t extension, uint32_t length, uint8_t* buffer)
{
    // On a descriptor that is not CAN the buffer stays untouched, so the caller must check the
    // result before using it.
    auto address = CanAddressOf(desc);
    return address ? m_session.Upload(kXcpTransportCan, *address, slave, moduleAddress, extension, length, buffer) : -1;
}

int32_t CXcpClient::Download(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                             uint8_t extension, uint32_t length, const uint8_t* data)
{
    auto address = CanAddressOf(desc);
    return address ? m_session.Download(kXcpTransportCan, *address, slave, moduleAddress, extension, length, data) : -1;
}

int32_t CXcpClient::BuildChecksum(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint32_t moduleAddress,
                                  uint8_t extension, uint32_t blockSize, uint32_t& checksum, uint8_t& type)
{
    auto address = CanAddressOf(desc);
    return address ? m_session.BuildChecksum(kXcpTransportCan, *address, slave, moduleAddress, extension, blockSize,
                                             checksum, type)
                   : -1;
}

int32_t CXcpClient::GetId(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t type,
                          std::vector<uint8_t>& identification)
{
    auto address = CanAddressOf(desc);
    return address ? m_session.GetId(kXcpTransportCan, *address, slave, type, identification) : -1;
}

int32_t CXcpClient::Unlock(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t resource,
                           const XcpSeedToKeyFn& seedToKey)
{
    auto address = CanAddressOf(desc);
    return address ? m_session.SeedAndUnlock(kXcpTransportCan, *address, slave, resource, seedToKey) : -1;
}

int32_t CXcpClient::UserCommand(const CXcpTransportDesc& desc, CXcpSlaveInfo& slave, uint8_t parameter,
                                XcpUserCmdResult& result)
{
    auto address = CanAddressOf(desc);
    // The command code is fixed to the only one XcpUserCommandHandler accepts. The failure value
    // differs from the -1 of the other operations, so a shared check must test for both.
    return address ? m_session.UserCommand(kXcpTransportCan, *address, slave, kUserCmdStructAddress, parameter, result)
                   : -100;
}
