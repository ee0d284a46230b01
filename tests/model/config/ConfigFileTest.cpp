#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/TestPaths.h"
#include "model/ConfigFile.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Profile.h"
#include "platform/TextParts.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

const char kGlobal[] = "[TAV_KONF]\r\nCCP_VERSION = 201\r\nTIME_OUT = 50\r\n\r\n\r\n";

// The module sections of a saved file: everything after the global section.
std::string ModulePart(const std::string& text)
{
    const size_t cut = text.find("\r\n\r\n\r\n[");
    return cut == std::string::npos ? std::string() : text.substr(cut + 6);
}

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("morvalink_cfg_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        modules = ReadAll(fs::path(TestData()) / "config" / "modules.vdr");
        ASSERT_FALSE(modules.empty());
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string modules;
};

} // namespace

struct FileForm {
    const char* name;
    bool bom;
    bool lf;
    bool cr = false; // CR alone
};

class ConfigFileForms : public ConfigFileTest, public ::testing::WithParamInterface<FileForm> {};

TEST_P(ConfigFileForms, LoadsTheSameModulesAndSavesByteExact)
{
    const FileForm f = GetParam();
    std::string text = std::string(kGlobal) + modules;
    if (f.lf)
        platform::ReplaceAll(text, "\r\n", "\n");
    if (f.cr)
        platform::ReplaceAll(text, "\r\n", "\r");
    if (f.bom)
        text = "\xEF\xBB\xBF" + text;
    WriteAll(dir / "in.vdr", text);

    CConfiguration cfg((dir / "in.vdr").string());
    EXPECT_TRUE(WasConfigurationFileReadable());
    ASSERT_EQ(cfg.GetModuleCount(), 4);
    EXPECT_EQ(cfg.GetModule(0)->GetDesignation(), "Quvena8");
    EXPECT_EQ(cfg.GetModule(3)->GetDesignation(), "CalibHw");

    ASSERT_TRUE(cfg.SaveAs((dir / "out.vdr").string()));
    EXPECT_TRUE(GetConfigurationSaveError().empty());
    const std::string saved = ReadAll(dir / "out.vdr");
    EXPECT_EQ(saved.substr(0, 12), "[TAV_KONF]\r\n");
    EXPECT_EQ(ModulePart(saved), modules);

    // And once more: load -> save -> load gives the same file.
    CConfiguration again((dir / "out.vdr").string());
    ASSERT_TRUE(again.SaveAs((dir / "out2.vdr").string()));
    EXPECT_EQ(ReadAll(dir / "out2.vdr"), saved);
}

