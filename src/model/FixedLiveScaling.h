#pragma once
// How the live display turns the word of a PT100, thermocouple or flow
// channel into the value it shows. These kinds do not show the channel's own
// offset and scale the common way (a PT100 or thermocouple word is degrees
// over a fixed span, a flow word is a share of the full scale), so the DBC
// file must declare what this rule gives, not the record's offset: the live
// display decodes by it and the DBC export declares its factor and offset.
#include <cstdint>
#include <string_view>

// shown = span x raw / steps + bias, in that order of operations.
struct FixedLiveScaling {
    double span = 1.0;
    double steps = 1.0;
    double bias = 0.0;

    double Apply(double raw) const { return span * raw / steps + bias; }
    // What a DBC reader multiplies the raw field by.
    double Factor() const { return span / steps; }
};

// PT100: -50 to 450 degrees over 65536 steps of the unsigned word.
FixedLiveScaling Pt100LiveScaling();
// Thermocouple: S + N over 65535 steps of the unsigned word, from -N; S and N
// by the range code, then by the input mode (type code).
FixedLiveScaling ThermoLiveScaling(uint8_t rangeCode, uint8_t inputMode);
// Flow sensor word: the full scale (the channel's scale) over 65535 steps in
// litres per minute, per second ("l/s") or per hour ("l/h"); no offset.
FixedLiveScaling FlowWordLiveScaling(double scale, std::string_view unit);
// Flow module: its float value times the channel's scale; no offset.
FixedLiveScaling FlowFloatLiveScaling(double scale);

// A digital module sends its inputs as one 16-bit word, input n at bit n of
// the word its bit offset names (offsets 0-15 the first word, 16-31 the
// second ...); byte order 2 sends the word's high byte first. The byte of the
// frame the word starts at:
constexpr unsigned DigitalWordByte(uint16_t bitOffset)
{
    return (bitOffset / 16u) * 2u;
}
// Where input n (0-15) lies in the frame, counted as a DBC file counts a
// one-bit signal's start: byte x 8 + bit within the byte, in either order.
constexpr unsigned DigitalInputFrameBit(uint16_t bitOffset, unsigned input, bool highByteFirst)
{
    const unsigned byteInWord = highByteFirst ? 1u - input / 8u : input / 8u;
    return (DigitalWordByte(bitOffset) + byteInWord) * 8u + input % 8u;
}
