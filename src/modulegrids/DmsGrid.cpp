/*
 * Fills and edits the channel table of a strain-gauge (DMS) module, one row per channel.
 * LoadFromModule turns a module record into cell texts, and edits are checked in OnEndCellEdit and
 * normalised in OnStoreCell. On an XCP module (m_xcp) list choices also go straight into the
 * working copy, because a channel's kind decides its supplies and its supply decides the ranges in
 * m_ranges. The measurement writes live values into that same working copy, so reading zero values
 * from the module stops it first and starts it again afterwards.
 */
#include "modulegrids/DmsGrid.h"

#include "bus/CcpMaster.h"
#include "bus/CcpModuleJobs.h"
#include "bus/ModuleBus.h"
#include "bus/ReceiveThread.h"
#include "model/ChannelOffer.h"
#include "model/Configuration.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "modulegrids/GridColumnSpec.h"
#include "platform/BusWork.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

CDmsGrid* g_pDmsGrid = nullptr;

namespace {

constexpr const char* kZeroRange = "Erlaubte Werte für Nullpunkt: -32768 bis 32767"_cp;
constexpr uint8_t kKindDms = 0x10;    // channel-kind bit of the input-mode byte
// Bit 0 of the same flag byte switches the channel on and bits 1 to 3 hold the auto-zero mode, so
// a change here must mask single bits and never assign the whole byte.
constexpr uint8_t kHalfBridge = 0x10; // flag bits
constexpr uint8_t kAveraging = 0x80;
constexpr uint8_t kDetuning = 0x20;

// The volts behind a supply code. The codes look like tenths of a volt, but 12 means 1.25 and not
// 1.2, hence a table instead of a division. 0.0 stands for "no supply", and RefreshRangeList tests
// for it before it divides by the result.
double SupplyVolts(uint8_t code)
{
    switch (code) {
    case 12:
        return 1.25;
    case 25:
        return 2.5;
    case 50:
        return 5.0;
    case 100:
        return 10.0;
    default:
        return 0.0;
    }
}

// The supply text of a code (61255 "AUS" for 0 and unknown codes).
std::string SupplyText(uint8_t code)
{
    return SupplyVolts(code) != 0.0 ? SupplyTextFromCode(code) : platform::LoadStringResource(61255);
}

} // namespace

// A caller may pass the master it already uses. With null the grid creates one and owns it through
// m_ownMaster; m_master points to the one in use either way, so the other methods need not tell
// the two cases apart.
CDmsGrid::CDmsGrid(int moduleIndex, CCcpMaster* master) : CModuleGrid(moduleIndex), m_master(master)
{
    SetTransfer(TransferGrid::Dms);
    if (m_master == nullptr) {
        m_ownMaster = std::make_unique<CCcpMaster>();
        m_master = m_ownMaster.get();
    }
    // Live values of the measured module land in the working copy, which the display column shows.
    if (GetWorkingCopy() != nullptr)
        m_master->m_measuredModule = GetWorkingCopy();
    // Without a live module m_xcp keeps its initial value. It must be settled before OnInitGrid,
    // which chooses column types, masks and widths by it.
    if (GetLiveModule() != nullptr)
        m_xcp = GetLiveModule()->IsXcpDmsModule();
}

CDmsGrid::~CDmsGrid()
{
    // The receive thread may still write into the working copy; it ends before the copy goes.
    if (GetWorkingCopy() != nullptr && m_master->m_measuredModule == GetWorkingCopy()) {
        // Done only while the master still points at this grid's copy: a master that has since
        // been given another module keeps its measurement.
        StopMeasurement();
        m_master->m_measuredModule = nullptr;
    }
}

int CDmsGrid::GetColumnKind(int32_t col) const
{
    return ColumnKindMap{kColOn, kColName, kColComment, kColId, kColBitOffset}.KindOf(col);
}

