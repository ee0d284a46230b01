// A configuration opened and saved without the logger dialog writes
// vandrel.cfg with the recorded signals decoded from the bus's DBC files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ConfigurationAccess.h"
#include "common/RecordingPrompts.h"
#include "common/RecordingShellServices.h"
#include "common/TestPaths.h"
#include "dbc/DbcDatabase.h"
#include "logger/RecordedSignalFill.h"
#include "logger/VanDrelConfig.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RecordedSignalSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "vdrsaveXXXXXX").string();
        dir = mkdtemp(tmpl.data());
        const fs::path data = fs::path(TestData()) / "logger_save";
        fs::copy_file(data / "logger.vdr", dir / "logger.vdr");
        fs::copy_file(data / "engine.dbc", dir / "engine.dbc");
    }
    void TearDown() override
    {
        appconfig::DestroyConfiguration();
        fs::remove_all(dir);
    }

    // The document's save road: configuration file, then the loggers' files;
    // saved into another folder, as configure-and-exit does.
    bool OpenAndSave()
    {
        appconfig::CreateFromFile((dir / "logger.vdr").string());
        fs::create_directory(dir / "out");
        const std::string target = (dir / "out" / "saved.vdr").string();
        return appconfig::SaveAs(target) && appconfig::ExportVanDrelConfigs(target);
    }

    platform::RecordingPrompts prompts;
    RecordingShellServices shell;
    fs::path dir;
};

TEST_F(RecordedSignalSave, WritesTheGoldenFileAndKeepsTheConfigurationFile)
{
    ASSERT_TRUE(OpenAndSave());
    const std::string golden = ReadAll(fs::path(TestData()) / "vandrel" / "recorded.cfg");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadAll(dir / "out" / "vandrel" / "4711" / "vandrel.cfg"), golden);
    EXPECT_TRUE(prompts.Boxes().empty());
    // Saving once more writes the same configuration file and the same vandrel.cfg.
    const std::string saved = (dir / "out" / "saved.vdr").string();
    const std::string first = ReadAll(saved);
    ASSERT_TRUE(appconfig::SaveAs(saved) && appconfig::ExportVanDrelConfigs(saved));
    EXPECT_EQ(ReadAll(saved), first);
    EXPECT_EQ(ReadAll(dir / "out" / "vandrel" / "4711" / "vandrel.cfg"), golden);
}

