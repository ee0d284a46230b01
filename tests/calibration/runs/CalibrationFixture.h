#pragma once
// The calibration bench in fake time with modules under test: simulated
// first-family modules that also answer at a new serial number once it was
// written into their header, a fixed wall clock and time zone for report
// dates, and a temporary report folder with the program's templates.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

#include "calibration/CalibrationCommon.h"
#include "calibration/ReportTemplates.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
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

// Faults of the write that puts a module into calibration mode, after its
// read passed: the module never clears its write flag (it took the default
// image), it refuses every download, or only the first of the next session
// (the write of its own configuration that follows goes through).
struct EntryWriteFault {
    const char* name;
    bool stuckWriteFlag;
    int refusedDownloads; // -1 every one from the read on; 1 the first of the next session
    int restore;          // CModuleHandle::EntryRestoreResult
};
inline const EntryWriteFault kEntryWriteFaults[] = {
    {"StuckWriteFlag", true, 0, -2},
    {"DownloadsRefused", false, -1, -2},
    {"FirstDownloadRefused", false, 1, 1},
};
inline std::string EntryWriteFaultName(const ::testing::TestParamInfo<EntryWriteFault>& info)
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

    // A channel of the module (`ownChannel`, counted from 0) holds values of
    // its own (scale 2.5, offset 0.75, unit "bar"), and the record has read
    // them: the set-up as the user has it before a calibration.
    void GiveChannelOwnValues(sim::SimModuleMemory& memory, int index)
    {
        sim::SimMemory& mem = memory.Module().Memory();
        const uint32_t at = ChannelsOf(memory) + static_cast<uint32_t>(ownChannel) * 76;
        const double offset = 0.75, scale = 2.5;
        mem.Write(at + 44, reinterpret_cast<const uint8_t*>(&offset), 8);
        mem.Write(at + 52, reinterpret_cast<const uint8_t*>(&scale), 8);
        mem.Write(at + 60, reinterpret_cast<const uint8_t*>("bar\0"), 4);
        memory.StoreImageCrcs();
        ASSERT_EQ(bus->ReadModuleConfiguration(index, 0), 1);
        ASSERT_EQ(Record(index).ChannelTable().Channel(ownChannel).GetScale(), 2.5);
        moduleChannelsBefore = mem.Bytes(ChannelsOf(memory), 76 * 8);
    }
    static uint32_t ChannelsOf(sim::SimModuleMemory& memory) { return memory.Module().Config().channelAddress; }

    // The fault strikes once the module has served the read of the next job.
    static void ArmEntryWriteFault(sim::SimModuleMemory& memory, const EntryWriteFault& fault)
    {
        memory.afterNextRead = [fault](sim::SimModuleMemory& memory) {
            if (fault.stuckWriteFlag)
                memory.writeFlag.clearAfterReads = -1;
            if (fault.refusedDownloads < 0)
                memory.RefuseDownloads(fault.refusedDownloads);
            else if (fault.refusedDownloads > 0)
                memory.afterNextConnect = [fault](sim::SimModuleMemory& m) {
                    m.RefuseDownloads(fault.refusedDownloads);
                };
        };
    }

    // After a calibration-mode entry that failed at its write: the record
    // holds the user's values (and a save writes them), it is in sync only
    // when the module took them back, and the module holds them again unless
    // it took the default image and never finished that write (stuck flag).
    void ExpectEntryFaultLeftTheUsersValues(sim::SimModuleMemory& memory, int index, const EntryWriteFault& fault)
    {
        ExpectEntryFaultLeftTheUsersValues(memory, index, fault, fault.stuckWriteFlag);
    }
    void ExpectEntryFaultLeftTheUsersValues(sim::SimModuleMemory& memory, int index, const EntryWriteFault& fault,
                                            bool tookDefaultImage)
    {
        const CModuleChannel& ch = Record(index).ChannelTable().Channel(ownChannel);
        EXPECT_EQ(ch.GetScale(), 2.5);
        EXPECT_EQ(ch.GetOffset(), 0.75);
        EXPECT_EQ(ch.GetUnit(), "bar");
        EXPECT_EQ(Record(index).IsInSync(), fault.restore == 1 ? 1 : 0);
        const std::vector<uint8_t> channels = memory.Module().Memory().Bytes(ChannelsOf(memory), 76 * 8);
        if (tookDefaultImage)
            EXPECT_NE(channels, moduleChannelsBefore);
        else
            EXPECT_EQ(channels, moduleChannelsBefore);
        const std::string path = m_dir + "/nach_fehler.vdr";
        ASSERT_TRUE(config->SaveAs(path));
        const std::string saved = ReadWholeFile(path);
        const std::string n = std::to_string(ownChannel + 1);
        EXPECT_NE(saved.find("SKALIERUNG_" + n + " = 2.5\r\n"), std::string::npos);
        EXPECT_NE(saved.find("OFFSET_" + n + " = 0.75\r\n"), std::string::npos);
        EXPECT_NE(saved.find("EINHEIT_" + n + " = bar\r\n"), std::string::npos);
    }

    // The one message of the failed entry: it names the step and says what
    // became of the module's own configuration.
    void ExpectOneEntryFaultMessage(const EntryWriteFault& fault)
    {
        std::vector<std::string> mode;
        for (const std::string& b : BoxTexts())
            if (b.find("Kalibrierungsmodus versetzt werden. Fehler: -3") != std::string::npos)
                mode.push_back(b);
        ASSERT_EQ(mode.size(), 1u) << ::testing::PrintToString(BoxTexts());
        const bool restored = mode[0].find("wurde wieder hergestellt") != std::string::npos;
        const bool notRestored =
            mode[0].find("Konfiguration kann nicht wieder hergestellt werden. Fehler: -2") != std::string::npos;
        EXPECT_EQ(restored, fault.restore == 1) << mode[0];
        EXPECT_EQ(notRestored, fault.restore != 1) << mode[0];
        EXPECT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
    }

    int ownChannel = 2;
    std::vector<uint8_t> moduleChannelsBefore;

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

    // The bench set up anew for the next run of a test, by the fixture's own
    // TearDown and SetUp, with nothing of the run before left in the journal
    // or the messages (a pair test runs one per designation and compares).
    void SetUpAnew()
    {
        compareCommandLog = false;
        TearDown();
        journal.Clear();
        prompts.Clear();
        SetUp();
        compareCommandLog = false;
    }

    // What a run left, for the pair tests (tests/common/KindPairs.h): the
    // bench's journal, the commands the module under test took, the messages,
    // what the run told its host and the report.
    // `dut` null: a module under test without the module side.
    std::string RunTranscript(const sim::SimModuleMemory* dut, const std::vector<std::string>& hostLog,
                              const std::string& reportPath) const
    {
        std::ostringstream out;
        out << "-- bench\n";
        for (const std::string& line : journal.Lines())
            out << line << "\n";
        out << "-- module under test\n";
        for (const sim::SimCommand& c : dut ? dut->Commands() : std::vector<sim::SimCommand>{})
            out << c.command << " " << c.parameterWord << " " << c.parameter << " " << c.record << c.crcOk << "\n";
        out << "-- messages\n";
        for (const std::string& text : BoxTexts())
            out << text << "\n";
        out << "-- host\n";
        for (const std::string& line : hostLog)
            out << line << "\n";
        out << "-- report\n" << ReadWholeFile(reportPath);
        // Each run has a folder of its own.
        return testutil::Swapped(out.str(), m_dir, "DIR");
    }

    // Every row that names `kind` in `behaves` (tests/common/ExtraKinds.h)
    // against the kind's own, with each suffix: `calibrated` runs the whole
    // calibration on a module of the designation, on a bench set up anew, and
    // gives RunTranscript's text. A difference names the pair and the lines.
    void ExpectNamedKindsCalibrateAsTheirKind(ModuleKind kind, std::initializer_list<const char*> suffixes,
                                              const std::function<std::string(const std::string&)>& calibrated)
    {
        int compared = 0;
        for (const char* suffix : suffixes)
            for (const testutil::DesignationPair& p : testutil::DesignationsNaming(kind, suffix)) {
                const std::string expected = calibrated(p.ours);
                const std::string answered = p.AsOurs(calibrated(p.mine));
                // The run came to its end and wrote its report.
                EXPECT_NE(expected.find("\nBericht: DIR/"), std::string::npos) << p.ours << ":\n" << expected;
                EXPECT_TRUE(answered == expected) << p.mine << " against " << p.ours << ":\n"
                                                  << testutil::Differences(answered, expected);
                ++compared;
            }
        EXPECT_GE(compared, static_cast<int>(suffixes.size())) << "no row of tests/common/ExtraKinds.h names the kind";
    }

    ScopedTimeZone tz{"Europe/Berlin"};
};
