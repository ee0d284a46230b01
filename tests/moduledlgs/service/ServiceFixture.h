#pragma once
// The program started headless in service mode ("/Intern") with the service
// configuration, in fake time: a "Quvena4HT" (station 12) and a "Dobrix8"
// (station 27) that take a new serial number by command 158, and the
// relay hardware "CalibHw" (station 29), simulated on the virtual bus.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "SimCalibHardware.h"
#include "SimCcpModule.h"
#include "SimModuleMemory.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "app/shell/ShellDlgSupport.h"
#include "calibration/ModuleService.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "moduledlgs/ModuleServiceDlg.h"
#include "platform/Clock.h"
#include "widgets/DialogControls.h"

#include "ServiceDialogIds.h"

namespace servicetest {

using shelltest::Click;
using shelltest::Item;

// The status line in which a service dialog shows what the module answered.
inline QString AnswerLine(QDialog& d)
{
    auto* line = Item<QLabel>(d, kAnswer);
    return line ? line->text() : QStringLiteral("<no answer line>");
}

struct SimModule {
    std::unique_ptr<sim::SimCcpModule> module;
    std::unique_ptr<sim::SimModuleMemory> memory;
    sim::SimMemory& Mem() { return module->Memory(); }
};

class ServiceTest : public AppTest {
protected:
    static constexpr int kQuvena = 0, kDobrix = 1, kCalib = 2;
    static constexpr uint32_t kHeader = 0x81B00;

    void SetUp() override
    {
        AppTest::SetUp();
        g_nStartMode = 0;
        candrv::VirtualCanBus::ResetAll();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment("vectorxl");
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        quvena = AddSim(12, "Quvena4HT");
        dobrix = AddSim(27, "Dobrix8");
        calib = std::make_unique<sim::SimCalibHardware>();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        g_nStartMode = 0;
        calib.reset();
        sims.clear();
        ResetTestWorld();
    }

    SimModule* AddSim(uint16_t station, const std::string& designation)
    {
        sim::SimCcpConfig c;
        c.station = station;
        c.designation = designation;
        c.autoClearFlags = false;
        c.followSerialWord = true;
        SimModule s;
        s.module = std::make_unique<sim::SimCcpModule>(c);
        s.memory = std::make_unique<sim::SimModuleMemory>(*s.module);
        s.memory->StoreImageCrcs();
        sims.push_back(std::move(s));
        return &sims.back();
    }

    // Starts the program (service mode unless told otherwise) on a copy of the configuration.
    // With `withModuleList` the program's own view, which takes the start mode from "/Intern".
    void StartProgram(bool serviceMode = true, bool withModuleList = false)
    {
        AppStartOptions options = Options();
        if (withModuleList) {
            // The view takes its start mode from these arguments, not from an earlier test's.
            CTAV_KonfigView::ParseCommandLineAgain();
            if (serviceMode)
                options.arguments << QStringLiteral("/Intern");
            options.createView = [](CTAV_KonfigApp& a) -> IKonfigView* { return new CTAV_KonfigView(a); };
        } else {
            options.createView = [this](CTAV_KonfigApp&) { return &view; };
        }
        Start(std::move(options));
        // FakeView has no list to take the start mode from the arguments.
        if (!withModuleList)
            g_nStartMode = serviceMode ? 1 : 0;
        QDir().mkpath(Path("cfg"));
        configPath = Path("cfg/service.vdr");
        QFile::remove(configPath);
        ASSERT_TRUE(QFile::copy(TestDataQ("/service/service.vdr"), configPath));
        ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(configPath));
        ASSERT_EQ(g_pConfiguration->GetModuleCount(), 3);
        prompts.Clear();
    }

    void Select(int module) { view.current = module; }
    void Script(std::function<void(QDialog&)> script) { dialogs.execScripts.push_back(std::move(script)); }
    void RunService() { CMainFrame::ExecuteModuleCommand(ID_TOOLS_SERVICE); }
    CModule& M(int i) { return *g_pConfiguration->GetModule(i); }
    std::vector<std::string> BoxTexts() const { return prompts.BoxTexts(); }
    static void SetText(QDialog& d, int id, const char* utf8)
    {
        auto* edit = Item<QLineEdit>(d, id);
        ASSERT_NE(edit, nullptr) << "no edit " << id;
        edit->setText(QString::fromUtf8(utf8));
    }
    static QString Text(QDialog& d, int id)
    {
        auto* edit = Item<QLineEdit>(d, id);
        return edit ? edit->text() : QStringLiteral("<no edit>");
    }

    platform::FakeClock clock{1000};
    platform::ScopedClock scopedClock{clock};
    std::deque<SimModule> sims;
    SimModule* quvena = nullptr;
    SimModule* dobrix = nullptr;
    std::unique_ptr<sim::SimCalibHardware> calib;
    FakeView view;
    QString configPath;
};

} // namespace servicetest
