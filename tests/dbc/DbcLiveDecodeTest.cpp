// The DBC file a peer tool decodes the logged frames with says what the
// program's own live display says: every channel of every kind of the demo
// set-ups, as its simulated module sends it, decoded once by the live display
// and once from the written DBC text (raw field, sign, factor, offset, read
// here without the export's code), agrees within one step of the signal; and
// every signal's limits are values its raw field can carry. A peer reads a
// frame only when its length is the one its message declares. The table runs
// the demos and every counter mode of both counter kinds, every universal
// range code in every row and every channel type of the other kinds, every
// kind of the demos once more in the byte order that sends the most
// significant byte first, the digital module in both byte orders and every
// choice of the second-family analog module's counter rows (a choice the
// dialog refuses may come from an older file: the rows it leaves without
// their bits get no signal, and the save names them). No two signals of a
// message share a bit.
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DbcTestSupport.h"
#include "SimBus.h"
#include "SimModuleLive.h"
#include "bus/LiveValues.h"
#include "bus/backends/BusFixture.h"
#include "common/TestPaths.h"
#include "dbc/DbcExport.h"
#include "dbc/DbcFileFrame.h"
#include "model/Configuration.h"
#include "model/CounterRowLayout.h"
#include "model/Module.h"
#include "model/ModuleChannelTable.h"
#include "model/VoskModule.h"
#include "model/VoskModuleList.h"

namespace {

// One " SG_" line as a peer reads it.
struct Signal {
    std::string name;
    uint32_t start = 0;
    uint32_t length = 0;
    bool intel = true;
    bool isSigned = false;
    bool isFloat = false;
    double factor = 1.0;
    double offset = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
};

struct Database {
    std::map<uint32_t, std::vector<Signal>> messages; // by the identifier the file writes
    std::map<uint32_t, uint32_t> lengths;             // each message's data length
};

// The lines of the DBC text, read by the format's tokens.
Database ParseDbc(const std::string& text)
{
    Database db;
    std::istringstream in(text);
    std::string line;
    uint32_t current = 0;
    std::map<std::pair<uint32_t, std::string>, bool> floats;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("BO_ ", 0) == 0) {
            current = static_cast<uint32_t>(std::stoul(line.substr(4)));
            db.messages[current];
            const size_t colon = line.find(": ");
            db.lengths[current] =
                colon == std::string::npos ? 0u : static_cast<uint32_t>(std::stoul(line.substr(colon + 2)));
        } else if (line.rfind(" SG_ ", 0) == 0) {
            Signal s;
            std::istringstream l(line.substr(5));
            std::string colon, layout, scaling, limits;
            l >> s.name >> colon >> layout >> scaling >> limits;
            // start|length@order sign
            const size_t bar = layout.find('|'), at = layout.find('@');
            s.start = static_cast<uint32_t>(std::stoul(layout.substr(0, bar)));
            s.length = static_cast<uint32_t>(std::stoul(layout.substr(bar + 1, at - bar - 1)));
            s.intel = layout[at + 1] == '1';
            s.isSigned = layout[at + 2] == '-';
            const size_t comma = scaling.find(',');
            s.factor = std::stod(scaling.substr(1, comma - 1));
            s.offset = std::stod(scaling.substr(comma + 1, scaling.size() - comma - 2));
            const size_t sep = limits.find('|');
            s.minimum = std::stod(limits.substr(1, sep - 1));
            s.maximum = std::stod(limits.substr(sep + 1, limits.size() - sep - 2));
            db.messages[current].push_back(s);
        } else if (line.rfind("SIG_VALTYPE_ ", 0) == 0) {
            std::istringstream l(line.substr(13));
            uint32_t id = 0;
            std::string name;
            l >> id >> name;
            floats[{id, name}] = true;
        }
    }
    for (auto& [id, lines] : db.messages)
        for (Signal& s : lines)
            s.isFloat = floats.count({id, s.name}) != 0;
    return db;
}

// Whether every bit of the signal lies in the first `bytes` bytes.
bool Fits(const Signal& s, uint32_t bytes)
{
    uint32_t bit = s.start;
    for (uint32_t i = 0; i < s.length; ++i) {
        if (bit >= 8 * bytes)
            return false;
        bit = s.intel ? bit + 1 : (bit % 8 == 0 ? bit + 15 : bit - 1);
    }
    return true;
}

