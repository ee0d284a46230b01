/*
 * Reads a bench calibration file line by line, with one index that moves forward through header,
 * data and trailer. The header supplies the number of fields and the positions of flow and
 * frequency, and the data part relies on these to pick values out of each record. The trailer is
 * then searched for its keys. Everything gathers in a local structure that replaces the caller's
 * only after the last line, so an error leaves the output untouched. Loading from disk is a thin
 * step in front of the same parser.
 */
#include "calibration/FlowSavFile.h"

#include <fstream>
#include <sstream>

#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"
#include "platform/TextParts.h"
#include "platform/files/GuardedFile.h"

namespace {

// The highest frequency that fits a 16-bit code in tenths of a hertz (65535); FrequencyCode would
// cap anything above it.
constexpr double kMaxHertz = 6553.5;

std::string LineError(int line, const std::string& what)
{
    return platform::FormatC("Fehler in der Kalibrierdatei, Zeile %d: ", line) + what;
}

bool Number(const std::string& text, double& value)
{
    return platform::ParseDoubleStrict(std::string(platform::TrimChars(text, " \t")), value);
}

bool Count(const std::string& text, int& value)
{
    // Parsed into a local, so the caller's count keeps its value when the text is refused.
    int32_t v = 0;
    if (!platform::ParseInt32Strict(std::string(platform::TrimChars(text, " \t")), v) || v < 0)
        return false;
    value = v;
    return true;
}

} // namespace

bool ParseSavText(const std::string& text, SavFile& out, std::string& error)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline removes only the LF; the CR of a CR LF file would otherwise stay at the end of
        // each value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    SavFile f;
    int declared = 0;
    size_t i = 0;
    size_t afterNames = 0; // without data the trailer is looked for from here
    bool data = false;
    // Header: the field names follow their count, one per line.
    while (i < lines.size() && !data) {
        const std::string& line = lines[i];
        if (line.find("Data fields:") != std::string::npos) {
            if (i + 1 >= lines.size() || !Count(lines[i + 1], f.fieldCount)) {
                error = LineError(static_cast<int>(i + 2), "Anzahl der Datenfelder fehlt oder ist keine Zahl.");
                return false;
            }
            i += 2;
            for (int k = 1; k <= f.fieldCount && i < lines.size(); ++k, ++i) {
                if (k == 1)
                    continue; // the first name is never a value field
                // Positions count from 1, as k does in the data loop; if several names match, the
                // last one counts.
                if (lines[i].find("FLOW_VOL_RATE") != std::string::npos)
                    f.flowField = k;
                else if (lines[i].find("FLOW_FREQ") != std::string::npos)
                    f.frequencyField = k;
            }
            // Lies behind the names, so that a field name containing a trailer key such as DATE is
            // not taken for the trailer.
            afterNames = i;
            continue;
        }
        if (line.find("Calibration data:") != std::string::npos) {
            if (i + 1 >= lines.size() || !Count(lines[i + 1], declared)) {
                error = LineError(static_cast<int>(i + 2), "Anzahl der Datensätze fehlt oder ist keine Zahl."_cp);
                return false;
            }
            i += 2;
            data = true;
            break;
        }
        ++i;
    }
    // Data: records of fieldCount non-empty lines.
    if (data && f.fieldCount > 0) {
        for (int r = 0; r < declared; ++r) {
            SavRecord record;
            for (int k = 1; k <= f.fieldCount; ++k) {
                // Blank lines between values are skipped and do not count as fields.
                while (i < lines.size() && platform::TrimChars(lines[i], " \t").empty())
                    ++i;
                if (i >= lines.size()) {
                    // r is the number of complete records: with 3 declared and the text ending
                    // within the third, the message says 2.
                    error = LineError(
                        static_cast<int>(i + 1),
                        platform::FormatC("%d Datens\xE4tze angek\xFCndigt, aber nur %d vorhanden.", declared, r));
                    return false;
                }
                const int lineNumber = static_cast<int>(i + 1);
                double value = 0.0;
                // Only the two named fields have to be numbers; other fields may hold any text and
                // are just passed over.
                if ((k == f.flowField || k == f.frequencyField) && !Number(lines[i], value)) {
                    error = LineError(lineNumber, "\"" + lines[i] + "\" ist keine Zahl.");
                    return false;
                }
                if (k == f.flowField) {
                    if (value < 0.0) {
                        error = LineError(lineNumber, "Negativer Durchfluss.");
                        return false;
                    }
                    record.gallonsPerMinute = value;
                }
                if (k == f.frequencyField) {
                    if (value < 0.0 || value > kMaxHertz) {
                        error = LineError(lineNumber, "Frequenz außerhalb 0 bis 6553,5 Hz."_cp);
                        return false;
                    }
                    record.hertz = value;
                }
                // Overwritten by each field, so it ends on the record's last value line, which
                // SavToSensorRows names in its message.
                record.line = lineNumber;
                ++i;
            }
            f.records.push_back(record);
        }
    }
    // Without a data key the header loop has run to the end of the text, so the index must go back
    // for the trailer search.
    if (!data)
        i = afterNames;
    // Trailer: each key is followed by its value line.
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int valueLine = static_cast<int>(i + 2);
        // A key on the very last line gets an empty value instead of a read past the end.
        const std::string value = i + 1 < lines.size() ? lines[i + 1] : std::string();
        // The first matching key decides, and a key that occurs again replaces the earlier value.
        if (line.find("SERIAL_NO") != std::string::npos) {
            f.serialNumber = std::string(platform::TrimChars(value, " \t"));
        } else if (line.find("FLOW_VISC") != std::string::npos) {
            double v = 0.0;
            if (!Number(value, v)) {
                error = LineError(valueLine, "Viskosität \""_cp + value + "\" ist keine Zahl.");
                return false;
            }
            // Kept as text after the check; SavToFlowCharacteristic converts it later.
            f.viscosity = std::string(platform::TrimChars(value, " \t"));
        } else if (line.find("DATE") != std::string::npos) {
            f.date = std::string(platform::TrimChars(value, " \t").substr(0, 8));
        } else {
            continue;
        }
        ++i; // the value line is not tested itself
    }
    // Reached only when no line was refused.
    out = std::move(f);
    return true;
}

bool ReadSavFile(const std::string& path, SavFile& out, std::string& error)
{
    // Only a regular file of bounded size, through links the user trusts.
    std::string text;
    // An unreadable file ends here with the reason in the message, and the parser is not called.
    if (std::string why;
        platform::ReadGuarded(path, platform::kMostTextFileBytes, text, &why) != platform::GuardedResult::Ok) {
        error = "Die Datei " + path + " kann nicht geöffnet werden ("_cp + why + ").";
        return false;
    }
    return ParseSavText(text, out, error);
}
