// Whole adjustment runs of a simulated "Dobrix8L" (type J) with the simulated
// calibration source, in fake time: settling, the fit against the module's
// own error, what reaches the module, the report and the log, and the ways a
// run ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "ThermoAutoAdjustFixture.h"
#include "calibration/runs/ProgressProbe.h"
#include "common/TestPaths.h"
#include "platform/Numbers.h"
#include "platform/TextParts.h"

namespace {

class ThermoAdjustRun : public ThermoAdjustFixture {
protected:
    // Module errors the fit has to find: offset in µV and gain factor per
    // channel.
    void SetErrors()
    {
        for (int ch = 0; ch < 8; ++ch)
            thermo->SetChannelError(ch, 3.0 - ch, 1.0 + 0.0001 * ch);
    }

    std::vector<std::string> BoxesContaining(const std::string& part) const
    {
        std::vector<std::string> found;
        for (const auto& text : BoxTexts())
            if (platform::Contains(text, part))
                found.push_back(text);
        return found;
    }

    // The module's control words have not changed since it was built.
    void ExpectControlUntouched()
    {
        EXPECT_EQ(thermo->ControlDataAdopted(), 0);
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_EQ(thermo->ControlWords(ch), (std::array<int32_t, 2>{-20 + ch, 51020 + 3 * ch})) << ch;
    }
};

TEST_F(ThermoAdjustRun, SettlesEveryPointProgramsTheFitAndWritesTheReport)
{
    AddThermo("Dobrix8L");
    SetErrors();
    host.reportPath = m_dir + "/report.html";
    CThermoAutoAdjust& e = OpenEngine(8);
    EXPECT_EQ(e.Pt100Count(), 4);
    EXPECT_TRUE(e.Controls().lemoSort);
    EXPECT_EQ(e.Controls().serial, "5");
    EXPECT_EQ(e.Controls().canId, "291");
    EXPECT_EQ(e.Controls().r0Read, "10000");
    EXPECT_EQ(e.Controls().alphaRead, "3850");
    EXPECT_EQ(e.Controls().moduleTemperature, "25.12 \xB0"
                                              "C");
    EXPECT_EQ(e.Controls().serHead, "T8");
    ASSERT_EQ(e.PointCount(), 6);

    e.OnStart();
    ASSERT_TRUE(e.Running());
    EXPECT_FALSE(e.Controls().startEnabled);
    RunToEnd();
    EXPECT_FALSE(e.Running());

    // Each point: 100 ms to the set-up, 5000 ms delay, measurements 1000 ms
    // apart, 100 ms between them.
    ASSERT_GE(host.periods.size(), 6u);
    EXPECT_EQ(std::vector<uint32_t>(host.periods.begin(), host.periods.begin() + 6),
              (std::vector<uint32_t>{100, 5000, 1000, 100, 1000, 100}));
    EXPECT_EQ(std::count(host.periods.begin(), host.periods.end(), 5000u), 6);
    const std::vector<std::string> temperatures = {"-20.0", "0.0", "50.0", "100.0", "200.0", "1000.0"};
    for (int p = 0; p < 6; ++p) {
        EXPECT_EQ(e.PointRows()[static_cast<size_t>(p)][0], "2") << p;
        EXPECT_EQ(e.PointRows()[static_cast<size_t>(p)][1], temperatures[static_cast<size_t>(p)]);
        EXPECT_EQ(e.PointRows()[static_cast<size_t>(p)][2], "0");
        EXPECT_EQ(e.PointRows()[static_cast<size_t>(p)][3], "5");
    }
    EXPECT_EQ(source.ThermocoupleType(), 'J');
    EXPECT_DOUBLE_EQ(source.Temperature(), 1000.0);
    EXPECT_TRUE(e.Controls().errors.empty()) << e.Controls().errors.front();

    // The fit finds each channel's own error: reference low = its offset,
    // reference high = 51020 / gain + offset.
    ASSERT_EQ(BoxesContaining("OK - Kalibrierwerte programmieren ?").size(), 1u);
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    for (int ch = 0; ch < 8; ++ch) {
        const auto words = thermo->ControlWords(ch);
        EXPECT_NEAR(words[0], 3.0 - ch, 1.0) << ch;
        EXPECT_NEAR(words[1], 51020.0 / (1.0 + 0.0001 * ch) + 3.0 - ch, 1.0) << ch;
        EXPECT_TRUE(e.Fit(ch).valid);
        EXPECT_LT(e.Fit(ch).quality, 2.0);
    }
    EXPECT_EQ(thermo->ControlR0(), 10000);
    EXPECT_EQ(e.Controls().result, "OK");
    EXPECT_EQ(e.Controls().download, "OK");
    EXPECT_TRUE(e.Controls().startEnabled);
    EXPECT_EQ(e.ChannelHeadings()[3], "G\xFCte Q");
    const auto texts = BoxTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 3], "Modul Power Aus ! Weiter mit OK\n");
    EXPECT_EQ(texts.back(), "Warten bis Power Ein ! Weiter mit OK\n");

    EXPECT_EQ(host.suggested, "Ser5_01_03_2026_10_30");
    EXPECT_EQ(ReadWholeFile(host.reportPath), ReadWholeFile(TestData("/reports/Dobrix8L_5.html")));
}

