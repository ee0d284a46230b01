#pragma once
// What a bus search heard but did not take, for the one message at its end.
// Both families' searches and the reads they make are handed the search's
// collector; the message is formatted here alone.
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

private:
    std::vector<ScanFailure> m_items;
};
