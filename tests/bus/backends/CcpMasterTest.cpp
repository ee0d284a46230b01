/*
 * Runs a CCP master against a simulated module over a virtual CAN bus, once for each back-end from
 * TableBackends() and then singly for cases tied to one driver or to none. A test connects, sets a
 * fault or a command handler on the module, runs a command and checks the result, the module's
 * state, the log and the time taken on the fixture's clock. Master and tests share g_CroBuffer,
 * g_GlobalSettings and g_CcpConnected, so the fixture sets the latter two afresh before use.
 * Connect, SetMta and Upload report 1 or 0, whereas WaitForAnswer and Disconnect return a raw code
 * in which 0 is success.
 */
#include <cstring>
#include <memory>

#include "BusFixture.h"
#include "SimCcpModule.h"
#include "bus/CcpMaster.h"
#include "candrv/CanlibApi.h"
#include "candrv/PeakDriver.h"
#include "candrv/VectorCanDriver.h"
#include "model/GlobalSettings.h"
#include "protocol/Crc16.h"

using namespace candrv;

namespace {

// Must stay below 256, because a test compares it with the single header byte 8. That the header
// is 42 bytes long too is a coincidence; the two numbers are independent.
constexpr uint16_t kStation = 42;

// A CCP master on one back-end with a simulated module at station 42.
class CcpFixture : public BusFixture {
protected:
    // The back-end is chosen before the module is built, and the log is emptied last so that
    // set-up leaves no lines in it. A failed ASSERT returns from this function alone: within SetUp
    // googletest then skips the test body, but a test that calls Activate itself would run on with
    // a null module.
    void Activate(CanBackendKind kind)
    {
        UseSetup(OnlyPresent(kind));
        CanBackendSettings settings;
        settings.activeCanHardware = 6;
        ChooseCanBackend(settings);
        ASSERT_EQ(ActiveCanBackend(), kind);
        sim::SimCcpConfig config;
        config.station = kStation;
        config.designation = "Quvena4HT";
        config.userName = "Messstelle 1";
        module = std::make_unique<sim::SimCcpModule>(config);
        g_GlobalSettings = GlobalSettings{};
        g_CcpConnected = 0;
        const std::string log = CanLogPath();
        ResetCanLog(log); // the exchanges' lines only
        std::remove(log.c_str());
    }
    // The module goes before the base class takes down what lies beneath it; the reset does
    // nothing in tests that never built one. Restoring the settings keeps a changed byte order or
    // CCP version out of the next test.
    void TearDown() override
    {
        module.reset();
        g_GlobalSettings = GlobalSettings{};
        BusFixture::TearDown();
    }
    // One raw exchange of `code` with the log flag set.
    int32_t Exchange(uint8_t code, CCanFrame& answer, uint32_t timeout = 500)
    {
        std::memset(g_CroBuffer, 0, 8);
        g_CroBuffer[0] = code;
        g_CroBuffer[2] = 1; // size 1 for UPLOAD
        // Hands back the raw code that SetMta or Upload would reduce to 0. The tests expect 0 for
        // a positive answer, the module's own error byte such as 0x33, 253 for a failed send, 254
        // or 255 when no usable answer came, and 9 when g_CanHardwarePresent is 0.
        return master.WaitForAnswer(answer, timeout, true);
    }
    uint32_t H() const { return module->Config().headerAddress; }

    CCcpMaster master;
    std::unique_ptr<sim::SimCcpModule> module;
};

class CcpBackendTest : public CcpFixture, public ::testing::WithParamInterface<CanBackendKind> {
protected:
    void SetUp() override
    {
        CcpFixture::SetUp();
        Activate(GetParam());
    }
    // Kvaser reports a time-out as 255, the other back-ends in the table as 254.
    bool IsKvaser() const { return GetParam() == CanBackendKind::Kvaser; }
    std::string NoAnswerLine() const
    {
        // The wording differs between back-ends and is compared as it stands, so changing a text
        // here alone breaks the log checks.
        return GetParam() == CanBackendKind::VectorXl ? "No response from ECU" : "No responce from ECU";
    }
};

} // namespace

