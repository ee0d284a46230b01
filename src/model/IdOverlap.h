#pragma once
// Result of the identifier overlap check.

struct IdOverlapResult {
    static constexpr int kNoConflict = -1;
    static constexpr int kDoesNotFit = -2;

    int module = kNoConflict;      // tested channel's module; -1: no conflict found
    int channel = 0;               // tested channel (0-based)
    int otherModule = kDoesNotFit; // conflicting module, or -2: the channel does not fit into the message
    int otherChannel = kDoesNotFit;

    bool HasConflict() const { return module != kNoConflict; }
    bool operator==(const IdOverlapResult&) const = default;
};

#include <cstdint>
#include <string_view>

// Bits a channel takes in its CAN message when its channel type does not say
// otherwise (type 3 is always 32 bits): 1 for digital modules, 64 for
// counters, else 16.
int32_t DefaultSignalBits(std::string_view designation);
// Bits of a channel with that channel type.
int32_t SignalBits(std::string_view designation, int32_t channelType);
