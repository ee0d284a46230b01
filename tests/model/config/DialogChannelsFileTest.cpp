// Every channel a module's dialogs show goes to the file and comes back, and
// a copy onto another module takes them along: the set-ups under tests/data
// through the real load and save, and one module per designation the dialogs
// know.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/TestPaths.h"
#include "model/ConfigFile.h"
#include "model/Configuration.h"
#include "model/GridCodeTables.h"
#include "model/IniDocument.h"
#include "model/Module.h"
#include "model/ModuleCopy.h"
#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps each CR LF as stored, which the byte-for-byte comparison of two saves relies
// on. A file that cannot be opened gives an empty string, not an error, so a caller has to check
// for that itself.
std::string DialogChannelsFileReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keys and values of every section in file order.
using Sections = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

// Lines "key = value" under "[section]"; the first of a key counts, as on reading.
Sections ParseSections(const std::string& text)
{
    Sections out;
    // Points into the last element of out. Growing the vector may move its elements, so the
    // pointer is taken again right after each emplace_back; while it is null, keys standing before
    // the first section are dropped.
    std::map<std::string, std::string>* keys = nullptr;
    auto trim = [](std::string s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
            s.pop_back();
        while (!s.empty() && s.front() == ' ')
            s.erase(0, 1);
        return s;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line.front() == '[') {
            out.emplace_back(line.substr(1, line.find(']') - 1), std::map<std::string, std::string>{});
            keys = &out.back().second;
        } else if (keys != nullptr && line.find('=') != std::string::npos) {
            const size_t eq = line.find('=');
            // The value starts after the first '=', so one that holds '=' itself stays whole.
            // emplace leaves an existing key alone, which is how the first of two equal keys wins.
            keys->emplace(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
        }
    }
    return out;
}

class DialogChannelsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folder;
        // remove_all clears what an aborted run with the same id left behind.
        dir = fs::temp_directory_path() / ("morvalink_dlgch_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// The hand-written set-ups (and those the program wrote) under tests/data.
const char* const kSetUps[] = {
    "demo.vdr",
    "sparse_fixture.vdr",
    "moduledlgs/demo.vdr",
    "moduledlgs/sparse_fixture.vdr",
    "moduledlgs/xcp_analog.vdr",
    "moduledlgs/applied.vdr",
    "moduledlgs/applied_digital.vdr",
    "app/two.vdr",
    "app/sim77.vdr",
    "app/logger.vdr",
    "app/wants_vector.vdr",
    "calibration/bench.vdr",
    "calibration/dms.vdr",
    "calibration/pt100_sensor.vdr",
    "calibration/universal_bench.vdr",
    "service/service.vdr",
    "planimport/basic_applied.vdr",
    "shelldlg/commands.vdr",
    "loggerpages/triggers.vdr",
    "logger_save/logger.vdr",
};

class SetUpRoundTrip : public DialogChannelsFileTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(SetUpRoundTrip, FirstSaveKeepsEveryModuleKeyAndTheSecondIsByteIdentical)
{
    const fs::path in = fs::path(TestData()) / GetParam();
    const std::string original = DialogChannelsFileReadAll(in);
    // An unreadable fixture would leave no module sections to compare, and the key loop would pass
    // on nothing.
    ASSERT_FALSE(original.empty());
    CConfiguration first(in.string());
    ASSERT_TRUE(first.SaveAs((dir / "first.vdr").string()));
    const std::string saved = DialogChannelsFileReadAll(dir / "first.vdr");

    // Every key a module section holds is written again, channels 17-32 and
    // gateway rules 5-16 included, and reads back to the same record.
    // Module sections pair up in file order (the saved names carry the full designation).
    Sections before, after;
    // rfind with start 0 matches only at the beginning, so this is a prefix test; a section such
    // as TAV_KONF is left out.
    for (const auto& s : ParseSections(original))
        if (s.first.rfind("MODUL_", 0) == 0)
            before.push_back(s);
    for (const auto& s : ParseSections(saved))
        if (s.first.rfind("MODUL_", 0) == 0)
            after.push_back(s);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].second["MODUL_NAME"] == "CalibHw")
            continue; // the calibration hardware keeps no channel keys
        for (const auto& [key, value] : before[i].second)
            EXPECT_EQ(after[i].second.count(key), 1u) << before[i].first << " lost " << key << " = " << value;
    }
    CConfiguration reopened((dir / "first.vdr").string());
    ASSERT_EQ(reopened.GetModuleCount(), first.GetModuleCount());
    for (int i = 0; i < first.GetModuleCount(); ++i) {
        const CModule& a = *first.GetModule(i);
        const CModule& b = *reopened.GetModule(i);
        // Bit n stands for channel n + 1. Channels the dialogs don't show are skipped, as this
        // test asks nothing of them: for Nastiku4, 0x000F000F checks channels 1-4 and 17-20.
        const uint32_t shown = DialogChannelMask(a.GetDesignation());
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            if ((shown >> n & 1u) == 0)
                continue;
            // Comparing the raw record also covers fields that no accessor here reads. The comment
            // is fetched from the table by its own call and so gets its own check.
            EXPECT_EQ(std::memcmp(&a.ChannelTable().Channel(n), &b.ChannelTable().Channel(n), CModuleChannel::kSize), 0)
                << a.GetDesignation() << " channel " << n + 1;
            EXPECT_EQ(a.ChannelTable().GetComment(n), b.ChannelTable().GetComment(n));
        }
    }

    // Compared with the first save, not the input, whose spacing and section names may differ from
    // what the program writes. Equality shows that opening and saving again changes nothing more.
    ASSERT_TRUE(reopened.SaveAs((dir / "second.vdr").string()));
    EXPECT_EQ(DialogChannelsFileReadAll(dir / "second.vdr"), saved);
}

