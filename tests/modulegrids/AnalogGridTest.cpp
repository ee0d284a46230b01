#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "grid/GridTestSupport.h"
#include "model/AnalogFamilyTransfer.h"
#include "model/GridCodeTables.h"
#include "model/TextFunctions.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "modulegrids/TransferTestSupport.h"
#include "modulegrids/TwoPointScaleDlg.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

using transfertest::MakeModule;

struct AnalogHost : CAnalogGrid {
    explicit AnalogHost(int module) : CAnalogGrid(module, &Switched, 7) { g_pAnalogGrid = this; }
    ~AnalogHost() override { g_pAnalogGrid = nullptr; }
    using CAnalogGrid::OnCellTypeEvent;
    using CAnalogGrid::OnPopupMenuCommand;
    QString Text(int32_t col, int32_t row) { return CellTextOf(this, col, row); }
    int Edit(int32_t col, int32_t row, const QString& text) { return EditCell(this, col, row, text); }
    static void Switched(intptr_t context, int, bool on)
    {
        EXPECT_EQ(context, 7);
        ++switches;
        told.push_back(on);
    }
    static inline int switches = 0;
    static inline std::vector<bool> told; // what each switch said
};

// The mixed dialog builds the grid without a listener.
struct SilentHost : CAnalogGrid {
    explicit SilentHost(int module) : CAnalogGrid(module) {}
    using CAnalogGrid::OnCellTypeEvent;
    using CAnalogGrid::OnPopupMenuCommand;
};

class AnalogGridTest : public ModuleGridFixture {
protected:
    template <class Host = AnalogHost> std::unique_ptr<GridDialog<Host>> Open()
    {
        return std::make_unique<GridDialog<Host>>(900, 400, false, shell.selectedModule.load());
    }
    // An analog module with every field that the grid shows set consistently.
    CModule* FixtureModule()
    {
        CModule* m = AddModule("Quvena16p", 1300);
        CModuleChannelTable& t = m->ChannelTable();
        for (int n = 0; n < 16; ++n) {
            CModuleChannel& ch = t.Channel(n);
            ch.SetName("A" + std::to_string(n));
            ch.SetCanId(500 + n / 4);
            ch.SetBitOffset(static_cast<uint16_t>(16 * (n % 4)));
            ch.SetRangeCode(static_cast<uint8_t>(13 + n % 8));
            ch.SetInputMode(0);
            ch.SetSampleRateCode(static_cast<uint8_t>(1 + n % 13));
            ch.SetFlags(static_cast<uint8_t>(1 | ((n % 6) << 1) | (n % 2 ? 0x80 : 0)));
            ch.SetSensorSupply(n % 2 ? 50 : 0);
            ch.SetUnit("bar");
            ch.SetOffset(n * 0.25 - 1.0);
            ch.SetScale(1250.0 / 65536.0);
            t.SetChannelType(n, 2);
            t.SetExtendedParamsFlag(n, 1);
            t.SensorParams(n).offset = n % 2 ? -32766 : -99;
            t.SensorParams(n).gain = 1.5f;
            t.SetComment(n, "K" + std::to_string(n));
        }
        // Fixture values at +-5 V.
        t.Channel(0).SetRangeCode(17);
        t.Channel(1).SetRangeCode(17);
        return m;
    }
};

