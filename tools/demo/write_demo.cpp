// Writes the demo set-ups tests/data/demo.vdr and tests/data/moduledlgs/demo.vdr
// through the program's own model and save code, so that every key is there
// and reads back to what was written:
//
//   morvalink_write_demo SMALL.vdr RICH.vdr
//
// Each module gets channel values its dialog offers (units, ranges, input
// types, sample rates, scalings as the dialogs write them), firmware that
// lets the dialog's buttons work, and identifiers from the program's own
// numbering, so that the identifier-overlap check finds nothing.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/CanIdNumbering.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "model/ModuleChannelTable.h"
#include "model/ModuleKinds.h"
#include "platform/Cp1252Literal.h"
#include "platform/TextParts.h"

namespace {

struct DemoModule {
    int serial;
    const char* designation;
    const char* userName;
    int protocol; // 1 CCP, 2 XCP on CAN
    int productNumber;
    int firmware;
    std::vector<const char*> names; // channel names; the rest are numbered
};

// What a channel of each module kind holds.
struct ChannelValues {
    const char* unit;
    uint8_t range;
    uint8_t inputMode;
    uint8_t sampleRate;
    uint8_t supply;
    double offset;
    double scale;
};

constexpr ChannelValues kVoltage = {"V", 18, 0, 4, 0, 0.0, 1.0};                   // +-10 V
constexpr ChannelValues kThermo = {"°C"_cp, 1, 1, 4, 1, -50.0, 0.019073486328125}; // type K
constexpr ChannelValues kPt100 = {"°C"_cp, 3, 1, 4, 1, -50.0, 0.00762951};
constexpr ChannelValues kBridge = {"mV", 10, 1, 4, 0, 0.0, 1.0};
constexpr ChannelValues kCounter = {"Hz", 1, 0, 4, 0, 0.0, 1.0};
constexpr ChannelValues kMixCounter = {"Hz", 1, 3, 4, 0, 0.0, 1.0};
// The sensor module's unit carries its characteristic: 0..10 V is 0..100 bar.
constexpr ChannelValues kPressure = {"0e10_0p100_bar", 1, 1, 4, 1, 0.0, 1.0};
constexpr ChannelValues kFlow = {"l/min", 1, 1, 4, 1, 0.0, 60000.0};
constexpr ChannelValues kSwitch = {"-", 1, 1, 1, 1, 0.0, 1.0};
constexpr ChannelValues kRule = {"-", 1, 1, 1, 1, 0.0, -1.0}; // mask: every bit

ChannelValues ValuesFor(const std::string& d, int n)
{
    if (platform::Contains(d, "Dobrix"))
        return kThermo;
    if (platform::Contains(d, "PT100"))
        return kPt100;
    if (platform::Contains(d, "DMS"))
        return kBridge;
    if (platform::Contains(d, "Wembrok"))
        return kCounter;
    if (platform::Contains(d, "MixQuv4Wmb4"))
        return n < 4 ? kVoltage : kMixCounter;
    if (platform::Contains(d, "SensorQJ"))
        return kPressure;
    if (platform::Contains(d, "SensorKQ") || platform::Contains(d, "FlowRate"))
        return kFlow;
    if (platform::Contains(d, "Nastiku"))
        return kSwitch;
    if (platform::Contains(d, "Gateway"))
        return kRule;
    if (platform::Contains(d, "Universal")) {
        // One input per kind, each with the first range its row offers: voltage,
        // current, PT100, thermocouple, bridge, frequency.
        ChannelValues v = kVoltage;
        switch (n) {
        case 1:
            v.unit = "mA", v.range = 0x0A;
            break;
        // The temperature rows count in degrees over their range's span
        // already: scale 1, with the offset of -50 the grid shows as 0.
        case 2:
            v = kPt100, v.range = 3, v.scale = 1.0;
            break;
        case 3:
            v = kThermo, v.range = 2, v.scale = 1.0;
            break;
        case 4:
            v.unit = "mV", v.range = 0x29;
            break;
        case 5:
            v.unit = "Hz", v.range = 0x1E;
            break;
        default:
            break;
        }
        return v;
    }
    return kVoltage;
}

std::string ChannelName(const DemoModule& m, int n)
{
    if (n < static_cast<int>(m.names.size()))
        return m.names[static_cast<size_t>(n)];
    const std::string d = m.designation;
    if (platform::Contains(d, "Nastiku"))
        return n < 16 ? "Eingang_" + std::to_string(n + 1) : "Ausgang_" + std::to_string(n - 15);
    if (platform::Contains(d, "Gateway"))
        return "Regel_" + std::to_string(n + 1);
    return std::string(platform::Contains(d, "Dobrix")  ? "Thermo_"
                       : platform::Contains(d, "PT100") ? "Fuehler_"
                                                        : "Kanal_") +
           std::to_string(n + 1);
}

void Fill(CModule& module, const DemoModule& m)
{
    module.Header().SetVersion(static_cast<uint16_t>(m.firmware));
    // A second-family module's XCP identifiers follow from its serial number.
    module.SetSerialNumber(m.serial);
    CModuleChannelTable& table = module.ChannelTable();
    const std::string d = m.designation;
    for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
        CModuleChannel& ch = table.Channel(n);
        const ChannelValues v = ValuesFor(d, n);
        ch.SetName(ChannelName(m, n));
        ch.SetUnit(v.unit);
        ch.SetRangeCode(v.range);
        ch.SetInputMode(v.inputMode);
        ch.SetSampleRateCode(v.sampleRate);
        ch.SetSensorSupply(v.supply);
        ch.SetOffset(v.offset);
        ch.SetScale(v.scale);
        ch.SetAux(0);
        // The universal module measures on one input at a time; the others all channels.
        ch.SetFlags(platform::Contains(d, "Universal") ? (n == 0 ? 1 : 0) : 1);
        table.SetComment(n, "");
        table.SetAutoZeroMode(n, 1);
        if (BehavesLike(d, ModuleKind::Analog, KindAspect::Capabilities))
            table.SetChannelType(n, 2); // an analog input, as the analog dialog applies it
        if (module.IsCcpAnalogPlain()) {
            // Neutral sensor values, kept as the analog dialog applies them.
            table.SensorParams(n) = CSensorParams{0, 1.0f};
            table.SetExtendedParamsFlag(n, 1);
        }
    }
    if (platform::Contains(d, "Gateway")) {
        // Rules forward from the measuring bus to the vehicle bus, only the first is on.
        for (int n = 0; n < 16; ++n) {
            table.Channel(n).SetCanId(0x700 + n);
            table.Channel(n).SetOffset(0x740 + n);
            table.Channel(n).SetFlags(n == 0 ? 1 : 0);
        }
    }
    if (platform::Contains(d, "Nastiku")) {
        for (int n = 16; n < 32; ++n)
            table.Channel(n).SetFlags(0); // outputs start switched off
    }
}

