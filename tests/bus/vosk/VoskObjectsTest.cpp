// Second-family objects: parameter transfers through the configuration, the
// commit hand-shake, unlock, and the list kept in step with the module array.
#include "VoskFixture.h"
#include "protocol/Crc16.h"

namespace {

using sim::SimXcpModule;

class VoskObjects : public VoskFixture {
protected:
    // Module i connected and its object initialised.
    int Ready(uint32_t serial, const std::string& designation, uint32_t product, uint16_t channels = 4)
    {
        // Simulator and record get the same serial number, since the record's CAN identifiers are
        // built from it. A failed step is reported by EXPECT, and the index is returned all the
        // same.
        AddSim(serial, designation, product, channels);
        const int i = AddXcpRecord(serial, designation, product);
        EXPECT_EQ(access->EnsureConnected(i), 1);
        EXPECT_EQ(config->InitXcpModule(i), 1);
        return i;
    }
};

TEST_F(VoskObjects, AnalogParametersRoundTripThroughTheModule)
{
    const int i = Ready(7001, "Quvena4", kAnalogProduct);
    SimXcpModule& s = *sims[0].module;
    // The channel records of the user parameters lie 16 bytes apart from offset 688, so channel 3
    // is at 736 and gets 103, the high water mark expected below.
    for (uint32_t n = 0; n < 4; ++n)
        s.WriteU32(SimXcpModule::kUserPara + 688 + 16 * n, 100 + n);
    uint8_t led = 77;
    s.Write(SimXcpModule::kUserPara + 863, &led, 1);
    const std::vector<uint8_t> fab = sim::SimXcpConfig::CountingFactoryParameters();
    s.Write(SimXcpModule::kFabPara, fab.data(), fab.size());
    ASSERT_EQ(config->ReadXcpModuleParameters(i), 1);
    auto& analog = dynamic_cast<CVoskAnalogModule&>(*List().GetAt(i));
    ASSERT_EQ(analog.ChannelParams().size(), 4u);
    EXPECT_EQ(analog.ChannelParams()[3].GetHighWaterMark(), 103);
    EXPECT_EQ(analog.Current().ledIntensity, 77);
    EXPECT_EQ(analog.Current().fabPresent, 1);
    EXPECT_EQ(analog.Current().fab.bytes[0], 0x60);

    analog.ChannelParams()[1].SetFilter(15);
    analog.ChannelParams()[1].SetTimeout(2500);
    ASSERT_EQ(config->WriteXcpModuleParameters(i), 1);
    // Channel 1's record starts at 688 + 16 = 704 and its timeout is at byte 10, so 2500 has to
    // appear at offset 714.
    EXPECT_EQ(s.ReadU16(SimXcpModule::kUserPara + 688 + 16 + 10), 2500);
    EXPECT_EQ(analog.VerifyParameters(), 1);
    // Changes the module's memory directly, past the object, so that the next comparison finds a
    // difference.
    s.WriteU16(SimXcpModule::kUserPara + 688 + 16 + 12, 9);
    EXPECT_EQ(analog.VerifyParameters(), 0);
    Record(i).SetInSync(1);
    // The two calls report differently: the object's verify returns 0 for a difference, while the
    // configuration's returns 1 because the comparison could be made and puts the result into the
    // in-sync flag. The flag is raised beforehand so that its clearing can be seen.
    EXPECT_EQ(config->VerifyXcpModuleParameters(i), 1);
    EXPECT_EQ(Record(i).IsInSync(), 0);
}

TEST_F(VoskObjects, FailedFabUploadLeavesItsFlagClearAndIsReported)
{
    const int i = Ready(7101, "Quvena4", kAnalogProduct);
    sims[0]->Faults().errorFor[0xF5] = 0x22; // every upload fails from now on
    CVoskModule& object = *List().GetAt(i);
    // The flag is cleared after the object was initialised, so a value of 1 at the end could come
    // only from the failing upload.
    object.Current().fabPresent = 0;
    EXPECT_NE(object.UploadParameters(), 0);
    EXPECT_EQ(object.Current().fabPresent, 0);
}

// Ready first initialises the object with success, so the second initialisation also has to
// withdraw the address it already held. The later read then ends with -1.
TEST_F(VoskObjects, InitialisationFailsWithoutTheUserParameterAddress)
{
    const int i = Ready(7201, "Quvena4", kAnalogProduct);
    // The user command is refused: no transfer may go to address 0.
    sims[0]->Faults().errorFor[0xF1] = 0x20;
    EXPECT_EQ(config->InitXcpModule(i), 0);
    EXPECT_FALSE(List().GetAt(i)->Mta(kMtaUserPara).valid);
    EXPECT_EQ(config->ReadXcpModuleParameters(i), -1);
}

TEST_F(VoskObjects, CommitHandshake)
{
    const int i = Ready(7301, "Quvena4", kAnalogProduct);
    CVoskModule& object = *List().GetAt(i);
    sims[0]->Faults().flagClearReads = 0; // the module takes the data at once
    // The times come from the fixture's fake clock, so the ten-second wait below costs no real
    // time.
    const uint64_t start = platform::NowMs();
    EXPECT_EQ(object.CommitAndWait(10000), 0);
    EXPECT_LT(platform::NowMs() - start, 100u);
    sims[0]->Faults().flagClearReads = -1;            // the flag stays set: the wait ends at its budget
    // The result 1 stands for a commit whose flag did not clear in time, against 0 for a finished
    // one and -1 for a refused mode.
    EXPECT_EQ(object.DownloadSampleCode(0, 0, 3), 1); // mask 0 writes nothing, still commits
    EXPECT_GE(platform::NowMs() - start, 10000u);
    EXPECT_EQ(object.DownloadSampleCode(1, 1, 3), -1); // only mode 0
}

TEST_F(VoskObjects, SavedChannelTablesGoBackAndSampleCodesReachTheirRecords)
{
    const int i = Ready(7351, "Quvena4", kAnalogProduct);
    SimXcpModule& s = *sims[0].module;
    CVoskModule& object = *List().GetAt(i);
    sims[0]->Faults().flagClearReads = 0;
    // Reads channel record n straight from the simulated memory, so the checks do not depend on
    // the upload code under test.
    auto record = [&](uint32_t n) {
        std::vector<uint8_t> bytes(SimXcpModule::kChannelSize);
        s.Read(SimXcpModule::kChannels + SimXcpModule::kChannelSize * n, bytes.data(), bytes.size());
        return bytes;
    };
    // Each record is filled with a value of its own, 0x10 to 0x13, so a byte found later shows
    // which channel it came from.
    for (uint32_t n = 0; n < 4; ++n) {
        std::vector<uint8_t> bytes(SimXcpModule::kChannelSize, static_cast<uint8_t>(0x10 + n));
        s.Write(SimXcpModule::kChannels + SimXcpModule::kChannelSize * n, bytes.data(), bytes.size());
    }
    // The sets are saved before the sample codes are written. The restore below relies on this
    // order, as it has to bring back the old byte 38.
    ASSERT_EQ(object.BuildParameterSets(), 1);
    ASSERT_EQ(object.SavedSets().size(), 1u);
    ASSERT_EQ(object.SavedSets()[0].channels.size(), 4u);
    EXPECT_EQ(object.SavedSets()[0].channels[3].bytes[75], 0x13);

    // SAMPL (byte 38) of the channels in the mask only, then the commit.
    ASSERT_EQ(object.DownloadSampleCode(0, 0b0101, 7), 0);
    EXPECT_EQ(record(0)[38], 7);
    EXPECT_EQ(record(1)[38], 0x11);
    EXPECT_EQ(record(2)[38], 7);
    EXPECT_EQ(record(3)[38], 0x13);

    // The saved tables go back as they were, and the set is used up.
    ASSERT_EQ(object.DownloadPendingChannelRecords(), 0);
    // The whole record is compared, so byte 38 has to be 0x10 again and no longer 7.
    EXPECT_EQ(record(0), std::vector<uint8_t>(SimXcpModule::kChannelSize, 0x10));
    EXPECT_EQ(record(2), std::vector<uint8_t>(SimXcpModule::kChannelSize, 0x12));
    EXPECT_TRUE(object.SavedSets().empty());
    EXPECT_EQ(object.DownloadPendingChannelRecords(), 0); // no set: only the commit

    // A failed upload stores nothing; a failed download keeps the set.
    sims[0]->Faults().errorFor[0xF5] = 0x22;
    EXPECT_EQ(object.BuildParameterSets(), -1);
    EXPECT_TRUE(object.SavedSets().empty());
    // Uploads have to work again here, because the failed download below needs a saved set to
    // keep.
    sims[0]->Faults().errorFor.clear();
    ASSERT_EQ(object.BuildParameterSets(), 1);
    // Both the download command and the SET_MTA before it are refused, so no way of writing the
    // record can succeed.
    sims[0]->Faults().errorFor[0xF0] = 0x22;
    sims[0]->Faults().errorFor[0xF6] = 0x22;
    EXPECT_EQ(object.DownloadPendingChannelRecords(), -1);
    EXPECT_EQ(object.SavedSets().size(), 1u);
}

// Follows the connection count through three ways of making an object: connecting, copying and
// sharing. Only the connected object closes the connection when it is freed.
TEST_F(VoskObjects, CreatorsConnectCopyAndMakeObjectsFromIdentifications)
{
    SimXcpModule& s = AddSim(7361, "Quvena8", kAnalogProduct, 8);
    const CVoskModuleCreator* analog = CVoskModuleCreator::ForType(kVoskAnalog);
    ASSERT_NE(analog, nullptr);
    {
        // The connected creator opens the connection and initialises the object.
        std::unique_ptr<CVoskModule> object =
            analog->CreateConnected(s.CommandId(), s.AnswerId(), config->GetXcpClient(), 0);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(s.Connected());
        EXPECT_TRUE(object->IsConnectionOwner());
        EXPECT_EQ(object->ConnectionCount(), 1);
        EXPECT_EQ(object->GetDescriptorDesignation(), "Quvena8");
        EXPECT_TRUE(object->Mta(kMtaUserPara).valid);
        // A copy has a count of its own and does not own the connection.
        std::unique_ptr<CVoskModule> copy = analog->CreateCopy(*object);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Kind(), kVoskAnalog);
        EXPECT_EQ(copy->ConnectionCount(), 1);
        EXPECT_FALSE(copy->IsConnectionOwner());
        // Freeing the copy must leave the slave connected, because the first object still uses the
        // connection.
        copy.reset();
        EXPECT_TRUE(s.Connected());
    }
    // Freeing the owner closes the connection.
    EXPECT_FALSE(s.Connected());