TEST_F(AnalogGridTest, FillAndApplyWithoutEditsKeepTheRecord)
{
    CModule* m = FixtureModule();
    ASSERT_TRUE(m->IsCcpAnalogPlain());
    auto host = Open();
    AnalogHost* grid = host->grid;
    ASSERT_EQ(grid->GetRowCount(), 16);
    uint8_t before[CModuleChannel::kSize * CModuleChannelTable::kChannels];
    std::memcpy(before, m->ChannelTable().RecordData(), sizeof before);
    ASSERT_TRUE(grid->StoreToWorkingCopy());
    const CModuleChannelTable& work = grid->GetWorkingCopy()->ChannelTable();
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(std::memcmp(before + n * CModuleChannel::kSize, work.Channel(n).bytes, CModuleChannel::kSize), 0)
            << "channel " << n;
        EXPECT_EQ(work.SensorParams(n).offset, m->ChannelTable().SensorParams(n).offset) << n;
        EXPECT_EQ(work.SensorParams(n).gain, 1.5f);
        EXPECT_EQ(work.GetComment(n), "K" + std::to_string(n));
    }
    // Applying again changes nothing either: the offsets do not walk.
    ASSERT_TRUE(transfer->GridToModule(0, shell.selectedModule, nullptr));
    for (int i = 0; i < 3; ++i) {
        auto again = Open();
        ASSERT_TRUE(transfer->GridToModule(0, shell.selectedModule, nullptr));
    }
    EXPECT_EQ(m->ChannelTable().SensorParams(1).offset, -32766);
    EXPECT_EQ(m->ChannelTable().SensorParams(0).offset, -99);
    EXPECT_EQ(std::memcmp(before, m->ChannelTable().RecordData(), sizeof before), 0);
}

// Two analog grids open at once (a dialog and the plan import's view): each
// goes back into its own working copy, whichever the program-wide pointer
// designates.
TEST_F(AnalogGridTest, EachGridStoresItsOwnCells)
{
    FixtureModule();
    auto first = Open();
    auto second = Open();
    ASSERT_EQ(g_pAnalogGrid, second->grid);
    first->grid->SetCellText(CAnalogGrid::kColName, 2, QStringLiteral("Erster"));
    first->grid->SetCellText(CAnalogGrid::kColScaling, 2, QStringLiteral("2.5"));
    second->grid->SetCellText(CAnalogGrid::kColName, 2, QStringLiteral("Zweiter"));
    ASSERT_TRUE(first->grid->StoreToWorkingCopy());
    const CModuleChannel& ch = first->grid->GetWorkingCopy()->ChannelTable().Channel(2);
    EXPECT_EQ(ch.GetName(), "Erster");
    EXPECT_EQ(ch.GetScale(), 2.5);
}

TEST_F(AnalogGridTest, SensorOffsetRoundTripsOverEverySpan)
{
    const int32_t codes[] = {-32768, -99, 3277, 32767};
    for (uint8_t range = 13; range <= 20; ++range) {
        for (int32_t code : codes) {
            const double shown = AnalogFullScale(range) * code / 32768.0;
            const double typed = platform::ParseLeadingDouble(platform::FormatDouble15(shown));
            const int code2 = AnalogRangeCodeFromText(AnalogRangeText(range - 13));
            EXPECT_EQ(SensorOffsetCode(typed, AnalogRangeOfCode(code2).span), code) << int(range) << " " << code;
        }
    }
    EXPECT_EQ(SensorOffsetCode(0.5, 5.0), 3276);
    EXPECT_EQ(SensorOffsetCode(-0.25, 1.0), -8192);
}