// The program's own bench: the source's thermocouple voltage reaches the
// module's inputs against their cold junctions, so a whole run ends with
// every channel fitted, "OK" offered and a plausible report.
TEST_F(ThermoAdjustRun, OnTheProgramsSimulatedBenchEveryChannelIsFitted)
{
    AddThermo("Dobrix8L");
    SetErrors();
    sim::WireThermoInputsToBench(*thermo, *calib, source);
    host.reportPath = m_dir + "/report.html";
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    RunToEnd();
    EXPECT_TRUE(e.Controls().errors.empty()) << e.Controls().errors.front();
    ASSERT_EQ(BoxesContaining("OK - Kalibrierwerte programmieren ?").size(), 1u) << BoxTexts().front();
    EXPECT_EQ(e.BadReadings(), 0);
    EXPECT_EQ(e.UnfittedChannels(), 0);
    EXPECT_EQ(e.Controls().result, "OK");
    EXPECT_EQ(e.Controls().download, "OK");
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    const std::string report = ReadWholeFile(host.reportPath);
    for (int ch = 0; ch < 8; ++ch) {
        ASSERT_TRUE(e.Fit(ch).valid) << ch;
        EXPECT_LT(e.Fit(ch).quality, 2.0) << ch;
        const auto words = thermo->ControlWords(ch);
        EXPECT_NEAR(words[0], 3.0 - ch, 2.0) << ch;
        EXPECT_NEAR(words[1], 51020.0 / (1.0 + 0.0001 * ch) + 3.0 - ch, 2.0) << ch;
        EXPECT_EQ(e.Programmed(ch), words) << ch;
        // The report names what the module got.
        const int position = e.ConnectorOrder()[static_cast<size_t>(ch)] + 1;
        EXPECT_TRUE(platform::Contains(report, platform::FormatC("<!--Offset %d-->%d", position, words[0]))) << ch;
        EXPECT_TRUE(platform::Contains(report, platform::FormatC("<!--Gain %d-->%d", position, words[1]))) << ch;
    }
}

// Bad readings are never offered as "OK": a run without a single line
// programs nothing; one with a dead channel asks the limit question naming
// the errors, and its report gives the values the dead channel kept.
TEST_F(ThermoAdjustRun, DeadInputsAreNeverOfferedOkAndNothingIsProgrammed)
{
    AddThermo("Dobrix8L");
    thermo->SetInput(nullptr); // every reading 0
    host.reportPath = m_dir + "/report.html";
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    RunToEnd();
    EXPECT_EQ(e.UnfittedChannels(), 8);
    EXPECT_EQ(e.BadReadings(), 48);
    EXPECT_TRUE(BoxesContaining("OK - Kalibrierwerte").empty());
    EXPECT_TRUE(BoxesContaining("Trotzdem Programmieren").empty());
    const auto refusal = BoxesContaining("Keine Kalibrierwerte");
    ASSERT_EQ(refusal.size(), 1u) << BoxTexts().back();
    EXPECT_TRUE(platform::Contains(refusal[0], "48 ung\xFCltige ADC-Werte, 8 von 8 Kan\xE4len ohne Ausgleichsgerade"))
        << refusal[0];
    EXPECT_EQ(e.Controls().result, "Abbruch");
    EXPECT_EQ(e.Controls().download, "ung\xFCltig");
    EXPECT_EQ(e.Controls().quality, "---");
    EXPECT_TRUE(e.Controls().startEnabled);
    ExpectControlUntouched();
    EXPECT_EQ(host.asked, 0);
    EXPECT_FALSE(std::filesystem::exists(host.reportPath));
}

