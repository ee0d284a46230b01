// Transport and request execution against scripted slaves: answer waits per
// driver, frame checks, SYNCH/SET_MTA recovery, BUSY repeats after T7.
#include "XcpFixture.h"

namespace {

using namespace xcptest;
using Bytes = std::vector<uint8_t>;

// Gives the identifiers 0x0C00004D for requests and 0x1400004D for answers in the tests below.
constexpr uint32_t kSerial = 77;
// A positive answer to GET_STATUS. Its last two bytes are expected as session configuration id
// 0x1234, high byte first, although ConnectedSlave sets intelByteOrder.
const Bytes kStatusAnswer = {0xFF, 0x00, 0x01, 0x00, 0x12, 0x34};

// The state a successful Connect would leave, so that a test can start with the command it is
// about and the slave's request list holds no CONNECT. With a maxCto of 8, one UPLOAD answer
// carries at most 7 data bytes behind its first byte.
CXcpSlaveInfo ConnectedSlave()
{
    CXcpSlaveInfo s;
    s.maxCto = 8;
    s.maxDto = 8;
    s.addressGranularity = 1;
    s.intelByteOrder = 1;
    return s;
}

// The slave still records what it receives, so a test can check the repeats of a request that gets
// no answer.
ScriptedSlave::Script Silent()
{
    return [](const Bytes&, int) { return std::vector<Reply>{}; };
}

// --- transport, per driver ---

TEST_P(XcpEachDriver, AnswerArriving30msIntoTheWaitIsTaken)
{
    // The answer is sent 30 ms after the request. An elapsed time of exactly 30 ms shows that the
    // wait ends when the frame arrives and does not run on to the time-out.
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, [](const Bytes&, int) {
        return std::vector<Reply>{{kStatusAnswer, 30}};
    });
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    EXPECT_EQ(session.GetStatus(kXcpTransportCan, a, s), 1);
    EXPECT_EQ(s.sessionConfigId, 0x1234);
    EXPECT_EQ(Elapsed(), 30u);
}

// No slave is on the bus here. Both drivers give the same result, -2, and only driverStatus keeps
// the difference between them. The extra millisecond in the upper bound leaves room for the last
// step of the wait.
TEST_P(XcpEachDriver, NoAnswerEndsAfterTheTimeOutWithTheDriversStatus)
{
    XcpCanFrame request;
    XcpCanFrame answer;
    CXcpCanTransport::BuildFrame(request, 0x0C000000 + kSerial, {0xFD}, kXcpFlagExt);
    EXPECT_EQ(session.Transport().Request(request, answer, 0x14000000 + kSerial, 50, kXcpFlagExt, 0), -2);
    EXPECT_EQ(answer.driverStatus, GetParam() == kXcpDriverKvaser ? kXcpKvaserTimeout : kXcpVectorQueueEmpty);
    EXPECT_GE(Elapsed(), 50u);
    EXPECT_LE(Elapsed(), 51u);
}

// The driver reports a DLC of 12 for a frame of eight bytes. The answer is still evaluated, with
// the length cut to 8, and bit 0 of checkFlags is the only trace of it.
TEST_P(XcpEachDriver, OverlongDlcGivesEightBytesAndTheSameResult)
{
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, [](const Bytes&, int) {
        return std::vector<Reply>{{{0xFF, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x00, 0x00}}};
    });
    Port().lengthOverride = 12;
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    EXPECT_EQ(session.GetStatus(kXcpTransportCan, a, s), 1);
    EXPECT_EQ(s.sessionConfigId, 0xABCD);
    EXPECT_EQ(session.Runner().ExchangeStatus().checkFlags & 1, 1);
}

// Calls ExecuteRequest directly to see its own -2 beside the LastResult of -1. The state stays 0
// because a request that never left needs no SYNCH: recovery is for a slave that did not answer or
// answered with an error.
TEST_P(XcpEachDriver, TransmitFailureFailsTheRequestWithoutRecovery)
{
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, Silent());
    Port().transmitStatus = 11;
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    CXcpRequest r;
    session.Master().BuildGetStatus(r);
    Bytes answer;
    EXPECT_EQ(session.ExecuteRequest(r, answer, kXcpTransportCan, a, s), -2);
    EXPECT_EQ(session.LastResult(), -1);
    EXPECT_EQ(session.State(), 0);
    EXPECT_TRUE(slave.requests.empty());
}