// Every entry of every list: fill -> transfer -> fill gives the same text and code.
TEST_F(AnalogGridTest, EveryListEntryRoundTrips)
{
    CModule* m = FixtureModule();
    auto host = Open();
    AnalogHost* grid = host->grid;
    const std::vector<int> ranges = CAnalogGrid::RangeCodesFor(*m);
    const std::vector<std::string> rates = SplitText(CAnalogGrid::RateListFor(*m), '\n');
    const std::vector<std::string> autoZero = SplitText(platform::LoadStringResource(61341), '\n');
    const std::vector<std::string> supplies = {"AUS", "5V", "8V", "10V", "12V"};
    for (size_t i = 0; i < ranges.size(); ++i)
        grid->SetCellText(CAnalogGrid::kColRange, static_cast<int32_t>(i),
                          platform::ToQString(AnalogRangeText(ranges[i])));
    for (size_t i = 0; i + 1 < rates.size(); ++i)
        grid->SetCellText(CAnalogGrid::kColRate, static_cast<int32_t>(i), platform::ToQString(rates[i]));
    for (size_t i = 0; i + 1 < autoZero.size(); ++i)
        grid->SetCellText(CAnalogGrid::kColAutoZero, static_cast<int32_t>(i), platform::ToQString(autoZero[i]));
    for (size_t i = 0; i < supplies.size(); ++i)
        grid->SetCellText(CAnalogGrid::kColSupply, static_cast<int32_t>(i), platform::ToQString(supplies[i]));
    ASSERT_TRUE(transfer->GridToModule(0, shell.selectedModule, nullptr));
    const CModuleChannelTable& t = m->ChannelTable();
    EXPECT_EQ(t.Channel(4).GetRangeCode(), 17); // "20mA"
    EXPECT_EQ(t.Channel(4).GetInputMode(), 2);
    EXPECT_EQ(t.Channel(5).GetRangeCode(), 18); // "ICP"
    EXPECT_EQ(t.Channel(5).GetInputMode(), 1);
    EXPECT_EQ(t.Channel(0).GetRangeCode(), 17); // "+-5V"
    EXPECT_EQ(t.Channel(0).GetInputMode(), 0);
    EXPECT_EQ(t.Channel(3).GetSensorSupply(), 100);
    EXPECT_EQ((t.Channel(4).GetFlags() >> 1) & 7, 4); // "Manuell" at list position 4
    auto refill = Open();
    AnalogHost* again = refill->grid;
    for (size_t i = 0; i < ranges.size(); ++i)
        EXPECT_EQ(again->Text(CAnalogGrid::kColRange, static_cast<int32_t>(i)),
                  platform::ToQString(AnalogRangeText(ranges[i])));
    for (size_t i = 0; i + 1 < rates.size(); ++i) {
        EXPECT_EQ(again->Text(CAnalogGrid::kColRate, static_cast<int32_t>(i)), platform::ToQString(rates[i]));
        uint8_t code = 0;
        ASSERT_TRUE(RateCodeFromText(rates[i], RateList::Analog, code));
        EXPECT_EQ(t.Channel(static_cast<int>(i)).GetSampleRateCode(), code);
    }
    for (size_t i = 0; i + 1 < autoZero.size(); ++i)
        EXPECT_EQ(again->Text(CAnalogGrid::kColAutoZero, static_cast<int32_t>(i)), platform::ToQString(autoZero[i]));
    for (size_t i = 0; i < supplies.size(); ++i)
        EXPECT_EQ(again->Text(CAnalogGrid::kColSupply, static_cast<int32_t>(i)), platform::ToQString(supplies[i]));
}

TEST_F(AnalogGridTest, RangeListsAndChoicesByModule)
{
    CModule* m = FixtureModule();
    EXPECT_EQ(CAnalogGrid::RangeCodesFor(*m), (std::vector<int>{4, 5, 6, 7, 8, 9}));
    auto host = Open();
    AnalogHost* grid = host->grid;
    // "20mA" sets unit and scaling, "ICP" the supply.
    grid->OnCellTypeEvent(1, CAnalogGrid::kColRange, 2, CCellGrid::EvListSelChanged, 4);
    EXPECT_EQ(grid->Text(CAnalogGrid::kColUnit, 2), QStringLiteral("mA/V"));
    EXPECT_EQ(grid->Text(CAnalogGrid::kColScaling, 2), QStringLiteral("4.0"));
    grid->OnCellTypeEvent(1, CAnalogGrid::kColRange, 3, CCellGrid::EvListSelChanged, 5);
    EXPECT_EQ(grid->Text(CAnalogGrid::kColSupply, 3), QStringLiteral("12V"));
    // A channel with range code 18 shows "+-10V".
    m->ChannelTable().Channel(5).SetRangeCode(18);
    auto refill = Open();
    EXPECT_EQ(refill->grid->Text(CAnalogGrid::kColRange, 5), QStringLiteral("+-10V"));
    // The sensor offset is editable only in manual auto-zero mode.
    refill->grid->OnCellTypeEvent(1, CAnalogGrid::kColAutoZero, 6, CCellGrid::EvListSelChanged, 4);
    CGridCell cell;
    refill->grid->ReadCell(CAnalogGrid::kColSensorOffset, 6, &cell);
    EXPECT_EQ(cell.GetReadOnly(), 0);
    refill->grid->OnCellTypeEvent(1, CAnalogGrid::kColAutoZero, 6, CCellGrid::EvListSelChanged, 0);
    refill->grid->ReadCell(CAnalogGrid::kColSensorOffset, 6, &cell);
    EXPECT_EQ(cell.GetReadOnly(), 1);
    EXPECT_EQ(cell.GetBackColor(), kDisabledCellColor);
}

