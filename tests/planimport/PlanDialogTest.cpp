#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <array>
#include <sstream>

#include "PlanTestSupport.h"
#include "app/AppTestSupport.h"
#include "common/ColumnWidthCheck.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "dbc/DbcExport.h"
#include "grid/GridParts.h"
#include "grid/GridTestSupport.h"
#include "model/GlobalSettings.h"
#include "model/TypedDesignation.h"
#include "modulegrids/AnalogGrid.h"
#include "planimport/PlanApply.h"
#include "planimport/qt/PlanImportDlg.h"
#include "planimport/qt/PlanImportGrid.h"
#include "platform/qt/QtText.h"
#include "widgets/ResizableDlg.h"

namespace {

// A filter of name, channel, type, serial, product and a selection column
// whose "aus" switches the row's channel off.
constexpr const char* kPlanDialogSelectionFilter =
    "<filecfg> StartRow=2 Separator1=; UserId=Olmo1 IdentifierFormat=hex </filecfg>\n<module> <type> pos=3 </type> "
    "<serial> pos=4 </serial> <product> pos=5 </product> </module>\n<channel> <name> pos=1 </name> <number> pos=2 "
    "</number> <selection> pos=6 offstring=aus </selection> </channel>\n";

class PlanDialogTest : public PlanFixture {
protected:
    void SetUp() override
    {
        PlanFixture::SetUp();
        QDir(dir.path()).mkpath(QStringLiteral("settings"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        SetAppDialogs(&dialogs);
        saved = dir.filePath(QStringLiteral("before.vdr")).toStdString();
        ASSERT_TRUE(g_pConfiguration->SaveAs(saved));
        before = ReadBytes(saved);
    }
    void TearDown() override
    {
        dlg.reset();
        SetAppDialogs(nullptr);
        PlanFixture::TearDown();
    }

    static QByteArray ReadBytes(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray SavedNow()
    {
        const std::string path = dir.filePath(QStringLiteral("after.vdr")).toStdString();
        EXPECT_TRUE(g_pConfiguration->SaveAs(path));
        return ReadBytes(path);
    }

    CPlanImportDlg& Open()
    {
        dlg = std::make_unique<CPlanImportDlg>();
        dlg->show();
        return *dlg;
    }
    void Preview(const std::string& plan, const std::string& config)
    {
        Edit(CPlanImportDlg::IDC_PLAN_PATH)->setText(QString::fromStdString(plan));
        Edit(CPlanImportDlg::IDC_CONFIG_PATH)->setText(QString::fromStdString(config));
        dlg->OnPreview();
    }
    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(FindDialogItem(dlg.get(), id)); }
    QCheckBox* KOption() const
    {
        return qobject_cast<QCheckBox*>(FindDialogItem(dlg.get(), CPlanImportDlg::IDC_K_OPTION));
    }
    CPlanImportGrid& Grid() const { return *dlg->Grid(); }
    std::string Cell(int32_t col, int32_t row) const
    {
        QString t;
        Grid().GetCellText(col, row, &t);
        return platform::FromQString(t);
    }
    void SetCell(int32_t col, int32_t row, const std::string& text)
    {
        Grid().SetCellText(col, row, platform::ToQString(text));
    }
    // Opens the drop-down list of a cell by its key, as the user does, and
    // chooses its last entry, which must read `expected`.
    void ChooseLastListEntry(int32_t col, int32_t row, const char* expected)
    {
        ChooseListEntry(col, row, expected, true);
    }
    // The same with the entry that reads `text` (or, `last`, the last entry, which must read so).
    void ChooseListEntry(int32_t col, int32_t row, const char* text, bool last = false)
    {
        Grid().MoveToCell(col, row);
        Grid().GetCellArea()->setFocus();
        QTest::keyClick(Grid().GetCellArea(), Qt::Key_Return);
        QListWidget* list = Grid().GetDropListType()->GetListBox();
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->count(), 1);
        int entry = list->count() - 1;
        for (int i = 0; i < list->count() && !last; ++i) {
            if (list->item(i)->text().toStdString() == text)
                entry = i;
        }
        EXPECT_EQ(list->item(entry)->text().toStdString(), text);
        list->setCurrentRow(entry);
        QTest::keyClick(list, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(Cell(col, row), text);
    }
    // The big demo set-up in place of the fixture's, fresh from its file.
    void LoadBigDemo()
    {
        dlg.reset();
        appconfig::DestroyConfiguration();
        QFile::remove(dir.filePath(QStringLiteral("demo.vdr")));
        ASSERT_TRUE(QFile::copy(TestDataQ("/moduledlgs/demo.vdr"), dir.filePath(QStringLiteral("demo.vdr"))));
        appconfig::CreateFromFile(dir.filePath(QStringLiteral("demo.vdr")).toStdString());
        ASSERT_NE(g_pConfiguration, nullptr);
        ASSERT_GE(ModuleIndex("PT100_8", 48), 0);
    }
    CModuleChannel& Channel(const char* designation, int32_t serial, int n)
    {
        return Module(ModuleIndex(designation, serial))->ChannelTable().Channel(n);
    }

    // The ON box of a row toggled by the grid's own mouse handling: a click
    // on the box (a check box acts on the release).
    void ClickOnBox(int32_t row)
    {
        GridRect rect;
        Grid().GetCellRect(kPlanOn, row, &rect);
        const QPoint box(rect.left + 6, (rect.top + rect.bottom) / 2);
        QTest::mouseClick(Grid().GetCellArea(), Qt::LeftButton, Qt::NoModifier, box);
        QCoreApplication::processEvents();
    }
    // The same by the grid's key: Space on the current cell.
    void SpaceOnBox(int32_t row)
    {
        Grid().MoveToCell(kPlanOn, row);
        Grid().GetCellArea()->setFocus();
        QTest::keyClick(Grid().GetCellArea(), Qt::Key_Space);
        QCoreApplication::processEvents();
    }
    // Whether the box of a row shows the tick, as the grid draws it.
    bool BoxTicked(int32_t row) const
    {
        CGridCell cell;
        Grid().ReadCellForDisplay(kPlanOn, row, &cell);
        return static_cast<int32_t>(cell.GetNumber()) == 1;
    }

    FakeAppDialogs dialogs;
    std::unique_ptr<CPlanImportDlg> dlg;
    std::string saved;
    QByteArray before;
};

TEST_F(PlanDialogTest, PreviewFillsTheGrid)
{
    Open();
    EXPECT_EQ(g_pPlanImportGrid, dlg->Grid());
    Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
    ASSERT_EQ(Grid().GetRowCount(), 3);
    EXPECT_EQ(Cell(kPlanName, 0), "Druck1");
    EXPECT_EQ(Cell(kPlanModule, 2), "Quvena4HT_77");
    EXPECT_EQ(Cell(kPlanIdentifier, -1), "Identifier\n(hex)");
    EXPECT_EQ(Cell(kPlanVariant, -1), "Olmo1");
    EXPECT_EQ(Grid().GetColumnWidth(kPlanOn), std::max(25, Grid().MinimumColumnWidth(kPlanOn)));
    EXPECT_EQ(gridtest::CutColumns(Grid(), "plan"), std::vector<std::string>{}); // "Typ_SerNr." too
    EXPECT_TRUE(dlg->IsPlanReadDirectly());
    // The range picked by value offers its kind's list.
    CGridCell cell;
    Grid().ReadCellForDisplay(kPlanRange, 1, &cell);
    EXPECT_EQ(cell.GetLabelPtr() ? *cell.GetLabelPtr() : QString(),
              QStringLiteral("+-25mV\n+-100mV\n+-500mV\n+-1V\n+-5V\n+-10V\n+-20V\n+-60V\n\n"));

    // A second, shorter preview leaves nothing of the first.
    Preview(PlanData("zul1.csv"), PlanData("zul1.mpc"));
    ASSERT_EQ(Grid().GetRowCount(), 3);
    EXPECT_EQ(Cell(kPlanComment, 0), "5");
    EXPECT_EQ(Cell(kPlanModule, 2), "");
    EXPECT_EQ(Cell(kPlanIdentifier, -1), "Identifier\n(dec)");
    // Without a selection field every row is switched on by the apply, and shown so.
    EXPECT_EQ(Grid().GetColumnWidth(kPlanOn), std::max(25, Grid().MinimumColumnWidth(kPlanOn)));
    // Converted plans: the K option is off and disabled, the box numbers kept.
    EXPECT_FALSE(dlg->IsPlanReadDirectly());
    EXPECT_FALSE(KOption()->isEnabled());
    EXPECT_FALSE(KOption()->isChecked());
    EXPECT_EQ(dlg->GetBoxNumbers(), (PlanBoxNumbers{{5, 12}}));
    Preview(PlanData("tq1.txt"), PlanData("tq1.mpc"));
    EXPECT_TRUE(KOption()->isEnabled());
    EXPECT_TRUE(KOption()->isChecked());
    EXPECT_TRUE(Grid().IsTq1Variant());
    EXPECT_EQ(Cell(kPlanName, 0), "001"); // the check mark counts from the next preview on
    Preview(PlanData("tq1.txt"), PlanData("tq1.mpc"));
    EXPECT_EQ(Cell(kPlanName, 0), "K001");

    // A plan that cannot be read keeps the rows and says so.
    prompts.Clear();
    Preview(PlanData("fehlt.txt"), PlanData("tq1.mpc"));
    EXPECT_EQ(Grid().GetRowCount(), 13);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Datei f\xFCr Messstellenplan kann nicht ge\xF6"
                             "ffnet werden");
}

// On a screen with room the preview shows every column of each plan, the
// last one ("KanalNr.") too, without a horizontal scroll bar; on a small
// screen the dialog stays on it.
TEST_F(PlanDialogTest, PreviewShowsEveryColumnWhereTheScreenHasRoom)
{
    struct Case {
        const char* plan;
        const char* config;
    };
    const Case cases[] = {{"basic.txt", "basic.mpc"}, {"zul1.csv", "zul1.mpc"}, {"tq1.txt", "tq1.mpc"}};
    for (const QSize screen : {QSize(1600, 1000), QSize(1280, 800)}) {
        SetScreenRoomSource([screen] { return screen; });
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.plan) + " " + std::to_string(screen.width()));
            Open();
            Preview(PlanData(c.plan), PlanData(c.config));
            QCoreApplication::processEvents();
            EXPECT_LE(dlg->width(), screen.width());
            if (screen.width() >= 1600) {
                EXPECT_FALSE(Grid().GetHScrollBar()->isVisible());
            }
            EXPECT_EQ(gridtest::CutColumns(Grid(), "plan"), std::vector<std::string>{});
        }
    }
    SetScreenRoomSource(nullptr);
}

