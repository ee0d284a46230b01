// Strain-gauge, analog-sensor and single-channel sensor module dialogs,
// opened from the main view on the simulated bus of the sparse set-up (tests/data/moduledlgs/sparse_fixture.vdr).
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <cstring>
#include <fstream>

#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "common/PicturesForALook.h"
#include "common/TestPaths.h"
#include "grid/GridCell.h"
#include "model/Configuration.h"
#include "model/FlowCalibrationBlock.h"
#include "model/Module.h"
#include "moduledlgs/CharacteristicDlg.h"
#include "moduledlgs/DmsModuleDlg.h"
#include "moduledlgs/ModuleDlgDispatch.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/Pt100ModuleDlg.h"
#include "moduledlgs/SensorModuleDlg.h"
#include "moduledlgs/SingleSensorModuleDlg.h"
#include "modulegrids/DmsGrid.h"
#include "modulegrids/FlowRateGrid.h"
#include "modulegrids/SensorGrid.h"
#include "platform/qt/QtText.h"
#include "widgets/HelpWindow.h"

namespace {

using moduledlgs_test::Wait;

// These serials select the row in the view and also find the simulated module: Ccp() compares them
// with a station number, Xcp() with a serial number. A changed value therefore has to agree with
// the set-up file and the simulated bus alike.
constexpr int kDms = 51;
constexpr int kSensorQj = 61;
constexpr int kSensorKq = 62;
constexpr int kPt100 = 48;
constexpr int kFlowRate = 4720;

// One module's section of a saved configuration, from its heading to the
// next one: the fixture's other modules do not matter here.
QByteArray Section(const QByteArray& file, const QByteArray& heading)
{
    // A missing heading gives an empty array, which then differs from the golden section and is
    // reported there, so there is no separate error path.
    const qsizetype from = file.indexOf(heading);
    if (from < 0)
        return {};
    // The search starts at the heading's own bracket, which has no line break before it inside the
    // searched range, so it can only hit a later section. The + 2 keeps the line end of the last
    // entry: with from = 100 and to = 180 the result is 82 bytes, and the next heading's bracket
    // at 182 stays out. The last section of the file runs to its end.
    const qsizetype to = file.indexOf("\r\n[", from);
    return to < 0 ? file.mid(from) : file.mid(from, to + 2 - from);
}

// A flow sensor's answers to its item commands: command -> {16-bit, first 32-bit, second 32-bit}.
using SensorAnswers = std::map<uint16_t, std::array<uint32_t, 3>>;
// The answers are taken by value and copied into the hook, because the hook stays in the module
// long after this call has returned.
void AnswerSensorItems(sim::SimCcpModule& module, SensorAnswers answers)
{
    module.SetWriteHook([answers](sim::SimCcpModule& m, uint32_t address, uint32_t length) {
        // Only a write that starts exactly at the command word and brings both of its bytes counts
        // as a command. Other writes pass through without an answer.
        if (address != 0xF846 || length < 2)
            return;
        // The command is read back from the module's memory, so this relies on the hook running
        // after the write was stored. A command without an entry leaves the reply words as they
        // were.
        auto it = answers.find(m.Memory().Read16(0xF846));
        if (it == answers.end())
            return;
        // The reply follows the two command bytes without a gap: 16 bits at 0xF848, then 32 bits
        // at 0xF84A and at 0xF84E. Of the first value only the low 16 bits are sent.
        m.Memory().Write16(0xF848, static_cast<uint16_t>(it->second[0]));
        m.Memory().Write32(0xF84A, it->second[1]);
        m.Memory().Write32(0xF84E, it->second[2]);
    });
}

// Packs four characters into a word whose bytes lie in memory in reading order. The array type
// demands four characters plus the terminator, so a shorter text has to be padded, as in "er\0\0",
// or it does not compile. On a little-endian machine "Wass" becomes 0x73736157.
uint32_t Chars(const char (&four)[5])
{
    uint32_t v = 0;
    std::memcpy(&v, four, 4);
    return v;
}

// Fixture for the sensor dialogs. It adds access to the simulated modules by serial and puts back
// the process-wide settings these tests change.
class SensorDialogsTest : public moduledlgs_test::ModuleDlgViewTest {
protected:
    // The editors and the start mode are static or global and would leak into the next test.
    // Clearing them here, not at the end of a test, also covers a test that an ASSERT left early.
    // It matters most for editors whose lambdas hold references to a test's local variables.
    void TearDown() override
    {
        CSingleSensorModuleDlg::SetCharacteristicEditor(1, {});
        CSingleSensorModuleDlg::SetCharacteristicEditor(2, {});
        g_nStartMode = 0;
        ModuleDlgViewTest::TearDown();
    }

