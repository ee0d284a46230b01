// The frame's Service command and the service dialogs, run in the program as
// the user runs them, against simulated modules in fake time.
#include <QAction>
#include <QFileInfo>
#include <QLabel>

#include "ServiceFixture.h"
#include "bus/CcpMaster.h"
#include "bus/ModuleBus.h"
#include "common/TestPaths.h"
#include "model/GlobalSettings.h"
#include "moduledlgs/ModuleInfoDlg.h"
#include "moduledlgs/ThermoServiceDlg.h"

namespace {

using namespace servicetest;

// This title is looked for in both directions: modules handled by the general dialog must show it,
// and Dobrix, which has its own thermo dialog, must not.
constexpr const char* kServiceTitle = "Modul Service Dialog (ohne Thermo)";

class Service : public ServiceTest {};

// Commands the module ran (hand-shake and records), as "command/word".
std::vector<std::string> Commands(const SimModule& s)
{
    // Both numbers are written in decimal and in the order of the memory's log, so a comparison
    // checks the sequence as well as the values: command 158 with parameter word 345 becomes
    // "158/345".
    std::vector<std::string> out;
    for (const sim::SimCommand& c : s.memory->Commands())
        out.push_back(std::to_string(c.command) + "/" + std::to_string(c.parameterWord));
    return out;
}

bool Answers(uint16_t station)
{
    // The probe uses a master of its own and takes only a return value of 1 as an answer. It
    // disconnects only after a successful connect, so a station that answered is not left in a
    // session opened by the test.
    CCcpMaster master;
    const bool answers = master.Connect(station, g_GlobalSettings.timeOut) == 1;
    if (answers)
        master.DisconnectStation(station, 0);
    return answers;
}

TEST_F(Service, CommandOpensTheServiceDialogOnlyInServiceMode)
{
    // The program is started afresh in each pass. The mode without service comes first, and there
    // the command is run all the same, so the test covers both the permission and what happens
    // when the command is called regardless of it.
    for (bool serviceMode : {false, true}) {
        SCOPED_TRACE(serviceMode);
        StartProgram(serviceMode);
        Select(kQuvena);
        dialogs.execTitles.clear();
        EXPECT_EQ(CMainFrame::IsCommandAllowed(ID_TOOLS_SERVICE), serviceMode);
        Script([](QDialog& d) { Click(d, kIdOk); });
        RunService();
        EXPECT_EQ(dialogs.execTitles, serviceMode ? QStringList{kServiceTitle} : QStringList{});
        // In the pass without service mode no dialog opens and the script stays in the queue. Left
        // there, it would be taken by a dialog of the next pass.
        dialogs.execScripts.clear();
        // The program ends before its configuration is destroyed, and both are gone before the
        // next pass calls StartProgram again.
        app.reset();
        appconfig::DestroyConfiguration();
    }
}

TEST_F(Service, DobrixGetsTheThermoServiceDialogWhoseButtonsOpenTheServiceDialogs)
{
    uint8_t block[kModuleInfoSize] = {};
    block[10] = 5; // firmware version
    dobrix->memory->SetInfoBlock(block);
    StartProgram();
    // The two ports get different numbers, so that a mix-up of meter and source in the dialog
    // would show. They are set before the command runs because the dialog is checked for them as
    // soon as it opens.
    g_GlobalSettings.keithleyComPort = 3;
    g_GlobalSettings.digistantComPort = 4;
    Select(kDobrix);
    QString serial;
    // Scripts are taken in the order in which dialogs open. This one runs in the thermo dialog;
    // the four clicks at its end each open a further dialog, which takes the next script while
    // this one is still running.
    Script([&](QDialog& d) {
        auto* thermo = qobject_cast<CThermoServiceDlg*>(&d);
        // A failed ASSERT in a lambda leaves only the lambda, not the test. The serial would then
        // stay empty, which the check after RunService catches as well.
        ASSERT_NE(thermo, nullptr);
        EXPECT_EQ(thermo->Service().MeterPort(), 3);
        EXPECT_EQ(thermo->Service().SourcePort(), 4);
        EXPECT_EQ(Text(d, 1122), QStringLiteral("COM3"));
        serial = Text(d, 1024);
        for (int id : {8, 1340, 1357, 1346})
            EXPECT_TRUE(Item<QWidget>(d, id)->isEnabled()) << id;
        Click(d, 8);
        Click(d, 1340);
        Click(d, 1357);
        Click(d, 1346);
    });
    // Runs inside the click on button 8. The info dialog must show the same serial as the thermo
    // dialog, and button 3 then reads the block, whose byte 10 appears as "5" in field 1013.
    Script([&](QDialog& d) {
        EXPECT_EQ(Text(d, 1024), serial);
        Click(d, 3);
        EXPECT_EQ(Text(d, 1013), QStringLiteral("5"));
    });
    // The dialogs behind 1340, 1357 and 1346 only need to open; an empty script for each keeps the
    // queue in step with the clicks.
    for (int i = 0; i < 3; ++i)
        Script([](QDialog&) {});
    RunService();
    EXPECT_FALSE(serial.isEmpty());
    ASSERT_EQ(dialogs.execTitles.size(), 5);
    // The first title belongs to the thermo dialog itself, so the comparison starts at the second
    // and follows the order of the clicks.
    EXPECT_EQ(dialogs.execTitles.mid(1),
              (QStringList{QStringLiteral("Modulinfo"), QStringLiteral("Kommando ausf\u00FChren"),
                           QStringLiteral("Modul Daten bearbeiten"),
                           QStringLiteral("Ger\u00E4tedaten bin\u00E4r schreiben")}));
    EXPECT_FALSE(dialogs.execTitles.contains(kServiceTitle));
}

TEST_F(Service, MenuToolsServiceInTheProgramWithItsModuleList)
{
    StartProgram(true, true);
    CMainFrame* frame = app->GetMainFrame();
    IKonfigView* list = frame->GetView();
    ASSERT_NE(list, nullptr);
    // Chooses a module as the list does, by moving through its rows until the selected module is
    // the wanted one. The list stays on that row; if there is none, it stays on the last row tried
    // and the result is false.
    auto selectRowOf = [&](int module) {
        for (int row = 0; row < list->GetRowCount(); ++row) {
            list->MoveToRow(row);
            if (list->GetSelectedModule() == module)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(selectRowOf(kQuvena));
    // The menus are updated after the row has been chosen, so that the enabled state checked next
    // belongs to this selection.
    frame->UpdateMenus();
    QAction* service = frame->Action(ID_TOOLS_SERVICE);
    ASSERT_TRUE(service->isEnabled());
    Script([](QDialog& d) {
        Click(d, kCommand);
        Click(d, kData);
    });
    Script([](QDialog&) {});
    Script([](QDialog&) {});
    service->trigger();
    EXPECT_EQ(dialogs.execTitles, (QStringList{kServiceTitle, QStringLiteral("Kommando ausf\u00FChren"),
                                               QStringLiteral("Modul Daten bearbeiten")}));

    ASSERT_TRUE(selectRowOf(kDobrix));
    dialogs.execTitles.clear();
    Script([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Test und Justierung"));
        Click(d, 8);
    });
    Script([](QDialog&) {});
    service->trigger();
    ASSERT_EQ(dialogs.execTitles.size(), 2);
    EXPECT_EQ(dialogs.execTitles[1], QStringLiteral("Modulinfo"));
}

TEST_F(Service, NoSelectedModuleOpensNothing)
{
    StartProgram();
    Select(-1);
    // No script is queued, since no dialog is expected; the empty title list is the whole result.
    RunService();
    EXPECT_TRUE(dialogs.execTitles.isEmpty());
}

TEST_F(Service, SerialChangeReachesTheModuleAndTheSavedFile)
{
    StartProgram();
    Select(kQuvena);
    Script([this](QDialog& d) {
        // The field for the new number starts with the serial word of the module's record, so the
        // user edits the current value and not an empty field.
        EXPECT_EQ(Text(d, kNewSerial), QString::number(M(kQuvena).Header().GetSerialWord()));
        SetText(d, kNewSerial, "345");
        Click(d, kChangeSerial);
        Click(d, kIdOk);
    });
    RunService();
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    EXPECT_EQ(M(kQuvena).GetSerialNumberText(), "345");
    EXPECT_EQ(M(kQuvena).Header().GetSerialWord(), 345);
    // The new number must show up everywhere it is kept: in the record's text and word, as the
    // parameter of command 158, in the module's memory at header + 8, and as the station that
    // answers on the bus.
    EXPECT_EQ(Commands(*quvena), (std::vector<std::string>{"158/345", "0/0"}));
    EXPECT_EQ(quvena->Mem().Read16(kHeader + 8), 345);
    EXPECT_TRUE(Answers(345));
    EXPECT_TRUE(app->GetDocument()->IsModified());

    const QString saved = Path("cfg/saved.vdr");
    ASSERT_TRUE(app->GetDocument()->OnSaveDocument(saved));
    // The whole file is compared, so a serial change that also altered some other part of the
    // saved document would fail here.
    EXPECT_EQ(ReadFile(saved), ReadFile(TestDataQ("/service/serial_golden.vdr")));
}

TEST_F(Service, SerialChangeFollowsAModuleThatLeftItsOldStation)
{
    // The module answers only at its new number once command 158 ran.
    quvena->memory->SetCommandHook([](sim::SimModuleMemory& m, const sim::SimCommand& c) {
        if (c.command == 158)
            m.Module().SetStation(c.parameterWord);
    });
    StartProgram();
    Select(kQuvena);
    Script([](QDialog& d) {
        SetText(d, kNewSerial, "400");
        Click(d, kChangeSerial);
    });
    RunService();
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    EXPECT_EQ(M(kQuvena).GetSerialNumberText(), "400");
    // The closing 0/0 has to arrive as well, although command 158 has by then moved the module to
    // station 400. The command sequence is the same as for a module that does not move.
    EXPECT_EQ(Commands(*quvena), (std::vector<std::string>{"158/400", "0/0"}));
    // Both stations are probed: an answer at 400 alone would not show that 12 has been given up.
    EXPECT_FALSE(Answers(12));
    EXPECT_TRUE(Answers(400));
}

TEST_F(Service, SilentModuleKeepsItsSerialNumber)
{
    // The module is silent before the program starts, so the change never gets an answer. The
    // record must then keep 12 and the document stay unmodified, or the configuration would name a
    // station that the module never took.
    quvena->module->Faults().silent = true;
    StartProgram();
    Select(kQuvena);
    Script([](QDialog& d) {
        SetText(d, kNewSerial, "400");
        Click(d, kChangeSerial);
    });
    RunService();
    EXPECT_EQ(M(kQuvena).GetSerialNumberText(), "12");
    EXPECT_FALSE(app->GetDocument()->IsModified());
    // One box, naming the module by the serial it keeps, and why.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Modul 12 (Quvena4HT):\nDie Seriennummer wurde nicht ge\xE4ndert: "
                                                   "das Modul antwortet nicht."});
}

TEST_F(Service, RelayPatternsReachTheRelayHardwareInOrder)
{
    StartProgram();
    Select(kCalib);
    // Every step goes out twice (bus facade, then CCP master); the sweep of 255 once per channel.
    auto expected = [](int n, int state) {
        std::vector<std::pair<int, int>> out;
        // A step marked facadeOnly is expected once, any other twice in a row with the same state.
        // The channels come from service::RelaySequence, which is why pattern 101 and the single
        // channel 7 are written out as fixed lists instead.
        for (const auto& step : service::RelaySequence(n))
            for (int i = 0; i < (step.facadeOnly ? 1 : 2); ++i)
                out.emplace_back(step.channel, state);
        return out;
    };
    struct Case {
        const char* channel;
        bool state;
        std::vector<std::pair<int, int>> log;
    };
    // Eight steps, each sent twice, give 16 entries. Channel 24 stands there four times because
    // two steps in succession address it.
    std::vector<std::pair<int, int>> pattern101;
    for (int c : {35, 35, 30, 30, 29, 29, 24, 24, 24, 24, 2, 2, 11, 11, 3, 3})
        pattern101.emplace_back(c, 1);
    for (const Case& c : {Case{"255", false, expected(255, 0)}, Case{"100", true, expected(100, 1)},
                          Case{"101", true, pattern101}, Case{"7", true, {{7, 1}, {7, 1}}}}) {
        SCOPED_TRACE(c.channel);
        // The cases share one module, so its log must start empty or it would still hold the
        // switches of the case before.
        calib->ClearLog();
        Script([&](QDialog& d) {
            SetText(d, kChannel, c.channel);
            Item<QCheckBox>(d, kState)->setChecked(c.state);
            Click(d, kSet);
        });
        RunService();
        std::vector<std::pair<int, int>> log;
        for (const auto& s : calib->Log())
            log.emplace_back(s.number, s.state);
        EXPECT_EQ(log, c.log);
    }
    // Fixes the length of the sweep itself. The comparison in the loop would follow a changed
    // RelaySequence; this number would not.
    EXPECT_EQ(expected(255, 0).size(), 38u);
    // The sweep leaves the record's write flag raised; the rest of the record is untouched.
    EXPECT_EQ(M(kCalib).Header().GetWriteFlag(), 1);
    EXPECT_TRUE(BoxTexts().empty());
}

// "Setze" says how many of its commands the module confirmed.
TEST_F(Service, RelayPressShowsWhatTheModuleAnswered)
{
    StartProgram();
    Select(kCalib);
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        // Set after the program has started, so the two passes differ only in whether the module
        // answers the press. A single channel goes out as two commands, hence "2 von 2" and, when
        // silent, "0 von 2".
        calib->Module().Faults().silent = silent;
        QString answer;
        Script([&](QDialog& d) {
            SetText(d, kChannel, "7");
            Item<QCheckBox>(d, kState)->setChecked(true);
            Click(d, kSet);
            answer = AnswerLine(d);
        });
        RunService();
        EXPECT_EQ(answer, silent
                              ? QStringLiteral("Relais Kanal 7 ein: Modul 29 hat 0 von 2 Kommandos best\u00E4tigt.")
                              : QStringLiteral("Relais Kanal 7 ein: Modul 29 hat 2 von 2 Kommandos best\u00E4tigt."));
    }
}

