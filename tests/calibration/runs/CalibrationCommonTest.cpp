// Shared calibration pieces against the simulated bench in fake time: dates
// and report names on a fixed wall clock, the line ends of the runs' files,
// the module handle, serial-number changes, the bounded write-flag wait, the
// calibration module's switches, and the start dialog's checks.
#include <QCheckBox>
#include <QLineEdit>
#include <cmath>
#include <filesystem>
#include <limits>

#include "CalibrationFixture.h"
#include "common/RecordingPrompts.h"
#include "moduledlgs/CalibrationStartDlg.h"
#include "platform/qt/QtText.h"

namespace {

struct DateCase {
    int year, month, day;
    // The due date expected for that day, as day.month.year text.
    const char* next;
};

// Both edges belong to the window: 3.92 and 4.08 pass, 4.0801 does not.
TEST(ReadingWindow, OverflowNanAndTheEdges)
{
    EXPECT_TRUE(InReadingWindow(3.92, 3.92, 4.08));
    EXPECT_TRUE(InReadingWindow(4.08, 3.92, 4.08));
    EXPECT_FALSE(InReadingWindow(4.0801, 3.92, 4.08));
    EXPECT_FALSE(InReadingWindow(9.9e37, 3.92, 4.08));
    // NaN compares false with everything, so a check written as "below the low edge or above the
    // high edge" would let it through.
    EXPECT_FALSE(InReadingWindow(std::nan(""), -1.0, 1.0));
    // A plain inclusive comparison would accept infinity in this window, so the case demands a
    // separate check for finite values.
    EXPECT_FALSE(InReadingWindow(HUGE_VAL, -HUGE_VAL, HUGE_VAL));
    // The literals are split after \xDC and \xDF because a hex escape takes every hex digit that
    // follows: the b of "berlauf" and the e of "erhalb" would become part of the character code.
    // The bytes are Latin-1, not UTF-8.
    EXPECT_EQ(ImplausibleReadingText("Kanal 3", 9.9e37, 3.92, 4.08, "V"), "Kanal 3: Messwert 9.9e+37 V (\xDC"
                                                                          "berlauf) au\xDF"
                                                                          "erhalb des Bereichs 3.92 V bis 4.08 V.");
    // A finite reading of ordinary size gets the same sentence without the overflow note, even
    // though it is outside the window.
    EXPECT_EQ(ImplausibleReadingText("Kanal 1", -4.0, 3.92, 4.08, "V"), "Kanal 1: Messwert -4 V au\xDF"
                                                                        "erhalb des Bereichs 3.92 V bis 4.08 V.");
}

// The fraction is dropped towards zero, so -1700.7 gives -1700 and not -1701. A value that does
// not fit yields an empty optional, because the plain cast would be undefined behaviour in C++.
TEST(ReadingWindow, Int32ConversionIsRangeChecked)
{
    EXPECT_EQ(TruncateToInt32(46623.9), 46623);
    EXPECT_EQ(TruncateToInt32(-1700.7), -1700);
    // The limits apply to the truncated value: 2147483647.9 still fits, and 2147483648.0 is the
    // first positive value refused.
    EXPECT_EQ(TruncateToInt32(2147483647.9), 2147483647);
    EXPECT_EQ(TruncateToInt32(-2147483648.5), std::numeric_limits<int32_t>::min());
    EXPECT_FALSE(TruncateToInt32(2147483648.0).has_value());
    EXPECT_FALSE(TruncateToInt32(9.9e37 * 1e6).has_value());
    EXPECT_FALSE(TruncateToInt32(std::nan("")).has_value());
}

TEST(CalibrationFiles, LinesEndWithCrLf)
{
    // The last case needs explicit lengths because it contains a zero byte: a string built from
    // the bare literal would end there and lose the x. Its five bytes become six, since only the
    // line feed gains a carriage return.
    const struct {
        std::string text;
        std::string written;
    } cases[] = {{"", ""},
                 {"ohne Zeilenende", "ohne Zeilenende"},
                 {"Kanal\t1\n", "Kanal\t1\r\n"},
                 {"\n\nPT100 Lo: 1\n", "\r\n\r\nPT100 Lo: 1\r\n"},
                 {std::string("\xB5V\n\0x", 5), std::string("\xB5V\r\n\0x", 6)}};
    for (const auto& c : cases)
        EXPECT_EQ(WithCrLf(c.text), c.written) << c.text;
}

// The due date is a fixed number of seconds ahead, not the same calendar day next year. From 1
// March 2023 the 365 days run over 29 February 2024 and end on that day, one short of 1 March.
TEST(CalibrationDates, NextCalibrationIs365DaysLater)
{
    ScopedTimeZone tz("Europe/Berlin");
    const DateCase cases[] = {
        {2023, 3, 1, "29.02.2024"}, // across a leap day
        {2024, 3, 1, "01.03.2025"},
        {2024, 12, 31, "31.12.2025"},
        {2023, 1, 1, "01.01.2024"},
    };
    for (const DateCase& c : cases) {
        // Noon leaves hours of room on both sides, so a one-hour shift between summer and winter
        // time could not move the result to another date.
        const std::time_t t = LocalTime(c.year, c.month, c.day, 12, 0);
        EXPECT_EQ(FormatLocalTime(AddSecondsToTime(t, kNextCalibrationSeconds), "%d.%m.%Y"), c.next)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

// The report's channel count follows the record's: the largest count the
// designation names ("8" of "Quvena8_1234", not the "4" of its serial).
TEST(ReportChannels, LargestCountTheDesignationNames)
{
    struct Case {
        const char* designation;
        // Expected counts with the second argument true and false, which decides whether 16 is an
        // accepted count. The -1 is the fallback the test passes as third argument, expected when
        // the designation names no accepted count.
        int with16, without16;
    };
    // Numbers that are not accepted counts are passed over rather than ending the search: "32+8"
    // gives 8, while 32 or 7 alone gives the fallback.
    const Case cases[] = {
        {"Quvena4", 4, 4},      {"Quvena8HP", 8, 8},    {"Quvena16p", 16, -1},
        {"Quvena8_1234", 8, 8}, {"Quvena4x8", 8, 8},    {"QuvenaBox 32+8", 8, 8},
        {"Quvena32", -1, -1},   {"Universal7", -1, -1}, {"VOSK_KX_Quvena4HTL_UKA", 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportChannelCount(c.designation, true, -1), c.with16) << c.designation;
        EXPECT_EQ(ReportChannelCount(c.designation, false, -1), c.without16) << c.designation;
    }
}

TEST(CalibrationDates, DefaultReportNameFromSerialAndLocalTime)
{
    ScopedTimeZone tz("Europe/Berlin");
    // Day, month, hour and minute are padded to two digits: 3 July, 9:05 becomes 03_07 and 09_05.
    EXPECT_EQ(DefaultReportName(4711, LocalTime(2026, 7, 3, 9, 5)), "Ser4711_03_07_2026_09_05.html");
    EXPECT_EQ(DefaultReportName(65535, LocalTime(2025, 12, 24, 23, 59)), "Ser65535_24_12_2025_23_59.html");
}

TEST(CalibrationDates, NowHookIsUsedAndCanBeRemoved)
{
    // The hook outlives the test that sets it, so it has to be removed again or later tests would
    // read this fixed time.
    SetCalibrationNowHook([] { return std::time_t{1234567}; });
    EXPECT_EQ(CalibrationNow(), 1234567);
    SetCalibrationNowHook(nullptr);
    // The hooked value lies in January 1970 and this bound in 2020, so only the real clock can
    // pass here.
    EXPECT_GT(CalibrationNow(), std::time_t{1600000000});
}

// Adds nothing to the fixture but a suite name of its own for these tests; HandleEntryFault below
// builds on it.
class CalibrationCommon : public CalibrationFixture {};

// Missing markers are collected while reports are filled and shown later in one box per template.
// A template without the serial marker is the exception: the copy itself fails and reports at
// once.
TEST_F(CalibrationCommon, MarkersATemplateLacksAreNamedInOneGermanMessage)
{
    const std::string folder = m_dir + "/vorlagen";
    std::filesystem::create_directories(folder);
    // This template has three markers, so the header lacks three others. The channel marker asked
    // for in the loop makes four.
    std::ofstream(folder + "/Kurz.html", std::ios::binary) << "<html><!--SN--> <!--DATE--> <!--Typ--></html>";
    std::ofstream(folder + "/OhneSN.html", std::ios::binary) << "<html><!--DATE--></html>";
    // The fixture's TearDown resets the folder, so the test need not restore it.
    SetReportTemplateFolder(folder);
    ReportHeader header;
    header.serialText = "A8.12";
    header.designation = "Quvena8";
    header.now = CalibrationNow();
    // Two reports of one template: one message for the template.
    for (const char* report : {"/a.html", "/b.html"}) {
        ASSERT_TRUE(CopyReportTemplate("Kurz.html", m_dir + report));
        WriteReportHeader(m_dir + report, header);
        EXPECT_FALSE(ReplaceInReport(m_dir + report, "<!--8V Kanal1-->", "x"));
    }
    EXPECT_TRUE(BoxTexts().empty()) << "nothing while the reports are filled";
    ShowMissingReportMarkers();
    ASSERT_EQ(BoxTexts().size(), 1u);
    // Both reports missed the same four markers, yet each is named once, in the order in which it
    // was first missed.
    EXPECT_EQ(BoxTexts()[0], "In der Berichtsvorlage \"" + folder +
                                 "/Kurz.html\" fehlen diese Marken, der Bericht ist unvollst\xE4ndig:\n<!--FW-->, "
                                 "<!--next_cal_date-->, <!--TIME-->, <!--8V Kanal1-->");
    // The template's own marker reads "Typ", so the text searched for here can only have come from
    // filling the header.
    EXPECT_NE(ReadWholeFile(m_dir + "/a.html").find("<!--Type--> ZEB Quvena8"), std::string::npos)
        << "the markers that are there are filled";
    ShowMissingReportMarkers();
    EXPECT_EQ(BoxTexts().size(), 1u) << "shown once";

    // Without "<!--SN-->" no report is written, and the message comes at once.
    EXPECT_FALSE(CopyReportTemplate("OhneSN.html", m_dir + "/c.html"));
    // Stops the test here if the second box is absent, because the next lines index it.
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_NE(BoxTexts()[1].find("OhneSN.html\" fehlen diese Marken"), std::string::npos);
    EXPECT_NE(BoxTexts()[1].find("<!--SN-->"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/c.html"));
}

// A bad index must be caught before a session is opened: every call returns -10 and the number of
// connect commands (0x01) stays as it was.
TEST_F(CalibrationCommon, HandleRefusesAnIndexOutsideTheConfigurationWithoutBusTraffic)
{
    Sim& s = AddModule(41, "Wembrok8");
    const int index = AddRecord(41, "Wembrok8");
    const int connects = Count(s, 0x01);
    for (int bad : {index + 1, -1, 1000}) {
        CModuleHandle handle(config.get(), bad);
        EXPECT_EQ(handle.TransferParameterBlock(0), -10);
        EXPECT_EQ(handle.TransferParameterBlock(1), -10);
    }
    EXPECT_EQ(Count(s, 0x01), connects);
}

// Block 0 puts the module into calibration mode with neutral scaling, block 1 writes its own
// configuration back. The same handle has to make both calls, in this order.
TEST_F(CalibrationCommon, HandleResetsAndRestoresTheModule)
{
    Sim& s = AddModule(41, "Quvena8");
    const int index = AddRecord(41, "Quvena8");
    // The module's own scaling of channel 2 before calibration mode.
    const uint32_t scaleAt = s.K() + 2 * 76 + 52;
    const double scale = 2.5;
    s.Mem().Write(scaleAt, reinterpret_cast<const uint8_t*>(&scale), 8);
    // The scale was written straight into the simulated memory, so the stored checksums must be
    // renewed to match it before the handle reads the module.
    s.memory->StoreImageCrcs();
    const std::vector<uint8_t> before = s.Mem().Bytes(scaleAt, 8);

    CModuleHandle handle(config.get(), index);
    ASSERT_EQ(handle.TransferParameterBlock(0), 1);
    double during = 0;
    s.Mem().Read(scaleAt, reinterpret_cast<uint8_t*>(&during), 8);
    // Calibration mode replaced the module's 2.5 by the neutral scale 1.0.
    EXPECT_EQ(during, 1.0);
    ASSERT_EQ(handle.TransferParameterBlock(1), 1);
    EXPECT_EQ(s.Mem().Bytes(scaleAt, 8), before);
    // A block number other than 0 and 1 also returns 1, without a message.
    EXPECT_EQ(handle.TransferParameterBlock(7), 1);
    EXPECT_TRUE(prompts.Boxes().empty());
}

// A bus that falls silent during the run: the module stays in calibration
// state, so the record no longer matches it.
TEST_F(CalibrationCommon, HandleThatCannotWriteTheModuleClearsTheRecordsInSyncFlag)
{
    Sim& s = AddModule(41, "Quvena8");
    const int index = AddRecord(41, "Quvena8");
    CModuleHandle handle(config.get(), index);
    ASSERT_EQ(handle.TransferParameterBlock(0), 1);
    // Entering calibration mode leaves the flag set, so the 0 at the end comes from the failed
    // write back.
    ASSERT_EQ(Record(index).IsInSync(), 1);
    s.module->Faults().silent = true;
    EXPECT_EQ(handle.TransferParameterBlock(1), -2);
    EXPECT_EQ(Record(index).IsInSync(), 0);
}

// The write into calibration mode fails after the read passed: the record
// does not keep the defaults (a save would store them, "Schreiben" would put
// them into the module), and the module gets its own configuration back.
class HandleEntryFault : public CalibrationCommon, public ::testing::WithParamInterface<EntryWriteFault> {};

// Runs once for each row of kEntryWriteFaults. Entry returns -3 in all of them; what became of the
// module's own configuration is told separately by EntryRestoreResult, 1 when it was written back
// and -2 when that failed too.
TEST_P(HandleEntryFault, LeavesTheRecordAsTheUserHadIt)
{
    Sim& s = AddModule(41, "Quvena8");
    const int index = AddRecord(41, "Quvena8");
    // Must come before the fault is armed: it reads the module configuration itself, and the fault
    // strikes after the next read served.
    GiveChannelOwnValues(*s.memory, index);
    ArmEntryWriteFault(*s.memory, GetParam());
    CModuleHandle handle(config.get(), index);
    EXPECT_EQ(handle.TransferParameterBlock(0), -3);
    EXPECT_EQ(handle.EntryRestoreResult(), GetParam().restore);
    ExpectEntryFaultLeftTheUsersValues(*s.memory, index, GetParam());
    // The next entry starts afresh.
    s.memory->RefuseDownloads(0);
    // Undoes the stuck write flag by hand. The module would never clear the raised byte itself, so
    // both the setting and the byte at header offset 3 are reset before the second entry.
    s.memory->writeFlag.clearAfterReads = 0;
    s.Mem().Write8(s.memory->Header() + 3, 0);
    EXPECT_EQ(handle.TransferParameterBlock(0), 1);
    // Back to 0: the result of the earlier failed entry must not linger after a good one.
    EXPECT_EQ(handle.EntryRestoreResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, HandleEntryFault, ::testing::ValuesIn(kEntryWriteFaults), EntryWriteFaultName);

// The new number goes straight into the 16-bit word at header offset 8. The simulated module then
// answers at that station, so the rest of the change has to be carried out under the new number.
TEST_F(CalibrationCommon, SerialChangeByHeaderMovesTheModuleToItsNewStation)
{
    Sim& s = AddModule(41, "Wembrok8");
    const int index = AddRecord(41, "Wembrok8");
    CCcpMaster master;
    ASSERT_TRUE(ChangeSerialByHeader(*bus, master, index, 4242));
    EXPECT_EQ(s.Mem().Read16(s.H() + 8), 4242);
    EXPECT_EQ(Record(index).GetSerialNumberText(), "4242");
    EXPECT_EQ(shell.modifiedMarks, 1);
    // The write flag was raised at the new station and cleared by the module.
    EXPECT_EQ(s.Mem().Read8(s.H() + 3), 0);
    EXPECT_EQ(s.memory->Commands().size(), 0u); // no command 158
    // Connecting at 4242 shows that the module really answers at its new station, not only that
    // its memory holds the number.
    EXPECT_EQ(master.Connect(4242, 100), 1);
}

// Here the module is told its new number by command 158, with the number as parameter word. Header
// word, record and the single modified mark end up as in the change by header.
TEST_F(CalibrationCommon, SerialChangeWithCommandSends158ToTheOldStation)
{
    Sim& s = AddModule(41, "Quvena8");
    const int index = AddRecord(41, "Quvena8");
    CCcpMaster master;
    ASSERT_TRUE(ChangeSerialWithCommand(*bus, master, index, 77));
    // Guards the front() calls below, which are undefined on an empty list.
    ASSERT_FALSE(s.memory->Commands().empty());
    EXPECT_EQ(s.memory->Commands().front().command, 158);
    EXPECT_EQ(s.memory->Commands().front().parameterWord, 77);
    EXPECT_EQ(s.Mem().Read16(s.H() + 8), 77);
    EXPECT_EQ(Record(index).GetSerialNumberText(), "77");
    EXPECT_EQ(shell.modifiedMarks, 1);
}

// The record may only follow a change the module has taken. With no answer both ways return false,
// the number stays 41 and the configuration is not marked as modified.
TEST_F(CalibrationCommon, SerialChangeOfASilentModuleChangesNothing)
{
    Sim& s = AddModule(41, "Wembrok8");
    const int index = AddRecord(41, "Wembrok8");
    s.module->Faults().silent = true;
    CCcpMaster master;
    EXPECT_FALSE(ChangeSerialByHeader(*bus, master, index, 99));
    EXPECT_FALSE(ChangeSerialWithCommand(*bus, master, index, 99));
    EXPECT_EQ(Record(index).GetSerialNumberText(), "41");
    EXPECT_EQ(shell.modifiedMarks, 0);
}

TEST_F(CalibrationCommon, WriteFlagWaitIsBoundedAndReported)
{
    Sim& s = AddModule(41, "Quvena8");
    const int index = AddRecord(41, "Quvena8");
    s.Mem().Write8(s.H() + 3, 1);
    // With -1 the module never clears the flag, however often it is read.
    s.memory->writeFlag.clearAfterReads = -1;
    CCcpMaster master;
    const uint64_t before = clock.NowMs();
    EXPECT_FALSE(WaitForModuleWriteFlag(*bus, master, index));
    // The wait lasts at least the record's response timeout, measured on the fake clock. That the
    // call returns at all shows that it is bounded.
    EXPECT_GE(clock.NowMs() - before, static_cast<uint64_t>(Record(index).GetResponseTimeout()));
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("Schreibflag"), std::string::npos);

    // The module will not clear the flag itself, so the test does. The earlier box is dropped as
    // well, so that the last check sees only the second wait.
    s.Mem().Write8(s.H() + 3, 0);
    prompts.Clear();
    EXPECT_TRUE(WaitForModuleWriteFlag(*bus, master, index));
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(CalibrationCommon, SwitchesGoToTheCalibrationModule)
{
    CCalibSwitches switches(*bus);
    ASSERT_TRUE(switches.Find());
    EXPECT_EQ(switches.Index(), calibIndex);
    ASSERT_TRUE(switches.Switch(22, 1));
    EXPECT_EQ(calib->SwitchesOn(), std::vector<int>{22});
    // Empties the log so that the count below covers AllOff alone.
    calib->ClearLog();
    switches.AllOff();
    // AllOff logs 48 entries although only switch 22 was on, so it does not depend on knowing
    // which switches are closed.
    ASSERT_EQ(calib->Log().size(), 48u);
    EXPECT_TRUE(calib->SwitchesOn().empty());
}

// ---- start dialog ----

struct StartCase {
    const char* serial;
    const char* meter;
    bool accepted;
    const char* message; // part of the box shown, empty: none
};

class StartDialog : public ::testing::TestWithParam<StartCase> {
protected:
    platform::RecordingPrompts prompts;
};

TEST_P(StartDialog, ChecksSerialAndPorts)
{
    const StartCase& c = GetParam();
    CCalibrationStartDlg dlg(true, 3, -1);
    // Set before show(), which fills the serial field from this member.
    dlg.m_serialNumber = 41;
    dlg.show();
    // The fields are found by their control numbers as object names: 1084 is the serial number,
    // 1154 the meter port, 1155 the source port and 1152 the values-only box. A renamed control
    // would give a null pointer here.
    dlg.findChild<QLineEdit*>(QStringLiteral("1084"))->setText(QString::fromLatin1(c.serial));
    dlg.findChild<QLineEdit*>(QStringLiteral("1154"))->setText(QString::fromLatin1(c.meter));
    EXPECT_EQ(dlg.TakeValues(), c.accepted);
    if (*c.message) {
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_NE(prompts.Boxes()[0].text.find(c.message), std::string::npos) << prompts.Boxes()[0].text;
    } else {
        EXPECT_TRUE(prompts.Boxes().empty());
    }
    // Refused input must leave the dialog's value as it was, not half taken over.
    if (!c.accepted) {
        EXPECT_EQ(dlg.m_serialNumber, 41);
    }
}

// Both ends of the 16-bit range, 0 and 65535, are accepted and their neighbours -1 and 65536
// refused. "12a" gets the whole-number message instead of being read as 12.
INSTANTIATE_TEST_SUITE_P(Cases, StartDialog,
                         ::testing::Values(StartCase{"4711", "COM4", true, ""}, StartCase{"0", "COM1", true, ""},
                                           StartCase{"65535", "COM1", true, ""},
                                           StartCase{"-1", "COM1", false, "zwischen 0 und 65535"},
                                           StartCase{"65536", "COM1", false, "zwischen 0 und 65535"},
                                           StartCase{"12a", "COM1", false, "ganze Zahl"},
                                           StartCase{"100", "COMX", false, "COM"}));

// The set-up holds the analog module 12 and the counter 22: a module may keep
// its own number, but not take the other's (two modules at one station
// address would answer each other's commands).
struct InUseCase {
    int moduleIndex; // 0: the analog module's dialog, 1: the counter's
    const char* serial;
    bool accepted;
};

// Needs the fixture for its configuration, since the dialog compares the number with the other
// records; StartDialog above does without.
class StartDialogSerialInUse : public CalibrationFixture, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(StartDialogSerialInUse, RefusesAnotherModulesNumberBeforeAnythingIsSent)
{
    const InUseCase& c = GetParam();
    const int analog = AddRecord(12, "Quvena8");
    const int counter = AddRecord(22, "Wembrok8");
    CCalibrationStartDlg dlg(true, 3, -1);
    dlg.m_serialNumber = c.moduleIndex == 0 ? 12 : 22;
    // Tells the dialog which record is its own, so that keeping the number is not taken for a
    // duplicate.
    dlg.m_moduleIndex = c.moduleIndex == 0 ? analog : counter;
    dlg.show();
    dlg.findChild<QLineEdit*>(QStringLiteral("1084"))->setText(QString::fromLatin1(c.serial));
    EXPECT_EQ(dlg.TakeValues(), c.accepted);
    const std::vector<std::string> boxes = BoxTexts();
    if (c.accepted) {
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        EXPECT_EQ(dlg.m_serialNumber, std::atoi(c.serial));
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0],
                  std::string("Die Seriennummer ") + c.serial + " hat bereits ein anderes Modul der Konfiguration.");
        EXPECT_EQ(dlg.m_serialNumber, c.moduleIndex == 0 ? 12 : 22);
    }
    // Accepted or not, TakeValues changes only the dialog's members; the records keep their
    // numbers.
    EXPECT_EQ(Record(analog).GetSerialNumberText(), "12");
    EXPECT_EQ(Record(counter).GetSerialNumberText(), "22");
}

// The last case, 122, contains both 12 and 22 as text but equals neither, so numbers must be
// compared whole.
INSTANTIATE_TEST_SUITE_P(Cases, StartDialogSerialInUse,
                         ::testing::Values(InUseCase{0, "22", false}, InUseCase{1, "12", false},
                                           InUseCase{0, "12", true}, InUseCase{1, "22", true},
                                           InUseCase{0, "122", true}));

// With the first constructor argument false, the source field and the values-only box are disabled
// and stay empty and unchecked. The serial number and the meter port are still filled in, port 2
// shown as COM2.
TEST(StartDialogControls, WithoutSourceAndValuesOnlyTheirControlsAreDisabled)
{
    platform::RecordingPrompts prompts;
    CCalibrationStartDlg dlg(false, 2, -1);
    dlg.m_serialNumber = 812;
    dlg.show();
    auto* source = dlg.findChild<QLineEdit*>(QStringLiteral("1155"));
    auto* values = dlg.findChild<QCheckBox*>(QStringLiteral("1152"));
    EXPECT_FALSE(source->isEnabled());
    EXPECT_TRUE(source->text().isEmpty());
    EXPECT_FALSE(values->isEnabled());
    EXPECT_FALSE(values->isChecked());
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1084"))->text(), QStringLiteral("812"));
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1154"))->text(), QStringLiteral("COM2"));
    // A source text that would be refused is never parsed.
    source->setText(QStringLiteral("kaputt"));
    EXPECT_TRUE(dlg.TakeValues());
    EXPECT_EQ(dlg.m_meterPort, 2);
    EXPECT_EQ(dlg.m_valuesOnly, 0);
    EXPECT_TRUE(prompts.Boxes().empty());
}

// The port typed in replaces the 2 given to the constructor: "COM7" is stored as 7.
TEST(StartDialogControls, SourcePortIsParsedWhenPresent)
{
    platform::RecordingPrompts prompts;
    CCalibrationStartDlg dlg(true, 1, 2);
    dlg.show();
    dlg.findChild<QLineEdit*>(QStringLiteral("1155"))->setText(QStringLiteral("COM7"));
    dlg.findChild<QCheckBox*>(QStringLiteral("1152"))->setChecked(true);
    ASSERT_TRUE(dlg.TakeValues());
    EXPECT_EQ(dlg.m_sourcePort, 7);
    EXPECT_EQ(dlg.m_valuesOnly, 1);
}

} // namespace
