#include "planimport/PlanImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "model/AnalogFamilyTransfer.h"
#include "model/Configuration.h"
#include "model/GridCodeTables.h"
#include "model/Module.h"
#include "model/TextFields.h"
#include "model/TextFunctions.h"
#include "model/TypedDesignation.h"
#include "planimport/PlanDialogOffer.h"
#include "planimport/PlanRanges.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/TextParts.h"
#include "platform/files/GuardedFile.h"

namespace {

enum : uint32_t { IDS_IMPORT_APP_TITLE = 57344, IDS_OFF = 61255 };

constexpr const char* kConfigNotOpened = "Datei für Konfiguration kann nicht geöffnet werden"_cp;
constexpr const char* kPlanNotOpened = "Datei für Messstellenplan kann nicht geöffnet werden"_cp;
constexpr const char* kPlanNotRead = "Messstellenplan kann nicht gelesen werden.";
constexpr const char* kNoTempFile = "Cannot create temporary file!";
constexpr const char* kRowTooLong =
    "Zeile %d des Messstellenplans ist länger als %d Zeichen; die Zeilen ab dort werden nicht gelesen."_cp;

// The filter file's range keys, in the order of the analog range list
// (AnalogRangeText 0..7 is the text a key's match writes).
constexpr const char* kRangeKeys[8] = {"range25mV", "range100mV", "range500mV", "range1000mV",
                                       "range5V",   "range10V",   "range20V",   "range60V"};

enum Section { kNone, kFileCfg, kModule, kChannel };

void Report(const std::string& text)
{
    platform::ShowMessage(text, platform::LoadStringResource(IDS_IMPORT_APP_TITLE), platform::MB_OK);
}

// A plan or filter file may lie in a folder others share: only a regular
// file of bounded size, through links the user trusts, never waited on.
// False when it cannot be read; `refusal` then names the file and why,
// unless it is simply missing (the message alone says that).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& refusal)
{
    std::string why;
    const platform::GuardedResult read = platform::ReadGuarded(path, platform::kMostTextFileBytes, bytes, &why);
    if (read != platform::GuardedResult::Ok && read != platform::GuardedResult::Missing)
        refusal = platform::NotReadText(path, why);
    return read == platform::GuardedResult::Ok;
}

void ReportNotRead(const char* message, const std::string& refusal)
{
    std::string text = message;
    if (!refusal.empty()) {
        if (text.back() == '.')
            text.pop_back();
        text += ":\n" + refusal;
    }
    Report(text);
}

std::string Cut(std::string_view text, size_t n)
{
    return std::string(text.substr(0, n));
}

// Plan texts compared "at most 32 characters" and settings of at most 31.
bool EqualPrefix32(std::string_view a, std::string_view b)
{
    return a.substr(0, 32) == b.substr(0, 32);
}

// A number as plan files write it in a field of `unit`: a decimal number with
// a point ("10", "16.9"), then at most the unit, in any case ("10Hz", "12 V").
// "2kHz", "7,5V" or "abc" are none: read by their leading digits they would
// be another value.
bool PlainNumberOf(std::string_view text, std::string_view unit, double& value)
{
    size_t used = 0;
    value = platform::ParseLeadingDouble(text, &used);
    if (used == 0 || !std::isfinite(value))
        return false;
    const std::string_view rest = platform::TrimCBlanks(text.substr(used));
    return rest.empty() || (!unit.empty() && platform::EqualsNoCaseAscii(rest, unit));
}

bool WholeNumber(double value, int32_t& k)
{
    if (std::trunc(value) != value || std::fabs(value) >= 2147483647.0)
        return false;
    k = static_cast<int32_t>(value);
    return true;
}

// The texts a list holds, by their spelling in lower case (the first code's
// spelling where two agree), made once: every field of a plan asks.
using ListedTexts = std::unordered_map<std::string, std::string>;
ListedTexts MakeListedTexts(std::string (*textOf)(uint8_t), int firstCode)
{
    ListedTexts listed;
    for (int c = firstCode; c < 256; ++c)
        if (std::string text = textOf(static_cast<uint8_t>(c)); !text.empty())
            listed.emplace(platform::AsciiFoldCopy(text), std::move(text));
    return listed;
}

// A text the apply takes as it stands, else the list's own spelling of it in
// any case; empty when no list holds it.
std::string ListedText(std::string_view text, bool (*takes)(const std::string&, uint8_t&), const ListedTexts& listed)
{
    uint8_t code = 0;
    if (takes(std::string(text), code))
        return std::string(text);
    if (text.empty())
        return {};
    const auto it = listed.find(platform::AsciiFoldCopy(text));
    return it == listed.end() ? std::string() : it->second;
}

// A rate text in the lists' spelling ("2khz" is "2kHz"; "Periode", "1000Hz").
std::string ListedRateText(std::string_view text)
{
    static const ListedTexts listed = MakeListedTexts(RateTextFromCode, 1);
    return ListedText(text, PlanRateCodeFromText, listed);
}

// The same for supply texts ("aus" is "AUS", "1,25V").
std::string ListedSupplyText(std::string_view text)
{
    static const ListedTexts listed = MakeListedTexts(SupplyTextFromCode, 0);
    return ListedText(text, PlanSupplyCodeFromText, listed);
}

// A span "type(lower/upper)" whose upper value is a number (decimal point or
// comma). A range text such as "+-25mV/V", or a span whose upper value is no
// plain number ("(0/10mV)"), is none: it stays as the plan wrote it.
bool IsRangeSpan(const std::string& text)
{
    const size_t open = text.find('(');
    const size_t slash = open == std::string::npos ? std::string::npos : text.find('/', open);
    if (slash == std::string::npos)
        return false;
    const size_t close = text.find(')', slash + 1);
    std::string upper = text.substr(slash + 1, close == std::string::npos ? std::string::npos : close - slash - 1);
    std::replace(upper.begin(), upper.end(), ',', '.');
    double value = 0.0;
    return PlainNumberOf(platform::TrimCBlanks(upper), {}, value);
}

// The bit-offset cell of a field: a plain number truncated, kept where it is
// 0, 16, 32 or 48, else empty (the channel keeps its own). A text that is no
// plain number ("16,5", "16abc", "abc") stays as the plan wrote it, so that
// the apply refuses it by its own text.
std::string BitOffsetCell(std::string_view text)
{
    double value = 0.0;
    if (text.empty())
        return {};
    if (!PlainNumberOf(text, {}, value))
        return std::string(text);
    const int32_t k = std::fabs(value) >= 2147483647.0 ? -1 : static_cast<int32_t>(std::trunc(value));
    return k == 0 || k == 16 || k == 32 || k == 48 ? platform::FormatInt32(k) : std::string();
}

// The supply cell of a non-empty field: a text the lists hold, in their
// spelling; a whole number of volts as the file format has it (0 "AUS", 12
// "12V", one no list holds empty); 1.25 or "1,25" as the lists write it. Any
// other text stays as the plan wrote it: the apply refuses it by that text.
std::string SupplyCell(std::string_view text)
{
    std::string listed = ListedSupplyText(text);
    if (!listed.empty())
        return listed;
    std::string dotted(text);
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    double value = 0.0;
    int32_t k = 0;
    if (PlainNumberOf(dotted, "V", value)) {
        if (WholeNumber(value, k))
            return k == 0 ? platform::LoadStringResource(IDS_OFF) : ListedSupplyText(platform::FormatInt32(k) + "V");
        std::string spelled = platform::FormatDoubleG(value, "%g") + "V";
        std::replace(spelled.begin(), spelled.end(), '.', ',');
        listed = ListedSupplyText(spelled);
        if (!listed.empty())
            return listed;
    }
    return std::string(text);
}

// The rate cell of a field: a text the lists hold, in their spelling; a
// whole number of hertz as the file format has it ("10", "10Hz": "10Hz";
// empty or 0: the filter's default, `byDefault`; one no list holds: empty).
// Any other text ("3kHz", "2,5Hz", "abc") stays as the plan wrote it, so
// that the apply refuses it by that text and never reads it as another rate.
// The rate text of a whole number of hertz as the importer writes it ("100"
// "100Hz", 1000 "1000Hz"); empty for a number no list holds.
std::string WholeHertzText(int32_t hz)
{
    static constexpr int32_t kListed[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
    for (int32_t listed : kListed)
        if (listed == hz)
            return platform::FormatInt32(hz) + "Hz";
    return {};
}

std::string RateCell(std::string_view text, int32_t defaultHz, bool& byDefault)
{
    byDefault = false;
    int32_t k = 0;
    // Plans write whole hertz ("100"): read as a number, not looked up among the lists' texts.
    const bool digits = !text.empty() && text.size() <= 9 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        std::string listed = ListedRateText(text);
        if (!listed.empty())
            return listed;
        double value = 0.0;
        if (!text.empty() && (!PlainNumberOf(text, "Hz", value) || !WholeNumber(value, k)))
            return std::string(text);
    } else {
        k = platform::ParseLeadingInt32(text);
    }
    byDefault = k == 0;
    if (byDefault)
        k = defaultHz;
    return WholeHertzText(k);
}

} // namespace