TEST_F(AnalogGridTest, ScalingMustBePositive)
{
    FixtureModule();
    auto host = Open();
    AnalogHost* grid = host->grid;
    // A number written as the grid shows it is checked at once; an
    // expression shows its value first and is checked when the edit ends again.
    for (const char* bad : {"0", "-2", "1-3"}) {
        prompts.Clear();
        const bool expression = std::string(bad) == "1-3";
        EXPECT_EQ(grid->Edit(CAnalogGrid::kColScaling, 1, QString::fromLatin1(bad)), 0) << bad;
        auto* edit = dynamic_cast<CGridEditBase*>(grid->GetActiveEdit());
        ASSERT_NE(edit, nullptr);
        if (expression) {
            EXPECT_TRUE(BoxTexts().empty());
            EXPECT_EQ(edit->EditText(), QStringLiteral("-2"));
            EXPECT_EQ(grid->FinishCellEdit(edit->EditText(), 0, 0, CAnalogGrid::kColScaling, 1), 0) << bad;
        }
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{platform::LoadStringResource(61322)}) << bad;
        grid->CancelCellEdit();
    }
    // 0.5 stays "0.5" (not "0.500000"), as the grid shows it when it opens.
    EXPECT_EQ(grid->Edit(CAnalogGrid::kColScaling, 1, QStringLiteral("0.5")), 1);
    EXPECT_EQ(grid->Text(CAnalogGrid::kColScaling, 1), QStringLiteral("0.5"));
}

// A refused scaling keeps its edit open; every further double press the user
// makes (on another row, a drop-down or check-box cell, the heading) asks
// again and is answered with the refusal, keeps what was typed and acts on no
// other cell. Once the value is mended the next double press stores it and
// edits the cell pressed.
TEST_F(AnalogGridTest, EveryDoublePressOnARefusedScalingIsAnswered)
{
    CModule* m = FixtureModule();
    // Wide enough to show every column as a dialog does.
    GridDialog<AnalogHost> host(1500, 500, true, shell.selectedModule.load());
    AnalogHost* grid = host.grid;
    host.dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.dialog.get()));
    const auto centre = [grid](int32_t col, int32_t row) {
        GridRect rc;
        EXPECT_EQ(grid->GetCellRect(col, row, &rc), 0) << col << "," << row;
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    };
    const auto doublePress = [](QWidget* w, QPoint at) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents(); // the edit takes the focus back
    };
    QWidget* cells = grid->GetCellArea();
    const QString onBefore = grid->Text(CAnalogGrid::kColOn, 3);
    const std::string refusal = platform::LoadStringResource(61322);
    struct Target {
        const char* what;
        QWidget* widget;
        QPoint at;
    };
    const Target targets[] = {
        {"another row's scaling", cells, centre(CAnalogGrid::kColScaling, 3)},
        {"another row's unit", cells, centre(CAnalogGrid::kColUnit, 3)},
        {"a drop-down cell", cells, centre(CAnalogGrid::kColRate, 3)},
        {"a check-box cell", cells, centre(CAnalogGrid::kColOn, 3)},
        {"the heading", grid->GetColumnHeadingWnd(), QPoint(centre(CAnalogGrid::kColUnit, 0).x(), 10)},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.what);
        doublePress(cells, centre(CAnalogGrid::kColScaling, 1));
        ASSERT_TRUE(grid->IsEditing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "0");
        for (int press = 1; press <= 3; ++press) {
            prompts.Clear();
            doublePress(target.widget, target.at);
            // Answered (the first press of the pair already ends the edit).
            const std::vector<std::string> boxes = BoxTexts();
            EXPECT_FALSE(boxes.empty()) << "press " << press;
            for (const std::string& box : boxes)
                EXPECT_EQ(box, refusal) << "press " << press;
            ASSERT_TRUE(grid->IsEditing());
            EXPECT_EQ(grid->GetEditColumn(), CAnalogGrid::kColScaling);
            EXPECT_EQ(grid->GetEditRow(), 1);
            auto* edit = dynamic_cast<CGridEditBase*>(grid->GetActiveEdit());
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->EditText(), QStringLiteral("0")) << "press " << press;
        }
        EXPECT_EQ(grid->Text(CAnalogGrid::kColOn, 3), onBefore);
        grid->CancelCellEdit();
    }
    // Mended: the next double press stores the value and edits the cell pressed.
    doublePress(cells, centre(CAnalogGrid::kColScaling, 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "0.5");
    prompts.Clear();
    doublePress(cells, centre(CAnalogGrid::kColUnit, 3));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(grid->Text(CAnalogGrid::kColScaling, 1), QStringLiteral("0.5"));
    ASSERT_TRUE(grid->IsEditing());
    EXPECT_EQ(grid->GetEditColumn(), CAnalogGrid::kColUnit);
    EXPECT_EQ(grid->GetEditRow(), 3);
    grid->CancelCellEdit();
    ASSERT_TRUE(transfer->GridToModule(0, shell.selectedModule, nullptr));
    EXPECT_EQ(m->ChannelTable().Channel(1).GetScale(), 0.5);
    EXPECT_EQ(m->ChannelTable().Channel(3).GetFlags() & 1, onBefore == QStringLiteral("1") ? 1 : 0);
}

