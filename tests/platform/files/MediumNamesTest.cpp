// Whether a medium folds letter case and shows a file with one inode number
// is asked of the medium, once per medium, and two names are one file as
// the medium says: through FUSE a FAT stick gives "VT.DBC" and "vt.dbc"
// numbers of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/CaseFoldingMedium.h"
#include "platform/FileSystem.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/Medium.h"

namespace fs = std::filesystem;

namespace {

// The medium that counts how often it is looked at by name.
class CountedMedium : public CaseFoldingMedium {
public:
    using CaseFoldingMedium::CaseFoldingMedium;
    int StatAt(int folder, const std::string& name, const std::string& path, struct stat& st) override
    {
        ++looks;
        return CaseFoldingMedium::StatAt(folder, name, path, st);
    }
    std::atomic<int> looks{0};
};

class MediumNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "medium_namesXXXXXX").string();
        dir = mkdtemp(tmpl.data());
        fs::create_directories(dir / "stick" / "Messung");
        std::ofstream(dir / "stick" / "vt.dbc") << "BO_ 1 A: 8 X\r\n";
        std::ofstream(dir / "stick" / "Messung" / "m.dbc") << "BO_ 3 C: 8 X\r\n";
        std::ofstream(dir / "platte.dbc") << "BO_ 2 B: 8 X\r\n";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string At(const std::string& relative) const { return (dir / relative).string(); }

    fs::path dir;
};

struct MediumCase {
    const char* label;
    bool folding;    // the stick folds case
    bool perName;    // and gives each spelling its own number
    bool emptyStick; // nothing on it to ask about: a file of our own is made
};

class MediumAnswers : public MediumNamesTest, public ::testing::WithParamInterface<MediumCase> {};

TEST_P(MediumAnswers, AskedOfTheMediumOnce)
{
    const MediumCase& c = GetParam();
    if (c.emptyStick) {
        fs::remove_all(dir / "stick");
        fs::create_directory(dir / "stick");
    }
    CountedMedium medium(At("stick"), c.perName);
    std::optional<platform::ScopedFileSystem> use;
    if (c.folding)
        use.emplace(medium);
    const platform::MediumNames names = platform::NamesOfMedium(At("stick"));
    EXPECT_TRUE(names.known);
    EXPECT_EQ(names.foldsCase, c.folding);
    EXPECT_EQ(names.stableNumbers, !(c.folding && c.perName));
    // Nothing of the probe stays.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "stick"), fs::directory_iterator()), c.emptyStick ? 0 : 2);
    if (c.folding) {
        const int looks = medium.looks;
        EXPECT_GT(looks, 0);
        // Known from now on, for every folder of it.
        const platform::MediumNames again = platform::NamesOfMedium(At(c.emptyStick ? "stick" : "stick/Messung"));
        EXPECT_EQ(again.foldsCase, names.foldsCase);
        EXPECT_EQ(again.stableNumbers, names.stableNumbers);
        EXPECT_EQ(medium.looks, looks) << "asked again";
    }
}

INSTANTIATE_TEST_SUITE_P(Media, MediumAnswers,
                         ::testing::Values(MediumCase{"CaseSensitive", false, false, false},
                                           MediumCase{"FatThroughFuse", true, true, false},
                                           MediumCase{"FatInTheKernel", true, false, false},
                                           MediumCase{"EmptyFatThroughFuse", true, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

struct SpellingCase {
    const char* label;
    const char* a;
    const char* b;
    bool same;
};

class Spellings : public MediumNamesTest, public ::testing::WithParamInterface<SpellingCase> {};

// On the FUSE stick every spelling is the file; on the case-sensitive disk
// beside it only the name itself is.
TEST_P(Spellings, OneFileAsTheMediumSays)
{
    const SpellingCase& c = GetParam();
    CaseFoldingMedium medium(At("stick"));
    const platform::ScopedFileSystem use(medium);
    const platform::FileIdentity a = platform::IdentifyFile(At(c.a));
    const platform::FileIdentity b = platform::IdentifyFile(At(c.b));
    EXPECT_EQ(platform::SameFile(a, b), c.same) << a.nameKey << " / " << b.nameKey;
    EXPECT_EQ(platform::SameFile(b, a), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Spellings,
    ::testing::Values(SpellingCase{"UpperCase", "stick/VT.DBC", "stick/vt.dbc", true},
                      SpellingCase{"MixedCaseWithDot", "stick/./Vt.Dbc", "stick/vt.dbc", true},
                      SpellingCase{"FolderInOtherCase", "stick/MESSUNG/M.DBC", "stick/Messung/m.dbc", true},
                      SpellingCase{"NotThereYet", "stick/messung/NEU.DBC", "stick/Messung/neu.dbc", true},
                      SpellingCase{"AnotherName", "stick/vt2.dbc", "stick/vt.dbc", false},
                      SpellingCase{"ThereAndNotThere", "stick/VT.DBC", "stick/vt.dbc.neu", false},
                      SpellingCase{"CaseSensitiveDisk", "PLATTE.DBC", "platte.dbc", false},
                      SpellingCase{"CaseSensitiveDiskNotThere", "NEU.DBC", "neu.dbc", false}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
