/*
 * Shows the analog channels of a module as table rows and turns edits back into channel
 * parameters. OnInitGrid derives rows, columns and choice lists from the live module and then
 * calls LoadFromModule, which fills the cells from a given record or, without one, from the live
 * module. A changed sample rate has to reach the working copy before the row's filter list is
 * rebuilt, because the cut-off frequencies are computed from the rate stored there. Filter choices
 * live outside the channel table, in the Vosk object with the same module index.
 */
#include "modulegrids/AnalogGrid.h"

#include "model/AnalogFamilyTransfer.h"
#include "model/ChannelOffer.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/TextFields.h"
#include "model/TextFunctions.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

CAnalogGrid* g_pAnalogGrid = nullptr;

namespace {

enum : uint32_t { IDS_SCALING_POSITIVE = 61322, IDS_MANUELL = 61337, IDS_AUTO_ZERO_LIST = 61341 };

QString Number15(double v)
{
    return platform::ToQString(platform::FormatDouble15(v));
}

// Positions of the auto-zero list (61341) by mode, and back.
constexpr int kAutoZeroModeOfPosition[] = {1, 2, 3, 0, 4, 5};

} // namespace

// The context is handed back unchanged as the first argument of each notification, so it has to
// stay valid as long as the listener is in use.
CAnalogGrid::CAnalogGrid(int moduleIndex, ChannelSwitch notify, intptr_t context, QWidget* parent)
    : CModuleGrid(moduleIndex, parent), m_notify(notify), m_context(context)
{
    SetTransfer(TransferGrid::Analog);
}

CAnalogGrid::~CAnalogGrid() = default;

int CAnalogGrid::GetColumnKind(int32_t col) const
{
    // In a sensor grid these two columns hold range texts, so the standard kind of their column
    // numbers does not apply.
    if (m_sensor && (col == kColSensorElec || col == kColSensorPhys))
        return kOther;
    return StandardColumnKind(col);
}

bool CAnalogGrid::IsNumericCell(int32_t col, int32_t) const
{
    return col == kColSensorOffset || col == kColSensorFactor || col == kColOffset || col == kColScaling;
}

bool CAnalogGrid::IsScaleCell(int32_t col, int32_t) const
{
    // The two multiplying columns, the same pair that OnEndCellEdit restricts to values above
    // zero.
    return col == kColSensorFactor || col == kColScaling;
}

// Names the columns whose function the live module lacks. OnInitGrid only sets their width to 0,
// so the column numbers stay the same for every module and the loading code needs no second
// layout.
std::vector<int32_t> CAnalogGrid::HiddenColumns() const
{
    const CModule* live = GetLiveModule();
    if (live == nullptr)
        return {};
    std::vector<int32_t> hidden;
    if (!live->IsCcpAnalogPlain())
        hidden.insert(hidden.end(), {kColAutoZero, kColSensorOffset, kColSensorFactor});
    if (!live->HasFirmwareAbove())
        hidden.push_back(kColAveraging);
    if (!live->IsDmsOrAnalogProduct())
        hidden.push_back(kColFilter);
    if (!live->IsAnalogWithScaling())
        hidden.push_back(kColSupply);
    return hidden;
}

void CAnalogGrid::Notify(int row, bool on) const
{
    // The mixed dialog builds this grid without a listener.
    if (m_notify != nullptr)
        m_notify(m_context, row, on);
}

CVoskAnalogModule* CAnalogGrid::VoskObject() const
{
    if (g_pConfiguration == nullptr || g_pConfiguration->GetVoskModuleList() == nullptr)
        return nullptr;
    // The cast yields null for an entry that is no analog Vosk module, so callers treat a wrong
    // type, a missing list and a missing configuration alike.
    return dynamic_cast<CVoskAnalogModule*>(g_pConfiguration->GetVoskModuleList()->GetAt(GetModuleIndex()));
}

bool CAnalogGrid::HasBoxOption1() const
{
    // Decides whether the filter column may be changed; without a working copy the answer is no.
    return GetWorkingCopy() != nullptr && GetWorkingCopy()->HasFactoryOption(1);
}

