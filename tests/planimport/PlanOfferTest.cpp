// A plan changes a channel only to what the module's own dialog offers for
// it: a range, sensor supply, offset or scale the dialog would refuse or does
// not show for the kind is refused naming the plan row and the field, and
// nothing of the plan is applied. Thermocouple and PT100 channels keep their
// own offset and scale (their words are degrees over a fixed span).
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <map>

#include "PlanTestSupport.h"
#include "grid/GridTestSupport.h"
#include "model/ChannelOffer.h"
#include "model/GridColumns.h"
#include "model/ModuleKinds.h"
#include "modulegrids/AnalogGrid.h"
#include "modulegrids/CounterGrid.h"
#include "modulegrids/DigitalGrids.h"
#include "modulegrids/DmsGrid.h"
#include "modulegrids/FlowRateGrid.h"
#include "modulegrids/Pt100Grid.h"
#include "modulegrids/SensorGrid.h"
#include "modulegrids/ThermoGrid.h"
#include "modulegrids/UniversalGrid.h"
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
        // As the importer fills a row of a filter without a selection field.
        row.cells[kPlanOn] = "1";
        row.MarkFilterDefault(kPlanOn, true);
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
    // The universal module measures with one row: the plan switches row 1 on, row 3 off.
    rows[3].cells[kPlanOn] = "0";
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
// no range of its own) through the shipped filter, whose supply default the
// PT100 channel does not offer: the row comes in, the default is passed over
// and the channel keeps range, supply, offset and scale.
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
    EXPECT_EQ(rows[0].cells[kPlanSensorSupply], "8V");
    EXPECT_TRUE(rows[0].IsFilterDefault(kPlanSensorSupply));
    rows[0].cells[kPlanModule] = PlanModuleText(pt100);
    prompts.Clear();
    EXPECT_EQ(ApplyPlanRows(rows, {}), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(p.GetRangeCode(), 3);
    EXPECT_EQ(p.GetSensorSupply(), 0);
    EXPECT_DOUBLE_EQ(p.GetOffset(), -50);
    EXPECT_DOUBLE_EQ(p.GetScale(), 0.00762951);
    EXPECT_EQ(p.GetName(), "Vorlauf");
    EXPECT_EQ(p.GetCanId(), 0x20B);
}

// ---- every kind, firmware and field against the grid its dialog shows ----

namespace gridoffer {

// The filter of the shipped plans (basic.mpc: its column order) without
// defaults and range column, so that every cell the test leaves empty stays
// empty and only the field under test reaches the apply.
const char* const kFilter = "<filecfg> StartRow=2 Separator1=; Separator2=| UserId=Olmo1 IdentifierFormat=hex "
                            "</filecfg> <module> <type> pos=12 </type> <serial> pos=14 </serial> <product> "
                            "pos=15 </product> </module> <channel> <selection> pos=13 offstring=aus </selection> "
                            "<name> pos=1 </name> <comment> pos=2 </comment> <identifier> pos=3 </identifier> "
                            "<bitoffset> pos=4 </bitoffset> <samplerate> pos=6 </samplerate> <senspower> pos=7 "
                            "</senspower> <unit> pos=8 </unit> <offset> pos=9 </offset> <scale> pos=10 </scale> "
                            "<number> pos=11 </number> </channel>\n";
const char* const kHeading = "Name;Kommentar;ID;Bit;Bereich;Rate;Speisung;Einheit;Offset;Skala;Kanal;Typ;Aktiv;"
                             "Serie;Produkt\r\n";

// The cells of one shown grid row: the list a drop-down cell offers (empty:
// no list), the text it shows, and whether the column is shown and editable.
struct Shown {
    QString list;
    QString text;
    bool open = false;
    bool column = false; // the grid has such a column
};

struct Columns {
    int rate = -1, supply = -1, unit = -1, offset = -1, scale = -1, bit = -1;
};

struct GridCase {
    const char* designation;
    uint16_t firmware;
    int number; // channel, from 1
};

const GridCase kCases[] = {
    {"Quvena8", 1300, 2},    {"Quvena8", 2000, 2},      {"Quvena8HP", 1300, 2}, {"Quvenap8", 1300, 2},
    {"Quvena16p", 1300, 1},  {"Quvena4HT", 1100, 1},    {"Quvena4HT", 1300, 1}, {"Dobrix8", 60, 1},
    {"Dobrix8", 4100, 3},    {"DobrixBox 32", 4100, 1}, {"PT100_8", 100, 1},    {"Universal7", 100, 1},
    {"Universal7", 100, 2},  {"Universal7", 100, 3},    {"Universal7", 100, 4}, {"Universal7", 100, 5},
    {"Universal7", 100, 6},  {"Wembrok8", 100, 1},      {"Wembrok4HP", 100, 2}, {"Nastiku16", 100, 1},
    {"DMS8", 100, 1},        {"SensorQJ", 100, 1},      {"SensorKQ", 100, 1},   {"Gateway4", 100, 1},
    {"MixQuv4Wmb4", 100, 2}, {"MixQuv4Wmb4", 100, 6},
};

} // namespace gridoffer

