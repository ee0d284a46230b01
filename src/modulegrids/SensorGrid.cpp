/*
 * Shows the settings of an analog sensor module, together with the sensor's ranges and unit, which
 * the record holds as one packed text. LoadFromModule splits that text into five cells of the
 * first row, and OnEndCellEdit packs the five cells again on trial to see whether an edit still
 * fits the record. SplitUnit and PackUnit are the two directions of that format and must be
 * changed together. OnInitGrid builds the two-row heading first, then loads the values.
 */
#include "modulegrids/SensorGrid.h"

#include "model/ChannelOffer.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/TextFunctions.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

CSensorGrid* g_pSensorGrid = nullptr;

namespace {

// The range cells must stay numbers: the packed unit is split at "e", "_", "p".
constexpr const char* kRangeNumber = "Erlaubt sind nur Ziffern, Vorzeichen und Dezimalpunkt.";
constexpr const char* kPackedTooLong = "Meßbereiche und Einheit zusammen dürfen höchstens 15 Zeichen lang sein."_cp;

// Tests the characters, not their arrangement, and lets an empty text pass, so a range limit can
// be cleared. Letters must stay out, because an "e" or "p" inside a limit would move the points at
// which SplitUnit cuts.
bool IsRangeNumber(const std::string& text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'))
            return false;
    }
    return true;
}

} // namespace

CSensorGrid::CSensorGrid(int moduleIndex, QWidget* parent) : CModuleGrid(moduleIndex, parent)
{
    SetTransfer(TransferGrid::Sensor);
}

CSensorGrid::~CSensorGrid() = default;

int CSensorGrid::GetColumnKind(int32_t col) const
{
    return ColumnKindMap{kColOn, kColName, kColComment, kColId, -1}.KindOf(col);
}

bool CSensorGrid::IsNumericCell(int32_t col, int32_t) const
{
    return col == kColOffset || col == kColScaling;
}

bool CSensorGrid::IsScaleCell(int32_t col, int32_t) const
{
    return col == kColScaling;
}

// Looks for the four separators strictly in the order e, _, p, _, each search starting behind the
// previous hit. In "4e20_0p100_bar" they stand at 1, 4, 6 and 10, which gives 4, 20, 0, 100 and
// bar. The unit is whatever follows the last one, so it may itself contain these characters.
bool CSensorGrid::SplitUnit(const std::string& packed, UnitParts& parts)
{
    parts = {};
    const size_t e = packed.find('e');
    // A failed search hands its npos on to the next ones, so the single test of u2 covers all
    // four.
    const size_t u1 = e == std::string::npos ? e : packed.find('_', e + 1);
    const size_t p = u1 == std::string::npos ? u1 : packed.find('p', u1 + 1);
    const size_t u2 = p == std::string::npos ? p : packed.find('_', p + 1);
    if (u2 == std::string::npos) {
        // A plain unit such as "bar" ends up here whole, with the four limits empty.
        parts.unit = packed;
        return false;
    }
    parts.elecMin = packed.substr(0, e);
    // The length leaves out the separators at both ends: for "4e20_" it is 4 - 1 - 1 = 2, the
    // characters "20".
    parts.elecMax = packed.substr(e + 1, u1 - e - 1);
    parts.physMin = packed.substr(u1 + 1, p - u1 - 1);
    parts.physMax = packed.substr(p + 1, u2 - p - 1);
    parts.unit = packed.substr(u2 + 1);
    return true;
}

// SplitUnit restores the same parts as long as the four limits contain no separator. Empty parts
// still leave the separators standing, so five empty fields give "e_p_".
std::string CSensorGrid::PackUnit(const UnitParts& parts)
{
    return parts.elecMin + "e" + parts.elecMax + "_" + parts.physMin + "p" + parts.physMax + "_" + parts.unit;
}

void CSensorGrid::OnInitGrid()
{
    const CModule* live = GetLiveModule();
    const int32_t rows = live != nullptr ? AnalogRowCount(live->GetDesignation()) : 0;
    InitCommonLayout(rows, kColumns);
    // Heading rows count downwards from -1: row -1 lies directly above the cells and row -2 above
    // that.
    SetColumnHeadingRows(2);
    SetColumnHeadingHeight(40);
    SetColumnHeadingRowHeight(-1, 20);
    SetColumnHeadingRowHeight(-2, 20);
    ApplyColumnSpecs(*this,
                     {{.heading = GridString(61205), .type = kCheckBox, .width = 30, .decimals = 0},
                      NameColumn(90),
                      CommentColumn(90),
                      IdentifierColumn(85),
                      {.heading = GridString(61211),
                       .type = kDropList,
                       .label = platform::ToQString(live != nullptr ? CChannelRules(*live).RateList(0) : std::string()),
                       .readOnly = true,
                       .width = 60},
                      {.heading = GridString(61286), .masked = true, .width = 50},
                      {.heading = GridString(61287), .masked = true, .width = 50},
                      {.heading = GridString(61286), .masked = true, .width = 50},
                      {.heading = GridString(61287), .masked = true, .width = 50},
                      {.heading = GridString(61213), .masked = true, .mask = QStringLiteral("????"), .width = 60},
                      {.heading = GridString(61214), .masked = true, .width = 50},
                      {.heading = GridString(61215), .masked = true, .width = 70},
                      {.heading = GridString(61216), .readOnly = true, .width = 60}});
    // The headings stand in the upper row; the ranges name their halves below.
    for (int32_t col = 0; col < kColumns; ++col) {
        // The four range columns keep their own headings in the lower row; their upper cells get
        // the group titles after the loop.
        if (col >= kColElecMin && col <= kColPhysMax)
            continue;
        // The column specs put the heading into row -1, so it is moved up by reading it, writing
        // it to row -2 and clearing the lower cell.
        QString heading;
        GetCellText(col, -1, &heading);
        SetCellText(col, -2, heading);
        SetCellText(col, -1, QString());
        if (heading.contains(QLatin1Char('\n')))
            SetCellTypeStyle(col, -2, 2);
    }
    SetCellText(kColElecMin, -2, platform::ToQString(platform::LoadStringResource(61284)));
    SetCellText(kColPhysMin, -2, platform::ToQString(platform::LoadStringResource(61285)));
    LoadFromModule();
    EnableJoins(1);
    // Joining makes one group title span the minimum and maximum columns beneath it; the text was
    // set in the left cell of each pair.
    JoinCells(kColElecMin, -2, kColElecMax, -2);
    JoinCells(kColPhysMin, -2, kColPhysMax, -2);
    SetPopupItems({ID_GRID_COPY_TO_ALL});
    EnablePopupMenu(0);
}

