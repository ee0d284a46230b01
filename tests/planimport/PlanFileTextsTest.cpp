// A plan file's own texts reach the apply as the plan wrote them: the reader
// turns only plain numbers of a field's unit into the grid's texts ("10" is
// "10Hz", "12" is "12V"); a text the dialog lists ("1,25V", "Periode",
// "2kHz", "+-25mV/V") is taken where the row's module lists it, and any other
// text is refused naming row, field and that text, never read as another
// value by its leading digits ("2kHz" as 2 Hz, "1,25V" as 1 V, "abc" as off).
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "PlanTestSupport.h"
#include "model/Module.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanImport.h"
#include "planimport/PlanRows.h"

namespace {

// Which module of the set-up a row goes to.
enum class Target {
    FirstQuvena8,  // Quvena8_1234 of the fixture: rates up to 1 kHz
    KindsQuvena8,  // Quvena8_81 of tests/data/dbc_live/kinds.vdr: its analog rows up to 1 kHz too
    SecondQuvena8, // a second-family Quvena8: 2 kHz as well
    Dms8,
    Universal7,
};

struct FileCase {
    const char* label;
    Target target;
    int number;       // channel, from 1
    int col;          // the plan grid column of the field
    const char* text; // the plan's field
    const char* cell; // the preview's cell
    // Taken: true for the channel after the apply. Null: the apply refuses
    // the plan naming row 1, the field and `text`, and changes nothing.
    std::function<bool(const CModuleChannel&)> after;
};

// The field of column `col` in the layout of basic.mpc (from 1).
int FieldOf(int col)
{
    switch (col) {
    case kPlanBitOffset:
        return 4;
    case kPlanRange:
        return 5;
    case kPlanSampleRate:
        return 6;
    case kPlanSensorSupply:
        return 7;
    case kPlanNumber:
        return 11;
    }
    return 0;
}

std::string FieldName(int col)
{
    switch (col) {
    case kPlanBitOffset:
        return "Bitoffset";
    case kPlanRange:
        return "Me\xDF"
               "bereich";
    case kPlanSampleRate:
        return "Abtastrate";
    case kPlanSensorSupply:
        return "Sensorspeisung";
    case kPlanNumber:
        return "KanalNr.";
    }
    return "?";
}

const auto rate = [](uint8_t code) {
    return [code](const CModuleChannel& c) { return c.GetSampleRateCode() == code; };
};
const auto supply = [](uint8_t code) {
    return [code](const CModuleChannel& c) { return c.GetSensorSupply() == code; };
};

const FileCase kFileCases[] = {
    // The strain-gauge module's own supplies, by the grid's text and as a number.
    {"Dms_1_25V", Target::Dms8, 2, kPlanSensorSupply, "1,25V", "1,25V", supply(12)},
    {"Dms_2_5V", Target::Dms8, 2, kPlanSensorSupply, "2,5V", "2,5V", supply(25)},
    {"Dms_2_5", Target::Dms8, 2, kPlanSensorSupply, "2.5", "2,5V", supply(25)},
    {"Dms_5", Target::Dms8, 2, kPlanSensorSupply, "5", "5V", supply(50)},
    {"Dms_7_5V", Target::Dms8, 2, kPlanSensorSupply, "7,5V", "7,5V", nullptr},
    {"Dms_abc", Target::Dms8, 2, kPlanSensorSupply, "abc", "abc", nullptr},
    {"Dms_mVV", Target::Dms8, 2, kPlanRange, "+-3mV/V", "+-3mV/V", nullptr},
    // The universal module's frequency row measures periods; its current row does not.
    {"Universal_Periode", Target::Universal7, 6, kPlanSampleRate, "Periode", "Periode", rate(0x41)},
    {"Universal_periode", Target::Universal7, 6, kPlanSampleRate, "periode", "Periode", rate(0x41)},
    {"Universal_Periode_row1", Target::Universal7, 1, kPlanSampleRate, "Periode", "Periode", nullptr},
    // Its bridge row lists the mV/V ranges: a range text, not a span "type(lower/upper)".
    {"Universal_mVV", Target::Universal7, 5, kPlanRange, "+-25mV/V", "+-25mV/V",
     [](const CModuleChannel& c) { return c.GetRangeCode() == 0x24; }},
    // The second family's eight channels sample up to 2 kHz.
    {"Second_2kHz", Target::SecondQuvena8, 6, kPlanSampleRate, "2kHz", "2kHz", rate(11)},
    {"Second_2khz", Target::SecondQuvena8, 3, kPlanSampleRate, "2khz", "2kHz", rate(11)},
    {"Second_2000", Target::SecondQuvena8, 3, kPlanSampleRate, "2000", "2000Hz", rate(11)},
    {"Second_5kHz", Target::SecondQuvena8, 3, kPlanSampleRate, "5kHz", "5kHz", nullptr},
    // The first family's list ends at 1 kHz: "2kHz" is not 2 Hz there.
    {"First_2kHz", Target::FirstQuvena8, 3, kPlanSampleRate, "2kHz", "2kHz", nullptr},
    {"Kinds_2kHz", Target::KindsQuvena8, 6, kPlanSampleRate, "2kHz", "2kHz", nullptr},
    {"Kinds_5kHz", Target::KindsQuvena8, 3, kPlanSampleRate, "5kHz", "5kHz", nullptr},
    {"First_1kHz", Target::FirstQuvena8, 3, kPlanSampleRate, "1kHz", "1kHz", rate(10)},
    {"First_3kHz", Target::FirstQuvena8, 3, kPlanSampleRate, "3kHz", "3kHz", nullptr},
    {"First_2_5Hz", Target::FirstQuvena8, 3, kPlanSampleRate, "2.5", "2.5", nullptr},
    {"First_rate_abc", Target::FirstQuvena8, 3, kPlanSampleRate, "abc", "abc", nullptr},
    // Plain numbers as the file format has them.
    {"First_10", Target::FirstQuvena8, 3, kPlanSampleRate, "10", "10Hz", rate(4)},
    {"First_10Hz", Target::FirstQuvena8, 3, kPlanSampleRate, "10 Hz", "10Hz", rate(4)},
    {"First_1000", Target::FirstQuvena8, 3, kPlanSampleRate, "1000", "1000Hz", rate(10)},
    {"First_12", Target::FirstQuvena8, 3, kPlanSensorSupply, "12", "12V", supply(120)},
    {"First_0", Target::FirstQuvena8, 3, kPlanSensorSupply, "0", "AUS", supply(0)},
    {"First_aus", Target::FirstQuvena8, 3, kPlanSensorSupply, "aus", "AUS", supply(0)},
    {"First_16_9", Target::FirstQuvena8, 3, kPlanBitOffset, "16.9", "16",
     [](const CModuleChannel& c) { return c.GetBitOffset() == 16; }},
    // A decimal comma or a unit is no plain bit offset or span.
    {"First_16_5", Target::FirstQuvena8, 3, kPlanBitOffset, "16,5", "16,5", nullptr},
    {"First_bits_abc", Target::FirstQuvena8, 3, kPlanBitOffset, "abc", "abc", nullptr},
    {"First_span_mV", Target::FirstQuvena8, 3, kPlanRange, "Quvena8(0/10mV)", "Quvena8(0/10mV)", nullptr},
    // Nor is a channel number: "2,5" is not channel 2.
    {"First_number_2_5", Target::FirstQuvena8, 2, kPlanNumber, "2,5", "2,5", nullptr},
};

class PlanFileTextsTest : public PlanFixture, public ::testing::WithParamInterface<FileCase> {
protected:
    CModule* TargetModule(Target target)
    {
        switch (target) {
        case Target::FirstQuvena8:
            return Module(ModuleIndex("Quvena8", 1234));
        case Target::SecondQuvena8: {
            uint8_t ident[48] = {};
            // One of the analog products of four channels.
            auto m = std::make_unique<CModule>(ident, sizeof ident, 4711, 730418, kProtocolXcp, kTransportCan, nullptr,
                                               nullptr);
            m->SetDesignation("Quvena8");
            m->Header().SetVersion(1300);
            CModule* raw = m.get();
            g_pConfiguration->AddModule(std::move(m), false);
            return raw;
        }
        case Target::KindsQuvena8: {
            // The set-up of tests/data/dbc_live/kinds.vdr in place of the fixture's.
            appconfig::DestroyConfiguration();
            const QString path = dir.filePath(QStringLiteral("kinds.vdr"));
            EXPECT_TRUE(QFile::copy(TestDataQ("/dbc_live/kinds.vdr"), path));
            appconfig::CreateFromFile(path.toStdString());
            const int index = ModuleIndex("Quvena8", 81);
            return index >= 0 ? Module(index) : nullptr;
        }
        case Target::Dms8:
            return AddModule("DMS8", 100);
        case Target::Universal7:
            return AddModule("Universal7", 100);
        }
        return nullptr;
    }
};

TEST_P(PlanFileTextsTest, FieldReachesTheApplyAsThePlanWroteIt)
{
    const FileCase& c = GetParam();
    CModule* m = TargetModule(c.target);
    ASSERT_NE(m, nullptr);
    // The shipped filter file without its defaults: every cell is the plan's.
    const std::string mpc = std::regex_replace(ReadPlanData("basic.mpc"), std::regex("default=[^ ]*"), "");
    std::vector<std::string> fields(15);
    fields[0] = "Kanal_" + std::to_string(c.number);
    fields[10] = std::to_string(c.number);
    fields[static_cast<size_t>(FieldOf(c.col) - 1)] = c.text;
    fields[11] = m->GetDesignation();
    fields[12] = "ein";
    std::string row;
    for (const std::string& f : fields)
        row += (row.empty() ? "" : ";") + f;
    CPlanImport import;
    ASSERT_TRUE(import.Run(Write("p.txt", "Kopf\r\n" + row + "\r\n"), Write("p.mpc", mpc)));
    ASSERT_EQ(import.GetRows().size(), 1u);
    std::vector<PlanRow> rows = import.GetRows();
    EXPECT_EQ(rows[0].cells[static_cast<size_t>(c.col)], c.cell) << "preview";

    // The row's module as the user picks it in column "Typ_SerNr.".
    rows[0].cells[kPlanModule] = PlanModuleText(*m);
    CModuleChannel& ch = m->ChannelTable().Channel(c.number - 1);
    const CModuleChannel before = ch;
    prompts.Clear();
    const int verdict = ApplyPlanRows(rows, {});
    const std::string box = BoxTexts().empty() ? std::string() : BoxTexts().front();
    if (c.after) {
        EXPECT_EQ(verdict, 0) << box;
        EXPECT_TRUE(c.after(ch)) << "rate " << int{ch.GetSampleRateCode()} << ", supply " << int{ch.GetSensorSupply()}
                                 << ", range " << int{ch.GetRangeCode()} << ", bit offset " << ch.GetBitOffset();
        return;
    }
    EXPECT_EQ(verdict, -1);
    // Row, field and the plan's own text.
    EXPECT_EQ(box.rfind("Zeile 1: ", 0), 0u) << box;
    EXPECT_NE(box.find(FieldName(c.col) + " \"" + c.text + "\""), std::string::npos) << box;
    EXPECT_EQ(ch.GetName(), before.GetName());
    EXPECT_EQ(ch.GetSampleRateCode(), before.GetSampleRateCode());
    EXPECT_EQ(ch.GetSensorSupply(), before.GetSensorSupply());
    EXPECT_EQ(ch.GetRangeCode(), before.GetRangeCode());
    EXPECT_EQ(ch.GetBitOffset(), before.GetBitOffset());
}

INSTANTIATE_TEST_SUITE_P(Texts, PlanFileTextsTest, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.label); });

} // namespace
