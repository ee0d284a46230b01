/*
 * Shows the channels of a thermocouple module and offers the element types and sample rates that
 * its designation and firmware allow. OnInitGrid builds the drop lists from the live module and
 * then fills the rows. The range text is not a setting of its own but follows from the type, so it
 * is set at three places: the initial fill, a new choice in the type list, and copying a type to
 * all rows. A change to the type codes or to the list order has to be carried through all three.
 */
#include "modulegrids/ThermoGrid.h"

#include "model/ChannelOffer.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/TextFunctions.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

CThermoGrid* g_pThermoGrid = nullptr;

namespace {

// CP1252 texts, as the transfer compares them.
constexpr const char* kRange1200 = "-50+1200°C"_cp;
// Types R and S get this range, K and J the one above.
constexpr const char* kRange1750 = "-50+1750°C"_cp;

// Code 1 and unknown codes both come out as J.
const char* TypeLetter(uint8_t code)
{
    switch (code) {
    case 2:
        return "K";
    case 3:
        return "R";
    case 4:
        return "S";
    default:
        return "J";
    }
}

} // namespace

CThermoGrid::CThermoGrid(int moduleIndex, QWidget* parent) : CModuleGrid(moduleIndex, parent)
{
    SetTransfer(TransferGrid::Thermo);
}

CThermoGrid::~CThermoGrid() = default;

int CThermoGrid::GetColumnKind(int32_t col) const
{
    return StandardColumnKind(col);
}

// Builds the drop list one type per line, going from the four-channel line through the variant to
// the eight-channel line and the rest. The first matching rule decides, so the order of the tests
// is part of the result. A module that does not behave like a thermocouple module gets an empty
// list.
std::string CThermoGrid::TypeList(const CModule& module)
{
    const std::string d = module.GetDesignation();
    if (!BehavesLike(d, ModuleKind::Thermo, KindAspect::Capabilities))
        return {};
    const uint32_t fw = module.GetFirmwareVersion();
    // The order matters: OnCellTypeEvent takes list positions 2 and up for R and S. The shorter
    // lists below keep K first and J second, so the positions agree.
    const char* all = "K\nJ\nR\nS\n";
    // The four- and eight-channel lines by the count right after the kind's
    // word, so that a kind which works like the thermocouple module offers
    // what the same line of ours does.
    if (HasKindWordWith(d, ModuleKind::Thermo, KindAspect::Capabilities, "4"))
        return (fw >= 23 && fw <= 44) || fw >= 52 ? all : "K\n";
    // The four-channel line has returned by now, so the variant affects the other designations
    // only.
    const int32_t variant = module.GetThermoVariant();
    if (variant == 0)
        return "K\n";
    if (variant == 2 && DesignationCount(d) == 32)
        return "K\n";
    const bool eight = HasKindWordWith(d, ModuleKind::Thermo, KindAspect::Capabilities, "8");
    // Has to precede the general eight-channel test, whose limit is far lower: an "8HT" with
    // firmware 3000 offers K alone here, but would get all four types by the rule below.
    if (eight && ContainsText(d, "8HT"))
        return fw < 4008 ? "K\n" : all;
    if (eight)
        return fw < 52 ? "K\n" : all;
    // Versions 40 and 41 are exceptions within the newer range: 39 and 42 offer K and J, 40 and 41
    // just K.
    if (fw <= 31 || fw == 40 || fw == 41)
        return "K\n";
    return "K\nJ\n";
}

std::string CThermoGrid::RateList(const CModule& module)
{
    return ThermoRateList(module);
}

// Gives the number of rows that copying may touch: the count from the designation, but never more
// than the grid has. Without a live module it is 0, so the copy loops do nothing.
int32_t CThermoGrid::ChannelRowCount() const
{
    const CModule* live = GetLiveModule();
    if (live == nullptr)
        return 0;
    const std::string d = live->GetDesignation();
    const int32_t rows = DesignationCount(d, {4, 8, 16, 32}, 16);
    return rows < GetRowCount() ? rows : GetRowCount();
}