TEST_F(ThermoAdjustRun, DeadChannelAsksTheLimitQuestionAndTheReportNamesWhatItKept)
{
    AddThermo("Dobrix8L");
    SetErrors();
    thermo->SetChannelError(6, 0.0, 0.0); // reads 0 at every point
    host.reportPath = m_dir + "/report.html";
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    RunToEnd();
    const auto questions = BoxesContaining("Pr\xFC"
                                           "fung ausserhalb Limit !!");
    ASSERT_EQ(questions.size(), 1u) << BoxTexts().back();
    EXPECT_TRUE(platform::Contains(questions[0], "6 ung\xFCltige ADC-Werte, 1 von 8 Kan\xE4len ohne Ausgleichsgerade"))
        << questions[0];
    EXPECT_TRUE(BoxesContaining("OK - Kalibrierwerte").empty());
    // Programmed anyway (the question's answer): channel 7 kept its words.
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    EXPECT_EQ(thermo->ControlWords(6), (std::array<int32_t, 2>{-14, 51038}));
    EXPECT_EQ(e.Programmed(6), (std::array<int32_t, 2>{-14, 51038}));
    EXPECT_EQ(e.Controls().download, "OK, 1 Kanal unver\xE4ndert");
    const std::string report = ReadWholeFile(host.reportPath);
    const int position = e.ConnectorOrder()[6] + 1;
    EXPECT_TRUE(platform::Contains(report, platform::FormatC("<!--Offset %d-->-14", position))) << report;
    EXPECT_TRUE(platform::Contains(report, platform::FormatC("<!--Gain %d-->51038", position))) << report;
    EXPECT_TRUE(platform::Contains(report, platform::FormatC("<!--Guete %d-->FEHLER", position))) << report;
}

TEST_F(ThermoAdjustRun, OldLogWritesTheLogAndTheSerialFile)
{
    AddThermo("Dobrix8L");
    SetErrors();
    CThermoAutoAdjust& e = OpenEngine(8);
    e.Controls().oldLog = true;
    e.Controls().colour = "rot-gelb-gruen";
    e.OnStart();
    RunToEnd();

    EXPECT_EQ(host.asked, 0);
    const std::string log = ThermoLogFolder() + "/tav  5.cal";
    EXPECT_EQ(ReadWholeFile(log), ReadWholeFile(TestData("/reports/Dobrix8L_5.cal")));
    EXPECT_EQ(ReadWholeFile(ProductionDataFolder() + "/lastserno.txt"), "5");
    EXPECT_EQ(e.Controls().logfile, "OK - File: " + log);
    EXPECT_EQ(ThermoAdjustState().colour, "rot-gelb-g");
}

// Mode bits of a path (not following a link).
unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

TEST_F(ThermoAdjustRun, ProductionFoldersAreCreatedForTheUserAlone)
{
    const std::string base = ProductionDataFolder();
    ASSERT_FALSE(std::filesystem::exists(base));
    EXPECT_EQ(PrepareProductionFolder(ThermoLogFolder()), "");
    for (const char* sub : {"", "/t16", "/t16/ausgangstest", "/t16/ausgangstest/justage"})
        EXPECT_EQ(ModeOf(base + sub), 0700u) << sub;
    EXPECT_EQ(PrepareProductionFolder(ThermoLogFolder()), "") << "again: the folders are there";
    EXPECT_NE(PrepareProductionFolder(m_dir + "/elsewhere"), "") << "only below the production folder";
    SetProductionDataFolder("");
    EXPECT_NE(PrepareProductionFolder(ThermoLogFolder()).find("kein Ordner"), std::string::npos);
}

