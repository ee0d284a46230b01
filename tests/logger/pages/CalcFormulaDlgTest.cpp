// The calculated-signal dialog: what OK stores, and the inputs it refuses.
#include "logger/qt/CalcFormulaDlg.h"
#include "LoggerPagesSupport.h"

#include <QPlainTextEdit>

using namespace loggertest;

namespace {

// Drives the formula dialog through its own fields and checks what accept() leaves in the working
// settings. The dialog is given the channel list, the tables and the time groups, and writes its
// result into the channel list: with no record index it appends, with one it replaces that record.
// Input it refuses leaves the list as it was and the dialog open, with one message shown.
class CalcFormulaTest : public LoggerDialogTest {
protected:
    // Shown at once, because the refusal test reads isVisible() to tell a dialog that stayed open
    // from one that closed.
    std::unique_ptr<CCalcFormulaDlg> Make(std::optional<std::size_t> record = std::nullopt)
    {
        auto d = std::make_unique<CCalcFormulaDlg>(working.calcChannels, working.calcTables, record, working.timeGroups,
                                                   std::vector<std::string>{"M1.A"});
        d->show();
        return d;
    }
};

TEST_F(CalcFormulaTest, NewRecordFromTheFieldsWithEmptyOperatorTexts)
{
    working.timeGroups.push_back({"G1", 0, 0, "", "", 1.0});
    auto d = Make();
    d->NameEdit()->setText(QStringLiteral("Summe"));
    d->UnitEdit()->setText(QStringLiteral("\u00b0C"));
    d->TimeGroupBox()->setCurrentIndex(0);
    d->RateEdit()->setText(QStringLiteral("2.5"));
    d->MinimumEdit()->setText(QStringLiteral("-3")); // stored although "Alarm Min" is off
    d->MaximumCheck()->click();
    d->MaximumEdit()->setText(QStringLiteral("90"));
    d->SignalBox()->setEditText(QStringLiteral("M1.A"));
    d->OnInsert();
    d->OnInsert(); // twice: nothing between
    d->accept();
    ASSERT_EQ(working.calcChannels.size(), 1u);
    const LogCalcChannel& c = working.calcChannels[0];
    EXPECT_EQ(c.name, "Summe");
    // The literal is split because a hex escape takes every hex digit after it: "\xB0C" would be
    // one escape, not the degree sign followed by C.
    EXPECT_EQ(c.unit, "\xB0"
                      "C");
    EXPECT_EQ(c.timeGroup, "G1");
    EXPECT_DOUBLE_EQ(c.updateRate, 2.5);
    EXPECT_DOUBLE_EQ(c.minimum, -3);
    EXPECT_DOUBLE_EQ(c.maximum, 90);
    // Only the maximum was switched on, so 0x10 is its bit; the minimum of -3 is stored without
    // setting one.
    EXPECT_EQ(c.alarmOn, 0x10);
    EXPECT_EQ(c.formula, "M1.AM1.A");
    EXPECT_EQ(c.operand1, "M1.A");
    EXPECT_TRUE(c.op.empty());
    EXPECT_TRUE(c.operand2.empty());
}

TEST_F(CalcFormulaTest, EditReplacesTheWholeRecord)
{
    LogCalcChannel old;
    old.name = "X";
    old.operand1 = "a";
    old.op = "+";
    old.operand2 = "b";
    // Two equal records: only the index passed to Make can decide which one is replaced, so a
    // lookup by name or content would show up here.
    working.calcChannels = {old, old};
    auto d = Make(1);
    d->accept();
    ASSERT_EQ(working.calcChannels.size(), 2u);
    EXPECT_EQ(working.calcChannels[0], old);
    EXPECT_TRUE(working.calcChannels[1].op.empty());
    EXPECT_TRUE(working.calcChannels[1].operand1.empty()); // the signal box was left empty
    EXPECT_DOUBLE_EQ(working.calcChannels[1].updateRate, 10.0);
}

TEST_F(CalcFormulaTest, RefusedNumbersAndTooLongFormulaStoreNothing)
{
    struct Case {
        const char* rate;
        int formulaLength;
        const char* message;
    };
    // "inf" and "1e999", which is beyond the range of a double, are refused just as letters are.
    // The last case has a valid rate and a formula one character over the limit of 500.
    for (const Case& c :
         {Case{"abc", 1, "Geben Sie bitte eine Zahl ein."}, Case{"inf", 1, "Geben Sie bitte eine Zahl ein."},
          Case{"1e999", 1, "Geben Sie bitte eine Zahl ein."},
          Case{"1", 501, "Geben Sie bitte nicht mehr als 500 Zeichen ein."}}) {
        SCOPED_TRACE(c.rate);
        // Emptied for each case, so that Texts() below holds this case's message alone.
        prompts.Clear();
        auto d = Make();
        d->RateEdit()->setText(QString::fromLatin1(c.rate));
        d->FormulaEdit()->setPlainText(QString(c.formulaLength, QLatin1Char('x')));
        d->accept();
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(working.calcChannels.empty());
        EXPECT_EQ(Texts(), (std::vector<std::string>{c.message}));
    }
}

} // namespace