TEST_P(CcpBackendTest, EveryCommandRoundTrips)
{
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    EXPECT_EQ(g_CcpConnected, 1);
    EXPECT_TRUE(module->Connected());

    char ident[256];
    // The start values differ from the expected 0x03 and 0x00, so a field that was not written
    // shows up.
    uint8_t availability = 0, protection = 0xFF;
    uint32_t length = 0;
    ASSERT_EQ(master.ExchangeId(ident, sizeof ident, &availability, &protection, &length), 1);
    // The 48 bytes hold the user name from offset 0 and the designation from offset 32, each
    // followed by a zero byte so that it reads as a C string.
    EXPECT_EQ(length, 48u);
    EXPECT_STREQ(ident, "Messstelle 1");
    EXPECT_STREQ(ident + 32, "Quvena4HT");
    EXPECT_EQ(availability, 0x03);
    EXPECT_EQ(protection, 0x00);

    ASSERT_EQ(master.SetMta(0, 0, H()), 1);
    uint8_t header[42] = {};
    ASSERT_EQ(master.Upload(42, header), 1);
    EXPECT_EQ(module->Memory().Bytes(H(), 42), std::vector<uint8_t>(header, header + 42));
    EXPECT_EQ(header[8], kStation);

    const uint8_t data[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    ASSERT_EQ(master.SetMta(0, 0, 0x2000), 1);
    // Counts are taken beforehand so that only this download is measured: 13 bytes go out as 6 + 6
    // + 1, which is two DNLOAD_6 and one DNLOAD.
    const int dnload6 = module->CommandCount(CCP_DNLOAD_6), dnload = module->CommandCount(CCP_DNLOAD);
    ASSERT_EQ(master.Download(13, data), 1);
    EXPECT_EQ(module->CommandCount(CCP_DNLOAD_6) - dnload6, 2);
    EXPECT_EQ(module->CommandCount(CCP_DNLOAD) - dnload, 1);
    EXPECT_EQ(module->Memory().Bytes(0x2000, 13), std::vector<uint8_t>(data, data + 13));

    // Each transfer moves the module's address on, so it must be set back to 0x2000 before the
    // same bytes can be read.
    ASSERT_EQ(master.SetMta(0, 0, 0x2000), 1);
    const int uploads = module->CommandCount(CCP_UPLOAD);
    uint8_t back[12] = {};
    ASSERT_EQ(master.Upload(12, back), 1);
    EXPECT_EQ(module->CommandCount(CCP_UPLOAD) - uploads, 3); // 5, 5, 2
    EXPECT_EQ(std::memcmp(back, data, 12), 0);

    ASSERT_EQ(master.SetMta(0, 0, H()), 1);
    uint32_t checksum = 0;
    ASSERT_EQ(master.BuildChecksum(42, &checksum), 1);
    // The reference value comes from the header bytes uploaded above, so nothing in between may
    // write to the header's memory.
    EXPECT_EQ(checksum, Crc16Continue(header, 42, kCrc16Start));

    EXPECT_EQ(master.Disconnect(0), 0);
    EXPECT_EQ(g_CcpConnected, 0);
    EXPECT_FALSE(module->Connected());
    EXPECT_EQ(LogLines(), std::vector<std::string>{}); // nothing went wrong
}

TEST_P(CcpBackendTest, SilentModuleTimesOutWithTheBackendsResult)
{
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    // Set only after Connect, which needs an answer itself.
    module->Faults().silent = true;
    const uint64_t start = clock.NowMs();
    CCanFrame answer;
    EXPECT_EQ(Exchange(CCP_UPLOAD, answer), IsKvaser() ? 255 : 254);
    EXPECT_GE(clock.NowMs() - start, 500u);
    EXPECT_LT(clock.NowMs() - start, 520u);
    // A time-out ends the session on the master's side, unlike a wrong counter.
    EXPECT_EQ(g_CcpConnected, 0);
    EXPECT_TRUE(LogHas(NoAnswerLine()));
    EXPECT_EQ(master.Connect(kStation, 100), 0);
    EXPECT_EQ(master.Disconnect(0), IsKvaser() ? 255 : 254);
    // Succeeds although the module is still silent, so this call does not depend on an answer.
    EXPECT_EQ(master.DisconnectStation(kStation, 0), 1);
}

TEST_P(CcpBackendTest, WrongCounterGives254AndItsLine)
{
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    module->Faults().wrongCounter = true;
    CCanFrame answer;
    // Most back-ends give 254 for a time-out too; the log line is what tells the two cases apart.
    EXPECT_EQ(Exchange(CCP_UPLOAD, answer), 254);
    const std::vector<std::string> expected = {"Bad ctr received", ""};
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(g_CcpConnected, 1); // a wrong counter does not end the session
}

TEST_P(CcpBackendTest, ModuleErrorCodeIsTheResultAndLogged)
{
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    module->Faults().errorFor[CCP_SET_MTA] = 0x33;
    CCanFrame answer;
    // 0x33 is 51 in decimal: the module's error byte comes back unchanged, and the log shows it in
    // hexadecimal as 33H.
    EXPECT_EQ(Exchange(CCP_SET_MTA, answer), 51);
    // The log holds single bytes, with \xE4 as the a-umlaut of Windows-1252. The escape ends
    // before the t because that is no hexadecimal digit.
    const std::vector<std::string> expected = {"Fehlermeldung vom Steuerger\xE4t!", "No Access!", "(SET_MTA,33H)"};
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(master.SetMta(0, 0, H()), 0);
    module->Faults().errorFor.clear();
    module->Faults().busyCount = 1;
    // A busy answer goes straight to the caller as 0x10; WaitForAnswer does not repeat the
    // command.
    EXPECT_EQ(Exchange(CCP_BUILD_CHKSUM, answer), 0x10);
    EXPECT_TRUE(LogHas("(BUILD_CHECKSUM,10H)"));
    EXPECT_TRUE(LogHas("CMD Busy!"));
    EXPECT_EQ(Exchange(CCP_BUILD_CHKSUM, answer), 0); // busy only once
}

TEST_P(CcpBackendTest, ForeignFramesOnTheAnswerIdentifierAreSkipped)
{
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    module->Memory().Write8(0x3000, 0x5A);
    ASSERT_EQ(master.SetMta(0, 0, 0x3000), 1);
    // Neither frame starts with 0xFF, the mark of a command return message. Their byte 3, where
    // upload data begins, holds 0x11 and 0x22, so taking either for the answer would show in the
    // value.
    module->Faults().foreignFrames = {{0xFE, 0, 0, 0x11, 0x11, 0, 0, 0}, {0x12, 0x33, 0, 0x22, 0, 0, 0, 0}};
    const uint64_t start = clock.NowMs();
    uint8_t value = 0;
    ASSERT_EQ(master.Upload(1, &value), 1);
    EXPECT_EQ(value, 0x5A);
    EXPECT_LT(clock.NowMs() - start, 50u); // skipping costs no time-out
}

TEST_P(CcpBackendTest, LateAnswerToThePreviousCommandIsDropped)
{
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    module->Memory().Write8(0x4000, 0x11);
    module->Memory().Write8(0x4001, 0x22);
    ASSERT_EQ(master.SetMta(0, 0, 0x4000), 1);
    // The delay outlasts the wait in Upload, yet the module still carries out the command and
    // moves its address from 0x4000 to 0x4001. The second upload must therefore give 0x22, while
    // 0x11 would mean that the late answer was taken for the new one.
    module->Faults().answerDelayMs = 700;
    uint8_t value = 0;
    EXPECT_EQ(master.Upload(1, &value), 0); // its answer (0x11) comes too late
    clock.Advance(500);                     // ... and is queued by now
    module->Faults().answerDelayMs = 0;
    ASSERT_EQ(master.Upload(1, &value), 1);
    EXPECT_EQ(value, 0x22);
}

TEST_P(CcpBackendTest, LostAnswerAndShortAnswerFail)
{
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    ASSERT_EQ(master.SetMta(0, 0, H()), 1);
    module->Faults().dropAnswers = 1;
    // The nines mark untouched bytes, so data copied from a failed upload would be seen.
    uint8_t bytes[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(master.Upload(5, bytes), 0);
    module->Faults().shortUploads = true;
    EXPECT_EQ(master.Upload(5, bytes), 0);
    EXPECT_EQ(bytes[0], 9); // stale answer bytes never become module data
}

TEST_P(CcpBackendTest, ZeroTimeOutIsBounded)
{
    module->Faults().silent = true;
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(master.Connect(kStation, 0), 0);
    // Taken as an unsigned 32-bit number, -20 would be 4294967276 ms, a wait of some 49 days. The
    // limit below allows both calls together 1100 ms.
    EXPECT_EQ(master.Connect(kStation, -20), 0);
    EXPECT_LT(clock.NowMs() - start, 1100u);
}

TEST_P(CcpBackendTest, OtherStationsStaySilentAndEndTheSession)
{
    EXPECT_EQ(master.Connect(kStation + 1, 50), 0);
    ASSERT_EQ(master.Connect(kStation, 50), 1);
    // No station 7 exists here, but its CONNECT reaches the module too and makes it leave its
    // session, so the SetMta below gets no answer.
    EXPECT_EQ(master.Connect(7, 50), 0);
    EXPECT_FALSE(module->Connected());
    EXPECT_EQ(master.SetMta(0, 0, H()), 0);
}

TEST_P(CcpBackendTest, SendFrameSendsOneFrameAsItStandsAndRefusesLongOnes)
{
    // The listener has to be on the bus before the send to receive the frame.
    VirtualPort listener(0);
    CanTxMessage msg;
    msg.id = 0x321;
    msg.length = 2;
    msg.data[0] = 0xAB;
    msg.data[1] = 0xCD;
    msg.data[2] = 0xEF; // beyond the length: not sent
    ASSERT_EQ(master.SendFrame(msg), 1);
    std::vector<VirtualFrame> frames = Drain(listener);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].id, 0x321u);
    EXPECT_FALSE(frames[0].extended);
    EXPECT_EQ(frames[0].dlc, 2);
    EXPECT_EQ(frames[0].data[0], 0xAB);
    EXPECT_EQ(frames[0].data[1], 0xCD);
    EXPECT_EQ(frames[0].data[2], 0);
    // The log prints all eight bytes of the message, including the EF that lies beyond the length
    // and never reached the bus.
    EXPECT_TRUE(LogHas("Frame gesendet: ID 321, DLC 2, AB CD EF 00 00 00 00 00"));
    msg.length = 9;
    EXPECT_EQ(master.SendFrame(msg), 0);
    // The earlier Drain emptied the listener, so an empty result proves that the 9-byte message
    // was refused and not cut to 8.
    EXPECT_TRUE(Drain(listener).empty());
}

