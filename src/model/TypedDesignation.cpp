/*
 * Turns a typed designation into module records and adds them to the global configuration. The
 * designation gives a product number, and the product number gives the count of devices. All
 * records are built first and held locally; a second pass then fills in header and channel
 * defaults and hands each record to the configuration, keeping the list display in step. The same
 * family tests also decide how a version text becomes a number.
 */
#include "model/TypedDesignation.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/ShellServices.h"
#include "platform/TextParts.h"
#include "protocol/XcpCanAddress.h"
#include "protocol/XcpSlaveInfo.h"

namespace {

constexpr size_t kIdentSize = 200;
constexpr uint32_t kTypedMasterId = 100;
constexpr uint32_t kTypedSlaveId = 101;
constexpr uint16_t kDefaultThermoVersion = 53;

// The name starts at byte 0 and the designation at byte 32. Cutting them to 31 and 15 bytes leaves
// bytes 31 and 47 at zero, so both texts stay terminated however long the input is.
std::vector<uint8_t> IdentificationBlock(const std::string& name, const std::string& designation)
{
    std::vector<uint8_t> block(kIdentSize, 0);
    std::memcpy(block.data(), name.data(), std::min<size_t>(name.size(), 31));
    std::memcpy(block.data() + 32, designation.data(), std::min<size_t>(designation.size(), 15));
    return block;
}

// Leading decimal number of at most five digits (scanf "%05d"); 0 when none.
int64_t ReadPart(std::string_view part)
{
    size_t pos = 0;
    while (pos < part.size() && (part[pos] == ' ' || part[pos] == '\t'))
        ++pos;
    bool negative = false;
    size_t width = 5;
    if (pos < part.size() && (part[pos] == '-' || part[pos] == '+')) {
        negative = part[pos] == '-';
        ++pos;
        // The sign uses up one of the five places: "123456" reads as 12345, "-12345" as -1234.
        --width;
    }
    int64_t value = 0;
    for (size_t used = 0; pos < part.size() && used < width && part[pos] >= '0' && part[pos] <= '9'; ++pos, ++used)
        value = value * 10 + (part[pos] - '0');
    return negative ? -value : value;
}

} // namespace

const std::vector<std::string>& NewModuleTypes()
{
    // Built on the first call and kept, so the returned reference stays valid and later calls cost
    // nothing.
    static const std::vector<std::string> kTypes = [] {
        std::vector<std::string> types = {
            "Quvena4",      "Quvena4HP",     "Quvena4HT",     "Quvena8",        "Quvena8HP",    "Quvena8p",
            "Quvena16p",    "QuvenaBox32",   "QuvenaBox32+8", "QuvenaBox8",     "QuvenaBox8.1", "QjQuvena4L",
            "QjQuvena4HTF", "QjQuvena4HTL",  "QjKxQuvena4p",  "QjKxQuvena4HTp", "QjKxDobrix8L", "QjKxDobrix8HTL",
            "QjDobrix8",    "QjDobrix8HT",   "JuganBox3",     "JuganBox3.2",    "JuganBox3.3",  "JuganBox3.5",
            "Dobrix",       "Dobrix4R",      "Dobrix8HT",     "Dobrix8HTL",     "Dobrix8R",     "Dobrix16",
            "Dobrix16L",    "DobrixBox32.1", "DobrixBox128"};
        // The typed designations of the products of kinds added since (ours
        // stand above), then every kind's own entry.
        for (std::string& typed : KindTypedOffers())
            if (std::find(types.begin(), types.end(), typed) == types.end())
                types.push_back(std::move(typed));
        for (std::string& word : KindNewModuleWords())
            types.push_back(std::move(word));
        return types;
    }();
    return kTypes;
}

bool IsTypedSecondFamily(std::string_view d)
{
    return HasSecondFamilyWord(d, SecondFamilyWord::Qj) || HasSecondFamilyWord(d, SecondFamilyWord::Vosk) ||
           BehavesLike(d, ModuleKind::CanClock, KindAspect::Capabilities);
}

std::string RenameTypedDesignation(std::string_view d)
{
    return KindTypedRename(d);
}

int32_t ProductNumberFromTypedDesignation(std::string_view d)
{
    if (platform::Contains(d, "DobrixBox")) {
        // A count other than 32 gives the product that BoxDeviceCount splits into four devices;
        // both products for a count of 32 are single records.
        if (DesignationCount(d) != 32)
            return 730812;
        return platform::Contains(d, ".1") ? 736114 : 731502;
    }
    if (platform::Contains(d, "JuganBox")) {
        if (platform::Contains(d, ".2"))
            return 730662;
        if (platform::Contains(d, ".3"))
            return 730669;
        if (platform::Contains(d, ".5"))
            return 736327;
        return 730658;
    }
    if (platform::Contains(d, "QuvenaBox")) {
        // The plus sign is tested before the count, so that "QuvenaBox32+8" gets its own product
        // with five devices and not the four-device one for a count of 32.
        if (platform::Contains(d, "+"))
            return 730815;
        if (DesignationCount(d) == 32)
            return 737051;
        if (platform::Contains(d, ".1"))
            return 736102;
        return 731614;
    }
    // Box names have been dealt with above, so this test sees only single modules. The 0 falls
    // into the default of BoxDeviceCount and counts as one device.
    if (!IsTypedSecondFamily(d))
        return 0;
    // By the products of the kinds table: a typed newcomer is made as a
    // product of its own where its row lists typed ones, else as the product
    // of the kind it names ("QjFrobnik4" as "QjQuvena4").
    return KindTypedProductNumber(d);
}

