#pragma once
// The grid of a bus's signal page that lists the signals chosen for
// recording, one row per recording, with logging, trigger group, display
// time-out, display, alarm limits and wire break. Columns 0 and 1 name the
// row's signal (message name and signal name).
#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>

#include "grid/CellGrid.h"
#include "model/LoggerRecords.h"

class CAlarmLimitsDlg;

class CVanDrelGridTimeRecord : public CCellGrid {
    Q_OBJECT
public:
    enum Column : int32_t {
        ColMessage = 0,
        ColSignal = 1,
        ColLogging = 2,
        ColTrigger = 3,
        ColTimeout = 4,
        ColDisplay = 5,
        ColAlarmMin = 6,
        ColAlarmMax = 7,
        ColWireBreak = 8,
        ColIndex = 9,
        ColumnCount = 10
    };
    enum Command : uint32_t {
        CmdCopyAll = 2001,
        CmdCopySameUnit = 2002,
        CmdDelete = 2003,
        CmdCopyMessage = 2004,
        CmdCopyFile = 2005,
        CmdChangeAlarm = 2006,
        CmdAlarmOff = 2007,
        CmdCopySelected = 2008
    };

    explicit CVanDrelGridTimeRecord(QWidget* parent = nullptr);
    ~CVanDrelGridTimeRecord() override;

    void SetSignalList(DbcSignalList& signalList) { m_signals = &signalList; }

    // First list position of each record key (RecordKey), built once for
    // work over many rows.
    using RecordIndex = std::unordered_map<std::string, std::size_t>;
    RecordIndex BuildRecordIndex() const;
    // The record a row stands for: the first whose key is column 0, ".",
    // column 1.
    std::optional<std::size_t> FindRowRecord(int32_t row, const RecordIndex* index = nullptr) const;
    // The first record named `name`; its position, or none.
    std::optional<std::size_t> FindSignalNode(const std::string& name, DbcSignal* out) const;

    // Rows: from a stored signal, or for a new recording (Event, no alarms).
    int32_t AppendStoredRow(const DbcSignal& s);
    int32_t AppendNewRow(const std::string& message, const std::string& signal, const DbcSignal& s);
    // Writes row `row` back into `s` (the signal page sets the index).
    void StoreRow(int32_t row, DbcSignal& s) const;

    // Display-info layout: wide columns with display and alarms, or narrow.
    void SetDisplayInfo(bool on);
    // Choices of column 3: the time-group names and an empty one.
    void SetTriggerChoices(const QString& choices);

    QString Text(int32_t col, int32_t row) const;
    void SetText(int32_t col, int32_t row, const QString& text);

    void OnInitGrid() override;
    void OnCellRButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point, int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    int OnBeginCellEdit(int32_t col, int32_t row, QWidget** editCtrl) override;

private:
    void DeleteSelectedRows();
    void ChangeAlarm(int32_t row);
    std::string UnitOfRow(int32_t row) const;

    DbcSignalList* m_signals = nullptr;
    QFont m_font;
};

// The name a row or a tree path gives a record: its name, or for a module's
// channel (a bare name) its message name (the identifier), "." and its name.
std::string RecordKey(const DbcSignal& s);

// Logging codes 0-11 and their texts ("Aus", "Event", "0.1Hz" ... "100Hz").
QString LoggingText(int code);
// The code of a logging text; -1 for any other text.
int LoggingCode(const QString& text);
