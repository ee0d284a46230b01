// A fifth CAN back-end added as one line of the table is chosen, named in
// the status bar, offered in "Globale Einstellungen" and makes the bus
// buttons usable, with no other file of the program changed.
#include <QPushButton>
#include <QRadioButton>

#include "app/AppTestSupport.h"
#include "app/GlobalSettingsDlg.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "app/shell/ShellDlgSupport.h"
#include "bus/CanBackends.h"
#include "common/TestPaths.h"
#include "common/TestWorld.h"

namespace {

using shelltest::Click;
using shelltest::Item;

class NewBackend : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        g_FrobDriver = FrobDriver{};
        g_FrobDriver.present = true;
    }
    void TearDown() override
    {
        AppTest::TearDown();
        ResetTestWorld();
        g_FrobDriver = FrobDriver{};
    }
    CTAV_KonfigView& StartView()
    {
        AppStartOptions options = Options();
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* {
            view = new CTAV_KonfigView(a);
            return view;
        };
        Start(std::move(options));
        return *view;
    }
    CTAV_KonfigView* view = nullptr;
};

TEST_F(NewBackend, IsChosenNamedAndMakesTheBusButtonsUsable)
{
    StartView();
    // The only ready back-end: the fall-back takes it, nothing warns.
    EXPECT_EQ(g_UseFrob, 1);
    EXPECT_EQ(g_CanHardwarePresent, 1);
    EXPECT_TRUE(prompts.Boxes().empty());
    app->OnIdle();
    EXPECT_EQ(app->GetMainFrame()->StatusText(), QStringLiteral("Hardware: FrobCAN"));

    QDir().mkpath(Path("cfg"));
    ASSERT_TRUE(QFile::copy(TestDataQ("/sparse_fixture.vdr"), Path("cfg/demo.vdr")));
    ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(Path("cfg/demo.vdr")));
    // The set-up wants Vector hardware (ACTIVE_CAN_HARDWARE = 1): the new back-end stands in.
    EXPECT_EQ(g_UseFrob, 1);
    EXPECT_FALSE(g_FrobDriver.sent.empty()) << "the modules were looked for on its bus";
    for (int id : {IDC_SEARCH, IDC_READ, IDC_READ_ALL, IDC_WRITE, IDC_WRITE_ALL, IDC_UPDATE_MODULES})
        EXPECT_TRUE(view->Button(id)->isEnabled()) << id;
}

TEST_F(NewBackend, IsOfferedInTheSettingsDialogAfterTheFourRadios)
{
    StartView();
    dialogs.execScripts.push_back([](QDialog& d) {
        // The radios the dialog always had keep their ids and texts.
        const std::pair<int, const char*> known[] = {
            {1039, "KvaserCAN"}, {1036, "VectorCAN"}, {1037, "SoftingCANCard2"}, {1038, "PeakCAN"}};
        for (const auto& [id, text] : known) {
            ASSERT_NE(Item<QRadioButton>(d, id), nullptr) << id;
            EXPECT_EQ(Item<QRadioButton>(d, id)->text(), QString::fromLatin1(text));
            EXPECT_FALSE(Item<QRadioButton>(d, id)->isChecked()) << id;
        }
        auto* frob = Item<QRadioButton>(d, CGlobalSettingsDlg::IDC_GLOBAL_FURTHER_INTERFACE);
        ASSERT_NE(frob, nullptr);
        EXPECT_EQ(frob->text(), QStringLiteral("FrobCAN"));
        EXPECT_TRUE(frob->isEnabled());
        EXPECT_TRUE(frob->isChecked());
        EXPECT_EQ(g_GlobalSettings.activeCanHardware, 5);
        EXPECT_TRUE(Item<QPushButton>(d, CGlobalSettingsDlg::IDC_GLOBAL_HARDWARE_CONFIG)->isEnabled());

        Click(d, 1232); // no hardware
        EXPECT_EQ(g_UseFrob, 0);
        EXPECT_FALSE(frob->isChecked());
        frob->click();
        EXPECT_EQ(g_UseFrob, 1);
        EXPECT_TRUE(frob->isChecked());
        EXPECT_FALSE(Item<QRadioButton>(d, 1232)->isChecked());
        EXPECT_EQ(g_GlobalSettings.activeCanHardware, 5);
        Click(d, 2);
    });
    CGlobalSettingsDlg::OnGlobalSettings();
    EXPECT_EQ(dialogs.execTitles.size(), 1);
}

TEST_F(NewBackend, WithoutItsDriverTheProgramWarnsAsBefore)
{
    g_FrobDriver.present = false;
    StartView();
    EXPECT_EQ(g_UseFrob, 0);
    EXPECT_EQ(g_CanHardwarePresent, 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "ACHTUNG: Keine CAN-Hardware vorhanden!");
    EXPECT_FALSE(view->Button(IDC_SEARCH)->isEnabled());
}

} // namespace
