#pragma once
// The CAN back-ends as the rest of the program sees them: the program-wide
// back-end flags, the set-up and closing routines, the choice of the active
// back-end when a configuration object is made, and transmit and flush on the
// active one. Each back-end itself is one class behind CCanBackend
// (bus/CanBackend.h); these routines go through the table of all of them.
#include <cstdint>

#include "bus/CanBackend.h"
#include "model/BusAccess.h"

// --- program-wide flags (bytes) ---
// Active back-end: at most one is set; send and receive test them in the
// order Kvaser, PEAK, Vector CAN, Vector XL.
extern uint8_t g_UseKvaser;
extern uint8_t g_UsePeak;
extern uint8_t g_UseVectorCan;
extern uint8_t g_UseVectorXl;
extern uint8_t g_UseSofting; // no Softing back-end exists: never set
// Set when that back-end's set-up succeeded.
extern uint8_t g_KvaserReady;
extern uint8_t g_PeakReady;
extern uint8_t g_VectorCanReady;
extern uint8_t g_VectorXlReady;
extern uint8_t g_SoftingReady;         // never set
extern uint8_t g_CanHardwarePresent;   // 1 until a choice found no back-end
extern uint8_t g_VectorChannelMissing; // the choice warned about the Vector channel
extern uint8_t g_KvaserChannelMissing; // the choice warned about the Kvaser channel
// The Softing choice of the settings: value, radio and status text without a back-end behind them.
inline constexpr CanBackendChoice kSoftingChoice{2, 62008, "SoftingCANCard2", "Hardware: SoftingCAN", 3};

// Vector activation: Vector CAN, else Vector XL. 0 = a channel is active;
// 0xFE notification, 0xFD timer rate, 0xFC activation failed; 0xFF = neither library opened.
int32_t ccpInit(const CanBackendSettings& settings);
// 0 = open; else the driver's status of the failing step.
int32_t InitVectorCan(const CanBackendSettings& settings);
// 0 = open; 0xFF = failed.
int32_t InitVectorXl(const CanBackendSettings& settings);
// 0 = connected; else the library's status of the failing step.
int32_t InitPeakCan(const CanBackendSettings& settings);
// 0 = on bus; -99 CANlib missing; kKvaserNoChannel; another negative CANlib status else.
int32_t InitKvaserCan(const CanBackendSettings& settings);
constexpr int32_t kKvaserNoChannel = -3;
// 0 = loaded and all 30 entry points bound; -1 library or an entry point missing.
int32_t LoadCanlib();
// 0; -2 when freeing the library failed.
int32_t UnloadCanlib();
// Deactivates the channels, then CloseCanDrivers; clears every back-end flag. 0.
int32_t CloseCanBackends();
// Closes ports, drivers, the PEAK client and CANlib. 0.
int32_t CloseCanDrivers();
// 0 = changed; non-zero = failed or no back-end of `activeCanHardware` can change it.
int32_t SetCanBitrate(int32_t activeCanHardware, uint32_t bitrate);

// The choice made for every new configuration object: opens every driver
// (Vector, then the table's other back-ends in table order), takes the wanted
// back-end when ready, else the first ready one by value (and then writes its
// value into settings.activeCanHardware), else warns 61248. Beyond the two
// warnings it notes once when a value naming an interface of the table (not
// Softing) got another one: the next save rewrites the set-up's choice.
void ChooseCanBackend(CanBackendSettings& settings);

// --- the interface choice of the global settings dialog, by ACTIVE_CAN_HARDWARE value ---
// Whether an interface of that value is ready (2, Softing: never).
bool CanHardwareReady(int32_t activeCanHardware);
// Makes the interface of that value the active one and clears every other
// active flag: 1 takes Vector XL when its library is ready, else Vector CAN;
// a value without an interface (6: none) leaves none active.
void UseCanHardware(int32_t activeCanHardware);

// --- transmit and receive-queue steps of the active back-end ---
CanBackendKind ActiveCanBackend();
// One frame on the active back-end: 1 sent, 0 refused or no back-end active.
// Every back-end sends it alike: bit 31 of `id` marks a 29-bit identifier
// (an extended frame), `flags` are the kCanFlag... of which remote, wake-up
// and error frame are sent (PEAK refuses the last two).
int32_t CanTransmit(uint32_t id, uint8_t flags, uint8_t length, const uint8_t* data);
// Empties the active back-end's receive queue (PEAK: resets the client).
// 1 done (also with no back-end), 0 the driver refused.
int32_t CanFlushReceiveQueue();
