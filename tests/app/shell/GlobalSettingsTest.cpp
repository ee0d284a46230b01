// The global settings dialog in the running shell: OK without edits keeps the
// file as it was; immediate choices take effect at once.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "ShellAppFixture.h"
#include "app/GlobalSettingsDlg.h"
#include "app/KonfigViewForm.h"
#include "bus/CanBackends.h"
#include "common/TestPaths.h"

namespace {

using shelltest::Click;
using shelltest::Item;

// Runs the global settings dialog and checks what it leaves in the saved file, the global settings
// and the flags of the CAN back-ends. File cases go through RoundTrip: write the input, open it,
// select a row, run the dialog with a script, save under another name and return the bytes for
// comparison. The remaining cases set globals first, queue the script, call OnGlobalSettings and
// then read the globals or the recorded boxes and program starts. The script has to be queued
// before that call. Back-end flags are shared by the whole process, so cases that change them put
// the old values back.
class GlobalSettingsDialog : public shelltest::ShellAppTest {
protected:
    // Opens `text` as a configuration file, selects `row` (the open selects
    // row 0), runs the dialog with `script`, saves.
    QByteArray RoundTrip(const QByteArray& text, std::function<void(QDialog&)> script, int row = 0)
    {
        const QString path = Path("cfg/input.vdr");
        WriteFile(path, text);
        EXPECT_TRUE(app->GetDocument()->OpenDocumentFile(path));
        // Set after the open, which would otherwise put the selection back to row 0; -1 stands for
        // no selection.
        view.current = row;
        Script(std::move(script));
        CGlobalSettingsDlg::OnGlobalSettings();
        // OK sets the flag even without an edit, so only the saved bytes can show that nothing
        // changed.
        EXPECT_TRUE(Modified()) << "OK marks the document modified";
        EXPECT_TRUE(app->GetDocument()->OnSaveDocument(Path("cfg/output.vdr")));
        return ReadFile(Path("cfg/output.vdr"));
    }
};

TEST_F(GlobalSettingsDialog, OkWithoutEditsKeepsTheFileByteForByte)
{
    StartWith("commands_golden.vdr", false);
    const QByteArray golden = ReadFile(TestDataQ("/shelldlg/commands_golden.vdr"));
    // The rate must come back as it was in the file: 83333 has to stay 83333 and not become a
    // neighbouring choice.
    for (const QByteArray& rate : {QByteArray("500000"), QByteArray("83333"), QByteArray("100000")}) {
        QByteArray input = golden;
        // Works only while the golden file holds exactly this text, since replace leaves the array
        // as it is when nothing matches.
        input.replace("CAN_BUS_BAUDRATE = 500000", "CAN_BUS_BAUDRATE = " + rate);
        EXPECT_EQ(RoundTrip(input, [](QDialog& d) { Click(d, 1); }), input) << rate.constData();
    }
}

// The golden file with each module's byte order and send mode set in turn
// (modules in file order: serials 12, 13, 14, 77, 40, 50).
QByteArray WithHeaders(QByteArray text, const std::vector<std::pair<int, int>>& orderAndMode)
{
    // Both lines are searched as one piece, with the CRLF ends of the file, so order and mode of
    // one module are replaced together.
    const QByteArray plain = "BYTEORDER = 1\r\nSENDMOD = 1\r\n";
    qsizetype at = 0;
    for (const auto& [order, mode] : orderAndMode) {
        at = text.indexOf(plain, at);
        // Fails when the text has fewer plain headers than there are pairs.
        EXPECT_GE(at, 0);
        const QByteArray own =
            "BYTEORDER = " + QByteArray::number(order) + "\r\nSENDMOD = " + QByteArray::number(mode) + "\r\n";
        text.replace(at, plain.size(), own);
        // The search goes on behind the new header. Without this step a pair {1, 1} would be found
        // again, and the next pair, say {2, 3}, would land on the same module.
        at += own.size();
    }
    return text;
}

// Pairs of byte order (1 Intel, 2 Motorola) and send mode (1 free, 2 master, 3 slave). Serials 14
// and 50 are both masters, a mixture that choosing "syn&Master" would not produce, so it shows
// whether OK leaves the modes alone.
const std::vector<std::pair<int, int>> kMixedHeaders{{1, 1}, {2, 3}, {2, 2}, {1, 3}, {2, 1}, {1, 2}};

TEST_F(GlobalSettingsDialog, OkWithoutEditsKeepsEveryModulesFormatAndSendMode)
{
    StartWith("commands_golden.vdr", false);
    const QByteArray input = WithHeaders(ReadFile(TestDataQ("/shelldlg/commands_golden.vdr")), kMixedHeaders);
    // Selected: serial 13 (Motorola, sync slave), serial 12 (Intel, free), none ("free", "Intel").
    for (int row : {1, 0, -1}) {
        // Shown per row + 1: none, serial 12, serial 13.
        const char* shown[][2] = {{"free", "Intel"}, {"free", "Intel"}, {"syn&Slave", "Motorola"}};
        // The dialog shows the values of one row only. If OK wrote them to all modules, row 1
        // would turn every header into {2, 3} and the comparison would fail.
        EXPECT_EQ(RoundTrip(
                      input,
                      [&](QDialog& d) {
                          EXPECT_EQ(Item<QComboBox>(d, 1003)->currentText(), QString::fromLatin1(shown[row + 1][0]));
                          EXPECT_EQ(Item<QComboBox>(d, 1002)->currentText(), QString::fromLatin1(shown[row + 1][1]));
                          Click(d, 1);
                      },
                      row),
                  input)
            << "selected row " << row;
    }
}

// One choice in the two lists, and the headers the six modules must have afterwards, in file
// order.
struct HeaderChoice {
    int formatIndex; // -1: left as shown
    // -1 leaves this list as shown, too.
    int sendIndex;
    std::vector<std::pair<int, int>> expected;
};

class HeaderChoices : public GlobalSettingsDialog, public ::testing::WithParamInterface<HeaderChoice> {};

TEST_P(HeaderChoices, AChangedListGoesToEveryModuleAndOnlyThatField)
{
    const HeaderChoice& c = GetParam();
    StartWith("commands_golden.vdr", false);
    const QByteArray golden = ReadFile(TestDataQ("/shelldlg/commands_golden.vdr"));
    // Row 1, serial 13: "Motorola", "syn&Slave".
    const QByteArray output = RoundTrip(
        WithHeaders(golden, kMixedHeaders),
        [&](QDialog& d) {
            // The list is not touched for -1, because setCurrentIndex(-1) would clear the
            // selection instead of keeping it.
            if (c.formatIndex >= 0)
                Item<QComboBox>(d, 1002)->setCurrentIndex(c.formatIndex);
            if (c.sendIndex >= 0)
                Item<QComboBox>(d, 1003)->setCurrentIndex(c.sendIndex);
            Click(d, 1);
        },
        1);
    // The whole file is compared, so a change outside the headers fails as well.
    EXPECT_EQ(output, WithHeaders(golden, c.expected));
}

// Serial 13 starts as {2, 3}: the first case makes it {1, 3}, the second {2, 1}. In the third,
// serials 14 and 50 lose their master mode 2 for 3, while serial 12 goes from 1 to 2.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderChoices,
                         ::testing::Values(
                             // Intel for all, send modes kept.
                             HeaderChoice{0, -1, {{1, 1}, {1, 3}, {1, 2}, {1, 3}, {1, 1}, {1, 2}}},
                             // "free" for all, formats kept.
                             HeaderChoice{-1, 0, {{1, 1}, {2, 1}, {2, 1}, {1, 1}, {2, 1}, {1, 1}}},
                             // "syn&Master": the smallest serial (12) is the master, all others slaves.
                             HeaderChoice{-1, 1, {{1, 2}, {2, 3}, {2, 3}, {1, 3}, {2, 3}, {1, 3}}}));