CPlanImport::CPlanImport() = default;

// ---------------------------------------------------------------- run

bool CPlanImport::Run(const std::string& planPath, const std::string& configPath)
{
    m_boxNumbers.clear();
    m_rows.clear();
    m_indexedConfiguration = nullptr;
    std::string fileToRead = planPath;
    std::unique_ptr<CTempPlanFile> temp;
    if (IsZul1Plan(configPath)) {
        m_readDirectly = false;
        std::string text;
        if (!ConvertZul1Plan(planPath, m_boxNumbers, text))
            return false;
        temp = std::make_unique<CTempPlanFile>(text);
        if (!temp->IsValid()) {
            Report(kNoTempFile);
            return false;
        }
        fileToRead = temp->Path();
    } else {
        m_readDirectly = true;
    }
    if (ReadFilterConfig(configPath) != 0)
        return false;
    return ReadPlan(fileToRead) == 0;
}

// ---------------------------------------------------------------- filter file

void CPlanImport::ResetSettings()
{
    m_selectionPos = m_name2Pos = m_name3Pos = m_commentPos = -1;
    m_offString.clear();
    m_startString.clear();
    m_stopString.clear();
    for (std::string& t : m_rangeTexts)
        t.clear();
    m_sensorDefault.clear();
    m_offsetDefaultGiven = m_scaleDefaultGiven = false;
    // A filter file without UserId is no TQ1 plan, and the variant heading follows it.
    m_userIdCode = 0;
    m_userIdText.clear();
}