class PlanGridOfferTest : public PlanFixture {
protected:
    // Opens the grid the module's dialog shows the channel in and reads its row.
    void ReadGrid(int index, const CModule& m, int channel, std::map<ChannelField, gridoffer::Shown>& shown)
    {
        const std::string d = m.GetDesignation();
        auto read = [&](CCellGrid* g, int row, const gridoffer::Columns& c) {
            const auto cell = [&](int col) {
                gridoffer::Shown s;
                if (col < 0)
                    return s;
                s.column = true;
                CGridCell info;
                g->ReadCellForDisplay(col, row, &info);
                info.GetLabel(&s.list);
                g->GetCellText(col, row, &s.text);
                s.open = g->GetColumnWidth(col) > 0 && (!info.GetReadOnly() || !s.list.isEmpty());
                return s;
            };
            shown[ChannelField::SampleRate] = cell(c.rate);
            shown[ChannelField::SensorSupply] = cell(c.supply);
            shown[ChannelField::Unit] = cell(c.unit);
            shown[ChannelField::Offset] = cell(c.offset);
            shown[ChannelField::Scale] = cell(c.scale);
            shown[ChannelField::BitOffset] = cell(c.bit);
        };
        using A = AnalogGridColumns;
        using K = CounterGridColumns;
        const auto counter = [&](int first) {
            GridDialog<CCounterGrid> h(900, 300, false, index, first);
            read(h.grid, channel - first, {K::kColRate, K::kColSupply, K::kColUnit, K::kColOffset, K::kColScale, -1});
        };
        switch (FirstDialogOf(d)) {
        case ModuleDialog::Analog: {
            GridDialog<CAnalogGrid> h(900, 300, false, index);
            read(h.grid, channel,
                 {A::kColRate, A::kColSupply, A::kColUnit, A::kColOffset, A::kColScaling, A::kColBitOffset});
            break;
        }
        case ModuleDialog::Mixed:
            if (channel < 4) {
                GridDialog<CAnalogGrid> h(900, 300, false, index);
                read(h.grid, channel,
                     {A::kColRate, A::kColSupply, A::kColUnit, A::kColOffset, A::kColScaling, A::kColBitOffset});
            } else {
                counter(4);
            }
            break;
        case ModuleDialog::Counter:
            counter(0);
            break;
        case ModuleDialog::Thermo: {
            GridDialog<CThermoGrid> h(900, 300, false, index);
            read(h.grid, channel, {ThermoGridColumns::kColRate, -1, -1, -1, -1, ThermoGridColumns::kColBitOffset});
            break;
        }
        case ModuleDialog::Pt100: {
            GridDialog<CPt100Grid> h(900, 300, false, index);
            read(h.grid, channel, {Pt100GridColumns::kColRate, -1, -1, -1, -1, Pt100GridColumns::kColBitOffset});
            break;
        }
        case ModuleDialog::Universal: {
            using U = UniversalGridColumns;
            GridDialog<CUniversalGrid> h(900, 300, false, index);
            read(h.grid, channel,
                 {U::kColRate, U::kColSupply, U::kColUnit, U::kColOffset, U::kColScaling, U::kColBitOffset});
            break;
        }
        case ModuleDialog::Digital: {
            GridDialog<CDigitalInGrid> h(900, 300, false, index);
            read(h.grid, channel,
                 {DigitalInGridColumns::kColRate, -1, -1, -1, -1, DigitalInGridColumns::kColBitOffset});
            break;
        }
        case ModuleDialog::Dms: {
            using D = DmsGridColumns;
            GridDialog<CDmsGrid> h(900, 300, false, index);
            read(h.grid, channel,
                 {D::kColRate, D::kColSupply, D::kColUnit, D::kColOffset, D::kColScale, D::kColBitOffset});
            break;
        }
        case ModuleDialog::Sensor: {
            using S = SensorGridColumns;
            GridDialog<CSensorGrid> h(900, 300, false, index);
            read(h.grid, channel, {S::kColRate, -1, S::kColUnit, S::kColOffset, S::kColScaling, -1});
            break;
        }
        case ModuleDialog::SingleSensor:
        case ModuleDialog::FlowRate: {
            GridDialog<CFlowRateGrid> h(900, 300, false, index, KindSensorSubtype(d));
            read(h.grid, channel, {FlowRateGridColumns::kColRate, -1, -1, -1, -1, -1});
            break;
        }
        default: // the gateway: identifiers and masks only
            read(nullptr, 0, {});
            break;
        }
    }
    // The verdict of the apply on one plan row, read through the filter of
    // the shipped layout; `fields` are the plan's cells 4 to 10 (Bit .. Skala).
    int ApplyPlanRow(const CModule& m, int number, const std::string& fields)
    {
        const std::string filter = Write("offer.mpc", gridoffer::kFilter);
        const std::string plan =
            Write("offer.txt", std::string(gridoffer::kHeading) + "Messung;;;" + fields + ";" + std::to_string(number) +
                                   ";" + m.GetDesignation() + ";ein;4711;0\r\n");
        CPlanImport importer;
        EXPECT_TRUE(importer.Run(plan, filter));
        std::vector<PlanRow> rows = importer.GetRows();
        EXPECT_EQ(rows.size(), 1u);
        if (rows.size() != 1)
            return 1;
        rows[0].cells[kPlanModule] = PlanModuleText(m);
        prompts.Clear();
        return ApplyPlanRows(rows, {});
    }
};

