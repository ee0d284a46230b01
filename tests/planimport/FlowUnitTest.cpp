// A flow module's unit is how its flow is shown: whichever unit the user
// chooses, by the dialog's list or by a plan row, one frame from the module
// is one flow. The flow sensors (SensorKQ of the big demo, DRK73 of the kinds
// file) send a share of their full scale, which their scale holds in litres
// per minute; the flow-rate module sends cubic metres per second, which its
// scale turns into the unit. Each unit is chosen both ways, the set-up saved
// as the user saves it, and the frame decoded three ways: as the live display
// decodes it (from the set-up opened again), as the written DBC file declares
// it, and as the data logger's vandrel.cfg declares it (the flow module's
// float is not in vandrel.cfg: the logger cannot decode floats). Each value,
// turned into litres per minute by the unit shown, is the flow the stored
// unit shows.
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "app/ConfigurationAccess.h"
#include "bus/LiveValues.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "grid/GridTestSupport.h"
#include "model/ChoiceConsequences.h"
#include "model/Configuration.h"
#include "model/GridColumns.h"
#include "model/Module.h"
#include "model/TypedDesignation.h"
#include "model/module/ModuleTestUtil.h"
#include "modulegrids/FlowRateGrid.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanRows.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

namespace {

struct FlowUnitGridHost : CFlowRateGrid {
    FlowUnitGridHost(int module, int kind) : CFlowRateGrid(module, kind) { g_pFlowRateGrid = this; }
    ~FlowUnitGridHost() override { g_pFlowRateGrid = nullptr; }
    using CFlowRateGrid::OnCellTypeEvent;
};

struct FlowUnitModule {
    const char* label;
    const char* file; // below tests/data; null: the big demo with the module made by hand
    const char* designation;
    int32_t serial;
    int gridKind;        // the flow grid's kind the dialog builds
    int32_t typeCode;    // of the dialog's apply
    bool inVanDrel;      // an integer signal the logger decodes
    int32_t product = 0; // made by hand: a second-family module of the product
};

const FlowUnitModule kFlowUnitModules[] = {
    {"SensorKQ 62", "moduledlgs/demo.vdr", "SensorKQ", 62, CFlowRateGrid::kFlowSensor, 11, true},
    {"DRK73 73", "dbc_live/kinds.vdr", "DRK73", 73, CFlowRateGrid::kFlowSensor, 11, true},
    {"FlowRate 4720", "moduledlgs/demo.vdr", "FlowRate", 4720, CFlowRateGrid::kFlowRate, 14, false},
};

// Litres per minute in one of the unit: written out here, not taken from the program.
double LitresPerMinuteIn(const std::string& unit)
{
    if (unit == "l/min" || unit.empty())
        return 1.0;
    if (unit == "l/s")
        return 60.0;
    if (unit == "l/h")
        return 1.0 / 60.0;
    if (unit == "m^3/s")
        return 60000.0;
    if (unit == "gal/min")
        return 3.785411784; // one US gallon in litres
    ADD_FAILURE() << "unit " << unit;
    return 0.0;
}

std::string ReadFlowUnitFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One signal as a peer reads the DBC text: its line " SG_ <name> : start|length@order sign (factor,offset)
// [min|max] "unit"" and whether a SIG_VALTYPE_ line makes it a float.
struct FlowUnitSignal {
    bool found = false;
    unsigned start = 0, length = 0, order = 0;
    char sign = '+';
    double factor = 0.0, offset = 0.0;
    std::string unit;
    bool isFloat = false;
};

FlowUnitSignal FindFlowSignal(const std::string& dbc, const std::string& name)
{
    FlowUnitSignal s;
    const std::string head = " SG_ " + name + " : ";
    const size_t at = dbc.find(head);
    if (at == std::string::npos)
        return s;
    const std::string line = dbc.substr(at + head.size(), dbc.find('\n', at) - at - head.size());
    if (std::sscanf(line.c_str(), "%u|%u@%u%c", &s.start, &s.length, &s.order, &s.sign) != 4)
        return s;
    // The numbers in the C form, whatever the test's locale.
    const size_t open = line.find('('), comma = line.find(',', open);
    if (open == std::string::npos || comma == std::string::npos)
        return s;
    s.factor = platform::ParseLeadingDouble(std::string_view(line).substr(open + 1));
    s.offset = platform::ParseLeadingDouble(std::string_view(line).substr(comma + 1));
    const size_t q = line.find('"');
    s.unit = line.substr(q + 1, line.find('"', q + 1) - q - 1);
    s.isFloat = dbc.find(" " + name + " : 1;") != std::string::npos;
    s.found = true;
    return s;
}

// The signal's raw field of an Intel frame, a float where the file says so.
double FlowSignalRaw(const FlowUnitSignal& s, const uint8_t* data)
{
    uint64_t raw = 0;
    for (unsigned i = 0; i < s.length; ++i) {
        const unsigned bit = s.start + i;
        raw |= static_cast<uint64_t>((data[bit / 8] >> (bit % 8)) & 1u) << i;
    }
    if (s.isFloat) {
        float f = 0.0f;
        const uint32_t word = static_cast<uint32_t>(raw);
        std::memcpy(&f, &word, sizeof f);
        return f;
    }
    return static_cast<double>(raw);
}

// The number after "key=" in the <can> group of vandrel.cfg that records `name`.
bool VanDrelNumber(const std::string& cfg, const std::string& name, const char* key, double& value)
{
    const size_t at = cfg.find("name=" + name + "\r\n");
    if (at == std::string::npos)
        return false;
    const size_t end = cfg.find("</can>", at);
    const size_t k = cfg.find(std::string(key) + "=", at);
    if (k == std::string::npos || k > end)
        return false;
    size_t used = 0;
    value = platform::ParseLeadingDouble(std::string_view(cfg).substr(k + std::strlen(key) + 1), &used);
    return used > 0;
}

class FlowUnitTest : public PlanFixture {
protected:
    void TearDown() override
    {
        appconfig::DestroyConfiguration();
        PlanFixture::TearDown();
    }

