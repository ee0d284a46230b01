#pragma once
// How the receive thread decodes a module's live frames: the module type the
// starting dialog passes. The table of module kinds gives each kind's.
#include <cstdint>

enum LiveDecodeKind : uint16_t {
    kLiveAnalog = 0,
    kLiveThermo = 1,
    kLiveDigital = 2,
    kLiveAnalogRange = 3,
    kLiveCounter = 4,
    kLiveTemperature = 5,
    kLiveSensor = 6,
    kLiveRawWord = 7,
    kLiveStrainGauge = 8,
    kLiveRawWord2 = 9,
    kLiveAnalogPrecise = 10,
    kLiveFlow = 11,
    kLiveSensorPrecise = 12,
    kLiveStrainGaugePrecise = 13,
    kLiveFloat = 14,
    kLiveInt64 = 15,
};

// No dialog of the designation shows live values.
constexpr uint16_t kLiveNone = 0xFFFF;