bool CDmsGrid::IsNumericCell(int32_t col, int32_t) const
{
    return col == kColOffset || col == kColScale;
}

bool CDmsGrid::IsScaleCell(int32_t col, int32_t) const
{
    return col == kColScale;
}

// Tests the kind bit of the input-mode byte in the working copy, not the cell text. The answer
// means something on an XCP module only: elsewhere the same byte holds the filter code, and a
// filter of 32 Hz (code 0x10) would have the bit set too.
bool CDmsGrid::IsDmsChannel(int32_t row) const
{
    return GetWorkingCopy() != nullptr && (GetWorkingCopy()->ChannelTable().Channel(row).GetInputMode() & kKindDms);
}

// Columns a module type does not have get width 0 instead of being left out, so the column numbers
// are the same for every module. The specs below must therefore stay in the order of the column
// constants.
void CDmsGrid::OnInitGrid()
{
    const CModule* live = GetLiveModule();
    const std::string designation = live != nullptr ? live->GetDesignation() : std::string();
    InitCommonLayout(AnalogRowCount(designation), kColumns);
    // Twenty columns: with room for cell borders beside every text the grid
    // is wider than a dialog on a 1280 px screen, and its last columns would
    // hide behind a scroll bar; the text margins alone keep every text whole.
    SetWidthRuleTight(true);
    const bool averaging = live != nullptr && live->HasFirmwareAbove();
    const uint16_t version = live != nullptr ? live->Header().GetVersion() : 0;
    const bool four = DesignationCount(designation, {4, 8}) == 4;
    // Selects the auto-zero list, 61341 or 61291. Four-channel modules get the delayed one from a
    // later version on: at version 1012 a module with 8 channels has it and one with 4 does not.
    const bool delayed = (version >= 1011 && !four) || (version >= 1013 && four);
    // The lists a row shows come from the rules (each row's supplies follow its kind below).
    const std::string rates = live != nullptr ? CChannelRules(*live).RateList(0) : std::string();
    const std::string supplies = live != nullptr ? CChannelRules(*live).SupplyList(0) : std::string();

    // Drop lists are read-only: they change through their list only.
    ApplyColumnSpecs(
        *this,
        {{.heading = GridString(61205), .type = kCheckBox, .width = 20},
         NumberColumn(35),
         {.heading = GridString(61433),
          .type = m_xcp ? kDropList : kPlainCell,
          .label = m_xcp ? QStringLiteral("DMS\nANALOG\n") : QString(),
          .readOnly = true,
          .width = m_xcp ? 75 : 0},
         NameColumn(75),
         CommentColumn(75),
         IdentifierColumn(60),
         BitOffsetColumn(50),
         {.heading = GridString(61277), .type = kDropList, .label = GridString(61294), .readOnly = true, .width = 45},
         m_xcp
             ? GridColumnSpec{.heading = GridString(61210), .type = kDropList, .readOnly = true, .width = 80}
             : GridColumnSpec{.heading = GridString(61210), .masked = true, .mask = QStringLiteral("000"), .width = 60},
         {.heading = GridString(61266),
          .type = kDropList,
          .label = GridString(delayed ? 61341 : 61291),
          .readOnly = true,
          .width = 100},
         {.heading = GridString(61336), .masked = true, .width = 45},
         {.heading = GridString(61211),
          .type = kDropList,
          .label = platform::ToQString(rates),
          .readOnly = true,
          .width = 55},
         {.heading = GridString(61404), .type = kCheckBox, .width = averaging ? 35 : 0},
         {.heading = GridString(61273),
          .masked = true,
          .mask = m_xcp ? QString() : QStringLiteral("000"),
          .width = m_xcp ? 0 : 40},
         {.heading = GridString(61272),
          .type = kDropList,
          .label = platform::ToQString(supplies),
          .readOnly = true,
          .width = 50},
         {.heading = GridString(61213), .masked = true, .width = 40},
         {.heading = GridString(61214), .masked = true, .width = 50},
         {.heading = GridString(61215), .masked = true, .width = 55},
         {.heading = GridString(61216), .readOnly = true, .width = 60},
         {.heading = GridString(61278), .type = kCheckBox, .width = 50}});
    // Comes after the column set-up, since the texts go into cells whose types and lists have to
    // exist already.
    LoadFromModule(nullptr);
    SetPopupItems({ID_GRID_COPY_TO_ALL});
}