TEST_F(PlanGridOfferTest, RatesAndSuppliesAsTheGridOffersThem)
{
    const char* const rates[] = {"1", "2", "5", "10", "20", "50", "100", "200", "500", "1000"};
    const char* const supplies[] = {"0", "5", "8", "10", "12", "15", "20"};
    for (const gridoffer::GridCase& c : gridoffer::kCases) {
        CModule* m = AddModule(c.designation, c.firmware);
        const int index = g_pConfiguration->GetModuleCount() - 1;
        const int channel = c.number - 1;
        CModuleChannel& ch = m->ChannelTable().Channel(channel);
        ch.SetSampleRateCode(1);
        ch.SetBitOffset(0);
        ch.SetFlags(1); // measuring, as the plan's "ein" says
        std::map<ChannelField, gridoffer::Shown> shown;
        ReadGrid(index, *m, channel, shown);
        // Without a column the row shows nothing, and the channel's own value is all it keeps.
        if (!shown[ChannelField::SampleRate].column)
            shown[ChannelField::SampleRate].text = QStringLiteral("1Hz");
        if (!shown[ChannelField::SensorSupply].column)
            shown[ChannelField::SensorSupply].text = QStringLiteral("AUS");
        const std::string what =
            std::string(c.designation) + " fw " + std::to_string(c.firmware) + " channel " + std::to_string(c.number);
        // A text is offered when the row's list holds it, or, without a
        // list, when it is what the row shows (read-only, fixed or hidden).
        const auto offered = [](const gridoffer::Shown& s, const QString& text) {
            if (!s.open || s.list.isEmpty())
                return text == s.text;
            return s.list.split(QLatin1Char('\n')).contains(text);
        };
        for (const char* rate : rates) {
            const std::string text = std::string(rate) == "1000" ? "1kHz" : std::string(rate) + "Hz";
            const bool expected = offered(shown[ChannelField::SampleRate], QString::fromLatin1(text.c_str()));
            const uint8_t before = ch.GetSampleRateCode();
            const int verdict = ApplyPlanRow(*m, c.number, std::string(";;") + rate + ";;;;");
            EXPECT_EQ(verdict == 0, expected)
                << what << " rate " << text << ": " << (BoxTexts().empty() ? "" : BoxTexts()[0]);
            if (verdict != 0) {
                EXPECT_EQ(ch.GetSampleRateCode(), before) << what;
                ASSERT_EQ(BoxTexts().size(), 1u) << what;
                EXPECT_NE(BoxTexts()[0].find("Zeile 1: Abtastrate \"" + std::string(rate) + "Hz\""), std::string::npos)
                    << BoxTexts()[0];
            }
            ch.SetSampleRateCode(before);
        }
        for (const char* supply : supplies) {
            const std::string text = std::string(supply) == "0" ? "AUS" : std::string(supply) + "V";
            const bool expected = offered(shown[ChannelField::SensorSupply], QString::fromLatin1(text.c_str()));
            const uint8_t before = ch.GetSensorSupply();
            const int verdict = ApplyPlanRow(*m, c.number, std::string(";;;") + supply + ";;;");
            EXPECT_EQ(verdict == 0, expected)
                << what << " supply " << text << ": " << (BoxTexts().empty() ? "" : BoxTexts()[0]);
            if (verdict != 0) {
                EXPECT_EQ(ch.GetSensorSupply(), before) << what;
                ASSERT_EQ(BoxTexts().size(), 1u) << what;
                EXPECT_NE(BoxTexts()[0].find("Zeile 1: Sensorspeisung \"" + text + "\""), std::string::npos)
                    << BoxTexts()[0];
            }
            ch.SetSensorSupply(before);
        }
    }
}

