// The module the user selected in the list is what the commands act on,
// whatever the list did since: a search that takes a module sorting before
// it moves its row, and the list frames it there; a module that has left the
// list is named, and no other module stands in for it.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "SimCalibHardware.h"
#include "app/MainFrame.h"
#include "app/ModuleListGrid.h"
#include "app/SimulatedBusAppTest.h"
#include "app/TAV_KonfigApp.h"
#include "common/ProgramThreadClock.h"
#include "common/TestPaths.h"
#include "grid/GridParts.h"
#include "model/Module.h"
#include "platform/qt/HeldInput.h"
#include "platform/qt/QtProgressHooks.h"

namespace {

class SelectionAcrossSearch : public SimulatedBusAppTest {
protected:
    // The demo with module 31 selected; "Suchen" then takes the calibration
    // module at station 29, whose row comes before 31's (sorted by serial).
    void SearchTakesAModuleBeforeTheSelectedRow()
    {
        StartOnSimulatedBus(TestDataQ("/moduledlgs/demo.vdr"), 31);
        const int rowBefore = view->Grid()->GetCurrentRow();
        calib = std::make_unique<sim::SimCalibHardware>();
        const int modules = g_pConfiguration->GetModuleCount();
        prompts.Clear();
        view->Button(IDC_SEARCH)->click();
        ASSERT_EQ(g_pConfiguration->GetModuleCount(), modules + 1) << AllText();
        ASSERT_EQ(view->Grid()->ModuleToRow(FindModuleBySerial(29)), rowBefore) << "the new module takes 31's row";
        prompts.Clear();
    }
    std::string AllText() const
    {
        std::string all;
        for (const auto& box : prompts.Boxes())
            all += box.text + "\n";
        return all;
    }
    // Downloads into each simulated module's memory, by station.
    void CountWrites()
    {
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            m->SetWriteHook([this](sim::SimCcpModule& s, uint32_t, uint32_t) { ++writes[s.Config().station]; });
    }

    ProgramThreadClock clock;
    platform::ScopedClock scopedClock{clock};
    std::unique_ptr<sim::SimCalibHardware> calib;
    std::map<uint16_t, int> writes;
};

TEST_F(SelectionAcrossSearch, TheListFramesTheSelectedModuleInItsNewRow)
{
    SearchTakesAModuleBeforeTheSelectedRow();
    const int index = FindModuleBySerial(31);
    EXPECT_EQ(view->GetSelectedModule(), index);
    EXPECT_EQ(view->Grid()->GetCurrentRow(), view->Grid()->ModuleToRow(index));
    // A sort moves it once more; it stays the selected one.
    view->Grid()->PressSortHeading(2);
    EXPECT_EQ(view->GetSelectedModule(), FindModuleBySerial(31));
    EXPECT_EQ(view->Grid()->GetCurrentRow(), view->Grid()->ModuleToRow(FindModuleBySerial(31)));
}

struct ModuleCommand {
    const char* name;
    int button;
};

class CommandAfterSearch : public SelectionAcrossSearch, public ::testing::WithParamInterface<ModuleCommand> {};

// What each command did, told by the module it touched.
TEST_P(CommandAfterSearch, ActsOnTheModuleTheUserSelected)
{
    SearchTakesAModuleBeforeTheSelectedRow();
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
        g_pConfiguration->GetModule(i)->SetInSync(0);
    CountWrites();
    view->Button(GetParam().button)->click();

    const CModule& selected = *g_pConfiguration->GetModule(FindModuleBySerial(31));
    switch (GetParam().button) {
    case IDC_WRITE:
        EXPECT_EQ(writes, (std::map<uint16_t, int>{{31, writes[31]}})) << AllText();
        EXPECT_GT(writes[31], 0) << AllText();
        break;
    case IDC_READ:
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
            const CModule& m = *g_pConfiguration->GetModule(i);
            EXPECT_EQ(m.IsInSync(), &m == &selected ? 1 : 0) << m.GetSerialNumberText() << "\n" << AllText();
        }
        break;
    default:
        ASSERT_FALSE(dialogs.execTitles.isEmpty()) << AllText();
        EXPECT_TRUE(dialogs.execTitles.back().contains(QStringLiteral("Nastiku16")))
            << dialogs.execTitles.back().toStdString();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandAfterSearch,
                         ::testing::Values(ModuleCommand{"Write", IDC_WRITE}, ModuleCommand{"Read", IDC_READ},
                                           ModuleCommand{"ChannelSettings", IDC_CHANNEL_SETTINGS}),
                         [](const ::testing::TestParamInfo<ModuleCommand>& info) {
                             return std::string(info.param.name);
                         });

// The selected module deleted: "Schreiben" names it and writes no module,
// until the user selects a row again.
TEST_F(SelectionAcrossSearch, AGoneModuleIsNamedAndNoOtherWritten)
{
    StartOnSimulatedBus(TestDataQ("/moduledlgs/demo.vdr"), 31);
    prompts.ScriptAnswer(platform::IDYES);
    CMainFrame::ExecuteModuleCommand(ID_MODULE_DELETE);
    ASSERT_EQ(FindModuleBySerial(31), -1);
    CountWrites();
    prompts.Clear();
    view->Button(IDC_WRITE)->click();
    ASSERT_EQ(prompts.Boxes().size(), 1u) << AllText();
    EXPECT_NE(prompts.Boxes()[0].text.find("Modul 31 (Nastiku16) ist nicht mehr in der Modulliste"), std::string::npos)
        << AllText();
    EXPECT_TRUE(writes.empty());

    view->Grid()->SelectRow(view->Grid()->ModuleToRow(FindModuleBySerial(22)));
    prompts.Clear();
    view->Button(IDC_WRITE)->click();
    EXPECT_TRUE(prompts.Boxes().empty()) << AllText();
    EXPECT_EQ(writes, (std::map<uint16_t, int>{{22, writes[22]}}));
    EXPECT_GT(writes[22], 0);
}

// "Alle Lesen" and "Alle Schreiben" act on every module: after the selected
// module was deleted they still run (a row is current), and say nothing of
// the module that has gone.
class AllAfterDelete : public SelectionAcrossSearch, public ::testing::WithParamInterface<ModuleCommand> {};

TEST_P(AllAfterDelete, RunsOverEveryModuleLeft)
{
    StartOnSimulatedBus(TestDataQ("/moduledlgs/demo.vdr"), 31);
    prompts.ScriptAnswer(platform::IDYES);
    CMainFrame::ExecuteModuleCommand(ID_MODULE_DELETE);
    ASSERT_EQ(FindModuleBySerial(31), -1);
    ASSERT_GE(view->Grid()->GetCurrentRow(), 0);
    std::map<uint16_t, int> contacts;
    for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
        contacts[m->Config().station] = m->CommandCount(0x01);
    prompts.Clear();
    view->Button(GetParam().button)->click();
    EXPECT_TRUE(prompts.Boxes().empty()) << AllText();
    for (const int serial : {12, 22, 51}) {
        sim::SimCcpModule* m = nullptr;
        for (sim::SimCcpModule* s : sim::SimBus::Instance().CcpModules())
            if (s->Config().station == serial)
                m = s;
        ASSERT_NE(m, nullptr) << serial;
        EXPECT_GT(m->CommandCount(0x01), contacts[static_cast<uint16_t>(serial)]) << GetParam().name << " " << serial;
        EXPECT_EQ(g_pConfiguration->GetModule(FindModuleBySerial(serial))->IsInSync(), 1) << serial;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, AllAfterDelete,
                         ::testing::Values(ModuleCommand{"AlleLesen", IDC_READ_ALL},
                                           ModuleCommand{"AlleSchreiben", IDC_WRITE_ALL}),
                         [](const ::testing::TestParamInfo<ModuleCommand>& info) {
                             return std::string(info.param.name);
                         });

// A double press on a module's name and a new name typed while "Suchen"
// runs: delivered after it only where the same module's row still lies
// under the press; else dropped with what was typed after it, and said once.
struct HeldRename {
    const char* name;
    bool moduleBefore; // the search takes a module whose row comes before 31's
};

class HeldRenameDuringSearch : public SelectionAcrossSearch, public ::testing::WithParamInterface<HeldRename> {};

TEST_P(HeldRenameDuringSearch, TheNameGoesToTheModulePressedOrNowhere)
{
    StartOnSimulatedBus(TestDataQ("/moduledlgs/demo.vdr"), 12);
    if (GetParam().moduleBefore)
        calib = std::make_unique<sim::SimCalibHardware>();
    platform::QtProgressHooks progress;
    CMainFrame* frame = app->GetMainFrame();
    progress.SetParentProvider([frame] { return frame; });
    frame->show();
    frame->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), frame);
    const std::string name31 = g_pConfiguration->GetModule(FindModuleBySerial(31))->GetUserName();

