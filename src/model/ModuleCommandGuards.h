#pragma once
// Module commands of the module parameter dialog and the fixed guard values
// that commands 0xF200, 0xF202 and 0xF203 carry in their other parameter, so
// that a stray command record never changes how a module starts. The
// simulated modules check the same values.
#include <cstdint>

inline constexpr uint16_t kCmdStoreParameters = 0;
inline constexpr uint16_t kCmdSampleRateSwitchId = 176;
inline constexpr uint16_t kCmdReadActivationMode = 0xFF05;
inline constexpr uint16_t kCmdReadDelays = 0xFF06;
inline constexpr uint16_t kCmdSetLedIntensity = 0xFF07;
inline constexpr uint16_t kCmdWriteActivationMode = 0xF200;
inline constexpr uint16_t kCmdWriteActivationDelay = 0xF202;
inline constexpr uint16_t kCmdWriteDeactivationDelay = 0xF203;

inline constexpr uint32_t kGuardActivationMode = 0x4B4C3330;  // with 0xF200, 32-bit parameter
inline constexpr uint32_t kGuardActivationDelay = 0x4B4C3135; // with 0xF202, 32-bit parameter
inline constexpr uint16_t kGuardDeactivationDelay = 0x4B44;   // with 0xF203, 16-bit parameter

// Switch of a thermocouple module to its bootloader: the module leaves its
// application only when the long parameter carries this word.
inline constexpr uint16_t kCmdSwitchToBootloader = 0xFF00;
inline constexpr uint32_t kGuardBootloader = 0x424F4F54; // 32-bit parameter

// Activation modes of 0xF200 / 0xFF05.
inline constexpr uint16_t kModeKl30 = 2;
inline constexpr uint16_t kModeKl15 = 4;
inline constexpr uint16_t kModeKl15Inverted = 6;
