// "Suchen" on the demo set-ups with their modules simulated, as a newcomer
// meets the program: every module is found and agrees, nothing fails, and
// every row's state is the one the open's module check gave it (the data
// logger is no module on the CAN bus: "-2" before and after); each module
// has a dialog and reads without a failure. The commands of the main view
// treat the data logger alike: none of them looks for it on the bus.
#include <QPushButton>
#include <string>

#include "app/ModuleListGrid.h"
#include "app/SimulatedBusAppTest.h"
#include "common/ProgramThreadClock.h"
#include "common/TestPaths.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"

namespace {

class DemoRows : public SimulatedBusAppTest {
protected:
    struct Row {
        QString status;
        GridColor color;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        for (int r = 0; r < g_pConfiguration->GetModuleCount(); ++r) {
            CGridCell cell;
            view->Grid()->ReadCellForDisplay(0, r, &cell);
            rows.push_back({cell.GetTextPtr() ? *cell.GetTextPtr() : QString(), cell.GetBackColor()});
        }
        return rows;
    }
    std::string AllText() const
    {
        std::string all;
        for (const auto& box : prompts.Boxes())
            all += box.text + "\n";
        return all;
    }
    // The bus in fake time: a search's silent stations and every flag poll
    // pass at once (on the real clock they made the slowest tests here).
    ProgramThreadClock clock;
    platform::ScopedClock scopedClock{clock};
};

class DemoSearch : public DemoRows, public ::testing::WithParamInterface<const char*> {};

TEST_P(DemoSearch, ASearchFindsNothingWrongAndChangesNoRow)
{
    StartOnSimulatedBus(TestDataQ(GetParam()), 12);
    const std::vector<Row> opened = Rows();
    const int modules = g_pConfiguration->GetModuleCount();
    for (int i = 0; i < modules; ++i) {
        const CModule& m = *g_pConfiguration->GetModule(i);
        SCOPED_TRACE(m.GetDesignation());
        const bool logger = m.GetDesignation() == "VanDrel";
        EXPECT_EQ(m.IsFoundOnBus(), logger ? 0 : 1);
        if (logger) {
            EXPECT_EQ(opened[static_cast<size_t>(view->Grid()->ModuleToRow(i))].status.toStdString(), "-2");
        } else {
            EXPECT_EQ(m.IsInSync(), 1);
        }
    }
    prompts.Clear();
    view->Button(IDC_SEARCH)->click();
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), modules);
    ASSERT_EQ(prompts.Boxes().size(), 1u) << AllText();
    EXPECT_NE(prompts.Boxes()[0].text.find("Keine neuen Module gefunden"), std::string::npos) << AllText();
    const std::vector<Row> searched = Rows();
    for (size_t r = 0; r < searched.size(); ++r) {
        SCOPED_TRACE(g_pConfiguration->GetModule(view->Grid()->RowToModule(static_cast<int>(r)))->GetDesignation());
        EXPECT_EQ(searched[r].status.toStdString(), opened[r].status.toStdString());
        EXPECT_EQ(searched[r].color, opened[r].color);
    }
    // Every module names a kind whose dialog a newcomer can open, and
    // "Lesen" of each second-family module reads it without a word.
    for (int i = 0; i < modules; ++i) {
        const CModule& m = *g_pConfiguration->GetModule(i);
        SCOPED_TRACE(m.GetDesignation());
        EXPECT_NE(KindDialogs(m.GetDesignation()), 0u);
        if (!m.UsesXcp())
            continue;
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(i));
        prompts.Clear();
        view->Button(IDC_READ)->click();
        EXPECT_TRUE(prompts.Boxes().empty()) << AllText();
        EXPECT_EQ(m.IsFoundOnBus(), 1);
        EXPECT_EQ(m.IsInSync(), 1);
    }
    EXPECT_EQ(Rows(), searched);
}

