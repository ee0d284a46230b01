#pragma once
// Dialog 239: automatic adjustment of a thermocouple module with the L or R
// connector variant (start mode 1, opened from the thermo service dialog).
// The sequence itself is CThermoAutoAdjust; this window shows its controls,
// its point and channel grids, and runs its timer.
#include <QDialog>
#include <QFont>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "calibration/ThermoAutoAdjust.h"
#include "grid/CellGrid.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

enum : int {
    IDC_AUTO_CLOSE = 1330,
    IDC_AUTO_START = 2027,
    IDC_AUTO_SERIAL = 2021,
    IDC_AUTO_CANID = 2023,
    IDC_AUTO_INTERFACE = 2017,
    IDC_AUTO_METER = 2018,
    IDC_AUTO_STATE = 2019,
    IDC_AUTO_RESULT = 2020,
    IDC_AUTO_QUALITY = 2050,
    IDC_AUTO_DOWNLOAD = 2024,
    IDC_AUTO_LOGFILE = 2025,
    IDC_AUTO_PROGRESS = 2049,
    IDC_AUTO_ERRORS = 2015,
    IDC_AUTO_POINT_GROUP = 2044,
    IDC_AUTO_CHANNEL_GROUP = 2054,
    IDC_AUTO_R0_READ = 2052,
    IDC_AUTO_ALPHA_READ = 2053,
    IDC_AUTO_R0_SETUP = 2056,
    IDC_AUTO_ALPHA_SETUP = 2057,
    IDC_AUTO_SET_PT100 = 2058,
    IDC_AUTO_SER_HEAD = 2059,
    IDC_AUTO_COLOUR = 2060,
    IDC_AUTO_LABEL = 2061,
    IDC_AUTO_TEMPERATURE = 2062,
    IDC_AUTO_SWITCH = 2026,
    IDC_AUTO_LEMO = 2055,
    IDC_AUTO_COMPATIBILITY = 1152,
    IDC_AUTO_OLD_LOG = 1230,
    IDC_AUTO_TWO_YEARS = 1411,
    IDC_AUTO_COM = 1154,
    IDC_AUTO_PT100_COUNT = 1105,
};

// What both grids share: read-only cells from the engine, rows numbered from 1.
class CAdjustGrid : public CCellGrid {
    Q_OBJECT
public:
    void OnFetchCell(int32_t col, int32_t row, CGridCell* cell) override;
    // Every column and every row it shows: what the window asks of the screen.
    QSize sizeHint() const override;

protected:
    CAdjustGrid(const CThermoAutoAdjust& engine, QWidget* parent) : CCellGrid(parent), m_engine(engine) {}
    virtual int ShownRows() const = 0;
    // Font, heading sizes and the corner text.
    void InitLook(const char* corner);

    const CThermoAutoAdjust& m_engine;
    QFont m_font;
};

// The channel grid: 16 rows, the live columns during a run, the fit after it.
class CAdjustChannelGrid : public CAdjustGrid {
    Q_OBJECT
public:
    explicit CAdjustChannelGrid(const CThermoAutoAdjust& engine, QWidget* parent = nullptr)
        : CAdjustGrid(engine, parent)
    {
    }
    void OnInitGrid() override;
    void Fill();

protected:
    int ShownRows() const override;
};

// The point grid: one row per point.
class CAdjustPointGrid : public CAdjustGrid {
    Q_OBJECT
public:
    explicit CAdjustPointGrid(const CThermoAutoAdjust& engine, QWidget* parent = nullptr) : CAdjustGrid(engine, parent)
    {
    }
    void OnInitGrid() override;
    void Fill();

protected:
    int ShownRows() const override;
};

class CThermoAutoAdjustDlg : public QDialog, private IThermoAdjustHost {
    Q_OBJECT
public:
    // The calibration source's COM port number.
    explicit CThermoAutoAdjustDlg(int sourcePort, QWidget* parent = nullptr);
    ~CThermoAutoAdjustDlg() override;

    // Runs the dialog modally for a module (through the application's
    // dialogs); -1 without showing it when the channel count is not 4, 8 or
    // 16 or the module does not exist. The source's port is closed afterwards.
    virtual int DoModal(int moduleIndex, int channelCount, bool compatibility);
    // Stops the run and ends the dialog ("Schliessen", the window's close).
    virtual void CloseDialog();

    // Handlers (public for tests, which drive the dialog as a user would).
    void OnStart();
    void OnSetPt100();
    void OnPt100CountChosen();
    // One tick of timer 1.
    void OnTimer1();

    // Timer 1: its period while it runs, 0 when stopped; every period requested.
    int TimerPeriod() const { return m_timer.isActive() ? static_cast<int>(m_period) : 0; }
    // How often it ticks meanwhile (the run's window is asked at each tick).
    int TickPeriod() const { return m_timer.isActive() ? m_timer.interval() : 0; }
    const std::vector<uint32_t>& RequestedPeriods() const { return m_requested; }

    CThermoAutoAdjust& Engine() { return m_engine; }
    CAdjustPointGrid* PointGrid() const { return m_pointGrid; }
    CAdjustChannelGrid* ChannelGrid() const { return m_channelGrid; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // IThermoAdjustHost
    void SetTimer(uint32_t periodMs) override;
    void KillTimer() override;
    void Show() override;
    std::string AskReportPath(const std::string& suggestedName) override;

    void OnInitDialog();
    void ReadControls();

    CThermoAutoAdjust m_engine;
    QTimer m_timer;
    uint32_t m_period = 0; // of timer 1's steps
    std::vector<uint32_t> m_requested;
    bool m_initialised = false;
    bool m_showing = false;

    QLabel* m_serial = nullptr;
    QLabel* m_canId = nullptr;
    QLabel* m_interface = nullptr;
    QLabel* m_meter = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_result = nullptr;
    QLabel* m_quality = nullptr;
    QLabel* m_download = nullptr;
    QLabel* m_logfile = nullptr;
    QLabel* m_temperature = nullptr;
    QProgressBar* m_progress = nullptr;
    QListWidget* m_errors = nullptr;
    QLineEdit* m_r0Read = nullptr;
    QLineEdit* m_alphaRead = nullptr;
    QLineEdit* m_r0Setup = nullptr;
    QLineEdit* m_alphaSetup = nullptr;
    QLineEdit* m_serHead = nullptr;
    QLineEdit* m_colour = nullptr;
    QLineEdit* m_label = nullptr;
    QLineEdit* m_com = nullptr;
    QCheckBox* m_autoSwitch = nullptr;
    QCheckBox* m_lemo = nullptr;
    QCheckBox* m_compatibility = nullptr;
    QCheckBox* m_oldLog = nullptr;
    QCheckBox* m_twoYears = nullptr;
    QComboBox* m_pt100Count = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_setPt100 = nullptr;
    CAdjustPointGrid* m_pointGrid = nullptr;
    CAdjustChannelGrid* m_channelGrid = nullptr;
};
