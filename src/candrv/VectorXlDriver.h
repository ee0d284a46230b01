/*
 * Declares the part of the Vector XL driver interface needed for CAN access: status codes, message
 * flags, the event record and the calls. A session usually opens the driver, turns a configured
 * hardware channel into a mask, opens a port for it, sets bitrate and notification, then activates
 * the channel. Transmit and receive follow; teardown deactivates the channel, then closes port and
 * driver.
 */
#pragma once
// Stand-in of the Vector XL driver library (bound by name).
#include <cstdint>

#include "candrv/DriverEvent.h"

namespace candrv {

using XLstatus = int16_t;
constexpr XLstatus XL_SUCCESS = 0;
// Ends a loop that drains the receive queue: no event is waiting, which is no failure.
constexpr XLstatus XL_ERR_QUEUE_IS_EMPTY = 10;
constexpr XLstatus XL_ERR_WRONG_PARAMETER = 101;
constexpr XLstatus XL_ERR_INVALID_ACCESS = 112;
constexpr XLstatus XL_ERR_INVALID_PORT = 118;
constexpr XLstatus XL_ERR_HW_NOT_PRESENT = 129;
constexpr XLstatus XL_ERR_DRIVER_NOT_OPEN = 201;
constexpr XLstatus XL_ERROR = 255;

constexpr uint32_t XL_BUS_TYPE_CAN = 1;
constexpr uint32_t XL_INTERFACE_VERSION = 3;
constexpr uint8_t XL_RECEIVE_MSG = 1;
constexpr uint8_t XL_TRANSMIT_MSG = 10;
// Bit 31 of an identifier marks it as 29-bit: 0x80000123 is extended 0x123, and plain 0x123 is
// standard.
constexpr uint32_t XL_CAN_EXT_MSG_ID = 0x80000000u;
// Single bits that combine: 0x42 is TX_COMPLETED together with OVERRUN.
constexpr uint16_t XL_CAN_MSG_FLAG_ERROR_FRAME = 0x01;
constexpr uint16_t XL_CAN_MSG_FLAG_OVERRUN = 0x02;
constexpr uint16_t XL_CAN_MSG_FLAG_NERR = 0x04;
constexpr uint16_t XL_CAN_MSG_FLAG_WAKEUP = 0x08;
constexpr uint16_t XL_CAN_MSG_FLAG_REMOTE_FRAME = 0x10;
constexpr uint16_t XL_CAN_MSG_FLAG_TX_COMPLETED = 0x40;
constexpr uint16_t XL_CAN_MSG_FLAG_TX_REQUEST = 0x80;

struct XLevent {
    uint8_t tag = 0;
    uint8_t chanIndex = 0;
    uint16_t transId = 0;
    uint16_t portHandle = 0;
    uint8_t flags = 0;
    uint8_t reserved = 0;
    uint64_t timeStamp = 0; // ns
    struct {
        uint32_t id = 0;
        // The XL_CAN_MSG_FLAG_ bits belong here, not in the event's outer flags.
        uint16_t flags = 0;
        uint16_t dlc = 0;
        uint8_t data[8] = {};
    } msg;
};

XLstatus xlOpenDriver();
XLstatus xlCloseDriver();
XLstatus xlGetApplConfig(const char* appName, uint32_t appChannel, uint32_t* hwType, uint32_t* hwIndex,
                         uint32_t* hwChannel, uint32_t busType);
XLstatus xlSetApplConfig(const char* appName, uint32_t appChannel, uint32_t hwType, uint32_t hwIndex,
                         uint32_t hwChannel, uint32_t busType);
uint64_t xlGetChannelMask(int32_t hwType, int32_t hwIndex, int32_t hwChannel);
// permissionMask goes both ways: init access wanted on entry, granted on return. Setting the
// bitrate needs it.
XLstatus xlOpenPort(int32_t* port, const char* userName, uint64_t accessMask, uint64_t* permissionMask,
                    uint32_t rxQueueSize, uint32_t interfaceVersion, uint32_t busType);
XLstatus xlClosePort(int32_t port);
XLstatus xlResetClock(int32_t port);
XLstatus xlCanSetChannelBitrate(int32_t port, uint64_t accessMask, uint32_t bitrate);
// The library creates the notification event and hands it back.
XLstatus xlSetNotification(int32_t port, EventHandle* event, int32_t queueLevel);
XLstatus xlSetTimerRate(int32_t port, uint32_t timerRate);
XLstatus xlActivateChannel(int32_t port, uint64_t accessMask, uint32_t busType, uint32_t flags);
XLstatus xlDeactivateChannel(int32_t port, uint64_t accessMask);
XLstatus xlCanTransmit(int32_t port, uint64_t accessMask, uint32_t* messageCount, const XLevent* events);
// eventCount holds the room in events on entry and the number delivered on return.
XLstatus xlReceive(int32_t port, uint32_t* eventCount, XLevent* events);
XLstatus xlFlushReceiveQueue(int32_t port);
const char* xlGetErrorString(XLstatus status);
const char* xlGetEventString(const XLevent* event);

// Stand-in state for tests.
int VectorXlOpenPorts();
bool VectorXlDriverOpen();
void ResetVectorXlStandIn();

} // namespace candrv