// The frame bits the signal covers, as start|length@order place them.
std::set<uint32_t> BitsOf(const Signal& s)
{
    std::set<uint32_t> bits;
    uint32_t bit = s.start;
    for (uint32_t i = 0; i < s.length; ++i) {
        bits.insert(bit);
        bit = s.intel ? bit + 1 : (bit % 8 == 0 ? bit + 15 : bit - 1);
    }
    return bits;
}

// The signal's raw field of a frame (the caller checked that it fits): Intel
// from its lowest bit up, Motorola from its highest bit down; sign-extended
// when signed.
double RawOf(const Signal& s, const uint8_t* data)
{
    uint64_t raw = 0;
    if (s.intel) {
        for (uint32_t i = 0; i < s.length; ++i) {
            const uint32_t bit = s.start + i;
            raw |= static_cast<uint64_t>((data[bit / 8] >> (bit % 8)) & 1u) << i;
        }
    } else {
        uint32_t bit = s.start;
        for (uint32_t i = 0; i < s.length; ++i) {
            raw = (raw << 1) | ((data[bit / 8] >> (bit % 8)) & 1u);
            bit = bit % 8 == 0 ? bit + 15 : bit - 1;
        }
    }
    if (s.isFloat) {
        float f = 0.0f;
        const uint32_t word = static_cast<uint32_t>(raw);
        std::memcpy(&f, &word, sizeof f);
        return f;
    }
    if (s.isSigned && s.length < 64 && (raw >> (s.length - 1)) & 1u)
        return static_cast<double>(static_cast<int64_t>(raw | (~uint64_t{0} << s.length)));
    return static_cast<double>(raw);
}

// The physical values the raw field can carry (lowest, highest).
std::pair<double, double> CarriedRange(const Signal& s)
{
    double lo = 0.0, hi = 0.0;
    if (s.isFloat) {
        lo = -3.4e38;
        hi = 3.4e38;
    } else if (s.isSigned) {
        lo = -std::ldexp(1.0, static_cast<int>(s.length) - 1);
        hi = std::ldexp(1.0, static_cast<int>(s.length) - 1) - 1.0;
    } else {
        hi = std::ldexp(1.0, static_cast<int>(s.length)) - 1.0;
    }
    const double a = lo * s.factor + s.offset, b = hi * s.factor + s.offset;
    return {std::min(a, b), std::max(a, b)};
}

// The name the default format gives a channel's signal.
std::string SignalName(const CModule& m, const std::string& channel)
{
    const std::string prefix = m.UsesXcp() ? m.GetFullDesignation() + "_" + m.GetSerialNumberText()
                                           : m.GetDesignation().substr(0, 1) + m.GetSerialNumberText();
    return prefix + "_" + channel;
}

// The channel's first signal in its message: its own name, or the counter's
// frequency or pulse width.
const Signal* FindSignal(const Database& db, uint32_t id, const std::string& name)
{
    const auto it = db.messages.find(id);
    if (it == db.messages.end())
        return nullptr;
    for (const Signal& s : it->second)
        if (s.name == name || s.name == name + "_Freq" || s.name == name + "_PWM")
            return &s;
    return nullptr;
}

struct Variant {
    std::string label;
    std::string file;
    std::function<void(CConfiguration&)> adjust; // what the case changes in the file; may be empty
    std::string only;                            // the one designation compared; empty: every module
    // Equal up to the six digits the file writes its numbers with, not
    // merely within one step of the signal.
    bool exact = false;
    // A choice of counter rows: 1 the dialog refuses it (nothing is
    // compared), 0 it takes it; -1 no such choice.
    int refused = -1;
};

void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.label;
}

// Every module of the designation.
void ForModules(CConfiguration& cfg, const std::string& designation, const std::function<void(CModule&)>& change)
{
    for (int i = 0; i < cfg.GetModuleCount(); ++i)
        if (cfg.GetModule(i)->GetDesignation() == designation)
            change(*cfg.GetModule(i));
}

