/*
 * Builds simulated modules from a set-up file and sends their measurement frames. Loading parses
 * each section into a CModule, writes its header and channel table into a new module's memory and
 * passes the record to a live-frame sender, which reads that memory back, so changes made over the
 * bus show in the frames. The pump runs these senders, or a bench's callback where the module is
 * claimed. m_liveLock guards senders and claims, not the module lists, so loading and clearing
 * must not overlap with their use. Faults are set on loaded modules and therefore come after the
 * load.
 */
#include "SimBus.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bus/ModuleMemoryMap.h"
#include "bus/ReceiveThread.h"
#include "candrv/StandIns.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/VoskExtraKeys.h"
#include "model/VoskModule.h"
#include "platform/Clock.h"
#include "platform/Profile.h"

namespace sim {
namespace {

// A value that does not parse is treated like a missing key. The default must be valid hex, since
// the result of its own parse is not checked.
uint32_t HexKey(const platform::ProfileFile& profile, const char* key, const char* def)
{
    uint32_t value = 0;
    if (!ParseGlobalHex(profile.GetString(0, key, def, 100), value))
        ParseGlobalHex(def, value);
    return value;
}

std::string BusUserName(const CModuleHeader& header)
{
    // A name that fills its field has no terminator, so the length is bounded by the field size.
    const char* name = reinterpret_cast<const char*>(header.bytes + 18);
    return std::string(name, strnlen(name, CModuleHeader::kUserNameSize));
}

constexpr uint32_t kTableBytes = CModuleChannelTable::kChannels * CModuleChannel::kSize;

// The callback keeps a reference to the module, so the sender built from it must be destroyed
// before the module. False from it means nothing was copied and the buffers are as they were.
SimModuleLive::Source CcpLiveSource(SimCcpModule& module)
{
    SimModuleLive::Source source;
    source.node = &module;
    source.busChannel = module.Config().busChannel;
    // Copied again only after the memory was written.
    source.read = [&module, copied = false, generation = uint64_t{0}](uint8_t* header, uint8_t* records) mutable {
        // One lock spans the generation check and both reads. A write in between could otherwise
        // leave an old header beside new records, with the generation already noted as seen.
        std::lock_guard<std::recursive_mutex> lock(module.Mutex());
        const uint64_t now = module.Memory().Generation();
        // The flag forces the first copy, whatever generation the memory starts with.
        if (copied && now == generation)
            return false;
        copied = true;
        generation = now;
        module.Memory().Read(module.Config().headerAddress, header, CModuleHeader::kSize);
        module.Memory().Read(module.Config().channelAddress, records, kTableBytes);
        return true;
    };
    return source;
}

SimModuleLive::Source XcpLiveSource(SimXcpModule& module)
{
    SimModuleLive::Source source;
    source.node = &module;
    source.busChannel = module.Config().busChannel;
    // There is no generation check here: both blocks are read on each call, and a failed header
    // read leaves the records untouched.
    source.read = [&module](uint8_t* header, uint8_t* records) {
        return module.Read(SimXcpModule::kHeader, header, CModuleHeader::kSize) &&
               module.Read(SimXcpModule::kChannels, records, kTableBytes);
    };
    return source;
}

// Plain analog modules keep 8-byte extended parameters per channel outside
// header and table, seeded from the set-up file's record.
constexpr uint32_t kExtendedParameterAddress = 0x00FC0000;

// The returned side refers to the module, so the caller has to drop it first. Header and table
// must already be in the module's memory when this is called.
std::unique_ptr<SimModuleMemory> ExtendedParameterSide(SimCcpModule& module, const CModule& record)
{
    auto side = std::make_unique<SimModuleMemory>(module);
    side->SetExtendedParameters(kExtendedParameterAddress, sizeof(CSensorParams));
    std::lock_guard<std::recursive_mutex> lock(module.Mutex());
    for (int n = 0; n < module.Config().channelRecords; ++n) {
        // Records lie back to back: with 8 bytes each, channel 3 starts at 0x00FC0018.
        module.Memory().Write(kExtendedParameterAddress + static_cast<uint32_t>(n) * sizeof(CSensorParams),
                              reinterpret_cast<const uint8_t*>(&record.ChannelTable().SensorParams(n)),
                              sizeof(CSensorParams));
    }
    // Comes after the writes, because checksums taken earlier would belong to other memory
    // contents.
    side->StoreImageCrcs();
    return side;
}

// What a second-family module keeps beyond header and table, as the set-up's
// keys give it to the program's object when the file is opened: its LED
// intensity and its kind's parameters (an analog module's channel parameters
// and filter records, a flow or clock module's flow record). A read of the
// module then takes over what the file says.
void SeedSecondFamilyParameters(SimXcpModule& module, const platform::ProfileFile& profile, size_t section,
                                const CModule& record, int32_t records)
{
    // Read once here, but written per kind, since the byte lies at a different class's offset in
    // each case.
    const uint8_t led = ReadLedIntensityKey(profile, section);
    const auto user = [&module](uint32_t offset, const uint8_t* bytes, size_t count) {
        module.Write(SimXcpModule::kUserPara + offset, bytes, count);
    };
    switch (KindXcpObjectType(record.GetDesignation())) {
    case kVoskThermo:
        user(CVoskThermoModule::kLedOffset, &led, 1);
        break;
    case kVoskAnalog: {
        // Only the records that lie before the LED byte.
        const size_t room =
            (CVoskAnalogModule::kLedOffset - CVoskAnalogModule::kParamsOffset) / DUDChannelParams::kSize;
        // A negative count is raised to 0 before the cast, which would otherwise turn it into a
        // huge size. The cut to the room available keeps the last record from running into the LED
        // byte.
        const std::vector<DUDChannelParams> params =
            ReadAnalogParamKeys(profile, section, std::min(static_cast<size_t>(std::max(records, 0)), room));
        for (size_t i = 0; i < params.size(); ++i)
            user(CVoskAnalogModule::kParamsOffset + static_cast<uint32_t>(i * DUDChannelParams::kSize), params[i].bytes,
                 DUDChannelParams::kSize);
        user(CVoskAnalogModule::kLedOffset, &led, 1);
        // The table starts complete with defaults and the file's keys are laid over it only for
        // the products that have them, so the module holds a full filter table either way.
        FilterTable filters = BuildDefaultFilterTable();
        if (record.IsDmsOrAnalogProduct())
            ReadFilterKeys(profile, section, filters);
        for (size_t i = 0; i < filters.size(); ++i)
            module.Write(SimXcpModule::kFilterPara + static_cast<uint32_t>(i * FilterRecord::kSize), filters[i].bytes,
                         FilterRecord::kSize);
        break;
    }
    case kVoskDms:
        user(CVoskDmsModule::kLedOffset, &led, 1);
        break;
    case kVoskFlow:
    case kVoskClock: {
        // Flow and clock modules share one layout, so the flow class's offsets serve both.
        const FlowParams flow = ReadFlowParamKeys(profile, section);
        user(CVoskFlowModule::kFlowOffset, flow.bytes, FlowParams::kSize);
        user(CVoskFlowModule::kLedOffset, &led, 1);
        break;
    }
    default:
        break;
    }
}

} // namespace

SimBus& SimBus::Instance()
{
    static SimBus bus;
    return bus;
}

// Adds to what is already on the bus; call Clear first for a fresh one. False comes back only for
// an unreadable file or one without sections, before anything was added. Sections that cannot be
// simulated are passed over and do not fail the load.
bool SimBus::LoadConfigurationFile(const std::string& path, std::string* error)
{
    platform::ProfileFile profile;
    if (!profile.Load(path) || profile.SectionCount() == 0) {
        if (error)
            *error = "Simulationsdatei \"" + path + "\" nicht lesbar oder ohne Abschnitte";
        return false;
    }
    // The global section names where first-family modules keep header and table.
    const uint32_t header = HexKey(profile, "MODUL_ADRESSE", "0X49C");
    const uint32_t channels = HexKey(profile, "KANAL_ADRESSE", "0X4A4");
    const uint32_t croId = HexKey(profile, "CRO_ID", "0x667");
    const uint32_t dtoId = HexKey(profile, "DTO_ID", "0x7E1");
    const uint32_t slaveAddr = HexKey(profile, "SLAVE_ADDR", "0x39");

    // Section 0 is the global one read above, so modules start at 1.
    for (size_t section = 1; section < profile.SectionCount(); ++section) {
        auto owned = std::make_unique<CModule>(profile, section);
        // The reference outlives the moves of the pointer below, because the object itself stays
        // where it is. From AddLive on it belongs to the sender, so the uses of it stand before
        // that call.
        const CModule& record = *owned;
        const int32_t serial = record.GetSerialNumber();
        if (serial <= 0)
            continue; // no station address to answer on
        const std::string designation = record.GetDesignation();
        // A data logger speaks neither CCP nor XCP: nothing answers for it.
        if (IsDataLogger(designation))
            continue;
        // The clamp bounds the copy out of the record's channel table: 16 records make 1216 bytes,
        // the limit of 32 makes 2432.
        const int32_t records = std::clamp<int32_t>(KindBusRecords(designation), 0, 32);
        const uint32_t tableBytes = 76u * static_cast<uint32_t>(records);
        if (record.GetProtocolType() == 2) {
            SimXcpConfig config;
            config.serial = static_cast<uint32_t>(serial);
            config.designation = designation;
            config.userName = BusUserName(record.Header());
            // The bus search tells the kinds of module apart by their product number.
            config.productNumber = static_cast<uint32_t>(record.GetProductNumber());
            // A kind without bus records still reports one channel, while its table size stays 0
            // and no record is written.
            config.channelCount = static_cast<uint16_t>(std::max<int32_t>(records, 1));
            // Its factory parameters hold the option bits the file gives.
            TFabParams fab;
            fab.SetOptions(ReadFactoryOptionsKey(profile, section));
            // Goes in through the configuration, so it must be filled before the module is built;
            // header and table are written to the finished module.
            config.factoryParameters.assign(fab.bytes, fab.bytes + TFabParams::kSize);
            auto module = std::make_unique<SimXcpModule>(config);
            module->Write(SimXcpModule::kHeader, record.Header().Data(), CModuleHeader::kSize);
            module->Write(SimXcpModule::kChannels, record.ChannelTable().RecordData(), tableBytes);
            SeedSecondFamilyParameters(*module, profile, section, record, records);
            // The module's memory is complete before the pump can see its sender. The source's
            // reference stays good when the pointer moves into the list on the next line.
            AddLive(std::move(owned), XcpLiveSource(*module));
            m_xcp.push_back(std::move(module));
            continue;
        }
        SimCcpConfig config;
        config.station = static_cast<uint16_t>(serial);
        config.designation = designation;
        config.userName = BusUserName(record.Header());
        config.version = record.Header().GetVersion();
        config.headerAddress = header;
        config.channelAddress = channels;
        config.croId = croId;
        config.dtoId = dtoId;
        config.slaveAddr = static_cast<uint16_t>(slaveAddr);
        config.channelRecords = records;
        // Both parts are written under one lock, so a reader that takes the same lock does not
        // find a new header with an old table.
        const auto writeImage = [&](SimCcpModule& module) {
            std::lock_guard<std::recursive_mutex> lock(module.Mutex());
            const SimCcpConfig& c = module.Config(); // fixed addresses for sensor modules
            module.Memory().Write(c.headerAddress, record.Header().Data(), CModuleHeader::kSize);
            module.Memory().Write(c.channelAddress, record.ChannelTable().RecordData(), tableBytes);
        };
        if (ModuleKindSet(designation, KindAspect::Capabilities).Has(ModuleKind::Thermo)) {
            // Old firmware keeps the control data of 16 channels.
            SimThermoConfig thermoConfig;
            thermoConfig.controlChannels = record.IsNewFirmware8or4() ? 16 : -1;
            auto thermo = std::make_unique<SimThermoModule>(thermoConfig, config);
            writeImage(thermo->Module());
            // The checksums are taken from the image just written, so this has to follow
            // writeImage.
            thermo->Memory().StoreImageCrcs();
            AddLive(std::move(owned), CcpLiveSource(thermo->Module()));
            m_thermo.push_back(std::move(thermo));
            continue;
        }
        const bool extended = record.IsCcpAnalogPlain();
        // Set before the module is built from the configuration. ApplyFault also uses this flag to
        // tell which modules run their write flags themselves.
        config.autoClearFlags = !extended; // the module side below runs the flags
        // A counter takes the serial word the calibration writes as its number.
        config.stationFromSerialWord = ModuleKindSet(designation, KindAspect::Capabilities).Has(ModuleKind::Counter);
        auto module = std::make_unique<SimCcpModule>(config);
        writeImage(*module);
        if (extended)
            m_memories.push_back(ExtendedParameterSide(*module, record));
        AddLive(std::move(owned), CcpLiveSource(*module));
        m_ccp.push_back(std::move(module));
    }
    return true;
}

// Takes over the record. The lock is needed because a pump round on another thread may be walking
// the list that grows here.
void SimBus::AddLive(std::unique_ptr<CModule> record, SimModuleLive::Source source)
{
    std::lock_guard<std::mutex> lock(m_liveLock);
    m_live.push_back(std::make_unique<SimModuleLive>(std::move(record), std::move(source)));
}

// Uses the platform clock, so under a fake clock the frames follow the test's time.
int SimBus::PumpLiveFrames()
{
    return PumpLiveFrames(platform::NowMs());
}

int SimBus::PumpLiveFrames(uint64_t now)
{
    // Without a receive thread no round is run at all, neither of the modules nor of the benches,
    // and the senders are not told the time.
    if (!IsReceiveThreadAlive())
        return 0;
    std::lock_guard<std::mutex> lock(m_liveLock);
    int sent = 0;
    for (const auto& live : m_live) {
        // A claim silences the module's own sender even when it carries no callback.
        if (!m_claimed.count(live->Node()))
            sent += live->Pump(now);
    }
    // The callbacks run with m_liveLock held. They must not call ClaimLiveFrames, LiveFramesOf or
    // Clear, which take the same non-recursive mutex and would block for good.
    for (const auto& [module, pump] : m_claimed) {
        if (pump)
            sent += pump();
    }
    return sent;
}

// Claiming again replaces the callback. A bench claims without one when built, with one in Start,
// without one again in Stop, and gives the module back in its destructor. As the pump holds the
// same lock, no callback is still running once this returns, so after Stop the bench's state may
// go.
void SimBus::ClaimLiveFrames(const candrv::IVirtualNode* module, bool claimed, LivePump pump)
{
    std::lock_guard<std::mutex> lock(m_liveLock);
    if (claimed)
        m_claimed[module] = std::move(pump);
    else
        m_claimed.erase(module);
}

// Returns the first sender with this serial number, or null. The pointer stays good until Clear,
// since the list holds pointers and its growth does not move the senders.
SimModuleLive* SimBus::LiveFramesOf(int32_t serial)
{
    std::lock_guard<std::mutex> lock(m_liveLock);
    for (const auto& live : m_live) {
        if (live->Serial() == serial)
            return live.get();
    }
    return nullptr;
}

// Senders and module sides refer to the modules, so they go first. Taking the lock waits for a
// pump round in progress. Pointers handed out by the getters are dangling afterwards.
void SimBus::Clear()
{
    {
        std::lock_guard<std::mutex> lock(m_liveLock);
        m_live.clear();
        m_claimed.clear();
    }
    m_memories.clear();
    m_thermo.clear();
    m_ccp.clear();
    m_xcp.clear();
}

// Thermo modules come after the others, so the order is not that of the file. The pointers are
// borrowed from the bus.
std::vector<SimCcpModule*> SimBus::CcpModules() const
{
    std::vector<SimCcpModule*> modules;
    for (const auto& m : m_ccp)
        modules.push_back(m.get());
    for (const auto& t : m_thermo)
        modules.push_back(&t->Module());
    return modules;
}

std::vector<SimThermoModule*> SimBus::ThermoModules() const
{
    std::vector<SimThermoModule*> modules;
    for (const auto& t : m_thermo)
        modules.push_back(t.get());
    return modules;
}

// Compares addresses, not station numbers. Null is the normal answer for a module without extended
// parameters.
SimModuleMemory* SimBus::ModuleSideOf(const SimCcpModule& module) const
{
    for (const auto& side : m_memories)
        if (&side->Module() == &module)
            return side.get();
    return nullptr;
}

// An empty result means the fault is set; otherwise it is the message for the user, which the
// caller completes with the variable's name.
std::string SimBus::ApplyFault(const std::string& fault)
{
    constexpr std::string_view kSilent = "silent:";
    // The colon belongs to the prefix, so "silent-calibration-read:" does not match here.
    if (fault.compare(0, kSilent.size(), kSilent) == 0)
        return MakeSilent(fault.substr(kSilent.size()));
    constexpr std::string_view kStuckWriteFlag = "stuck-write-flag:";
    constexpr std::string_view kSilentCalibrationRead = "silent-calibration-read:";
    const bool stuck = fault.compare(0, kStuckWriteFlag.size(), kStuckWriteFlag) == 0;
    const bool silent = fault.compare(0, kSilentCalibrationRead.size(), kSilentCalibrationRead) == 0;
    if (!stuck && !silent)
        return "unbekannt (bekannt: stuck-write-flag:SERIENNUMMER, silent-calibration-read:SERIENNUMMER, "
               "silent:SERIENNUMMER, silent:all)";
    const std::string_view name = stuck ? kStuckWriteFlag : kSilentCalibrationRead;
    const std::string_view digits = std::string_view(fault).substr(name.size());
    uint32_t serial = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), serial);
    // The number must fill the rest of the text: "12a" stops at the letter and is refused. "70000"
    // parses but lies beyond the 16-bit station numbers.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || serial == 0 ||
        serial > 0xFFFF)
        return "keine Seriennummer von 1 bis 65535 nach \"" + std::string(name) + "\"";
    if (silent) {
        // A second-family module that connects but falls silent in the read
        // of its calibration block (a flow module's characteristics).
        for (const auto& module : m_xcp) {
            if (module->Config().serial != serial)
                continue;
            module->Faults().silentFrom = SimXcpModule::kCalPara;
            module->Faults().silentTo = SimXcpModule::kCalPara + 3880;
            return std::string();
        }
        return "kein simuliertes Modul " + std::to_string(serial) + " der zweiten Familie";
    }
    // Modules with a side of their own are tried first, because their flags run there and the loop
    // further down passes over them.
    SimModuleMemory* side = nullptr;
    for (const auto& memory : m_memories)
        if (memory->Module().Config().station == serial)
            side = memory.get();
    if (side != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(side->Module().Mutex());
        side->keepsWriteFlagAfterParameters = true;
        return std::string();
    }
    // Any other first-family module keeps every write flag raised from the start.
    for (SimCcpModule* module : CcpModules()) {
        // Thermo modules run their flags on a module side of their own.
        if (module->Config().station != serial || !module->Config().autoClearFlags)
            continue;
        std::lock_guard<std::recursive_mutex> lock(module->Mutex());
        module->Faults().keepsWriteFlag = true;
        return std::string();
    }
    // The hex escape ends before the letters that follow it.
    return "kein simuliertes Modul " + std::to_string(serial) +
           " der ersten Familie (au\xDF"
           "er Thermomodulen)";
}