    // Returns null when no module has this station. The callers use the result unchecked, so the
    // serial must be on the simulated bus.
    static sim::SimCcpModule* Ccp(int serial)
    {
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            if (m->Config().station == serial)
                return m;
        return nullptr;
    }
    // The same search for the XCP modules, by serial number. The cast avoids comparing signed with
    // unsigned.
    static sim::SimXcpModule* Xcp(int serial)
    {
        for (sim::SimXcpModule* m : sim::SimBus::Instance().XcpModules())
            if (m->Config().serial == static_cast<uint32_t>(serial))
                return m;
        return nullptr;
    }
    // Puts a calibration block into the simulated flow-rate module.
    static void StoreBlock(const std::vector<uint8_t>& block)
    {
        // A failed ASSERT leaves only this helper. The calling test runs on with the failure
        // recorded, so later mismatches in it may just follow from this one.
        ASSERT_TRUE(Xcp(kFlowRate)->Write(sim::SimXcpModule::kCalPara, block.data(), block.size()));
    }
};

// ---------------------------------------------------------------- one table over the dispatch rows

struct DialogCase {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it must be unique and made of characters googletest accepts there.
    const char* name;
    int serial;
    // The column that takes the new channel name; the tests edit row 0 of it. It differs between
    // the grids, so it belongs to the case.
    int nameColumn;
    int liveColumn;
    // Zero is also the switch between the two protocols: SendLiveValue and ModuleChannelName then
    // go to the XCP module instead of reading a CCP module's memory.
    uint32_t channelAddress; // where the module keeps channel 0 (0: second family)
    // Names the expected section in the test data and also the file in the temporary folder that
    // receives the actual section when they differ.
    const char* golden;
    // A function and not a stored pointer, because the global grid pointer is set only while the
    // dialog is open. Its value at the time the table is built would be of no use.
    CModuleGrid* (*grid)();
    bool (*isDialog)(QDialog&);
    // Boxes with exactly this text are accepted by the write test. A case that leaves it empty
    // fails there on a box with any text in it.
    const char* writeNotice = ""; // what the module write tells the user first
};

// Runs the same tests for every row of the table below, so a new module dialog needs only a new
// DialogCase.
class SensorDialogRows : public SensorDialogsTest, public ::testing::WithParamInterface<DialogCase> {
protected:
    // Sends one round of live frames with a value the dialog must show.
    void SendLiveValue()
    {
        // The CCP modules send through the shared live-frame simulation; the XCP module gets one
        // hand-made frame per call.
        const DialogCase& c = GetParam();
        if (c.channelAddress != 0) {
            // Created on the first call and kept in the fixture, so later rounds go on with the
            // same sender. The raw value is not zero, because the test waits for a display that
            // does not begin with "0".
            if (!frames) {
                frames = std::make_unique<sim::SimLiveFrames>(*Ccp(c.serial));
                frames->SetChannelSequence(0, {0x4000});
            }
            frames->SendFrames();
            return;
        }
        candrv::VirtualFrame f;
        f.id = 1568;
        f.dlc = 8;
        // The frame carries a float in its first four bytes. 12.5 begins with a digit other than
        // 0, which is what ends the waiting loop of the live test.
        const float value = 12.5f;
        std::memcpy(f.data, &value, 4);
        candrv::VirtualCanBus::Channel(0).Send(Xcp(c.serial), f);
    }
    // Channel 0's name as the module holds it.
    std::string ModuleChannelName(size_t length)
    {
        const DialogCase& c = GetParam();
        // The buffer needs its full size before the XCP read fills it in place; the CCP branch
        // replaces the vector as a whole.
        std::vector<uint8_t> bytes(length);
        if (c.channelAddress != 0)
            bytes = Ccp(c.serial)->Memory().Bytes(c.channelAddress, static_cast<uint32_t>(length));
        else
            Xcp(c.serial)->Read(sim::SimXcpModule::kChannels, bytes.data(), length);
        // Returns exactly the requested number of bytes and does not stop at a terminator, so the
        // caller passes the length of the name it expects.
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_P(SensorDialogRows, ChannelSettingsOpensTheDialogOnTheMainFrame)
{
    const DialogCase& c = GetParam();
    Select(c.serial);
    // Starts as false and is set only by the script inside the dialog, so the check after OpenWith
    // also fails when no dialog opened at all.
    bool right = false;
    OpenWith([&](QDialog& d) {
        right = c.isDialog(d);
        EXPECT_EQ(d.parentWidget(), theApp->GetMainFrame());
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_NE(c.grid(), nullptr);
    });
    EXPECT_TRUE(right);
    EXPECT_EQ(dialogs.execTitles.size(), 1);
    // Reading and the global grid pointer both end with the dialog. A pointer left set would refer
    // to a grid that no longer belongs to an open dialog.
    EXPECT_FALSE(IsReceiveThreadAlive());
    EXPECT_EQ(c.grid(), nullptr);
}

TEST_P(SensorDialogRows, LiveValueAppearsInTheDisplayColumnAfterATick)
{
    const DialogCase& c = GetParam();
    Select(c.serial);
    QString shown;
    QString heading;
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CModuleDlg&>(d);
        CModuleGrid& grid = *c.grid();
        // Row -1 is the heading next to the cells. Where it is empty, the text stands one heading
        // row higher, at -2.
        grid.GetCellText(c.liveColumn, -1, &heading);
        if (heading.isEmpty())
            grid.GetCellText(c.liveColumn, -2, &heading);
        // Bounded only so that a broken build cannot hang.
        for (int i = 0; i < 300 && (shown.isEmpty() || shown.startsWith(QStringLiteral("0"))); ++i) {
            // The order matters: the frame goes out, the wait lets it be received, and the
            // explicit tick then brings the value into the grid. Repeating it covers a first round
            // in which nothing had arrived yet.
            SendLiveValue();
            Wait(10);
            dlg.LiveTick();
            shown = Cell(grid, c.liveColumn, 0);
        }
    });
    EXPECT_EQ(heading, QStringLiteral("Anzeige"));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.startsWith(QStringLiteral("0"))) << shown.toStdString();
}

