// The module parameter dialog against a simulated second-family module of the
// standard line: the groups it reads at opening and the order in which Apply
// writes them, also when the module refuses one command.
#include <QCheckBox>
#include <QRadioButton>
#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

#include "ShellDlgSupport.h"
#include "app/AppTestSupport.h"
#include "app/ModuleParamDlg.h"
#include "bus/vosk/VoskFixture.h"
#include "model/ModuleCommandGuards.h"

namespace {

using shelltest::Item;
using sim::SimXcpModule;

constexpr uint32_t kCommandAt = SimXcpModule::kHeader + 70;
constexpr uint32_t kWriteFlagAt = SimXcpModule::kHeader + 3;
constexpr uint32_t kReadFlagAt = SimXcpModule::kHeader + 2;
constexpr uint16_t kNone = 0xFFFF;

bool Covers(uint32_t address, size_t elements, uint32_t at)
{
    return at >= address && at < address + elements;
}

struct XcpCase {
    const char* name;
    uint16_t refused;              // command whose flag the module never clears
    int result;                    // of Apply()
    uint32_t message;              // last message box (0: none after opening)
    const char* unreadGroup;       // named in the report at opening (nullptr: none)
    std::vector<uint16_t> applied; // commands run by Apply, in order
};

void PrintTo(const XcpCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModuleParamXcp : public VoskFixture, public ::testing::WithParamInterface<XcpCase> {
protected:
    void SetUp() override
    {
        VoskFixture::SetUp();
        SetAppDialogs(&dialogs);
        SimXcpModule& s = AddSim(7301, "Quvena8", kAnalogProduct, 8);
        index = AddXcpRecord(7301, "Quvena8", kAnalogProduct);
        Record(index).Header().SetVersion(4700);
        ASSERT_TRUE(Record(index).IsNewAnalog());
        ASSERT_TRUE(Record(index).IsStandardLineProduct());
        // Around the usual command behaviour: answer the mode query with KL 15,
        // keep the flag of the refused command raised, log every command run.
        auto inner = s.GetWriteHook();
        s.SetWriteHook([this, inner](SimXcpModule& m, uint32_t address, size_t elements) {
            if (inner)
                inner(m, address, elements);
            const uint16_t command = m.ReadU16(kCommandAt);
            if (Covers(address, elements, kCommandAt))
                m.Faults().flagClearReads = command == refused ? -1 : 1;
            uint8_t flag = 0;
            const bool raised = (Covers(address, elements, kWriteFlagAt) && m.Read(kWriteFlagAt, &flag, 1) && flag) ||
                                (Covers(address, elements, kReadFlagAt) && m.Read(kReadFlagAt, &flag, 1) && flag);
            if (!raised)
                return;
            run.push_back(command);
            parameters[command] = {m.ReadU16(kCommandAt + 2), m.ReadU32(kCommandAt + 4)};
            if (command == kCmdReadActivationMode)
                m.WriteU16(kCommandAt + 2, kModeKl15);
        });
        prompts.Clear();
    }
    void TearDown() override
    {
        SetAppDialogs(nullptr);
        VoskFixture::TearDown();
    }

    int index = 0;
    uint16_t refused = kNone;
    std::vector<uint16_t> run;
    std::map<uint16_t, std::pair<uint16_t, uint32_t>> parameters;
    FakeAppDialogs dialogs;
};

TEST_P(ModuleParamXcp, ReadsThenAppliesInOrderAndStopsAtARefusal)
{
    const XcpCase& c = GetParam();
    refused = c.refused;
    CModuleParamDlg dlg(index);
    dlg.show();
    if (c.unreadGroup) {
        ASSERT_EQ(prompts.Boxes().size(), 1u);
        EXPECT_NE(prompts.Boxes()[0].text.find(c.unreadGroup), std::string::npos) << prompts.Boxes()[0].text;
    } else {
        const auto boxes = prompts.Boxes();
        EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), [](const auto& b) {
            return b.text.find("Aktivierung") != std::string::npos;
        })) << "the activation groups were read";
        EXPECT_TRUE(Item<QRadioButton>(dlg, 1083)->isChecked()) << "the module's mode is shown";
    }
    const size_t boxesAtOpening = prompts.Boxes().size();
    run.clear();

    EXPECT_EQ(dlg.Apply(), c.result);
    EXPECT_EQ(run, c.applied);
    if (c.message) {
        ASSERT_EQ(prompts.Boxes().size(), boxesAtOpening + 1);
        EXPECT_EQ(prompts.Boxes().back().text, AppString(c.message));
    } else {
        EXPECT_EQ(prompts.Boxes().size(), boxesAtOpening);
    }
    // Whatever was written of the activation conditions carries its guard.
    if (parameters.count(kCmdWriteActivationMode)) {
        EXPECT_EQ(parameters[kCmdWriteActivationMode],
                  (std::pair<uint16_t, uint32_t>{kModeKl15, kGuardActivationMode}));
    }
    if (parameters.count(kCmdWriteActivationDelay)) {
        EXPECT_EQ(parameters[kCmdWriteActivationDelay].second, kGuardActivationDelay);
    }
    if (parameters.count(kCmdWriteDeactivationDelay)) {
        EXPECT_EQ(parameters[kCmdWriteDeactivationDelay].first, kGuardDeactivationDelay);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleParamXcp,
    ::testing::Values(XcpCase{"AllTaken",
                              kNone,
                              1,
                              0,
                              nullptr,
                              {kCmdSampleRateSwitchId, kCmdSetLedIntensity, kCmdWriteActivationDelay,
                               kCmdWriteDeactivationDelay, kCmdWriteActivationMode, kCmdStoreParameters}},
                      // The groups before stay written; nothing is stored.
                      XcpCase{"ModeRefused",
                              kCmdWriteActivationMode,
                              -3,
                              32806,
                              nullptr,
                              {kCmdSampleRateSwitchId, kCmdSetLedIntensity, kCmdWriteActivationDelay,
                               kCmdWriteDeactivationDelay, kCmdWriteActivationMode}},
                      // A mode that could not be read is never written back.
                      XcpCase{"ModeUnread",
                              kCmdReadActivationMode,
                              1,
                              0,
                              "Aktivierungsbedingung",
                              {kCmdSampleRateSwitchId, kCmdSetLedIntensity, kCmdWriteActivationDelay,
                               kCmdWriteDeactivationDelay, kCmdStoreParameters}}),
    [](const ::testing::TestParamInfo<XcpCase>& info) { return std::string(info.param.name); });

} // namespace
