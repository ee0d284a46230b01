// The protocol layer alone: request bytes, answer patterns, decoders, payload
// limits, MTA tracking, judging and the recovery plan.
#include <gtest/gtest.h>

#include "bus/XcpClient.h"
#include "bus/XcpMaster.h"
#include "protocol/XcpSeedKey.h"

namespace {

using XcpMasterBytes = std::vector<uint8_t>;

// Stands in for what a CONNECT answer would fill in. The packet size, granularity and byte order
// vary per test; maxCto stays at 8, and fields not set here keep the defaults of CXcpSlaveInfo.
CXcpSlaveInfo Slave(int maxDto, uint8_t g, bool intel = true)
{
    CXcpSlaveInfo s;
    s.maxDto = maxDto;
    s.maxCto = 8;
    s.addressGranularity = g;
    s.intelByteOrder = intel ? 1 : 0;
    return s;
}

// One builder call and what it must leave in the request. The byte sequence is compared whole, so
// a stray trailing byte fails too, while of the answer patterns only the first one's length is
// checked.
struct BuildCase {
    const char* name;
    // Takes the master as const, so a builder that changed the master's state could not be called
    // from this table.
    std::function<void(const CXcpMaster&, CXcpRequest&)> build;
    XcpMasterBytes bytes;
    size_t firstPatternLength;
    uint32_t timeout;
};

class RequestBytes : public ::testing::TestWithParam<BuildCase> {};

// Each case gets a fresh master without slave info, so the builders must work from their arguments
// alone. The ASSERT on patterns guards the index below it: an empty list ends the test instead of
// reading past it.
TEST_P(RequestBytes, AreByteExact)
{
    CXcpMaster m;
    CXcpRequest r;
    GetParam().build(m, r);
    EXPECT_EQ(r.bytes, GetParam().bytes);
    ASSERT_FALSE(r.patterns.empty());
    EXPECT_EQ(r.patterns[0].size(), GetParam().firstPatternLength);
    EXPECT_EQ(r.timeoutMs, GetParam().timeout);
}

// Three bytes do not fill a 4-byte element, which makes DownloadG4 below show how a partial
// element is counted.
const uint8_t kData3[3] = {0xA1, 0xA2, 0xA3};
const uint8_t kKey4[4] = {1, 2, 3, 4};

// Sizes are in bytes and the request counts elements, rounded up: 5 bytes at granularity 4 give
// count 2, at granularity 2 count 3. The answer pattern is one byte plus the elements, so 1 + 2 *
// 4 = 9 and 1 + 3 * 2 = 7. DownloadG4 sends count 1, two fill bytes so that the data starts at
// offset 4, then just the 3 bytes given. CONNECT in mode 1 and BUILD_CHECKSUM wait 200 ms, the
// others 50. GET_SEED in mode 1 leaves out the resource byte that mode 0 sends.
INSTANTIATE_TEST_SUITE_P(
    Master, RequestBytes,
    ::testing::Values(
        BuildCase{"ConnectMode0", [](auto& m, auto& r) { m.BuildConnect(r, 0); }, {0xFF, 0x00}, 8, 50},
        BuildCase{"ConnectMode1", [](auto& m, auto& r) { m.BuildConnect(r, 1); }, {0xFF, 0x01}, 8, 200},
        BuildCase{"SetMtaIntel",
                  [](auto& m, auto& r) { m.BuildSetMta(r, 0, 0x12345678, true); },
                  {0xF6, 0, 0, 0, 0x78, 0x56, 0x34, 0x12},
                  1,
                  50},
        BuildCase{"SetMtaMotorola",
                  [](auto& m, auto& r) { m.BuildSetMta(r, 0, 0x12345678, false); },
                  {0xF6, 0, 0, 0, 0x12, 0x34, 0x56, 0x78},
                  1,
                  50},
        BuildCase{"UploadG1", [](auto& m, auto& r) { m.BuildUpload(r, 5, 1); }, {0xF5, 0x05}, 6, 50},
        BuildCase{"UploadG4", [](auto& m, auto& r) { m.BuildUpload(r, 5, 4); }, {0xF5, 0x02}, 9, 50},
        BuildCase{"UploadG2", [](auto& m, auto& r) { m.BuildUpload(r, 5, 2); }, {0xF5, 0x03}, 7, 50},
        BuildCase{"DownloadG4",
                  [](auto& m, auto& r) { m.BuildDownload(r, kData3, 3, 4); },
                  {0xF0, 0x01, 0x00, 0x00, 0xA1, 0xA2, 0xA3},
                  1,
                  50},
        BuildCase{"DownloadG1",
                  [](auto& m, auto& r) { m.BuildDownload(r, kData3, 3, 1); },
                  {0xF0, 0x03, 0xA1, 0xA2, 0xA3},
                  1,
                  50},
        BuildCase{"ChecksumIntel",
                  [](auto& m, auto& r) { m.BuildBuildChecksum(r, 0x100, 1, true); },
                  {0xF3, 0, 0, 0, 0x00, 0x01, 0x00, 0x00},
                  8,
                  200},
        BuildCase{"ChecksumMotorola",
                  [](auto& m, auto& r) { m.BuildBuildChecksum(r, 0x100, 1, false); },
                  {0xF3, 0, 0, 0, 0x00, 0x00, 0x01, 0x00},
                  8,
                  200},
        BuildCase{"GetSeedMode0", [](auto& m, auto& r) { m.BuildGetSeed(r, 0, 1); }, {0xF8, 0x00, 0x01}, 6, 50},
        BuildCase{"GetSeedMode1", [](auto& m, auto& r) { m.BuildGetSeed(r, 1, 1); }, {0xF8, 0x01}, 6, 50},
        BuildCase{"Unlock", [](auto& m, auto& r) { m.BuildUnlock(r, kKey4, 4); }, {0xF7, 0x04, 1, 2, 3, 4}, 2, 50},
        BuildCase{"GetId", [](auto& m, auto& r) { m.BuildGetId(r, 0); }, {0xFA, 0x00}, 8, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// The resource byte 0x15 has bits 0, 2 and 4 set, which are CAL/PAG, DAQ and PGM; bit 3 for STIM
// is clear. The communication byte 0x00 means Intel order and granularity 1, so the two size bytes
// 0x08, 0x00 read as 8.
TEST(XcpMaster, DecodeConnectTakesResourcesOrderGranularityAndCapsSizesOnCan)
{
    CXcpSlaveInfo s;
    CXcpMaster::DecodeConnect({0xFF, 0x15, 0x00, 0x08, 0x08, 0x00, 0x01, 0x01}, s, 1);
    EXPECT_EQ(s.calPagAvailable, 1);
    EXPECT_EQ(s.daqAvailable, 1);
    EXPECT_EQ(s.pgmAvailable, 1);
    EXPECT_EQ(s.stimAvailable, 0);
    EXPECT_EQ(s.intelByteOrder, 1);
    EXPECT_EQ(s.addressGranularity, 1);
    EXPECT_EQ(s.maxCto, 8);
    EXPECT_EQ(s.maxDto, 8);
    EXPECT_EQ(s.protocolLayerVersion, 1);
    EXPECT_EQ(s.transportLayerVersion, 1);

    // 0x05 sets bit 0 for Motorola order, and bits 1 and 2 hold 2, which gives a granularity of 1
    // << 2 = 4. The byte order has to be known before MAX_DTO is read, because that field depends
    // on it. MAX_CTO arrives as 255 and is cut to 8 as well.
    CXcpMaster::DecodeConnect({0xFF, 0x15, 0x05, 0xFF, 0x08, 0x00, 0x01, 0x01}, s, 1);
    EXPECT_EQ(s.intelByteOrder, 0);
    EXPECT_EQ(s.addressGranularity, 4);
    EXPECT_EQ(s.maxDto, 8); // read as 0x0800, capped on CAN
    EXPECT_EQ(s.maxCto, 8);
    // The same answer with transport 2 keeps the full 2048, so the cap hangs on the last argument
    // and not on the bytes.
    CXcpMaster::DecodeConnect({0xFF, 0x15, 0x05, 0xFF, 0x08, 0x00, 0x01, 0x01}, s, 2);
    EXPECT_EQ(s.maxDto, 0x0800);
}

// Worked from MAX_DTO 8: DOWNLOAD loses 2 header bytes and leaves 6, UPLOAD loses 1 and leaves 7,
// UNLOCK leaves 6 and GET_SEED 5. Transfers then keep whole elements only, so granularity 4 gives
// 4 for both and granularity 2 turns the 7 into 6.
TEST(XcpMaster, MaxPayloadNeverExceedsOneFrame)
{
    struct Case {
        int dto;
        uint8_t g;
        uint16_t download, upload, unlock, seed;
    };
    // The second row of cases lies at or below the overhead. The result must stop at 0 there,
    // since 0 - 2 in an unsigned 16-bit value would become a huge payload. With MAX_DTO 3 one byte
    // of key still fits, but no 4-byte element does.
    const Case cases[] = {
        {8, 1, 6, 7, 6, 5}, {8, 4, 4, 4, 6, 5}, {8, 2, 6, 6, 6, 5},
        {0, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {3, 4, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const CXcpSlaveInfo s = Slave(c.dto, c.g);
        SCOPED_TRACE(testing::Message() << "MAX_DTO " << c.dto << " G " << int(c.g));
        EXPECT_EQ(CXcpMaster::MaxPayload(kXcpDownload, s), c.download);
        EXPECT_EQ(CXcpMaster::MaxPayload(kXcpUpload, s), c.upload);
        EXPECT_EQ(CXcpMaster::MaxPayload(kXcpUnlock, s), c.unlock);
        EXPECT_EQ(CXcpMaster::MaxPayload(kXcpGetSeed, s), c.seed);
    }
    // SET_MTA has no variable data to limit, and 0xFFFF is returned for it instead of a byte
    // count.
    EXPECT_EQ(CXcpMaster::MaxPayload(kXcpSetMta, Slave(8, 1)), 0xFFFF);
    // A slave that never connected has no packet size.
    EXPECT_EQ(CXcpMaster::MaxPayload(kXcpUpload, CXcpSlaveInfo{}), 0);
}

// UpdateMta reads the address back out of the request bytes, so it must use the slave's byte
// order; the loop proves this by getting the same address from both layouts.
TEST(XcpMaster, UpdateMtaFollowsSetMtaTransfersAndGetId)
{
    for (bool intel : {true, false}) {
        CXcpMaster m;
        CXcpSlaveInfo s = Slave(8, 1, intel);
        m.SetSlaveInfo(&s);
        CXcpRequest r;
        m.BuildSetMta(r, 0, 0x12345678, intel);
        m.UpdateMta(r, {0xFF});
        EXPECT_EQ(s.mtaAddress, 0x12345678u);
        EXPECT_EQ(s.mtaKnown, 1);
    }
    CXcpMaster m;
    CXcpSlaveInfo s = Slave(8, 1);
    // Seven bytes from 0xFFFFFFFE pass the end of the 32-bit range: two reach 0 and five more
    // reach 5. The carry shows up in the extension, which is expected to be 1.
    s.mtaAddress = 0xFFFFFFFE;
    m.SetSlaveInfo(&s);
    CXcpRequest r;
    m.BuildUpload(r, 7, 1);
    m.UpdateMta(r, {0xFF});
    EXPECT_EQ(s.mtaAddress, 5u);
    EXPECT_EQ(s.mtaExtension, 1);
    // Set by hand so that the next step has something to clear. A GET_ID answer that leaves the
    // data for a later upload has moved the slave's MTA to a place the host cannot know.
    s.mtaKnown = 1;
    m.BuildGetId(r, 0);
    m.UpdateMta(r, {0xFF, 0x00, 0, 0, 48, 0, 0, 0});
    EXPECT_EQ(s.mtaKnown, 0);
}

// The outputs start with values the answers do not contain, so a decoder that skipped writing them
// would be noticed.
TEST(XcpMaster, DecodeGetSeedAndChecksum)
{
    uint8_t remaining = 9;
    XcpMasterBytes seed;
    EXPECT_EQ(CXcpMaster::DecodeGetSeed({0xFF, 0x00, 0x11, 0x22, 0x33, 0x44}, remaining, seed), 4u);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(seed, (XcpMasterBytes{0x11, 0x22, 0x33, 0x44}));
    // An answer too short to hold a seed returns 0 and also empties the vector, which still held
    // the four bytes of the call before.
    EXPECT_EQ(CXcpMaster::DecodeGetSeed({0xFF}, remaining, seed), 0u);
    EXPECT_TRUE(seed.empty());

    uint8_t type = 0;
    uint32_t sum = 0;
    // The sum starts at byte 4, after the type and two unused bytes, and is read low byte first
    // here: 0x34, 0x12 give 0x1234.
    CXcpMaster::DecodeBuildChecksum({0xFF, 0x08, 0, 0, 0x34, 0x12, 0, 0}, type, sum);
    EXPECT_EQ(type, 8);
    EXPECT_EQ(sum, 0x1234u);
}

// The verdicts used below: 1 for a matching answer, 0 for the answer SYNCH waits for, -1 for one
// that does not fit, -2 for an error packet and -4 when bit 0 of the flags says that none came.
struct JudgeCase {
    const char* name;
    uint8_t command;
    XcpMasterBytes answer;
    uint32_t flags;
    int32_t expected;
};

class Judging : public ::testing::TestWithParam<JudgeCase> {};

// Judges against the command's bare template, not a built request, so the patterns are those a
// command has before any builder adjusts them.
TEST_P(Judging, MatchResponse)
{
    CXcpMaster m;
    CXcpRequest r = m.Template(GetParam().command);
    EXPECT_EQ(m.MatchResponse(GetParam().answer, r, GetParam().flags), GetParam().expected);
}

// SYNCH turns the usual rule round: the error packet 0xFE, 0x00 is its success and a plain 0xFF is
// wrong. The same packet in reply to UPLOAD gives -1, not the -2 of an ordinary error. An error
// without its code byte still counts as an error. The bare user command template accepts an empty
// answer and rejects 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Master, Judging,
    ::testing::Values(JudgeCase{"NoAnswerBit", kXcpGetStatus, {}, 1, -4},
                      JudgeCase{"EmptyWhereExpected", kXcpGetStatus, {}, 0, -1},
                      JudgeCase{"Positive", kXcpGetStatus, {0xFF, 0, 0, 0, 0, 0}, 0, 1},
                      JudgeCase{"PositiveTooShort", kXcpGetStatus, {0xFF, 0, 0}, 0, -1},
                      JudgeCase{"SynchAnsweredErrCmdSynch", kXcpSynch, {0xFE, 0x00}, 0, 0},
                      JudgeCase{"SynchAnsweredPositive", kXcpSynch, {0xFF}, 0, -1},
                      JudgeCase{"DisconnectBusy", kXcpDisconnect, {0xFE, 0x10}, 0, -2},
                      JudgeCase{"ChecksumError", kXcpBuildChecksum, {0xFE, 0x22, 1, 2, 3, 4, 5, 6}, 0, -2},
                      JudgeCase{"ErrorWithoutCode", kXcpUpload, {0xFE}, 0, -2},
                      JudgeCase{"ErrCmdSynchToUpload", kXcpUpload, {0xFE, 0x00}, 0, -1},
                      JudgeCase{"UserCmdEmpty", kXcpUserCmd, {}, 0, 1},
                      JudgeCase{"UserCmdPositive", kXcpUserCmd, {0xFF}, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// One plan object serves all calls, so each call has to replace what the last one left in it.
TEST(XcpMaster, RecoveryPlans)
{
    CXcpMaster m;
    CXcpSlaveInfo s = Slave(8, 1);
    s.mtaKnown = 1;
    s.mtaAddress = 0x81B00;
    m.SetSlaveInfo(&s);
    XcpRecoveryPlan plan;
    CXcpRequest upload;
    m.BuildUpload(upload, 7, 1);

    // A timed out UPLOAD may or may not have moved the slave's MTA. SYNCH comes first, then
    // SET_MTA puts the pointer back to the tracked 0x81B00, low byte first, before data is read
    // again.
    m.PlanRecovery(upload, {}, plan, true);
    ASSERT_EQ(plan.queue.size(), 3u);
    EXPECT_EQ(plan.queue[0].bytes, XcpMasterBytes{0xFC});
    EXPECT_EQ(plan.queue[1].bytes, (XcpMasterBytes{0xF6, 0, 0, 0, 0x00, 0x1B, 0x08, 0x00}));
    EXPECT_EQ(plan.repeatCount, 2);

    // After GET_ID the slave moved its MTA itself: no SET_MTA to a stale address.
    s.mtaKnown = 0;
    m.PlanRecovery(upload, {}, plan, true);
    EXPECT_LT(plan.result, 0);

    // Busy asks for a pause and a single queued request, with no SYNCH or SET_MTA ahead of it. A
    // repeat count of 0 is not a refusal; that is a negative count, as for code 0x24 next.
    m.PlanRecovery(upload, {0xFE, 0x10}, plan, false);
    EXPECT_EQ(plan.queue.size(), 1u);
    EXPECT_EQ(plan.repeatCount, 0);
    EXPECT_TRUE(plan.wait);
    m.PlanRecovery(upload, {0xFE, 0x24}, plan, false);
    EXPECT_LT(plan.repeatCount, 0);
    m.PlanRecovery(upload, {0xFE, 0x23}, plan, false); // not accepted for UPLOAD
    EXPECT_EQ(plan.result, -1);
    // An error packet with no code cannot be looked up and gets -3, distinct from the -1 for a
    // code the command does not accept.
    m.PlanRecovery(upload, {0xFE}, plan, false);
    EXPECT_EQ(plan.result, -3);

    // A timed out CONNECT has no session to resynchronise and no MTA to restore, so just one
    // request is queued.
    CXcpRequest connect;
    m.BuildConnect(connect, 1);
    m.PlanRecovery(connect, {}, plan, true);
    ASSERT_EQ(plan.queue.size(), 1u);
    EXPECT_EQ(plan.repeatCount, 0);
    EXPECT_TRUE(plan.wait);
}

// 0x811C9DC5 is the 32-bit FNV-1a offset basis, which is what hashing no bytes must return. The
// key is the hash of the seed written low byte first, so 0xE40C292C becomes 2C 29 0C E4. An empty
// seed gives an empty key, not the hash of nothing.
TEST(XcpSeedKey, HashIsTheDocumentedFnv1a)
{
    EXPECT_EQ(HashBytes32(nullptr, 0), 0x811C9DC5u);
    const uint8_t a = 'a';
    EXPECT_EQ(HashBytes32(&a, 1), 0xE40C292Cu);
    EXPECT_TRUE(XcpSeedToKey({}).empty());
    const XcpMasterBytes key = XcpSeedToKey({'a'});
    EXPECT_EQ(key, (XcpMasterBytes{0x2C, 0x29, 0x0C, 0xE4}));
}

// Mode 0 fills the request and mode 1 reads the answer, with the extension in byte 3 and the
// address in bytes 4 to 7. 00 01 09 00 in Intel order and 00 09 01 00 in Motorola order are both
// 0x90100. Seven bytes cut the address short and are refused, as is a subcommand other than 0x80.
TEST(XcpClient, UserCommandHandlerBuildsAndReadsInBothByteOrders)
{
    uint32_t hostOrder = 0;
    XcpUserCommandHandler h(&hostOrder);
    CXcpRequest r;
    CXcpSlaveInfo s = Slave(8, 1, true);
    XcpUserCmdResult res;
    ASSERT_EQ(h.Handle(0, 0x80, 5, &r, nullptr, &res, s), 1);
    EXPECT_EQ(r.bytes, (XcpMasterBytes{0xF1, 0x80, 0x05}));
    const XcpMasterBytes intelAnswer = {0xFF, 0, 0, 0x02, 0x00, 0x01, 0x09, 0x00};
    ASSERT_EQ(h.Handle(1, 0x80, 5, nullptr, &intelAnswer, &res, s), 1);
    EXPECT_EQ(res.address, 0x90100u);
    EXPECT_EQ(res.extension, 2);
    s.intelByteOrder = 0;
    const XcpMasterBytes motorolaAnswer = {0xFF, 0, 0, 0x00, 0x00, 0x09, 0x01, 0x00};
    ASSERT_EQ(h.Handle(1, 0x80, 5, nullptr, &motorolaAnswer, &res, s), 1);
    EXPECT_EQ(res.address, 0x90100u);
    const XcpMasterBytes shortAnswer = {0xFF, 0, 0, 0x00, 0x00, 0x09, 0x01};
    EXPECT_EQ(h.Handle(1, 0x80, 5, nullptr, &shortAnswer, &res, s), -1);
    EXPECT_EQ(h.Handle(0, 0x81, 5, &r, nullptr, &res, s), -1);
}

} // namespace

// Applying it twice must give the first value back, so one function serves both directions of
// conversion.
TEST(XcpMaster, ReverseGroupsReversesTheFourBytes)
{
    uint32_t value = 0x11223344;
    CXcpMaster::ReverseGroups(value);
    EXPECT_EQ(value, 0x44332211u);
    CXcpMaster::ReverseGroups(value);
    EXPECT_EQ(value, 0x11223344u);
}

// The registry is empty in the program: binding then leaves the transport
// as CXcpModuleAccess bound it. A valid holder under the client's key binds
// its handles, each channel kind as its driver kind.
TEST(XcpClientRegistry, BindRegisteredChannelBindsOnlyAValidHolderOfTheKey)
{
    CXcpClient client;
    CXcpCanTransport& transport = client.Session().Transport();
    client.BindRegisteredChannel();
    EXPECT_EQ(transport.DriverKind(), kXcpDriverNone);

    XcpChannelHolder holder;
    holder.channelKind = 2;
    holder.handles.port = 5;
    holder.handles.channelMask = 0x3;
    // Two reasons not to bind are set up together: a usable holder under a key the client does not
    // look up, and an invalid one under the key it does.
    client.Register(1, holder); // another key
    holder.valid = 0;
    client.Register(0, holder);
    client.BindRegisteredChannel();
    EXPECT_EQ(transport.DriverKind(), kXcpDriverNone);

    struct Case {
        int32_t channelKind;
        uint32_t driverKind;
    };
    // The same client is used for all three kinds, so each round must replace the holder
    // registered under key 0 and the binding made in the round before.
    for (const Case c : {Case{1, kXcpDriverVectorCan}, Case{2, kXcpDriverVectorXl}, Case{3, kXcpDriverKvaser}}) {
        holder.channelKind = c.channelKind;
        holder.handles.kvaserHandle = 7;
        holder.valid = 1;
        client.Register(0, holder);
        client.BindRegisteredChannel();
        EXPECT_EQ(transport.DriverKind(), c.driverKind) << c.channelKind;
        // Port and Kvaser handle are both expected for every kind: the handles are passed on as a
        // whole, not picked by driver.
        EXPECT_EQ(transport.Handles().port, 5) << c.channelKind;
        EXPECT_EQ(transport.Handles().kvaserHandle, 7) << c.channelKind;
    }
}
