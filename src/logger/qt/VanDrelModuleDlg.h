#pragma once
// The configuration dialog of a data-logger module: an outer sheet of tabs,
// two of them ("Busse", "Signale") with one nested page per CAN bus, the
// calculations ("Berechnung"), the trigger formulas ("Trigger Bedingungen"),
// the time-record groups ("Zeitschrieb"), the classings ("Klassierung"), the
// options ("Optionen") and the data transfer ("Datentransfer"). Every
// page edits the working copy it is given; the dialog itself stores nothing
// into the module: its caller copies the working copy back after OK.
#include <QDialog>
#include <array>
#include <map>
#include <string>

#include "model/LoggerRecords.h"

class CModule;
class CPageSheet;
class CTAV_Vandrel_Can;
class CVanDrelChannel;
class CVanDrelParentCan;
class CVanDrelParentChannels;
class CVanDrelTrigger;
class CVanDrelProppageTimeGroup;
class CVanDrelCalcChannels;
class CVanDrelClassing;
class CVanDrelProppageCalcSignals;
class CVanDrelProppageCalcTable;
class CVanDrelDataTransfer;
class VandrelOption;
class CVandrelTriggerEvent;
class CVandrelTriggerTerms;
class CVandrelTriggerChannel;
class CVandrelTriggerMeas;
class QPushButton;

class CVanDrelModuleDlg : public QDialog {
    Q_OBJECT
public:
    // `baseFolder` (UTF-8): where relative .dbc entries are read.
    explicit CVanDrelModuleDlg(LoggerSettings& working, const std::string& baseFolder = std::string(),
                               QWidget* parent = nullptr);
    ~CVanDrelModuleDlg() override;

    // "Einstellungen übernehmen": leaves every tab in turn, so each page
    // stores its controls; a page that refuses stops the apply and stays shown.
    void OnApplySettings();

    int BusCount() const { return m_busCount; }
    CPageSheet* Sheet() const { return m_sheet; }
    CVanDrelParentChannels* BusesPage() const { return m_buses; }
    CVanDrelParentCan* SignalsPage() const { return m_signalsPage; }
    CVanDrelTrigger* TriggerPage() const { return m_trigger; }
    CVanDrelProppageTimeGroup* TimeGroupPage() const { return m_timeGroups; }
    CVanDrelCalcChannels* CalcPage() const { return m_calc; }
    CVanDrelProppageCalcSignals* CalcSignalsPage() const { return m_calcSignals; }
    CVanDrelProppageCalcTable* CalcTablePage() const { return m_calcTable; }
    CVanDrelClassing* ClassingPage() const { return m_classing; }
    VandrelOption* OptionsPage() const { return m_options; }
    CVanDrelDataTransfer* DataTransferPage() const { return m_transfer; }
    // Built but in no sheet and handed no lists: never shown, they leave the
    // events, terms and channel triggers as they were loaded.
    CVandrelTriggerEvent* TriggerEventPage() const { return m_triggerEvents; }
    CVandrelTriggerTerms* TriggerTermsPage() const { return m_triggerTerms; }
    CVandrelTriggerChannel* TriggerChannelPage() const { return m_triggerChannels; }
    CVandrelTriggerMeas* TriggerMeasPage() const { return m_triggerMeas; }
    CVanDrelChannel* BusPage(int n) const { return m_busPages[static_cast<std::size_t>(n)]; }
    CTAV_Vandrel_Can* SignalPage(int n) const { return m_signalPages[static_cast<std::size_t>(n)]; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* CancelButton() const { return m_cancel; }
    // The manual's anchor of the page shown.
    QString PageChapter() const;

private:
    LoggerSettings& m_working;
    int m_busCount = 0;
    CPageSheet* m_sheet;
    CVanDrelParentChannels* m_buses;
    CVanDrelParentCan* m_signalsPage;
    CVanDrelTrigger* m_trigger;
    CVanDrelProppageTimeGroup* m_timeGroups;
    CVanDrelCalcChannels* m_calc;
    CVanDrelProppageCalcSignals* m_calcSignals;
    CVanDrelProppageCalcTable* m_calcTable;
    CVanDrelClassing* m_classing;
    VandrelOption* m_options;
    CVanDrelDataTransfer* m_transfer;
    CVandrelTriggerEvent* m_triggerEvents;
    CVandrelTriggerTerms* m_triggerTerms;
    CVandrelTriggerChannel* m_triggerChannels;
    CVandrelTriggerMeas* m_triggerMeas;
    std::array<CVanDrelChannel*, kLoggerBusCount> m_busPages{};
    std::array<CTAV_Vandrel_Can*, kLoggerBusCount> m_signalPages{};
    QPushButton* m_apply;
    QPushButton* m_cancel;
    std::map<const QWidget*, QString> m_pageChapters;
};

// Opens the dialog on a working copy of the module's logger settings and,
// after OK, copies it back into the module and marks the document modified.
// True after OK.
bool EditVanDrelModule(CModule& module, QWidget* parent);
