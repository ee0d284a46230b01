// The automatic CAN identifiers ("Identifier automatisch") for a module of a
// kind that names another in its row (tests/common/ExtraKinds.h) are those of
// that kind: the same channels numbered with the same signal widths, the
// modules after it numbered on from the same identifier, a module without
// measuring channels left alone, names swapped.
#include <gtest/gtest.h>

#include <string>

#include "common/ExtraKinds.h"
#include "common/FileText.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "common/ScratchFolder.h"
#include "model/CanIdNumbering.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/module/ModelFakes.h"

namespace {

struct NumberingChoice {
    const char* label;
    int selection; // g_nIdSelectionMode
    int mode;      // g_nIdMode
};

constexpr NumberingChoice kNumberingChoices[] = {
    {"all modules from 100", 3, 1},
    {"all modules at their serial numbers", 3, 2},
    {"the module's row alone", 1, 1},
};

class NamedKindNumbering : public testutil::ConfigurationFixture {
protected:
    void TearDown() override
    {
        g_nIdSelectionMode = 1;
        g_nIdMode = 1;
        g_nIdStartValue = 100;
        testutil::ConfigurationFixture::TearDown();
    }

    // A module of the designation between two of ours, numbered by each
    // choice: what the numbering answered and the modules' saved sections.
    std::string Numbered(const std::string& d)
    {
        std::string out;
        for (const NumberingChoice& c : kNumberingChoices) {
            config = std::make_unique<CConfiguration>();
            config->SetVoskObjects(&vosk);
            g_pConfiguration = config.get();
            Add(testutil::Filled("Quvena4", 1300, 470));
            Add(testutil::Filled(d, 1300, 471));
            Add(testutil::Filled("Wembrok8", 1300, 472));
            shell.selectedRows = {1};
            g_nIdSelectionMode = c.selection;
            g_nIdMode = c.mode;
            g_nIdStartValue = 100;
            out += std::string("-- ") + c.label + ": " + std::to_string(AssignCanIds()) + "\n";
            const std::string path = (dir / "numbered.vdr").string();
            EXPECT_TRUE(config->SaveAs(path));
            const std::string file = ReadAll(path);
            out += file.substr(file.find("\r\n[MODUL_") + 2);
        }
        return out;
    }

    EmptyScratchFolder dir{"namedkindnumbering"};
};

TEST_F(NamedKindNumbering, NumbersAsForTheKindItNames)
{
    int compared = 0;
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({"", "8", "16"})) {
        const std::string expected = Numbered(d.ours);
        EXPECT_TRUE(testutil::AnswersAsOurs(d, Numbered(d.mine), expected));
        ++compared;
    }
    EXPECT_GE(compared, 3 * static_cast<int>(std::size(extrakinds::kAll)));
}

} // namespace
