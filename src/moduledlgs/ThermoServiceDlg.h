#pragma once
// Dialog 144 "Test und Justierung": production test and adjustment of a
// thermocouple module (start mode 1). The work is done by CThermoService;
// this dialog gives it the controls, the calibration-point grid, the
// progress bar and one QTimer per timer id.
#include <QDialog>
#include <functional>
#include <map>
#include <memory>

#include "calibration/ThermoService.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QTimer;
class CThermoCalPointGrid;

enum : int {
    IDC_TS_ERASE = 3,
    IDC_TS_POINT3 = 4,
    IDC_TS_WRITE_CONTROL = 5,
    IDC_TS_LOAD_CONTROL = 6,
    IDC_TS_POINT4 = 7,
    IDC_TS_INFO = 8,
    IDC_TS_POINT1 = 9,
    IDC_TS_POINT2 = 10,
    IDC_TS_ON = 11,
    IDC_TS_OFF = 12,
    IDC_TS_SET_ID = 13,
    IDC_TS_INIT = 14,
    IDC_TS_TEST_INTERN = 15,
    IDC_TS_ADDRESS_TEST = 16,
    IDC_TS_PT100_TEST = 17,
    IDC_TS_STOP_REPEAT = 18,
    IDC_TS_VERSION = 1013,
    IDC_TS_ERROR = 1015,
    IDC_TS_STATUS_ID = 1016,
    IDC_TS_R0 = 1017,
    IDC_TS_PT100_1 = 1018,
    IDC_TS_ALPHA = 1019,
    IDC_TS_PT100_2 = 1020,
    IDC_TS_PT100_3 = 1022,
    IDC_TS_REVISION = 1023,
    IDC_TS_SERIAL = 1024,
    IDC_TS_GRID = 1025,
    IDC_TS_PT100_4 = 1026,
    IDC_TS_TEST_CODE = 1028,
    IDC_TS_PROGRESS = 1029,
    IDC_TS_HELP = 1046,
    IDC_TS_AUTO_HERE = 1111,
    IDC_TS_XCP_SLAVE = 1120,
    IDC_TS_COM_PORT = 1122,
    IDC_TS_VALUES_ONLY = 1152,
    IDC_TS_XCP_MASTER = 1154,
    IDC_TS_COMPATIBILITY = 1230,
    IDC_TS_WRITE_IDS = 1275,
    IDC_TS_WRITE_REPORT = 1328,
    IDC_TS_AUTO_WINDOW = 1329,
    IDC_TS_COMMAND = 1340,
    IDC_TS_WRITE_BINARY = 1346,
    IDC_TS_MODULE_DATA = 1357,
    IDC_TS_BOOTLOADER = 1364,
    IDC_TS_TWO_YEARS = 1409,
};

class CThermoServiceDlg : public QDialog, private IThermoServiceView {
    Q_OBJECT
public:
    // The ports of the multimeter and the calibration source; the module is
    // the one selected in the module list.
    CThermoServiceDlg(int meterPort, int sourcePort, QWidget* parent = nullptr);
    ~CThermoServiceDlg() override;

    // Runs the dialog modally (through the application's dialogs) for the
    // module at `moduleIndex`.
    virtual int DoModal(int moduleIndex);

    // Opening: caption, fields, grid, timer 11. Runs once, at the first show.
    void InitDialog();

    CThermoService& Service() { return *m_service; }
    CThermoCalPointGrid* Grid() const { return m_grid; }
    // Timers by their ids: whether one runs, its period, and one tick by hand.
    bool TimerActive(int id) const;
    int TimerPeriod(int id) const;
    void Tick(int id);

    // Closing the dialog ("OK", "Abbruch", Esc, the title bar) while the
    // automatic adjustment runs cancels it first.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // IThermoServiceView
    void ReadControls() override;
    void ShowFields() override;
    int GridRows() override;
    std::string Cell(int col, int row) override;
    void SetCell(int col, int row, const std::string& text) override;
    void RepaintGrid() override;
    void SetProgress(int position, bool visible) override;
    void StartTimer(int id, int periodMs) override;
    void KillTimer(int id) override;
    int ParseComPort(const std::string& text) override;
    std::optional<std::string> AskTablePath(const std::string& proposedName) override;

    void BuildControls();
    void Wire(int id, std::function<void()> handler);
    QLineEdit* Edit(int id) const;
    QTimer* TimerFor(int id);

    int m_meterPort;
    int m_sourcePort;
    int m_moduleIndex = -1;
    bool m_initialised = false;
    std::unique_ptr<CThermoService> m_service;
    CThermoCalPointGrid* m_grid = nullptr;
    QProgressBar* m_progress = nullptr;
    QCheckBox* m_valuesOnly = nullptr;
    QCheckBox* m_compatibility = nullptr;
    QCheckBox* m_twoYears = nullptr;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QTimer*> m_timers;
};