// Runs every XcpEachDriver test once for each driver kind in the back-end table and puts the
// driver's name into the test name.
INSTANTIATE_TEST_SUITE_P(Drivers, XcpEachDriver, ::testing::ValuesIn(TableXcpDriverKinds()),
                         [](const auto& info) { return XcpDriverName(info.param); });

// In a driver event bit 31 of the identifier marks an extended frame; in XcpCanFrame that is a
// flag and the identifier is bare. So 0x94000001 becomes 0x14000001 with the Ext flag, and
// 0x0C000001 with that flag becomes 0x8C000001 on the way back.
TEST(XcpTransport, VectorEventsConvertBothWays)
{
    XcpVectorEvent e;
    e.tag = kXlEventReceive;
    e.id = 0x80000000u | 0x14000001u;
    e.dlc = 2;
    e.flags = kXlMsgRemote;
    XcpCanFrame f;
    CXcpCanTransport::FromDriverEvent(e, f);
    EXPECT_EQ(f.id, 0x14000001u);
    EXPECT_EQ(f.flags, 0x05u);
    EXPECT_EQ(CXcpCanTransport::PassesFlagTest(f, kXcpFlagExt, 0), 1); // skipped
    // The same remote frame is an error instead of a skipped one when the last argument names the
    // remote flag.
    EXPECT_EQ(CXcpCanTransport::PassesFlagTest(f, kXcpFlagExt, kXcpFlagRemote), -2);
    // Replaces the remote flag, so the next expectation also shows that FromDriverEvent sets the
    // flags anew and keeps nothing from the previous frame.
    e.flags = kXlMsgOverrun | kXlMsgErrorFrame;
    CXcpCanTransport::FromDriverEvent(e, f);
    EXPECT_EQ(f.flags, kXcpFlagExt | kXcpFlagOverrun | kXcpFlagErrorFrame);

    f = XcpCanFrame{};
    CXcpCanTransport::BuildFrame(f, 0x0C000001u, {1, 2, 3}, kXcpFlagExt | kXcpFlagRemote);
    // The event still holds the received message; tag, identifier, length and flags must all be
    // overwritten.
    CXcpCanTransport::ToDriverEvent(f, e);
    EXPECT_EQ(e.tag, kXlEventTransmit);
    EXPECT_EQ(e.id, 0x8C000001u);
    EXPECT_EQ(e.dlc, 3);
    EXPECT_EQ(e.flags, kXlMsgRemote);
}

// The limit holds on both sides. Nine bytes are refused and the length stays 0; a length of 15, as
// a driver might report it, still yields a payload of only eight bytes.
TEST(XcpTransport, BuildFrameRefusesMoreThanEightBytes)
{
    XcpCanFrame f;
    EXPECT_EQ(CXcpCanTransport::BuildFrame(f, 1, Bytes(9, 0), 0), -1);
    EXPECT_EQ(f.length, 0u);
    EXPECT_EQ(CXcpCanTransport::BuildFrame(f, 1, Bytes(8, 0), 0), 0);
    f.length = 15;
    EXPECT_EQ(CXcpCanTransport::FramePayload(f).size(), 8u);
}

// Without a driver there is nothing to flush, which counts as success, but a frame cannot be sent,
// so Connect fails with -1.
TEST(XcpTransport, DriverKindNoneSucceedsFlushesAndFailsTransmit)
{
    CXcpCanTransport t;
    int32_t status = -5;
    EXPECT_EQ(t.FlushReceiveQueue(status), 1);
    EXPECT_EQ(t.FlushTransmitQueue(status), 1);
    XcpCanFrame f;
    EXPECT_EQ(t.Transmit(f), -2);
    CXcpSession session;
    CXcpCanAddress a = AddressOf(1);
    CXcpSlaveInfo s;
    EXPECT_EQ(session.Connect(kXcpTransportCan, a, s, 0), -1);
    EXPECT_EQ(session.LastResult(), -1);
}