    // The set-up of the case opened as the program opens it, a data logger
    // recording the module's channel on its first bus.
    void Open(const FlowUnitModule& m)
    {
        appconfig::DestroyConfiguration();
        const std::string copy = dir.filePath(QStringLiteral("start.vdr")).toStdString();
        QFile::remove(QString::fromStdString(copy));
        ASSERT_TRUE(QFile::copy(TestDataQ("/") + QString::fromUtf8(m.file ? m.file : "moduledlgs/demo.vdr"),
                                QString::fromStdString(copy)));
        appconfig::CreateFromFile(copy);
        ASSERT_NE(g_pConfiguration, nullptr);
        if (m.file == nullptr && m.product != 0) { // made by hand, of the second family
            g_pConfiguration->AddModule(testutil::MakeXcp(m.designation, m.serial, m.product, 4802), false);
        } else if (m.file == nullptr) { // made by hand, as "Neues Modul" makes it
            ASSERT_EQ(CreateModulesFromDesignation(m.designation, "", m.serial, 1300).size(), 1u) << m.label;
        }
        index = ModuleIndex(m.designation, m.serial);
        ASSERT_GE(index, 0) << m.label;
        if (m.file == nullptr) {
            // Measuring, in litres per minute: the flow sensor's full scale,
            // the flow-rate module's factor from cubic metres per second.
            Channel().SetFlags(1);
            Channel().SetName("Durchfluss");
            Channel().SetCanId(0x321);
            Channel().SetUnit("l/min");
            Channel().SetScale(m.gridKind == CFlowRateGrid::kFlowSensor ? 350.0 : 60000.0);
        }
        CModule* logger = nullptr;
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
            if (Module(i)->GetDesignation() == "VanDrel")
                logger = Module(i);
        if (logger == nullptr) {
            logger = AddModule("VanDrel", 3);
            logger->SetSerialNumber(7070);
        }
        loggerSerial = logger->GetSerialNumberText();
        const std::string entry = "ZEB" + std::to_string(m.serial);
        LoggerSettings& settings = logger->Logger();
        settings.busFiles[0].push_back({entry, entry, 0});
        DbcSignal recorded;
        recorded.signalName = Channel().GetName();
        recorded.logging = 1;
        recorded.selected = 1;
        settings.busSignals[0].push_back(recorded);
        shell.selectedModule = index;
        prompts.Clear();
    }
    CModuleChannel& Channel() const { return Module(index)->ChannelTable().Channel(0); }