TEST_F(RecordedSignalSave, MissingDbcFileIsReportedWithEverySignalAndTheSaveSucceeds)
{
    fs::remove(dir / "engine.dbc");
    ASSERT_TRUE(OpenAndSave());
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].text;
    EXPECT_NE(text.find("engine.dbc"), std::string::npos) << text;
    for (const char* name : {"CAN1: das Signal \"EngineData.EngineSpeed\"", "CAN1: das Signal \"GearBox.Torque\"",
                             "CAN1: das Signal \"EngineData.OilTemp#1\"", "CAN2: das Signal \"GearBox.Gear\""})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    // The same box says what vandrel.cfg lacks, where the file was looked
    // for and what to do; the file gets no entry the logger cannot record.
    EXPECT_NE(text.find("enth\xE4lt 4 aufgezeichnete(s) Signal(e) nicht"), std::string::npos) << text;
    EXPECT_NE(text.find("im Ordner \"" + dir.string() + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("speichern Sie erneut"), std::string::npos) << text;
    const std::string cfg = ReadAll(dir / "out" / "vandrel" / "4711" / "vandrel.cfg");
    EXPECT_EQ(cfg.find("canbitlength=0\r\n"), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("EngineSpeed"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("<signals>"), std::string::npos) << cfg;
}

// A set-up opened by a relative name (as "-i demo.vdr" does): the box names
// the folder the file was looked for in whole, not as ".", says the file was
// not found there (its recorded signals are kept, not lost) and what to do.
TEST_F(RecordedSignalSave, SetUpOpenedByARelativeNameNamesItsFolderWhole)
{
    fs::remove(dir / "engine.dbc");
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    appconfig::CreateFromFile("logger.vdr");
    fs::create_directory("out");
    const bool saved = appconfig::SaveAs("out/saved.vdr") && appconfig::ExportVanDrelConfigs("out/saved.vdr");
    fs::current_path(before);
    ASSERT_TRUE(saved);
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].text;
    const std::string folder = fs::canonical(dir).string();
    EXPECT_NE(text.find("Die Datei \"engine.dbc\" wurde im Ordner \"" + folder + "\" nicht gefunden."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("aufgezeichnete Signale der Datei bleiben in der Konfiguration"), std::string::npos) << text;
    EXPECT_NE(text.find("mit \"Lade .dbc\" neu aus"), std::string::npos) << text;
    EXPECT_NE(text.find("werden im Ordner \"" + folder + "\" gesucht"), std::string::npos) << text;
    EXPECT_EQ(text.find("\".\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Signale fehlen"), std::string::npos) << text;
}

// The identifiers vandrel.cfg gets: 29-bit for a module channel above 0x7FF
// and for a DBC message with bit 31; a signal of the pseudo-message for
// signals sent in no frame is no signal of the bus.
TEST_F(RecordedSignalSave, ExtendedIdentifiersAndSignalsWithoutAFrame)
{
    const fs::path data = fs::path(TestData()) / "logger_save";
    fs::copy_file(data / "extended.vdr", dir / "logger.vdr", fs::copy_options::overwrite_existing);
    fs::copy_file(data / "frameless.dbc", dir / "frameless.dbc");
    ASSERT_TRUE(OpenAndSave());
    const std::string cfg = ReadAll(dir / "out" / "vandrel" / "4711" / "vandrel.cfg");
    // The identifier lines of one recorded signal.
    auto idOf = [&cfg](const std::string& name) {
        const size_t at = cfg.find("name=" + name + "\r\n");
        if (at == std::string::npos)
            return std::string("missing");
        const size_t ext = cfg.find("canidext=", at);
        const size_t end = cfg.find("canbitoffset=", ext);
        return ext == std::string::npos || end == std::string::npos ? std::string("?") : cfg.substr(ext, end - ext);
    };
    EXPECT_EQ(idOf("Grenze"), "canidext=0\r\ncanid=2047\r\n");
    EXPECT_EQ(idOf("Erste29"), "canidext=1\r\ncanid=2048\r\n");
    EXPECT_EQ(idOf("Ext.Druck"), "canidext=1\r\ncanid=65536\r\n");
    // Reported like any signal of no file, never given the pseudo-message's
    // identifier, and left out: no file gave it a layout.
    EXPECT_EQ(idOf("VECTOR__INDEPENDENT_SIG_MSG.Lost"), "missing");
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("das Signal \"VECTOR__INDEPENDENT_SIG_MSG.Lost\" ist in keiner"), std::string::npos)
        << boxes[0].text;
}

// One " SG_" line of a DBC text: the first whose name is `name` or ends in
// "_" + `name` (a module's signal carries its module's prefix).
struct DbcLine {
    bool found = false;
    unsigned start = 0, length = 0;
    bool intel = false, isSigned = false;
};

DbcLine FindDbcLine(const std::string& text, const std::string& name)
{
    DbcLine l;
    std::size_t at = 0;
    while ((at = text.find(" SG_ ", at)) != std::string::npos) {
        at += 5;
        const std::size_t colon = text.find(" : ", at);
        const std::string signal = text.substr(at, colon - at);
        if (signal != name && !(signal.size() > name.size() &&
                                signal.compare(signal.size() - name.size() - 1, std::string::npos, "_" + name) == 0))
            continue;
        unsigned order = 0;
        char sign = 0;
        if (std::sscanf(text.c_str() + colon + 3, "%u|%u@%u%c", &l.start, &l.length, &order, &sign) != 4)
            return l;
        l.found = true;
        l.intel = order == 1;
        l.isSigned = sign == '-';
        return l;
    }
    return l;
}