int32_t CAnalogGrid::RowCountOf(const CModule& module) const
{
    // The rows the rules give the analog grid: the mixed module's dialog
    // reads back its first four only, whatever count its designation holds.
    const CChannelRules rules(module);
    int32_t rows = 0;
    // Counts the unbroken run of analog rows from row 0 and stops at the first other kind: with
    // analog rules on rows 0 to 3 and a counter on row 4 the result is 4, even if later rows were
    // analog again.
    while (rows < CModuleChannelTable::kChannels &&
           (rules.GridOf(rows) == ChannelGrid::Analog || rules.GridOf(rows) == ChannelGrid::AnalogSensor))
        ++rows;
    return rows;
}

std::string CAnalogGrid::RateListFor(const CModule& module)
{
    return AnalogRateList(module);
}

std::vector<int> CAnalogGrid::RangeCodesFor(const CModule& module)
{
    return AnalogRangeCodesFor(module);
}

bool CAnalogGrid::CheckCellsBeforeApply()
{
    // LoadFromModule clears this flag when channel parameters and channels differ in number. The
    // cells then do not show the module, and applying them would write stale or empty values over
    // it.
    if (!m_filled) {
        ShowRefusal("Die Kanalparameter des Moduls passen nicht zu seinen Kanälen: die Tabelle wurde nicht "
                    "gefüllt und kann nicht übernommen werden."_cp);
        return false;
    }
    return CModuleGrid::CheckCellsBeforeApply();
}

int CAnalogGrid::RangeCodeFromText(const QString& text) const
{
    // Searches only the ranges offered for this module, so a text that belongs to a range outside
    // its list also gives -1.
    const std::string t = platform::FromQString(text);
    for (int code : m_rangeCodes) {
        if (AnalogRangeText(code) == t)
            return code;
    }
    return -1;
}

void CAnalogGrid::OnInitGrid()
{
    const CModule* live = GetLiveModule();
    const int32_t rows = live != nullptr ? RowCountOf(*live) : 0;
    InitCommonLayout(rows, kColumns);
    // Both filter tables need one entry per row before loading starts, because BuildFilterList
    // ignores rows outside them and LoadFromModule indexes them directly.
    m_filterText.assign(static_cast<size_t>(rows), {});
    m_filterPos.assign(static_cast<size_t>(rows), {});
    std::string ranges;
    std::string supplies;
    if (live != nullptr) {
        // The list text is built from m_rangeCodes in the same order, which lets OnCellTypeEvent
        // use a selected list position as an index into the codes. Sorting or filtering one of the
        // two alone would break that.
        m_rangeCodes = RangeCodesFor(*live);
        for (int code : m_rangeCodes)
            ranges += AnalogRangeText(code) + "\n";
        m_rates = RateListFor(*live);
        supplies = AnalogSupplyList(*live);
        // The sensor flag has to be known before LoadFromModule runs, since it decides how unit
        // and range cells are filled.
        m_sensor = BehavesLike(live->GetDesignation(), ModuleKind::Sensor, KindAspect::Capabilities);
    }
    const std::string autoZero = platform::LoadStringResource(IDS_AUTO_ZERO_LIST);
    // The specifications carry no column number, so their order is the column order and has to
    // agree with the kCol constants.
    ApplyColumnSpecs(
        *this, {{.heading = GridString(61205), .type = kCheckBox, .width = 25, .decimals = 0},
                NumberColumn(40),
                NameColumn(75),
                CommentColumn(75),
                IdentifierColumn(50),
                BitOffsetColumn(52),
                {.heading = GridString(61210),
                 .type = kDropList,
                 .label = platform::ToQString(ranges),
                 .readOnly = true,
                 .width = 70},
                {.heading = GridString(61266),
                 .type = kDropList,
                 .label = platform::ToQString(autoZero),
                 .readOnly = true,
                 .width = 100},
                {.heading = GridString(61405), .masked = true, .width = 50},
                {.heading = GridString(61406), .masked = true, .width = 50},
                {.heading = GridString(61211),
                 .type = kDropList,
                 .label = platform::ToQString(m_rates),
                 .readOnly = true,
                 .width = 70},
                {.heading = GridString(61404), .type = kCheckBox, .width = 35, .decimals = 0},
                {.heading = GridString(61273), .type = kDropList, .label = QString(), .readOnly = true, .width = 150},
                {.heading = GridString(61212),
                 .type = kDropList,
                 .label = platform::ToQString(supplies),
                 .readOnly = true,
                 .width = 60},
                {.heading = GridString(61213), .masked = true, .mask = QStringLiteral("CCCCCCCCCCCC"), .width = 60},
                {.heading = GridString(61214), .masked = true, .width = 50},
                {.heading = GridString(61215), .masked = true, .width = 70},
                {.heading = GridString(61216), .readOnly = true, .width = 90}});
    if (live == nullptr)
        return;
    // Loading comes before the columns are hidden and before the sensor's changes; the unit cells
    // it leaves out for a sensor are filled at the end of the sensor branch.
    LoadFromModule(nullptr);
    for (int32_t col : HiddenColumns())
        SetColumnWidth(col, 0);
    if (m_sensor) {
        // A single-channel sensor: electrical and physical range as texts.
        for (int32_t col : {int32_t{kColSensorElec}, int32_t{kColSensorPhys}}) {
            CGridCell cell;
            cell.SetAlignment(kAlignCentred);
            SetColumnDefaults(col, &cell);
        }
        // Row -1 is the heading row: the sensor replaces the standard headings of the two reused
        // columns.
        SetCellText(kColSensorElec, -1, platform::ToQString(platform::LoadStringResource(61284)));
        SetCellText(kColSensorPhys, -1, platform::ToQString(platform::LoadStringResource(61285)));
        for (int32_t col : {int32_t{kColNumber}, int32_t{kColAveraging}, int32_t{kColSupply}})
            SetColumnWidth(col, 0);
        SetColumnWidth(kColSensorElec, 70);
        SetColumnWidth(kColName, 130);
        SetColumnWidth(kColUnit, 80);
        SetColumnWidth(kColDisplay, 80);
        CGridCell unitCell;
        unitCell.SetAlignment(kAlignCentred);
        unitCell.SetReadOnly(1);
        unitCell.SetMask(QStringLiteral("????"));
        SetColumnDefaults(kColUnit, &unitCell);
        // A sensor's stored unit text holds the electrical and physical ranges, so the unit to
        // display comes from the channel rules instead.
        const CChannelRules rules(*live);
        for (int32_t row = 0; row < GetRowCount(); ++row)
            SetCellText(kColUnit, row, platform::ToQString(rules.Rule(row, ChannelField::Unit).shown));
    }
    WidenColumnsToHeadings();
}