// A folder another user could have prepared: the files must not go there.
TEST_F(ThermoAdjustRun, FolderOfAnotherUserOrALinkIsRefusedAndNothingWritten)
{
    const std::string target = m_dir + "/someone";
    std::filesystem::create_directories(target + "/t16/ausgangstest/justage");
    struct Case {
        const char* what;
        std::string base;
        std::function<void()> plant;
        const char* message;
        size_t refused; // the serial file in the folder itself, the log below it
    };
    const std::string link = m_dir + "/link";
    const std::string below = m_dir + "/linkbelow";
    std::vector<Case> cases = {
        {"link", link, [&] { std::filesystem::create_directory_symlink(target, link); }, "symbolischer Link", 2},
        {"link below", below,
         [&] {
             std::filesystem::create_directories(below);
             std::filesystem::create_directory_symlink(target + "/t16", below + "/t16");
         },
         "symbolischer Link", 1},
    };
    // One's own folder that others may write to: they could plant the files.
    for (const char* sub : {"", "/t16"}) {
        const std::string base = m_dir + "/shared" + (*sub ? "below" : "");
        cases.push_back({*sub ? "writable by others below" : "writable by others", base,
                         [base, sub] {
                             std::filesystem::create_directories(base + "/t16/ausgangstest/justage");
                             ASSERT_EQ(::chmod((base + sub).c_str(), 0777), 0);
                         },
                         "von anderen Benutzern beschrieben", *sub ? 1u : 2u});
    }
    // Another owner: root hands a folder to "nobody"; anyone else finds the
    // root folder owned by another user.
    if (::geteuid() == 0) {
        for (const char* sub : {"", "/t16"}) {
            const std::string base = m_dir + "/foreign" + (*sub ? "below" : "");
            cases.push_back({*sub ? "foreign owner below" : "foreign owner", base,
                             [base, sub] {
                                 std::filesystem::create_directories(base + "/t16/ausgangstest/justage");
                                 ASSERT_EQ(::chown((base + sub).c_str(), 65534, static_cast<gid_t>(-1)), 0);
                             },
                             "anderen Benutzer", *sub ? 1u : 2u});
        }
    } else {
        cases.push_back({"root", "/", [] {}, "anderen Benutzer", 2});
    }
    AddThermo("Dobrix8L");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        SetProductionDataFolder(c.base);
        EXPECT_NE(PrepareProductionFolder(ThermoLogFolder()).find(c.message), std::string::npos);
        prompts.Clear();
        CThermoAutoAdjust& e = OpenEngine(8);
        e.Controls().oldLog = true;
        e.OnStart();
        RunToEnd();
        EXPECT_EQ(e.Controls().logfile, "ERROR");
        EXPECT_EQ(BoxesContaining(c.message).size(), c.refused);
    }
    EXPECT_TRUE(std::filesystem::is_empty(target + "/t16/ausgangstest/justage"));
    EXPECT_FALSE(std::filesystem::exists(target + "/lastserno.txt"));
}

TEST_F(ThermoAdjustRun, WithoutAutoSwitchTheOperatorIsAskedOncePerPoint)
{
    AddThermo("Dobrix8L");
    CThermoAutoAdjust& e = OpenEngine(8);
    e.Controls().autoSwitch = false;
    e.OnStart();
    RunToEnd();
    const auto asks = BoxesContaining("Bitte n\xE4"
                                      "chste Kalibrierspannung");
    ASSERT_EQ(asks.size(), 6u);
    EXPECT_EQ(asks[0], "Bitte n\xE4"
                       "chste Kalibrierspannung Nr. 1 einschalten :    -1.700 [mV]");
    EXPECT_EQ(asks[5], "Bitte n\xE4"
                       "chste Kalibrierspannung Nr. 6 einschalten :    47.000 [mV]");
    EXPECT_FALSE(ThermoAdjustState().autoSwitch);
}

TEST_F(ThermoAdjustRun, CompatibilityModeWritesSixteenChannelsTheUnusedOnesNominal)
{
    sim::SimThermoConfig c;
    c.controlChannels = 16;
    AddThermo("Dobrix8L", c);
    SetErrors();
    CThermoAutoAdjust& e = OpenEngine(8, true);
    ASSERT_EQ(e.ControlChannelCount(), 16);
    e.OnStart();
    RunToEnd();
    EXPECT_EQ(e.Controls().result, "OK");
    EXPECT_TRUE(e.Controls().errors.empty());
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    EXPECT_NEAR(thermo->ControlWords(7)[0], 3.0 - 7, 1.0);
    for (int ch = 8; ch < 16; ++ch)
        EXPECT_EQ(thermo->ControlWords(ch), (std::array<int32_t, 2>{0, 51020})) << ch;
}

TEST_F(ThermoAdjustRun, EveryStartSetsTheReopenedSourceUpAgain)
{
    AddThermo("Dobrix8L");
    CThermoAutoAdjust& e = OpenEngine(8);
    for (int run = 0; run < 2; ++run) {
        e.OnStart();
        RunToEnd();
        EXPECT_EQ(e.Controls().result, "OK") << run;
    }
    // The source may have been switched off or swapped while its port was closed.
    const auto commands = source.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "CONF:TEMP:SCAL ITS90"), 2);
}

