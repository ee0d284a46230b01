// Session and client end to end against the simulated second-family module.
#include <cstring>
#include <type_traits>

#include "SimXcpModule.h"
#include "XcpFixture.h"
#include "bus/XcpClient.h"
#include "protocol/XcpSeedKey.h"

// Every client operation reads the transport's kind and parameters through the parameter base.
static_assert(std::is_base_of_v<CXcpTransportParams, CXcpTransportDesc>);

namespace {

using namespace xcptest;
using sim::SimXcpConfig;
using sim::SimXcpModule;
using XcpSimSessionBytes = std::vector<uint8_t>;

// Reads the module's memory directly, without the bus, to get the expected bytes independently of
// the session. A failed read is reported but does not stop the test; the caller then compares
// against whatever the buffer holds.
XcpSimSessionBytes Image(const SimXcpModule& m, uint32_t address, size_t n)
{
    XcpSimSessionBytes b(n);
    EXPECT_TRUE(m.Read(address, b.data(), n));
    return b;
}

// Picks the recorded requests whose first byte is the given command code, in the order they
// arrived. The empty check has to come before r[0].
std::vector<XcpSimSessionBytes> Commands(const SimXcpModule& m, uint8_t code)
{
    std::vector<XcpSimSessionBytes> out;
    for (const XcpSimSessionBytes& r : m.Requests())
        if (!r.empty() && r[0] == code)
            out.push_back(r);
    return out;
}

class SimEachDriver : public XcpEachDriver {};

// The steps build on each other: CONNECT fills the slave info that later calls rely on, and the
// module refuses writes until the unlock in the middle.
TEST_P(SimEachDriver, ConnectStatusIdentificationTransfersChecksumUnlockAndUserCommand)
{
    SimXcpConfig cfg;
    cfg.serial = 1234;
    SimXcpModule module(cfg);
    CXcpCanAddress a = AddressOf(1234);
    CXcpSlaveInfo s;
    uint32_t hostOrder = 0;
    XcpUserCommandHandler handler(&hostOrder);
    session.RegisterUserCommandHandler(&handler);

    ASSERT_EQ(session.Connect(kXcpTransportCan, a, s, 0), 1);
    EXPECT_EQ(s.maxDto, 8);
    EXPECT_EQ(s.intelByteOrder, 1);
    ASSERT_EQ(session.GetStatus(kXcpTransportCan, a, s), 1);
    EXPECT_EQ(s.calPagProtected, 1);
    EXPECT_EQ(s.sessionConfigId, 0x1234);

    XcpSimSessionBytes id;
    ASSERT_EQ(session.GetId(kXcpTransportCan, a, s, 0, id), 1);
    ASSERT_EQ(id.size(), 48u);
    // The text starts at byte 32 of the 48 and is read up to its zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(id.data()) + 32), "VOSK-AI8");
    // GET_ID made the slave point its MTA at the identification, so the host must set the address
    // again before the next transfer.
    EXPECT_EQ(s.mtaKnown, 0);

    // Drops the earlier traffic so that the whole request list can be compared below.
    module.ClearRequests();
    uint8_t buf[20];
    // 20 bytes at 7 per answer make 7 + 7 + 6. One SET_MTA is enough, since the slave advances its
    // MTA with each UPLOAD.
    ASSERT_EQ(session.Upload(kXcpTransportCan, a, s, SimXcpModule::kChannels, 0, 20, buf), 1);
    EXPECT_EQ(XcpSimSessionBytes(buf, buf + 20), Image(module, SimXcpModule::kChannels, 20));
    EXPECT_EQ(module.Requests(), (std::vector<XcpSimSessionBytes>{
                                     {0xF6, 0, 0, 0, 0x00, 0x1C, 0x08, 0x00}, {0xF5, 7}, {0xF5, 7}, {0xF5, 6}}));

    // Locked: the first DOWNLOAD is refused at once.
    XcpSimSessionBytes data(13);
    // Values that differ at each position show a lost, repeated or swapped piece. The last one is
    // 0xC0 + 12 = 0xCC, which the third DOWNLOAD below must carry.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0xC0 + i);
    EXPECT_EQ(session.Download(kXcpTransportCan, a, s, SimXcpModule::kCalPara, 0, 13, data.data()), -2);
    ASSERT_EQ(session.SeedAndUnlock(kXcpTransportCan, a, s, 1, XcpSeedToKey), 1);
    EXPECT_FALSE(module.Locked());
    module.ClearRequests();
    // The same call as the refused one, now after the unlock. 13 bytes at 6 per frame go out as 6
    // + 6 + 1.
    ASSERT_EQ(session.Download(kXcpTransportCan, a, s, SimXcpModule::kCalPara, 0, 13, data.data()), 1);
    EXPECT_EQ(Image(module, SimXcpModule::kCalPara, 13), data);
    const auto downloads = Commands(module, 0xF0);
    ASSERT_EQ(downloads.size(), 3u);
    EXPECT_EQ(downloads[0][1], 6);
    EXPECT_EQ(downloads[1][1], 6);
    EXPECT_EQ(downloads[2], (XcpSimSessionBytes{0xF0, 1, 0xCC}));

    uint32_t sum = 0;
    uint8_t type = 0;
    // The expected sum is computed from the module's own memory, so this checks the range asked
    // for and the decoding of the answer, not just that a sum came back.
    ASSERT_EQ(session.BuildChecksum(kXcpTransportCan, a, s, SimXcpModule::kChannels, 0, 76, sum, type), 1);
    EXPECT_EQ(type, 8);
    const XcpSimSessionBytes channel = Image(module, SimXcpModule::kChannels, 76);
    EXPECT_EQ(sum, SimXcpModule::Crc16(channel.data(), channel.size()));

    XcpUserCmdResult res;
    ASSERT_EQ(session.UserCommand(kXcpTransportCan, a, s, 0x80, 1, res), 1);
    EXPECT_EQ(res.address, SimXcpModule::kCalPara);
    EXPECT_EQ(session.UserCommand(kXcpTransportCan, a, s, 0x80, 7, res), -1); // no such structure

    // Afterwards the Ping fails because nothing answers, and State() holds the same -4 that
    // MatchResponse gives for a missing answer.
    ASSERT_EQ(session.Disconnect(kXcpTransportCan, a, s), 1);
    EXPECT_FALSE(module.Connected());
    EXPECT_EQ(session.Ping(kXcpTransportCan, a), -1); // a disconnected slave is silent
    EXPECT_EQ(session.State(), -4);
}

// All slaves answer the one broadcast, so the session has to keep collecting until the time window
// closes instead of stopping at the first answer. The two lists run in parallel: entry i of each
// belongs to the same slave.
TEST_P(SimEachDriver, SlaveSearchFindsEverySlaveInOrderAndIgnoresWrongEchoes)
{
    SimXcpModule m1(SimXcpConfig{.serial = 11});
    SimXcpModule m2(SimXcpConfig{.serial = 22});
    SimXcpModule m3(SimXcpConfig{.serial = 33});
    // This module reports its identifier without bit 31, the mark of an extended CAN identifier.
    // The lists must still hold the same plain 29-bit value as for the others, 0x0C000016 for
    // serial 22.
    m2.Faults().searchIdBit31 = false;
    // A node answering the search with a plain echo (mode 0 pattern) is ignored.
    ScriptedSlave wrong(0, 0x14000099, [](const XcpSimSessionBytes&, int) {
        return std::vector<Reply>{{{0xFF, 0x58, 0x43, 0x50, 0x0C, 0, 0, 0x99}}};
    });
    // The search needs no slave address, only the extended flags; the identifiers are what it is
    // meant to find.
    CXcpCanAddress a(0, 0, kXcpFlagExt, kXcpFlagExt);
    std::vector<uint32_t> m2s, s2m;
    EXPECT_EQ(session.SearchSlaves(kXcpTransportCan, a, 1, m2s, s2m), 1);
    EXPECT_EQ(m2s, (std::vector<uint32_t>{0x0C00000B, 0x0C000016, 0x0C000021}));
    EXPECT_EQ(s2m, (std::vector<uint32_t>{0x1400000B, 0x14000016, 0x14000021}));
    // The broadcast carries the letters XCP and then mode 1, which asks for the inverted echo.
    // That is how the plain echo of the scripted node can be told apart and dropped.
    EXPECT_EQ(m1.Requests().front(), (XcpSimSessionBytes{0xF2, 0xFF, 0x58, 0x43, 0x50, 0x01}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SimEachDriver, ::testing::ValuesIn(TableXcpDriverKinds()),
                         [](const auto& info) { return XcpDriverName(info.param); });

class XcpSim : public XcpOnXl {
protected:
    // Stores the address for the later calls of the test and returns the slave info filled by
    // CONNECT. It uses EXPECT because ASSERT needs a function that returns void.
    CXcpSlaveInfo Connect(SimXcpModule& m)
    {
        address = AddressOf(m.Config().serial);
        CXcpSlaveInfo s;
        EXPECT_EQ(session.Connect(kXcpTransportCan, address, s, 0), 1);
        return s;
    }
    // Holds nothing useful until Connect has run.
    CXcpCanAddress address;
};

// The lists start with old entries to show that a search clears them. Finding nobody is still a
// success, and it costs the full 50 ms window.
TEST_F(XcpSim, SearchWithNobodyOrADoubleAnswer)
{
    CXcpCanAddress a(0, 0, kXcpFlagExt, kXcpFlagExt);
    std::vector<uint32_t> m2s{1}, s2m{2};
    EXPECT_EQ(session.SearchSlaves(kXcpTransportCan, a, 1, m2s, s2m), 1);
    EXPECT_TRUE(m2s.empty());
    EXPECT_TRUE(s2m.empty());
    EXPECT_EQ(Elapsed(), 50u);

    SimXcpModule m(SimXcpConfig{.serial = 5});
    // Two answers from one slave are both kept: the search does not remove duplicates, so a caller
    // that needs distinct slaves has to do so.
    m.Faults().searchTwice = true;
    EXPECT_EQ(session.SearchSlaves(kXcpTransportCan, a, 1, m2s, s2m), 1);
    EXPECT_EQ(m2s, (std::vector<uint32_t>{0x0C000005, 0x0C000005}));
}

// The search window is 50 ms, so an answer after 40 ms counts and one after 60 ms does not.
TEST_F(XcpSim, LateAnswersCountOnlyWithinTheCommandsTimeOut)
{
    SimXcpModule m(SimXcpConfig{.serial = 6, .locked = false});
    CXcpSlaveInfo s = Connect(m);
    CXcpCanAddress search(0, 0, kXcpFlagExt, kXcpFlagExt);
    std::vector<uint32_t> m2s, s2m;
    m.Faults().searchDelayMs = 40;
    session.SearchSlaves(kXcpTransportCan, search, 1, m2s, s2m);
    EXPECT_EQ(m2s.size(), 1u);
    m.Faults().searchDelayMs = 60;
    session.SearchSlaves(kXcpTransportCan, search, 1, m2s, s2m);
    EXPECT_TRUE(m2s.empty());

    // 100 ms is late for GET_STATUS (T1) but in time for BUILD_CHECKSUM (T2).
    m.Faults().answerDelayMs = 100;
    uint32_t sum = 0;
    uint8_t type = 0;
    m.ClearRequests();
    EXPECT_EQ(session.GetStatus(kXcpTransportCan, address, s), -1);
    EXPECT_EQ(session.State(), -4);
    // The delay is taken away for SET_MTA, which has the short time limit too and would fail at
    // 100 ms.
    m.Faults().answerDelayMs = 0;
    ASSERT_EQ(session.SetMta(kXcpTransportCan, address, s, 0, SimXcpModule::kHeader), 1);
    m.Faults().answerDelayMs = 100;
    CXcpRequest checksum;
    // The checksum request is built and run by itself, because the session's BuildChecksum also
    // has to set the address, and that step would then run under the delay. At 100 ms the answer
    // is inside the 200 ms this command allows.
    session.Master().BuildBuildChecksum(checksum, 42, 1, true);
    XcpSimSessionBytes answer;
    EXPECT_EQ(session.ExecuteRequest(checksum, answer, kXcpTransportCan, address, s), 1);
    CXcpMaster::DecodeBuildChecksum(answer, type, sum);
    EXPECT_EQ(type, 8);
}

// Nine bytes are used, without the string's closing zero. Writing straight into the module's
// memory avoids the unlock that a DOWNLOAD would need.
TEST_F(XcpSim, ChecksumIsTheModulesCrc16OverTheBlock)
{
    SimXcpModule m(SimXcpConfig{.serial = 7});
    CXcpSlaveInfo s = Connect(m);
    const char check[] = "123456789";
    m.Write(SimXcpModule::kUserPara, reinterpret_cast<const uint8_t*>(check), 9);
    uint32_t sum = 0;
    uint8_t type = 0;
    ASSERT_EQ(session.BuildChecksum(kXcpTransportCan, address, s, SimXcpModule::kUserPara, 0, 9, sum, type), 1);
    EXPECT_EQ(type, 8);
    EXPECT_EQ(sum, 0x6F91u); // CRC-16/MCRF4XX check value
}

// The byte order is learned from CONNECT and then has to reach each multi-byte field: the SET_MTA
// address, the checksum length and sum, the session id and the user command answer.
TEST_F(XcpSim, BigEndianSlaveEndToEnd)
{
    SimXcpModule m(SimXcpConfig{.serial = 9, .bigEndian = true, .locked = false});
    CXcpSlaveInfo s = Connect(m);
    EXPECT_EQ(s.intelByteOrder, 0);
    XcpSimSessionBytes id;
    ASSERT_EQ(session.GetId(kXcpTransportCan, address, s, 0, id), 1);
    EXPECT_EQ(id.size(), 48u);
    m.ClearRequests();
    uint8_t serial[2];
    ASSERT_EQ(session.Upload(kXcpTransportCan, address, s, SimXcpModule::kHeader + 8, 0, 2, serial), 1);
    // The address 0x81B08 goes out high byte first. The uploaded bytes themselves are not swapped:
    // they arrive as the slave stores them, hence the manual assembly of the serial on the next
    // line.
    EXPECT_EQ(m.Requests()[0], (XcpSimSessionBytes{0xF6, 0, 0, 0, 0x00, 0x08, 0x1B, 0x08}));
    EXPECT_EQ((serial[0] << 8) | serial[1], 9);
    uint32_t sum = 0;
    uint8_t type = 0;
    ASSERT_EQ(session.BuildChecksum(kXcpTransportCan, address, s, SimXcpModule::kChannels, 0, 0x100, sum, type), 1);
    EXPECT_EQ(Commands(m, 0xF3)[0], (XcpSimSessionBytes{0xF3, 0, 0, 0, 0x00, 0x00, 0x01, 0x00}));
    const XcpSimSessionBytes block = Image(m, SimXcpModule::kChannels, 0x100);
    EXPECT_EQ(sum, SimXcpModule::Crc16(block.data(), block.size()));
    ASSERT_EQ(session.GetStatus(kXcpTransportCan, address, s), 1);
    EXPECT_EQ(s.sessionConfigId, 0x1234);
    CXcpClient client;
    const XcpCanParams params{0x0C000009, 1, 0x14000009, 1};
    XcpUserCmdResult res;
    // The slave is already connected through the fixture's session. The client has a session and
    // transport of its own, so it needs its own driver binding, but it can go on with the same
    // slave info without another CONNECT.
    ASSERT_EQ(client.UserCommand(CXcpTransportDesc{kXcpTransportCan, &params}, s, 5, res), -1); // unbound driver
    client.Session().Transport().SetDriverCalls(drivers->Calls());
    client.Session().BindDriver(kXcpTransportCan, kXcpDriverVectorXl, XcpDriverHandles{});
    ASSERT_EQ(client.UserCommand(CXcpTransportDesc{kXcpTransportCan, &params}, s, 5, res), 1);
    EXPECT_EQ(res.address, SimXcpModule::kFilterPara);
}

// The count in a request and the MTA both work in elements, while the callers give sizes in bytes.
TEST_F(XcpSim, GranularityTwoAndFour)
{
    {
        SimXcpModule m(SimXcpConfig{.serial = 2, .granularity = 2, .locked = false});
        CXcpSlaveInfo s = Connect(m);
        ASSERT_EQ(s.addressGranularity, 2);
        m.ClearRequests();
        uint8_t buf[5];
        // 5 bytes need 3 elements of 2, so the answer carries 6 bytes; the last one must not be
        // written, as buf ends after 5. The MTA moves by 3 elements, not by 5 or 6.
        ASSERT_EQ(session.Upload(kXcpTransportCan, address, s, SimXcpModule::kChannels, 0, 5, buf), 1);
        EXPECT_EQ(m.Requests()[1], (XcpSimSessionBytes{0xF5, 0x03}));
        EXPECT_EQ(XcpSimSessionBytes(buf, buf + 5), Image(m, SimXcpModule::kChannels, 5));
        EXPECT_EQ(s.mtaAddress, SimXcpModule::kChannels + 3);
    }
    SimXcpModule m(SimXcpConfig{.serial = 4, .granularity = 4, .locked = false});
    CXcpSlaveInfo s = Connect(m);
    ASSERT_EQ(s.addressGranularity, 4);
    const XcpSimSessionBytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    m.ClearRequests();
    // At granularity 4 a frame carries one element, so 9 bytes need three frames of 4 + 4 + 1. The
    // two zeros after the count place the data at offset 4.
    ASSERT_EQ(session.Download(kXcpTransportCan, address, s, SimXcpModule::kUserPara, 0, 9, data.data()), 1);
    EXPECT_EQ(Image(m, SimXcpModule::kUserPara, 9), data);
    EXPECT_EQ(m.Requests()[1], (XcpSimSessionBytes{0xF0, 0x01, 0, 0, 1, 2, 3, 4}));
    uint8_t back[9];
    // Reading back goes through the same 4 + 4 + 1 split and must stop at the ninth byte.
    ASSERT_EQ(session.Upload(kXcpTransportCan, address, s, SimXcpModule::kUserPara, 0, 9, back), 1);
    EXPECT_EQ(XcpSimSessionBytes(back, back + 9), data);
}

// With a payload of 0 a transfer could never make progress, so it has to end with -2 before any
// UPLOAD or DOWNLOAD is sent. The sizes are the ones for which MaxPayload gives 0 for both
// commands.
TEST_F(XcpSim, PacketSizesBelowTheOverheadFailTransfersWithoutOverlongFrames)
{
    struct Case {
        uint16_t dto;
        uint8_t g;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 4}}) {
        SimXcpModule m(SimXcpConfig{.serial = 3, .granularity = c.g, .maxDto = c.dto, .locked = false});
        CXcpSlaveInfo s = Connect(m);
        uint8_t buf[8] = {};
        EXPECT_EQ(session.Upload(kXcpTransportCan, address, s, SimXcpModule::kHeader, 0, 8, buf), -2);
        EXPECT_EQ(session.Download(kXcpTransportCan, address, s, SimXcpModule::kHeader, 0, 8, buf), -2);
        EXPECT_TRUE(Commands(m, 0xF5).empty());
        EXPECT_TRUE(Commands(m, 0xF0).empty());
    }
}

// The identification is read in pieces from a place only the slave knows. Once a piece is lost,
// the position is unknown, and repeating could return bytes from the wrong offset.
TEST_F(XcpSim, LostSecondIdentificationPieceFailsInsteadOfMixingBytes)
{
    SimXcpModule m(SimXcpConfig{.serial = 8});
    CXcpSlaveInfo s = Connect(m);
    s.mtaKnown = 1; // a SET_MTA earlier: it must not be used to recover the identification
    // The fault takes absolute answer numbers, so the count starts from those already sent during
    // CONNECT.
    m.Faults().dropAnswers = {m.AnswersSent() + 3}; // GET_ID, UPLOAD, lost UPLOAD
    XcpSimSessionBytes id{0x55};
    EXPECT_EQ(session.GetId(kXcpTransportCan, address, s, 0, id), -2);
    // The piece that did arrive is thrown away with the old content, so a caller never sees half
    // an identification.
    EXPECT_TRUE(id.empty());
    EXPECT_TRUE(Commands(m, 0xF6).empty());
}

// The length comes from the slave and must be checked before it is used for memory or for a loop
// of uploads.
TEST_F(XcpSim, AnnouncedIdentificationLengthsThatCannotBeServedFailQuickly)
{
    SimXcpModule m(SimXcpConfig{.serial = 8});
    CXcpSlaveInfo s = Connect(m);
    m.Faults().getIdLength = 0xFFFFFFFF;
    XcpSimSessionBytes id;
    m.ClearRequests();
    EXPECT_EQ(session.GetId(kXcpTransportCan, address, s, 0, id), -2);
    // Just the GET_ID itself went out: the length was refused before the first UPLOAD.
    EXPECT_EQ(m.Requests().size(), 1u);
    EXPECT_TRUE(id.empty());

    // Mode 1 means that the identification is inside the GET_ID answer, and 100 bytes cannot fit
    // into one 8-byte frame. The time limit below makes sure that this does not end in a long
    // chain of retries.
    m.Faults().getIdLength = 100;
    m.Faults().getIdMode = 1;
    const uint64_t start = clock.NowMs();
    EXPECT_EQ(session.GetId(kXcpTransportCan, address, s, 0, id), -1);
    EXPECT_LE(clock.NowMs() - start, 200u);
    EXPECT_TRUE(id.empty());
}

// Besides the seed, a case gives the number of GET_SEED and UNLOCK requests expected on the bus.
// With pad set, the module fills up its answers, so their length no longer tells how much of them
// is seed.
struct SeedCase {
    const char* name;
    size_t seedLength;
    bool pad;
    size_t seedRequests;
    size_t unlockRequests;
};

// Built on the plain fixture because its parameter is a SeedCase, where XcpEachDriver takes a
// driver kind.
class XcpSeed : public XcpBusFixture, public ::testing::TestWithParam<SeedCase> {
protected:
    void SetUp() override { Bind(kXcpDriverVectorXl); }
    void TearDown() override { Unbind(); }
};

// The key function records the seed it is given, so padding counted as seed shows up directly in
// the comparison with cfg.seed, and not only as a refused key.
TEST_P(XcpSeed, KeyCoversExactlyTheAnnouncedSeed)
{
    SimXcpConfig cfg;
    cfg.serial = 12;
    cfg.seed.resize(GetParam().seedLength);
    // The bytes run 0x11, 0x22 and so on up to 0x99 for nine, so none equals a zero fill byte and
    // wrongly joined pieces are visible.
    for (size_t i = 0; i < cfg.seed.size(); ++i)
        cfg.seed[i] = static_cast<uint8_t>(0x11 * (i + 1));
    SimXcpModule m(cfg);
    m.Faults().padAnswers = GetParam().pad;
    CXcpCanAddress a = AddressOf(12);
    CXcpSlaveInfo s;
    ASSERT_EQ(session.Connect(kXcpTransportCan, a, s, 0), 1);
    XcpSimSessionBytes seen;
    const XcpSeedToKeyFn toKey = [&seen](const XcpSimSessionBytes& seed) {
        seen = seed;
        return XcpSeedToKey(seed);
    };
    EXPECT_EQ(session.SeedAndUnlock(kXcpTransportCan, a, s, 1, toKey), 1);
    EXPECT_EQ(seen, cfg.seed);
    EXPECT_EQ(Commands(m, 0xF8).size(), GetParam().seedRequests);
    EXPECT_EQ(Commands(m, 0xF7).size(), GetParam().unlockRequests);
    // The module took the key (an empty seed sends none and leaves it as it was).
    EXPECT_EQ(m.Locked(), GetParam().seedLength == 0);
}

// Nine bytes do not fit into one answer and take two GET_SEED requests. The key is always a 4-byte
// hash, so one UNLOCK carries it whole. An empty seed counts as success without any UNLOCK.
INSTANTIATE_TEST_SUITE_P(Unlock, XcpSeed,
                         ::testing::Values(SeedCase{"TwoBytesPadded", 2, true, 1, 1},
                                           SeedCase{"FourBytes", 4, false, 1, 1}, SeedCase{"NineBytes", 9, false, 2, 1},
                                           SeedCase{"NineBytesPadded", 9, true, 2, 1},
                                           SeedCase{"EmptyPadded", 0, true, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The key has the right length, so it is sent in full and it is the module that refuses it.
TEST_F(XcpSim, WrongKeyFailsTheUnlock)
{
    SimXcpModule m(SimXcpConfig{.serial = 13});
    CXcpSlaveInfo s = Connect(m);
    EXPECT_EQ(session.SeedAndUnlock(kXcpTransportCan, address, s, 1,
                                    [](const XcpSimSessionBytes&) {
                                        return XcpSimSessionBytes{1, 2, 3, 4};
                                    }),
              -2);
    EXPECT_TRUE(m.Locked());
}

// SET_MTA is answered busy three times and each repeat waits 200 ms, which makes the 600 ms. The
// caller sees none of this: the upload succeeds and the last answer recorded is positive.
TEST_F(XcpSim, BusyModuleIsRepeatedAfterT7)
{
    SimXcpModule m(SimXcpConfig{.serial = 14});
    CXcpSlaveInfo s = Connect(m);
    m.Faults().busyCount = 3;
    m.Faults().busyCommand = 0xF6;
    uint8_t buf[2];
    // Taken after Connect, so that only the waits of the upload are counted.
    const uint64_t slept = clock.TotalSleptMs();
    EXPECT_EQ(session.Upload(kXcpTransportCan, address, s, SimXcpModule::kHeader + 8, 0, 2, buf), 1);
    EXPECT_EQ(clock.TotalSleptMs() - slept, 600u);
    EXPECT_EQ(session.Runner().AnswerStatus().kind, kXcpAnswerKindPositive);
}

// The first read still shows the raised flag and the second finds it at 0, so code that polls such
// a flag must not expect to see the 1 twice.
TEST_F(XcpSim, RaisedFlagsDropAfterTheModuleTookThemOver)
{
    SimXcpModule m(SimXcpConfig{.serial = 15, .locked = false});
    CXcpSlaveInfo s = Connect(m);
    const uint8_t one = 1;
    ASSERT_EQ(session.Download(kXcpTransportCan, address, s, SimXcpModule::kHeader + 2, 0, 1, &one), 1);
    // A start value that is neither 0 nor 1 proves that the upload wrote the byte.
    uint8_t flag = 0xEE;
    ASSERT_EQ(session.Upload(kXcpTransportCan, address, s, SimXcpModule::kHeader + 2, 0, 1, &flag), 1);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(session.Upload(kXcpTransportCan, address, s, SimXcpModule::kHeader + 2, 0, 1, &flag), 1);
    EXPECT_EQ(flag, 0);
}

// The client is bound to a working driver first, so the refusals below come from the descriptor's
// transport kind and not from a missing binding.
TEST_F(XcpSim, ClientRunsOnlyOnCanDescriptors)
{
    SimXcpModule m(SimXcpConfig{.serial = 16});
    CXcpClient client;
    client.Session().Transport().SetDriverCalls(drivers->Calls());
    client.Session().BindDriver(kXcpTransportCan, kXcpDriverVectorXl, XcpDriverHandles{});
    const XcpCanParams params{0x0C000010, 1, 0x14000010, 1};
    CXcpSlaveInfo s;
    uint8_t buf[4];
    XcpUserCmdResult res;
    // Same parameters, other transport kind. UserCommand reports this with -100 where Connect and
    // Upload give -1, so callers cannot test for a single value. Nothing may reach the bus.
    const CXcpTransportDesc other{2, &params};
    EXPECT_EQ(client.Connect(other, s, 0), -1);
    EXPECT_EQ(client.Upload(other, s, SimXcpModule::kHeader, 0, 4, buf), -1);
    EXPECT_EQ(client.UserCommand(other, s, 1, res), -100);
    EXPECT_TRUE(m.Requests().empty());

    // From here the client runs a full session by itself. The identifiers end in 0x10, which is
    // serial 16.
    const CXcpTransportDesc can{kXcpTransportCan, &params};
    ASSERT_EQ(client.Connect(can, s, 0), 1);
    EXPECT_EQ(client.Unlock(can, s, 1, XcpSeedToKey), 1);
    EXPECT_FALSE(m.Locked());
    ASSERT_EQ(client.UserCommand(can, s, 8, res), 1);
    EXPECT_EQ(res.address, SimXcpModule::kCommandFlag);
    XcpSimSessionBytes id;
    EXPECT_EQ(client.GetId(can, s, 0, id), 1);
    EXPECT_EQ(client.Disconnect(can, s), 1);
}

} // namespace
