#pragma once
// The calibration bench in fake time with modules under test: simulated
// first-family modules that also answer at a new serial number once it was
// written into their header, a fixed wall clock and time zone for report
// dates, and a temporary report folder with the program's templates.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "calibration/CalibrationCommon.h"
#include "calibration/ReportTemplates.h"
#include "common/TestPaths.h"
#include "instruments/CalibBenchFixture.h"

// Sets TZ for the scope (report dates are local time).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            m_had = true;
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

inline std::time_t LocalTime(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A written report against its golden file in tests/data/reports; a report
// that differs is kept as <actualDir>/<name>.actual for a look.
inline void ExpectReportGolden(const std::string& name, const std::string& reportPath, const std::string& actualDir)
{
    const std::string golden = ReadWholeFile(TestData("/reports/") + name);
    const std::string written = ReadWholeFile(reportPath);
    if (written != golden)
        std::ofstream(actualDir + "/" + name + ".actual", std::ios::binary) << written;
    EXPECT_EQ(written, golden) << name;
}

// Meter answers that must never become a correction: beyond the range (the
// strict meter answers its overflow +9.9E37), 0, a negative value and a value
// 10 % off the reference the step expects.
struct ImplausibleReading {
    const char* name;
    double (*value)(double nominal);
};
inline const ImplausibleReading kImplausibleReadings[] = {
    {"Overflow", [](double) { return 1e9; }},
    {"Zero", [](double) { return 0.0; }},
    {"Negative", [](double nominal) { return -nominal; }},
    {"TenPercentOff", [](double nominal) { return nominal * 1.1; }},
};
inline std::string ImplausibleReadingName(const ::testing::TestParamInfo<ImplausibleReading>& info)
{
    return info.param.name;
}

class CalibrationFixture : public CalibBenchFixture {
protected:
    void SetUp() override
    {
        CalibBenchFixture::SetUp();
        SetReportTemplateFolder(TestData("/../../src/res/reports"));
        SetCalibrationNowHook([] { return LocalTime(2026, 3, 1, 10, 30); });
    }
    void TearDown() override
    {
        SetCalibrationNowHook(nullptr);
        SetReportTemplateFolder("");
        CalibBenchFixture::TearDown();
    }

    // A module under test that follows a new serial number.
    Sim& AddModule(uint16_t station, const std::string& designation, uint16_t version = 100)
    {
        sim::SimCcpConfig c;
        c.station = station;
        c.designation = designation;
        c.version = version;
        c.userName = "Pruefling";
        c.autoClearFlags = false;
        c.followSerialWord = true;
        Sim s;
        s.module = std::make_unique<sim::SimCcpModule>(c);
        s.memory = std::make_unique<sim::SimModuleMemory>(*s.module);
        s.memory->StoreImageCrcs();
        sims.push_back(std::move(s));
        return sims.back();
    }

    // The meter answers `reading` of every function from now on.
    void MeterAnswers(double reading)
    {
        meter.SetValueSource([reading](const std::string&) { return reading; });
    }

    // One message of an implausible reading was shown: it names the channel,
    // the reading (an overflow as such) and the window.
    void ExpectImplausibleReadingMessage(const ImplausibleReading& reading, const std::string& channel)
    {
        std::vector<std::string> found;
        for (const std::string& text : BoxTexts())
            if (text.find("au\xDF"
                          "erhalb des Bereichs") != std::string::npos)
                found.push_back(text);
        ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(BoxTexts());
        EXPECT_NE(found[0].find(channel + ": Messwert "), std::string::npos) << found[0];
        EXPECT_NE(found[0].find(" bis "), std::string::npos) << found[0];
        EXPECT_EQ(found[0].find("\xDC"
                                "berlauf") != std::string::npos,
                  std::string(reading.name) == "Overflow")
            << found[0];
    }

    // The look at the bench before a run found `missing` (part of the text):
    // one message, nothing asked, nothing sent to the module under test.
    void ExpectBenchRefused(const std::string& missing)
    {
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        EXPECT_NE(boxes[0].find("Die Kalibrierung kann nicht beginnen"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(missing), std::string::npos) << boxes[0];
    }

    ScopedTimeZone tz{"Europe/Berlin"};
};
