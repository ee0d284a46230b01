// The pair check: every public rule of the channel rules and of the module
// rules, every kind predicate of the module record and what the simulated
// bench attaches to a module, asked for every row that names another kind
// (tests/common/ExtraKinds.h) and for that kind, names swapped. A question
// that decides by a kind's identity (its word, product number or row) in
// place of its behaviour answers one of them differently and shows as a diff.
// A rule added later is one more line in kModuleQuestions (or
// kBenchQuestions for what needs the simulated bus).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "SimAnalogBench.h"
#include "SimBus.h"
#include "SimCalibHardware.h"
#include "SimCalibrationSource.h"
#include "SimCounterSupplies.h"
#include "SimModuleUnderTest.h"
#include "SimPt100Module.h"
#include "SimSensorModule.h"
#include "SimStrainGaugeBench.h"
#include "SimUniversalMixedBench.h"
#include "common/BusTestSupport.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "model/AnalogFamilyTransfer.h"
#include "model/ChannelOffer.h"
#include "model/ChannelRules.h"
#include "model/ChoiceConsequences.h"
#include "model/CounterRowLayout.h"
#include "model/Module.h"
#include "model/ModuleRules.h"

namespace kindrulepairs {

using testutil::Swapped;

// Bounds every per-channel loop below. It comes from the channel table itself, so the loops reach
// each channel of the table, whether or not a grid shows it.
constexpr int kChannels = CModuleChannelTable::kChannels;
// The order fixes where a field's answer stands in the text, and both modules of a pair are asked
// in the same order. A field missing here is asked by none of "Rule", "Offer" and
// "ChannelFieldOffer".
constexpr ChannelField kFields[] = {ChannelField::SampleRate, ChannelField::SensorSupply, ChannelField::Unit,
                                    ChannelField::Offset,     ChannelField::Scale,        ChannelField::Identifier,
                                    ChannelField::BitOffset,  ChannelField::Range,        ChannelField::CounterMode};
// The range a row will hold: its own, a universal bridge range, a universal voltage range.
constexpr int kRangeCodes[] = {-1, 0x21, 0x11};

// Turns one rule into text so that two rules can be compared as strings. Offer 2, list "1Hz\n",
// shown "1Hz", source channel 0 and step 1 give "21Hz\n|1Hz<0+1]".
void Append(std::string& out, const FieldRule& r)
{
    // One character per offer, which is a digit while the enumerators run from 0 to 9.
    out += static_cast<char>('0' + static_cast<int>(r.offer));
    out += r.list;
    // The bar keeps list and shown text apart. Without it the list "ab" with nothing shown would
    // read the same as the list "a" with "b" shown.
    out += '|';
    out += r.shown;
    // A negative source channel means that the value follows no other channel. The step is then
    // left out as well, so it takes part in the comparison only together with a source.
    if (r.sourceChannel >= 0)
        out += "<" + std::to_string(r.sourceChannel) + "+" + std::to_string(r.step);
    out += ']';
}

// Gives enums as their number, since std::to_string takes no scoped enum. The branch has to be `if
// constexpr`: the one that does not fit T is then not instantiated, where a plain `if` would fail
// to compile. A bool comes out as "0" or "1".
template <typename T> std::string Text(const T& value)
{
    if constexpr (std::is_enum_v<T>)
        return std::to_string(static_cast<int>(value));
    else
        return std::to_string(value);
}

// One answer per channel the module's grids show (the others show none:
// GridOf tells them apart), "|"-separated.
std::string PerChannel(const CModule& m, const std::function<void(std::string&, int)>& ask)
{
    const CChannelRules rules(m);
    std::string out;
    for (int c = 0; c < kChannels; ++c)
        if (rules.GridOf(c) != ChannelGrid::None) {
            // `ask` appends to the shared text and returns nothing. The bar after it is written
            // even for an empty answer, so the number of bars equals the number of shown channels.
            ask(out, c);
            out += '|';
        }
    return out;
}

// Writes each breach as its channels and its text in braces: channels 0 and 4 with the text "x"
// give "{0 4 x}". No breaches give an empty string, and the order of the vector counts in the
// comparison.
std::string Breaches(const std::vector<ModuleRuleBreach>& breaches)
{
    std::string out;
    for (const ModuleRuleBreach& b : breaches) {
        out += "{";
        for (int c : b.channels)
            out += std::to_string(c) + " ";
        out += b.text + "}";
    }
    return out;
}

// One question to a module, answered as text. The name heads the answer in ModuleAnswers and is
// the key WithoutAnswer searches for, so it must be unique, and renaming "GetFullDesignation"
// means changing the test that leaves it out.
struct ModuleQuestion {
    const char* name;
    std::function<std::string(const CModule&)> ask;
};

// clang-format off
const ModuleQuestion kModuleQuestions[] = {
    // The channel rules (model/ChannelRules.h).
    {"FirstDialogOf", [](const CModule& m) { return Text(FirstDialogOf(m.GetDesignation())); }},
    {"Dialog", [](const CModule& m) { return Text(CChannelRules(m).Dialog()); }},
    {"AnalogRangeCodes", [](const CModule& m) {
         std::string out;
         const CChannelRules rules(m);
         // The space after each code keeps the sequences apart: 1 and 12 give "1 12 ", 11 and 2
         // give "11 2 ", where bare digits would give "112" for both.
         for (int code : rules.AnalogRangeCodes())
             out += std::to_string(code) + " ";
         return out; }},
    {"GridOf", [](const CModule& m) {
         const CChannelRules r(m);
         std::string out;
         // Goes over all channels and writes one letter for each, 'a' for the enumerator 0. This
         // is the answer that shows which channels the bars of the PerChannel answers belong to.
         for (int c = 0; c < kChannels; ++c)
             out += static_cast<char>('a' + static_cast<int>(r.GridOf(c)));
         return out; }},
    {"Rule", [](const CModule& m) {
         const CChannelRules r(m);
         return PerChannel(m, [&](std::string& out, int c) {
             for (ChannelField f : kFields)
                 Append(out, r.Rule(c, f));
             // Only the sample rate is asked again with a range given, once for each entry of
             // kRangeCodes. The loop above asks every field without one.
             for (int range : kRangeCodes)
                 Append(out, r.Rule(c, ChannelField::SampleRate, range)); }); }},
    {"Offer", [](const CModule& m) {
         const CChannelRules r(m);
         return PerChannel(m, [&](std::string& out, int c) {
             for (ChannelField f : kFields)
                 out += static_cast<char>('0' + static_cast<int>(r.Offer(c, f))); }); }},
    {"RateList", [](const CModule& m) {
         const CChannelRules r(m);
         return PerChannel(m, [&](std::string& out, int c) {
             for (int range : kRangeCodes)
                 out += r.RateList(c, range) + "/"; }); }},
    {"ShownRateCode", [](const CModule& m) {
         const CChannelRules r(m);
         return PerChannel(m, [&](std::string& out, int c) {
             for (int range : kRangeCodes)
                 out += Text(int(r.ShownRateCode(c, range))) + "/"; }); }},
    {"SupplyList", [](const CModule& m) { const CChannelRules r(m); return PerChannel(m, [&](std::string& out, int c) { out += r.SupplyList(c); }); }},
    {"BitOffsetList", [](const CModule& m) { const CChannelRules r(m); return PerChannel(m, [&](std::string& out, int c) { out += r.BitOffsetList(c); }); }},
    {"CounterModeList", [](const CModule& m) { const CChannelRules r(m); return PerChannel(m, [&](std::string& out, int c) { out += r.CounterModeList(c); }); }},
    {"FollowerCount", [](const CModule& m) { const CChannelRules r(m); return PerChannel(m, [&](std::string& out, int c) { out += Text(r.FollowerCount(c)); }); }},
    {"ScaleMustBePositive", [](const CModule& m) { const CChannelRules r(m); return PerChannel(m, [&](std::string& out, int c) { out += Text(r.ScaleMustBePositive(c)); }); }},
    {"CounterGridFirstChannel", [](const CModule& m) { return Text(CChannelRules(m).CounterGridFirstChannel()); }},
    {"AnalogRateList", [](const CModule& m) { return AnalogRateList(m); }},
    {"AnalogSupplyList", [](const CModule& m) { return AnalogSupplyList(m); }},
    {"ExtCounterRateList", [](const CModule& m) { return ExtCounterRateList(m); }},
    {"CounterSupplyList", [](const CModule& m) { return CounterSupplyList(m.GetDesignation()); }},
    {"ThermoRateList", [](const CModule& m) { return ThermoRateList(m); }},
    // What a choice brings with it (model/ChoiceConsequences.h): every text
    // the row lists, and the grids' texts that bring something.
    {"ChoiceConsequences", [](const CModule& m) {
         const CChannelRules r(m);
         return PerChannel(m, [&](std::string& out, int c) {
             for (ChannelField f : {ChannelField::Range, ChannelField::SampleRate, ChannelField::Unit}) {
                 // Collects the candidate texts in one string, each ended by a newline. The
                 // splitting loop takes only what a newline ends, so a text added here without one
                 // would run into the next or be dropped at the end.
                 std::string texts = r.Rule(c, f).list + FlowUnitList(m.GetDesignation()) +
                                     "+-25mV/V\n1Hz\n10Hz\n";
                 // Adds the range texts of the codes 0 to 31 whether or not the row lists them, so
                 // texts from outside the row's own list are asked as well.
                 for (int code = 0; code < 32; ++code)
                     texts += AnalogRangeText(code) + "\n";
                 // Walks the texts between newlines. For "1Hz\n10Hz\n" the first newline is at 3
                 // and gives "1Hz", the next search starts at 4, finds 8 and gives "10Hz", and the
                 // search from 9 finds nothing and ends the loop. A text that occurs twice is
                 // asked twice, on both sides of the pair alike.
                 for (size_t at = 0, end; (end = texts.find('\n', at)) != std::string::npos; at = end + 1)
                     for (const ChoiceConsequence& k : ChoiceConsequences(r, c, f, texts.substr(at, end - at)))
                         out += Text(k.field) + k.text + "<" + k.replaces + ">";
                 // Closes the consequences of one field, so that the same consequence brought by
                 // another field shows as a difference.
                 out += ';';
             } }); }},
    {"FlowUnitList", [](const CModule& m) { return FlowUnitList(m.GetDesignation()); }},
    // Their one-question forms (model/ChannelOffer.h).
    {"ChannelFieldOffer", [](const CModule& m) {
         return PerChannel(m, [&](std::string& out, int c) {
             for (ChannelField f : kFields)
                 out += static_cast<char>('0' + static_cast<int>(ChannelFieldOffer(m, c, f))); }); }},
    {"ChannelRateList", [](const CModule& m) { return PerChannel(m, [&](std::string& out, int c) { out += ChannelRateList(m, c, 0x21); }); }},
    {"ChannelSupplyList", [](const CModule& m) { return PerChannel(m, [&](std::string& out, int c) { out += ChannelSupplyList(m, c); }); }},
    {"ScaleMustBePositive(module)", [](const CModule& m) { return PerChannel(m, [&](std::string& out, int c) { out += Text(ScaleMustBePositive(m, c)); }); }},
    // The module rules (model/ModuleRules.h).
    {"OnCellOf", [](const CModule& m) { return Text(OnCellOf(m)); }},
    {"MeasuresWithOneRow", [](const CModule& m) { return Text(MeasuresWithOneRow(m)); }},
    {"SwitchOnMeasuringRow", [](const CModule& m) {
         // Works on a copy, because switching a row on changes the module while the question gets
         // it as const and the questions after it are asked of the same module.
         CModule switched(m);
         SwitchOnMeasuringRow(switched, 4);
         std::string out;
         // The flags of all channels are written, not just those of channel 4, so that rows the
         // switch turns off elsewhere are compared too.
         for (int c = 0; c < kChannels; ++c)
             out += Text(int(switched.ChannelTable().Channel(c).GetFlags())) + " ";
         return out; }},
    {"ModuleRuleBreaches", [](const CModule& m) { return Breaches(ModuleRuleBreaches(m)); }},
    {"ModuleRuleBreaches(rows)", [](const CModule& m) {
         std::vector<RowField> rows = RowFieldsOf(m);
         for (RowField& row : rows)
             row.start = 48; // every row in the same place: clashes where the kind checks them
         return Breaches(ModuleRuleBreaches(m, rows)); }},
    // The kind predicates of the module record (model/Module.h).
    {"GetTypeCode", [](const CModule& m) { return Text(m.GetTypeCode()); }},
    {"GetChannelCount", [](const CModule& m) { return Text(m.GetChannelCount()); }},
    {"GetThermoVariant", [](const CModule& m) { return Text(m.GetThermoVariant()); }},
    {"GetFullDesignation", [](const CModule& m) { return m.GetFullDesignation(); }},
    {"GetDisplayName", [](const CModule& m) { return m.GetDisplayName(); }},
    {"GetSerialText", [](const CModule& m) { return m.GetSerialText(false) + " " + m.GetSerialText(true); }},
    {"GetBoxChannelOffset", [](const CModule& m) { return Text(m.GetBoxChannelOffset()); }},
    {"UsesXcp", [](const CModule& m) { return Text(m.UsesXcp()) + Text(m.IsXcp()) + Text(m.IsXcpModule()); }},
    {"GetXcpProductNumber", [](const CModule& m) { return Text(m.GetXcpProductNumber()); }},
    {"IsBoxDevice", [](const CModule& m) { return Text(m.IsBoxDevice()); }},
    {"IsMultiDeviceBox", [](const CModule& m) { return Text(m.IsMultiDeviceBox()); }},
    {"IsDmsModule", [](const CModule& m) { return Text(m.IsDmsModule()); }},
    {"IsXcpDmsModule", [](const CModule& m) { return Text(m.IsXcpDmsModule()); }},
    {"IsXcpFlowModule", [](const CModule& m) { return Text(m.IsXcpFlowModule()); }},
    {"HasMeasurementChannels", [](const CModule& m) { return Text(m.HasMeasurementChannels()); }},
    {"IsScalableChannel", [](const CModule& m) {
         std::string out;
         for (int c = 0; c < kChannels; ++c)
             out += Text(m.IsScalableChannel(c));
         return out; }},
    {"CompareKind", [](const CModule& m) {
         // Builds a second module of the same word with "16" appended, in the family the product
         // number tells: XCP for a number other than 0, CCP otherwise. Its serial number 4712
         // differs from the 4711 of ModuleOf, so the two are distinct modules.
         const auto sixteen = m.GetProductNumber() != 0
                                  ? testutil::MakeXcp(m.GetDesignation() + "16", 4712, m.GetProductNumber())
                                  : testutil::MakeCcp(m.GetDesignation() + "16", 4712);
         // Asks the comparison of the module with itself first, then the one with its "16"
         // relative.
         return Text(m.CompareKind(m)) + " " + Text(m.CompareKind(*sixteen)); }},
    {"GetFirmwareVersion", [](const CModule& m) { return Text(m.GetFirmwareVersion()) + " " + m.GetFirmwareVersionText(); }},
    {"SupportsStatusQuery", [](const CModule& m) { return Text(m.SupportsStatusQuery()); }},
    {"SupportsCanBaudrateChange", [](const CModule& m) { return Text(m.SupportsCanBaudrateChange()); }},
    {"Supports83kBaud", [](const CModule& m) { return Text(m.Supports83kBaud()); }},
    {"IsAveragingCapable", [](const CModule& m) { return Text(m.IsAveragingCapable()); }},
    {"IsDmsOrAnalogProduct", [](const CModule& m) { return Text(m.IsDmsOrAnalogProduct()); }},
    {"IsXcpAnalogProduct", [](const CModule& m) { return Text(m.IsXcpAnalogProduct()) + Text(m.IsXcpAnalogProductAlt()); }},
    {"IsCcpAnalogPlain", [](const CModule& m) { return Text(m.IsCcpAnalogPlain()); }},
    {"HasFirmwareAbove", [](const CModule& m) { return Text(m.HasFirmwareAbove()); }},
    {"HasSensorSupply", [](const CModule& m) { return Text(m.HasSensorSupply()); }},
    {"IsAnalogHpNew", [](const CModule& m) { return Text(m.IsAnalogHpNew()); }},
    {"IsAnalogLv", [](const CModule& m) { return Text(m.IsAnalogLv()); }},
    {"IsAnalogHtNew", [](const CModule& m) { return Text(m.IsAnalogHtNew()); }},
    {"SupportsCurrentAndIcpInputs", [](const CModule& m) { return Text(m.SupportsCurrentAndIcpInputs()); }},
    {"IsNewFirmware8or4", [](const CModule& m) { return Text(m.IsNewFirmware8or4()); }},
    {"IsNewAnalog", [](const CModule& m) { return Text(m.IsNewAnalog()); }},
    {"IsStandardLineProduct", [](const CModule& m) { return Text(m.IsStandardLineProduct()); }},
    {"IsKnownProductOrSl", [](const CModule& m) { return Text(m.IsKnownProductOrSl()); }},
    {"HasNewAnalogOrThermoFirmware", [](const CModule& m) { return Text(m.HasNewAnalogOrThermoFirmware()); }},
    {"IsAnalogProduct", [](const CModule& m) { return Text(m.IsAnalogProduct()); }},
    {"IsAnalogWithScaling", [](const CModule& m) { return Text(m.IsAnalogWithScaling()); }},
    {"HasFactoryOption", [](const CModule& m) { return Text(m.HasFactoryOption(1)) + Text(m.HasFactoryOption(6)); }},
    {"GetCommandSettleTime", [](const CModule& m) { return Text(m.GetCommandSettleTime()); }},
    {"GetResponseTimeout", [](const CModule& m) { return Text(m.GetResponseTimeout()) + " " + Text(m.GetConnectTimeout()); }},
    {"GetChannelTypes", [](const CModule& m) {
         return Text(m.GetDefaultChannelType()) + Text(m.GetFirstChannelType()) + Text(m.GetSecondChannelType()); }},
    {"UsesExtraVersionNumber", [](const CModule& m) { return Text(UsesExtraVersionNumber(m.GetDesignation())); }},
};
// clang-format on

// What the simulated bench attaches to the modules of a set-up file, by
// companion: each asks the module's designation.
struct BenchQuestion {
    // Stands before the count in BenchAnswers, where the second test searches for it as "-- PT100
    // channels 1" and "-- strain gauges 1". Renaming one of these entries means changing that
    // test.
    const char* name;
    // Gives only the number of companions attached. Two kinds that get the same number of
    // different companions under one entry answer alike here.
    std::function<size_t(sim::SimCalibHardware&)> attached;
};

// BenchAnswers runs the entries in this order against one and the same hardware object, after the
// set-up file has been loaded into the bus. The entries that ignore the hardware take their
// modules from the bus alone.
const BenchQuestion kBenchQuestions[] = {
    {"counter supplies", [](sim::SimCalibHardware&) { return sim::AttachCounterSupplies().size(); }},
    {"universal and mixed", [](sim::SimCalibHardware& hw) { return sim::SimUniversalMixedBench(hw).Modules().size(); }},
    {"strain gauges",
     [](sim::SimCalibHardware& hw) {
         // The source and the module under test are locals declared ahead of the call, so they
         // still exist while the attached companions are counted.
         const sim::SimCalibrationSource source;
         auto underTest = std::make_shared<sim::SimModuleUnderTest>(sim::SimBus::Instance().CcpModules());
         return sim::AttachStrainGauges(hw, source, underTest).size();
     }},
    {"analog modules",
     [](sim::SimCalibHardware& hw) {
         auto underTest = std::make_shared<sim::SimModuleUnderTest>(sim::SimBus::Instance().CcpModules());
         return sim::AttachAnalogModules(hw, underTest).size();
     }},
    {"PT100 channels", [](sim::SimCalibHardware& hw) { return sim::AttachPt100Channels(hw).size(); }},
    {"analog sensors", [](sim::SimCalibHardware& hw) { return sim::AttachSensorModules(hw).size(); }},
    {"thermocouple modules", [](sim::SimCalibHardware&) { return sim::SimBus::Instance().ThermoModules().size(); }},
};

// Every module question's answer for the module, a line each.
std::string ModuleAnswers(const CModule& m)
{
    std::string out;
    for (const ModuleQuestion& q : kModuleQuestions) {
        // One line per answer, so that a difference shows as that question's line.
        std::string answer = q.ask(m);
        // Turns the list "1Hz\n10Hz\n" into "1Hz;10Hz;". WithoutAnswer depends on this too: with
        // no newline left inside an answer, "\n-- " can stand only in front of the next question's
        // name.
        std::replace(answer.begin(), answer.end(), '\n', ';');
        out += std::string("-- ") + q.name + "\n" + answer + "\n";
    }
    return out;
}

// The answers without those of one question.
std::string WithoutAnswer(const std::string& answers, const std::string& name)
{
    // The newline belongs to the search text, so that "ModuleRuleBreaches" does not find
    // "ModuleRuleBreaches(rows)". A name that is not there leaves the answers as they are.
    const size_t at = answers.find("-- " + name + "\n");
    if (at == std::string::npos)
        return answers;
    // Finds the newline before the next name and keeps the text from behind it. In "-- A\n1\n--
    // B\n2\n" without A, the start is 0 and the end 6, which leaves "-- B\n2\n". For the last
    // question there is no next name, and everything from its own name on goes.
    const size_t end = answers.find("\n-- ", at + 1);
    return answers.substr(0, at) + (end == std::string::npos ? "" : answers.substr(end + 1));
}

// The designations and module records each pair is asked with.
constexpr const char* kSuffixes[] = {"", "4", "8", "16", "Sensor", "4Sensor", "4HT", "4HP", "8HT", "8p", "4LV"};
// Firmware versions across the lists' thresholds, each with the switch bit
// of the fast analog rates on or off.
constexpr std::pair<uint16_t, bool> kFirmware[] = {{0, false},   {1100, true},  {1300, false},
                                                   {2000, true}, {4810, false}, {6500, true}};
// A second-family product no row lists.
constexpr int32_t kUnlistedProduct = 700001;

// A module of the designation: its channels' values of their own, and the
// switch bit (the fast analog rates) on where `fast`.
std::unique_ptr<CModule> ModuleOf(const std::string& d, uint16_t version, int32_t product, bool fast)
{
    // The serial number is the same for every module made here, so it cannot cause a difference
    // within a pair. The switch bit is set after the filling, so its value is the one asked for.
    auto m = testutil::Filled(d, version, 4711, product);
    m->SetSwitchBit0(fast);
    return m;
}

// Gives each test a folder of its own and an empty bus afterwards. The bus is a single instance
// shared by the whole process, so modules left in it would reach the next test.
class KindRulePairs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // BenchAnswers writes its set-up file into this folder. If it could not be made, the
        // assertion fails in SetUp and GoogleTest does not run the test body.
        dir = StartBusTestWorld("kindrulepairs");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        // BenchAnswers clears the bus itself. This also covers a run that ended before it got
        // there, and it comes before the folder is reset.
        sim::SimBus::Instance().Clear();
        ResetBusTestWorld(dir);
    }

    // What every companion attaches for a set-up file of the module.
    std::string BenchAnswers(const CModule& m)
    {
        // Every module uses the same file name, without its own word, so a path quoted in an error
        // text is the same for both sides of a pair.
        const std::string path = dir + "/pair.vdr";
        {
            // Binary mode keeps the "\r\n" as written on every platform, and truncating removes
            // the module written before. The inner block closes the file, so all of it is on disk
            // before the bus reads it.
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << "[TAV_KONF]\r\n" << testutil::Section(m);
        }
        sim::SimBus& bus = sim::SimBus::Instance();
        std::string error;
        // The error text is appended last, after the load has filled it. A load that fails does
        // not stop the test here but becomes part of the answer, and the other kind has to fail in
        // the same way.
        std::string out = "loaded " + Text(bus.LoadConfigurationFile(path, &error)) + " " + error + "\n";
        // New for each call, so nothing attached for an earlier module is counted again.
        sim::SimCalibHardware hw;
        for (const BenchQuestion& q : kBenchQuestions)
            out += std::string("-- ") + q.name + " " + Text(q.attached(hw)) + "\n";
        // Empties the bus before the next module's set-up file is loaded.
        bus.Clear();
        return out;
    }

    std::string dir;
};