// Writes the cells of each row from a record; null stands for the live module. A working copy is
// required even when another record is passed, because the channel kind and the XCP lists are
// taken from it. Without one the cells stay as they are.
void CDmsGrid::LoadFromModule(const CModule* record)
{
    if (record == nullptr)
        record = GetLiveModule();
    if (record == nullptr || GetWorkingCopy() == nullptr)
        return;
    const CModuleChannelTable& table = record->ChannelTable();
    const bool averaging = record->HasFirmwareAbove();
    const auto set = [this](int32_t col, int32_t row, const std::string& text) {
        SetCellText(col, row, platform::ToQString(text));
    };
    for (int32_t row = 0; row < GetRowCount(); ++row) {
        const CModuleChannel& ch = table.Channel(row);
        const uint8_t flags = ch.GetFlags();
        set(kColOn, row, (flags & 1) ? "1" : "0");
        set(kColNumber, row, platform::FormatC("%d", row + 1));
        set(kColKind, row, IsDmsChannel(row) ? "DMS" : "ANALOG");
        const std::string name = CutText(ch.GetName(), 31);
        set(kColName, row, name.empty() ? platform::FormatC("Kanal%d", row) : name);
        set(kColComment, row, CutText(table.GetComment(row), 127));
        SetCellText(kColId, row, FormatIdentifier(kColId, ch.GetCanId()));
        set(kColBitOffset, row, platform::FormatC("%d", ch.GetBitOffset()));
        set(kColBridge, row, platform::LoadStringResource((flags & kHalfBridge) ? 61293 : 61292));
        // An XCP module's range text depends on kind and supply, so it is set further down, once
        // the row's list has been built.
        if (!m_xcp)
            set(kColRange, row, platform::FormatC("+-%dmV", ch.GetRangeCode()));
        // Bits 1 to 3 of the flags: flags 0x07 give mode 3, with bit 0 being the on switch.
        const std::string mode = AutoZeroTextFromMode((flags >> 1) & 7);
        // Locks the zero cell before the mode text is stored. Storing a text runs OnStoreCell,
        // which unlocks the cell again for the manual mode; in the opposite order this call would
        // lock a manual row. A mode without a text leaves the cell locked.
        ShowZeroCellState(row, false);
        if (!mode.empty())
            set(kColAutoZero, row, mode);
        // The low 16 bits hold the zero point shifted by 0x8000, which maps -32768..32767 to
        // 0..65535: a stored 0x8000 shows 0, 0x8064 shows 100 and 0 shows -32768.
        const int zero = static_cast<int>(table.GetAutoZeroMode(row) & 0xFFFF) - 0x8000;
        set(kColZero, row, platform::FormatC("%i", zero));
        // A code outside 1 to 10 has no rate text here, and the cell is left untouched.
        if (ch.GetSampleRateCode() >= 1 && ch.GetSampleRateCode() <= 10)
            set(kColRate, row, RateTextFromCode(ch.GetSampleRateCode()));
        set(kColAveraging, row, (flags & kAveraging) && averaging ? "1" : "0");
        if (!m_xcp) {
            // The filter code counts steps of 2 Hz, with two exceptions: 50 shows "100Hz", 0 shows
            // "1Hz" and 0xFF shows "0Hz".
            const uint8_t v = ch.GetInputMode();
            set(kColFilter, row, platform::FormatC("%dHz", v == 0 ? 1 : (v == 0xFF ? 0 : 2 * v)));
        }
        set(kColSupply, row, SupplyText(ch.GetSensorSupply()));
        set(kColUnit, row, CutText(ch.GetUnit(), 15));
        set(kColOffset, row, platform::FormatDouble15(ch.GetOffset()));
        set(kColScale, row, platform::FormatDouble15(ch.GetScale()));
        set(kColDetuning, row, (flags & kDetuning) ? "1" : "0");
        if (m_xcp) {
            // The supply first: a DMS channel without one gets 1,25 V, and the
            // range list depends on it.
            RefreshSupplyAndBridgeLists(row);
            RefreshRangeList(row);
            // RefreshRangeList has chosen a text from what the cell showed before; the record's
            // own code now replaces it. If the row's list lacks that code, the earlier choice
            // stays.
            for (const auto& [code, label] : m_ranges[static_cast<size_t>(row)]) {
                if (code == ch.GetRangeCode())
                    set(kColRange, row, label);
            }
        }
        ShadeOddRow(*this, row, kColumns);
    }
    // A strain-gauge sensor ("DMS4_Sensor") keeps one record whatever count
    // its designation names: the other rows stay in the set-up file only.
    MarkFileOnlyRows(GetLiveModule(), 0, GetRowCount(), kColumns);
}