TEST_P(SensorDialogRows, ApplyMarksModifiedAndSaveWritesTheGoldenSection)
{
    const DialogCase& c = GetParam();
    Select(c.serial);
    int result = -1;
    OpenWith([&](QDialog& d) {
        c.grid()->SetCellText(c.nameColumn, 0, QStringLiteral("Neuer_Name"));
        // The dialogs do not share their button numbers. A button's object name is its number in
        // decimal, so the presence of "1209" tells which apply button this dialog has.
        Button(d, d.findChild<QPushButton*>(QStringLiteral("1209")) ? 1209 : IDC_MODDLG_APPLY)->click();
        result = d.result();
        // Applying closes the dialog, unlike writing to the module, which leaves it open.
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(result, QDialog::Accepted);
    for (const auto& b : prompts.Boxes())
        ADD_FAILURE() << "unexpected box: " << b.text;
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
    ASSERT_TRUE(theApp->GetDocument()->OnSaveDocument(Path("cfg/saved.vdr")));
    // The trailing underscore ends the number: the heading for 61 cannot match a module whose
    // serial merely begins with 61.
    const QByteArray heading = "[MODUL_" + QByteArray::number(c.serial) + "_";
    const QByteArray saved = Section(ReadFile(Path("cfg/saved.vdr")), heading);
    const QByteArray golden = ReadFile(TestDataQ("/moduledlgs/") + QString::fromUtf8(c.golden));
    if (saved != golden) {
        // Written in binary so that the line ends stay as saved. The file can then be compared
        // with the golden one byte for byte.
        std::ofstream(testing::TempDir() + c.golden, std::ios::binary).write(saved.data(), saved.size());
        ADD_FAILURE() << "section differs from " << c.golden << "; written to " << testing::TempDir() + c.golden;
    }
}

TEST_P(SensorDialogRows, WriteReachesTheModuleAndOnlineReadingRestarts)
{
    const DialogCase& c = GetParam();
    Select(c.serial);
    bool stillOpen = false;
    OpenWith([&](QDialog& d) {
        c.grid()->SetCellText(c.nameColumn, 0, QStringLiteral("Geschrieben"));
        // The same choice as for the apply button, here with 1210 as the write button's number.
        Button(d, d.findChild<QPushButton*>(QStringLiteral("1210")) ? 1210 : IDC_MODDLG_WRITE)->click();
        stillOpen = d.isVisible();
        EXPECT_TRUE(IsReceiveThreadAlive());
    });
    EXPECT_TRUE(stillOpen);
    for (const auto& b : prompts.Boxes())
        if (b.text != c.writeNotice)
            ADD_FAILURE() << "unexpected box: " << b.text;
    // "Geschrieben" has 11 characters. The name must have reached the module's memory as well as
    // the record, and the write alone marks the document as modified, since apply is not pressed
    // in this test.
    EXPECT_EQ(ModuleChannelName(11), "Geschrieben");
    EXPECT_EQ(Module(c.serial).ChannelTable().Channel(0).GetName(), "Geschrieben");
    EXPECT_TRUE(theApp->GetDocument()->IsModified());
}

TEST_P(SensorDialogRows, BadChannelNameKeepsTheDialogOpen)
{
    const DialogCase& c = GetParam();
    Select(c.serial);
    // Kept as a copy before the dialog opens, to prove afterwards that the refused name did not
    // reach the record.
    const std::string before = Module(c.serial).ChannelTable().Channel(0).GetName();
    OpenWith([&](QDialog& d) {
        // The blank is what makes the name invalid. The cell must still show the entry afterwards,
        // so that the user can correct it instead of typing it again.
        c.grid()->SetCellText(c.nameColumn, 0, QStringLiteral("Oel temp"));
        Button(d, d.findChild<QPushButton*>(QStringLiteral("1209")) ? 1209 : IDC_MODDLG_APPLY)->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Cell(*c.grid(), c.nameColumn, 0), QStringLiteral("Oel temp"));
    });
    // An ASSERT, because the next check takes element 0 and must not run on an empty list.
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // The message holds the umlaut as one byte, 0xFC as in Latin-1, not as UTF-8. The rows in it
    // count from 0.
    EXPECT_EQ(prompts.Boxes()[0].text,
              "Line 0; Namensfehler: Ung\xFCltiges Zeichen. Erlaubt sind (A-z 0-9 _ ) ohne Umlaute!\n");
    EXPECT_EQ(Module(c.serial).ChannelTable().Channel(0).GetName(), before);
    EXPECT_FALSE(theApp->GetDocument()->IsModified());
}

// The lambdas capture nothing, so they convert to the plain function pointers of DialogCase. The
// last two rows share dialog and grid class but not the protocol: SensorKQ has a channel address,
// FlowRate has 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, SensorDialogRows,
    ::testing::Values(DialogCase{"DMS", kDms, CDmsGrid::kColName, CDmsGrid::kColDisplay, 0x81C00, "applied_dms.section",
                                 [] { return static_cast<CModuleGrid*>(g_pDmsGrid); },
                                 [](QDialog& d) { return dynamic_cast<CDmsModuleDlg*>(&d) != nullptr; },
                                 "Das Schreiben auf das Modul kann bis zu 42 Sekunden dauern. Bitte warten."},
                      DialogCase{"SensorQJ", kSensorQj, 1, CSensorGrid::kColDisplay, 0xF900, "applied_sensorqj.section",
                                 [] { return static_cast<CModuleGrid*>(g_pSensorGrid); },
                                 [](QDialog& d) { return dynamic_cast<CSensorModuleDlg*>(&d) != nullptr; }},
                      DialogCase{"SensorKQ", kSensorKq, CFlowRateGrid::kColName, CFlowRateGrid::kColDisplay, 0xF900,
                                 "applied_sensorkq.section", [] { return static_cast<CModuleGrid*>(g_pFlowRateGrid); },
                                 [](QDialog& d) { return dynamic_cast<CSingleSensorModuleDlg*>(&d) != nullptr; }},
                      DialogCase{"FlowRate", kFlowRate, CFlowRateGrid::kColName, CFlowRateGrid::kColDisplay, 0,
                                 "applied_flowrate.section", [] { return static_cast<CModuleGrid*>(g_pFlowRateGrid); },
                                 [](QDialog& d) { return dynamic_cast<CSingleSensorModuleDlg*>(&d) != nullptr; }}),
    [](const ::testing::TestParamInfo<DialogCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- dispatch and subtypes

TEST_F(SensorDialogsTest, FlowSensorWithFlowRateInItsNameOpensTwoDialogs)
{
    Select(kSensorKq);
    // This designation matches two dispatch rows, so one click opens two dialogs one after the
    // other. Each needs its own queued script. Both report subtype 2, because the subtype comes
    // from the designation and not from the row that opened the dialog.
    Module(kSensorKq).SetDesignation("SensorKQ_FlowRate");
    std::vector<int> subtypes;
    auto record = [&](QDialog& d) { subtypes.push_back(static_cast<CSingleSensorModuleDlg&>(d).Subtype()); };
    dialogs.execScripts.push_back(record);
    dialogs.execScripts.push_back(record);
    view->Button(IDC_CHANNEL_SETTINGS)->click();
    EXPECT_EQ(subtypes, (std::vector<int>{2, 2})); // the last match wins
}

TEST(SingleSensorSubtypeTest, LastMatchWins)
{
    // "FlowRate_CAN_Clock" contains the marks for 2 and for 3 and gives 3, "SensorKQ_FlowRate"
    // those for 1 and 2 and gives 2. A designation without a known mark gives 0.
    const std::pair<const char*, int> cases[] = {
        {"SensorKQ", 1},          {"DRK73", 1},  {"FlowRate", 2}, {"FlowRate_CAN_Clock", 3}, {"CAN_Clock", 3},
        {"SensorKQ_FlowRate", 2}, {"Quvena8", 0}};
    for (const auto& [designation, subtype] : cases)
        EXPECT_EQ(SingleSensorSubtype(designation), subtype) << designation;
    // These codes agree with the module kinds the strain-gauge dialogs report further down: 8 for
    // the plain module and 6 for the sensor, whatever digit the sensor's designation carries.
    EXPECT_EQ(DmsTypeCodeFor("DMS8"), 8);
    EXPECT_EQ(DmsTypeCodeFor("DMS4_Sensor"), 6);
}

// ---------------------------------------------------------------- characteristics

TEST_F(SensorDialogsTest, FlowRateModuleLabelsItsCharacteristicsFromTheBlock)
{
    // A record of zeros has no points, so the records left untouched here appear as "- leer -" in
    // the list.
    std::vector<uint8_t> block(flowblock::kBlockSize, 0);
    CharacteristicInfo info{"T-88", 1.5f, "Oel", "01.02.24", "10"};
    EncodeFlowCalibrationRecord(block.data(), 1, FormatCharacteristicInfo(info), {{0.001f, 10}, {0.002f, 20}});
    // The records lie one behind the other, so index 4 is the fifth. Byte 512 within it is set as
    // its point count.
    uint8_t* record4 = block.data() + 4 * flowblock::kRecordSize;
    record4[512] = 33; // more points than a record holds: empty
    StoreBlock(block);
    // The range code is the index of the chosen characteristic. It is set before opening, since
    // the dialog picks the label and the full scale while it loads.
    Module(kFlowRate).ChannelTable().Channel(0).SetRangeCode(1);
    Select(kFlowRate);
    QString entries;
    QString chosen;
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CSingleSensorModuleDlg&>(d);
        EXPECT_EQ(dlg.CharacteristicHeaders()[1].pointCount, 2);
        EXPECT_EQ(dlg.CharacteristicHeaders()[4].pointCount, 0);
        // The choices are held by the column's default cell as one text, with a line for each of
        // the five characteristics.
        CGridCell defaults;
        dlg.Grid()->GetColumnDefaults(CFlowRateGrid::kColCharacteristic, &defaults);
        defaults.GetLabel(&entries);
        chosen = Cell(*dlg.Grid(), CFlowRateGrid::kColCharacteristic, 0);
    });
    EXPECT_EQ(entries, QStringLiteral("- leer -\nSN:T-88 - 1.50 [Oel]\n- leer -\n- leer -\n- leer -\n"));
    EXPECT_EQ(chosen, QStringLiteral("SN:T-88 - 1.50 [Oel]"));
    // The selected characteristic's full scale became calibration value 0.
    const double* full = Module(kFlowRate).ChannelTable().GetCalibrationValue(0);
    ASSERT_NE(full, nullptr);
    // The second point, 0.002, is the full scale. It is compared as a float, since 0.002f widened
    // to double is not equal to the double 0.002.
    EXPECT_FLOAT_EQ(static_cast<float>(*full), 0.002f);
}