TEST_F(KindRulePairs, EveryRuleAnswersAsForTheKindItNames)
{
    // Counts the module comparisons for the check at the end. Without it, loops that ran over
    // nothing would pass.
    int compared = 0;
    for (const testutil::ResemblingPair& rows : testutil::RowsResemblingAnother()) {
        // Both `mine` and `theirs` are read from here on. A row whose named kind is not found ends
        // the test with its word, before the null pointer is used.
        ASSERT_NE(rows.theirs, nullptr) << rows.mine->word;
        // The first family; for a kind with a second-family object a product
        // no row lists, and each of the row's own against the product of
        // ours it copies.
        std::vector<std::pair<int32_t, int32_t>> products = {{0, 0}};
        // The same number stands on both sides, so only the word can make the answers differ.
        if (rows.theirs->xcpObject != 0)
            products.emplace_back(kUnlistedProduct, kUnlistedProduct);
        // A product without a counterpart of ours is passed over, as there is nothing to compare
        // it with. The others are asked with different numbers on the two sides, which asOurs
        // evens out.
        for (const testutil::ProductPair& p : testutil::ProductsNaming(rows))
            if (p.ours)
                products.emplace_back(p.mine->number, p.ours->number);
        for (const char* suffix : kSuffixes) {
            const std::string mine = rows.mine->word + std::string(suffix);
            const std::string ours = rows.theirs->word + std::string(suffix);
            // Rewrites the newcomer's answers as if the named kind had given them. The whole
            // designation is replaced first, such as "Frobnik4HT", then the bare word "Frobnik"
            // where it stands without the suffix. Any text still different after that is a
            // difference in behaviour.
            const auto asOurs = [&](std::string text, const std::pair<int32_t, int32_t>& product) {
                text = Swapped(Swapped(text, mine, ours), rows.mine->word, rows.theirs->word);
                // With equal numbers, as for {0, 0} and the unlisted product, there is nothing to
                // replace.
                return product.first == product.second
                           ? text
                           : Swapped(text, std::to_string(product.first), std::to_string(product.second));
            };
            for (const auto& product : products)
                for (const auto& [version, fast] : kFirmware) {
                    // Both modules get the same firmware and the same switch bit, so that only the
                    // word and the product number tell them apart.
                    std::string answered =
                        asOurs(ModuleAnswers(*ModuleOf(mine, version, product.first, fast)), product);
                    std::string expected = ModuleAnswers(*ModuleOf(ours, version, product.second, fast));
                    // The type names the set-up file names a product of
                    // ours by where its number names none: ours alone.
                    if (product.second != 0 && !DesignationFromTypeName(ours).empty()) {
                        // The answer has to go from both texts, or its absence on one side would
                        // itself show as a difference.
                        answered = WithoutAnswer(answered, "GetFullDesignation");
                        expected = WithoutAnswer(expected, "GetFullDesignation");
                    }
                    ++compared;
                    // Compares inside EXPECT_TRUE so that a failure prints just the differing
                    // lines and not both complete texts. As it is no ASSERT, the remaining pairs
                    // are still run.
                    EXPECT_TRUE(answered == expected) << mine << " against " << ours << ", product " << product.first
                                                      << ", firmware " << version << (fast ? ", fast" : "") << ":\n"
                                                      << testutil::Differences(answered, expected);
                }
            // The suffixes are compared as string_view, because != between two `const char*`
            // compares addresses and not characters. Three of the eleven suffixes go on to the
            // bench, which writes and loads a file for each module.
            if (std::string_view(suffix) != "" && std::string_view(suffix) != "8" &&
                std::string_view(suffix) != "Sensor")
                continue; // the companions ask the kind alone
            // The bench is asked once per suffix, with firmware 1300 and no product number. The
            // pair of zeros tells asOurs to replace words only.
            const std::pair<int32_t, int32_t> firstFamily = {0, 0};
            const std::string answered = asOurs(BenchAnswers(*ModuleOf(mine, 1300, 0, false)), firstFamily);
            const std::string expected = BenchAnswers(*ModuleOf(ours, 1300, 0, false));
            EXPECT_TRUE(answered == expected) << mine << " against " << ours << " on the bench:\n"
                                              << testutil::Differences(answered, expected);
        }
    }
    // A pair yields at least 66 comparisons: one product, eleven suffixes and six firmware
    // versions. The floor asked for is eleven for each row of kAll.
    EXPECT_GE(compared, static_cast<int>(std::size(extrakinds::kAll) * std::size(kSuffixes)));
}