    // An object shared from a temporary: the temporary's count is shared.
    const int before = List().GetCount();
    // AddXcpRecord already appends one list entry at index before, which is why the object shared
    // from thermo lands at before + 1. The count of 2 below covers thermo and the list entry.
    CVoskGenericModule thermo(Record(AddXcpRecord(7362, "Dobrix8L", kAnalogProduct)), config->GetXcpClient());
    EXPECT_EQ(List().AddFromIdentification(thermo), before + 1);
    EXPECT_EQ(List().TypeAt(before + 1), kVoskThermo);
    EXPECT_EQ(List().GetAt(before + 1)->ConnectionCount(), 2);
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, "Unbekannt", 9);
    const CXcpCanAddress address(0x0C000000u + 7363, 0x14000000u + 7363, kXcpFlagExtendedId, kXcpFlagExtendedId);
    const CXcpSlaveInfo slave;
    CModule plain(ident, sizeof ident, 7363, 0, kProtocolXcp, kTransportCan, &address, &slave);
    CVoskGenericModule none(plain, nullptr);
    // The return value -1 does not mean that the list is unchanged: an empty entry is appended, so
    // the count rises to before + 3 and index before + 2 holds null.
    EXPECT_EQ(List().AddFromIdentification(none), -1); // no kind: an empty entry
    EXPECT_EQ(List().GetCount(), before + 3);
    EXPECT_EQ(List().GetAt(before + 2), nullptr);
}