int32_t BoxDeviceCount(int32_t p)
{
    switch (p) {
    case 730658:
    case 730662:
    case 730669:
    case 736327:
        return 2;
    case 730812:
    case 737051:
        return 4;
    case 730815:
        return 5;
    default:
        return 1;
    }
}

uint16_t ParseFirmwareVersionText(std::string_view text, std::string_view d)
{
    int64_t value = 0;
    if (IsTypedSecondFamily(d) || HasSecondFamilyWord(d, SecondFamilyWord::VoskCaps) ||
        HasSecondFamilyWord(d, SecondFamilyWord::Box)) {
        size_t start = 0;
        for (int part = 0;; ++part) {
            const size_t dot = text.find('.', start);
            const std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
            const int64_t v = ReadPart(piece);
            // The first part weighs 1000, the second 100, and later parts are added as they are.
            // Parts above nine run into the next place: "1.12.3" gives 1000 + 1200 + 3 = 2203. An
            // empty part counts as 0.
            value += part == 0 ? v * 1000 : part == 1 ? v * 100 : v;
            if (dot == std::string_view::npos)
                break;
            start = dot + 1;
        }
    } else {
        // Here the points are simply dropped, so the number of digits matters: "4.1" gives 41 and
        // "4.10" gives 410.
        std::string digits;
        for (char c : text) {
            if (c != '.')
                digits += c;
        }
        value = platform::ParseLeadingInt32(digits);
    }
    // Larger values wrap: "70.0.0" gives 70000 and is returned as 4464.
    return static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF);
}

bool BoxDeviceSerial(int32_t serial, int32_t device, int32_t& deviceSerial)
{
    // Computed in 64 bits so that the range test sees the true value: serial 214748364 with device
    // 6 gives 2147483647, which just fits, and device 7 fails. On failure deviceSerial is left
    // untouched.
    const int64_t s = static_cast<int64_t>(serial) * 10 + device + 1;
    if (s < 0 || s > std::numeric_limits<int32_t>::max())
        return false;
    deviceSerial = static_cast<int32_t>(s);
    return true;
}

