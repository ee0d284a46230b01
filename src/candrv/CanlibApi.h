/*
 * Declares the CANlib interface once, as a macro list, so that code using it can generate matching
 * declarations, names or forwarding calls from the same rows. CanlibApi turns the list into a
 * table of function pointers that start out null and are filled by whoever binds the library. The
 * constants are the status codes, message flags, open flags and control codes that travel through
 * those functions. The same table type is what the attach entry receives, so both sides of that
 * call have to be built with the same list in the same order.
 */
#pragma once
// The 30 entry points of the CANlib library, as the Kvaser back-end binds them
// by name. Shared by the back-end, the stand-in library (src/candrv/canlib/)
// and its host side in this process.
#include <cstddef>
#include <cstdint>

namespace candrv {

using canStatus = int32_t;
// Zero is success and the error codes below are negative, so a caller can test for a value below
// zero. That also suits canOpenChannel, which returns a handle or a negative status in one
// integer.
constexpr canStatus canOK = 0;
constexpr canStatus canERR_PARAM = -1;
// An ordinary answer when polling with canRead, so a receive loop has to tell it apart from the
// real failures.
constexpr canStatus canERR_NOMSG = -2;    // receive queue empty
constexpr canStatus canERR_NOTFOUND = -3; // no such channel
constexpr canStatus canERR_NOMEM = -4;
constexpr canStatus canERR_NOCHANNELS = -5;
// The codes have gaps, with no -6 or -9 here, so they cannot serve as a dense index into a table
// of texts.
constexpr canStatus canERR_TIMEOUT = -7;
constexpr canStatus canERR_NOTINITIALIZED = -8;
constexpr canStatus canERR_INVHANDLE = -10;
constexpr canStatus canERR_HARDWARE = -15;
constexpr canStatus canERR_NOT_IMPLEMENTED = -32;

// The message flags are single bits and can be combined: a remote frame with an extended
// identifier carries 0x01 | 0x04 = 0x05. Test them with a mask, not by comparing the whole value.
constexpr uint32_t canMSG_RTR = 0x01;
constexpr uint32_t canMSG_STD = 0x02;
// Tells a 29-bit identifier from an 11-bit one. The identifier parameter itself does not carry
// this, so the flag has to travel with the identifier.
constexpr uint32_t canMSG_EXT = 0x04;
constexpr uint32_t canMSG_WAKEUP = 0x08;
constexpr uint32_t canMSG_NERR = 0x10;
constexpr uint32_t canMSG_ERROR_FRAME = 0x20;
// Marks a received entry as the confirmation of a frame this handle sent, so a reader has to
// separate it from traffic of other nodes.
constexpr uint32_t canMSG_TXACK = 0x40;
constexpr uint32_t canMSG_TXRQ = 0x80;

// The open flags are a bit set of their own. They share values with message flags, 0x20 and 0x08
// for instance, and belong in the flags of canOpenChannel, whose signed type they have.
constexpr int32_t canOPEN_ACCEPT_VIRTUAL = 0x0020;
constexpr int32_t canOPEN_OVERRIDE_EXCLUSIVE = 0x0008; // the flags value 8 the back-end passes
// The two control codes are plain numbers for the func parameter of canIoCtl, not bits: combining
// 10 and 11 with "or" gives 11, which would select the transmit buffer alone.
constexpr uint32_t canIOCTL_FLUSH_RX_BUFFER = 10;
constexpr uint32_t canIOCTL_FLUSH_TX_BUFFER = 11;

// X(result, name, parameters, arguments), in the order the back-end binds them.
#define MORVALINK_CANLIB_ENTRIES(X)                                                                                    \
    X(void, canInitializeLibrary, (), ())                                                                              \
    X(canStatus, canClose, (int32_t h), (h))                                                                           \
    X(uint16_t, canGetVersion, (), ())                                                                                 \
    X(canStatus, canBusOn, (int32_t h), (h))                                                                           \
    X(canStatus, canBusOff, (int32_t h), (h))                                                                          \
    X(canStatus, canSetBitrate, (int32_t h, int32_t bitrate), (h, bitrate))                                            \
    X(canStatus, canSetBusParams,                                                                                      \
      (int32_t h, int32_t freq, uint32_t tseg1, uint32_t tseg2, uint32_t sjw, uint32_t noSamp, uint32_t sync),         \
      (h, freq, tseg1, tseg2, sjw, noSamp, sync))                                                                      \
    X(canStatus, canGetBusParams,                                                                                      \
      (int32_t h, int32_t * freq, uint32_t * tseg1, uint32_t * tseg2, uint32_t * sjw, uint32_t * noSamp,               \
       uint32_t * sync),                                                                                               \
      (h, freq, tseg1, tseg2, sjw, noSamp, sync))                                                                      \
    X(canStatus, canSetBusOutputControl, (int32_t h, uint32_t control), (h, control))                                  \
    X(canStatus, canGetBusOutputControl, (int32_t h, uint32_t * control), (h, control))                                \
    X(canStatus, canAccept, (int32_t h, int32_t envelope, uint32_t flag), (h, envelope, flag))                         \
    X(canStatus, canReadStatus, (int32_t h, uint32_t * flags), (h, flags))                                             \
    X(canStatus, canReadErrorCounters, (int32_t h, uint32_t * tx, uint32_t * rx, uint32_t * overruns),                 \
      (h, tx, rx, overruns))                                                                                           \
    X(canStatus, canWrite, (int32_t h, int32_t id, const void* msg, uint32_t dlc, uint32_t flag),                      \
      (h, id, msg, dlc, flag))                                                                                         \
    X(canStatus, canWriteSync, (int32_t h, uint32_t timeoutMs), (h, timeoutMs))                                        \
    X(canStatus, canRead, (int32_t h, int32_t * id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time),         \
      (h, id, msg, dlc, flag, time))                                                                                   \
    X(canStatus, canReadWait,                                                                                          \
      (int32_t h, int32_t * id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time, uint32_t timeoutMs),         \
      (h, id, msg, dlc, flag, time, timeoutMs))                                                                        \
    X(canStatus, canReadSpecific, (int32_t h, int32_t id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time),   \
      (h, id, msg, dlc, flag, time))                                                                                   \
    X(canStatus, canReadSync, (int32_t h, uint32_t timeoutMs), (h, timeoutMs))                                         \
    X(canStatus, canReadSyncSpecific, (int32_t h, int32_t id, uint32_t timeoutMs), (h, id, timeoutMs))                 \
    X(canStatus, canReadSpecificSkip,                                                                                  \
      (int32_t h, int32_t id, void* msg, uint32_t* dlc, uint32_t* flag, uint32_t* time),                               \
      (h, id, msg, dlc, flag, time))                                                                                   \
    X(canStatus, canSetNotify, (int32_t h, intptr_t window, uint32_t flags), (h, window, flags))                       \
    X(canStatus, canTranslateBaud,                                                                                     \
      (int32_t * freq, uint32_t * tseg1, uint32_t * tseg2, uint32_t * sjw, uint32_t * noSamp, uint32_t * sync),        \
      (freq, tseg1, tseg2, sjw, noSamp, sync))                                                                         \
    X(canStatus, canGetErrorText, (canStatus err, char* buf, uint32_t bufSize), (err, buf, bufSize))                   \
    X(canStatus, canIoCtl, (int32_t h, uint32_t func, void* buf, uint32_t bufLen), (h, func, buf, bufLen))             \
    X(uint32_t, canReadTimer, (int32_t h), (h))                                                                        \
    X(int32_t, canOpenChannel, (int32_t channel, int32_t flags), (channel, flags))                                     \
    X(canStatus, canGetNumberOfChannels, (int32_t * channelCount), (channelCount))                                     \
    X(canStatus, canGetChannelData, (int32_t channel, int32_t item, void* buffer, size_t bufSize),                     \
      (channel, item, buffer, bufSize))                                                                                \
    X(canStatus, canWaitForEvent, (int32_t h, uint32_t timeoutMs), (h, timeoutMs))

// The bound entry points (null until bound).
struct CanlibApi {
// Makes one pointer member from each row: the row of canGetVersion becomes uint16_t
// (*canGetVersion)() = nullptr. The parameter list arrives with its own parentheses, which also
// keep its commas from splitting the macro arguments. The argument list is unused here; it serves
// expansions that forward a call.
#define MORVALINK_CANLIB_POINTER(result, name, params, args) result(*name) params = nullptr;
    // The members follow the order of the list, so inserting or moving a row changes the layout of
    // the struct for everything that shares it.
    MORVALINK_CANLIB_ENTRIES(MORVALINK_CANLIB_POINTER)
#undef MORVALINK_CANLIB_POINTER
};

// Kept by hand and equal to the number of rows in the list. It has to change with them: it fixes
// the size of the name array, where too few names would leave null pointers at the end and too
// many would not compile.
constexpr int kCanlibEntryCount = 30;
// Entry-point names in binding order.
extern const char* const kCanlibEntryNames[kCanlibEntryCount];

// Name of the stand-in's extra entry through which this process hands the
// library its host side (the virtual bus lives in the program, not in the library).
constexpr const char* kCanlibAttachEntry = "morvalinkCanlibAttach";
using CanlibAttachFn = void (*)(const CanlibApi* host);

} // namespace candrv
