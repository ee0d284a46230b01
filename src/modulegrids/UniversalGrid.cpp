#include "modulegrids/UniversalGrid.h"

#include "model/ChannelOffer.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/TextFunctions.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

CUniversalGrid* g_pUniversalGrid = nullptr;

namespace {

constexpr const char* kRates8 = kUniversalRates;
constexpr const char* kRatesFast = kUniversalBridgeRates;
constexpr const char* kPt100Range = "-50+450°C"_cp;
constexpr const char* kThermoRange = "-50+1200°C"_cp;

// 15 digits unless they lose the value (the raised offsets of rows 2 and 3
// must come back exactly when the row is applied untouched).
QString Number(double v)
{
    std::string text = platform::FormatDouble15(v);
    if (platform::ParseLeadingDouble(text) != v)
        text = platform::FormatC("%.17g", v);
    return platform::ToQString(text);
}

} // namespace

CUniversalGrid::CUniversalGrid(int moduleIndex, QWidget* parent) : CModuleGrid(moduleIndex, parent)
{
    SetTransfer(TransferGrid::Universal);
}

CUniversalGrid::~CUniversalGrid() = default;

int CUniversalGrid::GetColumnKind(int32_t col) const
{
    return StandardColumnKind(col);
}

bool CUniversalGrid::IsNumericCell(int32_t col, int32_t) const
{
    return col == kColOffset || col == kColScaling;
}

bool CUniversalGrid::IsScaleCell(int32_t col, int32_t) const
{
    return col == kColScaling;
}

void CUniversalGrid::SetRowLabel(int32_t col, int32_t row, const char* entries)
{
    CGridCell cell;
    ReadCell(col, row, &cell);
    cell.SetCellType(kDropList);
    cell.SetReadOnly(1);
    cell.SetLabel(platform::ToQString(entries));
    WriteCell(col, row, &cell);
}

void CUniversalGrid::OnInitGrid()
{
    InitCommonLayout(kRows, kColumns);
    ApplyColumnSpecs(*this,
                     {{.heading = GridString(61205), .type = kCheckBox, .width = 30, .decimals = 0},
                      NumberColumn(60),
                      NameColumn(75),
                      CommentColumn(75),
                      IdentifierColumn(75),
                      BitOffsetColumn(55),
                      {.heading = GridString(61210), .readOnly = true, .width = 80},
                      {.heading = GridString(61211),
                       .type = kDropList,
                       .label = platform::ToQString(kRates8),
                       .readOnly = true,
                       .width = 65},
                      {.heading = GridString(61212), .readOnly = true, .width = 60},
                      {.heading = GridString(61213), .masked = true, .mask = QStringLiteral("????"), .width = 50},
                      {.heading = GridString(61214), .masked = true, .width = 50},
                      {.heading = GridString(61215), .masked = true, .width = 55},
                      {.heading = GridString(61216), .readOnly = true, .width = 75}});
    const std::string supplies = kUniversalSupplies;
    const uint32_t kinds[] = {61229, 61231, 0, 0, 61312, 61230};
    for (int32_t row = 0; row < kRows; ++row) {
        const std::string kind = row == 2 ? "PT100" : row == 3 ? "TC/K" : platform::LoadStringResource(kinds[row]);
        SetCellText(kColNumber, row, platform::ToQString(kind));
    }
    SetRowLabel(kColBitOffset, 5, "0\n16\n");
    SetRowLabel(kColRange, 0, "+-5V\n+-10V\n+-20V\n+-60V\n");
    SetRowLabel(kColRange, 4, "+-3mV/V\n+-6mV/V\n+-12mV/V\n+-25mV/V\n+-50mV/V\n+-100mV/V\n+-200mV/V\n");
    SetCellText(kColRange, 1, QStringLiteral("+-20mA"));
    SetCellText(kColRange, 2, platform::ToQString(kPt100Range));
    SetCellText(kColRange, 3, platform::ToQString(kThermoRange));
    SetRowLabel(kColRate, 2, kUniversalTemperatureRates);
    SetRowLabel(kColRate, 3, kUniversalTemperatureRates);
    SetRowLabel(kColRate, 5, kUniversalFrequencyRates);
    for (int32_t row : {0, 1, 5})
        SetRowLabel(kColSupply, row, supplies.c_str());
    SetCellText(kColSupply, 2, platform::ToQString(platform::LoadStringResource(61255)));
    SetCellText(kColSupply, 3, platform::ToQString(platform::LoadStringResource(61255)));
    SetCellText(kColSupply, 4, QStringLiteral("5V"));
    for (int32_t row : {2, 3}) {
        CGridCell cell;
        ReadCell(kColUnit, row, &cell);
        cell.SetReadOnly(1);
        WriteCell(kColUnit, row, &cell);
    }
    LoadFromModule();
}

