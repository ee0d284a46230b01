#pragma once
// What a module's dialog offers for one channel (the rules themselves stand
// in model/ChannelRules.h), and the checks of the numbers a channel carries.
// Texts are Windows-1252 bytes. Qt-free.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/ChannelRules.h"

class CModule;

// One question each, for callers that ask once; a caller asking row after
// row keeps a CChannelRules.
FieldOffer ChannelFieldOffer(const CModule& module, int channel, ChannelField field);
std::string ChannelRateList(const CModule& module, int channel, int rangeCode = -1);
std::string ChannelSupplyList(const CModule& module, int channel);

// The analog sensor's unit "elecMin e elecMax _ physMin p physMax _ unit" with
// its last part replaced by `unit`, as the sensor grid's unit cell writes it;
// a unit without the ranges is replaced whole.
std::string WithSensorUnitPart(const std::string& packed, const std::string& unit);

// A typed number of a channel (offset, scale and the like): empty when the
// float of the DBC file carries it, else the refusal naming the field by
// `fieldName` (a float beyond 3.4e38 or below its smallest step is no number
// a peer reads; more than 17 significant digits no double keeps).
std::string NumberCarryRefusal(std::string_view fieldName, std::string_view text, double value);
// At most this many significant digits: every double reads back from 17.
inline constexpr int kMaxSignificantDigits = 17;
// A scale: the carry rule, then no factor 0 (the signal would read a
// constant), and above zero where `positiveOnly` (the analog dialog's rule).
std::string ScaleRefusal(std::string_view text, double value, bool positiveOnly);
// Whether the channel's dialog wants its scale above zero.
bool ScaleMustBePositive(const CModule& module, int channel);
