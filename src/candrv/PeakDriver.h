#pragma once
// Stand-in of PEAK's client library: nets registered on hardware, clients
// connected to nets, and the messages a client registered for.
#include <cstdint>

namespace candrv {

using PeakStatus = uint32_t;
constexpr PeakStatus CAN_ERR_OK = 0;
constexpr PeakStatus CAN_ERR_XMTFULL = 0x0001;
constexpr PeakStatus CAN_ERR_QRCVEMPTY = 0x0020; // receive queue empty
constexpr PeakStatus CAN_ERR_HWINUSE = 0x0400;
constexpr PeakStatus CAN_ERR_NETINUSE = 0x0800;
constexpr PeakStatus CAN_ERR_ILLHW = 0x1400;
constexpr PeakStatus CAN_ERR_ILLNET = 0x1800; // no net under that number / name
constexpr PeakStatus CAN_ERR_ILLCLIENT = 0x1C00;
constexpr PeakStatus CAN_ERR_RESOURCE = 0x2000;
constexpr PeakStatus CAN_ERR_ILLPARAMVAL = 0x8000;
constexpr PeakStatus CAN_ERR_NODRIVER = 0x40000;

constexpr uint8_t MSGTYPE_STANDARD = 0x00;
constexpr uint8_t MSGTYPE_RTR = 0x01;
constexpr uint8_t MSGTYPE_EXTENDED = 0x02;

// The library's message record: an 11-bit identifier, or a 29-bit one with
// MSGTYPE_EXTENDED.
struct TPCANMsg {
    uint32_t ID = 0;
    uint8_t MSGTYPE = MSGTYPE_STANDARD;
    uint8_t LEN = 0;
    uint8_t DATA[8] = {};
};

constexpr uint32_t kPeakNetNameSize = 21; // name buffer of CAN_GetNetName, NUL included

PeakStatus CAN_GetNetName(uint32_t net, char* name, uint32_t nameSize);
PeakStatus CAN_RegisterNet(uint32_t reserved, const char* name, uint32_t hardwareHandle, uint16_t btr0btr1);
PeakStatus CAN_RegisterClient(const char* name, uint32_t reserved, uint8_t* client);
PeakStatus CAN_ConnectToNet(uint8_t client, const char* netName, uint8_t* net);
PeakStatus CAN_RegisterMsg(uint8_t client, uint8_t net, uint32_t id);
PeakStatus CAN_DisconnectFromNet(uint8_t client, uint8_t net);
PeakStatus CAN_RemoveClient(uint8_t client);
PeakStatus CAN_ResetClient(uint8_t client);
PeakStatus CAN_GetSystemTime(uint32_t* timeMs);
PeakStatus CAN_Write(uint8_t client, uint8_t net, const TPCANMsg* message, uint32_t timeMs);
// `type` receives 0 for a CAN message.
PeakStatus CAN_Read(uint8_t client, TPCANMsg* message, uint8_t* type, uint32_t* timeMs);

// Stand-in state for tests.
int PeakClients();
int PeakNetNumber(const char* name);         // 0 when not registered
uint16_t PeakNetBitTiming(const char* name); // bit-timing word of a registered net
void ResetPeakStandIn();

} // namespace candrv