TEST_F(GlobalSettingsDialog, ImmediateChoicesStayAfterCancelAndTheGpsLayoutsExcludeEachOther)
{
    StartWith("commands.vdr", false);
    Script([](QDialog& d) {
        Click(d, 1054);
        // Choosing the second layout must take the check off the first.
        Click(d, 1053);
        EXPECT_FALSE(Item<QCheckBox>(d, 1054)->isChecked());
        Click(d, 1081);
        Click(d, 1384);
        // Cancel: the values below hold only because each click wrote its setting at once.
        Click(d, 2);
    });
    CGlobalSettingsDlg::OnGlobalSettings();
    EXPECT_EQ(g_GlobalSettings.zebGpsDbc, 1);
    EXPECT_EQ(g_bIdentifierHex, 1);
    EXPECT_EQ(g_GlobalSettings.dbcFormat, 2);
    // Immediate choices do not mark the document, unlike OK.
    EXPECT_FALSE(Modified());
    EXPECT_EQ(app->GetMainFrame()->StatusText(), QStringLiteral("New Text in StatusBar"));
}

// The interface radios are enabled by what the back-ends report ready and show
// the active one; a click makes its interface the active one (Vector: XL when
// its library is ready, else Vector CAN) and sets ACTIVE_CAN_HARDWARE.
TEST_F(GlobalSettingsDialog, InterfaceRadiosFollowTheBackendsFlags)
{
    StartWith("commands.vdr", false);
    // Pointers let one loop save and clear the flags and another restore them by the same index.
    uint8_t* const flags[] = {&g_UseKvaser,   &g_UsePeak,   &g_UseVectorCan,   &g_UseVectorXl,  &g_UseSofting,
                              &g_KvaserReady, &g_PeakReady, &g_VectorCanReady, &g_VectorXlReady};
    std::vector<uint8_t> saved;
    for (uint8_t* f : flags) {
        saved.push_back(*f);
        *f = 0;
    }
    // Two Vector libraries and Kvaser are ready, so the Vector radio has a choice to make.
    g_KvaserReady = g_VectorCanReady = g_VectorXlReady = 1;
    g_UseKvaser = 1;
    // Reads the flags anew at each call, in the order Kvaser, Peak, Vector CAN, Vector XL,
    // Softing.
    auto active = [] { return std::vector<int>{g_UseKvaser, g_UsePeak, g_UseVectorCan, g_UseVectorXl, g_UseSofting}; };
    Script([&](QDialog& d) {
        EXPECT_FALSE(Item<QRadioButton>(d, 1038)->isEnabled()); // PeakCAN
        EXPECT_TRUE(Item<QRadioButton>(d, 1036)->isEnabled());  // VectorCAN
        EXPECT_FALSE(Item<QRadioButton>(d, 1037)->isEnabled()); // Softing
        EXPECT_TRUE(Item<QRadioButton>(d, 1039)->isEnabled());  // Kvaser
        EXPECT_TRUE(Item<QRadioButton>(d, 1039)->isChecked());
        // The number already follows the active interface when the dialog opens, before any click.
        EXPECT_EQ(g_GlobalSettings.activeCanHardware, 4);
        Click(d, 1036);
        // With both Vector libraries ready, XL is taken and Vector CAN stays 0.
        EXPECT_EQ(active(), (std::vector<int>{0, 0, 0, 1, 0}));
        EXPECT_EQ(g_GlobalSettings.activeCanHardware, 1);
        g_VectorXlReady = 0;
        // The radio is already checked, but a further click decides again, now with XL gone, and
        // falls back to Vector CAN.
        Click(d, 1036);
        EXPECT_EQ(active(), (std::vector<int>{0, 0, 1, 0, 0}));
        Click(d, 1039);
        EXPECT_EQ(active(), (std::vector<int>{1, 0, 0, 0, 0}));
        EXPECT_EQ(g_GlobalSettings.activeCanHardware, 4);
        // No interface is active after this, and the setting gets a number of its own, 6, instead
        // of 0.
        Click(d, 1232); // no hardware
        EXPECT_EQ(active(), (std::vector<int>{0, 0, 0, 0, 0}));
        EXPECT_EQ(g_GlobalSettings.activeCanHardware, 6);
        Click(d, 2);
    });
    CGlobalSettingsDlg::OnGlobalSettings();
    for (size_t i = 0; i < std::size(flags); ++i)
        *flags[i] = saved[i];
}