// As the flow sensor: no connection, the characteristics stay unread.
TEST_F(SensorDialogsTest, SilentFlowRateModuleKeepsTheCharacteristicsUnreadAndTheFullScale)
{
    Module(kFlowRate).ChannelTable().SetCalibrationValue(0, 0.25);
    Module(kFlowRate).ChannelTable().SetCalibrationValue(1, 0.5);
    // Set before the dialog opens, because the characteristics are read during opening.
    Xcp(kFlowRate)->Faults().silent = true;
    Select(kFlowRate);
    QString entries;
    OpenWith([&](QDialog& d) {
        CGridCell defaults;
        static_cast<CSingleSensorModuleDlg&>(d).Grid()->GetColumnDefaults(CFlowRateGrid::kColCharacteristic, &defaults);
        defaults.GetLabel(&entries);
    });
    // Unread characteristics get numbered names, while "- leer -" is kept for records that were
    // read and hold no points. The two states must stay distinguishable for the user.
    EXPECT_EQ(entries, QStringLiteral("Kennlinie1\nKennlinie2\nKennlinie3\nKennlinie4\nKennlinie5\n"));
    ASSERT_NE(Module(kFlowRate).ChannelTable().GetCalibrationValue(0), nullptr);
    // 0.25 is exact in binary, so equality is the right test: the stored full scale must not have
    // been touched by the failed read.
    EXPECT_EQ(*Module(kFlowRate).ChannelTable().GetCalibrationValue(0), 0.25);
}

