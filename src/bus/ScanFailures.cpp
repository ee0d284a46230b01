/*
 * Collects what a bus search met and formats it as German text for the user. During the search the
 * recording methods append failures to m_items in the order met, or store how far each part came.
 * Afterwards Text gives one line per failure, and CancelText combines the stored progress, the
 * number of added modules and those lines. Sentinel values such as -1 mark a part that was not
 * cancelled, so one collector serves one search and is not reset.
 */
#include "bus/ScanFailures.h"

#include "platform/Cp1252Literal.h"
#include "platform/Numbers.h"

std::string ScanFailureLine(const ScanFailure& failure)
{
    // Serial number 0 counts as known; a negative one falls back to the identifier in hexadecimal,
    // so 291 reads "0x123".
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
    // The separator goes in front of every line but the first, so the text has no trailing newline
    // and is empty without failures.
    for (const ScanFailure& failure : m_items)
        text += (text.empty() ? "" : "\n") + ScanFailureLine(failure);
    return text;
}

// Does not mark the search as cancelled: a range without a stop station is reported as asked
// completely. Without this call the default range 0..-1 is empty and CancelText leaves the CCP
// part out.
void CScanFailures::CcpRange(int32_t first, int32_t last)
{
    m_ccpFirst = first;
    m_ccpLast = last;
}

void CScanFailures::CcpCancelledAt(int32_t station)
{
    m_cancelled = true;
    m_ccpStopped = station;
}

void CScanFailures::XcpCancelledBefore()
{
    m_cancelled = true;
    m_xcpNotAsked = true;
}

void CScanFailures::XcpCancelledAt(int asked, int total)
{
    m_cancelled = true;
    m_xcpAsked = asked;
    m_xcpTotal = total;
}

void CScanFailures::VersionsCancelledAt(int read, int total)
{
    m_cancelled = true;
    m_versionsRead = read;
    m_versionsTotal = total;
}

namespace {

// "5" or "1 bis 26".
std::string Span(int32_t first, int32_t last)
{
    const std::string from = platform::FormatInt32(first);
    return first == last ? from : from + " bis " + platform::FormatInt32(last);
}

// "Station 5" or "Stationen 1 bis 26".
std::string Stations(int32_t first, int32_t last)
{
    return (first == last ? "Station " : "Stationen ") + Span(first, last);
}

} // namespace

// Does not check m_cancelled, so ask Cancelled() first. With the range 1..26, stopping at 5 gives
// "Stationen 1 bis 4 abgefragt, 5 bis 26 nicht."; stopping at 1 gives "keine Station abgefragt".
std::string CScanFailures::CancelText(int added) const
{
    std::string text = "Die Suche wurde abgebrochen.\n";
    if (m_ccpLast >= m_ccpFirst) {
        if (m_ccpStopped < 0)
            text += "\nCCP: " + Stations(m_ccpFirst, m_ccpLast) + " abgefragt.";
        else if (m_ccpStopped == m_ccpFirst)
            text += "\nCCP: keine Station abgefragt (" + Stations(m_ccpFirst, m_ccpLast) + " nicht).";
        else
            text += "\nCCP: " + Stations(m_ccpFirst, m_ccpStopped - 1) + " abgefragt, " +
                    Span(m_ccpStopped, m_ccpLast) + " nicht.";
    }
    // The order of the tests matters: XcpScanned may also be set for a cancelled search, so the
    // partial count must win over "kompletter Bereich". The literals are split after \xFC because
    // the following "b" would be read as another hexadecimal digit.
    if (m_xcpNotAsked)
        text += "\nXCP: nicht gesucht.";
    else if (m_xcpAsked >= 0)
        text += "\nXCP: " + platform::FormatInt32(m_xcpAsked) + " von " + platform::FormatInt32(m_xcpTotal) +
                " Modulen abgefragt, die \xFC"
                "brigen nicht.";
    else if (m_xcpScanned)
        text += "\nXCP: kompletter Bereich abgefragt.";
    if (m_versionsRead >= 0)
        text += "\nFirmware-Versionen: von " + platform::FormatInt32(m_versionsRead) + " der " +
                platform::FormatInt32(m_versionsTotal) +
                " Module gelesen, von den \xFC"
                "brigen nicht.";
    text += "\n\n";
    if (added <= 0)
        text += "Bis dahin keine neuen Module gefunden.";
    else if (added == 1)
        text += "Bis dahin 1 neues Modul gefunden.";
    else
        text += "Bis dahin " + platform::FormatInt32(added) + " neue Module gefunden.";
    if (!m_items.empty())
        text += "\n\n" + Text();
    return text;
}
