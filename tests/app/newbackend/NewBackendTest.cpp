// A fifth CAN back-end added as one line of the table, its stand-in taken
// through MORVALINK_CAN, is chosen, named in the status bar, offered in
// "Globale Einstellungen" and makes the bus buttons usable, with no other
// file of the program changed.
#include <cstdlib>
#include <optional>
#include <string>

#include <QPushButton>
#include <QRadioButton>

#include "ExtraBackend.h"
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
        if (const char* before = std::getenv("MORVALINK_CAN"))
            m_environment = before;
        g_FrobDriver = FrobDriver{};
        UseCanEnvironment("frob");
    }
    void TearDown() override
    {
        AppTest::TearDown();
        if (m_environment)
            setenv("MORVALINK_CAN", m_environment->c_str(), 1);
        else
            unsetenv("MORVALINK_CAN");
        ResetTestWorld();
        g_FrobDriver = FrobDriver{};
    }
    // The stand-ins as a program run with this MORVALINK_CAN finds them.
    static void UseCanEnvironment(const char* value)
    {
        setenv("MORVALINK_CAN", value, 1);
        candrv::ResetStandIns();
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

private:
    std::optional<std::string> m_environment;
};

TEST_F(NewBackend, IsChosenNamedAndMakesTheBusButtonsUsable)
{
    ASSERT_TRUE(g_FrobStandInRegistered);
    ASSERT_TRUE(g_FrobBackendRegistered);
    StartView();
    // The only ready back-end: the fall-back takes it, nothing warns (no set-up asked for another).
    EXPECT_EQ(g_UseFrob, 1);
    EXPECT_EQ(g_CanHardwarePresent, 1);
    EXPECT_TRUE(prompts.Boxes().empty());
    app->OnIdle();
    EXPECT_EQ(app->GetMainFrame()->StatusText(), QStringLiteral("Hardware: FrobCAN"));

    QDir().mkpath(Path("cfg"));
    ASSERT_TRUE(QFile::copy(TestDataQ("/sparse_fixture.vdr"), Path("cfg/demo.vdr")));
    ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(Path("cfg/demo.vdr")));
    // The set-up wants Vector hardware (ACTIVE_CAN_HARDWARE = 1): the new back-end stands in, and says so.
    EXPECT_EQ(g_UseFrob, 1);
    EXPECT_EQ(g_GlobalSettings.activeCanHardware, kFrobValue);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(
        prompts.Boxes()[0].text,
        "ACHTUNG: Die gew\xE4hlte CAN-Hardware \"VectorCAN\" ist nicht vorhanden, es wird \"FrobCAN\" verwendet.");
    app->OnIdle();
    EXPECT_EQ(app->GetMainFrame()->StatusText(), QStringLiteral("Hardware: FrobCAN"));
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
        // Its radio follows them, after those of the program's own further back-ends.
        QRadioButton* frob = nullptr;
        for (int id = CGlobalSettingsDlg::IDC_GLOBAL_FURTHER_INTERFACE; id < 1248 && !frob; ++id)
            if (auto* radio = Item<QRadioButton>(d, id); radio && radio->text() == QStringLiteral("FrobCAN"))
                frob = radio;
        ASSERT_NE(frob, nullptr);
        EXPECT_TRUE(frob->isEnabled());
        EXPECT_TRUE(frob->isChecked());
        EXPECT_EQ(g_GlobalSettings.activeCanHardware, kFrobValue);

        Click(d, 1232); // no hardware
        EXPECT_EQ(g_UseFrob, 0);
        EXPECT_FALSE(frob->isChecked());
        frob->click();
        EXPECT_EQ(g_UseFrob, 1);
        EXPECT_TRUE(frob->isChecked());
        EXPECT_FALSE(Item<QRadioButton>(d, 1232)->isChecked());
        EXPECT_EQ(g_GlobalSettings.activeCanHardware, kFrobValue);
        Click(d, 2);
    });
    CGlobalSettingsDlg::OnGlobalSettings();
    EXPECT_EQ(dialogs.execTitles.size(), 1);
}

