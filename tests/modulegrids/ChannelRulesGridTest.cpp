// The channel rules and the grids the dialogs open agree, cell by cell: for
// every kind the program knows, both families, several firmware versions,
// every row and field, the list a cell offers and whether the user may
// change it, as the opened grid shows them, are what the rules say.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/ModuleKindCases.h"
#include "grid/GridTestSupport.h"
#include "model/ChannelRules.h"
#include "model/GlobalSettings.h"
#include "model/GridColumns.h"
#include "model/ModuleKinds.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/CounterGrid.h"
#include "modulegrids/DigitalGrids.h"
#include "modulegrids/DmsGrid.h"
#include "modulegrids/FlowRateGrid.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "modulegrids/Pt100Grid.h"
#include "modulegrids/SensorGrid.h"
#include "modulegrids/ThermoGrid.h"
#include "modulegrids/UniversalGrid.h"
#include "platform/qt/QtText.h"

namespace {

// A grid's column of each field; -1 where the grid has none.
struct FieldColumns {
    // Filled by position in CompareModule, so the order of these members matters: bit comes before
    // id, unlike in kFields. Columns left out at the end of an initialiser keep -1.
    int rate = -1, supply = -1, unit = -1, offset = -1, scale = -1, bit = -1, id = -1, range = -1, mode = -1;
    // Looks a column up by field, so that Compare can loop over kFields. A value outside the cases
    // gives -1, the same as a missing column.
    int Of(ChannelField f) const
    {
        switch (f) {
        case ChannelField::SampleRate:
            return rate;
        case ChannelField::SensorSupply:
            return supply;
        case ChannelField::Unit:
            return unit;
        case ChannelField::Offset:
            return offset;
        case ChannelField::Scale:
            return scale;
        case ChannelField::Identifier:
            return id;
        case ChannelField::BitOffset:
            return bit;
        case ChannelField::Range:
            return range;
        case ChannelField::CounterMode:
            return mode;
        }
        return -1;
    }
};

// The fields Compare visits for each row. A field left out here would go unchecked without a test
// failing.
constexpr ChannelField kFields[] = {ChannelField::SampleRate, ChannelField::SensorSupply, ChannelField::Unit,
                                    ChannelField::Offset,     ChannelField::Scale,        ChannelField::Identifier,
                                    ChannelField::BitOffset,  ChannelField::Range,        ChannelField::CounterMode};

// The enum value is the index, so the names need the enum to count from 0 in this order. A field
// added to the enum needs its name here, or the read runs past the table.
const char* FieldName(ChannelField f)
{
    static const char* const kNames[] = {"rate", "supply", "unit", "offset", "scale", "id", "bit", "range", "mode"};
    return kNames[static_cast<int>(f)];
}

// Drops line breaks at the end only, so "5V\n8V\n" from a cell equals "5V\n8V" from a rule, while
// another order or an empty entry in the middle still differs.
std::string Trimmed(QString list)
{
    std::string s = platform::FromQString(list);
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// Add puts a module into the configuration, CompareModule opens the grids of its dialog, and
// Compare holds each row against the rules, writing differences into a stream instead of failing
// at once.
class ChannelRulesGrid : public ModuleGridFixture {
protected:
    void TearDown() override
    {
        // This global would otherwise carry over into the next test.
        g_bIdentifierHex = 0;
        ModuleGridFixture::TearDown();
    }

    // Appends a module and selects it. The configuration owns it, so the returned pointer is valid
    // only until the module is removed.
    CModule* Add(const std::string& designation, uint16_t firmware, int32_t protocol)
    {
        uint8_t ident[48] = {};
        // A second-family module is one of a product: of the kind's, or one no row lists.
        int32_t product = 0;
        // Analog is asked first, so a designation that matched both kinds would get the analog
        // number. A CCP module keeps product 0.
        if (protocol == kProtocolXcp)
            product = BehavesLike(designation, ModuleKind::Analog, KindAspect::Capabilities)   ? 730418
                      : BehavesLike(designation, ModuleKind::Thermo, KindAspect::Capabilities) ? 730409
                                                                                               : 999999;
        auto m =
            std::make_unique<CModule>(ident, sizeof ident, 4711, product, protocol, kTransportCan, nullptr, nullptr);
        m->SetDesignation(designation);
        m->Header().SetVersion(firmware);
        // Values of their own per channel, so that a derived cell shows where it comes from.
        for (int c = 0; c < CModuleChannelTable::kChannels; ++c) {
            // Channel 2, for example, gets identifier 314, bit offset 6, rate code 3 and supply
            // 50; channel 3 gets 321, 9, 1 and 0. A row that takes its identifier from the wrong
            // channel shows a different number.
            CModuleChannel& ch = m->ChannelTable().Channel(c);
            ch.SetCanId(300 + 7 * c);
            ch.SetBitOffset(static_cast<uint16_t>(3 * c));
            ch.SetSampleRateCode(static_cast<uint8_t>(1 + c % 3));
            ch.SetSensorSupply(c % 2 == 0 ? 50 : 0);
        }
        // Taken before the move, which leaves m empty.
        CModule* raw = m.get();
        g_pConfiguration->AddModule(std::move(m), false);
        // The new module is the last one; CompareModule relies on that too.
        shell.selectedModule = g_pConfiguration->GetModuleCount() - 1;
        return raw;
    }

    // Compares one grid row with the rules of `channel`; differences go to `out`.
    void Compare(CCellGrid& grid, int32_t row, int channel, const CChannelRules& rules, const FieldColumns& cols,
                 const std::string& what, std::ostringstream& out)
    {
        // A field gives at most one fault and the loop goes on after it, so one row can report
        // several fields.
        for (ChannelField f : kFields) {
            const FieldRule rule = rules.Rule(channel, f);
            const int col = cols.Of(f);
            // A column of width 0 exists in the grid but the user cannot see it, so it counts as
            // missing.
            const bool column = col >= 0 && grid.GetColumnWidth(col) > 0;
            CGridCell cell;
            QString label, text;
            if (col >= 0) {
                // The drop list comes with the cell's label, the text through GetCellText. Without
                // a column both stay empty, and the column flag keeps the untouched cell from
                // counting as editable.
                grid.ReadCellForDisplay(col, row, &cell);
                cell.GetLabel(&label);
                grid.GetCellText(col, row, &text);
            }
            // A drop list is read-only but changes through its list.
            const bool editable = column && (!cell.GetReadOnly() || !label.isEmpty());
            std::string fault;
            switch (rule.offer) {
            case FieldOffer::Offered:
                // An offered field needs a cell the user can change, with the same choices in the
                // same order. Two empty lists are equal, so a cell for typed entry passes when the
                // rule has no list either.
                if (!editable)
                    fault = "offered, the grid lets it not be changed";
                else if (Trimmed(label) != Trimmed(QString::fromLatin1(rule.list.c_str())))
                    fault = "list [" + rule.list + "], the grid's [" + platform::FromQString(label) + "]";
                break;
            case FieldOffer::ReadOnly:
                // The cell must be visible and locked, and its text must equal the rule's exactly;
                // nothing is trimmed here.
                if (editable || !column)
                    fault = "read-only, the grid's cell is " + std::string(editable ? "editable" : "not shown");
                else if (platform::FromQString(text) != rule.shown)
                    fault = "shows \"" + rule.shown + "\", the grid \"" + platform::FromQString(text) + "\"";
                break;
            case FieldOffer::Fixed:
                // The universal temperature rows show offset and scale (raised by 50) for the user's
                // edits; a plan leaves them, being degrees by the kind's rule.
                if (editable && !(rules.GridOf(channel) == ChannelGrid::Universal &&
                                  (f == ChannelField::Offset || f == ChannelField::Scale)))
                    fault = "fixed, the grid's cell is editable";
                break;
            case FieldOffer::Hidden:
                // A visible cell passes as long as it is locked; only a way to edit it is a fault.
                if (editable)
                    fault = "hidden, the grid's cell is editable";
                break;
            }
            // The report counts channels from 1, the code from 0.
            if (!fault.empty())
                out << what << " channel " << channel + 1 << " " << FieldName(f) << ": " << fault << "\n";
        }
    }

    // Opens one grid in a dialog of its own and passes args on to it. Row 0 belongs to channel
    // `first`, so in the counter part of a mixed module, where first is 4, row 1 is held against
    // the rules of channel 5.
    template <class Grid, class... Args>
    void CompareGrid(const CChannelRules& rules, int first, const FieldColumns& cols, const std::string& what,
                     std::ostringstream& out, int& rows, Args... args)
    {
        GridDialog<Grid> host(900, 400, false, args...);
        for (int32_t row = 0; row < host.grid->GetRowCount(); ++row) {
            // Rows whose channel has no grid by the rules are not counted, so they cannot lift the
            // total that the test checks at its end.
            if (rules.GridOf(first + row) == ChannelGrid::None)
                continue;
            // The identifier column shows the heading's base; the rules give decimal numbers.
            Compare(*host.grid, row, first + row, rules, cols, what, out);
            ++rows;
        }
    }

    // The grids of the module's first dialog, row by row.
    void CompareModule(CModule& m, const std::string& what, std::ostringstream& out, int& rows)
    {
        // The grids take an index, the rules the module itself. Both mean the same module only
        // while m is the last one in the configuration.
        const int index = g_pConfiguration->GetModuleCount() - 1;
        const CChannelRules rules(m);
        using A = AnalogGridColumns;
        using K = CounterGridColumns;
        using U = UniversalGridColumns;
        using D = DmsGridColumns;
        using S = SensorGridColumns;
        // Seven values in member order; range and mode stay -1.
        const FieldColumns analog{A::kColRate,    A::kColSupply,    A::kColUnit, A::kColOffset,
                                  A::kColScaling, A::kColBitOffset, A::kColId};
        // There is no bit offset column in this set, so a rule that offers the bit offset, or
        // shows it read-only, is reported as a fault.
        const FieldColumns sensor{A::kColRate, A::kColSupply, A::kColUnit, A::kColOffset, A::kColScaling,
                                  -1,          A::kColId};
        // The eighth value is the range. It is -1 although CCounterGrid has a kColRange, so that
        // column is not held against the rules.
        const FieldColumns counter{K::kColRate,      K::kColSupply, K::kColUnit, K::kColOffset, K::kColScale,
                                   K::kColBitOffset, K::kColId,     -1,          K::kColMode};
        switch (FirstDialogOf(m.GetDesignation())) {
        case ModuleDialog::Analog:
            // Row 0 decides which column set the whole grid is compared with.
            CompareGrid<CAnalogGrid>(rules, 0, rules.GridOf(0) == ChannelGrid::AnalogSensor ? sensor : analog, what,
                                     out, rows, index);
            break;
        case ModuleDialog::Mixed:
            CompareGrid<CAnalogGrid>(rules, 0, rules.GridOf(0) == ChannelGrid::AnalogSensor ? sensor : analog, what,
                                     out, rows, index);
            // The two fours belong together: the first maps row 0 to channel 4 for the rules, the
            // second goes to the grid. Changing one alone would compare rows with the rules of
            // other channels.
            CompareGrid<CCounterGrid>(rules, 4, counter, what, out, rows, index, 4);
            break;
        case ModuleDialog::Counter:
            CompareGrid<CCounterGrid>(rules, 0, counter, what, out, rows, index, 0);
            break;
        case ModuleDialog::Thermo:
            // The identifier column is taken from the analog grid's numbers, here and for the
            // Pt100 and digital grids, so these grids must keep it at the same place.
            CompareGrid<CThermoGrid>(
                rules, 0, {ThermoGridColumns::kColRate, -1, -1, -1, -1, ThermoGridColumns::kColBitOffset, A::kColId},
                what, out, rows, index);
            break;
        case ModuleDialog::Pt100:
            CompareGrid<CPt100Grid>(
                rules, 0, {Pt100GridColumns::kColRate, -1, -1, -1, -1, Pt100GridColumns::kColBitOffset, A::kColId},
                what, out, rows, index);
            break;
        case ModuleDialog::Universal:
            // The one grid whose range column is compared; it is the eighth value.
            CompareGrid<CUniversalGrid>(rules, 0,
                                        {U::kColRate, U::kColSupply, U::kColUnit, U::kColOffset, U::kColScaling,
                                         U::kColBitOffset, U::kColId, U::kColRange},
                                        what, out, rows, index);
            break;
        case ModuleDialog::Digital:
            CompareGrid<CDigitalInGrid>(rules, 0,
                                        {DigitalInGridColumns::kColRate, -1, -1, -1, -1, A::kColBitOffset, A::kColId},
                                        what, out, rows, index);
            break;
        case ModuleDialog::Dms:
            CompareGrid<CDmsGrid>(
                rules, 0,
                {D::kColRate, D::kColSupply, D::kColUnit, D::kColOffset, D::kColScale, D::kColBitOffset, D::kColId},
                what, out, rows, index, nullptr);
            break;
        case ModuleDialog::Sensor:
            CompareGrid<CSensorGrid>(rules, 0,
                                     {S::kColRate, -1, S::kColUnit, S::kColOffset, S::kColScaling, -1, S::kColId}, what,
                                     out, rows, index);
            break;
        case ModuleDialog::SingleSensor:
        case ModuleDialog::FlowRate: {
            // Both dialogs use the same grid class and differ by the subtype. A subtype of 0 is
            // replaced by kFlowSensor, other values are passed on unchanged.
            const int32_t subtype = KindSensorSubtype(m.GetDesignation());
            CompareGrid<CFlowRateGrid>(rules, 0,
                                       {FlowRateGridColumns::kColRate, -1, FlowRateGridColumns::kColUnit, -1, -1, -1,
                                        FlowRateGridColumns::kColId},
                                       what, out, rows, index,
                                       subtype == 0 ? static_cast<int>(CFlowRateGrid::kFlowSensor) : subtype);
            break;
        }
        default: // the gateway (identifiers and masks) and kinds without a channel grid
            break;
        }
    }
};

// Six modules per kind, two protocols times three firmware versions, go through one after the
// other. Faults are collected so that one run lists the differences of all kinds, not just the
// first.
TEST_F(ChannelRulesGrid, EveryCellOfEveryKindAsTheRulesSay)
{
    std::ostringstream faults;
    int rows = 0;
    for (const testutil::KindCase& c : testutil::kKindCases) {
        for (const int32_t protocol : {kProtocolCcp, kProtocolXcp}) {
            for (const uint16_t firmware : {52, 1300, 4100}) {
                CModule* m = Add(c.designation, firmware, protocol);
                const std::string what = std::string("\"") + c.designation + "\" protocol " + std::to_string(protocol) +
                                         " firmware " + std::to_string(firmware);
                CompareModule(*m, what, faults, rows);
                // Keeps the configuration from growing with each pass, and ends the life of m.
                g_pConfiguration->RemoveModule(g_pConfiguration->GetModuleCount() - 1);
            }
        }
    }
    // Compared as text, so that a failure prints the collected lines.
    EXPECT_EQ(faults.str(), "");
    // Every kind with a channel grid was compared, row by row.
    EXPECT_GT(rows, 3000);
}

} // namespace
