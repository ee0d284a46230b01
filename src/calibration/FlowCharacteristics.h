#pragma once
// The five flow characteristics of the flow modules as the characteristic
// editors hold them: the flow-rate module's records in its 3880-byte
// calibration block (flow in m^3/s), the flow sensor's packed points (flow
// code x maximum / 65535 in l/min, frequency x 10), and their import from a
// flow-bench file. Qt-free; the block layout is the codec's.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "calibration/FlowSavFile.h"
#include "model/FlowCalibrationBlock.h"

// ----- flow-rate module -----
struct FlowCharacteristic {
    std::string serialNumber;
    float viscosity = 0.0f;
    std::string info;
    std::string calibrationDate;
    std::string maximum; // as typed
    std::vector<FlowCurvePoint> points;
    uint16_t pointCount = 0;
};
using FlowCharacteristicSet = std::array<FlowCharacteristic, flowblock::kRecordCount>;

// Every record of the block into the characteristic of the same number.
void BlockToCharacteristics(const std::vector<uint8_t>& block, FlowCharacteristicSet& set);
// The five characteristics into a copy of the block (slots beyond a count
// keep what they held); the CRCs are not filled here.
std::vector<uint8_t> CharacteristicsToBlock(const FlowCharacteristicSet& set, std::vector<uint8_t> block);

// US gallons per minute to m^3/s, as a float.
float GallonsPerMinuteToCubicMetresPerSecond(double gpm);
// A bench file into one characteristic (points in file order, serial,
// viscosity and date from the trailer where present, the given maximum).
// False with a message for more than 32 points; the characteristic is then unchanged.
bool SavToFlowCharacteristic(const SavFile& file, const std::string& maximum, FlowCharacteristic& target,
                             std::string& error);

// ----- flow sensor -----
struct FlowSensorCharacteristic {
    uint32_t serialNumber = 0;
    float viscosity = 0.0f;
    std::string info;             // at most 8 characters
    std::string calibrationDate;  // at most 8 characters
    uint16_t maximumFlow = 0;     // l/min, the scale of the flow codes
    std::vector<uint32_t> points; // frequency code x 65536 + flow code
    uint16_t pointCount = 0;
};

uint16_t FlowCode(double litresPerMinute, uint16_t maximumFlow);
double FlowFromCode(uint16_t code, uint16_t maximumFlow);
uint16_t FrequencyCode(double hertz);
inline double FrequencyFromCode(uint16_t code)
{
    return code * 0.1;
}
inline uint32_t PackSensorPoint(uint16_t flowCode, uint16_t frequencyCode)
{
    return static_cast<uint32_t>(frequencyCode) << 16 | flowCode;
}

// Rows (flow l/min, frequency Hz) of a bench file for a flow sensor with
// `maximumFlow`: sorted by flow, then the maximum with the frequency
// extrapolated through the origin from the largest flow, then 0, 0. False
// with a message for a maximum of 0, a flow above the maximum, or more than
// 32 rows with the two added. `note` says why the extrapolated rows are
// missing (no rows, or a largest flow of 0).
bool SavToSensorRows(const SavFile& file, uint16_t maximumFlow, std::vector<std::pair<double, double>>& rows,
                     std::string& error, std::string& note);
