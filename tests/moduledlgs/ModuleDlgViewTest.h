#pragma once
// The running program on the simulated bus of tests/data/moduledlgs/sparse_fixture.vdr,
// for the module dialog tests: the view, the selected module, button 1009
// with a script for the dialog it opens.
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "SimBus.h"
#include "SimLiveFrames.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "candrv/StandIns.h"
#include "common/ProgramThreadClock.h"
#include "common/TestPaths.h"
#include "grid/CellGrid.h"
#include "grid/GridCell.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Clock.h"

namespace moduledlgs_test {

constexpr uint32_t kChannelBase = 0x81C00; // channel records of the demo modules
constexpr uint32_t kChannelRecordSize = 76;

// Lets the event loop run (timers fire) for `ms`.
inline void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CONNECT commands: every bus contact of a module starts with one.
inline int Contacts(sim::SimCcpModule& m)
{
    return m.CommandCount(0x01);
}

using ::ProgramThreadClock;

class ModuleDlgViewTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        ASSERT_TRUE(QFile::copy(SourceFile(), DemoPath()));
        QFile::setPermissions(DemoPath(), QFile::ReadOwner | QFile::WriteOwner);
        const std::string value = "vectorxl:sim=" + DemoPath().toStdString();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");

        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << DemoPath();
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        sim12 = Sim(12);
        ASSERT_NE(sim12, nullptr);
        prompts.Clear();
    }
    void TearDown() override
    {
        frames.reset();
        AppTest::TearDown();
        ResetTestWorld();
    }

    // The set-up the program starts on (copied to DemoPath()).
    virtual QString SourceFile() const { return TestDataQ("/moduledlgs/sparse_fixture.vdr"); }
    QString DemoPath() const { return Path("cfg/demo.vdr"); }
    void Select(int serial)
    {
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(FindModuleBySerial(serial)));
        ASSERT_EQ(view->GetSelectedModule(), FindModuleBySerial(serial));
    }
    // Opens the selected module's dialogs with button 1009, running `script` on the first.
    void OpenWith(std::function<void(QDialog&)> script)
    {
        dialogs.execScripts.push_back(std::move(script));
        view->Button(IDC_CHANNEL_SETTINGS)->click();
    }
    static QPushButton* Button(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }
    static QString Cell(CCellGrid& grid, int col, int row)
    {
        CGridCell cell;
        grid.ReadCellForDisplay(col, row, &cell);
        return cell.GetTextPtr() ? *cell.GetTextPtr() : QString();
    }
    CModule& Analog() { return Module(12); }
    CModule& Module(int serial) { return *g_pConfiguration->GetModule(FindModuleBySerial(serial)); }
    static sim::SimCcpModule* Sim(int station)
    {
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            if (m->Config().station == station)
                return m;
        return nullptr;
    }
    // The name bytes of a channel record in a simulated module's memory.
    static std::string SimChannelName(sim::SimCcpModule& m, int channel, uint32_t length)
    {
        const std::vector<uint8_t> bytes = m.Memory().Bytes(kChannelBase + channel * kChannelRecordSize, length);
        return std::string(bytes.begin(), bytes.end());
    }

    // Bus exchanges and flag polls run in fake time: installed before the
    // program starts, removed after it ended.
    ProgramThreadClock clock;
    platform::ScopedClock scopedClock{clock};
    CTAV_KonfigView* view = nullptr;
    sim::SimCcpModule* sim12 = nullptr;
    std::unique_ptr<sim::SimLiveFrames> frames;
};

} // namespace moduledlgs_test