TEST_F(SensorDialogsTest, SilentFlowSensorKeepsTheCharacteristicsUnread)
{
    // The fault stops the reads, so the headers keep the kNotRead mark. That mark is a state of
    // its own and not a count of 0, which would mean an empty characteristic.
    Ccp(kSensorKq)->Faults().silent = true;
    Select(kSensorKq);
    QString entries;
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CSingleSensorModuleDlg&>(d);
        for (const FlowCharacteristicHeader& h : dlg.CharacteristicHeaders())
            EXPECT_EQ(h.pointCount, FlowCharacteristicHeader::kNotRead);
        CGridCell defaults;
        dlg.Grid()->GetColumnDefaults(CFlowRateGrid::kColCharacteristic, &defaults);
        defaults.GetLabel(&entries);
    });
    EXPECT_EQ(entries, QStringLiteral("Kennlinie1\nKennlinie2\nKennlinie3\nKennlinie4\nKennlinie5\n"));
}

TEST_F(SensorDialogsTest, FlowSensorAnswersItsItemCommands)
{
    float viscosity = 2.25f;
    // The command interface carries words, so the float travels as its bit pattern: 2.25 is sent
    // as 0x40100000.
    uint32_t viscosityBits = 0;
    std::memcpy(&viscosityBits, &viscosity, 4);
    // The high byte of a command steps with the characteristic, 0x20 for the first and 0x21 for
    // the second, and the low byte picks the item. Counts and l/min come back in the 16-bit word,
    // numbers and texts in the 32-bit words.
    AnswerSensorItems(*Ccp(kSensorKq), {
                                           {0x2006, {12, 0, 0}},                          // count of 1
                                           {0x2000, {0, 7001, 0}},                        // serial number
                                           {0x2001, {0, viscosityBits, 0}},               // viscosity
                                           {0x2002, {0, Chars("Wass"), Chars("er\0\0")}}, // info
                                           {0x2003, {0, Chars("01.0"), Chars("3.24")}},   // date
                                           {0x2004, {600, 0, 0}},                         // l/min
                                           {0x2106, {40, 0, 0}},                          // 40 points: empty
                                           {0x2206, {0, 0, 0}},
                                       });
    Module(kSensorKq).ChannelTable().Channel(0).SetRangeCode(0); // the grid shows characteristic 1
    Select(kSensorKq);
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CSingleSensorModuleDlg&>(d);
        const auto& h = dlg.CharacteristicHeaders();
        EXPECT_EQ(h[0].pointCount, 12);
        EXPECT_EQ(h[0].serialNumber, 7001u);
        EXPECT_FLOAT_EQ(h[0].viscosity, 2.25f);
        // The two words are joined to eight characters and the padding zeros are dropped, so
        // "Wass" and "er" give "Wasser". The date fills all eight: "01.0" and "3.24".
        EXPECT_EQ(h[0].additionalInfo, "Wasser");
        EXPECT_EQ(h[0].calibrationDate, "01.03.24");
        EXPECT_EQ(h[0].FullScaleWord(), 600);
        // A count of 40 is refused as too large and the characteristic is treated as empty, so its
        // remaining items are not asked for.
        EXPECT_EQ(h[1].pointCount, 0);
        EXPECT_EQ(h[1].serialNumber, 0u); // nothing else read for it
        EXPECT_EQ(Cell(*dlg.Grid(), CFlowRateGrid::kColCharacteristic, 0), QStringLiteral("SN:7001 - 2.25 [Wasser]"));
    });
    EXPECT_FALSE(Ccp(kSensorKq)->Connected()); // the session ends after the reads
}

