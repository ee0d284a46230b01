// The plan grid's module column for a configured module of a kind that names
// another in its row (tests/common/ExtraKinds.h) works as for that kind: the
// module text copied down as many rows as the module has channels, the rows
// numbered, the module in the choice list while it has free channels and
// its rows cleared again, in plain rows and in blocks of ten, names swapped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "planimport/PlanRows.h"

namespace {

class NamedKindPlanRows : public PlanFixture {
protected:
    static std::string ModuleColumns(const std::vector<PlanRow>& rows)
    {
        std::string out;
        for (size_t r = 0; r < rows.size(); ++r)
            if (!rows[r].cells[kPlanModule].empty() || !rows[r].cells[kPlanNumber].empty())
                out +=
                    std::to_string(r + 1) + " " + rows[r].cells[kPlanModule] + " " + rows[r].cells[kPlanNumber] + "\n";
        return out;
    }

    // The commands of the module column on a plan of 48 rows, the module of
    // the designation (serial number 4242) named in its second row.
    void ModuleColumnOf(const std::string& d, std::string* said)
    {
        CModule* m = AddModule(d, 1300);
        ASSERT_TRUE(m->SetSerialNumber(4242));
        const int index = g_pConfiguration->GetModuleCount() - 1;
        const std::string text = PlanModuleText(*m);
        std::string out = "count " + std::to_string(CPlanModuleLookup().ChannelCount(text)) + "\n";
        for (const bool blocksOfTen : {false, true}) {
            std::vector<PlanRow> rows(48);
            rows[1].cells[kPlanModule] = text;
            const auto chosen = [&] {
                return BuildModuleChoiceList(rows, "").find(text + "\n") != std::string::npos ? " in the choices\n"
                                                                                              : " not in the choices\n";
            };
            out += std::string(blocksOfTen ? "-- blocks of ten" : "-- plain rows") + chosen();
            CopyModuleText(rows, 1, 48, blocksOfTen);
            AutoNumberRows(rows, 1, blocksOfTen);
            out += "copied and numbered" + std::string(chosen()) + ModuleColumns(rows);
            CopyChannelNumbers(rows, 1, 48, blocksOfTen);
            out += "numbers copied\n" + ModuleColumns(rows);
            RenumberModuleBlocks(rows);
            out += "blocks renumbered\n" + ModuleColumns(rows);
            RemoveModuleRows(rows, 1);
            out += "removed" + std::string(chosen()) + ModuleColumns(rows);
        }
        g_pConfiguration->RemoveModule(index);
        *said = out;
    }
};

TEST_F(NamedKindPlanRows, ModuleColumnWorksAsForTheKindItNames)
{
    int compared = 0;
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({"", "8", "16"})) {
        std::string expected;
        std::string mine;
        ModuleColumnOf(d.ours, &expected);
        ModuleColumnOf(d.mine, &mine);
        EXPECT_TRUE(testutil::AnswersAsOurs(d, mine, expected));
        ++compared;
    }
    EXPECT_GE(compared, 3 * static_cast<int>(std::size(extrakinds::kAll)));
}

} // namespace