void CSensorGrid::LoadFromModule()
{
    const CModule* live = GetLiveModule();
    if (live == nullptr)
        return;
    const CModuleChannelTable& table = live->ChannelTable();
    for (int32_t row = 0; row < GetRowCount() && row < CModuleChannelTable::kChannels; ++row) {
        const CModuleChannel& ch = table.Channel(row);
        // The box is ticked for a flag value of exactly 1; other values show as off.
        SetCellText(kColOn, row, ch.GetFlags() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        std::string name = ch.GetName().substr(0, CModuleChannel::kNameSize - 1);
        // The default name counts from zero, so the first row shows "Kanal0". It goes into the
        // cell alone, and the record is not changed by loading.
        if (name.empty())
            name = platform::FormatC("Kanal%d", row);
        SetCellText(kColName, row, platform::ToQString(name));
        SetCellText(kColComment, row, platform::ToQString(table.GetComment(row)));
        SetCellText(kColId, row, FormatIdentifier(kColId, ch.GetCanId()));
        const uint8_t rate = ch.GetSampleRateCode();
        if (rate >= 1 && rate <= 10)
            SetCellText(kColRate, row, platform::ToQString(RateTextFromCode(rate)));
        SetCellText(kColOffset, row, platform::ToQString(platform::FormatDouble15(ch.GetOffset())));
        SetCellText(kColScaling, row, platform::ToQString(platform::FormatDouble15(ch.GetScale())));
        ShadeRow(row);
    }
    // The ranges and the unit exist once per module: they come from channel 0 and go to row 0,
    // whatever the number of rows.
    UnitParts parts;
    SplitUnit(table.Channel(0).GetUnit(), parts);
    SetCellText(kColElecMin, 0, platform::ToQString(parts.elecMin));
    SetCellText(kColElecMax, 0, platform::ToQString(parts.elecMax));
    SetCellText(kColPhysMin, 0, platform::ToQString(parts.physMin));
    SetCellText(kColPhysMax, 0, platform::ToQString(parts.physMax));
    SetCellText(kColUnit, 0, platform::ToQString(parts.unit));
}

void CSensorGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (col == kColDisplay && row >= 0 && GetLiveModule() != nullptr)
        cell->SetText(DisplayText(*GetLiveModule(), row));
}

int CSensorGrid::OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled)
{
    // Relies on the four limits and the unit being adjacent columns in this order; cancelled edits
    // and other columns go to the base class.
    if (cancelled || col < kColElecMin || col > kColUnit)
        return CModuleGrid::OnEndCellEdit(col, row, edit, text, cancelled);
    const std::string t = platform::FromQString(text);
    if (col != kColUnit && !IsRangeNumber(t)) {
        ShowRefusal(kRangeNumber);
        return 0;
    }
    // The new text is not in the grid yet, so it is taken from the argument while the other four
    // parts are read from their cells. The index c - kColElecMin ties the array to the column
    // order, so both must be changed together.
    UnitParts parts;
    std::string* fields[] = {&parts.elecMin, &parts.elecMax, &parts.physMin, &parts.physMax, &parts.unit};
    for (int32_t c = kColElecMin; c <= kColUnit; ++c) {
        if (c == col)
            *fields[c - kColElecMin] = t;
        else
            ReadCellText(c, row, *fields[c - kColElecMin]);
    }
    // The four separators count towards the limit as well: "4e20_0p100_bar" has 10 characters of
    // content and 4 separators, 14 in all.
    if (PackUnit(parts).size() > CModuleChannel::kUnitSize - 1) {
        ShowRefusal(kPackedTooLong);
        return 0;
    }
    return 1;
}

void CSensorGrid::OnCellRButton(int32_t, int32_t, int down, GridRect*, GridPoint*, int)
{
    // The grid has no usable context menu.
    if (down)
        EnablePopupMenu(0);
}