void CThermoGrid::OnInitGrid()
{
    const CModule* live = GetLiveModule();
    InitCommonLayout(live != nullptr ? TransferChannelCount(live->GetDesignation()) : 0, kColumns);
    const std::string types = live != nullptr ? TypeList(*live) : std::string();
    const std::string rates = live != nullptr ? RateList(*live) : std::string();
    ApplyColumnSpecs(*this, {{.heading = GridString(61205), .type = kCheckBox, .width = 50, .decimals = 0},
                             NumberColumn(50),
                             NameColumn(95),
                             CommentColumn(95),
                             IdentifierColumn(95),
                             BitOffsetColumn(95),
                             {.heading = GridString(61210), .readOnly = true, .width = 95},
                             {.heading = GridString(61211),
                              .type = kDropList,
                              .label = platform::ToQString(rates),
                              .readOnly = true,
                              .width = 95},
                             {.heading = GridString(61220),
                              .type = kDropList,
                              .label = platform::ToQString(types),
                              .readOnly = true,
                              .width = 65},
                             {.heading = GridString(61216), .readOnly = true, .width = 95}});
    if (live == nullptr)
        return;
    // The fill writes the default name into the live record, as the
    // dialog has always shown and saved it.
    CModuleChannelTable& table = GetLiveModule()->ChannelTable();
    for (int32_t row = 0; row < GetRowCount() && row < CModuleChannelTable::kChannels; ++row) {
        CModuleChannel& ch = table.Channel(row);
        // The name is set before FillChannelBasics runs, so that the record is complete when the
        // row is filled. Numbering starts at zero: the first channel becomes "Kanal0".
        if (ch.GetName().empty())
            ch.SetName(platform::FormatC("Kanal%d", row));
        FillChannelBasics(*live, row, true);
        const uint8_t type = ch.GetInputMode();
        SetCellText(kColRange, row, platform::ToQString(type == 3 || type == 4 ? kRange1750 : kRange1200));
        const uint8_t rate = ch.GetSampleRateCode();
        // Codes outside 1 to 7 leave the rate cell empty.
        if (rate >= 1 && rate <= 7)
            SetCellText(kColRate, row, platform::ToQString(RateTextFromCode(rate)));
        SetCellText(kColType, row, QString::fromLatin1(TypeLetter(type)));
        // A starting text; while a live module exists, OnFetchCell supplies the current value
        // instead.
        SetCellText(kColDisplay, row, QStringLiteral("0"));
        ShadeRow(row);
    }
}

void CThermoGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (col == kColDisplay && row >= 0 && GetLiveModule() != nullptr)
        cell->SetText(DisplayText(*GetLiveModule(), row));
}

void CThermoGrid::OnCellRButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    if (col == kColOn || col == kColRate || col == kColType)
        SetPopupItems({ID_GRID_COPY_TO_ALL});
    else if (col == kColName || col == kColComment)
        SetPopupItems({ID_GRID_COPY_TO_ALL, ID_GRID_COPY, ID_GRID_CUT, ID_GRID_PASTE});
    else if (col == kColDisplay)
        SetPopupItems({});
    // The display column starts from the list just emptied above, so this entry does not pile up
    // with repeated clicks.
    if (col == kColDisplay) {
        // Here 1005 copies the display, not the two-point scaling.
        AddPopupMenuItem(ID_GRID_TWO_POINT, platform::ToQString(platform::LoadStringResource(61428)));
    }
    EnablePopupMenu(col == kColOn || col == kColName || col == kColComment || col == kColRate || col == kColType ||
                    col == kColDisplay);
}

void CThermoGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    if (HandleClipboardCommand(itemId))
        return;
    // Handled before the copy-to-all test, which would otherwise turn this command away.
    if (itemId == ID_GRID_TWO_POINT) {
        CopyDisplayToClipboard(kColDisplay, ChannelRowCount());
        return;
    }
    if (itemId != ID_GRID_COPY_TO_ALL ||
        !(col == kColOn || col == kColName || col == kColComment || col == kColRate || col == kColType))
        return;
    QString text;
    GetCellText(col, row, &text);
    // Worked out for any copied column but used for the type column alone. A channel name
    // containing "R" also selects the higher range here, without effect, because the loop checks
    // the column before writing it.
    const QString range = platform::ToQString(
        text.contains(QLatin1Char('R')) || text.contains(QLatin1Char('S')) ? kRange1750 : kRange1200);
    for (int32_t r = 0; r < ChannelRowCount(); ++r) {
        SetCellText(col, r, text);
        if (col == kColType)
            SetCellText(kColRange, r, range);
    }
    Repaint();
}

int CThermoGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    if (col == kColBitOffset)
        return HandleCommonCellTypeEvent(kBitOffset, 0, typeId, row, code, param);
    // The parameter is the zero-based position in the type list: 0 and 1 are K and J, 2 and 3 are
    // R and S. Updating the range at once keeps it in step with the type before anything is
    // transferred.
    if (typeId == kDropList && code == EvListSelChanged && col == kColType) {
        SetCellText(kColRange, row, platform::ToQString(param >= 2 ? kRange1750 : kRange1200));
        Repaint();
    }
    return 1;
}
