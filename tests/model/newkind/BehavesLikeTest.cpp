// Every row that names another kind in `behaves` answers every question of
// the model, the bus, the DBC file, plan creation and ranges, calibration
// defaults and the simulated bench as that kind does, with only the names
// swapped. One list of answers per designation, so a difference shows as a
// line of the diff.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DbcLines.h"
#include "SimBus.h"
#include "bus/LiveValues.h"
#include "common/BusTestSupport.h"
#include "common/ExtraKinds.h"
#include "common/FileText.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "common/ModuleKindCases.h"
#include "common/TestPaths.h"
#include "dbc/DbcDatabase.h"
#include "model/ChannelRules.h"
#include "model/GridCodeTables.h"
#include "model/IdOverlap.h"
#include "model/IniDocument.h"
#include "model/Module.h"
#include "model/ModuleKinds.h"
#include "model/OwnKindRowTests.h"
#include "model/TypedDesignation.h"
#include "model/VoskModuleList.h"
#include "model/module/ModelFakes.h"
#include "model/module/ModuleTestUtil.h"
#include "planimport/PlanApply.h"
#include "planimport/PlanRanges.h"

namespace {

using testutil::Differences;
using testutil::Filled;
using testutil::Section;
using testutil::Swapped;

std::string DbcLines(const CModule& module)
{
    return DbcLinesOf(dbc::MakeDbcModuleView(module));
}

// What plan import offers and takes for the designation: its range list
// (with and without millivolts), the range each measured span gets and the
// codes of the range texts.
std::string PlanRanges(const std::string& d)
{
    std::ostringstream out;
    out << "importable " << IsImportableDesignation(d) << "\nranges\n"
        << RangeListForKind(d, false) << "with millivolts\n"
        << RangeListForKind(d, true) << "for spans";
    for (const char* span : {"T(0/0,002)", "T(0/0.02)", "T(0/0.3)", "T(0/0.8)", "T(0/4)", "T(0/15)", "T(0/50)"})
        out << " " << RangeForValue(d, span);
    out << "\ncodes";
    for (const char* text : {"+-25mV", "+-100mV", "+-500mV", "+-1000mV", "+-1V", "+-10V", "+-20mA", "0-5kHz"}) {
        uint8_t code = 0xEE;
        out << " " << LookupRangeCode(text, d, code) << ":" << int(code);
    }
    return out.str();
}

// What the module's dialog offers and shows in every channel's cells, by the channel rules.
std::string Rules(const CModule& m)
{
    std::ostringstream out;
    const CChannelRules rules(m);
    for (int c = 0; c < CModuleChannelTable::kChannels; ++c) {
        out << "\n"
            << c << " grid " << static_cast<int>(rules.GridOf(c)) << " follows " << rules.FollowerCount(c)
            << " positive " << rules.ScaleMustBePositive(c);
        for (int f = 0; f <= static_cast<int>(ChannelField::CounterMode); ++f) {
            const FieldRule r = rules.Rule(c, static_cast<ChannelField>(f));
            out << " " << static_cast<int>(r.offer) << "[" << r.list << "|" << r.shown << "|" << r.sourceChannel << "+"
                << r.step << "]";
        }
    }
    return out.str();
}

// How the dialog's live display decodes a frame for each of the module's
// first eight channels (the mixed module's counters read as packed counters),
// with the second-family analog parameters (pre-dividers) the module at
// `index` of the configuration has.
std::string Live(CModule& m, int index = -1)
{
    LiveModulePlan plan;
    plan.Capture(m, 0, index < 0 ? std::vector<AnalogChannelParamsRecord>() : GetAnalogChannelParams(index), false);
    const uint16_t kind = KindLiveDecode(m.GetDesignation());
    std::ostringstream out;
    out << "kind " << kind;
    for (int n = 0; n < 8; ++n) {
        CCanFrame frame;
        frame.id = plan.channels[static_cast<size_t>(n)].id;
        frame.length = 8;
        for (int b = 0; b < 8; ++b)
            frame.data[b] = static_cast<uint8_t>(0x11 * (b + 1) + 3 * n);
        double physical = 0.0;
        double electrical = 0.0;
        int32_t raw = 0;
        const int32_t decoded = DecodeChannelValue(kind, frame, physical, electrical, raw, plan, n);
        out << "\n"
            << n << " packed " << plan.channels[static_cast<size_t>(n)].packedCounter << " type "
            << plan.channels[static_cast<size_t>(n)].channelType << " decoded " << decoded << " " << physical << " "
            << electrical << " " << raw;
    }
    return out.str();
}

class BehavesLikeAnother : public testutil::ConfigurationFixture {
protected:
    void SetUp() override
    {
        testutil::ConfigurationFixture::SetUp();
        dir = StartBusTestWorld("behaveslike");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        sim::SimBus::Instance().Clear();
        ResetBusTestWorld(dir);
        testutil::ConfigurationFixture::TearDown();
    }

