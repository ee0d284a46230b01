// Message and signal names of the written DBC file are what every peer's
// reader takes: C identifiers, each message name once in the file, each
// signal name once in its message, whatever the user called modules and
// channels (blanks, umlauts, leading digits, names alike, empty names), in
// every naming format; the program's own reader reads the same messages and
// names back; names that already were valid and unique stay as they were.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DbcGrammar.h"
#include "DbcTestSupport.h"
#include "dbc/DbcDatabase.h"
#include "dbc/DbcFileFrame.h"
#include "dbc/DbcNames.h"

namespace {

using dbc::DbcModuleView;

// A module with its user name and the names of its active channels (two
// messages: the first four channels, then the rest).
DbcModuleView NamedModule(const std::string& designation, const std::string& serial, const std::string& userName,
                          const std::vector<std::string>& channels, uint32_t firstId, bool xcp = false)
{
    DbcModuleView m = dbctest::Module(designation, serial);
    m.userName = userName;
    m.usesXcp = xcp;
    if (xcp)
        m.fullDesignation = "VOSK " + designation; // a blank in the full designation
    for (size_t i = 0; i < channels.size(); ++i)
        dbctest::Active(m, static_cast<int>(i), channels[i], firstId + static_cast<uint32_t>(i / 4),
                        static_cast<uint16_t>(16 * (i % 4)))
            .comment = "Messstelle";
    return m;
}

// The set-up of the table: module names with blanks, an umlaut (one
// Windows-1252 byte), a leading digit, two modules named alike, a name that
// becomes another's valid name, an empty one; channel names alike in one
// message, with blanks, a leading digit, empty, and one that becomes
// another's valid name.
std::vector<DbcModuleView> Modules()
{
    std::vector<DbcModuleView> m;
    m.push_back(NamedModule("Quvena8", "12", "Pruefstand links", {"Druck 1", "Druck_1", "Druck", "Druck"}, 0x200));
    m.push_back(NamedModule("Quvena8", "13",
                            "Pr\xFC"
                            "fstand",
                            {"1Temp", "", "T\xE4st", "Temp"}, 0x210));
    m.push_back(NamedModule("Dobrix8", "27", "Achse vorn", {"Abgas", "Abgas 2"}, 0x220));
    m.push_back(NamedModule("PT100_8", "48", "Achse_vorn",
                            {"Vorlauf", "R\xFC"
                                        "cklauf"},
                            0x230));
    m.push_back(NamedModule("Quvena4", "14", "1. Achse", {"A", "B"}, 0x240));
    m.push_back(NamedModule("Quvena4", "15", "1. Achse", {"A", "B"}, 0x250));
    m.push_back(NamedModule("Quvena4", "16", "", {"A b", "A_b"}, 0x260));
    m.push_back(NamedModule("Quvena4", "4711", "Box", {"X y", "X-y"}, 0x270, true));
    // Counters: one message per channel, kind suffixes behind the name.
    DbcModuleView counter = NamedModule("Wembrok4", "22", "Drehzahl hinten", {"n Motor", "n Motor"}, 0x280);
    for (size_t i = 1; i < 4; ++i)
        counter.channels[i].identifier = 0x280 + static_cast<uint32_t>(i);
    m.push_back(counter);
    // Digital inputs: sixteen in one message.
    DbcModuleView digital = dbctest::Module("Nastiku16", "31");
    digital.userName = "Schalter 1";
    for (int i = 0; i < 16; ++i) {
        dbc::DbcChannelView& ch = digital.channels[static_cast<size_t>(i)];
        ch.name = i % 2 ? "Taster" : "Taster " + std::to_string(i);
        ch.identifier = 0x290;
        ch.bitOffset = static_cast<uint16_t>(i);
    }
    m.push_back(digital);
    return m;
}

struct Written {
    std::vector<std::string> messages;                      // BO_ names in file order
    std::map<std::string, std::vector<std::string>> inside; // signal names of each message
    std::vector<std::string> lines;                         // BO_, SG_, CM_ and SIG_VALTYPE_ lines
};

// The file's names as a peer's strict reader takes them, by a regex of the
// line forms (not by the program's reader).
Written NamesOf(const std::string& text)
{
    static const std::regex message(R"(^BO_ (\d+) (\S+): (\d+) (\S+)$)");
    static const std::regex signal(R"(^ SG_ (\S+) : \d+\|\d+@[01][+-] \(\S+,\S+\) \[\S+\|\S+\] +"[^"]*" \S+$)");
    Written w;
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::smatch match;
        if (line.rfind("BO_ ", 0) == 0) {
            w.lines.push_back(line);
            EXPECT_TRUE(std::regex_match(line, match, message)) << line;
            current = match.size() > 2 ? match[2].str() : line;
            w.messages.push_back(current);
        } else if (line.rfind(" SG_ ", 0) == 0) {
            w.lines.push_back(line);
            EXPECT_TRUE(std::regex_match(line, match, signal)) << line;
            w.inside[current].push_back(match.size() > 1 ? match[1].str() : line);
        } else if (line.rfind("CM_ ", 0) == 0 || line.rfind("SIG_VALTYPE_ ", 0) == 0) {
            w.lines.push_back(line);
        }
    }
    return w;
}

std::string Text(int32_t format, const std::vector<DbcModuleView>& modules = Modules())
{
    dbc::DbcFrameSettings settings;
    settings.lines.dbcFormat = format;
    std::vector<std::string> list;
    return dbc::BuildDbcText(modules, settings, list, nullptr, "");
}

class DbcNames : public ::testing::TestWithParam<int32_t> {};

TEST_P(DbcNames, EveryNameIsAnIdentifierUniqueInItsScopeAndReadsBack)
{
    const std::string text = Text(GetParam());
    const Written w = NamesOf(text);
    ASSERT_EQ(w.messages.size(), 13u);
    const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
    std::set<std::string> messages;
    for (const std::string& name : w.messages) {
        EXPECT_TRUE(std::regex_match(name, identifier)) << name;
        EXPECT_TRUE(messages.insert(name).second) << "message name twice: " << name;
    }
    for (const auto& [message, names] : w.inside) {
        std::set<std::string> seen;
        for (const std::string& name : names) {
            EXPECT_TRUE(std::regex_match(name, identifier)) << name;
            EXPECT_TRUE(seen.insert(name).second) << "signal name twice in " << message << ": " << name;
        }
    }
    // The published line forms, comments and value types naming existing signals.
    for (const std::string& fault : dbctest::CheckDbcGrammar(text))
        ADD_FAILURE() << fault;

    // The program's own reader: every message, under the name written, with
    // every signal as "message.signal".
    CDbcDatabase reader(nullptr, {});
    DbcSignalList read;
    const dbc::DbcParseResult r = reader.ParseFile(text, "anlage.dbc", read);
    EXPECT_EQ(r.messages, static_cast<int>(w.messages.size()));
    EXPECT_EQ(r.skippedSignals, 0);
    std::multiset<std::string> expected, got;
    for (const auto& [message, names] : w.inside)
        for (const std::string& name : names)
            expected.insert(message + "." + name);
    std::set<std::string> readMessages;
    for (const DbcSignal& s : read) {
        got.insert(s.signalName.str());
        readMessages.insert(s.messageName.str());
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(readMessages, messages);
}

INSTANTIATE_TEST_SUITE_P(Formats, DbcNames, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Format" + std::to_string(info.param); });

// Valid unique names keep their bytes: what peers and stored logger set-ups
// refer to. Names made identifiers yield to them, wherever they stand.
TEST(DbcNames, ValidNamesStayAsTheyWere)
{
    const std::string format1 = Text(1);
    EXPECT_NE(format1.find("BO_ 512 Pruefstand_links_Botschaft1: 8 VELDRA"), std::string::npos);
    // "Achse vorn" comes first but "Achse_vorn" (valid) keeps its name.
    EXPECT_NE(format1.find("BO_ 544 Achse_vorn_Botschaft1_2: 8 VELDRA"), std::string::npos);
    EXPECT_NE(format1.find("BO_ 560 Achse_vorn_Botschaft1: 8 VELDRA"), std::string::npos);
    EXPECT_NE(format1.find("BO_ 576 _1__Achse_Botschaft1: 8 VELDRA"), std::string::npos);
    EXPECT_NE(format1.find("BO_ 592 _1__Achse_Botschaft1_2: 8 VELDRA"), std::string::npos);
    EXPECT_NE(format1.find("BO_ 528 Pr_fstand_Botschaft1: 8 VELDRA"), std::string::npos);
    // The module without a name is numbered, as before.
    EXPECT_NE(format1.find("BO_ 608 _Botschaft1: 8 VELDRA"), std::string::npos);
    // Channels: "Druck_1" keeps its name, "Druck 1" before it yields; the
    // second "Druck" gets a suffix; a leading digit and an empty name.
    EXPECT_NE(format1.find(" SG_ Druck_1_2 : 0|16"), std::string::npos);
    EXPECT_NE(format1.find(" SG_ Druck_1 : 16|16"), std::string::npos);
    EXPECT_NE(format1.find(" SG_ Druck : 32|16"), std::string::npos);
    EXPECT_NE(format1.find(" SG_ Druck_2 : 48|16"), std::string::npos);
    EXPECT_NE(format1.find(" SG_ _1Temp : 0|16"), std::string::npos);
    EXPECT_NE(format1.find(" SG_ _ : 16|16"), std::string::npos);
    EXPECT_NE(format1.find(" SG_ T_st : 32|16"), std::string::npos);
    // Comments name the signals as written.
    EXPECT_NE(format1.find("CM_ SG_ 512 Druck_1_2 \"Messstelle\";"), std::string::npos);
    EXPECT_NE(format1.find("CM_ SG_ 512 Druck_2 \"Messstelle\";"), std::string::npos);
    // Counters keep their kind suffixes behind the name made an identifier.
    EXPECT_NE(format1.find(" SG_ n_Motor_Freq : "), std::string::npos);
    EXPECT_NE(format1.find("CM_ SG_ 640 n_Motor \"Messstelle\";"), std::string::npos);

    // A set-up whose names all are valid and unique gives the file it gave before.
    std::vector<DbcModuleView> plain = {NamedModule("Quvena8", "12", "Pruefstand", {"Druck1", "Druck2"}, 0x200),
                                        NamedModule("Dobrix8", "27", "Achse", {"Abgas"}, 0x220)};
    for (int32_t format : {0, 1, 2}) {
        const std::string text = Text(format, plain);
        for (const std::string& name : NamesOf(text).messages)
            EXPECT_EQ(name.find("_Botschaft1_"), std::string::npos) << name;
    }
    const std::string format0 = Text(0, plain);
    EXPECT_NE(format0.find("BO_ 512 Q12_Botschaft1: 8 VELDRA"), std::string::npos);
    EXPECT_NE(format0.find(" SG_ Q12_Druck1 : 0|16"), std::string::npos);
    EXPECT_NE(Text(2, plain).find("BO_ 544 ZEB_Dobrix8_27_Botschaft1: 8 VELDRA"), std::string::npos);
}

TEST(DbcNames, IdentifierRule)
{
    EXPECT_EQ(dbc::DbcIdentifier("Pruefstand links"), "Pruefstand_links");
    EXPECT_EQ(dbc::DbcIdentifier("Pr\xFC"
                                 "f"),
              "Pr_f");
    EXPECT_EQ(dbc::DbcIdentifier("1. Achse"), "_1__Achse");
    EXPECT_EQ(dbc::DbcIdentifier(""), "_");
    EXPECT_EQ(dbc::DbcIdentifier("Valid_1"), "Valid_1");
    EXPECT_TRUE(dbc::IsDbcIdentifier("_Botschaft1"));
    EXPECT_FALSE(dbc::IsDbcIdentifier("1a"));
    EXPECT_FALSE(dbc::IsDbcIdentifier("a b"));
    EXPECT_FALSE(dbc::IsDbcIdentifier(""));
    dbc::DbcNameScope scope;
    for (const char* raw : {"a b", "a_b", "a_b_2", "a b", "a_b"})
        scope.Reserve(raw);
    EXPECT_EQ(scope.Take("a b"), "a_b_3");
    EXPECT_EQ(scope.Take("a_b"), "a_b");
    EXPECT_EQ(scope.Take("a_b_2"), "a_b_2");
    EXPECT_EQ(scope.Take("a b"), "a_b_4");
    EXPECT_EQ(scope.Take("a_b"), "a_b_5");
}

} // namespace
