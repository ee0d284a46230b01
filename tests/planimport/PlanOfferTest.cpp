// A plan changes a channel only to what the module's own dialog offers for
// it: a range, sensor supply, offset or scale the dialog would refuse or does
// not show for the kind is refused naming the plan row and the field, and
// nothing of the plan is applied. Thermocouple and PT100 channels keep their
// own offset and scale (their words are degrees over a fixed span).
#include <gtest/gtest.h>

#include <QFile>

#include "PlanTestSupport.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanRows.h"
#include "platform/Cp1252Literal.h"

namespace {

class PlanOfferTest : public PlanFixture {
protected:
    void SetUp() override
    {
        PlanFixture::SetUp();
        for (const char* designation : {"PT100_8", "Dobrix8", "Universal7", "Wembrok8", "Nastiku16", "DMS8", "SensorQJ",
                                        "SensorKQ", "Gateway4", "MixQuv4Wmb4"})
            AddModule(designation, 100);
        prompts.Clear();
    }
    CModule* ModuleNamed(const std::string& designation) const
    {
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i)
            if (Module(i)->GetDesignation() == designation)
                return Module(i);
        return nullptr;
    }
    QByteArray Saved(const char* name)
    {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        EXPECT_TRUE(g_pConfiguration->SaveAs(path));
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A row onto channel `number` of the module, with one cell set.
    static PlanRow Row(const CModule& m, int number, int col, const std::string& text)
    {
        PlanRow row;
        row.cells[kPlanOn] = "1";
        row.cells[kPlanName] = "Messung";
        row.cells[kPlanModule] = PlanModuleText(m);
        row.cells[kPlanNumber] = std::to_string(number);
        row.cells[col] = text;
        return row;
    }
};

struct Refusal {
    const char* designation;
    int number; // channel, from 1
    int col;
    std::string text;
};

const std::string kDeg = "\xB0"
                         "C";

const Refusal kRefusals[] = {
    {"PT100_8", 1, kPlanRange, "+-5V"},
    {"PT100_8", 1, kPlanRange, "-50+1200" + kDeg},
    {"PT100_8", 1, kPlanSensorSupply, "8V"},
    {"Dobrix8", 2, kPlanRange, "-50+450" + kDeg},
    {"Dobrix8", 2, kPlanRange, "+-10V"},
    {"Dobrix8", 2, kPlanSensorSupply, "5V"},
    // The universal module's rows each measure one kind.
    {"Universal7", 1, kPlanRange, "+-20mA"},
    {"Universal7", 3, kPlanRange, "+-5V"},
    {"Universal7", 1, kPlanSensorSupply, "15V"},
    {"Universal7", 3, kPlanSensorSupply, "5V"},
    {"Wembrok8", 1, kPlanRange, "+-10V"},
    {"Nastiku16", 1, kPlanRange, "+-5V"},
    {"Nastiku16", 1, kPlanSensorSupply, "5V"},
    {"Nastiku16", 1, kPlanOffset, "3"},
    {"Nastiku16", 1, kPlanScale, "2"},
    {"DMS8", 1, kPlanRange, "+-3mV/V"},
    {"DMS8", 1, kPlanSensorSupply, "20V"},
    {"SensorQJ", 1, kPlanRange, "+-5V"},
    {"SensorQJ", 1, kPlanSensorSupply, "12V"},
    {"SensorKQ", 1, kPlanRange, "+-10V"},
    // The gateway's offset and scale hold its output identifier and mask.
    {"Gateway4", 1, kPlanOffset, "5"},
    {"Gateway4", 1, kPlanScale, "2"},
    // The mixed module: voltage ranges on its analog rows, none on its counters.
    {"MixQuv4Wmb4", 1, kPlanRange, "+-25mV"},
    {"MixQuv4Wmb4", 6, kPlanRange, "+-5V"},
};

// What the refusal of `text` in column `col` says, after "Zeile 2: ", with
// %m for the module.
std::string RefusalText(int col, const std::string& text)
{
    switch (col) {
    case kPlanRange:
        return "Me\xDF"
               "bereich \"" +
               text + "\" gibt es im Modul %m nicht.";
    case kPlanSensorSupply:
        return "Sensorspeisung \"" + text + "\" gibt es im Modul %m nicht.";
    case kPlanOffset:
        return "Offset \"" + text + "\" kann im Modul %m nicht eingestellt werden.";
    case kPlanScale:
        return "Skalierung \"" + text + "\" kann im Modul %m nicht eingestellt werden.";
    }
    return "(no refusal for column " + std::to_string(col) + ")";
}

TEST_F(PlanOfferTest, WhatTheDialogDoesNotOfferIsRefusedAndNothingChanges)
{
    const QByteArray before = Saved("before.vdr");
    CModule& analog = *Module(first);
    for (const Refusal& c : kRefusals) {
        CModule* m = ModuleNamed(c.designation);
        ASSERT_NE(m, nullptr) << c.designation;
        // A sound row first: the plan is applied whole or not at all.
        const std::vector<PlanRow> rows = {Row(analog, 1, kPlanRange, "+-10V"), Row(*m, c.number, c.col, c.text)};
        prompts.Clear();
        EXPECT_EQ(ApplyPlanRows(rows, {}), -1) << c.designation << " " << c.text;
        std::string message = RefusalText(c.col, c.text);
        message.replace(message.find("%m"), 2, PlanModuleText(*m));
        ASSERT_EQ(BoxTexts().size(), 1u) << c.designation << " " << c.text;
        EXPECT_EQ(BoxTexts()[0], "Zeile 2: " + message + "\n") << c.designation;
        EXPECT_TRUE(Saved("after.vdr") == before) << c.designation << " " << c.text;
    }
}

// What the dialogs offer goes in; thermocouple and PT100 channels keep their
// offset and scale whatever the plan says (plans carry 0 and 1 there); a
// field that only repeats what the channel holds is no change.
TEST_F(PlanOfferTest, WhatTheDialogOffersIsTaken)
{
    CModule& pt100 = *ModuleNamed("PT100_8");
    CModuleChannel& p = pt100.ChannelTable().Channel(0);
    p.SetOffset(-50);
    p.SetScale(0.00762951);
    CModule& thermo = *ModuleNamed("Dobrix8");
    CModuleChannel& t = thermo.ChannelTable().Channel(1);
    t.SetInputMode(1);
    t.SetRangeCode(1);
    t.SetOffset(-50);
    t.SetScale(0.019073486328125);
    CModule& universal = *ModuleNamed("Universal7");
    CModule& digital = *ModuleNamed("Nastiku16");
    const double digitalScale = digital.ChannelTable().Channel(0).GetScale();

    std::vector<PlanRow> rows = {Row(pt100, 1, kPlanRange, "-50+450" + kDeg),
                                 Row(thermo, 2, kPlanRange, "-50+1200" + kDeg), Row(universal, 1, kPlanRange, "+-10V"),
                                 Row(universal, 3, kPlanSensorSupply, "AUS"),
                                 Row(digital, 1, kPlanScale, std::to_string(static_cast<int>(digitalScale)))};
    for (PlanRow* r : {&rows[0], &rows[1]}) {
        r->cells[kPlanOffset] = "0";
        r->cells[kPlanScale] = "1";
    }
    rows[2].cells[kPlanSensorSupply] = "12V";
    ASSERT_EQ(digitalScale, static_cast<int>(digitalScale));
    ASSERT_EQ(ApplyPlanRows(rows, {}), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    EXPECT_EQ(p.GetRangeCode(), 3);
    EXPECT_DOUBLE_EQ(p.GetOffset(), -50);
    EXPECT_DOUBLE_EQ(p.GetScale(), 0.00762951);
    EXPECT_EQ(p.GetName(), "Messung");
    // The thermocouple's range follows its type: the code stays.
    EXPECT_EQ(t.GetRangeCode(), 1);
    EXPECT_DOUBLE_EQ(t.GetOffset(), -50);
    EXPECT_DOUBLE_EQ(t.GetScale(), 0.019073486328125);
    EXPECT_EQ(universal.ChannelTable().Channel(0).GetRangeCode(), 18);
    EXPECT_EQ(universal.ChannelTable().Channel(0).GetSensorSupply(), 120);
    EXPECT_EQ(universal.ChannelTable().Channel(2).GetSensorSupply(), 0);
}

// The plan of the report: a PT100 row as plans carry it (offset 0, scale 1,
// no range of its own, the filter's default supply) is refused naming the
// supply; the empty range is none of the refusals. The channel keeps range,
// supply and offset.
TEST_F(PlanOfferTest, PlanRowOntoAPt100ChannelThroughThePreview)
{
    CModule& pt100 = *ModuleNamed("PT100_8");
    CModuleChannel& p = pt100.ChannelTable().Channel(0);
    p.SetRangeCode(3);
    p.SetOffset(-50);
    p.SetScale(0.00762951);
    const std::string plan =
        Write("pt100.txt", "Name;Kommentar;ID;Bit;Bereich;Rate;Speisung;Einheit;Offset;Skala;Kanal;"
                           "Typ;Aktiv;Serie;Produkt\r\n"
                           "Vorlauf;;20B;0;;10;;degC;0;1;1;PT100_8;ein;1234;0\r\n");
    CPlanImport importer;
    ASSERT_TRUE(importer.Run(plan, PlanData("basic.mpc")));
    std::vector<PlanRow> rows = importer.GetRows();
    ASSERT_EQ(rows.size(), 1u);
    rows[0].cells[kPlanModule] = PlanModuleText(pt100);
    prompts.Clear();
    EXPECT_EQ(ApplyPlanRows(rows, {}), -1);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].find("Me\xDF"
                                 "bereich"),
              std::string::npos)
        << BoxTexts()[0];
    EXPECT_NE(BoxTexts()[0].find("Zeile 1: Sensorspeisung \"8V\" gibt es im Modul " + PlanModuleText(pt100)),
              std::string::npos)
        << BoxTexts()[0];
    EXPECT_EQ(p.GetRangeCode(), 3);
    EXPECT_EQ(p.GetSensorSupply(), 0);
    EXPECT_DOUBLE_EQ(p.GetOffset(), -50);
    EXPECT_NE(p.GetName(), "Vorlauf");
}

} // namespace