// Every back-end sends a frame alike: identifier, frame kind, length and data
// as the message gives them; bit 31 asks for a 29-bit identifier.
TEST_P(CcpBackendTest, SendFrameSendsElevenAndTwentyNineBitFramesAlike)
{
    // For a case with sent false the last three fields are not looked at.
    struct Case {
        const char* label;
        uint32_t id;
        uint8_t flags;
        uint8_t length;
        bool sent;
        uint32_t wireId;
        bool extended;
        bool remote;
    };
    // The refused cases sit just past the limits: 0x7FF is the highest 11-bit identifier and
    // 0x1FFFFFFF the highest 29-bit one. Identifier 0x12 with bit 31 set stays a 29-bit frame, so
    // the kind follows the marker and not the size of the number.
    const Case cases[] = {
        {"11-bit", 0x7FF, 0, 8, true, 0x7FF, false, false},
        {"29-bit", 0x80000000u | 0x18FF0002u, 0, 8, true, 0x18FF0002u, true, false},
        {"29-bit, small identifier", 0x80000000u | 0x12u, 0, 3, true, 0x12u, true, false},
        {"11-bit remote", 0x321, VCAN_MSG_REMOTE, 2, true, 0x321, false, true},
        {"29-bit remote", 0x80000000u | 0x1ABCDEFu, VCAN_MSG_REMOTE, 0, true, 0x1ABCDEFu, true, true},
        {"status flags are no part of a sent frame", 0x100, VCAN_MSG_TX_COMPLETED | VCAN_MSG_OVERRUN, 1, true, 0x100,
         false, false},
        {"12 bits without the 29-bit marker", 0x800, 0, 8, false, 0, false, false},
        {"30 bits", 0x80000000u | 0x20000000u, 0, 8, false, 0, false, false},
    };
    VirtualPort listener(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CanTxMessage msg;
        msg.id = c.id;
        msg.flags = c.flags;
        msg.length = c.length;
        for (uint8_t i = 0; i < 8; ++i)
            msg.data[i] = static_cast<uint8_t>(0xA0 + i);
        EXPECT_EQ(master.SendFrame(msg), c.sent ? 1 : 0);
        const std::vector<VirtualFrame> frames = Drain(listener);
        if (!c.sent) {
            EXPECT_TRUE(frames.empty());
            continue;
        }
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].id, c.wireId);
        EXPECT_EQ(frames[0].extended, c.extended);
        EXPECT_EQ(frames[0].rtr, c.remote);
        EXPECT_EQ(frames[0].dlc, c.length);
        // With length 3 the frame must read A0 A1 A2 and then zeros. The virtual bus carries data
        // bytes for the remote frame of length 2 as well. The int{i} prints the index as a number
        // instead of a character.
        for (uint8_t i = 0; i < 8; ++i)
            EXPECT_EQ(frames[0].data[i], i < c.length ? 0xA0 + i : 0) << int{i};
    }
}