// The demo's settings without its modules: "Suchen" takes every module
// there is on its bus (the data logger is none), reads each without a
// failure, and each agrees.
TEST_F(DemoSearch, ASearchWithoutRecordsTakesEveryModule)
{
    StartOnSimulatedBus(TestDataQ("/moduledlgs/demo.vdr"), 12);
    int onBus = 0;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
        onBus += g_pConfiguration->GetModule(i)->GetDesignation() == "VanDrel" ? 0 : 1;
    view->Grid()->ClearRowOrder();
    while (g_pConfiguration->GetModuleCount() > 0)
        g_pConfiguration->RemoveModule(0);
    prompts.Clear();
    view->Button(IDC_SEARCH)->click();
    EXPECT_TRUE(prompts.Boxes().empty()) << AllText();
    ASSERT_EQ(g_pConfiguration->GetModuleCount(), onBus);
    for (int i = 0; i < onBus; ++i) {
        const CModule& m = *g_pConfiguration->GetModule(i);
        SCOPED_TRACE(m.GetDesignation());
        EXPECT_EQ(m.IsFoundOnBus(), 1);
        EXPECT_EQ(m.IsInSync(), 1);
    }
}

// "Lesen", "Alle Lesen", "Alle Schreiben" and "Update Module" on the rich
// demo with its modules simulated, the data logger selected: none of them
// takes the logger for a module on the CAN bus. The one-module command says
// why nothing was read; the commands over all modules pass it by, as the
// module check does, and finish every other module without a failure. The
// logger's record and row stay as the open left them.
struct LoggerCommand {
    const char* name;
    int button;
    bool namesLogger; // one note that the logger is not read over the bus
    bool touchesModules;
};

class LoggerOnBus : public DemoRows, public ::testing::WithParamInterface<LoggerCommand> {};

TEST_P(LoggerOnBus, TheDataLoggerIsPassedByAsNoModuleOnTheBus)
{
    StartOnSimulatedBus(TestDataQ("/moduledlgs/demo.vdr"), 70);
    const int loggerIndex = FindModuleBySerial(70);
    ASSERT_GE(loggerIndex, 0);
    CModule& logger = *g_pConfiguration->GetModule(loggerIndex);
    ASSERT_EQ(logger.GetDesignation(), "VanDrel");
    const std::vector<Row> opened = Rows();
    const std::vector<uint8_t> header(logger.Header().Data(), logger.Header().Data() + CModuleHeader::kSize);
    const uint8_t found = logger.IsFoundOnBus();
    const uint8_t inSync = logger.IsInSync();
    const int32_t status = logger.GetStatusState();
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
        if (i != loggerIndex)
            g_pConfiguration->GetModule(i)->SetInSync(0); // the command's own result shows
    prompts.Clear();
    view->Button(GetParam().button)->click();

    const std::string boxes = AllText();
    EXPECT_EQ(boxes.find("Keine Verbindung"), std::string::npos) << boxes;
    if (GetParam().namesLogger) {
        ASSERT_EQ(prompts.Boxes().size(), 1u) << boxes;
        EXPECT_NE(boxes.find("Datenlogger \"VanDrel\" (Seriennummer 70)"), std::string::npos) << boxes;
    } else {
        EXPECT_TRUE(prompts.Boxes().empty()) << boxes;
    }
    // The logger's record as the open left it.
    EXPECT_EQ(std::vector<uint8_t>(logger.Header().Data(), logger.Header().Data() + CModuleHeader::kSize), header);
    EXPECT_EQ(logger.IsFoundOnBus(), found);
    EXPECT_EQ(logger.IsInSync(), inSync);
    EXPECT_EQ(logger.GetStatusState(), status);
    const int loggerRow = view->Grid()->ModuleToRow(loggerIndex);
    EXPECT_EQ(Rows()[static_cast<size_t>(loggerRow)], opened[static_cast<size_t>(loggerRow)]);
    // Every module on the bus went through the command and agrees with its record.
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        if (i == loggerIndex)
            continue;
        const CModule& m = *g_pConfiguration->GetModule(i);
        SCOPED_TRACE(m.GetDesignation());
        EXPECT_EQ(m.IsFoundOnBus(), 1);
        EXPECT_EQ(m.IsInSync(), GetParam().touchesModules ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, LoggerOnBus,
                         ::testing::Values(LoggerCommand{"Read", IDC_READ, true, false},
                                           LoggerCommand{"ReadAll", IDC_READ_ALL, false, true},
                                           LoggerCommand{"WriteAll", IDC_WRITE_ALL, false, true},
                                           LoggerCommand{"UpdateModules", IDC_UPDATE_MODULES, false, true}),
                         [](const ::testing::TestParamInfo<LoggerCommand>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Demos, DemoSearch, ::testing::Values("/demo.vdr", "/moduledlgs/demo.vdr"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Small" : "Rich");
                         });

} // namespace