// "Kommando senden und write flag setzen" shows the record the module left
// once it cleared its write flag (its answer), or that it never did.
TEST_F(Service, SentCommandShowsTheModulesAnswer)
{
    // The simulated module answers command 30 (hexadecimal) with 55 as its data word. The answer
    // line must therefore show 55 where 1234 was sent, which proves that the record was read back
    // and not merely repeated from the input.
    quvena->memory->SetQueryAnswer(0x30, 0x55);
    StartProgram();
    Select(kQuvena);
    // The check value is worked out over the record as sent, with 1234 as its word. It is expected
    // unchanged in the answer, where only usCommandDataIO differs.
    const QString crc = QString::number(CommandRecordCrc(0x30, 0x1234, 0xABCDEF), 16).toUpper();
    Script([this](QDialog& d) { Click(d, kCommand); });
    Script([&](QDialog& d) {
        SetText(d, 1122, "30");
        SetText(d, 1154, "1234");
        SetText(d, 1120, "ABCDEF");
        Click(d, 1334);
        EXPECT_EQ(AnswerLine(d),
                  QStringLiteral("Antwort von Modul 12: usCommand 30, usCommandDataIO 55, lCommandDataIO ABCDEF, "
                                 "lCommandCheck ") +
                      crc);
        // From here on the module never clears its write flag, so the second press has to give up
        // waiting and say that the command was not run, instead of showing a record as an answer.
        quvena->memory->writeFlag.clearAfterReads = -1;
        Click(d, 1334);
        EXPECT_EQ(AnswerLine(d),
                  QStringLiteral("Modul 12 hat das Write-Flag nicht zur\u00FCckgesetzt: das Kommando wurde nicht "
                                 "ausgef\u00FChrt."));
    });
    RunService();
    // Both outcomes belong in the answer line of the dialog; neither may raise a message box.
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
}

