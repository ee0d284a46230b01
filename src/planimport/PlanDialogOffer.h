#pragma once
// What a module's own dialog lets the user set in a channel, asked by the
// plan import before it writes a row: a plan changes a channel only to a
// range, sample rate, sensor supply, unit, offset, scale or bit offset that
// the channel's row in that dialog offers (model/ChannelOffer.h, which the
// grids build their lists from). Texts are Windows-1252 bytes.
#include <cstdint>
#include <string>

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
};

// The dialog's verdict on the range `offer.rangeCode` (as LookupRangeCode
// gave it for the row's text and the module's designation) for channel
// `channel` of `module`; false when the dialog does not offer it.
bool PlanRangeOffered(const CModule& module, int channel, PlanChannelOffer& offer);

// Whether the dialog offers the supply code of the plan's text (a text the
// plan's supply table knows, `code` its code) for the channel. A row without
// a supply column (or one its grid hides) offers only the code the channel holds.
bool PlanSupplyOffered(const CModule& module, int channel, const std::string& text, uint8_t code);

// Whether the channel's row lists the sample rate of code `code`; a row
// without a rate column offers only the code the channel holds. `rangeCode`:
// the range the row will hold (-1: the channel's own).
bool PlanRateOffered(const CModule& module, int channel, uint8_t code, int rangeCode = -1);

// How the channel's row in the module's dialog shows offset and scale.
PlanScaling PlanScalingOf(const CModule& module, int channel);