INSTANTIATE_TEST_SUITE_P(Forms, ConfigFileForms,
                         ::testing::Values(FileForm{"crlf", false, false}, FileForm{"lf", false, true},
                                           FileForm{"bom", true, false}, FileForm{"bomlf", true, true},
                                           FileForm{"cr", false, false, true}, FileForm{"bomcr", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigFileTest, CoincidingSectionNamesAreNotMerged)
{
    // Same serial and designation; the same in other case; and a module whose
    // own name equals the first one's suffixed name.
    WriteAll(dir / "in.vdr", std::string(kGlobal) +
                                 "[A]\r\nMODUL_NAME = Quvena8\r\nMODUL_VERSIONSNUMMER = 1\r\nKANALNAME_1 = first\r\n"
                                 "[B]\r\nMODUL_NAME = Quvena8_2\r\nMODUL_VERSIONSNUMMER = 1\r\nKANALNAME_1 = third\r\n"
                                 "[C]\r\nMODUL_NAME = Quvena8\r\nMODUL_VERSIONSNUMMER = 1\r\nKANALNAME_1 = second\r\n"
                                 "[D]\r\nMODUL_NAME = QUVENA8\r\nMODUL_VERSIONSNUMMER = 1\r\nKANALNAME_1 = fourth\r\n");
    CConfiguration cfg((dir / "in.vdr").string());
    ASSERT_EQ(cfg.GetModuleCount(), 4);
    ASSERT_TRUE(cfg.SaveAs((dir / "out.vdr").string()));

    platform::ProfileFile p;
    ASSERT_TRUE(p.Load((dir / "out.vdr").string()));
    ASSERT_EQ(p.SectionCount(), 5u);
    EXPECT_EQ(p.SectionName(1), "MODUL_1_ZEB_Quvena8");
    EXPECT_EQ(p.SectionName(2), "MODUL_1_ZEB_Quvena8_2");
    EXPECT_EQ(p.SectionName(3), "MODUL_1_ZEB_Quvena8_3");
    EXPECT_EQ(p.SectionName(4), "MODUL_1_ZEB_QUVENA8_4");
    for (size_t i = 1; i < p.SectionCount(); ++i)
        EXPECT_EQ(p.FindSection(p.SectionName(i)), static_cast<int>(i)) << "names must differ without case";

    CConfiguration back((dir / "out.vdr").string());
    ASSERT_EQ(back.GetModuleCount(), 4);
    const char* names[] = {"first", "third", "second", "fourth"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.GetModule(i)->ChannelTable().Channel(0).GetName(), names[i]);
}

TEST_F(ConfigFileTest, DuplicateSectionsInAFileKeepTheirOwnKeys)
{
    WriteAll(dir / "in.vdr", std::string(kGlobal) +
                                 "[MODUL_1_ZEB_Quvena8]\r\nMODUL_NAME = Quvena8\r\nKANALNAME_1 = one\r\n"
                                 "[modul_1_zeb_quvena8]\r\nMODUL_NAME = Quvena4\r\nKANALNAME_1 = two\r\n");
    CConfiguration cfg((dir / "in.vdr").string());
    ASSERT_EQ(cfg.GetModuleCount(), 2);
    EXPECT_EQ(cfg.GetModule(1)->GetDesignation(), "Quvena4");
    EXPECT_EQ(cfg.GetModule(1)->ChannelTable().Channel(0).GetName(), "two");
}

TEST_F(ConfigFileTest, FirstSectionIsGlobalWhateverItsName)
{
    WriteAll(dir / "in.vdr", "[MODUL_1_ZEB_Quvena8]\r\nMODUL_NAME = Quvena8\r\n\r\n"
                             "[TAV_KONF]\r\nMODUL_NAME = Dobrix8\r\n");
    CConfiguration cfg((dir / "in.vdr").string());
    ASSERT_EQ(cfg.GetModuleCount(), 1);
    EXPECT_EQ(cfg.GetModule(0)->GetDesignation(), "Dobrix8");
}

struct BadFile {
    const char* name;
    std::string content; // empty with `folder` set: the path is a folder
    bool folder;
    bool readable;
};

class BadConfigFiles : public ConfigFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadConfigFiles, LoadWhatCanBeReadNeverCrash)
{
    const BadFile b = GetParam();
    const fs::path path = dir / "bad.vdr";
    if (b.folder)
        fs::create_directories(path);
    else if (std::string(b.name) != "missing")
        WriteAll(path, b.content);
    CConfiguration cfg(path.string());
    EXPECT_EQ(WasConfigurationFileReadable(), b.readable);
    for (int i = 0; i < cfg.GetModuleCount(); ++i)
        (void)cfg.GetModule(i)->GetDesignation();
    EXPECT_TRUE(cfg.SaveAs((dir / "after.vdr").string()));
}

const char kNul[] = "[TAV_KONF]\0\r\n[M]\r\nMODUL_NAME=\0x\r\n";

std::string Garbage()
{
    std::string junk;
    for (int i = 0; i < 20000; ++i)
        junk.push_back(static_cast<char>((i * 7919 + i / 7) & 0xFF));
    return junk;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadConfigFiles,
    ::testing::Values(BadFile{"missing", "", false, false}, BadFile{"folder", "", true, false},
                      BadFile{"empty", "", false, true}, BadFile{"garbage", Garbage(), false, true},
                      BadFile{"truncated", "[TAV_KONF]\r\nTIME_OUT = 5\r\n[MODUL_1_X]\r\nMODUL_NA", false, true},
                      BadFile{"nul", std::string(kNul, sizeof kNul - 1), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigFileTest, FailedSaveKeepsTheOldFile)
{
    WriteAll(dir / "in.vdr", std::string(kGlobal) + modules);
    CConfiguration cfg((dir / "in.vdr").string());
    WriteAll(dir / "plain", "not a folder");
    EXPECT_FALSE(cfg.SaveAs((dir / "plain" / "x.vdr").string()));
    EXPECT_FALSE(GetConfigurationSaveError().empty());
    EXPECT_EQ(ReadAll(dir / "plain"), "not a folder");

    // Replacing an existing file leaves no temporary file behind.
    ASSERT_TRUE(cfg.SaveAs((dir / "in.vdr").string()));
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 2);
}

TEST_F(ConfigFileTest, ManySectionsAndLongNamesAreReadWhole)
{
    // Far more section names than the original's first 1002-byte buffer, and
    // names longer than 199 characters, which are not cut.
    std::string text = kGlobal;
    const std::string longDesignation = "Quvena8" + std::string(200, 'x');
    const std::string longSerial(90, '7');
    for (int i = 0; i < 300; ++i)
        text += "[MODUL_" + longSerial + std::to_string(i) + "_ZEB_" + longDesignation +
                "]\r\nMODUL_NAME = " + longDesignation + "\r\nMODUL_VERSIONSNUMMER = " + longSerial +
                std::to_string(i) + "\r\n";
    WriteAll(dir / "in.vdr", text);
    CConfiguration cfg((dir / "in.vdr").string());
    ASSERT_EQ(cfg.GetModuleCount(), 300);
    EXPECT_EQ(cfg.GetModule(299)->GetSerialNumberText(), longSerial + "299");
    ASSERT_TRUE(cfg.SaveAs((dir / "out.vdr").string()));
    CConfiguration back((dir / "out.vdr").string());
    ASSERT_EQ(back.GetModuleCount(), 300);
    EXPECT_EQ(back.GetModule(299)->GetDesignation(), longDesignation.substr(0, 99));
    EXPECT_EQ(back.GetModule(299)->GetSerialNumberText(), longSerial + "299");
    platform::ProfileFile p;
    ASSERT_TRUE(p.Load((dir / "out.vdr").string()));
    EXPECT_GT(p.SectionName(300).size(), 199u);
}

// A file cut off in the middle: the module section that ends early is named
// with the channels that got default values; whole files and files missing
// keys here and there (written by hand or by other programs) name none.
TEST_F(ConfigFileTest, SectionsCutOffAreNamedWithTheirChannels)
{
    const std::string demo = ReadAll(fs::path(TestData()) / "demo.vdr");
    ASSERT_FALSE(demo.empty());
    auto withoutLines = [&](std::initializer_list<const char*> starts) {
        std::string out;
        for (size_t at = 0; at < demo.size();) {
            const size_t end = std::min(demo.find('\n', at), demo.size() - 1) + 1;
            const std::string line = demo.substr(at, end - at);
            bool drop = false;
            for (const char* s : starts)
                drop = drop || line.rfind(s, 0) == 0;
            if (!drop)
                out += line;
            at = end;
        }
        return out;
    };
    auto cutAfter = [&](const std::string& text) {
        const size_t at = demo.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        return demo.substr(0, at + text.size());
    };
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"whole", demo, {}},
        {"inside a value", cutAfter("KANALNAME_5 = Kan"), {"Modul 4711 QuvenaBox_8: Kan\xE4le 5-8"}},
        {"at a line end", cutAfter("KANALNAME_5 = Kanal_5\r\n"), {"Modul 4711 QuvenaBox_8: Kan\xE4le 5-8"}},
        {"inside a key", cutAfter("SENSPOWER_8 = 0\r\nKANAL_DU"), {"Modul 4711 QuvenaBox_8: Kanal 8"}},
        {"in the header",
         cutAfter("PRODUCT_NUMBER = 7316"),
         {"Modul 4711 QuvenaBox_8: Moduldaten ab MEASCALIBPROTOCOLTYPE und alle Kan\xE4le"}},
        // Header keys alone, the file ending with a line break: as files written by hand.
        {"after the header at a line end",
         cutAfter("MODULE_CAN_BAUDRATE = 500000\r\nKANALNAME_1 = Sp") + "\r\n",
         {"Modul 4711 QuvenaBox_8: Kan\xE4le 1-8"}},
        // The file's last section of a file the program wrote (whole global
        // section): header keys alone are a cut too.
        {"header alone",
         cutAfter("TRANSPORTLAYERTYPE = 1\r\n"),
         {"Modul 12 Quvena4HT: Moduldaten ab VERSION und alle Kan\xE4le"}},
        {"in an earlier module", cutAfter("KANALNAME_3 = Bremse_rechts\r\n"), {"Modul 27 Dobrix8: Kan\xE4le 3-8"}},
        // Written by hand: no comments, averaging flags, read and write flags anywhere.
        {"keys missing here and there", withoutLines({"COMMENT_", "BETW_MEAS", "READ =", "WRITE ="}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(dir / "cut.vdr", c.text);
        CConfiguration cfg((dir / "cut.vdr").string());
        EXPECT_EQ(GetCutModuleSections(), c.named);
    }
}

namespace {

// Whether what is left of `text` before line `line` is a whole file: only
// blank lines, or keys a save writes only sometimes, stand before the next
// section (or the end); or the channels begin there that a module's dialogs
// add beyond its count, which files of older versions never had.
bool WholeBefore(const std::vector<std::string>& lines, size_t line)
{
    for (const char* further : {"KANALNAME_17 = Ausgang_1", "KANALNAME_5 = Regel_5"})
        if (line < lines.size() && lines[line] == further)
            return true;
    for (size_t k = line; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        if (!l.empty() && l[0] == '[')
            return true;
        if (l.empty())
            continue;
        bool optional = false;
        for (const char* key : {"CHANNEL_TYPE_", "EXTENDED_PARAMETERS_ACTIVATED_", "SENSOR_OFFSET_", "SENSOR_GAIN_"})
            optional = optional || l.rfind(key, 0) == 0;
        if (!optional)
            return false;
    }
    return true;
}

// A cut of a demo set-up: the text up to byte `at` of `text` (read from
// `name`), cut in its line `line` (1-based); `wholeFile` where what is left
// is itself a whole file.
struct DemoCut {
    const char* name;
    const std::string* text;
    size_t at;
    size_t line;
    bool wholeFile;
};

// Every cut of both demo set-ups: at every line boundary and in the middle
// of every line.
std::vector<DemoCut> DemoCuts(const std::vector<std::pair<const char*, std::string>>& demos)
{
    std::vector<DemoCut> cuts;
    for (const auto& [name, text] : demos) {
        std::vector<size_t> starts{0};
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(at, end - at);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            lines.push_back(line);
            starts.push_back(end);
            at = end;
        }
        for (size_t l = 0; l < lines.size(); ++l) {
            // Inside line l (cut after half of it), then after its line end.
            if (lines[l].size() >= 2)
                cuts.push_back({name, &text, starts[l] + lines[l].size() / 2, l + 1, false});
            if (starts[l + 1] < text.size())
                cuts.push_back({name, &text, starts[l + 1], l + 1, WholeBefore(lines, l + 1)});
        }
    }
    return cuts;
}

// Each cut is parsed on its own, the longer the more work: the cuts are
// checked in parts of about equal work, one on each of the suite's shards.
constexpr int kCutParts = 4;

class DemoCutPart : public ConfigFileTest, public ::testing::WithParamInterface<int> {};

} // namespace

// The demo set-ups cut at every line boundary and in the middle of every
// line: the load's check reports each cut, except where what is left is
// itself a whole file (the cut falls where only blank lines or keys written
// only sometimes stand before the next section).
TEST_P(DemoCutPart, EveryCutOfTheDemoSetUpsIsReported)
{
    std::vector<std::pair<const char*, std::string>> demos;
    for (const char* name : {"/demo.vdr", "/moduledlgs/demo.vdr"}) {
        demos.emplace_back(name, ReadAll(TestData(name)));
        ASSERT_FALSE(demos.back().second.empty()) << name;
    }
    const std::vector<DemoCut> all = DemoCuts(demos);
    size_t work = 0;
    for (const DemoCut& c : all)
        work += c.at;
    int cuts = 0, warned = 0, whole = 0;
    size_t before = 0;
    for (const DemoCut& c : all) {
        const bool ours = before * kCutParts / work == static_cast<size_t>(GetParam());
        before += c.at;
        if (!ours)
            continue;
        // What the load checks, on the text in memory (a load per cut
        // would take a minute).
        platform::ProfileFile profile;
        profile.Parse(std::string_view(*c.text).substr(0, c.at));
        const char last = (*c.text)[c.at - 1];
        const bool reported = !DescribeCutSections(profile, last != '\n' && last != '\r').empty();
        ++cuts;
        warned += reported ? 1 : 0;
        whole += c.wholeFile ? 1 : 0;
        EXPECT_NE(reported, c.wholeFile) << c.name << " cut at byte " << c.at << " (line " << c.line << ")";
    }
    EXPECT_GT(cuts, 0);
    std::printf("%d cuts of %zu, %d warned, %d leave a whole file\n", cuts, all.size(), warned, whole);
}

INSTANTIATE_TEST_SUITE_P(Parts, DemoCutPart, ::testing::Range(0, kCutParts));

// Where the file ends inside a section that was cut, the warning adds that
// modules after it may be missing; a cut elsewhere does not say so.
TEST_F(ConfigFileTest, CutAtTheEndSaysLaterModulesMayBeMissing)
{
    const std::string demo = ReadAll(fs::path(TestData()) / "moduledlgs" / "demo.vdr");
    auto cutAfter = [&](const std::string& text) { return demo.substr(0, demo.find(text) + text.size()); };
    struct Case {
        const char* label;
        std::string text;
        std::string named; // the first line reported
    };
    const Case cases[] = {
        {"global section", cutAfter("CYCLE_TIME = 10\r\n"),
         "Globale Einstellungen [TAV_KONF]: Eintr\xE4ge ab CAN_BUS_BAUDRATE"},
        {"further channels of a digital module", cutAfter("KANALNAME_20 = "), "Modul 31 Nastiku16: Kan\xE4le 20-32"},
        {"further gateway rules", cutAfter("KANALNAME_7 = Regel"), "Modul 40 Gateway4: Kan\xE4le 7-16"},
        {"logger section", cutAfter("LOG_BAUD_CAN2 = 0\r\n"),
         "Modul 70 VanDrel: Datenlogger-Einstellungen ab LOG_BUS_TIMEOUT_CAN2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll(dir / "cut.vdr", c.text);
        CConfiguration cfg((dir / "cut.vdr").string());
        ASSERT_FALSE(GetCutModuleSections().empty());
        EXPECT_EQ(GetCutModuleSections()[0], c.named);
        EXPECT_NE(GetCutFileEnding().find("fehlen m\xF6glicherweise"), std::string::npos) << GetCutFileEnding();
    }
    // A section that ends early with a whole one after it: no such sentence.
    std::string early = demo;
    const size_t from = early.find("KANALNAME_5 = ", early.find("[MODUL_12_ZEB_Quvena8]"));
    early.erase(from, early.find("\r\n[MODUL_31") - from);
    WriteAll(dir / "early.vdr", early);
    CConfiguration cfg((dir / "early.vdr").string());
    ASSERT_EQ(GetCutModuleSections().size(), 1u);
    EXPECT_EQ(GetCutModuleSections()[0], "Modul 12 Quvena8: Kan\xE4le 5-8");
    EXPECT_TRUE(GetCutFileEnding().empty());
}

// A second global section is reported and read as no module; a file whose
// first section is a module's still reads a later global section as one.
TEST_F(ConfigFileTest, RepeatedGlobalSectionIsNoModule)
{
    WriteAll(dir / "in.vdr", std::string(kGlobal) +
                                 "[MODUL_1_ZEB_Quvena8]\r\nMODUL_NAME = Quvena8\r\nMODUL_VERSIONSNUMMER = 1\r\n"
                                 "[tav_konf]\r\nTIME_OUT = 70\r\n"
                                 "[MODUL_2_ZEB_Dobrix8]\r\nMODUL_NAME = Dobrix8\r\nMODUL_VERSIONSNUMMER = 2\r\n");
    CConfiguration cfg((dir / "in.vdr").string());
    ASSERT_EQ(cfg.GetModuleCount(), 2);
    EXPECT_EQ(cfg.GetModule(1)->GetDesignation(), "Dobrix8");
    EXPECT_EQ(GetCutModuleSections(),
              std::vector<std::string>{
                  "Abschnitt [tav_konf] ein weiteres Mal: nicht als Modul gelesen, seine Eintr\xE4ge gelten nicht"});
    ASSERT_TRUE(cfg.SaveAs((dir / "out.vdr").string()));
    platform::ProfileFile p;
    ASSERT_TRUE(p.Load((dir / "out.vdr").string()));
    EXPECT_EQ(p.SectionCount(), 3u);
}