TEST_F(Service, CcpModuleHasNoXcpIdentifiers)
{
    StartProgram();
    Select(kQuvena);
    Script([](QDialog& d) {
        EXPECT_EQ(Text(d, kMaster), QStringLiteral("0"));
        EXPECT_EQ(Text(d, kSlave), QStringLiteral("0"));
        EXPECT_FALSE(Item<QLineEdit>(d, kMaster)->isEnabled());
        EXPECT_FALSE(Item<QLineEdit>(d, kSlave)->isEnabled());
        EXPECT_FALSE(Item<QWidget>(d, kTakeIds)->isEnabled());
        // Pressed anyway (a button the user cannot reach): the message, nothing sent.
        static_cast<CModuleServiceDlg&>(d).OnTakeXcpIdentifiers();
    });
    RunService();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Kein Xcp Modul!"});
    EXPECT_TRUE(quvena->memory->WriteLog().empty());
    EXPECT_FALSE(app->GetDocument()->IsModified());
}

TEST_F(Service, CommandDialogWritesARecordAndShowsItsCrc)
{
    StartProgram();
    Select(kQuvena);
    Script([this](QDialog& d) { Click(d, kCommand); });
    Script([this](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Kommando ausf\u00FChren"));
        // The box is checked when the dialog opens, and the CRC field is locked with it: the CRC
        // is worked out by the dialog from the other three fields, as the value after the write
        // shows.
        EXPECT_TRUE(Item<QCheckBox>(d, 1152)->isChecked());
        EXPECT_FALSE(Item<QLineEdit>(d, 1123)->isEnabled());
        SetText(d, 1122, "30");
        SetText(d, 1154, "1234");
        SetText(d, 1120, "ABCDEF");
        Click(d, 1348);
        const uint16_t crc = CommandRecordCrc(0x30, 0x1234, 0xABCDEF);
        EXPECT_EQ(Text(d, 1123), QString::number(crc, 16).toUpper());
        // Read back from the module: the same record.
        SetText(d, 1122, "0");
        SetText(d, 1123, "0");
        // The command and CRC fields were set to 0 just before, so the 30 and the CRC that
        // reappear must come from this read.
        Click(d, 1089);
        EXPECT_EQ(Text(d, 1122), QStringLiteral("30"));
        EXPECT_EQ(Text(d, 1120), QStringLiteral("ABCDEF"));
        EXPECT_EQ(Text(d, 1123), QString::number(crc, 16).toUpper());
        // "10000" is no command word: the message, nothing sent.
        const size_t writes = quvena->memory->WriteLog().size();
        // Fields are hexadecimal: 10000 is 65536, one more than 16 bits can hold.
        SetText(d, 1122, "10000");
        Click(d, 1334);
        EXPECT_EQ(quvena->memory->WriteLog().size(), writes);
        Click(d, kIdOk);
    });
    RunService();
    // Only the first write reached the module as a command. The read and the refused input must
    // not add another.
    ASSERT_EQ(quvena->memory->Commands().size(), 1u);
    const sim::SimCommand& c = quvena->memory->Commands().front();
    EXPECT_TRUE(c.record);
    EXPECT_TRUE(c.crcOk);
    EXPECT_EQ(c.command, 0x30);
    EXPECT_EQ(c.parameter, 0xABCDEFu);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Falsche Werte eingegeben."});
}