// Fills the rows from the record, or from the live module when it is null. Nothing is written to
// the record itself. The number of filled rows is limited by the analog channels, the grid's rows
// and the size of the channel table.
void CAnalogGrid::LoadFromModule(CModule* record)
{
    const CModule* rec = record != nullptr ? record : GetLiveModule();
    if (rec == nullptr)
        return;
    const int32_t channels = RowCountOf(*rec);
    CVoskAnalogModule* vosk = VoskObject();
    // The filters are looked up by row number, so the two counts have to agree. On a mismatch no
    // cell is touched and the grid is marked as unfilled; a module without a Vosk object passes
    // and just gets no filter text.
    if (vosk != nullptr && static_cast<int32_t>(vosk->ChannelParams().size()) != channels) {
        m_filled = false;
        return;
    }
    const CModuleChannelTable& table = rec->ChannelTable();
    const std::string d = rec->GetDesignation();
    const std::string sensorUnit = table.Channel(0).GetUnit();
    for (int32_t row = 0; row < channels && row < GetRowCount() && row < CModuleChannelTable::kChannels; ++row) {
        const CModuleChannel& ch = table.Channel(row);
        FillChannelBasics(*rec, row, false);
        const int32_t type = table.GetChannelType(row);
        // A row shows as on only if flag bit 0 is set and the channel type is 0 or 2; with flags 1
        // and type 1 it shows as off.
        SetCellText(kColOn, row,
                    (ch.GetFlags() & 1) && (type == 2 || type == 0) ? QStringLiteral("1") : QStringLiteral("0"));
        Notify(row, true);
        if (m_sensor) {
            // The unit text of channel 0 is split at underscores: "mV_bar" gives "mV" and "bar",
            // and a third part would be dropped. Without an underscore the whole text is the
            // electrical range and the physical one stays empty. If there is no second underscore,
            // the oversized length is cut by substr at the end of the text.
            const size_t under = sensorUnit.find('_');
            SetCellText(kColSensorElec, row, platform::ToQString(sensorUnit.substr(0, under)));
            const size_t next = under == std::string::npos ? std::string::npos : sensorUnit.find('_', under + 1);
            SetCellText(kColSensorPhys, row,
                        platform::ToQString(under == std::string::npos
                                                ? std::string()
                                                : sensorUnit.substr(under + 1, next - under - 1)));
        } else {
            // The mask keeps bits 0, 1 and 4, so the comparison with 1 or 2 also demands that bit
            // 4 is clear: input mode 0x12 stays 0x12 and falls through to the range code.
            const uint8_t mode = ch.GetInputMode() & 0x13;
            if (rec->IsAnalogProduct() && !(ch.GetFlags() & 0x40) && (mode == 2 || mode == 1))
                SetCellText(kColRange, row, platform::ToQString(AnalogRangeText(mode == 2 ? 8 : 9)));
            else {
                // Stored codes 13 to 20 map to range texts 0 to 7, for example 16 to 3; any other
                // code shows range text 5.
                const uint8_t r = ch.GetRangeCode();
                SetCellText(kColRange, row, platform::ToQString(AnalogRangeText(r >= 13 && r <= 20 ? r - 13 : 5)));
            }
        }
        // The auto-zero mode sits in flag bits 1 to 3, between the on bit and the bits above.
        // Flags 0x89 give (0x89 >> 1) & 7 = 4, while bit 0 and the averaging bit 0x80 are read
        // separately.
        SetCellText(kColAutoZero, row, platform::ToQString(AutoZeroTextFromMode((ch.GetFlags() >> 1) & 7)));
        const bool ext = table.GetExtendedParamsFlag(row) != 0;
        // The stored offset is a fraction of full scale in steps of 1/32768: with a full scale of
        // 10 and a stored 16384 the cell shows 5. Channels without extended parameters show the
        // neutral pair, offset 0 and factor 1.
        SetCellText(kColSensorOffset, row,
                    ext ? Number15(AnalogFullScale(ch.GetRangeCode()) * table.SensorParams(row).offset / 32768.0)
                        : QStringLiteral("0"));
        SetCellText(kColSensorFactor, row,
                    ext ? Number15(static_cast<double>(table.SensorParams(row).gain)) : QStringLiteral("1"));
        const uint8_t rate = ch.GetSampleRateCode();
        // Codes outside 1 to 13 leave the rate cell empty.
        SetCellText(kColRate, row, rate >= 1 && rate <= 13 ? platform::ToQString(RateTextFromCode(rate)) : QString());
        SetCellText(kColAveraging, row, (ch.GetFlags() & 0x80) ? QStringLiteral("1") : QStringLiteral("0"));
        if (vosk != nullptr && rec->IsDmsOrAnalogProduct()) {
            // The list has to be built first, because the stored filter is a position in it. A
            // position that is not in the list leaves the cell text alone.
            BuildFilterList(row);
            const auto& texts = m_filterText[static_cast<size_t>(row)];
            auto it = texts.find(vosk->ChannelParams()[static_cast<size_t>(row)].GetFilter());
            if (it != texts.end())
                SetCellText(kColFilter, row, it->second);
        }
        const std::string supply = SupplyTextFromCode(ch.GetSensorSupply());
        // An unknown supply code and the codes 12 and 25 are all shown as switched off.
        SetCellText(kColSupply, row,
                    platform::ToQString(supply.empty() || ch.GetSensorSupply() == 12 || ch.GetSensorSupply() == 25
                                            ? std::string("AUS")
                                            : supply));
        if (!m_sensor)
            SetCellText(kColUnit, row, platform::ToQString(ch.GetUnit()));
        SetCellText(kColOffset, row, Number15(ch.GetOffset()));
        SetCellText(kColScaling, row, Number15(ch.GetScale()));
        SetCellText(kColDisplay, row, QStringLiteral("0"));
        ShadeRow(row);
    }
    // Set only after the loop, so applying becomes possible once the rows have really been loaded.
    m_filled = true;
}