// Finds the code behind a range text in the row's own list. The channel has to be known, because
// one text means different codes at different supplies: "2.0 mV/V" is code 5 at 2.5 V and code 10
// at 5 V. The match is exact, and code is left unchanged when the result is false.
bool CDmsGrid::FindRangeCode(const std::string& text, int32_t channel, uint8_t& code) const
{
    if (channel < 0 || channel >= static_cast<int32_t>(m_ranges.size()))
        return false;
    for (const auto& [c, label] : m_ranges[static_cast<size_t>(channel)]) {
        if (label == text) {
            code = c;
            return true;
        }
    }
    return false;
}

// Rebuilds the ranges a row offers from its kind and supply in the working copy, so both must be
// up to date before the call. The cell keeps its range code, not its text: code 5 reads "2.0 mV/V"
// at 2.5 V and becomes "1.0 mV/V" at 5 V.
void CDmsGrid::RefreshRangeList(int32_t row)
{
    if (row < 0 || row >= static_cast<int32_t>(m_ranges.size()) || GetWorkingCopy() == nullptr)
        return;
    // The shown text has to be turned into its code while the old list still exists. Looked up in
    // the new list, "2.0 mV/V" would give another code or none.
    std::string current;
    ReadCellText(kColRange, row, current);
    uint8_t oldCode = 0;
    const bool hadCode = FindRangeCode(current, row, oldCode);
    RangeList& list = m_ranges[static_cast<size_t>(row)];
    list.clear();
    if (!IsDmsChannel(row)) {
        list = {{255, "40V"}, {254, "2V"},  {200, "200mV"}, {100, "100mV"}, {50, "50mV"},
                {20, "20mV"}, {10, "10mV"}, {5, "5mV"},     {2, "2mV"},     {1, "1mV"}};
    } else {
        const double volts = SupplyVolts(GetWorkingCopy()->ChannelTable().Channel(row).GetSensorSupply());
        // A strain-gauge channel without a known supply gets an empty list, and the cell text is
        // then left alone.
        if (volts != 0.0) {
            // Bridge ranges are the input range divided by the supply voltage: 5 mV at 2.5 V gives
            // "2.0 mV/V". 2000 does not fit the one-byte code and is stored as 254, the code the
            // analog list uses for "2V".
            for (int range : {2000, 200, 100, 50, 20, 10, 5, 2, 1})
                list.emplace_back(range == 2000 ? 254 : range, platform::FormatC("%.1f mV/V", range / volts));
        }
    }
    std::string label;
    for (const auto& entry : list)
        label += entry.second + '\n';
    SetCellLabel(kColRange, row, platform::ToQString(label));
    // The cell keeps its range in the new list, else shows code 1.
    const std::string* shown = nullptr;
    // Codes 255 and 254 need care when the kind changes: 255 ("40V") exists for analog channels
    // only, so a row switched to DMS falls back to code 1, while 254 is in both lists and
    // survives.
    for (const auto& [code, text] : list) {
        if (hadCode && code == oldCode)
            shown = &text;
    }
    for (const auto& [code, text] : list) {
        if (shown == nullptr && code == 1)
            shown = &text;
    }
    if (shown != nullptr)
        SetCellText(kColRange, row, platform::ToQString(*shown));
}