void CPlanImport::ApplySetting(int section, const std::string& sub, const std::string& key, const std::string& value)
{
    const int32_t number = platform::ParseLeadingInt32(value);
    const std::string text31 = Cut(value, 31);
    if (section == kFileCfg) {
        if (key == "StartRow")
            m_startRow = number;
        else if (key == "Separator1")
            m_separator1 = value.empty() ? -1 : static_cast<unsigned char>(value[0]);
        else if (key == "Separator2")
            m_separator2 = value.empty() ? -1 : static_cast<unsigned char>(value[0]);
        else if (key == "ValidStartString")
            m_startString = text31;
        else if (key == "ValidStopString")
            m_stopString = text31;
        else if (key == "UserId") {
            if (value == "TQ1")
                m_userIdCode = 1;
            else if (value == "Olmo1")
                m_userIdCode = 2;
            else if (value == "Kavu1")
                m_userIdCode = 3;
            m_userIdText = value;
        } else if (key == "IdentifierFormat") {
            if (value == "dec")
                m_identifierFormat = 0;
            else if (value == "hex")
                m_identifierFormat = 1;
        }
        return;
    }
    if (section == kModule) {
        if (key != "pos")
            return;
        if (sub == "type")
            m_typePos = number;
        else if (sub == "serial")
            m_serialPos = number;
        else if (sub == "product")
            m_productPos = number;
        return;
    }
    if (section != kChannel)
        return;
    if (sub == "name") {
        if (key == "pos")
            m_namePos = number;
        else if (key == "pos2")
            m_name2Pos = number;
        else if (key == "pos3")
            m_name3Pos = number;
        return;
    }
    if (sub == "selection" && key == "offstring") {
        m_offString = text31;
        return;
    }
    if (sub == "range") {
        for (int i = 0; i < 8; ++i) {
            if (key == kRangeKeys[i])
                m_rangeTexts[i] = text31;
        }
    }
    if (key == "default") {
        if (sub == "samplerate")
            m_sampleRateDefault = number;
        else if (sub == "offset") {
            m_offsetDefault = platform::ParseLeadingDouble(value);
            m_offsetDefaultGiven = true;
        } else if (sub == "scale") {
            m_scaleDefault = platform::ParseLeadingDouble(value);
            m_scaleDefaultGiven = true;
        } else if (sub == "senspower")
            m_sensorDefault = text31;
        return;
    }
    if (key != "pos")
        return;
    struct PosOf {
        const char* sub;
        int32_t* pos;
    };
    const PosOf positions[] = {
        {"selection", &m_selectionPos}, {"comment", &m_commentPos}, {"identifier", &m_identifierPos},
        {"bitoffset", &m_bitOffsetPos}, {"range", &m_rangePos},     {"samplerate", &m_sampleRatePos},
        {"unit", &m_unitPos},           {"offset", &m_offsetPos},   {"scale", &m_scalePos},
        {"senspower", &m_sensorPos},    {"number", &m_numberPos}};
    for (const PosOf& p : positions) {
        if (sub == p.sub)
            *p.pos = number;
    }
}

