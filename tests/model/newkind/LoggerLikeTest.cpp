// A kind whose row names the data logger ("Schreiber") is a data logger in
// everything the logger's own word decides: its section keeps every logger
// key through a save, a copy takes its logger lists, a save writes its
// vandrel.cfg (its recorded signals decoded from the buses' entries) and a
// set-up of loggers alone needs no DBC file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/BusTestSupport.h"
#include "common/ExtraKinds.h"
#include "common/FileText.h"
#include "common/KindPairs.h"
#include "common/TestPaths.h"
#include "dbc/DbcExport.h"
#include "logger/RecordedSignalFill.h"
#include "logger/VanDrelConfig.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleCopy.h"
#include "model/ModuleKinds.h"
#include "model/module/ModelFakes.h"

namespace {

namespace fs = std::filesystem;
using testutil::Swapped;

constexpr const char* kLogger = "VanDrel";
constexpr const char* kNewcomer = "Schreiber";

// One section of a set-up file, from its name to the next section.
std::string SectionOf(const std::string& file, const std::string& name)
{
    const size_t at = file.find("[" + name + "]");
    if (at == std::string::npos)
        return {};
    const size_t end = file.find("\n[", at);
    return file.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

class LoggerLike : public testutil::ConfigurationFixture {
protected:
    void SetUp() override
    {
        testutil::ConfigurationFixture::SetUp();
        dir = StartBusTestWorld("loggerlike");
        ASSERT_FALSE(dir.empty());
        // A logger whose recorded signals come from a module entry ("ZEB31")
        // and a DBC file, beside the module the entry names; saved once, so
        // that the file is as a save writes it.
        fs::copy_file(TestData("/logger_save/frameless.dbc"), dir + "/frameless.dbc");
        Load(TestData("/logger_save/extended.vdr"));
        ASSERT_TRUE(config->SaveAs(dir + "/written.vdr"));
        written = ReadAll(dir + "/written.vdr");
    }
    void TearDown() override
    {
        config.reset();
        ResetBusTestWorld(dir);
        testutil::ConfigurationFixture::TearDown();
    }

    void Load(const std::string& path)
    {
        config = std::make_unique<CConfiguration>(path);
        config->SetVoskObjects(&vosk);
        g_pConfiguration = config.get();
    }

    // The written set-up with the logger's word replaced by `word`, in a folder of its own.
    std::string SetUpOf(const std::string& word)
    {
        fs::create_directories(dir + "/" + word);
        fs::copy_file(dir + "/frameless.dbc", dir + "/" + word + "/frameless.dbc",
                      fs::copy_options::overwrite_existing);
        const std::string path = dir + "/" + word + "/anlage.vdr";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << Swapped(written, kLogger, word);
        return path;
    }

    // What the program does with the set-up of `word`'s logger: the file a
    // save writes, the logger's vandrel.cfg, the section of its copy and the
    // status of a DBC export of the logger alone.
    std::string Handled(const std::string& word)
    {
        const std::string path = SetUpOf(word);
        Load(path);
        std::ostringstream out;
        out << "modules " << config->GetModuleCount() << "\n";
        const std::string saved = dir + "/" + word + "/saved.vdr";
        out << "-- saved " << config->SaveAs(saved) << "\n" << ReadAll(saved);
        const std::string report = FillRecordedSignals(*config, dbc::DbcExportOptions{}, dir + "/" + word + "/");
        const VanDrelExportResult exported = ExportVanDrelConfigs(*config, path);
        out << "-- vandrel.cfg " << exported.ok << " " << exported.message << "\n"
            << report << ReadAll(dir + "/" + word + "/vandrel/4711/vandrel.cfg");
        out << "-- copy " << DuplicateModule(0, "Kopie", 4712) << "\n";
        const std::string copied = dir + "/" + word + "/copied.vdr";
        config->SaveAs(copied);
        out << SectionOf(ReadAll(copied), "MODUL_4712_ZEB_" + word);
        while (config->GetModuleCount() > 1)
            config->RemoveModule(1);
        out << "-- DBC file of the loggers alone "
            << static_cast<int>(dbc::ExportDbcFile(*config, dir + "/" + word + "/loggers.dbc").status) << "\n";
        return out.str();
    }

    std::string dir;
    std::string written;
};

TEST_F(LoggerLike, ItsSectionRoundTripsByteForByte)
{
    const std::string ours = SectionOf(written, "MODUL_4711_ZEB_VanDrel");
    ASSERT_GT(std::count(ours.begin(), ours.end(), '\n'), 100) << ours;
    ASSERT_NE(ours.find("LOG_DBC_CAN1_SIGNAL4_NAME = VECTOR__INDEPENDENT_SIG_MSG.Lost\r\n"), std::string::npos);
    for (const char* word : {kLogger, kNewcomer}) {
        Load(SetUpOf(word));
        const std::string saved = dir + "/" + word + "/again.vdr";
        ASSERT_TRUE(config->SaveAs(saved)) << word;
        EXPECT_EQ(ReadAll(saved), Swapped(written, kLogger, word)) << word;
    }
}

TEST_F(LoggerLike, IsSavedCopiedAndExportedAsTheLogger)
{
    const std::string expected = Handled(kLogger);
    // The logger's own: every recorded signal decoded, the copy a logger too.
    ASSERT_NE(expected.find("-- vandrel.cfg 1"), std::string::npos) << expected;
    ASSERT_NE(expected.find("Erste29"), expected.rfind("Erste29")) << expected;
    ASSERT_NE(expected.find("[MODUL_4712_ZEB_VanDrel]"), std::string::npos) << expected;
    const std::string answered = Swapped(Handled(kNewcomer), kNewcomer, kLogger);
    EXPECT_TRUE(answered == expected) << testutil::Differences(answered, expected);
}

TEST(LoggerLikeKind, IsADataLoggerByItsRow)
{
    for (const char* d : {"VanDrel", "Schreiber"}) {
        EXPECT_TRUE(IsDataLogger(d)) << d;
        EXPECT_TRUE(IsDataLoggerWord(d)) << d;
        EXPECT_TRUE(KindWithoutChannels(d)) << d;
    }
    // Only the plain word is the logger the copy, vandrel.cfg and the bus jobs know.
    for (const char* d : {"VanDrel2", "Schreiber2"}) {
        EXPECT_TRUE(IsDataLogger(d)) << d;
        EXPECT_FALSE(IsDataLoggerWord(d)) << d;
    }
    for (const char* d : {"Quvena8", "Zaehlwerk4", "CalibHw", "Schreib"}) {
        EXPECT_FALSE(IsDataLogger(d)) << d;
        EXPECT_FALSE(IsDataLoggerWord(d)) << d;
    }
}

} // namespace
