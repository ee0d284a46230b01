#include <algorithm>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "BusFixture.h"
#include "bus/KvaserBackend.h"
#include "bus/ModuleBus.h"
#include "bus/PeakBackend.h"
#include "bus/VectorCanBackend.h"
#include "bus/VectorXlBackend.h"
#include "candrv/KvaserCanlib.h"
#include "candrv/PeakDriver.h"
#include "candrv/VectorCanDriver.h"
#include "candrv/VectorXlDriver.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "platform/StringTable.h"

using namespace candrv;

namespace {

// The message texts are Windows-1252, as the prompts receive them, so they are compared byte for
// byte without conversion.
const std::string kNoHardware = "ACHTUNG: Keine CAN-Hardware vorhanden!";
// The literal is split after the last \xFC because a hex escape takes every hex digit that
// follows. The "f" of "fen" is one and would be drawn into the escape, whereas the "g" in
// "verf\xFCgbar" ends it by itself.
const std::string kNoChannel =
    "ACHTUNG: Kanal nicht verf\xFCgbar. Bitte Anschluss des Transceivers und Konfiguration pr\xFC"
    "fen.";
// The wanted interface is missing and another one stands in.
std::string StandingIn(const std::string& wanted, const std::string& taken)
{
    // Both names go in as given, so a row must use the text of the box, such as "Vector XL", and
    // not the table's Name(), such as "VectorXl".
    return "ACHTUNG: Die gew\xE4hlte CAN-Hardware \"" + wanted + "\" ist nicht vorhanden, es wird \"" + taken +
           "\" verwendet.";
}

// An ACTIVE_CAN_HARDWARE value that names no interface: above every value the
// table's back-ends and the settings (6: none) take, so that a new back-end
// (the next free value, 5) never makes it one.
int32_t FreeHardwareValue(int32_t above = 0)
{
    // Starting at 6 keeps the value for "none" out even though no back-end carries it. The values
    // 4, 3, 1 and 1 leave the maximum at 6.
    int32_t highest = 6;
    for (const CCanBackend* backend : CanBackendTable())
        highest = std::max(highest, backend->HardwareValue());
    // With a maximum of 6 the default gives 7 and an argument of 2 gives 9, so two rows can use
    // two different unknown values.
    return highest + 1 + above;
}

// One row of the choice matrix: which libraries exist, what the settings ask for, and everything
// the choice must leave behind.
struct ChoiceCase {
    const char* name;
    // Presence of the library only. A present library can still fail to give a channel, which the
    // tweak or a scripted failure arranges.
    bool vectorCan, vectorXl, peak, kvaser;
    int32_t wanted;
    std::function<void(StandInSetup&)> tweak; // channel availability, scripts
    CanBackendKind expected;
    // The settings value after the choice. It becomes the value of the back-end taken, and stays
    // as it was when none is: 2 remains 2 in SoftingFallsBackToNothing.
    int32_t wantedAfter;
    // The expected boxes in the order they appear, compared as a whole list, so a surplus or
    // repeated box fails the row too.
    std::vector<std::string> boxes;
    // Not the same as having a back-end: NothingWanted6 ends with none active and still expects 1,
    // because no hardware was asked for.
    uint8_t hardwarePresent;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the bus set-up with the row parameter, so each row runs in its own fixture with fresh
// prompts and closed back-ends.
class ChoiceTest : public BusFixture, public ::testing::WithParamInterface<ChoiceCase> {};

} // namespace

// Runs one row: build the setup from its flags, apply the tweak, choose, then compare the active
// back-end, the written-back value, the boxes and the flags.
TEST_P(ChoiceTest, ChoosesWantedOrFallsBackWithTheWarnings)
{
    const ChoiceCase& c = GetParam();
    StandInSetup s = NoHardware();
    s.vectorCan.present = c.vectorCan;
    s.vectorXl.present = c.vectorXl;
    s.peak.present = c.peak;
    s.kvaser.present = c.kvaser;
    // An empty std::function throws when called, and the rows that pass nullptr hold just that.
    if (c.tweak)
        c.tweak(s);
    UseSetup(s);
    // This failure belongs to the driver's call script and not to the StandInSetup a tweak
    // receives, so it is picked by row name and armed after the setup is installed.
    if (std::string(c.name) == "VectorActivationFails")
        VectorCanScript().Fail("vcanActivateChannel", VCAN_ERR_HW_NOT_PRESENT);

    CanBackendSettings settings;
    settings.activeCanHardware = c.wanted;
    // The settings are both input and output here: the choice reads the wanted value and may
    // replace it.
    ChooseCanBackend(settings);

    EXPECT_EQ(ActiveCanBackend(), c.expected);
    EXPECT_EQ(settings.activeCanHardware, c.wantedAfter);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(g_CanHardwarePresent, c.hardwarePresent);
    // The texts were compared above; this holds each box to the same caption and warning style,
    // and does nothing for rows without boxes.
    for (const auto& box : prompts.Boxes()) {
        EXPECT_EQ(box.caption, "Achtung");
        EXPECT_EQ(box.type, platform::MB_OK | platform::MB_ICONWARNING);
    }
    // The flags add up as integers, so the sum also catches two set at once. A Softing flag left
    // on beside PEAK after a fall-back would give 2 instead of 1.
    EXPECT_EQ(g_UseKvaser + g_UsePeak + g_UseVectorCan + g_UseVectorXl + g_UseSofting,
              c.expected == CanBackendKind::None ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, ChoiceTest,
    ::testing::Values(
        ChoiceCase{"NothingWanted1", false, false, false, false, 1, nullptr, CanBackendKind::None, 1, {kNoHardware}, 0},
        ChoiceCase{"NothingWanted6", false, false, false, false, 6, nullptr, CanBackendKind::None, 6, {}, 1},
        ChoiceCase{"PeakWantedKvaserThere",
                   false,
                   false,
                   false,
                   true,
                   3,
                   nullptr,
                   CanBackendKind::Kvaser,
                   4,
                   {StandingIn("PeakCAN", "KvaserCAN")},
                   1},
        ChoiceCase{"SoftingFallsBackToPeak",
                   false,
                   false,
                   true,
                   true,
                   2,
                   nullptr,
                   CanBackendKind::Peak,
                   3,
                   {}, // Softing has no back-end: it always falls back, no choice was overruled
                   1},
        ChoiceCase{"VectorWantedPeakThere",
                   false,
                   false,
                   true,
                   false,
                   1,
                   nullptr,
                   CanBackendKind::Peak,
                   3,
                   {StandingIn("VectorCAN", "PeakCAN")},
                   1},
        // A value that names no interface asks for none: no note.
        ChoiceCase{"UnknownValueWanted",
                   false,
                   true,
                   false,
                   false,
                   FreeHardwareValue(2),
                   nullptr,
                   CanBackendKind::VectorXl,
                   1,
                   {},
                   1},
        ChoiceCase{
            "NoneWantedVectorXlThere", false, true, false, false, 6, nullptr, CanBackendKind::VectorXl, 1, {}, 1},
        ChoiceCase{"FreeValueWantedPeakThere",
                   false,
                   false,
                   true,
                   false,
                   FreeHardwareValue(),
                   nullptr,
                   CanBackendKind::Peak,
                   3,
                   {},
                   1},
        ChoiceCase{
            "NegativeValueWantedKvaserThere", false, false, false, true, -1, nullptr, CanBackendKind::Kvaser, 4, {}, 1},
        ChoiceCase{"VectorWantedOnlyXlThere", false, true, true, false, 1, nullptr, CanBackendKind::VectorXl, 1, {}, 1},
        // The note names the library that stands in, not the caption the two Vector libraries share.
        ChoiceCase{"PeakWantedOnlyVectorXlThere",
                   false,
                   true,
                   false,
                   false,
                   3,
                   nullptr,
                   CanBackendKind::VectorXl,
                   1,
                   {StandingIn("PeakCAN", "Vector XL")},
                   1},
        ChoiceCase{"KvaserWantedVectorCanThere",
                   true,
                   true,
                   false,
                   false,
                   4,
                   nullptr,
                   CanBackendKind::VectorCan,
                   1,
                   {StandingIn("KvaserCAN", "VectorCAN")},
                   1},
        ChoiceCase{"SoftingFallsBackToNothing",
                   false,
                   false,
                   false,
                   false,
                   2,
                   nullptr,
                   CanBackendKind::None,
                   2,
                   {kNoHardware},
                   0},
        ChoiceCase{
            "StartValueTakesFirstReady", false, true, true, true, 0, nullptr, CanBackendKind::VectorXl, 1, {}, 1},
        ChoiceCase{
            "BothVectorTakesVectorCan", true, true, false, false, 1, nullptr, CanBackendKind::VectorCan, 1, {}, 1},
        ChoiceCase{"KvaserWanted", true, true, true, true, 4, nullptr, CanBackendKind::Kvaser, 4, {}, 1},
        ChoiceCase{"PeakWanted", true, true, true, true, 3, nullptr, CanBackendKind::Peak, 3, {}, 1},
        ChoiceCase{"KvaserChannelMissingOnce",
                   false,
                   false,
                   false,
                   true,
                   4,
                   [](StandInSetup& s) { s.kvaser.channelAvailable = false; },
                   CanBackendKind::None,
                   4,
                   {kNoChannel, kNoHardware},
                   0},
        ChoiceCase{"KvaserChannelMissingWithVector",
                   false,
                   true,
                   false,
                   true,
                   4,
                   [](StandInSetup& s) { s.kvaser.channelAvailable = false; },
                   CanBackendKind::VectorXl,
                   1,
                   {StandingIn("KvaserCAN", "Vector XL")},
                   1},
        ChoiceCase{"VectorActivationFails",
                   true,
                   true,
                   false,
                   true,
                   1,
                   [](StandInSetup& s) { s.kvaser.channelAvailable = false; },
                   CanBackendKind::None,
                   1,
                   {kNoChannel, kNoChannel, kNoHardware},
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// The table lists the four back-ends in the order send and receive test their
// active flags, each with the flags the rest of the program reads, the
// ACTIVE_CAN_HARDWARE value that asks for it and its stand-in's word; a
// further back-end comes after them.
TEST_F(BusFixture, TableHoldsTheFourBackendsWithTheirFlagsInTheOrderTheyAreTested)
{
    // What one table entry must report. The two pointers name the very globals the back-end has to
    // hand out.
    struct Row {
        CanBackendKind kind;
        std::string name;
        std::string standIn;
        int32_t hardwareValue;
        uint8_t* active;
        uint8_t* ready;
    };
    // The order matters: row i is compared with table entry i, and the loops at the end rely on it
    // for precedence.
    const Row rows[] = {
        {CanBackendKind::Kvaser, "Kvaser", "kvaser", 4, &g_UseKvaser, &g_KvaserReady},
        {CanBackendKind::Peak, "Peak", "peak", 3, &g_UsePeak, &g_PeakReady},
        {CanBackendKind::VectorCan, "VectorCan", "vector", 1, &g_UseVectorCan, &g_VectorCanReady},
        {CanBackendKind::VectorXl, "VectorXl", "vectorxl", 1, &g_UseVectorXl, &g_VectorXlReady},
    };
    const auto table = CanBackendTable();
    // At least, not exactly, so that a further back-end does not break the test. It is an ASSERT
    // because the loop below would otherwise index past a shorter table.
    ASSERT_GE(table.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(table[i]->Kind(), rows[i].kind);
        EXPECT_EQ(table[i]->Name(), rows[i].name);
        EXPECT_EQ(table[i]->StandIn(), rows[i].standIn);
        EXPECT_EQ(table[i]->HardwareValue(), rows[i].hardwareValue);
        // Addresses are compared, not values. A back-end returning a flag of its own with the same
        // content would pass a value check while the rest of the program read another variable.
        EXPECT_EQ(&table[i]->ActiveFlag(), rows[i].active);
        EXPECT_EQ(&table[i]->ReadyFlag(), rows[i].ready);
        // The lookup by kind must give the same object as the table, not an equal copy.
        EXPECT_EQ(CanBackendOf(rows[i].kind), table[i]);
    }
    // With several active flags set, the first of the table carries the frames.
    for (const Row& row : rows)
        *row.active = 1;
    // Each turn clears the flag that just won, so the next row must take over: Kvaser, PEAK,
    // Vector CAN, Vector XL, and none once all are cleared.
    for (const Row& row : rows) {
        EXPECT_EQ(ActiveCanBackend(), row.kind);
        *row.active = 0;
    }
    EXPECT_EQ(ActiveCanBackend(), CanBackendKind::None);
}

// Each library alone: only its back-end reports itself present, becomes
// active, and gives ACTIVE_CAN_HARDWARE its value.
TEST_F(BusFixture, EachBackendAloneIsTheOnlyOnePresent)
{
    for (const CCanBackend* alone : CanBackendTable()) {
        SCOPED_TRACE(alone->Name());
        // Closes whatever the previous turn opened, so a library left open cannot pass for the one
        // under test.
        UseSetup(OnlyPresent(alone->Kind()));
        // Fresh settings on each turn, since the choice writes its result into them and would
        // otherwise ask for the last back-end again.
        CanBackendSettings settings;
        ChooseCanBackend(settings);
        // Both sides are booleans: the entry under test must report present and each other entry
        // absent.
        for (const CCanBackend* backend : CanBackendTable())
            EXPECT_EQ(backend->Present(), backend == alone) << backend->Name();
        EXPECT_EQ(ActiveCanBackend(), alone->Kind());
        EXPECT_EQ(settings.activeCanHardware, alone->HardwareValue());
    }
}

// A channel that cannot be activated ends the Vector set-up. Vector XL is present here, so a count
// of zero shows that it was not tried, rather than not there.
TEST_F(BusFixture, VectorActivationFailureDoesNotTryXlAndFlagsTheChannel)
{
    UseSetup(AllPresent());
    VectorCanScript().Fail("vcanActivateChannel", VCAN_ERR_HW_NOT_PRESENT);
    CanBackendSettings settings;
    // The set-up is run directly first, so that its own result can be seen; the choice below
    // reports only through flags, boxes and settings.
    EXPECT_EQ(ccpInit(settings), 0xFC);
    EXPECT_EQ(VectorXlScript().Count("xlOpenDriver"), 0);
    EXPECT_EQ(g_VectorCanReady, 0);
    ChooseCanBackend(settings);
    EXPECT_EQ(g_VectorChannelMissing, 1);
    EXPECT_EQ(g_KvaserChannelMissing, 0); // Kvaser is there
}

// Pins the complete log and the driver calls of a successful Vector CAN set-up. The rate of 250000
// is followed from the settings into the recorded call.
TEST_F(BusFixture, VectorCanSetUpLogsAndRegisters)
{
    UseSetup(AllPresent());
    CanBackendSettings settings;
    settings.canBusBaudrate = 250000;
    ASSERT_EQ(ccpInit(settings), 0);
    // The empty entries are blank lines, which appear when a logged text brings its own line end
    // and the log adds another. Comparing the whole list fixes the order and shuts out extra
    // lines.
    const std::vector<std::string> expected = {"Protkoll f\xFCr CCP und CAN: ccpInit()",
                                               "Trying to initialize Vector CAN",
                                               "",
                                               "hwtype: 2, hwindex: 0, hwchannel: 1",
                                               "",
                                               "Vector: No Registration found, generating new",
                                               "",
                                               "hwtype: 2, hwindex: 0, hwchannel: 1",
                                               "",
                                               "Vector CAN driver successfully initialised",
                                               ""};
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(g_VectorCanReady, 1);
    // Each text must match a recorded call in full, arguments included, but the order of the calls
    // is not checked. The two acceptance calls differ by the top bit, 0x80000000, which marks
    // extended identifiers.
    for (const char* call : {"vcanSetApplConfig(Morvalink,0,2,0,1)", "vcanSetChannelBitrate(0,0x1,250000)",
                             "vcanOpenPort(Morvalink,0x1,0x1,1024)", "vcanSetChannelAcceptance(0,0x1,0x0,0x0)",
                             "vcanSetChannelAcceptance(0,0x1,0x80000000,0x80000000)", "vcanSetTimerRate(0,50000)",
                             "vcanSetNotification(0,1)", "vcanActivateChannel(0,0x1)"})
        EXPECT_TRUE(Called(VectorCanScript(), call)) << call;
}

// One row per set-up step that can fail: the step's line, the result and what stays open.
struct StepCase {
    const char* name;
    int backend; // 0 Vector CAN, 1 Vector XL, 2 PEAK
    const char* call;
    int32_t status;
    const char* line;
    // What the set-up function must return. PEAK hands the status on, Vector XL turns each failure
    // into 0xFF, and Vector CAN turns a failed channel mask of 1 into 129.
    int32_t result;
};

// Gives failure messages the row's name instead of a byte dump.
void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs each failing step in its own fixture, so the log searched holds no line from another row.
class StepFailureTest : public BusFixture, public ::testing::WithParamInterface<StepCase> {};

// Fails one driver call and checks that the set-up logs the step, returns the expected result and
// gives back whatever it had opened before.
TEST_P(StepFailureTest, LogsTheStepAndLeavesNothingOpen)
{
    const StepCase& c = GetParam();
    // Everything is present, so the scripted call is the one cause of failure.
    StandInSetup s = AllPresent();
    UseSetup(s);
    CallScript& script = c.backend == 0 ? VectorCanScript() : c.backend == 1 ? VectorXlScript() : PeakScript();
    script.Fail(c.call, c.status);
    CanBackendSettings settings;
    int32_t result = 0;
    // The back-end's own set-up is called rather than ccpInit, so the result and the log belong to
    // this library alone.
    if (c.backend == 0)
        result = InitVectorCan(settings);
    else if (c.backend == 1)
        result = InitVectorXl(settings);
    else
        result = InitPeakCan(settings);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(LogHas(c.line)) << c.line;
    if (c.backend == 0) {
        EXPECT_EQ(VectorCanOpenPorts(), 0);
        EXPECT_EQ(g_VectorCan.port, -1);
        // The text is looked up from the result and not the scripted status, so the channel mask
        // row expects the words for 129.
        EXPECT_TRUE(LogHas(std::string("ERROR: ") + vcanGetErrorString(static_cast<VcanStatus>(c.result))));
    } else if (c.backend == 1) {
        EXPECT_EQ(VectorXlOpenPorts(), 0);
        EXPECT_EQ(g_VectorXl.port, -1);
    } else {
        // PEAK has no port to check; a registered client is what a broken-off set-up could leave
        // behind.
        EXPECT_EQ(PeakClients(), 0);
        EXPECT_EQ(g_PeakReady, 0);
    }
}

// The rows follow the set-up steps, so later ones have more to undo. XlResetClock expects the line
// of a successful port opening: the port was open when the clock reset failed and must be closed
// again. In XlOpenPort the handle is still -1, printed as 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Steps, StepFailureTest,
    ::testing::Values(
        StepCase{"VcanOpenDriver", 0, "vcanOpenDriver", 201, "ERROR: Vector open driver", 201},
        StepCase{"VcanRegistration", 0, "vcanSetApplConfig", 101, "ERROR: Vector Registration failed", 101},
        StepCase{"VcanChannelMask", 0, "vcanGetChannelMask", 1, "ERROR: Vector Get channel mask", 129},
        StepCase{"VcanOpenPort", 0, "vcanOpenPort", 112, "ERROR: Vector Open port", 112},
        StepCase{"VcanBitrate", 0, "vcanSetChannelBitrate", 101, "ERROR: Vector Channel bit rate", 101},
        StepCase{"VcanResetClock", 0, "vcanResetClock", 118, "ERROR: Vector Reset clock", 118},
        StepCase{"VcanAcceptance", 0, "vcanSetChannelAcceptance", 101, "ERROR: Vector Channel acceptence standard id",
                 101},
        StepCase{"XlOpenDriver", 1, "xlOpenDriver", 201, "ERROR: VectorXL open driver", 0xFF},
        StepCase{"XlApplConfig", 1, "xlSetApplConfig", 255, "ERROR: VectorXL application config", 0xFF},
        StepCase{"XlChannelMask", 1, "xlGetChannelMask", 1, "ERROR: VectorXL channel mask", 0xFF},
        StepCase{"XlOpenPort", 1, "xlOpenPort", 112,
                 "- OpenPort         : CM=0x1, PH=0xFFFFFFFF, PM=0x1, XL_ERR_INVALID_ACCESS", 0xFF},
        StepCase{"XlResetClock", 1, "xlResetClock", 118, "- OpenPort         : CM=0x1, PH=0x00, PM=0x1, XL_SUCCESS",
                 0xFF},
        StepCase{"PeakRegisterNet", 2, "CAN_RegisterNet", 0x1400, "ERROR: Peak: CAN_RegisterNet failed", 0x1400},
        StepCase{"PeakRegisterClient", 2, "CAN_RegisterClient", 0x2000, "ERROR: Peak: ClientRegistration failed",
                 0x2000},
        StepCase{"PeakConnect", 2, "CAN_ConnectToNet", 0x1800, "ERROR: Peak: ConnectToNet failed", 0x1800},
        StepCase{"PeakRegisterMsg", 2, "CAN_RegisterMsg", 0x8000, "ERROR: Peak: RegisterMsg failed", 0x8000}),
    [](const auto& info) { return std::string(info.param.name); });

// The acceptance filter is set twice, first for standard and then for extended identifiers.
// Failing the second call shows that it has its own line; the search compares whole lines, so the
// longer "standard id" line cannot satisfy it.
TEST_F(BusFixture, VectorAcceptanceOfExtendedIdsFailsOnItsOwnLine)
{
    UseSetup(AllPresent());
    VectorCanScript().FailNth("vcanSetChannelAcceptance", VCAN_ERR_WRONG_PARAMETER, 2);
    EXPECT_EQ(InitVectorCan(CanBackendSettings{}), VCAN_ERR_WRONG_PARAMETER);
    EXPECT_TRUE(LogHas("ERROR: Vector Channel acceptence"));
    EXPECT_EQ(VectorCanOpenPorts(), 0);
}

// Another application may hold the right to configure the channel. The set-up must then succeed
// without touching the bit rate, as a zero count of that call shows.
TEST_F(BusFixture, XlWithoutInitAccessSkipsTheBitRate)
{
    StandInSetup s = AllPresent();
    s.xlNoInitAccess = true;
    UseSetup(s);
    EXPECT_EQ(InitVectorXl(CanBackendSettings{}), 0);
    EXPECT_TRUE(LogHas("-                  : we have NO init access!"));
    EXPECT_EQ(VectorXlScript().Count("xlCanSetChannelBitrate"), 0);
}

TEST_F(BusFixture, XlBitRateLineAndFailure)
{
    UseSetup(AllPresent());
    CanBackendSettings settings;
    settings.canBusBaudrate = 125000;
    EXPECT_EQ(InitVectorXl(settings), 0);
    EXPECT_TRUE(LogHas("- OpenPort         : CM=0x1, PH=0x00, PM=0x1, XL_SUCCESS"));
    EXPECT_TRUE(LogHas("- SetChannelBitrate: baudr.=125000, XL_SUCCESS"));
    // The second set-up has to start from a closed driver, with the failure armed only after the
    // good run.
    CloseCanBackends();
    VectorXlScript().Fail("xlCanSetChannelBitrate", XL_ERROR);
    // XL_ERROR is not passed on: this set-up reports its failures as 0xFF.
    EXPECT_EQ(InitVectorXl(settings), 0xFF);
}

// Codes 1 to 4 each select a register value; 0 and 7 lie outside and get the value of code 3,
// 0x001C.
TEST_F(BusFixture, PeakBitTimingFromTheBaudRateCode)
{
    const std::pair<int32_t, uint16_t> cases[] = {{1, 0x031C}, {2, 0x011C}, {3, 0x001C},
                                                  {4, 0x0014}, {0, 0x001C}, {7, 0x001C}};
    for (const auto& [code, btr] : cases) {
        // A new setup per code, so that the net of the previous turn is gone and this one is
        // registered anew with its own timing.
        UseSetup(AllPresent());
        CanBackendSettings settings;
        settings.peakBaudrate = code;
        settings.peakHardwareHandle = 2;
        ASSERT_EQ(InitPeakCan(settings), 0);
        EXPECT_EQ(PeakNetBitTiming("KorVin"), btr) << code;
        // If the first name query is entry 0 of the record, the 32 queries fill entries 0 to 31
        // and the registration is entry 32. A search that stopped early or registered too soon
        // would shift this.
        EXPECT_EQ(PeakScript().IndexOf("CAN_RegisterNet"),
                  PeakScript().IndexOf("CAN_GetNetName") + 32); // all 32 nets asked first
        CloseCanBackends();
    }
}

// Two ways to end the search over the nets: a net that already exists is joined instead of
// registered, and a driver error breaks off the set-up.
TEST_F(BusFixture, PeakUsesAnExistingNetAndStopsOnAGetNetNameError)
{
    StandInSetup s = AllPresent();
    s.peakExistingNet = 5;
    UseSetup(s);
    EXPECT_EQ(InitPeakCan(CanBackendSettings{}), 0);
    EXPECT_EQ(PeakScript().Count("CAN_RegisterNet"), 0);
    // Net 5 is found with the fifth query, so the search stops at the hit instead of asking all
    // 32.
    EXPECT_EQ(PeakScript().Count("CAN_GetNetName"), 5);
    EXPECT_EQ(PeakClients(), 1);
    CloseCanBackends();
    EXPECT_EQ(PeakClients(), 0);

    UseSetup(AllPresent());
    // The third query fails. That error must not be taken for an unused net, which would let the
    // set-up carry on.
    PeakScript().FailNth("CAN_GetNetName", 0x2000, 3);
    EXPECT_EQ(InitPeakCan(CanBackendSettings{}), 0x2000);
    EXPECT_TRUE(LogHas("ERROR: Peak: CAN_GetNetName failed"));
    // The first half did register a client, so this zero relies on the new setup starting with an
    // empty call record.
    EXPECT_EQ(PeakScript().Count("CAN_RegisterClient"), 0);
}

// The setting counts channels from 1 and CANlib from 0, so channel 1 is opened as 0. Numbers
// outside the range are refused as "not found".
TEST_F(BusFixture, KvaserOpensTheChannelBeforeTheNumberAndRefusesOthers)
{
    UseSetup(AllPresent());
    CanBackendSettings settings;
    settings.kvaserChannel = 1;
    ASSERT_EQ(InitKvaserCan(settings), 0);
    EXPECT_TRUE(Called(KvaserScript(), "canOpenChannel(0,8)"));
    EXPECT_EQ(g_Kvaser.handle, 1); // handles count from 1
    EXPECT_EQ(KvaserOpenHandles(), 1);
    CloseCanBackends();
    EXPECT_EQ(KvaserOpenHandles(), 0);
    EXPECT_FALSE(KvaserLibraryLoaded());

    // 0 is the first value below the range and 33 lies above it. INT32_MIN cannot have 1
    // subtracted without overflow, so the range has to be tested before the conversion.
    for (int32_t channel : {0, 33, -5, INT32_MIN}) {
        UseSetup(AllPresent());
        settings.kvaserChannel = channel;
        EXPECT_EQ(InitKvaserCan(settings), canERR_NOTFOUND) << channel;
        EXPECT_TRUE(LogHas("CANKvaser: Specified device not found"));
        EXPECT_EQ(g_KvaserReady, 0);
        EXPECT_TRUE(KvaserLibraryLoaded()); // a failed set-up leaves CANlib loaded
        // Closing has to unload the library even when no channel was opened, since the failed
        // set-up left it loaded.
        CloseCanBackends();
        EXPECT_FALSE(KvaserLibraryLoaded());
    }
}

// The missing-channel flag is reserved for a channel that is not there. Another open error leaves
// it clear, and the choice moves on to Vector CAN.
TEST_F(BusFixture, KvaserOtherOpenFailureGivesNoWarning)
{
    UseSetup(AllPresent());
    KvaserScript().Fail("canOpenChannel", canERR_HARDWARE);
    CanBackendSettings settings;
    settings.activeCanHardware = 4;
    ChooseCanBackend(settings);
    EXPECT_EQ(g_KvaserReady, 0);
    EXPECT_EQ(g_KvaserChannelMissing, 0);
    // No channel warning: only the note that Vector stands in for the Kvaser the set-up asked for.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{StandingIn("KvaserCAN", "VectorCAN")});
    EXPECT_EQ(ActiveCanBackend(), CanBackendKind::VectorCan);
}

// Both steps come after the channel is open, so a failure must close the handle again and leave
// the ready flag clear.
TEST_F(BusFixture, KvaserIsReadyOnlyOnTheBus)
{
    for (const char* call : {"canSetBitrate", "canBusOn"}) {
        UseSetup(AllPresent());
        KvaserScript().Fail(call, canERR_HARDWARE);
        EXPECT_EQ(InitKvaserCan(CanBackendSettings{}), canERR_HARDWARE) << call;
        EXPECT_EQ(g_KvaserReady, 0);
        EXPECT_EQ(KvaserOpenHandles(), 0);
        CloseCanBackends();
    }
}

// Three troubles with the library: an entry point missing, no library in the folder, and a close
// that fails.
TEST_F(BusFixture, CanlibMissingOrIncompleteMakesKvaserUnavailable)
{
    StandInSetup s = AllPresent();
    // One missing function is enough to refuse the whole library, so no call can later go through
    // a null pointer. The loader says -1, the set-up turns it into -99.
    s.missingCanlibEntry = "canWaitForEvent";
    UseSetup(s);
    EXPECT_EQ(LoadCanlib(), -1);
    EXPECT_EQ(InitKvaserCan(CanBackendSettings{}), -99);
    CloseCanBackends();

    s = AllPresent();
    s.canlibDir = m_dir; // no library there
    UseSetup(s);
    EXPECT_EQ(InitKvaserCan(CanBackendSettings{}), -99);

    s = AllPresent();
    s.canlibCloseFails = true;
    UseSetup(s);
    ASSERT_EQ(LoadCanlib(), 0);
    EXPECT_NE(g_Kvaser.canlib.canWaitForEvent, nullptr);
    // The failure is reported, yet the module and the function pointers are cleared all the same,
    // so nothing can call into the library afterwards.
    EXPECT_EQ(UnloadCanlib(), -2);
    EXPECT_EQ(g_Kvaser.module, nullptr);
    EXPECT_EQ(g_Kvaser.canlib.canWrite, nullptr);
}

// A first choice opens Kvaser and closes it; the second finds the library but no channel. No later
// call may reach the driver through the first handle.
TEST_F(BusFixture, SecondConfigurationNeverUsesClosedKvaserHandles)
{
    UseSetup(AllPresent());
    CanBackendSettings settings;
    settings.activeCanHardware = 4;
    ChooseCanBackend(settings);
    ASSERT_EQ(ActiveCanBackend(), CanBackendKind::Kvaser);
    CloseCanBackends(); // the first configuration object goes

    StandInSetup s = NoHardware();
    s.kvaser.present = true;
    // The library stays present on purpose: with it gone, the calls below would fail for that
    // reason and prove nothing about the old handle.
    s.kvaser.channelAvailable = false;
    UseSetup(s);
    ChooseCanBackend(settings);
    EXPECT_EQ(g_KvaserReady, 0);
    EXPECT_EQ(ActiveCanBackend(), CanBackendKind::None);
    EXPECT_NE(SetCanBitrate(4, 250000), 0);
    const uint8_t data[8] = {1};
    // CanTransmit returns 1 for a frame sent and 0 for one not sent, the opposite sense to
    // SetCanBitrate, where 0 is success.
    EXPECT_EQ(CanTransmit(0x667, 0, 8, data), 0);
    // The return values alone could hide a call that the driver rejected; the counts show that
    // none was made since the new setup.
    EXPECT_EQ(KvaserScript().Count("canWrite"), 0);
    EXPECT_EQ(KvaserScript().Count("canSetBitrate"), 0);
}

TEST_F(BusFixture, AFrameSentThroughOneBackendArrivesThroughAnother)
{
    UseSetup(AllPresent());
    CanBackendSettings settings;
    settings.activeCanHardware = 4;
    // PEAK receives only registered identifiers, so the one sent below has to be the one the
    // settings give it.
    settings.dtoId = 0x123;
    ChooseCanBackend(settings);
    ASSERT_EQ(ActiveCanBackend(), CanBackendKind::Kvaser);
    // Ready and active are different things: only Kvaser is active, while the other back-ends stay
    // open and can receive.
    ASSERT_EQ(g_PeakReady, 1);
    ASSERT_EQ(g_VectorCanReady, 1);

    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    ASSERT_EQ(CanTransmit(0x123, 0, 3, data), 1);
    TPCANMsg msg;
    // Starts at a value other than zero, so it is not mistaken for a result before the read fills
    // it in.
    uint8_t type = 9;
    ASSERT_EQ(CAN_Read(g_Peak.client, &msg, &type, nullptr), CAN_ERR_OK);
    EXPECT_EQ(msg.ID, 0x123);
    EXPECT_EQ(msg.LEN, 3);
    EXPECT_EQ(msg.DATA[2], 0xCC);
    VcanEvent* event = nullptr;
    ASSERT_EQ(vcanReceive1(g_VectorCan.port, &event), VCAN_SUCCESS);
    EXPECT_EQ(event->tag, VCAN_RECEIVE_MSG);
    EXPECT_EQ(event->msg.id, 0x123u);

    // Back from Vector CAN with a 29-bit identifier: Kvaser hears it, PEAK (not registered) does not.
    g_UseKvaser = 0;
    // Kvaser comes before Vector CAN in the table, so its flag had to be cleared as well; with
    // both set Kvaser would carry the frame.
    g_UseVectorCan = 1;
    // The top bit marks the identifier as 29-bit. The receiver sees 0x1ABCDEF without that bit and
    // canMSG_EXT in the flags instead. Only two of the three data bytes are sent.
    ASSERT_EQ(CanTransmit(0x80000000u | 0x1ABCDEF, 0, 2, data), 1);
    int32_t id = 0;
    uint8_t bytes[8] = {};
    uint32_t dlc = 0, flags = 0;
    ASSERT_EQ(g_Kvaser.canlib.canRead(g_Kvaser.handle, &id, bytes, &dlc, &flags, nullptr), canOK);
    EXPECT_EQ(id, 0x1ABCDEF);
    EXPECT_EQ(flags, canMSG_EXT);
    EXPECT_EQ(dlc, 2u);
    // The first frame was already read above, so an empty queue here means the extended frame did
    // not reach PEAK.
    EXPECT_EQ(CAN_Read(g_Peak.client, &msg, &type, nullptr), CAN_ERR_QRCVEMPTY);
}

// 0x7FF, the highest 11-bit identifier, passes. 0x10800 must be refused and not shortened: its low
// 16 bits are 0x0800, a different identifier.
TEST_F(BusFixture, PeakRefusesIdentifiersItsRecordCannotCarry)
{
    UseSetup(AllPresent());
    CanBackendSettings settings;
    settings.activeCanHardware = 3;
    ChooseCanBackend(settings);
    ASSERT_EQ(ActiveCanBackend(), CanBackendKind::Peak);
    const uint8_t data[1] = {1};
    EXPECT_EQ(CanTransmit(0x7FF, 0, 1, data), 1);
    EXPECT_EQ(CanTransmit(0x10800, 0, 1, data), 0);
    // A CAN frame holds at most 8 bytes. The buffer here has just one, so the length must be
    // refused before anything is copied.
    EXPECT_EQ(CanTransmit(0x100, 0, 9, data), 0);
}

// The first argument is the hardware value and not the active back-end: value 4 reaches Kvaser
// while Vector CAN is active.
TEST_F(BusFixture, BitRateChangeFollowsTheBackend)
{
    UseSetup(AllPresent());
    CanBackendSettings settings;
    settings.activeCanHardware = 1;
    ChooseCanBackend(settings);
    EXPECT_EQ(SetCanBitrate(1, 250000), 0);
    EXPECT_TRUE(Called(VectorCanScript(), "vcanSetChannelBitrate(0,0x1,250000)"));
    EXPECT_EQ(SetCanBitrate(1, 0), VCAN_ERR_WRONG_PARAMETER); // the driver's status
    EXPECT_EQ(SetCanBitrate(4, 1000000), 0);
    EXPECT_TRUE(Called(KvaserScript(), "canSetBitrate(1,1000000)"));
    // Kvaser reports a refused rate as 255, whereas Vector CAN above passes on the driver's own
    // status.
    EXPECT_EQ(SetCanBitrate(4, 0), 255);
    EXPECT_NE(SetCanBitrate(3, 500000), 0); // PEAK: fixed at registration
    // Softing has a hardware value but no back-end, so there is nothing to carry out the change.
    EXPECT_NE(SetCanBitrate(2, 500000), 0);

    // Vector XL when the Vector CAN library is absent.
    StandInSetup s = NoHardware();
    s.vectorXl.present = true;
    UseSetup(s);
    ChooseCanBackend(settings);
    // The same value 1 now reaches Vector XL, since both Vector libraries answer to it and only
    // this one is there.
    EXPECT_EQ(SetCanBitrate(1, 125000), 0);
    EXPECT_TRUE(Called(VectorXlScript(), "xlCanSetChannelBitrate(0,0x1,125000)"));
}

// Two rounds are needed because the Vector libraries are not opened together: the first closes
// Vector CAN, PEAK and Kvaser, the second Vector XL.
TEST_F(BusFixture, ClosingClosesEveryLibraryAndClearsTheFlags)
{
    UseSetup(AllPresent());
    CanBackendSettings settings;
    ChooseCanBackend(settings);
    StandInSetup s = NoHardware();
    s.vectorXl.present = true; // ccpInit opens XL only without Vector CAN
    // Proves that something was open, without which the zero counts after closing would mean
    // nothing.
    ASSERT_EQ(VectorCanOpenPorts(), 1);
    CloseCanBackends();
    EXPECT_EQ(VectorCanOpenPorts(), 0);
    // The port and the driver are separate: closing the port alone would leave the driver open.
    EXPECT_FALSE(VectorCanDriverOpen());
    EXPECT_EQ(PeakClients(), 0);
    EXPECT_EQ(KvaserOpenHandles(), 0);
    EXPECT_EQ(g_VectorCanReady + g_KvaserReady + g_PeakReady + g_VectorXlReady, 0);
    EXPECT_EQ(ActiveCanBackend(), CanBackendKind::None);

    UseSetup(s);
    ChooseCanBackend(settings);
    ASSERT_EQ(VectorXlOpenPorts(), 1);
    CloseCanBackends();
    EXPECT_EQ(VectorXlOpenPorts(), 0);
    EXPECT_FALSE(VectorXlDriverOpen());
}

// Reads the raw bytes. LogLines converts back to Windows-1252 and would hide the encoding that is
// to be checked.
static std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The Windows-1252 text of the callers is stored as UTF-8, the text encoding
// of every tool that reads the file here.
TEST_F(BusFixture, ProtocolLogReplacesAnOldFileAndWritesUtf8)
{
    {
        // The inner block closes the stream, so the old text is really in the file before the log
        // opens it.
        std::ofstream old(CanLogPath());
        old << "left from an earlier run\n";
    }
    WriteCanLog("Protkoll f\xFCr CCP und CAN: ccpInit()");
    // The log adds a line end to each text, so one that brings its own yields a blank line after
    // it.
    WriteCanLog("No responce from ECU\n");
    // The text is a printf format: 0x33 with %02X gives "33", hence "x,33H".
    WriteCanLog("%s,%02XH", "x", 0x33);
    EXPECT_EQ(ReadWholeFile(CanLogPath()),
              "Protkoll f\xC3\xBCr CCP und CAN: ccpInit()\nNo responce from ECU\n\nx,33H\n");
    // Counts calls, not lines: the three calls leave four lines in the file, one of them blank.
    EXPECT_EQ(CanLogCallCount(), 3);
}

// A link planted in the log's place (by another user of the working folder)
// is never followed: the file it names stays as it was, and the run's lines
// go to a new file of our own.
TEST_F(BusFixture, ProtocolLogNeverWritesThroughALink)
{
    // Holds known content, so a write through the link would show as a changed file.
    const std::string victim = CanLogPath() + ".victim";
    {
        std::ofstream v(victim);
        v << "keep\n";
    }
    // Planted before the first write, when the log has yet to create its file.
    std::filesystem::create_symlink(victim, CanLogPath());
    WriteCanLog("first");
    // Planted again while the run goes on: the open file is written, not the link.
    std::filesystem::remove(CanLogPath() + ".moved");
    // On POSIX an open file keeps its identity when renamed, so the second line must follow it to
    // the new name.
    std::filesystem::rename(CanLogPath(), CanLogPath() + ".moved");
    std::filesystem::create_symlink(victim, CanLogPath());
    WriteCanLog("second");
    EXPECT_EQ(ReadWholeFile(victim), "keep\n");
    EXPECT_EQ(ReadWholeFile(CanLogPath() + ".moved"), "first\nsecond\n");
    struct stat st {};
    // lstat describes the name itself. stat would follow a link and report the regular file behind
    // it, so the check could not fail as intended.
    ASSERT_EQ(::lstat((CanLogPath() + ".moved").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// The receive thread and the user interface log at the same time, so each call must write its text
// and line end as one unit.
TEST_F(BusFixture, ProtocolLogLinesAreWholeFromTwoThreads)
{
    std::thread other([] {
        for (int i = 0; i < 200; ++i)
            WriteCanLog("receive thread line %d", i);
    });
    for (int i = 0; i < 200; ++i)
        WriteCanLog("ui thread line %d", i);
    // Both writers must be done before the file is read, or the count could fall short.
    other.join();
    const auto lines = LogLines();
    // Two lines run together would lower the count, and a line torn in two would leave a piece
    // without a known start. The two checks complement each other.
    EXPECT_EQ(lines.size(), 400u);
    for (const auto& line : lines)
        EXPECT_TRUE(line.rfind("receive thread line ", 0) == 0 || line.rfind("ui thread line ", 0) == 0) << line;
}

// A malformed MORVALINK_CAN gives no hardware; the warning names why, so
// that a user who never sees the error stream learns it too.
TEST_F(BusFixture, NoHardwareWarningNamesAMalformedCanEnvironment)
{
    // The first three values are malformed in different ways; "none" is valid and stands for the
    // case without a reason.
    for (const char* value : {"bogus", "vectorxl:sim=/nicht/da.vdr", "peak:foo=1", "none"}) {
        const StandInSetup setup = ParseCanEnvironment(value);
        UseSetup(setup);
        // The recorder collects over the whole test, so each value needs an empty list for the
        // exact comparison below.
        prompts.Clear();
        CanBackendSettings settings;
        // Some hardware has to be wanted: with 6, for none, no box would appear.
        settings.activeCanHardware = 1;
        ChooseCanBackend(settings);
        EXPECT_EQ(ActiveCanBackend(), CanBackendKind::None) << value;
        const std::string why = std::string(value) == "none" ? "" : "\n\nGrund: " + setup.error;
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoHardware + why}) << value;
    }
    UseSetup(ParseCanEnvironment("bogus"));
    prompts.Clear();
    CanBackendSettings settings;
    settings.activeCanHardware = 1;
    ChooseCanBackend(settings);
    ASSERT_EQ(BoxTexts().size(), 1u);
    // Checks only the start of the message, up to the first names allowed, so the list may grow
    // without breaking the test.
    EXPECT_NE(BoxTexts()[0].find("Grund: MORVALINK_CAN: unbekannte CAN-Hardware \"bogus\" (erlaubt: none, all, vector"),
              std::string::npos)
        << BoxTexts()[0];
}

// A value from outside is repeated in the box a line at most: a long or
// multi-line one cannot fill it or forge lines of its own.
TEST(CanEnvironmentText, AValueIsRepeatedOnOneShortLine)
{
    // Far longer than the limit checked below, so a value copied in full would be noticed.
    const std::string longWord(100000, 'a');
    // Covers a line break in the whole value, in an option's name and in a path, and the overlong
    // word both alone and after "sim=".
    for (const std::string& value : {std::string("x\nGrund: alles gut"), longWord, "vectorxl:sim=" + longWord,
                                     std::string("peak:s\rim=1"), std::string("peak:canlib=/a\n/b")}) {
        const std::string error = ParseCanEnvironment(value.c_str()).error;
        // The value is cut to 40 characters so that a failure does not print 100000 of them.
        ASSERT_FALSE(error.empty()) << value.substr(0, 40);
        EXPECT_EQ(error.find_first_of("\n\r"), std::string::npos) << error;
        // The limit covers the whole message, fixed words included, not just the repeated value.
        EXPECT_LT(error.size(), 400u) << value.substr(0, 40);
    }
}

// One environment value with the libraries it must switch on and whether it must give an error
// text.
struct EnvCase {
    // May be null, which is what getenv returns for a variable that is not set.
    const char* value;
    bool vectorCan, vectorXl, peak, kvaser;
    bool error;
};

// Needs no bus fixture, because parsing returns a setup without installing it.
class CanEnvironmentTest : public ::testing::TestWithParam<EnvCase> {};

TEST_P(CanEnvironmentTest, ParsesOrFallsBackToNoHardware)
{
    const EnvCase& c = GetParam();
    const StandInSetup s = ParseCanEnvironment(c.value);
    EXPECT_EQ(s.vectorCan.present, c.vectorCan);
    EXPECT_EQ(s.vectorXl.present, c.vectorXl);
    EXPECT_EQ(s.peak.present, c.peak);
    EXPECT_EQ(s.kvaser.present, c.kvaser);
    // The error text is printed on a mismatch, since the boolean alone would not tell what the
    // parser objected to.
    EXPECT_EQ(!s.error.empty(), c.error) << s.error;
}

// Null, empty and "none" all mean no hardware without an error, while a malformed value gives no
// hardware with one. Plus and comma both separate names. A known name with a bad option is dropped
// altogether: "kvaser:speed=5" does not leave Kvaser present. A "canlib" folder must exist, as
// /tmp does.
INSTANTIATE_TEST_SUITE_P(Values, CanEnvironmentTest,
                         ::testing::Values(EnvCase{nullptr, false, false, false, false, false},
                                           EnvCase{"", false, false, false, false, false},
                                           EnvCase{"none", false, false, false, false, false},
                                           EnvCase{"peak", false, false, true, false, false},
                                           EnvCase{"vector+kvaser", true, false, false, true, false},
                                           EnvCase{"vectorxl,peak", false, true, true, false, false},
                                           EnvCase{"all", true, true, true, true, false},
                                           EnvCase{"softing", false, false, false, false, true},
                                           EnvCase{"vectorxl:sim=/no/such/file.vdr", false, false, false, false, true},
                                           EnvCase{"vectorxl:sim", false, false, false, false, true},
                                           EnvCase{"kvaser:canlib=/no/such/dir", false, false, false, false, true},
                                           EnvCase{"kvaser:speed=5", false, false, false, false, true},
                                           EnvCase{"kvaser:canlib=/tmp", false, false, false, true, false}));

// Follows two configuration objects through one run. The constructor chooses the back-ends, the
// destructor closes them, and the second must not meet any handle of the first.
TEST_F(BusFixture, TwoConfigurationObjectsInOneRunNeverReuseClosedHandles)
{
    // The configuration chooses and closes the back-ends through the bus layer, as in the program.
    InstallModuleBusFactory();
    UseSetup(AllPresent());
    g_GlobalSettings = GlobalSettings{};
    g_GlobalSettings.activeCanHardware = 4;
    {
        // The block ends the object's life before the counts below are taken.
        CConfiguration first;
        EXPECT_EQ(ActiveCanBackend(), CanBackendKind::Kvaser);
        EXPECT_EQ(KvaserOpenHandles(), 1);
    }
    EXPECT_EQ(KvaserOpenHandles(), 0);
    EXPECT_EQ(VectorCanOpenPorts(), 0);
    EXPECT_EQ(PeakClients(), 0);
    EXPECT_EQ(g_KvaserReady, 0);

    StandInSetup s = AllPresent();
    s.kvaser.channelAvailable = false;
    // Installed directly and not through UseSetup, which would close the back-ends itself and hide
    // a destructor that failed to.
    candrv::SetStandInSetup(s);
    {
        CConfiguration second;
        EXPECT_EQ(ActiveCanBackend(), CanBackendKind::VectorCan);
        EXPECT_EQ(g_GlobalSettings.activeCanHardware, 1); // the fall-back is written back
        EXPECT_EQ(g_KvaserReady, 0);
        EXPECT_NE(SetCanBitrate(4, 250000), 0);
        // The first object did set a bit rate, so the zero also depends on the record starting
        // afresh with the new setup.
        EXPECT_EQ(KvaserScript().Count("canSetBitrate"), 0);
    }
    // The factory and the settings are global and outlive the test, so they are put back for the
    // tests that follow.
    SetModuleBusFactory(nullptr);
    g_GlobalSettings = GlobalSettings{};
}
