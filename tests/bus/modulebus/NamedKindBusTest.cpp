// Every row that names another kind in `behaves` (tests/common/ExtraKinds.h)
// goes over the simulated bus as that kind does: the module the set-up file
// makes of it, the frames the program and the module exchange on "Lesen" and
// "Schreiben" (of the module and of all modules), what the record holds after
// the read and what the module holds after the write, names swapped. One list per designation, so that a
// question asked of the own row instead of the behaviour shows as a diff.
#include <cstring>
#include <fstream>
#include <string>

#include "ModuleBusFixture.h"
#include "SimBus.h"
#include "bus/CcpMaster.h"
#include "calibration/ModuleService.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"

namespace {

constexpr int32_t kSerial = 4711;
constexpr int32_t kProduct = 123456; // no product the designation tables know

std::string Hex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        out += (i % 32 == 31 || i + 1 == count) ? '\n' : ' ';
    }
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

// A set-up file of the one module `image` (and `extra` keys in its section),
// loaded by the simulated bus: what the load said.
std::string LoadedSetUp(const std::string& path, const CModule& image, const std::string& extra = {})
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "[TAV_KONF]\r\nMODUL_ADRESSE = 81b00\r\nKANAL_ADRESSE = 81c00\r\n\r\n"
        << testutil::Section(image) << extra;
    // The command buffer keeps the bytes a command leaves unused from the
    // command before: every exchange starts from the same one.
    std::memset(g_CroBuffer, 0, sizeof g_CroBuffer);
    std::string error;
    const bool loaded = sim::SimBus::Instance().LoadConfigurationFile(path, &error);
    return "loaded " + std::to_string(loaded) + " " + error;
}

// Every frame on the bus while it listens, one line each: "> " the program's
// commands, "< " the modules' answers. The bytes an identification upload
// answers with are left out: they hold the designation, whose length differs
// between the names (the record after the read shows what was taken).
class FrameTap : public candrv::IVirtualNode {
public:
    FrameTap() { candrv::VirtualCanBus::Channel(0).Attach(this); }
    ~FrameTap() override { candrv::VirtualCanBus::Channel(0).Detach(this); }
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    void OnFrame(const candrv::VirtualFrame& f) override
    {
        const bool ccp = f.id == 0x667 || f.id == 0x7E1;
        const bool answer = f.id == 0x7E1 || (f.id & 0xFF000000u) == 0x14000000u;
        std::vector<uint8_t> data(f.data, f.data + f.dlc);
        if (!answer && !data.empty()) {
            const uint8_t code = data[0];
            const uint32_t at = data.size() >= 8 ? data[4] | data[5] << 8 | data[6] << 16 | uint32_t{data[7]} << 24 : 0;
            const bool identAt = at >= sim::SimXcpModule::kIdentification &&
                                 at < sim::SimXcpModule::kIdentification + sim::SimXcpModule::kIdentificationLength;
            if (ccp)
                m_ident = code == 0x17 || (m_ident && code == 0x04); // EXCHANGE_ID, then UPLOAD
            else if (code == 0xFA || code == 0xF6 || code == 0xF4)   // GET_ID, SET_MTA, SHORT_UPLOAD
                m_ident = code == 0xFA || identAt;
            else if (code != 0xF5) // UPLOAD goes on where it was
                m_ident = false;
            m_lastCommand = code;
        } else if (answer && m_ident && (m_lastCommand == 0x04 || m_lastCommand == 0xF5 || m_lastCommand == 0xF4)) {
            for (size_t i = ccp ? 3 : 1; i < data.size(); ++i)
                data[i] = 0;
        }
        char id[16];
        std::snprintf(id, sizeof id, "%x ", f.id);
        m_lines += (answer ? "< " : "> ") + std::string(id) + Hex(data);
        if (data.empty())
            m_lines += "\n";
    }

    std::string Take() { return std::exchange(m_lines, {}); }

private:
    std::string m_lines;
    bool m_ident = false;
    uint8_t m_lastCommand = 0;
};

