// "Justierung" of every kind on the bench the running program starts with
// MORVALINK_INSTRUMENTS=sim (its meter attached in-process, so the run goes in
// fake time): the set-ups of docs/calibration-bench.md, each run to its report.
#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>

#include "SimStrainGaugeBench.h"
#include "moduledlgs/calibration/BenchKindsFixture.h"
#include "platform/Numbers.h"

namespace {

using BenchKindsRunTest = BenchKindsFixture;

TEST_F(BenchKindsRunTest, AnalogModuleRunsToItsReport)
{
    Start(TestDataQ("/calibration/bench.vdr"), 12);
    const QString report = Path("Quvena8.html");
    RunJustierung(report);
    const std::string written = ReadWholeFile(report.toStdString());
    // The meter read the reference of every range at 0.8 of its full scale.
    for (const char* line : {"<!--5V Keithley--> 4.000000 V", "<!--8V Keithley--> 8.000000 V",
                             "<!--16V Keithley--> 16.000000 V", "<!--40V Keithley--> 48.000000 V"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
    EXPECT_EQ(written.find("au\xDF"
                           "erhalb des Bereichs"),
              std::string::npos);
    // The module's own channels read the reference with their gain error of
    // (c x 100) ppm, and each supply its set voltage plus c x 10 mV.
    const std::regex channel("<!--([0-9]+)V Kanal([1-8])--> ([0-9.]+)");
    const std::map<std::string, double> reference = {{"5", 4.0}, {"8", 8.0}, {"16", 16.0}, {"40", 48.0}};
    // One count of the 16-bit reading over the range (the reference is 0.8 of its full scale).
    const double oneCount = 2.0 / 0.8 / 65535.0;
    int channels = 0;
    for (auto it = std::sregex_iterator(written.begin(), written.end(), channel); it != std::sregex_iterator();
         ++it, ++channels)
        EXPECT_NEAR(std::stod((*it)[3]), reference.at((*it)[1]) * (1.0 + 1e-4 * std::stoi((*it)[2])),
                    oneCount * reference.at((*it)[1]))
            << it->str();
    EXPECT_EQ(channels, 32);
    const std::regex supply("<!--([0-9]+)V Supply([1-8])-->([0-9.]+) V");
    int supplies = 0;
    for (auto it = std::sregex_iterator(written.begin(), written.end(), supply); it != std::sregex_iterator();
         ++it, ++supplies)
        EXPECT_NEAR(std::stod((*it)[3]), std::stod((*it)[1]) + 0.01 * std::stoi((*it)[2]), 0.001) << it->str();
    EXPECT_GE(supplies, 32);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Calibration Done\nBericht: " + report.toStdString()});
    EXPECT_TRUE(bench->calib->SwitchesOn().empty());
}

TEST_F(BenchKindsRunTest, CounterModuleRunsToItsReport)
{
    Start(TestDataQ("/calibration/bench.vdr"), 22);
    const QString report = Path("Wembrok8.html");
    RunJustierung(report);
    const std::string written = ReadWholeFile(report.toStdString());
    // Every channel's supply was set to each voltage and measured near it.
    const std::regex supply("<!--([0-9]+)V Supply([1-8])-->([0-9.]+) V");
    int measured = 0;
    for (auto it = std::sregex_iterator(written.begin(), written.end(), supply); it != std::sregex_iterator();
         ++it, ++measured) {
        const double nominal = std::stod((*it)[1]);
        EXPECT_NEAR(std::stod((*it)[3]), nominal, 0.02 * nominal) << it->str();
    }
    EXPECT_GE(measured, 16);
    EXPECT_EQ(measured % 8, 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Calibration Done\nBericht: " + report.toStdString()});
    EXPECT_TRUE(bench->calib->SwitchesOn().empty());
}

// The number that follows `marker` in the report; NaN without the marker.
double ValueAfter(const std::string& report, const std::string& marker)
{
    const size_t at = report.find(marker);
    if (at == std::string::npos)
        return std::nan("");
    return std::strtod(report.c_str() + at + marker.size(), nullptr);
}

// The demo set-up's universal module: every voltage and millivolt range and
// the current input, adjusted against the bench's references, read them back
// within 0.05 %; the supplies are measured, the PT100 input reads the bench's
// temperatures.
TEST_F(BenchKindsRunTest, UniversalModuleRunsToItsReport)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 44);
    const QString report = Path("Universal7.html");
    RunJustierung(report);
    const std::string written = ReadWholeFile(report.toStdString());
    struct Range {
        const char* reference;
        const char* module;
        double nominal;
    };
    const Range ranges[] = {
        {"<!--5V Keithley-->", "<!--5V Kanal1-->", 4.0},
        {"<!--8V Keithley-->", "<!--8V Kanal1-->", 8.0},
        {"<!--16V Keithley-->", "<!--16V Kanal1-->", 16.0},
        {"<!--40V Keithley-->", "<!--40V Kanal1-->", 48.0},
        {"<!--12mV Keithley-->", "<!--12mV Modul-->", 12.0},
        {"<!--24mV Keithley-->", "<!--24mV Modul-->", 24.0},
        {"<!--48mV Keithley-->", "<!--48mV Modul-->", 48.0},
        {"<!--100mV Keithley-->", "<!--100mV Modul-->", 100.0},
        {"<!--200mV Keithley-->", "<!--200mV Modul-->", 200.0},
        {"<!--400mV Keithley-->", "<!--400mV Modul-->", 400.0},
        {"<!--800mV Keithley-->", "<!--800mV Modul-->", 800.0},
        {"<!--1600mV Keithley-->", "<!--1600mV Modul-->", 1600.0},
        {"<!--Strom Keithley-->", "<!--Strom Modul-->", 15.0},
    };
    for (const Range& r : ranges) {
        const double reference = ValueAfter(written, r.reference);
        EXPECT_NEAR(reference, r.nominal, 1e-3 * r.nominal) << r.reference;
        EXPECT_NEAR(ValueAfter(written, r.module), reference, 5e-4 * r.nominal) << r.module;
    }
    for (int volts : {5, 8, 10, 12})
        EXPECT_NEAR(ValueAfter(written, "<!--" + std::to_string(volts) + "V Supply1-->"), volts, 0.02 * volts);
    // The PT100 input after its two-point adjustment at -50 and 450 °C.
    const std::pair<const char*, double> temperatures[] = {
        {"<!--50 Temp-->", -50.0}, {"<!--0 Temp-->", 0.0}, {"<!--220 Temp-->", 220.0}, {"<!--450 Temp-->", 450.0}};
    for (const auto& [marker, celsius] : temperatures)
        EXPECT_NEAR(ValueAfter(written, marker), celsius, 0.5) << marker;
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Calibration Done\nBericht: " + report.toStdString()});
    EXPECT_TRUE(bench->calib->SwitchesOn().empty());
}

// The demo set-up's mixed module: both passes over its four analog inputs
// (each reads the adjusted range reference) and every supply of every channel.
TEST_F(BenchKindsRunTest, MixedModuleRunsToItsReport)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 52);
    const QString report = Path("MixQuv4Wmb4.html");
    RunJustierung(report);
    const std::string written = ReadWholeFile(report.toStdString());
    const std::pair<const char*, double> ranges[] = {{"5V", 4.0}, {"8V", 8.0}, {"16V", 16.0}, {"40V", 48.0}};
    for (const auto& [name, volts] : ranges) {
        const std::string range = name;
        EXPECT_NEAR(ValueAfter(written, "<!--" + range + " Keithley-->"), volts, 1e-6) << range;
        for (int c = 1; c <= 4; ++c) {
            const std::string marker = "<!--" + range + " Kanal" + std::to_string(c) + "-->";
            EXPECT_NEAR(ValueAfter(written, marker), volts, 1e-3 * volts) << marker;
        }
    }
    for (int volts : {5, 8, 10, 12})
        for (int c = 1; c <= 4; ++c) {
            const std::string marker = "<!--" + std::to_string(volts) + "V Supply" + std::to_string(c) + "-->";
            EXPECT_NEAR(ValueAfter(written, marker), volts, 0.02 * volts) << marker;
        }
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Calibration Done\nBericht: " + report.toStdString()});
    EXPECT_TRUE(bench->calib->SwitchesOn().empty());
}

