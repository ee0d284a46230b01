/*
 * Builds the complete DBC text in memory and then replaces the file on disk in one step.
 * ExportDbcModules leads: BuildDbcText strings together header, module messages, fixed speed and
 * GPS blocks, bodies of the listed files, value types and comments, in that order; then come one
 * warning box and the write. A DbcExportRun gathers names, identifiers and overwritten channels
 * while messages are written, and the later sections and both reports draw on it. A Readers object
 * is narrowed by the appended files before the write applies it. A listed file that cannot be used
 * does not stop the export.
 */
#include "dbc/DbcFileFrame.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sys/stat.h>
#include <system_error>

#include "model/ModuleKinds.h"
#include "model/ModuleName.h"
#include "model/SetupFiles.h"
#include "platform/Cp1252.h"
#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/PromptHooks.h"
#include "platform/StringTable.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"
#include "platform/files/Readers.h"

namespace dbc {
namespace {

// String table ids of the export's messages.
constexpr uint32_t kIdsCannotOpenAppended = 61327;
// FillIn puts the path into the first "%s" of this text and the error into the second, so the
// order of the markers in the string table matters.
constexpr uint32_t kIdsDbcWriteFailed = 62760;
// Takes one value, the list entry as the user wrote it.
constexpr uint32_t kIdsAppendedIsOutput = 62761;
constexpr uint32_t kIdsError = 61377;
// Boxes without a caption of their own show the program's name.
const char* const kProgramName = "Morvalink";

const char* const kHeader[] = {
    "VERSION \"HIPBNYYYYYYYYYYYYYYYYYYYYYYYYYYY\"", "", "BS_:", "", "BU_: VELDRA VECTOR", "",
};

// The leading empty string gives the blank line that parts this block from the text before it. In
// "32|16@1+ (0.01,0)" the signal starts at bit 32, is 16 bits long, little-endian and unsigned,
// and a raw 9000 reads as 90 degrees. Lines with a degree sign need _cp, since the file holds
// Windows-1252 bytes; the others are plain ASCII.
const char* const kSpeedBlock[] = {
    "",
    "BO_ 1796 StatusSpeedTrack: 7 VELDRA",
    " SG_ Delay : 49|7@1+ (1,0) [0|0] \"ms\" VELDRA",
    " SG_ Brakebit : 48|1@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ Fahrtrichtung : 32|16@1+ (0.01,0) [0|0] \"°\" VELDRA"_cp,
    " SG_ Geschwindigkeit : 16|16@1+ (0.01,0) [0|0] \"m/s\" VELDRA",
    " SG_ Aufloesung : 8|8@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ Anzahl_Satelliten : 0|8@1+ (1,0) [0|0] \"\" VELDRA",
    "",
    "BO_ 1795 AltitudeDownVelocity: 8 VELDRA",
    " SG_ AbwaertsGeschwindigkeit : 32|32@1- (0.0001,0) [0|0] \"m/s\" VELDRA",
    " SG_ Hoehe : 0|32@1- (0.001,0) [0|0] \"m\" VELDRA",
    "",
    "BO_ 1794 Velocity: 8 VELDRA",
    " SG_ OstGeschwindigkeit : 32|32@1- (0.0001,0) [0|0] \"m/s\" VELDRA",
    " SG_ NordGeschwindigkeit : 0|32@1- (0.0001,0) [0|0] \"m/s\" VELDRA",
    "",
    "BO_ 1793 LatitudeLongitude: 8 VELDRA",
    " SG_ Laengengrade : 32|32@1- (1E-07,0) [0|0] \"°\" VELDRA"_cp,
    " SG_ Breitengrade : 0|32@1- (1E-07,0) [0|0] \"°\" VELDRA"_cp,
    "",
    "BO_ 1792 DateTime: 8 VELDRA",
    " SG_ Stunden : 56|8@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ Minuten : 48|8@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ Sekunden : 40|8@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ HundertstelSekunden : 32|8@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ Tag : 24|8@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ Monat : 16|8@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ Jahrhundert : 8|8@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ Jahr : 0|8@1+ (1,0) [0|0] \"\" VELDRA",
    "",
    "BO_ 1797 Distance: 8 VELDRA",
    " SG_ Weg : 0|32@1+ (0.001,0) [0|0] \"\" VELDRA",
};

// Splits each coordinate into degrees, minutes and hundredths of a second, so a raw 5999 means
// 59.99 seconds. The fields are packed without gaps: LongitudeG takes 9 signed bits from bit 32,
// because 8 would end at 127 and miss 180, and LongitudeM therefore starts at bit 41.
const char* const kGpsLayout1[] = {
    "",
    "BO_ 1803 Msg4: 8 VELDRA",
    " SG_ VDOP             : 48|16@1+ (0.1,0) [0|999] \"m\" VELDRA",
    " SG_ HDOP             : 32|16@1+ (0.1,0) [0|999] \"m\" VELDRA",
    " SG_ PDOP             : 16|16@1+ (0.1,0) [0|999] \"m\"  VELDRA",
    " SG_ Numberof_visible_satellite     :  8|8@1+  (1,0)   [0|12]  \"\" VELDRA",
    " SG_ Numberof_active_satellite        :  0|4@1+  (1,0)   [0|12]  \"\" VELDRA",
    " SG_ Type              :  4|4@1+  (1,0)   [0|1]   \"\" VELDRA",
    "",
    "BO_ 1802 Msg3: 4 VELDRA",
    " SG_ Direction        : 16|16@1+ (0.1,0) [0|3599] \"°\" VELDRA"_cp,
    " SG_ Speed : 0|16@1+  (0.1,0) [0|9999] \"km/h\" VELDRA",
    "",
    "BO_ 1801 Msg2: 8 VELDRA",
    " SG_ LongitudeS : 48|16@1+ (0.01,0) [0|5999]   \"sec\" VELDRA",
    " SG_ LongitudeM : 41|7@1+  (1,0)    [0|59]     \"min\" VELDRA",
    " SG_ LongitudeG : 32|9@1-  (1,0)    [-180|180] \"°\" VELDRA"_cp,
    " SG_ LatitudeS : 16|16@1+ (0.01,0) [0|5999]   \"sec\" VELDRA",
    " SG_ LatitudeM :  8|8@1+  (1,0)    [0|59]     \"min\" VELDRA",
    " SG_ LatitudeG :  0|8@1-  (1,0)    [-90|90]   \"°\"  VELDRA"_cp,
    "",
    "BO_ 1800 Msg1: 8 VELDRA",
    " SG_ Altitude   : 48|16@1+ (1,0) [0|17999] \"m\" VELDRA",
    " SG_ Second : 40|8@1+  (1,0) [0|59]    \"\"  VELDRA",
    " SG_ Minute  : 32|8@1+  (1,0) [0|59]    \"\"  VELDRA",
    " SG_ Hour  : 24|8@1+  (1,0) [0|23]    \"\"  VELDRA",
    " SG_ Year    : 16|8@1+  (1,0) [0|99]    \"\"  VELDRA",
    " SG_ Month   :  8|8@1+  (1,0) [1|12]    \"\"  VELDRA",
    " SG_ Day     :  0|8@1+  (1,0) [1|31]    \"\"  VELDRA",
};

// Reuses identifiers 1800 to 1803 of the first layout with other signals, so a file may hold only
// one of the two. Here a coordinate is one signed 32-bit number in hundredths of an arc second: a
// raw 3600000 times 0.00000277778 gives about 10 degrees.
const char* const kGpsLayout2[] = {
    "",
    "BO_ 1804 satellite_data: 8 ZEB_GPS_Mouse",
    " SG_ number_of_messages : 56|8@1+ (1,0) [0|12] \"\" VELDRA",
    " SG_ message_number : 48|8@1+ (1,0) [0|12] \"\" VELDRA",
    " SG_ SNR : 40|8@1+ (1,0) [0|99] \"dB\" VELDRA",
    " SG_ elevation_angle : 32|8@1- (1,0) [-9|90] \"°\" VELDRA"_cp,
    " SG_ azimuth : 16|16@1+ (1,0) [0|359] \"°\" VELDRA"_cp,
    " SG_ satellite_ID : 8|8@1+ (1,0) [0|32] \"\" VELDRA",
    " SG_ type : 4|4@1+ (1,0) [0|0] \"\" VELDRA",
    " SG_ satellite_activ : 0|4@1+ (1,0) [0|0] \"\" VELDRA",
    "",
    "BO_ 1803 numberofsatellite_accuracy: 8 ZEB_GPS_Mouse",
    " SG_ vertical_accuracy:  48|16@1+ (0.1,0) [0|999] \"m\" VELDRA",
    " SG_ horizontal_accuracy : 32|16@1+ (0.1,0) [0|999] \"m\" VELDRA",
    " SG_ areal_accuracy : 16|16@1+ (0.1,0) [0|999] \"m\" VELDRA",
    " SG_ numberof_visible_satellite : 8|8@1+ (1,0) [0|16] \"\" VELDRA",
    " SG_ numberof_active_satellite : 0|4@1+ (1,0) [0|12] \"\" VELDRA",
    " SG_ type : 4|4@1+ (1,0) [0|0] \"\" VELDRA",
    "",
    "BO_ 1802 speed_direction: 4 ZEB_GPS_Mouse",
    " SG_ direction : 16|16@1+ (0.1,0) [0|3599] \"°\" VELDRA"_cp,
    " SG_ speed : 0|16@1+ (0.1,0) [0|9999] \"km/h\" VELDRA",
    "",
    "BO_ 1801 latitude_longitude: 8 ZEB_GPS_Mouse",
    " SG_ longitude : 32|32@1- (0.00000277778,0) [-180|180] \"°\" VELDRA"_cp,
    " SG_ latitude : 0|32@1- (0.00000277778,0) [-90|90] \"°\" VELDRA"_cp,
    "",
    "BO_ 1800 date_time_altitude: 8 ZEB_GPS_Mouse",
    " SG_ altitude : 48|16@1+ (1,0) [0|999] \"m\" VELDRA",
    " SG_ second : 40|8@1+ (1,0) [0|59] \"\" VELDRA",
    " SG_ minute : 32|8@1+ (1,0) [0|59] \"\" VELDRA",
    " SG_ hour : 24|8@1+ (1,0) [0|23] \"\" VELDRA",
    " SG_ year : 16|8@1+ (1,0) [0|99] \"\" VELDRA",
    " SG_ month : 8|8@1+ (1,0) [0|12] \"\" VELDRA",
    " SG_ day : 0|8@1+ (1,0) [0|31] \"\" VELDRA",
};
// N is deduced from the array itself, so the tables need no end marker, but a bare pointer will
// not do as argument. An empty string comes out as a blank line.
template <size_t N> void WriteLines(std::string& out, const char* const (&lines)[N])
{
    for (const char* line : lines) {
        out += line;
        out += "\r\n";
    }
}

// Only a regular file up to the DBC bound, through links the user trusts:
// a folder, a pipe or a device is refused before it is opened (it would
// block the save or read without end).
bool ReadBytes(const std::string& path, std::string& bytes, bool* tooLarge, std::string* why,
               platform::Readers* readers)
{
    std::string reason;
    // The size bound goes into the read itself, so an oversized file is turned away there and not
    // after it has filled memory.
    const platform::GuardedResult read =
        platform::ReadGuarded(path, static_cast<uint64_t>(kMaxDbcFileBytes), bytes, &reason, nullptr, readers);
    *tooLarge = read == platform::GuardedResult::TooLarge;
    // A missing name is no reason while another spelling may still be found.
    if (read != platform::GuardedResult::Ok && read != platform::GuardedResult::Missing && why != nullptr)
        *why = reason;
    // Missing and TooLarge both return false; only *tooLarge tells the caller to stop trying other
    // spellings.
    return read == platform::GuardedResult::Ok;
}

// Tries the spellings of `entry` in order and stops at the first one that can be read or is too
// large, so an oversized file is reported and not passed over for another name. *tooLarge is set
// only when a name is tried; the caller must start it at false. *why may hold the reason of an
// earlier spelling even when a later one succeeds, so it counts only after a failure.
bool ReadListedFile(const std::string& entry, std::string& bytes, bool* tooLarge, std::string* why,
                    platform::Readers* readers = nullptr)
{
    for (const std::string& name : ListedFileNames(entry))
        if (ReadBytes(name, bytes, tooLarge, why, readers) || *tooLarge)
            return !*tooLarge;
    return false;
}

// Offset of the first line that begins (after blanks) with "BO_ ", or npos.
// Searching for the bare "BO_" would start inside BO_TX_BU_ of a new-symbols
// section and drag that section's rest, BS_: and BU_: into the middle of our file.
size_t FirstMessageLine(const std::string& text)
{
    // Returns the start of the line, not of the keyword, so leading blanks are copied too. In a
    // text of `VERSION ""`, CR LF, an empty line with CR LF and then "BO_ 5 A: 8 X", the result is
    // 10 + 2 + 2 = 14.
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t i = lineStart;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        // At the end of the text i equals its size; compare accepts that position and finds no
        // match, and the length test comes before text[i + 3] is read.
        if (text.compare(i, 3, "BO_") == 0 && i + 3 < text.size() && (text[i + 3] == ' ' || text[i + 3] == '\t'))
            return lineStart;
        size_t nl = text.find('\n', lineStart);
        if (nl == std::string::npos)
            break;
        lineStart = nl + 1;
    }
    return std::string::npos;
}

// Tells whether two names lead to one file, also when the file does not exist yet.
bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    // equivalent compares what the names lead to, so links to one file match however they are
    // spelled. It reports an error for missing files, which the error code takes in place of an
    // exception.
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec)
        return true;
    // On a first export the output is not there yet, so the paths are compared after resolving as
    // much of them as exists: "/data/sub/../out.dbc" then equals "/data/out.dbc". A path that
    // cannot be resolved counts as different.
    std::error_code ea, eb;
    fs::path ca = fs::weakly_canonical(a, ea);
    fs::path cb = fs::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