// Goes through both families without stopping at the first hit, so a serial number found in each
// silences both modules. With "all" on an empty bus nothing is found and the message is returned.
std::string SimBus::MakeSilent(const std::string& which)
{
    const bool all = which == "all";
    uint32_t serial = 0;
    const auto [end, error] = std::from_chars(which.data(), which.data() + which.size(), serial);
    // For "all" the parse fails and leaves serial at 0, which does no harm as the number is then
    // not compared.
    if (!all && (which.empty() || error != std::errc() || end != which.data() + which.size()))
        return "keine Seriennummer und nicht \"all\" nach \"silent:\"";
    bool found = false;
    for (SimCcpModule* module : CcpModules()) {
        if (!all && module->Config().station != serial)
            continue;
        std::lock_guard<std::recursive_mutex> lock(module->Mutex());
        module->Faults().silent = found = true;
    }
    for (const auto& module : m_xcp) {
        if (!all && module->Config().serial != serial)
            continue;
        module->Faults().silent = found = true;
    }
    return found ? std::string() : "kein simuliertes Modul " + which;
}

std::vector<SimXcpModule*> SimBus::XcpModules() const
{
    std::vector<SimXcpModule*> modules;
    for (const auto& m : m_xcp)
        modules.push_back(m.get());
    return modules;
}

// An empty result means success, also when no simulation file is set; the fault variable is not
// read in that case. If the fault is refused, the modules loaded before it stay attached.
std::string AttachSimulatedModulesFromEnvironment()
{
    const candrv::StandInSetup& setup = candrv::CurrentSetup();
    if (!setup.error.empty())
        return setup.error;
    if (setup.simFile.empty())
        return std::string();
    std::string error;
    if (!SimBus::Instance().LoadConfigurationFile(setup.simFile, &error))
        return "MORVALINK_CAN: " + error;
    if (const char* fault = std::getenv("MORVALINK_SIM_FAULT"); fault != nullptr && *fault != '\0') {
        error = SimBus::Instance().ApplyFault(fault);
        if (!error.empty())
            return "MORVALINK_SIM_FAULT: " + error;
    }
    return std::string();
}

} // namespace sim