INSTANTIATE_TEST_SUITE_P(TestData, SetUpRoundTrip, ::testing::ValuesIn(kSetUps), [](const auto& info) {
    std::string name = info.param;
    // GoogleTest takes only letters, digits and underscores in a test name, so "app/two.vdr"
    // becomes "app_two_vdr". Two entries that map to the same name would clash.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// Pins the values in the saved text, where the round trip above looks for the keys alone.
TEST_F(DialogChannelsFileTest, SparseSetUpKeepsTheDigitalOutputsAndEveryGatewayRule)
{
    CConfiguration cfg((fs::path(TestData()) / "moduledlgs" / "sparse_fixture.vdr").string());
    ASSERT_TRUE(cfg.SaveAs((dir / "out.vdr").string()));
    std::map<std::string, std::map<std::string, std::string>> saved;
    for (const auto& s : ParseSections(DialogChannelsFileReadAll(dir / "out.vdr")))
        saved.emplace(s);
    const auto& digital = saved.at("MODUL_31_ZEB_Nastiku16");
    // The sixteen outputs take the upper half of the table: output 1 is KANALNAME_17 and output 16
    // is KANALNAME_32, so 33 must not appear.
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(digital.at("KANALNAME_" + std::to_string(16 + n)), "Ausgang_" + std::to_string(n));
    EXPECT_EQ(digital.count("KANALNAME_33"), 0u);
    const auto& gateway = saved.at("MODUL_40_ZEB_Gateway4");
    // The first rule carries a name of its own in the fixture, rules 2-16 are Regel_2 to Regel_16.
    // Key 17 would lie beyond the gateway's mask 0x0000FFFF.
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(gateway.at("KANALNAME_" + std::to_string(n)), n == 1 ? "Weiter" : "Regel_" + std::to_string(n));
    EXPECT_EQ(gateway.count("KANALNAME_17"), 0u);
}

namespace {

// The designations of the dialogs, their counts and variants as the program
// and the set-ups name them.
const char* const kDesignations[] = {
    "Quvena4",     "Quvena4HT",      "Quvena8",       "Quvena16p",
    "QuvenaBox32", "QuvenaBox_32_8", "QuvenaBox32+8", "VOSK_Quvena4HTL_UKA",
    "Dobrix",      "Dobrix4",        "Dobrix4R",      "Dobrix8",
    "Dobrix16L",   "DobrixBox_128",  "DobrixBox_32",  "Nastiku",
    "Nastiku4",    "Nastiku8",       "Nastiku16",     "Nastiku32",
    "Universal7",  "Wembrok4",       "Wembrok8",      "Wembrok16",
    "PT100",       "PT100_8",        "SensorQJ",      "SensorKQ",
    "DRK73",       "FlowRate",       "VOSK_FlowRate", "CAN_Clock",
    "DMS8",        "DMS16",          "Gateway4",      "Gateway27",
    "Gateway",     "MixQuv4Wmb4",
};

std::unique_ptr<CModule> NewModule(const std::string& designation, int32_t serial)
{
    uint8_t ident[48] = {};
    // The designation goes in at byte 32 and takes at most 15 of the last 16 bytes, so byte 47
    // stays zero and ends the text. "VOSK_Quvena4HTL_UKA" has 19 characters and is cut to
    // "VOSK_Quvena4HTL" here; SetDesignation then gets the full one.
    std::memcpy(ident + 32, designation.data(), std::min<size_t>(designation.size(), 15));
    auto m = std::make_unique<CModule>(ident, sizeof ident, serial, 0, kProtocolCcp, kTransportCan, nullptr, nullptr);
    m->SetDesignation(designation);
    return m;
}

// Gives each shown channel values derived from its index, so that channels swapped or shifted on
// the way fail a comparison. With tag "k", index 3 gets name "k3", CAN id 0x303, offset 0.75 and
// scale 4.0.
void FillShownChannels(CModule& m, const std::string& tag)
{
    const uint32_t shown = DialogChannelMask(m.GetDesignation());
    for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
        if ((shown >> n & 1u) == 0)
            continue;
        CModuleChannel& ch = m.ChannelTable().Channel(n);
        ch.SetName(tag + std::to_string(n));
        ch.SetCanId(0x300 + n);
        ch.SetOffset(n * 0.25);
        ch.SetScale(1.0 + n);
        m.ChannelTable().SetComment(n, "c" + std::to_string(n));
    }
}

} // namespace

TEST(DialogChannels, EveryDesignationSavesAndCopiesTheChannelsItsDialogsShow)
{
    for (const char* designation : kDesignations) {
        SCOPED_TRACE(designation);
        const uint32_t shown = DialogChannelMask(designation);
        // With an empty mask the loops below would check nothing and pass.
        EXPECT_NE(shown, 0u);
        auto m = NewModule(designation, 77);
        FillShownChannels(*m, "k");

        // WriteSection fills the global document, so one must exist first, and its text has to be
        // taken before IniFree drops it.
        IniCreate();
        m->WriteSection("S");
        const std::string text = IniDocument()->ToText();
        IniFree();
        platform::ProfileFile p;
        p.Parse(text);
        const CModule back(p, 0);
        // The target's own dialogs show eight channels (mask 0xFF), yet it must take on whatever
        // the source shows: from Nastiku16 that includes channel 32.
        auto target = NewModule("Quvena8", 78);
        CopyChannelSettings(*m, *target);
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            if ((shown >> n & 1u) == 0)
                continue;
            EXPECT_EQ(back.ChannelTable().Channel(n).GetName(), "k" + std::to_string(n));
            EXPECT_EQ(back.ChannelTable().Channel(n).GetCanId(), 0x300 + n);
            EXPECT_EQ(back.ChannelTable().Channel(n).GetScale(), 1.0 + n);
            EXPECT_EQ(back.ChannelTable().GetComment(n), "c" + std::to_string(n));
            EXPECT_EQ(target->ChannelTable().Channel(n).GetName(), "k" + std::to_string(n));
        }
    }
}

// Fixed masks, since the tests above take theirs from DialogChannelMask itself and would follow a
// changed one. 0x00FF00FF for Nastiku8 means channels 1-8 and 17-24, 0x3F for Universal7 means six
// channels; VanDrel and CalibHw show none.
TEST(DialogChannels, MaskFollowsTheGridsOfEachDialog)
{
    struct Case {
        const char* designation;
        uint32_t mask;
    };
    const Case cases[] = {
        {"Nastiku16", 0xFFFFFFFFu},
        {"Nastiku4", 0x000F000Fu},
        {"Nastiku8", 0x00FF00FFu},
        {"Gateway4", 0x0000FFFFu},
        {"Universal7", 0x3Fu},
        {"MixQuv4Wmb4", 0xFFu},
        {"SensorKQ", 0x1u},
        {"SensorQJ", 0x1u},
        {"Quvena8", 0xFFu},
        {"QuvenaBox_32_8", 0xFFu},
        {"Dobrix4", 0xFu},
        {"Wembrok4", 0xFu},
        {"VanDrel", 0u},
        {"CalibHw", 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogChannelMask(c.designation), c.mask) << c.designation;
}