namespace {

// A node that answers every command on CRO_ID with `frames`, as a station
// that is not the module would.
class Impostor : public IVirtualNode {
public:
    // The frames are stored before the node attaches, since a command may arrive from then on. The
    // destructor detaches it, so the bus keeps no pointer to a dead node.
    explicit Impostor(std::vector<VirtualFrame> frames) : m_frames(std::move(frames))
    {
        VirtualCanBus::Channel(0).Attach(this);
    }
    ~Impostor() override { VirtualCanBus::Channel(0).Detach(this); }
    void OnFrame(const VirtualFrame& frame) override
    {
        if (frame.id != g_GlobalSettings.croId || frame.extended)
            return;
        for (const VirtualFrame& f : m_frames)
            VirtualCanBus::Channel(0).Send(this, f);
    }

private:
    std::vector<VirtualFrame> m_frames;
};

VirtualFrame PositiveAnswer(bool extended, bool remote)
{
    VirtualFrame f;
    // Read at call time, so this must run after Activate has reset the settings.
    f.id = g_GlobalSettings.dtoId;
    f.extended = extended;
    f.rtr = remote;
    f.dlc = 8;
    f.data[0] = 0xFF; // command return message, no error, counter 0
    return f;
}

} // namespace

// What comes back is judged alike on every back-end: a 29-bit frame with the
// answer identifier's number, or a remote frame on it, is no answer even when
// its bytes read as a positive one.
TEST_P(CcpBackendTest, OnlyAStandardDataFrameOnTheAnswerIdentifierAnswers)
{
    // With the module silent, every answer comes from the impostor. The inner blocks limit each
    // impostor's life, so the first is off the bus before the second attaches.
    module->Faults().silent = true;
    {
        Impostor impostor({PositiveAnswer(true, false), PositiveAnswer(false, true)});
        CCanFrame answer;
        EXPECT_EQ(Exchange(CCP_CONNECT, answer, 50), IsKvaser() ? kCcpNoAnswer : kCcpBadAnswer);
        EXPECT_TRUE(LogHas(NoAnswerLine()));
    }
    {
        // The valid frame comes last, so success shows that the two unfit ones were skipped
        // without ending the wait.
        Impostor impostor({PositiveAnswer(true, false), PositiveAnswer(false, true), PositiveAnswer(false, false)});
        CCanFrame answer;
        ASSERT_EQ(Exchange(CCP_CONNECT, answer, 50), 0);
        EXPECT_EQ(answer.id, g_GlobalSettings.dtoId);
        EXPECT_EQ(answer.flags, 0);
        EXPECT_EQ(answer.length, 8);
    }
}

