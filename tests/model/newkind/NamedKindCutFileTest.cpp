// A set-up file cut off inside the section of a module whose row names
// another kind (tests/common/ExtraKinds.h) is described as for that kind:
// the open's warning names the same keys, the logger's settings where the
// kind is a data logger, the same channels where it has channel keys, names
// swapped. A description asking a kind's word would tell a logger-like
// module's cut settings apart from our logger's (or not tell them at all).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/ExtraKinds.h"
#include "common/FileText.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "common/ScratchFolder.h"
#include "common/TestPaths.h"
#include "model/ConfigFile.h"
#include "model/Configuration.h"
#include "model/IniDocument.h"
#include "model/ModuleKinds.h"
#include "model/module/ModelFakes.h"
#include "platform/Profile.h"

namespace {

// The global section the program writes (whole: the file is the program's),
// then the section a save writes for a module of `designation` whose channels
// hold values of their own.
std::string CutFileSetUpOf(const std::string& designation)
{
    const std::string demo = ReadAll(TestData("/demo.vdr"));
    const std::string global = demo.substr(0, demo.find("\r\n[MODUL_") + 2);
    IniCreate();
    testutil::Filled(designation, 1300)->WriteSection("MODUL_4711_ZEB_" + designation);
    std::string section = IniDocument()->ToText();
    IniFree();
    return global + section;
}

// What the open says of the set-up cut after every line of its module
// section, and inside lines of it: one line per cut.
std::string CutFileWarnings(const std::string& designation)
{
    const std::string text = CutFileSetUpOf(designation);
    const size_t sectionAt = text.find("\r\n[") + 2;
    std::ostringstream out;
    size_t lines = 0;
    for (size_t end = text.find("\r\n", sectionAt); end != std::string::npos; end = text.find("\r\n", end + 2)) {
        ++lines;
        // Inside a line: every third one, which meets each kind of key.
        for (const size_t at : {end + 2, end - (end - text.rfind('\n', end - 1)) / 2}) {
            if (at != end + 2 && lines % 3 != 0)
                continue;
            platform::ProfileFile profile;
            profile.Parse(std::string_view(text).substr(0, at));
            std::string ending;
            const char last = text[at - 1];
            out << "cut at line " << lines << (at == end + 2 ? " end" : " middle") << ":";
            for (const std::string& line : DescribeCutSections(profile, last != '\n' && last != '\r', &ending))
                out << " [" << line << "]";
            out << (ending.empty() ? "" : " +ending") << "\n";
        }
    }
    return out.str();
}

class NamedKindCutFile : public testutil::ConfigurationFixture {};

TEST_F(NamedKindCutFile, IsDescribedAsForTheKindItNames)
{
    int compared = 0;
    bool loggerSeen = false;
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({"", "8"})) {
        const std::string expected = CutFileWarnings(d.ours);
        const std::string mine = CutFileWarnings(d.mine);
        ASSERT_NE(expected.find("Modul 4711 " + d.ours), std::string::npos) << d.ours << "\n" << expected;
        EXPECT_TRUE(testutil::AnswersAsOurs(d, mine, expected));
        loggerSeen = loggerSeen || expected.find("Datenlogger-Einstellungen ab LOG_") != std::string::npos;
        ++compared;
    }
    EXPECT_TRUE(loggerSeen) << "no pair of a logger-like kind";
    EXPECT_GE(compared, 2 * static_cast<int>(std::size(extrakinds::kAll)));
}

// The open itself (the lines its warning shows) for a cut inside the
// settings of a logger-like module and inside the channels of every other.
TEST_F(NamedKindCutFile, OpenWarnsAsForTheKindItNames)
{
    const EmptyScratchFolder dir("namedkindcut");
    const auto opened = [&](const std::string& designation) {
        const std::string text = CutFileSetUpOf(designation);
        // Two thirds into the module section: the logger's settings, or the channels.
        const size_t sectionAt = text.find("\r\n[") + 2;
        const size_t at = text.find("\r\n", sectionAt + (text.size() - sectionAt) * 2 / 3) + 2;
        const std::filesystem::path path = dir / "cut.vdr";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, at);
        config.reset();
        config = std::make_unique<CConfiguration>(path.string());
        g_pConfiguration = config.get();
        std::string said = "modules " + std::to_string(config->GetModuleCount()) + "\n";
        for (const std::string& line : GetCutModuleSections())
            said += line + "\n";
        return said + GetCutFileEnding();
    };
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({""})) {
        const std::string expected = opened(d.ours);
        EXPECT_NE(expected.find("Modul 4711 " + d.ours + ":"), std::string::npos) << expected;
        const std::string answered = d.AsOurs(opened(d.mine));
        EXPECT_EQ(answered, expected) << d.mine << " against " << d.ours;
    }
    config.reset();
    g_pConfiguration = nullptr;
}

} // namespace