    // The simulated bench's module for the saved section: which companion
    // answers for it (the thermocouple module's service side, the analog
    // module's extended parameters, the counter's station by serial word).
    std::string Bench(const CModule& m)
    {
        const std::string path = dir + "/bench.vdr";
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << "[TAV_KONF]\r\n" << Section(m);
        }
        sim::SimBus& bus = sim::SimBus::Instance();
        std::string error;
        std::ostringstream out;
        out << "loaded " << bus.LoadConfigurationFile(path, &error) << " " << error << "\nthermocouple companions "
            << bus.ThermoModules().size() << " first family " << bus.CcpModules().size() << " second family "
            << bus.XcpModules().size();
        for (const sim::SimCcpModule* module : bus.CcpModules())
            out << "\nmodule side " << (bus.ModuleSideOf(*module) != nullptr) << " station by serial word "
                << module->Config().stationFromSerialWord << " records " << module->Config().channelRecords;
        bus.Clear();
        return out.str();
    }

    // Everything the program decides from the designation, one answer a line.
    std::string Answers(const std::string& d)
    {
        std::ostringstream out;
        out << "type code " << KindTypeCode(d) << "\nchannels " << KindChannelCount(d) << "\nbus records "
            << KindBusRecords(d, false) << " crc " << KindBusRecords(d, true) << "\ndialogs " << KindDialogs(d)
            << "\nxcp object " << KindXcpObjectType(d) << "\nmeasures " << KindMeasures(d) << "\nfixed address "
            << IsFixedAddressModule(d) << "\nsensor subtype " << KindSensorSubtype(d) << "\nlive " << KindLiveDecode(d)
            << "\nno channels " << KindWithoutChannels(d) << "\ngrid rows " << DesignationRows(d, -1)
            << "\ndialog channels " << DialogChannelMask(d) << "\nsignal bits " << DefaultSignalBits(d);
        for (int32_t type = 0; type < 8; ++type)
            out << " " << SignalBits(d, type);
        out << "\nbehaves like";
        for (unsigned k = 0; k < kModuleKindSlots; ++k) // the registered kinds as well
            for (KindAspect a :
                 {KindAspect::Dbc, KindAspect::SignalWidth, KindAspect::Firmware, KindAspect::Capabilities})
                out << (BehavesLike(d, static_cast<ModuleKind>(k), a) ? "1" : "0");
        out << "\nextra version " << UsesExtraVersionNumber(d) << "\nfirmware list";
        for (const std::string& v : FirmwareVersionTable().GetVersionsFor(d))
            out << " " << v;
        for (uint16_t version : {0, 20, 28, 1000, 1013, 1100, 1300, 2000, 4000, 9999}) {
            auto m = Filled(d, version);
            out << "\n@" << version << " " << m->GetTypeCode() << m->GetChannelCount() << m->GetThermoVariant()
                << m->HasMeasurementChannels() << m->IsDmsModule() << m->SupportsStatusQuery()
                << m->SupportsCanBaudrateChange() << m->Supports83kBaud() << m->IsAveragingCapable()
                << m->HasSensorSupply() << m->IsNewFirmware8or4() << m->IsCcpAnalogPlain() << m->IsAnalogWithScaling()
                << m->IsAnalogHpNew() << m->IsAnalogLv() << m->IsAnalogHtNew() << m->SupportsCurrentAndIcpInputs()
                << " " << m->GetCommandSettleTime() << " " << m->GetResponseTimeout() << " "
                << m->GetFirmwareVersionText() << " " << FormatFirmwareVersion(version, d);
            for (int n = 0; n < 8; ++n)
                out << " " << m->IsScalableChannel(n) << m->ChannelTable().GetDbcBitLength(d, n);
        }
        // The plain thermocouple word is the 16-channel module.
        out << "\nkind against its 16 " << Filled(d, 1300)->CompareKind(*Filled(d + "16", 1300));
        auto saved = Filled(d, 1300);
        out << "\n-- saved\n"
            << Section(*saved) << "-- DBC\n"
            << DbcLines(*saved) << "-- live\n"
            << Live(*saved) << "\n";
        // What a logger's bus entry "ZEB4711" records of the module: the
        // layout must be the DBC file's, whichever path writes that.
        config->AddModule(Filled(d, 1300), false);
        const std::optional<dbc::DbcModuleView> found = dbc::ConfiguredModuleFinder(config.get(), {})(4711);
        out << "-- DBC view found by serial\n" << (found ? DbcSignalsOf(*found) : std::string("none\n"));
        config->RemoveModule(0);
        auto reset = testutil::MakeCcp(d, 4711, 1300);
        out << "-- calibration defaults " << reset->ResetChannelDefaults() << "\n" << Section(*reset);
        for (CModule* created : CreateModulesFromDesignation(d, "Halle", 815, 1300))
            out << "-- created\n" << Section(*created);
        out << "-- plan ranges\n" << PlanRanges(d) << "\n-- bench\n" << Bench(*saved) << "\n";
        while (config->GetModuleCount() > 0)
            config->RemoveModule(0);
        return out.str();
    }