void CUniversalGrid::LoadFromModule()
{
    const CModule* live = GetLiveModule();
    if (live == nullptr)
        return;
    struct Range {
        int32_t row;
        uint8_t code;
        const char* text;
    };
    static constexpr Range kRanges[] = {
        {0, 0x11, "+-5V"},      {0, 0x12, "+-10V"},     {0, 0x13, "+-20V"},     {0, 0x14, "+-60V"},
        {1, 0x0A, "+-20mA"},    {1, 0x0B, "+-40mA"},    {1, 0x0C, "+-80mA"},    {4, 0x21, "+-3mV/V"},
        {4, 0x22, "+-6mV/V"},   {4, 0x23, "+-12mV/V"},  {4, 0x24, "+-25mV/V"},  {4, 0x25, "+-50mV/V"},
        {4, 0x26, "+-100mV/V"}, {4, 0x27, "+-200mV/V"}, {4, 0x28, "+-400mV/V"}, {4, 0x29, "+-15mV"},
        {4, 0x2A, "+-30mV"},    {4, 0x2B, "+-60mV"},    {4, 0x2C, "+-125mV"},   {4, 0x2D, "+-250mV"},
        {4, 0x2E, "+-500mV"},   {4, 0x2F, "+-1000mV"},  {4, 0x30, "+-2000mV"},  {5, 0x1E, "0-5kHz"}};
    const CModuleChannelTable& table = live->ChannelTable();
    int32_t active = -1;
    for (int32_t row = 0; row < kRows; ++row) {
        const CModuleChannel& ch = table.Channel(row);
        QString kind;
        GetCellText(kColNumber, row, &kind);
        FillChannelBasics(*live, row, true);
        SetCellText(kColNumber, row, kind);
        if (ch.GetFlags() == 1)
            active = row;
        const uint8_t range = ch.GetRangeCode();
        if (row == 2)
            SetCellText(kColRange, row, platform::ToQString(kPt100Range));
        else if (row == 3)
            SetCellText(kColRange, row, platform::ToQString(kThermoRange));
        for (const Range& r : kRanges) {
            if (r.row == row && r.code == range)
                SetCellText(kColRange, row, platform::ToQString(r.text));
        }
        const uint8_t rate = ch.GetSampleRateCode();
        if (row == 4 && range >= 0x21 && range <= 0x28) {
            // A strain-gauge range offers 50, 100 and 200 Hz; a stored rate
            // the list offers stays, any other shows 50 Hz.
            SetRowLabel(kColRate, row, kRatesFast);
            SetCellText(kColRate, row, platform::ToQString(rate == 7 ? "100Hz" : rate == 8 ? "200Hz" : "50Hz"));
        } else if ((rate >= 1 && rate <= 8) || rate == 0x41) {
            SetCellText(kColRate, row, platform::ToQString(RateTextFromCode(rate)));
        }
        const uint8_t supply = ch.GetSensorSupply();
        const bool known = supply == 50 || supply == 80 || supply == 100 || supply == 120;
        SetCellText(kColSupply, row,
                    platform::ToQString(known ? SupplyTextFromCode(supply) : platform::LoadStringResource(61255)));
        SetCellText(kColUnit, row, platform::ToQString(row == 2 || row == 3 ? std::string("°C"_cp) : ch.GetUnit()));
        const double offset = row == 2 || row == 3 ? ch.GetOffset() + 50.0 : ch.GetOffset();
        SetCellText(kColOffset, row, Number(offset));
        SetCellText(kColScaling, row, Number(ch.GetScale()));
    }
    NormaliseRow5();
    ColourRows(active);
}

void CUniversalGrid::ColourRows(int32_t active)
{
    for (int32_t row = 0; row < kRows; ++row) {
        for (int32_t col = 0; col < kColumns; ++col) {
            CGridCell cell;
            ReadCell(col, row, &cell);
            if (row != active)
                cell.SetBackColor(kDisabledCellColor);
            else
                cell.SetBackColor(IsShadedRow(row) ? kShadedRowColor : kUnshadedRowColor);
            WriteCell(col, row, &cell);
        }
    }
}

void CUniversalGrid::ActivateRow(int32_t row)
{
    if (row < 0 || row >= kRows)
        return;
    for (int32_t r = 0; r < kRows; ++r)
        SetCellText(kColOn, r, r == row ? QStringLiteral("1") : QStringLiteral("0"));
    ColourRows(row);
    Repaint();
}

void CUniversalGrid::NormaliseRow4()
{
    std::string range, rate;
    ReadCellText(kColRange, 4, range);
    ReadCellText(kColRate, 4, rate);
    if (ContainsText(range, "mV/V")) {
        SetRowLabel(kColRate, 4, kRatesFast);
        if (rate == "1Hz" || rate == "2Hz" || rate == "5Hz" || rate == "10Hz" || rate == "20Hz") {
            SetCellText(kColRate, 4, QStringLiteral("50Hz"));
            RepaintCell(kColRate, 4);
        }
    } else {
        SetRowLabel(kColRate, 4, kRates8);
    }
}

void CUniversalGrid::NormaliseRow5()
{
    std::string rate;
    ReadCellText(kColRate, 5, rate);
    SetCellText(kColRange, 5, ContainsText(rate, "1Hz") ? QStringLiteral("0-20kHz") : QStringLiteral("0-5kHz"));
}

void CUniversalGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (col < 0 || row < 0)
        return;
    if (col == kColDisplay && GetLiveModule() != nullptr)
        cell->SetText(DisplayText(*GetLiveModule(), row));
    else if (col == kColRange && row == 4)
        NormaliseRow4();
    else if (col == kColRate && row == 5)
        NormaliseRow5();
}

int CUniversalGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    if (col == kColOn) {
        ActivateRow(row);
        return 1;
    }
    if (col == kColBitOffset)
        return HandleCommonCellTypeEvent(kBitOffset, 0, typeId, row, code, param);
    // The drawing normalises these rows too, but the transfer must not
    // depend on a paint between the choice and the apply.
    if (code == EvListChosen && param != 0 && (col == kColRange || col == kColRate) && (row == 4 || row == 5)) {
        SetCellText(col, row, *reinterpret_cast<QString*>(param));
        if (row == 4)
            NormaliseRow4();
        else
            NormaliseRow5();
    }
    return 1;
}

void CUniversalGrid::OnCellRButton(int32_t, int32_t, int down, GridRect*, GridPoint*, int)
{
    // The grid has no context menu.
    if (down)
        EnablePopupMenu(0);
}
