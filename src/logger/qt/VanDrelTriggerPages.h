#pragma once
// The logger's trigger events, trigger terms (two events joined by "und" or
// "oder", or one alone), channel triggers and the one measurement trigger.
// The logger dialog builds these pages but shows none of them; each page
// edits the lists it is handed and leaves them alone when it has none.
#include <QDialog>
#include <QFont>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "grid/CellGrid.h"
#include "logger/qt/LoggerGrid.h"
#include "logger/qt/LoggerPage.h"
#include "model/LoggerRecords.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The read-only list grids of these pages: a double click on a row may run
// the page's edit, a click on a heading sorts by that column.
class CTriggerListGrid : public CCellGrid {
    Q_OBJECT
public:
    // Popup commands. The cells are read-only, so cut only copies and paste
    // changes no cell; deleted rows leave the page's list when it is left.
    enum : uint32_t { CmdCopy = 1002, CmdCut = 1003, CmdPaste = 1004, CmdDeleteRows = 2003, CmdCopyToo = 2009 };

    CTriggerListGrid(std::vector<LoggerGridColumn> columns, QWidget* parent = nullptr);
    void OnInitGrid() override;
    int OnBeginCellEdit(int32_t col, int32_t row, QWidget** editCtrl) override;
    void OnCellDblClk(int32_t col, int32_t row, GridRect* rect, GridPoint* point, int handled) override;
    void OnColumnHeadingLButton(int32_t col, int32_t row, int down, GridRect* rect, GridPoint* point,
                                int handled) override;
    void OnPopupMenuCommand(int32_t col, int32_t row, int section, uint32_t itemId) override;
    // Deletes the rows (given from the top), clears the selection, repaints.
    void DeleteRows(const std::vector<int32_t>& rows);

    std::function<void()> onDoubleClick;
    // Asked before rows are deleted; false keeps them (after saying why).
    std::function<bool(const std::vector<int32_t>& rows)> mayDeleteRows;

private:
    std::vector<LoggerGridColumn> m_columns;
    QFont m_font;
};

// Grid G: the trigger events.
class CVanDrelGridTriggerEvent : public CTriggerListGrid {
    Q_OBJECT
public:
    explicit CVanDrelGridTriggerEvent(QWidget* parent = nullptr);
};

// Grid H: the trigger terms.
class CVanDrelGridTriggerTerms : public CTriggerListGrid {
    Q_OBJECT
public:
    explicit CVanDrelGridTriggerTerms(QWidget* parent = nullptr);
};

// Grid F: the channel triggers (no edit on a double click).
class CVanDrelGridTriggerChannel : public CTriggerListGrid {
    Q_OBJECT
public:
    explicit CVanDrelGridTriggerChannel(QWidget* parent = nullptr);
};

using LoggerBusSignals = std::array<DbcSignalList, kLoggerBusCount>;
using LoggerBusSettings = std::array<LogCanSettings, kLoggerBusCount>;

// "Trigger Ereignis": channel, type, condition and value of one event.
class CTriggerEventDlg : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString channel, type, condition, value, range;
    };
    // `edit`: preset from `texts` (the row being changed).
    CTriggerEventDlg(const LoggerBusSignals* busSignals, const LoggerBusSettings* can, bool edit, const Texts& texts,
                     QWidget* parent = nullptr);

    const Texts& Result() const { return m_texts; }
    QComboBox* ChannelBox() const { return m_channel; }
    QComboBox* TypeBox() const { return m_type; }
    QComboBox* ConditionBox() const { return m_condition; }
    QLineEdit* ValueEdit() const { return m_value; }
    QLabel* RangeLabel() const { return m_range; }

    void OnChannelChosen();
    void OnTypeChosen();
    void OnConditionChosen();

public slots:
    void accept() override;

private:
    const LoggerBusSignals* m_busSignals;
    Texts m_texts;
    QComboBox* m_channel;
    QComboBox* m_type;
    QComboBox* m_condition;
    QLineEdit* m_value;
    QLabel* m_range;
    QLabel* m_conditionLabel;
    QLabel* m_valueLabel;
};

class CVandrelTriggerEvent : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVandrelTriggerEvent(QWidget* parent = nullptr);

    // `terms`: consulted before a deletion (an event a term uses stays).
    void SetData(std::vector<LogTriggerEvent>& events, const std::vector<LogTriggerTerm>* terms,
                 const LoggerBusSignals& busSignals, const LoggerBusSettings& can);

    void OnSetActive() override;
    bool OnKillActive() override;
    void OnNew();
    void OnEdit();
    void OnDelete();

    CVanDrelGridTriggerEvent* Grid() const { return m_grid; }

private:
    // False (with a message) when a term uses the event of one of the rows.
    bool MayDelete(const std::vector<int32_t>& rows) const;

    std::vector<LogTriggerEvent>* m_events = nullptr;
    const std::vector<LogTriggerTerm>* m_terms = nullptr;
    const LoggerBusSignals* m_busSignals = nullptr;
    const LoggerBusSettings* m_can = nullptr;
    CVanDrelGridTriggerEvent* m_grid;
};

