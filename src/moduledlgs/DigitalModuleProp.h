#pragma once
// Digital input/output modules are configured in a sheet of two pages, the
// inputs (with live values) and the outputs, each with its grid. The sheet
// carries the module dialogs' "Einstellungen übernehmen" and "Einstellungen
// schreiben" in place of an OK button and runs online reading while it is open.
#include <QDialog>
#include <QString>
#include <cstdint>

#include "bus/CcpMaster.h"

class CDigitalInGrid;
class CDigitalOutGrid;
class QPushButton;
class QTabWidget;
class QTimer;
struct ModuleDlgArgs;

// Control ids of the sheet and its pages.
enum : int {
    IDC_DIGITAL_APPLY = 2000,
    IDC_DIGITAL_WRITE = 2001,
    IDC_DIGITAL_GRID = 1048,
};

// Common part of the two pages: the placeholder of the grid and the module
// the page was opened for.
class CDigitalPage : public QWidget {
    Q_OBJECT
public:
    CDigitalPage(int moduleIndex, const QString& designation, const QString& userName, const QString& serialText,
                 QWidget* parent = nullptr);

    // Creates the page's grid (once).
    virtual void InitPage() = 0;
    int ModuleIndex() const { return m_moduleIndex; }
    // The page has no layout: its size is the one its grid needs.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    // Creates the page's grid in its program-wide pointer, on the
    // placeholder, at its needed size, and sizes the page around it.
    template <class Grid> Grid* CreateGrid(Grid*& programWide);
    // Stops decoding for the page, deletes the grid and clears the pointer.
    template <class Grid> void DeleteGrid(Grid*& grid, Grid*& programWide);

    int m_moduleIndex;
    QString m_designation;
    QString m_userName;
    QString m_serialText;
    bool m_initialised = false;
};

class CTAV_Digital_Konf_Ein : public CDigitalPage {
    Q_OBJECT
public:
    static constexpr int kLivePeriodMs = 1000;
    using CDigitalPage::CDigitalPage;
    ~CTAV_Digital_Konf_Ein() override;

    void InitPage() override;
    CDigitalInGrid* Grid() const { return m_grid; }
    QTimer* LiveTimer() const { return m_timer; }
    // One tick of the live display: repaints the grid's "Anzeige" column.
    virtual void OnTimer();

private:
    CDigitalInGrid* m_grid = nullptr;
    QTimer* m_timer = nullptr;
};

class CTAV_Digital_Konf_Aus : public CDigitalPage {
    Q_OBJECT
public:
    using CDigitalPage::CDigitalPage;
    ~CTAV_Digital_Konf_Aus() override;

    void InitPage() override;
    CDigitalOutGrid* Grid() const { return m_grid; }

private:
    CDigitalOutGrid* m_grid = nullptr;
};

class CTAV_Digital_Prop : public QDialog {
    Q_OBJECT
public:
    static constexpr uint16_t kTypeCode = 2;

    explicit CTAV_Digital_Prop(QWidget* parent = nullptr);
    ~CTAV_Digital_Prop() override;

    // Adds a page (the sheet takes it over); the first page's title is its caption.
    void AddPage(CDigitalPage* page, const QString& title);
    // Builds both pages' grids and the buttons, starts online reading.
    void InitSheet();

    QTabWidget* Tabs() const { return m_tabs; }
    CDigitalPage* Page(int index) const;

    // "Einstellungen übernehmen": both grids into the module, close with OK, document modified.
    void OnApplySettings();
    // "Einstellungen schreiben": stop reading, both grids into the module, write it, restart.
    void OnWriteSettings();

private:
    void StartOnline();
    void StopOnline();
    bool TransferGrids(bool checkNames);
    void LayoutButtons();

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_writeButton = nullptr;
    CCcpMaster m_ccpMaster;
    uint16_t m_typeCode = kTypeCode;
    bool m_online = false;
};

// The dispatch row "Nastiku": the sheet with the input and the output page.
void OpenDigitalModuleSheet(const ModuleDlgArgs& args);
