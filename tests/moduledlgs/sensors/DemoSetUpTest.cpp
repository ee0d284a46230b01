// The demo set-ups are files the program wrote itself: they read back and
// save to the same bytes, no key is missing ("can't read INI" nowhere, in the
// file or in any dialog), no two channels share bits of one identifier, and
// the richer one holds a module for every row of the module-dialog dispatch.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/ModuleDlgDispatch.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "modulegrids/ModuleGrid.h"

namespace {

namespace fs = std::filesystem;

const char* const kDemos[] = {"demo.vdr", "moduledlgs/demo.vdr"};
const char* const kCantReadIni = "can't read INI";

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DemoFileTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoFileTest, SavesToItsOwnBytesWithEveryKeyAndNoOverlap)
{
    const fs::path in = fs::path(TestData()) / GetParam();
    const std::string original = ReadAll(in);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(original.find(kCantReadIni), std::string::npos);

    CConfiguration cfg(in.string());
    const fs::path out = fs::temp_directory_path() / ("morvalink_demo_" + std::to_string(::getpid()) + ".vdr");
    ASSERT_TRUE(cfg.SaveAs(out.string()));
    EXPECT_EQ(ReadAll(out), original);
    fs::remove(out);

    // As "ID Signalaufteilung überprüfen" checks, every module against every other.
    CConfiguration* const previous = g_pConfiguration;
    g_pConfiguration = &cfg;
    const IdOverlapResult conflict = cfg.CheckIdOverlaps(-1, false, nullptr, -1);
    EXPECT_FALSE(conflict.HasConflict()) << cfg.FormatIdOverlapReport(conflict, false);
    g_pConfiguration = previous;
}

std::string DemoName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param) == "demo.vdr" ? std::string("Small") : std::string("Rich");
}

class DemoDialogsTest : public moduledlgs_test::ModuleDlgViewTest, public ::testing::WithParamInterface<const char*> {
protected:
    QString SourceFile() const override { return TestDataQ("/") + QLatin1String(GetParam()); }

    // Every grid cell, line edit, drop list and label of the dialog, on every page.
    static QStringList CantReadIniPlaces(QDialog& d)
    {
        QStringList places;
        const auto scan = [&] {
            for (CCellGrid* grid : d.findChildren<CCellGrid*>()) {
                for (int32_t row = -2; row < grid->GetRowCount(); ++row)
                    for (int32_t col = 0; col < grid->GetColumnCount(); ++col)
                        if (Cell(*grid, col, row).contains(QLatin1String(kCantReadIni)))
                            places << QStringLiteral("%1 cell %2/%3").arg(grid->objectName()).arg(col).arg(row);
            }
            for (QLineEdit* e : d.findChildren<QLineEdit*>())
                if (e->text().contains(QLatin1String(kCantReadIni)))
                    places << QStringLiteral("edit %1").arg(e->objectName());
            for (QComboBox* c : d.findChildren<QComboBox*>())
                if (c->currentText().contains(QLatin1String(kCantReadIni)))
                    places << QStringLiteral("list %1").arg(c->objectName());
            for (QLabel* l : d.findChildren<QLabel*>())
                if (l->text().contains(QLatin1String(kCantReadIni)))
                    places << QStringLiteral("label %1").arg(l->objectName());
        };
        scan();
        for (QTabWidget* tabs : d.findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                moduledlgs_test::Wait(0);
                scan();
            }
        }
        return places;
    }

    // The module grids of the dialog, on every page: whose record each one
    // holds and every cell it shows, the live columns ("Anzeige") left out.
    static std::string GridTexts(QDialog& d, const CModule& module)
    {
        for (QTabWidget* tabs : d.findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                moduledlgs_test::Wait(0);
            }
        }
        std::string texts;
        // The module grids declare no meta-object of their own: cast by type.
        for (CCellGrid* cells : d.findChildren<CCellGrid*>()) {
            auto* grid = dynamic_cast<CModuleGrid*>(cells);
            if (grid == nullptr)
                continue;
            EXPECT_EQ(grid->GetLiveModule(), &module) << grid->objectName().toStdString();
            for (int32_t col = 0; col < grid->GetColumnCount(); ++col) {
                if (Cell(*grid, col, -1) == QStringLiteral("Anzeige") ||
                    Cell(*grid, col, -2) == QStringLiteral("Anzeige"))
                    continue;
                for (int32_t row = 0; row < grid->GetRowCount(); ++row)
                    texts += QStringLiteral("%1/%2 %3\n").arg(col).arg(row).arg(Cell(*grid, col, row)).toStdString();
            }
        }
        return texts;
    }
};