// Unit, offset, scale and bit offset: a column the grid shows and lets the
// user edit takes the plan's value; any other keeps the channel's value,
// whether the row is refused or (a field the kind keeps by its own rule) the
// plan's value is passed over.
TEST_F(PlanGridOfferTest, TypedFieldsAsTheGridTakesThem)
{
    for (const gridoffer::GridCase& c : gridoffer::kCases) {
        CModule* m = AddModule(c.designation, c.firmware);
        const int index = g_pConfiguration->GetModuleCount() - 1;
        const int channel = c.number - 1;
        CModuleChannel& ch = m->ChannelTable().Channel(channel);
        ch.SetUnit("0e10_0p100_V");
        ch.SetOffset(-50);
        ch.SetScale(0.5);
        ch.SetBitOffset(0);
        std::map<ChannelField, gridoffer::Shown> shown;
        ReadGrid(index, *m, channel, shown);
        const std::string what = std::string(c.designation) + " channel " + std::to_string(c.number);
        struct Field {
            ChannelField field;
            std::string cells; // Bit .. Skala
            std::function<bool()> changed;
        };
        const std::vector<Field> fields = {
            {ChannelField::Unit, ";;;;bar;;", [&] { return ch.GetUnit() != "0e10_0p100_V"; }},
            {ChannelField::Offset, ";;;;;3;", [&] { return ch.GetOffset() != -50; }},
            {ChannelField::Scale, ";;;;;;2", [&] { return ch.GetScale() != 0.5; }},
            {ChannelField::BitOffset, "16;;;;;;", [&] { return ch.GetBitOffset() != 0; }},
        };
        for (const Field& f : fields) {
            // The universal module's temperature rows keep offset and scale
            // (degrees by a fixed rule), although the grid shows them.
            const bool fixed = BehavesLike(c.designation, ModuleKind::Universal, KindAspect::Capabilities) &&
                               (channel == 2 || channel == 3) &&
                               (f.field == ChannelField::Offset || f.field == ChannelField::Scale);
            const bool open = shown[f.field].open && !fixed;
            const int verdict = ApplyPlanRow(*m, c.number, f.cells);
            EXPECT_EQ(verdict == 0 && f.changed(), open)
                << what << " field " << static_cast<int>(f.field) << ": " << (BoxTexts().empty() ? "" : BoxTexts()[0]);
            if (f.field == ChannelField::Unit && verdict == 0 && open && c.designation == std::string("SensorQJ")) {
                EXPECT_EQ(ch.GetUnit(), "0e10_0p100_bar") << "the sensor keeps its ranges";
            }
            ch.SetUnit("0e10_0p100_V");
            ch.SetOffset(-50);
            ch.SetScale(0.5);
            ch.SetBitOffset(0);
        }
    }
}

