#pragma once
// "Optionen": the module-wide logger settings (file prefix, GPS, byte-order
// formats, message names, comments, shift mode, global time-out, folder of
// the logger's configuration file) and the logger clock ("Systemzeit").
#include <array>

#include "logger/LoggerClock.h"
#include "logger/qt/LoggerPage.h"
#include "model/LoggerRecords.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class VandrelOption : public CLoggerPage {
    Q_OBJECT
public:
    explicit VandrelOption(QWidget* parent = nullptr);

    // Record 0 of `can` carries the module-wide fields; `busSignals` give the
    // odometer choices of the dynamic comments.
    void SetData(std::array<LogCanSettings, kLoggerBusCount>& can,
                 std::array<DbcSignalList, kLoggerBusCount>& busSignals);
    // Where the clock buttons reach the logger (default: the program setting).
    void SetClockTarget(const LoggerClockTarget& target) { m_clock = target; }
    const LoggerClockTarget& ClockTarget() const { return m_clock; }

    void OnSetActive() override;
    bool OnKillActive() override;

    void OnCommentSettings();
    void OnShiftOn();
    void OnBrowseConfigFolder();
    void OnSetLoggerTime();
    void OnReadLoggerTime();
    void OnReadPcTime();
    // The selected signals of all buses, bus by bus, in list order.
    DbcSignalList CollectSelectedSignals() const;

    QLineEdit* PrefixEdit() const { return m_prefix; }
    QComboBox* IntelBox() const { return m_intel; }
    QComboBox* MotorolaBox() const { return m_motorola; }
    QLineEdit* TimeoutEdit() const { return m_timeout; }
    QCheckBox* GpsCheck() const { return m_gps; }
    QCheckBox* NoMessageNameCheck() const { return m_noMessageName; }
    QLineEdit* ConfigFolderEdit() const { return m_folder; }
    QLineEdit* CommentEdit(int i) const { return m_comments[static_cast<std::size_t>(i)]; }
    QPlainTextEdit* Comment7Edit() const { return m_comment7; }
    QCheckBox* ShiftOnCheck() const { return m_shiftOn; }
    QPushButton* CommentSettingsButton() const { return m_settingsButton; }
    QLineEdit* TimeEdit() const { return m_time; }
    QPushButton* SetTimeButton() const { return m_setTime; }
    QPushButton* ReadTimeButton() const { return m_readTime; }
    QPushButton* PcTimeButton() const { return m_pcTime; }

private:
    std::array<LogCanSettings, kLoggerBusCount>* m_can = nullptr;
    std::array<DbcSignalList, kLoggerBusCount>* m_busSignals = nullptr;
    LoggerClockTarget m_clock;

    QLineEdit* m_prefix;
    QComboBox* m_intel;
    QComboBox* m_motorola;
    QLineEdit* m_timeout;
    QCheckBox* m_gps;
    QCheckBox* m_noMessageName;
    QLineEdit* m_folder;
    QPushButton* m_browse;
    std::array<QLineEdit*, 6> m_comments{};
    QPlainTextEdit* m_comment7;
    QCheckBox* m_shiftOn;
    QPushButton* m_settingsButton;
    QLineEdit* m_time;
    QPushButton* m_setTime;
    QPushButton* m_readTime;
    QPushButton* m_pcTime;
};

// The logger's address for the clock, from the program settings (group
// "VanDrel", key "LoggerIP"; default 192.168.0.100).
LoggerClockTarget LoggerClockTargetFromSettings();