TEST_F(GlobalSettingsDialog, MissingDriverToolIsNamedInGerman)
{
    StartWith("commands.vdr", false);
    // Makes the start of the program fail; the attempt is still recorded in dialogs.starts.
    dialogs.startSucceeds = false;
    // A Vector XL driver is present, its configuration tool is not.
    const uint8_t ready = g_VectorXlReady, used = g_UseVectorXl;
    g_VectorXlReady = 1;
    g_UseVectorXl = 1;
    Script([](QDialog& d) { Click(d, 1022); });
    CGlobalSettingsDlg::OnGlobalSettings();
    // Restored before the assertions, since a failing ASSERT leaves the function at once.
    g_VectorXlReady = ready;
    g_UseVectorXl = used;
    ASSERT_EQ(dialogs.starts.size(), 1u);
    EXPECT_EQ(dialogs.starts[0].program, QStringLiteral("vcanconf"));
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\"vcanconf\" wurde nicht gefunden"), std::string::npos) << boxes[0].text;
}

// "Hardware Konfiguration" acts on the first that holds: an active Vector,
// Softing or Kvaser interface, then a Vector channel and then a Kvaser
// channel that could not be opened at start.
struct HardwareToolCase {
    const char* label;
    // Each is 0 or 1. The first three set the use and the ready flag of their interface together,
    // the last two mark a channel that could not be opened.
    uint8_t vectorXl, softing, kvaser, vectorMissing, kvaserMissing;
    const char* expected; // "vcanconf", "Softing", "Kvaser" or "" (nothing)
};

