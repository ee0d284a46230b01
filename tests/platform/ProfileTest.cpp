/*
 * Tests the reading of INI-style profiles and the replacing of whole files on disk. ProfileFile
 * parses a text held in memory and is then asked by section index or by name, while the
 * GetPrivateProfile functions take a path with each call. The WriteFileAtomic tests work in
 * folders of their own below the temporary directory, and they look at what surrounds the written
 * file as well as at its content: permissions, leftovers and links.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/Profile.h"
#include "platform/files/AtomicFile.h"

using namespace platform;

namespace {

// The last section repeats the second in other letter case, and the keys stand with and without
// blanks around the equals sign, so each line form checks these rules too.
const char* const kBody[] = {"[TAV_KONF]",  "TIME_OUT = 50",      "", "[MODUL_1_A]", "MODUL_NAME = Quvena8", "OUT_1=3",
                             "[modul_1_a]", "MODUL_NAME = Second"};

// Puts the byte order mark once before the first line and the line end after each line, the last
// one included. The forms thus differ only in these bytes and must all parse alike.
std::string Join(const char* bom, const char* eol)
{
    std::string s = bom;
    for (const char* line : kBody)
        s += std::string(line) + eol;
    return s;
}

} // namespace

struct LineForm {
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string text;
};

class ProfileLineForms : public ::testing::TestWithParam<LineForm> {};

TEST_P(ProfileLineForms, SameSectionsAndKeys)
{
    ProfileFile p;
    p.Parse(GetParam().text);
    ASSERT_EQ(p.SectionCount(), 3u);
    EXPECT_EQ(p.SectionName(0), "TAV_KONF");
    EXPECT_EQ(p.SectionName(2), "modul_1_a");
    EXPECT_EQ(p.GetInt(0, "time_out", 10), 50);
    EXPECT_EQ(p.GetString(1, "MODUL_NAME", "x"), "Quvena8");
    EXPECT_EQ(p.GetString(1, "out_1", "x"), "3");
    // A duplicated section name: each occurrence keeps its own keys; lookup by
    // name finds the first.
    EXPECT_EQ(p.GetString(2, "MODUL_NAME", "x"), "Second");
    EXPECT_EQ(p.GetString("MODUL_1_a", "MODUL_NAME", "x"), "Quvena8");
    // Lookup by name returns the index of the first match, here 1 and not 2.
    EXPECT_EQ(p.FindSection("Modul_1_A"), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, ProfileLineForms,
                         ::testing::Values(LineForm{"crlf", Join("", "\r\n")}, LineForm{"lf", Join("", "\n")},
                                           LineForm{"bom", Join("\xEF\xBB\xBF", "\r\n")},
                                           LineForm{"bomlf", Join("\xEF\xBB\xBF", "\n")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Profile, ValueRules)
{
    ProfileFile p;
    p.Parse("[S]\r\n"
            "  Key =  padded value  \r\n"
            "KEY = second is ignored\r\n"
            "Quoted = \"  in quotes  \"\r\n"
            "Single = 'x'\r\n"
            "Empty =\r\n"
            "Neg = -5\r\n"
            "Big = 4294967295\r\n"
            "Lead = 12abc\r\n"
            "Text = abc\r\n"
            "Umlaut\xC4 = \xE4\xF6\r\n"
            "; comment = 1\r\n"
            "no equals sign\r\n");
    // Blanks around key and value are dropped, and of two keys that differ only in case the first
    // one counts.
    EXPECT_EQ(p.GetString(0, "key", "d"), "padded value");
    // Quotes protect the blanks inside them and are themselves removed; single quotes work the
    // same way.
    EXPECT_EQ(p.GetString(0, "quoted", "d"), "  in quotes  ");
    EXPECT_EQ(p.GetString(0, "single", "d"), "x");
    EXPECT_EQ(p.GetString(0, "Empty", "d"), "");
    // An empty value yields the default for GetInt, though GetString returns it as an empty
    // string.
    EXPECT_EQ(p.GetInt(0, "Empty", 7), 7);
    EXPECT_EQ(p.GetInt(0, "Missing", 7), 7);
    EXPECT_EQ(p.GetInt(0, "Neg", 0), -5);
    // 4294967295 has all 32 bits set, which read as a signed number is -1.
    EXPECT_EQ(p.GetInt(0, "Big", 0), -1);
    EXPECT_EQ(p.GetInt(0, "Lead", 0), 12);
    // Text without leading digits is 0, not the default: the default stands in only for a missing
    // or empty value.
    EXPECT_EQ(p.GetInt(0, "Text", 9), 0);
    // Bytes above 0x7F are not folded: "\xE4" is not "\xC4".
    EXPECT_EQ(p.GetString(0, "umlaut\xC4", "d"), "\xE4\xF6");
    EXPECT_EQ(p.GetString(0, "umlaut\xE4", "d"), "d");
    EXPECT_FALSE(p.HasKey(0, "; comment"));
    // Nine different names. The second KEY, the comment line and the line without an equals sign
    // are not counted.
    EXPECT_EQ(p.KeyCount(0), 9u);
    // Buffer limits cut the value (and the default) to size - 1 bytes.
    EXPECT_EQ(p.GetString(0, "key", "d", 7), "padded");
    EXPECT_EQ(p.GetString(0, "missing", "can't read INI", 6), "can't");
    // The default is treated like a value from the file and loses its trailing blanks.
    EXPECT_EQ(p.GetString(0, "missing", "dflt   "), "dflt");
    // Only section 0 exists; an index past the end yields the default.
    EXPECT_EQ(p.GetString(5, "key", "none"), "none");
}

TEST(Profile, KeysBeforeFirstSectionAndEmptyNames)
{
    ProfileFile p;
    // The orphan key and the section without a name both drop out, leaving two sections. Blanks
    // inside the brackets are trimmed, and "[B" opens a section even without its closing bracket.
    p.Parse("orphan=1\n[]\nx=1\n[ A ]\nk=v\n[B\nk=w\n");
    ASSERT_EQ(p.SectionCount(), 2u);
    EXPECT_EQ(p.SectionName(0), "A");
    EXPECT_EQ(p.SectionName(1), "B");
    EXPECT_EQ(p.GetString(1, "k", ""), "w");
}

TEST(Profile, GarbledAndMissingFiles)
{
    ProfileFile p;
    EXPECT_FALSE(p.Load("/nonexistent/dir/file.vdr"));
    EXPECT_EQ(p.SectionCount(), 0u);
    EXPECT_EQ(p.GetString(0, "x", "can't read INI"), "can't read INI");

    std::string junk;
    // 7919 is odd, so each run of 256 steps produces all 256 byte values once, among them
    // brackets, line ends, equals signs and zero bytes. The sequence is the same in each run, so a
    // failure can be repeated.
    for (int i = 0; i < 4096; ++i)
        junk.push_back(static_cast<char>((i * 7919) & 0xFF));
    p.Parse(junk); // must not crash; whatever sections it finds are readable
    for (std::size_t i = 0; i < p.SectionCount(); ++i)
        (void)p.GetInt(i, "X", 0);

    const auto dir = std::filesystem::temp_directory_path() / "morvalink_profile_dir";
    std::filesystem::create_directories(dir);
    // The path names a folder, which must read as a file without sections.
    EXPECT_EQ(GetPrivateProfileSectionNames(dir.string()).size(), 0u);
    std::filesystem::remove_all(dir);
}

TEST(Profile, SingleKeyReadsFromFile)
{
    const auto path = std::filesystem::temp_directory_path() / "morvalink_profile_single.vdr";
    ASSERT_TRUE(WriteFileAtomic(path.string(), "[TAV_KONF]\r\nCYCLE_TIME = 25\r\n"));
    EXPECT_EQ(GetPrivateProfileInt("tav_konf", "cycle_time", 10, path.string()), 25);
    // The section is there but the key is not, so the default comes back.
    EXPECT_EQ(GetPrivateProfileString("TAV_KONF", "TIME_OUT", "100", path.string()), "100");
    std::filesystem::remove(path);
}

TEST(AtomicFile, KeepsOldFileWhenFolderIsAFile)
{
    const auto base = std::filesystem::temp_directory_path() / "morvalink_atomic";
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    const auto plain = base / "plain";
    ASSERT_TRUE(WriteFileAtomic(plain.string(), "old"));
    std::string error;
    // plain is a file, so no path can exist below it and the write must fail with a reason and
    // leave plain untouched.
    EXPECT_FALSE(WriteFileAtomic((plain / "x.vdr").string(), "new", &error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(plain);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old");
    // Replacing keeps the content whole and leaves no temporary file behind.
    ASSERT_TRUE(WriteFileAtomic(plain.string(), "new"));
    // The one entry left is plain itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(base);
}

TEST(AtomicFile, SecretFileIsOwnerOnlyAndStaleTemporariesOfTheFileGo)
{
    namespace fs = std::filesystem;
    const auto base = fs::temp_directory_path() / "morvalink_atomic_secret";
    fs::remove_all(base);
    fs::create_directories(base);
    const auto cfg = base / "vandrel.cfg";
    const auto put = [](const fs::path& p) { std::ofstream(p) << "x"; };
    ASSERT_TRUE(WriteFileAtomic(cfg.string(), "alt"));
    // Starts from a file that others may read, so the owner-only bits afterwards can come only
    // from FileAccess::OwnerOnly and not from the file being replaced.
    fs::permissions(cfg,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // What a save killed mid-way leaves, and names that only look alike.
    put(base / "vandrel.cfg.~tmpAb12Cd");
    // This and the next two must survive, as each misses the pattern on one point: another file's
    // name, three characters after ~tmp instead of six, or no ~tmp part at all.
    put(base / "other.cfg.~tmpAb12Cd");
    put(base / "vandrel.cfg.~tmpAb1");
    put(base / "vandrel.cfg.bak");
    ASSERT_TRUE(WriteFileAtomic(cfg.string(), "Key: geheim", nullptr, FileAccess::OwnerOnly));
    EXPECT_EQ(fs::status(cfg).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(base / "vandrel.cfg.~tmpAb12Cd"));
    EXPECT_TRUE(fs::exists(base / "other.cfg.~tmpAb12Cd"));
    EXPECT_TRUE(fs::exists(base / "vandrel.cfg.~tmpAb1"));
    EXPECT_TRUE(fs::exists(base / "vandrel.cfg.bak"));
    std::ifstream in(cfg);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "Key: geheim");
    fs::remove_all(base);
}

// Links are followed to the file they finally name, also one that does not
// exist yet; links in a circle are refused. Every link stays a link.
TEST(AtomicFile, LinksAreFollowedAndLinksInACircleRefused)
{
    namespace fs = std::filesystem;
    const auto base = fs::temp_directory_path() / "morvalink_atomic_links";
    fs::remove_all(base);
    fs::create_directories(base / "real");
    // A relative target counts from the folder of the link: first leads to second, which leads to
    // real/neu.vdr.
    fs::create_symlink("second", base / "first");        // relative, two hops
    fs::create_symlink("real/neu.vdr", base / "second"); // target not there yet
    ASSERT_TRUE(WriteFileAtomic((base / "first").string(), "inhalt"));
    // The write must land in the final target; replacing the name it was given would turn the link
    // into a plain file.
    EXPECT_TRUE(fs::is_symlink(base / "first"));
    EXPECT_TRUE(fs::is_symlink(base / "second"));
    std::ifstream in(base / "real" / "neu.vdr");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "inhalt");

    // a and b name each other, so following them never reaches a file.
    fs::create_symlink("b", base / "a");
    fs::create_symlink("a", base / "b");
    std::string error;
    EXPECT_FALSE(WriteFileAtomic((base / "a").string(), "x", &error));
    // Messages are code page 1252 text, where the byte FC is the u umlaut.
    EXPECT_EQ(error, "symbolische Verkn\xFCpfungen zeigen im Kreis");
    EXPECT_TRUE(fs::is_symlink(base / "a"));
    fs::remove_all(base);
}

TEST(AtomicFile, ReasonsAreGermanAndUnknownOnesKeepTheirNumber)
{
    EXPECT_EQ(FileErrorText(ENOSPC), "der Datentr\xE4ger ist voll");
    EXPECT_EQ(FileErrorText(EROFS), "das Dateisystem ist schreibgesch\xFCtzt");
    EXPECT_EQ(FileErrorText(EACCES), "keine Schreibberechtigung");
    // rfind with position 0 matches only at the start, so this checks the prefix with the number
    // and leaves open the text in parentheses.
    EXPECT_EQ(FileErrorText(ENOTSOCK).rfind("Systemfehler " + std::to_string(ENOTSOCK) + " (", 0), 0u);
}
