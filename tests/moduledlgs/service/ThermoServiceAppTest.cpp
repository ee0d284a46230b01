// In the running program on the sparse set-up's simulated bus, start
// mode 1: "Dobrix8" -> "Kanaleinstellungen" -> "Justierung" opens the thermo
// service dialog on that module, which reads the module's control data.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "app/SimulatedBusAppTest.h"
#include "common/PicturesForALook.h"
#include "common/TestPaths.h"
#include "moduledlgs/ThermoModuleDlg.h"
#include "moduledlgs/ThermoServiceDlg.h"
#include "modulegrids/ThermoCalPointGrid.h"

namespace {

// Runs two nested dialogs from queued scripts. SetUp starts the program and finds the simulated
// module of station 27; the test's first script queues the second before its click opens the inner
// dialog. What the scripts read goes into locals of the test, checked after the outer click
// returns.
constexpr int kStation = 27;

class ThermoServiceAppTest : public SimulatedBusAppTest {
protected:
    void SetUp() override
    {
        // Names AppTest directly, so a SetUp of SimulatedBusAppTest itself would not run here.
        AppTest::SetUp();
        StartOnSimulatedBus(TestDataQ("/sparse_fixture.vdr"), kStation);
        for (sim::SimThermoModule* t : sim::SimBus::Instance().ThermoModules())
            if (t->Module().Config().station == kStation)
                thermo = t;
        ASSERT_NE(thermo, nullptr);
        // Drops boxes raised during the start, so the last check counts the test's own.
        prompts.Clear();
    }

    sim::SimThermoModule* thermo = nullptr;
};

TEST_F(ThermoServiceAppTest, JustierungOfTheThermocoupleDialogOpensTheServiceDialog)
{
    g_nStartMode = 1;
    QString r0;
    // Stays -1 if the inner script never gets that far: an ASSERT in a script leaves only that
    // script, and the check for 8 then fails.
    int rows = -1;
    bool compatibility = false;
    dialogs.execScripts.push_back([&](QDialog& d) {
        ASSERT_NE(dynamic_cast<CThermoModuleDlg*>(&d), nullptr);
        auto* justierung = d.findChild<QPushButton*>(QStringLiteral("2011"));
        ASSERT_NE(justierung, nullptr);
        EXPECT_EQ(justierung->text(), QStringLiteral("Justierung"));
        dialogs.execScripts.push_back([&](QDialog& s) {
            auto* service = dynamic_cast<CThermoServiceDlg*>(&s);
            ASSERT_NE(service, nullptr);
            rows = service->Grid() ? service->Grid()->GetRowCount() : -1;
            // Ticked by hand instead of waiting for the timer; this tick loads the control data,
            // so R0 is read after it.
            service->Tick(CThermoService::kTimerOpening);
            r0 = s.findChild<QLineEdit*>(QStringLiteral("1017"))->text();
            compatibility = s.findChild<QCheckBox*>(QStringLiteral("1230"))->isChecked();
            EXPECT_TRUE(SaveGrab(s, QStringLiteral("service_in_program.png")));
        });
        justierung->click();
    });
    view->Button(IDC_CHANNEL_SETTINGS)->click();
    // The first title is compared with itself: this fixes the number of dialogs at two and the
    // second one's title.
    EXPECT_EQ(dialogs.execTitles, (QStringList{dialogs.execTitles.value(0),
                                               QStringLiteral("Thermo Service Dialog/Automatikjustierung Souriau")}));
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(r0, QStringLiteral("10000"));
    // Firmware 3 is an old one: 16 channels of control data, which the module holds.
    EXPECT_TRUE(compatibility);
    EXPECT_EQ(thermo->ControlChannels(), 16);
    EXPECT_EQ(g_pThermoCalPointGrid, nullptr);
    EXPECT_TRUE(prompts.Boxes().empty());
}

} // namespace
