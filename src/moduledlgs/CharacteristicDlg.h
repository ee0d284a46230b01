#pragma once
// The flow characteristic editors on dialog 202: CCharacteristicDlg for the
// flow-rate module (five characteristics in its calibration block, flow in
// m^3/s) and CSensorCharacteristicDlg for the flow sensor (one characteristic
// at a time through its sensor commands, flow in l/min). Both read and write
// the module the single-sensor dialog that opens them shows.
#include <QDialog>
#include <array>

#include "calibration/FlowCharacteristics.h"
#include "calibration/FlowSavFile.h"

class CCharacteristicGrid;
class QComboBox;
class QLabel;
class QLineEdit;

enum : int {
    IDC_CHAR_SELECT = 1104,
    IDC_CHAR_SERIAL = 1154,
    IDC_CHAR_VISCOSITY = 1155,
    IDC_CHAR_INFO = 1156,
    IDC_CHAR_DATE = 1157,
    IDC_CHAR_MAXIMUM = 1120,
    IDC_CHAR_UNIT = 1404,
    IDC_CHAR_IMPORT = 1213,
    IDC_CHAR_DELETE = 1089,
    IDC_CHAR_WRITE = 1215,
    IDC_CHAR_READ = 1216,
    IDC_CHAR_GRID = 1242,
};

// Template 202: selector, header fields, import group, buttons and the frame of the points grid.
class CCharacteristicDlgBase : public QDialog {
    Q_OBJECT
public:
    explicit CCharacteristicDlgBase(QWidget* parent = nullptr);
    ~CCharacteristicDlgBase() override;

    QComboBox* Selector() const { return m_combo; }
    CCharacteristicGrid* Grid() const { return m_grid; }
    // The selected characteristic from 0, -1 when the text names none.
    int Selected() const;

    // "*.SAV importieren": asks for the file (once the dialog's own checks
    // allow it) and imports it.
    void OnImportSav();

protected:
    // The file into the selected characteristic: none selected, a file that
    // cannot be read or a characteristic that refuses it is said in one
    // message. True when it was taken.
    bool ImportSavInto(const std::string& path);
    // What the dialog checks before the file is asked for; true: ask.
    virtual bool MayAskForSavFile() { return true; }
    // Takes the read file into characteristic `k` and shows it; false and
    // `error` when it refuses the file.
    virtual bool TakeSavFile(int k, const SavFile& file, std::string& error) = 0;
    // Creates the points grid in `mode` on frame 1242.
    void CreateGrid(int mode);
    QLineEdit* Edit(int id) const;
    void EmptyGrid();
    void AddRow(double flow, double frequency);
    // Rows whose flow and frequency cells both hold a number.
    std::vector<std::pair<double, double>> Rows() const;
    void Renumber();

    QComboBox* m_combo = nullptr;
    CCharacteristicGrid* m_grid = nullptr;
};

class CCharacteristicDlg : public CCharacteristicDlgBase {
    Q_OBJECT
public:
    // The editor of the module at `moduleIndex`.
    explicit CCharacteristicDlg(int moduleIndex, QWidget* parent = nullptr);
    ~CCharacteristicDlg() override;

    int ModuleIndex() const { return m_moduleIndex; }

    FlowCharacteristicSet& Characteristics() { return m_set; }
    void OnRead();
    void OnWrite();
    void OnDelete();
    bool ImportSavFile(const std::string& path) { return ImportSavInto(path); }
    void OnCharacteristicSelected();
    void ShowCharacteristic();
    void StoreGridToRecord();

private:
    // The maximum is checked with the file ("Maximum" of the header fields).
    bool TakeSavFile(int k, const SavFile& file, std::string& error) override;

    int m_moduleIndex;
    FlowCharacteristicSet m_set;
};

class CSensorCharacteristicDlg : public CCharacteristicDlgBase {
    Q_OBJECT
public:
    // The editor of the module at `moduleIndex`.
    explicit CSensorCharacteristicDlg(int moduleIndex, QWidget* parent = nullptr);
    ~CSensorCharacteristicDlg() override;

    int ModuleIndex() const { return m_moduleIndex; }

    // False when the module did not answer at start-up (the dialog then ends cancelled).
    bool Connected() const { return m_connected; }
    std::array<FlowSensorCharacteristic, 5>& Characteristics() { return m_set; }
    void ReadCharacteristic(int k);
    void ShowCharacteristic();
    void TakeGridIntoCharacteristic();
    void OnWrite();
    void OnDelete();
    bool ImportSav(const std::string& path) { return ImportSavInto(path); }

private:
    // "FlowMax" must hold a flow above 0 before a file is asked for.
    bool MayAskForSavFile() override;
    bool TakeSavFile(int k, const SavFile& file, std::string& error) override;
    bool Station(uint16_t& station) const;

    int m_moduleIndex;
    bool m_connected = false;
    std::array<FlowSensorCharacteristic, 5> m_set;
};

// Entry points of the single-sensor dialog's "Justierung": the editor of the
// kind of the module at `moduleIndex`, run modally; the dialog's result.
int RunFlowCharacteristicEditor(int moduleIndex, QWidget* parent);
int RunSensorCharacteristicEditor(int moduleIndex, QWidget* parent);
// Hands both editors to the single-sensor dialog (program start).
void RegisterCharacteristicEditors();