// Fits the supply and bridge lists to the channel's kind and corrects values the new kind does not
// allow, in the working copy as well as in the cell. It may change the supply, so RefreshRangeList
// has to run after it.
void CDmsGrid::RefreshSupplyAndBridgeLists(int32_t row)
{
    if (GetWorkingCopy() == nullptr || !CModuleChannelTable::IsChannelIndex(row))
        return;
    CModuleChannel& ch = GetWorkingCopy()->ChannelTable().Channel(row);
    const bool dms = IsDmsChannel(row);
    SetCellLabel(kColSupply, row, platform::ToQString(CChannelRules(*GetWorkingCopy()).SupplyList(row)));
    if (dms && ch.GetSensorSupply() == 0) {
        ch.SetSensorSupply(12);
        SetCellText(kColSupply, row, platform::ToQString(SupplyText(12)));
    }
    const std::string full = platform::LoadStringResource(61292);
    SetCellLabel(kColBridge, row,
                 platform::ToQString(dms ? full + '\n' + platform::LoadStringResource(61293) + '\n' : full + '\n'));
    // An analog channel is offered the full-bridge entry only. A half-bridge flag left from its
    // time as a DMS channel is cleared, or the record would hold a choice the list no longer
    // shows.
    if (!dms && (ch.GetFlags() & kHalfBridge)) {
        ch.SetFlags(ch.GetFlags() & ~kHalfBridge);
        SetCellText(kColBridge, row, platform::ToQString(full));
    }
}

// Opens the zero cell for typing in manual mode and otherwise locks and greys it. The cell is
// read, changed and written back whole, so that its text and other attributes survive.
void CDmsGrid::ShowZeroCellState(int32_t row, bool manual)
{
    CGridCell cell;
    ReadCell(kColZero, row, &cell);
    cell.SetReadOnly(manual ? 0 : 1);
    cell.SetBackColor(manual ? (IsShadedRow(row) ? kShadedRowColor : kUnshadedRowColor) : kDisabledCellColor);
    WriteCell(kColZero, row, &cell);
}

// The display column stores no text of its own: each fetch builds it from the working copy, where
// the measurement puts its values. Heading rows are negative and keep theirs.
void CDmsGrid::OnFetchCell(int32_t col, int32_t row, CGridCell* cell)
{
    if (col == kColDisplay && row >= 0)
        cell->SetText(LiveDisplayText(*this, kColOn, row, GetWorkingCopy(), row));
}

