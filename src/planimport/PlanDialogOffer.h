#pragma once
// What a module's own dialog lets the user set in a channel, asked by the
// plan import before it writes a row: a plan changes a channel only to a
// range, sample rate, sensor supply, unit, offset, scale or bit offset that
// the channel's row in that dialog offers (model/ChannelOffer.h, which the
// grids build their lists from). Texts are Windows-1252 bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/ChannelRules.h"

class CModule;

// How the row's offset and scale cells are taken.
enum class PlanScaling {
    Written, // the dialog shows both: the plan's values are written
    Kept,    // shown by a fixed rule (thermocouple, PT100): the channel keeps its own, whatever the plan says
    Refused, // not shown at all: a value other than the channel's is refused
};

struct PlanChannelOffer {
    // The range code the row's range text gives (LookupRangeCode); the
    // dialog's own code for it once PlanRangeOffered has said yes.
    uint8_t rangeCode = 0;
    // -1: the channel keeps its input mode; else the one the range implies.
    int inputMode = -1;
    // false: the range text is offered but names the range the dialog derives
    // itself (the thermocouple's from its type), so the code stays.
    bool writeRange = true;
    // The text the dialog's row shows for the range ("20mA" for the plan's
    // "+-20mA"): what a click in the grid would choose. Empty where the
    // choice brings nothing with it.
    std::string rowText;
};

enum class PlanRangeVerdict {
    Unknown,    // no range text of the plan nor of the row's dialog
    NotOffered, // a range the row does not list (nor show, where its cell is read-only)
    Offered,    // `offer` holds what the row takes
};

// The dialog's verdict on the plan's range text for channel `channel`: the
// row takes a range its list holds, by the dialog's own text ("20mA", "ICP",
// "+-3mV/V") or the plan's usual one ("+-20mA", "+-200mv/V"), and on a
// read-only cell only the text the cell shows.
PlanRangeVerdict PlanRangeCheck(const CChannelRules& rules, int channel, const std::string& text,
                                PlanChannelOffer& offer);

// The dialog's verdict on the range `offer.rangeCode` (as LookupRangeCode
// gave it for the row's text and the module's designation) for channel
// `channel` of `module`; false when the dialog does not offer it.
bool PlanRangeOffered(const CModule& module, int channel, PlanChannelOffer& offer);

// Whether the dialog offers the supply code of the plan's text (a text the
// plan's supply table knows, `code` its code) for the channel. A row without
// a supply column (or one its grid hides) offers only the code the channel holds.
bool PlanSupplyOffered(const CModule& module, int channel, const std::string& text, uint8_t code);
bool PlanSupplyOffered(const CChannelRules& rules, int channel, uint8_t code);

// Whether the channel's row lists the sample rate of code `code`; a row
// without a rate column offers only the code the channel holds. `rangeCode`:
// the range the row will hold (-1: the channel's own).
bool PlanRateOffered(const CModule& module, int channel, uint8_t code, int rangeCode = -1);
bool PlanRateOffered(const CChannelRules& rules, int channel, uint8_t code, int rangeCode = -1);

// How the channel's row in the module's dialog shows offset and scale.
PlanScaling PlanScalingOf(const CModule& module, int channel);
PlanScaling PlanScalingOf(const CChannelRules& rules, int channel);

// The sample-rate code of a plan's text: the grids' texts ("1kHz" .. "10kHz",
// "Periode") and the plan's "1000Hz".
bool PlanRateCodeFromText(const std::string& text, uint8_t& code);
// The supply code of a plan's text: every text a grid lists ("AUS", "1,25V",
// "2,5V" .. "20V") and the plan's "OFF".
bool PlanSupplyCodeFromText(const std::string& text, uint8_t& code);

// The digital inputs' word: inputs 2-16 show input 1's identifier and its
// bit offset + n - 1 read-only (CChannelRules::Rule gives the source and the
// step), so a plan takes there only the value the cell shows.
// A cell that shows another row's value: checked once all rows are read.
struct PlanFollowerCheck {
    CModule* module;
    int channel;
    size_t row;
    ChannelField field;
    int64_t value; // the plan's
    int sourceChannel;
    int step;
};

// Whether the row takes the bit offset: one its list holds, or the one a
// read-only or hidden cell shows.
bool PlanBitOffsetOffered(const CChannelRules& rules, int channel, int bitOffset);

// After input 1's identifier or bit offset was written: the inputs after it
// follow, as the dialog moves them.
void PlanMoveWord(CModule& module, int channel);