TEST_F(Service, DataDialogReadsAndWritesBigEndianValues)
{
    StartProgram();
    Select(kQuvena);
    constexpr uint32_t kAt = 0x00F00001; // odd, outside header and table
    struct Case {
        int type;
        const char* value;
        std::vector<uint8_t> bytes;
    };
    // The type is the index in the list: 0, 1 and 2 stand for one, two and four bytes. The third
    // case shows the padding: 1234 as four bytes is stored as 00 00 12 34, yet reads back as
    // "1234" without leading zeros.
    const std::vector<Case> cases = {{0, "AB", {0xAB}},
                                     {1, "1234", {0x12, 0x34}},
                                     {2, "1234", {0, 0, 0x12, 0x34}},
                                     {2, "89ABCDEF", {0x89, 0xAB, 0xCD, 0xEF}}};
    Script([](QDialog& d) { Click(d, kData); });
    Script([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Modul Daten bearbeiten"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            // Eight bytes are filled with 55, so there is a known byte behind even the longest
            // value. For AB the byte checked is F00002, for 89ABCDEF it is F00005, which lies in
            // the second word.
            quvena->Mem().Write32(kAt, 0x55555555);
            quvena->Mem().Write32(kAt + 4, 0x55555555);
            Item<QComboBox>(d, 1356)->setCurrentIndex(c.type);
            SetText(d, 1154, "F00001");
            SetText(d, 1120, c.value);
            Click(d, 1090);
            EXPECT_EQ(quvena->Mem().Bytes(kAt, static_cast<uint32_t>(c.bytes.size())), c.bytes);
            EXPECT_EQ(quvena->Mem().Read8(kAt + static_cast<uint32_t>(c.bytes.size())), 0x55);
            // The field is emptied so that the value compared next can only have come from the
            // read.
            SetText(d, 1120, "");
            Click(d, 1089);
            EXPECT_EQ(Text(d, 1120), QString::fromLatin1(c.value));
        }
        // Flags set by hand end with the module clearing them.
        const size_t writes = quvena->memory->WriteLog().size();
        Click(d, 1351);
        Click(d, 1106);
        // Each button must cause exactly one write: 1351 to header + 3, then 1106 to header + 2.
        // Both bytes are 0 afterwards because the module has taken the flags back.
        ASSERT_EQ(quvena->memory->WriteLog().size(), writes + 2);
        EXPECT_EQ(quvena->memory->WriteLog()[writes].address, kHeader + 3);
        EXPECT_EQ(quvena->memory->WriteLog()[writes + 1].address, kHeader + 2);
        EXPECT_EQ(quvena->Mem().Read8(kHeader + 2), 0);
        EXPECT_EQ(quvena->Mem().Read8(kHeader + 3), 0);
    });
    RunService();
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
}

