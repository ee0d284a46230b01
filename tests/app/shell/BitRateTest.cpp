// Bit-rate changes of the bus and of one module on simulated modules, behind
// the PEAK stand-in, whose bit-rate setter refuses every rate.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include "ShellDlgSupport.h"
#include "app/AppTestSupport.h"
#include "app/GlobalSettingsDlg.h"
#include "app/ModuleBaudRateDlg.h"
#include "app/ServicePassword.h"
#include "bus/modulebus/ModuleBusFixture.h"
#include "common/RecordingPrompts.h"

namespace {

using shelltest::Click;
using shelltest::Item;

class BitRate : public ModuleBusFixture {
protected:
    void SetUp() override
    {
        ModuleBusFixture::SetUp();
        ASSERT_TRUE(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        SetAppDialogs(&dialogs);
        ASSERT_TRUE(SetServicePassword(QStringLiteral("Geheim")));
        for (uint16_t station : {21, 22}) {
            AddSim(station, "Quvena8");
            const int i = AddRecord(station, "Quvena8");
            Record(i).Header().SetVersion(1203);
            Record(i).SetFoundOnBus(1);
            Record(i).SetModuleCanBaudrate(500000);
        }
        ASSERT_TRUE(Record(0).SupportsCanBaudrateChange());
        g_GlobalSettings.canBusBaudrate = 500000;
        prompts.Clear();
    }
    void TearDown() override
    {
        SetAppDialogs(nullptr);
        ModuleBusFixture::TearDown();
    }
    void TypePassword(const char* typed, bool cancel = false)
    {
        dialogs.execScripts.push_back([=](QDialog& d) {
            Item<QLineEdit>(d, 1154)->setText(QString::fromUtf8(typed));
            Click(d, cancel ? 2 : 1);
        });
    }
    // Command records of command 160 a module received, as "word/long".
    std::vector<std::string> RateCommands(int sim)
    {
        std::vector<std::string> out;
        for (const sim::SimCommand& c : sims[static_cast<size_t>(sim)].memory->Commands())
            if (c.command == 160)
                out.push_back(std::to_string(c.parameterWord) + "/" + QString::number(c.parameter, 16).toStdString());
        return out;
    }

    QTemporaryDir m_settings;
    FakeAppDialogs dialogs;
};

TEST_F(BitRate, ModuleRateIsSentAsCodeAndComplementAfterThePassword)
{
    TypePassword("Geheim");
    dialogs.execScripts.push_back([](QDialog& d) {
        auto* combo = Item<QComboBox>(d, 1104);
        EXPECT_EQ(combo->currentText(), QStringLiteral("500 Kb/s"));
        combo->setCurrentIndex(combo->findText(QStringLiteral("250 Kb/s")));
        Click(d, 1327);
        Click(d, 1);
    });
    CModuleBaudRateDlg::RunFor(1, nullptr);
    EXPECT_EQ(RateCommands(1), std::vector<std::string>{"250/ff0500fa"});
    EXPECT_TRUE(RateCommands(0).empty());
    EXPECT_EQ(Record(1).GetModuleCanBaudrate(), 250000);
    EXPECT_EQ(shell.modifiedMarks, 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{AppString(61382)});
}

// After the success box Return closes the dialog: the command is not sent twice.
TEST_F(BitRate, ReturnAfterAChangeClosesTheDialog)
{
    TypePassword("Geheim");
    dialogs.execScripts.push_back([](QDialog& d) {
        d.activateWindow();
        auto* combo = Item<QComboBox>(d, 1104);
        combo->setCurrentIndex(combo->findText(QStringLiteral("250 Kb/s")));
        Item<QWidget>(d, 1327)->setFocus(Qt::MouseFocusReason); // as the mouse's press does
        Click(d, 1327);
        QWidget* focus = d.focusWidget() != nullptr ? d.focusWidget() : &d;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    CModuleBaudRateDlg::RunFor(0, nullptr);
    EXPECT_EQ(RateCommands(0), std::vector<std::string>{"250/ff0500fa"});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{AppString(61382)});
}

TEST_F(BitRate, CancelledOrWrongPasswordSendsNothing)
{
    TypePassword("", true);
    CModuleBaudRateDlg::RunFor(0, nullptr);
    TypePassword("geheim");
    CModuleBaudRateDlg::RunFor(0, nullptr);
    EXPECT_EQ(dialogs.execTitles.size(), 2) << "the rate dialog never opened";
    EXPECT_TRUE(RateCommands(0).empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Passwort falsch"});
}

TEST_F(BitRate, StoredRateWithoutEntryPreselectsNothingAndApplyAsksForARate)
{
    Record(0).SetModuleCanBaudrate(83333);
    CModuleBaudRateDlg dlg(0);
    dlg.show();
    EXPECT_EQ(dlg.RateCombo()->currentIndex(), -1);
    dlg.OnApply();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{AppString(61380)});
    EXPECT_TRUE(RateCommands(0).empty());
}

TEST_F(BitRate, BusChangeRefusedByThePcPutsTheModulesBack)
{
    dialogs.execScripts.push_back([](QDialog& d) {
        auto* combo = Item<QComboBox>(d, 1104);
        combo->setCurrentIndex(3);
        emit combo->activated(3); // as the user's choice
        EXPECT_EQ(combo->currentIndex(), 3);
        Click(d, 1);
    });
    TypePassword("Geheim");
    CGlobalSettingsDlg dlg("", "", "");
    AppDialogs().Exec(dlg);
    for (int s : {0, 1}) {
        EXPECT_EQ(RateCommands(s), (std::vector<std::string>{"250/ff0500fa", "500/fe0b01f4"})) << s;
        EXPECT_EQ(Record(s).GetModuleCanBaudrate(), 500000);
    }
    EXPECT_EQ(g_GlobalSettings.canBusBaudrate, 500000);
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("nicht \xFC"
                            "bernommen"),
              std::string::npos);
    EXPECT_NE(boxes[0], AppString(61386));
}

TEST_F(BitRate, WrongPasswordRestoresTheChoiceAndOkSendsNothing)
{
    dialogs.execScripts.push_back([](QDialog& d) {
        auto* combo = Item<QComboBox>(d, 1104);
        combo->setCurrentIndex(2);
        emit combo->activated(2);
        EXPECT_EQ(combo->currentIndex(), 4);
        Click(d, 1);
    });
    TypePassword("Falsch");
    CGlobalSettingsDlg dlg("", "", "");
    AppDialogs().Exec(dlg);
    EXPECT_TRUE(RateCommands(0).empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Passwort falsch"});
}

struct ComCase {
    const char* text;
    int result;
    bool message;
};

class ComPort : public ::testing::TestWithParam<ComCase> {};

TEST_P(ComPort, NameGivesItsNumberOrAMessage)
{
    platform::RecordingPrompts prompts;
    prompts.ScriptAnswer(platform::IDOK);
    EXPECT_EQ(ParseComPortNumber(GetParam().text), GetParam().result);
    EXPECT_EQ(prompts.Boxes().size(), GetParam().message ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, ComPort,
                         ::testing::Values(ComCase{"COM3", 3, false}, ComCase{"COM 7", 7, false},
                                           ComCase{"Port3", -1, true}, ComCase{"COMX", -1, true},
                                           ComCase{"COM-3", -1, true}, ComCase{"COM4294967296", -2, true},
                                           ComCase{"COM999", 999, true}));

} // namespace
