#include "model/AnalogFamilyTransfer.h"

#include <string>

#include "model/GridCodeTables.h"
#include "model/Module.h"

namespace {

constexpr const char* kDegreesC = "\xB0"
                                  "C"; // CP1252, as in the record

struct RangeRow {
    const char* text;
    uint8_t range;
    bool temperature; // offset, scaling and unit are set too
    double scale;
};

// Range texts that set offset -50, a scaling and "°C"; voltage ranges set the code only.
void ApplyRangeText(const std::string& text, CModuleChannel& ch, const RangeRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (text != rows[i].text)
            continue;
        ch.SetRangeCode(rows[i].range);
        if (rows[i].temperature) {
            ch.SetOffset(-50.0);
            ch.SetScale(rows[i].scale);
            ch.SetUnit(kDegreesC);
        }
        return;
    }
}

constexpr RangeRow kVoltageRanges[] = {
    {"+-5V", 17, false, 0}, {"+-10V", 18, false, 0}, {"+-20V", 19, false, 0}, {"+-60V", 20, false, 0}};

} // namespace

void TransferThermoRows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t, int32_t channelCount)
{
    static const RangeRow kRanges[] = {{"-50+990\xB0"
                                        "C",
                                        1, true, 1250.0 / 65535.0},
                                       {"-50+1200\xB0"
                                        "C",
                                        2, true, 0.0190741},
                                       kVoltageRanges[0],
                                       kVoltageRanges[1],
                                       kVoltageRanges[2],
                                       kVoltageRanges[3]};
    struct TypeRow {
        const char* text;
        int range; // -1: unchanged
        uint8_t type;
        double scale;
    };
    static constexpr TypeRow kTypes[] = {{"J", 1, 1, 1250.0 / 65536.0},
                                         {"K", 2, 2, 1250.0 / 65536.0},
                                         {"R", -1, 3, 1800.0 / 65536.0},
                                         {"S", -1, 4, 1800.0 / 65536.0}};
    CModuleChannelTable& table = target.ChannelTable();
    const IGridCellSource& g = *s.grid;
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(g, channelCount); ++row) {
        CModuleChannel& ch = table.Channel(row);
        t.ReadChannelBasics(g, row, target);
        ApplyRangeText(t.CellText(g, row, 6), ch, kRanges, std::size(kRanges));
        uint8_t rate = 0;
        if (RateCodeFromText(t.CellText(g, row, 7), RateList::Thermo, rate))
            ch.SetSampleRateCode(rate);
        const std::string type = t.CellText(g, row, 8);
        for (const TypeRow& r : kTypes) {
            if (type != r.text)
                continue;
            if (r.range >= 0)
                ch.SetRangeCode(static_cast<uint8_t>(r.range));
            ch.SetInputMode(r.type);
            ch.SetOffset(-50.0);
            ch.SetScale(r.scale);
        }
        ch.SetUnit(kDegreesC);
    }
}

void TransferPt100Rows(CGridTransfer& t, const TransferSources& s, CModule& target, int32_t, int32_t)
{
    static const RangeRow kRanges[] = {{"-50+200\xB0"
                                        "C",
                                        1, true, 0.003814813684499649},
                                       {"-50+1200\xB0"
                                        "C",
                                        2, true, 0.0190741},
                                       {"-50+450\xB0"
                                        "C",
                                        3, true, 0.00762951},
                                       kVoltageRanges[0],
                                       kVoltageRanges[1],
                                       kVoltageRanges[2],
                                       kVoltageRanges[3]};
    CModuleChannelTable& table = target.ChannelTable();
    const IGridCellSource& g = *s.grid;
    for (int32_t row = 0; row < CGridTransfer::RowsToRead(g, 16); ++row) {
        CModuleChannel& ch = table.Channel(row);
        t.ReadChannelBasics(g, row, target);
        ApplyRangeText(t.CellText(g, row, 6), ch, kRanges, std::size(kRanges));
        uint8_t rate = 0;
        if (RateCodeFromText(t.CellText(g, row, 7), RateList::Thermo, rate))
            ch.SetSampleRateCode(rate);
    }
}