    // The second-family settings of every object a module can have: the
    // analog object's channel parameters (pre-dividers ...) and filter
    // records, the flow object's parameters, LED and factory options. Each
    // module keeps those its object has.
    static std::string SecondFamilySettings()
    {
        std::ostringstream out;
        out << "LED_INTENSITY = 77\r\nFABPARAM_OPTIONS = 5\r\n";
        for (int n = 1; n <= CModuleChannelTable::kChannels; ++n)
            out << "AC_HIGH_WATER_MARK_" << n << " = " << 100 + n << "\r\nAC_LOW_WATER_MARK_" << n << " = " << -n
                << "\r\nAC_DENOISE_" << n << " = " << n % 4 << "\r\nAC_PREDIVIDER_" << n << " = " << 1 + n % 16
                << "\r\nAC_TIMEOUT_" << n << " = " << 1000 + n << "\r\nAC_FILTER_" << n << " = " << n % 3 << "\r\n";
        for (int n = 1; n <= kFilterRecordsInFile; ++n)
            out << "FILTER_NAME_" << n << " = F" << n << "\r\nFILTER_PERCENT_" << n << " = " << 10 * n << "\r\n";
        out << "FL_WEIGHT_OF_LAST_SAMPLED_1 = 0.375\r\nFL_MIN_WEIGHT_OF_LAST_SAMPLE_1 = 0.125\r\n"
               "FL_CUT_OFF_TIME_1 = 250\r\n";
        return out.str();
    }