    // The unit chosen from the unit cell's list, then "Einstellungen übernehmen".
    void ChooseInGrid(const FlowUnitModule& m, const std::string& unit)
    {
        GridDialog<FlowUnitGridHost> host(900, 100, false, index, m.gridKind);
        FlowUnitGridHost& grid = *host.grid;
        const int32_t col = FlowRateGridColumns::kColUnit;
        CGridCell cell;
        grid.ReadCellForDisplay(col, 0, &cell);
        QString label;
        cell.GetLabel(&label);
        const QStringList entries = label.split(QLatin1Char('\n'));
        const qsizetype at = entries.indexOf(platform::ToQString(unit));
        ASSERT_GE(at, 0) << unit << " not in " << label.toStdString();
        grid.OnCellTypeEvent(1, col, 0, CCellGrid::EvListSelChanged, static_cast<intptr_t>(at));
        QString chosen = entries[at];
        ASSERT_NE(grid.OnCellTypeEvent(1, col, 0, CCellGrid::EvListChosen, reinterpret_cast<intptr_t>(&chosen)), 0);
        grid.SetCellText(col, 0, chosen);
        ASSERT_TRUE(grid.TransferToModule(index, nullptr));
    }

    // Each unit of `units` (a list's text) chosen on the channel as it was
    // `before`, in the grid and then by a plan row; `check` sees each choice.
    void ChooseEachUnit(const FlowUnitModule& m, const CModuleChannel& before, const std::string& units,
                        const std::function<void(bool byPlan, const std::string& unit)>& check)
    {
        for (const bool byPlan : {false, true}) {
            for (size_t start = 0; start < units.size(); start = units.find('\n', start) + 1) {
                const std::string unit = units.substr(start, units.find('\n', start) - start);
                Channel() = before;
                prompts.Clear();
                if (byPlan)
                    ChooseByPlan(unit);
                else
                    ChooseInGrid(m, unit);
                if (HasFatalFailure())
                    return;
                check(byPlan, unit);
                if (HasFatalFailure())
                    return;
            }
        }
    }

    // A plan row naming the module's channel 1 and the unit, applied.
    void ChooseByPlan(const std::string& unit)
    {
        PlanRow row;
        row.cells[kPlanModule] = PlanModuleText(*Module(index));
        row.cells[kPlanNumber] = "1";
        row.cells[kPlanUnit] = unit;
        ASSERT_EQ(ApplyPlanRows({row}, {}), 0) << (BoxTexts().empty() ? std::string() : BoxTexts()[0]);
    }

    // Saved as the user saves; the flow of `frame` in litres per minute as
    // the live display of the set-up opened again, the DBC file and
    // vandrel.cfg give it (-1 where vandrel.cfg has no such signal).
    struct Flows {
        double display = 0.0, dbc = 0.0, vandrel = -1.0;
        std::string shownUnit;
        // The DBC file's lines naming the module's serial number, and the
        // logger's <can> group of its channel.
        std::string dbcLines, vandrelGroup;
    };
    Flows SaveAndDecode(const FlowUnitModule& m, const CCanFrame& frame)
    {
        Flows f;
        const std::string saved = dir.filePath(QStringLiteral("anlage.vdr")).toStdString();
        const std::string dbcPath = dir.filePath(QStringLiteral("anlage.dbc")).toStdString();
        EXPECT_TRUE(appconfig::SaveAs(saved)) << appconfig::SaveError();
        EXPECT_NE(appconfig::ExportDbc(dbcPath), appconfig::ExportResult::Failed);
        EXPECT_TRUE(appconfig::ExportVanDrelConfigs(saved));

        CConfiguration reopened(saved);
        int at = -1;
        for (int i = 0; i < reopened.GetModuleCount(); ++i)
            if (reopened.GetModule(i)->GetDesignation() == m.designation &&
                reopened.GetModule(i)->GetSerialNumber() == m.serial)
                at = i;
        EXPECT_GE(at, 0);
        if (at < 0)
            return f;
        CModule& module = *reopened.GetModule(at);
        const uint16_t kind = LiveDecodeKindFor(module.GetDesignation());
        LiveModulePlan plan;
        plan.Capture(module, at, {}, false);
        double shown = 0.0, electrical = 0.0;
        int32_t raw = 0;
        EXPECT_EQ(DecodeChannelValue(kind, frame, shown, electrical, raw, plan, 0), 1);
        f.shownUnit = std::string(GetUnitText(kind, plan, 0));
        f.display = shown * LitresPerMinuteIn(f.shownUnit);

        const std::string name = module.GetDesignation().substr(0, 1) + module.GetSerialNumberText() + "_" +
                                 module.ChannelTable().Channel(0).GetName();
        const std::string xcpName = module.GetFullDesignation() + "_" + module.GetSerialNumberText() + "_" +
                                    module.ChannelTable().Channel(0).GetName();
        const std::string dbc = ReadFlowUnitFile(dbcPath);
        FlowUnitSignal s = FindFlowSignal(dbc, module.UsesXcp() ? xcpName : name);
        EXPECT_TRUE(s.found) << (module.UsesXcp() ? xcpName : name);
        EXPECT_EQ(s.order, 1u);
        if (s.found)
            f.dbc = (FlowSignalRaw(s, frame.data) * s.factor + s.offset) * LitresPerMinuteIn(s.unit);
        for (size_t at = 0; at < dbc.size(); at = dbc.find('\n', at) + 1) {
            const std::string line = dbc.substr(at, dbc.find('\n', at) - at);
            if (line.find(module.GetSerialNumberText()) != std::string::npos)
                f.dbcLines += line + "\n";
            if (dbc.find('\n', at) == std::string::npos)
                break;
        }

        if (m.inVanDrel) {
            const std::string cfg = ReadFlowUnitFile(dir.filePath(QStringLiteral("vandrel/")).toStdString() +
                                                     loggerSerial + "/vandrel.cfg");
            const std::string recorded = module.ChannelTable().Channel(0).GetName();
            double scale = 0.0, offset = 0.0;
            EXPECT_TRUE(VanDrelNumber(cfg, recorded, "scale", scale) && VanDrelNumber(cfg, recorded, "offset", offset))
                << cfg;
            std::string unit;
            if (const size_t u = cfg.find("unit=", cfg.find("name=" + recorded + "\r\n")); u != std::string::npos)
                unit = cfg.substr(u + 5, cfg.find("\r\n", u) - u - 5);
            f.vandrel = (FlowSignalRaw(s, frame.data) * scale + offset) * LitresPerMinuteIn(unit);
            const size_t group = cfg.rfind("<can>", cfg.find("name=" + recorded + "\r\n"));
            if (group != std::string::npos)
                f.vandrelGroup = cfg.substr(group, cfg.find("</can>", group) - group);
        }
        return f;
    }