// "Vorschau" with an empty field says which file is missing, in one box, and reads nothing.
TEST_F(PlanDialogTest, PreviewWithoutAChosenFileSaysWhichIsMissing)
{
    const std::string noPlan = "Es ist kein Messstellenplan gew\xE4hlt: bitte unter \"Messstellenplan\" eine Datei "
                               "w\xE4hlen.";
    const std::string noFilter = "Es ist keine Filterdatei gew\xE4hlt: bitte unter \"Konfiguration und "
                                 "Typbeschreibung\" eine Datei (*.mpc) w\xE4hlen.";
    struct Case {
        std::string plan, config;
        std::string message;
    };
    const Case cases[] = {{"", "", noPlan + "\n" + noFilter},
                          {"", PlanData("basic.mpc"), noPlan},
                          {PlanData("basic.txt"), "  ", noFilter}};
    for (const Case& c : cases) {
        Open();
        prompts.Clear();
        Preview(c.plan, c.config);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message}) << c.plan << "|" << c.config;
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_EQ(prompts.Boxes()[0].type & 0xF0u, static_cast<unsigned>(platform::MB_ICONWARNING));
        EXPECT_EQ(Grid().GetRowCount(), 0);
    }
}

TEST_F(PlanDialogTest, PathsAreRememberedAndShownWithTheirEnds)
{
    const QString plan = QString::fromStdString(PlanData("basic.txt"));
    const QString config = QString::fromStdString(PlanData("basic.mpc"));
    dialogs.openNames = {plan, config};
    Open();
    dlg->OnBrowsePlan();
    dlg->OnBrowseConfig();
    dlg.reset();
    {
        std::unique_ptr<QSettings> s = OpenAppSettings();
        EXPECT_EQ(s->value(QStringLiteral("MeasurePlan/PlanPath")).toString(), plan);
        EXPECT_EQ(s->value(QStringLiteral("MeasurePlan/ConfigPath")).toString(), config);
    }
    Open();
    EXPECT_EQ(Edit(CPlanImportDlg::IDC_PLAN_PATH)->text(), plan);
    EXPECT_EQ(Edit(CPlanImportDlg::IDC_CONFIG_PATH)->cursorPosition(), config.size());
    // A cancelled browse changes nothing.
    dlg->OnBrowsePlan();
    EXPECT_EQ(Edit(CPlanImportDlg::IDC_PLAN_PATH)->text(), plan);
}

