// The global settings dialog in the running shell: OK without edits keeps the
// file as it was; immediate choices take effect at once.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "ShellAppFixture.h"
#include "app/GlobalSettingsDlg.h"
#include "app/KonfigViewForm.h"
#include "bus/CanBackends.h"

namespace {

using shelltest::Click;
using shelltest::Item;

class GlobalSettings : public shelltest::ShellAppTest {
protected:
    // Opens `text` as a configuration file, runs the dialog with `script`, saves.
    QByteArray RoundTrip(const QByteArray& text, std::function<void(QDialog&)> script)
    {
        const QString path = Path("cfg/input.vdr");
        WriteFile(path, text);
        EXPECT_TRUE(app->GetDocument()->OpenDocumentFile(path));
        // The script has to be set before the dialog is opened, since OnGlobalSettings comes back
        // only when the dialog is closed. The file is then saved under a second name, so the input
        // is not overwritten.
        Script(std::move(script));
        CGlobalSettingsDlg::OnGlobalSettings();
        EXPECT_TRUE(Modified()) << "OK marks the document modified";
        EXPECT_TRUE(app->GetDocument()->OnSaveDocument(Path("cfg/output.vdr")));
        return ReadFile(Path("cfg/output.vdr"));
    }
};

TEST_F(GlobalSettings, OkWithoutEditsKeepsTheFileByteForByte)
{
    StartWith("commands_golden.vdr", false);
    const QByteArray golden = ReadFile(QStringLiteral(MORVALINK_TEST_DATA "/shelldlg/commands_golden.vdr"));
    // 83333 is no whole number of thousands: a dialog that rounded the rate on its way through the
    // controls would write 83000 and break the comparison.
    for (const QByteArray& rate : {QByteArray("500000"), QByteArray("83333"), QByteArray("100000")}) {
        QByteArray input = golden;
        input.replace("CAN_BUS_BAUDRATE = 500000", "CAN_BUS_BAUDRATE = " + rate);
        EXPECT_EQ(RoundTrip(input, [](QDialog& d) { Click(d, 1); }), input) << rate.constData();
    }
}

TEST_F(GlobalSettings, ImmediateChoicesStayAfterCancelAndTheGpsLayoutsExcludeEachOther)
{
    StartWith("commands.vdr", false);
    Script([](QDialog& d) {
        // The second click must take the check mark from the first control, so only the later
        // choice is left when the dialog closes.
        Click(d, 1054);
        Click(d, 1053);
        EXPECT_FALSE(Item<QCheckBox>(d, 1054)->isChecked());
        Click(d, 1081);
        Click(d, 1384);
        // Left by Cancel, yet the values checked below are the newly chosen ones: these controls
        // write to the globals when clicked. The document still counts as unmodified.
        Click(d, 2);
    });
    CGlobalSettingsDlg::OnGlobalSettings();
    EXPECT_EQ(g_GlobalSettings.zebGpsDbc, 1);
    EXPECT_EQ(g_bIdentifierHex, 1);
    EXPECT_EQ(g_GlobalSettings.dbcFormat, 2);
    EXPECT_FALSE(Modified());
    EXPECT_EQ(app->GetMainFrame()->StatusText(), QStringLiteral("New Text in StatusBar"));
}

TEST_F(GlobalSettings, MissingDriverToolIsNamedInGerman)
{
    StartWith("commands.vdr", false);
    // Starting a program now fails, but the attempt is still recorded in `dialogs.starts`, where
    // its name is checked.
    dialogs.startSucceeds = false;
    // A Vector XL driver is present, its configuration tool is not.
    const uint8_t ready = g_VectorXlReady, used = g_UseVectorXl;
    g_VectorXlReady = 1;
    g_UseVectorXl = 1;
    Script([](QDialog& d) { Click(d, 1022); });
    CGlobalSettingsDlg::OnGlobalSettings();
    // The driver flags are globals shared with other tests. They are put back before the first
    // ASSERT, which could leave the test early.
    g_VectorXlReady = ready;
    g_UseVectorXl = used;
    ASSERT_EQ(dialogs.starts.size(), 1u);
    EXPECT_EQ(dialogs.starts[0].program, QStringLiteral("vcanconf"));
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\"vcanconf\" wurde nicht gefunden"), std::string::npos) << boxes[0].text;
}

// One row: the start mode, the texts typed for start and end, the range before the dialog and the
// range expected after OK.
struct RangeCase {
    int startMode;
    const char* start;
    const char* end;
    int32_t oldStart, oldEnd;
    int32_t newStart, newEnd;
};

class SearchRange : public GlobalSettings, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SearchRange, IsTakenInRangeMadeDistinctAndOrdered)
{
    const RangeCase& c = GetParam();
    StartWith("commands.vdr", false);
    g_nStartMode = c.startMode;
    g_GlobalSettings.searchModulStartId = c.oldStart;
    g_GlobalSettings.searchModulEndId = c.oldEnd;
    Script([&](QDialog& d) {
        Item<QLineEdit>(d, 1007)->setText(QString::fromLatin1(c.start));
        Item<QLineEdit>(d, 1006)->setText(QString::fromLatin1(c.end));
        Click(d, 1);
    });
    CGlobalSettingsDlg::OnGlobalSettings();
    // Set back to 0 right after the dialog, so the mode of this row does not reach later tests.
    g_nStartMode = 0;
    EXPECT_EQ(g_GlobalSettings.searchModulStartId, c.newStart);
    EXPECT_EQ(g_GlobalSettings.searchModulEndId, c.newEnd);
}

// Equal ends are pulled apart: 5 and 5 become 5 and 6, but at the upper limit 65535 the start
// gives way and becomes 65534. 300 and 200 are swapped. A value that is not accepted keeps the old
// one, each end for itself: 0 and 40 over 7 to 30 give 7 and 40 in mode 0, while mode 1 accepts
// the 0. "abc" is no number and 70000 is too large, so 7 and 30 stay.
INSTANTIATE_TEST_SUITE_P(Cases, SearchRange,
                         ::testing::Values(RangeCase{0, "5", "5", 1, 30, 5, 6},
                                           RangeCase{0, "65535", "65535", 1, 65535, 65534, 65535},
                                           RangeCase{0, "300", "200", 1, 30, 200, 300},
                                           RangeCase{0, "0", "40", 7, 30, 7, 40}, RangeCase{1, "0", "40", 7, 30, 0, 40},
                                           RangeCase{0, "abc", "70000", 7, 30, 7, 30}));

} // namespace
