/*
 * Pins the text format of the ini document and the result codes of the global functions around it.
 * The first two tests build a CIniDocument of their own and look at its text, in one case by
 * parsing it back with ProfileFile. The last one drives the shared global document, which has to
 * be created before values can be set or a file saved, and is freed afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/IniDocument.h"
#include "platform/Profile.h"

namespace {

std::string IniDocumentReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(IniDocument, LayoutOrderAndReplace)
{
    CIniDocument doc;
    doc.SetString("TAV_KONF", "CCP_VERSION", "201");
    doc.SetLong("TAV_KONF", "MODUL_ADRESSE", -1);
    doc.SetString("MODUL_1_A", "Zeta", "z");
    doc.SetString("MODUL_1_A", "Alpha", "a");
    // Back in the first section after another was opened: the key joins TAV_KONF, as sections
    // stand in order of first use.
    doc.SetLong("TAV_KONF", "time_out", 7);
    // Replacing keeps the key's place and its first spelling; names fold case.
    doc.SetString("tav_konf", "ccp_version", "202");
    doc.SetString("MODUL_2_B", "K", "");
    EXPECT_EQ(doc.ToText(), "[TAV_KONF]\r\n"
                            "CCP_VERSION = 202\r\n"
                            "MODUL_ADRESSE = -1\r\n"
                            "time_out = 7\r\n"
                            "\r\n\r\n"
                            "[MODUL_1_A]\r\n"
                            "Zeta = z\r\n"
                            "Alpha = a\r\n"
                            "\r\n\r\n"
                            "[MODUL_2_B]\r\n"
                            "K = \r\n");
}

TEST(IniDocument, ValuesCannotBreakLinesOrOpenSections)
{
    CIniDocument doc;
    // CR and LF each become a space, so what follows the break stays part of the value and OUT_1
    // is still 2 when read back.
    doc.SetString("MODUL_1_Des]ign\r\n[X", "KANALNAME_1", "name\r\nOUT_1 = 255");
    doc.SetString("MODUL_1_Des]ign\r\n[X", "OUT_1", "2");
    doc.SetString("S", "Bytes", "\x80\xB0\xE4");
    const std::string text = doc.ToText();
    platform::ProfileFile p;
    p.Parse(text);
    ASSERT_EQ(p.SectionCount(), 2u);
    EXPECT_EQ(p.SectionName(0), IniSectionName("MODUL_1_Des]ign\r\n[X"));
    EXPECT_EQ(p.GetString(0, "KANALNAME_1", ""), "name  OUT_1 = 255");
    EXPECT_EQ(p.GetString(0, "OUT_1", ""), "2");
    EXPECT_EQ(p.GetString(1, "Bytes", ""), "\x80\xB0\xE4");
}

TEST(IniDocument, GlobalDocumentResults)
{
    // Another test in the process may have left a document behind; the first results need there to
    // be none.
    IniFree();
    EXPECT_EQ(IniSetString("S", "K", "v"), 0);
    EXPECT_EQ(IniSetLong("S", "K", 1), 0);
    EXPECT_EQ(IniSaveFile("/tmp/never-written.vdr"), -1);
    IniCreate();
    EXPECT_GT(IniSetString("S", "K", "v"), 0);
    EXPECT_EQ(IniSetLong("", "K", 1), 0);
    EXPECT_EQ(IniSetLong("S", "", 1), 0);
    EXPECT_GT(IniSetLong("S", "L", static_cast<int32_t>(0x80000000u)), 0);

    const auto base = std::filesystem::temp_directory_path() / "morvalink_inidoc";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    const auto file = base / "cfg.vdr";
    EXPECT_EQ(IniSaveFile(file.string()), 0);
    EXPECT_EQ(IniDocumentReadAll(file), "[S]\r\nK = v\r\nL = -2147483648\r\n");
    {
        std::ofstream(base / "plain") << "x";
    }
    // plain is a file, so a path that uses it as a folder can't be created.
    EXPECT_EQ(IniSaveFile((base / "plain" / "cfg.vdr").string()), -3);
    EXPECT_FALSE(IniLastSaveError().empty());
    IniFree();
    EXPECT_EQ(IniSaveFile(file.string()), -1);
    std::filesystem::remove_all(base);
}
