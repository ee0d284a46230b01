#pragma once
// Counter channels of the second-family analog modules: the counter type held
// in a channel's TCK_TYPE, the row counts of the extended counter table, and
// the switching thresholds, which the module keeps as an upper and a lower
// level while users think in trigger level and hysteresis. Qt-free.
#include <cstdint>
#include <string>
#include <string_view>

// Counter types as the row rules number them.
enum CounterType : int {
    kCounterFrequency = 0,
    kCounterCount = 1,
    kCounterUpDown = 2,
    kCounterUpDownAlt = 3,
    kCounterPwm = 4
};

// The type a TCK_TYPE stands for: (TCK_TYPE & 0x13) 1 count, 2 up/down (bit 2
// set "UP/down", clear "Up/DOWN"), 3 PWM, anything else frequency.
int CounterTypeOfMode(uint8_t tckType);
// The list text of a type (32812, 32811, 32814, 32815, 32819), in the current language.
std::string CounterTypeText(int type);
// The type of a list text, -1 for any other text.
int CounterTypeFromText(std::string_view text);
// The edge text of TCK_TYPE: bit 3 set 32817 "L -> H", clear 32816 "H -> L".
std::string CounterEdgeText(uint8_t tckType);

// Rows of the extended counter table, and the channels it is filled for:
// "16", else "8", else "4", else 16.
int32_t ExtCounterRowCount(std::string_view designation);

// Trigger level and hysteresis shown for an upper and a lower level (mV):
// hysteresis = upper - lower, trigger = upper - hysteresis / 2 rounded up.
// 64 bits, so that no pair of 32-bit levels overflows.
struct CounterThresholds {
    int64_t trigger;
    int64_t hysteresis;
};
CounterThresholds ThresholdsOfLevels(int32_t upper, int32_t lower);
// The levels of a trigger and a hysteresis: upper = trigger + hysteresis / 2
// rounded up, lower = upper - hysteresis, so that every whole pair reads back
// as typed (an odd hysteresis keeps its odd step above the trigger). False,
// with the levels untouched, when either level leaves the signed 32-bit range.
bool LevelsOfThresholds(int64_t trigger, int64_t hysteresis, int32_t& upper, int32_t& lower);
// Whole-number text (blanks around it, one sign, digits); false for anything
// else, also for "1e3", "1.5" or a number beyond 64 bits.
bool ParseWholeNumber(std::string_view text, int64_t& value);
