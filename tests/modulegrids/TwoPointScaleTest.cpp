/*
 * The tests check a dialog that works out a channel's scale and offset from two pairs of
 * electrical and physical values. The fixture builds a module with eight equal channels, and each
 * dialog works on that module through a plain pointer, without a grid. Tests type into the line
 * edits, click buttons or turn the spin, then read the record and the message boxes. One test also
 * sends encoded frames through the decoder, so that live values travel from the bus side through
 * the record into the dialog.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <string>

#include "bus/CcpMaster.h"
#include "bus/LiveValues.h"
#include "grid/CellGrid.h"
#include "model/Module.h"
#include "modulegrids/ModuleGridTestSupport.h"
#include "modulegrids/TransferTestSupport.h"
#include "modulegrids/TwoPointScaleDlg.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/qt/QtText.h"

namespace {

using transfertest::MakeModule;

// Gives null when the item is missing or is no line edit. Callers use the result unchecked, so the
// id has to belong to a QLineEdit.
QLineEdit* Edit(QWidget& dialog, int id)
{
    return qobject_cast<QLineEdit*>(FindDialogItem(&dialog, id));
}

void Click(QWidget& dialog, int id)
{
    auto* button = qobject_cast<QPushButton*>(FindDialogItem(&dialog, id));
    // A failed assertion leaves this helper but not the calling test, which goes on without the
    // click.
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

class TwoPointScale : public ModuleGridFixture {
protected:
    // The base class is set up first; the module is then created anew for each test, so changes do
    // not carry over.
    void SetUp() override
    {
        ModuleGridFixture::SetUp();
        module = MakeModule("Quvena8");
        for (int n = 0; n < 8; ++n) {
            CModuleChannel& ch = module->ChannelTable().Channel(n);
            ch.SetName("K" + std::to_string(n));
            // Code 17 is the range of 5 V to either side, from which the dialog takes its first
            // electrical points.
            ch.SetRangeCode(17);
            ch.SetScale(2.0);
            ch.SetOffset(1.0);
            ch.SetUnit("bar");
        }
    }
    // Being a member of the fixture, the module outlives the local dialogs that point to it.
    std::unique_ptr<CModule> module;
};

// The points are the ends of the range put through the scaling: -5 * 2 + 1 = -9 and 5 * 2 + 1 =
// 11.
TEST_F(TwoPointScale, OpensWithThePointsOfTheChannelsScaling)
{
    CTwoPointScaleDlg dlg(module.get(), 2, 0);
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_1)->text(), QStringLiteral("-5"));
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_2)->text(), QStringLiteral("5"));
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_PHYS_1)->text(), QStringLiteral("-9"));
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_PHYS_2)->text(), QStringLiteral("11"));
    // The caption counts channels from one, while the name is that of index 2.
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_CAPTION)->text(), QStringLiteral("Kanal 3: K2"));
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_PHYS_UNIT)->text(), QStringLiteral("bar"));
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_LIVE_ELEC)->text(), QStringLiteral("0"));
    // Spin positions run against the channel numbers: 8 - 2 - 1 = 5.
    EXPECT_EQ(dlg.GetSpinPosition(), 5);
}

// The half range is given in the unit beside it, so 100 with "mV" means 100 millivolts. A half
// range of 0 goes with the neutral text "Einheit" and stands for a code without a preset.
struct Preset {
    int mode;
    uint8_t range;
    double half;
    const char* unit;
};

class Presets : public TwoPointScale, public ::testing::WithParamInterface<Preset> {};

TEST_P(Presets, HalfRangeAndUnitOfTheRangeCode)
{
    const Preset& p = GetParam();
    module->ChannelTable().Channel(0).SetRangeCode(p.range);
    CTwoPointScaleDlg dlg(module.get(), 0, p.mode);
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_1)->text(), platform::ToQString(platform::FormatDouble15(-p.half)));
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_2)->text(), platform::ToQString(platform::FormatDouble15(p.half)));
    // The electrical unit is a label, so the line edit helper would return null for it.
    auto* unit = qobject_cast<QLabel*>(FindDialogItem(&dlg, CTwoPointScaleDlg::IDC_ELEC_UNIT));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->text(), QString::fromLatin1(p.unit));
}

// The mode takes part in the choice: code 17 gives 5 V in mode 0 but no preset in mode 5, and code
// 200 is tried in mode 8.
INSTANTIATE_TEST_SUITE_P(Ranges, Presets,
                         ::testing::Values(Preset{0, 13, 25, "mV"}, Preset{0, 14, 100, "mV"}, Preset{0, 15, 500, "mV"},
                                           Preset{0, 16, 1000, "mV"}, Preset{0, 17, 5, "V"}, Preset{0, 18, 10, "V"},
                                           Preset{0, 19, 20, "V"}, Preset{0, 20, 60, "V"}, Preset{0, 3, 0, "Einheit"},
                                           Preset{8, 200, 200, "mV"}, Preset{5, 17, 0, "Einheit"}));

// The scale is (30 - 10) / (3 - 1) = 10 and the offset 10 - 10 * 1 = 0.
TEST_F(TwoPointScale, TwoPointsGiveScaleAndOffset)
{
    CTwoPointScaleDlg dlg(module.get(), 1, 0);
    Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_1)->setText(QStringLiteral("1"));
    Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_2)->setText(QStringLiteral("3"));
    Edit(dlg, CTwoPointScaleDlg::IDC_PHYS_1)->setText(QStringLiteral("10"));
    Edit(dlg, CTwoPointScaleDlg::IDC_PHYS_2)->setText(QStringLiteral("30"));
    Edit(dlg, CTwoPointScaleDlg::IDC_PHYS_UNIT)->setText(QStringLiteral("mm"));
    Click(dlg, CTwoPointScaleDlg::IDC_APPLY);
    const CModuleChannel& ch = module->ChannelTable().Channel(1);
    EXPECT_DOUBLE_EQ(ch.GetScale(), 10.0);
    EXPECT_DOUBLE_EQ(ch.GetOffset(), 0.0);
    EXPECT_EQ(ch.GetUnit(), "mm");
    EXPECT_TRUE(BoxTexts().empty());
    // Other channels keep theirs.
    EXPECT_DOUBLE_EQ(module->ChannelTable().Channel(0).GetScale(), 2.0);
}

// Equal electrical points would make the divisor 2 - 2 = 0, so the dialog reports it, stays open
// and leaves the record alone.
TEST_F(TwoPointScale, EqualElectricalPointsAreRefused)
{
    CTwoPointScaleDlg dlg(module.get(), 1, 0);
    // A dialog that was never shown is not visible either, so without this call the check below
    // could not succeed.
    dlg.show();
    Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_1)->setText(QStringLiteral("2"));
    Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_2)->setText(QStringLiteral("2"));
    Click(dlg, 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_DOUBLE_EQ(module->ChannelTable().Channel(1).GetScale(), 2.0);
    EXPECT_DOUBLE_EQ(module->ChannelTable().Channel(1).GetOffset(), 1.0);
}

TEST_F(TwoPointScale, TextThatIsNoNumberIsRefused)
{
    CTwoPointScaleDlg dlg(module.get(), 1, 0);
    // A decimal comma is not accepted as part of a number.
    Edit(dlg, CTwoPointScaleDlg::IDC_PHYS_2)->setText(QStringLiteral("1,5"));
    Click(dlg, CTwoPointScaleDlg::IDC_APPLY);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Geben Sie bitte eine Zahl ein."});
    EXPECT_DOUBLE_EQ(module->ChannelTable().Channel(1).GetScale(), 2.0);
}

// The record keeps 15 bytes of the unit in its own encoding: "µ" is one.
TEST_F(TwoPointScale, UnitIsCutToFifteenBytes)
{
    CTwoPointScaleDlg dlg(module.get(), 0, 0);
    QLineEdit* unit = Edit(dlg, CTwoPointScaleDlg::IDC_PHYS_UNIT);
    // Lifts the limit of the line edit itself, so that the cut is made when the text goes into the
    // record.
    unit->setMaxLength(100);
    unit->setText(QStringLiteral("abcdefghijklmn\u00B5opqrs"));
    Click(dlg, CTwoPointScaleDlg::IDC_APPLY);
    // Fourteen letters and the one-byte sign fill the field. Counted in UTF-8 the sign would need
    // two bytes and not fit.
    EXPECT_EQ(module->ChannelTable().Channel(0).GetUnit(), "abcdefghijklmn\xB5");
}

// The live values come from the decoder, as the receive thread writes them
// into the record: a frame carrying 2.5 V on channel 3 shows both its
// electrical value (the decoder's text with an empty unit) and its physical
// value (scale 2, offset 1), and the electrical one becomes a point.
TEST_F(TwoPointScale, LiveValuesOfADecodedFrameAreShownAndTaken)
{
    platform::FakeClock clock{5000};
    // Declared after the clock it refers to, so it is destroyed first.
    const platform::ScopedClock scoped{clock};
    for (int n = 0; n < 8; ++n) {
        CModuleChannel& ch = module->ChannelTable().Channel(n);
        ch.SetFlags(1);
        // Four channels of 16 bits fill the eight bytes of a frame: channels 0 to 3 share 0x120
        // and 4 to 7 share 0x121. Channel 3 starts at bit 48.
        ch.SetCanId(0x120 + n / 4);
        ch.SetBitOffset(static_cast<uint16_t>(16 * (n % 4)));
    }
    LiveModulePlan plan;
    // Captured after the loop, so that the plan is built from the identifiers and bit offsets just
    // set.
    plan.Capture(*module, 0, {}, false);
    CCcpMaster master;
    ASSERT_TRUE(SetupAveraging(master, 1, module->GetChannelCount(), nullptr));
    // Encodes and decodes with the same plan. The assertions end the lambda, not the test.
    auto decode = [&](double volts) {
        CCanFrame frame{};
        frame.id = 0x120;
        frame.length = 8;
        ASSERT_TRUE(EncodeChannelValue(kLiveAnalog, plan, 3, volts, frame.data));
        ASSERT_EQ(OnChannelFrame(master, kLiveAnalog, &frame, plan), 0);
    };
    {
        // The inner block limits the life of the dialog, because the decoder writes the electrical
        // text only while one is open.
        CTwoPointScaleDlg dlg(module.get(), 3, 0);
        EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_LIVE_ELEC)->text(), QStringLiteral("0"));
        decode(2.5);
        dlg.RefreshLiveValues(); // the dialog's timer
        // The space after the number remains although the unit is empty.
        EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_LIVE_ELEC)->text(), QStringLiteral("2.500 "));
        // 2.5 * 2 + 1 = 6.
        EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_LIVE_PHYS)->text(), QStringLiteral("6.000 bar"));
        decode(-1.25);
        dlg.RefreshLiveValues();
        EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_LIVE_ELEC)->text(), QStringLiteral("-1.250 "));
        EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_LIVE_PHYS)->text(), QStringLiteral("-1.500 bar"));
        Click(dlg, CTwoPointScaleDlg::IDC_TAKE_LIVE_2);
        // The decoded number, not its three decimals.
        const double live = module->ChannelTable().GetLiveValue(3).value2;
        // The value has been through the encoded frame, so it is compared with a tolerance.
        EXPECT_NEAR(live, -1.25, 0.001);
        EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_2)->text(),
                  platform::ToQString(platform::FormatDouble15(live)));
        // Taking the live value for point 2 leaves point 1 as it was.
        EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_ELEC_1)->text(), QStringLiteral("-5"));
    }
    // Closed, nobody reads the electrical text: the decoder leaves it out again.
    decode(1.0);
    EXPECT_EQ(module->ChannelTable().GetLiveValue(3).GetText2(), "");
    EXPECT_EQ(module->ChannelTable().GetLiveValue(3).GetText(), "3.000 bar");
}

// The spin steps to the next scalable channel (types 0 and 2) and wraps.
TEST_F(TwoPointScale, SpinSkipsChannelsThatCannotBeScaled)
{
    // Type 3 cannot be scaled, which leaves channels 0, 3, 4 and 7 to stop at.
    for (int n : {1, 2, 5, 6})
        module->ChannelTable().SetChannelType(n, 3);
    CTwoPointScaleDlg dlg(module.get(), 0, 0);
    struct Step {
        int direction;
        int channel;
    };
    // Up lowers the channel number: from 0 it wraps to 7; down raises it.
    const Step steps[] = {{1, 7}, {1, 4}, {1, 3}, {1, 0}, {-1, 3}, {-1, 4}, {-1, 7}, {-1, 0}};
    for (const Step& s : steps) {
        const int count = 8;
        int pos = dlg.GetSpinPosition() + (s.direction > 0 ? 1 : -1);
        // Wraps the position as the spin would; adding the count first keeps -1 from giving a
        // negative remainder. From channel 0 at position 7, up gives 8, which wraps to 0 and so to
        // channel 7.
        pos = (pos + count) % count;
        dlg.OnSpin(pos, s.direction);
        EXPECT_EQ(dlg.GetChannel(), s.channel);
        // After a skip the position must be set from the channel reached, not from the one
        // proposed.
        EXPECT_EQ(dlg.GetSpinPosition(), count - s.channel - 1);
    }
    EXPECT_EQ(Edit(dlg, CTwoPointScaleDlg::IDC_CAPTION)->text(), QStringLiteral("Kanal 1: K0"));
}

TEST_F(TwoPointScale, SpinStaysWhenNoOtherChannelIsScalable)
{
    // Channel 4 is the sole one with a scalable type, so the search has to end where it began, in
    // both directions.
    for (int n = 0; n < 8; ++n)
        module->ChannelTable().SetChannelType(n, n == 4 ? 2 : 3);
    CTwoPointScaleDlg dlg(module.get(), 4, 0);
    dlg.OnSpin(dlg.GetSpinPosition() + 1, 1);
    EXPECT_EQ(dlg.GetChannel(), 4);
    dlg.OnSpin(dlg.GetSpinPosition() - 1, -1);
    EXPECT_EQ(dlg.GetChannel(), 4);
}

} // namespace