TEST_F(VoskObjects, FlowModuleUnlocksAndRefusedUnlockFailsTheRead)
{
    // The simulated module has one channel, which gives the single flow record checked below.
    const int i = Ready(7401, "FlowRate", kFlowProduct, 1);
    auto* flow = GetVoskFlowModule(i);
    ASSERT_NE(flow, nullptr);
    ASSERT_EQ(flow->UploadParameters(), 0);
    ASSERT_EQ(flow->Flow().size(), 1u);
    flow->Flow()[0].SetCutOffTime(42);
    flow->Flow()[0].SetWeightOfLastSampled(0.25f);
    ASSERT_EQ(config->WriteXcpModuleParameters(i), 1);
    // The flow record starts at offset 156 of the user parameters and its cut-off time is at byte
    // 8, so 42 is expected at 164.
    EXPECT_EQ(sims[0]->ReadU32(SimXcpModule::kUserPara + 156 + 8), 42u);

    // A uniform fill makes it visible which bytes the sealing changes.
    std::vector<uint8_t> block(kFlowCalibrationSize, 0x5A);
    CVoskFlowModule::SealCalibrationRecords(block.data());
    for (size_t r = 0; r < 5; ++r) {
        const uint8_t* rec = block.data() + r * kFlowCalibrationRecord;
        // Each record's CRC covers bytes 0 to 771 and is stored behind them with the low byte
        // first, at 772 and 773. Byte 771 is the last one covered and must keep its fill value.
        EXPECT_EQ(rec[772] | (rec[773] << 8), Crc16Continue(rec, 772, kCrc16Start));
        EXPECT_EQ(rec[771], 0x5A);
    }

    // A refused unlock: the read flag cannot be raised.
    sims[0]->Faults().errorFor[0xF8] = 0x29;
    sims[0]->Faults().errorFor[0xF7] = 0x29;
    EXPECT_EQ(access->ReadModuleConfiguration(i, 0), -3);
}