// A run that ends early ("Abbruch") shows nothing of the run before it: no
// "OK" of a download it never made, no quality it never measured. The state
// field says how each run ended, never "Messung" once nothing is measured.
TEST_F(ThermoAdjustRun, ARunEndedEarlyShowsNothingOfTheRunBefore)
{
    AddThermo("Dobrix8L");
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    RunToEnd();
    ASSERT_EQ(e.Controls().result, "OK");
    ASSERT_EQ(e.Controls().download, "OK");
    ASSERT_FALSE(e.Controls().quality.empty());
    EXPECT_EQ(e.Controls().state, "Beendet");

    // The limit question answered "No": this run's quality, no download.
    thermo->SetChannelError(3, -400.0, 1.0);
    prompts.ScriptAnswer(platform::IDNO);
    e.OnStart();
    RunToEnd();
    EXPECT_EQ(e.Controls().result, "Abbruch");
    EXPECT_NE(e.Controls().download, "OK");
    EXPECT_FALSE(e.Controls().quality.empty());
    EXPECT_EQ(e.Controls().state, "Beendet");

    // Ended before the first point: neither.
    e.Controls().comPort = "COMX";
    e.OnStart();
    EXPECT_EQ(e.Controls().result, "Abbruch");
    EXPECT_EQ(e.Controls().state, "Abbruch");
    EXPECT_NE(e.Controls().download, "OK");
    EXPECT_TRUE(e.Controls().quality.empty()) << e.Controls().quality;
}

// Deviations below nominal count as much as those above.
struct LimitCase {
    double offset;
    double gain;
};