    // A second-family module of the designation and product, opened from a
    // set-up file that gives it every second-family setting: what its
    // product decides, the file a save writes, the DBC file (its pre-dividers
    // as a save passes them), the DBC view the database finds for its serial
    // and the live values.
    std::string SecondFamilyAnswers(const std::string& d, int32_t product, int32_t serial)
    {
        const std::string path = dir + "/second.vdr";
        {
            auto image = Filled(d, 4810, serial, product);
            // Counting channels (the analog object's) in every input mode,
            // on and where a frame carries their three or four bytes: mode 0
            // (and 4) counts scaled by the channel's pre-divider.
            for (int n = 3; n < 8; ++n) {
                image->ChannelTable().SetChannelTypeOnly(n, 3);
                CModuleChannel& ch = image->ChannelTable().Channel(n);
                ch.SetFlags(1);
                ch.SetBitOffset(static_cast<uint16_t>(16 * (n % 3)));
                ch.SetInputMode(static_cast<uint8_t>(n - 3));
            }
            std::string section = Section(*image);
            section.insert(section.find('\n') + 1, SecondFamilySettings());
            std::ofstream(path, std::ios::binary | std::ios::trunc) << "[TAV_KONF]\r\n" << section;
        }
        config = std::make_unique<CConfiguration>(path);
        config->SetVoskObjects(&vosk);
        g_pConfiguration = config.get();
        std::ostringstream out;
        out << "modules " << config->GetModuleCount();
        if (config->GetModuleCount() != 1)
            return out.str();
        CModule& m = *config->GetModule(0);
        out << "\nfull designation " << m.GetFullDesignation() << "\ndisplay name " << m.GetDisplayName()
            << "\nserial text " << m.GetSerialText(false) << " / " << m.GetSerialText(true) << "\nbox "
            << m.IsBoxDevice() << m.IsMultiDeviceBox() << " offset " << m.GetBoxChannelOffset() << "\nproduct "
            << m.GetXcpProductNumber() << " analog " << m.IsXcpAnalogProduct() << m.IsDmsOrAnalogProduct()
            << m.SupportsCurrentAndIcpInputs() << " supply " << m.HasSensorSupply() << " line "
            << m.IsStandardLineProduct() << m.IsKnownProductOrSl() << " channel types " << m.GetFirstChannelType()
            << m.GetSecondChannelType() << " ";
        for (int n = 0; n < CModuleChannelTable::kChannels; ++n)
            out << m.ChannelTable().GetChannelType(n);
        out << "\nkind against a module of its product " << m.CompareKind(*Filled(d, 4810, serial + 10, product));
        const std::string saved = dir + "/saved.vdr";
        out << "\n-- saved " << config->SaveAs(saved) << "\n" << ReadAll(saved);
        // The pre-dividers as a save's DBC export takes them.
        dbc::DbcExportOptions options;
        options.preDividers = [](const CConfiguration&, int index) {
            std::vector<uint8_t> dividers;
            for (const DUDChannelParams& params : AnalogChannelParamsOf(index))
                dividers.push_back(params.GetPredivider());
            return dividers;
        };
        const std::string dbcPath = dir + "/second.dbc";
        out << "-- DBC file " << static_cast<int>(dbc::ExportDbcFile(*config, dbcPath, options).status) << "\n"
            << ReadAll(dbcPath);
        const std::optional<dbc::DbcModuleView> found = dbc::ConfiguredModuleFinder(config.get(), options)(serial);
        out << "-- DBC view found by serial\n"
            << (found ? DbcLinesOf(*found) + "-- its signals\n" + DbcSignalsOf(*found) : std::string("none\n"));
        out << "-- live\n" << Live(m, 0) << "\n";
        return out.str();
    }

    std::string dir;
};