// The universal module measures one row at a time.
std::function<void(CConfiguration&)> UniversalRow(int row, int rangeCode = -1)
{
    return [row, rangeCode](CConfiguration& cfg) {
        ForModules(cfg, "Universal7", [&](CModule& m) {
            for (int n = 0; n < 6; ++n)
                m.ChannelTable().Channel(n).SetFlags(n == row ? 1 : 0);
            if (rangeCode >= 0)
                m.ChannelTable().Channel(row).SetRangeCode(static_cast<uint8_t>(rangeCode));
        });
    };
}

// Counter channels of a module: `mode(n)` gives the mode of channel n (bits 1-2 of the flags).
std::function<void(CConfiguration&)> CounterModes(const std::string& designation, int first, int last,
                                                  std::function<int(int)> mode, uint8_t byteOrder = 1)
{
    return [=](CConfiguration& cfg) {
        ForModules(cfg, designation, [&](CModule& m) {
            m.Header().SetByteOrder(byteOrder);
            for (int n = first; n <= last; ++n) {
                CModuleChannel& ch = m.ChannelTable().Channel(n);
                ch.SetFlags(static_cast<uint8_t>(1 | (mode(n) << 1)));
                // Every time base, and a scaling that is not the neutral one.
                ch.SetInputMode(static_cast<uint8_t>(n % 8));
                ch.SetScale(n % 2 ? 0.5 : 2.0);
                ch.SetOffset(n % 3 == 0 ? 0.0 : -1.5);
            }
        });
    };
}

// A counter module's channel that the up/down count of the even channel
// before occupies: the module sends no value of its own for it.
bool OccupiedByUpDown(const CModule& m, uint16_t kind, int n)
{
    if (kind != kLiveCounter || n % 2 == 0)
        return false;
    return ((m.ChannelTable().Channel(n - 1).GetFlags() >> 1) & 3) == 1;
}

class DbcLiveDecode : public BusFixture, public ::testing::WithParamInterface<Variant> {
protected:
    void TearDown() override
    {
        sim::SimBus::Instance().Clear();
        BusFixture::TearDown();
    }
};

