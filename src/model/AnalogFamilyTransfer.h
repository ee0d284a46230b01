#pragma once
// Column maps of the analog-family grids: how their cells come back into the
// channel records (registered in InstallGridTransferMaps).
#include <cstdint>
#include <string>
#include <vector>

#include "model/CounterRowLayout.h"
#include "model/GridTransfer.h"

void TransferThermoRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t channelCount);
void TransferAnalogRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t channelCount);
void TransferSensorRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t channelCount);
void TransferUniversalRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t channelCount);
void TransferPt100Rows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t channelCount);
// The rows TransferAnalogRows would switch on, as they would be sent: read
// from the same cells by the same rules, changing nothing.
std::vector<RowField> AnalogRowFields(const CGridTransfer& t, const TransferSources& s, const CModule& target);

// Analog ranges: the code a range text stands for (0 "+-25mV" .. 7 "+-60V",
// 8 "20mA", 9 "ICP"), -1 for any other text; and the text of a code.
int AnalogRangeCodeFromText(const std::string& text);
std::string AnalogRangeText(int code);
// The channel's RANGE, TCK_TYPE and span of a range code 0..9.
struct AnalogRange {
    uint8_t range;
    uint8_t inputMode;
    double span;
};
AnalogRange AnalogRangeOfCode(int code);
// The codes of the module's range list, in list order (the live record decides).
std::vector<int> AnalogRangeCodesFor(const CModule& module);
// The voltage entry (0..7) whose RANGE is `range`, -1 for none.
int AnalogVoltageRangeCodeOfRange(uint8_t range);
// The RANGE of a voltage entry's text, or of the volt form ("+-0.1V") that
// the plan import writes for a millivolt entry.
bool AnalogVoltageRangeOfText(const std::string& text, uint8_t& range);
// Full-scale value of a RANGE code, for the sensor offset (13: 0.025 ... 20: 60, others 10).
double AnalogFullScale(uint8_t rangeCode);
// The sensor offset code of a typed value: value / span x 32768, a value
// within 1e-6 of a whole number taken as that number, then truncated.
int32_t SensorOffsetCode(double value, double span);