// The answers with the modules plan creation made left out.
std::string WithoutCreated(const std::string& text)
{
    std::string out = text;
    for (size_t at = out.find("-- created\n"); at != std::string::npos; at = out.find("-- created\n", at)) {
        const size_t end = out.find("\n-- ", at + 1);
        out.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    return out;
}

TEST_F(BehavesLikeAnother, AnswersAsTheKindItNames)
{
    int compared = 0;
    for (const auto& [row, theirs] : testutil::RowsResemblingAnother()) {
        ASSERT_NE(theirs, nullptr) << row->word;
        for (const char* suffix : {"", "4", "8", "16", "8_1234", "Sensor", "Box"}) {
            const std::string mine = row->word + std::string(suffix);
            const std::string ours = theirs->word + std::string(suffix);
            // The DBC file names a module by its designation's first letter and serial.
            const std::string named = Swapped(Answers(mine), mine, ours);
            // The saved name keeps 15 characters: a word as long as the kind's is cut where it is.
            std::string answered = Swapped(Swapped(named, mine.substr(0, 1) + "4711_", ours.substr(0, 1) + "4711_"),
                                           row->word, theirs->word);
            std::string expected = Answers(ours);
            // Plan creation keeps 15 characters of the designation: where the
            // names cut another way, the created modules are of other designations.
            const bool cutApart = (mine.size() > 15 || ours.size() > 15) && mine.size() != ours.size();
            if (cutApart || (expected.find("MEASCALIBPROTOCOLTYPE = 2") != std::string::npos &&
                             answered.find("MEASCALIBPROTOCOLTYPE = 2") == std::string::npos)) {
                // Plan creation makes a second-family device of a product it knows by
                // number ("CAN_Clock"): a product of ours, not what its row decides.
                answered = WithoutCreated(answered);
                expected = WithoutCreated(expected);
            }
            EXPECT_TRUE(answered == expected) << mine << " against " << ours << ":\n"
                                              << Differences(answered, expected);
            ++compared;
        }
    }
    // The suite's rows, one for every kind of ours with behaviour of its own, seven designations each.
    EXPECT_GE(compared, 7 * static_cast<int>(std::size(extrakinds::kAll)));
}

// The channel rules (what the dialogs list and let the user change, and so
// what a plan brings in) of a kind that names another are that kind's: a
// newcomer that behaves like the strain-gauge or PT100 module gets their
// supplies and fixed fields.
TEST_F(BehavesLikeAnother, ChannelRulesAsTheKindItNames)
{
    int compared = 0;
    for (const auto& [row, theirs] : testutil::RowsResemblingAnother()) {
        for (const char* suffix : {"", "4", "8", "16", "8_1234", "Sensor", "4HP", "8HT"})
            for (uint16_t version : {52, 1300, 4100}) {
                const std::string mine = row->word + std::string(suffix);
                const std::string ours = theirs->word + std::string(suffix);
                const std::string answered = Rules(*Filled(mine, version));
                const std::string expected = Rules(*Filled(ours, version));
                EXPECT_TRUE(answered == expected) << mine << " against " << ours << " firmware " << version << ":\n"
                                                  << Differences(answered, expected);
                ++compared;
            }
    }
    EXPECT_GE(compared, 8 * 3 * static_cast<int>(std::size(extrakinds::kAll)));
}

// A second-family module of a row that names another kind answers as a
// module of that kind does, with the settings of every second-family object
// (the analog object's pre-dividers scale its counting channels in the DBC
// file and the live values): of a product no row lists, and of each product
// the row lists against the product of the kind it copies, names and
// numbers swapped. A product of the row's own is named from the row: its
// section "MODUL_<serial>_VOSK_Frobnik4", its DBC messages "VOSK_Frobnik4_<serial>...".
TEST_F(BehavesLikeAnother, SecondFamilyModulesAnswerAsTheKindItNames)
{
    int compared = 0;
    int ownProducts = 0;
    for (const testutil::ResemblingPair& rows : testutil::RowsResemblingAnother()) {
        ASSERT_NE(rows.theirs, nullptr) << rows.mine->word;
        if (rows.theirs->xcpObject == 0)
            continue; // first family only
        struct Products {
            int32_t mine;
            int32_t ours;
            bool box;
        };
        std::vector<Products> products = {{123456, 123456, false}}; // a product no row lists
        for (const testutil::ProductPair& pair : testutil::ProductsNaming(rows)) {
            ASSERT_NE(pair.ours, nullptr)
                << rows.mine->word << ": " << pair.mine->internal << " copies no product of " << rows.theirs->word;
            products.push_back({pair.mine->number, pair.ours->number, pair.ours->box != ProductBox::None});
            ++ownProducts;
        }
        for (const auto& [myProduct, ourProduct, box] : products)
            for (const char* suffix : {"4", "8"})
                for (const int32_t serial : {47112, 47111, 47113}) { // a box's second, first and third device
                    if (!box && serial != 47112)
                        break;
                    const std::string mine = rows.mine->word + std::string(suffix);
                    const std::string ours = rows.theirs->word + std::string(suffix);
                    const std::string answered =
                        Swapped(Swapped(Swapped(SecondFamilyAnswers(mine, myProduct, serial), mine, ours),
                                        rows.mine->word, rows.theirs->word),
                                std::to_string(myProduct), std::to_string(ourProduct));
                    const std::string expected = SecondFamilyAnswers(ours, ourProduct, serial);
                    EXPECT_TRUE(answered == expected) << mine << " (" << myProduct << ") against " << ours << " ("
                                                      << ourProduct << ") serial " << serial << ":\n"
                                                      << Differences(answered, expected);
                    ++compared;
                }
    }
    // The analog, thermocouple and flow-rate rows of the suite list products of their own.
    EXPECT_GE(ownProducts, 6);
    EXPECT_GE(compared, 5 * 2 + 6 * 2);

    // The product of its own names the saved section and the DBC messages from the row.
    const std::string own = SecondFamilyAnswers("Frobnik4", 990418, 47112);
    EXPECT_NE(own.find("[MODUL_47112_VOSK_Frobnik4]\r\n"), std::string::npos) << own;
    EXPECT_NE(own.find(" VOSK_Frobnik4_47112_"), std::string::npos) << own;
    EXPECT_NE(own.find("display name VOSK Frobnik4\n"), std::string::npos) << own;
}

// Saved files and modules rely on what every designation we know answers:
// the rows of the suite (and any change to how a row is found) leave each
// answer as it was. The file holds a checksum of each designation's answers;
// MORVALINK_WRITE_GOLDEN=1 writes it anew (then diff the answers of the
// designations named against a build of the commit before).
TEST_F(BehavesLikeAnother, EveryKnownDesignationAnswersAsBefore)
{
    const auto fnv = [](const std::string& text) {
        uint64_t h = 14695981039346656037ull;
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ull;
        return h;
    };
    std::ostringstream now;
    for (const testutil::KindCase& c : testutil::kKindCases)
        now << '"' << c.designation << "\" " << std::hex << fnv(Answers(c.designation)) << std::dec << "\n";
    const std::string golden = TestData("/kinds/known-designations.txt");
    if (std::getenv("MORVALINK_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary | std::ios::trunc) << now.str();
    const std::string expected = ReadAll(golden);
    ASSERT_FALSE(expected.empty()) << golden;
    // By designation, so that a case added to ModuleKindCases.h names itself
    // instead of shifting every line after it.
    std::map<std::string, std::string> before;
    std::istringstream was(expected);
    for (std::string line; std::getline(was, line);)
        before[line.substr(0, line.rfind(' '))] = line;
    std::istringstream mine(now.str());
    for (std::string line; std::getline(mine, line);) {
        const std::string designation = line.substr(0, line.rfind(' '));
        const auto known = before.find(designation);
        if (known == before.end()) {
            ADD_FAILURE() << "no answers of " << designation << " were kept: when they are what the kind it "
                          << "names answers, MORVALINK_WRITE_GOLDEN=1 writes them into " << golden;
            continue;
        }
        EXPECT_EQ(line, known->second) << "the answers of " << designation << " changed";
        before.erase(known);
    }
    for (const auto& [designation, line] : before)
        ADD_FAILURE() << "more designations known before: " << line;
}

// The rows appended at the end answer as the kind they name would, ahead of
// the "Sensor" row where that kind comes before it (grid type codes: analog
// 0, counter 4, sensor 6; the pressure sensor comes after "Sensor").
TEST(AppendedRow, KeepsItsTypeCodeBeforeLaterRows)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"Frobnik4Sensor", 0}, {"Zaehlwerk4Sensor", 4}, {"Frobdruck4Sensor", 6}, {"Frobnik4", 0},
        {"Quvena4Sensor", 0},  {"Sensor", 6},           {"SensorQJ", 6},         {"DRK73Sensor", 6},
    };
    for (const auto& [designation, code] : cases)
        EXPECT_EQ(KindTypeCode(designation), code) << designation;
    EXPECT_EQ(KindChannelCount("Frobnik4Sensor"), 1);
}