// A temperature row's offset and scale, as plans carry them (0 and 1), are
// passed over without a word: the channel keeps its fixed degrees.
TEST_F(PlanGridOfferTest, FixedFieldsArePassedOver)
{
    for (const gridoffer::GridCase& c :
         {gridoffer::GridCase{"Dobrix8", 60, 1}, gridoffer::GridCase{"PT100_8", 100, 1},
          gridoffer::GridCase{"Universal7", 100, 3}, gridoffer::GridCase{"Universal7", 100, 4}}) {
        CModule* m = AddModule(c.designation, c.firmware);
        CModuleChannel& ch = m->ChannelTable().Channel(c.number - 1);
        ch.SetOffset(-50);
        ch.SetScale(0.019073486328125);
        EXPECT_EQ(ApplyPlanRow(*m, c.number, ";;;;;0;1"), 0) << c.designation << " " << BoxTexts().size();
        EXPECT_DOUBLE_EQ(ch.GetOffset(), -50) << c.designation;
        EXPECT_DOUBLE_EQ(ch.GetScale(), 0.019073486328125) << c.designation;
    }
}

// Numbers a float of the DBC file cannot carry, a scale of 0, and a negative
// one where the dialog wants it above zero: refused naming row and field.
TEST_F(PlanGridOfferTest, NumbersTheDbcCannotCarryAreRefused)
{
    struct Number {
        const char* designation;
        std::string cells;
        std::string refusal;
    };
    const Number numbers[] = {
        {"Quvena8", ";;;;;;0", "Zeile 1: Skalierung \"0\": Skalierung muss >0 sein"},
        {"Quvena8", ";;;;;;-2", "Zeile 1: Skalierung \"-2\": Skalierung muss >0 sein"},
        {"Quvena8", ";;;;;;1e-40", "Zeile 1: Skalierung \"1e-40\" kann die DBC-Datei nicht tragen"},
        {"Quvena8", ";;;;;1.1e-38;", "Zeile 1: Offset \"1.1e-38\" kann die DBC-Datei nicht tragen"},
        {"Wembrok8", ";;;;;;-1.1e-38", "Zeile 1: Skalierung \"-1.1e-38\" kann die DBC-Datei nicht tragen"},
        {"Quvena8", ";;;;;1e308;", "Zeile 1: Offset \"1e308\" kann die DBC-Datei nicht tragen"},
        {"Quvena8", ";;;;;;12345678901234567890", "Zeile 1: Skalierung \"12345678901234567890\" hat mehr als 17"},
        {"Quvena8", ";;;;;;1e-60", "Zeile 1: Skalierung \"1e-60\" kann die DBC-Datei nicht tragen"},
        {"Wembrok8", ";;;;;;0", "Zeile 1: Skalierung \"0\": die Skalierung darf nicht 0 sein."},
        {"DMS8", ";;;;;-4e39;", "Zeile 1: Offset \"-4e39\" kann die DBC-Datei nicht tragen"},
    };
    for (const Number& n : numbers) {
        CModule* m = AddModule(n.designation, 1300);
        CModuleChannel& ch = m->ChannelTable().Channel(0);
        ch.SetOffset(1);
        ch.SetScale(2);
        EXPECT_EQ(ApplyPlanRow(*m, 1, n.cells), -1) << n.cells;
        ASSERT_EQ(BoxTexts().size(), 1u) << n.cells;
        EXPECT_EQ(BoxTexts()[0].rfind(n.refusal, 0), 0u) << BoxTexts()[0];
        EXPECT_EQ(ch.GetOffset(), 1);
        EXPECT_EQ(ch.GetScale(), 2);
    }
    // Negative scales stay where the dialog takes them.
    CModule* counter = AddModule("Wembrok8", 100);
    EXPECT_EQ(ApplyPlanRow(*counter, 1, ";;;;;;-2"), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    EXPECT_EQ(counter->ChannelTable().Channel(0).GetScale(), -2);
    // The smallest amount the message names is taken.
    EXPECT_EQ(ApplyPlanRow(*counter, 1, ";;;;;1.2e-38;1.2e-38"), 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    EXPECT_DOUBLE_EQ(counter->ChannelTable().Channel(0).GetOffset(), 1.2e-38);
    EXPECT_DOUBLE_EQ(counter->ChannelTable().Channel(0).GetScale(), 1.2e-38);
}

} // namespace

namespace filterdefault {

// A row of the shipped plan layout through the shipped filter basic.mpc
// (defaults: rate 100, supply 8V, offset 0.5, scale 2); `fields` are the
// plan's cells 4 to 10 (Bit .. Skala).
struct Case {
    const char* designation;
    uint16_t firmware;
    int number; // channel, from 1
    std::string fields;
    // Refused naming row 2, field and text (empty: applied).
    std::string refusal;
    int rate;             // the channel's rate code after (it holds 1 before)
    int supply;           // the channel's supply after (it holds 120 before)
    double offset, scale; // after (the channel holds -50 and 0.5 before)
};

const Case kCases[] = {
    // The filter's defaults: taken where the module offers them, else the channel keeps its own.
    {"PT100_8", 100, 1, ";;;;;;", "", 1, 120, -50, 0.5},
    {"Dobrix8", 60, 1, ";;;;;;", "", 1, 120, -50, 0.5},
    {"Dobrix8", 4100, 1, ";;;;;;", "", 7, 120, -50, 0.5},
    {"Quvenap8", 1300, 2, ";;;;;;", "", 7, 120, 0.5, 2},
    {"Quvena8", 1300, 2, ";;;;;;", "", 7, 80, 0.5, 2},
    // A range text the filter maps brings the supply default with it.
    {"Quvenap8", 1300, 2, ";R5;;;;;", "", 7, 120, 0.5, 2},
    // The plan's own texts the module lacks are refused, whole plan or nothing.
    {"PT100_8", 100, 1, ";;;8;;;", "Sensorspeisung \"8V\"", 1, 120, -50, 0.5},
    {"Dobrix8", 60, 1, ";;100;;;;", "Abtastrate \"100Hz\"", 1, 120, -50, 0.5},
    {"Dobrix8", 4100, 1, ";;;8;;;", "Sensorspeisung \"8V\"", 1, 120, -50, 0.5},
    {"Quvenap8", 1300, 2, ";;;5;;;", "Sensorspeisung \"5V\"", 1, 120, -50, 0.5},
    {"Quvena8", 1300, 2, ";;;15;;;", "Sensorspeisung \"15V\"", 1, 120, -50, 0.5},
    // The plan's own texts the module offers are taken (a row without a
    // supply column offers the supply the channel holds).
    {"Dobrix8", 60, 1, ";;10;;;;", "", 4, 120, -50, 0.5},
    {"PT100_8", 100, 1, ";;;12;;;", "", 1, 120, -50, 0.5},
    {"Quvena8", 1300, 2, ";;2;12;;1;3", "", 2, 120, 1, 3},
};

} // namespace filterdefault

TEST_F(PlanGridOfferTest, ShippedFilterDefaultsTheModuleLacksArePassedOver)
{
    const std::string filter = PlanData("basic.mpc");
    for (const filterdefault::Case& c : filterdefault::kCases) {
        const std::string what = std::string(c.designation) + " fw " + std::to_string(c.firmware) + " " + c.fields;
        CModule* m = AddModule(c.designation, c.firmware);
        const int channel = c.number - 1;
        for (int k : {channel, 2}) {
            CModuleChannel& ch = m->ChannelTable().Channel(k);
            ch.SetSampleRateCode(1);
            ch.SetSensorSupply(120);
            ch.SetOffset(-50);
            ch.SetScale(0.5);
            ch.SetName("Vorher");
        }
        const std::string path = dir.filePath(QStringLiteral("before.vdr")).toStdString();
        ASSERT_TRUE(g_pConfiguration->SaveAs(path));
        // A row the module takes first: a refusal further down leaves it unwritten too.
        const std::string plan =
            Write("defaults.txt", std::string(gridoffer::kHeading) + "Erste;;;;;;;;;;3;" + c.designation +
                                      ";ein;4711;0\r\nMessung;;;" + c.fields + ";" + std::to_string(c.number) + ";" +
                                      c.designation + ";ein;4711;0\r\n");
        CPlanImport importer;
        ASSERT_TRUE(importer.Run(plan, filter));
        std::vector<PlanRow> rows = importer.GetRows();
        ASSERT_EQ(rows.size(), 2u);
        for (PlanRow& row : rows)
            row.cells[kPlanModule] = PlanModuleText(*m);
        prompts.Clear();
        const int verdict = ApplyPlanRows(rows, {});
        const CModuleChannel& ch = m->ChannelTable().Channel(channel);
        if (c.refusal.empty()) {
            EXPECT_EQ(verdict, 0) << what << ": " << (BoxTexts().empty() ? "" : BoxTexts()[0]);
            EXPECT_EQ(ch.GetName(), "Messung") << what;
            EXPECT_EQ(m->ChannelTable().Channel(2).GetName(), "Erste") << what;
        } else {
            EXPECT_EQ(verdict, -1) << what;
            ASSERT_EQ(BoxTexts().size(), 1u) << what;
            EXPECT_EQ(BoxTexts()[0].rfind("Zeile 2: " + c.refusal + " gibt es im Modul " + PlanModuleText(*m), 0), 0u)
                << what << ": " << BoxTexts()[0];
            EXPECT_EQ(ch.GetName(), "Vorher") << what;
            EXPECT_EQ(m->ChannelTable().Channel(2).GetName(), "Vorher") << what;
        }
        EXPECT_EQ(ch.GetSampleRateCode(), c.rate) << what;
        EXPECT_EQ(ch.GetSensorSupply(), c.supply) << what;
        EXPECT_DOUBLE_EQ(ch.GetOffset(), c.offset) << what;
        EXPECT_DOUBLE_EQ(ch.GetScale(), c.scale) << what;
    }
}
