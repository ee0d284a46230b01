#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "GridTestSupport.h"

// ---- The mask itself ----------------------------------------------------------------------

struct MaskCase {
    const char* name;
    QString mask;
    QString text;
    int selStart, selEnd;
    QString keys;
    QString expect;
};

class GridMaskTyping : public ::testing::TestWithParam<MaskCase> {};

TEST_P(GridMaskTyping, TypesThroughTheMask)
{
    const MaskCase& k = GetParam();
    CGridMask m;
    m.SetMask(&k.mask);
    QString text = k.text;
    int a = k.selStart, b = k.selEnd;
    for (char32_t c : k.keys.toUcs4()) {
        QString next;
        int caret = 0;
        if (m.AcceptChar(text, a, b, c, &next, &caret)) {
            text = next;
            a = b = caret;
        }
    }
    EXPECT_EQ(text, k.expect) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridMaskTyping,
    ::testing::Values(MaskCase{"literal typed by the edit", "99.99", "", 0, 0, "123", "12.3"},
                      MaskCase{"sign first", "#0", "", 0, 0, "-5", "-5"},
                      MaskCase{"sign after digit refused", "#0", "", 0, 0, "5-", "5"},
                      MaskCase{"escaped literal", "\\09", "", 0, 0, "7", "07"},
                      MaskCase{"letter refused, past end refused", "000", "", 0, 0, "1x234", "123"},
                      MaskCase{"refused key keeps the selection", "000", "123", 0, 3, "x", "123"},
                      MaskCase{"accepted key replaces the selection", "000", "123", 0, 3, "4", "4"},
                      MaskCase{"umlaut is no letter", "LL", "", 0, 0,
                               QString::fromUtf8("a\xc3\xa4"
                                                 "b"),
                               "ab"},
                      MaskCase{"non-ASCII refused by digit masks", "000", "", 0, 0,
                               QString::fromUtf8("1\xc2\xb0"
                                                 "2"),
                               "12"},
                      MaskCase{"any printable takes degrees", "CCCC", "", 0, 0,
                               QString::fromUtf8("\xc2\xb0"
                                                 "C"),
                               QString::fromUtf8("\xc2\xb0"
                                                 "C")},
                      MaskCase{"question mark letter or blank", "??", "", 0, 0, "a1 ", "a "},
                      MaskCase{"A letter or digit", "AA", "", 0, 0, " a1", "a1"},
                      MaskCase{"a with blank", "aaa", "", 0, 0, "- b", " b"},
                      MaskCase{"nine takes blank", "99", "", 0, 0, " 1", " 1"},
                      MaskCase{"L refuses digit", "L", "", 0, 0, "1Z", "Z"},
                      MaskCase{"ampersand takes anything printable", "&&", "", 0, 0, "%!", "%!"},
                      MaskCase{"backspace always passes", "0", "5", 1, 1, "\b", "5\b"},
                      MaskCase{"no mask accepts all", "", "", 0, 0, "x\xe4", "x\xe4"}));

struct ConformCase {
    QString mask, text, expect;
};

class GridMaskConform : public ::testing::TestWithParam<ConformCase> {};