// The on/off box copied to every row as another grid's box spells it (a
// click in a column without decimals stores "0.000000"; a paste brings it
// here): each row is told on or off as its box shows it.
TEST_F(AnalogGridTest, CopyToAllTellsTheBoxValueNotItsSpelling)
{
    FixtureModule();
    auto host = Open();
    AnalogHost* grid = host->grid;
    for (const auto& [text, on] : {std::pair{"0.000000", false}, std::pair{"1.000000", true}, std::pair{"0", false}}) {
        grid->SetCellText(CAnalogGrid::kColOn, 0, QString::fromLatin1(text));
        AnalogHost::told.clear();
        grid->OnPopupMenuCommand(CAnalogGrid::kColOn, 0, 1, ID_GRID_COPY_TO_ALL);
        ASSERT_EQ(AnalogHost::told.size(), 16u) << text;
        for (const bool said : AnalogHost::told)
            EXPECT_EQ(said, on) << text;
    }
}

TEST_F(AnalogGridTest, WithoutListenerNothingCrashes)
{
    FixtureModule();
    auto host = Open<SilentHost>();
    SilentHost* grid = host->grid;
    grid->SetCellText(0, 0, QStringLiteral("1"));
    EXPECT_EQ(grid->OnCellTypeEvent(2, 0, 0, CCellGrid::EvCheckToggled, 1), 1);
    grid->OnPopupMenuCommand(0, 0, 1, ID_GRID_COPY_TO_ALL);
    QString text;
    grid->GetCellText(0, 15, &text);
    EXPECT_EQ(text, QStringLiteral("1"));
}

TEST_F(AnalogGridTest, DisabledRowRefusesListsButKeepsItsCheckBox)
{
    FixtureModule();
    auto host = Open();
    AnalogHost* grid = host->grid;
    grid->EnableChannelRow(3, true);
    EXPECT_EQ(grid->Text(0, 3), QStringLiteral("0"));
    EXPECT_EQ(grid->OnCellTypeEvent(1, CAnalogGrid::kColRate, 3, CCellGrid::EvListSelChanged, 2), 0);
    EXPECT_EQ(grid->OnCellTypeEvent(2, 0, 3, CCellGrid::EvCheckToggled, 1), 1);
    CGridCell cell;
    grid->ReadCell(CAnalogGrid::kColUnit, 3, &cell);
    EXPECT_EQ(cell.GetReadOnly(), 1);
    grid->EnableChannelRow(3, false);
    EXPECT_EQ(grid->OnCellTypeEvent(1, CAnalogGrid::kColRate, 3, CCellGrid::EvListSelChanged, 2), 1);
}

