#pragma once
// Column numbers of the module grids, one struct per grid class. The grid lays
// out its columns by them and the transfer's column map reads its cells by
// them, so a column moved here moves in both. Counted from 0 at the left.
// Qt-free.
#include <cstdint>

// The first six columns of most channel grids.
struct ChannelGridColumns {
    enum : int32_t { kColOn = 0, kColNumber = 1, kColName = 2, kColComment = 3, kColId = 4, kColBitOffset = 5 };
};

struct AnalogGridColumns : ChannelGridColumns {
    enum : int32_t {
        // A module whose designation names a sensor shows its electrical and
        // physical range where the others show bit offset and range.
        kColSensorElec = 5,
        kColSensorPhys = 6,
        kColRange = 6,
        kColAutoZero = 7,
        kColSensorOffset = 8,
        kColSensorFactor = 9,
        kColRate = 10,
        kColAveraging = 11,
        kColFilter = 12,
        kColSupply = 13,
        kColUnit = 14,
        kColOffset = 15,
        kColScaling = 16,
        kColDisplay = 17,
        kColumns = 18
    };
};

// The counter rows beside the analog grid; its type column comes before the name.
struct ExtCounterGridColumns {
    enum : int32_t {
        kColOn = 0,
        kColNumber = 1,
        kColType = 2,
        kColName = 3,
        kColComment = 4,
        kColId = 5,
        kColBitOffset = 6,
        kColRate = 7,
        kColSupply = 8,
        kColTrigger = 9,
        kColHysteresis = 10,
        kColDelay = 11,
        kColPrescaler = 12,
        kColTimeout = 13,
        kColUnit = 14,
        kColEdge = 15,
        kColOffset = 16,
        kColScaling = 17,
        kColDisplay = 18,
        kColumns = 19
    };
};

struct ThermoGridColumns : ChannelGridColumns {
    enum : int32_t { kColRange = 6, kColRate = 7, kColType = 8, kColDisplay = 9, kColumns = 10 };
};

struct Pt100GridColumns : ChannelGridColumns {
    enum : int32_t { kColRange = 6, kColRate = 7, kColDisplay = 8, kColumns = 9 };
};

struct UniversalGridColumns : ChannelGridColumns {
    enum : int32_t {
        kColRange = 6,
        kColRate = 7,
        kColSupply = 8,
        kColUnit = 9,
        kColOffset = 10,
        kColScaling = 11,
        kColDisplay = 12,
        kColumns = 13
    };
};

// One row; no number column.
struct SensorGridColumns {
    enum : int32_t {
        kColOn = 0,
        kColName = 1,
        kColComment = 2,
        kColId = 3,
        kColRate = 4,
        kColElecMin = 5,
        kColElecMax = 6,
        kColPhysMin = 7,
        kColPhysMax = 8,
        kColUnit = 9,
        kColOffset = 10,
        kColScaling = 11,
        kColDisplay = 12,
        kColumns = 13
    };
};

struct CounterGridColumns : ChannelGridColumns {
    enum : int32_t {
        kColRange = 6,
        kColMode = 7,
        kColThreshold = 8,
        kColSupply = 9,
        kColRate = 10,
        kColUnit = 11,
        kColOffset = 12,
        kColScale = 13,
        kColDisplay = 14,
        kColumns = 15
    };
};

struct DigitalInGridColumns : ChannelGridColumns {
    enum : int32_t { kColThreshold = 6, kColRate = 7, kColDisplay = 8, kColumns = 9 };
};

struct DigitalOutGridColumns : ChannelGridColumns {
    enum : int32_t { kColInverted = 6, kColumns = 7 };
};

// The channel kind column comes before the name.
struct DmsGridColumns {
    enum : int32_t {
        kColOn = 0,
        kColNumber = 1,
        kColKind = 2,
        kColName = 3,
        kColComment = 4,
        kColId = 5,
        kColBitOffset = 6,
        kColBridge = 7,
        kColRange = 8,
        kColAutoZero = 9,
        kColZero = 10,
        kColRate = 11,
        kColAveraging = 12,
        kColFilter = 13,
        kColSupply = 14,
        kColUnit = 15,
        kColOffset = 16,
        kColScale = 17,
        kColDisplay = 18,
        kColDetuning = 19,
        kColumns = 20
    };
};

struct GatewayGridColumns {
    enum : int32_t {
        kColOn = 0,
        kColNumber = 1,
        kColName = 2,
        kColComment = 3,
        kColIdIn = 4,
        kColMask = 5,
        kColArrow = 6,
        kColIdOut = 7,
        kColumns = 8
    };
};

// The thermo service's calibration points, one row per channel: what the
// service writes and reads, and the grid's headings over it. Point k (1 is
// 1150 °C, 2 245 °C, 3 62 °C, 4 -44 °C) has its reference voltage and the
// module's reading side by side.
struct ThermoCalPointGridColumns {
    enum : int32_t {
        kColOn = 0,
        kColChannel = 1,
        kColRefLow = 2,
        kColRefHigh = 3,
        kColResidual = 4,
        kColStatus = 5,
        kColFirstReference = 6, // point 1
        kPoints = 4,
        kColNoise = 14,
        kColChange = 15,
        kColComment = 16,
        kColumns = 17
    };
    static constexpr int32_t ReferenceColumn(int point) { return kColFirstReference + 2 * (point - 1); }
    static constexpr int32_t ReadingColumn(int point) { return ReferenceColumn(point) + 1; }
};
static_assert(ThermoCalPointGridColumns::ReadingColumn(ThermoCalPointGridColumns::kPoints) + 1 ==
              ThermoCalPointGridColumns::kColNoise);

// One row; no on/off or number column.
struct FlowRateGridColumns {
    enum : int32_t {
        kColName = 0,
        kColComment = 1,
        kColId = 2,
        kColRate = 3,
        kColCharacteristic = 4,
        kColRange = 5,
        kColUnit = 6,
        kColCutOff = 7,
        kColUpdate = 8,
        kColDate = 9,
        kColDisplay = 10,
        kColumns = 11
    };
};