TEST_F(XcpOnXl, RemoteFramesAndDriverEventsBetweenAreSkipped)
{
    // Puts three driver events that are not received messages in the way of the answer.
    drivers->vectorXl.pendingTxConfirmations = 3;
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial,
                        [](const Bytes&, int) { return std::vector<Reply>{{kStatusAnswer}}; });
    // A remote frame on the answer identifier from another node comes first.
    candrv::VirtualPort other;
    CXcpCanAddress a = AddressOf(kSerial);
    XcpCanFrame request;
    XcpCanFrame answer;
    CXcpCanTransport::BuildFrame(request, a.masterToSlaveId, {0xFD}, kXcpFlagExt);
    int32_t status = 0;
    // The steps of a request are made one by one here because the remote frame has to be queued
    // after the flush, which would discard it, and before the answer.
    session.Transport().FlushReceiveQueue(status);
    candrv::VirtualFrame remote;
    remote.id = a.slaveToMasterId;
    remote.extended = true;
    remote.rtr = true;
    other.Send(remote);
    ASSERT_EQ(session.Transport().Transmit(request), 0);
    ASSERT_EQ(session.Transport().ReceiveIdWithTimeout(50, a.slaveToMasterId, answer, kXcpFlagExt, 0), 0);
    // The extended flag alone proves that the data frame was taken: the remote frame has the same
    // identifier and came first.
    EXPECT_EQ(answer.flags, kXcpFlagExt);
    EXPECT_EQ(CXcpCanTransport::FramePayload(answer), kStatusAnswer);
}

// --- request execution and recovery ---

TEST_F(XcpOnXl, UnansweredGetStatusSendsSynchTwiceAndReportsSilence)
{
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, Silent());
    CXcpCanAddress a = AddressOf(kSerial);
    EXPECT_EQ(session.Ping(kXcpTransportCan, a), -1);
    EXPECT_EQ(slave.requests, (std::vector<Bytes>{{0xFD}, {0xFC}, {0xFC}}));
    EXPECT_EQ(session.State(), -4);
    EXPECT_EQ(Elapsed(), 150u);
    EXPECT_EQ(clock.TotalSleptMs(), 150u); // only the answer waits
}

// The first CONNECT and ten repeats make 11 requests, with no SYNCH between them. Mode 0 takes 11
// * 50 = 550 ms; mode 1 takes 11 * 200 ms for the answers and 10 * 200 ms between the attempts,
// 4200 ms in all.
TEST_F(XcpOnXl, UnansweredConnectIsRepeatedTenTimesWaitingT7OnlyInMode1)
{
    for (uint8_t mode : {0, 1}) {
        ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, Silent());
        CXcpCanAddress a = AddressOf(kSerial);
        CXcpSlaveInfo s;
        // The clock runs on from one mode to the next, so times are measured from here.
        const uint64_t slept = clock.TotalSleptMs();
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(session.Connect(kXcpTransportCan, a, s, mode), -1);
        EXPECT_EQ(slave.requests.size(), 11u);
        for (const Bytes& r : slave.requests)
            EXPECT_EQ(r, (Bytes{0xFF, mode}));
        const uint64_t wait = mode == 0 ? 50 : 200;
        EXPECT_EQ(clock.NowMs() - start, 11 * wait + (mode == 1 ? 10 * 200u : 0u));
        EXPECT_GE(clock.TotalSleptMs() - slept, 11 * wait);
    }
}

// The number of BUSY answers before the positive one, and the result and number of requests
// expected from it.
struct BusyCase {
    int busyAnswers;
    int32_t result;
    size_t requests;
};

// Takes its parameter from TestWithParam, so it has to bind and unbind the driver itself.
class XcpBusy : public XcpBusFixture, public ::testing::TestWithParam<BusyCase> {
protected:
    void SetUp() override { Bind(kXcpDriverVectorXl); }
    void TearDown() override { Unbind(); }
};

// The answers come without delay, so the elapsed time consists of the T7 pauses of 200 ms between
// requests. Ten BUSY answers are survived: the eleventh request succeeds after 2000 ms. With
// eleven the last allowed request is BUSY too, and the result is -1 after the same number of
// requests and the same time.
TEST_P(XcpBusy, DisconnectRepeatsAfterT7UpToTenTimes)
{
    const int busy = GetParam().busyAnswers;
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, [busy](const Bytes&, int i) {
        return std::vector<Reply>{{i < busy ? Bytes{0xFE, 0x10} : Bytes{0xFF}}};
    });
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    EXPECT_EQ(session.Disconnect(kXcpTransportCan, a, s), GetParam().result);
    EXPECT_EQ(slave.requests.size(), GetParam().requests);
    EXPECT_EQ(Elapsed(), (GetParam().requests - 1) * 200u);
}