// The names must be unique and consist of letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Backends, CcpBackendTest, ::testing::ValuesIn(TableBackends()),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

TEST_F(CcpFixture, NoActiveBackendNeverAnswers)
{
    CanBackendSettings settings;
    settings.activeCanHardware = 6;
    ChooseCanBackend(settings);
    ASSERT_EQ(ActiveCanBackend(), CanBackendKind::None);
    // Hardware is flagged as present but no back-end is active, which gives 255; clearing the flag
    // further down gives 9 instead.
    ASSERT_EQ(g_CanHardwarePresent, 1);
    CCanFrame answer;
    EXPECT_EQ(Exchange(CCP_CONNECT, answer), 255);
    EXPECT_EQ(master.Connect(1, 100), 0);
    EXPECT_EQ(master.SendCro(), 0);
    CanTxMessage msg;
    // A valid length, so the refusal cannot stem from the length check.
    msg.length = 1;
    EXPECT_EQ(master.SendFrame(msg), 0);
    g_CanHardwarePresent = 0;
    EXPECT_EQ(Exchange(CCP_CONNECT, answer), 9);
}

TEST_F(CcpFixture, ByteOrderOfStationAddressAndParameters)
{
    g_GlobalSettings.motorola = 1;
    g_GlobalSettings.ccpVersion = 201;
    // No module exists here and the result is ignored; only the command left in g_CroBuffer
    // matters. Under version 201 station 0x1234 goes out as 34 12 even with motorola set, while
    // under 200 it follows the setting and becomes 12 34.
    master.Connect(0x1234, 10);
    EXPECT_EQ(g_CroBuffer[2], 0x34);
    EXPECT_EQ(g_CroBuffer[3], 0x12);
    g_GlobalSettings.ccpVersion = 200;
    master.Connect(0x1234, 10);
    EXPECT_EQ(g_CroBuffer[2], 0x12);
    EXPECT_EQ(g_CroBuffer[3], 0x34);
    master.SetMta(0, 0, 0xF800);
    // The parentheses around the braced vector keep its commas from splitting the macro's
    // arguments.
    EXPECT_EQ(std::vector<uint8_t>(g_CroBuffer + 4, g_CroBuffer + 8), (std::vector<uint8_t>{0x00, 0x00, 0xF8, 0x00}));
    g_GlobalSettings.motorola = 0;
    master.SetMta(0, 0, 0xF800);
    EXPECT_EQ(std::vector<uint8_t>(g_CroBuffer + 4, g_CroBuffer + 8), (std::vector<uint8_t>{0x00, 0xF8, 0x00, 0x00}));
    master.DisconnectStation(0x39, 0);
    EXPECT_EQ(std::vector<uint8_t>(g_CroBuffer, g_CroBuffer + 8), (std::vector<uint8_t>{0x07, 0, 1, 0, 0x39, 0, 0, 0}));
}

