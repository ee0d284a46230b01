// A plan changes only what its rows name, as an edit of the module's grid
// would, and leaves the module as its dialog would: the ON cell keeps every
// other bit of the flag byte, the universal module measures with one row,
// and counter rows of a second-family analog module keep their frame's bits
// to themselves. A refused plan names row, module and rule, and changes nothing.
#include <gtest/gtest.h>

#include <QFile>

#include "PlanTestSupport.h"
#include "model/ModuleRules.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanRows.h"
#include "platform/Cp1252Literal.h"

namespace {

class PlanModuleRulesTest : public PlanFixture {
protected:
    QByteArray Saved(const char* name)
    {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        EXPECT_TRUE(g_pConfiguration->SaveAs(path));
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A row onto channel `number` of the module that renames it and switches it `on`.
    static PlanRow Row(const CModule& m, int number, const char* on)
    {
        PlanRow row;
        row.cells[kPlanOn] = on;
        row.cells[kPlanName] = "Umbenannt" + std::to_string(number);
        row.cells[kPlanModule] = PlanModuleText(m);
        row.cells[kPlanNumber] = std::to_string(number);
        return row;
    }
    int Apply(const std::vector<PlanRow>& rows, bool hex = true)
    {
        prompts.Clear();
        PlanApplyOptions options;
        options.identifierHex = hex;
        return ApplyPlanRows(rows, options);
    }
    std::string OnlyBox() const
    {
        EXPECT_EQ(BoxTexts().size(), 1u);
        return BoxTexts().empty() ? std::string() : BoxTexts().front();
    }
    // The set-up of tests/data/dbc_live/kinds.vdr in place of the fixture's.
    CModule* LoadKinds()
    {
        appconfig::DestroyConfiguration();
        const QString path = dir.filePath(QStringLiteral("kinds.vdr"));
        EXPECT_TRUE(QFile::copy(TestDataQ("/dbc_live/kinds.vdr"), path));
        appconfig::CreateFromFile(path.toStdString());
        const int index = ModuleIndex("Quvena8", 81);
        EXPECT_GE(index, 0);
        prompts.Clear();
        return index >= 0 ? Module(index) : nullptr;
    }
};

struct FlagCase {
    const char* designation;
    int number;       // channel, from 1
    uint8_t before;   // the flag byte the dialog left
    const char* on;   // the plan's ON cell
    uint8_t after;    // the flag byte after the plan
    const char* what; // what the byte holds
};

const FlagCase kFlagCases[] = {
    // Counter: bits 1 and 2 are the "Meßart".
    {"Wembrok8", 1, 0x03, "1", 0x03, "UP/DOWN"},
    {"Wembrok8", 1, 0x03, "0", 0x02, "UP/DOWN"},
    {"Wembrok8", 2, 0x05, "1", 0x05, "PWM"},
    {"Wembrok4", 1, 0x05, "0", 0x04, "PWM"},
    // Analog: bits 1-3 auto-zero, bit 7 averaging, bit 6 the channel type.
    {"Quvena8", 1, 0x85, "1", 0x85, "Init&speichern, Mitteln"},
    {"Quvena8", 1, 0x85, "0", 0x84, "Init&speichern, Mitteln"},
    {"Quvena8", 2, 0x00, "0", 0x00, "off stays off, no auto-zero Init"},
    {"Quvena8", 2, 0x00, "1", 0x01, "off, switched on"},
    {"Quvena8", 3, 0x4B, "0", 0x4A, "second type, Manuell"},
    // Strain gauge: bits 1-3 auto-zero, 4 half bridge, 5 detuning, 7 averaging.
    {"DMS8", 1, 0x83, "1", 0x83, "Init, Mitteln"},
    {"DMS8", 1, 0xB1, "0", 0xB0, "half bridge, detuning, Mitteln"},
    // The mixed module: analog rows and counter rows.
    {"MixQuv4Wmb4", 1, 0x85, "0", 0x84, "analog Init&speichern, Mitteln"},
    {"MixQuv4Wmb4", 6, 0x03, "1", 0x03, "counter UP/DOWN"},
    // Kinds whose grid shows ON as the whole byte: on is 1, off 0, as the grid writes.
    {"Dobrix8", 1, 0x01, "0", 0x00, "thermocouple on"},
    {"Dobrix8", 1, 0x03, "1", 0x01, "thermocouple shown off"},
    {"PT100_8", 2, 0x00, "1", 0x01, "PT100 off"},
    {"Nastiku16", 1, 0x01, "0", 0x00, "digital input"},
    {"SensorQJ", 1, 0x01, "0", 0x00, "analog sensor"},
    // No ON column: the byte is not the plan's to change; "1" on a measuring channel is no change.
    {"SensorKQ", 1, 0x01, "1", 0x01, "flow sensor"},
};

class PlanFlagByteTest : public PlanModuleRulesTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(PlanFlagByteTest, OnCellKeepsTheOtherBits)
{
    const FlagCase& c = GetParam();
    CModule* m = AddModule(c.designation, 1300);
    CModuleChannel& ch = m->ChannelTable().Channel(c.number - 1);
    ch.SetFlags(c.before);
    ASSERT_EQ(Apply({Row(*m, c.number, c.on)}), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    EXPECT_EQ(ch.GetName(), "Umbenannt" + std::to_string(c.number));
    EXPECT_EQ(int{ch.GetFlags()}, int{c.after}) << c.designation << " " << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlanFlagByteTest, ::testing::ValuesIn(kFlagCases),
                         [](const ::testing::TestParamInfo<FlagCase>& info) {
                             return std::string(info.param.designation) + "_" + std::to_string(info.param.number) +
                                    "_from" + std::to_string(info.param.before) + "_on" + info.param.on;
                         });

// The universal module's column always leaves exactly one row on: a plan
// row switching one on switches the others off, as a click does.
TEST_F(PlanModuleRulesTest, UniversalRowSwitchedOnSwitchesTheOthersOff)
{
    CModule* m = AddModule("Universal7", 100);
    CModuleChannelTable& table = m->ChannelTable();
    for (int n = 0; n < 6; ++n)
        table.Channel(n).SetFlags(n == 0 ? 1 : 0);
    ASSERT_EQ(Apply({Row(*m, 3, "1"), Row(*m, 1, "0")}), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(int{table.Channel(n).GetFlags()}, n == 2 ? 1 : 0) << n;
    // Naming the measuring row again changes nothing.
    ASSERT_EQ(Apply({Row(*m, 3, "1")}), 0);
    EXPECT_EQ(int{table.Channel(2).GetFlags()}, 1);
}

TEST_F(PlanModuleRulesTest, TwoUniversalRowsOnAreRefused)
{
    CModule* m = AddModule("Universal7", 100);
    CModuleChannelTable& table = m->ChannelTable();
    for (int n = 0; n < 6; ++n)
        table.Channel(n).SetFlags(n == 0 ? 1 : 0);
    const QByteArray before = Saved("before.vdr");
    // Rows 1 and 3 of the plan switch channels 1 and 3 on.
    EXPECT_EQ(Apply({Row(*m, 1, "1"), Row(*m, 2, "0"), Row(*m, 3, "1")}), -1);
    EXPECT_EQ(OnlyBox(), "Zeilen 1 und 3 (Modul " + PlanModuleText(*m) +
                             "): Das Universalmodul misst immer mit genau einer Me\xDF"
                             "art (Spalte ON); der Plan schaltet die Kan\xE4le 1 und 3 ein.\n");
    EXPECT_TRUE(Saved("after.vdr") == before);
    EXPECT_EQ(table.Channel(0).GetName(), m->ChannelTable().Channel(0).GetName());
    EXPECT_NE(table.Channel(0).GetName(), "Umbenannt1");
    // The measuring row switched off, none other on: the grid keeps it on.
    EXPECT_EQ(Apply({Row(*m, 1, "0")}), -1);
    EXPECT_EQ(OnlyBox(), "Zeile 1 (Modul " + PlanModuleText(*m) +
                             "): Das Universalmodul misst immer mit genau einer Me\xDF"
                             "art (Spalte ON): Kanal 1 bleibt eingeschaltet, bis der Plan eine andere einschaltet.\n");
    EXPECT_TRUE(Saved("after.vdr") == before);
}

// Counter rows of a second-family analog module: the analog dialog's own
// refusal, naming the plan row and the module; the module stays as it was.
TEST_F(PlanModuleRulesTest, RowsOntoACounterRowsBitsAreRefused)
{
    CModule* m = LoadKinds();
    ASSERT_NE(m, nullptr);
    const std::string module = PlanModuleText(*m);
    struct Case {
        int number;
        int col;
        const char* text;
        std::string refusal;
    };
    const std::string hint = " Bitte einen anderen Identifier oder Bitoffset w\xE4hlen.\n";
    const Case cases[] = {
        // Channel 8 (analog, 601 bit 48) onto bit 16 of counter channel 4 (601, 24 bits from bit 0).
        {8, kPlanBitOffset, "16",
         "Zeile 1 (Modul " + module +
             "): Kanal 4 (Z\xE4hler, 24 Bit ab Bit 0) \xFC"
             "berschneidet sich in der Botschaft 601 mit Kanal 8 (Analog, 16 Bit ab Bit 16)." +
             hint},
        // Channel 8 onto the identifier of counter channel 5 (602, 32 bits from bit 0).
        {8, kPlanIdentifier, "602",
         "Zeile 1 (Modul " + module +
             "): Kanal 5 (Z\xE4hler, 32 Bit ab Bit 0) \xFC"
             "berschneidet sich in der Botschaft 602 mit Kanal 8 (Analog, 16 Bit ab Bit 16)." +
             hint},
        // Counter channel 5 (32 bits) from bit 48: past byte 8.
        {5, kPlanBitOffset, "48",
         "Zeile 1 (Modul " + module +
             "): Kanal 5 (Z\xE4hler, 32 Bit ab Bit 48) passt nicht in die 8 Byte der "
             "Botschaft 602." +
             hint},
    };
    const QByteArray before = Saved("before.vdr");
    for (const Case& c : cases) {
        PlanRow row = Row(*m, c.number, "1");
        row.cells[c.col] = c.text;
        if (c.col == kPlanIdentifier)
            row.cells[kPlanBitOffset] = "16";
        EXPECT_EQ(Apply({row}, false), -1) << c.text;
        EXPECT_EQ(OnlyBox(), c.refusal);
        EXPECT_TRUE(Saved("after.vdr") == before) << c.text;
    }
    // A layout the rows keep clear of is taken.
    PlanRow row = Row(*m, 8, "1");
    row.cells[kPlanBitOffset] = "32";
    row.cells[kPlanIdentifier] = "603";
    EXPECT_EQ(Apply({row}, false), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    EXPECT_EQ(m->ChannelTable().Channel(7).GetBitOffset(), 32);
}

// What the dialog's check sees is what the plan's check sees.
TEST_F(PlanModuleRulesTest, DialogAndPlanShareTheRules)
{
    CModule* m = LoadKinds();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(ModuleRuleBreaches(*m).empty());
    m->ChannelTable().Channel(7).SetBitOffset(16);
    const std::vector<ModuleRuleBreach> breaches = ModuleRuleBreaches(*m);
    ASSERT_EQ(breaches.size(), 1u);
    EXPECT_EQ(breaches[0].channels, (std::vector<int>{3, 7}));
}

} // namespace