int CPlanImport::ReadFilterConfig(const std::string& path)
{
    m_sensorDefault.clear();
    std::string bytes;
    if (std::string refusal; !ReadWholeFile(path, bytes, refusal)) {
        ReportNotRead(kConfigNotOpened, refusal);
        return 1;
    }
    ResetSettings();
    static const char* const kModuleSubs[] = {"type", "serial", "product"};
    static const char* const kChannelSubs[] = {"selection",  "name", "comment", "identifier", "bitoffset", "range",
                                               "samplerate", "unit", "offset",  "scale",      "senspower", "number"};
    int section = kNone;
    std::string sub;
    size_t i = 0;
    while (i < bytes.size()) {
        while (i < bytes.size() && platform::IsCBlank(bytes[i]))
            ++i;
        size_t end = i;
        while (end < bytes.size() && !platform::IsCBlank(bytes[end]) && end - i < 999)
            ++end;
        if (end == i)
            break;
        const std::string word = bytes.substr(i, end - i);
        i = end;
        if (section == kNone) {
            if (word == "<filecfg>")
                section = kFileCfg;
            else if (word == "<module>")
                section = kModule;
            else if (word == "<channel>")
                section = kChannel;
            continue;
        }
        if (!sub.empty()) {
            if (word == "</" + sub + ">") {
                sub.clear();
                continue;
            }
        } else {
            if ((section == kFileCfg && word == "</filecfg>") || (section == kModule && word == "</module>") ||
                (section == kChannel && word == "</channel>")) {
                section = kNone;
                continue;
            }
            bool opened = false;
            auto open = [&](const char* const* names, size_t n) {
                for (size_t k = 0; k < n && !opened; ++k) {
                    if (word == std::string("<") + names[k] + ">") {
                        sub = names[k];
                        opened = true;
                    }
                }
            };
            if (section == kModule)
                open(kModuleSubs, std::size(kModuleSubs));
            else if (section == kChannel)
                open(kChannelSubs, std::size(kChannelSubs));
            if (opened)
                continue;
            // Settings of module and channel stand in their sub-sections.
            if (section != kFileCfg)
                continue;
        }
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        if (key.size() <= 99)
            ApplySetting(section, sub, key, value);
    }
    return 0;
}

// ---------------------------------------------------------------- plan