TEST_F(CcpFixture, ChecksumSizesAndByteOrder)
{
    Activate(CanBackendKind::VectorCan);
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    uint8_t size = 2;
    // The handler captures size by reference, so each later assignment changes the next answer
    // without a new handler.
    module->SetCommandHandler(CCP_BUILD_CHKSUM, [&size](sim::SimCcpModule&, const uint8_t*, uint8_t* answer) {
        // These five bytes fill answer bytes 3 to 7. Read low byte first, size 2 gives 0x1234,
        // size 1 gives 0x34 and size 4 gives 0x78561234; with motorola set, size 2 gives 0x3412.
        const uint8_t bytes[5] = {size, 0x34, 0x12, 0x56, 0x78};
        std::memcpy(&answer[3], bytes, 5);
        return true;
    });
    uint32_t checksum = 0;
    ASSERT_EQ(master.BuildChecksum(42, &checksum), 1);
    EXPECT_EQ(checksum, 0x1234u);
    size = 1;
    ASSERT_EQ(master.BuildChecksum(42, &checksum), 1);
    EXPECT_EQ(checksum, 0x34u);
    size = 4;
    ASSERT_EQ(master.BuildChecksum(42, &checksum), 1);
    EXPECT_EQ(checksum, 0x78561234u);
    g_GlobalSettings.motorola = 1;
    size = 2;
    ASSERT_EQ(master.BuildChecksum(42, &checksum), 1);
    EXPECT_EQ(checksum, 0x3412u);
}

TEST_F(CcpFixture, ExchangeIdRefusesAnIdentificationTooLongForTheBuffer)
{
    Activate(CanBackendKind::Peak);
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    module->SetCommandHandler(CCP_EXCHANGE_ID, [](sim::SimCcpModule& m, const uint8_t*, uint8_t* answer) {
        answer[3] = 20;
        m.SetMta(m.Config().identificationAddress);
        return true;
    });
    char buffer[20];
    std::memset(buffer, 'x', sizeof buffer);
    const int uploads = module->CommandCount(CCP_UPLOAD);
    uint32_t length = 99;
    // Twenty bytes of identification need a twenty-first for the closing zero, so this buffer is
    // refused before any upload starts, and the 21-byte one below is accepted.
    EXPECT_EQ(master.ExchangeId(buffer, 20, nullptr, nullptr, &length), 0);
    EXPECT_EQ(module->CommandCount(CCP_UPLOAD), uploads);
    EXPECT_EQ(buffer[0], 0); // cleared
    char big[21];
    EXPECT_EQ(master.ExchangeId(big, 21, nullptr, nullptr, &length), 1);
    EXPECT_EQ(length, 20u);
    EXPECT_STREQ(big, "Messstelle 1");
}