    // The name cell of 31's row, pressed twice, and "Xs31" Enter typed: as the
    // window system delivers them, dispatched first inside the search.
    CGridCellArea* cells = view->Grid()->GetCellArea();
    GridRect rect;
    ASSERT_EQ(view->Grid()->GetCellRect(2, view->Grid()->ModuleToRow(FindModuleBySerial(31)), &rect), 0);
    const QPointF at((rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0);
    const auto mouse = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QCoreApplication::postEvent(
            cells, new QMouseEvent(type, at, cells->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier));
    };
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    for (const char c : std::string("Xs31\r")) {
        const int key = c == '\r' ? Qt::Key_Return : QKeySequence(QString(QChar(c)).toUpper())[0].key();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(cells, new QKeyEvent(type, key, Qt::NoModifier, QString(QChar(c))));
    }
    std::vector<std::string> namesBefore;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
        namesBefore.push_back(g_pConfiguration->GetModule(i)->GetUserName());
    prompts.Clear();
    view->Button(IDC_SEARCH)->click();
    EXPECT_GT(platform::HeldInputCount(), 0) << "the input was not given during the search";
    for (int pass = 0; pass < 100 && platform::HeldInputCount() > 0; ++pass)
        QCoreApplication::processEvents();
    ASSERT_EQ(platform::HeldInputCount(), 0);
    view->EndCellEdit();

    int notes = 0;
    for (const auto& box : prompts.Boxes())
        notes += box.text == platform::kHeldPressDroppedNote ? 1 : 0;
    const CModule& m31 = *g_pConfiguration->GetModule(FindModuleBySerial(31));
    if (GetParam().moduleBefore) {
        EXPECT_EQ(notes, 1) << AllText();
        EXPECT_EQ(m31.GetUserName(), name31);
        for (size_t i = 0; i < namesBefore.size(); ++i)
            EXPECT_EQ(g_pConfiguration->GetModule(static_cast<int>(i))->GetUserName(), namesBefore[i]);
        EXPECT_EQ(g_pConfiguration->GetModule(FindModuleBySerial(29))->GetUserName().find("Xs"), std::string::npos);
    } else {
        EXPECT_EQ(notes, 0) << AllText();
        EXPECT_EQ(m31.GetUserName(), "Xs31");
    }
    frame->hide();
}

INSTANTIATE_TEST_SUITE_P(Searches, HeldRenameDuringSearch,
                         ::testing::Values(HeldRename{"ModuleInsertedBefore", true}, HeldRename{"NothingNew", false}),
                         [](const ::testing::TestParamInfo<HeldRename>& info) { return std::string(info.param.name); });

} // namespace