std::vector<std::string> CPlanImport::SplitFields(std::string_view row) const
{
    std::vector<std::string> fields;
    std::string current;
    bool lastWasCr = false;
    for (char c : row) {
        const int u = static_cast<unsigned char>(c);
        lastWasCr = c == '\r';
        if (c == '\t' || c == '\r' || u == m_separator1 || u == m_separator2) {
            fields.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (current.size() < kMaxFieldChars)
            current += c;
    }
    // A bare line feed or the end of the file ends the last field as a
    // carriage return before the line feed does.
    if (!lastWasCr)
        fields.push_back(std::move(current));
    return fields;
}

int CPlanImport::IsBeforeStopString(std::string_view row) const
{
    return !m_stopString.empty() && row.find(m_stopString) != std::string_view::npos ? 0 : 1;
}

int CPlanImport::ReadPlan(const std::string& path)
{
    std::string bytes;
    if (std::string refusal; !ReadWholeFile(path, bytes, refusal)) {
        ReportNotRead(kPlanNotOpened, refusal);
        return 1;
    }
    m_rows.clear();
    size_t pos = 0;
    int32_t line = 0;
    // The next line without its line feed; false at the end of the file.
    auto nextLine = [&](std::string_view& out) {
        if (pos >= bytes.size())
            return false;
        const size_t lf = bytes.find('\n', pos);
        const size_t end = lf == std::string::npos ? bytes.size() : lf;
        out = std::string_view(bytes).substr(pos, end - pos);
        pos = lf == std::string::npos ? bytes.size() : lf + 1;
        ++line;
        return true;
    };
    std::string_view row;
    if (!m_startString.empty()) {
        bool found = false;
        while (!found && nextLine(row))
            found = row.find(m_startString) != std::string_view::npos;
        if (!found)
            return 0;
    }
    for (int32_t skip = 1; skip < m_startRow && nextLine(row); ++skip) {
    }
    int32_t r = 0;
    while (nextLine(row)) {
        if (row.size() > kMaxRowBytes) {
            Report(FillTextFields(kRowTooLong, {line, static_cast<int32_t>(kMaxRowBytes)}));
            break;
        }
        if (IsBeforeStopString(row) == 0)
            break;
        ParseRow(SplitFields(row), r++);
    }
    return 0;
}

void CPlanImport::ParseRow(const std::vector<std::string>& fields, int32_t r)
{
    if (r < 0)
        return;
    if (static_cast<size_t>(r) >= m_rows.size())
        m_rows.resize(static_cast<size_t>(r) + 1);
    PlanRow& row = m_rows[static_cast<size_t>(r)];
    auto& cell = row.cells;
    cell[kPlanOn] = "1";
    // Each rule reads its own field, and the rules go in one fixed order, so
    // a row reads alike whatever the filter file's column order: a range is
    // picked with the row's own type, and a supply field wins over the
    // default a range text brings, wherever the columns stand.
    auto field = [&](int32_t pos) -> const std::string* {
        return pos >= 1 && static_cast<size_t>(pos) <= fields.size() ? &fields[static_cast<size_t>(pos) - 1] : nullptr;
    };
    const std::string* f = nullptr;
    std::string type;
    if ((f = field(m_typePos)) != nullptr) {
        type = f->substr(0, f->find('('));
        cell[kPlanType] = type;
    }
    const std::string* serialField = field(m_serialPos);
    const std::string* productField = field(m_productPos);
    const int32_t serial = serialField != nullptr ? platform::ParseLeadingInt32(*serialField) : -1;
    const int32_t product = productField != nullptr ? platform::ParseLeadingInt32(*productField) : -1;

    std::string name;
    if ((f = field(m_namePos)) != nullptr) {
        name = *f;
        // An empty name stays empty (the channel keeps its own), also in TQ1 plans.
        if (m_userIdCode == 1 && !name.empty()) {
            if (name.size() < 3)
                name.insert(0, 3 - name.size(), '0');
            if (m_namesWithK)
                name.insert(0, "K");
        }
    }
    if ((f = field(m_name2Pos)) != nullptr)
        name += "_" + *f;
    if ((f = field(m_name3Pos)) != nullptr)
        name = Cut(FoldUmlauts(name + "_" + *f), 31);
    if ((f = field(m_commentPos)) != nullptr)
        cell[kPlanComment] = Cut(*f, 127);
    // Only a switch-off text the filter file gives can switch a channel off.
    // Without a selection field, or where the row leaves it empty, the row's
    // "1" is the importer's, not the plan's: a module whose dialog cannot
    // switch the channel passes it over.
    f = field(m_selectionPos);
    row.MarkFilterDefault(kPlanOn, f == nullptr || platform::TrimCBlanks(*f).empty());
    if (f != nullptr && !m_offString.empty() && EqualPrefix32(*f, m_offString))
        cell[kPlanOn] = "0";
    if ((f = field(m_identifierPos)) != nullptr)
        cell[kPlanIdentifier] = *f;
    if ((f = field(m_bitOffsetPos)) != nullptr)
        cell[kPlanBitOffset] = BitOffsetCell(platform::TrimCBlanks(*f));
    if ((f = field(m_rangePos)) != nullptr)
        ReadRangeField(*f, type, row);
    if ((f = field(m_sensorPos)) != nullptr) {
        const std::string_view text = platform::TrimCBlanks(*f);
        row.MarkFilterDefault(kPlanSensorSupply, text.empty() && !m_sensorDefault.empty());
        cell[kPlanSensorSupply] = text.empty() ? m_sensorDefault : SupplyCell(text);
    }
    if ((f = field(m_sampleRatePos)) != nullptr) {
        bool byDefault = false;
        cell[kPlanSampleRate] = RateCell(platform::TrimCBlanks(*f), m_sampleRateDefault, byDefault);
        row.MarkFilterDefault(kPlanSampleRate, byDefault && !cell[kPlanSampleRate].empty());
    }
    if ((f = field(m_unitPos)) != nullptr)
        cell[kPlanUnit] = *f;
    auto withDefault = [&row](int col, std::string t, bool given, double value) {
        row.MarkFilterDefault(col, t.empty() && given);
        if (t.empty() && given)
            t = platform::FormatDoubleG(value, "%g");
        return t;
    };
    if (m_userIdCode != 1) {
        if ((f = field(m_offsetPos)) != nullptr)
            cell[kPlanOffset] = withDefault(kPlanOffset, *f, m_offsetDefaultGiven, m_offsetDefault);
        if ((f = field(m_scalePos)) != nullptr)
            cell[kPlanScale] = withDefault(kPlanScale, *f, m_scaleDefaultGiven, m_scaleDefault);
    } else if ((f = field(m_scalePos)) != nullptr) {
        // "2.5*+10": scale and offset in one field.
        size_t sign = f->find('+');
        if (sign == std::string::npos)
            sign = f->find('-');
        std::string scale;
        for (char c : *f) {
            if (c != '*')
                scale += c;
        }
        size_t cut = scale.find('+');
        if (cut == std::string::npos)
            cut = scale.find('-');
        scale = scale.substr(0, cut);
        const std::string offset = sign == std::string::npos ? std::string() : f->substr(sign);
        cell[kPlanScale] = withDefault(kPlanScale, scale, m_scaleDefaultGiven, m_scaleDefault);
        cell[kPlanOffset] = withDefault(kPlanOffset, offset, m_offsetDefaultGiven, m_offsetDefault);
    }
    if ((f = field(m_numberPos)) != nullptr)
        cell[kPlanNumber] = *f;
    if (serial != -1 && product != -1 && g_pConfiguration != nullptr) {
        if (const CModule* m = FindModule(product, serial))
            cell[kPlanModule] = PlanModuleText(*m);
    }
    cell[kPlanName] = name;
    // TQ1 plans come in blocks of ten rows: eight channels and two spare rows.
    if (m_userIdCode == 1) {
        if ((r + 1) % 10 == 0) {
            row.kind = PlanRowKind::Spare;
            if (r >= 1)
                m_rows[static_cast<size_t>(r) - 1].kind = PlanRowKind::Spare;
        } else {
            row.kind = r % 10 != 0 ? PlanRowKind::BlockMember : PlanRowKind::Choice;
        }
    } else {
        row.kind = PlanRowKind::Choice;
    }
}

void CPlanImport::ReadRangeField(const std::string& f, const std::string& type, PlanRow& row) const
{
    auto& cell = row.cells;
    // No range in the plan: the channel keeps its own.
    if (f.empty()) {
        cell[kPlanRange].clear();
        return;
    }
    for (int k = 0; k < 8; ++k) {
        // A range text the filter file did not give matches nothing.
        if (!m_rangeTexts[k].empty() && EqualPrefix32(f, m_rangeTexts[k])) {
            cell[kPlanRange] = AnalogRangeText(k);
            cell[kPlanSensorSupply] = m_sensorDefault;
            row.MarkFilterDefault(kPlanSensorSupply, !m_sensorDefault.empty());
            return;
        }
    }
    row.rangeChoices = RangeListForKind(type, true);
    // A span "type(lower/upper)" gets the smallest range of the row's kind
    // that holds it. Any other text stands as the plan wrote it: the apply
    // takes it where the module offers it and otherwise refuses it by its
    // own text, never swapping in a range the plan did not hold.
    cell[kPlanRange] = IsRangeSpan(f) ? RangeForValue(type, f) : f;
}

const CModule* CPlanImport::FindModule(int32_t product, int32_t serial)
{
    const auto key = [](int32_t p, int32_t s) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(p)) << 32) | static_cast<uint32_t>(s);
    };
    const int count = g_pConfiguration->GetModuleCount();
    if (m_indexedConfiguration != g_pConfiguration || m_indexedCount != count) {
        m_moduleIndex.clear();
        m_moduleIndex.reserve(static_cast<size_t>(count));
        // emplace keeps the first module of a product and serial number.
        for (int i = 0; i < count; ++i) {
            const CModule* m = g_pConfiguration->GetModule(i);
            m_moduleIndex.emplace(key(m->GetXcpProductNumber(), m->GetSerialNumber()), i);
        }
        m_indexedConfiguration = g_pConfiguration;
        m_indexedCount = count;
    }
    const auto it = m_moduleIndex.find(key(product, serial));
    return it == m_moduleIndex.end() ? nullptr : g_pConfiguration->GetModule(it->second);
}