class ThermoAdjustLimits : public ThermoAdjustRun, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ThermoAdjustLimits, NegativeDeviationAsksTheLimitQuestionAndNoKeepsTheModule)
{
    AddThermo("Dobrix8L");
    thermo->SetChannelError(3, GetParam().offset, GetParam().gain);
    CThermoAutoAdjust& e = OpenEngine(8);
    prompts.ScriptAnswer(platform::IDNO);
    e.OnStart();
    RunToEnd();
    const auto questions = BoxesContaining("Pr\xFC"
                                           "fung ausserhalb Limit !!");
    ASSERT_EQ(questions.size(), 1u) << BoxTexts().back();
    EXPECT_EQ(e.Controls().result, "Abbruch");
    ExpectControlUntouched();
    EXPECT_EQ(host.asked, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ThermoAdjustLimits,
                         ::testing::Values(LimitCase{-400.0, 1.0},
                                           // 600 µV below the nominal reference high.
                                           LimitCase{0.0, 51020.0 / (51020.0 - 600.0)}));

TEST_F(ThermoAdjustRun, ChannelWithoutALineIsMarkedAndKeepsItsControlWords)
{
    AddThermo("Dobrix8L");
    thermo->SetChannelError(6, 0.0, 0.0); // reads 0 at every point
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    RunToEnd();
    EXPECT_FALSE(e.Fit(6).valid);
    EXPECT_EQ(e.ChannelRows()[6][3], "FEHLER");
    EXPECT_EQ(thermo->ControlDataAdopted(), 1);
    EXPECT_EQ(thermo->ControlWords(6), (std::array<int32_t, 2>{-20 + 6, 51020 + 18}));
    EXPECT_NEAR(thermo->ControlWords(5)[1], 51020, 1);
    EXPECT_TRUE(std::any_of(e.Controls().errors.begin(), e.Controls().errors.end(), [](const std::string& line) {
        return platform::Contains(line, "Kanal 7: keine Ausgleichsgerade");
    }));
    // A reading of 0 is implausible where the module should see a voltage.
    EXPECT_TRUE(std::any_of(e.Controls().errors.begin(), e.Controls().errors.end(), [](const std::string& line) {
        return platform::Contains(line, "Cal. 3 - Kanal 7 defekt, ADC-Wert ung\xFCltig!");
    }));
}

TEST_F(ThermoAdjustRun, TwoPt100OnEightChannelsGiveTheFirstFourTheSecondReading)
{
    sim::SimThermoConfig c;
    c.pt100 = {10800, 10975, 11000, 11000};
    pt100Groups = 2;
    AddThermo("Dobrix8L", c);
    CThermoAutoAdjust& e = OpenEngine(8);
    e.Controls().pt100Index = 0;
    e.OnPt100CountChosen();
    ASSERT_EQ(e.Pt100Count(), 2);
    e.OnStart();
    RunToEnd();
    for (int ch = 0; ch < 8; ++ch) {
        const int32_t sensor = ch < 4 ? c.pt100[1] : c.pt100[0];
        Pt100BuildTable(kPt100DefaultR0, kPt100DefaultAlpha);
        int32_t centi = 0;
        Pt100ResistanceToTemperature(sensor, &centi);
        double hot = 0, cold = 0;
        ThermocoupleVoltage(kType, 50.0, &hot);
        ThermocoupleVoltage(kType, centi * 0.01, &cold);
        EXPECT_NEAR(e.Expected(ch, 2), hot - cold, 1e-9) << ch;
    }
    EXPECT_EQ(e.Controls().result, "OK");
    EXPECT_TRUE(e.Controls().errors.empty());
}

// The R variant probes its PT100s when the dialog opens.
struct ProbeCase {
    const char* designation;
    int32_t thirdPt100;
    int expected;
};

class ThermoAdjustProbe : public ThermoAdjustFixture, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ThermoAdjustProbe, Pt100CountByVariantAndReadings)
{
    sim::SimThermoConfig c;
    c.pt100[2] = GetParam().thirdPt100;
    c.resultPolls = 0; // five samples are done within the 100 ms the dialog waits
    AddThermo(GetParam().designation, c);
    const int channels = thermo->Channels();
    CThermoAutoAdjust& e = OpenEngine(channels);
    EXPECT_EQ(e.Pt100Count(), GetParam().expected);
    EXPECT_EQ(e.Controls().pt100Index, GetParam().expected == 2 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ThermoAdjustProbe,
                         ::testing::Values(ProbeCase{"Dobrix4R", 10969, 4}, ProbeCase{"Dobrix4R", 9000, 2},
                                           ProbeCase{"Dobrix8R", 0, 4}, ProbeCase{"Dobrix4L", 0, 4}));

// Ways a run ends early: a German message, "Abbruch", the module unchanged.
struct AbortCase {
    const char* name;
    std::function<void(ThermoAdjustFixture&, sim::SimThermoModule&, sim::SimCalibrationSource&)> arrange;
    const char* message;
};

class ThermoAdjustAbort : public ThermoAdjustRun, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(ThermoAdjustAbort, EndsWithAMessageAndWritesNothing)
{
    AddThermo("Dobrix8L");
    GetParam().arrange(*this, *thermo, source);
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    RunToEnd();
    EXPECT_FALSE(e.Running());
    EXPECT_EQ(host.period, 0u);
    EXPECT_EQ(e.Controls().result, "Abbruch");
    EXPECT_TRUE(e.Controls().startEnabled);
    EXPECT_EQ(BoxesContaining(GetParam().message).size(), 1u) << (BoxTexts().empty() ? "" : BoxTexts().back());
    ExpectControlUntouched();
    EXPECT_EQ(host.asked, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ThermoAdjustAbort,
                         ::testing::Values(AbortCase{"NeverSettles",
                                                     [](ThermoAdjustFixture&, sim::SimThermoModule& m,
                                                        sim::SimCalibrationSource&) {
                                                         m.SetJitter([](int, int n) { return (n % 2) * 20; });
                                                     },
                                                     "ist nach 30 Messungen nicht stabil"},
                                           AbortCase{"NeverFinishes",
                                                     [](ThermoAdjustFixture&, sim::SimThermoModule& m,
                                                        sim::SimCalibrationSource&) { m.SetNeverFinishes(true); },
                                                     "hat die Messung von Punkt 1 nach 70 s nicht beendet"},
                                           AbortCase{"SilentSource",
                                                     [](ThermoAdjustFixture&, sim::SimThermoModule&,
                                                        sim::SimCalibrationSource& s) { s.Faults().silent = true; },
                                                     "Die Kalibrierquelle an COM2 antwortet nicht (Punkt 1"}),
                         [](const ::testing::TestParamInfo<AbortCase>& info) { return std::string(info.param.name); });

TEST_F(ThermoAdjustRun, SetPt100RefusesNonNumbersAndWritesValidOnes)
{
    AddThermo("Dobrix8L");
    CThermoAutoAdjust& e = OpenEngine(8);
    const std::pair<const char*, const char*> bad[] = {{"abc", "3858"}, {"9992", "abc"}, {"0", "3858"}, {"", ""}};
    for (const auto& [r0, alpha] : bad) {
        prompts.Clear();
        e.Controls().r0Setup = r0;
        e.Controls().alphaSetup = alpha;
        EXPECT_FALSE(e.OnSetPt100()) << r0 << "/" << alpha;
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_TRUE(platform::Contains(BoxTexts()[0], "Ung\xFCltige PT100-Werte")) << BoxTexts()[0];
    }
    ExpectControlUntouched();
    EXPECT_EQ(thermo->ControlR0(), 10000);

    prompts.Clear();
    e.Controls().r0Setup = "9992";
    e.Controls().alphaSetup = "3858";
    EXPECT_TRUE(e.OnSetPt100());
    EXPECT_EQ(thermo->ControlR0(), 9992);
    EXPECT_EQ(thermo->ControlAlpha(), 3858);
    EXPECT_EQ(thermo->ControlWords(3), (std::array<int32_t, 2>{-17, 51029}));
    EXPECT_EQ(e.Controls().r0Read, "9992");
    EXPECT_EQ(BoxTexts().size(), 3u); // the three power messages
}

TEST_F(ThermoAdjustRun, MixedThermocoupleTypesRefuseTheStart)
{
    AddThermo("Dobrix8L");
    Record(index).ChannelTable().Channel(5).SetInputMode(2);
    CThermoAutoAdjust& e = OpenEngine(8);
    EXPECT_EQ(e.PointCount(), 0);
    prompts.Clear();
    e.OnStart();
    EXPECT_FALSE(e.Running());
    EXPECT_TRUE(e.Controls().startEnabled);
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0], platform::LoadStringResource(61419));
    EXPECT_EQ(BoxTexts()[1], platform::LoadStringResource(61420));
    EXPECT_EQ(thermo->Measurements(), 0);
}

