#pragma once
// Column maps of the counter, digital, strain-gauge, gateway and single-channel
// flow grids, and what those maps ask of their grids beyond cell texts.
// Qt-free.
#include <cstdint>
#include <string>

#include "model/GridTransfer.h"

// A strain-gauge grid of a second-family module: its per-channel range lists.
class IDmsRangeSource {
public:
    virtual ~IDmsRangeSource() = default;
    // The code whose text in the channel's range list equals `text`; false when none does.
    virtual bool FindRangeCode(const std::string& text, int32_t channel, uint8_t& code) const = 0;
};

// A single-channel flow grid: the labels of the module's characteristics.
class IFlowCharacteristicSource {
public:
    virtual ~IFlowCharacteristicSource() = default;
    // False while the hosting dialog has handed over no characteristics.
    virtual bool HasCharacteristicTable() const = 0;
    virtual std::string GetCharacteristicLabel(int k) const = 0;
};

void CounterTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t count);
// Counter grid rows into channels firstChannel.. (at most `rows` rows).
void TransferCounterRows(CGridTransfer& t, const IGridCellSource& grid, CModule& target, int32_t firstChannel,
                         int32_t rows);
void DigitalTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t count);
void DmsTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t count);
void GatewayTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t count);
void FlowTransferMap(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t count);

// Frequency range of the older counter modules: "1-5k Hz" 0 ... "128-640k Hz" 7.
const char* CounterRangeText(int code);
bool CounterRangeCode(const std::string& text, uint8_t& code);

// The number of a strain-gauge range or filter cell with or without its
// decorations ("+-150mV", "150", "10Hz"): the leading digits after an
// optional "+-"; 0 without digits.
int32_t DmsCellNumber(const std::string& text);
// Filter code of a filter in Hz: half of it, 255 for 0; low 8 bits.
uint8_t DmsFilterCode(int32_t hz);