// The strain-gauge module of the demo set-up on the bench: its supplies are
// set to their nominal voltages, every range is corrected against the source,
// and the five ranges read the references behind switches 16-20 within
// their limits, in both polarities.
TEST_F(BenchKindsRunTest, StrainGaugeModuleRunsToItsReports)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 51);
    const QString report = Path("DMS8.html");
    RunJustierung(report);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Calibration Done\nBericht: " + Path("DMS8_1.html").toStdString() +
                                                "\nBericht: " + Path("DMS8_2.html").toStdString()});
    EXPECT_TRUE(bench->calib->SwitchesOn().empty());
    const std::regex supply("<!--([0-9.]+)V Supply[1-4]--><font color=(#[0-9a-f]+)>([0-9.]+) V");
    const std::regex reference("<!--([pm])([0-9]+)mV Keithley--> (-?[0-9.]+)");
    const std::regex channel("<!--([pm][0-9]+mV) Kanal[1-4]--><font color=(#[0-9a-f]+)>(-?[0-9.]+)");
    const std::map<std::string, int> switchOf = {{"6", 20}, {"20", 18}, {"40", 17}, {"80", 16}, {"81", 19}};
    for (const char* part : {"DMS8_1.html", "DMS8_2.html"}) {
        const std::string written = ReadWholeFile(Path(part).toStdString());
        int supplies = 0, references = 0, channels = 0;
        for (auto it = std::sregex_iterator(written.begin(), written.end(), supply); it != std::sregex_iterator();
             ++it, ++supplies) {
            EXPECT_EQ((*it)[2], "#000000") << part << ": " << it->str();
            EXPECT_NEAR(std::stod((*it)[3]), std::stod((*it)[1]), 0.001) << part << ": " << it->str();
        }
        for (auto it = std::sregex_iterator(written.begin(), written.end(), reference); it != std::sregex_iterator();
             ++it, ++references) {
            const double mv = 1000.0 * sim::SimStrainGaugeWiring::Reference(switchOf.at((*it)[2]));
            EXPECT_NEAR(std::stod((*it)[3]), (*it)[1] == "p" ? mv : -mv, 0.01) << part << ": " << it->str();
        }
        for (auto it = std::sregex_iterator(written.begin(), written.end(), channel); it != std::sregex_iterator();
             ++it, ++channels)
            EXPECT_EQ((*it)[2], "#000000") << part << ": " << it->str();
        EXPECT_EQ(supplies, 16) << part;
        EXPECT_EQ(references, 10) << part;
        EXPECT_EQ(channels, 40) << part;
        EXPECT_EQ(written.find("#ff0000"), std::string::npos) << part;
    }
}

