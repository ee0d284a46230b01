#pragma once
// The page of one CAN bus of the data logger: its .dbc files, bit rate,
// silent mode, bus time-out and wake-on-CAN. Leaving it reloads the bus's
// signal list from its .dbc files, so the bus's signal page shows them.
#include <QString>
#include <string>

#include "logger/qt/LoggerPage.h"
#include "model/LoggerRecords.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CVanDrelChannel : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVanDrelChannel(QWidget* parent = nullptr);

    // Keeps the three references and fills the controls from them.
    void SetBusData(DbcFileRefList& files, DbcSignalList& signalList, LogCanSettings& settings);

    // Shown again: the controls show what the records hold.
    void OnSetActive() override;
    bool OnKillActive() override;

    // Folder (UTF-8) against which relative .dbc entries are read.
    void SetBaseFolder(std::string folder) { m_baseFolder = std::move(folder); }

    void OnLoadDbc();
    void OnDeleteDbc();
    void OnExtendedWake();
    void OnWakeOff();

    QListWidget* FileList() const { return m_files; }
    QComboBox* BitRate() const { return m_bitRate; }
    QCheckBox* Silent() const { return m_silent; }
    QLineEdit* Timeout() const { return m_timeout; }
    QRadioButton* WakeOff() const { return m_wakeOff; }
    QRadioButton* WakeOn() const { return m_wakeOn; }
    QRadioButton* WakeNml() const { return m_wakeNml; }
    QCheckBox* Extended() const { return m_extended; }
    QLineEdit* WakeId() const { return m_wakeId; }
    QLineEdit* WakeIdMask() const { return m_wakeIdMask; }
    QLineEdit* WakeData() const { return m_wakeData; }
    QLineEdit* WakeDataMask() const { return m_wakeDataMask; }
    QPushButton* LoadButton() const { return m_load; }
    QPushButton* DeleteButton() const { return m_delete; }

private:
    void LoadControls();
    void EnableWakeEdits(bool on);
    bool Refuse(QLineEdit* field, const std::string& text);

    DbcFileRefList* m_fileList = nullptr;
    DbcSignalList* m_signalList = nullptr;
    LogCanSettings* m_settings = nullptr;
    bool m_initialised = false;
    std::string m_baseFolder;

    QListWidget* m_files;
    QPushButton* m_load;
    QPushButton* m_delete;
    QComboBox* m_bitRate;
    QCheckBox* m_silent;
    QLineEdit* m_timeout;
    QRadioButton* m_wakeOff;
    QRadioButton* m_wakeOn;
    QRadioButton* m_wakeNml;
    QCheckBox* m_extended;
    QLineEdit* m_wakeId;
    QLineEdit* m_wakeIdMask;
    QLineEdit* m_wakeData;
    QLineEdit* m_wakeDataMask;
};
