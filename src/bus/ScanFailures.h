#pragma once
// What a bus search heard but did not take, and how far it came when it was
// cancelled, for the one message at its end. Both families' searches and the
// reads they make are handed the search's collector; the message is
// formatted here alone.
#include <cstdint>
#include <string>
#include <vector>

// A module the search heard but did not take: its read failed (and a record
// of it no longer counts as agreeing with it), or two modules answered where
// one was expected. Named by its serial number where the search learned it,
// else by the second-family command identifier it answered on.
struct ScanFailure {
    enum class Kind { ReadFailed, TwoModules };
    Kind kind = Kind::ReadFailed;
    int32_t serial = -1;         // -1: not known
    uint32_t xcpIdentifier = 0;  // master-to-slave identifier, for a module of unknown serial number
    bool recordUnsynced = false; // a record of the module was marked as no longer agreeing with it
};

// "Modul mit Seriennummer 12: Lesen fehlgeschlagen", "XCP-Modul mit Kennung
// 0x123: zwei Module antworten" and so on, Windows-1252.
std::string ScanFailureLine(const ScanFailure& failure);

// The failures of one search, both families, in the order they were met.
class CScanFailures {
public:
    void ReadFailed(int32_t serial, uint32_t xcpIdentifier, bool recordUnsynced);
    void TwoModules(int32_t serial, uint32_t xcpIdentifier);
    bool Empty() const { return m_items.empty(); }
    const std::vector<ScanFailure>& Items() const { return m_items; }
    // The search's end message: one line per failure.
    std::string Text() const;

    // ----- a cancelled search -----
    // The first family's search goes through the stations first..last.
    void CcpRange(int32_t first, int32_t last);
    // It was cancelled before asking `station`: from there on nothing was asked.
    void CcpCancelledAt(int32_t station);
    // The second family's search was cancelled before it began.
    void XcpCancelledBefore();
    // The second family's search ran (its end or its cancel).
    void XcpScanned() { m_xcpScanned = true; }
    // It was cancelled after asking `asked` of the `total` modules it heard or knows.
    void XcpCancelledAt(int asked, int total);
    // The firmware versions of the modules after the search: read of `read` of `total`.
    void VersionsCancelledAt(int read, int total);
    bool Cancelled() const { return m_cancelled; }
    // What a cancelled search says: that it was cancelled, how far each
    // part came, how many modules it added and (after a blank line) the
    // failures. Windows-1252.
    std::string CancelText(int added) const;

private:
    std::vector<ScanFailure> m_items;
    bool m_cancelled = false;
    int32_t m_ccpFirst = 0;
    int32_t m_ccpLast = -1;    // below m_ccpFirst: no first-family search
    int32_t m_ccpStopped = -1; // first station not asked; -1 none left out
    bool m_xcpNotAsked = false;
    bool m_xcpScanned = false;
    int m_xcpAsked = -1; // -1: not cancelled inside
    int m_xcpTotal = 0;
    int m_versionsRead = -1; // -1: not cancelled there
    int m_versionsTotal = 0;
};