TEST_F(CcpFixture, KvaserReadErrorsAreLoggedAndBoundedByTheDeadline)
{
    Activate(CanBackendKind::Kvaser);
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    // Scripted after Connect, whose own answer has to be read without error. The 600 ms limit
    // leaves 100 ms over the time-out, so repeated read errors must not prolong the wait.
    KvaserScript().Fail("canReadSpecificSkip", canERR_HARDWARE);
    const uint64_t start = clock.NowMs();
    CCanFrame answer;
    EXPECT_EQ(Exchange(CCP_UPLOAD, answer), 255);
    EXPECT_TRUE(LogHas("Kvaser Channel Error"));
    EXPECT_LT(clock.NowMs() - start, 600u);
}

TEST_F(CcpFixture, PeakReadErrorGives255AndFailedSendGives253)
{
    Activate(CanBackendKind::Peak);
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    PeakScript().Fail("CAN_Read", CAN_ERR_ILLCLIENT);
    CCanFrame answer;
    // A read error gives 255 here, whereas plain silence gives 254 on this back-end.
    EXPECT_EQ(Exchange(CCP_UPLOAD, answer), 255);
    EXPECT_TRUE(LogHas("No responce from ECU"));
    PeakScript().Fail("CAN_Write", CAN_ERR_XMTFULL);
    EXPECT_EQ(Exchange(CCP_UPLOAD, answer), 253);
    EXPECT_TRUE(LogHas("Fehler beim Senden"));
    PeakScript().Fail("CAN_ResetClient", CAN_ERR_ILLCLIENT);
    EXPECT_EQ(Exchange(CCP_UPLOAD, answer), 253);
}

TEST_F(CcpFixture, DeadlineSurvivesThe32BitMillisecondWrap)
{
    // A 32-bit millisecond count starts again after 4294967295. A deadline of 4294967200 + 500
    // would wrap to 404, and a plain comparison with it would end the wait at once; hence the
    // lower bound below as well as the upper. NowMs is held in 64 bits, so the measurement itself
    // does not wrap.
    clock.Advance(0xFFFFFFFFull - 1000 - 100);
    Activate(CanBackendKind::VectorCan);
    ASSERT_EQ(master.Connect(kStation, 100), 1);
    module->Faults().silent = true;
    const uint64_t start = clock.NowMs();
    CCanFrame answer;
    EXPECT_EQ(Exchange(CCP_UPLOAD, answer), 254);
    EXPECT_GE(clock.NowMs() - start, 500u);
    EXPECT_LT(clock.NowMs() - start, 520u);
}

TEST(CcpTexts, NamesAndErrorTexts)
{
    EXPECT_STREQ(CcpCommandName(0x0E), "BUILD_CHECKSUM");
    EXPECT_STREQ(CcpCommandName(0x23), "DNLOAD6");
    EXPECT_STREQ(CcpCommandName(0x10), "CLEAR_MEMEORY");
    // An unlisted code yields a fixed text, so callers can print the result without a check.
    EXPECT_STREQ(CcpCommandName(0x1A), "Unknown CCP Command");
    EXPECT_STREQ(CcpErrorText(0x36), "Resource not available");
    EXPECT_STREQ(CcpErrorText(0x02), "Unknown CCP Errorcode");
    uint8_t bytes[4] = {1, 2, 3, 4};
    // A length of 3 leaves the bytes alone. Length 4 then reverses them to 4 3 2 1, and length 2
    // swaps the first pair to 3 4.
    SwapBytes(bytes, 3);
    EXPECT_EQ(bytes[0], 1);
    SwapBytes(bytes, 4);
    EXPECT_EQ(bytes[0], 4);
    SwapBytes(bytes, 2);
    EXPECT_EQ(bytes[0], 3);
}