// "Hardware Konfiguration" opens the settings of the chosen interface
// (Vector's driver tool, the channel choice of Softing and Kvaser). A new
// back-end has none of its own: the button is off while it is chosen, as for
// PEAK, never on and doing nothing when pressed.
TEST_F(NewBackend, HardwareConfigurationIsOffWhileItIsChosen)
{
    StartView();
    ASSERT_EQ(g_UseFrob, 1);
    prompts.Clear();
    g_KvaserReady = g_VectorCanReady = g_PeakReady = 1;
    g_VectorChannelMissing = 1; // would start the Vector tool if a press fell through
    dialogs.execScripts.push_back([](QDialog& d) {
        auto* button = Item<QPushButton>(d, CGlobalSettingsDlg::IDC_GLOBAL_HARDWARE_CONFIG);
        ASSERT_NE(button, nullptr);
        QRadioButton* frob = nullptr;
        for (int id = CGlobalSettingsDlg::IDC_GLOBAL_FURTHER_INTERFACE; id < 1248 && !frob; ++id)
            if (auto* radio = Item<QRadioButton>(d, id); radio && radio->text() == QStringLiteral("FrobCAN"))
                frob = radio;
        ASSERT_NE(frob, nullptr);
        EXPECT_FALSE(button->isEnabled()) << "at opening, FrobCAN chosen";
        button->click();
        // Each radio in turn, and whether the button may be pressed then.
        const std::pair<QRadioButton*, bool> steps[] = {
            {Item<QRadioButton>(d, 1039), true},  // KvaserCAN: channel choice
            {frob, false},                        //
            {Item<QRadioButton>(d, 1036), true},  // VectorCAN: driver tool
            {Item<QRadioButton>(d, 1038), false}, // PeakCAN: nothing of its own
            {frob, false},                        //
            {Item<QRadioButton>(d, 1232), false}, // no hardware
            {frob, false},
        };
        for (const auto& [radio, enabled] : steps) {
            ASSERT_NE(radio, nullptr);
            radio->click();
            EXPECT_TRUE(radio->isChecked()) << radio->text().toStdString();
            EXPECT_EQ(button->isEnabled(), enabled) << radio->text().toStdString();
        }
        button->click();
        Click(d, 2);
    });
    CGlobalSettingsDlg::OnGlobalSettings();
    g_VectorChannelMissing = 0;
    EXPECT_EQ(dialogs.execTitles.size(), 1) << "no channel dialog";
    EXPECT_TRUE(dialogs.starts.empty()) << "no driver tool";
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(NewBackend, WithoutItsDriverTheProgramWarnsAsBefore)
{
    UseCanEnvironment("none");
    StartView();
    EXPECT_EQ(g_UseFrob, 0);
    EXPECT_EQ(g_CanHardwarePresent, 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, "ACHTUNG: Keine CAN-Hardware vorhanden!");
    EXPECT_FALSE(view->Button(IDC_SEARCH)->isEnabled());
}

TEST_F(NewBackend, ASetUpThatAsksForItWithoutItsDriverNamesIt)
{
    UseCanEnvironment("peak");
    StartView();
    EXPECT_EQ(g_UsePeak, 1);
    prompts.Clear();
    QDir().mkpath(Path("cfg"));
    ASSERT_TRUE(QFile::copy(TestDataQ("/sparse_fixture.vdr"), Path("cfg/frob.vdr")));
    QFile::setPermissions(Path("cfg/frob.vdr"), QFile::ReadOwner | QFile::WriteOwner);
    QFile file(Path("cfg/frob.vdr"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.contains("ACTIVE_CAN_HARDWARE = 1"));
    text.replace("ACTIVE_CAN_HARDWARE = 1", "ACTIVE_CAN_HARDWARE = " + QByteArray::number(kFrobValue));
    WriteFile(Path("cfg/frob.vdr"), text);
    ASSERT_TRUE(app->GetDocument()->OpenDocumentFile(Path("cfg/frob.vdr")));
    EXPECT_EQ(g_UsePeak, 1);
    EXPECT_EQ(g_UseFrob, 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text,
              "ACHTUNG: Die gew\xE4hlte CAN-Hardware \"FrobCAN\" ist nicht vorhanden, es wird \"PeakCAN\" verwendet.");
    EXPECT_EQ(g_GlobalSettings.activeCanHardware, 3);
}

TEST(NewBackendTable, TakesNoRegistrationOnceRead)
{
    const size_t before = CanBackendTable().size();
    EXPECT_EQ(CanBackendTable().back(), &g_FrobBackend);
    static CFrobBackend late;
    EXPECT_FALSE(RegisterCanBackend(late));
    EXPECT_EQ(CanBackendTable().size(), before);
    // A stand-in word is taken once, and never one the variable could not hold.
    for (const char* word : {"frob", "peak", "all", "", "fr:ob", "fr+ob", "fr,ob", "fr=ob"})
        EXPECT_FALSE(candrv::RegisterStandIn(word)) << word;
    EXPECT_TRUE(candrv::ParseCanEnvironment("all").Driver("frob")->present);
    EXPECT_TRUE(candrv::ParseCanEnvironment("peak+frob").Driver("frob")->present);
    EXPECT_FALSE(candrv::ParseCanEnvironment("peak").Driver("frob")->present);
    EXPECT_NE(candrv::ParseCanEnvironment("frobx").error.find(", frob)"), std::string::npos);
}

} // namespace