// A byte of the channel table written through the service, past "Schreiben":
// afterwards the module's row says what the module check finds (the record
// no longer agrees with the module), not what the check before found.
TEST_F(Service, AWriteThroughTheServiceLeavesTheRowAsTheCheckFindsIt)
{
    StartProgram();
    Select(kQuvena);
    CModuleBus* bus = ModuleBusOf(g_pConfiguration);
    // The record is first read from the module so that both agree. Without this starting point, a
    // row out of step at the end would prove nothing about the write.
    ASSERT_EQ(bus->ReadModuleConfiguration(kQuvena, 0), 1);
    ASSERT_EQ(M(kQuvena).IsInSync(), 1);
    const uint32_t out = quvena->module->Config().channelAddress + 41; // channel 0's OUT byte
    const uint8_t before = quvena->Mem().Read8(out);
    Script([](QDialog& d) { Click(d, kData); });
    Script([&](QDialog& d) {
        Item<QComboBox>(d, 1356)->setCurrentIndex(0);
        SetText(d, 1154, QString::number(out, 16).toUtf8().constData());
        // The value always differs from the present one: 07 becomes 05, and anything else becomes
        // 07. Writing the same byte again would leave record and module in agreement.
        SetText(d, 1120, before == 0x07 ? "05" : "07");
        Click(d, 1090);
        Click(d, 1351); // the write flag: the module takes the byte over
    });
    RunService();
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    ASSERT_NE(quvena->Mem().Read8(out), before);
    EXPECT_EQ(M(kQuvena).IsFoundOnBus(), 1);
    // Checked before the test itself calls for a module check, so the service must have updated
    // the row. The full check that follows has to come to the same result.
    EXPECT_EQ(M(kQuvena).IsInSync(), 0);
    bus->CheckAllModules(0);
    EXPECT_EQ(M(kQuvena).IsInSync(), 0);
}

