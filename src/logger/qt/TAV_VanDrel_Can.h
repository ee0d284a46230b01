#pragma once
// The page of one CAN bus on which the signals to record are chosen: the
// bus's files, messages and signals as a tree, the recordings in a grid, and
// the bus's raw-data switch and format. Shown, it rebuilds tree and grid from
// the bus's signal list; left, it writes the grid back into the records.
#include <QPointer>
#include <string>
#include <vector>

#include "logger/qt/LoggerPage.h"
#include "logger/qt/SignalSearchDlg.h"
#include "model/LoggerRecords.h"

class CCheckTreeCtrl;
class CVanDrelGridTimeRecord;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QTreeWidgetItem;

class CTAV_Vandrel_Can : public CLoggerPage {
    Q_OBJECT
public:
    explicit CTAV_Vandrel_Can(QWidget* parent = nullptr);
    ~CTAV_Vandrel_Can() override;

    void SetBusData(DbcFileRefList& files, DbcSignalList& signalList, LogCanSettings& settings,
                    std::vector<LogChannelTrigger>& channelTriggers, std::vector<LogTimeGroup>& timeGroups);

    void OnSetActive() override;
    bool OnKillActive() override;

    // Appends a recording of the signal `fullName` ("message.signal"; for a
    // module's channel "identifier.channel"); a further recording of a
    // signal already in the grid gets a copy named "#n". False when no
    // signal of the list has that name (nothing is added).
    bool AddRecording(const std::string& fullName);
    // The position of the first record named `fullName`, or -1.
    int FindSignal(const std::string& fullName, DbcSignal* out = nullptr) const;

    // Popup commands "Einfügen" and "Suche".
    void OnInsert();
    void OnSearch();
    // F3: continues the search after the tree's selected item.
    void OnFindNext();

    CCheckTreeCtrl* Tree() const { return m_tree; }
    CVanDrelGridTimeRecord* Grid() const { return m_grid; }
    QCheckBox* RawData() const { return m_raw; }
    QComboBox* Format() const { return m_format; }
    QCheckBox* DisplayInfo() const { return m_displayInfo; }
    // The note under the grid on recordings of signals no DBC file of the bus defines.
    QLabel* MissingSignalsNote() const { return m_missingNote; }
    QTreeWidgetItem* FilesItem() const { return m_filesItem; }
    QTreeWidgetItem* SignalsItem() const { return m_signalsItem; }
    CSignalSearchDlg* SearchDialog() const { return m_search; }
    std::string& SearchText() { return m_searchText; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Recordings;
    Recordings CollectRecordings() const;
    bool AddRecording(const std::string& fullName, Recordings& recordings);
    void BuildTree();
    void OnRawData();
    void OnDisplayInfo();
    void WatchKeys(QWidget* widget);

    DbcFileRefList* m_files = nullptr;
    DbcSignalList* m_signals = nullptr;
    LogCanSettings* m_settings = nullptr;
    std::vector<LogChannelTrigger>* m_channelTriggers = nullptr;
    std::vector<LogTimeGroup>* m_timeGroups = nullptr;
    std::string m_searchText;

    QGroupBox* m_treeBox;
    CCheckTreeCtrl* m_tree;
    CVanDrelGridTimeRecord* m_grid;
    QCheckBox* m_raw;
    QLabel* m_formatLabel;
    QComboBox* m_format;
    QCheckBox* m_displayInfo;
    QLabel* m_missingNote;
    QTreeWidgetItem* m_filesItem = nullptr;
    QTreeWidgetItem* m_signalsItem = nullptr;
    QPointer<CSignalSearchDlg> m_search;
};