// ----- under the progress window -----

TEST_F(ThermoAdjustRun, ProgressWindowNamesEveryPoint)
{
    AddThermo("Dobrix8L");
    SetErrors();
    ProgressProbe probe;
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    RunToEnd();
    EXPECT_EQ(e.Controls().result, "OK");
    EXPECT_EQ(probe.titles, std::vector<std::string>{"Automatische Justierung Dobrix8L"});
    ASSERT_EQ(probe.totals, std::vector<int>{6});
    ASSERT_EQ(probe.lines.size(), 6u);
    EXPECT_EQ(probe.lines[2], "Schritt 3 von 6: Punkt 3: 50 \xB0"
                              "C");
    EXPECT_GT(probe.calls, 6) << "every tick lets the windows paint";
    EXPECT_EQ(probe.open, 0);
}

TEST_F(ThermoAdjustRun, CancelStopsBeforeTheNextSourceOrModuleCommandAndProgramsNothing)
{
    AddThermo("Dobrix8L");
    SetErrors();
    size_t sourceCommands = 0;
    int measurements = 0;
    ProgressProbe probe(2);
    probe.onCancel = [&] {
        sourceCommands = source.Commands().size();
        measurements = thermo->Measurements();
    };
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    RunToEnd();
    ASSERT_TRUE(probe.cancelled);
    EXPECT_EQ(source.Commands().size(), sourceCommands);
    EXPECT_EQ(thermo->Measurements(), measurements);
    EXPECT_FALSE(e.Running());
    EXPECT_EQ(host.period, 0u);
    EXPECT_EQ(e.Controls().result, "Abbruch");
    EXPECT_TRUE(e.Controls().startEnabled);
    ExpectControlUntouched();
    EXPECT_EQ(probe.open, 0);
    EXPECT_TRUE(BoxesContaining("programmieren").empty());
}

// The window answers while a tick works (the source's commands take half a
// second each, the module's exchanges their time-outs): never a tenth of a
// second of the program's clock without a look.
TEST_F(ThermoAdjustRun, WindowAnswersAtLeastEveryTenthOfASecondWhileATickWorks)
{
    AddThermo("Dobrix8L");
    SetErrors();
    ProgressProbe probe;
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    // The ticks' own periods pass between the looks: only the work counts.
    uint64_t longest = 0;
    while (host.period != 0) {
        clock.Advance(host.period);
        const size_t before = probe.times.size();
        const uint64_t start = platform::NowMs();
        e.OnTimer();
        uint64_t last = start;
        for (size_t i = before; i < probe.times.size(); ++i) {
            longest = std::max(longest, probe.times[i] - last);
            last = probe.times[i];
        }
        if (e.Running())
            longest = std::max(longest, platform::NowMs() - last);
    }
    EXPECT_EQ(e.Controls().result, "OK");
    EXPECT_LE(longest, 100u);
}

