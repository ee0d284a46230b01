// Flow characteristics: the bench file reader, the flow-rate module's
// records in its calibration block, the flow sensor's point codes, and bad
// bench files refused whole.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/FlowCharacteristics.h"
#include "calibration/FlowSavFile.h"

namespace {

// A bench file as the flow bench writes it (CR LF), `records` data records
// of point number, flow (US gal/min) and frequency (Hz).
std::string Sav(const std::vector<std::pair<double, double>>& records, int declared = -1,
                const std::string& trailer = "SERIAL_NO\r\n4711\r\nFLOW_VISC\r\n1.25\r\nDATE\r\n12.03.2026 10:00\r\n")
{
    std::string s = "Flow bench export\r\nData fields:\r\n3\r\nPOINT_NO\r\nFLOW_VOL_RATE [gpm]\r\nFLOW_FREQ [Hz]\r\n"
                    "Calibration data:\r\n";
    // A negative `declared` stands for the true number of records; 0 or more is written as it is,
    // even if it does not match.
    s += std::to_string(declared < 0 ? static_cast<int>(records.size()) : declared) + "\r\n";
    int n = 1;
    for (const auto& [gpm, hz] : records) {
        char line[128];
        std::snprintf(line, sizeof line, "%d\r\n%.6f\r\n%.4f\r\n", n++, gpm, hz);
        s += line;
    }
    return s + trailer;
}

TEST(SavFile, ReadsFieldsRecordsAndTrailer)
{
    SavFile f;
    std::string error;
    ASSERT_TRUE(ParseSavText(Sav({{1.0, 12.34}, {10.0, 123.45}}), f, error)) << error;
    EXPECT_EQ(f.fieldCount, 3);
    // Field positions count from 1, in the order of the header's names.
    EXPECT_EQ(f.flowField, 2);
    EXPECT_EQ(f.frequencyField, 3);
    ASSERT_EQ(f.records.size(), 2u);
    EXPECT_DOUBLE_EQ(f.records[1].gallonsPerMinute, 10.0);
    EXPECT_DOUBLE_EQ(f.records[1].hertz, 123.45);
    EXPECT_EQ(f.serialNumber.value_or(""), "4711");
    EXPECT_EQ(f.viscosity.value_or(""), "1.25");
    EXPECT_EQ(f.date.value_or(""), "12.03.20"); // first 8 characters
}

TEST(SavFile, WithoutCalibrationDataThereAreNoPoints)
{
    SavFile f;
    std::string error;
    // Bare LF, field names without a unit and a trailer right after the names are accepted as
    // well.
    ASSERT_TRUE(ParseSavText("Data fields:\n3\nA\nFLOW_VOL_RATE\nFLOW_FREQ\nSERIAL_NO\n12\n", f, error)) << error;
    EXPECT_TRUE(f.records.empty());
    EXPECT_EQ(f.serialNumber.value_or(""), "12");
}

TEST(SavFile, WithoutFrequencyFieldFrequenciesAreZero)
{
    SavFile f;
    std::string error;
    // Two fields make two values per record: 1, 2.5 and then 2, 5. Taking three values at a time
    // would misread the second flow.
    ASSERT_TRUE(ParseSavText("Data fields:\n2\nA\nFLOW_VOL_RATE\nCalibration data:\n2\n1\n2.5\n2\n5\n", f, error))
        << error;
    ASSERT_EQ(f.records.size(), 2u);
    EXPECT_EQ(f.records[1].hertz, 0.0);
    EXPECT_EQ(f.records[1].gallonsPerMinute, 5.0);
}

// `name` becomes part of the test's name, so gtest needs it unique and free of blanks and
// punctuation; `message` need only occur somewhere in the error.
struct BadCase {
    const char* name;
    std::string text;
    const char* message;
};

class BadSav : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSav, IsRefusedWholeWithTheLine)
{
    SavFile f;
    f.fieldCount = 99; // untouched on failure
    std::string error;
    EXPECT_FALSE(ParseSavText(GetParam().text, f, error));
    EXPECT_EQ(f.fieldCount, 99);
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSav,
    ::testing::Values(BadCase{"MoreDeclaredThanPresent", Sav({{1.0, 10.0}}, 3, ""), "Zeile 12"},
                      BadCase{"ValueNoNumber",
                              "Data fields:\n3\nA\nFLOW_VOL_RATE\nFLOW_FREQ\nCalibration data:\n1\n1\nx1\n2\n",
                              "Zeile 9"},
                      BadCase{"FrequencyTooHigh", Sav({{1.0, 6553.6}}), "Zeile 11"},
                      BadCase{"FieldCountNoNumber", "Data fields:\ndrei\n", "Zeile 2"},
                      BadCase{"RecordCountNegative", "Data fields:\n3\nA\nB\nC\nCalibration data:\n-1\n", "Zeile 7"},
                      BadCase{"ViscosityNoNumber", Sav({{1.0, 1.0}}, -1, "FLOW_VISC\nzäh\n"), "Viskosit"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

// ---- flow-rate module ----

TEST(FlowRateCharacteristic, UnitsOfTheImport)
{
    // One US gallon is 3.7854 litres; divided by 1000 and by 60 seconds that gives 6.309e-5.
    EXPECT_NEAR(GallonsPerMinuteToCubicMetresPerSecond(1.0), 6.309e-5, 1e-8);
    EXPECT_EQ(FrequencyCode(12.34), 123);
    EXPECT_NEAR(FrequencyFromCode(123), 12.3, 1e-9);
}

TEST(FlowRateCharacteristic, ImportedCharacteristicThreeSurvivesTheBlock)
{
    SavFile f;
    std::string error;
    ASSERT_TRUE(ParseSavText(Sav({{1.0, 12.34}, {5.5, 70.0}, {10.0, 123.45}}), f, error)) << error;
    FlowCharacteristicSet set;
    ASSERT_TRUE(SavToFlowCharacteristic(f, "40", set[2], error)) << error;
    set[2].info = "Oel";
    // The block starts out full of 0xAA, so a text or count the writer left alone would read back
    // as rubbish.
    const std::vector<uint8_t> block = CharacteristicsToBlock(set, std::vector<uint8_t>(flowblock::kBlockSize, 0xAA));
    FlowCharacteristicSet back;
    BlockToCharacteristics(block, back);
    EXPECT_EQ(back[2].serialNumber, "4711");
    EXPECT_EQ(back[2].info, "Oel");
    EXPECT_EQ(back[2].calibrationDate, "12.03.20");
    EXPECT_EQ(back[2].maximum, "40");
    EXPECT_NEAR(back[2].viscosity, 1.25f, 1e-6);
    ASSERT_EQ(back[2].pointCount, 3);
    // The comparison is with the imported set, not the bench values, and exact: the block must
    // keep each flow and frequency without further rounding.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[2].points[i].flow, set[2].points[i].flow);
        EXPECT_EQ(back[2].points[i].frequency, set[2].points[i].frequency);
    }
    // An empty characteristic is written too, as a count of 0 over the 0xAA.
    EXPECT_EQ(back[0].pointCount, 0);
}

TEST(FlowRateCharacteristic, MoreThanThirtyTwoPointsAreRefused)
{
    std::vector<std::pair<double, double>> records(33, {1.0, 1.0});
    SavFile f;
    std::string error;
    // The reader itself takes 33 records; the limit of 32 belongs to the conversion, which must
    // leave the old characteristic as it was.
    ASSERT_TRUE(ParseSavText(Sav(records), f, error)) << error;
    FlowCharacteristic c;
    c.serialNumber = "alt";
    EXPECT_FALSE(SavToFlowCharacteristic(f, "1", c, error));
    EXPECT_EQ(c.serialNumber, "alt");
    EXPECT_NE(error.find("32"), std::string::npos);
}

// ---- flow sensor ----

TEST(FlowSensorCharacteristic, PointCodes)
{
    // The code is the share of full scale in 65535 steps, cut and not rounded: 37.854 l/min of 100
    // gives 24807.7, hence 24807.
    EXPECT_EQ(FlowCode(10.0 * kLitresPerUsGallon, 100), 24807);
    EXPECT_NEAR(FlowFromCode(24807, 100), 37.853, 0.0005);
    // Tenths of a hertz are cut as well: 1234.5 becomes 1234.
    EXPECT_EQ(FrequencyCode(123.45), 1234);
    EXPECT_NEAR(FrequencyFromCode(1234), 123.4, 1e-9);
    EXPECT_EQ(PackSensorPoint(24807, 1234), (1234u << 16) | 24807u);
}

TEST(FlowSensorCharacteristic, RowsAreSortedAndExtendedToTheMaximum)
{
    SavFile f;
    std::string error, note;
    ASSERT_TRUE(ParseSavText(Sav({{10.0, 100.0}, {5.0, 50.0}}), f, error)) << error;
    std::vector<std::pair<double, double>> rows;
    ASSERT_TRUE(SavToSensorRows(f, 100, rows, error, note)) << error;
    EXPECT_TRUE(note.empty());
    // The two bench rows gain a zero row in front and a row at the maximum behind.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::pair<double, double>{0.0, 0.0}));
    EXPECT_LT(rows[1].first, rows[2].first);
    EXPECT_EQ(rows[3].first, 100.0);
    // The added frequency lies on the line from zero through the highest bench row: 100 Hz at
    // 37.854 l/min gives about 264.2 Hz at 100 l/min.
    EXPECT_NEAR(rows[3].second, 100.0 * 100.0 / rows[2].first, 1e-9);
}

TEST(FlowSensorCharacteristic, BadImportsAreRefused)
{
    std::string error, note;
    std::vector<std::pair<double, double>> rows = {{1.0, 1.0}};
    SavFile f;
    ASSERT_TRUE(ParseSavText(Sav({{30.0, 100.0}}), f, error));
    EXPECT_FALSE(SavToSensorRows(f, 100, rows, error, note)); // 113.6 l/min above 100
    EXPECT_NE(error.find("Zeile"), std::string::npos);
    // The file still holds the flow above 100, yet the error is about the maximum: that is checked
    // first.
    EXPECT_FALSE(SavToSensorRows(f, 0, rows, error, note));
    EXPECT_EQ(error, "FlowMax must be >0");
    // 31 rows and the two added make 33.
    ASSERT_TRUE(ParseSavText(Sav(std::vector<std::pair<double, double>>(31, {1.0, 1.0})), f, error));
    EXPECT_FALSE(SavToSensorRows(f, 100, rows, error, note));
    ASSERT_TRUE(ParseSavText(Sav(std::vector<std::pair<double, double>>(30, {1.0, 1.0})), f, error));
    EXPECT_TRUE(SavToSensorRows(f, 100, rows, error, note));
    // Exactly 32 rows still pass. Equal flows are not merged, and the rows replace what the vector
    // held before.
    EXPECT_EQ(rows.size(), 32u);
}

TEST(FlowSensorCharacteristic, NothingToExtrapolateFromGivesANote)
{
    std::string error, note;
    std::vector<std::pair<double, double>> rows;
    SavFile f;
    ASSERT_TRUE(ParseSavText(Sav({}), f, error));
    ASSERT_TRUE(SavToSensorRows(f, 100, rows, error, note));
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(note.empty());
    ASSERT_TRUE(ParseSavText(Sav({{0.0, 0.0}}), f, error));
    ASSERT_TRUE(SavToSensorRows(f, 100, rows, error, note));
    // A single point at zero flow gives no slope to extend, so no row is added at the maximum, and
    // the zero row is not doubled.
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_FALSE(note.empty());
}

} // namespace
