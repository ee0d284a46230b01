/*
 * Builds the list label of a flow characteristic from its header and converts flows between units.
 * The label depends first on the point count, which doubles as a read state, and then on the
 * module kind.
 */
#include "model/FlowCharacteristicHeader.h"

#include <cstring>

#include "platform/Numbers.h"

float FlowCharacteristicHeader::FullScaleFloat() const
{
    // Copies the bits without converting: this suits only headers whose fullScale was stored as a
    // float.
    float value = 0.0f;
    std::memcpy(&value, &fullScale, sizeof value);
    return value;
}

void FlowCharacteristicHeader::SetFullScaleFloat(float value)
{
    std::memcpy(&fullScale, &value, sizeof value);
}

std::string FlowCharacteristicLabel(const FlowCharacteristicHeader& header, int k, int kind)
{
    if (header.pointCount == FlowCharacteristicHeader::kNotRead)
        return platform::FormatC("Kennlinie%i", k + 1);
    if (header.pointCount == FlowCharacteristicHeader::kEmpty)
        return "- leer -";
    if (header.pointCount == FlowCharacteristicHeader::kReadFailed)
        return "- nicht gelesen -";
    // The "unit text" of the label is the header's additional information.
    const double value = header.viscosity;
    const std::string& unit = header.additionalInfo;
    // Kind 2 identifies itself by text and drops empty brackets; the other kinds print the numeric
    // serial and keep them.
    if (kind == 2) {
        if (unit.empty())
            return platform::FormatC("SN:%s - %.2f", header.serialText.c_str(), value);
        return platform::FormatC("SN:%s - %.2f [%s]", header.serialText.c_str(), value, unit.c_str());
    }
    return platform::FormatC("SN:%u - %.2f [%s]", header.serialNumber, value, unit.c_str());
}

double FlowUnitFactor(const std::string& unit)
{
    if (unit == "l/s")
        return 1.0 / 60.0;
    if (unit == "l/h")
        return 60.0;
    return 1.0;
}

double FlowFromSi(double value, std::string_view unit)
{
    if (unit.find("l/s") != std::string_view::npos)
        return value * 1000.0;
    // Must precede the "l/min" test, because "gal/min" contains that text. For example, 0.001
    // m^3/s gives about 15.85 gal/min.
    if (unit.find("gal/min") != std::string_view::npos)
        return value * 60000.0 * 0.26417205235814845;
    if (unit.find("l/min") != std::string_view::npos)
        return value * 60000.0;
    if (unit.find("l/h") != std::string_view::npos)
        return value * 3600000.0;
    return value;
}