bool Write(const std::vector<DemoModule>& modules, const std::string& seedPath, const std::string& out)
{
    // The seed names the modules only; the program fills in the rest.
    {
        std::ofstream seed(seedPath, std::ios::binary | std::ios::trunc);
        seed << "[TAV_KONF]\r\nCCP_VERSION = 201\r\nMOTOROLA = 0\r\nMODUL_ADRESSE = 81b00\r\nKANAL_ADRESSE = 81c00\r\n"
                "CRO_ID = 667\r\nDTO_ID = 7e1\r\nSLAVE_ADDR = 39\r\nTIME_OUT = 10\r\nCYCLE_TIME = 10\r\n"
                "CAN_BUS_BAUDRATE = 500000\r\nSEARCH_MODUL_START_ID = 1\r\nSEARCH_MODUL_END_ID = 80\r\n"
                "CCP_SEARCH_ENABLED = 1\r\nACTIVE_CAN_HARDWARE = 1\r\n";
        for (const DemoModule& m : modules) {
            seed << "\r\n[MODUL_" << m.serial << "_" << m.designation << "]\r\nMODUL_NAME = " << m.designation
                 << "\r\nMODUL_NAME_USER = " << m.userName << "\r\nMODUL_VERSIONSNUMMER = " << m.serial
                 << "\r\nPRODUCT_NUMBER = " << m.productNumber << "\r\nMEASCALIBPROTOCOLTYPE = " << m.protocol
                 << "\r\nTRANSPORTLAYERTYPE = 1\r\n";
            if (platform::Contains(m.designation, "VanDrel"))
                seed << "CAN_COUNT = 1\r\nLOG_BAUD_CAN1 = 500\r\nLOG_PATH_PREFIX = demo\r\n";
        }
    }
    CConfiguration cfg(seedPath);
    if (cfg.GetModuleCount() != static_cast<int>(modules.size())) {
        std::fprintf(stderr, "%s: %d modules read, %zu wanted\n", seedPath.c_str(), cfg.GetModuleCount(),
                     modules.size());
        return false;
    }
    for (int i = 0; i < cfg.GetModuleCount(); ++i)
        Fill(*cfg.GetModule(i), modules[static_cast<size_t>(i)]);
    g_pConfiguration = &cfg;
    g_nIdSelectionMode = 3; // every module
    g_nIdMode = 1;
    g_nIdStartValue = 0x200;
    const int numbered = AssignCanIds();
    g_pConfiguration = nullptr;
    if (numbered <= 0) {
        std::fprintf(stderr, "%s: numbering failed (%d)\n", out.c_str(), numbered);
        return false;
    }
    if (!cfg.SaveAs(out)) {
        std::fprintf(stderr, "%s: not saved\n", out.c_str());
        return false;
    }
    std::remove(seedPath.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SMALL.vdr RICH.vdr\n", argv[0]);
        return 2;
    }
    // A test stand with an analog, a thermocouple and a second-family module.
    const std::vector<DemoModule> small = {
        {12, "Quvena4HT", "Pruefstand links", 1, 0, 1300, {"Oeltemperatur", "Oeldruck", "Saugrohr", "Abgasdruck"}},
        {27, "Dobrix8", "Achse vorn", 1, 0, 60, {"Kraft", "Bremse_links", "Bremse_rechts"}},
        {4711, "QuvenaBox_8", "Messbox", 2, 731614, 3, {"Spannung_1", "Spannung_2"}},
    };
    // One module of every kind a module dialog is opened for.
    const std::vector<DemoModule> rich = {
        {12, "Quvena8", "Pruefstand links", 1, 0, 1300, {"Oeltemperatur", "Druck"}},
        {31, "Nastiku16", "Schalter", 1, 0, 1110, {"Taster"}},
        {40, "Gateway4", "Umsetzer", 1, 0, 1110, {"Weiter"}},
        {51, "DMS8", "Kraftmessung", 1, 0, 1030, {"Kraft"}},
        {61, "SensorQJ", "Drucksensor", 1, 0, 1110, {"Druck", "Druck_2"}},
        {62, "SensorKQ", "Durchfluss links", 1, 0, 1110, {"Durchfluss"}},
        {27, "Dobrix8", "Achse vorn", 1, 0, 60, {"Abgas", "Kruemmer"}},
        {44, "Universal7", "Universal", 1, 0, 1030, {"Spannung", "Strom", "PT100", "Thermo", "Bruecke", "Frequenz"}},
        {48, "PT100_8", "Kuehlkreis", 1, 0, 1010, {"Vorlauf", "Ruecklauf"}},
        {52,
         "MixQuv4Wmb4",
         "Mischmodul",
         1,
         0,
         1030,
         {"Analog_1", "Analog_2", "Analog_3", "Analog_4", "Drehzahl_1", "Drehzahl_2", "Drehzahl_3", "Drehzahl_4"}},
        {22, "Wembrok8", "Drehzahl", 1, 0, 1020, {"Drehzahl_1", "Drehzahl_2"}},
        {70, "VanDrel", "Datenlogger", 1, 0, 3, {}},
        {4720, "FlowRate", "Turbine", 2, 731620, 3, {"Volumenstrom"}},
    };
    const bool ok =
        Write(small, std::string(argv[1]) + ".seed", argv[1]) && Write(rich, std::string(argv[2]) + ".seed", argv[2]);
    return ok ? 0 : 1;
}