    int index = -1;
    std::string loggerSerial;
};

// One frame: the flow sensor's word at 35 % of its full scale, the flow
// module's float at 4.2 l/s.
CCanFrame FlowUnitFrame(const CModuleChannel& ch, int gridKind)
{
    CCanFrame frame;
    frame.tag = 1;
    frame.id = static_cast<uint32_t>(ch.GetCanId());
    frame.length = 8;
    if (gridKind == CFlowRateGrid::kFlowSensor) {
        const uint16_t word = 22937;
        frame.data[0] = static_cast<uint8_t>(word & 0xFF);
        frame.data[1] = static_cast<uint8_t>(word >> 8);
    } else {
        const float cubicMetresPerSecond = 0.0042f;
        std::memcpy(frame.data, &cubicMetresPerSecond, sizeof cubicMetresPerSecond);
    }
    return frame;
}

TEST_F(FlowUnitTest, EveryUnitChosenByGridOrPlanShowsOneFlow)
{
    for (const FlowUnitModule& m : kFlowUnitModules) {
        Open(m);
        if (HasFatalFailure())
            return;
        const std::string storedUnit = Channel().GetUnit();
        const double storedScale = Channel().GetScale();
        const CCanFrame frame = FlowUnitFrame(Channel(), m.gridKind);
        const Flows reference = SaveAndDecode(m, frame);
        ASSERT_EQ(reference.shownUnit, storedUnit) << m.label;
        ASSERT_GT(reference.display, 0.0) << m.label;
        const double slack = 2e-5 * reference.display;
        EXPECT_NEAR(reference.dbc, reference.display, slack) << m.label;
        if (m.inVanDrel) {
            EXPECT_NEAR(reference.vandrel, reference.display, slack) << m.label;
        }
        const CModuleChannel before = Channel();
        ChooseEachUnit(m, before, FlowUnitList(m.designation), [&](bool byPlan, const std::string& unit) {
            const std::string label = std::string(m.label) + (byPlan ? ", plan, " : ", grid, ") + unit;
            ASSERT_EQ(Channel().GetUnit(), unit) << label;
            // The flow sensor's full scale stays; the flow module's scale is the unit's factor.
            if (m.gridKind == CFlowRateGrid::kFlowSensor) {
                EXPECT_EQ(Channel().GetScale(), storedScale) << label;
            }
            const Flows f = SaveAndDecode(m, frame);
            EXPECT_EQ(f.shownUnit, unit) << label;
            EXPECT_NEAR(f.display, reference.display, slack) << label;
            EXPECT_NEAR(f.dbc, reference.display, slack) << label;
            if (m.inVanDrel) {
                EXPECT_NEAR(f.vandrel, reference.display, slack) << label;
            }
        });
        if (HasFatalFailure())
            return;
    }
}

// A kind that names a flow kind of ours in its row (tests/common/ExtraKinds.h:
// "Stroemer" the flow sensor, "Frobdruck" DRK73, "Durchsatz" the flow-rate
// module, "Taktwerk" the clock) chooses every unit of its list as that kind
// does: by the dialog's list and by a plan row, the same unit list, scale,
// shown flow, DBC lines, vandrel.cfg group and decoded flows, names swapped.
// A unit rule asked by a kind's word ("SensorKQ" keeps its full scale) would
// rescale the newcomer's flow twice.
TEST_F(FlowUnitTest, ANamedKindChoosesEveryUnitAsTheKindItNames)
{
    int compared = 0;
    for (const auto& [row, theirs] : testutil::RowsResemblingAnother()) {
        if (theirs == nullptr || (theirs->kind != ModuleKind::FlowSensor && theirs->kind != ModuleKind::Pressure &&
                                  theirs->kind != ModuleKind::FlowRate && theirs->kind != ModuleKind::CanClock))
            continue;
        const testutil::DesignationPair d{row->word, theirs->word, row->word, theirs->word};
        // The first family, then each second-family product of the row
        // against the product of ours it copies.
        std::vector<std::pair<int32_t, int32_t>> products = {{0, 0}};
        for (const testutil::ProductPair& p : testutil::ProductsNaming({row, theirs}))
            if (p.ours != nullptr)
                products.emplace_back(p.mine->number, p.ours->number);
        for (const auto& [myProduct, ourProduct] : products) {
            std::string said[2];
            for (const bool mine : {true, false}) {
                const std::string designation = mine ? d.mine : d.ours;
                // The flow grid's kind is the sensor subtype; the logger decodes no float.
                const int gridKind = KindSensorSubtype(designation);
                const FlowUnitModule m{designation.c_str(),
                                       nullptr,
                                       designation.c_str(),
                                       4711,
                                       gridKind,
                                       0,
                                       gridKind == CFlowRateGrid::kFlowSensor,
                                       mine ? myProduct : ourProduct};
                Open(m);
                if (HasFatalFailure())
                    return;
                std::ostringstream out;
                const std::string units = FlowUnitList(designation);
                out << "units " << units << "\n";
                // The clock lists no unit: its list is all there is to choose.
                if (units.empty()) {
                    said[mine ? 0 : 1] = out.str();
                    continue;
                }
                out << "stored " << Channel().GetUnit() << " " << platform::FormatC("%.9g", Channel().GetScale())
                    << "\n";
                const CModuleChannel before = Channel();
                const CCanFrame frame = FlowUnitFrame(Channel(), m.gridKind);
                const auto print = [&out](const char* what, const Flows& f) {
                    out << what << ": shown " << f.shownUnit
                        << platform::FormatC(" %.6g %.6g %.6g", f.display, f.dbc, f.vandrel) << "\n"
                        << f.dbcLines << f.vandrelGroup << "\n";
                };
                print("as stored", SaveAndDecode(m, frame));
                ChooseEachUnit(m, before, units, [&](bool byPlan, const std::string& unit) {
                    out << (byPlan ? "plan " : "grid ") << unit << ": unit " << Channel().GetUnit() << " scale "
                        << platform::FormatC("%.9g", Channel().GetScale()) << "\n";
                    print("  saved", SaveAndDecode(m, frame));
                });
                if (HasFatalFailure())
                    return;
                said[mine ? 0 : 1] = out.str();
            }
            // The DBC file names a first-family module by its designation's first letter and serial.
            const std::string answered = testutil::Swapped(
                testutil::Swapped(d.AsOurs(said[0]), d.mine.substr(0, 1) + "4711_", d.ours.substr(0, 1) + "4711_"),
                std::to_string(myProduct), std::to_string(ourProduct));
            EXPECT_TRUE(answered == said[1])
                << d.mine << " against " << d.ours << ", product " << myProduct << " against " << ourProduct << ":\n"
                << testutil::Differences(answered, said[1]);
            ++compared;
        }
    }
    // The table has teeth: a newcomer of each flow kind, the flow-rate one of both families.
    EXPECT_EQ(compared, 5);
}

} // namespace