// vandrel.cfg against the DBC lines its entries come from: module entries of
// modules in the byte order that sends the most significant byte first (the
// flow module's float, the clock's 64-bit count, an analog word) as the DBC
// written beside the set-up declares them, and a bus DBC's integer, 64-bit,
// float and double signals. An integer entry carries its line's start,
// length, sign and byte order; a float or double is left out (vandrel.cfg has
// no value type) and named in the save's one note.
TEST_F(RecordedSignalSave, EntriesCarryTheirDbcLinesFloatsAreLeftOutWithTheNote)
{
    const fs::path data = fs::path(TestData()) / "logger_save";
    fs::copy_file(data / "valuetypes.vdr", dir / "logger.vdr", fs::copy_options::overwrite_existing);
    fs::copy_file(data / "valuetypes.dbc", dir / "valuetypes.dbc");
    ASSERT_TRUE(OpenAndSave());
    const std::string dbcPath = (dir / "out" / "saved.dbc").string();
    ASSERT_NE(appconfig::ExportDbc(dbcPath), appconfig::ExportResult::Failed);
    const std::string cfg = ReadAll(dir / "out" / "vandrel" / "4711" / "vandrel.cfg");
    const std::string written = ReadAll(dbcPath);
    const std::string bus = ReadAll(dir / "valuetypes.dbc");
    struct Case {
        const char* entry;      // as vandrel.cfg names it
        const std::string* dbc; // the file that defines it
        const char* signal;     // its name there
        bool integer;           // no SIG_VALTYPE_ line
    };
    const Case cases[] = {
        {"Volumenstrom", &written, "Volumenstrom", false},
        {"Zeit", &written, "Zeit", true},
        {"Spannung", &written, "Spannung", true},
        {"Klima.Temp", &bus, "Temp", false},
        {"Klima.Feuchte", &bus, "Feuchte", true},
        {"Zaehler.Gesamt", &bus, "Gesamt", true},
        {"Druck.Genau", &bus, "Genau", false},
        {"Motor.Moment", &bus, "Moment", false},
        {"Motor.Stufe", &bus, "Stufe", true},
    };
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& note = boxes[0].text;
    EXPECT_NE(note.find("enth\xE4lt 4 aufgezeichnete(s) Signal(e) nicht"), std::string::npos) << note;
    // No DBC file is missing: the box does not send the user looking for one.
    EXPECT_EQ(note.find("gesucht"), std::string::npos) << note;
    for (const Case& c : cases) {
        const DbcLine line = FindDbcLine(*c.dbc, c.signal);
        ASSERT_TRUE(line.found) << c.signal;
        const std::size_t at = cfg.find("name=" + std::string(c.entry) + "\r\n");
        if (!c.integer) {
            EXPECT_EQ(at, std::string::npos) << c.entry << "\n" << cfg;
            EXPECT_NE(note.find("\"" + std::string(c.entry) + "\""), std::string::npos) << c.entry << note;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.entry << "\n" << cfg;
        const std::string entry = cfg.substr(at, cfg.find("</can>", at) - at);
        const std::string layout = "canbitoffset=" + std::to_string(line.start) +
                                   "\r\ncanbitlength=" + std::to_string(line.length) +
                                   "\r\ncansigned=" + (line.isSigned ? "signed" : "unsigned") +
                                   "\r\ncanformat=" + (line.intel ? "intel" : "motorola_bw") + "\r\n";
        EXPECT_NE(entry.find(layout), std::string::npos) << c.entry << ": " << layout << "\n" << entry;
        EXPECT_EQ(note.find("\"" + std::string(c.entry) + "\""), std::string::npos) << c.entry << note;
    }
    // The clock module's count is sent least significant byte first in either byte order.
    const DbcLine clock = FindDbcLine(written, "Zeit");
    EXPECT_TRUE(clock.intel && clock.start == 0 && clock.length == 64) << written;
}

// Damaged or unreadable files of one bus: reported by name, the other bus is
// still filled, nothing crashes.
TEST(RecordedSignalFill, BadFilesAreReportedAndOtherBusesFilled)
{
    std::string tmpl = (fs::temp_directory_path() / "vdrfillXXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    fs::copy_file(fs::path(TestData()) / "logger_save" / "engine.dbc", dir / "engine.dbc");
    std::ofstream(dir / "binary.dbc", std::ios::binary)
        .write("\x7F"
               "ELF\0\0\x01\xFF",
               8);
    std::ofstream(dir / "long.dbc", std::ios::binary) << std::string(300, 'y') << " SG_ A : 0|8@1+ (1,0)\n";
    fs::create_directory(dir / "folder.dbc");

    LoggerSettings logger;
    for (const char* bad : {"binary.dbc", "long.dbc", "folder.dbc", "missing.dbc"})
        logger.busFiles[0].push_back({bad, bad, 0});
    DbcSignal wanted;
    wanted.signalName = "GearBox.Torque";
    wanted.selected = 1;
    wanted.logging = 1;
    logger.busSignals[0].push_back(wanted);
    logger.busFiles[3].push_back({"engine.dbc", "engine.dbc", 0});
    logger.busSignals[3].push_back(wanted);

    CDbcDatabase db(nullptr, {});
    db.SetBaseFolder(dir.string());
    const std::string report = FillRecordedSignals(logger, "4711", db);
    for (const char* bad : {"binary.dbc", "long.dbc", "folder.dbc", "missing.dbc"})
        EXPECT_NE(report.find(std::string("\"") + bad + "\""), std::string::npos) << bad;
    EXPECT_NE(report.find("CAN1: das Signal \"GearBox.Torque\""), std::string::npos) << report;
    EXPECT_EQ(report.find("CAN4"), std::string::npos) << report;

    ASSERT_EQ(logger.busSignals[0].size(), 1u); // kept as it was
    EXPECT_EQ(logger.busSignals[0][0].messageId, 0);
    const DbcSignalList& filled = logger.busSignals[3];
    int recorded = 0;
    for (const DbcSignal& s : filled)
        if (s.selected) {
            ++recorded;
            EXPECT_EQ(s.signalName, "GearBox.Torque");
            EXPECT_EQ(static_cast<uint32_t>(s.messageId), 2566848528u);
            EXPECT_EQ(s.bitLength, 16);
            EXPECT_EQ(s.logging, 1);
        }
    EXPECT_EQ(recorded, 1);
    fs::remove_all(dir);
}

// Many loggers whose buses list one file: the save reads it once (its
// problem reported once), and each bus keeps only what it records, decoded,
// with the source it had: the bus page later reads the file whole and keeps
// the recorded settings.
TEST(RecordedSignalFill, ManyLoggersShareOneReadAndKeepOnlyTheirRecordedSignals)
{
    std::string tmpl = (fs::temp_directory_path() / "vdrmanyXXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    fs::copy_file(fs::path(TestData()) / "logger_save" / "engine.dbc", dir / "engine.dbc");
    // A file listed first that defines the torque differently: the first definition counts.
    std::ofstream(dir / "first.dbc", std::ios::binary)
        << "BO_ 1000 GearBox: 8 X\r\n SG_ Torque : 32|12@0- (2,1) [0|1] \"Nm\" X\r\n";
    std::string vdr = "[TAV_KONF]\r\nACTIVE_CAN_HARDWARE = 6\r\n";
    for (int serial = 4711; serial <= 4713; ++serial) {
        const std::string n = std::to_string(serial);
        vdr += "\r\n[MODUL_" + n + "_VanDrel]\r\nMODUL_NAME = VanDrel\r\nMODUL_VERSIONSNUMMER = " + n +
               "\r\nCAN_COUNT = 2\r\n"
               "LOG_DBC_FILE_CAN1_COUNT = 2\r\nLOG_DBC_FILE_CAN1_1 = gone.dbc\r\nLOG_DBC_FILE_CAN1_2 = engine.dbc\r\n"
               "LOG_DBC_FILE_CAN2_COUNT = 2\r\nLOG_DBC_FILE_CAN2_1 = first.dbc\r\nLOG_DBC_FILE_CAN2_2 = engine.dbc\r\n"
               "LOG_DBC_CAN1_SIGNAL_COUNT = 2\r\n"
               "LOG_DBC_CAN1_SIGNAL1_NAME = GearBox.Torque\r\nLOG_DBC_CAN1_SIGNAL1_LOGING = 3\r\n"
               "LOG_DBC_CAN1_SIGNAL2_NAME = EngineData.EngineSpeed#2\r\nLOG_DBC_CAN1_SIGNAL2_LOGING = 4\r\n"
               "LOG_DBC_CAN2_SIGNAL_COUNT = 1\r\n"
               "LOG_DBC_CAN2_SIGNAL1_NAME = GearBox.Torque\r\nLOG_DBC_CAN2_SIGNAL1_LOGING = 5\r\n";
    }
    std::ofstream(dir / "many.vdr", std::ios::binary) << vdr;
    CConfiguration configuration((dir / "many.vdr").string());
    ASSERT_EQ(configuration.GetModuleCount(), 3);

    const std::string report = FillRecordedSignals(configuration, {}, dir.string());
    std::size_t mentions = 0;
    for (std::size_t at = report.find("gone.dbc"); at != std::string::npos; at = report.find("gone.dbc", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 1u) << report;
    EXPECT_EQ(report.find("das Signal"), std::string::npos) << report;

    for (int i = 0; i < 3; ++i) {
        LoggerSettings& logger = configuration.GetModule(i)->Logger();
        const DbcSignalList& can1 = logger.busSignals[0];
        ASSERT_EQ(can1.size(), 2u) << i;
        EXPECT_EQ(can1[0].signalName, "GearBox.Torque");
        EXPECT_EQ(static_cast<uint32_t>(can1[0].messageId), 2566848528u);
        EXPECT_EQ(can1[0].startBit, 8);
        EXPECT_EQ(can1[0].bitLength, 16);
        EXPECT_EQ(can1[0].factor, 0.5f);
        EXPECT_EQ(can1[0].unit, "Nm");
        EXPECT_EQ(can1[0].logging, 3);
        EXPECT_EQ(can1[1].signalName, "EngineData.EngineSpeed#2");
        EXPECT_EQ(can1[1].messageId, 291);
        EXPECT_EQ(can1[1].factor, 0.125f);
        EXPECT_EQ(can1[1].logging, 4);
        const DbcSignalList& can2 = logger.busSignals[1];
        ASSERT_EQ(can2.size(), 1u) << i;
        EXPECT_EQ(can2[0].messageId, 1000);
        EXPECT_EQ(can2[0].startBit, 32);
        EXPECT_EQ(can2[0].bitLength, 12);
        EXPECT_EQ(can2[0].factor, 2.0f);
        EXPECT_EQ(can2[0].offset, 1.0f);
        EXPECT_EQ(can2[0].logging, 5);
        for (const DbcSignalList* list : {&can1, &can2})
            for (const DbcSignal& s : *list)
                EXPECT_TRUE(s.filePath.empty()) << s.signalName;
    }

    // The bus page, left after the save, shows the whole file with the recorded settings.
    LoggerSettings& logger = configuration.GetModule(0)->Logger();
    CDbcDatabase page(nullptr, {});
    page.SetBaseFolder(dir.string());
    page.ReloadBus(logger.busFiles[0], logger.busSignals[0]);
    std::size_t fromEngine = 0;
    for (const DbcSignal& s : logger.busSignals[0]) {
        fromEngine += s.filePath == "engine.dbc" ? 1 : 0;
        if (s.signalName == "GearBox.Torque") {
            EXPECT_EQ(s.logging, 3);
            EXPECT_TRUE(s.selected);
        }
    }
    EXPECT_EQ(fromEngine, 6u); // five signals and the recorded copy
    fs::remove_all(dir);
}

// A decoding left by an earlier save is not kept once no entry of the bus
// defines the signal any more: vandrel.cfg must not get a stale layout.
TEST(RecordedSignalFill, SignalNoLongerDefinedKeepsNoEarlierDecoding)
{
    std::string tmpl = (fs::temp_directory_path() / "vdrstaleXXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    fs::copy_file(fs::path(TestData()) / "logger_save" / "engine.dbc", dir / "engine.dbc");
    LoggerSettings logger;
    logger.busFiles[0].push_back({"engine.dbc", "engine.dbc", 0});
    DbcSignal stale;
    stale.signalName = "Removed.Signal";
    stale.messageName = "Removed";
    stale.messageId = 77;
    stale.startBit = 8;
    stale.bitLength = 8;
    stale.factor = 2.0f;
    stale.selected = 1;
    stale.logging = 6;
    stale.displayOn = 1;
    logger.busSignals[0].push_back(stale);

    CDbcDatabase db(nullptr, {});
    db.SetBaseFolder(dir.string());
    const std::string report = FillRecordedSignals(logger, "4711", db);
    EXPECT_NE(report.find("CAN1: das Signal \"Removed.Signal\""), std::string::npos) << report;
    ASSERT_EQ(logger.busSignals[0].size(), 1u);
    const DbcSignal& s = logger.busSignals[0][0];
    EXPECT_EQ(s.signalName, "Removed.Signal");
    EXPECT_EQ(s.messageId, 0);
    EXPECT_EQ(s.bitLength, 0);
    EXPECT_EQ(s.factor, 0.0f);
    EXPECT_TRUE(s.messageName.empty());
    EXPECT_EQ(s.logging, 6);
    EXPECT_EQ(s.displayOn, 1);
    EXPECT_TRUE(s.selected);
    fs::remove_all(dir);
}

// A recorded multiplexed signal is written with its multiplexor, which
// vandrel.cfg takes from the signals beside it in the bus's list, also when
// the multiplexor itself is not recorded.
TEST(RecordedSignalFill, MultiplexedSignalKeepsItsMultiplexor)
{
    std::string tmpl = (fs::temp_directory_path() / "vdrmuxXXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    std::ofstream(dir / "mux.dbc", std::ios::binary) << "BO_ 500 Mux: 8 X\r\n"
                                                        " SG_ Selector M : 2|4@1+ (1,0) [0|15] \"\" X\r\n"
                                                        " SG_ ValueA m1 : 8|8@1+ (1,0) [0|255] \"\" X\r\n"
                                                        " SG_ ValueB m2 : 8|16@1+ (0.5,0) [0|255] \"\" X\r\n";
    std::ofstream(dir / "mux.vdr", std::ios::binary)
        << "[TAV_KONF]\r\nACTIVE_CAN_HARDWARE = 6\r\n\r\n[MODUL_4711_VanDrel]\r\nMODUL_NAME = VanDrel\r\n"
           "MODUL_VERSIONSNUMMER = 4711\r\nCAN_COUNT = 1\r\nLOG_DBC_FILE_CAN1_COUNT = 1\r\n"
           "LOG_DBC_FILE_CAN1_1 = mux.dbc\r\nLOG_DBC_CAN1_SIGNAL_COUNT = 1\r\n"
           "LOG_DBC_CAN1_SIGNAL1_NAME = Mux.ValueB m2\r\nLOG_DBC_CAN1_SIGNAL1_LOGING = 1\r\n";
    CConfiguration configuration((dir / "mux.vdr").string());
    ASSERT_EQ(configuration.GetModuleCount(), 1);
    EXPECT_EQ(FillRecordedSignals(configuration, {}, dir.string()), "");
    const std::string cfg = BuildVanDrelConfig(*configuration.GetModule(0));
    // The name keeps its multiplex indicator, as the reader gives it.
    const std::size_t at = cfg.find("name=Mux.ValueB m2\r\n");
    ASSERT_NE(at, std::string::npos) << cfg;
    const std::string entry = cfg.substr(at, cfg.find("</can>", at) - at);
    for (const char* line : {"canbitoffset=8\r\n", "canbitlength=16\r\n", "multiplexed=1\r\n", "multiplexvalue=2\r\n",
                             "multiplexbitoffset=2\r\n", "multiplexbitlength=4\r\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line << entry;
    EXPECT_EQ(cfg.find("name=Mux.Selector"), std::string::npos) << cfg;
    fs::remove_all(dir);
}

} // namespace