// "Abbrechen" pressed while the source is set to the first point (six
// commands, half a second each): no command after the one under way, no
// measurement, nothing programmed.
TEST_F(ThermoAdjustRun, CancelIsTakenBetweenTheSourceCommands)
{
    AddThermo("Dobrix8L");
    SetErrors();
    ProgressProbe probe;
    std::optional<size_t> base;
    size_t sourceCommands = 0;
    probe.actAt = 0;
    probe.onAct = [&] { base = source.Commands().size(); };
    probe.pressWhen = [&] { return base && source.Commands().size() >= *base + 2; };
    probe.onCancel = [&] { sourceCommands = source.Commands().size(); };
    CThermoAutoAdjust& e = OpenEngine(8);
    e.OnStart();
    RunToEnd();
    ASSERT_TRUE(probe.cancelled) << "the window did not answer while the source was set";
    EXPECT_LT(sourceCommands, *base + 6) << "seen only once the source was set";
    EXPECT_LE(source.Commands().size(), sourceCommands + 1) << "commands after the press";
    EXPECT_EQ(thermo->Measurements(), 0);
    EXPECT_FALSE(e.Running());
    EXPECT_EQ(e.Controls().result, "Abbruch");
    ExpectControlUntouched();
    EXPECT_EQ(probe.open, 0);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// A module that falls silent as the first point is measured: one message,
// naming the module and the step.
TEST_F(ThermoAdjustRun, SilentModuleGivesOneMessageNamingItAndTheStep)
{
    AddThermo("Dobrix8L");
    ProgressProbe probe;
    probe.actAt = 0;
    probe.onAct = [this] { thermo->Module().Faults().silent = true; };
    CThermoAutoAdjust& e = OpenEngine(8);
    prompts.Clear();
    e.OnStart();
    RunToEnd();
    EXPECT_FALSE(e.Running());
    EXPECT_EQ(e.Controls().result, "Abbruch");
    EXPECT_EQ(e.Controls().state, "Abbruch");
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0].rfind("Modul 5 (Dobrix8L):\n", 0), 0u) << boxes[0];
    EXPECT_TRUE(platform::Contains(boxes[0], "Kalibrierung abgebrochen im Schritt: Punkt 1: -20 \xB0"
                                             "C"))
        << boxes[0];
    EXPECT_EQ(probe.open, 0);
}

// The run keeps its timers' periods on the program's clock: ticks the event
// loop could not deliver in time (held by work for longer than a period, the
// timer then comes once, late) neither lengthen the run nor change its result.
TEST_F(ThermoAdjustRun, TicksLostToAHeldEventLoopDoNotLengthenTheRun)
{
    AddThermo("Dobrix8L");
    SetErrors();
    CThermoAutoAdjust& e = OpenEngine(8);
    FakeTimerLoop loop(clock);
    host.loop = &loop;
    bool hold = false;
    std::set<int> held; // points whose first measurement met a held loop
    loop.fire = [&](int) {
        e.OnTimer();
        if (hold && e.CurrentPhase() == CThermoAutoAdjust::WaitResult && e.Controls().progress == 30 &&
            held.insert(e.PointIndex()).second)
            loop.HoldFor(2200);
    };
    std::array<uint64_t, 2> length{};
    std::array<std::array<std::array<int32_t, 2>, 8>, 2> words{};
    for (int run = 0; run < 2; ++run) {
        hold = run == 1;
        const uint64_t start = clock.NowMs();
        e.OnStart();
        loop.Run(1000000);
        length[static_cast<size_t>(run)] = clock.NowMs() - start;
        EXPECT_EQ(e.Controls().result, "OK") << run;
        for (int ch = 0; ch < 8; ++ch)
            words[static_cast<size_t>(run)][static_cast<size_t>(ch)] = e.Programmed(ch);
    }
    EXPECT_EQ(held.size(), 6u);
    EXPECT_EQ(length[1], length[0]);
    EXPECT_EQ(words[1], words[0]);
}

// The ticks that come while a tick works (the window's
// answers let the event loop run) are dropped: the run is the same as
// without them.
TEST_F(ThermoAdjustRun, TicksDuringATicksWorkAreDropped)
{
    AddThermo("Dobrix8L");
    SetErrors();
    CThermoAutoAdjust* engine = nullptr;
    InWorkProbe probe;
    int inWork = 0;
    probe.inWork = [&] {
        ++inWork;
        EXPECT_TRUE(engine->Busy());
        engine->OnTimer();
    };
    host.reportPath = m_dir + "/report.html";
    CThermoAutoAdjust& e = OpenEngine(8);
    engine = &e;
    e.OnStart();
    RunToEnd();
    EXPECT_EQ(e.Controls().result, "OK");
    EXPECT_GT(inWork, 6) << "the window answers inside the ticks";
    EXPECT_EQ(probe.lines.size(), 6u);
    EXPECT_FALSE(e.Busy());
}

} // namespace
