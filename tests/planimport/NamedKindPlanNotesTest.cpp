// The plan preview's notes (what the apply will do that the rows' cells do
// not show) and the apply of the same rows, for a configured module of a kind
// that names another in its row (tests/common/ExtraKinds.h), are those of
// that kind: a universal-like module the plan makes measure with another row
// is named with the row that goes off, and the apply switches its rows as
// the universal module's grid does; every other kind gets no note and keeps
// the ON cells the plan gives, names swapped, and a kind without an ON
// column (the flow sensors, the flow-rate module, the clock) is refused or
// passed alike. The cells spell on and off as a plan does and as the
// preview's box stores a tick. A note asked by the universal
// module's word would let a universal-like module's plan switch its
// measuring row with no warning.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanRows.h"

namespace {

// The ON cells of a plan's rows for channels 1 to 4 ("-": no row for it, " ":
// an empty cell), which of the module's channels measure before, and how the
// rows name the module.
enum class PlanNamesModule { ByText, BySerial, BeyondItsChannels };

struct PreviewNoteCase {
    const char* label;
    const char* onCells;
    uint32_t measuringBefore;
    PlanNamesModule names = PlanNamesModule::ByText;
    // How the cells spell on and off: the plan's "1" and "0", or the
    // preview's ticked and unticked box ("1.000000", its value as a number).
    const char* on = "1";
    const char* off = "0";
};

constexpr const char* kTicked = "1.000000";
constexpr const char* kUnticked = "0.000000";

constexpr PreviewNoteCase kPreviewNoteCases[] = {
    {"another row switched on", "-1--", 1u << 0},
    {"the measuring row switched on again", "1---", 1u << 0},
    {"a row switched on, none measuring", "--1-", 0},
    {"another row switched off", "-0--", 1u << 0},
    {"the measuring row switched off", "0---", 1u << 0},
    {"rows without an ON cell", "- --", 1u << 0},
    {"two rows switched on", "-11-", 1u << 3},
    {"a row switched on and one off", "-10-", 1u << 2},
    {"a module named by its serial number alone", "---1", 1u << 1, PlanNamesModule::BySerial},
    {"a row beyond the module's channels", "--1-", 1u << 0, PlanNamesModule::BeyondItsChannels},
    // Ticked and unticked in the preview: what the box stores.
    {"another row ticked", "-1--", 1u << 0, PlanNamesModule::ByText, kTicked, kUnticked},
    {"a row ticked, none measuring", "--1-", 0, PlanNamesModule::ByText, kTicked, kUnticked},
    {"the measuring row ticked again", "1---", 1u << 0, PlanNamesModule::ByText, kTicked, kUnticked},
    {"the measuring row unticked", "0---", 1u << 0, PlanNamesModule::ByText, kTicked, kUnticked},
    {"another row unticked", "-0--", 1u << 0, PlanNamesModule::ByText, kTicked, kUnticked},
    {"a row ticked and one unticked", "-10-", 1u << 2, PlanNamesModule::ByText, kTicked, kUnticked},
    {"two rows ticked", "-11-", 1u << 3, PlanNamesModule::ByText, kTicked, kUnticked},
    {"a row ticked, named by serial number", "---1", 1u << 1, PlanNamesModule::BySerial, kTicked, kUnticked},
};

class NamedKindPlanNotes : public PlanFixture {
protected:
    // For each case: the notes of its plan rows for a module of the
    // designation (serial number 4242, the fixture's modules beside it), then
    // what applying the rows does: verdict, messages and the channels' flags.
    void NotesAndApply(const std::string& d, std::string* said)
    {
        std::ostringstream out;
        for (const PreviewNoteCase& c : kPreviewNoteCases) {
            CModule* m = AddModule(d, 1300);
            ASSERT_TRUE(m->SetSerialNumber(4242));
            const int index = g_pConfiguration->GetModuleCount() - 1;
            for (int n = 0; n < CModuleChannelTable::kChannels; ++n)
                m->ChannelTable().Channel(n).SetFlags((c.measuringBefore >> n & 1u) != 0 ? 1 : 0);
            std::vector<PlanRow> rows;
            const std::string module = c.names == PlanNamesModule::BySerial ? "4242" : PlanModuleText(*m);
            for (int n = 0; n < 4; ++n) {
                if (c.onCells[n] == '-')
                    continue;
                PlanRow& r = rows.emplace_back();
                r.cells[kPlanName] = "Messung" + std::to_string(n + 1);
                r.cells[kPlanOn] = c.onCells[n] == ' ' ? "" : c.onCells[n] == '1' ? c.on : c.off;
                r.cells[kPlanModule] = module;
                r.cells[kPlanNumber] = std::to_string(c.names == PlanNamesModule::BeyondItsChannels ? 33 : n + 1);
            }
            // A row of another module before them: the notes count the plan's rows.
            PlanRow other;
            other.cells[kPlanOn] = "1";
            other.cells[kPlanModule] = "77";
            other.cells[kPlanNumber] = "1";
            std::vector<PlanRow> plan{other};
            plan.insert(plan.end(), rows.begin(), rows.end());
            out << c.label << ":";
            for (const std::string& note : PlanApplyNotes(plan))
                out << "\n  note " << note;
            prompts.Clear();
            out << "\n  applied " << ApplyPlanRows(rows, {});
            for (const std::string& box : BoxTexts())
                out << "\n  box " << box;
            out << "\n  flags";
            for (int n = 0; n < 8; ++n)
                out << " " << int(m->ChannelTable().Channel(n).GetFlags());
            out << "\n";
            g_pConfiguration->RemoveModule(index);
        }
        *said = out.str();
    }
};

TEST_F(NamedKindPlanNotes, AndTheApplyAreThoseOfTheKindItNames)
{
    int compared = 0;
    bool universalSeen = false;
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({"", "8"})) {
        std::string expected;
        std::string mine;
        NotesAndApply(d.ours, &expected);
        NotesAndApply(d.mine, &mine);
        EXPECT_TRUE(testutil::AnswersAsOurs(d, mine, expected));
        universalSeen = universalSeen || expected.find("note Zeile 2: Das Universalmodul") != std::string::npos;
        ++compared;
    }
    // The table has teeth: the universal module's pairs get their notes.
    EXPECT_TRUE(universalSeen);
    EXPECT_GE(compared, 2 * static_cast<int>(std::size(extrakinds::kAll)));
}

} // namespace