// The configuration hands out an object's analog parameters or flow object only
// when the entry holds that kind of object and the designation names that kind.
TEST_F(VoskObjects, ConfigurationGivesObjectsOnlyWhereEntryAndDesignationAgree)
{
    const int analog = AddXcpRecord(7451, "Quvena4", kAnalogProduct);
    const int flow = AddXcpRecord(7452, "FlowRate", kFlowProduct);
    const int analogRenamed = AddXcpRecord(7453, "Quvena4", kAnalogProduct);
    const int flowRenamed = AddXcpRecord(7454, "FlowRate", kFlowProduct);
    // Renaming changes the record's designation while its list entry still holds an analog object,
    // which creates the disagreement under test. The next line does the opposite.
    Record(analogRenamed).SetDesignation("FlowRate");
    Record(flowRenamed).SetDesignation("Quvena4");
    // The product number is the analog one, yet no object is made, because the kind follows from
    // the designation.
    const int plain = AddXcpRecord(7455, "Unbekannt", kAnalogProduct);
    ASSERT_NE(List().GetAt(analog), nullptr);
    ASSERT_NE(List().GetAt(flow), nullptr);
    ASSERT_EQ(List().GetAt(plain), nullptr);

    const auto* params = config->GetAnalogChannelParams(analog);
    ASSERT_NE(params, nullptr);
    // Comparing addresses shows that the caller gets the object's own records and not a copy, so
    // changes through either are seen by both.
    EXPECT_EQ(params, &dynamic_cast<CVoskAnalogModule&>(*List().GetAt(analog)).ChannelParams());
    EXPECT_EQ(config->GetVoskFlowModule(flow), List().GetAt(flow));
    EXPECT_EQ(GetVoskFlowModule(flow), List().GetAt(flow));

    struct Case {
        int index;
        const char* what;
    };
    // These indices give no analog parameters; apart from the flow record itself, they give no
    // flow object either. The last two lie just outside the list.
    const Case none[] = {{flow, "flow object"},
                         {analogRenamed, "analog object, flow designation"},
                         {flowRenamed, "flow object, analog designation"},
                         {plain, "no object"},
                         {-1, "before the list"},
                         {plain + 1, "behind the list"}};
    for (const Case& c : none) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(config->GetAnalogChannelParams(c.index), nullptr);
        // The flow record is in the table for the analog check alone; its flow object is rightly
        // handed out.
        if (c.index != flow) {
            EXPECT_EQ(config->GetVoskFlowModule(c.index), nullptr);
        }
    }
    EXPECT_EQ(config->GetVoskFlowModule(analog), nullptr);
}

