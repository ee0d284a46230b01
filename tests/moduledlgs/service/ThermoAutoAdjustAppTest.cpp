// The adjustment dialog in the running program: the sparse set-up's thermocouple
// module, "Kanaleinstellungen", "Justierung" (start mode 1), then the service
// dialog's "Automatikjustierung neues Fenster".
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/AppGlobals.h"
#include "common/PicturesForALook.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/ThermoAutoAdjustDlg.h"
#include "moduledlgs/ThermoServiceDlg.h"

namespace {

// Clicks through three nested modal dialogs to the adjustment window. The scripts are queued
// before the first click, and each dialog that opens takes the next one; the click in a script
// opens the following dialog, so the calls nest and return together. The start mode is a global,
// so it is set for the walk and put back to 0 at the end.
constexpr int kDemoThermo = 27;
constexpr int kJustierung = 2011;
constexpr int kNewWindow = 1329;

class ThermoAdjustInProgram : public moduledlgs_test::ModuleDlgViewTest {
protected:
    void SetUp() override
    {
        ModuleDlgViewTest::SetUp();
        g_nStartMode = 1;
    }
    void TearDown() override
    {
        g_nStartMode = 0;
        ModuleDlgViewTest::TearDown();
    }
};

TEST_F(ThermoAdjustInProgram, DemoThermocoupleModuleReachesTheAdjustmentWindow)
{
    Select(kDemoThermo);
    // Stays false if the third dialog never opens; the checks inside its script would then not run
    // and could not fail.
    bool reached = false;
    dialogs.execScripts.push_back([](QDialog& d) {
        QPushButton* button = Button(d, kJustierung);
        ASSERT_NE(button, nullptr);
        button->click();
    });
    dialogs.execScripts.push_back([](QDialog& d) {
        QPushButton* button = Button(d, kNewWindow);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    });
    dialogs.execScripts.push_back([&](QDialog& d) {
        auto* adjust = dynamic_cast<CThermoAutoAdjustDlg*>(&d);
        ASSERT_NE(adjust, nullptr);
        reached = true;
        EXPECT_EQ(adjust->Engine().ChannelCount(), 8);
        EXPECT_EQ(d.findChild<QLabel*>(QString::number(IDC_AUTO_SERIAL))->text(), QStringLiteral("27"));
        // Read from the simulated module.
        EXPECT_EQ(d.findChild<QLineEdit*>(QString::number(IDC_AUTO_R0_READ))->text(), QStringLiteral("10000"));
        EXPECT_TRUE(SaveGrab(d, QStringLiteral("auto_adjust.png")));
    });
    view->Button(IDC_CHANNEL_SETTINGS)->click();
    EXPECT_TRUE(reached);
    // A script left in the queue means that a dialog on the way did not open.
    EXPECT_TRUE(dialogs.execScripts.empty());
}

} // namespace
