#pragma once
// The fixed addresses of the single-channel sensor modules' header and
// channel. Which designations keep them there, and how many 76-byte channel
// records a table holds, the table of module kinds says
// (IsFixedAddressModule, KindBusRecords).
#include <cstdint>

inline constexpr uint32_t kSensorHeaderAddress = 0xF800;
inline constexpr uint32_t kSensorChannelAddress = 0xF900;