class NamedKindOnTheBus : public ModuleBusFixture {
protected:
    // The Kvaser stand-in, which speaks XCP as well as CCP.
    void SetUp() override
    {
        ModuleBusFixture::SetUp();
        candrv::StandInSetup s;
        s.canlibDir = BinPath();
        s.kvaser.present = true;
        candrv::SetStandInSetup(s);
        g_GlobalSettings.activeCanHardware = 4;
        config.reset(); // its end closes the back-end in use
        config = std::make_unique<CConfiguration>();
        g_pConfiguration = config.get();
        ASSERT_EQ(ActiveCanBackend(), CanBackendKind::Kvaser);
        bus = ModuleBusOf(config.get());
        ASSERT_NE(bus, nullptr);
    }
    void TearDown() override
    {
        sim::SimBus::Instance().Clear();
        ModuleBusFixture::TearDown();
    }

    std::string Boxes()
    {
        std::string out;
        for (const std::string& text : BoxTexts())
            out += "box " + text + "\n";
        prompts.Clear();
        return out;
    }

    // What the simulated module of the set-up holds where the program reads
    // and writes: header, channel table, extended parameters (first family),
    // user parameters (second family).
    static std::string SimulatedImage()
    {
        sim::SimBus& simBus = sim::SimBus::Instance();
        std::string out;
        for (sim::SimCcpModule* module : simBus.CcpModules()) {
            std::lock_guard<std::recursive_mutex> lock(module->Mutex());
            const sim::SimCcpConfig& c = module->Config();
            out += "header\n" + Hex(module->Memory().Bytes(c.headerAddress, CModuleHeader::kSize)) + "table\n" +
                   Hex(module->Memory().Bytes(c.channelAddress, 32 * CModuleChannel::kSize)) + "extended parameters\n" +
                   Hex(module->Memory().Bytes(0x00FC0000, 32 * sizeof(CSensorParams)));
        }
        for (sim::SimXcpModule* module : simBus.XcpModules()) {
            std::vector<uint8_t> header(CModuleHeader::kSize);
            std::vector<uint8_t> table(32 * CModuleChannel::kSize);
            std::vector<uint8_t> user(0x400);
            module->Read(sim::SimXcpModule::kHeader, header.data(), header.size());
            module->Read(sim::SimXcpModule::kChannels, table.data(), table.size());
            module->Read(sim::SimXcpModule::kUserPara, user.data(), user.size());
            out += "header\n" + Hex(header) + "table\n" + Hex(table) + "user parameters\n" + Hex(user);
        }
        return out;
    }

    std::string Record(int index)
    {
        const CModule& m = ModuleBusFixture::Record(index);
        std::string out = testutil::Section(m) + "-- its image\nheader\n" +
                          Hex(m.Header().Data(), CModuleHeader::kSize) + "table\n" +
                          Hex(m.ChannelTable().RecordData(), 32 * CModuleChannel::kSize) + "extended parameters\n";
        for (int n = 0; n < 32; ++n)
            out += std::to_string(m.ChannelTable().SensorParams(n).offset) + " " +
                   std::to_string(m.ChannelTable().SensorParams(n).gain) + (n % 8 == 7 ? "\n" : " ");
        return out;
    }

    // The module of the designation made from a set-up file, read into a new
    // record, the record changed and written back, then the check of all modules.
    std::string Exchange(const std::string& d, bool secondFamily)
    {
        auto image = testutil::Filled(d, 1300, kSerial, secondFamily ? kProduct : 0);
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            image->ChannelTable().SensorParams(n) = {10 * n - 7, 1.0f + 0.125f * static_cast<float>(n)};
            if (n % 4 == 1)
                image->ChannelTable().Channel(n).SetFlags(0x09); // on, a strain-gauge input
        }
        const std::string loaded = LoadedSetUp(m_dir + "/bus.vdr", *image);
        sim::SimBus& simBus = sim::SimBus::Instance();
        std::ostringstream out;
        out << "-- simulated\n"
            << loaded << " first family " << simBus.CcpModules().size() << " thermocouple "
            << simBus.ThermoModules().size() << " second family " << simBus.XcpModules().size() << "\n"
            << SimulatedImage();

