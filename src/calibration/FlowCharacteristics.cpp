/*
 * Converts flow characteristics between the calibration block, the editors' structures and the
 * rows of a flow sensor. One half moves whole sets between block and structures, using the codec
 * for the records and a text form for serial, viscosity, date and maximum. The other half takes a
 * parsed bench file and turns US gallons per minute into m^3/s or into l/min, with frequencies
 * passing through 16-bit codes. Both imports build their result in a local and hand it over at the
 * end, so a refused file leaves the target or the rows as they were.
 */
#include "calibration/FlowCharacteristics.h"

#include <algorithm>
#include <cmath>

#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

namespace {

std::string TooManyPoints(size_t count)
{
    // The literal is split after \xF6 because the following "c" is a hex digit and would be read
    // as part of the escape. The 32 is plain text here and has to follow kMaxCharacteristicPoints
    // by hand.
    return platform::FormatC("Die Kennlinie hat %u Punkte; erlaubt sind h\xF6"
                             "chstens 32.",
                             static_cast<unsigned>(count));
}

} // namespace

void BlockToCharacteristics(const std::vector<uint8_t>& block, FlowCharacteristicSet& set)
{
    for (size_t k = 0; k < set.size(); ++k) {
        const FlowCalibrationRecord record = DecodeFlowCalibrationRecord(block.data(), block.size(), k);
        // Created anew for each record, so nothing parsed from one record carries over into the
        // next.
        CharacteristicInfo info;
        ParseCharacteristicInfo(record.infoText, info);
        FlowCharacteristic& c = set[k];
        c.serialNumber = info.serialNumber;
        c.viscosity = info.viscosity;
        c.info = info.info;
        c.calibrationDate = info.calibrationDate;
        c.maximum = info.maximum;
        c.points = record.points;
        c.pointCount = static_cast<uint16_t>(c.points.size());
    }
}

std::vector<uint8_t> CharacteristicsToBlock(const FlowCharacteristicSet& set, std::vector<uint8_t> block)
{
    // Must come first: the encoder gets only a pointer, so the block needs its full size. A short
    // or empty block is filled up with zeros, a longer one is cut.
    block.resize(flowblock::kBlockSize, 0);
    for (size_t k = 0; k < set.size(); ++k) {
        const FlowCharacteristic& c = set[k];
        CharacteristicInfo info;
        info.serialNumber = c.serialNumber;
        info.viscosity = c.viscosity;
        info.info = c.info;
        info.calibrationDate = c.calibrationDate;
        info.maximum = c.maximum;
        EncodeFlowCalibrationRecord(block.data(), k, FormatCharacteristicInfo(info), c.points);
    }
    return block;
}

float GallonsPerMinuteToCubicMetresPerSecond(double gpm)
{
    // Litres to cubic metres, then minutes to seconds: 60 gpm are 227.1247 l/min, which gives
    // 0.003785 m^3/s.
    return static_cast<float>(gpm * kLitresPerUsGallon * 0.001 / 60.0);
}

bool SavToFlowCharacteristic(const SavFile& file, const std::string& maximum, FlowCharacteristic& target,
                             std::string& error)
{
    if (file.records.size() > kMaxCharacteristicPoints) {
        error = TooManyPoints(file.records.size());
        return false;
    }
    // Starts from the present characteristic, so the info text and any trailer field the file
    // lacks keep their old values.
    FlowCharacteristic c = target;
    c.maximum = maximum;
    c.points.clear();
    for (const SavRecord& r : file.records) {
        FlowCurvePoint p;
        p.flow = GallonsPerMinuteToCubicMetresPerSecond(r.gallonsPerMinute);
        // Stored in tenths of a hertz, cut off: 123.45 Hz becomes 1234.
        p.frequency = FrequencyCode(r.hertz);
        c.points.push_back(p);
    }
    c.pointCount = static_cast<uint16_t>(c.points.size());
    if (file.serialNumber)
        c.serialNumber = *file.serialNumber;
    if (file.viscosity)
        c.viscosity = static_cast<float>(platform::ParseLeadingDouble(*file.viscosity));
    if (file.date)
        c.calibrationDate = *file.date;
    target = std::move(c);
    return true;
}

uint16_t FlowCode(double litresPerMinute, uint16_t maximumFlow)
{
    // A maximum of 0 would divide by zero below.
    if (maximumFlow == 0 || litresPerMinute <= 0.0)
        return 0;
    // Cut off, not rounded, and capped at 65535: 50 l/min of 100 gives 32767.5 and so code 32767,
    // which FlowFromCode turns back into 49.9992.
    return static_cast<uint16_t>(std::min(std::trunc(litresPerMinute * 65535.0 / maximumFlow), 65535.0));
}

double FlowFromCode(uint16_t code, uint16_t maximumFlow)
{
    return code * static_cast<double>(maximumFlow) / 65535.0;
}

uint16_t FrequencyCode(double hertz)
{
    // Written as a negated comparison so that NaN gives 0 too.
    if (!(hertz > 0.0))
        return 0;
    return static_cast<uint16_t>(std::min(std::trunc(hertz * 10.0), 65535.0));
}

bool SavToSensorRows(const SavFile& file, uint16_t maximumFlow, std::vector<std::pair<double, double>>& rows,
                     std::string& error, std::string& note)
{
    note.clear();
    if (maximumFlow == 0) {
        error = "FlowMax must be >0";
        return false;
    }
    std::vector<std::pair<double, double>> out;
    for (const SavRecord& r : file.records) {
        const double flow = r.gallonsPerMinute * kLitresPerUsGallon;
        // Tested on the exact flow, because FlowCode would quietly cap anything larger at the
        // maximum.
        if (flow > maximumFlow) {
            error = platform::FormatC("Fehler in der Kalibrierdatei, Zeile %d: Durchfluss %.3f l/min \xFC"
                                      "ber dem Maximum %u l/min.",
                                      r.line, flow, static_cast<unsigned>(maximumFlow));
            return false;
        }
        // Sent through the codes and back, so the rows show the values a packed point can hold.
        out.emplace_back(FlowFromCode(FlowCode(flow, maximumFlow), maximumFlow),
                         FrequencyFromCode(FrequencyCode(r.hertz)));
    }
    // Stable, so among equal flows the file order stays and the last of the largest ones becomes
    // the base of the extrapolation.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (out.empty()) {
        note = "Die Kalibrierdatei enthält keine Kennlinienpunkte."_cp;
    } else if (out.back().first <= 0.0) {
        note = "Der größte Durchfluss ist 0: die Kennlinie wird nicht bis zum Maximum verlängert."_cp;
    } else {
        // Line through the origin: a last row of 80 l/min at 400 Hz and a maximum of 100 give 500
        // Hz.
        const double frequency = out.back().second * maximumFlow / out.back().first;
        out.emplace_back(static_cast<double>(maximumFlow), frequency);
        out.emplace_back(0.0, 0.0);
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // Checked after the two rows are added, so a file that gets them may hold at most 30 records.
    if (out.size() > kMaxCharacteristicPoints) {
        error = TooManyPoints(out.size());
        return false;
    }
    rows = std::move(out);
    return true;
}