INSTANTIATE_TEST_SUITE_P(Recovery, XcpBusy,
                         ::testing::Values(BusyCase{1, 1, 2}, BusyCase{10, 1, 11}, BusyCase{11, -1, 11}));

// Unlike DISCONNECT, a CONNECT answered BUSY is not repeated. State -2 and the error kind tell
// this from silence, which ends in -4 elsewhere in these tests.
TEST_F(XcpOnXl, ConnectAnsweredBusyFailsAtOnce)
{
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, [](const Bytes&, int) {
        return std::vector<Reply>{{{0xFE, 0x10}}};
    });
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s;
    EXPECT_EQ(session.Connect(kXcpTransportCan, a, s, 0), -1);
    EXPECT_EQ(slave.requests.size(), 1u);
    EXPECT_EQ(session.State(), -2);
    EXPECT_EQ(session.Runner().AnswerStatus().kind, kXcpAnswerKindError);
}

// SET_MTA answered; UPLOAD answered by `upload`; SYNCH answered FE 00.
ScriptedSlave::Script MemorySlave(std::function<std::vector<Reply>(const Bytes&, int)> upload)
{
    // The function is captured by value because the script is called after MemorySlave has
    // returned. It receives every command other than SET_MTA and SYNCH, so it can answer a
    // checksum request as well. Its index counts all requests from 0, including those answered
    // here.
    return [upload](const Bytes& r, int i) {
        if (r[0] == 0xF6)
            return std::vector<Reply>{{{0xFF}}};
        if (r[0] == 0xFC)
            return std::vector<Reply>{{{0xFE, 0x00}}};
        return upload(r, i);
    };
}

// The two requests are SET_MTA and UPLOAD. An error answer of 0x24 ends the command at once: no
// SYNCH and no second UPLOAD follow.
TEST_F(XcpOnXl, UploadAccessDeniedFailsWithoutRecovery)
{
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, MemorySlave([](const Bytes&, int) {
                            return std::vector<Reply>{{{0xFE, 0x24}}};
                        }));
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    uint8_t buf[4];
    EXPECT_EQ(session.Upload(kXcpTransportCan, a, s, 0x81B00, 0, 4, buf), -2);
    EXPECT_EQ(slave.requests.size(), 2u);
    EXPECT_EQ(session.Runner().AnswerStatus().errorCode, 0x24);
}

// The first UPLOAD and two recoveries make three attempts. SET_MTA has to be sent again before
// each repeat, since UPLOAD itself carries no address. Address 0x81B00 goes out low byte first as
// 00 1B 08 00.
TEST_F(XcpOnXl, UnansweredUploadIsRecoveredWithSynchAndSetMtaToTheFailedAddress)
{
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial,
                        MemorySlave([](const Bytes&, int) { return std::vector<Reply>{}; }));
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    uint8_t buf[4];
    EXPECT_EQ(session.Upload(kXcpTransportCan, a, s, 0x81B00, 0, 4, buf), -2);
    const Bytes setMta = {0xF6, 0, 0, 0, 0x00, 0x1B, 0x08, 0x00};
    const Bytes upload = {0xF5, 0x04};
    EXPECT_EQ(slave.requests, (std::vector<Bytes>{setMta, upload, {0xFC}, setMta, upload, {0xFC}, setMta, upload}));
    EXPECT_EQ(session.State(), -4);
}

TEST_F(XcpOnXl, RecoveredUploadContinuesAtTheRightAddress)
{
    // The first answer to the second UPLOAD is lost.
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, MemorySlave([](const Bytes&, int i) {
                            // Request 0 is SET_MTA, 1 the UPLOAD of the first 7 bytes and 2 the
                            // UPLOAD of the remaining 3. SYNCH follows as 3, SET_MTA as 4 and the
                            // repeated UPLOAD as 5.
                            if (i == 2)
                                return std::vector<Reply>{};
                            return std::vector<Reply>{{{0xFF, 1, 2, 3, 4, 5, 6, 7}}};
                        }));
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    uint8_t buf[10];
    EXPECT_EQ(session.Upload(kXcpTransportCan, a, s, 0x100, 0, 10, buf), 1);
    ASSERT_EQ(slave.requests.size(), 6u);
    // Recovery goes back to the start of the failed block, not of the whole read, so the 7 bytes
    // already received are not asked for again. At the end the address stands at 0x100 + 10.
    EXPECT_EQ(slave.requests[4], (Bytes{0xF6, 0, 0, 0, 0x07, 0x01, 0x00, 0x00})); // 0x100 + 7
    EXPECT_EQ(s.mtaAddress, 0x10Au);
}

