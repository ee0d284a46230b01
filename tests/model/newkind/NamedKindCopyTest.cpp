// Copying a module of a kind that names another in its row
// (tests/common/ExtraKinds.h) keeps what the copy of that kind keeps: the
// duplicate ("Modul kopieren") and the channel settings carried onto another
// module hold the same channels, as the saved file shows, names swapped. A
// copy asking a kind's word would drop channels its dialog shows (the
// digital module's outputs, a gateway's rules) or the logger's lists.
#include <gtest/gtest.h>

#include <string>

#include "common/ExtraKinds.h"
#include "common/FileText.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "common/ScratchFolder.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleCopy.h"
#include "model/module/ModelFakes.h"

namespace {

class NamedKindCopy : public testutil::ConfigurationFixture {
protected:
    // A module of the designation whose channels hold values of their own,
    // duplicated, and its channel settings carried onto a module of
    // another kind: the set-up file a save then writes.
    std::string Copied(const std::string& d)
    {
        config = std::make_unique<CConfiguration>();
        config->SetVoskObjects(&vosk);
        g_pConfiguration = config.get();
        Add(testutil::Filled(d, 1300, 4711));
        // The module the settings are carried onto holds values of its own in every channel.
        std::unique_ptr<CModule> target = testutil::Filled("Nastiku16", 1300, 4800);
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            target->ChannelTable().Channel(n).SetName("Ziel" + std::to_string(n));
            target->ChannelTable().Channel(n).SetCanId(0x600 + n);
        }
        Add(std::move(target));
        std::string out = "duplicate " + std::to_string(DuplicateModule(0, "Kopie", 4712)) + "\n";
        out += "carried " + std::to_string(CopyChannelSettings(*config->GetModule(0), *config->GetModule(1))) + "\n";
        const std::string path = (dir / "copied.vdr").string();
        out += "saved " + std::to_string(config->SaveAs(path)) + "\n";
        const std::string file = ReadAll(path);
        // The modules' sections: the global one names the file's own folder.
        return out + file.substr(file.find("\r\n[MODUL_") + 2);
    }

    EmptyScratchFolder dir{"namedkindcopy"};
};

TEST_F(NamedKindCopy, KeepsWhatTheCopyOfTheKindItNamesKeeps)
{
    int compared = 0;
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({"", "8", "16"})) {
        const std::string expected = Copied(d.ours);
        ASSERT_NE(expected.find("_4712_"), std::string::npos) << expected.substr(0, 400);
        EXPECT_TRUE(testutil::AnswersAsOurs(d, Copied(d.mine), expected));
        ++compared;
    }
    EXPECT_GE(compared, 3 * static_cast<int>(std::size(extrakinds::kAll)));
}

} // namespace