TEST_P(GridMaskConform, ForcesTextIntoTheMask)
{
    CGridMask m;
    m.SetMask(&GetParam().mask);
    EXPECT_EQ(m.Conform(GetParam().text), GetParam().expect);
    // The masked edit conforms the same way; without a mask it leaves the text (1).
    CGridMaskedEdit edit;
    edit.SetMask(&GetParam().mask);
    QString text = GetParam().text;
    EXPECT_EQ(edit.ConformText(&text), GetParam().mask.isEmpty() ? 1 : 0);
    EXPECT_EQ(text, GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridMaskConform,
                         ::testing::Values(ConformCase{"99.99", "1234", "12.34"},
                                           ConformCase{"99.99", "12a34", "12.34"}, ConformCase{"99.99", "12", "12"},
                                           ConformCase{"????", "m/s", "ms"}, ConformCase{"", "any", "any"}));

// ---- Edits in a grid --------------------------------------------------------------------

namespace {

struct EditFixture : ::testing::Test {
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    void SetUp() override
    {
        FillTable(g, 3, 4);
        g->GetCellArea()->setFocus();
        g->Clear();
    }
    QWidget* Active() const { return g->GetActiveEdit(); }
};

} // namespace

TEST_F(EditFixture, TypingIntoTheInCellEditAndEnterMovesOn)
{
    ASSERT_EQ(g->BeginEdit(), 0);
    ASSERT_EQ(Active(), g->GetInCellEdit());
    QTest::keyClicks(Active(), "ab");
    QTest::keyClick(Active(), Qt::Key_Return);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("ab"));
    EXPECT_TRUE(g->Has("Key 97"));
    EXPECT_TRUE(g->IsEditing()); // moved on to the next row
    EXPECT_EQ(g->GetEditRow(), 1);
    QTest::keyClick(Active(), Qt::Key_Escape);
    EXPECT_FALSE(g->IsEditing());
    EXPECT_EQ(TextAt(g, 0, 1), QStringLiteral("0,1"));
    EXPECT_FALSE(g->GetInCellEdit()->isVisible());
}

// The width rule covers what is typed in and what a repaint brings: a
// column grows to a longer text instead of cutting it at both ends.
TEST_F(EditFixture, ALongerTextWidensItsColumnWhenTypedOrRepainted)
{
    const auto fits = [&](int32_t col, const QString& text) {
        return QFontMetrics(g->font()).horizontalAdvance(text) <= g->GetColumnWidth(col);
    };
    g->SetWidthRuleCoversEditableTexts(true);
    g->SetColumnWidth(0, 30);
    g->SetColumnWidth(1, 30);
    g->SetColumnWidth(2, 30);
    const QString name = QStringLiteral("Oeltemperatur_Getriebe");
    ASSERT_EQ(g->BeginEdit(), 0);
    QTest::keyClicks(Active(), name);
    QTest::keyClick(Active(), Qt::Key_Return);
    QTest::keyClick(Active(), Qt::Key_Escape);
    ASSERT_EQ(TextAt(g, 0, 0), name);
    EXPECT_TRUE(fits(0, name)) << g->GetColumnWidth(0);

    // A value that changes while the grid shows it (a live value) widens its column on the repaint.
    const QString live = QStringLiteral("1449.50 Hz");
    g->SetCellText(2, 1, live);
    g->RepaintColumn(2);
    EXPECT_TRUE(fits(2, live)) << g->GetColumnWidth(2);
    EXPECT_EQ(g->GetColumnWidth(1), 30) << "with room in the window, other columns keep their width";
    // Never narrower again: a shorter value keeps the width the longer one needed.
    const int32_t wide = g->GetColumnWidth(2);
    g->SetCellText(2, 1, QStringLiteral("1 Hz"));
    g->RepaintColumn(2);
    EXPECT_EQ(g->GetColumnWidth(2), wide);

    // A grid that fits its window keeps fitting: the other columns give back
    // what they hold beyond their own texts.
    const int32_t area = g->GetSheet()->cellAreaWidth;
    ASSERT_GT(area, 150);
    g->SetColumnWidth(0, area - 2 * wide - 4); // wider than its name needs
    g->SetColumnWidth(1, wide);
    const QString longer = QStringLiteral("12449.50 Hz");
    g->SetCellText(2, 1, longer);
    g->RepaintColumn(2);
    EXPECT_TRUE(fits(2, longer));
    EXPECT_TRUE(fits(0, name));
    EXPECT_LE(g->GetColumnWidth(0) + g->GetColumnWidth(1) + g->GetColumnWidth(2), area);
}