        if (secondFamily) {
            const std::vector<uint8_t> ident = testutil::Identification(d);
            CXcpCanAddress address(CModule::kXcpMasterIdBase + kSerial, CModule::kXcpSlaveIdBase + kSerial,
                                   kXcpFlagExtendedId, kXcpFlagExtendedId);
            CXcpSlaveInfo slave;
            config->AddModule(std::make_unique<CModule>(ident.data(), ident.size(), kSerial, kProduct, kProtocolXcp,
                                                        kTransportCan, &address, &slave),
                              false);
        } else {
            config->AddModule(testutil::MakeCcp(d, kSerial, 1300), false);
        }
        const int index = config->GetModuleCount() - 1;
        ModuleBusFixture::Record(index).SetFoundOnBus(0);
        FrameTap tap;
        out << "-- read\nresult " << bus->ReadModuleConfiguration(index, 0) << "\n"
            << Boxes() << tap.Take() << "-- record after the read\n"
            << Record(index);

        CModule& m = ModuleBusFixture::Record(index);
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
            CModuleChannel& ch = m.ChannelTable().Channel(n);
            ch.SetName("W" + std::to_string(n));
            ch.SetScale(0.25 * (n + 3));
            ch.SetOffset(7.0 - n);
            ch.SetSampleRateCode(static_cast<uint8_t>(1 + (n + 4) % 9));
            m.ChannelTable().SensorParams(n) = {3 * n + 1, 2.0f - 0.0625f * static_cast<float>(n)};
            m.ChannelTable().SetAutoZeroMode(n, 100 + n);
        }
        out << "-- write\nresult " << bus->WriteModuleConfiguration(index, 0) << "\n"
            << Boxes() << tap.Take() << "-- module after the write\n"
            << SimulatedImage();
        // The check after opening a set-up asks every station on the bus (a data logger is none).
        ModuleBusFixture::Record(index).SetFoundOnBus(0);
        out << "-- check of all modules\nresult " << bus->CheckAllModules(0) << " found "
            << ModuleBusFixture::Record(index).IsFoundOnBus() << "\n"
            << Boxes() << tap.Take();
        // "Alle Lesen" and "Alle Schreiben" pass a data logger by as the check does.
        out << "-- read of all modules\nresult " << bus->ReadAllModuleConfigurations(0) << "\n"
            << Boxes() << tap.Take() << "-- record after it\n"
            << Record(index);
        out << "-- write of all modules\nresult " << bus->WriteAllModuleConfigurations(0) << "\n"
            << Boxes() << tap.Take() << "-- module after it\n"
            << SimulatedImage();
        config->RemoveModule(index);
        simBus.Clear();
        return out.str();
    }
};

// What the simulated second-family module of a product holds when a set-up
// file made it: its user parameters and its filter records, which an analog
// product takes from the file's FILTER_ keys.
std::string SeededSecondFamily(const std::string& dir, const std::string& d, int32_t product)
{
    sim::SimBus& simBus = sim::SimBus::Instance();
    std::ostringstream out;
    out << LoadedSetUp(dir + "/seeded.vdr", *testutil::Filled(d, 4800, kSerial, product),
                       "AC_PREDIVIDER_1 = 4\r\nAC_FILTER_2 = 3\r\nFILTER_NAME_1 = Eigen\r\nFILTER_PERCENT_1 = 42\r\n"
                       "FILTER_NAME_3 = Zweites\r\nLED_INTENSITY = 7\r\n")
        << " second family " << simBus.XcpModules().size() << "\n";
    for (sim::SimXcpModule* module : simBus.XcpModules()) {
        std::vector<uint8_t> user(0x400);
        std::vector<uint8_t> filters(24 * FilterRecord::kSize);
        module->Read(sim::SimXcpModule::kUserPara, user.data(), user.size());
        module->Read(sim::SimXcpModule::kFilterPara, filters.data(), filters.size());
        out << "user parameters\n" << Hex(user) << "filter records\n" << Hex(filters);
    }
    simBus.Clear();
    return out.str();
}

