#pragma once
// The application started headless with a module list without widgets
// (FakeView), the simulated modules of a fixture on the virtual bus, and the
// shell's commands run as the menu runs them.
#include <QComboBox>
#include <QLineEdit>

#include "ShellDlgSupport.h"
#include "SimBus.h"
#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "candrv/StandIns.h"
#include "common/ProgramThreadClock.h"
#include "common/TestPaths.h"
#include "model/CanIdNumbering.h"
#include "platform/qt/QtText.h"

namespace shelltest {

class ShellAppTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        g_nIdSelectionMode = 1;
        g_nIdMode = 1;
        g_nIdStartValue = 100;
    }
    void TearDown() override
    {
        AppTest::TearDown();
        ResetTestWorld();
    }

    // Starts the program; with `simulated`, the fixture's modules answer on the bus.
    void StartWith(const char* fixture, bool simulated)
    {
        const QString source = TestDataQ("/shelldlg/") + QString::fromUtf8(fixture);
        if (simulated) {
            const std::string value = "vectorxl:sim=" + source.toStdString();
            candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
            ASSERT_EQ(setup.error, "");
            candrv::SetStandInSetup(setup);
            ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
        }
        AppStartOptions options = Options();
        options.createView = [this](CTAV_KonfigApp&) { return &view; };
        Start(std::move(options));
        QDir().mkpath(Path("cfg"));
        configPath = Path("cfg/") + QString::fromUtf8(fixture);
        ASSERT_TRUE(QFile::copy(source, configPath));
        ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(configPath));
        prompts.Clear();
    }

    void Run(int command) { CMainFrame::ExecuteModuleCommand(command); }
    void Script(std::function<void(QDialog&)> script) { dialogs.execScripts.push_back(std::move(script)); }
    int ModuleCount() const { return g_pConfiguration->GetModuleCount(); }
    CModule& M(int i) { return *g_pConfiguration->GetModule(i); }
    bool Modified() { return app->GetDocument()->IsModified(); }
    std::vector<std::string> BoxTexts() const { return prompts.BoxTexts(); }
    static void SetText(QDialog& d, int id, const char* utf8)
    {
        if (auto* edit = Item<QLineEdit>(d, id))
            edit->setText(QString::fromUtf8(utf8));
        else if (auto* combo = Item<QComboBox>(d, id))
            combo->setCurrentIndex(combo->findText(QString::fromUtf8(utf8), Qt::MatchExactly));
        else
            FAIL() << "no edit " << id;
    }

    // The bus work of the commands (each module command's pause after sending,
    // a silent module's time-out) passes in fake time.
    ProgramThreadClock clock;
    platform::ScopedClock scopedClock{clock};
    FakeView view;
    QString configPath;
};

} // namespace shelltest
