// A plan row's choice brings with it what the same choice in the module's
// grid brings: a current range its unit and scale, ICP its supply, a bridge
// range its rate, the frequency row's rate its range, the flow-rate module's
// unit its scale (a flow sensor's unit leaves its full scale: its scale).
// Each case is applied once by plan and once by choosing the same cells in
// the grid the module's dialog opens, whose cells the dialog then takes; the
// channels must agree. A cell the row names wins where the dialog lets the
// user change it after the choice, and is refused where it does not.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PlanTestSupport.h"
#include "grid/GridTestSupport.h"
#include "model/GridColumns.h"
#include "model/Module.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/FlowRateGrid.h"
#include "modulegrids/UniversalGrid.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanRows.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

namespace {

struct AnalogHost : CAnalogGrid {
    explicit AnalogHost(int module) : CAnalogGrid(module) { g_pAnalogGrid = this; }
    ~AnalogHost() override { g_pAnalogGrid = nullptr; }
    using CAnalogGrid::OnCellTypeEvent;
};
struct UniversalHost : CUniversalGrid {
    explicit UniversalHost(int module) : CUniversalGrid(module) { g_pUniversalGrid = this; }
    ~UniversalHost() override { g_pUniversalGrid = nullptr; }
    using CUniversalGrid::OnCellTypeEvent;
};
struct FlowHost : CFlowRateGrid {
    FlowHost(int module, int kind) : CFlowRateGrid(module, kind) { g_pFlowRateGrid = this; }
    ~FlowHost() override { g_pFlowRateGrid = nullptr; }
    using CFlowRateGrid::OnCellTypeEvent;
};

// A choice from a cell's drop-down list as the list box makes it: the
// position, then the text, which the grid may refuse.
template <class Grid> bool Choose(Grid& grid, int32_t col, int32_t row, const std::string& text)
{
    CGridCell cell;
    grid.ReadCellForDisplay(col, row, &cell);
    QString label;
    cell.GetLabel(&label);
    const QStringList entries = label.split(QLatin1Char('\n'));
    const qsizetype at = entries.indexOf(platform::ToQString(text));
    if (at < 0)
        return false;
    grid.OnCellTypeEvent(1, col, row, CCellGrid::EvListSelChanged, static_cast<intptr_t>(at));
    QString chosen = entries[at];
    if (grid.OnCellTypeEvent(1, col, row, CCellGrid::EvListChosen, reinterpret_cast<intptr_t>(&chosen)) == 0)
        return false;
    grid.SetCellText(col, row, chosen);
    return true;
}

// A cell the user sets: chosen from its list where it has one, else typed.
template <class Grid> bool SetByUser(Grid& grid, int32_t col, int32_t row, const std::string& text)
{
    CGridCell cell;
    grid.ReadCellForDisplay(col, row, &cell);
    if (cell.GetCellType() == 1)
        return Choose(grid, col, row, text);
    // A cell the grid shows read-only takes nothing, and holds it already or not at all.
    if (cell.GetReadOnly())
        return CellTextOf(&grid, col, row) == platform::ToQString(text);
    return EditCell(&grid, col, row, platform::ToQString(text)) != 0;
}

enum class Kind { Analog, Universal, FlowRate, FlowSensor };

// The grid's column of each plan column a case sets.
int32_t GridColumn(Kind kind, int planCol)
{
    switch (kind) {
    case Kind::Analog: {
        using C = AnalogGridColumns;
        return planCol == kPlanRange          ? C::kColRange
               : planCol == kPlanSampleRate   ? C::kColRate
               : planCol == kPlanSensorSupply ? C::kColSupply
               : planCol == kPlanUnit         ? C::kColUnit
               : planCol == kPlanOffset       ? C::kColOffset
                                              : C::kColScaling;
    }
    case Kind::Universal: {
        using C = UniversalGridColumns;
        return planCol == kPlanRange          ? C::kColRange
               : planCol == kPlanSampleRate   ? C::kColRate
               : planCol == kPlanSensorSupply ? C::kColSupply
               : planCol == kPlanUnit         ? C::kColUnit
               : planCol == kPlanOffset       ? C::kColOffset
                                              : C::kColScaling;
    }
    default: // the flow grid shows no scale: the unit sets it
        return planCol == kPlanUnit         ? FlowRateGridColumns::kColUnit
               : planCol == kPlanSampleRate ? FlowRateGridColumns::kColRate
                                            : -1;
    }
}

struct ChoiceCase {
    const char* label;
    Kind kind;
    const char* designation;
    int number; // channel, from 1
    std::function<void(CModuleChannel&)> before;
    // The row's cells, the choice first; in the grid the same cells are set
    // in this order. The grid's own text where the plan spells it otherwise.
    std::vector<std::pair<int, std::string>> cells;
    std::vector<std::string> gridTexts;
};

const auto kFresh = [](CModuleChannel&) {};
// A flow sensor of 120 l/min full scale, shown in l/h.
const auto kFullScale120 = [](CModuleChannel& c) {
    c.SetUnit("l/h");
    c.SetScale(120.0);
};
const auto kBridgeRowAt10Hz = [](CModuleChannel& c) {
    c.SetRangeCode(0x2E); // "+-500mV": not a mV/V range
    c.SetSampleRateCode(4);
};

const std::vector<ChoiceCase>& ChoiceCases()
{
    static const std::vector<ChoiceCase> cases = {
        {"20mA", Kind::Analog, "Quvena8", 2, kFresh, {{kPlanRange, "20mA"}}, {}},
        {"the plan's +-20mA", Kind::Analog, "Quvena8", 2, kFresh, {{kPlanRange, "+-20mA"}}, {"20mA"}},
        {"20mA, unit named", Kind::Analog, "Quvena8", 2, kFresh, {{kPlanRange, "20mA"}, {kPlanUnit, "mA"}}, {}},
        {"20mA, scale named", Kind::Analog, "Quvena8", 3, kFresh, {{kPlanRange, "20mA"}, {kPlanScale, "2.5"}}, {}},
        {"ICP", Kind::Analog, "Quvena8", 1, kFresh, {{kPlanRange, "ICP"}}, {}},
        {"ICP, supply named",
         Kind::Analog,
         "Quvena8",
         1,
         kFresh,
         {{kPlanRange, "ICP"}, {kPlanSensorSupply, "AUS"}},
         {}},
        // Without a supply column the grid still sets the cell it hides.
        {"ICP, no supply column", Kind::Analog, "Quvena8HP", 1, kFresh, {{kPlanRange, "ICP"}}, {}},
        {"mV/V over 10 Hz", Kind::Universal, "Universal7", 5, kBridgeRowAt10Hz, {{kPlanRange, "+-25mV/V"}}, {}},
        {"the plan's mv/V",
         Kind::Universal,
         "Universal7",
         5,
         kBridgeRowAt10Hz,
         {{kPlanRange, "+-200mv/V"}},
         {"+-200mV/V"}},
        {"mV/V over 100 Hz",
         Kind::Universal,
         "Universal7",
         5,
         [](CModuleChannel& c) {
             c.SetRangeCode(0x2E);
             c.SetSampleRateCode(7);
         },
         {{kPlanRange, "+-25mV/V"}},
         {}},
        {"mV/V, rate named",
         Kind::Universal,
         "Universal7",
         5,
         kBridgeRowAt10Hz,
         {{kPlanRange, "+-25mV/V"}, {kPlanSampleRate, "200Hz"}},
         {}},
        {"frequency 1 Hz",
         Kind::Universal,
         "Universal7",
         6,
         [](CModuleChannel& c) {
             c.SetRangeCode(0x1E);
             c.SetSampleRateCode(0x41);
         },
         {{kPlanSampleRate, "1Hz"}},
         {}},
        {"frequency by periods, range named",
         Kind::Universal,
         "Universal7",
         6,
         [](CModuleChannel& c) {
             c.SetRangeCode(0x1F);
             c.SetSampleRateCode(1);
         },
         {{kPlanSampleRate, "Periode"}, {kPlanRange, "0-5kHz"}},
         {}},
        {"flow l/min", Kind::FlowRate, "FlowRate", 1, kFresh, {{kPlanUnit, "l/min"}}, {}},
        {"flow gal/min, scale named",
         Kind::FlowRate,
         "FlowRate",
         1,
         kFresh,
         {{kPlanUnit, "gal/min"}, {kPlanScale, "15850.3"}},
         {}},
        {"flow sensor l/h", Kind::FlowSensor, "SensorKQ", 1, kFresh, {{kPlanUnit, "l/h"}}, {}},
        {"DRK73 l/min", Kind::FlowSensor, "DRK73", 1, kFullScale120, {{kPlanUnit, "l/min"}}, {}},
        {"flow sensor l/s, its full scale named",
         Kind::FlowSensor,
         "SensorKQ",
         1,
         kFullScale120,
         {{kPlanUnit, "l/s"}, {kPlanScale, "120"}},
         {}},
    };
    return cases;
}

class PlanChoiceTest : public PlanFixture {
protected:
    CModule* AddChannelModule(const ChoiceCase& c)
    {
        CModule* m = AddModule(c.designation, 1300);
        CModuleChannel& ch = m->ChannelTable().Channel(c.number - 1);
        ch.SetUnit("V");
        ch.SetScale(1.0);
        ch.SetSampleRateCode(5);
        c.before(ch);
        return m;
    }
    // The cells of the case chosen in the grid, then taken as the dialog takes them.
    template <class Host, class... Args> void ChooseInGrid(const ChoiceCase& c, int32_t typeCode, Args... args)
    {
        const int index = g_pConfiguration->GetModuleCount() - 1;
        GridDialog<Host> host(900, 300, false, index, args...);
        for (size_t i = 0; i < c.cells.size(); ++i) {
            const std::string& text = i < c.gridTexts.size() ? c.gridTexts[i] : c.cells[i].second;
            const int32_t col = GridColumn(c.kind, c.cells[i].first);
            if (col >= 0) {
                EXPECT_TRUE(SetByUser(*host.grid, col, c.number - 1, text)) << c.label << ": " << text;
            }
        }
        ASSERT_TRUE(transfer->GridToModule(typeCode, index, nullptr)) << c.label;
    }
    void ByGrid(const ChoiceCase& c)
    {
        switch (c.kind) {
        case Kind::Analog:
            ChooseInGrid<AnalogHost>(c, 0);
            break;
        case Kind::Universal:
            ChooseInGrid<UniversalHost>(c, 3);
            break;
        case Kind::FlowRate:
            ChooseInGrid<FlowHost>(c, 14, static_cast<int>(CFlowRateGrid::kFlowRate));
            break;
        case Kind::FlowSensor:
            ChooseInGrid<FlowHost>(c, 11, static_cast<int>(CFlowRateGrid::kFlowSensor));
            break;
        }
    }
    static PlanRow RowOf(const CModule& m, const ChoiceCase& c)
    {
        PlanRow row;
        row.cells[kPlanModule] = PlanModuleText(m);
        row.cells[kPlanNumber] = std::to_string(c.number);
        for (const auto& [col, text] : c.cells)
            row.cells[static_cast<size_t>(col)] = text;
        return row;
    }
    std::string Box() const { return BoxTexts().empty() ? std::string() : BoxTexts()[0]; }
};

// What the two ways leave in the fields a choice sets.
std::string Fields(const CModuleChannel& ch)
{
    return "range " + std::to_string(ch.GetRangeCode()) + " mode " + std::to_string(ch.GetInputMode()) + " rate " +
           std::to_string(ch.GetSampleRateCode()) + " supply " + std::to_string(ch.GetSensorSupply()) + " unit \"" +
           ch.GetUnit() + "\" offset " + platform::FormatDoubleG(ch.GetOffset(), "%.17g") + " scale " +
           platform::FormatDoubleG(ch.GetScale(), "%.17g");
}

TEST_F(PlanChoiceTest, APlanRowHoldsWhatTheGridsChoiceGives)
{
    for (const ChoiceCase& c : ChoiceCases()) {
        CModule* m = AddChannelModule(c);
        CModuleChannel& ch = m->ChannelTable().Channel(c.number - 1);
        const CModuleChannel before = ch;
        prompts.Clear();
        ASSERT_EQ(ApplyPlanRows({RowOf(*m, c)}, {}), 0) << c.label << ": " << Box();
        const std::string byPlan = Fields(ch);
        ch = before;
        ByGrid(c);
        EXPECT_EQ(byPlan, Fields(ch)) << c.label;
        EXPECT_NE(byPlan, Fields(before)) << c.label;
        g_pConfiguration->RemoveModule(g_pConfiguration->GetModuleCount() - 1);
    }
}

TEST_F(PlanChoiceTest, TheConsequencesAreTheGridsOwn)
{
    // The values themselves, once, so that the comparison above cannot agree on nothing.
    struct Expect {
        const char* label;
        std::function<bool(const CModuleChannel&)> holds;
    };
    const Expect expects[] = {
        {"20mA", [](const CModuleChannel& c) { return c.GetUnit() == "mA/V" && c.GetScale() == 4.0; }},
        {"20mA, unit named", [](const CModuleChannel& c) { return c.GetUnit() == "mA" && c.GetScale() == 4.0; }},
        {"20mA, scale named", [](const CModuleChannel& c) { return c.GetUnit() == "mA/V" && c.GetScale() == 2.5; }},
        {"ICP", [](const CModuleChannel& c) { return c.GetSensorSupply() == 120; }},
        {"ICP, supply named", [](const CModuleChannel& c) { return c.GetSensorSupply() == 0; }},
        {"ICP, no supply column", [](const CModuleChannel& c) { return c.GetSensorSupply() == 120; }},
        {"mV/V over 10 Hz", [](const CModuleChannel& c) { return c.GetSampleRateCode() == 6; }},
        {"mV/V over 100 Hz", [](const CModuleChannel& c) { return c.GetSampleRateCode() == 7; }},
        {"mV/V, rate named", [](const CModuleChannel& c) { return c.GetSampleRateCode() == 8; }},
        {"frequency 1 Hz", [](const CModuleChannel& c) { return c.GetRangeCode() == 0x1F; }},
        {"frequency by periods, range named", [](const CModuleChannel& c) { return c.GetRangeCode() == 0x1E; }},
        {"flow l/min", [](const CModuleChannel& c) { return c.GetUnit() == "l/min" && c.GetScale() == 60000.0; }},
        // A flow sensor's scale is its full scale in l/min, whatever unit shows the flow.
        {"flow sensor l/h", [](const CModuleChannel& c) { return c.GetUnit() == "l/h" && c.GetScale() == 1.0; }},
        {"DRK73 l/min", [](const CModuleChannel& c) { return c.GetUnit() == "l/min" && c.GetScale() == 120.0; }},
        {"flow sensor l/s, its full scale named",
         [](const CModuleChannel& c) { return c.GetUnit() == "l/s" && c.GetScale() == 120.0; }},
    };
    for (const Expect& e : expects) {
        const ChoiceCase* c = nullptr;
        for (const ChoiceCase& k : ChoiceCases())
            if (std::string(k.label) == e.label)
                c = &k;
        ASSERT_NE(c, nullptr) << e.label;
        CModule* m = AddChannelModule(*c);
        prompts.Clear();
        ASSERT_EQ(ApplyPlanRows({RowOf(*m, *c)}, {}), 0) << c->label << ": " << Box();
        EXPECT_TRUE(e.holds(m->ChannelTable().Channel(c->number - 1)))
            << c->label << ": " << Fields(m->ChannelTable().Channel(c->number - 1));
        g_pConfiguration->RemoveModule(g_pConfiguration->GetModuleCount() - 1);
    }
}

// A cell the dialog does not let the user change after the choice must say
// what the choice sets; a rate the chosen range's list lacks is refused by
// naming the range. Nothing changes.
TEST_F(PlanChoiceTest, ARowContradictingItsChoiceIsRefused)
{
    struct Refused {
        ChoiceCase c;
        const char* message; // %m: the module
    };
    const Refused cases[] = {
        {{"mV/V at 10 Hz",
          Kind::Universal,
          "Universal7",
          5,
          kBridgeRowAt10Hz,
          {{kPlanRange, "+-25mV/V"}, {kPlanSampleRate, "10Hz"}},
          {}},
         "Abtastrate \"10Hz\" gibt es im Modul %m beim Me\xDF"
         "bereich \"+-25mV/V\" nicht."},
        {{"1 Hz counting to 5 kHz",
          Kind::Universal,
          "Universal7",
          6,
          kFresh,
          {{kPlanSampleRate, "1Hz"}, {kPlanRange, "0-5kHz"}},
          {}},
         "Me\xDF"
         "bereich \"0-5kHz\" kann im Modul %m nicht eingestellt werden: mit Abtastrate \"1Hz\" zeigt der Kanal "
         "\"0-20kHz\"."},
        {{"ICP unfed", Kind::Analog, "Quvena8HP", 1, kFresh, {{kPlanRange, "ICP"}, {kPlanSensorSupply, "AUS"}}, {}},
         "Sensorspeisung \"AUS\" kann im Modul %m nicht eingestellt werden: mit Me\xDF"
         "bereich \"ICP\" zeigt der Kanal \"12V\"."},
        {{"flow scale", Kind::FlowRate, "FlowRate", 1, kFresh, {{kPlanUnit, "l/min"}, {kPlanScale, "1"}}, {}},
         "Skalierung \"1\" kann im Modul %m nicht eingestellt werden: mit Einheit \"l/min\" zeigt der Kanal "
         "\"60000\"."},
        // The flow sensor's dialog shows no scale: its unit leaves the full scale.
        {{"flow sensor scale",
          Kind::FlowSensor,
          "SensorKQ",
          1,
          kFullScale120,
          {{kPlanUnit, "l/s"}, {kPlanScale, "1000"}},
          {}},
         "Skalierung \"1000\" kann im Modul %m nicht eingestellt werden."},
        {{"DRK73 scale alone", Kind::FlowSensor, "DRK73", 1, kFullScale120, {{kPlanScale, "60000"}}, {}},
         "Skalierung \"60000\" kann im Modul %m nicht eingestellt werden."},
        {{"flow unit not listed", Kind::FlowRate, "FlowRate", 1, kFresh, {{kPlanUnit, "bar"}}, {}},
         "Einheit \"bar\" gibt es im Modul %m nicht."},
        {{"clock unit", Kind::FlowRate, "CAN_Clock", 1, kFresh, {{kPlanUnit, "l/min"}}, {}},
         "Einheit \"l/min\" kann im Modul %m nicht eingestellt werden."},
    };
    for (const Refused& r : cases) {
        CModule* m = AddChannelModule(r.c);
        const CModuleChannel before = m->ChannelTable().Channel(r.c.number - 1);
        prompts.Clear();
        EXPECT_EQ(ApplyPlanRows({RowOf(*m, r.c)}, {}), -1) << r.c.label;
        std::string message = r.message;
        message.replace(message.find("%m"), 2, PlanModuleText(*m));
        EXPECT_EQ(Box(), "Zeile 1: " + message + "\n") << r.c.label;
        EXPECT_EQ(std::memcmp(before.bytes, m->ChannelTable().Channel(r.c.number - 1).bytes, CModuleChannel::kSize), 0)
            << r.c.label;
        g_pConfiguration->RemoveModule(g_pConfiguration->GetModuleCount() - 1);
    }
}

// A filter default fills every row alike: what the row's own choice sets wins over it.
TEST_F(PlanChoiceTest, AFilterDefaultGivesWayToTheChoice)
{
    CModule* m = AddModule("Quvena8", 1300);
    PlanRow icp;
    icp.cells[kPlanModule] = PlanModuleText(*m);
    icp.cells[kPlanNumber] = "1";
    icp.cells[kPlanRange] = "ICP";
    icp.cells[kPlanSensorSupply] = "AUS";
    icp.MarkFilterDefault(kPlanSensorSupply, true);
    PlanRow current = icp;
    current.cells[kPlanNumber] = "2";
    current.cells[kPlanRange] = "20mA";
    current.cells[kPlanSensorSupply].clear();
    current.cells[kPlanScale] = "1";
    current.MarkFilterDefault(kPlanScale, true);
    ASSERT_EQ(ApplyPlanRows({icp, current}, {}), 0) << Box();
    EXPECT_EQ(m->ChannelTable().Channel(0).GetSensorSupply(), 120);
    EXPECT_EQ(m->ChannelTable().Channel(1).GetScale(), 4.0);
    EXPECT_EQ(m->ChannelTable().Channel(1).GetUnit(), "mA/V");
}

// The universal temperature rows list 1, 2 and 5 Hz; a rate outside the
// list that the channel holds ("10Hz" of an older set-up) is shown as it is
// held, kept by the dialog, and a plan may name it for that channel only.
TEST_F(PlanChoiceTest, AStoredRateOutsideTheListIsShownAndNamedAsHeld)
{
    CModule* m = AddModule("Universal7", 1300);
    CModuleChannel& pt100 = m->ChannelTable().Channel(2);
    CModuleChannel& thermo = m->ChannelTable().Channel(3);
    pt100.SetSampleRateCode(4);
    thermo.SetSampleRateCode(1);
    const int index = g_pConfiguration->GetModuleCount() - 1;
    {
        GridDialog<UniversalHost> host(900, 300, false, index);
        EXPECT_EQ(CellTextOf(host.grid, UniversalGridColumns::kColRate, 2), QStringLiteral("10Hz"));
        ASSERT_TRUE(transfer->GridToModule(3, index, nullptr));
        EXPECT_EQ(pt100.GetSampleRateCode(), 4);
    }
    const auto row = [&](int number, const char* rate) {
        PlanRow r;
        r.cells[kPlanModule] = PlanModuleText(*m);
        r.cells[kPlanNumber] = std::to_string(number);
        r.cells[kPlanSampleRate] = rate;
        return r;
    };
    EXPECT_EQ(ApplyPlanRows({row(3, "10Hz")}, {}), 0) << Box();
    EXPECT_EQ(pt100.GetSampleRateCode(), 4);
    prompts.Clear();
    EXPECT_EQ(ApplyPlanRows({row(4, "10Hz")}, {}), -1);
    EXPECT_EQ(Box(), "Zeile 1: Abtastrate \"10Hz\" gibt es im Modul " + PlanModuleText(*m) + " nicht.\n");
    EXPECT_EQ(thermo.GetSampleRateCode(), 1);
    EXPECT_EQ(ApplyPlanRows({row(3, "2Hz"), row(4, "5Hz")}, {}), 0) << Box();
    EXPECT_EQ(pt100.GetSampleRateCode(), 2);
    EXPECT_EQ(thermo.GetSampleRateCode(), 3);
}

// The flow modules' grids have no ON column: a plan's ON cell that would
// switch the channel is refused; the "1" an importer puts in every row of a
// filter without a selection field is passed over.
TEST_F(PlanChoiceTest, AnOnCellWithoutAnOnColumnChangesNothing)
{
    struct Case {
        const char* designation;
        uint8_t flags;
        const char* on;
        bool byFilter;
        const char* refusal; // null: taken, the flags stay
    };
    const Case cases[] = {
        {"FlowRate", 1, "1", false, nullptr},
        {"FlowRate", 0, "1", true, nullptr},
        {"SensorKQ", 1, "0", false,
         "ON \"0\" kann im Modul %m nicht eingestellt werden: das Modul hat keine Spalte ON, "
         "der Kanal ist eingeschaltet."},
        {"FlowRate", 0, "1", false,
         "ON \"1\" kann im Modul %m nicht eingestellt werden: das Modul hat keine Spalte ON, "
         "der Kanal ist aus."},
        // The spelling a click in the preview's box stores is the same value.
        {"FlowRate", 1, "1.000000", false, nullptr},
        {"CAN_Clock", 1, "1.000000", false, nullptr},
        {"CAN_Clock", 0, "0.000000", false, nullptr},
        {"SensorKQ", 1, "0.000000", false,
         "ON \"0\" kann im Modul %m nicht eingestellt werden: das Modul hat keine Spalte ON, "
         "der Kanal ist eingeschaltet."},
    };
    for (const Case& c : cases) {
        CModule* m = AddModule(c.designation, 1300);
        m->ChannelTable().Channel(0).SetFlags(c.flags);
        PlanRow row;
        row.cells[kPlanModule] = PlanModuleText(*m);
        row.cells[kPlanNumber] = "1";
        row.cells[kPlanName] = "Durchfluss";
        row.cells[kPlanOn] = c.on;
        row.MarkFilterDefault(kPlanOn, c.byFilter);
        prompts.Clear();
        const int verdict = ApplyPlanRows({row}, {});
        if (c.refusal == nullptr) {
            EXPECT_EQ(verdict, 0) << c.designation << " " << c.on << ": " << Box();
            EXPECT_EQ(m->ChannelTable().Channel(0).GetName(), "Durchfluss");
        } else {
            EXPECT_EQ(verdict, -1) << c.designation << " " << c.on;
            std::string message = c.refusal;
            message.replace(message.find("%m"), 2, PlanModuleText(*m));
            EXPECT_EQ(Box(), "Zeile 1: " + message + "\n");
        }
        EXPECT_EQ(m->ChannelTable().Channel(0).GetFlags(), c.flags) << c.designation << " " << c.on;
        g_pConfiguration->RemoveModule(g_pConfiguration->GetModuleCount() - 1);
    }
}

} // namespace