TEST(RichDemo, HoldsAModuleForEveryDialogOfTheDispatch)
{
    CConfiguration cfg((fs::path(TestData()) / "moduledlgs" / "demo.vdr").string());
    for (const ModuleDlgRow& row : ModuleDialogTable()) {
        bool present = false;
        for (int i = 0; i < cfg.GetModuleCount() && !present; ++i)
            for (const ModuleDlgRow* match : MatchModuleDialogs(cfg.GetModule(i)->GetDesignation()))
                present = present || match == &row;
        EXPECT_TRUE(present) << row.substrings.front();
    }
}

// Applied untouched, every dialog gives the demos back byte for byte: ApplyIdentityTest.
TEST_P(DemoDialogsTest, EveryDialogOpensWithoutAMissingKey)
{
    for (int index = 0; index < g_pConfiguration->GetModuleCount(); ++index) {
        const CModule& module = *g_pConfiguration->GetModule(index);
        SCOPED_TRACE(module.GetDesignation());
        Select(module.GetSerialNumber());
        bool opened = false;
        OpenWith([&](QDialog& d) {
            opened = true;
            EXPECT_EQ(CantReadIniPlaces(d).join(QStringLiteral(", ")).toStdString(), "");
        });
        EXPECT_EQ(opened, !MatchModuleDialogs(module.GetDesignation()).empty());
        if (!opened) {
            // A kind without a dialog says so (the small demo's second-family module).
            ASSERT_EQ(prompts.Boxes().size(), 1u);
            EXPECT_NE(prompts.Boxes()[0].text.find("hat keinen Dialog"), std::string::npos);
            prompts.Clear();
        }
        for (const auto& b : prompts.Boxes())
            ADD_FAILURE() << "unexpected box: " << b.text;
        prompts.Clear();
    }
}

// Opened for a module while another row of the list is selected, every
// dialog shows the module it was opened for, as it does when that module's
// own row is selected.
TEST_P(DemoDialogsTest, EveryDialogShowsTheModuleItWasOpenedFor)
{
    const int count = g_pConfiguration->GetModuleCount();
    ASSERT_GT(count, 1);
    for (int index = 0; index < count; ++index) {
        const CModule& module = *g_pConfiguration->GetModule(index);
        const size_t kinds = MatchModuleDialogs(module.GetDesignation()).size();
        if (kinds == 0)
            continue;
        SCOPED_TRACE(module.GetDesignation());
        const auto openWhileSelected = [&](int selected) {
            Select(g_pConfiguration->GetModule(selected)->GetSerialNumber());
            std::vector<std::string> shown;
            for (size_t n = 0; n < kinds; ++n)
                dialogs.execScripts.push_back([&](QDialog& d) { shown.push_back(GridTexts(d, module)); });
            OpenModuleSettingsFor(index);
            EXPECT_TRUE(dialogs.execScripts.empty());
            dialogs.execScripts.clear();
            return shown;
        };
        const std::vector<std::string> own = openWhileSelected(index);
        const std::vector<std::string> other = openWhileSelected((index + 1) % count);
        ASSERT_EQ(other.size(), kinds);
        for (size_t n = 0; n < kinds; ++n)
            EXPECT_EQ(other[n], own[n]) << "dialog " << n;
        prompts.Clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoFileTest, ::testing::ValuesIn(kDemos), DemoName);
INSTANTIATE_TEST_SUITE_P(Demos, DemoDialogsTest, ::testing::ValuesIn(kDemos), DemoName);

} // namespace