TEST_F(Service, BinaryFilesHoldHeaderImageAndChannelTable)
{
    StartProgram();
    Select(kCalib);
    ASSERT_EQ(M(kCalib).GetChannelCount(), 16);
    const QString header = Path("cfg/calib_header.bin");
    const QString channels = Path("cfg/calib_channels.bin");
    // The header file already exists with other content, so the dump must replace it; appended
    // data would fail both the comparison and the size of 42 bytes.
    WriteFile(header, "old");
    // The names are handed out in this order to the file dialogs, so it must match the clicks:
    // 1349 writes the header, 1345 the channel table.
    dialogs.saveNames = {header, channels};
    Script([](QDialog& d) { Click(d, kBinary); });
    Script([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Ger\u00E4tedaten bin\u00E4r schreiben"));
        Click(d, 1349);
        Click(d, 1345);
    });
    RunService();
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    EXPECT_EQ(ReadFile(header), ReadFile(TestDataQ("/service/calib_header.bin")));
    EXPECT_EQ(ReadFile(channels), ReadFile(TestDataQ("/service/calib_channels.bin")));
    EXPECT_EQ(QFileInfo(header).size(), 42);
    // 16 channels of 76 bytes each make 1216 bytes, which is why the channel count is asserted at
    // the start.
    EXPECT_EQ(QFileInfo(channels).size(), 16 * 76);
}

