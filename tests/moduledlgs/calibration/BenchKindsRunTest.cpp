// "Justierung" of every kind on the bench the running program starts with
// MORVALINK_INSTRUMENTS=sim (its meter attached in-process, so the run goes in
// fake time): the set-ups of docs/calibration-bench.md, each run to its report.
#include <regex>

#include "moduledlgs/calibration/BenchKindsFixture.h"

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

} // namespace