TEST_F(VoskObjects, ListFollowsTheModuleArray)
{
    for (uint32_t s = 1; s <= 4; ++s)
        AddXcpRecord(7500 + s, s == 3 ? "Dobrix8L" : "Quvena4", kAnalogProduct);
    // The pointers are taken before the removal, so the checks below prove that the same objects
    // moved up and were not built anew, which would lose their parameters.
    CVoskModule* third = List().GetAt(2);
    CVoskModule* fourth = List().GetAt(3);
    // Indices 2 and 3 become 1 and 2, and index 3 now lies behind the end, where GetAt gives null
    // as it does for -1.
    ASSERT_EQ(config->RemoveModule(1), 1);
    EXPECT_EQ(List().GetAt(1), third);
    EXPECT_EQ(List().GetAt(2), fourth);
    EXPECT_EQ(List().GetAt(3), nullptr);
    EXPECT_EQ(List().GetAt(-1), nullptr);
    EXPECT_EQ(List().TypeAt(1), kVoskThermo);
    // Copy between kinds or channel counts refuses.
    EXPECT_EQ(List().CopyParameters(0, 1), -2);
    // After the removal this record gets index 3. It is analog like entry 0 but has eight channels
    // and not four, so the copy fails on the channel count with -3.
    AddXcpRecord(7600, "Quvena8", kAnalogProduct);
    EXPECT_EQ(List().CopyParameters(0, 3), -3);
    // Copying an entry onto itself is refused with a code of its own.
    EXPECT_EQ(List().CopyParameters(0, 0), -1);
    auto& a = dynamic_cast<CVoskAnalogModule&>(*List().GetAt(0));
    auto& b = dynamic_cast<CVoskAnalogModule&>(*List().GetAt(2));
    a.ChannelParams()[0].SetDenoise(9);
    // Entries 0 and 2 are both analog with four channels, so this copy is allowed.
    EXPECT_EQ(config->CopyModuleSettings(0, 2), 1);
    EXPECT_EQ(b.ChannelParams()[0].GetDenoise(), 9);
}

// One designation with the list type it has to produce.
struct TypeCase {
    const char* designation;
    int32_t type;
};
class VoskTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(VoskTypeTest, FromDesignation)
{
    uint8_t ident[48] = {};
    std::memcpy(ident + 32, GetParam().designation, std::strlen(GetParam().designation));
    // Neither address nor slave information is given: the type has to come from the identification
    // alone.
    CModule m(ident, sizeof ident, 1, 1, kProtocolXcp, kTransportCan, nullptr, nullptr);
    EXPECT_EQ(CVoskModuleList::TypeFromIdentification(m), GetParam().type);
}
// "QuvenaDobrix4" contains the names of two kinds and has to count as thermo, so the order of the
// name checks matters. "Nastiku4" matches no kind.
INSTANTIATE_TEST_SUITE_P(Designations, VoskTypeTest,
                         ::testing::Values(TypeCase{"QuvenaDobrix4", kVoskThermo}, TypeCase{"Quvena8", kVoskAnalog},
                                           TypeCase{"DMS4", kVoskDms}, TypeCase{"FlowRate", kVoskFlow},
                                           TypeCase{"CAN_Clock", kVoskClock}, TypeCase{"Nastiku4", kVoskNone}));

} // namespace