// ---------------------------------------------------------------- ZUL1

bool CPlanImport::IsZul1Plan(const std::string& configPath)
{
    std::string bytes;
    if (std::string refusal; !ReadWholeFile(configPath, bytes, refusal)) {
        ReportNotRead(kPlanNotRead, refusal);
        return false;
    }
    return bytes.find("ZUL1") != std::string::npos;
}

bool CPlanImport::ConvertZul1Plan(const std::string& planPath, PlanBoxNumbers& boxNumbers, std::string& text)
{
    std::string bytes;
    if (std::string refusal; !ReadWholeFile(planPath, bytes, refusal)) {
        ReportNotRead(kPlanNotOpened, refusal);
        return false;
    }
    text = "<Messstellenplan>\n";
    const std::vector<std::string> lines = SplitText(bytes, '\n');
    int32_t number = 0;
    // The first line is a header.
    for (size_t l = 1; l < lines.size(); ++l) {
        std::vector<std::string> f = SplitText(lines[l], ';');
        if (f.size() < 17)
            continue;
        f[16] = std::string(platform::TrimCBlanks(f[16]));
        const double lower = ParseLocaleDouble(f[5]), upper = ParseLocaleDouble(f[6]);
        const double low = ParseLocaleDouble(f[8]), high = ParseLocaleDouble(f[9]);
        const double slope = upper == lower ? 1.0 : (high - low) / (upper - lower);
        const double offset = low - slope * lower;
        const int32_t supply = platform::ParseLeadingInt32(f[14]);
        text += FormatInt(++number) + ";;" + f[2] + ";" + f[0] + ";;" + f[10] + ";" + f[4] + ";;" +
                FormatDouble(offset) + ";" + FormatDouble(slope) + ";;" + f[13] + "(" + f[5] + "/" + f[6] + ");;;;;;" +
                f[15] + ";" + (supply >= 1 ? f[14] + "V" : std::string()) + ";;\n";
        if (!f[16].empty() && !f[2].empty()) {
            const int32_t key = platform::ParseLeadingInt32(f[2]);
            if (boxNumbers.find(key) == boxNumbers.end())
                boxNumbers[key] = static_cast<int16_t>(ParseFirmwareVersionText(f[16], f[13]));
        }
    }
    return true;
}

// ---------------------------------------------------------------- texts

std::string FoldUmlauts(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (static_cast<unsigned char>(c)) {
        case 0xC4:
            out += "AE";
            continue;
        case 0xE4:
            out += "ae";
            continue;
        case 0xD6:
            out += "OE";
            continue;
        case 0xF6:
            out += "oe";
            continue;
        case 0xDC:
            out += "UE";
            continue;
        case 0xFC:
            out += "ue";
            continue;
        default:
            break;
        }
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '\b';
        out += keep ? c : '_';
    }
    return out;
}

// ---------------------------------------------------------------- temporary file

CTempPlanFile::CTempPlanFile(std::string_view text)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/morvalinkXXXXXX";
    // mkdtemp makes the folder 0700, so no other user can reach the file.
    if (mkdtemp(folder.data()) == nullptr)
        return;
    std::string path = folder + "/morvalinkXXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        rmdir(folder.c_str());
        return;
    }
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(path.c_str());
        rmdir(folder.c_str());
        return;
    }
    m_folder = folder;
    m_path = path;
}

CTempPlanFile::~CTempPlanFile()
{
    if (m_path.empty())
        return;
    unlink(m_path.c_str());
    rmdir(m_folder.c_str());
}