TEST_F(SensorDialogsTest, AdjustWithoutEditorRestartsReadingAndReloads)
{
    // The start mode has to be set before opening, because the dialog decides then whether it gets
    // the adjust button.
    g_nStartMode = 2;
    std::vector<uint8_t> block(flowblock::kBlockSize, 0);
    StoreBlock(block);
    Module(kFlowRate).ChannelTable().Channel(0).SetRangeCode(0);
    Select(kFlowRate);
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CSingleSensorModuleDlg&>(d);
        QPushButton* adjust = Button(d, IDC_SINGLE_ADJUST);
        ASSERT_NE(adjust, nullptr);
        EXPECT_EQ(adjust->text(), QStringLiteral("Justierung"));
        const QRect write = Button(d, IDC_SINGLE_WRITE)->geometry();
        EXPECT_LE(adjust->geometry().left(), write.left() - 200);
        EXPECT_FALSE(adjust->geometry().intersects(write));
        // A characteristic written meanwhile appears after the adjustment.
        EncodeFlowCalibrationRecord(block.data(), 0, "SerNr\tNEU\n", {{0.5f, 1}});
        // The dialog has already read the empty block. Only a second read after the click can
        // bring in this record, which is what the two checks below prove.
        StoreBlock(block);
        adjust->click();
        EXPECT_TRUE(IsReceiveThreadAlive());
        EXPECT_EQ(dlg.CharacteristicHeaders()[0].pointCount, 1);
        // The record's text has just the serial number, so the viscosity shows as 0.00 and the
        // bracket with the additional information is left out.
        EXPECT_EQ(Cell(*dlg.Grid(), CFlowRateGrid::kColCharacteristic, 0), QStringLiteral("SN:NEU - 0.00"));
    });
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(SensorDialogsTest, AdjustRunsTheEditorOfTheSubtypeWithReadingStopped)
{
    g_nStartMode = 1;
    int runs = 0;
    // Starts as true, so that an editor that never ran cannot pass for one that ran with reading
    // stopped.
    bool readingDuringEdit = true;
    QWidget* parent = nullptr;
    int editedModule = -1;
    // Registered for subtype 2, that of the flow-rate module. The lambda refers to local variables
    // of this test; TearDown removes it before another test could call it.
    CSingleSensorModuleDlg::SetCharacteristicEditor(2, [&](int module, QWidget* p) {
        ++runs;
        parent = p;
        editedModule = module;
        readingDuringEdit = IsReceiveThreadAlive();
    });
    Select(kFlowRate);
    // Kept only to compare addresses after the dialog has closed; it must not be dereferenced
    // then.
    QDialog* shown = nullptr;
    OpenWith([&](QDialog& d) {
        shown = &d;
        Button(d, IDC_SINGLE_ADJUST)->click();
        EXPECT_TRUE(IsReceiveThreadAlive());
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(parent, shown);
    EXPECT_EQ(editedModule, FindModuleBySerial(kFlowRate));
    EXPECT_FALSE(readingDuringEdit);
}

// Opened for the flow-rate module while another row is selected, the
// adjustment edits the characteristics of the module the dialog shows.
TEST_F(SensorDialogsTest, AdjustEditsTheCharacteristicsOfTheDialogsModule)
{
    g_nStartMode = 1;
    std::vector<uint8_t> block(flowblock::kBlockSize, 0);
    EncodeFlowCalibrationRecord(block.data(), 0, "SerNr\tEIGEN\n", {{0.5f, 1}, {0.75f, 2}});
    StoreBlock(block);
    RegisterCharacteristicEditors();
    // Selects a different module on purpose. An editor that took its module from the selected row
    // would show the flow sensor's data and not "EIGEN".
    Select(kSensorKq);
    std::string serial;
    size_t points = 0;
    // The scripts are used up in opening order: the first runs in the module dialog, and its click
    // opens the editor, which takes the second while the first is still running.
    dialogs.execScripts.push_back([&](QDialog& d) { Button(d, IDC_SINGLE_ADJUST)->click(); });
    dialogs.execScripts.push_back([&](QDialog& d) {
        auto* editor = qobject_cast<CCharacteristicDlg*>(&d);
        ASSERT_NE(editor, nullptr);
        serial = editor->Characteristics()[0].serialNumber;
        points = editor->Characteristics()[0].points.size();
    });
    // Opens by index and bypasses the selected row, which the channel-settings button could not
    // do.
    OpenModuleSettingsFor(FindModuleBySerial(kFlowRate));
    // A script left over means the editor never opened, and its checks would then have been
    // skipped silently.
    EXPECT_TRUE(dialogs.execScripts.empty());
    EXPECT_EQ(serial, "EIGEN");
    EXPECT_EQ(points, 2u);
}

TEST_F(SensorDialogsTest, ClockHasNoCharacteristicsAndStartModeZeroNoAdjustButton)
{
    // The designation still contains "FlowRate", so the same dialog class opens, but "CAN_Clock"
    // makes it subtype 3. The headers stay at kNotRead although the module would answer.
    Module(kFlowRate).SetDesignation("FlowRate_CAN_Clock");
    Select(kFlowRate);
    OpenWith([&](QDialog& d) {
        auto& dlg = static_cast<CSingleSensorModuleDlg&>(d);
        EXPECT_EQ(dlg.Subtype(), 3);
        EXPECT_EQ(dlg.ModuleKind(), 15);
        EXPECT_EQ(Button(d, IDC_SINGLE_ADJUST), nullptr);
        for (const FlowCharacteristicHeader& h : dlg.CharacteristicHeaders())
            EXPECT_EQ(h.pointCount, FlowCharacteristicHeader::kNotRead);
    });
}

// ---------------------------------------------------------------- start-mode buttons and kinds

TEST_F(SensorDialogsTest, StrainGaugeStartModeOneHasCalibrationAndVerificationApart)
{
    g_nStartMode = 1;
    Select(kDms);
    OpenWith([&](QDialog& d) {
        QPushButton* calibrate = Button(d, IDC_MODDLG_CALIBRATE);
        QPushButton* verify = Button(d, IDC_MODDLG_VERIFY);
        ASSERT_NE(calibrate, nullptr);
        ASSERT_NE(verify, nullptr);
        const QRect write = Button(d, IDC_MODDLG_WRITE)->geometry();
        EXPECT_EQ(calibrate->text(), QStringLiteral("Justierung"));
        EXPECT_EQ(verify->text(), QStringLiteral("Cal_Test"));
        // With the write button at x = 500, calibration stands at 300 and verification at 400.
        // That leaves 100 px for each, so wider buttons would overlap and fail the checks below.
        EXPECT_EQ(calibrate->geometry().left(), write.left() - 200);
        EXPECT_EQ(verify->geometry(), calibrate->geometry().translated(100, 0));
        EXPECT_FALSE(calibrate->geometry().intersects(verify->geometry()));
        EXPECT_FALSE(verify->geometry().intersects(write));
        EXPECT_EQ(static_cast<CModuleDlg&>(d).ModuleKind(), 8);
        // Justierung asks for the start values first; cancelled, nothing else happens.
        // (The sequences themselves are tested with the calibrations.)
        calibrate->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(IsReceiveThreadAlive());
    });
    // The module dialog itself and the question for the start values that the calibration button
    // opens.
    EXPECT_EQ(dialogs.execTitles.size(), 2);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(SensorDialogsTest, StrainGaugeSensorHasNoCalibrationButtonsAndAppliesAsStrainGauge)
{
    // The start mode that normally brings the buttons, so their absence below is due to the
    // designation alone.
    g_nStartMode = 1;
    Module(kDms).SetDesignation("DMS8_Sensor");
    Select(kDms);
    OpenWith([&](QDialog& d) {
        EXPECT_EQ(Button(d, IDC_MODDLG_CALIBRATE), nullptr);
        EXPECT_EQ(Button(d, IDC_MODDLG_VERIFY), nullptr);
        EXPECT_EQ(static_cast<CModuleDlg&>(d).ModuleKind(), 6);
        g_pDmsGrid->SetCellText(CDmsGrid::kColName, 0, QStringLiteral("Sensorkraft"));
        Button(d, IDC_MODDLG_APPLY)->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    EXPECT_EQ(Module(kDms).ChannelTable().Channel(0).GetName(), "Sensorkraft");
}

// A strain-gauge sensor keeps one record whatever count its designation
// names: the grid marks its other rows, and one line under it says why; a
// strain-gauge module keeps every row it shows.
TEST_F(SensorDialogsTest, StrainGaugeSensorMarksTheRowsItDoesNotStore)
{
    struct Case {
        const char* designation;
        int32_t rows;
        bool marked;
    };
    // The designation is changed on the same module and the dialog opened anew for each case,
    // since rows and marks are set up for the designation found on opening.
    for (const Case c : {Case{"DMS4_Sensor", 4, true}, Case{"DMS8_Sensor", 8, true}, Case{"DMS8", 8, false}}) {
        SCOPED_TRACE(c.designation);
        Module(kDms).SetDesignation(c.designation);
        Select(kDms);
        // Shows after OpenWith that the script ran. The ASSERT in it leaves only the lambda, not
        // the test.
        bool opened = false;
        OpenWith([&](QDialog& d) {
            opened = true;
            ASSERT_EQ(g_pDmsGrid->GetRowCount(), c.rows);
            // Row 0 is the record that is stored and is never marked. For "DMS4_Sensor" rows 1 to
            // 3 must be marked, for "DMS8" none.
            for (int32_t row = 0; row < c.rows; ++row)
                EXPECT_EQ(g_pDmsGrid->IsFileOnlyRow(row), c.marked && row > 0) << row;
            // The note counts as shown only if the label exists, is visible and has the expected
            // text. For the plain module it is enough that one of these does not hold.
            auto* note = d.findChild<QLabel*>(QStringLiteral("1405"));
            EXPECT_EQ(note != nullptr && note->isVisible() && note->text() == QString::fromLatin1(kFileOnlyRowsNote),
                      c.marked);
        });
        EXPECT_TRUE(opened);
    }
}

TEST_F(SensorDialogsTest, AnalogSensorUsesKindSixAndItsCalibrationButtonInStartModeOne)
{
    g_nStartMode = 1;
    Select(kSensorQj);
    OpenWith([&](QDialog& d) {
        EXPECT_EQ(static_cast<CModuleDlg&>(d).ModuleKind(), 6);
        QPushButton* calibrate = Button(d, IDC_MODDLG_CALIBRATE);
        ASSERT_NE(calibrate, nullptr);
        const QRect write = Button(d, IDC_MODDLG_WRITE)->geometry();
        EXPECT_LE(calibrate->geometry().left(), write.left() - 200);
        EXPECT_FALSE(calibrate->geometry().intersects(write));
        // The click must not end the dialog, whatever the calibration asks for first.
        calibrate->click();
        EXPECT_TRUE(d.isVisible());
    });
}

// "Hilfe" and F1 show the manual in the program's own help window at the
// dialog's chapter: no PDF viewer is asked, and the chapter's heading is in view.
TEST_F(SensorDialogsTest, HelpAndF1ShowEachDialogsChapterInTheHelpWindow)
{
    const std::tuple<int, int, QString> cases[] = {{kDms, IDC_MODDLG_HELP, QStringLiteral("DMSmodul")},
                                                   {kPt100, IDC_PT100_HELP, QStringLiteral("PT100modul")},
                                                   {kSensorKq, IDC_SINGLE_HELP, QStringLiteral("Einzelsensormodul")},
                                                   {kSensorQj, IDC_MODDLG_HELP, QStringLiteral("Sensormodul")}};
    for (const auto& [serial, button, chapter] : cases) {
        for (const bool f1 : {false, true}) {
            // Closes the window of the previous round. Otherwise a button or key that does nothing
            // could pass with the window still open from before.
            if (CHelpWindow* open = OpenHelpWindow())
                open->close();
            Select(serial);
            // The loop variables are structured bindings, which a lambda cannot capture by
            // reference before C++20, so they are copied into captures of the same name.
            OpenWith([&, button = button, chapter = chapter](QDialog& d) {
                if (f1) {
                    // The key goes to the control that has the focus: a grid takes keys itself.
                    QWidget* target = d.findChild<CCellGrid*>();
                    ASSERT_NE(target, nullptr);
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
                    // sendEvent delivers the key at once and not through the event queue, so the
                    // help window can be checked on the next lines. The grid has to let F1 through
                    // for the dialog to get it.
                    QApplication::sendEvent(target, &press);
                } else {
                    Button(d, button)->click();
                }
                CHelpWindow* help = OpenHelpWindow();
                ASSERT_NE(help, nullptr) << serial << (f1 ? " F1" : " Hilfe");
                EXPECT_EQ(help->Chapter(), chapter) << serial;
                const QRect view = help->Browser()->viewport()->rect();
                if (chapter.isEmpty()) {
                    EXPECT_EQ(help->Browser()->verticalScrollBar()->value(), 0) << serial;
                } else {
                    const QRect heading = help->ChapterRect(chapter);
                    // The heading's top-left corner is enough, since a long heading may reach past
                    // the edge. The scroll position above 0 shows that the window really moved to
                    // the chapter and did not just open at the top.
                    EXPECT_TRUE(view.contains(heading.topLeft())) << serial << " " << chapter.toStdString();
                    EXPECT_GT(help->Browser()->verticalScrollBar()->value(), 0) << serial;
                }
                EXPECT_TRUE(d.isVisible()) << "the help window does not end the dialog";
            });
        }
    }
    EXPECT_TRUE(dialogs.opened.isEmpty()) << "no outside viewer";
    // The last round leaves its window open; it is closed here so that it does not reach into the
    // next test.
    if (CHelpWindow* open = OpenHelpWindow())
        open->close();
}

// Draws each dialog as the channel-settings button opens it (service start
// mode, so the run-time buttons are there) into the test's own picture folder.
TEST_F(SensorDialogsTest, GrabsEachDialog)
{
    g_nStartMode = 1;
    const std::pair<int, const char*> cases[] = {
        {kDms, "dms"}, {kSensorQj, "sensorqj"}, {kSensorKq, "sensorkq"}, {kFlowRate, "flowrate"}};
    for (const auto& [serial, name] : cases) {
        Select(serial);
        // A default QSize is invalid, with a width of -1, so the check after closing fails if the
        // script never ran. The size is copied out because the dialog is closed by then.
        QSize size;
        OpenWith([&, name = name](QDialog& d) {
            Wait(20);
            size = d.size();
            EXPECT_TRUE(SaveGrab(d, QString::fromUtf8(name) + QStringLiteral(".png")));
        });
        EXPECT_GT(size.width(), 0) << name;
    }
}

} // namespace
