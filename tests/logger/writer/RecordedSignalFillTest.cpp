// A configuration opened and saved without the logger dialog writes
// vandrel.cfg with the recorded signals decoded from the bus's DBC files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ConfigurationAccess.h"
#include "common/TestPaths.h"
#include "dbc/DbcDatabase.h"
#include "logger/RecordedSignalFill.h"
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

} // namespace