// The pairs reach every rule: the universal-like row's plan keeps one row on,
// the PT100-like and strain-gauge-like rows get their bench companions, the
// analog-like row's millivolt line its firmware's rates.
TEST_F(KindRulePairs, TheRulesTheyAskDecideForTheNewcomers)
{
    EXPECT_TRUE(MeasuresWithOneRow(*ModuleOf("Vielmesser", 1300, 0, false)));
    // One breach shows that the "ModuleRuleBreaches" question has a text to compare for this kind,
    // and not two empty strings.
    EXPECT_EQ(ModuleRuleBreaches(*ModuleOf("Vielmesser", 1300, 0, false)).size(), 1u);
    // With the switch bit off in both cases, firmware 1300 lists 2kHz on top and 1100 does not.
    // The versions of kFirmware therefore lie on both sides of this threshold.
    EXPECT_EQ(AnalogRateList(*ModuleOf("Frobnik4HT", 1300, 0, false)), std::string(kRatesUpTo1kHz) + "2kHz\n");
    EXPECT_EQ(AnalogRateList(*ModuleOf("Frobnik4HT", 1100, 0, false)), kRatesUpTo1kHz);
    const std::string ohm = BenchAnswers(*ModuleOf("Ohmwerk", 1300, 0, false));
    // The newline behind the 1 makes the count exact, since 10 or more companions would otherwise
    // match as well.
    EXPECT_NE(ohm.find("-- PT100 channels 1\n"), std::string::npos) << ohm;
    const std::string gauge = BenchAnswers(*ModuleOf("Dehnwerk8", 1300, 0, false));
    // The designation carries the suffix "8", one of the three the pair test takes to the bench.
    EXPECT_NE(gauge.find("-- strain gauges 1\n"), std::string::npos) << gauge;
}

} // namespace kindrulepairs