void CDmsGrid::OnStoreCell(int32_t col, int32_t row, CGridCell* cell)
{
    // Range, filter and the zero cell's state follow the text whenever it is
    // stored (edit, choice, paste, copy to all rows, fill), so that the grid
    // transfer reads what is shown without a repaint in between.
    if (row < 0)
        return;
    const QString* t = cell->GetTextPtr();
    if (col == kColAutoZero) {
        // Manual mode is recognised by its text, resource 61337, inside the stored one. A cleared
        // cell counts as not manual and locks the zero cell.
        const bool manual = t != nullptr && t->contains(GridString(61337));
        ShowZeroCellState(row, manual);
        return;
    }
    // On an XCP module the range is a label such as "2.0 mV/V" that FindRangeCode must match
    // exactly, so it may not be given the prefix and unit below.
    if (m_xcp || t == nullptr || t->isEmpty())
        return;
    if (col == kColRange) {
        // Missing parts are added one by one, so a typed "50" becomes "+-50mV" and a pasted
        // "+-50mV" stays as it is.
        QString text = *t;
        if (!text.startsWith(QStringLiteral("+-")))
            text.prepend(QStringLiteral("+-"));
        if (!text.endsWith(QStringLiteral("mV")))
            text.append(QStringLiteral("mV"));
        cell->SetText(text);
    } else if (col == kColFilter) {
        // Odd values are rounded up, 25 to "26Hz", except 1, which has a filter code of its own.
        // The unit is stripped first, so a text that already ends in "Hz" can be stored again.
        int32_t hz = DmsCellNumber(platform::FromQString(*t));
        // The module filters in steps of 2 Hz.
        if (hz > 1 && (hz & 1))
            ++hz;
        cell->SetText(QString::number(hz) + QStringLiteral("Hz"));
    }
}

// Checks a typed range (1 to 200), filter (1 to 400) or zero point; other columns, and the range
// of an XCP module, go to the base class. The bare number is checked here, while sign and unit are
// added later in OnStoreCell.
int CDmsGrid::OnEndCellEdit(int32_t col, int32_t row, QWidget* edit, const QString& text, int cancelled)
{
    if (cancelled)
        return 1;
    const std::string t = platform::FromQString(text);
    int32_t value = 0;
    std::string error;
    if (col == kColRange && !m_xcp) {
        if (!platform::ParseInt32Strict(t, value) || value < 1 || value > 200)
            error = platform::LoadStringResource(61267);
    } else if (col == kColFilter) {
        if (!platform::ParseInt32Strict(t, value) || value < 1 || value > 400)
            error = platform::LoadStringResource(61274);
    } else if (col == kColZero) {
        if (!platform::ParseInt32Strict(t, value) || value < -32768 || value > 32767)
            error = kZeroRange;
    } else {
        return CModuleGrid::OnEndCellEdit(col, row, edit, text, cancelled);
    }
    return AcceptUnlessRefused(error);
}

// Carries a list choice of an XCP module into the working copy at once, because the row's other
// lists are derived from it. On other modules the choice stays in the cell. param is the position
// of the chosen entry.
int CDmsGrid::OnCellTypeEvent(int32_t typeId, int32_t col, int32_t row, int32_t code, intptr_t param)
{
    if (col == kColBitOffset)
        return CModuleGrid::OnCellTypeEvent(typeId, col, row, code, param);
    if (!m_xcp || typeId != 1 || code != EvListSelChanged || GetWorkingCopy() == nullptr ||
        !CModuleChannelTable::IsChannelIndex(row))
        return 1;
    CModuleChannel& ch = GetWorkingCopy()->ChannelTable().Channel(row);
    if (col == kColKind) {
        // Position 0 is "DMS", as in the column's list. Only the kind bit changes, and the two
        // refreshes then run in this order because the first may set a supply the range list
        // needs.
        ch.SetInputMode(param == 0 ? (ch.GetInputMode() | kKindDms) : (ch.GetInputMode() & ~kKindDms));
        RefreshSupplyAndBridgeLists(row);
        RefreshRangeList(row);
    } else if (col == kColBridge) {
        // Position 1 is the half bridge, which RefreshSupplyAndBridgeLists lists second and only
        // for DMS channels.
        ch.SetFlags(param == 1 ? (ch.GetFlags() | kHalfBridge) : (ch.GetFlags() & ~kHalfBridge));
    } else if (col == kColSupply) {
        // The entry the row's list shows at that place.
        uint8_t supply = 0;
        // The supplies on offer differ with the kind, so a position has no fixed code. It is
        // turned into its text through the row's own list and then into the code; a text without a
        // code leaves the supply unchanged.
        const std::string list = CChannelRules(*GetWorkingCopy()).SupplyList(row);
        if (SupplyCodeFromText(ListEntry(list, static_cast<int>(param)), SupplyList::Dms, supply))
            ch.SetSensorSupply(supply);
        RefreshRangeList(row);
    }
    return 1;
}

