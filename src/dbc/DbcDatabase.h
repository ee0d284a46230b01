#pragma once
// Reads DBC files (and the channels of configured modules) into the signal
// records of a data-logger bus, and merges freshly read signals with the
// records the bus already holds. Carries nothing from one reload to the
// next. Texts stay Windows-1252 bytes as the files hold them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbc/DbcExport.h"
#include "dbc/DbcModuleExport.h"
#include "model/LoggerRecords.h"

class CConfiguration;

namespace dbc {

// What one DBC text yielded.
struct DbcParseResult {
    int messages = 0;
    int signalCount = 0;
    // Signals left out: a start bit or length beyond 255 (CAN FD frames)
    // does not fit the records, and a message identifier beyond 32 bits
    // names no frame.
    int skippedSignals = 0;
};

// Finds the configured module with a serial number as the DBC export sees
// it; nothing when there is none.
using DbcModuleFinder = std::function<std::optional<DbcModuleView>(int32_t serial)>;

// The last module in the module list's display order with that serial, from
// `configuration`, with the export's options (pre-dividers).
DbcModuleFinder ConfiguredModuleFinder(const CConfiguration* configuration, const DbcExportOptions& options);

// True for a file-list entry that names a configured module (a three-letter
// family prefix and the serial number, "ZEB1234") rather than a file.
bool IsModuleEntry(const std::string& entry);

} // namespace dbc

class CDbcDatabase {
public:
    // Module entries are looked up in the program's configuration.
    CDbcDatabase();
    CDbcDatabase(dbc::DbcModuleFinder finder, dbc::DbcExportSettings settings);
    ~CDbcDatabase();

    // Appends to `target` the signals of every entry of `files` that
    // `busSignals` does not represent yet (no record with that source) and
    // that was not read earlier in this reload. An entry naming an existing
    // file is read as a DBC file; else one of the module form gives that
    // module's channels; anything else is reported as a missing file.
    void LoadFiles(const DbcFileRefList& files, const DbcSignalList& busSignals, DbcSignalList& target);

    // Parses one DBC text held in memory; `source` becomes every record's source.
    dbc::DbcParseResult ParseFile(std::string_view text, const std::string& source, DbcSignalList& target);

    // Reads the file at `path` and parses it; false when it cannot be read
    // (reported in Problems()).
    bool ReadFile(const std::string& path, DbcSignalList& target);

    // Appends the active channels of the module named by `entry` ("ZEB1234").
    void LoadModuleSignals(const std::string& entry, DbcSignalList& target);

    // Appends the signals of one file-list entry: read as a DBC file when it
    // names an existing file, else as a module entry when it has that form,
    // else reported as a missing file.
    void LoadEntry(const std::string& entry, DbcSignalList& target);

    // Moves every record of `busSignals` that `fresh` defines into `fresh`,
    // keeping its selection settings; records of no fresh signal stay.
    void RefreshSignals(DbcSignalList& busSignals, DbcSignalList& fresh);

    // The bus page's reload of one bus: LoadFiles into a fresh list,
    // RefreshSignals, then the fresh list appended to `busSignals`. With
    // `freshUnrecorded`, freshly read signals come in unselected (module
    // entries otherwise come in selected by their channel flags).
    void ReloadBus(const DbcFileRefList& files, DbcSignalList& busSignals, bool freshUnrecorded = false);

    // The second half of ReloadBus: `fresh`, read from the bus's entries,
    // merged into `busSignals`.
    void MergeFresh(DbcSignalList& busSignals, DbcSignalList fresh, bool freshUnrecorded);

    // Folder (UTF-8) against which relative file entries are read (the folder
    // of the configuration file, so that a set-up moves with its DBC files);
    // empty: the working folder.
    void SetBaseFolder(std::string folder) { m_baseFolder = std::move(folder); }

    // German texts, one per file or module entry that could not be read
    // whole, in the order met; empty when all went well.
    const std::vector<std::string>& Problems() const { return m_problems; }

private:
    void Report(std::string text);
    // The messages a file's parse calls for.
    void ReportParse(const std::string& source, const dbc::DbcParseResult& r);
    std::string Resolve(const std::string& path) const;

    dbc::DbcModuleFinder m_finder;
    dbc::DbcExportSettings m_settings;
    std::string m_baseFolder;
    std::vector<std::string> m_problems;
};

// Gives `target` every field of `record` (the position keeps its place).
void SetAt(DbcSignalList& list, std::size_t position, const DbcSignal& record);

// Gives `fresh` the user's settings of `recorded` (logging, display, alarm,
// trigger group, index) and marks it selected; how the signal is decoded
// stays `fresh`'s.
void KeepSettings(DbcSignal& fresh, const DbcSignal& recorded);

// The signal definitions of the entries that many buses list (the buses of
// all data loggers of one save): each file or module entry read at its
// first use and only then, its problems reported once through `database`.
// What a caller takes is a copy that holds only its own texts, so that the
// entries' catalogues go when this ends.
class CDbcDefinitions {
public:
    explicit CDbcDefinitions(CDbcDatabase& database);
    ~CDbcDefinitions();
    CDbcDefinitions(const CDbcDefinitions&) = delete;
    CDbcDefinitions& operator=(const CDbcDefinitions&) = delete;

    // Reads `entry` unless it was read before.
    void Load(const std::string& entry) { EntryOf(entry); }

    // Every signal of `entry`, read at first use.
    const DbcSignalList& Signals(const std::string& entry);

    // The first signal of `entry` named as `name` before its "#" (a copy's
    // number left out), as the bus page's merge finds it; null when the entry
    // defines no such signal or cannot be read.
    const DbcSignal* Find(const std::string& entry, const JoinedText& name);

private:
    struct Entry;
    Entry& EntryOf(const std::string& entry);

    CDbcDatabase& m_database;
    std::unordered_map<std::string, std::unique_ptr<Entry>> m_entries;
};