class HardwareTool : public GlobalSettingsDialog, public ::testing::WithParamInterface<HardwareToolCase> {};

TEST_P(HardwareTool, FirstThatHoldsDecides)
{
    const HardwareToolCase& c = GetParam();
    StartWith("commands.vdr", false);
    uint8_t* const flags[] = {&g_UseKvaser,  &g_UsePeak,        &g_UseVectorCan,         &g_UseVectorXl,
                              &g_UseSofting, &g_KvaserReady,    &g_SoftingReady,         &g_VectorXlReady,
                              &g_PeakReady,  &g_VectorCanReady, &g_VectorChannelMissing, &g_KvaserChannelMissing};
    std::vector<uint8_t> saved;
    // All are cleared first, so that neither the machine nor an earlier case can decide which tool
    // is chosen.
    for (uint8_t* f : flags) {
        saved.push_back(*f);
        *f = 0;
    }
    g_UseVectorXl = g_VectorXlReady = c.vectorXl;
    g_UseSofting = g_SoftingReady = c.softing;
    g_UseKvaser = g_KvaserReady = c.kvaser;
    g_VectorChannelMissing = c.vectorMissing;
    g_KvaserChannelMissing = c.kvaserMissing;
    // The channel dialog sets the channel of its own interface when it opens.
    g_GlobalSettings.softingChannel = g_GlobalSettings.kvaserChannel = 7;
    Script([](QDialog& d) { Click(d, 1022); });
    CGlobalSettingsDlg::OnGlobalSettings();
    for (size_t i = 0; i < std::size(flags); ++i)
        *flags[i] = saved[i];
    // Collects all that happened in one string: a program start together with a channel dialog
    // would give "vcanconfKvaser" and match no expected text.
    std::string did;
    if (!dialogs.starts.empty())
        did += dialogs.starts[0].program.toStdString();
    // 7 is only a marker. It survives when the channel dialog of this interface did not open.
    if (g_GlobalSettings.softingChannel != 7)
        did += "Softing";
    if (g_GlobalSettings.kvaserChannel != 7)
        did += "Kvaser";
    EXPECT_EQ(did, c.expected) << c.label;
    // The string above looks at the first start only, so a second one is caught here.
    EXPECT_LE(dialogs.starts.size(), 1u);
}