// Chooses the menu for the clicked column when the button goes down. The columns in the first
// group have no menu; because that switches it off, the other paths have to switch it on again at
// the end.
void CDmsGrid::OnCellRButton(int32_t col, int32_t row, int down, GridRect*, GridPoint*, int)
{
    if (!down)
        return;
    switch (col) {
    case kColNumber:
    case kColId:
    case kColBitOffset:
    case kColDisplay:
        EnablePopupMenu(0);
        Repaint();
        return;
    case kColName:
    case kColComment:
        SetPopupItems({ID_GRID_COPY, ID_GRID_CUT, ID_GRID_PASTE, ID_GRID_COPY_TO_ALL});
        break;
    case kColZero:
        SetPopupItems({ID_GRID_READ, ID_GRID_READ_ALL, ID_GRID_COPY_TO_ALL});
        break;
    case kColOffset:
    case kColScale:
        // Two-point scaling is offered only for rows the live module reports as scalable; without
        // a live module only copying remains.
        if (GetLiveModule() != nullptr && GetLiveModule()->IsScalableChannel(row))
            SetPopupItems({ID_GRID_COPY_TO_ALL, ID_GRID_TWO_POINT});
        else
            SetPopupItems({ID_GRID_COPY_TO_ALL});
        break;
    default:
        SetPopupItems({ID_GRID_COPY_TO_ALL});
        break;
    }
    EnablePopupMenu(1);
    Repaint();
}

// Copies one cell's text to the whole column. On an XCP module kind and supply are also written to
// the working copy, since setting a cell text does not raise the list event that OnCellTypeEvent
// handles.
void CDmsGrid::CopyToAllRows(int32_t col, int32_t row)
{
    QString text;
    GetCellText(col, row, &text);
    const std::string t = platform::FromQString(text);
    const bool off = t == platform::LoadStringResource(61255);
    for (int32_t r = 0; r < GetRowCount(); ++r) {
        if (m_xcp && GetWorkingCopy() != nullptr) {
            // A channel does not take a value its kind does not allow.
            if (col == kColBridge && !IsDmsChannel(r) && t == platform::LoadStringResource(61293))
                continue;
            // A DMS channel needs a supply, so copying "AUS" passes over DMS rows and reaches only
            // the analog ones.
            if (col == kColSupply && IsDmsChannel(r) && off)
                continue;
        }
        SetCellText(col, r, text);
        if (!m_xcp || GetWorkingCopy() == nullptr)
            continue;
        CModuleChannel& ch = GetWorkingCopy()->ChannelTable().Channel(r);
        if (col == kColKind)
            ch.SetInputMode(t == "DMS" ? (ch.GetInputMode() | kKindDms) : (ch.GetInputMode() & ~kKindDms));
        uint8_t supply = 0;
        if (col == kColSupply && SupplyCodeFromText(t, SupplyList::Dms, supply))
            ch.SetSensorSupply(supply);
        // Each changed row gets its own lists again. Copying "ANALOG", for instance, drops a
        // half-bridge flag and replaces the mV/V ranges by plain voltages.
        if (col == kColKind || col == kColSupply) {
            RefreshSupplyAndBridgeLists(r);
            RefreshRangeList(r);
        }
    }
}

// The number of channels "read all" asks for: the count in the designation, or the row count if it
// names none, and never more than the grid has rows.
int32_t CDmsGrid::ReadAllCount() const
{
    const std::string designation = GetLiveModule() != nullptr ? GetLiveModule()->GetDesignation() : std::string();
    const int32_t count = DesignationCount(designation, {4, 8, 16}, GetRowCount());
    return count < GetRowCount() ? count : GetRowCount();
}

