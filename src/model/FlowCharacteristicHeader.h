#pragma once
// Header of one of the five flow characteristics of a single-channel flow
// module, as the single-sensor dialog reads them and the flow-rate grid
// labels them. Qt-free.
#include <cstdint>
#include <string>
#include <string_view>

struct FlowCharacteristicHeader {
    // pointCount values with a meaning of their own.
    static constexpr uint16_t kNotRead = 33;
    static constexpr uint16_t kEmpty = 0;
    // Asked for, but the read broke off (the module kept a command's flag set).
    static constexpr uint16_t kReadFailed = 34;
    static constexpr int kCount = 5; // characteristics per module

    uint32_t serialNumber = 0;   // flow sensor: item 0
    std::string serialText;      // flow-rate module
    float viscosity = 0.0f;      // flow sensor: item 1; flow-rate module: "FlowVisc"
    std::string additionalInfo;  // flow sensor: item 2; flow-rate module: "Info"
    std::string calibrationDate; // flow sensor: item 3; flow-rate module: "CalDate"
    // Flow-rate module: the largest point value (m^3/s, a float's bits);
    // flow sensor: litres per minute in the low 16 bits.
    uint32_t fullScale = 0;
    uint16_t pointCount = kNotRead;

    float FullScaleFloat() const;
    void SetFullScaleFloat(float value);
    uint16_t FullScaleWord() const { return static_cast<uint16_t>(fullScale & 0xFFFF); }
};

// The label the characteristic list shows for header k (0-4) of a module of
// kind 1 (flow sensor), 2 (flow rate) or 3 (clock).
std::string FlowCharacteristicLabel(const FlowCharacteristicHeader& header, int k, int kind);
// Litres per minute in a unit: "l/min" 1, "l/s" 1/60, "l/h" 60, else 1.
double FlowUnitFactor(const std::string& unit);
// A flow in cubic metres per second in a unit's measure (first of the
// substring tests l/s, gal/min, l/min, l/h); other units unchanged.
double FlowFromSi(double value, std::string_view unit);
