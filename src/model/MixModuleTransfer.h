#pragma once
// Column map of the mixed analog/counter modules: the analog grid's rows
// into channels 0-3 (analog channel type), the counter grid's rows into
// channels 4-7 (counter channel type). Qt-free.
#include <cstdint>

#include "model/GridTransfer.h"

inline constexpr int32_t kMixAnalogChannels = 4;
inline constexpr int32_t kMixFirstCounterChannel = 4;
inline constexpr int32_t kMixCounterChannels = 4;
// Channel types of the two halves, as the analog and counter maps set them.
inline constexpr int32_t kMixAnalogChannelType = 2;
inline constexpr int32_t kMixCounterChannelType = 3;

void TransferMixRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t channelCount);