// Asks the module for the zero points of rows first to last - 1 and shows them. The values go into
// the cells only; the working copy's record is not changed here. Returns true if the last query
// succeeded, and false without a bus or working copy, in which case the measurement is not
// touched.
bool CDmsGrid::ReadZeroValues(int32_t first, int32_t last)
{
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    if (bus == nullptr || GetWorkingCopy() == nullptr)
        return false;
    // The queries and the measurement would otherwise use the module at the same time. From here
    // on each path has to reach the restart at the end.
    StopMeasurement();
    const int index = GetModuleIndex();
    int32_t result = kJobDone;
    int32_t failedRow = -1;
    bool givenUp = false;
    {
        // A module that keeps the query's flag set holds each read for its
        // time-out: the window names the wait, and "Abbrechen" ends it.
        const platform::ScopedBusWork work(platform::LoadStringResource(last - first > 1 ? 61339 : 61338),
                                           ModuleNameAt(index) + ": Nullpunkte werden gelesen",
                                           platform::BusWorkPress::EndsWaits);
        for (int32_t row = first; row < last && row < GetRowCount(); ++row) {
            uint32_t answer = 0;
            // Each channel has its own query number, counted from 0x50: row 2, shown as channel 3,
            // is 0x52. The first failure ends the loop, so a silent module costs one time-out and
            // not one per channel.
            result = bus->Ccp().QueryModuleValue(index, 0x50 + static_cast<uint32_t>(row), answer);
            if (result != kJobDone) {
                failedRow = row;
                break;
            }
            SetCellText(kColZero, row,
                        platform::ToQString(platform::FormatC("%i", static_cast<int>(answer & 0xFFFF) - 0x8000)));
        }
        // Both command words back to 0 (without the write flag), unless the module is not there at all.
        if (result != kJobNoConnect)
            bus->Ccp().SendModuleCommand(index, 0, 0, 0, kPollsByModuleTimeOut, 0);
        // Has to be read while the wait window's object still exists; the message below needs it
        // to tell a cancel from a genuine time-out.
        givenUp = work.GivenUp();
    }
    // The rows read before keep their values; a cancel needs no word.
    if (result == kJobTimeout && !givenUp)
        platform::ShowMessage(ModuleNameAt(index) +
                                  platform::FormatC(":\nDer Nullpunkt von Kanal %d wurde nicht gelesen: das Modul hat "
                                                    "das Schreibflag nicht zur\xFC"
                                                    "ckgesetzt.",
                                                    static_cast<int>(failedRow + 1)),
                              platform::LoadStringResource(61377), platform::MB_OK | platform::MB_ICONERROR);
    // Runs after a failure or a cancel too, so the display column goes on showing live values.
    m_kindWord = kMeasureKind;
    m_master->m_measuredModule = GetWorkingCopy();
    StartMeasurement(*m_master, &m_kindWord, 1, true, nullptr);
    Repaint();
    return result == kJobDone;
}

void CDmsGrid::OnPopupMenuCommand(int32_t col, int32_t row, int, uint32_t itemId)
{
    switch (itemId) {
    case ID_GRID_COPY_TO_ALL:
        CopyToAllRows(col, row);
        Repaint();
        break;
    case ID_GRID_TWO_POINT:
        RunTwoPointScaling(row, 8);
        // Refills the rows from the working copy; null would bring back the live module's values
        // instead.
        LoadFromModule(GetWorkingCopy());
        Repaint();
        break;
    case ID_GRID_READ:
        // The end of the range is exclusive, so this reads just the clicked row.
        ReadZeroValues(row, row + 1);
        break;
    case ID_GRID_READ_ALL:
        ReadZeroValues(0, ReadAllCount());
        break;
    default:
        HandleClipboardCommand(itemId);
        break;
    }
}