TEST(AppendedRow, NewModuleOffersTheRowsDesignationAfterTheTypedOnes)
{
    // The typed designations first ("Quvena4" ... "DobrixBox128"), then the
    // rows' own in table order: the suite's rows come last, the suite's own
    // ("Frobnik4") before the examples of the page (DocKindsTest.cpp).
    const std::vector<std::string>& types = NewModuleTypes();
    ASSERT_GE(types.size(), 36u);
    EXPECT_EQ(types.front(), "Quvena4");
    EXPECT_EQ(types[32], "DobrixBox128");
    EXPECT_EQ(std::vector<std::string>(types.end() - 3, types.end()),
              (std::vector<std::string>{"Frobnik4", "Tessaro4", "Lumero4"}));
}

TEST(AppendedRow, ARegistrationAfterTheTableWasReadIsRefused)
{
    for (ModuleKind registered :
         {extrakinds::kZaehlwerk, extrakinds::kFrobnik, extrakinds::kFrobdruck, extrakinds::kPelvar})
        EXPECT_GE(static_cast<int>(registered), static_cast<int>(ModuleKind::Count));
    const size_t before = ownrow::AllRows().size();
    const ModuleKindRow late{.word = "Spaetwerk", .behaves = BehavesAs(ModuleKind::Counter)};
    std::string why;
    EXPECT_EQ(RegisterModuleKind(late, &why), kKindNotGiven);
    EXPECT_EQ(why, "\"Spaetwerk\": the table was already read; register at namespace scope, before main");
    EXPECT_EQ(ownrow::AllRows().size(), before);
    EXPECT_FALSE(ownrow::IsKind("Spaetwerk4", kKindNotGiven));
    EXPECT_EQ(KindTypeCode("Spaetwerk4"), -1);
}

TEST(AppendedRow, AWordHoldingASubtypeIsRefused)
{
    // "Sampler" holds the passive line's "p": its modules would all be passive.
    for (const char* word : {"Sampler", "HTX", "PumpHP", "LVDT", "Lichtwerk"})
        EXPECT_TRUE(HoldsSubtypeWord(word)) << word;
    for (const ModuleKindRow& row : ownrow::AllRows())
        EXPECT_FALSE(HoldsSubtypeWord(row.word)) << row.word;
}

} // namespace
