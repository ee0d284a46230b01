#pragma once
// Base of the module dialogs that host parameter grids: the CCP master of
// their online reading, the grids by placeholder id, the control rows placed
// below them, and the behaviour every module dialog shares: live display on a
// timer, "Einstellungen übernehmen", "Einstellungen schreiben" and help.
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "bus/CcpMaster.h"
#include "moduledlgs/ModuleLayout.h"
#include "widgets/ResizableDlg.h"

class CModule;
class CModuleGrid;
class QPushButton;
class QTimer;

// Control ids of the module dialog template.
enum : int {
    IDC_MODDLG_WRITE = 1003,
    IDC_MODDLG_ID_MODE = 1027,
    IDC_MODDLG_APPLY = 1031,
    IDC_MODDLG_GRID = 1033,
    IDC_MODDLG_HELP = 1036,
    IDC_MODDLG_GRID2 = 1366,
    IDC_MODDLG_NOTE = 1405,
    IDC_MODDLG_CALIBRATE = 2010,
};

// Template coordinates are dialog units of an 8-point font; one fixed
// factor per axis turns them into pixels.
inline constexpr double kDluX = 2.0;
inline constexpr double kDluY = 1.75;
QRect DluRect(int x, int y, int w, int h);

// Live display period from CYCLE_TIME: QTimer fires on every loop pass at 0
// and refuses negatives, so the period is at least 1 ms.
int LiveDisplayPeriod(int64_t cycleTime);

class CModuleDlg : public CResizableDlg {
    Q_OBJECT
public:
    explicit CModuleDlg(QWidget* parent = nullptr);
    ~CModuleDlg() override;
    // The caption of a module dialog: "designation - SerNr. serial - user name".
    static QString ModuleCaption(const QString& designation, const QString& serial, const QString& userName);
    // The caption again from `module` (a calibration may have given it a new serial).
    void ShowModuleCaption(const CModule& module);

    // Places grids and rows (see ArrangeModuleControls) and sizes the window
    // to fit, within the screen; returns the window rectangle in client coordinates.
    QRect ArrangeControls();
    // Makes `grid` as tall as its rows need (within the screen) and moves
    // what lies below it, and the window's bottom, by as much.
    void FitGridHeight(CModuleGrid& grid);
    // Widens and heightens the window, as far as the screen allows, until every
    // grid shows all its rows and columns.
    void GrowToFitGrids();
    void AddControlRow(std::vector<int> row);
    // When `grid` marks rows its module does not store, a row with one line
    // (control 1405) under the grid says why.
    void AddFileOnlyRowsNote(const CModuleGrid& grid);

    QWidget* Control(int id) const;
    QTimer* LiveTimer() const { return m_timer; }
    // What one timer tick does (the timer calls it too).
    void LiveTick() { OnLiveTick(); }
    uint16_t ModuleKind() const { return m_moduleKind; }
    void SetModuleKind(uint16_t kind) { m_moduleKind = kind; }
    CCcpMaster& Master() { return m_ccpMaster; }
    // Online reading on the dialog's master with the module kind (calibrations too).
    void StartOnline(int32_t averagingCount = 1);
    void StopOnline();
    // Widens the live columns for every value the measured channels can show.
    void FitLiveColumnsToRanges();

protected:
    // How far left of the write button "Justierung" stands (at least).
    static constexpr int kCalibrationShift = 200;
    // The first step of a derived destructor, before its grids go: nothing
    // more is decoded into them, and the online reading has stopped.
    void EndLiveDisplay();
    // At the first show: the grids grow with the window (stacked ones share
    // its height), what lies below them follows its bottom edge.
    void OnInitDialog() override;
    // The first grid takes the focus, "Einstellungen übernehmen" is the default button.
    void TakeInitialFocus();
    // The controls of the module dialog template (buttons, placeholders,
    // hidden identifier-mode combo and its label, note text).
    void BuildStandardTemplate();
    // Caption "designation - SerNr. serial - user name".
    void SetModuleCaption(const QString& designation, const QString& serial, const QString& userName);
    // In start mode 1: "Justierung" 200 px left of the write button.
    QPushButton* AddCalibrationButton(int writeButtonId = IDC_MODDLG_WRITE);
    // The same button with control id `id` `shift` px left of the write button `anchorId` (further
    // when the write button is wider), in any start mode.
    QPushButton* PlaceCalibrationButton(int id, int anchorId, int shift = kCalibrationShift);
    // Online reading with m_moduleKind, then the live timer, then decoding.
    // The timer runs every CYCLE_TIME ms; a dialog that names a period of its
    // own runs with it when the file's CYCLE_TIME is no number.
    static constexpr int32_t kCycleTimeAsLoaded = 0;
    void StartLiveDisplay(int32_t periodWhenNoNumber = kCycleTimeAsLoaded);
    // Per timer tick: repaints the live column of every hosted grid.
    virtual void OnLiveTick();
    // Copies the grids into the dialog's module record; false keeps the
    // dialog open (the grid has shown its message).
    virtual bool TransferGrids(bool checkNames) = 0;
    // False keeps "Einstellungen schreiben" from writing (the dialog has said why).
    virtual bool WriteAllowed() { return true; }
    // TransferGrids of a dialog with one grid: names and cells checked (when
    // asked), then the grid hands itself to the transfer.
    static bool TransferOneGrid(CModuleGrid& grid, bool checkNames);
    // Apply: check, transfer, close with OK, mark the document modified.
    void OnApply();
    // Write: stop online reading, transfer, write the module, live texts "0", restart.
    void OnWrite();
    // The manual; `destination` names its chapter (empty: its start).
    void OnHelp(const QString& destination = {});
    // "Hilfe" and F1 open the manual at `destination` (empty: its start).
    void ConnectHelp(QWidget* button, const QString& destination = {});
    // The column headed "Anzeige" (in any heading row) of a grid, -1 when it has none.
    static int32_t LiveColumn(CModuleGrid& grid);

    CCcpMaster m_ccpMaster;
    uint16_t m_moduleKind = 0;
    std::map<int, CModuleGrid*> m_gridMap; // not owned
    std::vector<std::vector<int>> m_controlRows;
    std::vector<int> m_buttonRow;
    // Channels whose live texts a write sets to "0".
    int m_resetChannels = 16;
    // Set by ArrangeControls and FitGridHeight: the grids follow the window
    // (dialogs with their own resizing leave it unset).
    bool m_fitGrids = false;

private:
    // How narrow each control of a row may get: a button to its text, a
    // wrapped label while its lines fit its height, others not at all.
    std::vector<int> LeastWidths(const std::vector<int>& ids) const;
    QTimer* m_timer = nullptr;
    bool m_online = false;
};

// Deletes a grid a dialog owns and clears the program-wide pointer to it; a
// pointer that names another dialog's grid by then is left alone.
template <class Grid> void DeleteOwnedGrid(Grid*& grid, Grid*& programWide)
{
    if (programWide == grid)
        programWide = nullptr;
    delete grid;
    grid = nullptr;
}

// "Einstellungen schreiben": stop online reading, transfer the grids (a
// successful transfer marks the document modified), write the selected
// module, restart online reading, live texts "0". Nothing without a grid transfer.
void WriteModuleSettings(const std::function<void()>& stopOnline, const std::function<bool()>& transfer,
                         const std::function<void()>& startOnline, int resetChannels = 16);
// Live-value texts of channels 0..15 of a module to "0", so that no old value shows.
void ResetLiveTexts(int moduleIndex, int channels = 16);
void ResetLiveTexts(CModule& module, int channels = 16);