TEST_P(DbcLiveDecode, EveryChannelDecodesAsTheLiveDisplayWithinOneStep)
{
    const Variant& v = GetParam();
    CConfiguration cfg(TestData() + "/" + v.file);
    ASSERT_GT(cfg.GetModuleCount(), 0);
    if (v.adjust)
        v.adjust(cfg);
    // A choice the dialog refuses may still come from an older file: the rows
    // a later row of their frame overwrites (the module fills its frame row by
    // row), or that run past its 8 bytes, get no signal; the rest decode as shown.
    std::set<std::pair<int32_t, int>> leftOut;     // serial, channel
    std::set<std::pair<int32_t, int>> overwritten; // those of them a later row overwrites
    if (v.refused >= 0) {
        std::string why;
        ForModules(cfg, v.only, [&](CModule& m) {
            why += CounterRowLayoutRefusal(RowFieldsOf(m));
            const std::vector<RowField> rows = RowFieldsOf(m);
            for (size_t a = 0; a < rows.size(); ++a) {
                const bool beyond = rows[a].start + rows[a].bits > 64;
                bool over = false;
                for (size_t b = a + 1; b < rows.size(); ++b)
                    over = over || (rows[b].canId == rows[a].canId && rows[b].start + rows[b].bits <= 64 &&
                                    rows[a].start < rows[b].start + rows[b].bits &&
                                    rows[b].start < rows[a].start + rows[a].bits);
                if (beyond || over)
                    leftOut.insert({m.GetSerialNumber(), rows[a].row});
                if (over && !beyond)
                    overwritten.insert({m.GetSerialNumber(), rows[a].row});
            }
        });
        ASSERT_EQ(!why.empty(), v.refused == 1) << v.label << ": " << why;
    }
    const std::string setup = m_dir + "/anlage.vdr";
    ASSERT_TRUE(cfg.SaveAs(setup));
    std::string error;
    ASSERT_TRUE(sim::SimBus::Instance().LoadConfigurationFile(setup, &error)) << error;
    const std::string dbcPath = m_dir + "/anlage.dbc";
    // The prescalers of the second-family analog modules, as the program passes them.
    dbc::DbcExportOptions options;
    options.preDividers = [](const CConfiguration& c, int index) {
        std::vector<uint8_t> dividers;
        if (const std::vector<DUDChannelParams>* params = c.GetAnalogChannelParams(index))
            for (const DUDChannelParams& p : *params)
                dividers.push_back(p.GetPredivider());
        return dividers;
    };
    ASSERT_EQ(dbc::ExportDbcFile(cfg, dbcPath, options).status, dbc::DbcExportStatus::Written);
    const Database db = ParseDbc(dbctest::ReadFile(dbcPath));

    int compared = 0;
    std::set<uint32_t> measured; // messages of the channels compared
    for (int i = 0; i < cfg.GetModuleCount(); ++i) {
        CModule& m = *cfg.GetModule(i);
        const uint16_t kind = LiveDecodeKindFor(m.GetDesignation());
        // The gateway forwards frames: no live value, no signal of its own.
        if (kind == kLiveNone || kind == kLiveRawWord2 || (!v.only.empty() && m.GetDesignation() != v.only))
            continue;
        sim::SimModuleLive* live = sim::SimBus::Instance().LiveFramesOf(m.GetSerialNumber());
        ASSERT_NE(live, nullptr) << m.GetDesignation();
        // The records the receive thread reads the prescalers from.
        std::vector<AnalogChannelParamsRecord> analog;
        if (const std::vector<DUDChannelParams>* params = cfg.GetAnalogChannelParams(i))
            for (const DUDChannelParams& p : *params) {
                AnalogChannelParamsRecord r;
                std::memcpy(r.bytes, p.bytes, sizeof r.bytes);
                analog.push_back(r);
            }
        LiveModulePlan plan;
        plan.Capture(m, i, analog, false);
        const int count = std::min(m.GetChannelCount(), kind == kLiveDigital ? 16 : CModuleChannelTable::kChannels);
        for (int n = 0; n < count; ++n) {
            const CModuleChannel& ch = m.ChannelTable().Channel(n);
            if (!(ch.GetFlags() & CModuleChannel::kFlagOn))
                continue;
            const std::string label = m.GetDesignation() + " channel " + std::to_string(n + 1);
            const Signal* s = FindSignal(db, LiveRecordId(ch.GetCanId()), SignalName(m, ch.GetName()));
            if (OccupiedByUpDown(m, kind, n) || leftOut.count({m.GetSerialNumber(), n}) != 0) {
                EXPECT_EQ(s, nullptr) << label;
                continue;
            }
            ASSERT_NE(s, nullptr) << label;
            const uint32_t declared = db.lengths.at(LiveRecordId(ch.GetCanId()));
            ASSERT_TRUE(Fits(*s, declared)) << label << ": " << s->start << "|" << s->length << " in " << declared;
            int seen = 0;
            for (int round = 0; round < 12; ++round, clock.Advance(700)) {
                live->Pump(clock.NowMs());
                const sim::SimModuleLive::Sent sent = live->LastSent(n);
                if (!sent.valid)
                    continue;
                // A strict peer drops a frame whose length is not the declared one.
                ASSERT_EQ(sent.dlc, declared) << label;
                CCanFrame frame;
                frame.tag = 1;
                frame.id = sent.id;
                frame.length = sent.dlc;
                std::memcpy(frame.data, sent.data, sent.dlc);
                double shown = 0.0, electrical = 0.0;
                int32_t raw = 0;
                ASSERT_EQ(DecodeChannelValue(kind, frame, shown, electrical, raw, plan, n), 1) << label;
                const double scaled = RawOf(*s, frame.data) * s->factor;
                const double peer = scaled + s->offset;
                // A one-bit signal's step is its whole range: it must match exactly.
                const double step = s->length == 1 ? 0.0 : std::fabs(s->factor);
                // A counter row's factor is the display's own: exact as well.
                const bool exact = v.exact || (v.refused >= 0 && m.ChannelTable().GetChannelType(n) == 3);
                const double slack = exact ? 6e-6 * (std::fabs(scaled) + std::fabs(s->offset)) + 1e-9
                                           : step + 1e-6 * std::max(1.0, std::fabs(shown));
                EXPECT_NEAR(peer, shown, slack) << label << " (" << v.label << ")";
                ++seen;
            }
            EXPECT_GE(seen, 3) << label;
            measured.insert(LiveRecordId(ch.GetCanId()));
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
    // Rows left out for a later row are named once, in the save's warning.
    int named = 0;
    for (const std::string& text : BoxTexts())
        if (text.find("\xFC"
                      "berschrieben von Kanal") != std::string::npos) {
            ++named;
            for (const auto& [serial, n] : overwritten)
                EXPECT_NE(text.find("Kanal " + std::to_string(n + 1) + " \""), std::string::npos) << text;
        }
    EXPECT_EQ(named, overwritten.empty() ? 0 : 1) << v.label;

    // Limits outside what the field carries (beyond one step) tell a peer a
    // range the module can never send: every signal of those messages.
    for (const uint32_t id : measured) {
        std::set<uint32_t> taken;
        for (const Signal& s : db.messages.at(id))
            for (const uint32_t bit : BitsOf(s))
                EXPECT_TRUE(taken.insert(bit).second) << s.name << " shares bit " << bit << " (" << v.label << ")";
    }
    for (const uint32_t id : measured)
        for (const Signal& s : db.messages.at(id)) {
            EXPECT_TRUE(Fits(s, db.lengths.at(id))) << s.name << " (" << v.label << ")";
            const auto [lo, hi] = CarriedRange(s);
            const double step = s.isFloat ? 0.0 : std::fabs(s.factor);
            // The file writes factor and limits with six significant digits:
            // the field's end may lie that far off the nominal limit.
            const double slack = step + 1e-5 * std::max({1.0, std::fabs(lo), std::fabs(hi)});
            EXPECT_LE(s.minimum, s.maximum) << s.name;
            EXPECT_GE(s.minimum, lo - slack) << s.name << " (" << v.label << ")";
            EXPECT_LE(s.maximum, hi + slack) << s.name << " (" << v.label << ")";
        }
}

// The demo's universal temperature rows, one at a time, show the range
// their grid row names: -50..450 and -50..1200 degrees.
TEST_F(DbcLiveDecode, UniversalTemperatureRowsOfTheDemoSpanTheirRanges)
{
    struct Row {
        int channel;
        const char* name;
        double minimum, maximum;
    };
    for (const Row& r : {Row{2, "U44_PT100", -50, 450}, Row{3, "U44_Thermo", -50, 1200}}) {
        CConfiguration cfg(TestData() + "/moduledlgs/demo.vdr");
        for (int i = 0; i < cfg.GetModuleCount(); ++i) {
            CModule& m = *cfg.GetModule(i);
            if (m.GetDesignation() == "Universal7")
                for (int n = 0; n < 6; ++n)
                    m.ChannelTable().Channel(n).SetFlags(n == r.channel ? 1 : 0);
        }
        const std::string path = m_dir + "/anlage.dbc";
        ASSERT_EQ(dbc::ExportDbcFile(cfg, path).status, dbc::DbcExportStatus::Written);
        const Database db = ParseDbc(dbctest::ReadFile(path));
        const Signal* s = nullptr;
        for (const auto& [id, lines] : db.messages)
            for (const Signal& line : lines)
                if (line.name == r.name)
                    s = &line;
        ASSERT_NE(s, nullptr) << r.name;
        EXPECT_DOUBLE_EQ(s->minimum, r.minimum) << r.name;
        EXPECT_DOUBLE_EQ(s->maximum, r.maximum) << r.name;
        EXPECT_FALSE(s->isSigned) << r.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Demos, DbcLiveDecode,
                         ::testing::Values(Variant{"SmallDemo", "demo.vdr", {}, {}},
                                           Variant{"UniversalVoltage", "moduledlgs/demo.vdr", UniversalRow(0), {}},
                                           Variant{"UniversalCurrent", "moduledlgs/demo.vdr", UniversalRow(1), {}},
                                           Variant{"UniversalPt100", "moduledlgs/demo.vdr", UniversalRow(2), {}},
                                           Variant{"UniversalThermocouple", "moduledlgs/demo.vdr", UniversalRow(3), {}},
                                           Variant{"UniversalBridge", "moduledlgs/demo.vdr", UniversalRow(4), {}},
                                           Variant{"UniversalFrequency", "moduledlgs/demo.vdr", UniversalRow(5), {}}),
                         [](const auto& info) { return info.param.label; });

// Both counter kinds in every mode: the counter module's own messages (its
// up/down count on even channels, the odd one after it occupied), also with
// the byte order that sends the most significant byte first, and the mixed
// module's counters packed two to a message.
std::vector<Variant> CounterCases()
{
    std::vector<Variant> cases;
    const char* const names[4] = {"Frequency", "UpDown", "Pwm", "Mode3"};
    for (int mode = 0; mode < 4; ++mode) {
        const auto counterMode = [mode](int n) { return mode == 1 && n % 2 ? 0 : mode; };
        for (const uint8_t order : {uint8_t{1}, uint8_t{2}})
            cases.push_back({std::string("Wembrok") + names[mode] + (order == 1 ? "" : "Motorola"),
                             "moduledlgs/demo.vdr", CounterModes("Wembrok8", 0, 7, counterMode, order), "Wembrok8"});
        cases.push_back({std::string("Mixed") + names[mode], "moduledlgs/demo.vdr",
                         CounterModes("MixQuv4Wmb4", 4, 7, [mode](int) { return mode; }), "MixQuv4Wmb4"});
    }
    // Modes side by side: up/down on 0 (1 occupied), then frequency, pulse width and mode 3.
    cases.push_back({"WembrokMixedModes", "moduledlgs/demo.vdr",
                     CounterModes("Wembrok8", 0, 7,
                                  [](int n) {
                                      static const int kModes[8] = {1, 0, 0, 2, 2, 3, 3, 0};
                                      return kModes[n];
                                  }),
                     "Wembrok8"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Counters, DbcLiveDecode, ::testing::ValuesIn(CounterCases()),
                         [](const auto& info) { return info.param.label; });

// Every range code the universal grid offers or a file may hold (the codes
// the grid's texts stand for, and 0 of a channel never set), in every row.
std::vector<Variant> UniversalCases()
{
    std::vector<int> codes = {0, 1, 2, 3, 10, 11, 12, 17, 18, 19, 20, 30, 31};
    for (int code = 33; code <= 48; ++code)
        codes.push_back(code);
    std::vector<Variant> cases;
    for (int row = 0; row < 6; ++row)
        for (const int code : codes)
            cases.push_back({"Row" + std::to_string(row) + "Code" + std::to_string(code), "moduledlgs/demo.vdr",
                             UniversalRow(row, code), "Universal7"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(UniversalRanges, DbcLiveDecode, ::testing::ValuesIn(UniversalCases()),
                         [](const auto& info) { return info.param.label; });

// The kinds the live display shows by a fixed rule (PT100 and thermocouple
// degrees, the flow sensor's share of its full scale, the flow module's float
// times its scale), with offsets and scales a file may hold other than the
// defaults, the thermocouple also in each of its ranges and types: the DBC
// declares what the display shows, whatever the record's offset says.
std::function<void(CConfiguration&)> Scaled(const std::string& designation, double offset, double scale,
                                            int inputMode = -1, int range = -1, const char* unit = nullptr)
{
    return [=](CConfiguration& cfg) {
        ForModules(cfg, designation, [&](CModule& m) {
            for (int n = 0; n < CModuleChannelTable::kChannels; ++n) {
                CModuleChannel& ch = m.ChannelTable().Channel(n);
                ch.SetOffset(offset);
                ch.SetScale(scale);
                if (inputMode >= 0)
                    ch.SetInputMode(static_cast<uint8_t>(inputMode));
                if (range >= 0)
                    ch.SetRangeCode(static_cast<uint8_t>(range));
                if (unit != nullptr)
                    ch.SetUnit(unit);
            }
        });
    };
}

std::vector<Variant> FixedRuleCases()
{
    const std::string demo = "moduledlgs/demo.vdr";
    std::vector<Variant> cases = {
        {"Pt100PlanValues", demo, Scaled("PT100_8", 0, 1), "PT100_8", true},
        {"Pt100Shifted", demo, Scaled("PT100_8", 12.5, 0.5), "PT100_8", true},
        {"Pt100NegativeScale", demo, Scaled("PT100_8", -50, -2), "PT100_8", true},
        {"Pt100ScaleZero", demo, Scaled("PT100_8", 100, 0), "PT100_8", true},
        {"ThermoPlanValues", demo, Scaled("Dobrix8", 0, 1), "Dobrix8", true},
        {"ThermoShifted", demo, Scaled("Dobrix8", 20, 3), "Dobrix8", true},
        {"FlowSensorPerSecond", demo, Scaled("SensorKQ", 7, 2000, -1, -1, "l/s"), "SensorKQ", true},
        {"FlowSensorPerHour", demo, Scaled("SensorKQ", 0, 90, -1, -1, "l/h"), "SensorKQ", true},
        {"FlowSensorNegative", demo, Scaled("SensorKQ", -3, -600, -1, -1, "l/min"), "SensorKQ", true},
        {"FlowModuleShifted", demo, Scaled("FlowRate", 5, 2), "FlowRate", true},
        {"FlowModuleNegative", demo, Scaled("FlowRate", -3, -0.5), "FlowRate", true},
    };
    // Every thermocouple type, and the ranges that decide where the type does not.
    for (const int type : {0, 1, 2, 3, 4})
        for (const int range : {1, 2, 17, 18, 19, 20, 0})
            cases.push_back({"ThermoType" + std::to_string(type) + "Range" + std::to_string(range), demo,
                             Scaled("Dobrix8", 0, 1, type, range), "Dobrix8", true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FixedRules, DbcLiveDecode, ::testing::ValuesIn(FixedRuleCases()),
                         [](const auto& info) { return info.param.label; });

// The channel types of the analog module (its counter inputs in each layout),
// the first family's flow module and the second family's clock.
INSTANTIATE_TEST_SUITE_P(Kinds, DbcLiveDecode,
                         ::testing::Values(Variant{"AnalogFlowClock", "dbc_live/kinds.vdr", {}, {}}),
                         [](const auto& info) { return info.param.label; });

// Every kind of the demos and of the kinds file once more with the byte order
// that sends the most significant byte first, every module of the file at
// once: the flow module's float and the clock's 64-bit count as well.
std::vector<Variant> ByteOrderCases()
{
    const auto motorola = [](std::function<void(CConfiguration&)> then) {
        return [then](CConfiguration& cfg) {
            if (then)
                then(cfg);
            for (int i = 0; i < cfg.GetModuleCount(); ++i)
                cfg.GetModule(i)->Header().SetByteOrder(2);
        };
    };
    std::vector<Variant> cases = {
        {"SmallDemoMotorola", "demo.vdr", motorola({}), {}},
        {"AnalogFlowClockMotorola", "dbc_live/kinds.vdr", motorola({}), {}},
        {"FlowModuleShiftedMotorola", "moduledlgs/demo.vdr", motorola(Scaled("FlowRate", 5, 2)), "FlowRate", true},
    };
    // The universal module measures one row at a time; the rest of the demo with each.
    for (int row = 0; row < 6; ++row)
        cases.push_back({"ModuleDemoRow" + std::to_string(row) + "Motorola",
                         "moduledlgs/demo.vdr",
                         motorola(UniversalRow(row)),
                         {}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, DbcLiveDecode, ::testing::ValuesIn(ByteOrderCases()),
                         [](const auto& info) { return info.param.label; });

// The digital module's inputs in both byte orders, from each word the first
// input's bit offset may name.
std::vector<Variant> DigitalCases()
{
    std::vector<Variant> cases;
    for (const uint8_t order : {uint8_t{1}, uint8_t{2}})
        for (const uint16_t first : {uint16_t{0}, uint16_t{16}, uint16_t{48}})
            cases.push_back({std::string(order == 1 ? "Intel" : "Motorola") + "FromBit" + std::to_string(first),
                             "moduledlgs/demo.vdr",
                             [order, first](CConfiguration& cfg) {
                                 ForModules(cfg, "Nastiku16", [&](CModule& m) {
                                     m.Header().SetByteOrder(order);
                                     for (int n = 0; n < 16; ++n)
                                         m.ChannelTable().Channel(n).SetBitOffset(static_cast<uint16_t>(first + n));
                                 });
                             },
                             "Nastiku16", true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Digital, DbcLiveDecode, ::testing::ValuesIn(DigitalCases()),
                         [](const auto& info) { return info.param.label; });

// The second-family analog module's counter rows ("QuvenaBox 8" of the small
// demo, its analog rows at identifiers 515 and 516, bit offsets 0/16/32/48):
// every counter type in each layout, both byte orders, with prescalers,
// scales and offsets other than the neutral ones. Which row is a counter and
// where it lies, by layout:
struct CounterLayoutCase {
    const char* label;
    // Row n: 'c' counter, 'a' analog, '-' off; and its identifier and bit offset.
    std::function<char(int)> role;
    std::function<int(int)> identifier;
    std::function<int(int)> bitOffset;
};

std::vector<Variant> BoxCounterCases()
{
    struct Type {
        const char* label;
        uint8_t code; // TCK_TYPE as the grid stores it
        bool pairs;   // an up/down counter takes the row after it
    };
    static const Type kTypes[] = {
        {"Frequency", 0, false}, {"Count", 1, false}, {"UpDown", 6, true}, {"UpDOWN", 2, true}, {"Pwm", 3, false}};
    const auto demoId = [](int n) { return 515 + n / 4; };
    const auto demoBit = [](int n) { return (n % 4) * 16; };
    const CounterLayoutCase layouts[] = {
        {"EveryRowAsShown", [](int) { return 'c'; }, demoId, demoBit},
        // As the identifier numbering lays them out: 32 bits a counter row.
        {"EveryRowNumbered", [](int) { return 'c'; }, [](int n) { return 515 + n / 2; },
         [](int n) { return (n % 2) * 32; }},
        {"EvenRowsCounting", [](int n) { return n % 2 ? '-' : 'c'; }, demoId, demoBit},
        {"AnalogBetween", [](int n) { return n % 2 ? 'a' : 'c'; }, demoId, demoBit},
        {"LastSlot", [](int n) { return n % 4 == 3 ? 'c' : 'a'; }, demoId, demoBit},
    };
    // Which choices leave a row without its bits, by layout and type.
    const auto refused = [](const std::string& layout, const Type& t) {
        const bool wide = t.code != 3; // 24 or 32 bits
        if (layout == "EveryRowAsShown")
            return wide && !t.pairs;
        if (layout == "AnalogBetween")
            return wide && !t.pairs; // the greyed row after an up/down counter sends nothing
        if (layout == "LastSlot")
            return wide;
        return false;
    };
    std::vector<Variant> cases;
    for (const CounterLayoutCase& layout : layouts)
        for (const Type& type : kTypes)
            for (const uint8_t order : {uint8_t{1}, uint8_t{2}}) {
                const auto adjust = [layout, type, order](CConfiguration& cfg) {
                    for (int i = 0; i < cfg.GetModuleCount(); ++i) {
                        CModule& m = *cfg.GetModule(i);
                        if (m.GetDesignation() != "QuvenaBox_8")
                            continue;
                        m.Header().SetByteOrder(order);
                        auto* vosk = dynamic_cast<CVoskAnalogModule*>(cfg.GetVoskModuleList()->GetAt(i));
                        CModuleChannelTable& table = m.ChannelTable();
                        for (int n = 0; n < 8; ++n) {
                            CModuleChannel& ch = table.Channel(n);
                            char role = layout.role(n);
                            // The dialog greys the row after an up/down counter.
                            if (type.pairs && n % 2 == 1 && layout.role(n - 1) == 'c')
                                role = '-';
                            ch.SetCanId(layout.identifier(n));
                            ch.SetBitOffset(static_cast<uint16_t>(layout.bitOffset(n)));
                            ch.SetFlags(role == '-' ? 0 : 1);
                            table.SetChannelType(n, role == 'c' ? 3 : 2);
                            if (role != 'c')
                                continue;
                            // Every other row counts on the rising edge.
                            ch.SetInputMode(static_cast<uint8_t>(type.code | (n % 2 ? 8 : 0)));
                            ch.SetScale(n % 2 ? 0.5 : 2.0);
                            ch.SetOffset(n % 3 == 0 ? 0.0 : -1.5);
                            if (vosk != nullptr && static_cast<size_t>(n) < vosk->ChannelParams().size())
                                vosk->ChannelParams()[static_cast<size_t>(n)].SetPredivider(
                                    static_cast<uint8_t>(1 + n % 3));
                        }
                    }
                };
                Variant v{std::string(layout.label) + type.label + (order == 1 ? "" : "Motorola"), "demo.vdr", adjust,
                          "QuvenaBox_8"};
                v.refused = refused(layout.label, type) ? 1 : 0;
                cases.push_back(v);
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BoxCounters, DbcLiveDecode, ::testing::ValuesIn(BoxCounterCases()),
                         [](const auto& info) { return info.param.label; });

} // namespace
