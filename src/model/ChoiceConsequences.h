#pragma once
// What a choice in a channel row brings with it: choosing a value in one cell
// of a module's grid sets other cells of the same row at the click, and the
// row then holds those values unless the user changes them again. The grids
// ask here when a value is chosen; the plan import asks for every value a
// plan row chooses and sets what the row leaves empty, as the click would.
//
//   analog row, range "20mA"        unit "mA/V" and scale "4.0" (the module
//                                    sends the shunt's voltage)
//   analog row, range "ICP"         sensor supply "12V"
//   universal bridge row, a mV/V    rate "50Hz" over a rate the mV/V list
//   range                            lacks (1, 2, 5, 10, 20 Hz)
//   universal frequency row, rate   range "0-20kHz" for "1Hz", else "0-5kHz"
//   flow-rate module, unit          scale: the unit's factor from m^3/s (a
//                                    flow sensor's unit leaves its full scale)
//
// Texts are Windows-1252 bytes. Qt-free.
#include <string>
#include <string_view>
#include <vector>

#include "model/ChannelRules.h"

// One cell a choice sets.
struct ChoiceConsequence {
    ChannelField field;
    // The text the grid writes into the cell.
    std::string text;
    // Line-feed ended texts the cell is set over; empty: over any text.
    std::string replaces;

    // Whether the cell, showing `current`, takes the text.
    bool Sets(std::string_view current) const { return replaces.empty() || ListHolds(replaces, current); }
};

// The cells of channel `channel` that choosing `chosen` (the grid's own text
// of the value) in field `field` sets; none for most choices.
std::vector<ChoiceConsequence> ChoiceConsequences(const CChannelRules& rules, int channel, ChannelField field,
                                                  std::string_view chosen);

// The flow units the flow module's unit cell lists (line-feed ended); empty
// for a kind of the flow dialog without a unit (the clock).
std::string FlowUnitList(std::string_view designation);
