#pragma once
// Rules of a module's memory layout that follow from its designation alone:
// which modules keep header and channel table at fixed addresses. How many
// 76-byte channel records the table holds is the table of module kinds'
// KindBusRecords.
#include <cstdint>
#include <string_view>

inline constexpr uint32_t kSensorHeaderAddress = 0xF800;
inline constexpr uint32_t kSensorChannelAddress = 0xF900;

// True for the single-channel sensor and flow modules kept at 0xF800/0xF900.
bool IsFixedAddressModule(std::string_view designation);
