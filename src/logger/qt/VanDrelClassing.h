#pragma once
// "Klassierung": the logger's classings (counting methods over one or two
// recorded signals). The list shows them by name and type; "Neu" and
// "Bearbeiten" open one in the properties area, whose fields follow the
// chosen type, and "OK" stores it. Each list item keeps its classing's list
// position.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "logger/qt/LoggerPage.h"
#include "model/LoggerRecords.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CVanDrelClassing : public CLoggerPage {
    Q_OBJECT
public:
    struct ChannelControls {
        QGroupBox* box = nullptr;
        QComboBox* signal = nullptr;
        QLineEdit* range = nullptr;
        QLineEdit* start = nullptr;
        QLineEdit* end = nullptr;
        QLineEdit* classes = nullptr;
    };

    explicit CVanDrelClassing(QWidget* parent = nullptr);

    void SetData(std::vector<LogClassing>& classings, std::array<DbcSignalList, kLoggerBusCount>& busSignals);

    void OnSetActive() override;
    // Refused while a classing is open in the properties area.
    bool OnKillActive() override;

    void OnNew();
    void OnEdit();
    void OnDelete();
    void OnClassingOK();
    void EndEditing();
    bool IsEditing() const { return m_editing; }

    // "Min:%.2f %s Max:%.2f %s" of the signal's value range; empty when no
    // selected signal has that name.
    std::string MeasuringRangeText(const std::string& signalName);

    QTreeWidget* List() const { return m_list; }
    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* TypeBox() const { return m_type; }
    QLineEdit* RateEdit() const { return m_rate; }
    const ChannelControls& Channel(int n) const { return n == 1 ? m_ch1 : m_ch2; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    void AddListItem(std::size_t record, const QString& typeText, int position);
    QTreeWidgetItem* FirstSelected() const;
    std::optional<DbcSignal> FindSignalByName(const std::string& name);
    void UpdateFieldLayout();
    void OnChannelChosen(int n);
    void OnListSelectionChanged();
    void ShowChannel(ChannelControls& c, bool shown, bool fields);
    void FillChannel(ChannelControls& c, const LogClassingChannel& ch);
    // False (after the message) when the classes text is outside 0..255.
    bool ReadChannel(ChannelControls& c, LogClassingChannel& ch);

    std::vector<LogClassing>* m_classings = nullptr;
    std::array<DbcSignalList, kLoggerBusCount>* m_busSignals = nullptr;
    bool m_initialised = false;
    bool m_editing = false;
    std::optional<std::size_t> m_record; // the classing opened by "Bearbeiten"

    QTreeWidget* m_list;
    QPushButton* m_new;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QGroupBox* m_properties;
    QLineEdit* m_name;
    QComboBox* m_type;
    QLineEdit* m_rate;
    ChannelControls m_ch1;
    ChannelControls m_ch2;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