// The simulated module a set-up file makes of a second-family product of a
// row that names another kind holds what the product of that kind it copies
// gets from the same file: the analog products' filter records among it.
TEST_F(NamedKindOnTheBus, SetUpSeedsTheSecondFamilyModuleAsTheKindItNames)
{
    int filtered = 0;
    for (const testutil::ResemblingPair& rows : testutil::RowsResemblingAnother()) {
        ASSERT_NE(rows.theirs, nullptr) << rows.mine->word;
        for (const testutil::ProductPair& pair : testutil::ProductsNaming(rows)) {
            ASSERT_NE(pair.ours, nullptr) << pair.mine->internal;
            const std::string mine = testutil::Swapped(pair.mine->internal, "VOSK_", "");
            const std::string ours = testutil::Swapped(pair.ours->internal, "VOSK_", "");
            const std::string expected = SeededSecondFamily(m_dir, ours, pair.ours->number);
            const std::string answered = testutil::Swapped(SeededSecondFamily(m_dir, mine, pair.mine->number),
                                                           rows.mine->word, rows.theirs->word);
            EXPECT_TRUE(answered == expected)
                << mine << " (" << pair.mine->number << ") against " << ours << " (" << pair.ours->number << "):\n"
                << testutil::Differences(answered, expected);
            // "Eigen" as the first filter record's name: the file's keys reached the module.
            filtered += expected.find("45 69 67 65 6e") != std::string::npos ? 1 : 0;
        }
    }
    EXPECT_GE(filtered, 2); // the analog products of tests/common/ExtraKinds.h at least
}

// The serial change of the service dialog on a first-family module the set-up
// file makes: the frames, the outcome, the number the module and the record
// keep (a counter module answers at its new number as soon as the word is
// written, and is addressed there).
std::string SerialChange(CModuleBus& bus, CConfiguration& config, const std::string& dir, const std::string& d)
{
    sim::SimBus& simBus = sim::SimBus::Instance();
    std::ostringstream out;
    out << LoadedSetUp(dir + "/serial.vdr", *testutil::Filled(d, 1300, kSerial)) << "\n";
    config.AddModule(testutil::MakeCcp(d, kSerial, 1300), false);
    const int index = config.GetModuleCount() - 1;
    FrameTap tap;
    out << "outcome " << static_cast<int>(service::ChangeSerialNumber(bus, index, 4242)) << " record "
        << config.GetModule(index)->GetSerialNumberText() << "\n"
        << tap.Take();
    for (sim::SimCcpModule* module : simBus.CcpModules()) {
        std::lock_guard<std::recursive_mutex> lock(module->Mutex());
        out << "module's word " << module->Memory().Read16(module->Config().headerAddress + 8) << "\n";
    }
    config.RemoveModule(index);
    simBus.Clear();
    return out.str();
}

TEST_F(NamedKindOnTheBus, SerialChangeReachesTheModuleAsForTheKindItNames)
{
    int changed = 0;
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({"", "8"})) {
        const std::string expected = SerialChange(*bus, *config, m_dir, d.ours);
        EXPECT_TRUE(testutil::AnswersAsOurs(d, SerialChange(*bus, *config, m_dir, d.mine), expected));
        changed += expected.find("outcome 0 record 4242\n") != std::string::npos ? 1 : 0;
    }
    // Every kind with a module on the bus takes the number: the counter among them.
    EXPECT_GE(changed, 10);
}

TEST_F(NamedKindOnTheBus, ReadsAndWritesAsTheKindItNames)
{
    int compared = 0;
    for (const auto& [row, theirs] : testutil::RowsResemblingAnother()) {
        ASSERT_NE(theirs, nullptr) << row->word;
        for (const bool second : {false, true}) {
            if (second && theirs->xcpObject == 0)
                continue; // first family only
            for (const char* suffix : {"", "4", "8", "16", "8_1234", "Sensor"}) {
                const std::string mine = row->word + std::string(suffix);
                const std::string ours = theirs->word + std::string(suffix);
                // The identification holds 16 characters of the type: where
                // the names cut another way, the modules report other types.
                if ((mine.size() > 16 || ours.size() > 16) && mine.size() != ours.size())
                    continue;
                const testutil::DesignationPair d{mine, ours, row->word, theirs->word};
                const std::string exchanged = Exchange(mine, second);
                const std::string expected = Exchange(ours, second);
                EXPECT_TRUE(testutil::AnswersAsOurs(d, exchanged, expected, second ? " (second family)" : ""));
                ++compared;
            }
        }
    }
    // The suite's rows, one for every kind of ours with behaviour of its own, four designations at least.
    EXPECT_GE(compared, 4 * static_cast<int>(std::size(extrakinds::kAll)));
}

} // namespace