// A column of live values keeps the width it had when it was marked: a
// longer value neither widens it nor the grid; other columns still follow
// their texts.
TEST_F(EditFixture, ALiveColumnKeepsItsWidthWhateverItsValues)
{
    g->SetCellText(2, 1, QStringLiteral("1.5 Hz"));
    g->SetLiveColumn(2);
    g->WidenColumnsToHeadings();
    const int32_t width = g->GetColumnWidth(2);
    const int32_t before = g->GetColumnWidth(0) + g->GetColumnWidth(1) + width;
    g->SetCellText(2, 1, QStringLiteral("-1000000000000000019884624838656.000 mV/V"));
    g->RepaintColumn(2);
    g->WidenColumnsToHeadings();
    EXPECT_EQ(g->GetColumnWidth(2), width);
    EXPECT_EQ(g->GetColumnWidth(0) + g->GetColumnWidth(1) + g->GetColumnWidth(2), before);
    EXPECT_FALSE(g->GetHScrollBar()->isVisible());
    g->SetWidthRuleCoversEditableTexts(true);
    g->SetCellText(1, 0, QStringLiteral("Oeltemperatur_Getriebe"));
    g->RepaintColumn(1);
    EXPECT_GT(g->GetColumnWidth(1), QFontMetrics(g->font()).horizontalAdvance(QStringLiteral("Oeltemperatur")));
}

TEST_F(EditFixture, OwnerFiltersKeysInBothEdits)
{
    g->refuseKey = 'x';
    g->BeginEdit();
    QTest::keyClicks(Active(), "axb");
    QTest::keyClick(Active(), Qt::Key_Tab);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("ab"));
    EXPECT_EQ(g->GetEditColumn(), 1);
    g->CancelCellEdit();

    CGridCell def;
    def.SetMask(QStringLiteral("CCCC"));
    g->SetColumnDefaults(2, &def);
    g->MoveToCell(2, 0);
    ASSERT_EQ(g->BeginEdit(), 0);
    ASSERT_EQ(Active(), g->GetMaskedEdit());
    QTest::keyClicks(Active(), "axb");
    QTest::keyClick(Active(), Qt::Key_Return);
    EXPECT_EQ(TextAt(g, 2, 0), QStringLiteral("ab"));
}

TEST_F(EditFixture, BeginEditWithKeyTypesThroughTheMask)
{
    CGridCell def;
    def.SetMask(QStringLiteral("00"));
    g->SetColumnDefaults(1, &def);
    g->MoveToCell(1, 0);
    ASSERT_EQ(g->BeginEditWithKey('7'), 0);
    EXPECT_EQ(g->GetMaskedEdit()->text(), QStringLiteral("7"));
    g->CancelCellEdit();
    ASSERT_EQ(g->BeginEditWithKey('x'), 0);
    EXPECT_EQ(g->GetMaskedEdit()->text(), QStringLiteral("10")); // refused; the text as the mask shows it
    g->CancelCellEdit();
    // Typing into the cell area starts the edit with the typed character.
    QTest::keyClick(g->GetCellArea(), Qt::Key_4);
    EXPECT_TRUE(g->IsEditing());
    EXPECT_EQ(g->GetMaskedEdit()->text(), QStringLiteral("4"));
}

// A key the mask refuses is named with what the field takes; a full field or
// a fitting key needs no word.
struct RefusalCase {
    QString mask, text;
    char32_t key;
    QString expect; // empty: no word
};

class GridMaskRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(GridMaskRefusal, NamesTheKeyAndWhatTheFieldTakes)
{
    const RefusalCase& k = GetParam();
    CGridMask m;
    m.SetMask(&k.mask);
    const int end = static_cast<int>(k.text.size());
    EXPECT_EQ(m.RefusalText(k.text, end, end, k.key), k.expect) << k.mask.toStdString() << " " << k.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridMaskRefusal,
    ::testing::Values(
        RefusalCase{
            "????", "Dr", U'\u00fc',
            QString::fromUtf8("Ung\xc3\xbcltiges Zeichen \"\xc3\xbc\". Erlaubt sind hier Buchstaben A-Z und a-z "
                              "(ohne Umlaute und \xc3\x9f) und Leerzeichen.")},
        RefusalCase{"0000", "12", U'x',
                    QString::fromUtf8("Ung\xc3\xbcltiges Zeichen \"x\". Erlaubt sind hier Ziffern 0-9.")},
        // Past a literal the edit types itself: the digit position after it decides.
        RefusalCase{
            "99.99", "12", U'a',
            QString::fromUtf8("Ung\xc3\xbcltiges Zeichen \"a\". Erlaubt sind hier Ziffern 0-9 und Leerzeichen.")},
        RefusalCase{"00", "12", U'3', QString()}, // full: the length limit needs no word
        RefusalCase{"????", "Dr", U'u', QString()}, RefusalCase{"CCCC", "", U'\u00fc', QString()},
        RefusalCase{"", "", U'\u00fc', QString()}));