TEST_F(PlanDialogTest, EnterNeverEndsTheDialog)
{
    Open();
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        EXPECT_FALSE(b->autoDefault() || b->isDefault()) << b->text().toStdString();
    Edit(CPlanImportDlg::IDC_PLAN_PATH)->setFocus();
    QTest::keyClick(Edit(CPlanImportDlg::IDC_PLAN_PATH), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(PlanDialogTest, ApplyWritesTheChannelsAndTheSavedFileMatches)
{
    Open();
    Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
    // Formulas are evaluated; "1kHz" of the list is the 1000 Hz code.
    SetCell(kPlanScale, 2, "2*3");
    SetCell(kPlanSampleRate, 1, "1kHz");
    EXPECT_EQ(dlg->OnApply(), 0);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    const CModuleChannel& c1 = Channel("Quvena8", 1234, 0);
    EXPECT_EQ(c1.GetName(), "Druck1");
    EXPECT_EQ(c1.GetCanId(), 0x1F4);
    EXPECT_EQ(c1.GetRangeCode(), 17);
    EXPECT_EQ(c1.GetSampleRateCode(), 4);
    EXPECT_EQ(c1.GetSensorSupply(), 120);
    EXPECT_EQ(c1.GetFlags(), 1);
    EXPECT_DOUBLE_EQ(c1.GetOffset(), 0.5);
    EXPECT_DOUBLE_EQ(c1.GetScale(), 1.5);
    // "aus" clears the on bit alone: auto-zero "Init" and averaging stay.
    const CModuleChannel& c2 = Channel("Quvena8", 1234, 1);
    EXPECT_EQ(c2.GetFlags(), 0x82);
    EXPECT_EQ(c2.GetRangeCode(), 19);
    EXPECT_EQ(c2.GetSampleRateCode(), 10);
    EXPECT_EQ(c2.GetSensorSupply(), 0);
    const CModuleChannel& c3 = Channel("Quvena4HT", 77, 2);
    EXPECT_EQ(c3.GetRangeCode(), 13);
    EXPECT_EQ(c3.GetSampleRateCode(), 10);
    EXPECT_DOUBLE_EQ(c3.GetScale(), 6.0);
    EXPECT_EQ(Module(ModuleIndex("Quvena8", 1234))->ChannelTable().GetComment(0), "vorne links");
    const QByteArray golden = ReadBytes(PlanData("basic_applied.vdr"));
    EXPECT_FALSE(golden.isEmpty());
    EXPECT_TRUE(SavedNow() == golden) << "the saved configuration differs from basic_applied.vdr";
}

// The value of `key` in section `section` of a saved configuration.
std::string SavedValue(const QByteArray& file, const std::string& section, const std::string& key)
{
    const std::string text = file.toStdString();
    const size_t at = text.find("[" + section + "]");
    if (at == std::string::npos)
        return "(no section)";
    const size_t end = text.find("\n[", at + 1);
    const size_t line = text.find("\n" + key + " = ", at);
    if (line == std::string::npos || line > end)
        return "(no key)";
    const size_t from = line + key.size() + 4;
    std::string value = text.substr(from, text.find('\n', from) - from);
    if (!value.empty() && value.back() == '\r')
        value.pop_back();
    return value;
}

// The plan for the big demo through the shipped filter file, in its own
// column order, with the type column first and reversed: the PT100 and
// thermocouple rows come in with their bit offsets (the channels keep the
// offset and scale of their kind, and the supply the filter's default gives
// them, which they do not offer), rows that leave the bit offset empty show
// it empty and leave the channels where they were, and every layout saves
// the same file, whether the user takes the default supplies out of those
// rows or applies the preview as it stands.
TEST_F(PlanDialogTest, DemoPlanInEveryColumnOrderKeepsWhatItLeavesEmpty)
{
    const std::string deg = "\xB0"
                            "C";
    const std::string plan = ReadPlanData("demo.txt");
    const std::string mpc = ReadPlanData("basic.mpc");
    QByteArray shippedFile;
    for (const auto& [layout, byHand] : std::vector<std::pair<PlanLayout, bool>>{{PlanLayouts()[0], false},
                                                                                 {PlanLayouts()[0], true},
                                                                                 {PlanLayouts()[1], false},
                                                                                 {PlanLayouts()[2], false}}) {
        SCOPED_TRACE(std::string(layout.label) + (byHand ? ", supplies cleared by hand" : ", as previewed"));
        ASSERT_NO_FATAL_FAILURE(LoadBigDemo());
        Open();
        Preview(Write("demo.txt", MovedPlan(plan, layout)), Write("demo.mpc", MovedFilter(mpc, layout)));
        ASSERT_EQ(Grid().GetRowCount(), 11);
        EXPECT_EQ(Cell(kPlanModule, 0), "Quvena8_12");
        EXPECT_EQ(Cell(kPlanModule, 5), "PT100_8_48");
        for (int r : {1, 2, 3, 4, 8})
            EXPECT_EQ(Cell(kPlanBitOffset, r), "") << r;
        EXPECT_EQ(Cell(kPlanBitOffset, 5), "16");
        // A bit offset chosen in the preview can be taken back to empty.
        SetCell(kPlanBitOffset, 8, "16");
        ChooseLastListEntry(kPlanBitOffset, 8, "");
        EXPECT_EQ(Cell(kPlanRange, 5), "-50+450" + deg);
        EXPECT_EQ(Cell(kPlanRange, 7), "-50+450" + deg);
        EXPECT_EQ(Cell(kPlanRange, 9), "-50+1200" + deg);
        // The filter's supply default is no setting of PT100 and thermocouple
        // channels: the apply passes it over, or the user takes it out of
        // their rows with the list's empty entry.
        for (int r = 4; r < 11; ++r) {
            EXPECT_EQ(Cell(kPlanSensorSupply, r), "8V") << r;
            if (byHand)
                ChooseLastListEntry(kPlanSensorSupply, r, "");
        }
        prompts.Clear();
        ASSERT_EQ(dlg->OnApply(), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);

        const uint16_t quvenaBits[] = {0, 16, 32, 48};
        const uint8_t quvenaRanges[] = {18, 17, 18, 19};
        for (int c = 0; c < 4; ++c) {
            const CModuleChannel& q = Channel("Quvena8", 12, c);
            EXPECT_EQ(q.GetBitOffset(), quvenaBits[c]) << c;
            EXPECT_EQ(q.GetCanId(), 512) << c;
            EXPECT_EQ(q.GetRangeCode(), quvenaRanges[c]) << c;
        }
        EXPECT_EQ(Channel("Quvena8", 12, 0).GetName(), "Oeldruck");
        EXPECT_EQ(Channel("Quvena8", 12, 0).GetSensorSupply(), 120);
        EXPECT_DOUBLE_EQ(Channel("Quvena8", 12, 0).GetScale(), 25);
        const char* ptNames[] = {"Vorlauf", "PT1", "Fuehler3", "Fuehler4"};
        const uint16_t ptBits[] = {0, 16, 48, 32};
        for (int c = 0; c < 4; ++c) {
            const CModuleChannel& p = Channel("PT100_8", 48, c);
            EXPECT_EQ(p.GetName(), ptNames[c]);
            EXPECT_EQ(p.GetBitOffset(), ptBits[c]) << c;
            EXPECT_EQ(p.GetRangeCode(), 3) << c;
            EXPECT_EQ(p.GetSensorSupply(), 1) << c;
            EXPECT_DOUBLE_EQ(p.GetOffset(), -50) << c;
            EXPECT_DOUBLE_EQ(p.GetScale(), 0.00762951) << c;
        }
        EXPECT_EQ(Channel("Dobrix8", 27, 0).GetName(), "Abgas");
        EXPECT_EQ(Channel("Dobrix8", 27, 1).GetName(), "Kruemmer"); // no row for it
        EXPECT_EQ(Channel("Dobrix8", 27, 2).GetBitOffset(), 48);
        EXPECT_EQ(Channel("Dobrix8", 27, 3).GetBitOffset(), 32);

        const QByteArray file = SavedNow();
        for (const auto& [section, key, value] : std::vector<std::array<std::string, 3>>{
                 {"MODUL_12_ZEB_Quvena8", "BITOFFSET_2", "16"},
                 {"MODUL_12_ZEB_Quvena8", "BITOFFSET_3", "32"},
                 {"MODUL_12_ZEB_Quvena8", "BITOFFSET_4", "48"},
                 {"MODUL_12_ZEB_Quvena8", "IDENTIFIER_4", "512"},
                 {"MODUL_12_ZEB_Quvena8", "RANGE_3", "18"},
                 {"MODUL_48_ZEB_PT100_8", "KANALNAME_2", "PT1"},
                 {"MODUL_48_ZEB_PT100_8", "BITOFFSET_3", "48"},
                 {"MODUL_48_ZEB_PT100_8", "BITOFFSET_4", "32"},
                 {"MODUL_48_ZEB_PT100_8", "RANGE_2", "3"},
                 {"MODUL_48_ZEB_PT100_8", "OFFSET_2", "-50"},
                 {"MODUL_48_ZEB_PT100_8", "SENSPOWER_2", "1"},
                 {"MODUL_27_ZEB_Dobrix8", "BITOFFSET_1", "0"},
                 {"MODUL_27_ZEB_Dobrix8", "BITOFFSET_4", "32"},
                 {"MODUL_27_ZEB_Dobrix8", "RANGE_4", "1"},
             })
            EXPECT_EQ(SavedValue(file, section, key), value) << section << " " << key;
        if (shippedFile.isEmpty())
            shippedFile = file;
        else
            EXPECT_TRUE(file == shippedFile) << "the saved file differs from the shipped layout's";
    }
}

// A filter default the user picks or types in the preview is the user's own
// value: where the module lacks it, the row is refused naming row, field and
// text, as a plan's own "15V" on the Quvena8 is. Whole plan or nothing: the
// file stays as it was until the user takes the values out again.
TEST_F(PlanDialogTest, DefaultsTheUserChoosesInThePreviewAreTheUsers)
{
    ASSERT_NO_FATAL_FAILURE(LoadBigDemo());
    const std::string demo = dir.filePath(QStringLiteral("demo.vdr")).toStdString();
    const QByteArray demoBefore = ReadBytes(demo);
    Open();
    Preview(Write("demo15.txt", ReadPlanData("demo.txt") + "Q05;;;;;;15;;;;5;Quvena8;ein;12;0\r\n"),
            PlanData("basic.mpc"));
    ASSERT_EQ(Grid().GetRowCount(), 12);
    EXPECT_EQ(Cell(kPlanSensorSupply, 11), "15V");
    const std::string pt100 = "PT100_8_48", thermo = "Dobrix8_27", quvena = "Quvena8_12";
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> refusals; // empty: applied
    };
    const std::vector<Step> steps = {
        {"the plan's own 15V", [] {}, {"Zeile 12: Sensorspeisung \"15V\" gibt es im Modul " + quvena + " nicht."}},
        {"8V picked again from the list on a PT100 and a thermocouple row",
         [&] {
             ChooseListEntry(kPlanSensorSupply, 5, "8V");
             ChooseListEntry(kPlanSensorSupply, 9, "8V");
         },
         {"Zeile 6: Sensorspeisung \"8V\" gibt es im Modul " + pt100 + " nicht.",
          "Zeile 10: Sensorspeisung \"8V\" gibt es im Modul " + thermo + " nicht.",
          "Zeile 12: Sensorspeisung \"15V\" gibt es im Modul " + quvena + " nicht."}},
        {"all three taken out with the list's empty entry",
         [&] {
             for (int r : {5, 9, 11})
                 ChooseLastListEntry(kPlanSensorSupply, r, "");
         },
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        prompts.Clear();
        const int verdict = dlg->OnApply();
        if (!step.refusals.empty()) {
            EXPECT_EQ(verdict, -1);
            std::string expected;
            for (const std::string& line : step.refusals)
                expected += line + "\n";
            ASSERT_EQ(BoxTexts().size(), 1u);
            EXPECT_EQ(BoxTexts()[0], expected);
            ASSERT_TRUE(g_pConfiguration->SaveAs(demo));
            EXPECT_TRUE(ReadBytes(demo) == demoBefore) << "a refused plan changed the set-up";
        } else {
            EXPECT_EQ(verdict, 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
        }
    }
    EXPECT_EQ(Channel("PT100_8", 48, 1).GetName(), "PT1");
    EXPECT_EQ(Channel("PT100_8", 48, 1).GetSensorSupply(), 1);
    EXPECT_EQ(Channel("Quvena8", 12, 4).GetName(), "Q05");
}

// Range texts the filter file does not map, in every column order: a range
// the module offers comes in as the plan wrote it; any other text is refused
// naming the row, the field and the plan's own text, and nothing changes.
TEST_F(PlanDialogTest, UnmappedRangeTextsStandAsThePlanWroteThem)
{
    struct Case {
        const char* range;
        int rangeCode; // -1: refused
        const char* message;
    };
    const Case cases[] = {
        {"+-10V", 18, ""},
        {"+-60V", 20, ""},
        {"+-7V", -1,
         "Zeile 1: Unbekannter Me\xDF"
         "bereich \"+-7V\" f\xFCr Modul Quvena8_1234.\n"},
        {"12", -1,
         "Zeile 1: Unbekannter Me\xDF"
         "bereich \"12\" f\xFCr Modul Quvena8_1234.\n"},
        {"-50+450\xB0"
         "C",
         -1,
         "Zeile 1: Me\xDF"
         "bereich \"-50+450\xB0"
         "C\" gibt es im Modul Quvena8_1234 nicht.\n"},
    };
    const std::string mpc = ReadPlanData("basic.mpc");
    for (const PlanLayout& layout : PlanLayouts()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layout.label) + " " + c.range);
            Channel("Quvena8", 1234, 0).SetRangeCode(18);
            Channel("Quvena8", 1234, 0).SetInputMode(0);
            const QByteArray start = SavedNow();
            const std::string plan =
                std::string("Kopf\r\nDruck;;1F4;;") + c.range + ";10;;bar;;;1;Quvena8;ein;1234;0\r\n";
            Open();
            Preview(Write("u.txt", MovedPlan(plan, layout)), Write("u.mpc", MovedFilter(mpc, layout)));
            EXPECT_EQ(Cell(kPlanRange, 0), c.range);
            prompts.Clear();
            if (c.rangeCode < 0) {
                EXPECT_EQ(dlg->OnApply(), -1);
                EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
                EXPECT_TRUE(SavedNow() == start);
            } else {
                ASSERT_EQ(dlg->OnApply(), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
                EXPECT_EQ(Channel("Quvena8", 1234, 0).GetRangeCode(), c.rangeCode);
                EXPECT_EQ(Channel("Quvena8", 1234, 0).GetBitOffset(), 0);
            }
        }
    }
}

// The analog dialog's grid on a module, as the module dialog builds it.
struct AnalogView : CAnalogGrid {
    explicit AnalogView(int module) : CAnalogGrid(module) { g_pAnalogGrid = this; }
    ~AnalogView() override { g_pAnalogGrid = nullptr; }
};

// Channel 1 of a module stored as ICP (or 20 mA): the imported range decides
// the input mode as the analog dialog's range list does, so the dialog shows
// the import and its next apply keeps it. Millivolt ranges only on the module
// whose list has them ("Quvena4HT").
TEST_F(PlanDialogTest, ImportedRangeDecidesTheAnalogInputMode)
{
    struct Case {
        const char* module;
        int32_t serial;
        std::string range;
        uint8_t storedMode;
        uint8_t rangeCode;
        uint8_t inputMode;
        const char* shown;
    };
    const Case cases[] = {
        {"Quvena8", 1234, "+-5V", 1, 17, 0, "+-5V"},      {"Quvena8", 1234, "+-10V", 1, 18, 0, "+-10V"},
        {"Quvena8", 1234, "+-60V", 2, 20, 0, "+-60V"},    {"Quvena8", 1234, "+-20mA", 1, 17, 2, "20mA"},
        {"Quvena4HT", 77, "+-1V", 1, 16, 0, "+-1000mV"},  {"Quvena4HT", 77, "+-25mV", 2, 13, 0, "+-25mV"},
        {"Quvena4HT", 77, "+-0.1V", 1, 14, 0, "+-100mV"}, {"Quvena4HT", 77, "+-1000mV", 2, 16, 0, "+-1000mV"},
        {"Quvena4HT", 77, "+-20V", 2, 19, 0, "+-20V"},
    };
    for (const Case& c : cases) {
        const int index = ModuleIndex(c.module, c.serial);
        ASSERT_GE(index, 0) << c.module;
        Module(index)->ChannelTable().Channel(0).SetInputMode(c.storedMode);
        Open();
        Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
        SetCell(kPlanModule, 0, std::string(c.module) + "_" + std::to_string(c.serial));
        SetCell(kPlanRange, 0, c.range);
        ASSERT_EQ(dlg->OnApply(), 0) << c.range;
        const CModuleChannel& ch = Channel(c.module, c.serial, 0);
        EXPECT_EQ(ch.GetRangeCode(), c.rangeCode) << c.range;
        EXPECT_EQ(ch.GetInputMode(), c.inputMode) << c.range;
        shell.selectedModule = index;
        GridDialog<AnalogView> view(900, 300, false, index);
        EXPECT_EQ(platform::FromQString(CellTextOf(view.grid, CAnalogGrid::kColRange, 0)), c.shown) << c.range;
        ASSERT_TRUE(transfer->GridToModule(0, index, nullptr));
        EXPECT_EQ(ch.GetRangeCode(), c.rangeCode) << c.range;
        EXPECT_EQ(ch.GetInputMode(), c.inputMode) << c.range;
    }
}

// Ranges the module's own range list lacks: other kinds' ranges, and the
// millivolt ranges (in either form) on a plain "Quvena8".
TEST_F(PlanDialogTest, RangesTheAnalogDialogCannotShowAreRefused)
{
    for (const std::string range :
         {"-50+200\xB0"
          "C",
          "+-40mA", "0-5kHz", "+-3mV/V", "+-25mV", "+-100mV", "+-500mV", "+-1000mV", "+-0.025V", "+-1V"}) {
        Open();
        Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
        SetCell(kPlanRange, 0, range);
        prompts.Clear();
        EXPECT_EQ(dlg->OnApply(), -1) << range;
        ASSERT_EQ(BoxTexts().size(), 1u) << range;
        EXPECT_EQ(BoxTexts()[0], "Zeile 1: Me\xDF"
                                 "bereich \"" +
                                     range + "\" gibt es im Modul Quvena8_1234 nicht.\n");
        EXPECT_TRUE(SavedNow() == before) << range;
    }
}

TEST_F(PlanDialogTest, IdentifierBaseFollowsTheHeading)
{
    Open();
    Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
    SetCell(kPlanIdentifier, 0, "7E0");
    SetCell(kPlanIdentifier, 1, "7E2");
    SetCell(kPlanIdentifier, 2, "7E3");
    ASSERT_EQ(dlg->OnApply(), 0);
    EXPECT_EQ(Channel("Quvena8", 1234, 0).GetCanId(), 2016);
}

// Refused rows: the German message, nothing changed, the dialog stays open.
TEST_F(PlanDialogTest, RefusedRowsChangeNothing)
{
    struct Case {
        int col;
        std::string text;
        std::string message;
    };
    g_GlobalSettings.croId = 0x667;
    g_GlobalSettings.dtoId = 0x7E1;
    const std::string hexRange = "Erlaubter Bereich ist 1-7EE ,reserviert sind 667 und 7E1";
    const Case cases[] = {
        {kPlanNumber, "1",
         "Zeile 3: Zwei identische Module mit gleicher Kanalnummer! (Typ_SerNr. \"Quvena8_1234\", KanalNr. \"1\")"},
        {kPlanIdentifier, "0", "Zeile 3: Identifier \"0\": " + hexRange},
        {kPlanIdentifier, "7EF", "Zeile 3: Identifier \"7EF\": " + hexRange},
        {kPlanIdentifier, "667", "Zeile 3: Identifier \"667\": " + hexRange},
        {kPlanIdentifier, "7G", "Zeile 3: Identifier \"7G\": "},
        {kPlanName, "Temp 1", "Zeile 3: Kanalname \"Temp 1\": "},
        {kPlanScale, "0,5", "Zeile 3: Skalierung \"0,5\" ist keine Zahl."},
        {kPlanOffset, "2**3", "Zeile 3: Offset \"2**3\" ist keine Zahl."},
        {kPlanRange, "+-7V",
         "Zeile 3: Unbekannter Me\xDF"
         "bereich \"+-7V\" f\xFCr Modul Quvena8_1234."},
        {kPlanNumber, "9", "Zeile 3: Kanal 9 gibt es im Modul Quvena8_1234 nicht (8 Kan\xE4le)."},
    };
    for (const Case& c : cases) {
        Open();
        Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
        // The last row goes to the 8-channel module too, with a range it has.
        SetCell(kPlanModule, 2, "Quvena8_1234");
        SetCell(kPlanRange, 2, "+-10V");
        SetCell(c.col, 2, c.text);
        prompts.Clear();
        EXPECT_EQ(dlg->OnApply(), -1) << c.text;
        EXPECT_TRUE(dlg->isVisible());
        ASSERT_EQ(BoxTexts().size(), 1u) << c.text;
        EXPECT_EQ(BoxTexts()[0].rfind(c.message, 0), 0u) << BoxTexts()[0];
        EXPECT_TRUE(SavedNow() == before) << c.text;
    }
}

// The grid's rows are those of the plan and filter file of the last
// preview: another file named in a field is read by "Vorschau" before
// anything is applied.
TEST_F(PlanDialogTest, ApplyNeverTakesRowsOfAnotherPlanThanTheFieldNames)
{
    std::string other = ReadPlanData("basic.txt");
    other.replace(other.find("Druck1"), 6, "Other1");
    const std::string otherPlan = Write("other.txt", other);
    const std::string expected = "Die Tabelle zeigt nicht den gew\xE4hlten Messstellenplan mit der gew\xE4hlten "
                                 "Filterdatei: bitte zuerst \"Vorschau\" dr\xFC"
                                 "cken. Es wurde nichts \xFC"
                                 "bernommen.";
    Open();
    Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
    Edit(CPlanImportDlg::IDC_PLAN_PATH)->setText(QString::fromStdString(otherPlan));
    prompts.Clear();
    EXPECT_EQ(dlg->OnApply(), -1);
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], expected);
    EXPECT_TRUE(SavedNow() == before);
    // A preview that cannot read the named plan leaves the old rows: still refused.
    Edit(CPlanImportDlg::IDC_PLAN_PATH)->setText(QString::fromStdString(otherPlan + ".missing"));
    dlg->OnPreview();
    prompts.Clear();
    EXPECT_EQ(dlg->OnApply(), -1);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], expected);
    // The filter file counts too.
    Preview(otherPlan, PlanData("basic.mpc"));
    Edit(CPlanImportDlg::IDC_CONFIG_PATH)->setText(QString::fromStdString(PlanData("tq1.mpc")));
    prompts.Clear();
    EXPECT_EQ(dlg->OnApply(), -1);
    EXPECT_TRUE(SavedNow() == before);
    // Once previewed, the named plan is applied.
    Preview(otherPlan, PlanData("basic.mpc"));
    EXPECT_EQ(dlg->OnApply(), 0);
    EXPECT_EQ(Channel("Quvena8", 1234, 0).GetName(), "Other1");
}

