// The flow-rate module's characteristics against a simulated second-family
// flow module: a bench file imported into characteristic 3, written into the
// module's calibration block and read back.
#include "bus/vosk/VoskFixture.h"
#include "calibration/FlowCharacteristicIo.h"

namespace {

// The flows stand unsorted as 10, 1 and 5, and 12.34 Hz is finer than the tenths a frequency is
// kept in. The test therefore compares with the imported set, not with these figures.
const char* const kSav = "Data fields:\r\n3\r\nPOINT\r\nFLOW_VOL_RATE\r\nFLOW_FREQ\r\nCalibration data:\r\n3\r\n"
                         "1\r\n10.0\r\n100.0\r\n2\r\n1.0\r\n12.34\r\n3\r\n5.0\r\n50.0\r\n"
                         "SERIAL_NO\r\n815\r\nFLOW_VISC\r\n2.5\r\nDATE\r\n01.02.26\r\n";

class FlowRateRoundTrip : public VoskFixture {};

TEST_F(FlowRateRoundTrip, CharacteristicThreeComesBackAsWritten)
{
    AddSim(8002, "FlowRate", kFlowProduct, 1);
    // The index returned here names the module in each later call; the record must carry the
    // simulated module's number, name and product to meet it.
    const int index = AddXcpRecord(8002, "FlowRate", kFlowProduct);
    // As the document does when it opens the configuration.
    ASSERT_EQ(access->EnsureConnected(index), 1);
    ASSERT_EQ(config->InitXcpModule(index), 1);
    FlowCharacteristicSet set;
    // A write takes the whole set, so the set is read first and one entry replaced; the others
    // then go back with the values they came with.
    ASSERT_EQ(ReadFlowCharacteristics(index, set), 1);

    SavFile file;
    std::string error;
    ASSERT_TRUE(ParseSavText(kSav, file, error)) << error;
    ASSERT_TRUE(SavToFlowCharacteristic(file, "40", set[2], error)) << error;
    set[2].info = "Oel";
    ASSERT_EQ(WriteFlowCharacteristics(index, set), 1);

    // A fresh set, so that what is compared can only have come from the module.
    FlowCharacteristicSet back;
    ASSERT_EQ(ReadFlowCharacteristics(index, back), 1);
    EXPECT_EQ(back[2].serialNumber, "815");
    EXPECT_EQ(back[2].info, "Oel");
    EXPECT_EQ(back[2].calibrationDate, "01.02.26");
    EXPECT_EQ(back[2].maximum, "40");
    EXPECT_FLOAT_EQ(back[2].viscosity, 2.5f);
    ASSERT_EQ(back[2].points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[2].points[i].flow, set[2].points[i].flow) << i;
        EXPECT_EQ(back[2].points[i].frequency, set[2].points[i].frequency) << i;
    }
    // Every record went out with its CRC.
    const std::vector<uint8_t> block = GetVoskFlowModule(index)->CalibrationBlock();
    for (size_t k = 0; k < flowblock::kRecordCount; ++k)
        EXPECT_TRUE(FlowCalibrationRecordSealed(block.data(), k)) << k;
}

// "Schreiben" says what became of the write: a refused take-over request is
// a failure, and a block that did not go over is never requested.
struct FlowWriteFault {
    const char* name;
    // One refusal must end the write: a silent second try would succeed and return 1 instead of
    // -3.
    bool blockRefused; // the first download of the block is refused
    bool flagRefused;  // every download once the block is in
    // 1 is success, -3 a refused block, -4 a block that went over but whose take-over request was
    // refused.
    int result;
    bool requested; // bit 1 of the command flags rose
};

class FlowRateWriteFault : public FlowRateRoundTrip, public ::testing::WithParamInterface<FlowWriteFault> {};

TEST_P(FlowRateWriteFault, IsReportedAndNeverRequestsAPartlyOldBlock)
{
    const FlowWriteFault& f = GetParam();
    sim::SimXcpModule& s = AddSim(8004, "FlowRate", kFlowProduct, 1);
    const int index = AddXcpRecord(8004, "FlowRate", kFlowProduct);
    ASSERT_EQ(access->EnsureConnected(index), 1);
    ASSERT_EQ(config->InitXcpModule(index), 1);
    FlowCharacteristicSet set;
    ASSERT_EQ(ReadFlowCharacteristics(index, set), 1);
    set[0].serialNumber = "4711";
    set[0].points.push_back({1.0f, 100});

    constexpr uint8_t kDownload = 0xF0, kAccessDenied = 0x24;
    bool requested = false;
    // The hook already in place is called first from the new one, so the simulation goes on
    // behaving as before.
    const sim::SimXcpModule::WriteHook previous = s.GetWriteHook();
    s.SetWriteHook([&](sim::SimXcpModule& m, uint32_t address, size_t elements) {
        if (previous)
            previous(m, address, elements);
        // Counts a write only if its range covers the command flags and bit 1 is then set; writes
        // elsewhere do not matter.
        if (address <= sim::SimXcpModule::kCommandFlag && sim::SimXcpModule::kCommandFlag < address + elements &&
            (m.ReadU32(sim::SimXcpModule::kCommandFlag) & 0x2u) != 0)
            requested = true;
        // The block may arrive in pieces. The fault is armed by the piece that reaches the end:
        // one of 8 bytes from blockEnd - 8 does, one that stops a byte earlier does not. The next
        // download is then the first to be refused.
        const uint32_t blockEnd = sim::SimXcpModule::kCalPara + 3880;
        if (f.flagRefused && address < blockEnd && blockEnd <= address + elements)
            m.Faults().errorFor[kDownload] = kAccessDenied;
    });
    // Set after connecting, initialising and reading, so the download refused is the write's own.
    if (f.blockRefused) {
        s.Faults().errorFor[kDownload] = kAccessDenied;
        s.Faults().errorForCount = 1;
    }
    const int result = WriteFlowCharacteristics(index, set);
    EXPECT_EQ(result, f.result);
    EXPECT_EQ(requested, f.requested);
    const std::string text = FlowCharacteristicsWriteFailureText(result);
    // The text is empty for success and for no other result.
    EXPECT_EQ(text.empty(), result == 1) << text;
    if (result == -4) {
        EXPECT_NE(text.find("bisherigen Kennlinien"), std::string::npos) << text;
    }
    // The lambda refers to locals of this test, so it must be gone before they are.
    s.SetWriteHook(previous);
}

// A refused request leaves the flag unraised in the module, so `requested` is false in both fault
// rows, though for different reasons.
const FlowWriteFault kFlowWriteFaults[] = {
    {"None", false, false, 1, true},
    {"BlockRefused", true, false, -3, false},
    {"RequestRefused", false, true, -4, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, FlowRateWriteFault, ::testing::ValuesIn(kFlowWriteFaults),
                         [](const ::testing::TestParamInfo<FlowWriteFault>& info) { return info.param.name; });

TEST_F(FlowRateRoundTrip, FailedReadChangesNothing)
{
    // No simulated module is added, so the calls below must fail. Text and point list are both
    // filled beforehand, to show a read that cleared or half replaced the set.
    const int index = AddXcpRecord(8003, "FlowRate", kFlowProduct); // nobody on the bus
    FlowCharacteristicSet set;
    set[0].serialNumber = "bleibt";
    set[0].points.push_back({1.0f, 10});
    EXPECT_LT(ReadFlowCharacteristics(index, set), 0);
    EXPECT_EQ(set[0].serialNumber, "bleibt");
    EXPECT_EQ(set[0].points.size(), 1u);
    EXPECT_LT(WriteFlowCharacteristics(index, set), 0);
}

} // namespace
