#pragma once
// Stand-in of the Vector CAN driver library. The program binds the real one by
// ordinal; each function here notes the ordinal it stands for.
#include <cstdint>

#include "candrv/DriverEvent.h"

namespace candrv {

using VcanStatus = int16_t;
constexpr VcanStatus VCAN_SUCCESS = 0;
constexpr VcanStatus VCAN_ERR_QUEUE_IS_EMPTY = 10;
constexpr VcanStatus VCAN_ERR_HW_NOT_PRESENT = 129;
constexpr VcanStatus VCAN_ERR_INVALID_PORT = 118;
constexpr VcanStatus VCAN_ERR_INVALID_ACCESS = 112;
constexpr VcanStatus VCAN_ERR_WRONG_PARAMETER = 101;
constexpr VcanStatus VCAN_ERR_NO_LICENSE = 203;
constexpr VcanStatus VCAN_ERR_DRIVER_NOT_OPEN = 201;

constexpr uint8_t VCAN_RECEIVE_MSG = 1;       // event tag of a received data frame
constexpr uint8_t VCAN_TRANSMIT_MSG = 10;     // event tag of a frame to send
constexpr uint32_t VCAN_EXT_ID = 0x80000000u; // identifier bit of a 29-bit frame
// Message flags.
constexpr uint8_t VCAN_MSG_ERROR_FRAME = 0x01;
constexpr uint8_t VCAN_MSG_OVERRUN = 0x02;
constexpr uint8_t VCAN_MSG_NERR = 0x04;
constexpr uint8_t VCAN_MSG_WAKEUP = 0x08;
constexpr uint8_t VCAN_MSG_REMOTE = 0x10;
constexpr uint8_t VCAN_MSG_TX_COMPLETED = 0x40;
constexpr uint8_t VCAN_MSG_TX_REQUEST = 0x80;

// The driver's event record; the CCP master's received-frame record has this layout.
struct VcanEvent {
    uint8_t tag = 0;
    uint8_t chanIndex = 0;
    uint8_t transId = 0;
    uint8_t portHandle = 0;
    uint32_t timeStamp = 0;
    struct {
        uint32_t id = 0;
        uint8_t flags = 0;
        uint8_t dlc = 0;
        uint8_t data[8] = {};
    } msg;
};

struct VcanAcceptance {
    uint32_t code = 0;
    uint32_t mask = 0;
};

VcanStatus vcanOpenDriver(); // ordinal 1
VcanStatus vcanOpenPort(int32_t* port, const char* userName, uint32_t accessMask, uint32_t initMask,
                        uint32_t* permissionMask, int32_t rxQueueSize);                         // ordinal 3
VcanStatus vcanSetChannelBitrate(int32_t port, uint32_t mask, uint32_t bitrate);                // ordinal 9
VcanStatus vcanSetChannelAcceptance(int32_t port, uint32_t mask, const VcanAcceptance* filter); // 10
VcanStatus vcanSetTimerRate(int32_t port, uint32_t rate);                                       // ordinal 11
VcanStatus vcanResetClock(int32_t port);                                                        // ordinal 12
VcanStatus vcanSetNotification(int32_t port, const EventHandle& event, int32_t queueLevel);     // 13
VcanStatus vcanTransmit(int32_t port, uint32_t mask, const VcanEvent* event);                   // ordinal 14
VcanStatus vcanReceive1(int32_t port, VcanEvent** event);                                       // ordinal 15
VcanStatus vcanFlushTransmitQueue(int32_t port, uint32_t mask);                                 // ordinal 19
VcanStatus vcanFlushReceiveQueue(int32_t port);                                                 // ordinal 20
VcanStatus vcanActivateChannel(int32_t port, uint32_t mask);                                    // ordinal 23
VcanStatus vcanDeactivateChannel(int32_t port, uint32_t mask);                                  // ordinal 24
VcanStatus vcanClosePort(int32_t port);                                                         // ordinal 25
VcanStatus vcanCloseDriver();                                                                   // ordinal 26
VcanStatus vcanSetApplConfig(const char* appName, int32_t appChannel, int32_t hwType, int32_t hwIndex,
                             int32_t hwChannel); // ordinal 29
VcanStatus vcanGetApplConfig(const char* appName, int32_t appChannel, int32_t* hwType, int32_t* hwIndex,
                             int32_t* hwChannel);                                // ordinal 30
uint32_t vcanGetChannelMask(int32_t hwType, int32_t hwIndex, int32_t hwChannel); // ordinal 33
const char* vcanGetErrorString(VcanStatus status);                               // ordinal 34
const char* vcanGetEventString(const VcanEvent* event);                          // ordinal 35

// Stand-in state for tests.
int VectorCanOpenPorts();
bool VectorCanDriverOpen();
void ResetVectorCanStandIn();

} // namespace candrv