// "Trigger Verknüpfung": name, first event, kind of join, second event.
class CTriggerTermDlg : public QDialog {
    Q_OBJECT
public:
    struct Values {
        QString name, event1, type, event2;
        int32_t eventId1 = 0;
        int32_t eventId2 = 0;
    };
    // `editedId`: the id of the term being changed (its own name is no clash).
    CTriggerTermDlg(const std::vector<LogTriggerEvent>& events, const std::vector<LogTriggerTerm>& terms,
                    std::optional<int32_t> editedId, const Values& preset, QWidget* parent = nullptr);

    const Values& Result() const { return m_values; }
    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* Event1Box() const { return m_event1; }
    QComboBox* TypeBox() const { return m_type; }
    QComboBox* Event2Box() const { return m_event2; }

    void OnTypeChosen();

public slots:
    void accept() override;

private:
    const std::vector<LogTriggerTerm>& m_terms;
    std::optional<int32_t> m_editedId;
    Values m_values;
    QLineEdit* m_name;
    QComboBox* m_event1;
    QComboBox* m_type;
    QComboBox* m_event2;
    QLabel* m_event2Label;
};

class CVandrelTriggerTerms : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVandrelTriggerTerms(QWidget* parent = nullptr);

    // `channelTriggers`: consulted before a deletion (a term in use stays).
    void SetData(const std::vector<LogTriggerEvent>& events, std::vector<LogTriggerTerm>& terms,
                 const std::vector<LogChannelTrigger>* channelTriggers);

    void OnSetActive() override;
    bool OnKillActive() override;
    void OnNew();
    void OnEdit();
    void OnDelete();

    CVanDrelGridTriggerTerms* Grid() const { return m_grid; }

private:
    QString EventName(int32_t id) const;
    // False (with a message) when a channel trigger uses the term of one of the rows.
    bool MayDelete(const std::vector<int32_t>& rows) const;
    void SetRow(int32_t row, const CTriggerTermDlg::Values& v);
    std::vector<LogTriggerTerm> RowTerms() const;

    const std::vector<LogTriggerEvent>* m_events = nullptr;
    std::vector<LogTriggerTerm>* m_terms = nullptr;
    const std::vector<LogChannelTrigger>* m_channelTriggers = nullptr;
    CVanDrelGridTriggerTerms* m_grid;
};

// Channel, term and pre/post-trigger times of one channel trigger.
class CChannelTriggerDlg : public QDialog {
    Q_OBJECT
public:
    struct Values {
        QString channel, termName;
        int32_t termId = 0;
        uint32_t preTime = 0;
        uint32_t postTime = 0;
    };
    CChannelTriggerDlg(const LoggerBusSignals* busSignals, const LoggerBusSettings* can,
                       const std::vector<LogTriggerTerm>& terms, const Values& preset, QWidget* parent = nullptr);

    const Values& Result() const { return m_values; }
    QComboBox* ChannelBox() const { return m_channel; }
    QComboBox* TermBox() const { return m_term; }
    QLineEdit* PreEdit() const { return m_pre; }
    QLineEdit* PostEdit() const { return m_post; }

public slots:
    void accept() override;

private:
    Values m_values;
    QComboBox* m_channel;
    QComboBox* m_term;
    QLineEdit* m_pre;
    QLineEdit* m_post;
};

class CVandrelTriggerChannel : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVandrelTriggerChannel(QWidget* parent = nullptr);

    void SetData(std::vector<LogChannelTrigger>& channelTriggers, const std::vector<LogTriggerTerm>& terms,
                 const LoggerBusSignals& busSignals, const LoggerBusSettings& can);

    void OnSetActive() override;
    bool OnKillActive() override;
    void OnNew();
    void OnEdit();
    void OnDelete();

    CVanDrelGridTriggerChannel* Grid() const { return m_grid; }

private:
    void SetRow(int32_t row, const CChannelTriggerDlg::Values& v);

    std::vector<LogChannelTrigger>* m_triggers = nullptr;
    const std::vector<LogTriggerTerm>* m_terms = nullptr;
    const LoggerBusSignals* m_busSignals = nullptr;
    const LoggerBusSettings* m_can = nullptr;
    bool m_activated = false;
    CVanDrelGridTriggerChannel* m_grid;
};

// "Mess Trigger": the one trigger of the whole measurement, kept in the
// channel-trigger list as the record "</meastrigger>" at its head.
class CVandrelTriggerMeas : public CLoggerPage {
    Q_OBJECT
public:
    explicit CVandrelTriggerMeas(QWidget* parent = nullptr);

    void SetData(std::vector<LogChannelTrigger>& channelTriggers, const std::vector<LogTriggerTerm>& terms);

    void OnSetActive() override;
    bool OnKillActive() override;
    void OnMeasTrigger();

    QCheckBox* CheckBox() const { return m_check; }
    QComboBox* TermBox() const { return m_term; }
    QLineEdit* PostEdit() const { return m_post; }
    QLineEdit* PreEdit() const { return m_pre; }

private:
    void EnableControls(bool on);

    std::vector<LogChannelTrigger>* m_triggers = nullptr;
    const std::vector<LogTriggerTerm>* m_terms = nullptr;
    bool m_activated = false;
    QCheckBox* m_check;
    QComboBox* m_term;
    QLineEdit* m_post;
    QLineEdit* m_pre;
    QLabel* m_termLabel;
    QLabel* m_postLabel;
};

// The marker channel of the measurement trigger.
inline constexpr const char* kMeasTriggerChannel = "</meastrigger>";