// Popup 1005: the grid goes into the working copy, the dialog scales there,
// the grid is filled again from it.
TEST_F(AnalogGridTest, TwoPointScalingFromThePopup)
{
    FixtureModule();
    auto host = Open();
    AnalogHost* grid = host->grid;
    FakeAppDialogs dialogs;
    SetAppDialogs(&dialogs);
    dialogs.execScripts.push_back(&EnterPointsOneThreeTenThirty);
    grid->OnPopupMenuCommand(CAnalogGrid::kColScaling, 2, 1, ID_GRID_TWO_POINT);
    SetAppDialogs(nullptr);
    EXPECT_EQ(dialogs.execTitles.size(), 1);
    EXPECT_EQ(grid->Text(CAnalogGrid::kColScaling, 2), QStringLiteral("10"));
    EXPECT_EQ(grid->Text(CAnalogGrid::kColOffset, 2), QStringLiteral("0"));
}

// Two points of one physical value give the factor 0, and swapped ones a
// negative factor the analog dialog refuses when typed: the dialog refuses
// them too, naming the rule, and the grid keeps its scale.
TEST_F(AnalogGridTest, TwoPointScalingRefusesAScaleTheCellWouldRefuse)
{
    FixtureModule();
    auto host = Open();
    AnalogHost* grid = host->grid;
    const QString before = grid->Text(CAnalogGrid::kColScaling, 2);
    for (const char* phys2 : {"10", "-10"}) {
        FakeAppDialogs dialogs;
        SetAppDialogs(&dialogs);
        prompts.Clear();
        bool stillOpen = false;
        dialogs.execScripts.push_back([&](QDialog& d) {
            auto set = [&](int id, const char* text) {
                qobject_cast<QLineEdit*>(FindDialogItem(&d, id))->setText(QString::fromLatin1(text));
            };
            set(CTwoPointScaleDlg::IDC_ELEC_1, "1");
            set(CTwoPointScaleDlg::IDC_ELEC_2, "3");
            set(CTwoPointScaleDlg::IDC_PHYS_1, "10");
            set(CTwoPointScaleDlg::IDC_PHYS_2, phys2);
            qobject_cast<QPushButton*>(FindDialogItem(&d, 1))->click();
            stillOpen = d.result() == 0;
            d.reject();
        });
        grid->OnPopupMenuCommand(CAnalogGrid::kColScaling, 2, 1, ID_GRID_TWO_POINT);
        SetAppDialogs(nullptr);
        EXPECT_TRUE(stillOpen) << phys2;
        ASSERT_EQ(BoxTexts().size(), 1u) << phys2;
        EXPECT_NE(BoxTexts()[0].find("Skalierung"), std::string::npos) << BoxTexts()[0];
        EXPECT_EQ(grid->Text(CAnalogGrid::kColScaling, 2), before) << phys2;
    }
}

// A second-family module whose parameter set lacks a record per channel is
// not filled, and the grid is neither applied nor transferred.
TEST_F(AnalogGridTest, ParameterSetWithoutARecordPerChannelIsNotApplied)
{
    int index = -1;
    for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
        if (Module(i)->GetDesignation() == "VOSK_Quvena4HTL_UKA")
            index = i;
    }
    ASSERT_GE(index, 0);
    auto* vosk = dynamic_cast<CVoskAnalogModule*>(g_pConfiguration->GetVoskModuleList()->GetAt(index));
    ASSERT_NE(vosk, nullptr);
    const size_t rows = static_cast<size_t>(AnalogRowCount(Module(index)->GetDesignation()));
    vosk->ChannelParams().resize(rows - 1);
    shell.selectedModule = index;
    auto host = Open();
    EXPECT_FALSE(host->grid->IsFilled());
    uint8_t before[CModuleChannel::kSize * CModuleChannelTable::kChannels];
    std::memcpy(before, Module(index)->ChannelTable().RecordData(), sizeof before);
    EXPECT_FALSE(host->grid->CheckCellsBeforeApply());
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_FALSE(transfer->GridToModule(0, index, nullptr));
    EXPECT_EQ(std::memcmp(before, Module(index)->ChannelTable().RecordData(), sizeof before), 0);
    // With a record per channel it is filled.
    vosk->ChannelParams().resize(rows);
    auto again = Open();
    EXPECT_TRUE(again->grid->IsFilled());
}