TEST_F(EditFixture, AnUmlautTypedIntoALetterMaskIsRefusedWithAWord)
{
    CGridCell def;
    def.SetMask(QStringLiteral("????"));
    g->SetColumnDefaults(1, &def);
    g->MoveToCell(1, 0);
    ASSERT_EQ(g->BeginEdit(), 0);
    ASSERT_EQ(Active(), g->GetMaskedEdit());
    QTest::keyClicks(Active(), "Dr");
    // QTest types ASCII only: the umlaut comes as the key event a keyboard sends.
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Udiaeresis, Qt::NoModifier, QString::fromUtf8("\xc3\xbc"));
    QApplication::sendEvent(Active(), &umlaut);
    EXPECT_EQ(g->GetMaskedEdit()->text(), QStringLiteral("Dr"));
    EXPECT_TRUE(g->GetMaskedEdit()->LastRefusal().contains(QString::fromUtf8("\"\xc3\xbc\"")));
    EXPECT_TRUE(g->GetMaskedEdit()->LastRefusal().contains(QStringLiteral("ohne Umlaute")));
    QTest::keyClicks(Active(), "ck");
    QTest::keyClick(Active(), Qt::Key_Return);
    EXPECT_EQ(TextAt(g, 1, 0), QStringLiteral("Drck"));
}

TEST_F(EditFixture, AnUntouchedMaskedEditStoresNothing)
{
    g->SetCellText(0, 1, QStringLiteral("m/s"));
    CGridCell def;
    def.SetMask(QStringLiteral("????"));
    g->SetColumnDefaults(0, &def);
    g->MoveToCell(0, 1);
    g->BeginEdit();
    EXPECT_EQ(g->GetMaskedEdit()->text(), QStringLiteral("ms"));
    g->GetMaskedEdit()->EndRun();
    EXPECT_EQ(TextAt(g, 0, 1), QStringLiteral("m/s"));
}