TEST_F(Service, BadInputIsRefusedWithNothingSentOrWritten)
{
    StartProgram();
    Select(kQuvena);
    struct Case {
        const char* name;
        std::vector<std::function<void(QDialog&)>> scripts;
        std::string message;
    };
    const QString missing = Path("no/such/folder/header.bin");
    // Builds the two scripts for a case in the data dialog: one opens it from the service dialog,
    // the other fills it in and presses the given button, 1090 to write or 1089 to read. The
    // values are captured by copy because the scripts run long after this helper has returned.
    auto data = [](int type, const char* address, const char* value, int button) {
        return std::vector<std::function<void(QDialog&)>>{[](QDialog& d) { Click(d, kData); },
                                                          [=](QDialog& d) {
                                                              Item<QComboBox>(d, 1356)->setCurrentIndex(type);
                                                              SetText(d, 1154, address);
                                                              SetText(d, 1120, value);
                                                              Click(d, button);
                                                          }};
    };
    // Each case lies just outside one rule: "zz" is not hexadecimal, 1FF exceeds the FF of one
    // byte, FFFFFFFF1 has nine digits instead of at most eight, 70000 is above 65535, and 27 is
    // already used by Dobrix.
    const std::vector<Case> cases = {
        {"AddressZz", data(0, "zz", "1", 1090),
         "Ung\xFCltige Adresse. Bitte eine Hexadezimalzahl mit h\xF6"
         "chstens 8 Stellen eingeben."},
        {"AddressZzRead", data(0, "zz", "", 1089),
         "Ung\xFCltige Adresse. Bitte eine Hexadezimalzahl mit h\xF6"
         "chstens 8 Stellen eingeben."},
        {"ValueTooWideForOneByte", data(0, "F00001", "1FF", 1090),
         "Der Wert 1FF passt nicht in den Datentyp \"1 Byte UINT\" (h\xF6"
         "chstens FF)."},
        {"ValueBeyond32Bits", data(2, "F00001", "FFFFFFFF1", 1090),
         "Ung\xFCltiger Wert. Bitte eine Hexadezimalzahl mit h\xF6"
         "chstens 8 Stellen eingeben."},
        {"Serial70000",
         {[](QDialog& d) {
             SetText(d, kNewSerial, "70000");
             Click(d, kChangeSerial);
         }},
         "Geben Sie f\xFCr \"SerienNr.\" eine ganze Zahl zwischen 0 und 65535 ein."},
        {"SerialOfTheThermoModule",
         {[](QDialog& d) {
             SetText(d, kNewSerial, "27");
             Click(d, kChangeSerial);
         }},
         "Die Seriennummer 27 hat bereits ein anderes Modul der Konfiguration."},
        {"ChannelX",
         {[](QDialog& d) {
             SetText(d, kChannel, "x");
             Click(d, kSet);
         }},
         "Bitte eine Kanalnummer zwischen 0 und 255 eingeben."},
        {"DumpIntoMissingFolder",
         {[&](QDialog& d) {
              dialogs.saveNames = {missing};
              Click(d, kBinary);
          },
          [](QDialog& d) { Click(d, 1349); }},
         "Datei konnte nicht ge\xF6"
         "ffnet werden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        calib->ClearLog();
        // Writes and connects are counted from here because they add up over the cases. An
        // unchanged connect count shows that the input was refused before the module was even
        // addressed.
        const size_t writes = quvena->memory->WriteLog().size();
        const size_t connects = static_cast<size_t>(quvena->module->CommandCount(CCP_CONNECT));
        for (const auto& script : c.scripts)
            Script(script);
        RunService();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(quvena->memory->WriteLog().size(), writes);
        EXPECT_EQ(static_cast<size_t>(quvena->module->CommandCount(CCP_CONNECT)), connects);
        EXPECT_TRUE(calib->Log().empty());
        // An empty queue proves that the dialogs did open and run their scripts; otherwise a case
        // could pass its checks for nothing sent without having entered anything.
        EXPECT_TRUE(dialogs.execScripts.empty());
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(M(kQuvena).GetSerialNumberText(), "12");
    EXPECT_FALSE(app->GetDocument()->IsModified());
}

TEST_F(Service, InfoDialogShowsTheBlockAndNothingAfterAFailedRead)
{
    uint8_t block[kModuleInfoSize] = {};
    block[0] = 0x02;
    // The temperature is a signed number of hundredths, low byte first: -1234 is FB2E in 16 bits,
    // so byte 2 holds 2E and byte 3 holds FB, and the dialog shows "-12.34".
    const uint16_t temperature = static_cast<uint16_t>(-1234);
    block[2] = static_cast<uint8_t>(temperature);
    block[3] = static_cast<uint8_t>(temperature >> 8);
    block[4] = 70;
    block[10] = 3;
    block[11] = 1;
    // The year is stored without its century: 7 is shown as "2007".
    block[12] = 7;
    block[13] = 4;
    block[14] = 9;
    dobrix->memory->SetInfoBlock(block);
    StartProgram();
    Select(kDobrix);
    CModuleInfoDlg dialog;
    Script([this](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Modulinfo"));
        EXPECT_EQ(Text(d, 1024), QStringLiteral("27"));
        EXPECT_EQ(Text(d, 1013), QString());
        Click(d, 3);
        EXPECT_EQ(Text(d, 1015), QStringLiteral("0x2"));
        EXPECT_EQ(Text(d, 1021), QStringLiteral("-12.34"));
        EXPECT_EQ(Text(d, 1016), QStringLiteral("70"));
        EXPECT_EQ(Text(d, 1013), QStringLiteral("3"));
        EXPECT_EQ(Text(d, 1023), QStringLiteral("1"));
        EXPECT_EQ(Text(d, 1025), QStringLiteral("2007"));
        EXPECT_EQ(Text(d, 1026), QStringLiteral("4"));
        EXPECT_EQ(Text(d, 1022), QStringLiteral("9"));
        EXPECT_TRUE(BoxTexts().empty());
        // The module falls silent: the earlier block is not shown again.
        dobrix->module->Faults().silent = true;
        // The second read fails, so the fields filled from the block must be emptied. The serial
        // stays, since it was passed in by the caller and not read from the module.
        Click(d, 3);
        EXPECT_EQ(Text(d, 1013), QString());
        EXPECT_EQ(Text(d, 1021), QString());
        EXPECT_EQ(Text(d, 1024), QStringLiteral("27"));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Die Modulinformation konnte nicht gelesen werden."});
    });
    // The dialog is run directly, without the service command. The script queued above runs within
    // this call, and the text "27" given here is what field 1024 shows.
    dialog.DoModal(QStringLiteral("27"), kDobrix);
}

} // namespace