// Rebuilds the choice list of one row's filter cell together with the maps from position to text
// and back. Must run again whenever the row's sample rate in the working copy changes.
void CAnalogGrid::BuildFilterList(int row)
{
    if (row < 0 || row >= static_cast<int>(m_filterText.size()))
        return;
    auto& texts = m_filterText[static_cast<size_t>(row)];
    auto& positions = m_filterPos[static_cast<size_t>(row)];
    QString current;
    GetCellText(kColFilter, row, &current);
    // The selection is remembered by position because its text depends on the rate: a filter of 25
    // percent reads 25 Hz at a rate of 100 Hz and 50 Hz at 200 Hz. The old map has to be searched
    // before it is cleared.
    const auto remembered = positions.find(current);
    const int keep = remembered != positions.end() ? remembered->second : -1;
    texts.clear();
    positions.clear();
    QString label;
    CVoskAnalogModule* vosk = VoskObject();
    if (vosk != nullptr && GetWorkingCopy() != nullptr) {
        const double rate = RateHzFromCode(GetWorkingCopy()->ChannelTable().Channel(row).GetSampleRateCode());
        for (int i = 0; i < 16; ++i) {
            const FilterRecord& f = vosk->Filters()[static_cast<size_t>(i)];
            // The cut-off is a percentage of the sample rate, and smaller values get more
            // decimals: 5 percent of 100 Hz appears as 5.0 Hz, of 10 Hz as 0.50 Hz.
            const double hz = rate * static_cast<int8_t>(f.GetPercent()) * 0.01;
            const char* format = hz < 1 ? " %.2f %s" : hz < 10 ? " %.1f %s" : " %.0f %s";
            const QString text = platform::ToQString(f.GetName() + FillTextFields(format, {hz, "Hz"}));
            texts[i] = text;
            // Two filters with the same text share one entry here, and the later position is the
            // one that remains.
            positions[text] = i;
            label += text + QLatin1Char('\n');
        }
    }
    CGridCell cell;
    ReadCell(kColFilter, row, &cell);
    cell.SetLabel(label);
    if (keep >= 0 && texts.count(keep) != 0)
        cell.SetText(texts[keep]);
    // Without the factory option the list stays visible but is greyed and locked.
    if (!HasBoxOption1()) {
        cell.SetReadOnly(1);
        cell.SetBackColor(kDisabledCellColor);
    }
    WriteCell(kColFilter, row, &cell);
    RepaintCell(kColFilter, row);
}