// A plan none of whose rows finds its module says so and keeps the dialog open.
TEST_F(PlanDialogTest, PlanWithoutAnyOfItsModulesSaysSo)
{
    Open();
    Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
    for (int32_t row = 0; row < Grid().GetRowCount(); ++row) {
        SetCell(kPlanModule, row, "");
        SetCell(kPlanType, row, "Quvena8");
    }
    prompts.Clear();
    EXPECT_EQ(dlg->OnApply(), -1);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Keine Zeile des Messstellenplans geh\xF6rt zu einem Modul der Konfiguration: es wurde "
                             "nichts \xFC"
                             "bernommen. Bitte in Spalte \"Typ_SerNr.\" die Module w\xE4hlen.");
    EXPECT_TRUE(SavedNow() == before);
}

TEST_F(PlanDialogTest, ModulesMadeForARefusedApplyGoAgain)
{
    Open();
    Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
    const int count = g_pConfiguration->GetModuleCount();
    // A serial number with an importable type creates the module ...
    SetCell(kPlanModule, 0, "555");
    SetCell(kPlanNumber, 0, "1");
    // ... but a later row is refused.
    SetCell(kPlanIdentifier, 2, "0");
    EXPECT_EQ(dlg->OnApply(), -1);
    EXPECT_EQ(g_pConfiguration->GetModuleCount(), count);
    EXPECT_TRUE(SavedNow() == before);
    SetCell(kPlanIdentifier, 2, "300");
    EXPECT_EQ(dlg->OnApply(), 0);
    ASSERT_EQ(g_pConfiguration->GetModuleCount(), count + 1);
    EXPECT_EQ(Channel("Quvena8", 555, 0).GetName(), "Druck1");
}

