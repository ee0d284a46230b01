#include "bus/ScanFailures.h"

#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

std::string ScanFailureLine(const ScanFailure& failure)
{
    std::string line = failure.serial >= 0
                           ? "Modul mit Seriennummer " + platform::FormatInt32(failure.serial)
                           : "XCP-Modul mit Kennung " + platform::FormatC("0x%X", failure.xcpIdentifier);
    if (failure.kind == ScanFailure::Kind::TwoModules)
        return line + ": zwei Module antworten";
    line += ": Lesen fehlgeschlagen";
    if (failure.recordUnsynced)
        line += ", Übereinstimmung mit der Konfiguration unbekannt"_cp;
    return line;
}

void CScanFailures::ReadFailed(int32_t serial, uint32_t xcpIdentifier, bool recordUnsynced)
{
    m_items.push_back({ScanFailure::Kind::ReadFailed, serial, xcpIdentifier, recordUnsynced});
}

void CScanFailures::TwoModules(int32_t serial, uint32_t xcpIdentifier)
{
    m_items.push_back({ScanFailure::Kind::TwoModules, serial, xcpIdentifier, false});
}

std::string CScanFailures::Text() const
{
    std::string text;
    for (const ScanFailure& failure : m_items)
        text += (text.empty() ? "" : "\n") + ScanFailureLine(failure);
    return text;
}