std::vector<CModule*> CreateModulesFromDesignation(const std::string& typed, const std::string& moduleName,
                                                   int32_t serial, uint16_t firmwareVersion)
{
    std::vector<CModule*> created;
    if (!g_pConfiguration)
        return created;
    CConfiguration& config = *g_pConfiguration;

    // Product and box flags are taken from the typed text, because the designation below is
    // replaced by the name of a single device and no longer shows the box.
    const int32_t product = ProductNumberFromTypedDesignation(typed);
    const bool secondFamily = IsTypedSecondFamily(typed);
    const bool combinedBox = platform::Contains(typed, "JuganBox");
    const bool analogBox = platform::Contains(typed, "QuvenaBox");
    const bool analogBoxRevision = analogBox && platform::Contains(typed, ".");
    const bool thermoBox = platform::Contains(typed, "DobrixBox");
    const bool anyBox = combinedBox || analogBox || thermoBox;

    std::string designation = RenameTypedDesignation(typed);
    const int32_t devices = BoxDeviceCount(product);
    // A combined box is left out because its two records need different designations, which are
    // set when they are built.
    if (!combinedBox) {
        if (platform::Contains(designation, "DobrixBox"))
            designation = "Dobrix32L";
        else if (platform::Contains(designation, "QuvenaBox"))
            designation = "Quvena8";
    }
    const std::vector<uint8_t> ident = IdentificationBlock(moduleName, designation);

    // The records stay owned here until each is handed over, so an early return adds nothing to
    // the configuration.
    std::vector<std::unique_ptr<CModule>> records;
    if (secondFamily || anyBox) {
        // Numbered devices get derived serials: serial 1234 with four devices gives 12341 to
        // 12344. A second-family module or a "QuvenaBox" with a point in its name keeps the serial
        // as entered.
        const bool numbered = (analogBox && !analogBoxRevision) || thermoBox || combinedBox;
        // Every device serial must fit before anything is created.
        std::vector<int32_t> serials;
        for (int32_t j = 0; j < devices; ++j) {
            int32_t s = serial;
            if (numbered && !BoxDeviceSerial(serial, j, s))
                return created;
            serials.push_back(s);
        }
        for (int32_t j = 0; j < devices; ++j) {
            const CXcpCanAddress address(kTypedMasterId, kTypedSlaveId, kXcpFlagExtendedId, kXcpFlagExtendedId);
            const CXcpSlaveInfo slave{};
            std::vector<uint8_t> own = ident;
            if (combinedBox) {
                platform::ShowMessage(platform::FormatInt32(product), "", platform::MB_OK);
                // This order must match the tests on pos further down, where the first record of a
                // combined box is set up as thermo and the second as analog.
                own = IdentificationBlock(moduleName, j == 0 ? "Dobrix32R" : "Quvena8");
            }
            records.push_back(std::make_unique<CModule>(own.data(), own.size(), serials[static_cast<size_t>(j)],
                                                        product, kProtocolXcp, kTransportCan, &address, &slave));
        }
    } else {
        // A first-family module is one CCP record with product number 0 and neither XCP address
        // nor slave data.
        records.push_back(std::make_unique<CModule>(ident.data(), ident.size(), serial, 0, kProtocolCcp, kTransportCan,
                                                    nullptr, nullptr));
    }

    // Tested on the renamed designation, so this has to come after the renaming above.
    const bool thermoFlag =
        BehavesLike(designation, ModuleKind::Thermo, KindAspect::Capabilities) || platform::Contains(designation, "-T");
    const bool analogFlag =
        BehavesLike(designation, ModuleKind::Analog, KindAspect::Capabilities) || platform::Contains(designation, "-A");

    ShellServices().ClearRowOrder();
    ShellServices().SetRowCount(config.GetModuleCount());

    uint16_t version = firmwareVersion;
    // Runs on across all records and is not reset per module. Bit offsets cycle through 0, 16, 32
    // and 48; after a record with six channels the next one starts at 32.
    uint32_t k = 0;
    for (size_t pos = 0; pos < records.size(); ++pos) {
        CModule& m = *records[pos];
        const bool thermo = thermoFlag || thermoBox || (combinedBox && pos == 0);
        // Thermo wins when both would apply, so a record never gets both sets of channel defaults.
        // A record that is neither keeps the range, input mode and sample rate it was constructed
        // with.
        const bool analog = !thermo && (analogFlag || analogBox || (combinedBox && pos == 1));
        m.Header().SetVersion(version);
        if (!moduleName.empty())
            m.SetUserName(moduleName);
        CModuleChannelTable& table = m.ChannelTable();
        // The record's own channel count is limited to the size of the table, which the loop
        // indexes with n - 1.
        const int channels = std::clamp<int32_t>(m.GetChannelCount(), 0, CModuleChannelTable::kChannels);
        for (int n = 1; n <= channels; ++n) {
            CModuleChannel& ch = table.Channel(n - 1);
            ch.SetCanId(1000 + n);
            ch.SetUnit("V");
            ch.SetName("kanal_" + platform::FormatInt32(n));
            table.SetComment(n - 1, "");
            if (thermo) {
                ch.SetRangeCode(2);
                ch.SetInputMode(2);
                ch.SetSampleRateCode(4);
            } else if (analog) {
                ch.SetRangeCode(21);
                ch.SetOffset(0.0);
                ch.SetScale(1.0);
                table.SensorParams(n - 1).offset = 0;
                table.SensorParams(n - 1).gain = 1.0f;
                ch.SetSampleRateCode(7);
                ch.SetInputMode(0);
            }
            ch.SetBitOffset(static_cast<uint16_t>(16 * k));
            ch.SetAux(0);
            k = (k + 1) % 4;
        }
        m.Header().SetBaudRateCode(secondFamily || anyBox ? 244 : 3);
        m.Header().SetByteOrder(1);
        m.Header().SetSendMode(1);
        m.SetModuleCanBaudrate(g_GlobalSettings.canBusBaudrate);
        const std::string own = m.GetDesignation();
        // The first character is left out, so "HT" counts only from the second character on.
        const std::string_view tail = own.empty() ? std::string_view() : std::string_view(own).substr(1);
        if (thermo && !platform::Contains(tail, "HT") && !platform::Contains(tail, "ht")) {
            // The default is stored in the loop's own variable, so records that follow in the same
            // call start with it too.
            if (version == 0)
                version = kDefaultThermoVersion;
            // For these thermo records the header version set above is overwritten with 1, and the
            // real version goes into the extra version.
            m.Header().SetVersion(1);
            m.SetExtraVersion(version);
        }
        m.SetFoundOnBus(0);
        m.SetInSync(1);
        // Taken before the move, since records[pos] is empty afterwards.
        CModule* raw = records[pos].get();
        config.AddModule(std::move(records[pos]), false);
        created.push_back(raw);
        ShellServices().SetRowCount(config.GetModuleCount());
        // Addresses the module by its index as the last one, so it must come after AddModule and
        // before the next record is added.
        config.ResetVoskDefaults(config.GetModuleCount() - 1);
    }
    ShellServices().RepaintModuleList();
    ShellServices().SyncRowCount();
    return created;
}