// Writes the chosen filters of rows first to last, both included, to the Vosk object. The changes
// are collected in a copy and assigned at once at the end; a different channel count leaves
// everything as it was.
void CAnalogGrid::StoreRowOptions(int first, int last)
{
    CVoskAnalogModule* vosk = VoskObject();
    const CModule* live = GetLiveModule();
    if (vosk == nullptr || live == nullptr)
        return;
    const int32_t channels = RowCountOf(*live);
    if (static_cast<int32_t>(vosk->ChannelParams().size()) != channels)
        return;
    std::vector<DUDChannelParams> copy = vosk->ChannelParams();
    for (int row = first; row <= last && row < channels && row < static_cast<int>(m_filterPos.size()); ++row) {
        if (!live->IsDmsOrAnalogProduct())
            continue;
        QString text;
        GetCellText(kColFilter, row, &text);
        const auto& positions = m_filterPos[static_cast<size_t>(row)];
        auto it = positions.find(text);
        // A text that is not in the row's list keeps the filter stored so far.
        if (it != positions.end())
            copy[static_cast<size_t>(row)].SetFilter(static_cast<uint16_t>(it->second));
    }
    vosk->ChannelParams() = copy;
}

void CAnalogGrid::StoreRowOptions(int32_t row, CModule&)
{
    // The options belong to the Vosk object and not to the channel table, so the record passed in
    // is not written.
    StoreRowOptions(static_cast<int>(row), static_cast<int>(row));
}

void CAnalogGrid::EnableRow(int row, bool enable)
{
    if (row < 0 || row >= GetRowCount())
        return;
    SetRowCellsEnabled(row, enable, kColumns);
    // Enabling has just treated all cells of the row alike, so the filter cell is greyed again
    // when the option is missing.
    if (enable && !HasBoxOption1()) {
        CGridCell filter;
        ReadCell(kColFilter, row, &filter);
        filter.SetBackColor(kDisabledCellColor);
        WriteCell(kColFilter, row, &filter);
    }
    RepaintRow(row);
}

