// The flow-rate module's characteristics read on opening its dialog, on the
// demo set-up in fake time: the read stands in a window that names the module
// and its bound, a read that breaks off is said once and shows the curves as
// unread (not under their list names, not as empty curves), and "Abbrechen"
// ends it within a second without a word.
#include <functional>

#include "SimBus.h"
#include "grid/GridCell.h"
#include "model/FlowCharacteristicHeader.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "moduledlgs/SingleSensorModuleDlg.h"
#include "moduledlgs/service/WindowProbe.h"
#include "modulegrids/FlowRateGrid.h"

namespace {

using moduledlgs_test::CharacteristicsShown;
using moduledlgs_test::ModuleDlgViewTest;
using moduledlgs_test::WindowProbe;

constexpr int kFlowRate = 4720;
const char* const kUnread = "- nicht gelesen -\n- nicht gelesen -\n- nicht gelesen -\n- nicht gelesen -\n"
                            "- nicht gelesen -\n";

struct ReadCase {
    const char* name;
    std::function<void(sim::SimXcpModule&)> fault;
    int pressAfterS;     // -1: no press
    uint16_t pointCount; // of every header afterwards
    const char* entries; // the characteristic column's list; null: not checked
    std::vector<std::string> boxes;
};

const ReadCase kFlowRateReadWaitsCases[] = {
    {"Answers", [](sim::SimXcpModule&) {}, -1, 0, "- leer -\n- leer -\n- leer -\n- leer -\n- leer -\n", {}},
    {"NoAnswerToTheUpload",
     [](sim::SimXcpModule&) { ASSERT_EQ(sim::SimBus::Instance().ApplyFault("silent-calibration-read:4720"), ""); },
     -1,
     FlowCharacteristicHeader::kReadFailed,
     kUnread,
     {"Modul 4720 (FlowRate):\nDie Kennlinien wurden nicht gelesen: die \xDC"
      "bertragung ist fehlgeschlagen."}},
    {"AbbrechenDuringTheUpload",
     [](sim::SimXcpModule&) { ASSERT_EQ(sim::SimBus::Instance().ApplyFault("silent-calibration-read:4720"), ""); },
     0,
     FlowCharacteristicHeader::kReadFailed,
     kUnread,
     {}},
    // As the flow sensor: without a connection the headers stay unread, silently.
    {"NoConnection",
     [](sim::SimXcpModule& m) { m.Faults().silent = true; },
     -1,
     FlowCharacteristicHeader::kNotRead,
     nullptr,
     {}},
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlowRateReadWaits : public ModuleDlgViewTest, public ::testing::WithParamInterface<ReadCase> {
protected:
    QString SourceFile() const override { return TestDataQ("/moduledlgs/demo.vdr"); }
    static sim::SimXcpModule* SimFlow()
    {
        for (sim::SimXcpModule* m : sim::SimBus::Instance().XcpModules())
            if (m->Config().serial == kFlowRate)
                return m;
        return nullptr;
    }
};

TEST_P(FlowRateReadWaits, OpeningTheDialogReadsInANamedWindow)
{
    const ReadCase& c = GetParam();
    sim::SimXcpModule* flow = SimFlow();
    ASSERT_NE(flow, nullptr);
    c.fault(*flow);
    Select(kFlowRate);
    // Dropped from the bus: the read on opening connects again.
    Module(kFlowRate).SetFoundOnBus(0);
    prompts.Clear();
    WindowProbe window;
    window.pressAfterS = c.pressAfterS;
    const uint64_t pressedAt = platform::NowMs();
    std::vector<uint16_t> counts;
    QString entries;
    OpenWith([&](QDialog& d) { CharacteristicsShown(d, counts, entries); });
    ASSERT_EQ(window.titles, std::vector<std::string>{"Kennlinien lesen"});
    EXPECT_LE(window.openedAtMs - pressedAt, 100u) << "the window stood only after bus work";
    EXPECT_LE(window.longestSilenceMs, 150u) << "the window went unanswered";
    const uint32_t bound = static_cast<uint32_t>(Module(kFlowRate).GetResponseTimeout());
    EXPECT_EQ(window.waitText.rfind("Warten: Modul 4720 (FlowRate) sendet die Kennlinien, 0 s von h\xF6"
                                    "chstens " +
                                        std::to_string(bound / 1000) + " s",
                                    0),
              0u)
        << window.waitText;
    EXPECT_LT(window.endedAtMs - window.openedAtMs, bound);
    if (c.pressAfterS >= 0) {
        ASSERT_TRUE(window.pressed);
        EXPECT_LT(window.endedAtMs - window.pressedAtMs, 1000u) << "the window outlasted the press";
    }
    EXPECT_EQ(counts, std::vector<uint16_t>(5, c.pointCount));
    if (c.entries) {
        EXPECT_EQ(entries, QString::fromLatin1(c.entries));
    }
    std::vector<std::string> boxes;
    for (const auto& b : prompts.Boxes())
        boxes.push_back(b.text);
    EXPECT_EQ(boxes, c.boxes);
}

INSTANTIATE_TEST_SUITE_P(FlowRate, FlowRateReadWaits, ::testing::ValuesIn(kFlowRateReadWaitsCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