// "Cal_Test" of the demo's strain-gauge module on the bench: every range's
// reference at the meter and each channel's reading of it (the module's own
// gain error, not yet corrected) in one report.
TEST_F(BenchKindsRunTest, StrainGaugeVerificationRunsToItsReport)
{
    Start(TestDataQ("/moduledlgs/demo.vdr"), 51);
    g_nStartMode = 1;
    const QString report = Path("DMS8_test.html");
    dialogs.saveNames.push_back(report);
    dialogs.execScripts.push_back([](QDialog& d) {
        QPushButton* verify = d.findChild<QPushButton*>(QStringLiteral("2013"));
        ASSERT_NE(verify, nullptr);
        verify->click();
    });
    view->Button(IDC_CHANNEL_SETTINGS)->click();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Testing Done\nBericht: " + report.toStdString()});
    EXPECT_TRUE(bench->calib->SwitchesOn().empty());
    const std::string written = ReadWholeFile(report.toStdString());
    const std::map<std::string, int> switchOf = {{"6", 20}, {"20", 18}, {"40", 17}, {"80", 16}, {"81", 19}};
    const std::regex reference("<!--([0-9]+)mV Keithley--> (-?[0-9.]+) mV");
    const std::regex channel("<!--([0-9]+)mV Kanal[1-8]--> (-?[0-9.]+) mV <br> [0-9]+ ppm FSR");
    int references = 0, channels = 0;
    for (auto it = std::sregex_iterator(written.begin(), written.end(), reference); it != std::sregex_iterator();
         ++it, ++references)
        EXPECT_NEAR(std::stod((*it)[2]), 1000.0 * sim::SimStrainGaugeWiring::Reference(switchOf.at((*it)[1])), 0.01)
            << it->str();
    for (auto it = std::sregex_iterator(written.begin(), written.end(), channel); it != std::sregex_iterator();
         ++it, ++channels) {
        const double mv = 1000.0 * sim::SimStrainGaugeWiring::Reference(switchOf.at((*it)[1]));
        EXPECT_NEAR(std::stod((*it)[2]), mv, 0.01 * mv + 0.05) << it->str();
    }
    EXPECT_EQ(references, 5);
    EXPECT_EQ(channels, 40);
}

} // namespace
