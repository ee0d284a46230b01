/*
 * Exercises the simulated CAN modules from the environment variable down to single bytes in module
 * memory. Each test names a .vdr file in MORVALINK_CAN, some of them written on the spot, attaches
 * the modules and then looks at them either over the bus through a CCP master or directly in their
 * memory. An empty string from the attach call means success; otherwise the text must start with
 * the name of the offending variable. The environment, the SimBus singleton and the global
 * settings are shared by the whole process, so the fixture resets them after every test.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "BusFixture.h"
#include "SimBus.h"
#include "bus/CcpMaster.h"
#include "bus/CcpModuleJobs.h"
#include "common/TestPaths.h"
#include "model/GlobalSettings.h"
#include "model/VoskModule.h"
#include "protocol/Crc16.h"

using namespace candrv;

namespace {

class SimBusTest : public BusFixture {
protected:
    // Runs even after a failed ASSERT, so a test that stops half way leaves neither modules nor
    // variables to the next one. The base class is torn down last.
    void TearDown() override
    {
        sim::SimBus::Instance().Clear();
        unsetenv("MORVALINK_CAN");
        unsetenv("MORVALINK_SIM_FAULT");
        g_GlobalSettings = GlobalSettings{};
        BusFixture::TearDown();
    }
    static std::string Demo() { return TestData() + "/sparse_fixture.vdr"; }
};

} // namespace

// Takes the whole path: environment, backend choice, CCP session, memory contents. The module is
// reached by its station, 27, and what it reports is compared with the names in the file.
TEST_F(SimBusTest, ModulesOfTheFileAnswerWithTheFilesImage)
{
    setenv("MORVALINK_CAN", ("vectorxl:sim=" + Demo()).c_str(), 1);
    ResetStandIns();
    ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    // ASSERT rather than EXPECT, because elements of both lists are indexed further down.
    ASSERT_EQ(sim::SimBus::Instance().CcpModules().size(), 2u);
    ASSERT_EQ(sim::SimBus::Instance().XcpModules().size(), 1u);
    EXPECT_EQ(sim::SimBus::Instance().XcpModules()[0]->Config().serial, 4711u);

    CanBackendSettings settings;
    settings.activeCanHardware = 1;
    ChooseCanBackend(settings);
    ASSERT_EQ(ActiveCanBackend(), CanBackendKind::VectorXl);

    CCcpMaster master;
    ASSERT_EQ(master.Connect(27, 100), 1);
    char ident[256];
    ASSERT_EQ(master.ExchangeId(ident, sizeof ident, nullptr, nullptr), 1);
    EXPECT_STREQ(ident, "Achse vorn");
    // The identification is two NUL-terminated strings in one buffer, the second at the fixed
    // offset 32.
    EXPECT_STREQ(ident + 32, "Dobrix8");
    ASSERT_EQ(master.SetMta(0, 0, 0x81C00), 1);
    char name[32] = {};
    // 32 bytes are more than one CCP answer can carry, so this also covers an upload in several
    // pieces.
    ASSERT_EQ(master.Upload(32, reinterpret_cast<uint8_t*>(name)), 1);
    EXPECT_STREQ(name, "Kraft");

    // Checksum of the module's header = CRC of the header image the file gives.
    sim::SimCcpModule* module = sim::SimBus::Instance().CcpModules()[1];
    // Read straight from the module's memory, not over the bus, so the expected CRC does not
    // depend on the transfer under test.
    const std::vector<uint8_t> header = module->Memory().Bytes(0x81B00, 42);
    ASSERT_EQ(master.SetMta(0, 0, 0x81B00), 1);
    uint32_t checksum = 0;
    ASSERT_EQ(master.BuildChecksum(42, &checksum), 1);
    EXPECT_EQ(checksum, Crc16Continue(header.data(), 42, kCrc16Start));
    // The station word starts at header offset 8 with its low byte first, so station 27 shows up
    // here as 27.
    EXPECT_EQ(header[8], 27);
    EXPECT_EQ(master.Disconnect(0), 0);
}

TEST_F(SimBusTest, SecondFamilyModulesKeepTheFilesProductNumber)
{
    const std::string path = testing::TempDir() + "/simbus_product.vdr";
    {
        // The inner block closes the stream, which flushes the file before the attach below reads
        // it.
        std::ofstream out(path, std::ios::binary);
        out << "[TAV_KONF]\r\nMODUL_ADRESSE = 81b00\r\n\r\n"
               "[MODUL_4712_FlowRate]\r\nMODUL_NAME = FlowRate\r\nMODUL_VERSIONSNUMMER = 4712\r\n"
               "PRODUCT_NUMBER = 730600\r\nMEASCALIBPROTOCOLTYPE = 2\r\nTRANSPORTLAYERTYPE = 1\r\n";
    }
    setenv("MORVALINK_CAN", ("kvaser:sim=" + path).c_str(), 1);
    ResetStandIns();
    ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    ASSERT_EQ(sim::SimBus::Instance().XcpModules().size(), 1u);
    const sim::SimXcpModule& flow = *sim::SimBus::Instance().XcpModules()[0];
    EXPECT_EQ(flow.Config().productNumber, 730600u);
    // The file gives no channel, yet the module is expected to have one.
    EXPECT_EQ(flow.Config().channelCount, 1u);
    // Where the bus search reads it.
    EXPECT_EQ(flow.ReadU32(sim::SimXcpModule::kHeader + 94), 730600u);
    std::remove(path.c_str());
}

// Three kinds of bad value: a file that does not exist, a backend without a simulation part, and a
// simulation part without a path. Each must leave the bus empty and the backend at None, although
// a hardware number is set.
TEST_F(SimBusTest, MalformedEnvironmentGivesOneMessageAndNoHardware)
{
    for (const char* value : {"vectorxl:sim=/no/such.vdr", "softing", "peak:sim"}) {
        setenv("MORVALINK_CAN", value, 1);
        ResetStandIns();
        const std::string message = sim::AttachSimulatedModulesFromEnvironment();
        // rfind with position 0 can match only at the very start, so a result of 0 means the
        // message begins with this prefix.
        EXPECT_EQ(message.rfind("MORVALINK_CAN: ", 0), 0u) << value;
        EXPECT_TRUE(sim::SimBus::Instance().CcpModules().empty());
        CanBackendSettings settings;
        settings.activeCanHardware = 6;
        ChooseCanBackend(settings);
        EXPECT_EQ(ActiveCanBackend(), CanBackendKind::None) << value;
    }
    std::string error;
    EXPECT_FALSE(sim::SimBus::Instance().LoadConfigurationFile(m_dir + "/missing.vdr", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SimBusTest, ModulesHoldWhatTheFileGivesBeyondHeaderAndTable)
{
    const std::string path = testing::TempDir() + "/simbus_parameters.vdr";
    {
        // Channel 1 gets three values, channel 2 only a predivider of 0, so the second block shows
        // how zero and absent keys are filled in.
        std::ofstream out(path, std::ios::binary);
        out << "[TAV_KONF]\r\nMODUL_ADRESSE = 81b00\r\nKANAL_ADRESSE = 81c00\r\n\r\n"
               "[MODUL_4713_Quvena4]\r\nMODUL_NAME = Quvena4\r\nMODUL_VERSIONSNUMMER = 4713\r\n"
               "PRODUCT_NUMBER = 730418\r\nMEASCALIBPROTOCOLTYPE = 2\r\nTRANSPORTLAYERTYPE = 1\r\n"
               "AC_PREDIVIDER_1 = 4\r\nAC_PREDIVIDER_2 = 0\r\nAC_FILTER_1 = 7\r\nAC_TIMEOUT_1 = 1500\r\n";
    }
    setenv("MORVALINK_CAN", ("kvaser:sim=" + path).c_str(), 1);
    ResetStandIns();
    ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    ASSERT_EQ(sim::SimBus::Instance().XcpModules().size(), 1u);
    const sim::SimXcpModule& analog = *sim::SimBus::Instance().XcpModules()[0];
    // The analog channel parameters lie in the user-parameter region, 16 bytes per channel.
    DUDChannelParams first, second;
    analog.Read(sim::SimXcpModule::kUserPara + CVoskAnalogModule::kParamsOffset, first.bytes, DUDChannelParams::kSize);
    // Channel 2 follows directly: with 16 bytes per block it starts 16 bytes after channel 1.
    analog.Read(sim::SimXcpModule::kUserPara + CVoskAnalogModule::kParamsOffset + DUDChannelParams::kSize, second.bytes,
                DUDChannelParams::kSize);
    EXPECT_EQ(first.GetPredivider(), 4);
    EXPECT_EQ(first.GetFilter(), 7);
    EXPECT_EQ(first.GetTimeout(), 1500);
    EXPECT_EQ(second.GetPredivider(), 1); // 0 reads as 1, as the program's loader reads it
    // AC_TIMEOUT_2 is not in the file, so this is the default.
    EXPECT_EQ(second.GetTimeout(), 3000);
    std::remove(path.c_str());
}

// MORVALINK_SIM_FAULT=stuck-write-flag:SERIAL: once its extended channel
// parameters were written, the analog module at SERIAL never clears the write
// flag that follows; before that, and for a command by the write-flag
// hand-shake, it does. Any other first-family module (but a thermo module)
// never clears a raised write flag. A text that names no known fault, no
// serial number or no such module is refused with a message and changes no
// module.
TEST_F(SimBusTest, AFaultTheEnvironmentAsksForHoldsTheWriteFlagAfterParameters)
{
    setenv("MORVALINK_CAN", ("vectorxl:sim=" + TestData() + "/moduledlgs/demo.vdr").c_str(), 1);
    ResetStandIns();
    CanBackendSettings settings;
    settings.activeCanHardware = 1;
    ChooseCanBackend(settings);
    // The write flag of the module at 12 after the program wrote `length`
    // bytes at `at` and raised the flag, polled 20 times.
    const auto flagAt = [](uint16_t station, uint32_t header, uint32_t at, uint32_t length) {
        // Only EXPECT works in this lambda: a gtest ASSERT returns without a value, and the lambda
        // has to return the flag.
        CCcpMaster master;
        EXPECT_EQ(master.Connect(station, 100), 1);
        // Sets the upper limit for `length`: no more than 4 bytes can be sent.
        const uint8_t bytes[4] = {0x50, 0, 0, 0};
        if (length > 0) {
            EXPECT_EQ(master.SetMta(0, 0, at), 1);
            EXPECT_EQ(master.Download(length, bytes), 1);
        }
        const uint8_t raise = 1;
        EXPECT_EQ(master.SetMta(0, 0, header + kHdrWriteFlag), 1);
        EXPECT_EQ(master.Download(1, &raise), 1);
        // Neither 0 nor 1, so an upload that delivers nothing cannot pass for a real flag value.
        uint8_t flag = 0xFF;
        for (int poll = 0; poll < 20; ++poll) {
            // Set again for each poll, because a CCP upload moves the address past the bytes it
            // read.
            EXPECT_EQ(master.SetMta(0, 0, header + kHdrWriteFlag), 1);
            EXPECT_EQ(master.Upload(1, &flag), 1);
        }
        master.Disconnect(0);
        return flag;
    };
    const auto flagAfter = [&](uint32_t at, uint32_t length) { return flagAt(12, 0x81B00, at, length); };
    // Counts the modules holding the fault. It can sit in either of two places, the bus's side
    // memory for a module, which may be null, or the module's own faults, so both are added up as
    // 0 or 1.
    const auto keeping = [] {
        int keep = 0;
        for (sim::SimCcpModule* module : sim::SimBus::Instance().CcpModules()) {
            if (const sim::SimModuleMemory* side = sim::SimBus::Instance().ModuleSideOf(*module))
                keep += side->keepsWriteFlagAfterParameters;
            keep += module->Faults().keepsWriteFlag;
        }
        return keep;
    };
    const uint32_t parameters = 0x00FC0000 + 8; // channel 2's block of extended parameters
    const uint32_t command = 0x81B00 + kHdrCommand;

    unsetenv("MORVALINK_SIM_FAULT");
    ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    // The control case: without the fault, the same parameter write ends with the flag cleared.
    EXPECT_EQ(flagAfter(parameters, 4), 0);
    sim::SimBus::Instance().Clear();

    setenv("MORVALINK_SIM_FAULT", "stuck-write-flag:12", 1);
    ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    EXPECT_EQ(keeping(), 1);
    // The order matters: the fault takes hold with the first parameter write and stays, so the two
    // cases that must still clear come before it.
    EXPECT_EQ(flagAfter(0, 0), 0);
    EXPECT_EQ(flagAfter(command, 4), 0);
    EXPECT_EQ(flagAfter(parameters, 4), 1);
    EXPECT_EQ(flagAt(51, 0x81B00, 0, 0), 0) << "another module took the fault";
    sim::SimBus::Instance().Clear();

    // The strain-gauge module (its zero query) and the flow sensor (its
    // commands, header at 0xF800) keep a raised write flag from the start.
    for (const auto& [serial, header] : {std::pair<uint16_t, uint32_t>{51, 0x81B00}, {62, 0xF800}, {22, 0x81B00}}) {
        SCOPED_TRACE(serial);
        setenv("MORVALINK_SIM_FAULT", ("stuck-write-flag:" + std::to_string(serial)).c_str(), 1);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
        EXPECT_EQ(keeping(), 1);
        // A command write is enough here, whereas module 12 above still cleared its flag after
        // one.
        EXPECT_EQ(flagAt(serial, header, header + kHdrCommand, 4), 1);
        EXPECT_EQ(flagAt(12, 0x81B00, 0, 0), 0) << "another module took the fault";
        sim::SimBus::Instance().Clear();
    }

    // Far beyond any integer type, and long enough to show that the message does not repeat the
    // whole value.
    const std::string huge = "stuck-write-flag:" + std::string(100000, '7');
    // Two numbers would become 12, a valid serial, if cut to fewer bits: 65548 is 65536 + 12 and
    // 4294967308 is 2^32 + 12. The others vary sign, spacing, letter case and trailing or leading
    // text around a valid form.
    for (const std::string& value : std::vector<std::string>{
             "stuck-write-flag", "stuck-write-flag:", "stuck-write-flag:abc", "stuck-write-flag:12x",
             "stuck-write-flag: 12", "stuck-write-flag:-12", "stuck-write-flag:+12", "stuck-write-flag:0",
             "stuck-write-flag:65548", "stuck-write-flag:4294967308", "stuck-write-flag:27" /* thermocouple */,
             "stuck-write-flag:4720" /* second family */, "stuck-write-flag:99" /* not on the bus */,
             "Stuck-Write-Flag:12", "stuck-read-flag:12", "12", "x\nstuck-write-flag:12", huge}) {
        // Shortened so that the 100000-digit value does not flood the test log.
        SCOPED_TRACE(value.substr(0, 40));
        setenv("MORVALINK_SIM_FAULT", value.c_str(), 1);
        const std::string message = sim::AttachSimulatedModulesFromEnvironment();
        EXPECT_EQ(message.rfind("MORVALINK_SIM_FAULT: ", 0), 0u) << message;
        EXPECT_LT(message.size(), 200u);
        EXPECT_EQ(keeping(), 0);
        sim::SimBus::Instance().Clear();
    }
}