TEST_F(EditFixture, RefusedEndKeepsTheEditOpen)
{
    g->refuseEnd = 1;
    g->BeginEdit();
    QTest::keyClicks(Active(), "q");
    QTest::keyClick(Active(), Qt::Key_Return);
    EXPECT_TRUE(g->IsEditing());
    EXPECT_TRUE(g->GetInCellEdit()->isVisible());
    EXPECT_EQ(g->FinishCellEdit(QStringLiteral("q"), 0, 0, 0, 0), 0);
    // A press on another cell while the end is refused moves nothing.
    QTest::mouseClick(g->GetCellArea(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    QCoreApplication::processEvents();
    EXPECT_EQ(g->GetCurrentColumn(), 0);
    EXPECT_EQ(g->GetCurrentRow(), 0);
    EXPECT_TRUE(g->IsEditing());
    EXPECT_TRUE(g->GetInCellEdit()->hasFocus());
    g->refuseEnd = 0;
    QTest::mouseClick(g->GetCellArea(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_FALSE(g->IsEditing());
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("q"));
    EXPECT_EQ(g->GetCurrentColumn(), 1);
    EXPECT_EQ(g->GetCurrentRow(), 2);
}

TEST_F(EditFixture, TabInTheLastColumnWrapsToColumnZero)
{
    g->MoveToCell(2, 1);
    g->BeginEdit();
    QTest::keyClick(Active(), Qt::Key_Tab);
    EXPECT_TRUE(g->IsEditing());
    EXPECT_EQ(g->GetEditColumn(), 0);
    EXPECT_EQ(g->GetEditRow(), 1);
    QTest::keyClick(Active(), Qt::Key_Backtab);
    EXPECT_EQ(g->GetEditColumn(), 2);
    g->CancelCellEdit();
}

TEST_F(EditFixture, NoEditForCheckBoxesAndReadOnlyCells)
{
    g->SetCellType(1, 1, 2);
    EXPECT_EQ(g->BeginEditAt(1, 1, 0), 1);
    EXPECT_FALSE(g->IsEditing());
    CGridCell ro;
    g->ReadCell(2, 2, &ro);
    ro.SetReadOnly(1);
    g->WriteCell(2, 2, &ro);
    EXPECT_EQ(g->BeginEditAt(2, 2, 0), 1);
    EXPECT_FALSE(g->GetInCellEdit()->isVisible());
}

TEST_F(EditFixture, RefusedEndKeepsTheDialogButtonFromClicking)
{
    auto* ok = new QPushButton(QStringLiteral("OK"), d.dialog.get());
    ok->setGeometry(0, 0, 10, 10);
    ok->show();
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&]() { ++clicks; });
    g->refuseEnd = 1;
    g->BeginEdit();
    QTest::keyClicks(Active(), "z");
    // The edit takes the focus back between press and release, as the event loop runs them.
    QTest::mousePress(ok, Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseRelease(ok, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(g->IsEditing());
    EXPECT_TRUE(g->GetInCellEdit()->hasFocus());
    g->refuseEnd = 0;
    g->CancelCellEdit();
}

TEST_F(EditFixture, HeadingCellsEditInTheirHeading)
{
    ASSERT_EQ(g->BeginEditAt(1, -1, 0), 0);
    EXPECT_EQ(g->GetEditHost(), g->GetColumnHeadingWnd());
    EXPECT_EQ(Active()->parentWidget(), g->GetColumnHeadingWnd());
    QTest::keyClicks(Active(), "Name");
    QTest::keyClick(Active(), Qt::Key_Return); // ends without moving on from a heading
    EXPECT_FALSE(g->IsEditing());
    EXPECT_EQ(TextAt(g, 1, -1), QStringLiteral("Name"));
}

// ---- Rows that move under an open edit ------------------------------------------------------

namespace {

// Sorts by the pressed heading, as the characteristic and trigger grids do.
class SortingGrid : public ProbeGrid {
public:
    int sorts = 0;
    void OnColumnHeadingLButton(int32_t col, int32_t, int down, GridRect*, GridPoint*, int) override
    {
        if (down && col >= 0) {
            ++sorts;
            SortByColumn(col, 0);
        }
    }
};

struct RowMoveCase {
    const char* label;
    std::function<void(CCellGrid*)> move;
    int32_t rowAfter; // where row 2's data is afterwards; -1: gone
};

class GridRowsMoveUnderEdit : public ::testing::TestWithParam<std::tuple<RowMoveCase, bool>> {};

int CellsHolding(CCellGrid* g, const QString& text)
{
    int n = 0;
    for (int32_t r = 0; r < g->GetRowCount(); ++r)
        for (int32_t c = 0; c < g->GetColumnCount(); ++c)
            n += TextAt(g, c, r) == text ? 1 : 0;
    return n;
}

} // namespace

// An edit open in row 2 ("zz" typed) when the rows move: the edit ends
// before they do. Its text goes into row 2's own data (found wherever that
// row went), or, when the owner refuses it, into no cell at all.
TEST_P(GridRowsMoveUnderEdit, TheEditEndsInItsOwnRowOrNowhere)
{
    const auto& [c, refused] = GetParam();
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 4);
    g->SetCellText(0, 2, QStringLiteral("a")); // sorts first of column 0
    g->MoveToCell(0, 2);
    ASSERT_EQ(g->BeginEdit(), 0);
    QTest::keyClicks(g->GetActiveEdit(), "zz");
    g->refuseEnd = refused ? 1 : 0;
    g->Clear();
    c.move(g);
    EXPECT_FALSE(g->IsEditing()) << c.label;
    EXPECT_FALSE(g->GetInCellEdit()->isVisible()) << c.label;
    // The owner was asked once; nothing more is offered after a refusal.
    EXPECT_EQ(std::count(g->log.begin(), g->log.end(), std::string("End zz")), 1) << c.label;
    if (refused || c.rowAfter < 0) {
        EXPECT_EQ(CellsHolding(g, QStringLiteral("zz")), 0) << c.label;
    } else {
        EXPECT_EQ(CellsHolding(g, QStringLiteral("zz")), 1) << c.label;
        EXPECT_EQ(TextAt(g, 0, c.rowAfter), QStringLiteral("zz")) << c.label;
        EXPECT_EQ(TextAt(g, 1, c.rowAfter), QStringLiteral("1,2")) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, GridRowsMoveUnderEdit,
    ::testing::Combine(::testing::Values(RowMoveCase{"sort by column 1 downwards",
                                                     [](CCellGrid* g) { g->SortByColumn(1, 2); }, 1},
                                         RowMoveCase{"row 0 deleted", [](CCellGrid* g) { g->DeleteRow(0); }, 1},
                                         RowMoveCase{"row 0 inserted", [](CCellGrid* g) { g->InsertRow(0); }, 3},
                                         RowMoveCase{"rows cut to 2", [](CCellGrid* g) { g->SetRowCount(2); }, -1}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::to_string(info.index / 2) + (std::get<1>(info.param) ? "_Refused" : "_Taken");
    });

// Rows after the edit's may move freely: the edit stays open where it is.
TEST(GridRowsMoveBelowEdit, RowsAfterTheEditLeaveItOpen)
{
    GridDialog<> d;
    ProbeGrid* g = d.grid;
    FillTable(g, 3, 5);
    g->MoveToCell(0, 1);
    ASSERT_EQ(g->BeginEdit(), 0);
    QTest::keyClicks(g->GetActiveEdit(), "zz");
    g->DeleteRow(3);
    g->InsertRow(4);
    g->SetRowCount(3);
    EXPECT_TRUE(g->IsEditing());
    EXPECT_EQ(g->GetEditRow(), 1);
    g->CancelCellEdit();
}

// A press on a heading that sorts: an edit whose text the owner refuses
// (said on the press, as the focus leaves the edit) keeps the press from
// sorting, so no other row comes under the edit.
TEST(GridHeadingPressUnderEdit, ARefusedEditKeepsTheHeadingPressFromSorting)
{
    GridDialog<SortingGrid> d;
    SortingGrid* g = d.grid;
    FillTable(g, 3, 4);
    g->SetCellText(0, 0, QStringLiteral("z"));
    g->GetCellArea()->setFocus();
    ASSERT_EQ(g->BeginEdit(), 0);
    g->GetActiveEdit()->setFocus();
    QTest::keyClicks(g->GetActiveEdit(), "q");
    g->refuseEnd = 1;
    g->Clear();
    GridRect rect;
    g->GetColumnHeadingWnd()->GetHeadingCellRect(0, -1, &rect);
    const QPoint at((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    QTest::mouseClick(g->GetColumnHeadingWnd(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    QTest::mouseDClick(g->GetColumnHeadingWnd(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(g->sorts, 0);
    EXPECT_TRUE(g->IsEditing());
    EXPECT_EQ(g->GetEditRow(), 0);
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("z"));
    // Each press said the refusal at most once (a press that finds the focus
    // still away from the edit ends nothing).
    const auto said = std::count(g->log.begin(), g->log.end(), std::string("End q"));
    EXPECT_GE(said, 2);
    EXPECT_LE(said, 3);
    // Taken, the press sorts; the text went into its own row first.
    g->refuseEnd = 0;
    QTest::mouseClick(g->GetColumnHeadingWnd(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(g->IsEditing());
    EXPECT_EQ(g->sorts, 1);
    EXPECT_EQ(TextAt(g, 0, 3), QStringLiteral("q"));
    EXPECT_EQ(TextAt(g, 1, 3), QStringLiteral("1,0"));
}

// Program grids keep a masked edit of their own and hand it out for masked cells.
class OwnEditGrid : public ProbeGrid {
public:
    CGridMaskedEdit* own = nullptr;
    void OnInitGrid() override
    {
        own = new CGridMaskedEdit(this);
        own->setProperty("controlId", 125);
        own->setGeometry(0, 0, 0, 0);
        own->show();
    }
    int OnBeginCellEdit(int32_t, int32_t, QWidget** edit) override
    {
        if (GetEditCell()->IsPropertySet(GCP_MASK))
            *edit = own;
        return 1;
    }
};

TEST(GridOwnEdit, AnOwnersMaskedEditEditsMaskedCells)
{
    GridDialog<OwnEditGrid> d;
    OwnEditGrid* g = d.grid;
    FillTable(g, 2, 2);
    EXPECT_EQ(g->own->focusPolicy(), Qt::ClickFocus); // no Tab stop while idle
    CGridCell def;
    def.SetMask(QStringLiteral("99.99"));
    g->SetColumnDefaults(1, &def);
    g->MoveToCell(1, 0);
    ASSERT_EQ(g->BeginEdit(), 0);
    ASSERT_EQ(g->GetActiveEdit(), g->own);
    QTest::keyClicks(g->own, "123");
    QTest::keyClick(g->own, Qt::Key_Return);
    EXPECT_EQ(TextAt(g, 1, 0), QStringLiteral("12.3"));
    EXPECT_EQ(g->GetEditRow(), 1); // moved on, in the owner's edit again
    EXPECT_EQ(g->GetActiveEdit(), g->own);
    QTest::keyClick(g->own, Qt::Key_Escape);
    EXPECT_FALSE(g->IsEditing());
    EXPECT_FALSE(g->own->isVisible());
}

// ---- Tab and Escape with no edit open -----------------------------------------------------

namespace {

// A dialog with the grid before two buttons, as the module dialogs have it:
// a drop-down column, a hidden column and plain ones.
struct DialogKeysFixture : ::testing::Test {
    QDialog dialog;
    ProbeGrid* g = new ProbeGrid;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    void SetUp() override
    {
        dialog.resize(420, 260);
        auto* placeholder = new QFrame(&dialog);
        placeholder->setProperty("controlId", 1000);
        placeholder->setGeometry(10, 10, 400, 200);
        g->AttachToDialogItem(&dialog, 1000);
        first = new QPushButton(QStringLiteral("Einstellungen"), &dialog);
        first->setGeometry(10, 220, 100, 25);
        second = new QPushButton(QStringLiteral("Abbrechen"), &dialog);
        second->setGeometry(120, 220, 100, 25);
        QObject::connect(second, &QPushButton::clicked, &dialog, &QDialog::reject);
        FillTable(g, 4, 2);
        CGridCell list;
        list.SetCellType(1);
        list.SetLabel(QStringLiteral("A\nB"));
        g->SetColumnDefaults(1, &list);
        g->SetColumnWidth(2, 0);
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
        dialog.activateWindow();
        (void)QTest::qWaitForWindowActive(&dialog);
        g->GetCellArea()->setFocus();
        g->MoveToCell(0, 0);
    }
    struct Cell {
        int32_t col, row;
        bool operator==(const Cell&) const = default;
    };
    Cell Current() const { return {g->GetCurrentColumn(), g->GetCurrentRow()}; }
};

} // namespace

// Tab goes from cell to cell past the drop-down column, skips the hidden one,
// opens no edit, and from the last cell on to the buttons; Shift+Tab back;
// Ctrl+Tab leaves at once.
TEST_F(DialogKeysFixture, TabWalksTheCellsAndThenReachesTheButtons)
{
    const std::vector<Cell> walk = {{1, 0}, {3, 0}, {0, 1}, {1, 1}, {3, 1}};
    for (const Cell& expected : walk) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(Current(), expected) << expected.col << "," << expected.row;
        EXPECT_FALSE(g->IsEditing());
        EXPECT_EQ(QApplication::focusWidget(), g->GetCellArea());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), g->GetCellArea());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Current(), (Cell{1, 1}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

// Escape with no edit open closes the dialog as beside any control; with an
// edit open it ends the edit and the dialog stays.
TEST_F(DialogKeysFixture, EscapeCancelsAnOpenEditElseTheDialog)
{
    QTest::keyClick(g->GetCellArea(), Qt::Key_X);
    ASSERT_TRUE(g->IsEditing());
    QTest::keyClick(g->GetActiveEdit(), Qt::Key_Escape);
    EXPECT_FALSE(g->IsEditing());
    EXPECT_EQ(TextAt(g, 0, 0), QStringLiteral("0,0"));
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(g->GetCellArea(), Qt::Key_Escape);
    EXPECT_FALSE(g->IsEditing());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// ---- Keys the window binds ----------------------------------------------------------------

namespace {

struct WindowKeyCase {
    const char* label;
    int32_t col; // 0: the in-cell edit, 3: the masked edit
    QKeyCombination key;
    bool windowRuns;
};

// The dialog's window binds keys to commands, as the main window's menus do.
class GridWindowKeysTest : public DialogKeysFixture, public ::testing::WithParamInterface<WindowKeyCase> {
protected:
    void SetUp() override
    {
        DialogKeysFixture::SetUp();
        for (const QKeyCombination key :
             {QKeyCombination(Qt::CTRL | Qt::Key_U), QKeyCombination(Qt::CTRL | Qt::Key_Home),
              QKeyCombination(Qt::CTRL | Qt::Key_C)}) {
            auto* shortcut = new QShortcut(QKeySequence(key), &dialog);
            QObject::connect(shortcut, &QShortcut::activated, &dialog, [this, key] { ++runs[key.toCombined()]; });
        }
        CGridCell masked;
        masked.SetMask(QStringLiteral("CCCC"));
        g->SetColumnDefaults(3, &masked);
    }
    std::map<int, int> runs; // by key combination
};

} // namespace

// A key the window binds reaches the window past an open edit: "Strg+U"
// (which a line edit under X11 takes as "delete to the line's start") and
// "Strg+Pos1" (with which every edit moves its caret) run the window's
// command and leave the typed text as it is. Copy stays the edit's.
TEST_P(GridWindowKeysTest, WindowKeyRunsTheWindowsCommandAndKeepsTheText)
{
    const WindowKeyCase& c = GetParam();
    g->MoveToCell(c.col, 0);
    ASSERT_EQ(g->BeginEdit(), 0) << c.label;
    QWidget* edit = g->GetActiveEdit();
    ASSERT_EQ(edit, c.col == 3 ? static_cast<QWidget*>(g->GetMaskedEdit()) : g->GetInCellEdit()) << c.label;
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, c.key.key(), c.key.keyboardModifiers());
    EXPECT_EQ(runs[c.key.toCombined()], c.windowRuns ? 1 : 0) << c.label;
    ASSERT_TRUE(g->IsEditing()) << c.label;
    const QString text = c.col == 3 ? g->GetMaskedEdit()->text() : g->GetInCellEdit()->toPlainText();
    EXPECT_EQ(text, QStringLiteral("ab")) << c.label;
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(TextAt(g, c.col, 0), QStringLiteral("ab")) << c.label;
    g->CancelCellEdit();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GridWindowKeysTest,
    ::testing::Values(WindowKeyCase{"Ctrl+U, in-cell edit", 0, Qt::CTRL | Qt::Key_U, true},
                      WindowKeyCase{"Ctrl+U, masked edit", 3, Qt::CTRL | Qt::Key_U, true},
                      WindowKeyCase{"Ctrl+Home, in-cell edit", 0, Qt::CTRL | Qt::Key_Home, true},
                      WindowKeyCase{"Ctrl+Home, masked edit", 3, Qt::CTRL | Qt::Key_Home, true},
                      WindowKeyCase{"Ctrl+C stays the in-cell edit's", 0, Qt::CTRL | Qt::Key_C, false},
                      WindowKeyCase{"Ctrl+C stays the masked edit's", 3, Qt::CTRL | Qt::Key_C, false}));