// Checks the same spellings that ReadListedFile would try, because the output file could be picked
// up under any one of them.
bool NamesFile(const std::string& entry, const std::string& path)
{
    for (const std::string& name : ListedFileNames(entry))
        if (SameFile(name, path))
            return true;
    return false;
}

// Fills the "%s" markers of a message from left to right; inserted texts
// (paths may hold "%s") are never searched again.
std::string FillIn(std::string text, std::initializer_list<std::string> values)
{
    size_t from = 0;
    for (const std::string& value : values) {
        // With "A %s B %s" and the values "x%s" and "y", the first replacement ends at position 5,
        // the next search begins there, and the result is "A x%s B y". Values without a marker are
        // dropped; markers without a value stay in the text.
        size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

} // namespace

void WriteDbcHeader(std::string& out)
{
    WriteLines(out, kHeader);
}

void WriteSpeedBlock(std::string& out)
{
    WriteLines(out, kSpeedBlock);
}

// Any layout other than 1 or 2, 0 included, writes nothing.
void WriteGpsBlock(std::string& out, int32_t layout)
{
    if (layout == 1)
        WriteLines(out, kGpsLayout1);
    else if (layout == 2)
        WriteLines(out, kGpsLayout2);
}

// Takes its figure from kMaxDbcFileBytes, the bound ReadBytes applies, so message and limit change
// together.
std::string DbcFileTooLargeText(const std::string& entry)
{
    return "Die DBC-Datei \"" + entry + "\" ist größer als "_cp +
           platform::FormatInt32(static_cast<int32_t>(kMaxDbcFileBytes / (1024 * 1024))) +
           " MB (die Grenze für DBC-Dateien) und wurde nicht gelesen."_cp;
}

// Appends the listed file from its first message line on; what stands before it, such as version
// and node list, is left out because our own header already has it. `out` and `readers` change
// only when the result is Appended.
AppendStatus AppendDbcFileBody(std::string& out, const std::string& entry, std::string* why, platform::Readers* readers)
{
    std::string bytes;
    bool tooLarge = false;
    // Collected apart from `readers`, so that a file that ends up contributing nothing does not
    // restrict who may read the output.
    platform::Readers source;
    if (!ReadListedFile(entry, bytes, &tooLarge, why, readers != nullptr ? &source : nullptr))
        return tooLarge ? AppendStatus::TooLarge : AppendStatus::Unreadable;
    size_t start = FirstMessageLine(bytes);
    if (start == std::string::npos)
        return AppendStatus::NoMessages;
    if (readers != nullptr)
        readers->Narrow(source);
    // Bytes are copied unchanged; CR LF and bare LF both become CR LF.
    out.reserve(out.size() + bytes.size() - start + bytes.size() / 16 + 2);
    // "a", LF, "b" becomes "a", CR LF, "b", while an existing CR LF passes unchanged because its
    // CR was copied just before. A CR on its own is kept as it is.
    for (size_t i = start; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\n' && (i == start || bytes[i - 1] != '\r'))
            out += '\r';
        out += c;
    }
    // Whatever follows must not continue the file's last line.
    if (bytes.back() != '\n')
        out += "\r\n";
    return AppendStatus::Appended;
}

// Copies the older list only into an empty one. True means that fileList has changed and the
// configuration needs saving; an older list that is unreadable or empty gives false.
bool TakeOverLegacyList(ILegacyAppendDbcList& legacy, std::vector<std::string>& fileList)
{
    if (!fileList.empty())
        return false;
    // Read into a local list first, so that a failed read leaves fileList as it was.
    std::vector<std::string> entries;
    if (!legacy.ReadEntries(entries) || entries.empty())
        return false;
    fileList.insert(fileList.end(), entries.begin(), entries.end());
    return true;
}

// Returns the text without touching the output file; outputPath serves only to recognise that file
// among the entries. It may extend fileList and shows message boxes on the way. The pointer
// arguments may be null, in which case the matching result is dropped.
std::string BuildDbcText(const std::vector<DbcModuleView>& modules, const DbcFrameSettings& settings,
                         std::vector<std::string>& fileList, ILegacyAppendDbcList* legacy,
                         const std::string& outputPath, bool* fileListChanged, std::string* duplicates,
                         platform::Readers* readers, std::string* overwritten)
{
    std::string out;
    out.reserve(4096 + modules.size() * 4096);
    WriteDbcHeader(out);
    // One run serves all modules, so that message names are kept apart across the whole file and
    // not just within a module.
    DbcExportRun run;
    // Each module's signal names, for its comments at the end of the file.
    std::vector<std::array<std::string, kDbcChannelCount>> signalNames(modules.size());
    // Marks where the messages begin, so that a second pass can cut them off and keep the header.
    const std::size_t messagesAt = out.size();
    const auto writeModules = [&] {
        for (std::size_t i = 0; i < modules.size(); ++i) {
            // Must be set before the messages are written: both reports use the module numbers
            // kept in the run as indexes into `modules`.
            run.module = static_cast<int>(i);
            WriteDbcMessages(out, modules[i], settings.lines, run);
            // Taken over after each module, because the run moves on to the next one while the
            // comments are written only at the very end.
            signalNames[i] = std::move(run.channelNames);
        }
    };
    writeModules();
    if (run.messageNames.Altered()) {
        // A message name had to change: written again with every name the
        // file holds reserved first, so that the valid ones keep their form
        // whatever comes before them. Without a change there is nothing to yield to.
        out.resize(messagesAt);
        // Starts afresh, or the value types, identifiers and overwritten channels of the first
        // pass would be there twice. The names have to be reserved for all modules before the
        // first message is written again. There is one repeat at most, and signalNames is filled
        // anew by it.
        run = DbcExportRun{};
        for (const DbcModuleView& m : modules)
            ReserveDbcMessageNames(m, settings.lines, run);
        writeModules();
    }
    // Made after a possible second pass, so that the report describes the messages that stay in
    // the text.
    if (duplicates)
        *duplicates = DuplicateMessageReport(modules, run);
    if (overwritten)
        *overwritten = OverwrittenChannelReport(modules, run);
    if (settings.speedDbc != 0)
        WriteSpeedBlock(out);
    WriteGpsBlock(out, settings.gpsDbc);

    // Has to come before the loop below, which then appends the entries just taken over in this
    // same export.
    bool changed = legacy && TakeOverLegacyList(*legacy, fileList);
    if (fileListChanged)
        *fileListChanged = changed;
    for (const std::string& entry : fileList) {
        // With the atomic write the old output would be appended to the new
        // one, and the file would grow on every save.
        if (!outputPath.empty() && NamesFile(entry, outputPath)) {
            // Only this text goes without the entry; it stays in fileList, and the remaining
            // entries are still appended.
            platform::ShowMessage(FillIn(platform::LoadStringResource(kIdsAppendedIsOutput), {entry}), kProgramName);
            continue;
        }
        std::string why;
        // NoMessages brings up no box: such a file simply adds nothing. For the two failures the
        // user is told and the loop goes on, so one bad entry does not cost the whole export.
        const AppendStatus appended = AppendDbcFileBody(out, entry, &why, readers);
        if (appended == AppendStatus::Unreadable)
            platform::ShowMessage(platform::LoadStringResource(kIdsCannotOpenAppended) + entry +
                                      (why.empty() ? std::string() : "\n(" + why + ")"),
                                  kProgramName);
        else if (appended == AppendStatus::TooLarge)
            platform::ShowMessage(DbcFileTooLargeText(entry), kProgramName, platform::MB_OK | platform::MB_ICONWARNING);
    }

    // Gathered while the module messages were written and held back until here, so that it follows
    // every message, those of the appended files included.
    out += run.valueTypes;
    out += "\r\n";
    // Uses the signal names noted when the messages were written, so that a comment refers to the
    // signal under the name it has in the file.
    for (std::size_t i = 0; i < modules.size(); ++i)
        WriteDbcComments(out, modules[i], settings.lines, &signalNames[i]);
    return out;
}

// Gives one line for each identifier that several modules use. From the pairs (256, 0), (256, 0),
// (256, 2) and (300, 1) comes a single line for 256 that names modules 0 and 2 once each; 300 gets
// none. Empty when no two modules share an identifier.
std::string DuplicateMessageReport(const std::vector<DbcModuleView>& modules, const DbcExportRun& run)
{
    std::vector<std::pair<uint32_t, int>> messages = run.messages;
    // Sorting by identifier and then by module puts equal identifiers side by side and orders the
    // modules within them. Comparing the first and last module of a group is then enough to see
    // whether more than one is involved.
    std::sort(messages.begin(), messages.end());
    std::string report;
    for (std::size_t i = 0; i < messages.size();) {
        std::size_t end = i + 1;
        while (end < messages.size() && messages[end].first == messages[i].first)
            ++end;
        // Only messages of different modules: a counter module writes one
        // message per channel, also for channels that share an identifier.
        if (messages[end - 1].second != messages[i].second) {
            report += "BO_ " + platform::FormatUInt32(messages[i].first) + ":";
            for (std::size_t j = i; j < end; ++j) {
                if (j > i && messages[j].second == messages[j - 1].second)
                    continue; // one module's messages name it once
                const int m = messages[j].second;
                // A module number outside the list appears as "?" and is not used as an index.
                const DbcModuleView* module = m >= 0 && static_cast<std::size_t>(m) < modules.size()
                                                  ? &modules[static_cast<std::size_t>(m)]
                                                  : nullptr;
                report += j > i ? ", " : " ";
                report += module ? ModuleNameText(module->serialText, module->designation) : "?";
            }
            report += "\r\n";
        }
        i = end;
    }
    return report;
}

// Joins neighbouring entries of the same module and identifier into one line and keeps the run's
// order; nothing is sorted here, so entries that do not stand together get separate lines.
std::string OverwrittenChannelReport(const std::vector<DbcModuleView>& modules, const DbcExportRun& run)
{
    std::string report;
    for (std::size_t i = 0; i < run.overwritten.size();) {
        // One line per module and message.
        const DbcExportRun::Overwritten& first = run.overwritten[i];
        const DbcModuleView* module = first.module >= 0 && static_cast<std::size_t>(first.module) < modules.size()
                                          ? &modules[static_cast<std::size_t>(first.module)]
                                          : nullptr;
        report += (module ? ModuleNameText(module->serialText, module->designation) : std::string("Modul")) + ", BO_ " +
                  platform::FormatUInt32(first.identifier) + ":";
        std::size_t j = i;
        for (; j < run.overwritten.size() && run.overwritten[j].module == first.module &&
               run.overwritten[j].identifier == first.identifier;
             ++j) {
            const DbcExportRun::Overwritten& o = run.overwritten[j];
            report += j > i ? ", " : " ";
            // Channels count from 0 in the run and from 1 for the user: channel 0 overwritten by
            // channel 2 reads as "Kanal 1" and "überschrieben von Kanal 3".
            report += "Kanal " + platform::FormatInt32(o.channel + 1);
            if (module)
                report += " \"" + module->channels[static_cast<std::size_t>(o.channel)].name + "\"";
            report += " (überschrieben von Kanal "_cp + platform::FormatInt32(o.by + 1) + ")";
        }
        report += "\r\n";
        i = j;
    }
    return report;
}

// Runs the whole export and returns how it went. The warnings about identifiers and overlapping
// channels do not hold back the write.
DbcExportResult ExportDbcModules(const std::vector<DbcModuleView>& modules, const DbcFrameSettings& settings,
                                 std::vector<std::string>& fileList, ILegacyAppendDbcList* legacy,
                                 const std::string& path)
{
    DbcExportResult result;
    // Starts as false for an empty list, so a configuration without modules still gets its file;
    // only a list made up entirely of data loggers needs none.
    bool onlyLoggers = !modules.empty();
    for (const DbcModuleView& m : modules)
        onlyLoggers = onlyLoggers && IsDataLoggerWord(m.designation);
    if (onlyLoggers) {
        // Returns before anything is built: the older list is not taken over, and a file already
        // at `path` stays as it is.
        result.status = DbcExportStatus::NotNeeded;
        return result;
    }
    std::string duplicates;
    // Nobody reads the file who cannot read every file whose messages it
    // takes: a set-up another user wrote may name the user's private DBC.
    platform::Readers readers;
    platform::WriteExtras extras;
    // Only the pointer is stored. BuildDbcText narrows `readers` afterwards and the write then
    // sees the final state, so `readers` must outlive the write.
    extras.readers = &readers;
    const platform::KeepFoldersWalked walked;
    std::string overwritten;
    std::string text = BuildDbcText(modules, settings, fileList, legacy, path, &result.fileListChanged, &duplicates,
                                    &readers, &overwritten);
    // What the file could not hold as the set-up says, in one box.
    std::string warning;
    if (!duplicates.empty())
        warning += "Die DBC-Datei " + platform::Utf8ToCp1252(path) +
                   " enthält CAN-Identifier mehrfach; DBC-Programme lehnen solche Dateien ab "
                   "oder legen die Botschaften zusammen:\r\n"_cp +
                   duplicates + "Vergeben Sie die CAN-Identifier dieser Module neu (Tools, \"ID Nummerieren\").";
    // The blank line between the two parts is added only when the first is present.
    if (!overwritten.empty())
        warning += (warning.empty() ? std::string() : std::string("\r\n\r\n")) + "Die DBC-Datei " +
                   platform::Utf8ToCp1252(path) +
                   " enthält diese Kanäle nicht: ein späterer Kanal derselben Botschaft überschreibt ihre Bits, "
                   "und DBC-Programme lehnen Botschaften mit überlappenden Signalen ab:\r\n"_cp +
                   overwritten +
                   "Legen Sie die Kanäle im Dialog des Moduls auf freie Bits (anderer Identifier oder Bitoffset) "
                   "oder schalten Sie einen davon aus."_cp;
    // Shown before the write, so it appears even if the write then fails.
    if (!warning.empty())
        platform::ShowMessage(warning, kProgramName, platform::MB_OK | platform::MB_ICONWARNING);
    // Named after the configuration file: a link planted there by someone
    // else is not followed.
    if (platform::WriteFileAtomicWith(path, text, extras, &result.error)) {
        result.status = DbcExportStatus::Written;
        return result;
    }
    // fileListChanged keeps the value BuildDbcText gave it: entries taken from the older list
    // remain in the configuration's list even though no file was written.
    result.status = DbcExportStatus::Failed;
    // The path is a UTF-8 file name; messages are Windows-1252 text.
    std::string message =
        FillIn(platform::LoadStringResource(kIdsDbcWriteFailed), {platform::Utf8ToCp1252(path), result.error});
    platform::ShowMessage(message, platform::LoadStringResource(kIdsError), platform::MB_OK | platform::MB_ICONERROR);
    return result;
}

} // namespace dbc
