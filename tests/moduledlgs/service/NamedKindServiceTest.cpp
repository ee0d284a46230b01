// The menu's "Service" on a module of a kind that names another in its row
// (tests/common/ExtraKinds.h) opens what it opens for that kind: the thermo
// service dialog for a thermocouple-like module, the module service dialog
// for the others.
#include "ServiceFixture.h"
#include "common/ExtraKinds.h"
#include "common/KindRowCheck.h"

namespace {

using namespace servicetest;

class ServiceOfANamedKind : public ServiceTest {
protected:
    // The dialogs and messages the command showed for the selected module
    // under that designation (every dialog cancelled at once).
    QStringList Shown(const std::string& designation)
    {
        M(kDobrix).SetDesignation(designation);
        Select(kDobrix);
        dialogs.execTitles.clear();
        prompts.Clear();
        RunService();
        QStringList shown = dialogs.execTitles;
        for (const std::string& box : BoxTexts())
            shown << QString::fromStdString(box);
        return shown;
    }
};

TEST_F(ServiceOfANamedKind, OpensTheDialogOfTheKindItBehavesLike)
{
    StartProgram();
    int compared = 0;
    for (const auto& [row, theirs] : testutil::RowsResemblingAnother()) {
        ASSERT_NE(theirs, nullptr) << row->word;
        for (const char* suffix : {"", "8"}) {
            const std::string mine = row->word + std::string(suffix);
            const std::string ours = theirs->word + std::string(suffix);
            // Joined, so that a failure reads as the titles and texts.
            const std::string expected = Shown(ours).join(QStringLiteral(" | ")).toStdString();
            EXPECT_NE(expected, "") << ours;
            QStringList shown = Shown(mine);
            shown.replaceInStrings(QString::fromStdString(mine), QString::fromStdString(ours));
            EXPECT_EQ(shown.join(QStringLiteral(" | ")).toStdString(), expected) << mine << " against " << ours;
            ++compared;
        }
    }
    EXPECT_GE(compared, 2 * static_cast<int>(std::size(extrakinds::kAll))); // the rows of tests/common/ExtraKinds.h
}

} // namespace