// SET_MTA and the checksum request are all that is sent; the error is final. The call reports -3
// where a failed Upload reports -2, and the slave's code is kept in AnswerStatus.
TEST_F(XcpOnXl, ChecksumErrorAnswerFailsWithItsCode)
{
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, MemorySlave([](const Bytes&, int) {
                            return std::vector<Reply>{{{0xFE, 0x22, 0, 0, 0, 0, 0, 0}}};
                        }));
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    uint32_t sum = 0;
    uint8_t type = 0;
    EXPECT_EQ(session.BuildChecksum(kXcpTransportCan, a, s, 0x81B00, 0, 42, sum, type), -3);
    EXPECT_EQ(slave.requests.size(), 2u);
    EXPECT_EQ(session.Runner().AnswerStatus().kind, kXcpAnswerKindError);
    EXPECT_EQ(session.Runner().AnswerStatus().errorCode, 0x22);
}

TEST_F(XcpOnXl, UserCommandNeedsExactlyEightAnswerBytes)
{
    struct Handler : IXcpUserCommandHandler {
        int32_t Handle(int32_t phase, uint8_t, uint8_t p, CXcpRequest* r, const Bytes* a, XcpUserCmdResult* res,
                       const CXcpSlaveInfo&) override
        {
            // Phase 0 builds the request and has no answer to look at; the later call gets the
            // answer and fills the result.
            if (phase == 0) {
                r->bytes = {0xF1, 0x80, p};
                r->answerMode = kXcpAnswerWithError;
                r->patterns = {{0xFFFF}};
                return 1;
            }
            // The handler makes this check itself, and its -1 becomes the result of UserCommand.
            if (a->size() != 8)
                return -1;
            res->address = (*a)[4];
            return 1;
        }
    } h;
    session.RegisterUserCommandHandler(&h);
    int length = 7;
    // The length is captured by reference, so the change to 8 below takes effect in the same
    // slave.
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial,
                        [&length](const Bytes&, int) { return std::vector<Reply>{{Bytes(length, 0xFF)}}; });
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    XcpUserCmdResult res;
    EXPECT_EQ(session.UserCommand(kXcpTransportCan, a, s, 0x80, 1, res), -1);
    length = 8;
    EXPECT_EQ(session.UserCommand(kXcpTransportCan, a, s, 0x80, 1, res), 1);
    EXPECT_EQ(slave.requests.back(), (Bytes{0xF1, 0x80, 0x01}));
}

TEST_F(XcpOnXl, InATryAFailedTransmissionNeverTakesTheEarlierAnswer)
{
    // SYNCH is answered, then every later transmission fails.
    ScriptedSlave slave(0x0C000000 + kSerial, 0x14000000 + kSerial, [this](const Bytes& r, int) {
        if (r[0] == 0xFC) {
            // Set while SYNCH is being answered, so SYNCH itself still gets through and the
            // repeated GET_STATUS is the first to fail.
            drivers->vectorXl.transmitStatus = 11;
            return std::vector<Reply>{{{0xFE, 0x00}}};
        }
        return std::vector<Reply>{};
    });
    CXcpCanAddress a = AddressOf(kSerial);
    CXcpSlaveInfo s = ConnectedSlave();
    // The FE 00 of the SYNCH was the last answer received. The repeated GET_STATUS must fail on
    // its own transmission and not evaluate that frame as its answer; it never reaches the slave,
    // which therefore sees only two requests.
    EXPECT_EQ(session.GetStatus(kXcpTransportCan, a, s), -1);
    EXPECT_EQ(slave.requests, (std::vector<Bytes>{{0xFD}, {0xFC}}));
}

} // namespace