TEST_F(PlanDialogTest, EmptyGridAppliesNothing)
{
    Open();
    EXPECT_EQ(dlg->OnApply(), -1);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(PlanDialogTest, GridEditsAreChecked)
{
    g_GlobalSettings.croId = 0x667;
    g_GlobalSettings.dtoId = 0x7E1;
    Open();
    Preview(PlanData("basic.txt"), PlanData("basic.mpc"));
    auto edit = [&](int32_t col, const char* text) {
        Grid().BeginEditAt(col, 0, 0);
        return Grid().FinishCellEdit(QString::fromLatin1(text), 0, 0, col, 0);
    };
    struct Case {
        int32_t col;
        const char* text;
        bool accepted;
    };
    const Case hexCases[] = {{kPlanIdentifier, "0", false},   {kPlanIdentifier, "7EF", false},
                             {kPlanIdentifier, "667", false}, {kPlanIdentifier, "7EE", true},
                             {kPlanIdentifier, "", false},    {kPlanScale, "0,5", false}};
    for (const Case& c : hexCases) {
        prompts.Clear();
        Grid().CancelCellEdit();
        edit(c.col, c.text);
        EXPECT_EQ(prompts.Boxes().empty(), c.accepted) << c.text;
    }
    Grid().CancelCellEdit();
    // The heading switches the base and rewrites the identifiers.
    SetCell(kPlanIdentifier, 1, "1F5");
    Grid().OnColumnHeadingLButton(kPlanIdentifier, -1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(Cell(kPlanIdentifier, 1), "501");
    EXPECT_FALSE(Grid().IsIdentifierHex());
    prompts.Clear();
    edit(kPlanIdentifier, "2030");
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(PlanDialogTest, PopupCommandsOfTheModuleColumns)
{
    Open();
    Preview(PlanData("tq1.txt"), PlanData("tq1.mpc"));
    // Spare rows offer nothing; the first row of a block offers the copies.
    EXPECT_FALSE(Grid().PreparePopupMenu(kPlanModule, 8));
    EXPECT_TRUE(Grid().PreparePopupMenu(kPlanModule, 0));
    EXPECT_TRUE(Grid().PreparePopupMenu(kPlanNumber, 0));
    EXPECT_FALSE(Grid().PreparePopupMenu(kPlanUnit, 0));
    SetCell(kPlanModule, 3, "Quvena8_1234");
    Grid().RunPopupCommand(kPlanModule, 3, CPlanImportGrid::ID_COPY_8);
    SetCell(kPlanNumber, 0, "1");
    Grid().RunPopupCommand(kPlanNumber, 0, CPlanImportGrid::ID_COPY_8_N);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(Cell(kPlanModule, r), "Quvena8_1234") << r;
        EXPECT_EQ(Cell(kPlanNumber, r), std::to_string(r + 1)) << r;
    }
    EXPECT_EQ(Cell(kPlanModule, 8), "");
    // The module texts of the choice list, and the rows that name one.
    const int q8 = ModuleIndex("Quvena8", 1234);
    EXPECT_EQ(Grid().GetModuleText(Module(q8)), "Quvena8_1234");
    EXPECT_EQ(Grid().GetModuleText(nullptr), "");
    EXPECT_EQ(CPlanImportDlg::FindModuleIndexByText(Grid().GetModuleText(Module(q8))), q8);
    EXPECT_EQ(Grid().CountRowsWithModuleText("Quvena8_1234"), 8);
    EXPECT_EQ(Grid().CountRowsWithModuleText("Quvena8_123"), 0); // exact texts only
    EXPECT_EQ(Grid().CountRowsWithModuleText(""), Grid().GetRowCount() - 8);
    // A full module leaves the choice list.
    CGridCell defaults;
    Grid().GetColumnDefaults(kPlanModule, &defaults);
    EXPECT_FALSE(defaults.GetLabelPtr()->contains(QStringLiteral("Quvena8_1234\n")));
    Grid().RunPopupCommand(kPlanModule, 0, CPlanImportGrid::ID_REMOVE_MODULE);
    EXPECT_EQ(Cell(kPlanModule, 0), "");
    EXPECT_EQ(Cell(kPlanNumber, 7), "");
    Grid().GetColumnDefaults(kPlanModule, &defaults);
    EXPECT_TRUE(defaults.GetLabelPtr()->contains(QStringLiteral("Quvena8_1234\n")));

    // Numbering from the current row: blocks of ten.
    SetCell(kPlanModule, 10, "Quvena4HT_77");
    Grid().MoveToCell(kPlanModule, 10);
    dlg->OnAutoNumbering();
    EXPECT_EQ(Cell(kPlanNumber, 10), "1");
    EXPECT_EQ(Cell(kPlanNumber, 12), "3");
}

// A filter without a selection field ("Aktiv"): the apply switches every
// row's channel on, so the preview shows every row switched on, and says
// before the apply which universal module then measures with another row.
TEST_F(PlanDialogTest, PreviewWithoutSelectionFieldShowsWhatTheApplySwitches)
{
    LoadBigDemo();
    const int universal = ModuleIndex("Universal7", 44);
    ASSERT_GE(universal, 0);
    CModule& m = *Module(universal);
    ASSERT_EQ(m.ChannelTable().Channel(0).GetFlags(), 1); // measures voltage
    for (const auto& [plan, filter] : {std::pair{"tq1.txt", "tq1.mpc"}, std::pair{"zul1.csv", "zul1.mpc"}}) {
        Open();
        Preview(PlanData(plan), PlanData(filter));
        ASSERT_GT(Grid().GetRowCount(), 2) << plan;
        EXPECT_GE(Grid().GetColumnWidth(kPlanOn), 25) << plan;
        for (int32_t r = 0; r < Grid().GetRowCount(); ++r)
            EXPECT_EQ(Cell(kPlanOn, r), "1") << plan << " row " << r;
        EXPECT_EQ(dlg->ApplyNotes(), QString()) << plan;
        // The user gives row 2 the universal module's current row.
        SetCell(kPlanModule, 1, PlanModuleText(m));
        SetCell(kPlanNumber, 1, "2");
        QCoreApplication::processEvents();
        EXPECT_EQ(platform::FromQString(dlg->ApplyNotes()),
                  "Zeile 2: Das Universalmodul " + PlanModuleText(m) +
                      " mi\xDF"
                      "t dann mit Kanal 2 (Strom); Kanal 1 (Spannung) wird ausgeschaltet.")
            << plan;
        const auto* label = dlg->findChild<QLabel*>(QStringLiteral("applyNotes"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        // Unticked, the row leaves the module as it is: no note.
        SetCell(kPlanOn, 1, "0");
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg->ApplyNotes(), QString()) << plan;
        EXPECT_FALSE(label->isVisible());
    }
}

// A box ticked in the preview is on, however the grid spells its value: the
// apply, the note and the refusals read it as the box shows it. Big demo,
// rows through a filter with a selection field that switch three channels
// off; each box is ticked, unticked and ticked again by mouse and Space.
TEST_F(PlanDialogTest, TickedOnBoxIsOnForTheApplyTheNoteAndTheRefusals)
{
    LoadBigDemo();
    std::vector<CModule*> clock = CreateModulesFromDesignation("CAN_Clock", "", 4730, 0);
    ASSERT_EQ(clock.size(), 1u);
    clock[0]->ChannelTable().Channel(0).SetFlags(1);
    CModule& quvena = *Module(ModuleIndex("Quvena8", 12));
    CModule& universal = *Module(ModuleIndex("Universal7", 44));
    ASSERT_EQ(quvena.ChannelTable().Channel(3).GetFlags() & 1, 1);
    ASSERT_EQ(universal.ChannelTable().Channel(0).GetFlags(), 1); // measures voltage
    const std::string config = Write("on.mpc", kPlanDialogSelectionFilter);
    const std::string plan = Write("on.txt", "Name;Kanal;Typ;Serie;Produkt;Aktiv\r\n"
                                             "Kanal_4;4;Quvena8;12;0;aus\r\n"
                                             "Strom;2;Universal7;44;" +
                                                 std::to_string(universal.GetProductNumber()) +
                                                 ";aus\r\n"
                                                 "Uhr;1;CAN_Clock;4730;" +
                                                 std::to_string(clock[0]->GetProductNumber()) + ";aus\r\n");
    Open();
    Preview(plan, config);
    ASSERT_EQ(Grid().GetRowCount(), 3);
    for (int32_t r = 0; r < 3; ++r) {
        ASSERT_FALSE(Cell(kPlanModule, r).empty()) << r;
        ASSERT_FALSE(BoxTicked(r)) << r;
    }
    EXPECT_EQ(dlg->ApplyNotes(), QString());
    const std::string note = "Zeile 2: Das Universalmodul " + PlanModuleText(universal) +
                             " mi\xDFt dann mit Kanal 2 (Strom); Kanal 1 (Spannung) wird ausgeschaltet.";
    // Row 1 by mouse, Space, mouse; row 2 by Space, mouse, Space; row 3 by mouse.
    ClickOnBox(0);
    EXPECT_TRUE(BoxTicked(0));
    SpaceOnBox(0);
    EXPECT_FALSE(BoxTicked(0));
    ClickOnBox(0);
    EXPECT_TRUE(BoxTicked(0));
    SpaceOnBox(1);
    EXPECT_TRUE(BoxTicked(1));
    EXPECT_EQ(platform::FromQString(dlg->ApplyNotes()), note);
    ClickOnBox(1);
    EXPECT_FALSE(BoxTicked(1));
    EXPECT_EQ(dlg->ApplyNotes(), QString());
    SpaceOnBox(1);
    EXPECT_TRUE(BoxTicked(1));
    EXPECT_EQ(platform::FromQString(dlg->ApplyNotes()), note);
    ClickOnBox(2);
    EXPECT_TRUE(BoxTicked(2));

    ASSERT_EQ(dlg->OnApply(), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    EXPECT_EQ(quvena.ChannelTable().Channel(3).GetFlags() & 1, 1);
    EXPECT_EQ(universal.ChannelTable().Channel(1).GetFlags(), 1);
    EXPECT_EQ(universal.ChannelTable().Channel(0).GetFlags(), 0);
    EXPECT_EQ(clock[0]->ChannelTable().Channel(0).GetFlags(), 1);
    const QByteArray file = SavedNow();
    EXPECT_EQ(SavedValue(file, "MODUL_12_ZEB_Quvena8", "OUT_4"), "1");
    EXPECT_EQ(SavedValue(file, "MODUL_44_ZEB_Universal7", "OUT_2"), "1");
    EXPECT_EQ(SavedValue(file, "MODUL_44_ZEB_Universal7", "OUT_1"), "0");
    const std::string dbcPath = dir.filePath(QStringLiteral("after.dbc")).toStdString();
    ASSERT_EQ(dbc::ExportDbcFile(*g_pConfiguration, dbcPath).status, dbc::DbcExportStatus::Written);
    const std::string dbcText = ReadBytes(dbcPath).toStdString();
    EXPECT_NE(dbcText.find(" SG_ Q12_Kanal_4 : 48|16@1- "), std::string::npos) << dbcText;
    EXPECT_NE(dbcText.find(" SG_ U44_Strom : "), std::string::npos);
    EXPECT_EQ(dbcText.find(" SG_ U44_Spannung : "), std::string::npos);
}

// The shipped TQ1 plan and filter: row K001 unticked and ticked again, by
// Space and by mouse, is switched on; the grey spare rows show their ON cell
// as a read-only box, not as the box's number.
TEST_F(PlanDialogTest, Tq1RowTickedAgainIsOnAndSpareRowsShowBoxes)
{
    LoadBigDemo();
    CModule& quvena = *Module(ModuleIndex("Quvena8", 12));
    for (const bool byMouse : {false, true}) {
        quvena.ChannelTable().Channel(0).SetFlags(0x80);
        Open();
        Preview(PlanData("tq1.txt"), PlanData("tq1.mpc"));
        ASSERT_GT(Grid().GetRowCount(), 10);
        for (const int32_t spare : {8, 9}) {
            CGridCell cell;
            Grid().ReadCellForDisplay(kPlanOn, spare, &cell);
            EXPECT_EQ(cell.GetCellType(), 2) << spare;
            EXPECT_NE(cell.GetReadOnly(), 0) << spare;
            EXPECT_EQ(cell.GetBackColor(), kDisabledCellColor) << spare;
            EXPECT_TRUE(BoxTicked(spare)) << spare;
            // Read-only: neither key nor mouse toggles it.
            SpaceOnBox(spare);
            ClickOnBox(spare);
            EXPECT_TRUE(BoxTicked(spare)) << spare;
        }
        SetCell(kPlanModule, 0, PlanModuleText(quvena));
        SetCell(kPlanNumber, 0, "1");
        for (int i = 0; i < 2; ++i)
            byMouse ? ClickOnBox(0) : SpaceOnBox(0);
        EXPECT_TRUE(BoxTicked(0));
        ASSERT_EQ(dlg->OnApply(), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
        EXPECT_EQ(quvena.ChannelTable().Channel(0).GetFlags(), 0x81) << byMouse;
        EXPECT_EQ(SavedValue(SavedNow(), "MODUL_12_ZEB_Quvena8", "OUT_1"), "129") << byMouse;
    }
}

// A plan with a selection field whose row leaves that field empty: the "1"
// in the row's ON cell is the reader's, so a kind without an ON column keeps
// its channel as it is (here off) instead of refusing the whole plan. The
// user's own tick there still counts as the user's.
TEST_F(PlanDialogTest, EmptySelectionFieldIsTheReadersOnNotTheUsers)
{
    LoadBigDemo();
    CModule& flow = *Module(ModuleIndex("FlowRate", 4720));
    flow.ChannelTable().Channel(0).SetFlags(0);
    const std::string config = Write("sel.mpc", kPlanDialogSelectionFilter);
    const std::string plan = Write("sel.txt", "Name;Kanal;Typ;Serie;Produkt;Aktiv\r\n"
                                              "Kanal_3;3;Quvena8;12;0;aus\r\n"
                                              "Durchfluss;1;FlowRate;4720;" +
                                                  std::to_string(flow.GetProductNumber()) + ";\r\n");
    Open();
    Preview(plan, config);
    ASSERT_EQ(Grid().GetRowCount(), 2);
    ASSERT_EQ(Cell(kPlanModule, 1), PlanModuleText(flow));
    EXPECT_TRUE(BoxTicked(1));
    ASSERT_EQ(dlg->OnApply(), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    EXPECT_EQ(flow.ChannelTable().Channel(0).GetFlags(), 0);
    EXPECT_EQ(flow.ChannelTable().Channel(0).GetName(), "Durchfluss");
    EXPECT_EQ(Module(ModuleIndex("Quvena8", 12))->ChannelTable().Channel(2).GetFlags() & 1, 0);

    // Unticked and ticked by the user: the user's "on" for a channel the
    // module's dialog cannot switch is refused, named by its value.
    Open();
    Preview(plan, config);
    SpaceOnBox(1);
    SpaceOnBox(1);
    prompts.Clear();
    EXPECT_EQ(dlg->OnApply(), -1);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts()[0], "Zeile 2: ON \"1\" kann im Modul " + PlanModuleText(flow) +
                                 " nicht eingestellt werden: das Modul hat keine Spalte ON, der Kanal ist aus.\n");
}

// The ON box of the preview, ticked and unticked by mouse and Space, for a
// module whose row names another kind (tests/common/ExtraKinds.h): a
// universal-like one is noted and switched as the universal module, a kind
// without an ON column (flow sensors, flow-rate module, clock) refused or
// passed as that kind, names swapped. A rule reading the box by a kind's
// word would take the tick ("1.000000") of one kind and not the other's.
TEST_F(PlanDialogTest, OnBoxOfANamedKindIsReadAsForTheKindItNames)
{
    const auto runOnBox = [this](const std::string& designation, std::string* said) {
        LoadBigDemo();
        if (HasFatalFailure())
            return;
        const std::vector<CModule*> made = CreateModulesFromDesignation(designation, "", 4711, 1300);
        ASSERT_EQ(made.size(), 1u) << designation;
        CModule& m = *made[0];
        // Two rows where the module has two channels: the first measures;
        // one row, switched off, where it has one.
        const int rows = std::min<int>(2, m.GetChannelCount());
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n)
            m.ChannelTable().Channel(n).SetFlags(n == 0 && rows == 2 ? 1 : 0);
        const std::string config = Write("onkind.mpc", kPlanDialogSelectionFilter);
        std::string text = "Name;Kanal;Typ;Serie;Produkt;Aktiv\r\n";
        for (int n = 1; n <= rows; ++n)
            text += "Kanal" + std::to_string(n) + ";" + std::to_string(n) + ";" + designation + ";4711;" +
                    std::to_string(m.GetProductNumber()) + ";aus\r\n";
        const std::string plan = Write("onkind.txt", text);
        std::ostringstream out;
        const auto look = [&](const char* what) {
            out << what << ":";
            for (int32_t r = 0; r < rows; ++r)
                out << " [" << Cell(kPlanModule, r) << " " << (BoxTicked(r) ? "ticked" : "unticked") << "]";
            out << "\n  notes " << platform::FromQString(dlg->ApplyNotes()) << "\n";
        };
        const auto apply = [&]() {
            prompts.Clear();
            out << "applied " << dlg->OnApply();
            for (const std::string& box : BoxTexts())
                out << "\n  box " << box;
            out << "\n  flags";
            for (int n = 0; n < rows; ++n)
                out << " " << int(m.ChannelTable().Channel(n).GetFlags());
            const QByteArray file = SavedNow();
            for (int n = 1; n <= rows; ++n)
                out << " OUT_" << n << "="
                    << SavedValue(file, "MODUL_4711_ZEB_" + designation, "OUT_" + std::to_string(n));
            out << "\n";
        };
        const int32_t last = rows - 1;
        // Ticked by mouse, unticked by Space, ticked again by mouse.
        Open();
        Preview(plan, config);
        ASSERT_EQ(Grid().GetRowCount(), rows) << designation;
        look("preview");
        ClickOnBox(last);
        look("ticked by mouse");
        SpaceOnBox(last);
        look("unticked by Space");
        ClickOnBox(last);
        look("ticked again by mouse");
        apply();
        // Ticked by Space and unticked by mouse: the box's "0.000000".
        Open();
        Preview(plan, config);
        SpaceOnBox(last);
        look("ticked by Space");
        ClickOnBox(last);
        look("unticked by mouse");
        apply();
        *said = out.str();
    };
    int compared = 0;
    for (const auto& [row, theirs] : testutil::RowsResemblingAnother()) {
        if (theirs == nullptr || (theirs->kind != ModuleKind::Universal && theirs->kind != ModuleKind::FlowSensor &&
                                  theirs->kind != ModuleKind::Pressure && theirs->kind != ModuleKind::FlowRate &&
                                  theirs->kind != ModuleKind::CanClock))
            continue;
        const testutil::DesignationPair d{row->word, theirs->word, row->word, theirs->word};
        std::string mine;
        std::string ours;
        runOnBox(d.mine, &mine);
        if (HasFatalFailure())
            return;
        runOnBox(d.ours, &ours);
        if (HasFatalFailure())
            return;
        const std::string answered = d.AsOurs(mine);
        EXPECT_TRUE(answered == ours) << d.mine << " against " << d.ours << ":\n"
                                      << testutil::Differences(answered, ours);
        // The table has teeth: the universal module is noted, the others refused once.
        EXPECT_NE(ours.find(theirs->kind == ModuleKind::Universal ? "notes Zeile 2: Das Universalmodul"
                                                                  : "box Zeile 1: ON \"1\""),
                  std::string::npos)
            << ours;
        ++compared;
    }
    EXPECT_EQ(compared, 5);
}

} // namespace