TEST_F(AnalogGridTest, RowCountsByDesignation)
{
    const std::pair<const char*, int> rows[] = {{"Quvena8", 8}, {"Quvena4HT", 4}, {"Quvena16p", 16}, {"Quvena", 16}};
    for (const auto& [designation, count] : rows) {
        AddModule(designation, 1300);
        auto host = Open();
        EXPECT_EQ(host->grid->GetRowCount(), count) << designation;
    }
}

} // namespace

namespace {

// Numbers the DBC file's floats cannot carry, typed into the offset and
// scale cells (and put there unchecked, as a paste does): refused naming the
// field, at the edit's end and before the grid is applied.
struct TypedNumber {
    int32_t col;
    const char* text;
    const char* refusal; // start of the one message
};

const TypedNumber kTypedNumbers[] = {
    {CAnalogGrid::kColOffset, "1e308", "Offset \"1e308\" kann die DBC-Datei nicht tragen"},
    {CAnalogGrid::kColOffset, "-4e39", "Offset \"-4e39\" kann die DBC-Datei nicht tragen"},
    {CAnalogGrid::kColScaling, "1e-60", "Skalierung \"1e-60\" kann die DBC-Datei nicht tragen"},
    {CAnalogGrid::kColScaling, "12345678901234567890", "Skalierung \"12345678901234567890\" hat mehr als 17"},
};

} // namespace

TEST_F(AnalogGridTest, NumbersTheDbcCannotCarryAreRefusedNamingTheField)
{
    FixtureModule();
    auto host = Open();
    AnalogHost* grid = host->grid;
    for (const TypedNumber& n : kTypedNumbers) {
        prompts.Clear();
        EXPECT_EQ(grid->Edit(n.col, 1, QString::fromLatin1(n.text)), 0) << n.text;
        // A computed result shown in the cell is checked again when Enter takes it.
        auto* edit = dynamic_cast<CGridEditBase*>(grid->GetActiveEdit());
        if (BoxTexts().empty() && edit != nullptr) {
            EXPECT_EQ(grid->FinishCellEdit(edit->EditText(), 0, 0, n.col, 1), 0) << n.text;
        }
        ASSERT_EQ(BoxTexts().size(), 1u) << n.text;
        EXPECT_EQ(BoxTexts()[0].rfind(n.refusal, 0), 0u) << BoxTexts()[0];
        grid->CancelCellEdit();
        // Put there without an edit (a paste): the apply check names it too.
        const QString before = grid->Text(n.col, 1);
        grid->SetCellText(n.col, 1, QString::fromLatin1(n.text));
        prompts.Clear();
        EXPECT_FALSE(grid->CheckCellsBeforeApply()) << n.text;
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_NE(BoxTexts()[0].find(n.refusal), std::string::npos) << BoxTexts()[0];
        grid->SetCellText(n.col, 1, before);
    }
    // A scale of 0 is refused where it is typed.
    prompts.Clear();
    EXPECT_EQ(grid->Edit(CAnalogGrid::kColScaling, 1, QStringLiteral("0")), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Skalierung muss >0 sein"});
    grid->CancelCellEdit();
    // A scale of 1e-30 and an offset of 3.4e38 a float still carries.
    prompts.Clear();
    EXPECT_EQ(grid->Edit(CAnalogGrid::kColScaling, 1, QStringLiteral("1e-30")), 1);
    EXPECT_EQ(grid->Edit(CAnalogGrid::kColOffset, 1, QStringLiteral("3.4e38")), 1);
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
}