// In the second case Softing is active while both channels are missing, and Softing wins. In the
// fourth no interface is active, so the missing Vector channel goes before the missing Kvaser
// channel.
INSTANTIATE_TEST_SUITE_P(
    Cases, HardwareTool,
    ::testing::Values(HardwareToolCase{"Kvaser before the Vector channel", 0, 0, 1, 1, 0, "Kvaser"},
                      HardwareToolCase{"Softing before the Vector channel", 0, 1, 0, 1, 1, "Softing"},
                      HardwareToolCase{"Vector before the Kvaser channel", 1, 0, 0, 0, 1, "vcanconf"},
                      HardwareToolCase{"Vector channel before Kvaser channel", 0, 0, 0, 1, 1, "vcanconf"},
                      HardwareToolCase{"Kvaser channel alone", 0, 0, 0, 0, 1, "Kvaser"},
                      HardwareToolCase{"nothing", 0, 0, 0, 0, 0, ""}));

// Texts typed into the two range fields, the settings before, and the settings expected after OK.
struct RangeCase {
    int startMode;
    const char* start;
    const char* end;
    // Differ from the typed values where input is refused, so that a kept old value can be told
    // from a taken one.
    int32_t oldStart, oldEnd;
    int32_t newStart, newEnd;
};

class SearchRange : public GlobalSettingsDialog, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SearchRange, IsTakenInRangeMadeDistinctAndOrdered)
{
    const RangeCase& c = GetParam();
    StartWith("commands.vdr", false);
    // Decides whether 0 is allowed as the start, so it is set before the dialog runs and put back
    // to 0 afterwards.
    g_nStartMode = c.startMode;
    g_GlobalSettings.searchModulStartId = c.oldStart;
    g_GlobalSettings.searchModulEndId = c.oldEnd;
    Script([&](QDialog& d) {
        Item<QLineEdit>(d, 1007)->setText(QString::fromLatin1(c.start));
        Item<QLineEdit>(d, 1006)->setText(QString::fromLatin1(c.end));
        Click(d, 1);
    });
    CGlobalSettingsDlg::OnGlobalSettings();
    g_nStartMode = 0;
    EXPECT_EQ(g_GlobalSettings.searchModulStartId, c.newStart);
    EXPECT_EQ(g_GlobalSettings.searchModulEndId, c.newEnd);
}

// Equal ends are parted: 5 and 5 give 5 and 6, but at the upper limit 65535 the start goes down to
// 65534 instead. 300 and 200 are swapped. A start of 0 is refused in mode 0, which keeps the old
// 7, and taken in mode 1. Each field is judged alone: 40 is taken beside a refused 0, while "abc"
// and 70000 both leave the old values.
INSTANTIATE_TEST_SUITE_P(Cases, SearchRange,
                         ::testing::Values(RangeCase{0, "5", "5", 1, 30, 5, 6},
                                           RangeCase{0, "65535", "65535", 1, 65535, 65534, 65535},
                                           RangeCase{0, "300", "200", 1, 30, 200, 300},
                                           RangeCase{0, "0", "40", 7, 30, 7, 40}, RangeCase{1, "0", "40", 7, 30, 0, 40},
                                           RangeCase{0, "abc", "70000", 7, 30, 7, 30}));

} // namespace