// Stores a rate by list position or, with a negative position, by the text now in the cell. The
// first form serves a selection event, the second a cell that was filled by copying.
void CAnalogGrid::SetSampleRateCode(CModule* record, int row, int listPosition)
{
    if (record == nullptr || !CModuleChannelTable::IsChannelIndex(row))
        return;
    std::string text;
    if (listPosition < 0) {
        ReadCellText(kColRate, row, text);
    } else {
        // m_rates is also the label of the rate column's list, so a position reported by that list
        // finds the same entry here.
        const std::vector<std::string> entries = SplitText(m_rates, '\n');
        if (listPosition >= static_cast<int>(entries.size()))
            return;
        text = entries[static_cast<size_t>(listPosition)];
    }
    uint8_t code = 0;
    // A text that is no known rate leaves the record's code unchanged.
    if (RateCodeFromText(text, RateList::Analog, code))
        record->ChannelTable().Channel(row).SetSampleRateCode(code);
}

void CAnalogGrid::ApplyRangeDefaults(int rangeCode, int row)
{
    // What the range brings with it ("20mA" its unit and scale, "ICP" its supply) stands in the model.
    ApplyChoiceConsequences(row, row, ChannelField::Range, AnalogRangeText(rangeCode), [](ChannelField f) -> int32_t {
        switch (f) {
        case ChannelField::Unit:
            return kColUnit;
        case ChannelField::Scale:
            return kColScaling;
        case ChannelField::SensorSupply:
            return kColSupply;
        default:
            return -1;
        }
    });
}

void CAnalogGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (row < 0 || GetWorkingCopy() == nullptr)
        return;
    if (col == kColDisplay) {
        cell->SetText(DisplayText(*GetWorkingCopy(), row));
    } else if (col == kColSensorOffset) {
        std::string autoZero;
        // The offset can be edited only while the auto-zero text contains the word for manual
        // mode. Testing the text at each fetch also covers changes that came by loading or copying
        // and not through the list.
        ReadCellText(kColAutoZero, row, autoZero);
        const bool manual = ContainsText(autoZero, platform::LoadStringResource(IDS_MANUELL));
        CGridCell stored;
        ReadCell(col, row, &stored);
        stored.SetBackColor(manual ? (IsShadedRow(row) ? kShadedRowColor : kUnshadedRowColor) : kDisabledCellColor);
        stored.SetReadOnly(manual ? 0 : 1);
        // The state is written to the stored cell as well as to the fetched one, so painting and
        // editing go by the same lock.
        WriteCell(col, row, &stored);
        cell->SetBackColor(stored.GetBackColor());
        cell->SetReadOnly(stored.GetReadOnly());
    }
}

int CAnalogGrid::OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled)
{
    const int verdict = CModuleGrid::OnEndCellEdit(col, row, edit, text, cancelled);
    // A refusal by the base class and a cancelled edit pass through unchanged; only the factor and
    // the scaling get the extra test.
    if (verdict == 0 || cancelled || !(col == kColSensorFactor || col == kColScaling))
        return verdict;
    double value = 0.0;
    // Text that is not a number, zero and negative values are refused alike, each with the same
    // message.
    if (!platform::ParseDoubleStrict(platform::FromQString(text), value) || value <= 0.0) {
        ShowRefusal(platform::LoadStringResource(IDS_SCALING_POSITIVE));
        return 0;
    }
    return 1;
}

void CAnalogGrid::OnCellRButton(int32_t col, int32_t row, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    bool on = true;
    if (col == kColName || col == kColComment) {
        SetPopupItems({ID_GRID_COPY, ID_GRID_CUT, ID_GRID_PASTE, ID_GRID_COPY_TO_ALL});
    } else if (col == kColOn || (col >= kColRange && col <= kColAveraging) || col == kColSupply || col == kColUnit) {
        SetPopupItems({ID_GRID_COPY_TO_ALL});
    } else if (col == kColFilter) {
        // The menu keeps its entry but is disabled as a whole when the filters cannot be changed.
        on = HasBoxOption1();
        SetPopupItems({ID_GRID_COPY_TO_ALL});
    } else if (col == kColOffset || col == kColScaling) {
        // Two-point scaling is offered only for a channel that the live module reports as
        // scalable.
        if (GetLiveModule() != nullptr && GetLiveModule()->IsScalableChannel(row))
            SetPopupItems({ID_GRID_COPY_TO_ALL, ID_GRID_TWO_POINT});
        else
            SetPopupItems({ID_GRID_COPY_TO_ALL});
    } else if (col == kColDisplay) {
        SetPopupItems({});
        AddPopupMenuItem(ID_GRID_READ, platform::ToQString(platform::LoadStringResource(61428)));
    } else {
        on = false;
    }
    EnablePopupMenu(on ? 1 : 0);
}

void CAnalogGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    if (HandleClipboardCommand(itemId))
        return;
    CModule* work = GetWorkingCopy();
    if (itemId == ID_GRID_TWO_POINT) {
        if (work == nullptr || GetLiveModule() == nullptr)
            return;
        RunTwoPointScaling(row, GetLiveModule()->GetTypeCode() == 8 ? 8 : 0);
        // Reloading from the working copy shows the values held there; a null record would bring
        // back those of the live module.
        LoadFromModule(work);
        Repaint();
        return;
    }
    if (itemId == ID_GRID_READ) {
        const std::string d = GetLiveModule() != nullptr ? GetLiveModule()->GetDesignation() : std::string();
        CopyDisplayToClipboard(kColDisplay, DesignationCount(d, {4, 8}, 16));
        return;
    }
    if (itemId != ID_GRID_COPY_TO_ALL || work == nullptr)
        return;
    if (!(col == kColOn || col == kColName || col == kColComment || (col >= kColRange && col <= kColScaling)))
        return;
    QString text;
    GetCellText(col, row, &text);
    // The smaller of the two counts keeps the loop inside both the record and the grid.
    const int32_t rows = work->GetChannelCount() < GetRowCount() ? work->GetChannelCount() : GetRowCount();
    for (int32_t r = 0; r < rows; ++r) {
        // The new text has to be in the cell before the steps below, since the rate is read back
        // from it and the filter list then depends on the stored rate.
        SetCellText(col, r, text);
        if (col == kColOn)
            Notify(r, IsRowOn(r));
        if (col == kColRate && work->IsDmsOrAnalogProduct()) {
            SetSampleRateCode(work, r, -1);
            BuildFilterList(r);
        }
        if (col == kColRange)
            ApplyRangeDefaults(RangeCodeFromText(text), r);
    }
    Repaint();
}

int CAnalogGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    // Handled before the test for disabled cells, so the switch still responds when the rest of
    // its row is locked.
    if (col == kColOn) {
        Notify(row, IsRowOn(row));
        return HandleCommonCellTypeEvent(kOnOff, 2, typeId, row, code, param);
    }
    if (IsDisabledCell(col, row))
        return 0;
    if (col == kColBitOffset)
        return HandleCommonCellTypeEvent(kBitOffset, 0, typeId, row, code, param);
    if (col == kColFilter)
        return HasBoxOption1() ? 1 : 0;
    if (code != EvListSelChanged)
        return 1;
    // For a selection change param is the list position; the bounds test covers a cleared
    // selection, which has no valid index.
    if (col == kColRange && param >= 0 && param < static_cast<intptr_t>(m_rangeCodes.size())) {
        ApplyRangeDefaults(m_rangeCodes[static_cast<size_t>(param)], row);
    } else if (col == kColRate && GetLiveModule() != nullptr && GetLiveModule()->IsDmsOrAnalogProduct()) {
        // The rate has to be stored first, because the filter list reads it from the working copy.
        SetSampleRateCode(GetWorkingCopy(), row, static_cast<int>(param));
        BuildFilterList(row);
    } else if (col == kColAutoZero) {
        CGridCell stored;
        ReadCell(kColSensorOffset, row, &stored);
        // Position 4 of the auto-zero list unlocks the offset cell and gives it back its row
        // shading; each other position greys and locks it. OnFetchCell applies the same rule by
        // text, so the two have to stay in step.
        stored.SetBackColor(param == 4 ? (IsShadedRow(row) ? kShadedRowColor : kUnshadedRowColor) : kDisabledCellColor);
        stored.SetReadOnly(param == 4 ? 0 : 1);
        WriteCell(kColSensorOffset, row, &stored);
        Repaint();
    }
    return 1;
}
