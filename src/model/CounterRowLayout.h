#pragma once
// Where the counter rows of a second-family analog module lie in its frames.
// A counter row sends 16, 24 or 32 bits from its bit offset, an analog row 16;
// a frame holds 8 bytes. A counter row that runs past them or shares a bit
// with another row of its identifier would be sent garbled or not at all, so
// the dialog refuses it before anything is stored or written.
#include <cstdint>
#include <string>
#include <vector>

class CModule;

// One switched-on row of the module as it would be sent.
struct RowField {
    int row = 0;
    int32_t canId = 0;
    uint32_t start = 0;
    uint32_t bits = 16;
    bool counter = false;
};

// The bits a counter row sends by its type code (TCK_TYPE & 0x13): count and
// up/down 32, pulse width 16, frequency 24.
constexpr int32_t ExtCounterBits(uint8_t typeCode)
{
    switch (typeCode & 0x13) {
    case 1:
    case 2:
        return 32;
    case 3:
        return 16;
    default:
        return 24;
    }
}

// The switched-on rows of a module record (channel type 3 a counter row).
std::vector<RowField> RowFieldsOf(const CModule& module);

// The first counter row (in row order) that runs past the frame's 8 bytes or
// shares a bit with another switched-on row of its identifier, as a German
// refusal naming both rows by their shown numbers (row + 1 + firstNumber - 1);
// empty when every counter row fits. Analog rows among themselves are not judged.
std::string CounterRowLayoutRefusal(const std::vector<RowField>& rows, int firstNumber = 1);
// Every such refusal, in row order (a pair of counter rows is named from both).
std::vector<std::string> CounterRowLayoutRefusals(const std::vector<RowField>& rows, int firstNumber = 1);
// The same with the rows each refusal names (the counter row first).
struct CounterRowBreach {
    std::vector<int> rows;
    std::string text;
};
std::vector<CounterRowBreach> CounterRowLayoutBreaches(const std::vector<RowField>& rows, int firstNumber = 1);
